#include "server_command.h"

#include <cstring>

namespace {

struct CommandText {
    ServerCommand command;
    const char* text;
};

const CommandText kCommandTexts[] = {
    {ServerCommand::kStreamingDown, "Streaming down"},
    {ServerCommand::kSessionCanceled, "Session Canceld"},
    {ServerCommand::kSessionClose, "Session Close"},
};

bool IsWordByte(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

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
        const size_t size = std::strlen(entry.text);
        if (left < size || std::memcmp(from, entry.text, size) != 0)
            continue;
        if (left > size && IsWordByte(static_cast<unsigned char>(from[size])))
            continue;
        return entry.command;
    }
    return ServerCommand::kNone;
}
