// The recording provider as the tests need it: it records every call and lets the test
// call the engine's provider sink.
#include "fake_modules.h"

namespace {

FakeProviderState g_state;

class FakeProvider : public IRVPProvider {
public:
    int Join(const JoinParams* params, DWORD local) override {
        ++g_state.joins;
        g_state.joinLocal = local;
        if (params) {
            g_state.joinPort = params->port;
            g_state.joinBuffer1.assign(params->buffer1, params->buffer1 + params->buffer1Length);
        }
        return g_state.joinResult;
    }
    int Leave(DWORD) override { return ++g_state.leaves, 0; }
    int DownloadRequest(const BYTE* buffer, DWORD length) override {
        g_state.requests.push_back({0, {buffer, buffer + length}});
        return 0;
    }
    int PlayRequest(const BYTE* buffer, DWORD length) override {
        g_state.requests.push_back({1, {buffer, buffer + length}});
        return 0;
    }
    int Option(DWORD value) override { return g_state.lastOption = value, 7; }
    int DownloadComplete(DWORD, DWORD) override { return ++g_state.downloadCompletes, 0; }
    int Query(DWORD, DWORD* result) override {
        if (result)
            *result = g_state.tokenTime;
        return 0;
    }
};

FakeProvider g_provider;

}  // namespace

FAKE_EXPORT void* FakeState() { return &g_state; }

FAKE_EXPORT int CreateRVPProvider(IRVPProviderSink* sink, IRVPProvider** provider) {
    // The sink is kept even when the instance is refused, so a test can still speak for
    // the provider then.
    g_state.sink = sink;
    if (g_state.createResult != 0)
        return g_state.createResult;
    *provider = &g_provider;
    return 0;
}

FAKE_EXPORT int DestroyRVPProvider(IRVPProvider*) {
    ++g_state.destroyed;
    g_state.sink = nullptr;
    return 0;
}

FAKE_EXPORT void RVPTpHeartBeat() { ++g_state.heartBeats; }
FAKE_EXPORT void RVPTpCleanup() { ++g_state.cleanups; }
FAKE_EXPORT void RVPRegisterHttpProxyNotifaction(RVPProxyNotifyProc proc) { g_state.proxyNotify = proc; }
FAKE_EXPORT void RVPSetHttpProxyServerAddress(DWORD a, DWORD b, DWORD c) {
    g_state.proxy[0] = a;
    g_state.proxy[1] = b;
    g_state.proxy[2] = c;
}
