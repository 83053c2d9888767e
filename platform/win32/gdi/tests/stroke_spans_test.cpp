// Wide strokes as spans: the same pixels as the mask drawn by cairo, for every kind of
// figure the span route takes, and the figures it leaves to the mask route.
#include "gdi_fixture.h"
#include "stroke_spans.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using pd::gdi::Coverage;
using pd::gdi::PathData;
using pd::gdi::StrokeStyle;

struct StrokeFigureKind {
    const char* name;
    int figures;       // figures in the path
    int points;        // points per figure at most (at least 2)
    bool round;        // points on a circle rather than anywhere
    double (*snap)(double v, std::mt19937& rng);
};

double StrokeWhole(double v, std::mt19937&) { return std::round(v); }
double StrokeFine(double v, std::mt19937& rng) { return std::round(v) + (rng() % 256) / 256.0; }

PathData RandomStrokeFigure(const StrokeFigureKind& kind, std::mt19937& rng, bool& closed) {
    PathData path;
    closed = rng() % 2 == 0;
    for (int f = 0; f < kind.figures; ++f) {
        const double cx = 40 + rng() % 120, cy = 40 + rng() % 120, rx = 3 + rng() % 60, ry = 3 + rng() % 60;
        // Ovals flattened as shapes flatten them: a point every few pixels at least.
        const int most = kind.round ? std::min(kind.points, 3 + int(rx + ry)) : kind.points;
        const int n = 2 + int(rng() % unsigned(most - 1));
        const double start = (rng() % 628) / 100.0;
        for (int i = 0; i < n; ++i) {
            double x, y;
            if (kind.round) {
                const double a = start + 2 * 3.14159265358979323846 * i / n;
                x = cx + rx * std::cos(a);
                y = cy + ry * std::sin(a);
            } else {
                x = 10 + rng() % 180;
                y = 10 + rng() % 180;
            }
            x = kind.snap(x, rng);
            y = kind.snap(y, rng);
            if (i == 0)
                path.MoveTo(x, y);
            else
                path.LineTo(x, y);
        }
        if (closed)
            path.Close();
    }
    return path;
}

// Every pixel of the limit: covered by both routes or by neither. Pixels outside both
// boxes are covered by neither (a span outside its own box counts as wrong).
int StrokeMismatches(const Coverage& spans, const Coverage& mask, const RECT& limit) {
    int wrong = 0;
    for (const pd::gdi::CoverageSpan& s : spans.spans)
        wrong += s.y < spans.y0 || s.y >= spans.y0 + spans.height || s.x0 < spans.x0 || s.x1 > spans.x0 + spans.width;
    const int left = std::max<int>(limit.left, std::min(spans.x0, mask.x0));
    const int top = std::max<int>(limit.top, std::min(spans.y0, mask.y0));
    const int right = std::min<int>(limit.right, std::max(spans.x0 + spans.width, mask.x0 + mask.width));
    const int bottom = std::min<int>(limit.bottom, std::max(spans.y0 + spans.height, mask.y0 + mask.height));
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            wrong += spans.At(x, y) != mask.At(x, y);
    return wrong;
}

// Rows from the top, spans of a row apart and left to right: each pixel painted once, as
// mixing paints (XOR) need.
bool SpansApartInOrder(const Coverage& c) {
    for (size_t i = 1; i < c.spans.size(); ++i) {
        const auto& a = c.spans[i - 1];
        const auto& b = c.spans[i];
        if (b.y < a.y || (b.y == a.y && b.x0 <= a.x1))
            return false;
    }
    return true;
}

