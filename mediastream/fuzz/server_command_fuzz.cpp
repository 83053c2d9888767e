// The server-command matcher over arbitrary control-channel bytes: a match names a command
// whose text agrees with the bytes from their first "S" as far as both reach, no earlier
// text agrees, and no byte beyond the length is read.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "server_command.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the received size, so that a read past it is caught.
    std::unique_ptr<char[]> bytes(new char[size ? size : 1]);
    if (size)
        std::memcpy(bytes.get(), data, size);
    const ServerCommand command = MatchServerCommand(bytes.get(), size);
    static const struct {
        ServerCommand command;
        const char* text;
    } kTexts[] = {{ServerCommand::kStreamingDown, "Streaming down"},
                  {ServerCommand::kSessionCanceled, "Session Canceld"},
                  {ServerCommand::kSessionClose, "Session Close"}};
    const char* s = size ? static_cast<const char*>(std::memchr(bytes.get(), 'S', size)) : nullptr;
    ServerCommand expected = ServerCommand::kNone;
    if (s) {
        const size_t left = size - static_cast<size_t>(s - bytes.get());
        for (const auto& entry : kTexts) {
            if (std::memcmp(s, entry.text, std::min(left, std::strlen(entry.text))) == 0) {
                expected = entry.command;
                break;
            }
        }
    }
    if (command != expected)
        std::abort();
    return 0;
}
