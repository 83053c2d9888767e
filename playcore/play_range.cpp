/*
 * Keeps what a recording's index allows and turns it into times for the engine. CreateIndex comes
 * first, since LoadIndex refuses to work without it. LoadIndex stores the playable session types
 * and a range in milliseconds counted from the start of the data. ApplyRange makes that range
 * absolute, so it needs the engine's earliest and latest times to be known.
 */
#include "play_range.h"

#include <new>

#include "orvbase/data_stream.h"
#include "pse_app.h"

namespace {

constexpr DWORD kMsPerSecond = 1000;
// The session type each of the first six index flags stands for, and the order in
// which the listed types are taken.
constexpr DWORD kFlagTypes[] = {1, 3, 8, 21, 16, 10};
constexpr DWORD kTypeOrder[] = {1, 10, 16, 8, 3, 21};
constexpr DWORD kRangedTypes[] = {1, 3, 8, 10, 16, 21};

}  // namespace

int PlayRange::CreateIndex() {
    m_index.reset(new (std::nothrow) CRVPLocalIndex);
    if (!m_index)
        return 0;
    m_enabled = true;
    return 1;
}

int PlayRange::LoadIndex(const BYTE* data, LONG length) {
    if (!data || length <= 0 || !m_enabled || !m_index)
        return -1;
    // The result is not needed: Parse sets its defaults before it checks the version, so data of
    // another version yields all six types and the whole recording.
    m_index->Parse(static_cast<DWORD>(length), data);
    DWORD flags[CRVPLocalIndex::kSessionFlags] = {};
    m_index->GetSessionFlags(flags);
    m_types.clear();
    // The outer loop fixes the order of m_types, whatever the slot order: with flags 0, 2 and 5
    // set the list is 1, 10, 8.
    for (DWORD type : kTypeOrder) {
        for (size_t i = 0; i < std::size(kFlagTypes); ++i) {
            if (kFlagTypes[i] == type && flags[i] == 1)
                m_types.push_back(type);
        }
    }
    DWORD whole = 0, start = 0, end = 0;
    m_index->GetRange(whole, start, end);
    m_whole = whole != 0;
    if (!m_whole) {
        m_rangeStart = start * kMsPerSecond;
        m_rangeEnd = end * kMsPerSecond;
        m_hasRangeStart = start != 0;
    }
    m_flag1031 = m_index->GetFlag1031();
    return 0;
}

void PlayRange::ApplyRange() {
    if (!m_engine)
        return;
    const DWORD earliest = m_engine->GetEarliestTime();
    const DWORD latest = m_engine->GetLatestTime();
    DWORD start = earliest, end = latest;
    if (m_enabled && !m_whole) {
        // With data from 10000 to 70000 and a range of 20 to 90 seconds, start becomes 30000 and
        // end 100000, which is cut to 70000.
        start = m_rangeStart + earliest;
        end = m_rangeEnd + earliest;
        if (start >= latest)
            start = earliest;
        if (end > latest)
            end = latest;
    }
    // An empty or reversed range becomes the stretch before its end: 50000 to 50000 turns into
    // 49400 to 50000.
    if (start >= end)
        start = end - kMinimumLength;
    m_engine->SetRecordTimes(start, end);
    // The host receives the index values as read, with the range in seconds, not the adjusted
    // times set above.
    if (m_enabled && m_index) {
        ORVMemoryOutputStream out;
        ORVDataStream stream(&out);
        m_index->Write(stream);
        m_engine->OnInfo(102, 5006, out.GetLength(), out.GetBuffer());
    }
}

int PlayRange::IsTypePlayable(DWORD sessionType) const {
    // Types outside kRangedTypes are playable whatever the index says. For the six listed ones, an
    // empty m_types means not playable.
    if (!m_enabled || std::find(std::begin(kRangedTypes), std::end(kRangedTypes), sessionType) == std::end(kRangedTypes))
        return 1;
    return std::find(m_types.begin(), m_types.end(), sessionType) != m_types.end() ? 1 : 0;
}

void PlayRange::Reset() {
    m_index.reset();
    m_enabled = false;
    m_whole = true;
    m_hasRangeStart = false;
    m_rangeStart = m_rangeEnd = 0;
    m_flag1031 = 1;
    m_types.clear();
}
