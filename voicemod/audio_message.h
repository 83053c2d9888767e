// Audio control messages: the commands audio clients of one meeting exchange, big-endian
// except type 171, with the join user-information record.
#pragma once

#include <windows.h>

#include <memory>
#include <variant>
#include <vector>

#include "mm_sid.h"
#include "netkit/cm_string.h"
#include "netkit/message_block.h"
#include "probe_records.h"

// Types 49 to 53 have to stay one unbroken range, because DecodeAudioMsg compares against the
// first and the last to choose between failure types 48 and 150.
constexpr BYTE MMMSG_TYPE_NET_RECORD_START = 49;
constexpr BYTE MMMSG_TYPE_NET_RECORD_STOP = 50;
constexpr BYTE MMMSG_TYPE_RVP_APP_STATUS_REPORT = 51;
constexpr BYTE MMMSG_TYPE_NET_RECORD_STATUS = 52;
constexpr BYTE MMMSG_TYPE_RVP_APP_INFO = 53;
constexpr BYTE MMMSG_TYPE_AUDIO_MUTE_MIC = 158;
constexpr BYTE MMMSG_TYPE_AUDIO_SET_PRESENTER = 159;
constexpr BYTE MMMSG_TYPE_AUDIO_SPEAKER = 160;
constexpr BYTE MMMSG_TYPE_AUDIO_OPTION_V2 = 161;
constexpr BYTE MMMSG_TYPE_RECORDER_SPEAKERS = 172;
constexpr BYTE MMMSG_TYPE_PROBE_PING = 251;
constexpr BYTE MMMSG_TYPE_PROBE_REPORT = 252;
// Starts the block from EncodeJoinUserInfo. MakeAudioMsgBody has no body for it, so DecodeAudioMsg
// answers such a block with type 0.
constexpr BYTE MMMSG_TYPE_JOIN_USER_INFO = 250;

// Types a message takes when it cannot be decoded.
constexpr BYTE MMMSG_TYPE_UNKNOWN = 0;
// This type, like 0 and 150, marks a result and has no body, so EncodeAudioMsg returns null for
// it.
constexpr BYTE MMMSG_TYPE_RECORDING_FAILED = 48;
constexpr BYTE MMMSG_TYPE_FAILED = 150;

// Texts of the recording messages are held in 1024-byte buffers by receivers.
constexpr DWORD kAudioMsgMaxRecordingText = 1024;
// Values of AudioOption::id. ReceiveOption passes over an id it does not know and goes on with the
// next option.
constexpr WORD AUDIO_OPTION_SPEAKER_NUM_MODE = 2;
constexpr WORD AUDIO_OPTION_CODEC_MODE = 3;
// Inclusive and checked for senders: eight speakers encode, nine make EncodeAudioMsg return null.
constexpr DWORD kMaxRecorderSpeakers = 8;

struct AudioNetRecordStart {
    // A new member joins this defaulted comparison by itself, but it reaches the wire only once
    // Fields names it. The same holds for the other bodies.
    friend bool operator==(const AudioNetRecordStart&, const AudioNetRecordStart&) = default;
    CMmSID sid;
    DWORD callbackTimeStamp = 0;
    CCmString callbackAddress;
    CCmString location;
    BYTE flag = 0;
    template <class IO>
    void Fields(IO& io) {
        // The order of these calls is the wire layout. The order of the members matters
        // separately, since SendRecordStart fills the struct by position. With both texts empty
        // the body takes 4 + 4 + 2 + 4 + 1 = 15 bytes.
        io.Sid(sid);
        io.U32(callbackTimeStamp);
        io.Str16(callbackAddress, kAudioMsgMaxRecordingText);
        // This length is 32 bits wide although the address before it has a 16-bit one; the limit
        // of 1024 is the same for both.
        io.Str32(location, kAudioMsgMaxRecordingText);
        io.U8(flag);
    }
};

// Types 50 and 51: a sid and one value.
struct AudioSidValue {
    friend bool operator==(const AudioSidValue&, const AudioSidValue&) = default;
    CMmSID sid;
    // In type 50 this is the value given to MMStopRVP. In type 51 it is the code that
    // ReceiveAppStatus switches on.
    DWORD value = 0;
    template <class IO>
    void Fields(IO& io) {
        io.Sid(sid);
        io.U32(value);
    }
};

