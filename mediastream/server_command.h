// The streaming server's commands on the control channel (channel 1 or the control port).
#pragma once

#include <cstddef>

enum class ServerCommand { kNone, kStreamingDown, kSessionCanceled, kSessionClose };

// The command the bytes carry: from their first "S" on, one command text in whole, ended by
// the end of the bytes or a byte that is neither letter nor digit. kNone for anything else,
// a command cut short ("S", "Ses") or one run on into a longer word.
ServerCommand MatchServerCommand(const char* data, size_t length);

