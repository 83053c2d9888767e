// Commands of the streaming server on the control channel: each ends, delays or leaves
// the session as it says.
#include <cstdint>

#include "netkit/message_block.h"
#include "session_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunOnReactor([&] {
        CCmMessageBlock command(static_cast<DWORD>(size), reinterpret_cast<const char*>(data),
                                static_cast<DWORD>(size));
        FuzzSession().OnReceiveRTCPCmd(&command);
    });
    return 0;
}
