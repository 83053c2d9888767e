// CRVPConfInfo: when each session type of a recording was active, packed into the table
// of contents, the event list and the index messages.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <vector>

#include "sa_info.h"

class CRVPDATAParser;

class CRVPConfInfo {
public:
    using TimeList = std::vector<DWORD>;

    explicit CRVPConfInfo(CRVPDATAParser* parser) : m_parser(parser) {}
    ~CRVPConfInfo() { Clear(); }
    CRVPConfInfo(const CRVPConfInfo&) = delete;
    CRVPConfInfo& operator=(const CRVPConfInfo&) = delete;

    // CRVPDATAParser::CreateConfInfo calls this straight after construction, with the token time
    // it got from the engine.
    void NewSaInfo(DWORD tokenTime);
    void Clear();
    void AddMark(DWORD sessionType, DWORD time, BOOL start);
    void AddDataTime(DWORD sessionType, DWORD time);
    int AddSaEvent(const RVPSaEntryHeader& header, const char* text);
    int PackAll();
    // The parser's own SendIndex takes only a positive result as success and turns zero or a
    // negative one into -1.
    int SendIndex();

    const std::map<DWORD, TimeList>& MarkLists() const { return m_marks; }
    const std::map<DWORD, TimeList>& DataLists() const { return m_data; }
    // The pointer starts out null and stays owned by this object, so callers check it and must not
    // delete it.
    CRVPSaInfo* GetSaInfo() const { return m_saInfo.get(); }

private:
    void Promote(DWORD sessionType, DWORD dataEnd);
    int PackTocInfo();
    int PackSaInfo();

    // Not owned. The parser holds this object in a unique_ptr and passes itself in.
    CRVPDATAParser* m_parser;
    std::unique_ptr<CRVPSaInfo> m_saInfo;
    std::map<DWORD, TimeList> m_marks;
    std::map<DWORD, TimeList> m_data;
};
