// The 16 binary and 256 ternary raster operations against their boolean definitions.
#include "gdi_fixture.h"
#include "rop_span.h"

#include <random>

namespace {

// Pattern, source and destination bytes that walk all eight combinations across a byte:
// the result byte of a ternary operation is then its own index.
constexpr uint32_t kPattern = 0xF0F00F, kSource = 0xCCCC33, kDest = 0xAAAA55;

// Works out the result one bit at a time: the pattern, source and destination bits form a number n
// = 4P + 2S + D from 0 to 7, and bit n of the index is the answer. For index 0xCC at bit 0 of the
// constants above, all three bits are 1, so n = 7 and bit 7 of 0xCC gives 1, the source's bit.
// Only 24 bits are computed, so the fourth byte of the expected pixel is zero.
uint32_t ExpectedRop3(uint8_t index, uint32_t p, uint32_t s, uint32_t d) {
    uint32_t out = 0;
    for (int bit = 0; bit < 24; ++bit) {
        int n = (((p >> bit) & 1) << 2) | (((s >> bit) & 1) << 1) | ((d >> bit) & 1);
        out |= uint32_t((index >> n) & 1) << bit;
    }
    return out;
}

// The same lookup with two operands, n = 2P + D. Mix codes start at 1, so the truth table is code
// - 1: R2_COPYPEN is 13, and 12 is binary 1100, set for n = 2 and 3, exactly where the pen bit is
// 1.
uint32_t ExpectedRop2(int code, uint32_t p, uint32_t d) {
    uint32_t out = 0;
    for (int bit = 0; bit < 24; ++bit) {
        int n = (((p >> bit) & 1) << 1) | ((d >> bit) & 1);
        out |= uint32_t(((code - 1) >> n) & 1) << bit;
    }
    return out;
}

// Canvas pixels hold red in bits 16 to 23 while a COLORREF holds it in the lowest byte, so red and
// blue change places: 0xF0F00F becomes 0x0FF0F0.
COLORREF Color(uint32_t pixel) { return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF); }

TEST(RasterOps, EveryTernaryCodeFollowsItsDefinition) {
    DibCanvas dst(4, 1), src(4, 1);
    src.Fill(kSource);
    HBRUSH brush = CreateSolidBrush(Color(kPattern));
    HGDIOBJ old = SelectObject(dst.dc, brush);
    for (int index = 0; index < 256; ++index) {
        dst.Fill(kDest);
        // The index sits in bits 16 to 23 of the operation code. The low word is left zero, unlike
        // in the named codes, so the blit has to work from the index alone.
        ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, DWORD(index) << 16));
        EXPECT_EQ(dst.Rgb(2, 0), ExpectedRop3(uint8_t(index), kPattern, kSource, kDest)) << "index " << index;
    }
    // Checks the reference function itself: index 0xCC must give back the source unchanged.
    EXPECT_EQ(ExpectedRop3(0xCC, kPattern, kSource, kDest), kSource);
    // The old brush goes back into the DC first, because a brush should not be deleted while it is
    // selected.
    SelectObject(dst.dc, old);
    DeleteObject(brush);
}

// Passes the named codes whole, low words included, and spells out each result as a boolean
// expression, so this check does not lean on ExpectedRop3. The inverted cases are masked to 24
// bits because ~ also sets the fourth byte.
TEST(RasterOps, NamedTernaryCodesMatchTheirMeaning) {
    struct Case {
        DWORD rop;
        uint32_t expected;
    } cases[] = {
        {SRCCOPY, kSource},           {SRCPAINT, kSource | kDest},  {SRCAND, kSource & kDest},
        {SRCINVERT, kSource ^ kDest}, {PATCOPY, kPattern},           {PATINVERT, kPattern ^ kDest},
        {DSTINVERT, ~kDest & 0xFFFFFF}, {BLACKNESS, 0},              {WHITENESS, 0xFFFFFF},
        {NOTSRCCOPY, ~kSource & 0xFFFFFF}, {MERGECOPY, kSource & kPattern},
    };
    DibCanvas dst(2, 2), src(2, 2);
    src.Fill(kSource);
    HBRUSH brush = CreateSolidBrush(Color(kPattern));
    HGDIOBJ old = SelectObject(dst.dc, brush);
    for (const Case& c : cases) {
        dst.Fill(kDest);
        ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, c.rop));
        EXPECT_EQ(dst.Rgb(1, 1), c.expected) << std::hex << c.rop;
    }
    SelectObject(dst.dc, old);
    DeleteObject(brush);
}

