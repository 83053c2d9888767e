// One inch of a page at 15 twips a pixel on white and a figure to fill it, for host tests that
// compare a page drawn by the viewer with a picture played straight into a bitmap.
#pragma once

#include <windows.h>

#include <vector>

#include "../../import/tests/emf_test_support.h"
#include "../document/page.h"

inline constexpr int kInchSide = 96;

// A red four-cornered figure in a blue outline on a one-inch frame.
inline std::vector<BYTE> RedFigureEmf(RECT frame = {0, 0, 2540, 2540}) {
    return TestEmf(frame)
        .Rec(EMR_CREATEBRUSHINDIRECT, {1, BS_SOLID, 0x000000FF, 0})
        .Rec(EMR_SELECTOBJECT, {1})
        .Rec(EMR_CREATEPEN, {2, PS_SOLID, 1, 0, 0x00FF0000})
        .Rec(EMR_SELECTOBJECT, {2})
        .Rec(EMR_POLYGON16, {10, 12, 60, 40, 4, 10 | (12u << 16), 50 | (12u << 16), 60 | (40u << 16), 10 | (40u << 16)})
        .Finish();
}

// A white 32-bit bitmap of the inch, selected into a memory DC of its own.
struct InchBitmap {
    InchBitmap() {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateBitmap(kInchSide, kInchSide, 1, 32, nullptr);
        old = SelectObject(dc, bitmap);
        PatBlt(dc, 0, 0, kInchSide, kInchSide, WHITENESS);
    }
    ~InchBitmap() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    InchBitmap(const InchBitmap&) = delete;
    InchBitmap& operator=(const InchBitmap&) = delete;

    // Every pixel, row by row, without the top byte.
    std::vector<COLORREF> Pixels() const {
        std::vector<COLORREF> all;
        for (int y = 0; y < kInchSide; ++y) {
            for (int x = 0; x < kInchSide; ++x) {
                all.push_back(GetPixel(dc, x, y) & 0xFFFFFF);
            }
        }
        return all;
    }
    // The page drawn whole at 15 twips a pixel.
    void DrawPage(CPDPage* page) {
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, 15, 15, nullptr);
        SetViewportExtEx(dc, 1, 1, nullptr);
        page->DrawWhole(&dc);
        SetMapMode(dc, MM_TEXT);
    }
    // The metafile's bytes played over the whole inch.
    void PlayMetafile(const std::vector<BYTE>& emf) {
        HENHMETAFILE meta = SetEnhMetaFileBits(static_cast<UINT>(emf.size()), emf.data());
        const RECT frame{0, 0, kInchSide, kInchSide};
        PlayEnhMetaFile(dc, meta, &frame);
        DeleteEnhMetaFile(meta);
    }

    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
};
