/*
 * Collects start and end times per session type and packs them into two blocks, a table of
 * contents and an event list, which go to the engine through OnInfo. Each list is flat: even
 * positions hold starts, odd ones ends, so an odd length means the last appearance is still open.
 * Marks arrive first; PackAll closes them, narrows some types by replayed data times, promotes
 * others unchanged, then writes both blocks from m_data. SendIndex reads m_data too, so types
 * filled by promotion are there only after PackAll.
 */
#include "conf_info.h"

#include <algorithm>
#include <iterator>

#include "data_parser.h"
#include "session_types.h"
#include "toc_info.h"

namespace {

constexpr DWORD kFirstMarkOnlyType = 8;
constexpr DWORD kUserSessionType = 20;
constexpr DWORD kSharedSessionType = 5;
constexpr DWORD kMarksBecomeDataTypes[] = {4, 5, 6};
constexpr DWORD kWindowBoundTypes[] = {1, 3, 8, 10, 16};
constexpr DWORD kClosedDataTypes[] = {1, 3, 8, 10, 16, 20, 21};
constexpr DWORD kIndexTypes[] = {4, 5};

// Rounds up so that an open appearance counts: three entries make two appearances.
DWORD Appearances(const CRVPConfInfo::TimeList& list) { return static_cast<DWORD>((list.size() + 1) / 2); }

// Shifting fixes the byte order whatever the host: 0x01020304 becomes 04 03 02 01.
std::vector<BYTE> LittleEndian(const CRVPConfInfo::TimeList& times) {
    std::vector<BYTE> bytes;
    bytes.reserve(times.size() * 4);
    for (DWORD t : times)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<BYTE>(t >> (8 * i)));
    return bytes;
}

}  // namespace

// Replaces any earlier event collection. Until this runs, and again after Clear, AddSaEvent and
// PackSaInfo return 0.
void CRVPConfInfo::NewSaInfo(DWORD tokenTime) {
    m_saInfo = std::make_unique<CRVPSaInfo>(m_parser ? m_parser->GetStrings() : nullptr);
    m_saInfo->SetTokenTime(tokenTime);
}

void CRVPConfInfo::Clear() {
    m_marks.clear();
    m_data.clear();
    m_saInfo.reset();
}

// Keeps starts and ends alternating: with 1000 open, a start at 5000 leaves 1000, 4999, 5000. The
// lookup comes before operator[], which would create the entry and make the first mark look like a
// repeat.
void CRVPConfInfo::AddMark(DWORD sessionType, DWORD time, BOOL start) {
    auto found = m_marks.find(sessionType);
    if (found != m_marks.end() && sessionType == kFirstMarkOnlyType)
        return;
    TimeList& marks = m_marks[sessionType];
    // A start while an appearance is open closes it just before.
    if (start && marks.size() % 2 == 1)
        marks.push_back(time - 1);
    marks.push_back(time);
}

// Starts an appearance at its first data time instead of its mark: marks 1000, 5000 and t = 1500
// give data 1500, 5000. A following 1600 changes nothing, because the search begins after the
// appearances that already have data.
void CRVPConfInfo::AddDataTime(DWORD sessionType, DWORD t) {
    auto markIt = m_marks.find(sessionType);
    if (markIt == m_marks.end())
        return;
    TimeList& marks = markIt->second;
    // This creates the list even if no time is added, and Promote then treats the type as having
    // data.
    TimeList& data = m_data[sessionType];
    const DWORD appearances = Appearances(marks);
    DWORD windowStart = 0, windowEnd = 0;
    IRVPParserEngine* engine = m_parser ? m_parser->GetApp() : nullptr;
    if (engine)
        engine->GetPlayWindow(windowStart, windowEnd);

    bool passed = false;
    DWORD lastPassed = 0;
    for (DWORD i = Appearances(data); i < appearances; ++i) {
        const DWORD s = marks[2 * i];
        if (t <= s)
            break;
        if (2 * i + 1 >= marks.size()) {
            data.push_back(t);
            break;
        }
        const DWORD e = marks[2 * i + 1];
        if (t < e) {
            // A time before the play window leaves the appearance unfilled, so a later one can
            // still start it. Without an engine windowStart stays 0 and rejects nothing.
            if (!(IsOneOf(sessionType, kWindowBoundTypes) && t < windowStart)) {
                data.push_back(t);
                data.push_back(e);
            }
            break;
        }
        passed = true;
        lastPassed = i;
    }
    // Removing a passed pair keeps marks and data at matching indexes. With marks 1000, 2000,
    // 3000, 4000 and t = 3500, data gets 3500, 4000 and the first pair goes.
    if (passed)
        marks.erase(marks.begin() + 2 * lastPassed, marks.begin() + 2 * lastPassed + 2);
}

int CRVPConfInfo::AddSaEvent(const RVPSaEntryHeader& header, const char* text) {
    return m_saInfo ? m_saInfo->AddEvent(header, text) : 0;
}

