// The server-command matcher over arbitrary control-channel bytes: a match names a command
// whose whole text the bytes hold, and no byte beyond the length is read.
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
    const char* text = nullptr;
    switch (command) {
    case ServerCommand::kStreamingDown: text = "Streaming down"; break;
    case ServerCommand::kSessionCanceled: text = "Session Canceld"; break;
    case ServerCommand::kSessionClose: text = "Session Close"; break;
    case ServerCommand::kNone: return 0;
    }
    const char* s = static_cast<const char*>(std::memchr(bytes.get(), 'S', size));
    if (!s)
        std::abort();
    const size_t left = size - static_cast<size_t>(s - bytes.get());
    if (left < std::strlen(text) || std::memcmp(s, text, std::strlen(text)) != 0)
        std::abort();
    return 0;
}
