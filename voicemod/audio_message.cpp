/*
 * Turns audio control messages into byte blocks and back by running one visitor, a body's Fields
 * template, over interchangeable IO classes. Encoding runs it twice: FieldSizer adds up the length
 * and checks the limits, then FieldWriter fills a block of that size. Decoding reads the type
 * byte, gets the matching empty body from MakeAudioMsgBody and fills it through FieldReader. Field
 * order is stated once, in Fields, so the directions agree as long as the IO classes use the same
 * widths. The join record goes through the same sizing and writing behind its own marker byte.
 */
#include "audio_message.h"

#include <new>
#include <type_traits>

#include "byte_stream.h"

namespace {

constexpr DWORD kMaxList8 = 0xFF;
// Text limits are exclusive: a size equal to the limit fails. 0x10000 therefore lets through 65535
// characters, the most a 16-bit length can state.
constexpr DWORD kMaxStr16 = 0x10000;
constexpr DWORD kPaddingPerEntry = 6;  // types 158 and 160 go out this much longer per entry
constexpr DWORD kSelfCountedLength = 4;

template <class IO>
void VisitFields(AudioMsgBody& body, IO& io) {
    std::visit(
        [&io](auto& fields) {
            // This has to be if constexpr: std::monostate has no Fields, so a plain if would not
            // compile. An empty body visits nothing.
            if constexpr (!std::is_same_v<std::decay_t<decltype(fields)>, std::monostate>)
                fields.Fields(io);
        },
        body);
}

// Counts the bytes a body takes and checks the limits a sender keeps.
class FieldSizer {
public:
    DWORD size = 0;
    // Once false it stays false while size keeps growing, so callers test ok before they use size.
    bool ok = true;

    void U8(BYTE&) { size += 1; }
    void U16(WORD&) { size += 2; }
    void U32(DWORD&) { size += 4; }
    void U32Host(DWORD&) { size += 4; }
    void Sid(CMmSID&) { size += 4; }
    void Bytes(void*, DWORD n) { size += n; }
    void Flag16(bool&) { size += 2; }
    void Str16(CCmString& s, DWORD limit = kMaxStr16) { Text(s, 2, limit); }
    void Str32(CCmString& s, DWORD limit) { Text(s, 4, limit); }
    // The limit leaves room for the four bytes the length counts for itself: the longest accepted
    // text is 0xFFFFFFFA, sent as length 0xFFFFFFFE.
    void SelfCountedText(CCmString& s) { Text(s, kSelfCountedLength, 0xFFFFFFFFu - kSelfCountedLength); }
    template <class T>
    void List8(std::vector<T>& list, DWORD maxSent = kMaxList8) {
        // The count goes out as one byte. Without this check a list of 256 entries would be
        // written with count 0, since FieldWriter casts without looking.
        Count(list.size(), 1, maxSent);
        Entries(list);
    }
    template <class T>
    void List32(std::vector<T>& list) {
        Count(list.size(), 4, 0xFFFFFFFFu);
        Entries(list);
    }
    template <class A, class B>
    void Lists8(std::vector<A>& a, std::vector<B>& b) {
        Count(a.size(), 1, kMaxList8);
        Count(b.size(), 1, kMaxList8);
        Entries(a);
        Entries(b);
    }

private:
    void Text(const CCmString& s, DWORD header, DWORD limit) {
        if (s.size() >= limit)
            ok = false;
        size += header + static_cast<DWORD>(s.size());
    }
    void Count(size_t n, DWORD width, DWORD max) {
        if (n > max)
            ok = false;
        size += width;
    }
    template <class T>
    void Entries(std::vector<T>& list) {
        for (T& entry : list)
            entry.Fields(*this);
    }
};

// The fewest bytes one entry of a list takes; bounds counts taken from the wire.
template <class T>
DWORD EntrySize() {
    // Sizes a default-constructed entry once per type. Texts and nested lists are empty in it, so
    // they add just their length or count bytes. An AudioSpeakerEntry gives 4 + 1 + 1 + 1 = 7.
    static const DWORD size = [] {
        T probe;
        FieldSizer sizer;
        probe.Fields(sizer);
        return sizer.size;
    }();
    return size;
}

class FieldWriter {
public:
    // Two streams over one block let each field choose its byte order. SelfCountedText writes its
    // length through one and its characters through the other, which needs both to advance the
    // block's own position.
    explicit FieldWriter(CCmMessageBlock& mb) : m_net(mb), m_host(mb) {}
    bool Good() const { return m_net.IsGood() && m_host.IsGood(); }

