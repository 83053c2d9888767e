// Fill coverage as spans: the same pixels as cairo's own fill without antialiasing, for
// figures of every kind, and the spans painted and turned into regions exactly.
#include "coverage.h"
#include "gdi_fixture.h"
#include "paint.h"
#include "region.h"

#include <cairo.h>

#include <cmath>
#include <random>
#include <string>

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
double ScanHalves(std::mt19937& rng, int extent) { return ScanWhole(rng, extent) + 0.5 * (rng() % 2); }
double ScanFine(std::mt19937& rng, int extent) { return ScanWhole(rng, extent) + (rng() % 1024) / 1024.0; }
double ScanAny(std::mt19937& rng, int extent) {
    return std::uniform_real_distribution<double>(-4, extent + 4)(rng);
}

pd::gdi::PathData ScanRandomPath(std::mt19937& rng, const ScanFigureKind& kind, int extent) {
    pd::gdi::PathData p;
    const int figures = 1 + int(rng() % 3);
    for (int f = 0; f < figures; ++f) {
        const size_t figure_start = p.points.size();
        p.MoveTo(kind.coord(rng, extent), kind.coord(rng, extent));
        const int pieces = 2 + int(rng() % unsigned(kind.most_pieces - 1));
        for (int i = 0; i < pieces; ++i) {
            if (kind.curves && rng() % 2)
                p.BezierTo(kind.coord(rng, extent), kind.coord(rng, extent), kind.coord(rng, extent),
                           kind.coord(rng, extent), kind.coord(rng, extent), kind.coord(rng, extent));
            else if (kind.upright && i % 2)
                p.LineTo(p.points.back().x, kind.coord(rng, extent));
            else if (kind.upright)
                p.LineTo(kind.coord(rng, extent), p.points.back().y);
            else
                p.LineTo(kind.coord(rng, extent), kind.coord(rng, extent));
        }
        if (kind.upright)
            p.LineTo(p.points.back().x, p.points[figure_start].y);
        // Some figures closed, some left open (a fill closes them), one going on after a close.
        switch (kind.upright ? rng() % 2 * 2 : rng() % 3) {
        case 0: p.Close(); break;
        case 1:
            p.Close();
            p.LineTo(kind.coord(rng, extent), kind.coord(rng, extent));
            p.LineTo(kind.coord(rng, extent), kind.coord(rng, extent));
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
