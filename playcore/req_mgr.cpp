/*
 * Tracks plug-in requests and provider downloads in two maps, each guarded by its own lock.
 * AddNewRequestInfo stores a request and decides whether its data is already there; SendRequest
 * then passes it to the parser as a play or a download request. AddDownload links a download id to
 * its request, and OnDwonloadNotify counts the downloads off, removes the finished request and
 * raises the engine's buffered end. Some methods call others while holding a lock, so ORVMutex
 * must allow the same thread to lock it again.
 */
#include "req_mgr.h"

#include <new>

#include "data_parser.h"
#include "pse_app.h"
#include "trace.h"

namespace {

// Download ids fit in 16 bits, and 0 is reserved for "no download".
constexpr DWORD kDownloadIdMask = 0xFFFF;

}  // namespace

DWORD CRVPPSEReqMgr::NewRequestId() {
    ORVMutexLock lock(m_requestLock);
    return ++m_requestIdCounter;
}

DWORD CRVPPSEReqMgr::AddNewRequestInfo(DWORD requestId, DWORD sessionType, DWORD start, DWORD end) {
    if (!m_engine || end < start)
        return 0;
    std::unique_ptr<RequestInfo> info(new (std::nothrow) RequestInfo);
    if (!info)
        return 0;
    info->requestId = requestId;
    info->sessionType = static_cast<BYTE>(sessionType);
    info->start = start;
    info->end = end;
    // Decided once, here: with data buffered up to 4000, a request ending at 3500 is available and
    // one ending at 4500 is not, unless the open mode is 1 or the download is complete.
    info->available = (m_engine->GetOpenMode() == 1 || m_engine->IsDownloadComplete() ||
                       end <= m_engine->GetBufferedEnd(sessionType))
                          ? 1
                          : 0;
    ORVMutexLock lock(m_requestLock);
    // emplace keeps an existing entry, so a duplicate id leaves the old request unchanged although
    // the id is still returned.
    m_requests.emplace(requestId, std::move(info));
    return requestId;
}

DWORD CRVPPSEReqMgr::SendRequest(DWORD requestId, DWORD, DWORD start, DWORD end, DWORD kind, DWORD length,
                                 const BYTE* payload) {
    if (kind != kRequestKind)
        return 0;
    // Works on a copy so that the parser is called without the request lock. The payload is copied
    // only as a pointer, so its bytes must stay valid while the parser uses them.
    RequestInfo copy;
    {
        ORVMutexLock lock(m_requestLock);
        auto it = m_requests.find(requestId);
        if (requestId == 0 || it == m_requests.end())
            return 0;
        RequestInfo& info = *it->second;
        info.requestKind = kRequestKind;
        info.start = start;
        info.payloadLength = length;
        info.payload = payload;
        info.end = end;
        copy = info;
    }
    if (!m_parser)
        return 0;
    if (length == 0 && !payload) {
        if (!copy.available) {
            // Nothing to fetch: the request counts as downloaded at once.
            SetOutstanding(requestId, 1);
            OnDwonloadNotify(AddDownload(requestId));
        } else {
            RemoveRequest(requestId);
        }
        return copy.available;
    }
    if (copy.available)
        m_parser->SendPlayRequest(copy);
    else
        m_parser->SendDownloadRequest(copy);
    return copy.available;
}

void CRVPPSEReqMgr::OnDwonloadNotify(DWORD downloadId) {
    RVPTrace("CRVPPSEReqMgr::OnDwonloadNotify,download id = %d");
    DWORD requestId = 0;
    {
        ORVMutexLock lock(m_downloadLock);
        auto it = m_downloads.find(static_cast<WORD>(downloadId));
        if (downloadId == 0 || downloadId > kDownloadIdMask || it == m_downloads.end())
            return;
        requestId = it->second->requestId;
        // Erased before the request is touched, so a second notice for the same id finds nothing
        // and cannot lower the count twice.
        m_downloads.erase(it);
    }
    BYTE sessionType = 0;
    DWORD end = 0;
    {
        ORVMutexLock lock(m_requestLock);
        auto it = m_requests.find(requestId);
        if (it == m_requests.end())
            return;
        RVPTrace("Provider-->PSE: download notify, session id = %d,req id = %d, count = %d");
        RequestInfo& info = *it->second;
        // With three downloads outstanding, the first two notices leave 2 and 1, and the third
        // finishes the request. A count that is already 0 finishes on the first notice.
        if (info.outstanding > 0)
            --info.outstanding;
        if (info.outstanding != 0)
            return;
        // Saved before the erase destroys the request; the engine is called only after the lock is
        // released.
        sessionType = info.sessionType;
        end = info.end;
        m_requests.erase(it);
        RVPTrace("download notify, remove the request,req id = %d");
    }
    if (m_engine)
        m_engine->RaiseBufferedEnd(sessionType, end);
}