struct AudioNetRecordStatus {
    friend bool operator==(const AudioNetRecordStatus&, const AudioNetRecordStatus&) = default;
    CMmSID sid;
    // The presenter sends 1 while the recording runs and 0 otherwise.
    BYTE status = 0;
    DWORD reserved = 0;
    template <class IO>
    void Fields(IO& io) {
        io.Sid(sid);
        io.U8(status);
        io.U32(reserved);
    }
};

struct AudioAppInfo {
    friend bool operator==(const AudioAppInfo&, const AudioAppInfo&) = default;
    CMmSID sid;
    // ReceiveAppInfo takes 0 as stopped, 1 as started, 2 as paused and 3 as blocked; other codes
    // are just traced.
    BYTE code = 0;
    DWORD callbackTimeStamp = 0;
    CCmString callbackAddress;
    CCmString location;
    // The unused fields have to stay in Fields: without them the sids that follow would be read
    // from the wrong offset.
    CCmString unusedText1;
    CCmString unusedText2;
    CMmSID sid2;
    CMmSID sid3;
    BYTE unusedByte = 0;
    DWORD unusedValue = 0;
    template <class IO>
    void Fields(IO& io) {
        io.Sid(sid);
        io.U8(code);
        io.U32(callbackTimeStamp);
        // The order in this list is the wire order. Unlike in AudioNetRecordStart, location has a
        // 16-bit length here.
        for (CCmString* text : {&callbackAddress, &location, &unusedText1, &unusedText2})
            io.Str16(*text, kAudioMsgMaxRecordingText);
        io.Sid(sid2);
        io.Sid(sid3);
        io.U8(unusedByte);
        io.U32(unusedValue);
    }
};

// Types 151 to 153.
struct AudioValue {
    friend bool operator==(const AudioValue&, const AudioValue&) = default;
    // Serves both as the whole body of types 151 to 153 and as one list entry of types 154 and
    // 155.
    DWORD value = 0;
    template <class IO>
    void Fields(IO& io) {
        io.U32(value);
    }
};

// Types 154 and 155.
struct AudioValueList {
    friend bool operator==(const AudioValueList&, const AudioValueList&) = default;
    std::vector<AudioValue> values;
    template <class IO>
    void Fields(IO& io) {
        // One count byte and four bytes per value: three values take 13 bytes, 14 with the type.
        io.List8(values);
    }
};

// A five-byte entry, shared by types 156 and 170, so a change to its Fields alters both messages.
struct AudioValueFlag {
    friend bool operator==(const AudioValueFlag&, const AudioValueFlag&) = default;
    DWORD value = 0;
    BYTE flag = 0;
    template <class IO>
    void Fields(IO& io) {
        io.U32(value);
        io.U8(flag);
    }
};

// Type 156.
struct AudioValueFlagList {
    friend bool operator==(const AudioValueFlagList&, const AudioValueFlagList&) = default;
    BYTE value = 0;
    std::vector<AudioValueFlag> entries;
    template <class IO>
    void Fields(IO& io) {
        io.U8(value);
        io.List8(entries);
    }
};

// A four-byte entry, shared by types 157 and 170.
struct AudioWordPair {
    friend bool operator==(const AudioWordPair&, const AudioWordPair&) = default;
    WORD first = 0;
    WORD second = 0;
    template <class IO>
    void Fields(IO& io) {
        io.U16(first);
        io.U16(second);
    }
};

// Type 157.
struct AudioWordPairList {
    friend bool operator==(const AudioWordPairList&, const AudioWordPairList&) = default;
    std::vector<AudioWordPair> pairs;
    template <class IO>
    void Fields(IO& io) {
        io.List8(pairs);
    }
};

// Takes six bytes on the wire. EncodeAudioMsg adds as many again per entry as padding.
struct AudioMuteEntry {
    friend bool operator==(const AudioMuteEntry&, const AudioMuteEntry&) = default;
    DWORD userId = 0;
    BYTE mute = 0;
    BYTE bySelf = 0;
    template <class IO>
    void Fields(IO& io) {
        io.U32(userId);
        io.U8(mute);
        io.U8(bySelf);
    }
};

struct AudioMuteMic {
    friend bool operator==(const AudioMuteMic&, const AudioMuteMic&) = default;
    std::vector<AudioMuteEntry> entries;
    // Follows the list directly. The padding of type 158 comes after this field, at the end of the
    // block, and not between the entries.
    DWORD reserved = 0;
    template <class IO>
    void Fields(IO& io) {
        io.List8(entries);
        io.U32(reserved);
    }
};

