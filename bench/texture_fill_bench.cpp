// Tiled texture fills over a 1,728 x 1,728 page: through GDI+ (fill kind 14), through
// the GDI picture tiler (kind 12) with ordinary and 1-px tiles, and a full-page GDI+
// gradient, each beside pixman filling the same page from the same repeating tile.
#include <windows.h>

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fill_engine.h"
#include "gdiplus_loader.h"

namespace {

// Measures how fast one page-sized 32-bit bitmap is repainted by different fill paths. The
// FillRegion benchmarks each describe a fill in a PDFillAttr, attach a picture or gradient stops,
// and pass it to Fill, which owns the page and the timed loop. The pixman baseline skips that path
// and composites straight into the bitmap's memory. All of them report pixels as items, so their
// rates compare directly, and the tile-based ones draw their colours from TilePixel.
constexpr int kPage = 1728;
constexpr int kTile = 64;

struct Page {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    uint32_t* bits = nullptr;
    Page() {
        BITMAPINFO bi{};
        // The negative height makes the rows top-down, so bits[0] is the top left pixel, matching
        // the row order pixman uses. At 32 bits a row is exactly kPage * 4 = 6,912 bytes, with no
        // padding.
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), kPage, -kPage, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        dc = CreateCompatibleDC(nullptr);
        void* p = nullptr;
        bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        old = SelectObject(dc, bitmap);
    }
    ~Page() {
        // The bitmap has to leave the DC before it is deleted, since GDI does not delete a bitmap
        // that is still selected.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

// Red rises with x and green with y in steps of 4, so a 64-pixel tile ends at 252 without
// wrapping. The pixel at (1, 2) is 0x040880.
uint32_t TilePixel(int x, int y) { return uint32_t((x * 4) & 0xFF) << 16 | uint32_t((y * 4) & 0xFF) << 8 | 0x80; }

// The tile as a bottom-up 24-bit packed DIB, and the same DIB as a BMP file.
std::vector<BYTE> PackedTile() {
    std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER));
    const BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), kTile, kTile, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::memcpy(dib.data(), &h, sizeof h);
    // Rows go in from the last to the first because a positive height means bottom-up. A row is 64
    // * 3 = 192 bytes, already a multiple of 4; a tile width that is not would need padding bytes
    // here.
    for (int y = kTile - 1; y >= 0; --y)
        for (int x = 0; x < kTile; ++x) {
            const uint32_t p = TilePixel(x, y);
            dib.push_back(BYTE(p));
            dib.push_back(BYTE(p >> 8));
            dib.push_back(BYTE(p >> 16));
        }
    return dib;
}