int CRVPPSEReqMgr::IsDownloadIdle() {
    ORVMutexLock lock(m_downloadLock);
    return m_downloads.empty() ? 1 : 0;
}

WORD CRVPPSEReqMgr::NextDownloadId() {
    ORVMutexLock lock(m_downloadLock);
    for (DWORD tries = 0; tries < kDownloadIdMask; ++tries) {
        // After 65535 the mask gives 0, which is replaced by 1. The loop makes 65535 tries, enough
        // to test each nonzero id once.
        m_downloadIdCounter = (m_downloadIdCounter + 1) & kDownloadIdMask;
        if (m_downloadIdCounter == 0)
            m_downloadIdCounter = 1;
        if (!m_downloads.count(static_cast<WORD>(m_downloadIdCounter)))
            return static_cast<WORD>(m_downloadIdCounter);
    }
    return 0;
}

WORD CRVPPSEReqMgr::AddDownload(DWORD requestId) {
    if (requestId == 0)
        return 0;
    // Held from choosing the id to storing it, so that two threads cannot pick the same one.
    ORVMutexLock lock(m_downloadLock);
    const WORD id = NextDownloadId();
    if (id == 0)
        return 0;
    std::unique_ptr<DownloadEntry> entry(new (std::nothrow) DownloadEntry{id, requestId});
    if (!entry)
        return 0;
    m_downloads.emplace(id, std::move(entry));
    return id;
}

bool CRVPPSEReqMgr::FindRequest(DWORD requestId, RequestInfo* copy) {
    if (requestId == 0)
        return false;
    ORVMutexLock lock(m_requestLock);
    auto it = m_requests.find(requestId);
    if (it == m_requests.end())
        return false;
    if (copy)
        *copy = *it->second;
    return true;
}

bool CRVPPSEReqMgr::FindDownload(DWORD downloadId, DownloadEntry* copy) {
    // The range is checked before the cast to WORD, which would otherwise turn 65537 into 1 and
    // find the wrong download.
    if (downloadId == 0 || downloadId > kDownloadIdMask)
        return false;
    ORVMutexLock lock(m_downloadLock);
    auto it = m_downloads.find(static_cast<WORD>(downloadId));
    if (it == m_downloads.end())
        return false;
    if (copy)
        *copy = *it->second;
    return true;
}

void CRVPPSEReqMgr::SetOutstanding(DWORD requestId, DWORD count) {
    ORVMutexLock lock(m_requestLock);
    auto it = m_requests.find(requestId);
    if (it != m_requests.end())
        it->second->outstanding = count;
}

void CRVPPSEReqMgr::RemoveRequest(DWORD requestId) {
    ORVMutexLock lock(m_requestLock);
    m_requests.erase(requestId);
}

size_t CRVPPSEReqMgr::RequestCount() {
    ORVMutexLock lock(m_requestLock);
    return m_requests.size();
}

void CRVPPSEReqMgr::WithdrawAvailable(const std::function<void(const RequestInfo&)>& write) {
    ORVMutexLock lock(m_requestLock);
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        // Called while the lock is held and the iterator is live, so the callback must not remove
        // requests itself.
        write(*it->second);
        it = it->second->available ? m_requests.erase(it) : std::next(it);
    }
}

void CRVPPSEReqMgr::ClearWait() {
    // Held over the whole withdrawal, so that no other thread can add or finish a request between
    // taking the id and the parser's walk.
    ORVMutexLock lock(m_requestLock);
    const DWORD id = NewRequestId();
    if (m_parser)
        m_parser->SendWithdraw(*this, id);
}

void CRVPPSEReqMgr::Rejoin() {
    if (!m_engine || !m_parser)
        return;
    // Open mode 1 numbers the resume from the request ids, other modes from the download ids. No
    // download entry is added here.
    m_parser->SendResume(m_engine->GetOpenMode() == 1 ? NewRequestId() : NextDownloadId());
}

// Takes the locks one after the other, never both. The id counters keep running, so numbering does
// not start over at 1.
void CRVPPSEReqMgr::Reset() {
    {
        ORVMutexLock lock(m_requestLock);
        m_requests.clear();
    }
    ORVMutexLock lock(m_downloadLock);
    m_downloads.clear();
}
