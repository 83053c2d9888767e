// Mask patterns of the filter behaviour. Every span is clipped to its padded row and every
// row to the allocated ones, so a rounded band can never write into the next row.
#include "filter_patterns.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "../graphics/geometry_rounding.h"
#include "../objects/anim_clock.h"

namespace {

LONG FRound(double v) { return geometry::RoundToLong(v); }
// Floors before converting, so a negative or fractional value goes down and not toward zero.
LONG FFloor(double v) { return geometry::TruncateToLong(std::floor(v)); }

// Writes spans of bits into one mask. The high bit of each byte comes first, so left here means
// bit 0 of a row and top means row 0. Halves and ends are measured on the padded row of 8 *
// rowBytes bits, not on the mask's width. The view is kept by reference and must outlive this
// object.
class FilterRows {
public:
    // The block behind the view must hold two rows more than its height. They take the spill of
    // rounded halves: a half of 5 rows may round to 3, and two such halves reach a sixth row.
    explicit FilterRows(const PDFilterMaskView& m)
        : m_mask(m), m_bits(8 * m.rowBytes), m_half(4 * m.rowBytes), m_rowsHeld(m.height + 2) {}

    int Bits() const { return m_bits; }
    int Half() const { return m_half; }

    // Bits [start, end) of row r set or cleared, clipped to the row and the rows held.
    void Span(LONG r, LONG start, LONG end, bool set = true) const {
        // Patterns pass rows and counts straight from rounded arithmetic, so a row outside the
        // block, or a count of zero or less, has to end here as nothing drawn.
        if (r < 0 || r >= m_rowsHeld) {
            return;
        }
        if (start < 0) {
            start = 0;
        }
        if (end > m_bits) {
            end = m_bits;
        }
        if (start >= end) {
            return;
        }
        BYTE* row = m_mask.rows + static_cast<size_t>(r) * m_mask.rowBytes;
        // One read-modify-write for each partial byte, a fill for the whole ones.
        const LONG firstByte = start / 8;
        const LONG lastByte = (end - 1) / 8;
        // head covers start to the end of its byte, tail the start of its byte up to end - 1. Bits
        // [3, 13) give bytes 0 and 1 with head 0x1F and tail 0xF8. When both ends share a byte,
        // only the bits in both masks belong to the span.
        const BYTE head = static_cast<BYTE>(0xFF >> (start & 7));
        const BYTE tail = static_cast<BYTE>(0xFF << (7 - ((end - 1) & 7)));
        if (firstByte == lastByte) {
            Apply(row[firstByte], static_cast<BYTE>(head & tail), set);
            return;
        }
        Apply(row[firstByte], head, set);
        if (lastByte - firstByte > 1) {
            std::memset(row + firstByte + 1, set ? 0xFF : 0x00, static_cast<size_t>(lastByte - firstByte - 1));
        }
        Apply(row[lastByte], tail, set);
    }
    void First(LONG r, LONG n, bool set = true) const { Span(r, 0, n, set); }
    // Counted back from the padded end, so in a row with padding the first bits counted lie beyond
    // the mask's width.
    void Last(LONG r, LONG n, bool set = true) const { Span(r, m_bits - n, m_bits, set); }
    void RightOfMiddle(LONG r, LONG n, bool set = true) const { Span(r, m_half, m_half + n, set); }
    void LeftOfMiddle(LONG r, LONG n) const { Span(r, m_half - n, m_half); }
    void RightHalf(LONG r) const { Span(r, m_half, m_bits); }
    void LeftHalf(LONG r) const { Span(r, 0, m_half); }
    void Whole(LONG r) const { Span(r, 0, m_bits); }
    void Rows(LONG from, LONG count) const {
        for (LONG i = 0; i < count && from + i < m_rowsHeld; ++i) {
            Whole(from + i);
        }
    }

private:
    static void Apply(BYTE& b, BYTE mask, bool set) {
        if (set) {
            b |= mask;
        } else {
            b &= static_cast<BYTE>(~mask);
        }
    }