TEST(StrokeSpans, CoverTheSamePixelsAsTheMaskRoute) {
    const StrokeFigureKind kinds[] = {
        {"polylines", 1, 8, false, StrokeWhole},
        {"polylines at fine points", 1, 8, false, StrokeFine},
        {"flattened ovals", 1, 160, true, StrokeWhole},
        {"flattened ovals at fine points", 1, 160, true, StrokeFine},
        {"small ovals", 1, 24, true, StrokeWhole},
        {"small ovals at fine points", 1, 24, true, StrokeFine},
        {"several figures", 3, 6, false, StrokeWhole},
    };
    const DWORD caps[] = {PS_ENDCAP_FLAT, PS_ENDCAP_SQUARE};
    const DWORD joins[] = {PS_JOIN_MITER, PS_JOIN_BEVEL};
    const double widths[] = {2, 3, 4, 6, 7.5, 12};
    const double limits[] = {1, 2, 10};
    const RECT limit{0, 0, 200, 200};
    std::mt19937 rng(4242);
    for (const StrokeFigureKind& kind : kinds) {
        int taken = 0, tried = 0;
        for (int i = 0; i < 300; ++i) {
            bool closed = false;
            const PathData path = RandomStrokeFigure(kind, rng, closed);
            StrokeStyle style;
            style.width = widths[rng() % 6];
            // The cap drawn before the join, whatever order the compiler evaluates operands in.
            const auto cap = caps[rng() % 2];
            style.pen_style = PS_GEOMETRIC | cap | joins[rng() % 2];
            style.miter_limit = limits[rng() % 3];
            Coverage spans;
            ++tried;
            if (!pd::gdi::StrokeSpans(path, style, limit, spans))
                continue;
            ++taken;
            ASSERT_TRUE(spans.by_spans);
            ASSERT_TRUE(SpansApartInOrder(spans)) << kind.name << " #" << i;
            const Coverage mask = pd::gdi::StrokeCoverage(path, style, limit);
            ASSERT_EQ(StrokeMismatches(spans, mask, limit), 0)
                << kind.name << " #" << i << " width " << style.width << " style " << std::hex << style.pen_style
                << std::dec << " miter " << style.miter_limit << (closed ? " closed" : " open");
        }
        // Most figures take the span route, or this proves little.
        EXPECT_GT(taken, tried / 2) << kind.name;
    }
}

// Figures where the pen turns right back on itself or meets its own start, along pieces
// long enough not to fold and short enough to.
TEST(StrokeSpans, TurningBackAndClosingMatchTheMaskRoute) {
    struct Shape {
        const char* name;
        std::vector<POINT> points;
        bool closed;
    } shapes[] = {
        {"back along itself", {{10, 10}, {60, 35}, {30, 20}}, false},
        {"back along itself and on", {{10, 10}, {60, 35}, {30, 20}, {70, 60}}, false},
        {"closed back along itself", {{10, 10}, {60, 35}, {30, 20}}, true},
        {"closed on a line", {{10, 10}, {40, 25}, {70, 40}}, true},
        {"closed with its end on its start", {{10, 10}, {60, 20}, {40, 70}, {10, 10}}, true},
        {"zigzag", {{10, 10}, {40, 60}, {70, 10}, {100, 60}}, false},
        {"repeated points", {{10, 10}, {10, 10}, {50, 30}, {50, 30}, {20, 70}}, false},
        {"folding back within the pen", {{10, 10}, {14, 12}, {10, 11}}, false},
        {"folding round a tight oval", {{20, 10}, {23, 11}, {24, 14}, {23, 17}, {20, 18}, {17, 17}, {16, 14}, {17, 11}}, true},
    };
    const DWORD styles[] = {PS_ENDCAP_FLAT | PS_JOIN_MITER, PS_ENDCAP_SQUARE | PS_JOIN_BEVEL,
                            PS_ENDCAP_FLAT | PS_JOIN_BEVEL, PS_ENDCAP_SQUARE | PS_JOIN_MITER};
    const RECT limit{0, 0, 120, 120};
    for (const Shape& shape : shapes)
        for (DWORD pen : styles)
            for (double width : {3.0, 6.0, 9.0}) {
                PathData path;
                for (size_t i = 0; i < shape.points.size(); ++i) {
                    if (i == 0)
                        path.MoveTo(shape.points[i].x, shape.points[i].y);
                    else
                        path.LineTo(shape.points[i].x, shape.points[i].y);
                }
                if (shape.closed)
                    path.Close();
                StrokeStyle style;
                style.width = width;
                style.pen_style = PS_GEOMETRIC | pen;
                Coverage spans;
                ASSERT_TRUE(pd::gdi::StrokeSpans(path, style, limit, spans)) << shape.name;
                EXPECT_EQ(StrokeMismatches(spans, pd::gdi::StrokeCoverage(path, style, limit), limit), 0)
                    << shape.name << " width " << width << " style " << std::hex << pen;
            }
}

