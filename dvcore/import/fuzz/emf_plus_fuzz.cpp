// Decides on hostile bytes whether a metafile must be re-recorded before playing: the
// header size, record count, record sizes and comment lengths all come from the input.
#include <cstdint>
#include <vector>

#include "emf_player.h"
#include "emf_plus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    const std::vector<BYTE> bytes(data, data + size);
    BYTE header[kPDEmfHeaderCopy];
    CPDEmfPlayer::DetectEmfPlus(bytes.empty() ? nullptr : bytes.data(), static_cast<DWORD>(size), header);
    return 0;
}