TEST(RasterOps, EveryMixModeFollowsItsDefinition) {
    DibCanvas dst(8, 3);
    HPEN pen = CreatePen(PS_SOLID, 1, Color(kPattern));
    HGDIOBJ old = SelectObject(dst.dc, pen);
    // The mix codes are consecutive from R2_BLACK, 1, to R2_WHITE, 16, so the loop meets all of
    // them.
    for (int code = R2_BLACK; code <= R2_WHITE; ++code) {
        dst.Fill(kDest);
        SetROP2(dst.dc, code);
        MoveToEx(dst.dc, 0, 1, nullptr);
        // LineTo leaves out its end point, so a line to x = 8 covers columns 0 to 7 of row 1. Row
        // 0 is checked as well, to show that the line stays one pixel thick.
        LineTo(dst.dc, 8, 1);
        EXPECT_EQ(dst.Rgb(4, 1), ExpectedRop2(code, kPattern, kDest)) << "mix " << code;
        EXPECT_EQ(dst.Rgb(4, 0), kDest) << "mix " << code;
    }
    SelectObject(dst.dc, old);
    DeleteObject(pen);
}

// The codes with loops of their own; each must agree with the product-term loop.
constexpr uint8_t kSpecialised[] = {0x00, 0x11, 0x33, 0x44, 0x55, 0x5A, 0x66, 0x88, 0xA0,
                                    0xB8, 0xBB, 0xC0, 0xCC, 0xEE, 0xF0, 0xFA, 0xFB, 0xFF};

// Draws from the caller's generator, so successive calls give different rows, while the fixed seed
// in each test makes a failure repeatable.
std::vector<uint32_t> Random(std::mt19937& rng, size_t n) {
    std::vector<uint32_t> v(n);
    for (uint32_t& x : v)
        x = rng();  // the top byte too: results must still clear it
    return v;
}

TEST(RasterOps, SpanLoopsAgreeWithTheGeneralLoop) {
    std::mt19937 rng(17);
    for (uint8_t index : kSpecialised) {
        const pd::gdi::Rop3 op(index);
        // Lengths just below, at and above multiples of eight exercise loops that take several
        // pixels a step, together with the leftover pixels at their end.
        for (int n : {1, 2, 3, 7, 8, 9, 15, 17, 31, 33, 64, 101}) {
            for (int form = 0; form < 4; ++form) {
                // Bit 0 of form hands over a row of pattern pixels; without it p is null and the
                // single color serves as the pattern. Bit 1 hands over a source row. Form 3
                // therefore has both rows and form 0 neither.
                const bool flat_pattern = form & 1, with_source = form & 2;
                // Codes that read the source are run here only in the forms that supply one.
                if (op.uses_source && !with_source)
                    continue;
                auto dst = Random(rng, size_t(n)), src = Random(rng, size_t(n)), pat = Random(rng, size_t(n));
                const uint32_t color = rng();
                // The destination is an operand as well as the result, so both loops must start
                // from identical copies.
                auto want = dst;
                const uint32_t* s = with_source ? src.data() : nullptr;
                const uint32_t* p = flat_pattern ? pat.data() : nullptr;
                pd::gdi::Rop3SpanGeneral(op, want.data(), s, p, color, n);
                // The return value tells whether the code has a loop of its own, so it must be
                // true for each entry of kSpecialised.
                ASSERT_TRUE(pd::gdi::Rop3SpanFast(index, dst.data(), s, p, color, n)) << std::hex << int(index);
                EXPECT_EQ(dst, want) << "rop " << std::hex << int(index) << std::dec << " n " << n << " form " << form;
            }
        }
    }
    // Code 0x96, the XOR of all three operands, has no loop of its own: the call must return false
    // and leave the pixels at 5, so the general loop can still be run on them.
    std::vector<uint32_t> d(3, 5);
    EXPECT_FALSE(pd::gdi::Rop3SpanFast(0x96, d.data(), d.data(), nullptr, 0, 3));
    EXPECT_EQ(d, std::vector<uint32_t>(3, 5));
}

