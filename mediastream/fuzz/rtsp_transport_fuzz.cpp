// Parses bytes as a Transport header value of both kinds and writes back what was read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rtsp_transport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    for (DWORD kind = 0; kind < 3; ++kind) {
        if (CRtspTransport* transport = CRtspTransport::ParseList(text, text + size, kind)) {
            std::string out;
            transport->Write(out);
            transport->ReleaseReference();
        }
    }
    CRtspTransport single;
    single.Parse(text, text + size);
    return 0;
}