TEST(StrokeSpans, LeaveOtherStrokesToTheMaskRoute) {
    PathData slanted;
    slanted.MoveTo(10, 10);
    slanted.LineTo(40, 25);
    slanted.LineTo(20, 50);
    PathData upright;
    upright.MoveTo(10, 10);
    upright.LineTo(40, 10);
    upright.LineTo(40, 50);
    PathData curved;
    curved.MoveTo(10, 10);
    curved.BezierTo(20, 0, 30, 40, 50, 10);
    StrokeStyle plain;
    plain.width = 4;
    plain.pen_style = PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_MITER;
    StrokeStyle round = plain;
    round.pen_style = PS_GEOMETRIC | PS_ENDCAP_ROUND | PS_JOIN_MITER;
    StrokeStyle round_join = plain;
    round_join.pen_style = PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_ROUND;
    StrokeStyle dashed = plain;
    dashed.dashes = {6, 2};
    const RECT limit{0, 0, 100, 100};
    const RECT tight{0, 0, 30, 100};  // cuts the figure on the right only
    struct Case {
        const char* name;
        const PathData* path;
        const StrokeStyle* style;
        const RECT* limit;
        bool taken;
    } cases[] = {
        {"slanted", &slanted, &plain, &limit, true},
        {"level and upright", &upright, &plain, &limit, false},
        {"curved", &curved, &plain, &limit, false},
        {"round caps", &slanted, &round, &limit, false},
        {"round joins", &slanted, &round_join, &limit, false},
        {"dashed", &slanted, &dashed, &limit, false},
        {"cut by the limit", &slanted, &plain, &tight, false},
    };
    for (const Case& k : cases) {
        Coverage c;
        EXPECT_EQ(pd::gdi::StrokeSpans(*k.path, *k.style, *k.limit, c), k.taken) << k.name;
    }
}

// Whether a pen folds over at the turns of a chain of pieces, against the turns worked out
// one by one; chains of short pieces (which fold) and of long ones (which do not), with
// turns from slight to right back.
TEST(FoldTurns, FoldWhereHalfThePenPassesTheTurnsRadius) {
    const double pi = 3.14159265358979323846;
    std::mt19937 rng(515);
    int folding = 0, straight = 0;
    for (int i = 0; i < 4000; ++i) {
        std::vector<pd::gdi::FoldPiece> pieces;
        double x = 50, y = 50, heading = (rng() % 628) / 100.0;
        const double reach = i % 2 ? 0.5 + (rng() % 300) / 100.0 : 5 + rng() % 40;
        const double turn = rng() % 4 == 0 ? pi : 0.6;
        const double bend = turn * (rng() % 1000) / 1000.0;
        for (int n = 2 + int(rng() % 12); n > 0; --n) {
            const double length = reach * (0.5 + (rng() % 100) / 100.0);
            const double tx = x + length * std::cos(heading), ty = y + length * std::sin(heading);
            pieces.push_back({x, y, tx, ty, rng() % 8 != 0});
            x = tx;
            y = ty;
            heading += bend * ((rng() % 200) / 100.0 - 1);
        }
        const double width = 1 + (rng() % 120) / 10.0;
        bool expected = false;
        std::vector<double> turns_expected(pieces.size(), -1);
        for (size_t k = 0; k + 1 < pieces.size(); ++k) {
            if (!pieces[k].joins_next)
                continue;
            const auto& a = pieces[k];
            const auto& b = pieces[k + 1];
            const double turn = std::fabs(std::remainder(
                std::atan2(b.y1 - b.y0, b.x1 - b.x0) - std::atan2(a.y1 - a.y0, a.x1 - a.x0), 2 * pi));
            turns_expected[k] = turn;
            expected = expected || width / 2 * turn > (std::hypot(a.x1 - a.x0, a.y1 - a.y0) +
                                                         std::hypot(b.x1 - b.x0, b.y1 - b.y0)) / 2;
        }
        std::vector<double> turns;
        ASSERT_EQ(pd::gdi::FoldTurns(pieces, width, turns), expected) << "#" << i << " width " << width;
        if (expected) {
            ++folding;
            EXPECT_EQ(turns, turns_expected) << "#" << i;
        } else {
            ++straight;
        }
    }
    // Both answers come up often, or this proves little.
    EXPECT_GT(folding, 400);
    EXPECT_GT(straight, 400);
}

// Pieces as long as the coordinates allow, turning: their cross products do not fit 64
// bits. The stroke reaches past the limit, so it is turned away, without overflow.
TEST(StrokeSpans, TurnOfPiecesAsLongAsCoordinatesAllow) {
    constexpr double kFar = 1 << 23;
    PathData path;
    path.MoveTo(-kFar, -kFar);
    path.LineTo(-kFar, kFar);
    path.LineTo(kFar, kFar);
    path.LineTo(0, 0);
    StrokeStyle plain;
    plain.width = 4;
    plain.pen_style = PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_MITER;
    Coverage c;
    EXPECT_FALSE(pd::gdi::StrokeSpans(path, plain, RECT{0, 0, 100, 100}, c));
}

}  // namespace