TEST(RasterOps, PatternRowsLaidOutFromAnyPhase) {
    std::mt19937 rng(3);
    pd::gdi::Paint paint;
    paint.none = paint.solid = false;
    // The tiles include a single pixel and widths that do not divide eight. With spans of 1 to 70
    // pixels, a row may end inside the first tile or repeat it many times; 70 pixels of the
    // 13-wide tile are five whole tiles and five pixels more.
    for (auto [w, h] : {std::pair{1, 1}, {8, 8}, {5, 3}, {13, 2}}) {
        paint.width = w;
        paint.height = h;
        paint.pixels = Random(rng, size_t(w) * h);
        // Origins that are negative or far larger than the tile, with starts left of zero, make
        // the phase wrap in both directions.
        for (auto [ox, oy] : {std::pair{0, 0}, {3, -2}, {-7, 11}, {100, 100}})
            for (int x0 : {-9, 0, 4, 37})
                for (int n : {1, 2, 5, 8, 29, 70}) {
                    paint.org_x = ox;
                    paint.org_y = oy;
                    // One element more than the span acts as a guard, so that a loop storing whole
                    // blocks past n is noticed.
                    std::vector<uint32_t> row(size_t(n) + 1, 0xDEADBEEF);
                    pd::gdi::ExpandPatternRow(paint, -5, x0, n, row.data());
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ(row[size_t(i)], paint.At(x0 + i, -5)) << w << "x" << h << " x0 " << x0 << " i " << i;
                    EXPECT_EQ(row[size_t(n)], 0xDEADBEEFu);  // nothing past the span
                }
    }
}

// Through BitBlt: an odd pattern with a moved origin, an offset source and a clip that cuts
// the blit into spans of odd widths; the pattern's pixels with fourth bytes and without
// (a pattern copy then lays the pattern straight into the target).
TEST(RasterOps, SpecialisedBlitsFollowTheDefinitionUnderClipAndPattern) {
    for (const uint32_t pattern_bits : {0xFFFFFFFFu, 0x00FFFFFFu}) {
        SCOPED_TRACE(pattern_bits);
        std::mt19937 rng(29);
        constexpr int kW = 41, kH = 13;
        // The source is 4 columns and 3 rows larger than the target, matching the blit's source
        // offset. The blit reads columns 4 to 38 of 45 and rows 3 to 14 of 16, so it never runs
        // off the bitmap.
        DibCanvas pat(5, 3), src(kW + 4, kH + 3), dst(kW, kH);
        for (int y = 0; y < pat.height; ++y)
            for (int x = 0; x < pat.width; ++x)
                pat.At(x, y) = rng() & pattern_bits;
        HBRUSH brush = CreatePatternBrush(pat.bitmap);
        ASSERT_NE(brush, nullptr);
        HGDIOBJ old = SelectObject(dst.dc, brush);
        SetBrushOrgEx(dst.dc, 3, -2, nullptr);
        HRGN clip = CreateRectRgn(2, 1, 30, 12);
        HRGN hole = CreateRectRgn(11, 4, 14, 9);
        // The hole cuts rows 4 to 8 into spans of 9 pixels (2 to 10) and 16 pixels (14 to 29); the
        // other clipped rows are one span of 28.
        CombineRgn(clip, clip, hole, RGN_DIFF);
        // SelectClipRgn works on a copy of the region, so the handle still belongs to the test and
        // is deleted at the end.
        SelectClipRgn(dst.dc, clip);
        std::vector<uint8_t> codes(std::begin(kSpecialised), std::end(kSpecialised));
        codes.push_back(0x96);  // and a general one beside them
        for (uint8_t index : codes) {
            for (int y = 0; y < src.height; ++y)
                for (int x = 0; x < src.width; ++x)
                    src.At(x, y) = rng();
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    dst.At(x, y) = rng();
            // The target is saved after it is filled and before the blit, since the old pixel is
            // both an operand and the value expected outside the clip.
            std::vector<uint32_t> before(size_t(kW) * kH);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    before[size_t(y) * kW + x] = dst.At(x, y);
            // The blit covers columns 1 to 35 and rows 0 to 11, at least as far as the clip on
            // each side, so the clip alone decides which pixels change.
            ASSERT_TRUE(BitBlt(dst.dc, 1, 0, 35, 12, src.dc, 4, 3, DWORD(index) << 16));
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const uint32_t was = before[size_t(y) * kW + x];
                    const bool inside = x >= 2 && x < 30 && y >= 1 && y < 12 && !(x >= 11 && x < 14 && y >= 4 && y < 9);
                    if (!inside) {
                        // Pixels outside the clip are compared with all four bytes, so even a
                        // change to the fourth byte alone fails.
                        ASSERT_EQ(dst.At(x, y), was) << std::hex << int(index) << std::dec << " at " << x << "," << y;
                        continue;
                    }
                    // Position within the 5 x 3 tile for a brush origin of (3, -2). Since % keeps
                    // the sign of its left operand, the size is added before the second %: x = 2
                    // gives -1, then 4, and y = 1 gives 3 % 3 = 0.
                    const uint32_t p = pat.At(((x - 3) % 5 + 5) % 5, ((y + 2) % 3 + 3) % 3);
                    // Target column 1 and row 0 correspond to source column 4 and row 3, so target
                    // (2, 1) reads source (5, 4).
                    const uint32_t s = src.At(x - 1 + 4, y + 3);
                    const uint32_t want = ExpectedRop3(index, p, s, was);
                    // A plain copy keeps the source's fourth byte; every other code clears it.
                    const uint32_t got = index == 0xCC ? dst.Rgb(x, y) : dst.At(x, y);
                    ASSERT_EQ(got, want) << std::hex << int(index) << std::dec << " at " << x << "," << y;
                }
        }
        SelectClipRgn(dst.dc, nullptr);
        DeleteObject(hole);
        DeleteObject(clip);
        SelectObject(dst.dc, old);
        DeleteObject(brush);
    }
}

