// The framework's IPv4 address, shared with the networking framework.
#pragma once

#include "netkit/inet_addr.h"
