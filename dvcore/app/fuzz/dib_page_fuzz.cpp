// Hostile bitmaps as pages: the first byte chooses whether a frame is given (its size from the
// next two bytes), the rest is a packed DIB whose header, colour counts and sizes all come
// from the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <windows.h>

#include "../document/document.h"
#include "dv_app.h"

namespace {

constexpr size_t kDibFuzzHead = 3;
constexpr LONG kDibFuzzFrameUnit = 200;

CDvApp& DibFuzzApp() {
    static CDvApp* s_app = [] {
        setenv("TMPDIR", "/tmp", 0);
        return new CDvApp();
    }();
    return *s_app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kDibFuzzHead || size > (1u << 20)) {
        return 0;
    }
    CDvApp& app = DibFuzzApp();
    CPDDocument document(&app);
    const RECT frame{0, 0, data[1] * kDibFuzzFrameUnit, data[2] * kDibFuzzFrameUnit};
    const RECT* given = (data[0] & 1) ? &frame : nullptr;
    const BYTE* dib = data + kDibFuzzHead;
    const DWORD length = static_cast<DWORD>(size - kDibFuzzHead);
    const bool placed = app.AddDibPage(&document, dib, length, given);
    // A page is only ever added for a bitmap that fits its block.
    if (document.GetPageCount() > 1 || (placed && document.GetPageCount() != 1)) {
        __builtin_trap();
    }
    return 0;
}
