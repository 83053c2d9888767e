// Transparent colour fills.
#include "masked_fill.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "device_units.h"
#include "direct_pixels.h"
#include "geometry_rounding.h"
#include "image24.h"
#include "outline_stroking.h"
#include "pattern_bitmaps.h"
#include "point_list.h"

using geometry::RoundToLong;

namespace {

constexpr int kBlendOne = 1024;
constexpr DWORD kKeepWhereSetCopyElsewhere = 0xCCAA0029;

struct Area {
    int width = 0, height = 0;
    size_t stride = 0;
    std::vector<BYTE> bits;  // 24-bit rows, bottom row first
    BITMAPINFO info{};
};

// The area of dc read into a 24-bit bitmap; false when any step fails.
bool ReadArea(HDC dc, int x, int y, int width, int height, Area& area) {
    if (width <= 0 || height <= 0)
        return false;
    area.width = width;
    area.height = height;
    area.stride = size_t((width * 24 + 31) / 32) * 4;
    area.bits.assign(area.stride * size_t(height), 0);
    area.info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    HDC memory = CreateCompatibleDC(dc);
    if (!memory)
        return false;
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    bool ok = false;
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, dc, x, y, SRCCOPY);
        SelectObject(memory, old);
        ok = GetDIBits(memory, bitmap, 0, UINT(height), area.bits.data(), &area.info, DIB_RGB_COLORS) == height;
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    return ok;
}

int WriteArea(HDC dc, HRGN region, int x, int y, const Area& area) {
    if (SelectClipRgn(dc, region) == ERROR)
        return 0;
    StretchDIBits(dc, x, y, area.width, area.height, 0, 0, area.width, area.height, area.bits.data(), &area.info,
                  DIB_RGB_COLORS, SRCCOPY);
    SelectClipRgn(dc, nullptr);
    return 1;
}

void Paint(Area& area, int column, int row, COLORREF colour) {
    BYTE* p = area.bits.data() + size_t(row) * area.stride + size_t(column) * 3;
    p[0] = GetBValue(colour);
    p[1] = GetGValue(colour);
    p[2] = GetRValue(colour);
}

#if defined(__SSE2__)
// n pixels blended towards colour by f/1024 (0 <= f <= 1024), four a step. The weighing
// (c * f + v * (1024 - f)) >> 10 of each channel is v + ((c - v) * f >> 10), whose product
// fits the high half of a 16-bit multiply once c - v is moved up six bits; the fourth
// byte comes out zero.
void BlendPixelRun(uint32_t* p, int n, COLORREF colour, int f) {
    const __m128i toward = _mm_set_epi16(0, GetRValue(colour), GetGValue(colour), GetBValue(colour), 0,
                                         GetRValue(colour), GetGValue(colour), GetBValue(colour));
    const __m128i weight = _mm_set1_epi16(static_cast<short>(f));
    const __m128i colours = _mm_set1_epi32(0x00FFFFFF);
    const __m128i zero = _mm_setzero_si128();
    const auto blend = [&](__m128i v) {
        const __m128i moved = _mm_slli_epi16(_mm_sub_epi16(toward, v), 6);
        return _mm_add_epi16(v, _mm_mulhi_epi16(moved, weight));
    };
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i low = blend(_mm_unpacklo_epi8(four, zero)), high = blend(_mm_unpackhi_epi8(four, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_and_si128(_mm_packus_epi16(low, high), colours));
    }
    for (; i < n; ++i) {
        const __m128i one = _mm_cvtsi32_si128(static_cast<int>(p[i]));
        const __m128i mixed = blend(_mm_unpacklo_epi8(one, zero));
        p[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(mixed, zero))) & 0x00FFFFFF;
    }
}
#endif

// A transparency outside 0 (opaque) to 1 (invisible), as a damaged fill record can hold, is
// taken at its nearer end; so is one that is not a number.
float TransparencyInRange(float transparency) {
    if (!(transparency > 0))
        return 0;
    return transparency < 1 ? transparency : 1;
}

