// Trace texts that could carry the session ticket are masked before they are written.
#pragma once

#include "netkit/cm_string.h"

// Replaces the ticket in a session-manager URL (all of "ticket=..." up to white space) and the path of every
// "rtsp://host/..." URL with "***"; other text is kept.
CCmString MaskTicket(const CCmString& text);
