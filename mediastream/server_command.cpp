/*
 * Matches received bytes against a fixed list of command texts, starting at the first "S" and
 * comparing no further than the shorter side reaches.
 */
#include "server_command.h"

#include <algorithm>
#include <cstring>

namespace {

struct CommandText {
    ServerCommand command;
    const char* text;
};

// The order decides ties: "Session C" fits both session texts and yields the canceling, while
// "Session Cl" yields the closing.
const CommandText kCommandTexts[] = {
    {ServerCommand::kStreamingDown, "Streaming down"},
    {ServerCommand::kSessionCanceled, "Session Canceld"},
    {ServerCommand::kSessionClose, "Session Close"},
};

}  // namespace

ServerCommand MatchServerCommand(const char* data, size_t length) {
    if (!data || length == 0)
        return ServerCommand::kNone;
    const void* found = std::memchr(data, 'S', length);
    if (!found)
        return ServerCommand::kNone;
    const char* from = static_cast<const char*>(found);
    const size_t left = static_cast<size_t>(data + length - from);
    for (const CommandText& entry : kCommandTexts) {
        if (std::memcmp(from, entry.text, std::min(left, std::strlen(entry.text))) == 0)
            return entry.command;
    }
    return ServerCommand::kNone;
}
