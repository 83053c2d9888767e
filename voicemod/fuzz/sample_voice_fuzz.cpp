// The sample voice file from arbitrary bytes: a clear message or frames within the input.
#include "sample_voice.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x100000) {
        return 0;
    }
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = reinterpret_cast<char*>(const_cast<uint8_t*>(data));
    info.cchBuffer = static_cast<LONG>(size);
    if (size == 0) {
        static char empty;
        info.pchBuffer = &empty;
    }
    std::vector<BYTE> frames;
    int r = LoadSampleVoice(nullptr, frames, &info);
    if (r != 0 && !frames.empty()) {
        std::abort();
    }
    if (frames.size() > size) {
        std::abort();
    }
    return 0;
}