// Every code's span loop against the product-term loop, in each operand shape it can meet.
TEST(RasterOps, EverySpanLoopAgreesWithTheGeneralLoop) {
    std::mt19937 rng(71);
    for (int code = 0; code < 256; ++code) {
        const uint8_t index = static_cast<uint8_t>(code);
        const pd::gdi::Rop3 op(index);
        // 1 and 5 are shorter than eight pixels, 8 is exactly that, and 37 is four times eight
        // with five left over.
        for (int n : {1, 5, 8, 37}) {
            for (int form = 0; form < 4; ++form) {
                // No form is skipped here: a code that reads the source also runs with a null one,
                // and both loops must then produce the same pixels.
                const bool flat_pattern = form & 1, with_source = form & 2;
                auto dst = Random(rng, size_t(n)), src = Random(rng, size_t(n)), pat = Random(rng, size_t(n));
                const uint32_t color = rng();
                auto want = dst;
                const uint32_t* s = with_source ? src.data() : nullptr;
                const uint32_t* p = flat_pattern ? pat.data() : nullptr;
                pd::gdi::Rop3SpanGeneral(op, want.data(), s, p, color, n);
                // Unlike Rop3SpanFast, this call gives no answer to check, so it has to do the
                // work for each of the 256 codes.
                pd::gdi::Rop3Span(index, dst.data(), s, p, color, n);
                ASSERT_EQ(dst, want) << "rop " << std::hex << code << std::dec << " n " << n << " form " << form;
            }
        }
    }
}

