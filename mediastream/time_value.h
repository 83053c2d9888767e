// The framework's time value, shared with the networking framework.
#pragma once

#include "netkit/time_value.h"