int CRVPConfInfo::PackAll() {
    IRVPParserEngine* engine = m_parser ? m_parser->GetApp() : nullptr;
    DWORD windowStart = 0, windowEnd = 0;
    if (!engine || !engine->GetPlayWindow(windowStart, windowEnd))
        return 0;
    // Open appearances end with the recorded data, not with the stretch being played.
    DWORD dataStart = 0, dataEnd = 0;
    engine->GetDataTimes(dataStart, dataEnd);

    std::vector<DWORD> kept;
    std::vector<DWORD> types;
    for (const auto& entry : m_marks)
        types.push_back(entry.first);
    for (DWORD type : types) {
        TimeList& marks = m_marks[type];
        // Must precede the replay, so that AddDataTime finds an end to copy for the last
        // appearance.
        if (marks.size() % 2 == 1)
            marks.push_back(dataEnd);
        // Type 20 gives way to type 5 when the session holds data for both.
        const bool keep = engine->SessionHoldsData(type) && engine->IsTypePlayable(type) &&
                          !(type == kUserSessionType && engine->SessionHoldsData(kSharedSessionType));
        if (!keep) {
            m_data.erase(type);
            continue;
        }
        if (IsOneOf(type, kWindowBoundTypes))
            engine->ReplaySessionTimes(type, [this, type](DWORD t) { AddDataTime(type, t); });
        kept.push_back(type);
    }
    // Walks the kept types, not m_marks, because Promote erases entries from that map.
    for (DWORD type : kept)
        Promote(type, dataEnd);
    PackTocInfo();
    PackSaInfo();
    return 1;
}

// A type without a data list takes over its marks only if listed for it; otherwise it stays out of
// both blocks.
void CRVPConfInfo::Promote(DWORD sessionType, DWORD dataEnd) {
    auto data = m_data.find(sessionType);
    if (data == m_data.end()) {
        auto marks = m_marks.find(sessionType);
        if (IsOneOf(sessionType, kMarksBecomeDataTypes) && marks != m_marks.end()) {
            m_data[sessionType] = std::move(marks->second);
            m_marks.erase(marks);
        }
        return;
    }
    // An open list such as 1500 with dataEnd 9000 becomes 1500, 9000.
    if (IsOneOf(sessionType, kClosedDataTypes) && data->second.size() % 2 == 1)
        data->second.push_back(dataEnd);
}

int CRVPConfInfo::PackTocInfo() {
    IRVPParserEngine* engine = m_parser ? m_parser->GetApp() : nullptr;
    if (!engine)
        return 0;
    DWORD start = 0, end = 0;
    engine->GetDataTimes(start, end);
    CRVPTocInfo toc;
    toc.SetTimes(engine->GetTokenTime(), start, end);
    for (const auto& [type, times] : m_data) {
        const RVPTocEntryHeader header{CRVPTocInfo::kEntryHeaderSize, type, 0};
        const std::vector<BYTE> bytes = LittleEndian(times);
        toc.AddEntry(&header, static_cast<DWORD>(bytes.size()), bytes.data());
    }
    ORVMemoryOutputStream out;
    ORVDataStream stream(&out);
    // An empty table or a failed write sends nothing, yet the result is still 1.
    if (toc.GetCount() && toc.Write(stream) && stream.IsOk())
        engine->OnInfo(RVP_INFO_CATEGORY_CONFERENCE, RVP_INFO_TOC, out.GetLength(), out.GetBuffer());
    return 1;
}

int CRVPConfInfo::PackSaInfo() {
    IRVPParserEngine* engine = m_parser ? m_parser->GetApp() : nullptr;
    if (!m_saInfo || !engine)
        return 0;
    DWORD windowStart = 0, windowEnd = 0;
    engine->GetPlayWindow(windowStart, windowEnd);
    m_saInfo->SetRange(windowStart, windowEnd);
    m_saInfo->Clip();
    m_saInfo->AddEvent({0, windowStart, RVP_SA_CONFERENCE, RVP_SA_CONFERENCE_START, 0, 0}, nullptr);
    m_saInfo->AddEvent({0, windowEnd, RVP_SA_CONFERENCE, RVP_SA_CONFERENCE_END, 0, 0}, nullptr);
    for (const auto& [type, times] : m_data) {
        // Steps by pairs; a trailing start without an end yields no events.
        for (size_t i = 0; i + 1 < times.size(); i += 2) {
            const DWORD s = times[i], e = times[i + 1];
            if (e < windowStart || s > windowEnd)
                continue;
            // Both ends are clamped to the window: 1500 to 5000 in a window of 2000 to 6000 is
            // reported as 2000 to 5000.
            m_saInfo->AddEvent({0, std::max(s, windowStart), type, RVP_SA_SESSION_START, 0, 0}, nullptr);
            m_saInfo->AddEvent({0, std::min(e, windowEnd), type, RVP_SA_SESSION_END, 0, 0}, nullptr);
        }
    }
    m_saInfo->Finish();
    ORVMemoryOutputStream out;
    ORVDataStream stream(&out);
    if (m_saInfo->Write(stream) && stream.IsOk())
        engine->OnInfo(RVP_INFO_CATEGORY_CONFERENCE, RVP_INFO_SA, out.GetLength(), out.GetBuffer());
    return 1;
}

int CRVPConfInfo::SendIndex() {
    if (!m_parser)
        return 0;
    for (const auto& [type, times] : m_data) {
        if (!IsOneOf(type, kIndexTypes))
            continue;
        const TimeList copy = times;
        // An empty list is still present: it goes out with no times.
        static constexpr DWORD kNoTimes = 0;
        // The length is in bytes, so three times give 12. The pointer refers to a local copy that
        // lasts only for this pass of the loop.
        m_parser->SendSessionIndex(copy.empty() ? &kNoTimes : copy.data(), type,
                                   static_cast<DWORD>(copy.size() * sizeof(DWORD)));
    }
    return 1;
}
