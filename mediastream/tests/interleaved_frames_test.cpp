/*
 * Feeds byte streams of '$'-framed data to CInterleavedFrames and checks which packets and
 * commands reach the sink. Frame and Packet build the input, Recorder keeps what is delivered, and
 * the outcome of Feed tells how the call ended. The parser keeps an unfinished frame between
 * calls, so the split tests feed one object several times, while the table test takes a new one
 * for each case.
 */
#include "interleaved_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Outcome = CInterleavedFrames::Outcome;

struct Recorder : IInterleavedFrameSink {
    // The data is copied into a string at once, so the record does not depend on how long the
    // parser's pointer stays valid.
    void OnMediaPacket(const char* data, DWORD length) override { packets.emplace_back(data, length); }
    void OnCommandFrame(const char* data, DWORD length) override { commands.emplace_back(data, length); }
    std::vector<std::string> packets;
    std::vector<std::string> commands;
};

// An RTP packet of 60 bytes whose bytes after the first tell packets apart.
std::string Packet(char tag, char first = '\x80') {
    std::string packet(CInterleavedFrames::kMediaLength, tag);
    // The default 0x80 is RTP version 2 with no other bit set. 0x90 sets the extension bit as
    // well, and the table below expects it to be refused as kWrongPacket.
    packet[0] = first;
    return packet;
}

// Builds the four header bytes and the data: the mark, the channel, then the length with its high
// byte first. A 60-byte packet gets the length bytes 0x00 0x3C. When declared is given, the header
// states that length instead of the data's size.
std::string Frame(BYTE channel, const std::string& data, size_t declared = std::string::npos) {
    const size_t length = declared == std::string::npos ? data.size() : declared;
    std::string frame = {'$', static_cast<char>(channel), static_cast<char>(length >> 8), static_cast<char>(length)};
    return frame + data;
}

// Only the outcome of the last piece is returned, and an empty list gives kDone.
Outcome FeedAll(CInterleavedFrames& frames, const std::vector<std::string>& pieces, Recorder& sink) {
    Outcome last = Outcome::kDone;
    for (const std::string& piece : pieces)
        last = frames.Feed(piece.data(), piece.size(), sink);
    return last;
}

}  // namespace

TEST(InterleavedFrames, DeliversWholePacketsHoweverTheStreamIsCut) {
    const std::string stream = Frame(0, Packet('a')) + Frame(0, Packet('b')) + Frame(0, Packet('c'));
    const std::vector<std::string> expected = {Packet('a'), Packet('b'), Packet('c')};
    // Each frame is 4 + 60 = 64 bytes, so the stream has 192 bytes and 193 cuts. Cuts 0 and 192
    // make one piece empty, so feeding nothing must be harmless as well.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        CInterleavedFrames frames;
        Recorder sink;
        EXPECT_EQ(FeedAll(frames, {stream.substr(0, cut), stream.substr(cut)}, sink), Outcome::kDone) << cut;
        EXPECT_EQ(sink.packets, expected) << "cut at " << cut;
        EXPECT_FALSE(frames.IsFrameOpen());
    }
    // One byte at a time.
    CInterleavedFrames frames;
    Recorder sink;
    for (char byte : stream)
        frames.Feed(&byte, 1, sink);
    EXPECT_EQ(sink.packets, expected);
}

TEST(InterleavedFrames, ASplitFrameIsDeliveredOnceOnTheCallThatCompletesIt) {
    const std::string frame = Frame(0, Packet('x'));
    CInterleavedFrames frames;
    Recorder sink;
    EXPECT_EQ(frames.Feed(frame.data(), 10, sink), Outcome::kDone);
    EXPECT_TRUE(sink.packets.empty());
    EXPECT_TRUE(frames.IsFrameOpen());
    // Of the 10 bytes fed, 4 are the header and 6 are data, which leaves 60 - 6 = 54 to come.
    EXPECT_EQ(frames.GetCollected(), 6u);
    EXPECT_EQ(frames.GetExpected(), 54u);
    EXPECT_EQ(frames.Feed(frame.data() + 10, 54, sink), Outcome::kDone);
    EXPECT_EQ(sink.packets, std::vector<std::string>{Packet('x')});
}

TEST(InterleavedFrames, RejectsWhatIsNotAMediaFrame) {
    struct Case {
        const char* name;
        std::string bytes;
        Outcome outcome;
        size_t packets;
    };
    // The packet count shows what happened to the rest of the input. After a bad frame or one of
    // length 0, the good frame behind it is not delivered, while a packet ahead of a command is.
    // Text before the mark is skipped unless it holds a zero byte, which ends the search.
    const Case cases[] = {
        {"two frames", Frame(0, Packet('a')) + Frame(0, Packet('b')), Outcome::kDone, 2},
        {"junk before the mark", "junk" + Frame(0, Packet('a')), Outcome::kDone, 1},
        {"length 61", Frame(0, Packet('a') + "z"), Outcome::kInvalidFrame, 0},
        {"channel 2", Frame(2, Packet('a')), Outcome::kInvalidFrame, 0},
        {"not RTP", Frame(0, Packet('a', '\x90')), Outcome::kWrongPacket, 0},
        {"a bad frame drops the rest", Frame(0, Packet('a', '\x90')) + Frame(0, Packet('b')), Outcome::kWrongPacket, 0},
        {"no mark", "RTSP/1.0 200 OK\r\n", Outcome::kNoFrame, 0},
        {"a zero before the mark", std::string("ab\0", 3) + Frame(0, Packet('a')), Outcome::kNoFrame, 0},
        {"length 0", Frame(0, "") + Frame(0, Packet('a')), Outcome::kDone, 0},
        {"media then a command", Frame(0, Packet('a')) + Frame(1, "Session Close"), Outcome::kCommand, 1},
    };
    for (const Case& c : cases) {
        CInterleavedFrames frames;
        Recorder sink;
        EXPECT_EQ(frames.Feed(c.bytes.data(), c.bytes.size(), sink), c.outcome) << c.name;
        EXPECT_EQ(sink.packets.size(), c.packets) << c.name;
        EXPECT_FALSE(frames.IsFrameOpen()) << c.name;
    }
}

TEST(InterleavedFrames, HandsOverACommandFramesDataWithoutItsHeader) {
    // A length of 0x53 reads as "S" in the header: only the data may be matched.
    const std::string text = "Session Close" + std::string(0x53 - 13, ' ');
    const std::string frame = Frame(1, text);
    // The text is 13 + 70 = 83 bytes, and 83 is 0x53, so the low length byte at index 3 is an 'S'.
    ASSERT_EQ(frame[3], 'S');
    CInterleavedFrames frames;
    Recorder sink;
    EXPECT_EQ(frames.Feed(frame.data(), frame.size(), sink), Outcome::kCommand);
    EXPECT_EQ(sink.commands, std::vector<std::string>{text});

    // A frame longer than what arrived gives what arrived, never more.
    Recorder cut;
    // Ten bytes are the 4 of the header and 6 of data, so the sink gets "Sessio". The same parser
    // can be used again because the first command left no frame open.
    EXPECT_EQ(frames.Feed(frame.data(), 10, cut), Outcome::kCommand);
    EXPECT_EQ(cut.commands, std::vector<std::string>{text.substr(0, 6)});
}
