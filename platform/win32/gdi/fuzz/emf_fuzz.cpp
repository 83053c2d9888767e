// Fuzz target: enhanced-metafile bytes from outside, read and played into a small bitmap; the
// same bytes taken as a Windows metafile are checked, kept and given back.
#include "win32/gdi.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (HMETAFILE wmf = SetMetaFileBitsEx(static_cast<UINT>(size), data)) {
        const UINT kept = GetMetaFileBitsEx(wmf, 0, nullptr);
        if (kept != size)
            __builtin_trap();
        DeleteMetaFile(wmf);
    }
    HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(size), data);
    if (!emf)
        return 0;
    ENHMETAHEADER header;
    GetEnhMetaFileHeader(emf, sizeof header, &header);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(32, 32, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT rect{0, 0, 32, 32};
    PlayEnhMetaFile(dc, emf, &rect);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DeleteEnhMetaFile(emf);
    return 0;
}
