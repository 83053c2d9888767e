// CRVPLocalIndex: which sessions and which range of a recording may be played, read
// from the recording's option data.
#pragma once

#include <windows.h>

#include "orvbase/data_stream.h"

class CRVPLocalIndex {
public:
    static constexpr DWORD kSessionFlags = 8;
    static constexpr DWORD kVersion = 11;

    virtual ~CRVPLocalIndex() = default;

    // 0 when the option data is not of version 11; 1 otherwise, whatever follows.
    int Parse(DWORD length, const BYTE* data);
    // The flags of options 1001, 1002, 1004, 1003, 1005, 1006, 1007 and 1008, in that order.
    void GetSessionFlags(DWORD flags[kSessionFlags]) const;
    void GetRange(DWORD& whole, DWORD& start, DWORD& end) const;
    DWORD GetFlag1031() const { return m_flag1031; }
    int Write(ORVDataStream& stream) const;

private:
    bool ParseSection(DWORD tag, DWORD sectionLength, ORVDataStream& in);

    DWORD m_sessionFlags[kSessionFlags] = {};
    DWORD m_whole = 0;
    DWORD m_rangeStart = 0;
    DWORD m_rangeEnd = 0;
    DWORD m_flag1031 = 0;
};