// Source or pattern inside the destination's own buffer, a little behind or ahead of it: the
// loops must read each pixel as one pixel at a time in order would, whatever their width.
TEST(RasterOps, SpanLoopsOverOverlappingOperandsMatchThePixelOrder) {
    std::mt19937 rng(29);
    // The run occupies elements 16 to 52 of 69. Shifts of up to nine either way move the other
    // operand to between 7 and 61, so it stays inside the buffer.
    constexpr int kN = 37, kAt = 16;
    const auto initial = Random(rng, size_t(kN + 2 * kAt));
    for (int code = 0; code < 256; ++code) {
        const uint8_t index = static_cast<uint8_t>(code);
        const pd::gdi::Rop3 op(index);
        // A shift of 0 makes the operand the destination itself. With -1, pixel i reads what step
        // i - 1 has just written, so a plain copy spreads element 15 over the whole run; a loop
        // that loads several pixels before storing would give something else.
        for (int shift = -9; shift <= 9; ++shift) {
            for (bool as_pattern : {false, true}) {
                auto got = initial, want = initial;
                // Each run gets its own buffer and takes the operand's address from it, so that
                // the overlap is real in both; pointing into the other buffer would hide it.
                auto run = [&](std::vector<uint32_t>& buf, auto span) {
                    uint32_t* d = buf.data() + kAt;
                    const uint32_t* other = d + shift;
                    span(d, as_pattern ? nullptr : other, as_pattern ? other : nullptr);
                };
                run(want, [&](uint32_t* d, const uint32_t* s, const uint32_t* p) {
                    pd::gdi::Rop3SpanGeneral(op, d, s, p, 0x123456, kN);
                });
                run(got, [&](uint32_t* d, const uint32_t* s, const uint32_t* p) {
                    pd::gdi::Rop3Span(index, d, s, p, 0x123456, kN);
                });
                // The whole buffers are compared, margins included, so a write before or after the
                // run fails too.
                ASSERT_EQ(got, want) << "rop " << std::hex << code << std::dec << " shift " << shift
                                     << (as_pattern ? " pattern" : " source");
            }
        }
    }
}

// One byte for each row of the 8 x 8 tile, with the highest bit as the leftmost pixel.
constexpr uint8_t kDiagCross[8] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};

// A hatched brush's pixel at (x, y) with the brush origin at (ox, oy); false where it is background.
bool HatchOn(int x, int y, int ox, int oy) {
    // Adding 8 after the first % keeps the position between 0 and 7 when the pixel lies left of or
    // above the origin: x = 0 with origin 3 gives -3, then 5.
    const int px = ((x - ox) % 8 + 8) % 8, py = ((y - oy) % 8 + 8) % 8;
    return (kDiagCross[py] >> (7 - px)) & 1;
}

// A target canvas with a two-coloured hatched brush already selected, and a copy of its pixels
// from before each drawing. The tests draw into dst and build the expected result from Was and
// Pattern.
struct HatchedDib {
    static constexpr int kW = 37, kH = 11;
    static constexpr uint32_t kFore = 0x5AC31E, kBack = 0xA3179C;
    static constexpr int kOrgX = 3, kOrgY = -5;
    DibCanvas dst{kW, kH};
    HBRUSH brush = CreateHatchBrush(HS_DIAGCROSS, Color(kFore));
    // Initialised after dst and brush because it uses both; members are set up in the order of
    // their declaration, so that order must stay.
    HGDIOBJ old = SelectObject(dst.dc, brush);
    std::vector<uint32_t> before = std::vector<uint32_t>(size_t(kW) * kH);
    HatchedDib() {
        SetBkColor(dst.dc, Color(kBack));
        SetBrushOrgEx(dst.dc, kOrgX, kOrgY, nullptr);
    }
    // Takes the brush out of the DC before deleting it; dst is destroyed only after this body, so
    // its DC is still there.
    ~HatchedDib() {
        SelectObject(dst.dc, old);
        DeleteObject(brush);
    }
    // Must be called before each drawing that is checked, or Was would describe an older picture.
    // The fourth bytes are random too, which shows whether an operation clears them.
    void Randomise(std::mt19937& rng) {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                before[size_t(y) * kW + x] = dst.At(x, y) = rng();
    }
    uint32_t Was(int x, int y) const { return before[size_t(y) * kW + x]; }
    // The brush's colour when its background is painted as well. Where a transparent background
    // leaves pixels alone, the caller has to allow for it.
    uint32_t Pattern(int x, int y) const { return HatchOn(x, y, kOrgX, kOrgY) ? kFore : kBack; }
};

