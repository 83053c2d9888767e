/*
 * Gives each chunk of telephony data a play position and packs it through the parser. Init must
 * supply the segments first; HandleTelephonyData then asks NextPosition for a place and takes step
 * and chunk size from the segment there. Counter, position and step last between calls, so data
 * may arrive in pieces until ClearPosition restarts the count.
 */
#include "tele_mgr.h"

#include <algorithm>

#include "data_parser.h"
#include "pse_app.h"
#include "trace.h"

void CPSETeleMgr::Init(DWORD count, const RVPTeleSegment* segments) {
    m_segments.clear();
    if (!segments)
        return;
    m_segments.assign(segments, segments + count);
    // Takes the last segment's end as the latest time, so segments must come in ascending order.
    if (!m_segments.empty() && m_parser)
        m_parser->UpdateLatestTime(m_segments.back().end, TRUE);
}

void CPSETeleMgr::ClearPosition() {
    m_chunkCounter = 0;
    m_position = 0;
    m_step = 0;
}

DWORD CPSETeleMgr::NextPosition() {
    if (m_segments.empty())
        return m_position;
    // The first chunk after a clear is placed by the engine's status; while skipping that is the
    // record start plus the play time.
    if (m_chunkCounter == 1) {
        CRVPPSEApp* app = m_parser ? m_parser->GetEngineApp() : nullptr;
        const BYTE status = app ? app->GetStatus() : 0;
        if (status == CRVPPSEApp::kBuffering || status == CRVPPSEApp::kPlaying)
            m_position = m_segments.front().start;
        else if (status == CRVPPSEApp::kSkipping)
            m_position = app->GetRecordStart() + app->GetPlayTime();
        return m_position;
    }
    const DWORD last = m_segments.back().end;
    DWORD next = m_position + m_step;
    if (next < m_position || next > last)
        next = last;
    // With segments 0-100 and 200-300, position 100 and step 20 give 120, which lies in the gap
    // and becomes 200.
    for (size_t i = 0; i + 1 < m_segments.size(); ++i) {
        if (next > m_segments[i].end && next < m_segments[i + 1].start) {
            next = m_segments[i + 1].start;
            break;
        }
    }
    m_position = next;
    return m_position;
}

const RVPTeleSegment* CPSETeleMgr::SegmentAt(DWORD position) const {
    for (const RVPTeleSegment& segment : m_segments) {
        if (position >= segment.start && position <= segment.end)
            return &segment;
    }
    return nullptr;
}

int CPSETeleMgr::HandleTelephonyData(const BYTE* data, DWORD length, BYTE endFlag) {
    int result = -1;
    DWORD offset = 0;
    while (data && m_parser && offset < length) {
        ++m_chunkCounter;
        const DWORD position = NextPosition();
        const RVPTeleSegment* segment = SegmentAt(position);
        // A chunk size of 0 would never advance the offset and would loop forever.
        if (!segment || segment->step == 0 || segment->chunkSize == 0) {
            RVPTrace("Error! : CPSETeleMgr::HandleTelephonyData, calculate tele param error!");
            break;
        }
        m_step = segment->step;
        const DWORD chunk = std::min<DWORD>(segment->chunkSize, length - offset);
        const bool last = offset + chunk == length;
        result = m_parser->PackRawPdu(data + offset, kTelephonySession, chunk, position, 0, last ? endFlag : 0);
        offset += chunk;
    }
    return result;
}
