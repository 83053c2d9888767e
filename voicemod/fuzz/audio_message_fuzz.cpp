// Received audio control messages: decoding never crashes, and what decodes re-encodes.
#include "audio_message.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x100000)
        return 0;
    CAudioControlMsg msg = DecodeAudioMsg(data, static_cast<DWORD>(size));
    if (msg.body.index() != 0) {
        auto mb = EncodeAudioMsg(msg);
        if (!mb && msg.type != MMMSG_TYPE_RECORDER_SPEAKERS)
            std::abort();
    }
    return 0;
}
