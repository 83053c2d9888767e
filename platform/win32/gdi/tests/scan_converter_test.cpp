// Fill coverage as spans: the same pixels as cairo's own fill without antialiasing, for
// figures of every kind, and the spans painted and turned into regions exactly; loose
// edges give the spans of a plain reference converter, row for row.
#include "coverage.h"
#include "gdi_fixture.h"
#include "paint.h"
#include "region.h"
#include "scan_converter.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>

namespace {

// cairo filling the figure into an 8-bit mask over the coverage's box.
std::vector<uint8_t> ScanRefMask(const pd::gdi::PathData& path, int mode, double offset, const pd::gdi::Coverage& c) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, c.width);
    std::vector<uint8_t> data(size_t(stride) * c.height, 0);
    cairo_surface_t* s = cairo_image_surface_create_for_data(data.data(), CAIRO_FORMAT_A8, c.width, c.height, stride);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_translate(cr, -c.x0, -c.y0);
    cairo_set_fill_rule(cr, mode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    const auto& pts = path.points;
    for (size_t i = 0; i < pts.size(); ++i) {
        const BYTE kind = pts[i].type & ~PT_CLOSEFIGURE;
        if (kind == PT_MOVETO) {
            cairo_move_to(cr, pts[i].x + offset, pts[i].y + offset);
        } else if (kind == PT_BEZIERTO && i + 2 < pts.size()) {
            cairo_curve_to(cr, pts[i].x + offset, pts[i].y + offset, pts[i + 1].x + offset, pts[i + 1].y + offset,
                           pts[i + 2].x + offset, pts[i + 2].y + offset);
            i += 2;
        } else {
            cairo_line_to(cr, pts[i].x + offset, pts[i].y + offset);
        }
        if (pts[i].type & PT_CLOSEFIGURE)
            cairo_close_path(cr);
    }
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    cairo_surface_destroy(s);
    std::vector<uint8_t> mask(size_t(c.width) * c.height);
    for (int y = 0; y < c.height; ++y)
        std::copy_n(data.data() + size_t(y) * stride, c.width, mask.data() + size_t(y) * c.width);
    return mask;
}

struct ScanFigureKind {
    const char* name;
    double (*coord)(std::mt19937& rng, int extent);
    bool curves;
    double offset;
    bool upright = false;  // level and upright pieces only
    int most_pieces = 10;   // pieces per figure at most
};

double ScanWhole(std::mt19937& rng, int extent) { return double(int(rng() % unsigned(extent + 8)) - 4); }
// The whole part drawn first, whatever order the compiler evaluates operands in, so that a
// seed makes the same figures under every compiler.
double ScanHalves(std::mt19937& rng, int extent) {
    const double whole = ScanWhole(rng, extent);
    return whole + 0.5 * (rng() % 2);
}
double ScanFine(std::mt19937& rng, int extent) {
    const double whole = ScanWhole(rng, extent);
    return whole + (rng() % 1024) / 1024.0;
}
double ScanAny(std::mt19937& rng, int extent) {
    return std::uniform_real_distribution<double>(-4, extent + 4)(rng);
}

pd::gdi::PathData ScanRandomPath(std::mt19937& rng, const ScanFigureKind& kind, int extent) {
    pd::gdi::PathData p;
    // Coordinates drawn one by one in the order they are written, whatever order the compiler
    // evaluates arguments in, so that a seed makes the same figures under every compiler.
    const auto point = [&] {
        const double x = kind.coord(rng, extent);
        const double y = kind.coord(rng, extent);
        return std::pair{x, y};
    };
    const auto move = [&] {
        const auto [x, y] = point();
        p.MoveTo(x, y);
    };
    const auto line = [&] {
        const auto [x, y] = point();
        p.LineTo(x, y);
    };
    const int figures = 1 + int(rng() % 3);
    for (int f = 0; f < figures; ++f) {
        const size_t figure_start = p.points.size();
        move();
        const int pieces = 2 + int(rng() % unsigned(kind.most_pieces - 1));
        for (int i = 0; i < pieces; ++i) {
            if (kind.curves && rng() % 2) {
                const auto [x1, y1] = point();
                const auto [x2, y2] = point();
                const auto [x3, y3] = point();
                p.BezierTo(x1, y1, x2, y2, x3, y3);
            } else if (kind.upright && i % 2) {
                p.LineTo(p.points.back().x, kind.coord(rng, extent));
            } else if (kind.upright) {
                p.LineTo(kind.coord(rng, extent), p.points.back().y);
            } else {
                line();
            }
        }
        if (kind.upright)
            p.LineTo(p.points.back().x, p.points[figure_start].y);
        // Some figures closed, some left open (a fill closes them), one going on after a close.
        switch (kind.upright ? rng() % 2 * 2 : rng() % 3) {
        case 0: p.Close(); break;
        case 1:
            p.Close();
            line();
            line();
            break;
        default: break;
        }
    }
    return p;
}

