/*
 * Routes calls between the framework that drives playback, the plug-ins registered per session
 * type, and the playback engine held in m_engine. The engine counts time from the start of the
 * record, so times are shifted by GetRecordStart on the way in and shifted back on the way out.
 * Plug-in requests pass through OnDataRequest to the request manager, and data goes back to a
 * plug-in through SendDataToCC. Initialize has to create the engine first; without one, the calls
 * that need it return a fixed value or do nothing. m_waitSession holds the session type being
 * waited for, with 0 meaning none.
 */
#include "pse_ctrl.h"

#include <new>

#include "data_parser.h"
#include "pse_app.h"
#include "req_mgr.h"
#include "scc_mgr.h"
#include "trace.h"

namespace {

// Borrowed pointer: SetInstance neither deletes the previous object nor takes ownership of the new
// one.
CRVPPSECtrl* g_instance = nullptr;

constexpr DWORD kNetworkEventKind = 4;
constexpr DWORD kProviderVersionTooNew = 1003;

}  // namespace

CRVPPSECtrl* CRVPPSECtrl::Instance() { return g_instance; }

void CRVPPSECtrl::SetInstance(CRVPPSECtrl* instance) { g_instance = instance; }

// Runs the teardown while the members are still alive, so an engine that calls back during its own
// destruction finds an empty but valid session map.
CRVPPSECtrl::~CRVPPSECtrl() { Uninitialize(); }

int CRVPPSECtrl::Initialize(DWORD runMode) {
    // The new engine is built before reset destroys an earlier one. A failed allocation leaves
    // m_engine null and gives 0 instead of throwing.
    m_engine.reset(new (std::nothrow) CRVPPSEApp(this));
    if (!m_engine)
        return 0;
    RVPTrace("CRVPPSECtrl::Initialize, RunMode = %d");
    // The run mode is set first so that it is already in place when Init runs.
    m_engine->SetRunMode(runMode);
    return m_engine->Init();
}

int CRVPPSECtrl::Uninitialize() {
    ClearSessions();
    m_engine.reset();
    return 1;
}

// The first registration of a type wins: a repeated type is skipped and its new sink is ignored. A
// null array loads nothing, yet the engine status still moves to kLoaded. The sink pointer is
// borrowed, so the plug-in must outlive its entry.
int CRVPPSECtrl::LoadSession(DWORD count, const RVPSessionPair* pairs) {
    for (DWORD i = 0; pairs && i < count; ++i) {
        if (m_sessions.count(pairs[i].sessionType))
            continue;
        std::unique_ptr<CCSessionEntry> entry(new (std::nothrow) CCSessionEntry);
        if (!entry)
            continue;
        RVPTrace("Load Session id = %d");
        entry->sessionType = pairs[i].sessionType;
        entry->sink = pairs[i].sink;
        m_sessions.emplace(pairs[i].sessionType, std::move(entry));
    }
    if (m_engine)
        m_engine->SetStatus(CRVPPSEApp::kLoaded);
    return 0;
}

int CRVPPSECtrl::UnloadSession(DWORD count, const RVPSessionPair* pairs) {
    for (DWORD i = 0; pairs && i < count; ++i) {
        CCSessionEntry* entry = FindSession(pairs[i].sessionType);
        if (!entry)
            continue;
        // The entry found may sit under another key (99 finds 6): drop it where it is
        // stored, and the elements under the pair's own key too.
        const DWORD storedUnder = entry->sessionType;
        m_sessions.erase(pairs[i].sessionType);
        m_sessions.erase(storedUnder);
        if (m_waitSession == storedUnder)
            m_waitSession = 0;
    }
    return 0;
}

int CRVPPSECtrl::Open(const void* params, DWORD local) {
    return m_engine ? m_engine->Open(static_cast<const RVPOpenParams*>(params), local) : 1;
}

int CRVPPSECtrl::Close(DWORD reason) { return m_engine ? m_engine->Close(reason) : 1; }