struct AudioSetPresenter {
    friend bool operator==(const AudioSetPresenter&, const AudioSetPresenter&) = default;
    DWORD userId = 0;
    DWORD presenter = 0;
    DWORD reserved = 0;
    template <class IO>
    void Fields(IO& io) {
        io.U32(userId);
        io.U32(presenter);
        io.U32(reserved);
    }
};

// The state byte holds this bit in its low half and the muted bit in its high half, so the two can
// be combined as 0x11.
constexpr BYTE AUDIO_SPEAKER_ACTIVE = 0x01;
constexpr BYTE AUDIO_SPEAKER_MUTED = 0x10;

struct AudioSpeakerEntry {
    friend bool operator==(const AudioSpeakerEntry&, const AudioSpeakerEntry&) = default;
    DWORD userId = 0;
    BYTE channel = 0;
    BYTE state = 0;
    BYTE self = 0;
    // Drops the low half of state: 0x10 and 0x11 both give 1, while 0x01 gives 0. Compare the
    // result with shifted bits, not with AUDIO_SPEAKER_MUTED itself.
    BYTE Flags() const { return static_cast<BYTE>(state >> 4); }
    template <class IO>
    void Fields(IO& io) {
        io.U32(userId);
        io.U8(channel);
        io.U8(state);
        io.U8(self);
    }
};

struct AudioSpeakerList {
    friend bool operator==(const AudioSpeakerList&, const AudioSpeakerList&) = default;
    std::vector<AudioSpeakerEntry> entries;
    // Placed like the one in AudioMuteMic: after the entries and before the padding that type 160
    // also carries.
    DWORD reserved = 0;
    template <class IO>
    void Fields(IO& io) {
        io.List8(entries);
        io.U32(reserved);
    }
};

struct AudioOption {
    friend bool operator==(const AudioOption&, const AudioOption&) = default;
    WORD id = 0;
    WORD value = 0;
    template <class IO>
    void Fields(IO& io) {
        io.U16(id);
        io.U16(value);
    }
};

struct AudioOptionChange {
    friend bool operator==(const AudioOptionChange&, const AudioOptionChange&) = default;
    // SendOptionMessage puts two options here, which makes 1 + 2 * 4 + 4 = 13 bytes, 14 with the
    // type.
    std::vector<AudioOption> options;
    DWORD reserved = 0;
    template <class IO>
    void Fields(IO& io) {
        io.List8(options);
        io.U32(reserved);
    }
};

// Type 170: two counts first, then both lists.
struct AudioPairsAndFlags {
    friend bool operator==(const AudioPairsAndFlags&, const AudioPairsAndFlags&) = default;
    std::vector<AudioWordPair> pairs;
    std::vector<AudioValueFlag> entries;
    DWORD value = 0;
    template <class IO>
    void Fields(IO& io) {
        // With two pairs and one entry the bytes are 2, 1, then 8 for the pairs, 5 for the entry
        // and 4 for the value. Two List8 calls would put the second count after the pairs and
        // change the layout.
        io.Lists8(pairs, entries);
        io.U32(value);
    }
};

struct AudioHostEntry {
    friend bool operator==(const AudioHostEntry&, const AudioHostEntry&) = default;
    DWORD value1 = 0;
    DWORD value2 = 0;
    BYTE flag = 0;
    template <class IO>
    void Fields(IO& io) {
        io.U32Host(value1);
        io.U32Host(value2);
        io.U8(flag);
    }
};

// Type 171: 32-bit fields least significant byte first; the text's length counts itself.
struct AudioHostOrder {
    friend bool operator==(const AudioHostOrder&, const AudioHostOrder&) = default;
    DWORD value1 = 0;
    DWORD value2 = 0;
    BYTE flag = 0;
    // A text of two characters is sent with length 6, as the bytes 06 00 00 00, followed by the
    // characters.
    CCmString text;
    std::vector<AudioHostEntry> entries;
    template <class IO>
    void Fields(IO& io) {
        io.U32Host(value1);
        io.U32Host(value2);
        io.U8(flag);
        io.SelfCountedText(text);
        // The count is a single byte, so it has no byte order; the 32-bit fields inside the
        // entries use U32Host themselves.
        io.List8(entries);
    }
};