// Random figures of every kind, both fill rules, with and without a limit cutting them:
// the spans cover exactly the pixels cairo's fill sets, and so does the region made of them.
TEST(ScanConversion, CoversTheSamePixelsAsCairoFillsWithoutAntialiasing) {
    static const ScanFigureKind kKinds[] = {
        {"whole pixels", ScanWhole, false, 0},
        {"boxes", ScanWhole, false, 0, true},
        {"boxes on centres", ScanHalves, false, 0.5, true},
        {"whole pixels on centres", ScanWhole, false, 0.5},
        {"halves", ScanHalves, false, 0},
        {"1/1024 steps", ScanFine, false, 0},
        {"any coordinates", ScanAny, false, 0.5},
        {"curves on centres", ScanWhole, true, 0.5},
        {"curves anywhere", ScanAny, true, 0},
        // Many edges crossing each row, in and out of order from row to row.
        {"many crossing pieces", ScanAny, false, 0.5, false, 60},
        {"many crossing pieces at halves", ScanHalves, false, 0, false, 60},
        {"many boxes", ScanWhole, false, 0, true, 40},
    };
    std::mt19937 rng(7);
    for (const ScanFigureKind& kind : kKinds)
        for (int round = 0; round < 300; ++round) {
            const int extent = round % 8 == 0 ? 200 : 24;
            const pd::gdi::PathData path = ScanRandomPath(rng, kind, extent);
            const int mode = round % 2 ? WINDING : ALTERNATE;
            RECT limit{-1000, -1000, 1000, 1000};
            if (round % 3 == 0)
                limit = RECT{int(rng() % 10), int(rng() % 10), 10 + int(rng() % 20), 10 + int(rng() % 20)};
            pd::gdi::Coverage c = pd::gdi::FillCoverage(path, mode, limit, kind.offset);
            if (c.Empty())
                continue;
            const std::vector<uint8_t> want = ScanRefMask(path, mode, kind.offset, c);
            const pd::gdi::RegionData region = pd::gdi::RegionFromCoverage(c);
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    const bool set = want[size_t(y) * c.width + x] >= 128;
                    ASSERT_EQ(c.At(c.x0 + x, c.y0 + y), set)
                        << kind.name << " round " << round << " at " << c.x0 + x << "," << c.y0 + y;
                    ASSERT_EQ(bool(pixman_region32_contains_point(const_cast<pixman_region32_t*>(region.get()),
                                                                  c.x0 + x, c.y0 + y, nullptr)),
                              set)
                        << kind.name << " round " << round;
                }
        }
}

// Edges through pixel centres, corners on centres, spans meeting end to end and a gap of
// one pixel: rows are sampled just above their centres (so a diamond's top row stays
// bare), a crossing on a centre counts for the pixel to its right, and a single pixel
// between two spans of a row is covered.
TEST(ScanConversion, SamplesRowsJustAboveTheirCentres) {
    struct EdgeCase {
        const char* name;
        std::vector<std::pair<double, double>> points;
        int mode;
        std::vector<std::string> rows;  // from y = 0, x = 0..7
    };
    const EdgeCase kCases[] = {
        {"square on centres", {{0.5, 0.5}, {3.5, 0.5}, {3.5, 2.5}, {0.5, 2.5}}, WINDING,
         {"###.....", "###.....", "........"}},
        {"diamond", {{4, 0}, {8, 4}, {4, 8}, {0, 4}}, WINDING,
         {"........", "...##...", "..####..", ".######.", "########", ".######.", "..####..", "...##..."}},
        {"two boxes meeting", {{1, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 0}, {3, 0}, {5, 0}, {5, 1}, {3, 1}, {3, 0}},
         ALTERNATE, {".####..."}},
        {"gap of one pixel between boxes", {{0, 0}, {2, 0}, {2, 1}, {3, 1}, {3, 0}, {5, 0}, {5, 2}, {0, 2}}, WINDING,
         {"##.##...", "#####..."}},
        {"gap of one pixel in a slanted figure", {{0, 0}, {2, 0}, {2, 1}, {3, 1}, {3, 0}, {5, 0}, {5, 2}, {0, 3}},
         WINDING, {"#####...", "#####...", "###....."}},
        // Row 2 samples just above the corner at (10.5, 2.5), where the long edge leaving it
        // lies a pixel further right: the crossing is held at the figure's box.
        {"shallow edge from a corner", {{0.5, 0.5}, {10.5, 2.5}, {-289.5, 3.5}}, WINDING,
         {"#...........", "#####.......", "###########."}},
        {"shallow edge from a corner, mirrored", {{11.5, 0.5}, {1.5, 2.5}, {301.5, 3.5}}, WINDING,
         {"...........#", ".......#####", ".###########"}},
    };
    for (const EdgeCase& e : kCases) {
        pd::gdi::PathData p;
        p.MoveTo(e.points[0].first, e.points[0].second);
        for (size_t i = 1; i < e.points.size(); ++i)
            p.LineTo(e.points[i].first, e.points[i].second);
        p.Close();
        const pd::gdi::Coverage c = pd::gdi::FillCoverage(p, e.mode, RECT{-400, -400, 400, 400});
        ASSERT_FALSE(c.Empty()) << e.name;
        const std::vector<uint8_t> cairo = ScanRefMask(p, e.mode, 0, c);
        for (int y = 0; y < int(e.rows.size()); ++y)
            for (int x = 0; x < int(e.rows[size_t(y)].size()); ++x) {
                const bool want = e.rows[size_t(y)][size_t(x)] == '#';
                EXPECT_EQ(c.At(x, y), want) << e.name << " at " << x << "," << y;
                const bool inBox = x >= c.x0 && y >= c.y0 && x < c.x0 + c.width && y < c.y0 + c.height;
                EXPECT_EQ(inBox && cairo[size_t(y - c.y0) * c.width + size_t(x - c.x0)] >= 128, want)
                    << e.name << " (cairo) at " << x << "," << y;
            }
    }
}

}  // namespace

