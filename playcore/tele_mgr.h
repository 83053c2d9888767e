// CPSETeleMgr: cuts the telephony session's data into chunks along the segments that the
// telephony plug-in hands over, each chunk stamped with its play position.
#pragma once

#include <windows.h>

#include <vector>

#include "rvp_interfaces.h"

class CRVPDATAParser;

class CPSETeleMgr {
public:
    static constexpr DWORD kTelephonySession = 5;

    explicit CPSETeleMgr(CRVPDATAParser* parser) : m_parser(parser) {}

    void Init(DWORD count, const RVPTeleSegment* segments);
    // The result of the last packing; -1 when nothing was packed.
    int HandleTelephonyData(const BYTE* data, DWORD length, BYTE endFlag);
    void ClearPosition();
    DWORD SegmentCount() const { return static_cast<DWORD>(m_segments.size()); }
    DWORD GetPosition() const { return m_position; }

private:
    DWORD NextPosition();
    const RVPTeleSegment* SegmentAt(DWORD position) const;

    CRVPDATAParser* m_parser;
    DWORD m_chunkCounter = 0;
    DWORD m_position = 0;
    DWORD m_step = 0;
    std::vector<RVPTeleSegment> m_segments;
};
