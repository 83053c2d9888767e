// The streaming server's commands on the control channel (channel 1 or the control port).
#pragma once

#include <cstddef>

enum class ServerCommand { kNone, kStreamingDown, kSessionCanceled, kSessionClose };

// The command the bytes carry: from their first "S" on, the first command text that agrees
// with them as far as both reach (a text cut short by the bytes' end counts: "Ses" is the
// canceling). kNone when there is no "S" or no text agrees.
ServerCommand MatchServerCommand(const char* data, size_t length);