namespace {

// A slanted figure's spans painted through a clip of two boxes, as a copy and as a mix,
// solid and patterned: exactly the covered pixels inside the clip change, each as its
// operation says.
TEST(ScanConversion, SpansArePaintedWithinTheClipOnly) {
    constexpr int kW = 53, kH = 31;
    std::mt19937 rng(3);
    DibCanvas canvas(kW, kH);
    HRGN clip = CreateRectRgn(2, 1, 40, 20);
    HRGN more = CreateRectRgn(30, 18, 51, 30);
    CombineRgn(clip, clip, more, RGN_OR);
    SelectClipRgn(canvas.dc, clip);
    DeleteObject(more);
    DeleteObject(clip);
    auto dc = pd::gdi::GetDc(canvas.dc);
    ASSERT_TRUE(dc);
    pd::gdi::Paint hatched;
    hatched.none = false;
    hatched.solid = false;
    hatched.width = hatched.height = 8;
    for (int i = 0; i < 64; ++i)
        hatched.pixels.push_back(rng() & 0xFFFFFF);
    const pd::gdi::Paint solid = pd::gdi::SolidPaint(0x123456);
    pd::gdi::PathData star;
    star.MoveTo(-3, 12);
    star.LineTo(56, 3);
    star.LineTo(10, 33);
    star.LineTo(25, -4);
    star.LineTo(45, 34);
    star.Close();
    const pd::gdi::Coverage c = pd::gdi::FillCoverage(star, WINDING, RECT{-100, -100, 100, 100});
    ASSERT_TRUE(c.by_spans);
    for (const pd::gdi::Paint* paint : {&solid, static_cast<const pd::gdi::Paint*>(&hatched)})
        for (int rop2 : {R2_COPYPEN, R2_XORPEN}) {
            std::vector<uint32_t> was(size_t(kW) * kH);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    was[size_t(y) * kW + x] = canvas.At(x, y) = rng() & 0xFFFFFF;
            {
                pd::gdi::Canvas target(*dc);
                pd::gdi::PaintCoverage(target, c, *paint, rop2);
            }
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const bool clipped = (x >= 2 && x < 40 && y >= 1 && y < 20) || (x >= 30 && x < 51 && y >= 18 && y < 30);
                    const uint32_t before = was[size_t(y) * kW + x], p = paint->At(x, y);
                    const uint32_t want = clipped && c.At(x, y) ? (rop2 == R2_COPYPEN ? p : (p ^ before) & 0xFFFFFF) : before;
                    ASSERT_EQ(canvas.Rgb(x, y), want) << "solid " << paint->solid << " rop " << rop2 << " at " << x << "," << y;
                }
        }
}

}  // namespace

