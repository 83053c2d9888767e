// Brush resolution and the per-pixel raster operations.
#include "paint.h"

#include "rop_span.h"

#include <algorithm>
#include <cstring>

namespace pd::gdi {
namespace {

// Rows of the six hatch styles, bit 7 = leftmost pixel.
constexpr uint8_t kHatches[6][8] = {
    {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},  // HS_HORIZONTAL
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // HS_VERTICAL
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // HS_FDIAGONAL
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // HS_BDIAGONAL
    {0x08, 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08},  // HS_CROSS
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // HS_DIAGCROSS
};

}  // namespace

Paint SolidPaint(uint32_t pixel) {
    Paint p;
    p.none = false;
    p.color = pixel & 0xFFFFFF;
    return p;
}

Paint BrushPaint(const Dc& dc, const Brush* brush) {
    Paint p;
    if (!brush || brush->style == BS_NULL)
        return p;
    p.none = false;
    p.org_x = dc.s.brush_org.x;
    p.org_y = dc.s.brush_org.y;
    if (brush->style == BS_SOLID) {
        p.color = PixelFromColor(brush->dc_brush ? dc.s.dc_brush_color : brush->color);
        return p;
    }
    p.solid = false;
    if (brush->style == BS_HATCHED) {
        const uint8_t* rows = kHatches[brush->hatch <= HS_DIAGCROSS ? brush->hatch : 0];
        p.width = p.height = 8;
        p.pixels.resize(64);
        uint32_t fg = PixelFromColor(brush->color), bg = PixelFromColor(dc.s.bk_color);
        bool transparent = dc.s.bk_mode == TRANSPARENT;
        if (transparent)
            p.skip.resize(64);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                bool on = (rows[y] >> (7 - x)) & 1;
                p.pixels[size_t(y) * 8 + x] = on ? fg : bg;
                if (transparent)
                    p.skip[size_t(y) * 8 + x] = !on;
            }
        return p;
    }
    const Bitmap* b = brush->pattern.get();
    if (!b || b->width <= 0 || b->height <= 0) {
        p.solid = true;
        return p;
    }
    p.width = b->width;
    p.height = b->height;
    p.pixels.resize(size_t(p.width) * p.height);
    // Monochrome patterns take the DC's text and background colours, as GDI does.
    bool mono = b->bpp == 1 && !b->dib;
    for (int y = 0; y < p.height; ++y) {
        if (mono) {
            for (int x = 0; x < p.width; ++x)
                p.pixels[size_t(y) * p.width + x] =
                    PixelFromColor(RawPixel(*b, x, y) ? dc.s.bk_color : dc.s.text_color);
        } else {
            ReadRow(*b, y, 0, p.width, p.pixels.data() + size_t(y) * p.width);
        }
    }
    return p;
}

Rop3::Rop3(uint8_t index) {
    int set = 0;
    for (int n = 0; n < 8; ++n)
        set += (index >> n) & 1;
    invert = set > 4;
    for (int n = 0; n < 8; ++n) {
        bool bit = (index >> n) & 1;
        if (bit == invert)
            continue;
        terms[count][0] = (n & 4) ? 0 : ~0u;
        terms[count][1] = (n & 2) ? 0 : ~0u;
        terms[count][2] = (n & 1) ? 0 : ~0u;
        ++count;
    }
    uses_pattern = ((index >> 4) & 0x0F) != (index & 0x0F);
    uses_source = ((index >> 2) & 0x33) != (index & 0x33);
    uses_dest = ((index >> 1) & 0x55) != (index & 0x55);
}

