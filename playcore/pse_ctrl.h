// CRVPPSECtrl: the engine's control object. The framework calls its player interface,
// the replay plug-ins its CC sink; it owns the playback engine and the plug-in sessions
// and is the only object that talks to the framework's callback interface.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include "rvp_interfaces.h"

class CRVPPSEApp;

struct CCSessionEntry {
    DWORD sessionType = 0;
    BYTE ready = 0;
    // Raised from the provider's threads when a download finishes.
    std::atomic<DWORD> bufferedEnd{0};
    DWORD requestedEnd = 0;
    IRVPCCDataSink* sink = nullptr;
};

class CRVPPSECtrl : public IRVPPSEInterface, public IRVPCCSink {
public:
    static constexpr DWORD kCacheSession = 6;
    static constexpr DWORD kCacheWireSession = 99;
    static constexpr DWORD kOptionProvider = 2101;
    static constexpr DWORD kOptionProviderMissing = 2102;

    CRVPPSECtrl() = default;
    ~CRVPPSECtrl() override;
    CRVPPSECtrl(const CRVPPSECtrl&) = delete;
    CRVPPSECtrl& operator=(const CRVPPSECtrl&) = delete;

    // The process-wide instance of the exports; null when there is none.
    static CRVPPSECtrl* Instance();
    static void SetInstance(CRVPPSECtrl* instance);

    int Initialize(DWORD runMode);
    int Uninitialize();
    void SetHostSink(IRVPPSESink* sink) { m_host = sink; }
    CRVPPSEApp* GetEngine() const { return m_engine.get(); }

    // Player interface.
    int LoadSession(DWORD count, const RVPSessionPair* pairs) override;
    int UnloadSession(DWORD count, const RVPSessionPair* pairs) override;
    int Open(const void* params, DWORD local) override;
    int Close(DWORD reason) override;
    int ProviderOption(DWORD option, DWORD ignored, DWORD* value) override;
    int PlayCmd(DWORD command, DWORD time) override;
    DWORD GetCurrentPlayTime() override;
    void SetHttpProxy(DWORD value1, DWORD value2, DWORD value3) override;
    void SetHttpProxyUserPassword(const char* user, const char* password) override;

    // CC sink.
    int OnDataRequest(DWORD requestId, DWORD sessionType, DWORD start, DWORD end, DWORD kind, DWORD length,
                      const BYTE* payload) override;
    int OnPlayReady(DWORD sessionType) override;
    DWORD QueryPlayTime() override { return GetCurrentPlayTime(); }
    int NeedBuffer(DWORD sessionType) override;
    DWORD NewRequestId() override;
    void GetSessionData(DWORD count, const RVPTeleSegment* segments) override;
    void OnNetworkEvent(DWORD kind, DWORD value, DWORD extra) override;

    // For the engine.
    CCSessionEntry* FindSession(DWORD sessionType) const;
    void ForEachSession(const std::function<void(CCSessionEntry&)>& visit);
    DWORD SessionCount() const { return static_cast<DWORD>(m_sessions.size()); }
    DWORD GetWaitSession() const { return m_waitSession; }
    void SetWaitSession(DWORD sessionType) { m_waitSession = sessionType; }
    int SendDataToCC(DWORD sessionType, DWORD command, DWORD kind, DWORD length, const BYTE* data);
    void NotifyHostEvent(DWORD code, DWORD value);
    void NotifyHostPlayTime(DWORD relativeTime);
    void NotifyHostStatus(DWORD code);
    int NotifyHostInfo(DWORD category, DWORD kind, DWORD length, const BYTE* data);
    void NotifyProviderStatus(DWORD code);
    void OnHttpProxyNotifaction(DWORD code, DWORD value);

private:
    void ClearSessions() { m_sessions.clear(); }

    std::unique_ptr<CRVPPSEApp> m_engine;
    IRVPPSESink* m_host = nullptr;
    std::map<DWORD, std::unique_ptr<CCSessionEntry>> m_sessions;
    DWORD m_waitSession = 0;
};
