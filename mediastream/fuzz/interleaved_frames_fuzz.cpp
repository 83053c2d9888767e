// Interleaved frames cut at any two points: every packet handed over is a whole RTP packet taken
// from the bytes, command data never reaches past them, and the session takes the same bytes.
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "interleaved_frames.h"
#include "netkit/message_block.h"
#include "session_fuzz.h"

namespace {

struct Checker : IInterleavedFrameSink {
    const char* begin = nullptr;
    size_t size = 0;
    void OnMediaPacket(const char* data, DWORD length) override {
        if (length != CInterleavedFrames::kMediaLength || static_cast<BYTE>(data[0]) != CInterleavedFrames::kRtpFirstByte)
            std::abort();
        // The bytes are not changed on the way: a packet is 60 bytes of the input as they stand.
        if (!memmem(begin, size, data, length))
            std::abort();
    }
    void OnCommandFrame(const char* data, DWORD length) override {
        if (length > 0 && (data < begin || data + length > begin + size))
            std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const size_t first = data[0] % (size - 1);
    const size_t second = first + data[1] % (size - 1 - first + 1);
    data += 2;
    size -= 2;
    // A copy of exactly the received size, so that a read past it is caught.
    std::unique_ptr<char[]> bytes(new char[size ? size : 1]);
    if (size)
        std::memcpy(bytes.get(), data, size);
    const size_t cuts[] = {0, std::min(first, size), std::min(second, size), size};
    CInterleavedFrames frames;
    Checker checker;
    checker.begin = bytes.get();
    checker.size = size;
    for (size_t i = 0; i + 1 < 4; ++i)
        frames.Feed(bytes.get() + cuts[i], cuts[i + 1] - cuts[i], checker);
    RunOnReactor([&] {
        for (size_t i = 0; i + 1 < 4; ++i) {
            const DWORD length = static_cast<DWORD>(cuts[i + 1] - cuts[i]);
            CCmMessageBlock block(length, bytes.get() + cuts[i], length);
            FuzzSession().OnReceiveAudioData(&block);
        }
    });
    if (frames.GetCollected() > CInterleavedFrames::kMediaLength ||
        frames.GetCollected() + frames.GetExpected() > CInterleavedFrames::kMediaLength)
        std::abort();
    return 0;
}