    const PDFilterMaskView& m_mask;
    LONG m_bits;
    LONG m_half;
    LONG m_rowsHeld;
};

// a * b / c with integer truncation; 0 when c is 0.
LONG FScale(LONG a, LONG b, LONG c) {
    // The product is widened to 64 bits so that it cannot overflow before the division. The
    // patterns use this for where a slanted edge crosses a row: FScale(30, 40, 50) puts it 24 bits
    // out.
    return c ? static_cast<LONG>(static_cast<int64_t>(a) * b / c) : 0;
}

// Seeds the generator from the clock's seconds; picks the next cell not yet shown, so the
// loop ends even where the generator cannot reach every cell.
void FilterAddRandom(PDFilterShown& shown, LONG target, LONG& flagged, void (*draw)(const void*, LONG),
                     const void* ctx) {
    const LONG n = static_cast<LONG>(shown.size());
    if (flagged >= target || n == 0) {
        return;
    }
    srand(PDEffectClock() / 1000);
    // flagged must equal the number of marks in shown, and target must not exceed n. Otherwise the
    // probe below could run with no free cell left and never end.
    while (flagged < target) {
        // Beyond the generator's 32768 values two draws make one pick.
        DWORD random = static_cast<DWORD>(PDEffectRandom());
        if (n > 0x8000) {
            random = (random << 15) | static_cast<DWORD>(PDEffectRandom());
        }
        LONG pick = static_cast<LONG>(random % static_cast<DWORD>(n));
        // Linear probe that wraps: of 10 cells, a draw of 37 picks 7, and if 7, 8 and 9 are
        // already shown it goes on to 0.
        while (shown[pick]) {
            pick = (pick + 1) % n;
        }
        shown[pick] = 1;
        ++flagged;
        draw(ctx, pick);
    }
}

// Context for FilterDrawCell, passed through an untyped pointer. The pattern call builds it on its
// stack, so it is valid only while that call runs.
struct FilterCells {
    const FilterRows* rows;
    LONG cell;
    LONG columns;
    LONG width;
    LONG height;
};

void FilterDrawCell(const void* p, LONG i) {
    const auto* c = static_cast<const FilterCells*>(p);
    // Cells are numbered row by row, and those at the right and bottom edges are cut to the mask.
    // With cells of 4, a width of 10 and 3 columns, cell 5 covers bits 8 and 9 of rows 4 to 7.
    const LONG x0 = c->cell * (i % c->columns);
    const LONG x1 = x0 + c->cell < c->width ? x0 + c->cell : c->width;
    const LONG y0 = c->cell * (i / c->columns);
    for (LONG y = y0; y < y0 + c->cell && y < c->height; ++y) {
        c->rows->Span(y, x0, x1);
    }
}

struct FilterBars {
    const FilterRows* rows;
    bool columns;
    LONG height;
};

// Bar i is a single pixel column or a single row, by the columns flag. The flag must match the
// count given to FilterRandom: the width for columns, the height for rows.
void FilterDrawBar(const void* p, LONG i) {
    const auto* b = static_cast<const FilterBars*>(p);
    if (!b->columns) {
        b->rows->Whole(i);
        return;
    }
    for (LONG y = 0; y < b->height; ++y) {
        b->rows->Span(y, i, i + 1);
    }
}

void FilterRandom(PDFilterShown& shown, LONG n, float x, void (*draw)(const void*, LONG), const void* ctx) {
    // Zero progress starts a new run, and a changed cell count makes the old indices meaningless,
    // so either one drops the marks.
    if (x <= 0.0f || static_cast<LONG>(shown.size()) != n) {
        shown.clear();
    }
    if (shown.empty()) {
        shown.assign(static_cast<size_t>(n), 0);
    }
    LONG target = FRound(static_cast<double>(n) * x);
    if (target > n) {
        target = n;
    }
    LONG flagged = 0;
    // The mask was cleared for this frame, so cells marked earlier are drawn again and counted
    // before new ones are added. With 200 cells at 0.25 and 30 marked, 20 are added. If progress
    // falls but stays above 0, the marked cells stay.
    for (LONG i = 0; i < n; ++i) {
        if (shown[i]) {
            draw(ctx, i);
            ++flagged;
        }
    }
    FilterAddRandom(shown, target, flagged, draw, ctx);
}

// Works out a width for each row, then draws the rows centred on the mask. Subtype 8 sets a shape
// that grows with x. Subtype 7 fills the mask and clears a shape that shrinks, so at full progress
// no rows remain to clear.
void FilterEllipse(const FilterRows& f, LONG w, LONG h, int subtype, float x, bool diamond) {
    double grow = subtype == 8 ? x : 1.0 - x;
    if (subtype == 7) {
        f.Rows(0, h);
    }
    // At its largest the shape is twice the mask in each direction, because a diamond needs that
    // size to reach the corners. Its rows and widths are cut to the mask further down.
    const LONG ew = FRound(2.0 * w * grow);
    const LONG eh = FRound(2.0 * h * grow);
    const LONG rows = eh < h ? eh : h;
    if (rows <= 0) {
        return;
    }
    const double a = ew / 2;
    const double e = eh / 2;
    // A height of one row has no half-height to divide by: nothing is drawn.
    if (e == 0.0) {
        return;
    }
    std::vector<LONG> widths(static_cast<size_t>(rows), 0);
    const double k = a * a / (e * e);
    // The diamond's width is kept in 1/256 pixel so that the slope keeps its fraction. A shape 100
    // wide and 50 high starts at 25600 and loses 1024, which is 4 pixels, with each row away from
    // the middle.
    LONG value = ew * 256;
    const LONG step = static_cast<LONG>(geometry::TruncateToLong(ew * 256 / (eh * 0.5)));
    for (LONG j = 0; j < rows / 2; ++j) {
        LONG width = 0;
        if (diamond) {
            width = value >> 8;
            value -= step;
        } else {
            // The ellipse equation solved for the full width j rows from the middle: with a 50, e
            // 25 and j 15, k is 4 and the width is 2 * sqrt(2500 - 900) = 80. The test keeps a
            // negative value out of the root.
            double q = a * a - j * j * k;
            width = FRound(2.0 * std::sqrt(q > 0 ? q : 0));
        }
        width = width > w ? w : width < 0 ? 0 : width;
        widths[static_cast<size_t>(rows / 2 - 1 - j)] = width;
        widths[static_cast<size_t>(rows / 2 - 1 + j)] = width;
    }
    widths[static_cast<size_t>(rows - 1)] = widths[0];
    for (LONG i = 0; i < rows; ++i) {
        const LONG start = (w - widths[static_cast<size_t>(i)]) / 2;
        f.Span((h - rows) / 2 + i, start, start + widths[static_cast<size_t>(i)], subtype == 8);
    }
}

// Three sectors sweep clockwise at once, each with its own moving edge from the centre to the
// border. The first starts at the top middle, the second on the right side at 0.8 of the height,
// the third on the left side at that height. Each ends where the next begins. The second is drawn
// first, because its clearing step would erase part of the first.
void FilterThreeSpokes(const FilterRows& f, double x, LONG s, LONG h) {
    const LONG q = 4 * s;
    const LONG bits = 8 * s;
    const LONG hh = FRound(h / 2.0);
    // Border lengths the edges travel: l1 for the first and third, l2 for the second. With 10 row
    // bytes and 100 rows both are 120, so at x 0.25 each edge has moved 30: the first along the
    // top, the second 20 down to the corner and 10 along the bottom, the third from row 80 up to
    // row 50.
    const double l1 = 0.8 * h + q;
    const double l2 = 0.4 * h + bits;
    const LONG r0 = FRound(0.3 * h);
    const double a = x * l1;
    const double b = x * l2;
    // Removes the part of the lower right quarter above the second sector's starting line, which
    // runs from the centre to the right side r0 rows below it. The fills of that sector begin at
    // the horizontal middle and so include this part.
    auto clearB = [&] {
        for (LONG j = 0; j < r0; ++j) {
            f.Last(hh + j, FScale(r0 - j, q, r0), false);
        }
    };
    // The second edge is still on the right side, r rows below the centre.
    if (x <= 0.2 * h / l2) {
        const LONG r = FRound(b + 0.3 * h);
        for (LONG j = 0; j < r; ++j) {
            f.Last(hh + j, FScale(r - j, q, r));
        }
        clearB();
    } else if (x <= (0.2 * h + bits / 2.0) / l2) {
        // The edge is on the right half of the bottom, n bits from its middle. n falls to 0 as the
        // edge becomes vertical.
        const LONG n = FRound(bits / 2.0 - (b - 0.2 * h));
        for (LONG j = 0; j < hh; ++j) {
            f.Last(hh + j, q - FScale(j, n, hh));
        }
        clearB();
    } else if (x < (0.2 * h + bits) / l2) {
        for (LONG i = hh; i < 2 * hh; ++i) {
            f.RightHalf(i);
        }
        clearB();
        // Past the bottom middle, n is the distance covered to the left of it, and the wedge is
        // added to the finished right part.
        const LONG n = FRound(b - 0.2 * h - bits / 2.0);
        for (LONG j = 0; j < hh; ++j) {
            f.LeftOfMiddle(hh + j, FScale(j, n, hh));
        }
    } else {
        for (LONG i = hh; i < 2 * hh; ++i) {
            f.Whole(i);
        }
        clearB();
        // The edge now climbs the left side. The lower half is filled and the triangle not yet
        // reached, r rows high at the left border, is cut out again.
        const LONG r = FRound(h / 2.0 - (b - 0.2 * h - bits));
        for (LONG j = 0; j < r; ++j) {
            f.First(hh + j, FScale(r - j, q, r), false);
        }
    }
    // The first edge has three stretches: the right half of the top, the right side down to the
    // centre row, then the right side below it as far as the second sector's start.
    if (x <= q / l1) {
        const LONG n = FRound(a);
        for (LONG j = 0; j < hh; ++j) {
            f.RightOfMiddle(j, FScale(hh - j, n, hh));
        }
    } else if (x <= (q + h / 2.0) / l1) {
        const LONG r = FRound(h / 2.0 - (a - q));
        const LONG t = hh - r;
        for (LONG i = 0; i < t; ++i) {
            f.RightHalf(i);
        }
        for (LONG j = 0; j < r; ++j) {
            f.RightOfMiddle(t + j, FScale(r - j, q, r));
        }
    } else {
        const LONG r = FRound(a - q - h / 2.0);
        for (LONG i = 0; i < hh; ++i) {
            f.RightHalf(i);
        }
        for (LONG j = 0; j < r; ++j) {
            f.Last(hh + j, FScale(r - j, q, r));
        }
    }
    // Neighbouring edges are rounded separately and need not meet, so full progress fills every
    // row outright.
    if (x >= 1.0) {
        f.Rows(0, h);
        return;
    }
    // The third sector first takes the whole triangle between its starting line and the horizontal
    // middle. The branch for early progress then clears the part above the moving edge.
    for (LONG j = 0; j < r0; ++j) {
        f.First(hh + j, FScale(r0 - j, q, r0));
    }
    if (x <= 0.3 * h / l1) {
        const LONG r = FRound(0.3 * h - a);
        for (LONG j = 0; j < r; ++j) {
            f.First(hh + j, FScale(r - j, q, r), false);
        }
    } else if (x <= 0.8 * h / l1) {
        const LONG r = FRound(a - 0.3 * h);
        for (LONG j = 0; j < r; ++j) {
            f.First(hh - r + j, FScale(j, q, r));
        }
    } else {
        // n is what is left to the top middle, so the uncovered part at the top shrinks to nothing
        // as the edge gets there.
        const LONG n = FRound(q - (a - 0.8 * h));
        for (LONG j = 0; j < hh; ++j) {
            f.First(j, q - FScale(hh - j, n, hh));
        }
    }
}

void FilterCheckerboard(const FilterRows& f, LONG w, LONG h, int subtype, float x) {
    const LONG bits = f.Bits();
    if (subtype == 9) {
        // Seven cells across and ten bands down, unless that makes a cell narrower than 18 bits or
        // a band lower than 5 rows. The cell is then held at that minimum and the count lowered to
        // fit.
        LONG columns = 7;
        LONG cw = bits / 7;
        if (cw < 18) {
            cw = 18;
            columns = (bits % 256) / 18;
            columns = columns < 1 ? 1 : columns;
        }
        LONG bands = 10;
        LONG bh = h / 10;
        if (bh < 5) {
            bh = 5;
            bands = static_cast<BYTE>(h / 5);
        }
        const LONG c = FRound(static_cast<double>(cw) * x);
        const LONG half = cw / 2;
        auto upTo = [w](LONG v) { return v < w ? v : w; };
        for (LONG band = 0; band < bands; ++band) {
            for (LONG r = band * bh; r < band * bh + bh; ++r) {
                // Even bands fill each cell from its left edge. Odd bands are shifted by half a
                // cell, which gives the checkerboard its offset.
                if (band % 2 == 0) {
                    for (LONG k = 0; k < columns; ++k) {
                        f.Span(r, k * cw, upTo(k * cw + c));
                    }
                } else if (x < 0.5f) {
                    for (LONG k = 0; k < columns; ++k) {
                        f.Span(r, k * cw + half, upTo(k * cw + half + (c < half ? c : half)));
                    }
                } else {
                    // From half progress on, a shifted cell runs past its column, so the last one
                    // is filled to the width and its other half enters at the left edge. With
                    // cells of 20 at 0.75, c is 15: cell 0 covers bits 10 to 24 and the left edge
                    // bits 0 to 4.
                    f.Span(r, (columns - 1) * cw + half, w);
                    for (LONG k = columns - 2; k >= 0; --k) {
                        f.Span(r, k * cw + half, upTo(k * cw + half + c));
                    }
                    f.Span(r, 0, upTo(c - half));
                }
            }
        }
    } else if (subtype == 25) {
        LONG columns = 14;
        LONG cw = bits / 14;
        if (cw < 9) {
            cw = 9;
            columns = (bits % 256) / 9;
        }
        LONG bands = 5;
        LONG bh = h / 5;
        if (bh < 10) {
            bh = 10;
            bands = h / 10;
        }
        const LONG even = FRound(static_cast<double>(bh) * x);
        for (LONG band = 0; band < bands; ++band) {
            const LONG top = band * bh;
            // The extra step at k == columns covers the bits left over by the division, up to the
            // end of the padded row. Where nothing is left over its span is empty.
            for (LONG k = columns; k >= 0; --k) {
                const LONG from = k * cw;
                const LONG to = k == columns ? bits : (k + 1) * cw;
                auto fill = [&](LONG row, LONG count) {
                    for (LONG i = 0; i < count; ++i) {
                        f.Span(row + i, from, to);
                    }
                };
                if (k % 2 == 0) {
                    fill(top, even);
                    continue;
                }
                const LONG offset = k == columns ? FRound(bh / 2.0) : bh / 2;
                // Odd columns start half a band lower. Once they reach the band's end they go on
                // from its top: with bands of 20 rows at 0.75, rows 10 to 19 are full and rows 0
                // to 4 follow.
                if (x <= 0.5f) {
                    fill(top + offset, even);
                } else {
                    fill(top + offset, FRound(bh / 2.0));
                    fill(top, FRound((x - 0.5) * bh));
                }
            }
        }
    }
}

// A staircase moves in from one corner, each band of rows lagging the one before by the band's own
// height. Subtypes 14 and 15 fill from the left, 16 and 17 from the right; 15 and 17 step down
// from the top, 14 and 16 up from the bottom.
void FilterStrips(const FilterRows& f, LONG w, LONG h, int subtype, bool reveal, float x) {
    if (reveal) {
        // Each subtype is exchanged for the one that starts at the opposite corner.
        subtype = subtype == 14 ? 17 : subtype == 17 ? 14 : subtype == 15 ? 16 : subtype == 16 ? 15 : subtype;
    }
    if (subtype < 14 || subtype > 17) {
        return;
    }
    const LONG bits = f.Bits();
    LONG bh = 0;
    LONG bands = 0;
    if (w == h) {
        bh = h / 14 < 1 ? 1 : h / 14;
        bands = 14;
    } else {
        const LONG small = w < h ? w : h;
        const LONG large = w < h ? h : w;
        const LONG k = small / 14 < 1 ? 1 : small / 14;
        const LONG half = k / 2 < 1 ? 1 : k / 2;
        // A band is a fourteenth of the shorter side, plus half of that for each further length of
        // it in the longer side, the fraction included. A mask of 280 by 140 gives 10 + 5 = 15
        // rows and 9 bands, with 5 rows left over.
        bh = (large / small - 1) * half + half * (large % small) / small + k;
        bands = h / bh;
    }
    // The front has to travel the row plus the height, because the last band starts almost a full
    // height behind the first.
    LONG d = FFloor(static_cast<double>(bits + h) * x);
    const bool first = subtype == 14 || subtype == 15;
    auto partial = [&](LONG row, LONG n) { first ? f.First(row, n) : f.Last(row, n); };
    auto band = [&](LONG top, LONG i, LONG front) {
        // With bands of 10 rows and the front at 50, band 0 shows 50 bits, band 1 shows 40 and
        // band 4 shows 10; band 5 is not reached yet.
        if (i * bh >= front) {
            return;
        }
        for (LONG r = top; r < top + bh; ++r) {
            if (bits + i * bh < front) {
                f.Whole(r);
            } else {
                partial(r, front - i * bh);
            }
        }
    };
    if (subtype == 15 || subtype == 17) {
        for (LONG i = 0; i < bands; ++i) {
            band(i * bh, i, d);
        }
        // The rows below the last whole band act as one more step of the staircase.
        if (d > bands * bh + bits) {
            f.Rows(0, h);
        } else if (bands * bh < d) {
            for (LONG r = bands * bh; r < h; ++r) {
                partial(r, d - bands * bh);
            }
        }
        return;
    }
    const LONG left = h - bands * bh;
    // Going up from the bottom, the left-over rows are the first step. The bands above then start
    // one band height later, which is why d is reduced once it is larger than a band.
    for (LONG r = h - left; r < h; ++r) {
        d > bits ? f.Whole(r) : partial(r, d);
    }
    if (left > 0 && d > bh) {
        d -= bh;
    }
    for (LONG j = 0; j < bands; ++j) {
        band(h - left - (j + 1) * bh, j, d);
    }
}

// Two mirrored edges leave the top middle and meet at the bottom middle. Each quarter of the
// progress takes them along one stretch: the top, the upper sides, the lower sides, the bottom.
// With 100 rows at 0.625, r3 is 25 and both edges stand at row 75.
void FilterWedge(const FilterRows& f, LONG s, LONG h, float x) {
    const LONG q = 4 * s;
    const LONG half = FRound(h / 2.0);
    auto both = [&](LONG row, LONG n) { f.Span(row, q - n, q + n); };
    if (x <= 0.25f) {
        const LONG n = FRound(16.0 * s * x);
        for (LONG j = 0; j < half; ++j) {
            both(j, FScale(half - j, n, half));
        }
    } else if (x <= 0.5f) {
        // r2 counts the rows still partly open above the centre; the rows over them are already
        // full.
        const LONG r2 = FRound((1 - (x - 0.25) * 4) * h / 2);
        const LONG r0 = h / 2;
        f.Rows(0, r0 - r2);
        for (LONG j = 0; j < r2; ++j) {
            both(r0 - r2 + j, FScale(r2 - j, q, r2));
        }
    } else if (x <= 0.75f) {
        f.Rows(0, half);
        const LONG r3 = FRound(2.0 * h * (x - 0.5));
        for (LONG j = 0; j < r3; ++j) {
            f.First(half + j, FScale(r3 - j, q, r3));
            f.Last(half + j, FScale(r3 - j, q, r3));
        }
    } else {
        // v is how far each edge still is from the bottom middle. At 0 both sides reach q bits and
        // the halves close.
        const LONG v = FRound(q * (1 - 4 * (x - 0.75)));
        f.Rows(0, half);
        for (LONG j = 0; j < h / 2; ++j) {
            f.First(half + j, q - FScale(j, v, half));
            f.Last(half + j, q - FScale(j, v, half));
        }
    }
}

// Every pattern is defined from 0 to 1; beyond that the counts would only grow.
float FilterClampProgress(float x) {
    // Written as a negated test so that NaN also becomes 0.
    if (!(x >= 0.0f)) {
        return 0.0f;
    }
    return x > 1.0f ? 1.0f : x;
}

}  // namespace