namespace {

// Pens wider than the figures are tight (a small circle, a zigzag, a flattened ellipse), with
// round and mitred joins and the figure partly beyond the limit: the stroke covers what
// cairo covers stroking the figure and filling the band of every straight piece (and a
// disc at every round join).
TEST(ScanConversion, FoldedWideStrokesCoverTheBandsOfTheirPieces) {
    struct FoldCase {
        const char* name;
        pd::gdi::PathData path;
        double width;
        DWORD join;
        RECT limit;
    };
    pd::gdi::PathData circle;
    circle.Arc(20.3, 18.7, 4, 4, 0, 2 * 3.14159265358979323846, false);
    circle.Close();
    pd::gdi::PathData zigzag;
    zigzag.MoveTo(3, 30);
    for (int i = 1; i < 9; ++i)
        zigzag.LineTo(3 + 4.5 * i, i % 2 ? 22.25 : 30);
    pd::gdi::PathData oval;
    for (int i = 0; i < 24; ++i) {
        const double a = i * 2 * 3.14159265358979323846 / 24;
        if (i == 0)
            oval.MoveTo(25 + 14 * std::cos(a), 20 + 5 * std::sin(a));
        else
            oval.LineTo(25 + 14 * std::cos(a), 20 + 5 * std::sin(a));
    }
    oval.Close();
    const FoldCase kCases[] = {
        {"circle, round joins", circle, 13, PS_JOIN_ROUND, RECT{-100, -100, 100, 100}},
        {"zigzag, mitred joins", zigzag, 11, PS_JOIN_MITER, RECT{-100, -100, 100, 100}},
        {"oval, round joins", oval, 17.5, PS_JOIN_ROUND, RECT{-100, -100, 100, 100}},
        {"oval cut by the limit", oval, 17.5, PS_JOIN_BEVEL, RECT{4, 9, 33, 26}},
    };
    for (const FoldCase& f : kCases) {
        pd::gdi::StrokeStyle style;
        style.width = f.width;
        style.pen_style = PS_GEOMETRIC | PS_ENDCAP_FLAT | f.join;
        const pd::gdi::Coverage c = pd::gdi::StrokeCoverage(f.path, style, f.limit);
        ASSERT_FALSE(c.Empty()) << f.name;
        const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, c.width);
        std::vector<uint8_t> data(size_t(stride) * c.height, 0);
        cairo_surface_t* s = cairo_image_surface_create_for_data(data.data(), CAIRO_FORMAT_A8, c.width, c.height, stride);
        cairo_t* cr = cairo_create(s);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_translate(cr, -c.x0, -c.y0);
        cairo_set_line_width(cr, f.width);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, f.join == PS_JOIN_ROUND   ? CAIRO_LINE_JOIN_ROUND
                                : f.join == PS_JOIN_MITER ? CAIRO_LINE_JOIN_MITER
                                                          : CAIRO_LINE_JOIN_BEVEL);
        cairo_set_miter_limit(cr, style.miter_limit);
        const auto& pts = f.path.points;
        for (size_t i = 0; i < pts.size(); ++i) {
            const BYTE kind = pts[i].type & ~PT_CLOSEFIGURE;
            if (kind == PT_MOVETO) {
                cairo_move_to(cr, pts[i].x + 0.5, pts[i].y + 0.5);
            } else if (kind == PT_BEZIERTO) {
                cairo_curve_to(cr, pts[i].x + 0.5, pts[i].y + 0.5, pts[i + 1].x + 0.5, pts[i + 1].y + 0.5,
                               pts[i + 2].x + 0.5, pts[i + 2].y + 0.5);
                i += 2;
            } else {
                cairo_line_to(cr, pts[i].x + 0.5, pts[i].y + 0.5);
            }
            if (pts[i].type & PT_CLOSEFIGURE)
                cairo_close_path(cr);
        }
        cairo_stroke_preserve(cr);
        cairo_path_t* flat = cairo_copy_path_flat(cr);
        cairo_new_path(cr);
        std::vector<std::pair<double, double>> line;
        for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
            const cairo_path_data_t* d = &flat->data[i];
            if (d->header.type == CAIRO_PATH_CLOSE_PATH)
                line.push_back(line.front());
            else if (d->header.type != CAIRO_PATH_MOVE_TO || line.empty())
                line.emplace_back(d[1].point.x, d[1].point.y);
        }
        cairo_path_destroy(flat);
        const double half = f.width / 2;
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            const double dx = line[i + 1].first - line[i].first, dy = line[i + 1].second - line[i].second;
            const double length = std::hypot(dx, dy);
            if (length == 0)
                continue;
            const double nx = -dy / length * half, ny = dx / length * half;
            cairo_move_to(cr, line[i].first + nx, line[i].second + ny);
            cairo_line_to(cr, line[i + 1].first + nx, line[i + 1].second + ny);
            cairo_line_to(cr, line[i + 1].first - nx, line[i + 1].second - ny);
            cairo_line_to(cr, line[i].first - nx, line[i].second - ny);
            cairo_close_path(cr);
            cairo_fill(cr);
            if (f.join == PS_JOIN_ROUND && i + 2 < line.size()) {
                cairo_new_sub_path(cr);
                cairo_arc(cr, line[i + 1].first, line[i + 1].second, half, 0, 2 * 3.14159265358979323846);
                cairo_fill(cr);
            }
        }
        cairo_destroy(cr);
        cairo_surface_flush(s);
        cairo_surface_destroy(s);
        int covered = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const bool want = data[size_t(y) * stride + x] >= 128;
                covered += want;
                ASSERT_EQ(c.At(c.x0 + x, c.y0 + y), want) << f.name << " at " << c.x0 + x << "," << c.y0 + y;
            }
        EXPECT_GT(covered, 100) << f.name;
    }
}

}  // namespace


