// CRVPPSEReqMgr: numbers the plug-ins' data requests, keeps each until its data has
// arrived, and keeps the provider downloads that are under way.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>

#include "orvbase/mutex.h"

class CRVPPSEApp;
class CRVPDATAParser;

struct RequestInfo {
    BYTE recordKind = 4;
    DWORD requestId = 0;
    DWORD reserved = 0;
    BYTE sessionType = 0;
    DWORD requestKind = 0;
    DWORD payloadLength = 0;
    const BYTE* payload = nullptr;
    DWORD start = 0;
    DWORD end = 0;
    DWORD available = 0;
    DWORD outstanding = 0;
};

struct DownloadEntry {
    WORD downloadId;
    DWORD requestId;
};

class CRVPPSEReqMgr {
public:
    static constexpr DWORD kRequestKind = 1100;

    explicit CRVPPSEReqMgr(CRVPPSEApp* engine) : m_engine(engine) {}

    void SetParser(CRVPDATAParser* parser) { m_parser = parser; }
    DWORD NewRequestId();
    DWORD AddNewRequestInfo(DWORD requestId, DWORD sessionType, DWORD start, DWORD end);
    DWORD SendRequest(DWORD requestId, DWORD sessionType, DWORD start, DWORD end, DWORD kind, DWORD length,
                      const BYTE* payload);
    void OnDwonloadNotify(DWORD downloadId);
    int IsDownloadIdle();
    WORD AddDownload(DWORD requestId);
    // Copies of the records, so no lock is held by the caller; false for an unknown id.
    bool FindRequest(DWORD requestId, RequestInfo* copy = nullptr);
    bool FindDownload(DWORD downloadId, DownloadEntry* copy = nullptr);
    void SetOutstanding(DWORD requestId, DWORD count);
    void RemoveRequest(DWORD requestId);
    void ClearWait();
    void Rejoin();
    void Reset();
    size_t RequestCount();

    // The withdraw record's walk: under the request lock, every request is visited and
    // those whose data is available are removed.
    void WithdrawAvailable(const std::function<void(const RequestInfo&)>& write);

private:
    // The next 16-bit id that no download holds; 0 when every id is held.
    WORD NextDownloadId();

    CRVPPSEApp* m_engine;
    DWORD m_requestIdCounter = 0;
    std::map<DWORD, std::unique_ptr<RequestInfo>> m_requests;
    std::map<WORD, std::unique_ptr<DownloadEntry>> m_downloads;
    CRVPDATAParser* m_parser = nullptr;
    DWORD m_downloadIdCounter = 0;
    ORVMutex m_requestLock;
    ORVMutex m_downloadLock;
};
