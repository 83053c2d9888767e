// CRVPTocInfo: the recording's table of contents, one time list per session type.
#pragma once

#include <windows.h>

#include <vector>

#include "orvbase/data_stream.h"

struct RVPTocEntryHeader {
    DWORD length;
    DWORD sessionType;
    DWORD value;
};

class CRVPTocInfo {
public:
    static constexpr DWORD kHeaderSize = 24;
    static constexpr DWORD kEntryHeaderSize = 12;

    virtual ~CRVPTocInfo() = default;

    void SetTimes(DWORD tokenTime, DWORD start, DWORD end);
    // Appends an entry of the header's session type and value with a copy of the bytes;
    // 0 when the header or the bytes are missing.
    int AddEntry(const RVPTocEntryHeader* header, DWORD length, const BYTE* data);
    int Write(ORVDataStream& stream) const;
    void Clear();

    DWORD GetTotalLength() const { return m_totalLength; }
    DWORD GetCount() const { return static_cast<DWORD>(m_entries.size()); }

private:
    struct Entry {
        RVPTocEntryHeader header;
        std::vector<BYTE> data;
    };

    DWORD m_totalLength = kHeaderSize;
    DWORD m_tokenTime = 0;
    DWORD m_start = 0;
    DWORD m_end = 0;
    std::vector<Entry> m_entries;
};