    void U8(BYTE& v) { m_net << v; }
    void U16(WORD& v) { m_net << v; }
    void U32(DWORD& v) { m_net << v; }
    void U32Host(DWORD& v) { m_host << v; }
    void Sid(CMmSID& sid) { m_net << static_cast<DWORD>(sid); }
    void Bytes(void* p, DWORD n) { m_net.Write(p, n); }
    void Flag16(bool& present) { m_net << static_cast<WORD>(present ? 1 : 0); }
    // FieldSizer counts two length bytes plus the characters for this call, so the stream's string
    // operator has to write exactly that.
    void Str16(CCmString& s, DWORD = kMaxStr16) { m_net << s; }
    void Str32(CCmString& s, DWORD) { Text(m_net, s, static_cast<DWORD>(s.size())); }
    // A text of three characters goes out with length 7, least significant byte first, then the
    // three characters.
    void SelfCountedText(CCmString& s) { Text(m_host, s, static_cast<DWORD>(s.size()) + kSelfCountedLength); }
    template <class T>
    void List8(std::vector<T>& list, DWORD = kMaxList8) {
        m_net << static_cast<BYTE>(list.size());
        Entries(list);
    }
    template <class T>
    void List32(std::vector<T>& list) {
        m_net << static_cast<DWORD>(list.size());
        Entries(list);
    }
    template <class A, class B>
    void Lists8(std::vector<A>& a, std::vector<B>& b) {
        // Both counts come before both lists, which lets FieldReader check the total before it
        // resizes either one.
        m_net << static_cast<BYTE>(a.size()) << static_cast<BYTE>(b.size());
        Entries(a);
        Entries(b);
    }

private:
    template <class Stream>
    void Text(Stream& lengthStream, const CCmString& s, DWORD length) {
        lengthStream << length;
        m_net.Write(s.data(), static_cast<DWORD>(s.size()));
    }
    template <class T>
    void Entries(std::vector<T>& list) {
        for (T& entry : list)
            entry.Fields(*this);
    }

    CCmByteStreamNetwork m_net;
    CCmByteStreamHost m_host;
};

// Reads fields from received bytes; every length and count is checked against the
// bytes still present before anything is allocated.
class FieldReader {
public:
    explicit FieldReader(CCmMessageBlock& mb) : m_mb(mb), m_net(mb), m_host(mb) {}
    bool Good() const { return !m_bad && m_net.IsGood() && m_host.IsGood(); }

    void U8(BYTE& v) { m_net >> v; }
    void U16(WORD& v) { m_net >> v; }
    void U32(DWORD& v) { m_net >> v; }
    void U32Host(DWORD& v) { m_host >> v; }
    void Sid(CMmSID& sid) {
        DWORD value = 0;
        m_net >> value;
        sid.SetId(value);
    }
    void Bytes(void* p, DWORD n) { m_net.Read(p, n); }
    void Str16(CCmString& s, DWORD limit = kMaxStr16) {
        // With the default limit no 16-bit length can be too large, so the bytes still present are
        // the real bound. A recording text passes a limit of 1024 and fails from that length on.
        WORD length = 0;
        m_net >> length;
        Text(s, length, limit);
    }
    void Str32(CCmString& s, DWORD limit) {
        DWORD length = 0;
        m_net >> length;
        Text(s, length, limit);
    }
    void SelfCountedText(CCmString& s) {
        DWORD length = 0;
        m_host >> length;
        // Leaves before the subtraction below can run on a length that was not received.
        if (!Good())
            return;
        // The length counts its own four bytes: a smaller one is forged.
        if (length < kSelfCountedLength) {
            m_bad = true;
            return;
        }
        // A received length of 7 leaves 3 characters; 4 leaves an empty text. The limit is the
        // widest possible because Fits does the bounding.
        Text(s, length - kSelfCountedLength, 0xFFFFFFFFu);
    }
    template <class T>
    void List8(std::vector<T>& list, DWORD = kMaxList8) {
        BYTE n = 0;
        m_net >> n;
        if (Fits(static_cast<ULONGLONG>(n) * EntrySize<T>()))
            Entries(list, n);
    }
    template <class T>
    void List32(std::vector<T>& list) {
        DWORD n = 0;
        m_net >> n;
        // The product is taken in 64 bits. A count of 0x40000000 entries of 4 bytes would wrap to
        // 0 in 32 bits and pass the check.
        if (Fits(static_cast<ULONGLONG>(n) * EntrySize<T>()))
            Entries(list, n);
    }
    template <class A, class B>
    void Lists8(std::vector<A>& a, std::vector<B>& b) {
        BYTE na = 0, nb = 0;
        m_net >> na >> nb;
        if (Fits(static_cast<ULONGLONG>(na) * EntrySize<A>() + static_cast<ULONGLONG>(nb) * EntrySize<B>())) {
            Entries(a, na);
            Entries(b, nb);
        }
    }

private:
    bool Fits(ULONGLONG bytes) {
        // An earlier failure also gives false here, so callers need no separate test before they
        // allocate.
        if (Good() && bytes > m_mb.GetChainedLength())
            m_bad = true;
        return Good();
    }
    void Text(CCmString& s, DWORD length, DWORD limit) {
        if (Good() && length >= limit)
            m_bad = true;
        // A zero length leaves the string as it was, which is empty in a freshly made body.
        if (!Fits(length) || length == 0)
            return;
        s.assign(length, '\0');
        m_net.Read(s.data(), length);
    }
    template <class T>
    void Entries(std::vector<T>& list, DWORD n) {
        list.resize(n);
        for (T& entry : list) {
            entry.Fields(*this);
            // Fits used the smallest entry size, so entries with longer texts can still run out of
            // bytes midway. The half-filled list is dropped by DecodeAudioMsg.
            if (!Good())
                return;
        }
    }