namespace {

// The converter as it was before its edges were chained and sorted by index, kept as the
// measure of the present one: any change in the spans, their order or their splitting fails.
namespace scan_reference {

constexpr int kShift = 8;
constexpr int64_t kOne = int64_t{1} << kShift;
constexpr int64_t kBelow = kOne / 2 - 1;

int64_t PixelAtOrAfter(int64_t v) { return (v + kBelow) >> kShift; }
int64_t RowFrom(int64_t y) { return (y + kBelow) >> kShift; }

int64_t FloorDiv(int64_t a, int64_t b, int64_t d, int64_t& rem) {
    const __int128 n = __int128(a) * b;
    __int128 q = n / d;
    __int128 r = n % d;
    if (r < 0) {
        --q;
        r += d;
    }
    rem = static_cast<int64_t>(r);
    return static_cast<int64_t>(q);
}

struct Edge {
    int64_t x, rem, step, step_rem, dy;
    int32_t top, bottom, dir;
};

struct Slot {
    int64_t x;
    int32_t bottom;
    uint32_t edge;
};

bool SetEdge(Edge& e, pd::gdi::FixedPoint a, pd::gdi::FixedPoint b, int height) {
    if (a.y == b.y)
        return false;
    int dir = 1;
    if (a.y > b.y) {
        std::swap(a, b);
        dir = -1;
    }
    const int64_t top = std::max<int64_t>(RowFrom(a.y), 0);
    const int64_t bottom = std::min<int64_t>(RowFrom(b.y), height);
    if (bottom <= top)
        return false;
    e.top = static_cast<int32_t>(top);
    e.bottom = static_cast<int32_t>(bottom);
    e.dir = dir;
    e.dy = b.y - a.y;
    const int64_t dx = b.x - a.x;
    e.x = a.x + FloorDiv(top * kOne + kBelow - a.y, dx, e.dy, e.rem);
    e.step = e.step_rem = 0;
    if (bottom - top > 1)
        e.step = FloorDiv(dx, kOne, e.dy, e.step_rem);
    return true;
}

void ScanEdges(const std::vector<pd::gdi::FixedEdge>& pieces, bool winding, bool boxes, int width, int height,
               std::vector<pd::gdi::CoverageSpan>& out) {
    if (width <= 0 || height <= 0)
        return;
    int64_t left = INT64_MAX, right = INT64_MIN;
    std::vector<Edge> edges;
    for (const pd::gdi::FixedEdge& p : pieces) {
        left = std::min({left, p.a.x, p.b.x});
        right = std::max({right, p.a.x, p.b.x});
        Edge e{};
        if (SetEdge(e, p.a, p.b, height))
            edges.push_back(e);
    }
    if (edges.empty())
        return;
    left = std::max<int64_t>(0, (left >> kShift) << kShift);
    right = std::min(int64_t{width} * kOne, ((right + kOne - 1) >> kShift) << kShift);
    std::stable_sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.top < b.top; });
    std::vector<Slot> active;
    const int mask = winding ? ~0 : 1;
    size_t next = 0;
    const auto pixel_of = [left, right](const Slot& a) { return PixelAtOrAfter(std::clamp(a.x, left, right)); };
    for (int32_t y = edges[0].top; y < height;) {
        if (active.empty()) {
            if (next == edges.size())
                break;
            y = std::max(y, edges[next].top);
        }
        for (; next < edges.size() && edges[next].top == y; ++next)
            active.push_back(Slot{edges[next].x, edges[next].bottom, static_cast<uint32_t>(next)});
        std::stable_sort(active.begin(), active.end(), [](const Slot& a, const Slot& b) { return a.x < b.x; });
        int w = 0;
        int64_t start = 0;
        bool open = false;
        std::vector<Slot> kept;
        for (size_t i = 0; i < active.size(); ++i) {
            Slot a = active[i];
            Edge& e = edges[a.edge];
            w += e.dir;
            const int64_t x = pixel_of(a);
            if ((w & mask) != 0) {
                if (!open)
                    start = x;
                open = true;
            } else if (open && (boxes || i + 1 == active.size() || pixel_of(active[i + 1]) > x + 1)) {
                const int64_t x0 = std::max<int64_t>(start, 0), x1 = std::min<int64_t>(x, width);
                if (x0 < x1)
                    out.push_back({y, static_cast<int>(x0), static_cast<int>(x1)});
                open = false;
            }
            if (a.bottom <= y + 1)
                continue;
            e.rem += e.step_rem;
            a.x += e.step;
            if (e.rem >= e.dy) {
                ++a.x;
                e.rem -= e.dy;
            }
            kept.push_back(a);
        }
        active = std::move(kept);
        ++y;
    }
}

}  // namespace scan_reference

