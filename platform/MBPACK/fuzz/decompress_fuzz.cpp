// Decompress on arbitrary bytes, into destinations of several capacities: it must
// fail or succeed within bounds, and what it accepts must pack and unpack again.
#include "../mbpack.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Keeps each run small; larger streams add nothing that small ones do not show.
constexpr size_t kLargestCapacity = 1 << 16;

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kLargestCapacity) {
        return 0;
    }
    const int length = static_cast<int>(size);
    for (size_t capacity : {size_t{0}, size_t{16}, size * 4 + 64, kLargestCapacity}) {
        // Exactly the capacity, so the sanitizer sees any write past it.
        std::vector<uint8_t> out(capacity);
        int produced = static_cast<int>(capacity);
        int result = Decompress(data, out.data(), length, &produced);
        if (result == -1) {
            continue;
        }
        Check(result == produced && produced >= 0 && static_cast<size_t>(produced) <= capacity);

        std::vector<uint8_t> packed(static_cast<size_t>(produced) + 4096);
        int packedLength = static_cast<int>(packed.size());
        Check(Compress(out.data(), packed.data(), produced, &packedLength) == packedLength);
        std::vector<uint8_t> again(static_cast<size_t>(produced));
        int againLength = produced;
        Check(Decompress(packed.data(), again.data(), packedLength, &againLength) == produced);
        out.resize(static_cast<size_t>(produced));
        Check(again == out);
    }
    return 0;
}
