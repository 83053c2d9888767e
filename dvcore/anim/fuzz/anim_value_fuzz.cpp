// Reads hostile bytes as a run of tagged animation values; each value read is written and
// must read back to the same type and payload.
#include <cstdint>
#include <cstring>

#include "../../model/tests/test_document.h"
#include "anim_value.h"
#include "archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BytesArchive ar(Bytes(data, data + size));
    for (int i = 0; i < 64 && PDRemainingBytes(ar) > 0; ++i) {
        AnimValue value;
        AnimValueRead(value, ar);
        CPDMemArchive out;
        AnimValueWrite(value, out);
        if (out.GetLength() != AnimValueStoredSize(value)) {
            __builtin_trap();
        }
        out.Seek(kPDSeekBegin, 0);
        AnimValue back;
        AnimValueRead(back, out);
        const int payload = AnimValueStoredSize(value) - 1;
        if (back.type != value.type || std::memcmp(back.payload, value.payload, payload) != 0) {
            __builtin_trap();
        }
        AnimValueToFloat(value);
        AnimValueToByte(value);
    }
    return 0;
}
