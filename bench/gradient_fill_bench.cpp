// Full-page fills at 1,728 pixels across, drawn with GDI lines by the fill engine,
// next to a plain loop writing the same colour ramp row by row and pixman's linear
// gradient over the same page; and a shape-sized fill painted in place beside its copy.
#include <windows.h>

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <vector>

#include "fill_engine.h"
#include "gradient_fills.h"
#include "hatch_fills.h"

namespace {

// Fills a page-sized bitmap through FillRegion with several fill descriptions, and sets two other
// ways of making the same vertical ramp beside it. Page owns the DC, the bitmap and a region
// covering it, Gradient builds the descriptions, and RunFill repeats one of them over the whole
// page. RunShapeFill does the same for a small ellipse, where the DC's mix chooses the route.
// Pixels are read back through the bitmap's own memory.
constexpr int kWidth = 1728, kHeight = 1296;
constexpr COLORREF kFirst = RGB(255, 0, 0), kSecond = RGB(0, 0, 255);

struct Page {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    uint32_t* bits = nullptr;
    HRGN region;
    Page() {
        BITMAPINFO bi{};
        // The negative height makes the bitmap top-down, so row y starts at bits + y * kWidth;
        // 32-bit rows need no padding.
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        dc = CreateCompatibleDC(nullptr);
        void* p = nullptr;
        bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        old = SelectObject(dc, bitmap);
        region = CreateRectRgn(0, 0, kWidth, kHeight);
    }
    ~Page() {
        DeleteObject(region);
        // The bitmap has to be deselected before its deletion, which also ends the life of bits.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    int Fill(const PDFillAttr& fill) {
        // The region and the frame both cover the whole page, with the centre at (864, 648).
        // Callers treat a zero result as failure.
        return FillRegion(dc, region, 0, 0, kWidth, kHeight, 0, kWidth / 2, kHeight / 2, &fill, nullptr, 0, 0, 0);
    }
};

// The slots depend on the kind: the plain gradient has its two colours in 6 and 9, the shaded one
// in 7 and 11. Transparency is stored for the shaded kind only and ignored for the plain one.
PDFillAttr Gradient(int kind, int style, float transparency = 0) {
    PDFillAttr fill;
    fill.slots[0] = uint32_t(kind);
    fill.slots[1] = 2;
    fill.slots[2] = uint32_t(style);
    fill.slots[3] = 1;
    if (kind == kFillKindGradient) {
        fill.slots[6] = kFirst;
        fill.slots[9] = kSecond;
    } else {
        fill.slots[7] = kFirst;
        fill.slots[11] = kSecond;
        fill.SetFloat(12, transparency);
        fill.slots[14] = fill.slots[15] = 50;
    }
    return fill;
}

void RunFill(benchmark::State& state, const PDFillAttr& fill) {
    Page page;
    for (auto _ : state) {
        if (!page.Fill(fill))
            state.SkipWithError("fill failed");
        // This is the first pixel of row 648; reading it keeps the drawn result in use.
        benchmark::DoNotOptimize(page.bits[kWidth * kHeight / 2]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void BM_GdiGradientHorizontal(benchmark::State& state) { RunFill(state, Gradient(kFillKindGradient, 1)); }
BENCHMARK(BM_GdiGradientHorizontal)->Unit(benchmark::kMillisecond);

// The same ramp written straight into the pixels: one entry per row, no lines.
void BM_PlainRampRows(benchmark::State& state) {
    Page page;
    const PDFillAttr fill = Gradient(kFillKindGradient, 1);
    for (auto _ : state) {
        // Built inside the loop so that the cost of the ramp is part of the figure.
        std::vector<BYTE> ramp(size_t(kWidth) * 3);
        std::vector<float> floats(static_cast<size_t>(kWidth));
        BuildGradientRamp(ramp.data(), floats.data(), kWidth, &fill);
        for (int y = 0; y < kHeight; ++y) {
            // The ramp has 1728 entries for 1296 rows, so rows are scaled onto it: row 648 takes
            // entry 864 and row 1295 entry 1726, still inside. Dividing before multiplying by 3
            // keeps the offset at the start of an entry.
            const BYTE* e = &ramp[size_t(y) * kWidth / kHeight * 3];
            // The entry's first byte goes to bits 16 to 23, where a 32-bit DIB pixel holds red.
            const uint32_t pixel = uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
            uint32_t* row = page.bits + size_t(y) * kWidth;
            for (int x = 0; x < kWidth; ++x)
                row[x] = pixel;
        }
        benchmark::DoNotOptimize(page.bits[kWidth * kHeight / 2]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_PlainRampRows)->Unit(benchmark::kMillisecond);

void BM_PixmanLinearGradient(benchmark::State& state) {
    Page page;
    // Pixman draws straight into the page's bitmap with a stride of 1728 * 4 = 6912 bytes, so the
    // image must be released before the page goes.
    pixman_image_t* target =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, page.bits, kWidth * int(sizeof(uint32_t)));
    // Both points have x = 0, so the colour changes only down the page, as in the row ramp.
    const pixman_point_fixed_t from{0, 0}, to{0, pixman_int_to_fixed(kHeight)};
    // Channels are 16 bits wide here; the stops are the same opaque red and blue as kFirst and
    // kSecond.
    const pixman_gradient_stop_t stops[2] = {{0, {0xFFFF, 0, 0, 0xFFFF}}, {pixman_fixed_1, {0, 0, 0xFFFF, 0xFFFF}}};
    pixman_image_t* gradient = pixman_image_create_linear_gradient(&from, &to, stops, 2);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, gradient, nullptr, target, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(page.bits[kWidth * kHeight / 2]);
    }
    pixman_image_unref(gradient);
    pixman_image_unref(target);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_PixmanLinearGradient)->Unit(benchmark::kMillisecond);

// A shape-sized gradient (an ellipse in a 220 x 170 frame) on the page, painted in place,
// beside the same fill through a black copy of its part copied back: the route a target
// takes when it is not painted in place, here forced by drawing with another mix.
constexpr int kShapeX = 600, kShapeY = 500, kShapeWidth = 220, kShapeHeight = 170;

void RunShapeFill(benchmark::State& state, int mix) {
    Page page;
    // Set once before the loop, and the only difference between the two shape benchmarks.
    SetROP2(page.dc, mix);
    HRGN shape = CreateEllipticRgn(kShapeX, kShapeY, kShapeX + kShapeWidth, kShapeY + kShapeHeight);
    const PDFillAttr fill = Gradient(kFillKindGradient, 1);
    for (auto _ : state) {
        // The frame is the ellipse's bounding box and the centre is (600 + 110, 500 + 85) = (710,
        // 585).
        if (!FillRegion(page.dc, shape, kShapeX, kShapeY, kShapeWidth, kShapeHeight, 0, kShapeX + kShapeWidth / 2,
                        kShapeY + kShapeHeight / 2, &fill, nullptr, 0, 0, 0))
            state.SkipWithError("fill failed");
        // Reads the ellipse's centre, a pixel that is certain to lie within the filled shape.
        benchmark::DoNotOptimize(page.bits[(kShapeY + kShapeHeight / 2) * kWidth + kShapeX + kShapeWidth / 2]);
    }
    DeleteObject(shape);
    // Counts the whole 220 x 170 frame, 37,400 pixels, although the ellipse covers less.
    state.SetItemsProcessed(int64_t(state.iterations()) * kShapeWidth * kShapeHeight);
}

void BM_GdiGradientShapeInPlace(benchmark::State& state) { RunShapeFill(state, R2_COPYPEN); }
BENCHMARK(BM_GdiGradientShapeInPlace)->Unit(benchmark::kMicrosecond);

// Any mix other than R2_COPYPEN would do to leave the in-place route; the fill description stays
// the same.
void BM_GdiGradientShapeThroughCopy(benchmark::State& state) { RunShapeFill(state, R2_XORPEN); }
BENCHMARK(BM_GdiGradientShapeThroughCopy)->Unit(benchmark::kMicrosecond);

void BM_GdiGradientFromCentre(benchmark::State& state) { RunFill(state, Gradient(kFillKindGradient, 7)); }
BENCHMARK(BM_GdiGradientFromCentre)->Unit(benchmark::kMillisecond);

void BM_GdiGradientHalfTransparent(benchmark::State& state) {
    // Uses the shaded kind because Gradient drops the transparency for the plain one.
    RunFill(state, Gradient(kFillKindShadedGradient, 1, 0.5f));
}
BENCHMARK(BM_GdiGradientHalfTransparent)->Unit(benchmark::kMillisecond);

void BM_GdiCircleShade(benchmark::State& state) { RunFill(state, Gradient(kFillKindShadedGradient, 19)); }
BENCHMARK(BM_GdiCircleShade)->Unit(benchmark::kMillisecond);

void BM_GdiCrossHatch(benchmark::State& state) {
    // Built by hand because a hatch uses the slots differently: slot 3 holds a colour here, while
    // Gradient puts 1 there.
    PDFillAttr fill;
    fill.slots[0] = uint32_t(kFillKindHatch);
    fill.slots[1] = 3;
    fill.slots[4] = 1;
    fill.slots[3] = RGB(255, 255, 255);
    fill.slots[5] = 8;
    fill.slots[6] = 300;
    RunFill(state, fill);
}
BENCHMARK(BM_GdiCrossHatch)->Unit(benchmark::kMillisecond);

}  // namespace