// The blend of BlendRegionPixels written in place into a DIB section: each pixel of the
// region within the area once, by the same weights, its fourth byte cleared as the copy
// back through a 24-bit picture clears it. -1 when the context is not one to write into.
int BlendPixelsInPlace(HDC dc, HRGN region, int x, int y, int width, int height, COLORREF colour, float transparency) {
    DirectPixels pixels;
    if (width <= 0 || height <= 0 || !LockDirectPixels(dc, pixels))
        return -1;
    const int64_t left = int64_t{x} + pixels.shift.x, top = int64_t{y} + pixels.shift.y;
    const RECT area{LONG(std::clamp<int64_t>(left, 0, pixels.width)), LONG(std::clamp<int64_t>(top, 0, pixels.height)),
                    LONG(std::clamp<int64_t>(left + width, 0, pixels.width)),
                    LONG(std::clamp<int64_t>(top + height, 0, pixels.height))};
    std::vector<RECT> spans;
    if (!ClipRectangles(region, area, spans))
        return -1;
    const int e = RoundToLong(transparency * kBlendOne), f = kBlendOne - e;
#if defined(__SSE2__)
    for (const RECT& r : spans)
        for (int row = r.top; row < r.bottom; ++row) {
            // The next row's run, asked for while this one blends.
            if (row + 1 < r.bottom)
                pd::gdi::PrefetchPixels(pixels.Row(row + 1) + r.left, r.right - r.left);
            BlendPixelRun(pixels.Row(row) + r.left, r.right - r.left, colour, f);
        }
#else
    // Each channel's result depends on its old value only: one table per channel.
    uint32_t blue[256], green[256], red[256];
    for (int v = 0; v < 256; ++v) {
        blue[v] = uint32_t(BYTE((GetBValue(colour) * f + v * e) >> 10));
        green[v] = uint32_t(BYTE((GetGValue(colour) * f + v * e) >> 10)) << 8;
        red[v] = uint32_t(BYTE((GetRValue(colour) * f + v * e) >> 10)) << 16;
    }
    for (const RECT& r : spans)
        for (int row = r.top; row < r.bottom; ++row) {
            uint32_t* p = pixels.Row(row);
            for (int column = r.left; column < r.right; ++column) {
                const uint32_t v = p[column];
                p[column] = blue[v & 0xFF] | green[(v >> 8) & 0xFF] | red[(v >> 16) & 0xFF];
            }
        }
#endif
    SelectClipRgn(dc, nullptr);
    return 1;
}

}  // namespace

int DrawMaskedFill(HDC dc, HRGN region, int x, int y, int width, int height, COLORREF colour, float transparency,
                   BYTE method) {
    const DevicePixelScope pixels(dc, x, y, width, height);
    int result = 0;
    switch (method) {
    case kMaskedFillAuto:
        // The old Windows family (95, 98, ME) has no masked transfer: it takes the dither.
        result = IsNtFamily() ? BlendRegionMaskBlt(dc, region, x, y, width, height, colour, transparency)
                              : BlendRegionDithered(dc, region, x, y, width, height, colour, transparency);
        break;
    case kMaskedFillDithered: result = BlendRegionDithered(dc, region, x, y, width, height, colour, transparency); break;
    case kMaskedFillBlended: result = BlendRegionPixels(dc, region, x, y, width, height, colour, transparency); break;
    case kMaskedFillMaskBlt: result = BlendRegionMaskBlt(dc, region, x, y, width, height, colour, transparency); break;
    default: break;
    }
    return result;
}