    CCmMessageBlock& m_mb;
    CCmByteStreamNetwork m_net;
    CCmByteStreamHost m_host;
    bool m_bad = false;
};

// Three mute entries take 1 + 1 + 3 * 6 + 4 = 24 bytes with type and count, and 18 bytes of
// padding make a block of 42.
DWORD PaddingOf(const CAudioControlMsg& msg) {
    if (const auto* mute = std::get_if<AudioMuteMic>(&msg.body))
        return kPaddingPerEntry * static_cast<DWORD>(mute->entries.size());
    if (const auto* speakers = std::get_if<AudioSpeakerList>(&msg.body))
        return kPaddingPerEntry * static_cast<DWORD>(speakers->entries.size());
    return 0;
}

std::unique_ptr<CCmMessageBlock> EncodeFields(BYTE type, AudioMsgBody& body, DWORD padding) {
    FieldSizer sizer;
    sizer.U8(type);
    VisitFields(body, sizer);
    if (!sizer.ok)
        return nullptr;
    // The nothrow new covers the block object itself; IsValid is asked separately whether the
    // block is usable.
    auto mb = std::unique_ptr<CCmMessageBlock>(new (std::nothrow) CCmMessageBlock(sizer.size + padding));
    if (!mb || !mb->IsValid())
        return nullptr;
    FieldWriter writer(*mb);
    writer.U8(type);
    VisitFields(body, writer);
    // The padding is already zero: new blocks are zero-filled.
    if (!writer.Good() || mb->AdvanceTopLevelWritePtr(padding) != 0)
        return nullptr;
    return mb;
}

}  // namespace

// Several types share one body, so the variant's index tells the layout and not the type; the type
// byte has to be kept beside it.
AudioMsgBody MakeAudioMsgBody(BYTE type) {
    switch (type) {
    case MMMSG_TYPE_NET_RECORD_START:
        return AudioNetRecordStart{};
    case MMMSG_TYPE_NET_RECORD_STOP:
    case MMMSG_TYPE_RVP_APP_STATUS_REPORT:
        return AudioSidValue{};
    case MMMSG_TYPE_NET_RECORD_STATUS:
        return AudioNetRecordStatus{};
    case MMMSG_TYPE_RVP_APP_INFO:
        return AudioAppInfo{};
    case 151:
    case 152:
    case 153:
        return AudioValue{};
    case 154:
    case 155:
        return AudioValueList{};
    case 156:
        return AudioValueFlagList{};
    case 157:
        return AudioWordPairList{};
    case MMMSG_TYPE_AUDIO_MUTE_MIC:
        return AudioMuteMic{};
    case MMMSG_TYPE_AUDIO_SET_PRESENTER:
        return AudioSetPresenter{};
    case MMMSG_TYPE_AUDIO_SPEAKER:
        return AudioSpeakerList{};
    case MMMSG_TYPE_AUDIO_OPTION_V2:
        return AudioOptionChange{};
    case 170:
        return AudioPairsAndFlags{};
    case 171:
        return AudioHostOrder{};
    case MMMSG_TYPE_RECORDER_SPEAKERS:
        return AudioRecorderSpeakers{};
    case 173:
        return AudioStateList{};
    case MMMSG_TYPE_PROBE_PING:
        return PingInfo{};
    case MMMSG_TYPE_PROBE_REPORT:
        return JitterInfo{};
    default:
        return std::monostate{};
    }
}

