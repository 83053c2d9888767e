#include "server_command.h"

#include <gtest/gtest.h>

#include <string>

TEST(MatchServerCommand, MatchesWholeCommandsOnly) {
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
        // Cut short: none of these counts as a command.
        {"S", ServerCommand::kNone},
        {"Se", ServerCommand::kNone},
        {"Ses", ServerCommand::kNone},
        {"Session", ServerCommand::kNone},
        {"Session Clos", ServerCommand::kNone},
        {"Streaming dow", ServerCommand::kNone},
        {"payload S", ServerCommand::kNone},
        // Run on into a longer word.
        {"Session Closed", ServerCommand::kNone},
        {"Streaming downtime", ServerCommand::kNone},
        {"Session Canceld2", ServerCommand::kNone},
        // The first S decides where the command starts.
        {"Stop", ServerCommand::kNone},
        {"Stop Session Close", ServerCommand::kNone},
        {"session close", ServerCommand::kNone},
        {"no capital here", ServerCommand::kNone},
        {"", ServerCommand::kNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchServerCommand(c.bytes.data(), c.bytes.size()), c.expected) << c.bytes;
    EXPECT_EQ(MatchServerCommand(nullptr, 5), ServerCommand::kNone);
}

TEST(MatchServerCommand, ReadsNoByteBeyondTheLength) {
    // The full text lies in memory, but only its first bytes were received.
    const std::string text = "Session Close";
    for (size_t length = 0; length < text.size(); ++length)
        EXPECT_EQ(MatchServerCommand(text.data(), length), ServerCommand::kNone) << length;
}