namespace {

// Scratch rows for mixing a paint into spans of up to `width` pixels through one binary code.
class Mixer {
public:
    Mixer(const Paint& paint, int rop2, int width)
        : paint_(paint), index_(Rop3IndexOfRop2(rop2)), pattern_(paint.solid ? 0 : size_t(width)),
          result_(size_t(width)), keep_(size_t(width)) {}
    // Mixes into row[x0, x0 + n) where keep(i) holds and the pattern does not skip.
    template <class Keep>
    void Mix(uint32_t* row, int y, int x0, int n, Keep keep) {
        const uint32_t* p = nullptr;
        if (!paint_.solid) {
            ExpandPatternRow(paint_, y, x0, n, pattern_.data());
            p = pattern_.data();
        }
        if (paint_.skip.empty()) {
            for (int i = 0; i < n; ++i)
                keep_[size_t(i)] = keep(i);
        } else {
            ExpandSkipRow(paint_, y, x0, n, keep_.data());
            for (int i = 0; i < n; ++i)
                keep_[size_t(i)] = !keep_[size_t(i)] && keep(i);
        }
        std::memcpy(result_.data(), row + x0, size_t(n) * 4);
        Rop3Span(index_, result_.data(), nullptr, p, paint_.color, n);
        SelectSpan(row + x0, result_.data(), keep_.data(), n);
    }
    // Mixes into every pixel of row[x0, x0 + n) that the pattern does not skip.
    void Mix(uint32_t* row, int y, int x0, int n) {
        if (!paint_.skip.empty()) {
            Mix(row, y, x0, n, [](int) { return true; });
            return;
        }
        const uint32_t* p = nullptr;
        if (!paint_.solid) {
            ExpandPatternRow(paint_, y, x0, n, pattern_.data());
            p = pattern_.data();
        }
        Rop3Span(index_, row + x0, nullptr, p, paint_.color, n);
    }

private:
    const Paint& paint_;
    uint8_t index_;
    std::vector<uint32_t> pattern_, result_;
    std::vector<uint8_t> keep_;
};

// The first x from `x` on (before x1) whose coverage differs from `covered`.
int CoverageRunEnd(const uint8_t* m, int x, int x1, bool covered) {
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    const uint64_t same = covered ? kHighBits : 0;
    for (; x + 8 <= x1; x += 8) {
        uint64_t word;
        std::memcpy(&word, m + x, sizeof word);
        if ((word & kHighBits) != same)
            break;
    }
    while (x < x1 && (m[x] >= 128) == covered)
        ++x;
    return x;
}

// The eight pixels under a mixed word of mask bytes, without a branch per pixel: a byte's
// top bit, widened to a lane of all ones or zeros, picks the colour or the old pixel.
void CopyCoveredWord(uint32_t* row, const uint8_t* m, uint32_t color) {
    typedef int8_t FourBytes __attribute__((vector_size(4)));
    typedef int32_t FourLanes __attribute__((vector_size(16)));
    const FourLanes paint = {int32_t(color), int32_t(color), int32_t(color), int32_t(color)};
    for (int half = 0; half < 8; half += 4) {
        FourBytes bytes;
        std::memcpy(&bytes, m + half, sizeof bytes);
        const FourLanes covered = __builtin_convertvector(bytes, FourLanes) >> 31;
        FourLanes pixels;
        std::memcpy(&pixels, row + half, sizeof pixels);
        pixels = (pixels & ~covered) | (paint & covered);
        std::memcpy(row + half, &pixels, sizeof pixels);
    }
}

// row[x] = color where m[x] >= 128, for x in [x0, x1). Eight mask bytes at a time: strokes
// leave most of their box bare and fills most of it covered, so whole words of either kind
// go without a test per pixel.
void CopyCovered(uint32_t* row, const uint8_t* m, int x0, int x1, uint32_t color) {
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    int x = x0;
    while (x + 8 <= x1) {
        uint64_t word;
        std::memcpy(&word, m + x, sizeof word);
        word &= kHighBits;
        if (word == 0) {
            // The bare inside of a stroke's box goes four words a step.
            x += 8;
            while (x + 32 <= x1) {
                uint64_t words[4];
                std::memcpy(words, m + x, sizeof words);
                if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) != 0)
                    break;
                x += 32;
            }
            continue;
        }
        if (word == kHighBits) {
            // A covered run of whole words is set in one call, in vector words.
            const int end = CoverageRunEnd(m, x + 8, x1, true);
            FillPixels(row + x, end - x, color);
            x = end;
            continue;
        }
        CopyCoveredWord(row + x, m + x, color);
        x += 8;
    }
    for (; x < x1; ++x)
        if (m[x] >= 128)
            row[x] = color;
}

}  // namespace

