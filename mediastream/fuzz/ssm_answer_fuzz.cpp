// The session manager's answer: the streaming server's address and port are read from
// it, or the answer is refused.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "netkit/message_block.h"
#include "netkit/result_codes.h"
#include "session_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CSession& session = FuzzSession();
    CCmMessageBlock body(static_cast<DWORD>(size), reinterpret_cast<const char*>(data), static_cast<DWORD>(size));
    WORD port = 0;
    if (session.GetOssAddr(&body, port) == CM_OK) {
        const char* address = session.GetServerAddress();
        if (!address || !*address || std::strchr(address, ':'))
            std::abort();
    }
    return 0;
}