using ScanRings = std::vector<std::vector<pd::gdi::FixedPoint>>;

struct ScanEdgeKind {
    const char* name;
    ScanRings (*make)(std::mt19937& rng, int width, int height);
};

int64_t ScanCoord(std::mt19937& rng, int lo, int hi) {
    return lo * 256 + int64_t(rng() % unsigned((hi - lo) * 256 + 1));
}

// Rings of short pieces as a wide stroke gives: the two offset sides of a flattened
// ellipse, one each way round, some with corners on sampling lines and pixel centres.
ScanRings ScanStrokeRing(std::mt19937& rng, int width, int height) {
    const int pieces = 8 + int(rng() % 200);
    const double cx = rng() % unsigned(width), cy = rng() % unsigned(height);
    const double rx = 2 + rng() % unsigned(width), ry = 2 + rng() % unsigned(height), half = 0.5 + rng() % 12;
    const bool snap = rng() % 2;
    const auto fix = [snap](double v) {
        return snap ? int64_t(std::lround(v * 2)) * 128 + (std::lround(v * 2) % 2 ? 0 : 127)
                    : int64_t(std::lround(v * 256));
    };
    ScanRings rings(2);
    for (int i = 0; i < pieces; ++i) {
        const double a = 6.283185307179586 * i / pieces;
        const double nx = ry * std::cos(a), ny = rx * std::sin(a), n = std::hypot(nx, ny);
        const double x = cx + rx * std::cos(a), y = cy + ry * std::sin(a);
        rings[0].push_back({fix(x + half * nx / n), fix(y + half * ny / n)});
        rings[1].insert(rings[1].begin(), {fix(x - half * nx / n), fix(y - half * ny / n)});
    }
    return rings;
}

// Zigzag chains of pieces up to two rows tall, many within one row, some going up.
ScanRings ScanShortChains(std::mt19937& rng, int width, int height) {
    ScanRings rings;
    for (int chain = 0; chain < 1 + int(rng() % 4); ++chain) {
        rings.emplace_back();
        pd::gdi::FixedPoint p{ScanCoord(rng, -2, width + 2), ScanCoord(rng, -2, height + 2)};
        const int pieces = 2 + int(rng() % 40);
        for (int i = 0; i < pieces; ++i) {
            rings.back().push_back(p);
            const int64_t whole = int64_t(rng() % 3) * 256;
            const int64_t rows = whole + int64_t(rng() % 3 == 0 ? 0 : rng() % 256);
            p = {p.x + int64_t(rng() % 1537) - 768, p.y + (rng() % 4 == 0 ? -rows : rows)};
        }
    }
    return rings;
}

// Quadrilaterals a single row tall: each slanted side ends above the next sampling line.
ScanRings ScanOneRowPieces(std::mt19937& rng, int width, int height) {
    ScanRings rings;
    for (int loop = 0; loop < 1 + int(rng() % 6); ++loop) {
        const int64_t y = ScanCoord(rng, 0, height - 1) & ~int64_t{255};
        const int64_t y0 = y + 127 - int64_t(rng() % 128), y1 = y + 128 + int64_t(rng() % 256);
        rings.push_back({{ScanCoord(rng, -3, width + 3), y0},
                         {ScanCoord(rng, -3, width + 3), y1},
                         {ScanCoord(rng, -3, width + 3), y1},
                         {ScanCoord(rng, -3, width + 3), y0}});
    }
    return rings;
}

// Triangles through a few shared points on sampling lines: crossings tie, edges start and
// end at one spot, some run the other way round.
ScanRings ScanTies(std::mt19937& rng, int width, int height) {
    std::vector<pd::gdi::FixedPoint> hubs;
    for (int i = 0; i < 3 + int(rng() % 4); ++i) {
        const int64_t column = int64_t(rng() % unsigned(width + 1)) * 256;
        hubs.push_back({column + int64_t(rng() % 3) * 64, int64_t(rng() % unsigned(height + 1)) * 256 + 127});
    }
    ScanRings rings;
    for (int loop = 0; loop < 2 + int(rng() % 6); ++loop) {
        const pd::gdi::FixedPoint a = hubs[rng() % hubs.size()], b = hubs[rng() % hubs.size()];
        const pd::gdi::FixedPoint c = rng() % 2 ? hubs[rng() % hubs.size()]
                                                : pd::gdi::FixedPoint{a.x + (b.x - a.x) * 2, a.y + (b.y - a.y) * 2};
        rings.push_back({a, b, c});
    }
    return rings;
}