std::vector<BYTE> BmpTile() {
    const std::vector<BYTE> dib = PackedTile();
    std::vector<BYTE> file{'B', 'M'};
    // File size, reserved field and offset of the pixels, written below as little-endian bytes.
    // The DIB is 40 + 12,288 = 12,328 bytes, so the size is 12,342 and the pixels start at 54.
    const uint32_t fields[3] = {uint32_t(14 + dib.size()), 0, 14 + 40};
    for (uint32_t v : fields)
        for (int i = 0; i < 4; ++i) file.push_back(BYTE(v >> (8 * i)));
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

void SetPicture(PDFillAttr& fill, std::vector<BYTE> bytes, int format) {
    // picture.data points into this vector, so the block is stored beside it to keep the bytes
    // alive as long as the fill, or a copy of it, exists.
    auto block = std::make_shared<const std::vector<BYTE>>(std::move(bytes));
    fill.picture.format = format;
    fill.picture.size = uint32_t(block->size());
    fill.picture.data = block->data();
    fill.picture.block = block;
}

void Fill(benchmark::State& state, const PDFillAttr& fill) {
    Page page;
    HRGN region = CreateRectRgn(0, 0, kPage, kPage);
    for (auto _ : state) {
        if (!FillRegion(page.dc, region, 0, 0, kPage, kPage, 0, kPage / 2, kPage / 2, &fill, nullptr, 0, 0, 0))
            state.SkipWithError("the fill failed");
        // Index 1,492,992 is the first pixel of row 864, halfway down the page.
        benchmark::DoNotOptimize(page.bits[kPage * kPage / 2]);
    }
    DeleteObject(region);
    state.SetItemsProcessed(state.iterations() * int64_t(kPage) * kPage);
}

void BM_TextureFillGdiPlus(benchmark::State& state) {
    if (!LoadGdiPlus()) {
        state.SkipWithError("libgdiplus is not installed");
        return;
    }
    PDFillAttr fill;
    fill.slots[0] = 14;
    fill.slots[14] = 50u << 8 | 50u << 16;
    fill.slots[20] = 0;                        // tiled
    fill.slots[21] = 100u << 16 | 100u << 24;  // wrap tile, 100 %
    SetPicture(fill, BmpTile(), 0);
    Fill(state, fill);
}
BENCHMARK(BM_TextureFillGdiPlus)->Unit(benchmark::kMillisecond);

void BM_TextureFillGdiTiles(benchmark::State& state) {
    PDFillAttr fill;
    fill.slots[0] = 12;
    fill.slots[1] = 2;   // placed picture
    fill.slots[18] = 1;  // tiled
    // Tile sizes in 1/10000 of the page: 64 px, or 1 px for the second run.
    const uint32_t share = uint32_t(state.range(0) * 10000 / kPage);
    fill.slots[19] = fill.slots[20] = share;
    SetPicture(fill, PackedTile(), 0);
    Fill(state, fill);
}
BENCHMARK(BM_TextureFillGdiTiles)->Arg(kTile)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GradientFillGdiPlus(benchmark::State& state) {
    if (!LoadGdiPlus()) {
        state.SkipWithError("libgdiplus is not installed");
        return;
    }
    PDFillAttr fill;
    fill.slots[0] = 13;
    fill.slots[2] = 17;   // linear
    fill.slots[10] = 450;  // 45 degrees
    fill.stops = {{RGB(255, 0, 0), 0, 0}, {RGB(0, 255, 0), 0.25f, 40}, {RGB(0, 0, 255), 0, 100}};
    // The count is taken from the vector, so adding a stop above keeps both in step; here it is 3.
    fill.slots[15] = uint32_t(fill.stops.size());
    Fill(state, fill);
}
BENCHMARK(BM_GradientFillGdiPlus)->Unit(benchmark::kMillisecond);

// Baseline: pixman composites the page from the repeating tile.
void BM_TextureFillPixmanRepeat(benchmark::State& state) {
    Page page;
    std::vector<uint32_t> tile(size_t(kTile) * kTile);
    for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kTile; ++x) tile[size_t(y * kTile + x)] = TilePixel(x, y);
    // Pixman uses the caller's memory instead of copying it, so tile and page must outlive both
    // images. The stride is in bytes: 64 * 4 = 256.
    pixman_image_t* source = pixman_image_create_bits(PIXMAN_x8r8g8b8, kTile, kTile, tile.data(), kTile * 4);
    // Without the repeat, everything outside the first 64 x 64 pixels would be read as empty.
    pixman_image_set_repeat(source, PIXMAN_REPEAT_NORMAL);
    pixman_image_t* target = pixman_image_create_bits(PIXMAN_x8r8g8b8, kPage, kPage, page.bits, kPage * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0, 0, 0, kPage, kPage);
        benchmark::DoNotOptimize(page.bits[kPage * kPage / 2]);
    }
    pixman_image_unref(target);
    pixman_image_unref(source);
    state.SetItemsProcessed(state.iterations() * int64_t(kPage) * kPage);
}
BENCHMARK(BM_TextureFillPixmanRepeat)->Unit(benchmark::kMillisecond);

}  // namespace
