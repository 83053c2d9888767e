/*
 * Collects events into a list with a readable text for each, then trims and serializes it.
 * AddEvent builds the text from a resource string, gives up when none results, and otherwise
 * inserts the entry by time, keeping the conference start first and the conference end last.
 * SetRange has to come before Finish or Clip, as the range is 0 to 0 until then. Each insert and
 * removal adjusts m_totalLength, which Write puts ahead of the entries. User numbers follow the
 * order of the AddEvent calls, not the event times.
 */
#include "sa_info.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

constexpr DWORD kSaVersion = 16;
constexpr DWORD kSessionType4 = 4;
constexpr DWORD kSessionTypeParticipants = 6;

struct SessionTexts {
    DWORD sessionType;
    UINT startId;
    UINT endId;
};
constexpr SessionTexts kSessionTexts[] = {
    {1, 1600, 1601}, {3, 1602, 1603}, {4, 1604, 1605},   {5, 1618, 1619},   {8, 1608, 1609},
    {10, 1610, 1611}, {16, 1612, 1613}, {20, 1616, 1617}, {21, 1614, 1615},
};
constexpr UINT kConferenceStartText = 1598;
constexpr UINT kConferenceEndText = 1599;
constexpr UINT kType4PlainTexts[] = {1640, 1641};  // codes 17 and 18

enum ParticipantCode : DWORD { kJoin = 16, kRegister = 159, kNumbered1 = 32, kNumbered2 = 33 };
struct ParticipantText {
    DWORD code;
    UINT id;
};
constexpr ParticipantText kNumberedTexts[] = {{kJoin, 1630}, {kNumbered1, 1645}, {kNumbered2, 1647}};
constexpr ParticipantText kOwnTextTexts[] = {{17, 1631}, {18, 1632}, {19, 1633}, {20, 1646}, {23, 1636}};

// The format with its one placeholder (%d, %u, %i or %s) replaced by `value`.
std::string Substitute(const std::string& format, const std::string& value) {
    // A percent sign before another character is passed over, so "5% of %d" with "3" gives "5% of
    // 3"; only the first placeholder is replaced.
    for (size_t pos = format.find('%'); pos != std::string::npos && pos + 1 < format.size();
         pos = format.find('%', pos + 1)) {
        const char kind = format[pos + 1];
        if (kind == 'd' || kind == 'u' || kind == 'i' || kind == 's')
            return format.substr(0, pos) + value + format.substr(pos + 2);
    }
    return format;
}

bool IsConference(const RVPSaEntryHeader& h, DWORD code) {
    return h.sessionType == RVP_SA_CONFERENCE && h.code == code;
}

}  // namespace

CRVPSaInfo::CRVPSaInfo(IRVPStringSource* strings) : m_strings(strings) {
    // A source passed in is borrowed and must outlive this object; the fallback module is owned.
    // If its Load fails, LoadString returns 0, the texts stay empty and AddEvent adds nothing.
    if (m_strings)
        return;
    m_resModule.reset(new (std::nothrow) CRVPResModule);
    if (m_resModule) {
        m_resModule->Load("\\rvpres.dll");
        m_strings = m_resModule.get();
    }
}

std::string CRVPSaInfo::LoadText(UINT id) const {
    if (!m_strings)
        return {};
    // Asked once per index entry: the buffer is not cleared, the loader ends what it copies.
    char text[kTextBuffer];
    text[0] = '\0';
    if (m_strings->LoadString(id, text, kTextBuffer) <= 0)
        return {};
    text[kTextBuffer - 1] = '\0';
    return text;
}

// Numbers count from 1 in the order users were first added: with ids 70 and 12, user 12 is 2 and
// an unknown user 0.
DWORD CRVPSaInfo::UserNumber(DWORD userId) const {
    auto it = std::find(m_userIds.begin(), m_userIds.end(), userId);
    return it == m_userIds.end() ? 0 : static_cast<DWORD>(it - m_userIds.begin()) + 1;
}

