/*
 * Collects table of contents entries and writes them behind a header, keeping the total length up
 * to date so that it can go out first.
 */
#include "toc_info.h"

void CRVPTocInfo::SetTimes(DWORD tokenTime, DWORD start, DWORD end) {
    m_tokenTime = tokenTime;
    m_start = start;
    m_end = end;
}

int CRVPTocInfo::AddEntry(const RVPTocEntryHeader* header, DWORD length, const BYTE* data) {
    if (!header || !data || length == 0)
        return 0;
    // The stored length covers the entry header too: 8 bytes of data after the 12-byte header give
    // 20.
    Entry entry{{kEntryHeaderSize + length, header->sessionType, header->value}, std::vector<BYTE>(data, data + length)};
    m_totalLength += entry.header.length;
    m_entries.push_back(std::move(entry));
    return 1;
}

int CRVPTocInfo::Write(ORVDataStream& stream) const {
    if (!stream.IsOk())
        return 0;
    stream << m_totalLength << m_tokenTime << m_start << m_end << GetCount() << kHeaderSize;
    for (const Entry& e : m_entries) {
        stream << e.header.length << e.header.sessionType << e.header.value;
        stream.Write8(e.data.data(), static_cast<DWORD>(e.data.size()));
    }
    return 1;
}

void CRVPTocInfo::Clear() {
    m_entries.clear();
    // An empty table still writes its header, so the total never starts from 0.
    m_totalLength = kHeaderSize;
    m_tokenTime = m_start = m_end = 0;
}