// All 256 codes through BitBlt with a hatched brush, a moved brush origin and a clip with a hole.
TEST(RasterOps, EveryTernaryCodeWithAHatchedBrushFollowsItsDefinition) {
    std::mt19937 rng(256);
    HatchedDib h;
    DibCanvas src(HatchedDib::kW + 5, HatchedDib::kH + 2);
    HRGN clip = CreateRectRgn(1, 1, 33, 10);
    HRGN hole = CreateRectRgn(9, 3, 12, 7);
    // The hole splits rows 3 to 6 into spans of 8 and 21 pixels; the other clipped rows are 32
    // wide.
    CombineRgn(clip, clip, hole, RGN_DIFF);
    SelectClipRgn(h.dst.dc, clip);
    for (int code = 0; code < 256; ++code) {
        for (int y = 0; y < src.height; ++y)
            for (int x = 0; x < src.width; ++x)
                src.At(x, y) = rng();
        h.Randomise(rng);
        // The blit reaches one pixel beyond the clip on each side, so the border pixels show that
        // the clip is honoured.
        ASSERT_TRUE(BitBlt(h.dst.dc, 0, 0, 34, 11, src.dc, 5, 2, DWORD(code) << 16));
        for (int y = 0; y < HatchedDib::kH; ++y)
            for (int x = 0; x < HatchedDib::kW; ++x) {
                const bool inside = x >= 1 && x < 33 && y >= 1 && y < 10 && !(x >= 9 && x < 12 && y >= 3 && y < 7);
                const uint32_t want = inside ? ExpectedRop3(uint8_t(code), h.Pattern(x, y), src.At(x + 5, y + 2), h.Was(x, y))
                                             : h.Was(x, y);
                // A plain copy carries over the source's random fourth byte, so for 0xCC only the
                // colour is compared. For the other codes, the fourth byte inside the clip must
                // come out zero.
                const uint32_t got = inside && code == 0xCC ? h.dst.Rgb(x, y) : h.dst.At(x, y);
                ASSERT_EQ(got, want) << std::hex << code << std::dec << " at " << x << "," << y;
            }
    }
    SelectClipRgn(h.dst.dc, nullptr);
    DeleteObject(hole);
    DeleteObject(clip);
}

// The 16 mix modes with a hatched brush, opaque and transparent, over a region and over a
// filled shape; a transparent hatch leaves its background pixels alone.
TEST(RasterOps, EveryMixModeWithAHatchedBrushFollowsItsDefinition) {
    std::mt19937 rng(16);
    HatchedDib h;
    HRGN region = CreateRectRgn(2, 1, 31, 9);
    // Without an outline pen, Rectangle only fills, so the brush and the mix mode alone determine
    // its pixels.
    SelectObject(h.dst.dc, GetStockObject(NULL_PEN));
    for (int mode : {OPAQUE, TRANSPARENT}) {
        SetBkMode(h.dst.dc, mode);
        for (int code = R2_BLACK; code <= R2_WHITE; ++code) {
            SetROP2(h.dst.dc, code);
            for (bool shape : {false, true}) {
                h.Randomise(rng);
                if (shape)
                    ASSERT_TRUE(Rectangle(h.dst.dc, 2, 1, 32, 10));
                else
                    ASSERT_TRUE(PaintRgn(h.dst.dc, region));
                for (int y = 0; y < HatchedDib::kH; ++y)
                    for (int x = 0; x < HatchedDib::kW; ++x) {
                        const uint32_t was = h.Was(x, y), got = h.dst.At(x, y);
                        // In transparent mode the pixels between the hatch lines stay as they were
                        // under all 16 codes, even those that ignore the pen, such as R2_BLACK.
                        const bool skipped = mode == TRANSPARENT && !HatchOn(x, y, HatchedDib::kOrgX, HatchedDib::kOrgY);
                        const uint32_t mixed = skipped ? was : ExpectedRop2(code, h.Pattern(x, y), was);
                        // The region ends before column 31 and row 9, while the rectangle is given
                        // 32 and 10, and its fill may stop short of them without an outline.
                        // Pixels well inside must be mixed and those well outside untouched; in
                        // the band between, either is accepted, but no third value.
                        const bool inside = x >= 3 && x < 30 && y >= 2 && y < 8;
                        const bool outside = x < 2 || x >= 32 || y < 1 || y >= 10;
                        if (inside)
                            ASSERT_EQ(got, mixed) << "mix " << code << " mode " << mode << " shape " << shape << " at " << x << "," << y;
                        else if (outside)
                            ASSERT_EQ(got, was) << "mix " << code << " shape " << shape << " at " << x << "," << y;
                        else
                            ASSERT_TRUE(got == was || got == mixed) << "mix " << code << " at " << x << "," << y;
                    }
            }
        }
    }
    SetROP2(h.dst.dc, R2_COPYPEN);
    DeleteObject(region);
}

