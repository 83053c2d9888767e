// Reads hostile bytes as font usage (38) and font reference (37) records in both record
// forms under several format versions; what reads is written and must read back equal.
#include <cstdint>
#include <memory>

#include "../../document/fuzz/fuzz_document.h"
#include "../../model/tests/test_document.h"
#include "font_objects.h"

namespace {
template <typename T>
void RoundTrip(const uint8_t* data, size_t size, BYTE version, BYTE mode) {
    FuzzDocument doc(version);
    BytesArchive ar(Bytes(data, data + size));
    T object;
    object.SetDocument(&doc);
    if (!object.Read(ar, mode)) {
        return;
    }
    CPDMemArchive out;
    if (!object.Write(out, mode)) {
        return;
    }
    out.Seek(kPDSeekBegin, 0);
    T reread;
    reread.SetDocument(&doc);
    FuzzCheck(reread.Read(out, mode) && reread.IsEqual(&object));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) {
        return 0;
    }
    static const BYTE kVersions[] = {6, 7, 13, 14};
    BYTE version = kVersions[data[0] % 4];
    BYTE mode = version < kPDLatestFormatVersion ? kPDModeEarly : kPDModeLatest;
    RoundTrip<CPDFontUsage>(data + 1, size - 1, version, mode);
    RoundTrip<CPDFontRef>(data + 1, size - 1, version, mode);
    return 0;
}
