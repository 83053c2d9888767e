// The recording reader as a stand-in: conference records are the steps of recording.h;
// session and cache records go back to the engine as they stand.
#include "recording.h"

#define RVPMODS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

class FileReader : public IRVPArmReader {
public:
    void RegisterSink(IRVPArmReaderSink* sink) override { m_sink = sink; }
    int FeedConference(const BYTE* data, DWORD length) override {
        if (!m_sink)
            return 1;
        return RVPPlayConference(data, length, *m_sink) ? 0 : kRVPArmParseError;
    }
    int FeedSession(RVPSessionKey key, const BYTE* data, DWORD length) override {
        if (m_sink)
            m_sink->OnSessionDataIndication(key.sessionType, 0, data, length);
        return 0;
    }
    int FeedCache(const BYTE* data, DWORD length) override {
        if (m_sink)
            m_sink->OnCacheUpload(1, 2, data, length);
        return 0;
    }
    IRVPArmReaderSink* m_sink = nullptr;
};

FileReader g_fileReader;

}  // namespace

RVPMODS_EXPORT int CreateRVPARMInst(IRVPArmReader** reader) {
    if (!reader)
        return 1;
    *reader = &g_fileReader;
    return 0;
}

RVPMODS_EXPORT int DeleteRVPARMInst(IRVPArmReader*) {
    g_fileReader.m_sink = nullptr;
    return 0;
}