int BlendRegionPixels(HDC dc, HRGN region, int x, int y, int width, int height, COLORREF colour, float transparency) {
    transparency = TransparencyInRange(transparency);
    if (const int done = BlendPixelsInPlace(dc, region, x, y, width, height, colour, transparency); done >= 0)
        return done;
    Area area;
    if (!ReadArea(dc, x, y, width, height, area))
        return 0;
    const int e = RoundToLong(transparency * kBlendOne), f = kBlendOne - e;
    // The colour's share of each channel, weighed once.
    const int blue = GetBValue(colour) * f, green = GetGValue(colour) * f, red = GetRValue(colour) * f;
    for (int row = 0; row < height; ++row) {
        BYTE* p = area.bits.data() + size_t(row) * area.stride;
        for (int column = 0; column < width; ++column, p += 3) {
            p[0] = BYTE((blue + p[0] * e) >> 10);
            p[1] = BYTE((green + p[1] * e) >> 10);
            p[2] = BYTE((red + p[2] * e) >> 10);
        }
    }
    return WriteArea(dc, region, x, y, area);
}

int BlendRegionDithered(HDC dc, HRGN region, int x, int y, int width, int height, COLORREF colour,
                        float transparency) {
    const BYTE level = BYTE(RoundToLong(TransparencyInRange(transparency) * kCoverageLevels));
    if (level == 0)
        return 1;
    Area area;
    if (!ReadArea(dc, x, y, width, height, area))
        return 0;
    if (level == kCoverageLevels / 2) {
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                if ((column + row) % 2 == 1)
                    Paint(area, column, row, colour);
    } else {
        // The coverage pattern repeated from the area's top-left corner; its white
        // pixels take the colour.
        geometry::HeapArray<BYTE> pattern(CreateCoverageDib(level));
        if (!pattern)
            return 0;
        const BYTE* patternRows = pattern.get() + kPackedPatternBytes - 32;
        for (int row = 0; row < height; ++row) {
            const int fromTop = height - 1 - row;
            const BYTE bits = patternRows[(7 - fromTop % 8) * 4];
            for (int column = 0; column < width; ++column)
                if ((bits >> (7 - column % 8)) & 1)
                    Paint(area, column, row, colour);
        }
    }
    return WriteArea(dc, region, x, y, area);
}

int BlendRegionMaskBlt(HDC dc, HRGN region, int x, int y, int width, int height, COLORREF colour, float transparency) {
    if (width <= 0 || height <= 0)
        return 0;
    const int level = kCoverageLevels - geometry::TruncateToLong(TransparencyInRange(transparency) * kCoverageLevels);
    geometry::HeapArray<BYTE> pattern(CreateCoverageDib(level));
    if (!pattern)
        return 0;
    HDC memory = CreateCompatibleDC(dc);
    HDC maskDc = CreateCompatibleDC(dc);
    HBITMAP source = CreateCompatibleBitmap(dc, width, height);
    HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
    HBRUSH solid = CreateSolidBrush(colour);
    HBRUSH patternBrush = CreateDIBPatternBrushPt(pattern.get(), DIB_RGB_COLORS);
    int result = 0;
    if (memory && maskDc && source && mask && solid && patternBrush) {
        const RECT all{0, 0, width, height};
        HGDIOBJ oldSource = SelectObject(memory, source);
        FillRect(memory, &all, solid);
        HGDIOBJ oldMask = SelectObject(maskDc, mask);
        SetTextColor(maskDc, RGB(255, 255, 255));
        SetBkColor(maskDc, RGB(255, 255, 255));
        FillRect(maskDc, &all, patternBrush);
        SelectObject(maskDc, oldMask);
        if (SelectClipRgn(dc, region) != ERROR) {
            MaskBlt(dc, x, y, width, height, memory, 0, 0, mask, 0, 0, kKeepWhereSetCopyElsewhere);
            SelectClipRgn(dc, nullptr);
            result = 1;
        }
        SelectObject(memory, oldSource);
    }
    for (HGDIOBJ object : {HGDIOBJ(patternBrush), HGDIOBJ(solid), HGDIOBJ(mask), HGDIOBJ(source)})
        if (object)
            DeleteObject(object);
    if (maskDc)
        DeleteDC(maskDc);
    if (memory)
        DeleteDC(memory);
    return result;
}