// Draws one frame of a pattern from nothing; a type or subtype without a branch leaves the mask
// cleared. Only types 7 and 12 use shown, which must be kept between frames so that cells stay
// shown. Only type 15 uses reveal. An empty mask returns before either the rows or shown are
// touched.
void PDDrawFilterPattern(int type, int subtype, bool reveal, const PDFilterMaskView& mask, float progress,
                         PDFilterShown& shown) {
    const float x = FilterClampProgress(progress);
    if (!mask.rows || mask.width <= 0 || mask.height <= 0 || mask.rowBytes <= 0) {
        return;
    }
    // Includes the two spare rows, which the drawing may write to.
    std::memset(mask.rows, 0, static_cast<size_t>(mask.height + 2) * mask.rowBytes);
    const FilterRows f(mask);
    const LONG w = mask.width;
    const LONG h = mask.height;
    const LONG b = f.Bits();
    switch (type) {
    case 1:  // barn doors
        if (subtype == 1) {
            const LONG n = FRound(b * 0.5 * x);
            for (LONG r = 0; r < h; ++r) {
                f.First(r, n);
                f.Last(r, n);
            }
        } else if (subtype == 2) {
            LONG s = FRound(static_cast<double>(w) * x);
            s = s > w ? w : s;
            for (LONG r = 0; r < h; ++r) {
                // The same margin is taken from both sides, so the span stays symmetric even if
                // that makes it a bit wider: width 11 with s 4 gives bits 3 to 7.
                f.Span(r, (w - s) / 2, w - (w - s) / 2);
            }
        } else if (subtype == 3) {
            const LONG n = FRound(h * 0.5 * x);
            f.Rows(0, n);
            f.Rows(h - n, n);
        } else if (subtype == 4) {
            LONG s = FRound(static_cast<double>(h) * x);
            s = s > h ? h : s;
            f.Rows((h - s) / 2, s);
        }
        break;
    case 2:  // blinds
        if (subtype == 5) {
            const LONG band = h / 6;
            LONG s = FRound(h / 6.0 * x);
            s = s > band ? band : s;
            for (LONG k = 0; k < 6; ++k) {
                f.Rows(k * band, s);
            }
        } else if (subtype == 6) {
            // Rounded, so six bands can pass the width: a width of 100 gives bands of 17 and an
            // end at 102. What passes it lies in the padding or is clipped by Span.
            const LONG band = FRound(w / 6.0);
            LONG s = FRound(w / 6.0 * x);
            s = s > band ? band : s;
            for (LONG r = 0; r < h; ++r) {
                for (LONG k = 5; k >= 0; --k) {
                    f.Span(r, k * band, k * band + s);
                }
            }
        }
        break;
    case 3:  // box
        if (subtype == 7) {
            const LONG n = FRound(b * x * 0.5);
            const LONG m = FRound(h * x * 0.5);
            f.Rows(0, m);
            // Rows between the full ones at the top and bottom, where only the sides are drawn.
            // With 101 rows at 0.5, m is 25 and middle is 51, so rows 25 to 75 get the sides.
            const LONG middle = h - FFloor(static_cast<double>(h) * x);
            for (LONG r = m; r < m + middle; ++r) {
                f.First(r, n);
                f.Last(r, n);
            }
            f.Rows(h - m, m);
        } else if (subtype == 8) {
            LONG s = FRound(static_cast<double>(h) * x);
            s = s > h ? h : s;
            LONG c = FRound(static_cast<double>(w) * x);
            c = c > w ? w : c;
            const LONG start = (w - c) / 2;
            for (LONG r = (h - s) / 2; r < (h - s) / 2 + s; ++r) {
                f.Span(r, start, start + c);
            }
        }
        break;
    case 4:
        FilterCheckerboard(f, w, h, subtype, x);
        break;
    case 15:
        FilterStrips(f, w, h, subtype, reveal, x);
        break;
    case 16:
        FilterWedge(f, mask.rowBytes, h, x);
        break;
    case 5:  // circle
    case 6:  // diamond
        if (subtype == 7 || subtype == 8) {
            FilterEllipse(f, w, h, subtype, x, type == 6);
        }
        break;
    case 7: {  // dissolve
        // Sized for roughly 2048 cells whatever the mask's size. A mask of 640 by 512 gives cells
        // of 12 pixels, in 54 columns and 43 rows.
        LONG cell = static_cast<BYTE>(FFloor(std::sqrt(static_cast<double>(w) * h / 2048)));
        if (cell <= 1) {
            cell = 1;
        }
        const LONG columns = (w + cell - 1) / cell;
        const LONG rows = (h + cell - 1) / cell;
        const FilterCells ctx{&f, cell, columns, w, h};
        FilterRandom(shown, columns * rows, x, FilterDrawCell, &ctx);
        break;
    }
    case 9:
    case 10:
        f.Rows(0, h);
        break;
    case 11:  // plus
        if (subtype == 7) {
            const LONG n = FRound(mask.rowBytes * 4.0 * x);
            // The four corners grow toward the centre, two mirrored rows at a time. The added 1
            // lets an odd height reach its middle row: 5 rows at full progress give c 3, so u ends
            // at row 2.
            const LONG c = FRound((h + 1) * x * 0.5);
            for (LONG u = 0; u < c; ++u) {
                for (LONG r : {u, h - 1 - u}) {
                    f.First(r, n);
                    f.Last(r, n);
                }
            }
        } else if (subtype == 8) {
            const LONG n = FRound(mask.rowBytes * 4.0 * x);
            const LONG a = FRound(h * x * 0.5);
            const LONG m = FRound(h * 0.5);
            // The horizontal bar of the cross, a rows to each side of the middle. The loop then
            // draws the vertical bar above and below it.
            f.Rows(m - a, 2 * a);
            for (LONG u = 0; u <= m - a; ++u) {
                for (LONG r : {u, h - 1 - u}) {
                    f.Span(r, f.Half() - n, f.Half() + n);
                }
            }
        }
        break;
    case 12:  // random bars
        if (subtype == 5 || subtype == 6) {
            const FilterBars ctx{&f, subtype == 6, h};
            // The number of bars is the number of pixel columns or rows, so switching between the
            // subtypes on a mask that is not square also resets shown.
            FilterRandom(shown, subtype == 6 ? w : h, x, FilterDrawBar, &ctx);
        }
        break;
    case 13: {  // slide
        const LONG n = FRound(static_cast<double>(b) * x);
        const LONG m = FRound(static_cast<double>(h) * x);
        for (LONG r = 0; r < h && (subtype == 10 || subtype == 11); ++r) {
            subtype == 10 ? f.Last(r, n) : f.First(r, n);
        }
        if (subtype == 12) {
            f.Rows(h - m, m);
        } else if (subtype == 13) {
            f.Rows(0, m);
        }
        break;
    }
    case 14: {  // stretch
        const LONG m = FRound(static_cast<double>(h) * x);
        if (subtype == 9) {
            const LONG n = FRound(b * 0.5 * x);
            for (LONG r = 0; r < h; ++r) {
                f.Span(r, f.Half() - n, f.Half() + n);
            }
        } else if (subtype == 10 || subtype == 11) {
            const LONG n = FRound(static_cast<double>(b) * x);
            for (LONG r = 0; r < h; ++r) {
                // Subtypes 10 to 13 start here from the side opposite to the one they start from
                // in type 13.
                subtype == 10 ? f.First(r, n) : f.Last(r, n);
            }
        } else if (subtype == 12) {
            f.Rows(0, m);
        } else if (subtype == 13) {
            f.Rows(h - m, m);
        }
        break;
    }
    case 17:
        // Relies on the mask having been cleared above.
        PDDrawWheelPattern(subtype, mask, x);
        break;
    case 18: {  // wipe
        const LONG n = FRound(static_cast<double>(b) * x);
        const LONG m = FRound(static_cast<double>(h) * x);
        for (LONG r = 0; r < h && (subtype == 23 || subtype == 24); ++r) {
            subtype == 23 ? f.First(r, n) : f.Last(r, n);
        }
        if (subtype == 25) {
            f.Rows(h - m, m);
        } else if (subtype == 26) {
            f.Rows(0, m);
        }
        break;
    }
    default:
        break;
    }
}