// MaskBlt: set mask bits take the foreground code, clear ones the background code, each with
// the hatched brush and the source; the mask is read from its own offset.
TEST(RasterOps, MaskBltPicksEachPixelsCodeByTheMask) {
    std::mt19937 rng(5);
    HatchedDib h;
    DibCanvas src(HatchedDib::kW, HatchedDib::kH);
    constexpr int kMaskW = 48, kMaskH = 16, kMx = 3, kMy = 2;
    // A row of 48 one-bit pixels takes 6 bytes. CreateBitmap expects rows of whole 16-bit words,
    // so an even byte count needs no padding.
    std::vector<uint8_t> bits(size_t(kMaskW / 8) * kMaskH);
    for (uint8_t& b : bits)
        b = static_cast<uint8_t>(rng());
    HBITMAP mask = CreateBitmap(kMaskW, kMaskH, 1, 1, bits.data());
    ASSERT_NE(mask, nullptr);
    // Reads the mask as the bitmap does, with the highest bit leftmost: x = 3 is byte 0 shifted
    // right by 4.
    auto bit = [&](int x, int y) { return (bits[size_t(y) * (kMaskW / 8) + x / 8] >> (7 - x % 8)) & 1; };
    // The first pair copies the source where the mask is set and keeps the destination colour
    // elsewhere; the last gives black and white and so draws the mask itself.
    const std::pair<uint8_t, uint8_t> codes[] = {{0xCC, 0xAA}, {0x5A, 0x66}, {0xB8, 0x1E}, {0xF0, 0x96}, {0x00, 0xFF}};
    for (auto [fore, back] : codes) {
        for (int y = 0; y < src.height; ++y)
            for (int x = 0; x < src.width; ++x)
                src.At(x, y) = rng();
        h.Randomise(rng);
        // The foreground code goes into bits 16 to 23 and the background code into bits 24 to 31,
        // so the first pair becomes 0xAACC0000.
        const DWORD rop = DWORD(back) << 24 | DWORD(fore) << 16;
        // Target (1, 1) takes source (2, 1) and mask bit (3, 2). The different offsets would
        // expose a mix-up between them, and the 33 x 9 area stays inside both bitmaps.
        ASSERT_TRUE(MaskBlt(h.dst.dc, 1, 1, 33, 9, src.dc, 2, 1, mask, kMx, kMy, rop));
        for (int y = 0; y < HatchedDib::kH; ++y)
            for (int x = 0; x < HatchedDib::kW; ++x) {
                const bool inside = x >= 1 && x < 34 && y >= 1 && y < 10;
                uint32_t want = h.Was(x, y);
                if (inside) {
                    const uint8_t code = bit(kMx + x - 1, kMy + y - 1) ? fore : back;
                    want = ExpectedRop3(code, h.Pattern(x, y), src.At(x + 1, y), h.Was(x, y));
                }
                // All four bytes are compared, even for 0xCC and 0xAA, so the fourth byte must be
                // zero throughout the rectangle and unchanged outside it.
                ASSERT_EQ(h.dst.At(x, y), want) << std::hex << int(fore) << "/" << int(back) << std::dec << " at " << x << "," << y;
            }
    }
    DeleteObject(mask);
}

// PatBlt has no source DC, so a code that needs one must fail, while WHITENESS reads no operand
// and succeeds.
TEST(RasterOps, PatBltRefusesCodesThatReadASource) {
    DibCanvas dst(2, 2);
    EXPECT_FALSE(PatBlt(dst.dc, 0, 0, 2, 2, SRCCOPY));
    EXPECT_TRUE(PatBlt(dst.dc, 0, 0, 2, 2, WHITENESS));
    EXPECT_EQ(dst.Rgb(0, 0), 0xFFFFFFu);
}

}  // namespace
