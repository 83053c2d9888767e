#include "server_command.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

TEST(MatchServerCommand, ComparesFromTheFirstSAsFarAsTheBytesReach) {
    struct Case {
        std::string bytes;
        ServerCommand expected;
    };
    const Case cases[] = {
        {"Streaming down", ServerCommand::kStreamingDown},
        {"Session Canceld", ServerCommand::kSessionCanceled},
        {"Session Close", ServerCommand::kSessionClose},
        {std::string("$\x01\x00\x0eStreaming down", 18), ServerCommand::kStreamingDown},
        {"xxSession Close", ServerCommand::kSessionClose},
        {"Session Close\r\n", ServerCommand::kSessionClose},
        {std::string("Session Canceld\0", 16), ServerCommand::kSessionCanceled},
        {"Streaming down.", ServerCommand::kStreamingDown},
        // Cut short by the end of the bytes: the first text that agrees so far.
        {"S", ServerCommand::kStreamingDown},
        {"Streaming dow", ServerCommand::kStreamingDown},
        {"Se", ServerCommand::kSessionCanceled},
        {"Session", ServerCommand::kSessionCanceled},
        {"Session C", ServerCommand::kSessionCanceled},
        {"Session Cl", ServerCommand::kSessionClose},
        {"payload S", ServerCommand::kStreamingDown},
        // Run on past a text: the text agrees in whole.
        {"Session Closed", ServerCommand::kSessionClose},
        {"Streaming downtime", ServerCommand::kStreamingDown},
        {"Session Canceld2", ServerCommand::kSessionCanceled},
        // The first S decides where the command starts.
        {"Stop", ServerCommand::kNone},
        {"Stop Session Close", ServerCommand::kNone},
        {"Sessions", ServerCommand::kNone},
        {std::string("S\0", 2), ServerCommand::kNone},
        {"session close", ServerCommand::kNone},
        {"no capital here", ServerCommand::kNone},
        {"", ServerCommand::kNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchServerCommand(c.bytes.data(), c.bytes.size()), c.expected) << c.bytes;
    EXPECT_EQ(MatchServerCommand(nullptr, 5), ServerCommand::kNone);
}

TEST(MatchServerCommand, ReadsNoByteBeyondTheLength) {
    // Each cut of the text lies alone in a block of its own size, so a read past it is caught;
    // a cut of "Session Close" is the streaming down as a lone "S", the canceling up to its
    // "C" and the close from its "l" on.
    const std::string text = "Session Close";
    for (size_t length = 1; length <= text.size(); ++length) {
        const std::unique_ptr<char[]> bytes(new char[length]);
        std::memcpy(bytes.get(), text.data(), length);
        const ServerCommand expected = length == 1   ? ServerCommand::kStreamingDown
                                       : length <= 9 ? ServerCommand::kSessionCanceled
                                                     : ServerCommand::kSessionClose;
        EXPECT_EQ(MatchServerCommand(bytes.get(), length), expected) << length;
    }
}