// Draws 1, 2, 3, 4 or 8 equal sectors for subtypes 18, 19, 20, 21 and 22, each sweeping clockwise
// from its own starting line. It mostly adds bits and does not clear the mask first, so a direct
// caller must pass a cleared one. Other subtypes draw nothing.
void PDDrawWheelPattern(int subtype, const PDFilterMaskView& mask, float progress) {
    if (!mask.rows || mask.height <= 0 || mask.rowBytes <= 0) {
        return;
    }
    const FilterRows f(mask);
    const double x = FilterClampProgress(progress);
    const LONG s = mask.rowBytes;
    const LONG h = mask.height;
    const LONG q = 4 * s;  // half a padded row
    const LONG hh = FRound(h / 2.0);
    if (subtype == 18) {
        // The single edge goes round the border in eight stretches, each half a side long. n
        // measures along the top or bottom, r along the sides. With 100 rows at 0.3125, r is 25
        // and the edge meets the right side at row 75.
        if (x <= 0.125) {
            const LONG n = FRound(32.0 * s * x);
            for (LONG j = 0; j < hh; ++j) {
                f.RightOfMiddle(j, FScale(hh - j, n, hh));
            }
        } else if (x <= 0.25) {
            const LONG r = FRound((1 - 8 * (x - 0.125)) * h / 2);
            const LONG t = FFloor(h / 2.0 - r);
            for (LONG i = 0; i < t; ++i) {
                f.RightHalf(i);
            }
            for (LONG j = 0; j < r; ++j) {
                f.RightOfMiddle(t + j, FScale(r - j, q, r));
            }
        } else if (x <= 0.375) {
            const LONG r = FRound(4.0 * h * (x - 0.25));
            for (LONG i = 0; i < hh; ++i) {
                f.RightHalf(i);
            }
            for (LONG j = 0; j < r; ++j) {
                f.Last(hh + j, FScale(r - j, q, r));
            }
        } else if (x <= 0.5) {
            // n is the distance still to go to the bottom middle; taking it off the half row
            // leaves the part already swept.
            const LONG n = FRound((1 - 8 * (x - 0.375)) * q);
            for (LONG i = 0; i < hh; ++i) {
                f.RightHalf(i);
            }
            for (LONG j = 0; j < hh; ++j) {
                f.Last(hh + j, q - FScale(j, n, hh));
            }
        } else if (x <= 0.625) {
            const LONG n = FRound(32.0 * s * (x - 0.5));
            for (LONG i = 0; i < h; ++i) {
                f.RightHalf(i);
            }
            for (LONG j = 0; j < hh; ++j) {
                f.LeftOfMiddle(hh + j, FScale(j, n, hh));
            }
        } else if (x <= 0.75) {
            // r now counts the rows on the left side between the centre and the edge. Rows below
            // that are full, and those within r are filled only from the slanted edge to the
            // middle.
            const LONG r = FRound((1 - 8 * (x - 0.625)) * h / 2);
            for (LONG i = 0; i < hh + r; ++i) {
                f.RightHalf(i);
            }
            for (LONG i = hh + r; i < h; ++i) {
                f.Whole(i);
            }
            for (LONG j = 0; j < r; ++j) {
                f.LeftOfMiddle(hh + j, q - FScale(r - j, q, r));
            }
        } else if (x <= 0.875) {
            const LONG r = FRound(4.0 * h * (x - 0.75));
            for (LONG i = 0; i < hh; ++i) {
                f.RightHalf(i);
            }
            for (LONG i = hh; i < h; ++i) {
                f.Whole(i);
            }
            for (LONG j = 0; j < r; ++j) {
                f.First(hh - r + j, FScale(j, q, r));
            }
        } else {
            // The last stretch closes the gap at the top left. n reaches 0 at full progress, which
            // fills the left half of each upper row.
            const LONG n = FRound((1 - 8 * (x - 0.875)) * q);
            for (LONG i = 0; i < hh; ++i) {
                f.RightHalf(i);
            }
            for (LONG i = hh; i < h; ++i) {
                f.Whole(i);
            }
            for (LONG j = 0; j < hh; ++j) {
                f.First(j, q - FScale(hh - j, n, hh));
            }
        }
    } else if (subtype == 22) {
        // The eight sectors are rounded one by one, so the finished picture is filled directly to
        // leave no seams.
        if (x >= 1.0) {
            f.Rows(0, h);
            return;
        }
        // Every edge moves half a side: n bits along the top and bottom, m rows along the sides.
        // Sectors that start at a corner are made by filling too much and clearing back to the
        // diagonal, so they come before the neighbour that the clearing would erase.
        const LONG n = FRound(4.0 * s * x);
        const LONG m = FRound(h * x / 2);
        const LONG r = hh - m;
        for (LONG i = 0; i < m; ++i) {
            f.RightHalf(i);
        }
        for (LONG j = 0; j < r; ++j) {
            f.RightOfMiddle(m + j, FScale(r - j, q, r));
        }
        // Clears from the middle to the top right diagonal, leaving the sector that runs down from
        // that corner. The sector at the top middle can only be drawn after this.
        for (LONG j = 0; j < hh; ++j) {
            f.RightOfMiddle(j, FScale(hh - j, q, hh), false);
        }
        for (LONG j = 0; j < hh; ++j) {
            f.RightOfMiddle(j, FScale(hh - j, n, hh));
        }
        for (LONG j = 0; j < hh; ++j) {
            f.Last(hh + j, q - FScale(q - n, j, hh));
        }
        // The same for the bottom right corner: what lies above the diagonal goes, and the sector
        // that starts at the right middle is then drawn into that space.
        for (LONG j = 0; j < hh; ++j) {
            f.Last(hh + j, FScale(hh - j, q, hh), false);
        }
        for (LONG j = 0; j < m; ++j) {
            f.Last(hh + j, FScale(m - j, q, m));
        }
        // The bottom left sector is the triangle between the diagonal and the horizontal middle,
        // less the part above its moving edge, which the next loop clears.
        for (LONG j = 0; j < hh; ++j) {
            f.First(hh + j, FScale(hh - j, q, hh));
        }
        for (LONG j = 0; j < r; ++j) {
            f.First(hh + j, FScale(r - j, q, r), false);
        }
        for (LONG j = 0; j < hh; ++j) {
            f.LeftOfMiddle(hh + j, FScale(j, n, hh));
        }
        for (LONG j = 0; j < hh; ++j) {
            f.First(j, q - FScale(hh - j, q - n, hh));
        }
        // Clears below the top left diagonal, then the last loop draws the sector rising from the
        // left middle there.
        for (LONG j = 0; j < hh; ++j) {
            f.First(j, FScale(j, q, hh), false);
        }
        for (LONG j = 0; j < m; ++j) {
            f.First(hh - m + j, FScale(j, q, m));
        }
    } else if (subtype == 19) {
        // Two edges half a turn apart. Each branch is one quarter of the progress and draws a
        // stretch on the right together with its counterpart on the left.
        if (x <= 0.25) {
            const LONG n = FRound(16.0 * s * x);
            for (LONG j = 0; j < hh; ++j) {
                f.RightOfMiddle(j, FScale(hh - j, n, hh));
                f.LeftOfMiddle(hh + j, FScale(j, n, hh));
            }
        } else if (x <= 0.5) {
            const LONG r = FRound((1 - 4 * (x - 0.25)) * h / 2);
            const LONG t = hh - r;
            for (LONG i = 0; i < t; ++i) {
                f.RightHalf(i);
                f.LeftHalf(h - t + i);
            }
            for (LONG j = 0; j < r; ++j) {
                // One row of the right wedge also gives the left one: the left part is what the
                // right part leaves of the half row.
                const LONG n = FScale(r - j, q, r);
                f.RightOfMiddle(t + j, n);
                f.LeftOfMiddle(hh + j, q - n);
            }
        } else if (x <= 0.75) {
            const LONG r = FRound(2.0 * h * (x - 0.5));
            for (LONG i = 0; i < hh; ++i) {
                f.RightHalf(i);
                f.LeftHalf(hh + i);
            }
            for (LONG j = 0; j < r; ++j) {
                f.Last(hh + j, FScale(r - j, q, r));
                f.First(hh - r + j, FScale(j, q, r));
            }
        } else {
            const LONG n = FRound((1 - 4 * (x - 0.75)) * q);
            for (LONG i = 0; i < hh; ++i) {
                f.RightHalf(i);
                f.LeftHalf(hh + i);
            }
            for (LONG j = 0; j < hh; ++j) {
                f.Last(hh + j, q - FScale(j, n, hh));
                f.First(j, q - FScale(hh - j, n, hh));
            }
        }
    } else if (subtype == 21) {
        // Four edges start at the middles of the sides and reach the corners at half progress.
        // With 10 row bytes and 100 rows at 0.25, n is 20 bits and r is 25 rows, halfway to the
        // corners.
        if (x <= 0.5) {
            const LONG n = FRound(8.0 * s * x);
            const LONG r = FRound(h * x);
            for (LONG j = 0; j < hh; ++j) {
                f.RightOfMiddle(j, FScale(hh - j, n, hh));
                f.LeftOfMiddle(hh + j, FScale(j, n, hh));
            }
            for (LONG j = 0; j < r; ++j) {
                f.Last(hh + j, FScale(r - j, q, r));
                f.First(hh - r + j, FScale(j, q, r));
            }
        } else {
            // Past the corners n and r count what is left to the next side's middle, so the shapes
            // are now the quarters less a shrinking triangle.
            const LONG n = FRound(8.0 * s * (1 - x));
            const LONG r = FRound(h * (1 - x));
            const LONG t = hh - r;
            for (LONG i = 0; i < t; ++i) {
                f.RightHalf(i);
                f.LeftHalf(h - t + i);
            }
            for (LONG j = 0; j < r; ++j) {
                const LONG k = FScale(r - j, q, r);
                f.RightOfMiddle(t + j, k);
                f.LeftOfMiddle(hh + j, q - k);
            }
            for (LONG j = 0; j < hh; ++j) {
                f.Last(hh + j, q - FScale(j, n, hh));
                f.First(j, q - FScale(hh - j, n, hh));
            }
        }
    } else if (subtype == 20) {
        FilterThreeSpokes(f, x, s, h);
    }
}