// Returns 1 when there is no provider and 0 for an option it does not know; for the two known
// options the result is the provider's own.
int CRVPPSECtrl::ProviderOption(DWORD option, DWORD, DWORD* value) {
    CRVPPSESCCMgr* provider = m_engine ? m_engine->GetSccMgr() : nullptr;
    if (!provider)
        return 1;
    if (option == kOptionProvider)
        return provider->SetProviderOption(value);
    if (option == kOptionProviderMissing)
        return provider->IsProviderMissing();
    return 0;
}

int CRVPPSECtrl::PlayCmd(DWORD command, DWORD time) {
    // Converts the caller's time to engine time: with a record start of 1000, a time of 1500
    // reaches the engine as 500.
    return m_engine ? m_engine->HandlePlayCmd(command, time - m_engine->GetRecordStart()) : 0;
}

DWORD CRVPPSECtrl::GetCurrentPlayTime() {
    // The reverse shift: an engine time of 500 and a record start of 1000 give 1500.
    return m_engine ? m_engine->GetPlayTime() + m_engine->GetRecordStart() : 0;
}

void CRVPPSECtrl::SetHttpProxy(DWORD value1, DWORD value2, DWORD value3) {
    if (CRVPPSESCCMgr* provider = m_engine ? m_engine->GetSccMgr() : nullptr)
        provider->SetHttpProxyServerAddress(value1, value2, value3);
}

void CRVPPSECtrl::SetHttpProxyUserPassword(const char* user, const char* password) {
    if (CRVPPSESCCMgr* provider = m_engine ? m_engine->GetSccMgr() : nullptr)
        provider->SetHttpProxyUsernameAndPassword(user, password);
}

int CRVPPSECtrl::OnDataRequest(DWORD requestId, DWORD sessionType, DWORD start, DWORD end, DWORD kind, DWORD length,
                               const BYTE* payload) {
    if (!m_engine)
        return -1;
    const DWORD recordStart = m_engine->GetRecordStart();
    RVPTrace("CRVPPSECtrl::OnDataRequest, requestid = %d, sessionid = %d,start time = %d, end time = %d, play start "
             "time = %d, dwLen = %d");
    // Times before the record start are clamped to 0. With a record start of 1000, a request for
    // 900 to 5000 becomes 0 to 4000.
    const DWORD relativeStart = start > recordStart ? start - recordStart : 0;
    // An end before the record start would wrap to a huge relative end: it counts as 0.
    const DWORD relativeEnd = end > recordStart ? end - recordStart : 0;
    CRVPPSEReqMgr* requests = m_engine->GetReqMgr();
    // Only types 99, 6 and 4 are registered here, and only if the id is still unknown. Requests of
    // other types must already be known to the request manager, or SendRequest returns 0 for them.
    if (requests && !requests->FindRequest(requestId) &&
        (sessionType == kCacheWireSession || sessionType == kCacheSession || sessionType == 4)) {
        RVPTrace("AddNewRequestInfo, requestid = %d, sessionid = %d");
        requests->AddNewRequestInfo(requestId, sessionType, relativeStart, relativeEnd);
    }
    CCSessionEntry* entry = FindSession(sessionType);
    if (!entry)
        return -1;
    // SendRequest returns 1 only if the data was already available, so requestedEnd moves only for
    // such requests. An end of 0 or one before the start leaves it unchanged.
    if (requests &&
        requests->SendRequest(requestId, sessionType, relativeStart, relativeEnd, kind, length, payload) == 1 &&
        relativeEnd != 0 && relativeEnd >= relativeStart)
        entry->requestedEnd = relativeEnd;
    return 0;
}

int CRVPPSECtrl::OnPlayReady(DWORD sessionType) {
    CCSessionEntry* entry = FindSession(sessionType);
    if (!entry)
        return 0;
    // Without a wait, the session is marked ready. During a wait, only the awaited session has an
    // effect: it ends the wait but is not marked ready by this call, and calls from other sessions
    // change nothing.
    if (m_waitSession == 0) {
        RVPTrace("CC===>Pse CRVPPSECtrl::OnPlayReady (in Skip),dwSessionId = %d");
        entry->ready = 1;
    } else {
        RVPTrace("CC===>Pse CRVPPSECtrl::OnPlayReady (wait for more data),m_dwWaitSessid = %d, dwSessionId = %d");
        if (m_waitSession == sessionType)
            m_waitSession = 0;
    }
    return 0;
}

