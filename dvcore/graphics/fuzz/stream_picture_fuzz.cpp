// Pictures from COM streams (embedded in documents) through the graphics-library bridge:
// the stream reads in pieces, may refuse to seek and may fail part way.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gdiplus_binding.h"

namespace {

constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005);

// A COM stream over the input, laid out as the interface is.
struct FuzzStream {
    virtual HRESULT QueryInterface(const GUID*, void**) { return kFail; }
    virtual ULONG AddRef() { return 1; }
    virtual ULONG Release() { return 1; }
    virtual HRESULT Read(void* out, ULONG size, ULONG* got) {
        if (failAfter && at >= failAfter)
            return kFail;
        const size_t n = std::min<size_t>({size, piece, length - at});
        if (n > 0)
            std::memcpy(out, bytes + at, n);
        at += n;
        *got = static_cast<ULONG>(n);
        return 0;
    }
    virtual HRESULT Write(const void*, ULONG, ULONG*) { return kFail; }
    virtual HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* position) {
        if (!seekable || origin != 0 || move < 0 || static_cast<size_t>(move) > length)
            return kFail;
        at = static_cast<size_t>(move);
        if (position)
            *position = at;
        return 0;
    }

    const uint8_t* bytes = nullptr;
    size_t length = 0;
    size_t at = 0;
    size_t piece = 1;
    size_t failAfter = 0;
    bool seekable = true;
};

}  // namespace

// The system's graphics library (and the font library it starts) loses small blocks of
// its own; what this target looks for is ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libgdiplus.so\nleak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    FuzzStream stream;
    const uint8_t control = data[0];
    stream.bytes = data + 1;
    stream.length = size - 1;
    stream.piece = (control & 0x80) ? 1 + (control & 0x3F) : 64 * 1024;
    stream.seekable = (control & 0x40) == 0;
    stream.failAfter = (control & 0x3F) == 0x3F ? stream.length / 2 : 0;
    GpBitmap* bitmap = nullptr;
    if (GdipCreateBitmapFromStream(reinterpret_cast<IStream*>(&stream), &bitmap) == Gdiplus::Ok && bitmap) {
        UINT width = 0;
        GdipGetImageWidth(bitmap, &width);
        ARGB colour = 0;
        GdipBitmapGetPixel(bitmap, 0, 0, &colour);
        GdipDisposeImage(bitmap);
    }
    return 0;
}
