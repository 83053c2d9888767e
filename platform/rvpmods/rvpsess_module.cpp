// The session reader as a stand-in: each record goes back to the engine as session data.
#include "recording.h"

#define RVPMODS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

class FileSessionReader : public IMmSessionReader {
public:
    void RegisterSink(IMmSessionReaderSink* sink) override { m_sink = sink; }
    int Feed(DWORD sessionType, const BYTE* data, DWORD length) override {
        if (m_sink)
            m_sink->OnReceiveData(sessionType, data, length);
        return 0;
    }
    IMmSessionReaderSink* m_sink = nullptr;
};

FileSessionReader g_fileSessionReader;

}  // namespace

RVPMODS_EXPORT int CreateMmSessionReader(IMmSessionReader** reader) {
    if (!reader)
        return 1;
    *reader = &g_fileSessionReader;
    return 0;
}

RVPMODS_EXPORT int DestroyMmSessionReader(IMmSessionReader** reader) {
    g_fileSessionReader.m_sink = nullptr;
    if (reader)
        *reader = nullptr;
    return 0;
}
