// CRVPPSESCCMgr: binds the outside modules that supply the recorded data (the provider,
// the recording reader and the session reader), loaded from the engine's own folder.
#pragma once

#include <windows.h>

#include <atomic>
#include <deque>
#include <memory>
#include <string>

#include "orvbase/module.h"
#include "orvbase/mutex.h"
#include "provider_interfaces.h"

class CRVPPSEApp;
class CRVPDATAParser;
class CRVPPSESCCMgr;

class ProviderSink : public IRVPProviderSink {
public:
    explicit ProviderSink(CRVPPSESCCMgr* manager) : m_manager(manager) {}
    void OnJoin(int result) override;
    void OnLeave(DWORD value) override;
    void OnData(DWORD length, const BYTE* data) override;
    void OnStatus(DWORD status) override;
    void OnDownloadNotify(DWORD downloadId) override;
    // The end of a play request is taken from the data stream instead.
    void OnPlayRequestEnd(DWORD) override {}

private:
    CRVPPSESCCMgr* m_manager;
};

class CRVPPSESCCMgr {
public:
    static constexpr char kProviderFile[] = "provider.dll";
    static constexpr char kArmReaderFile[] = "rvparm.dll";
    static constexpr char kSessionReaderFile[] = "RVPsess.dll";

    explicit CRVPPSESCCMgr(CRVPPSEApp* engine) : m_engine(engine), m_engineThread(GetCurrentThreadId()) {}
    ~CRVPPSESCCMgr() { UnloadAll(); }
    CRVPPSESCCMgr(const CRVPPSESCCMgr&) = delete;
    CRVPPSESCCMgr& operator=(const CRVPPSESCCMgr&) = delete;

    int Init(CRVPDATAParser* parser);
    int JoinRVPProvider(const JoinParams* params, DWORD local);
    int LeaveRVPProvider(DWORD reason);
    int SendRequestCmdToSCC(const BYTE* buffer, DWORD length, DWORD kind);
    void OnPlayRquestEndNotify(DWORD requestId);
    void HeartBeat();
    void SetHttpProxyServerAddress(DWORD a, DWORD b, DWORD c);
    void SetHttpProxyUsernameAndPassword(const char* user, const char* password);
    bool HasProxyServerAddress() const { return m_setProxyAddress != nullptr; }
    bool HasProxyUserPassword() const { return m_setProxyUser != nullptr; }
    int SetProviderOption(const DWORD* value);
    int IsProviderMissing() const { return m_provider ? 0 : 1; }
    int NotifyDownloadComplete();
    // The engine's token time becomes the provider's answer, 0 without a provider instance.
    void QueryTokenTime();
    bool IsJoined() const { return m_joined; }

    void OnRVPProviderJoin(int result);
    void OnRVPProviderLeave();
    // A data block from the engine's own thread is parsed at once; one from a thread of the
    // provider's is copied and waits for the engine's next tick (ParseQueuedData), so that the
    // parser, the session queues and the plug-ins are only ever reached from the engine's thread.
    void OnRVPProviderData(DWORD length, const BYTE* data);
    // Parses the blocks the provider handed over from its own threads, in their order.
    void ParseQueuedData();
    void DropQueuedData();
    // The thread the engine's timer runs on: the one that opens the recording.
    void SetEngineThread(DWORD threadId) { m_engineThread = threadId; }
    void OnRVPProviderStatus(DWORD status);
    void OnRVPDownloadNotify(DWORD downloadId);

    // The folder the engine's outside modules are loaded from (ends in '/').
    static std::string ModuleFolder();

private:
    bool LoadProvider();
    bool LoadArmReader();
    bool LoadSessionReader();
    void UnloadAll();
    static bool LoadBeside(ORVModule& module, const char* fileName);

    CRVPPSEApp* m_engine;
    std::unique_ptr<ProviderSink> m_sink;
    IRVPProvider* m_provider = nullptr;
    CRVPDATAParser* m_parser = nullptr;
    std::atomic<bool> m_joined{false};
    ORVModule m_providerModule;
    ORVModule m_armModule;
    ORVModule m_sessionModule;
    RVPTpHeartBeatProc m_heartBeat = nullptr;
    RVPSetHttpProxyServerAddressProc m_setProxyAddress = nullptr;
    RVPSetHttpProxyUsernameAndPasswordProc m_setProxyUser = nullptr;
    std::atomic<DWORD> m_engineThread;
    struct QueuedData {
        std::unique_ptr<BYTE[]> bytes;
        DWORD length = 0;
    };
    std::deque<QueuedData> m_queuedData;
    ORVMutex m_queueLock;
};
