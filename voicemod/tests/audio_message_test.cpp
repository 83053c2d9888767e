/*
 * Checks the audio control messages against one table that pairs decoded fields with their wire
 * bytes. The table is used three ways: encoding must give the bytes, decoding must give back the
 * fields, and a message cut short must come back as failed with an empty body. Separate tests then
 * feed in forged counts and lengths, try the limits that encoder and decoder share, and fix the
 * layout of the join user information, which is tested for encoding alone.
 */
#include "audio_message.h"

#include "hex_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const CMmSID kSid(1, 2, 3);  // 10 20 00 03

// For the mute and speaker messages the sender adds 6 padding bytes per entry after the fields:
// one speaker takes 2 + 7 + 4 = 13 bytes and is sent as 19. In the other cases decodedLength is
// the full length.
struct WireCase {
    const char* name;
    CAudioControlMsg msg;
    const char* bytes;
    DWORD decodedLength;  // bytes the receiver decodes; the rest is padding
};

JitterInfo Report() {
    JitterInfo r;
    r.type = 8;
    r.identity[0] = 1;
    r.name = "n";
    r.total = 6;
    r.lost = 1;
    r.avgDelay = 0x10;
    r.maxJitter = 0x20;
    // The name is a fixed field of 8 bytes, filled up with zeros, and a 32-bit value follows it on
    // the wire: 12 bytes per entry.
    JitterEntry e{{'l', 'o', 's', 's', 0, 0, 0, 0}, 9};
    r.entries.push_back(e);
    return r;
}

std::vector<WireCase> Cases() {
    // The first byte is the message type, 0x31 for 49, and numbers go high byte first. Text
    // lengths differ in width: record start gives its address a 16-bit length and its location a
    // 32-bit one, 1 + 4 + 4 + 2 + 2 + 4 + 3 + 1 = 21 bytes. The text of 171 stands apart: its
    // length goes low byte first and counts its own 4 bytes, so "hi" is sent with 06 00 00 00.
    return {
        {"record start", {49, AudioNetRecordStart{kSid, 0x01020304, "ab", "xyz", 1}},
         "31 10 20 00 03 01 02 03 04 00 02 61 62 00 00 00 03 78 79 7A 01", 21},
        {"record stop", {50, AudioSidValue{kSid, 7}}, "32 10 20 00 03 00 00 00 07", 9},
        {"app status", {51, AudioSidValue{kSid, 2}}, "33 10 20 00 03 00 00 00 02", 9},
        {"record status", {52, AudioNetRecordStatus{kSid, 1, 0}}, "34 10 20 00 03 01 00 00 00 00", 10},
        {"app info", {53, AudioAppInfo{kSid, 2, 5, "a", "", "", "", CMmSID(1), CMmSID(2), 3, 4}},
         "35 10 20 00 03 02 00 00 00 05 00 01 61 00 00 00 00 00 00 00 00 00 01 00 00 00 02 03 00 00 00 04", 32},
        {"151", {151, AudioValue{1}}, "97 00 00 00 01", 5},
        {"152", {152, AudioValue{2}}, "98 00 00 00 02", 5},
        {"153", {153, AudioValue{3}}, "99 00 00 00 03", 5},
        {"154", {154, AudioValueList{{{1}, {2}}}}, "9A 02 00 00 00 01 00 00 00 02", 10},
        {"155", {155, AudioValueList{}}, "9B 00", 2},
        {"156", {156, AudioValueFlagList{5, {{9, 1}}}}, "9C 05 01 00 00 00 09 01", 8},
        {"157", {157, AudioWordPairList{{{1, 2}}}}, "9D 01 00 01 00 02", 6},
        {"mute", {158, AudioMuteMic{{{5, 1, 1}}, 0}}, "9E 01 00 00 00 05 01 01 00 00 00 00 00 00 00 00 00 00", 12},
        {"presenter", {159, AudioSetPresenter{5, 1, 0}}, "9F 00 00 00 05 00 00 00 01 00 00 00 00", 13},
        {"speaker none", {160, AudioSpeakerList{}}, "A0 00 00 00 00 00", 6},
        {"speaker one", {160, AudioSpeakerList{{{5, 2, 0x11, 1}}, 0}},
         "A0 01 00 00 00 05 02 11 01 00 00 00 00 00 00 00 00 00 00", 13},
        {"speaker move", {160, AudioSpeakerList{{{4, 1, 0, 0}, {5, 1, 0x01, 0}}, 0}},
         "A0 02 00 00 00 04 01 00 00 00 00 00 05 01 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", 20},
        {"option", {161, AudioOptionChange{{{2, 3}, {3, 1}}, 0}}, "A1 02 00 02 00 03 00 03 00 01 00 00 00 00", 14},
        {"170", {170, AudioPairsAndFlags{{{1, 2}}, {{3, 4}}, 5}}, "AA 01 01 00 01 00 02 00 00 00 03 04 00 00 00 05", 16},
        {"171", {171, AudioHostOrder{16, 2, 7, "hi", {{1, 2, 3}}}},
         "AB 10 00 00 00 02 00 00 00 07 06 00 00 00 68 69 01 01 00 00 00 02 00 00 00 03", 26},
        {"recorder", {172, AudioRecorderSpeakers{{{5, 9, 1}}, kSid}}, "AC 01 00 00 00 05 00 00 00 09 01 10 20 00 03", 15},
        {"173", {173, AudioStateList{{{1, 2, 3, 4}}, 5, 6}}, "AD 01 00 00 00 01 02 03 04 00 00 00 05 00 00 00 06", 17},
        {"ping", {251, PingInfo{0, 8, 1, 2, 0x100, 7, {}}},
         "FB 00 08 00 00 00 01 00 00 00 02 00 00 01 00 00 00 00 07 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
         39},
        {"report", {252, Report()},
         "FC 00 08 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 01 6E"
         " 00 00 00 06 00 00 00 01 00 00 00 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 20 00 00 00 00"
         " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 6C 6F 73 73 00 00 00 00 00 00 00 09",
         82},
    };
}

}  // namespace

