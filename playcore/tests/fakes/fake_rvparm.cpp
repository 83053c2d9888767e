// The recording reader as the tests need it: conference records are small scripts of
// reader callbacks; session and cache records are handed back as they are.
#include <cstring>

#include "fake_modules.h"

namespace {

// The reader object has no members of its own, so this one state holds the sink and counters for
// every feed made through this module.
FakeReaderState g_state;

// Least significant byte first: 12, 0, 0, 0 reads as 12. The top byte is widened to DWORD before
// the shift, since as a promoted int a value of 0x80 or more would shift into the sign bit.
DWORD ReadArg(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }

class FakeReader : public IRVPArmReader {
public:
    void RegisterSink(IRVPArmReaderSink* sink) override { g_state.sink = sink; }
    int FeedConference(const BYTE* data, DWORD length) override {
        ++g_state.conferenceFeeds;
        int result = 0;
        // The sink is tested before each step, because a callback may delete the reader and so
        // clear it. An incomplete last step is ignored: 12 bytes run two steps and leave 2 bytes
        // unread.
        for (DWORD i = 0; g_state.sink && i + 5 <= length; i += 5) {
            const DWORD arg = ReadArg(data + i + 1);
            switch (data[i]) {
            case kFakeConferenceParams:
                g_state.sink->OnConferenceParameters(arg, "Weekly.", "1234", "third", 1, 2, 3);
                break;
            case kFakeUserJoined: g_state.sink->OnUserJoined(arg); break;
            case kFakeUserLeft: g_state.sink->OnUserLeft(arg); break;
            case kFakeSessionStarted: g_state.sink->OnSessionStarted(arg); break;
            case kFakeSessionEnded: g_state.sink->OnSessionEnded(arg); break;
            case kFakeUserBlock: {
                RVPUserRecord record{};
                record.userId = arg;
                std::strcpy(record.name, "host");
                // The record lives on this stack frame, so its pointer is valid only during the
                // callback.
                g_state.sink->OnUserBlock(1, 1, 1, 0, &record, nullptr);
                break;
            }
            case kFakeRecordVersion: {
                // Only 12 gives "1.2"; every other argument gives "1.3". Both strings have the
                // three characters passed below.
                const char* version = arg == 12 ? "1.2" : "1.3";
                RVPParameter p{"RVP2_RECORD_VERSION", 0, version, 3, 0};
                g_state.sink->OnConferenceParameterChanged(0, 1, &p);
                break;
            }
            // Does not end the script: later steps still run, and a later result step replaces
            // this one.
            case kFakeReaderResult: result = static_cast<int>(arg); break;
            default: break;
            }
        }
        return result;
    }
    int FeedSession(RVPSessionKey key, const BYTE* data, DWORD length) override {
        ++g_state.sessionFeeds;
        if (g_state.sink)
            g_state.sink->OnSessionDataIndication(key.sessionType, 0, data, length);
        return 0;
    }
    int FeedCache(const BYTE* data, DWORD length) override {
        ++g_state.cacheFeeds;
        if (g_state.sink)
            g_state.sink->OnCacheUpload(1, 2, data, length);
        return 0;
    }
};

FakeReader g_reader;

}  // namespace

FAKE_EXPORT void* FakeState() { return &g_state; }

FAKE_EXPORT int CreateRVPARMInst(IRVPArmReader** reader) {
    *reader = &g_reader;
    return 0;
}

FAKE_EXPORT int DeleteRVPARMInst(IRVPArmReader*) {
    ++g_state.deleted;
    g_state.sink = nullptr;
    return 0;
}