std::unique_ptr<CCmMessageBlock> EncodeAudioMsg(const CAudioControlMsg& msg) {
    const AudioMsgBody expected = MakeAudioMsgBody(msg.type);
    // Index 0 is std::monostate, so types without a body are refused. A type 158 message holding
    // an AudioSpeakerList fails the second test, while types 50 and 51 may swap bodies because
    // both use AudioSidValue.
    if (expected.index() == 0 || expected.index() != msg.body.index())
        return nullptr;
    // The writer only reads the fields; the visitors share one signature for both ways.
    return EncodeFields(msg.type, const_cast<AudioMsgBody&>(msg.body), PaddingOf(msg));
}

// Bytes left over after the last field are not an error, which is how the padding of types 158 and
// 160 gets through.
CAudioControlMsg DecodeAudioMsg(CCmMessageBlock& mb) {
    CAudioControlMsg msg;
    FieldReader reader(mb);
    BYTE type = MMMSG_TYPE_UNKNOWN;
    reader.U8(type);
    // An empty block fails to give a type byte and is treated like an unknown type, so the result
    // is type 0 and not one of the failure types.
    msg.body = MakeAudioMsgBody(reader.Good() ? type : MMMSG_TYPE_UNKNOWN);
    if (msg.body.index() == 0)
        return msg;
    VisitFields(msg.body, reader);
    if (reader.Good()) {
        msg.type = type;
    } else {
        // Works as a range test because the recording types run without a gap from 49 to 53.
        const bool recording = type >= MMMSG_TYPE_NET_RECORD_START && type <= MMMSG_TYPE_RVP_APP_INFO;
        msg.type = recording ? MMMSG_TYPE_RECORDING_FAILED : MMMSG_TYPE_FAILED;
        msg.body = std::monostate{};
    }
    return msg;
}

CAudioControlMsg DecodeAudioMsg(const BYTE* data, DWORD length) {
    // For a null pointer the block is told of zero bytes instead of length, so that unset contents
    // are not decoded as a message.
    CCmMessageBlock mb(length, reinterpret_cast<const char*>(data), data ? length : 0);
    if (!mb.IsValid())
        return {};
    return DecodeAudioMsg(mb);
}

// The definition can stay out of the header because the IO classes it is used with are private to
// this file.
template <class IO>
void AudioJoinUserInfo::Fields(IO& io) {
    io.Str16(userName);
    io.U32(nodeId);
    io.U32(presenter);
    io.U16(valueB);
    io.Flag16(hasMediaInfo);
    // An absent group costs two zero bytes for its flag. The present ones are not sent in array
    // order: mediaInfo {10, 20, 30} goes out as 30, 20, 10, and extendedValues {10, 20, 30} as 20,
    // 30, 10.
    if (hasMediaInfo) {
        io.U16(mediaInfo[2]);
        io.U16(mediaInfo[1]);
        io.U16(mediaInfo[0]);
    }
    io.Flag16(hasExtendedInfo);
    if (hasExtendedInfo) {
        io.U32(extendedValues[1]);
        io.U32(extendedValues[2]);
        io.U32(extendedValues[0]);
        io.Str16(extendedText1);
        io.Str16(extendedText2);
    }
}

std::unique_ptr<CCmMessageBlock> EncodeJoinUserInfo(const AudioJoinUserInfo& info) {
    // Fields takes its members by non-const reference, so it works on a copy and the caller's
    // record stays const.
    AudioJoinUserInfo fields = info;
    FieldSizer sizer;
    fields.Fields(sizer);
    if (!sizer.ok)
        return nullptr;
    // The extra byte is the marker, which this sizing pass does not count, unlike EncodeFields.
    auto mb = std::unique_ptr<CCmMessageBlock>(new (std::nothrow) CCmMessageBlock(1 + sizer.size));
    if (!mb || !mb->IsValid())
        return nullptr;
    FieldWriter writer(*mb);
    BYTE marker = MMMSG_TYPE_JOIN_USER_INFO;
    writer.U8(marker);
    fields.Fields(writer);
    // The move is required: the conditional would otherwise try to copy the unique_ptr.
    return writer.Good() ? std::move(mb) : nullptr;
}