TEST(AudioControlMessage, EveryTypeEncodesToItsWireForm) {
    for (const WireCase& c : Cases()) {
        auto mb = EncodeAudioMsg(c.msg);
        ASSERT_TRUE(mb) << c.name;
        EXPECT_EQ(Unread(*mb), Hex(c.bytes)) << c.name;
    }
}

TEST(AudioControlMessage, EveryTypeDecodesBackToItsFields) {
    for (const WireCase& c : Cases()) {
        const std::vector<BYTE> wire = Hex(c.bytes);
        CAudioControlMsg back = DecodeAudioMsg(wire.data(), static_cast<DWORD>(wire.size()));
        EXPECT_EQ(back.type, c.msg.type) << c.name;
        EXPECT_TRUE(back == c.msg) << c.name;
        // Only the declared fields are needed: the padding of 158 and 160 is ignored.
        CAudioControlMsg exact = DecodeAudioMsg(wire.data(), c.decodedLength);
        EXPECT_TRUE(exact == c.msg) << c.name;
    }
}

TEST(AudioControlMessage, EveryShortenedMessageIsMarkedFailed) {
    for (const WireCase& c : Cases()) {
        const std::vector<BYTE> wire = Hex(c.bytes);
        // Types 49 to 53 have a failure type of their own.
        const bool recording = c.msg.type >= 49 && c.msg.type <= 53;
        // Starts at 1, as an empty message is a different case, unknown rather than failed. It
        // stops below decodedLength because a message that lacks just padding still decodes.
        for (DWORD length = 1; length < c.decodedLength; ++length) {
            CAudioControlMsg cut = DecodeAudioMsg(wire.data(), length);
            EXPECT_EQ(cut.type, recording ? MMMSG_TYPE_RECORDING_FAILED : MMMSG_TYPE_FAILED) << c.name << " " << length;
            // Index 0 is the variant's first alternative, so no partly decoded fields may be left
            // in the message.
            EXPECT_EQ(cut.body.index(), 0u);
        }
    }
}

