// The session reader as the tests need it: each record comes back as session data.
#include "fake_modules.h"

namespace {

// Separate from the state in the recording reader's module, although both use the same struct;
// here only the session sink, session feeds and deletions are touched.
FakeReaderState g_state;

class FakeSessionReader : public IMmSessionReader {
public:
    void RegisterSink(IMmSessionReaderSink* sink) override { g_state.sessionSink = sink; }
    int Feed(DWORD sessionType, const BYTE* data, DWORD length) override {
        ++g_state.sessionFeeds;
        // The feed is counted even when no sink is registered, so a test can tell an undelivered
        // record from one that was never fed.
        if (g_state.sessionSink)
            g_state.sessionSink->OnReceiveData(sessionType, data, length);
        return 0;
    }
};

FakeSessionReader g_reader;

}  // namespace

FAKE_EXPORT void* FakeState() { return &g_state; }

FAKE_EXPORT int CreateMmSessionReader(IMmSessionReader** reader) {
    *reader = &g_reader;
    return 0;
}

FAKE_EXPORT int DestroyMmSessionReader(IMmSessionReader** reader) {
    ++g_state.deleted;
    g_state.sessionSink = nullptr;
    *reader = nullptr;
    return 0;
}