struct AudioRecorderSpeaker {
    friend bool operator==(const AudioRecorderSpeaker&, const AudioRecorderSpeaker&) = default;
    DWORD userId = 0;
    DWORD nodeId = 0;
    // 1 when the user's mute state is other than kMuteNone, else 0.
    BYTE muted = 0;
    template <class IO>
    void Fields(IO& io) {
        io.U32(userId);
        io.U32(nodeId);
        io.U8(muted);
    }
};

struct AudioRecorderSpeakers {
    friend bool operator==(const AudioRecorderSpeakers&, const AudioRecorderSpeakers&) = default;
    std::vector<AudioRecorderSpeaker> speakers;
    CMmSID sid;
    template <class IO>
    void Fields(IO& io) {
        // The second argument replaces the usual 255 as the sender's limit; a reader ignores it.
        io.List8(speakers, kMaxRecorderSpeakers);
        io.Sid(sid);
    }
};

struct AudioStateEntry {
    friend bool operator==(const AudioStateEntry&, const AudioStateEntry&) = default;
    DWORD value = 0;
    BYTE a = 0;
    BYTE b = 0;
    BYTE c = 0;
    template <class IO>
    void Fields(IO& io) {
        io.U32(value);
        io.U8(a);
        io.U8(b);
        io.U8(c);
    }
};

// Type 173.
struct AudioStateList {
    friend bool operator==(const AudioStateList&, const AudioStateList&) = default;
    std::vector<AudioStateEntry> entries;
    DWORD value1 = 0;
    DWORD value2 = 0;
    template <class IO>
    void Fields(IO& io) {
        // Seven bytes per entry, with both values after the whole list.
        io.List8(entries);
        io.U32(value1);
        io.U32(value2);
    }
};

using AudioMsgBody =
    std::variant<std::monostate, AudioNetRecordStart, AudioSidValue, AudioNetRecordStatus, AudioAppInfo, AudioValue,
                 AudioValueList, AudioValueFlagList, AudioWordPairList, AudioMuteMic, AudioSetPresenter,
                 AudioSpeakerList, AudioOptionChange, AudioPairsAndFlags, AudioHostOrder, AudioRecorderSpeakers,
                 AudioStateList, PingInfo, JitterInfo>;

// One audio control message: its type byte and the fields of that type.
struct CAudioControlMsg {
    friend bool operator==(const CAudioControlMsg&, const CAudioControlMsg&) = default;
    BYTE type = MMMSG_TYPE_UNKNOWN;
    // std::monostate is the first alternative, so a default message and a failed decode both have
    // index 0. EncodeAudioMsg and DecodeAudioMsg test for that index, so it has to stay first.
    // PingInfo and JitterInfo need a Fields template and a comparison like the bodies above.
    AudioMsgBody body;
};

// The empty body of a type; std::monostate for a type outside the decoded set.
AudioMsgBody MakeAudioMsgBody(BYTE type);

// The message as it is sent: a block of exactly the fields' length, except types 158
// and 160, which go out 6 bytes per entry longer with those bytes zero. Null when the
// body does not fit the type or a field cannot be written.
std::unique_ptr<CCmMessageBlock> EncodeAudioMsg(const CAudioControlMsg& msg);

// Decodes one received message. An unknown type gives type 0; a message that cannot be
// decoded gives type 48 (types 49 to 53) or 150 (all others) and no fields.
CAudioControlMsg DecodeAudioMsg(CCmMessageBlock& mb);
// A null pointer or a block that cannot be made gives type 0, the same as an unknown type.
CAudioControlMsg DecodeAudioMsg(const BYTE* data, DWORD length);

// The user information handed to the session library when joining.
struct AudioJoinUserInfo {
    friend bool operator==(const AudioJoinUserInfo&, const AudioJoinUserInfo&) = default;
    CCmString userName;
    DWORD nodeId = 0;
    DWORD presenter = 0;
    WORD valueB = 0;
    // Decides whether mediaInfo is sent; while false the array's contents are ignored and take no
    // space.
    bool hasMediaInfo = false;
    WORD mediaInfo[3] = {};
    bool hasExtendedInfo = false;
    // Sent with the two extended texts when hasExtendedInfo is set, in the order 1, 2, 0.
    DWORD extendedValues[3] = {};
    CCmString extendedText1;
    CCmString extendedText2;
    template <class IO>
    void Fields(IO& io);
};

// The block starts with type 250. Null when a text has 65536 characters or more, or when the block
// cannot be made or written.
std::unique_ptr<CCmMessageBlock> EncodeJoinUserInfo(const AudioJoinUserInfo& info);