std::string CRVPSaInfo::MakeText(const RVPSaEntryHeader& header, const char* ownText) {
    const std::string own = ownText ? ownText : "";
    if (header.code == RVP_SA_SESSION_START || header.code == RVP_SA_SESSION_END) {
        const bool start = header.code == RVP_SA_SESSION_START;
        for (const SessionTexts& t : kSessionTexts) {
            if (t.sessionType != header.sessionType)
                continue;
            std::string text = LoadText(start ? t.startId : t.endId);
            if (header.sessionType == kSessionType4) {
                // Only a start counts up, so an end shows the number of the latest start: start,
                // end, start, end read 1, 1, 2, 2.
                if (start)
                    ++m_type4Counter;
                text = Substitute(text, std::to_string(m_type4Counter));
            }
            return text;
        }
        return {};
    }
    if (header.sessionType == RVP_SA_CONFERENCE) {
        if (header.code == RVP_SA_CONFERENCE_START)
            return LoadText(kConferenceStartText);
        return header.code == RVP_SA_CONFERENCE_END ? LoadText(kConferenceEndText) : std::string();
    }
    if (header.sessionType == kSessionType4)
        return header.code == 17 || header.code == 18 ? LoadText(kType4PlainTexts[header.code - 17]) : std::string();
    if (header.sessionType != kSessionTypeParticipants)
        return {};

    const DWORD userId = static_cast<DWORD>(std::strtoul(own.c_str(), nullptr, 10));
    if (header.code == kJoin || header.code == kRegister) {
        // A user already in the list makes no text, so a repeated join adds no entry. Code 159
        // takes a number silently, and a later join by that user is then dropped as well.
        if (UserNumber(userId) != 0)
            return {};
        m_userIds.push_back(userId);
        if (header.code == kRegister)
            return {};
    }
    for (const ParticipantText& t : kNumberedTexts) {
        if (t.code == header.code)
            return Substitute(LoadText(t.id), std::to_string(UserNumber(userId)));
    }
    for (const ParticipantText& t : kOwnTextTexts) {
        if (t.code != header.code)
            continue;
        std::string format = LoadText(t.id);
        if (!own.empty())
            return Substitute(format, own);
        // Without own text the format loses its last colon and what follows: "Name: %s" becomes
        // "Name".
        const size_t colon = format.rfind(':');
        return colon == std::string::npos ? format : format.substr(0, colon);
    }
    return {};
}

int CRVPSaInfo::AddEvent(const RVPSaEntryHeader& header, const char* ownText) {
    std::string text = MakeText(header, ownText);
    if (text.empty())
        return 0;
    Entry entry{header, std::move(text)};
    // Header, text and terminator, as Write stores them: "abc" gives 24 + 3 + 1 = 28. Clip later
    // subtracts the same value.
    entry.header.length = kEntryHeaderSize + static_cast<DWORD>(entry.text.size()) + 1;
    const DWORD length = entry.header.length;
    Insert(std::move(entry));
    m_totalLength += length;
    m_changed = true;
    return 1;
}

void CRVPSaInfo::Insert(Entry entry) {
    const RVPSaEntryHeader& h = entry.header;
    if (IsConference(h, RVP_SA_CONFERENCE_START)) {
        m_entries.insert(m_entries.begin(), std::move(entry));
        return;
    }
    if (IsConference(h, RVP_SA_CONFERENCE_END)) {
        m_entries.push_back(std::move(entry));
        return;
    }
    // The strict comparison places an event after those of equal time, so they keep their order of
    // arrival.
    auto later = std::find_if(m_entries.begin(), m_entries.end(),
                              [&h](const Entry& e) { return e.header.time > h.time; });
    if (later != m_entries.end()) {
        // The conference start stays first even when its own time is later.
        if (IsConference(later->header, RVP_SA_CONFERENCE_START))
            ++later;
        m_entries.insert(later, std::move(entry));
        return;
    }
    auto lastEnd = std::find_if(m_entries.rbegin(), m_entries.rend(), [](const Entry& e) {
        return IsConference(e.header, RVP_SA_CONFERENCE_END);
    });
    // base() points one past the entry found, so prev steps back onto it and the event lands
    // before the conference end.
    m_entries.insert(lastEnd == m_entries.rend() ? m_entries.end() : std::prev(lastEnd.base()), std::move(entry));
}

void CRVPSaInfo::Clip() {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        RVPSaEntryHeader& h = it->header;
        if (IsConference(h, RVP_SA_CONFERENCE_START)) {
            h.time = m_rangeStart;
        } else if (IsConference(h, RVP_SA_CONFERENCE_END)) {
            h.time = m_rangeEnd;
        } else if (h.time < m_rangeStart || h.time > m_rangeEnd) {
            // Both bounds belong to the range: with 100 to 200, times 100 and 200 stay and 99
            // goes.
            m_totalLength -= h.length;
            it = m_entries.erase(it);
            continue;
        }
        ++it;
    }
}

void CRVPSaInfo::Finish() {
    // Counted before Clip, so starts that the range removes are included, and the next start added
    // gets this count plus one.
    m_type4Counter = static_cast<DWORD>(std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& e) {
        return e.header.sessionType == kSessionType4 && e.header.code == RVP_SA_SESSION_START;
    }));
    Clip();
}

int CRVPSaInfo::Write(ORVDataStream& stream) const {
    if (!stream.IsOk())
        return 0;
    stream << m_totalLength << kSaVersion << m_tokenTime << static_cast<DWORD>(m_entries.size()) << kHeaderSize;
    for (const Entry& e : m_entries) {
        const RVPSaEntryHeader& h = e.header;
        stream << h.length << h.time << h.sessionType << h.code << h.reserved1 << h.reserved2;
        stream.Write8(e.text.c_str(), static_cast<DWORD>(e.text.size()) + 1);
    }
    return 1;
}

// Token time and range survive; user numbers and the session counter start over.
void CRVPSaInfo::Clear() {
    m_entries.clear();
    m_userIds.clear();
    m_totalLength = kHeaderSize;
    m_type4Counter = 0;
    m_changed = false;
}