void PaintCoverage(Canvas& canvas, const Coverage& c, const Paint& paint, int rop2) {
    if (paint.none || c.Empty())
        return;
    RECT r{c.x0, c.y0, c.x0 + c.width, c.y0 + c.height};
    const bool copy = rop2 == R2_COPYPEN && paint.solid;
    Mixer mixer(paint, rop2, copy ? 0 : c.width);
    // Pixels [a, b) of row y, covered.
    const auto paint_run = [&](int y, int a, int b) {
        if (a >= b)
            return;
        uint32_t* row = canvas.Row(y);
        if (copy)
            FillPixels(row + a, b - a, paint.color);
        else
            mixer.Mix(row, y, a, b - a);
    };
    pixman_box32_t whole{r.left, r.top, r.right, r.bottom};
    if (c.by_spans && pixman_region32_contains_rectangle(const_cast<pixman_region32_t*>(canvas.Clip().get()),
                                                          &whole) == PIXMAN_REGION_IN) {
        // The clip holds the whole box (a page with no clip of its own): each span painted as
        // it stands, with no row index or clip to work through.
        for (const CoverageSpan& s : c.spans)
            if (s.y >= c.y0 && s.y < c.y0 + c.height)
                paint_run(s.y, std::max(s.x0, c.x0), std::min(s.x1, c.x0 + c.width));
        canvas.MarkDirty();
        return;
    }
    if (c.by_spans) {
        // Where each row's spans begin in the list.
        std::vector<uint32_t> rows(size_t(c.height) + 1, 0);
        for (const CoverageSpan& s : c.spans)
            ++rows[size_t(s.y - c.y0) + 1];
        for (size_t i = 1; i < rows.size(); ++i)
            rows[i] += rows[i - 1];
        ForEachSpan(canvas.Clip(), r, [&](int y, int x0, int x1) {
            const size_t at = size_t(y - c.y0);
            for (uint32_t i = rows[at]; i < rows[at + 1]; ++i)
                paint_run(y, std::max(c.spans[i].x0, x0), std::min(c.spans[i].x1, x1));
        });
        canvas.MarkDirty();
        return;
    }
    ForEachSpan(canvas.Clip(), r, [&](int y, int x0, int x1) {
        uint32_t* row = canvas.Row(y);
        const uint8_t* m = c.mask.data() + size_t(y - c.y0) * c.width - c.x0;
        if (copy) {
            CopyCovered(row, m, x0, x1, paint.color);
            return;
        }
        // Each run of covered pixels is mixed whole, with no per-pixel choice.
        for (int x = x0; x < x1;) {
            x = CoverageRunEnd(m, x, x1, false);
            const int start = x;
            x = CoverageRunEnd(m, x, x1, true);
            if (x > start)
                mixer.Mix(row, y, start, x - start);
        }
    });
    canvas.MarkDirty();
}

void PaintRegion(Canvas& canvas, const RegionData& region, const Paint& paint, int rop2) {
    if (paint.none)
        return;
    RegionData area = region;
    area.Intersect(canvas.Clip());
    int n = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(area.get(), &n);
    const bool copy = rop2 == R2_COPYPEN && paint.solid;
    const RECT box = area.Box();
    Mixer mixer(paint, rop2, copy ? 0 : std::max(0, int(box.right - box.left)));
    for (int i = 0; i < n; ++i)
        for (int y = boxes[i].y1; y < boxes[i].y2; ++y) {
            uint32_t* row = canvas.Row(y);
            // The box's next row, asked for while this one is painted.
            if (y + 1 < boxes[i].y2)
                PrefetchPixels(canvas.Row(y + 1) + boxes[i].x1, boxes[i].x2 - boxes[i].x1);
            if (copy) {
                FillPixels(row + boxes[i].x1, boxes[i].x2 - boxes[i].x1, paint.color);
                continue;
            }
            mixer.Mix(row, y, boxes[i].x1, boxes[i].x2 - boxes[i].x1);
        }
    canvas.MarkDirty();
}

}  // namespace pd::gdi