// Polygons reaching past the box on every side, some far out to the left and right of it.
ScanRings ScanPastTheSides(std::mt19937& rng, int width, int height) {
    ScanRings rings;
    const int far = rng() % 2 ? 3 : 400;
    for (int loop = 0; loop < 1 + int(rng() % 3); ++loop) {
        rings.emplace_back();
        for (int i = 0; i < 3 + int(rng() % 8); ++i)
            rings.back().push_back({ScanCoord(rng, -far, width + far), ScanCoord(rng, -3, height + 3)});
    }
    return rings;
}

// A rectangle, either way round, now and then of no width, a single row tall, reaching
// past the box or lying wholly beyond it; sometimes a second one beside it.
ScanRings ScanRectangles(std::mt19937& rng, int width, int height) {
    ScanRings rings;
    for (int box = 0; box < 1 + int(rng() % 4 == 0); ++box) {
        const int64_t x0 = ScanCoord(rng, -6, width + 6), y0 = ScanCoord(rng, -6, height + 6);
        const int64_t x1 = rng() % 8 == 0 ? x0 : ScanCoord(rng, -6, width + 6);
        const int64_t y1 = rng() % 4 == 0 ? y0 + int64_t(rng() % 300) : ScanCoord(rng, -6, height + 6);
        rings.push_back({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
        if (rng() % 2)
            std::reverse(rings.back().begin(), rings.back().end());
    }
    return rings;
}

// All of the above at once: many crossings swapping order from row to row.
ScanRings ScanTangle(std::mt19937& rng, int width, int height) {
    ScanRings rings;
    for (auto* make : {ScanStrokeRing, ScanShortChains, ScanOneRowPieces, ScanTies, ScanPastTheSides, ScanRectangles})
        for (auto& ring : make(rng, width, height))
            rings.push_back(std::move(ring));
    return rings;
}

std::vector<uint8_t> ScanCairoRings(const ScanRings& rings, bool winding, int width, int height) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, width);
    std::vector<uint8_t> data(size_t(stride) * height, 0);
    cairo_surface_t* s = cairo_image_surface_create_for_data(data.data(), CAIRO_FORMAT_A8, width, height, stride);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    for (const auto& ring : rings) {
        cairo_move_to(cr, ring[0].x / 256.0, ring[0].y / 256.0);
        for (size_t i = 1; i < ring.size(); ++i)
            cairo_line_to(cr, ring[i].x / 256.0, ring[i].y / 256.0);
        cairo_close_path(cr);
    }
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    cairo_surface_destroy(s);
    std::vector<uint8_t> mask(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            mask[size_t(y) * width + x] = data[size_t(y) * stride + x] >= 128;
    return mask;
}

// Outlines of the kinds the converter treats with care, as joined loops and as shuffled
// pieces, by both rules, in boxes of several sizes: the spans are the reference
// converter's in the same order, and cover what cairo's fill covers.
TEST(ScanConversion, LooseEdgesGiveTheReferenceSpansAndCairosPixels) {
    static const ScanEdgeKind kKinds[] = {
        {"stroke rings", ScanStrokeRing}, {"short chains", ScanShortChains},   {"one-row pieces", ScanOneRowPieces},
        {"ties", ScanTies},               {"past the sides", ScanPastTheSides}, {"rectangles", ScanRectangles},
        {"tangle", ScanTangle},
    };
    std::mt19937 rng(11);
    int against_cairo = 0;
    for (const ScanEdgeKind& kind : kKinds) {
        for (int round = 0; round < 400; ++round) {
            const int width = 4 + int(rng() % (round % 5 == 0 ? 300 : 40));
            const int height = 4 + int(rng() % (round % 5 == 0 ? 300 : 40));
            const ScanRings rings = kind.make(rng, width, height);
            std::vector<pd::gdi::FixedEdge> edges;
            for (const auto& ring : rings)
                for (size_t i = 0; i < ring.size(); ++i)
                    edges.push_back({ring[i], ring[(i + 1) % ring.size()]});
            if (round % 4 == 1)
                std::shuffle(edges.begin(), edges.end(), rng);
            const bool winding = round % 2;
            const bool boxes = round % 7 == 3;
            std::vector<pd::gdi::CoverageSpan> want, got;
            scan_reference::ScanEdges(edges, winding, boxes, width, height, want);
            pd::gdi::ScanEdges(edges, winding, boxes, width, height, got);
            ASSERT_EQ(got.size(), want.size()) << kind.name << " round " << round;
            for (size_t i = 0; i < want.size(); ++i)
                ASSERT_TRUE(got[i].y == want[i].y && got[i].x0 == want[i].x0 && got[i].x1 == want[i].x1)
                    << kind.name << " round " << round << " span " << i << ": " << got[i].y << " " << got[i].x0
                    << ".." << got[i].x1 << " for " << want[i].y << " " << want[i].x0 << ".." << want[i].x1;
            // Boxes leave single-pixel gaps open, which slanted pieces here would not. A
            // corner on a pixel centre starts its edges a row early, and crossings beyond
            // the box are held at its sides, where cairo's are not.
            bool like_cairo = !boxes;
            for (const auto& ring : rings)
                for (const pd::gdi::FixedPoint& p : ring)
                    like_cairo &= (p.y & 255) != 128 && p.x >= 0 && p.y >= 0 && p.x <= width * 256 &&
                                  p.y <= height * 256;
            if (!like_cairo)
                continue;
            ++against_cairo;
            const std::vector<uint8_t> cairo = ScanCairoRings(rings, winding, width, height);
            std::vector<uint8_t> mask(size_t(width) * height, 0);
            for (const pd::gdi::CoverageSpan& s : got)
                for (int x = s.x0; x < s.x1; ++x)
                    mask[size_t(s.y) * width + x] = 1;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(mask[size_t(y) * width + x], cairo[size_t(y) * width + x])
                        << kind.name << " round " << round << " at " << x << "," << y;
        }
    }
    EXPECT_GT(against_cairo, 150);
}

// Two loose edges, as a box's sides come and as they do not: the spans are the reference
// converter's, row for row.
TEST(ScanConversion, PairsOfEdgesGiveTheReferenceSpans) {
    struct PairCase {
        const char* name;
        pd::gdi::FixedEdge e, f;
        bool boxes;
    };
    const PairCase kCases[] = {
        {"box sides", {{512, 256}, {512, 2560}}, {{2048, 2560}, {2048, 256}}, true},
        {"box sides, the up one first", {{2048, 2560}, {2048, 256}}, {{512, 256}, {512, 2560}}, false},
        {"both down", {{512, 256}, {512, 2560}}, {{2048, 256}, {2048, 2560}}, true},
        {"both up, by parity", {{512, 2560}, {512, 256}}, {{2048, 2560}, {2048, 256}}, false},
        {"different rows", {{512, 256}, {512, 2560}}, {{2048, 2816}, {2048, 512}}, true},
        {"one ending a row early", {{512, 256}, {512, 2560}}, {{2048, 2300}, {2048, 256}}, true},
        {"no width", {{700, 256}, {700, 2560}}, {{700, 2560}, {700, 256}}, true},
        {"a pixel apart, off centres", {{650, 256}, {650, 1024}}, {{900, 1024}, {900, 256}}, false},
        {"on centres", {{640, 256}, {640, 1024}}, {{896, 1024}, {896, 256}}, true},
        {"past both sides", {{-3000, -512}, {-3000, 9000}}, {{90000, 9000}, {90000, -512}}, true},
        {"left of the box", {{-3000, 256}, {-3000, 2560}}, {{-600, 2560}, {-600, 256}}, true},
        {"one slanted", {{512, 256}, {1500, 2560}}, {{2048, 2560}, {2048, 256}}, false},
        // Less than a pixel in all, over a pixel's boundary: a step of no whole part.
        {"nearly upright", {{638, 256}, {642, 2560}}, {{2048, 2560}, {2048, 256}}, false},
        {"crossing", {{512, 256}, {2048, 2560}}, {{512, 2560}, {2048, 256}}, false},
        {"one row", {{512, 300}, {512, 500}}, {{2048, 500}, {2048, 300}}, true},
    };
    for (const PairCase& c : kCases)
        for (bool winding : {false, true}) {
            const std::vector<pd::gdi::FixedEdge> edges{c.e, c.f};
            std::vector<pd::gdi::CoverageSpan> want, got;
            scan_reference::ScanEdges(edges, winding, c.boxes, 20, 12, want);
            pd::gdi::ScanEdges(edges, winding, c.boxes, 20, 12, got);
            ASSERT_EQ(got.size(), want.size()) << c.name << " winding " << winding;
            for (size_t i = 0; i < want.size(); ++i)
                EXPECT_TRUE(got[i].y == want[i].y && got[i].x0 == want[i].x0 && got[i].x1 == want[i].x1)
                    << c.name << " winding " << winding << " span " << i;
        }
}

}  // namespace
