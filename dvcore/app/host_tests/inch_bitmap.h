// One inch of a page at 15 twips a pixel on white, for host tests that compare a page drawn by
// the viewer with a picture played straight into a bitmap.
#pragma once

#include <windows.h>

#include <vector>

#include "../document/page.h"

inline constexpr int kInchSide = 96;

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