TEST(AudioControlMessage, ForgedLengthsAndCountsFail) {
    struct Case {
        const char* name;
        const char* bytes;
        BYTE type;
    } cases[] = {
        {"single unknown byte", "07", MMMSG_TYPE_UNKNOWN},
        {"empty", "", MMMSG_TYPE_UNKNOWN},
        {"record start address of 1024", "31 10 20 00 03 00 00 00 01 04 00", MMMSG_TYPE_RECORDING_FAILED},
        {"record start location of 1024", "31 10 20 00 03 00 00 00 01 00 00 00 00 04 00", MMMSG_TYPE_RECORDING_FAILED},
        {"mute count 2 with one entry", "9E 02 00 00 00 05 01 01 00 00 00 00", MMMSG_TYPE_FAILED},
        {"171 text length below 4", "AB 00 00 00 00 00 00 00 00 00 03 00 00 00 00", MMMSG_TYPE_FAILED},
        {"171 text length beyond the bytes", "AB 00 00 00 00 00 00 00 00 00 FF FF FF FF 00", MMMSG_TYPE_FAILED},
        {"report with a huge count",
         "FC 00 08 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
         " 00 00 00 06 00 00 00 01 00 00 00 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 20 00 00 00 00"
         " 00 00 00 00 00 00 00 00 00 00 00 00 FF FF FF FF",
         MMMSG_TYPE_FAILED},
    };
    // Puts 1024 readable bytes behind the declared end. The decoder first gets just wire.size() as
    // the length, so a forged count or length must fail there and may not be satisfied from the
    // bytes that follow.
    std::string longText(1024, 'x');
    for (const Case& c : cases) {
        const std::vector<BYTE> wire = Hex(c.bytes);
        std::vector<BYTE> padded = wire;
        padded.insert(padded.end(), longText.begin(), longText.end());
        EXPECT_EQ(DecodeAudioMsg(padded.data(), static_cast<DWORD>(wire.size())).type, c.type) << c.name;
        // Even with every byte present, the recording texts must stay below 1024 bytes.
        if (c.type == MMMSG_TYPE_RECORDING_FAILED) {
            EXPECT_EQ(DecodeAudioMsg(padded.data(), static_cast<DWORD>(padded.size())).type, c.type) << c.name;
        }
    }
    EXPECT_EQ(DecodeAudioMsg(nullptr, 0).type, MMMSG_TYPE_UNKNOWN);
}

TEST(AudioControlMessage, SendersRefuseWhatReceiversWouldReject) {
    AudioNetRecordStart start{kSid, 0, std::string(1024, 'a'), "x", 0};
    EXPECT_FALSE(EncodeAudioMsg({49, start}));
    start.callbackAddress.resize(1023);
    EXPECT_TRUE(EncodeAudioMsg({49, start}));

    AudioRecorderSpeakers speakers;
    speakers.speakers.resize(9);
    // Type 172 carries at most 8 speakers, so 9 are refused and 8 accepted.
    EXPECT_FALSE(EncodeAudioMsg({172, speakers}));
    speakers.speakers.resize(8);
    EXPECT_TRUE(EncodeAudioMsg({172, speakers}));

    // Type and body must match: 158 takes a mute list, not a speaker list. Type 7 has no wire
    // form.
    EXPECT_FALSE(EncodeAudioMsg({158, AudioSpeakerList{}}));
    EXPECT_FALSE(EncodeAudioMsg({7, {}}));
    AudioMuteMic tooMany;
    // The count is sent in one byte, so 256 entries cannot be expressed.
    tooMany.entries.resize(256);
    EXPECT_FALSE(EncodeAudioMsg({158, tooMany}));
}

