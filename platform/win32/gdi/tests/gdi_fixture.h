// Test helpers: memory DCs over DIB sections whose pixels the tests read directly.
#pragma once

#include "surface_dc.h"
#include "win32/gdi.h"
#include "win32/gdi_metafile.h"
#include "win32/kernel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Canvas pixels as 0xRRGGBB.
inline constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0, kRed = 0xFF0000, kGreen = 0x00FF00,
                          kBlue = 0x0000FF;

// Owns a memory DC and a DIB section selected into it for the canvas's lifetime. Drawing goes
// through the DC while tests read and write the same pixels through bits. Coordinates count from
// the top row whichever way the rows are stored.
struct DibCanvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    void* bits = nullptr;
    int width = 0, height = 0, bpp = 32;
    bool top_down = true;

    DibCanvas(int w, int h, int bits_per_pixel = 32, bool top_down_rows = true, const std::vector<RGBQUAD>& colors = {})
        : width(w), height(h), bpp(bits_per_pixel), top_down(top_down_rows) {
        // Room for the header and 256 colours, the most that the colors argument may hold.
        std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
        auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
        bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi->bmiHeader.biWidth = w;
        // A negative height makes the DIB store its top row first.
        bi->bmiHeader.biHeight = top_down ? -h : h;
        bi->bmiHeader.biPlanes = 1;
        bi->bmiHeader.biBitCount = static_cast<WORD>(bpp);
        bi->bmiHeader.biClrUsed = static_cast<DWORD>(colors.size());
        for (size_t i = 0; i < colors.size(); ++i)
            bi->bmiColors[i] = colors[i];
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, bitmap);
    }
    // The old bitmap is selected back first, so that the canvas's own is free to be deleted.
    ~DibCanvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // DIB rows are padded to 32 bits: 5 pixels at 24 bpp are 120 bits, which round up to 16 bytes.
    int Stride() const { return ((width * bpp + 31) / 32) * 4; }
    // In a bottom-up canvas of height 4, row 0 is the last one stored, at index 3.
    uint8_t* RowBytes(int y) {
        return static_cast<uint8_t*>(bits) + size_t(top_down ? y : height - 1 - y) * Stride();
    }
    // 32-bpp pixel as 0x00RRGGBB.
    uint32_t& At(int x, int y) { return reinterpret_cast<uint32_t*>(RowBytes(y))[x]; }
    uint32_t Rgb(int x, int y) { return At(x, y) & 0xFFFFFF; }
    void Fill(uint32_t pixel) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                At(x, y) = pixel;
    }
    void Save(const std::string& name) {
        std::string dir = ::testing::TempDir();
        PdSaveBitmapPng(bitmap, (dir + "/" + name + ".png").c_str());
    }
};

inline HGDIOBJ Keep(HDC dc, HGDIOBJ object) { return SelectObject(dc, object); }

// The records of a metafile: type and the 32-bit fields after its type and size.
struct EmfRecord {
    uint32_t type;
    std::vector<uint32_t> fields;
};

inline std::vector<EmfRecord> EmfRecords(HENHMETAFILE emf) {
    std::vector<BYTE> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, UINT(bytes.size()), bytes.data());
    std::vector<EmfRecord> out;
    for (size_t pos = 0; pos + 8 <= bytes.size();) {
        uint32_t type, size;
        std::memcpy(&type, &bytes[pos], 4);
        std::memcpy(&size, &bytes[pos + 4], 4);
        // A size below the 8-byte header would stop the walk from advancing, and one past the end
        // would read outside the buffer; the records gathered so far are returned.
        if (size < 8 || pos + size > bytes.size())
            break;
        EmfRecord r{type, std::vector<uint32_t>((size - 8) / 4)};
        std::memcpy(r.fields.data(), &bytes[pos + 8], r.fields.size() * 4);
        out.push_back(std::move(r));
        pos += size;
    }
    return out;
}

inline int CountRecords(HENHMETAFILE emf, uint32_t type) {
    int n = 0;
    for (const EmfRecord& r : EmfRecords(emf))
        n += r.type == type;
    return n;
}
