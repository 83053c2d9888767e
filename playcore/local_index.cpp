/*
 * Reads a recording's option data: an 8-byte header of version and total length, then tagged
 * sections made of 12-byte entries. Parse first sets everything to playable, and the sections then
 * switch sessions off or narrow the range. ParseSection stores values as it reads them, so when a
 * section ends the parse, whatever was stored before stays in force. The getters and Write hand
 * out that state in the units of the option data.
 */
#include "local_index.h"

namespace {

constexpr DWORD kTagSessions = 21;
constexpr DWORD kTagRange = 22;
constexpr DWORD kTagFlag = 23;
constexpr DWORD kOptionWhole = 1021;
constexpr DWORD kOptionRangeStart = 1022;
constexpr DWORD kOptionRangeEnd = 1023;
constexpr DWORD kOption1031 = 1031;
constexpr DWORD kEntrySize = 12;
constexpr DWORD kSectionHeader = 8;
// A range section of this length or more carries the range start and end as well.
constexpr DWORD kRangeWithBounds = 13;

// Slot of a session option in the flag array, -1 for other options.
int FlagSlot(DWORD option) {
    // The position here is the slot callers see, and PlayRange maps slots to session types by
    // position. Option 1004 has slot 2 and 1003 slot 3, so a slot cannot be computed as option
    // minus 1001.
    static constexpr DWORD kOrder[CRVPLocalIndex::kSessionFlags] = {1001, 1002, 1004, 1003, 1005, 1006, 1007, 1008};
    for (DWORD i = 0; i < CRVPLocalIndex::kSessionFlags; ++i)
        if (kOrder[i] == option)
            return static_cast<int>(i);
    return -1;
}

struct Entry {
    DWORD id = 0;
    DWORD reserved = 0;
    DWORD value = 0;
};

bool ReadEntry(ORVDataStream& in, Entry& e) {
    in >> e.id >> e.reserved >> e.value;
    return in.IsOk();
}

}  // namespace

int CRVPLocalIndex::Parse(DWORD length, const BYTE* data) {
    for (DWORD& flag : m_sessionFlags)
        flag = 1;
    m_whole = 1;
    m_flag1031 = 1;

    // Null data counts as length 0, so the header read fails and Parse returns 0 with the defaults
    // set.
    ORVMemoryInputStream header(data, data ? length : 0);
    ORVDataStream in(&header);
    DWORD version = 0, total = 0;
    in >> version >> total;
    if (!in.IsOk() || version != kVersion)
        return 0;
    // 64 bits wide so that a huge section length cannot wrap: 0xFFFFFFFF plus 8 would be 7 in 32
    // bits and send the loop back into data already read.
    ULONGLONG consumed = 0;
    while (consumed < total) {
        const ULONGLONG offset = kSectionHeader + consumed;
        if (offset >= length)
            break;
        // The stream runs to the end of the data, not of the section. The next section is found
        // from the declared length, however many bytes were read: one of 24 bytes puts the next
        // tag 32 bytes on.
        ORVMemoryInputStream sectionBytes(data + offset, length - static_cast<DWORD>(offset));
        ORVDataStream section(&sectionBytes);
        DWORD tag = 0, sectionLength = 0;
        section >> tag >> sectionLength;
        if (!section.IsOk() || !ParseSection(tag, sectionLength, section))
            break;
        consumed += static_cast<ULONGLONG>(sectionLength) + kSectionHeader;
    }
    return 1;
}

// False when the parse ends with this section.
bool CRVPLocalIndex::ParseSection(DWORD tag, DWORD sectionLength, ORVDataStream& in) {
    Entry e;
    switch (tag) {
    case kTagSessions: {
        bool goOn = true;
        // Bytes after the last whole entry are ignored: a length of 30 gives two entries and
        // leaves 6 unread. An unknown option does not stop this loop, but it ends the parse after
        // this section.
        for (DWORD i = 0; i < sectionLength / kEntrySize; ++i) {
            if (!ReadEntry(in, e))
                return false;
            const int slot = FlagSlot(e.id);
            if (slot < 0)
                goOn = false;
            else if (e.value == 0)
                m_sessionFlags[slot] = 0;
        }
        return goOn;
    }
    case kTagRange:
        if (!ReadEntry(in, e) || e.id != kOptionWhole)
            return false;
        m_whole = e.value != 0 ? 1 : 0;
        if (sectionLength < kRangeWithBounds)
            return true;
        if (!ReadEntry(in, e) || e.id != kOptionRangeStart)
            return false;
        m_rangeStart = e.value;
        if (!ReadEntry(in, e) || e.id != kOptionRangeEnd)
            return false;
        m_rangeEnd = e.value;
        return true;
    case kTagFlag:
        if (!ReadEntry(in, e) || e.id != kOption1031)
            return false;
        m_flag1031 = e.value != 0 ? 1 : 0;
        return true;
    default:
        return false;
    }
}

void CRVPLocalIndex::GetSessionFlags(DWORD flags[kSessionFlags]) const {
    for (DWORD i = 0; i < kSessionFlags; ++i)
        flags[i] = m_sessionFlags[i];
}

void CRVPLocalIndex::GetRange(DWORD& whole, DWORD& start, DWORD& end) const {
    whole = m_whole;
    start = m_rangeStart;
    end = m_rangeEnd;
}

int CRVPLocalIndex::Write(ORVDataStream& stream) const {
    stream.Write32(m_sessionFlags, kSessionFlags);
    stream << m_whole << m_rangeStart << m_rangeEnd << m_flag1031;
    return 1;
}
