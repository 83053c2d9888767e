// The recording provider as a stand-in: Join names the recording file (its server address);
// the engine's heartbeat, on the engine's own thread, answers the join and then hands the
// file's blocks over.
#include <string>

#include "recording.h"

#define RVPMODS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Heartbeats between the join's answer and the blocks: time for the framework to load its
// sessions when it hears of the join.
constexpr int kProviderLoadWait = 50;

class FileProvider : public IRVPProvider {
public:
    int Join(const JoinParams* params, DWORD) override {
        std::string error;
        if (!params || !RVPLoadRecording(params->serverAddress, m_recording, error))
            return 1;
        m_step = kJoining;
        return 0;
    }
    int Leave(DWORD) override {
        m_step = kIdle;
        return 0;
    }
    int DownloadRequest(const BYTE*, DWORD) override { return 0; }  // every block is sent at once
    int PlayRequest(const BYTE*, DWORD) override { return 0; }
    int Option(DWORD) override { return 0; }
    int DownloadComplete(DWORD, DWORD) override { return 0; }
    int Query(DWORD, DWORD* result) override {
        if (result)
            *result = m_recording.startTime;
        return 0;
    }

    void HeartBeat() {
        if (!m_sink)
            return;
        if (m_step == kJoining) {
            m_step = kWaiting;
            m_wait = 0;
            m_sink->OnJoin(0);
        } else if (m_step == kWaiting && ++m_wait >= kProviderLoadWait) {
            m_step = kServed;
            for (const auto& block : m_recording.blocks)
                m_sink->OnData(static_cast<DWORD>(block.size()), block.data());
        }
    }

    IRVPProviderSink* m_sink = nullptr;

private:
    enum Step { kIdle, kJoining, kWaiting, kServed };
    RVPRecording m_recording;
    Step m_step = kIdle;
    int m_wait = 0;
};

FileProvider g_fileProvider;

}  // namespace

RVPMODS_EXPORT int CreateRVPProvider(IRVPProviderSink* sink, IRVPProvider** provider) {
    if (!provider)
        return 1;
    g_fileProvider.m_sink = sink;
    *provider = &g_fileProvider;
    return 0;
}

RVPMODS_EXPORT int DestroyRVPProvider(IRVPProvider*) {
    g_fileProvider.m_sink = nullptr;
    return 0;
}

RVPMODS_EXPORT void RVPTpHeartBeat() { g_fileProvider.HeartBeat(); }
RVPMODS_EXPORT void RVPTpCleanup() {}
RVPMODS_EXPORT void RVPRegisterHttpProxyNotifaction(RVPProxyNotifyProc) {}
RVPMODS_EXPORT void RVPSetHttpProxyServerAddress(DWORD, DWORD, DWORD) {}
RVPMODS_EXPORT void RVPSetHttpProxyUsernameAndPassword(const char*, const char*) {}