TEST(AudioControlMessage, RecordingTextsStopOneByteShortOfTheirLimit) {
    // Each recording text in turn at the limit is refused both ways; one byte shorter it
    // goes and comes back whole.
    struct Field {
        const char* name;
        BYTE type;
        // One of the two member pointers is set in each row and tells which structure to build.
        // Being pointers to members, they let one loop body put the long text into whichever field
        // is under test.
        CCmString AudioNetRecordStart::*start;
        CCmString AudioAppInfo::*info;
    };
    const Field fields[] = {
        {"start address", 49, &AudioNetRecordStart::callbackAddress, nullptr},
        {"start location", 49, &AudioNetRecordStart::location, nullptr},
        {"info address", 53, nullptr, &AudioAppInfo::callbackAddress},
        {"info location", 53, nullptr, &AudioAppInfo::location},
        {"info text 1", 53, nullptr, &AudioAppInfo::unusedText1},
        {"info text 2", 53, nullptr, &AudioAppInfo::unusedText2},
    };
    for (const Field& f : fields) {
        for (DWORD length : {kAudioMsgMaxRecordingText - 1, kAudioMsgMaxRecordingText}) {
            SCOPED_TRACE(testing::Message() << f.name << " " << length);
            CAudioControlMsg msg;
            msg.type = f.type;
            if (f.start) {
                AudioNetRecordStart start{kSid, 1, "a", "b", 0};
                start.*f.start = std::string(length, 't');
                msg.body = start;
            } else {
                AudioAppInfo info{kSid, 2, 5, "a", "b", "c", "d", CMmSID(1), CMmSID(2), 3, 4};
                info.*f.info = std::string(length, 't');
                msg.body = info;
            }
            auto mb = EncodeAudioMsg(msg);
            if (length == kAudioMsgMaxRecordingText) {
                EXPECT_FALSE(mb);
                continue;
            }
            ASSERT_TRUE(mb);
            const std::vector<BYTE> wire = Unread(*mb);
            CAudioControlMsg back = DecodeAudioMsg(wire.data(), static_cast<DWORD>(wire.size()));
            EXPECT_TRUE(back == msg);
            // The same bytes with the (big-endian) length word at the limit and one more text byte.
            std::vector<BYTE> longer = wire;
            const std::string text(length, 't');
            const auto at = std::search(longer.begin(), longer.end(), text.begin(), text.end());
            ASSERT_NE(at, longer.end());
            // Kept as an index, because the insertion below may move the buffer and make the
            // iterator invalid. The search finds the right place since the other texts are single
            // letters other than t.
            const size_t textAt = static_cast<size_t>(at - longer.begin());
            // Rewrites the low two length bytes from 03 FF to 04 00. That suits both widths, since
            // the upper half of a 32-bit length is zero at either value. With one more t inserted,
            // length and text agree again, so the message is refused for its size and not for
            // missing bytes.
            longer[textAt - 1] = static_cast<BYTE>(kAudioMsgMaxRecordingText & 0xFF);
            longer[textAt - 2] = static_cast<BYTE>(kAudioMsgMaxRecordingText >> 8);
            longer.insert(longer.begin() + static_cast<std::ptrdiff_t>(textAt), 't');
            EXPECT_EQ(DecodeAudioMsg(longer.data(), static_cast<DWORD>(longer.size())).type,
                      MMMSG_TYPE_RECORDING_FAILED);
        }
    }
}

TEST(AudioControlMessage, SpeakerStateCarriesItsFlagsInTheHighBits) {
    AudioSpeakerEntry entry{5, 0, AUDIO_SPEAKER_ACTIVE | AUDIO_SPEAKER_MUTED, 1};
    EXPECT_EQ(entry.Flags(), 1);
}

TEST(AudioJoinUserInfo, WritesOptionalPartsInTheirOrder) {
    AudioJoinUserInfo info;
    info.userName = "ann";
    info.nodeId = 9;
    info.presenter = 1;
    info.valueB = 2;
    auto bare = EncodeJoinUserInfo(info);
    ASSERT_TRUE(bare);
    // The last four bytes are two 16-bit markers of zero: no media information and no extended
    // information.
    EXPECT_EQ(Unread(*bare), Hex("FA 00 03 61 6E 6E 00 00 00 09 00 00 00 01 00 02 00 00 00 00"));

    info.hasMediaInfo = true;
    info.mediaInfo[0] = 1;
    info.mediaInfo[1] = 2;
    info.mediaInfo[2] = 3;
    info.hasExtendedInfo = true;
    info.extendedValues[0] = 4;
    info.extendedValues[1] = 5;
    info.extendedValues[2] = 6;
    info.extendedText1 = "x";
    auto full = EncodeJoinUserInfo(info);
    ASSERT_TRUE(full);
    // With both parts present each marker is 1. The media values go out in reverse, 3, 2, 1, as
    // 16-bit words; the extended values go as 5, 6, 4, index 0 last. Then come "x" with length 1
    // and a zero length for an empty text.
    EXPECT_EQ(Unread(*full), Hex("FA 00 03 61 6E 6E 00 00 00 09 00 00 00 01 00 02"
                                 " 00 01 00 03 00 02 00 01"
                                 " 00 01 00 00 00 05 00 00 00 06 00 00 00 04 00 01 78 00 00"));
}