int CRVPPSECtrl::NeedBuffer(DWORD sessionType) {
    RVPTrace("CC need wait for more data, need buffer,dwSessionId = %d");
    // Recorded before the engine check, so the wait is set even when the call returns 1 for lack
    // of an engine.
    m_waitSession = sessionType;
    if (!m_engine)
        return 1;
    m_engine->SetStatus(CRVPPSEApp::kBuffering);
    return 0;
}

DWORD CRVPPSECtrl::NewRequestId() {
    return m_engine && m_engine->GetReqMgr() ? m_engine->GetReqMgr()->NewRequestId() : 0;
}

void CRVPPSECtrl::GetSessionData(DWORD count, const RVPTeleSegment* segments) {
    if (m_engine && m_engine->GetParser())
        m_engine->GetParser()->CreateTeleMgr(count, segments);
}

void CRVPPSECtrl::OnNetworkEvent(DWORD kind, DWORD value, DWORD) {
    // Only kind 4 with value 1 has an effect. The event is queued on the engine rather than
    // handled inside this callback.
    if (m_engine && kind == kNetworkEventKind && value == 1)
        m_engine->QueueProviderEvent(kProviderVersionTooNew);
}

CCSessionEntry* CRVPPSECtrl::FindSession(DWORD sessionType) const {
    // Type 99 shares the entry of type 6, so both find the same session; other types are looked up
    // as they are.
    auto it = m_sessions.find(sessionType == kCacheWireSession ? kCacheSession : sessionType);
    return it == m_sessions.end() ? nullptr : it->second.get();
}

// The visitor must not load or unload sessions, since that could invalidate the iterator of this
// loop. Entries are never null because LoadSession skips failed allocations.
void CRVPPSECtrl::ForEachSession(const std::function<void(CCSessionEntry&)>& visit) {
    for (auto& [type, entry] : m_sessions)
        visit(*entry);
}

int CRVPPSECtrl::SendDataToCC(DWORD sessionType, DWORD command, DWORD kind, DWORD length, const BYTE* data) {
    // Null data is accepted only with RVP_DATA_BUFFER_END.
    if (!data && command != RVP_DATA_BUFFER_END)
        return -1;
    CCSessionEntry* entry = FindSession(sessionType);
    if (!entry || !entry->sink)
        return -1;
    // Passes the type stored in the entry, not the argument: data sent for 99 arrives at the sink
    // of type 6 labelled 6.
    return entry->sink->OnDataIndication(entry->sessionType, command, kind, length, data);
}

void CRVPPSECtrl::NotifyHostEvent(DWORD code, DWORD value) {
    if (m_host)
        m_host->OnEvent(code, value);
}

void CRVPPSECtrl::NotifyHostPlayTime(DWORD relativeTime) {
    // Needs the engine as well as the host, because the record start has to be added before the
    // time leaves.
    if (m_host && m_engine)
        m_host->OnPlayTime(relativeTime + m_engine->GetRecordStart());
}

void CRVPPSECtrl::NotifyHostStatus(DWORD code) {
    if (m_host)
        m_host->OnStatus(code);
}

int CRVPPSECtrl::NotifyHostInfo(DWORD category, DWORD kind, DWORD length, const BYTE* data) {
    return m_host ? m_host->OnInfo(category, kind, length, data) : 0;
}

void CRVPPSECtrl::NotifyProviderStatus(DWORD code) {
    if (m_host)
        m_host->OnProviderStatus(code);
}

void CRVPPSECtrl::OnHttpProxyNotifaction(DWORD code, DWORD value) {
    RVPTrace("OnHttpProxyNotifaction=%d");
    if (m_host)
        m_host->OnHttpProxyNotify(code, value);
}