namespace {

// Figures with curves: ovals, rounded boxes, pies and free curves, filled as spans and
// through cairo's mask.
PathData RandomCurvedFigure(int kind, std::mt19937& rng, double& offset) {
    const double pi = 3.14159265358979323846;
    PathData path;
    const double cx = 30 + rng() % 140, cy = 30 + rng() % 140;
    const double rx = (rng() % 600) / 10.0, ry = (rng() % 600) / 10.0;
    offset = rng() % 2 ? 0.5 : 0;
    switch (kind) {
    case 0:  // oval
        path.Arc(cx, cy, rx, ry, 0, 2 * pi, false);
        path.Close();
        break;
    case 1: {  // rounded box
        const double w = 20 + rng() % 120, h = 20 + rng() % 120, r = 1 + rng() % 20;
        const double l = cx - w / 2, t = cy - h / 2, right = l + w, bottom = t + h;
        path.Arc(right - r, t + r, r, r, -pi / 2, pi / 2, false);
        path.Arc(right - r, bottom - r, r, r, 0, pi / 2, true);
        path.Arc(l + r, bottom - r, r, r, pi / 2, pi / 2, true);
        path.Arc(l + r, t + r, r, r, pi, pi / 2, true);
        path.Close();
        break;
    }
    case 2: {  // pie
        path.MoveTo(cx, cy);
        const double start = (rng() % 628) / 100.0;
        path.Arc(cx, cy, rx, ry, start, (rng() % 1256) / 100.0 - 6.28, true);
        path.Close();
        break;
    }
    default: {  // free curves, some crossing themselves, in one or two figures, open or closed
        for (int f = 0; f < 1 + int(rng() % 2); ++f) {
            // Coordinates drawn in the order written, whatever order the compiler evaluates
            // arguments in, so that a seed makes the same figures under every compiler.
            auto at = [&]() { return 10 + (rng() % 18000) / 100.0; };
            auto points = [&](int n) {
                std::vector<double> v(static_cast<size_t>(n));
                for (double& c : v) c = at();
                return v;
            };
            const std::vector<double> start = points(2);
            path.MoveTo(start[0], start[1]);
            for (int i = 0, n = 1 + int(rng() % 3); i < n; ++i) {
                const std::vector<double> c = points(6);
                path.BezierTo(c[0], c[1], c[2], c[3], c[4], c[5]);
            }
            if (rng() % 2) {
                const std::vector<double> end = points(2);
                path.LineTo(end[0], end[1]);
            }
            if (rng() % 2)  // or left open, to be closed by the fill
                path.Close();
        }
        break;
    }
    }
    return path;
}

TEST(CurvedFillSpans, CoverTheSamePixelsAsTheMaskRoute) {
    const char* names[] = {"ovals", "rounded boxes", "pies", "free curves"};
    const RECT limit{0, 0, 200, 200};
    std::mt19937 rng(777);
    for (int kind = 0; kind < 4; ++kind) {
        int taken = 0;
        for (int i = 0; i < 300; ++i) {
            double offset = 0;
            const PathData path = RandomCurvedFigure(kind, rng, offset);
            const int mode = rng() % 2 ? WINDING : ALTERNATE;
            Coverage spans;
            if (!pd::gdi::CurvedFillSpans(path, mode, limit, offset, spans))
                continue;
            ++taken;
            ASSERT_TRUE(spans.by_spans);
            ASSERT_TRUE(SpansApartInOrder(spans)) << names[kind] << " #" << i;
            const Coverage mask = pd::gdi::FillCoverage(path, mode, limit, offset);
            ASSERT_EQ(StrokeMismatches(spans, mask, limit), 0)
                << names[kind] << " #" << i << (mode == WINDING ? " winding" : " alternate") << " offset " << offset;
        }
        EXPECT_GT(taken, 150) << names[kind];
    }
}

TEST(CurvedFillSpans, LeaveStraightAndCutFiguresToTheirRoutes) {
    PathData straight;
    straight.MoveTo(10, 10);
    straight.LineTo(40, 25);
    straight.LineTo(20, 50);
    straight.Close();
    PathData oval;
    oval.Arc(50, 50, 30, 20, 0, 2 * 3.14159265358979323846, false);
    oval.Close();
    Coverage c;
    EXPECT_FALSE(pd::gdi::CurvedFillSpans(straight, WINDING, RECT{0, 0, 100, 100}, 0, c));
    EXPECT_TRUE(pd::gdi::CurvedFillSpans(oval, WINDING, RECT{0, 0, 100, 100}, 0, c));
    EXPECT_FALSE(pd::gdi::CurvedFillSpans(oval, WINDING, RECT{0, 0, 60, 100}, 0, c));
}

}  // namespace
