// Wide strokes of straight pieces built as cairo's stroker builds them: the path kept as
// cairo keeps it (repeated points dropped, pieces in line merged), faces offset by half the
// pen in 1/256 pixel, joins and caps added to the two sides with cairo's own rounding (a
// miter corner takes the place of the incoming side's end), then the sides' edges scanned
// with the non-zero rule as cairo scans them without antialiasing.
#include "stroke_spans.h"

#include <algorithm>
#include <cmath>

namespace pd::gdi {
namespace {

constexpr double kStrokeMaxCoord = 1 << 24;
constexpr double kStrokePi = 3.14159265358979323846;

int64_t SideFixed(double v) { return static_cast<int64_t>(std::nearbyint(v * 256)); }
double SideDouble(int64_t v) { return static_cast<double>(v) / 256; }
bool SameFixedPoint(FixedPoint a, FixedPoint b) { return a.x == b.x && a.y == b.y; }


// The path as cairo holds it after its own simplifications.
struct StrokeOp {
    enum Kind { Move, Line, Curve, Shut } kind;
    FixedPoint p;       // the end point
    FixedPoint b, c;    // a curve's control points
};

class FixedPathBuilder {
  public:
    std::vector<StrokeOp> ops;
    bool slanted = false;  // some piece neither level nor upright
    bool curved = false;

    void MoveTo(FixedPoint p) {
        needs_move_ = true;
        has_current_ = true;
        current_ = last_move_ = p;
    }
    void LineTo(FixedPoint p) {
        if (!has_current_) {
            MoveTo(p);
            return;
        }
        if (needs_move_) {
            needs_move_ = false;
            last_move_ = current_;
            ops.push_back({StrokeOp::Move, current_, {}, {}});
        }
        if (ops.back().kind != StrokeOp::Move && SameFixedPoint(p, current_))
            return;
        if (ops.back().kind == StrokeOp::Line) {
            const FixedPoint before = ops[ops.size() - 2].p;
            if (SameFixedPoint(before, current_)) {
                ops.pop_back();
            } else {
                const int64_t adx = current_.x - before.x, ady = current_.y - before.y;
                const int64_t bdx = p.x - current_.x, bdy = p.y - current_.y;
                // Pieces may span the whole coordinate range: products past 64 bits.
                const bool in_line = __int128{ady} * bdx == __int128{bdy} * adx;
                const bool backwards = ((adx ^ bdx) | (ady ^ bdy)) < 0;
                if (in_line && !backwards)
                    ops.pop_back();
            }
        }
        slanted = slanted || (current_.x != p.x && current_.y != p.y);
        current_ = p;
        ops.push_back({StrokeOp::Line, p, {}, {}});
    }
    void CurveTo(FixedPoint b, FixedPoint c, FixedPoint d) {
        // A curve that goes nowhere and bends nowhere is a line.
        if (has_current_ && SameFixedPoint(current_, d) && SameFixedPoint(b, d) && SameFixedPoint(c, d)) {
            LineTo(d);
            return;
        }
        if (!has_current_)
            MoveTo(b);
        if (needs_move_) {
            needs_move_ = false;
            last_move_ = current_;
            ops.push_back({StrokeOp::Move, current_, {}, {}});
        }
        if (ops.back().kind == StrokeOp::Line && SameFixedPoint(ops[ops.size() - 2].p, current_))
            ops.pop_back();
        curved = true;
        current_ = d;
        ops.push_back({StrokeOp::Curve, d, b, c});
    }
    void CloseFigure() {
        if (!has_current_)
            return;
        LineTo(last_move_);
        if (ops.back().kind == StrokeOp::Line)
            ops.pop_back();
        needs_move_ = true;
        ops.push_back({StrokeOp::Shut, FixedPoint{}, {}, {}});
    }

  private:
    bool has_current_ = false, needs_move_ = false;
    FixedPoint current_{}, last_move_{};
};

// Where the pen is wider than the figure is tight, the mask route adds, to cairo's
// outline, the band along every piece and a disc at every smooth turn: answers whether it
// does, with the pieces and turns it works from.
bool StrokeFolds(const std::vector<StrokeOp>& ops, double width, int x0, int y0, std::vector<FoldPiece>& pieces,
                 std::vector<double>& turns) {
    double sx = 0, sy = 0, x = 0, y = 0;
    auto add = [&](double tx, double ty) {
        if (tx != x || ty != y)
            pieces.push_back({x, y, tx, ty, true});
        x = tx;
        y = ty;
    };
    for (const StrokeOp& op : ops) {
        const double ux = SideDouble(op.p.x) + x0, uy = SideDouble(op.p.y) + y0;
        switch (op.kind) {
        case StrokeOp::Move:
            if (!pieces.empty())
                pieces.back().joins_next = false;
            sx = x = ux;
            sy = y = uy;
            break;
        case StrokeOp::Line:
        case StrokeOp::Curve: add(ux, uy); break;
        case StrokeOp::Shut: add(sx, sy); break;
        }
    }
    return FoldTurns(pieces, width, turns);
}

// Filled figures of cairo's curves: each curve split in halves (in fixed point, as cairo
// splits) until its control points lie within 0.1 pixel of its chord.
class CurveFiller {
  public:
    explicit CurveFiller(std::vector<FixedEdge>& edges) : edges_(edges) {}
    void MoveTo(FixedPoint p) { current_ = start_ = p; }
    void LineTo(FixedPoint p) {
        edges_.push_back({current_, p});
        current_ = p;
    }
    void CurveTo(FixedPoint b, FixedPoint c, FixedPoint d) {
        const FixedPoint a = current_;
        if (SameFixedPoint(a, b) && SameFixedPoint(c, d)) {
            LineTo(d);
            return;
        }
        last_ = a;
        Decompose(Knots{a, b, c, d});
        LineTo(d);
    }
    void CloseFigure() { LineTo(start_); }

  private:
    struct Knots {
        FixedPoint a, b, c, d;
    };
    static FixedPoint Half(FixedPoint p, FixedPoint q) { return FixedPoint{p.x + ((q.x - p.x) >> 1), p.y + ((q.y - p.y) >> 1)}; }
    static double ChordErrorSquared(const Knots& k) {
        double bdx = SideDouble(k.b.x - k.a.x), bdy = SideDouble(k.b.y - k.a.y);
        double cdx = SideDouble(k.c.x - k.a.x), cdy = SideDouble(k.c.y - k.a.y);
        if (k.a.x != k.d.x || k.a.y != k.d.y) {
            const double dx = SideDouble(k.d.x - k.a.x), dy = SideDouble(k.d.y - k.a.y);
            const double v = dx * dx + dy * dy;
            // A control point's offset from the nearest point of the chord.
            const auto off_chord = [&](double& px, double& py) {
                const double u = px * dx + py * dy;
                if (u >= v) {
                    px -= dx;
                    py -= dy;
                } else if (u > 0) {
                    px -= u / v * dx;
                    py -= u / v * dy;
                }
            };
            off_chord(bdx, bdy);
            off_chord(cdx, cdy);
        }
        const double berr = bdx * bdx + bdy * bdy, cerr = cdx * cdx + cdy * cdy;
        return berr > cerr ? berr : cerr;
    }
    void Decompose(Knots k) {
        if (ChordErrorSquared(k) < 0.1 * 0.1) {
            if (!SameFixedPoint(k.a, last_)) {
                last_ = k.a;
                LineTo(k.a);
            }
            return;
        }
        const FixedPoint ab = Half(k.a, k.b), bc = Half(k.b, k.c), cd = Half(k.c, k.d);
        const FixedPoint abbc = Half(ab, bc), bccd = Half(bc, cd), mid = Half(abbc, bccd);
        Decompose(Knots{k.a, ab, abbc, mid});
        Decompose(Knots{mid, bccd, cd, k.d});
    }

    std::vector<FixedEdge>& edges_;
    FixedPoint current_{}, start_{}, last_{};
};

bool InsideMask(const FixedPoint& p, int w, int h) {
    return p.x >= 0 && p.y >= 0 && p.x <= int64_t{w} * 256 && p.y <= int64_t{h} * 256;
}

// Full circles of one radius filled as cairo draws them: an arc from angle 0 round to
// 2 pi, in two halves of as many Bezier pieces as its tolerance asks. The pieces' sines,
// cosines and tangents are the same for every centre, so they are worked out once; a
// circle whose points lie whole pixels away from the last one's covers its pixels moved
// as far.
class DiscCoverage {
  public:
    explicit DiscCoverage(double radius) {
        // The widest angle a piece may turn for the circle to stay within 0.1 pixel.
        double max_angle = 0;
        for (int k = 1; k <= 11 && max_angle == 0; ++k) {
            const double a = kStrokePi / k;
            const double error = 2.0 / 27.0 * std::pow(std::sin(a / 4), 6) / std::pow(std::cos(a / 4), 2);
            if (error < 0.1 / radius)
                max_angle = a;
        }
        if (max_angle == 0)
            return;
        start_x_ = radius * std::cos(0.0);
        start_y_ = radius * std::sin(0.0);
        const double halves[2][2] = {{0, kStrokePi}, {kStrokePi, 2 * kStrokePi}};
        for (const auto& h : halves) {
            double from = h[0];
            const double to = h[1];
            int segments = static_cast<int>(std::ceil(std::fabs(to - from) / max_angle));
            const double step = (to - from) / segments;
            segments -= 1;
            auto piece = [&](double a, double b) {
                pieces_.push_back({radius * std::sin(a), radius * std::cos(a), radius * std::sin(b), radius * std::cos(b),
                                   4.0 / 3.0 * std::tan((b - a) / 4.0)});
            };
            for (int i = 0; i < segments; ++i, from += step)
                piece(from, from + step);
            piece(from, to);
        }
    }
    bool Valid() const { return !pieces_.empty(); }

    // Appends the spans of the circle about (cx, cy) in user units, in the w x h mask at
    // (x0, y0); false where it reaches the mask's edge.
    bool Add(double cx, double cy, int x0, int y0, int w, int h, std::vector<CoverageSpan>& out) {
        auto fixed = [&](double x, double y) { return FixedPoint{SideFixed(x + -x0), SideFixed(y + -y0)}; };
        points_.clear();
        points_.push_back(fixed(cx + start_x_, cy + start_y_));
        for (const Piece& p : pieces_) {
            points_.push_back(fixed(cx + p.rca - p.t * p.rsa, cy + p.rsa + p.t * p.rca));
            points_.push_back(fixed(cx + p.rcb + p.t * p.rsb, cy + p.rsb - p.t * p.rcb));
            points_.push_back(fixed(cx + p.rcb, cy + p.rsb));
        }
        const FixedPoint base{points_[0].x & ~int64_t{255}, points_[0].y & ~int64_t{255}};
        bool same = have_last_ && points_.size() == last_points_.size();
        for (size_t i = 0; same && i < points_.size(); ++i)
            same = points_[i].x - base.x == last_points_[i].x && points_[i].y - base.y == last_points_[i].y;
        if (!same) {
            edges_.clear();
            CurveFiller filler(edges_);
            filler.MoveTo(points_[0]);
            for (size_t i = 1; i + 2 < points_.size(); i += 3)
                filler.CurveTo(points_[i], points_[i + 1], points_[i + 2]);
            filler.CloseFigure();
            // The box of the circle's edges about its base.
            reach_[0] = reach_[1] = INT64_MAX;
            reach_[2] = reach_[3] = INT64_MIN;
            for (const FixedEdge& e : edges_) {
                reach_[0] = std::min(reach_[0], e.a.x - base.x);
                reach_[1] = std::min(reach_[1], e.a.y - base.y);
                reach_[2] = std::max(reach_[2], e.a.x - base.x);
                reach_[3] = std::max(reach_[3], e.a.y - base.y);
            }
            last_points_.clear();
            for (const FixedPoint& q : points_)
                last_points_.push_back(FixedPoint{q.x - base.x, q.y - base.y});
            have_last_ = false;
        }
        if (!InsideMask(FixedPoint{base.x + reach_[0], base.y + reach_[1]}, w, h) ||
            !InsideMask(FixedPoint{base.x + reach_[2], base.y + reach_[3]}, w, h))
            return false;
        if (!same) {
            last_spans_.clear();
            ScanEdges(edges_, true, false, w, h, last_spans_);
            last_base_ = base;
            have_last_ = true;
        }
        // Whole pixels from the circle scanned: its spans moved as far.
        const int dx = static_cast<int>((base.x - last_base_.x) >> 8), dy = static_cast<int>((base.y - last_base_.y) >> 8);
        for (const CoverageSpan& sp : last_spans_)
            out.push_back({sp.y + dy, sp.x0 + dx, sp.x1 + dx});
        return true;
    }

  private:
    struct Piece {
        double rsa, rca, rsb, rcb, t;
    };
    double start_x_ = 0, start_y_ = 0;
    std::vector<Piece> pieces_;
    std::vector<FixedPoint> points_, last_points_;
    std::vector<FixedEdge> edges_;
    std::vector<CoverageSpan> last_spans_;
    FixedPoint last_base_{};
    int64_t reach_[4] = {};  // left, top, right, bottom of the last circle's edges about its base
    bool have_last_ = false;
};

// Spans of several shapes as one coverage: rows from the top (of h), overlapping and
// touching spans of a row joined.
void JoinSpans(std::vector<CoverageSpan>& spans, int h) {
    std::vector<size_t> first(size_t(h) + 1, 0);
    for (const CoverageSpan& s : spans)
        ++first[size_t(s.y) + 1];
    for (size_t y = 1; y <= size_t(h); ++y)
        first[y] += first[y - 1];
    std::vector<CoverageSpan> rows(spans.size());
    std::vector<size_t> next(first.begin(), first.end() - 1);
    for (const CoverageSpan& s : spans)
        rows[next[size_t(s.y)]++] = s;
    spans.clear();
    for (size_t y = 0; y < size_t(h); ++y) {
        // A row holds few spans: insertion sort.
        const size_t from = first[y], to = first[y + 1];
        for (size_t i = from + 1; i < to; ++i) {
            const CoverageSpan s = rows[i];
            size_t j = i;
            for (; j > from && rows[j - 1].x0 > s.x0; --j)
                rows[j] = rows[j - 1];
            rows[j] = s;
        }
        for (size_t i = from; i < to; ++i) {
            if (i > from && rows[i].x0 <= spans.back().x1) {
                spans.back().x1 = std::max(spans.back().x1, rows[i].x1);
                continue;
            }
            spans.push_back(rows[i]);
        }
    }
}


// The bands and discs a folding stroke adds, as spans; false where one of them reaches
// the mask's edge.
bool FoldSpans(const std::vector<FoldPiece>& pieces, const std::vector<double>& turns, double width, int x0, int y0,
               int w, int h, std::vector<CoverageSpan>& out) {
    constexpr double kSmoothTurn = 0.5;
    const double half = width / 2;
    std::vector<std::vector<FixedPoint>> band(1, std::vector<FixedPoint>(4));
    for (const FoldPiece& p : pieces) {
        const double length = std::hypot(p.x1 - p.x0, p.y1 - p.y0);
        const double nx = -(p.y1 - p.y0) / length * half, ny = (p.x1 - p.x0) / length * half;
        const double corners[4][2] = {
            {p.x0 + nx, p.y0 + ny}, {p.x1 + nx, p.y1 + ny}, {p.x1 - nx, p.y1 - ny}, {p.x0 - nx, p.y0 - ny}};
        for (int i = 0; i < 4; ++i) {
            band[0][size_t(i)] = FixedPoint{SideFixed(corners[i][0] - x0), SideFixed(corners[i][1] - y0)};
            if (!InsideMask(band[0][size_t(i)], w, h))
                return false;
        }
        ScanFigures(band, true, w, h, out);
    }
    DiscCoverage discs(half);
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (!(turns[i] > 0 && turns[i] < kSmoothTurn))
            continue;
        if (!discs.Valid() || !discs.Add(pieces[i].x1, pieces[i].y1, x0, y0, w, h, out))
            return false;
    }
    return true;
}

struct SideFace {
    FixedPoint ccw, point, cw;
    double sx, sy;     // the piece's direction, unit length
    double ux, uy;     // the same, normalised once more as cairo does through its matrix
    int64_t vx, vy;    // the piece in fixed point
};

double NormaliseSlope(double& dx, double& dy) {
    const double x = dx, y = dy;
    double length;
    if (x == 0.0) {
        dx = 0.0;
        length = y > 0.0 ? y : -y;
        dy = y > 0.0 ? 1.0 : -1.0;
    } else if (y == 0.0) {
        dy = 0.0;
        length = x > 0.0 ? x : -x;
        dx = x > 0.0 ? 1.0 : -1.0;
    } else {
        length = std::hypot(x, y);
        dx = x / length;
        dy = y / length;
    }
    return length;
}

// Sign of the turn from a to b; anti-parallel pieces count as turning one way.
int CompareSideSlopes(const SideFace& a, const SideFace& b) {
    const __int128 l = __int128(a.vy) * b.vx, r = __int128(b.vy) * a.vx;
    if (l != r)
        return l < r ? -1 : 1;
    if ((a.vx ^ b.vx) < 0 || (a.vy ^ b.vy) < 0)
        return a.vx > 0 || (a.vx == 0 && a.vy < 0) ? 1 : -1;
    return 0;
}

int SideTurnSign(double dx1, double dy1, double dx2, double dy2) {
    const double c = dx1 * dy2 - dx2 * dy1;
    return c > 0 ? 1 : c < 0 ? -1 : 0;
}

class SideStroker {
  public:
    // `pieces`: about how many pieces the path has, to size the sides (the inner side takes
    // two points a piece).
    SideStroker(double width, const StrokeStyle& style, std::vector<FixedEdge>& edges, size_t pieces)
        : half_(width / 2), miter_limit_(style.miter_limit),
          miter_((style.pen_style & PS_JOIN_MASK) == PS_JOIN_MITER),
          square_((style.pen_style & PS_ENDCAP_MASK) == PS_ENDCAP_SQUARE), edges_(edges) {
        cw_.reserve(2 * pieces + 4);
        ccw_.reserve(2 * pieces + 4);
    }

    // False where a miter point lands too far out to be worth following.
    bool ok = true;

    void MoveTo(FixedPoint p) {
        AddCaps();
        has_first_ = has_current_ = false;
        first_point_ = p;
        current_.point = p;
    }
    void LineTo(FixedPoint p) {
        const FixedPoint from = current_.point;
        if (SameFixedPoint(from, p))
            return;
        const SideFace start = FaceAt(from, p.x - from.x, p.y - from.y);
        if (has_current_) {
            const int order = CompareSideSlopes(current_, start);
            if (order != 0) {
                OuterJoin(current_, start, order < 0);
                InnerJoin(current_, start, order < 0);
            }
        } else {
            if (!has_first_) {
                first_ = start;
                has_first_ = true;
            }
            has_current_ = true;
            Add(cw_, start.cw);
            Add(ccw_, start.ccw);
        }
        current_ = start;
        current_.point = p;
        current_.ccw = FixedPoint{start.ccw.x + start.vx, start.ccw.y + start.vy};
        current_.cw = FixedPoint{start.cw.x + start.vx, start.cw.y + start.vy};
        Add(cw_, current_.cw);
        Add(ccw_, current_.ccw);
    }
    void CloseFigure() {
        LineTo(first_point_);
        if (has_first_ && has_current_) {
            OuterClose(current_, first_);
            InnerClose(current_, first_);
            Emit(cw_, true);
            Emit(ccw_, false);
        } else {
            AddCaps();
        }
        has_first_ = has_current_ = false;
        cw_.clear();
        ccw_.clear();
    }
    void Finish() { AddCaps(); }

  private:
    SideFace FaceAt(FixedPoint at, int64_t dx, int64_t dy) const {
        SideFace f{};
        f.vx = dx;
        f.vy = dy;
        f.sx = SideDouble(dx);
        f.sy = SideDouble(dy);
        NormaliseSlope(f.sx, f.sy);
        f.ux = f.sx;
        f.uy = f.sy;
        NormaliseSlope(f.ux, f.uy);
        const FixedPoint offset{SideFixed(-f.uy * half_), SideFixed(f.ux * half_)};
        f.point = at;
        f.ccw = FixedPoint{at.x + offset.x, at.y + offset.y};
        f.cw = FixedPoint{at.x - offset.x, at.y - offset.y};
        return f;
    }
    static void Add(std::vector<FixedPoint>& side, FixedPoint p) { side.push_back(p); }
    void Emit(const std::vector<FixedPoint>& side, bool forwards) {
        for (size_t i = 1; i < side.size(); ++i)
            edges_.push_back(forwards ? FixedEdge{side[i - 1], side[i]} : FixedEdge{side[i], side[i - 1]});
    }
    // The outer corner of a miter join, when the limit allows it and it lies between the
    // two faces.
    bool MiterPoint(const SideFace& in, const SideFace& out, FixedPoint inpt, FixedPoint outpt, FixedPoint& p) {
        if (!miter_)
            return false;
        const double in_dot_out = in.sx * out.sx + in.sy * out.sy;
        const double ml = miter_limit_;
        if (!(2 <= ml * ml * (1 + in_dot_out)))
            return false;
        const double x1 = SideDouble(inpt.x), y1 = SideDouble(inpt.y), dx1 = in.sx, dy1 = in.sy;
        const double x2 = SideDouble(outpt.x), y2 = SideDouble(outpt.y), dx2 = out.sx, dy2 = out.sy;
        const double my = (((x2 - x1) * dy1 * dy2 - y2 * dx2 * dy1 + y1 * dx1 * dy2) / (dx1 * dy2 - dx2 * dy1));
        const double mx = std::fabs(dy1) >= std::fabs(dy2) ? (my - y1) * dx1 / dy1 + x1 : (my - y2) * dx2 / dy2 + x2;
        const double ix = SideDouble(in.point.x), iy = SideDouble(in.point.y);
        const double fdx1 = x1 - ix, fdy1 = y1 - iy, fdx2 = x2 - ix, fdy2 = y2 - iy;
        const double mdx = mx - ix, mdy = my - iy;
        if (SideTurnSign(fdx1, fdy1, mdx, mdy) == SideTurnSign(fdx2, fdy2, mdx, mdy))
            return false;
        if (!(std::fabs(mx) < kStrokeMaxCoord && std::fabs(my) < kStrokeMaxCoord)) {
            ok = false;
            return false;
        }
        p = FixedPoint{SideFixed(mx), SideFixed(my)};
        return true;
    }
    void OuterJoin(const SideFace& in, const SideFace& out, bool clockwise) {
        if (SameFixedPoint(in.cw, out.cw) && SameFixedPoint(in.ccw, out.ccw))
            return;
        const FixedPoint inpt = clockwise ? in.cw : in.ccw, outpt = clockwise ? out.cw : out.ccw;
        std::vector<FixedPoint>& outer = clockwise ? cw_ : ccw_;
        FixedPoint p{};
        if (MiterPoint(in, out, inpt, outpt, p))
            outer.back() = p;  // the incoming side runs on to the corner
        else
            Add(outer, outpt);
    }
    void InnerJoin(const SideFace& in, const SideFace& out, bool clockwise) {
        std::vector<FixedPoint>& inner = clockwise ? ccw_ : cw_;
        Add(inner, in.point);
        Add(inner, clockwise ? out.ccw : out.cw);
    }
    void OuterClose(const SideFace& in, const SideFace& out) {
        if (SameFixedPoint(in.cw, out.cw) && SameFixedPoint(in.ccw, out.ccw))
            return;
        const bool clockwise = CompareSideSlopes(in, out) < 0;
        const FixedPoint inpt = clockwise ? in.cw : in.ccw, outpt = clockwise ? out.cw : out.ccw;
        std::vector<FixedPoint>& outer = clockwise ? cw_ : ccw_;
        FixedPoint p{};
        if (MiterPoint(in, out, inpt, outpt, p)) {
            outer.back() = p;
            outer.front() = p;
            return;
        }
        Add(outer, outpt);
    }
    void InnerClose(const SideFace& in, const SideFace& out) {
        const bool clockwise = CompareSideSlopes(in, out) < 0;
        std::vector<FixedPoint>& inner = clockwise ? ccw_ : cw_;
        const FixedPoint inpt = clockwise ? out.ccw : out.cw;
        Add(inner, in.point);
        Add(inner, inpt);
        inner.front() = inner.back();
    }
    void AddCap(const SideFace& f, std::vector<FixedPoint>& side) {
        if (square_) {
            const FixedPoint along{SideFixed(f.ux * half_), SideFixed(f.uy * half_)};
            Add(side, FixedPoint{f.ccw.x + along.x, f.ccw.y + along.y});
            Add(side, FixedPoint{f.cw.x + along.x, f.cw.y + along.y});
        }
        Add(side, f.cw);
    }
    void AddCaps() {
        if (has_current_)
            AddCap(current_, ccw_);
        Emit(ccw_, false);
        ccw_.clear();
        if (has_first_) {
            SideFace reversed = first_;
            reversed.ux = -reversed.ux;
            reversed.uy = -reversed.uy;
            reversed.vx = -reversed.vx;
            reversed.vy = -reversed.vy;
            std::swap(reversed.cw, reversed.ccw);
            ccw_.push_back(first_.cw);
            AddCap(reversed, ccw_);
            Emit(ccw_, false);
            ccw_.clear();
        }
        Emit(cw_, true);
        cw_.clear();
    }

    double half_, miter_limit_;
    bool miter_, square_;
    std::vector<FixedEdge>& edges_;
    std::vector<FixedPoint> cw_, ccw_;
    bool has_first_ = false, has_current_ = false;
    SideFace first_{}, current_{};
    FixedPoint first_point_{};
};

// An empty coverage by spans of the w x h box at (x0, y0).
Coverage SpanCoverageBox(int x0, int y0, int w, int h) {
    Coverage c;
    c.x0 = x0;
    c.y0 = y0;
    c.width = w;
    c.height = h;
    c.by_spans = true;
    return c;
}

// Spans scanned about the box's corner moved to where the box lies.
void MoveSpansToBox(Coverage& c) {
    for (CoverageSpan& s : c.spans) {
        s.y += c.y0;
        s.x0 += c.x0;
        s.x1 += c.x0;
    }
}

}  // namespace

bool StrokeSpans(const PathData& path, const StrokeStyle& style, const RECT& limit, Coverage& out) {
    const DWORD cap = style.pen_style & PS_ENDCAP_MASK, join = style.pen_style & PS_JOIN_MASK;
    if (!style.dashes.empty() || path.Empty() || (cap != PS_ENDCAP_FLAT && cap != PS_ENDCAP_SQUARE) ||
        (join != PS_JOIN_MITER && join != PS_JOIN_BEVEL))
        return false;
    for (const PathPoint& p : path.points)
        if ((p.type & ~PT_CLOSEFIGURE) == PT_BEZIERTO)
            return false;
    // The same pen width and box as the mask route.
    double bx0, by0, bx1, by1;
    if (!path.Bounds(bx0, by0, bx1, by1))
        return false;
    const double reach = std::hypot(std::max<double>(limit.right, bx1) - std::min<double>(limit.left, bx0),
                                    std::max<double>(limit.bottom, by1) - std::min<double>(limit.top, by0));
    const double width = std::min(std::max(1.0, style.width), 4 * reach + 4);
    const double pad = width * std::max(1.0, style.miter_limit) / 2 + 2;
    if (!(std::fabs(bx0) < kStrokeMaxCoord && std::fabs(bx1) < kStrokeMaxCoord && std::fabs(by0) < kStrokeMaxCoord &&
          std::fabs(by1) < kStrokeMaxCoord))
        return false;
    const int x0 = static_cast<int>(std::max<double>(limit.left, std::floor(bx0 - pad)));
    const int y0 = static_cast<int>(std::max<double>(limit.top, std::floor(by0 - pad)));
    const int x1 = static_cast<int>(std::min<double>(limit.right, std::ceil(bx1 + pad) + 1));
    const int y1 = static_cast<int>(std::min<double>(limit.bottom, std::ceil(by1 + pad) + 1));
    if (x1 <= x0 || y1 <= y0)
        return false;
    const int w = x1 - x0, h = y1 - y0;
    // Lists sized from the path up front: a flattened ellipse has hundreds of points, and
    // growing by doubling would copy each list eight times over.
    const size_t n = path.points.size();
    FixedPathBuilder built;
    built.ops.reserve(n + 4);
    const double dx = -static_cast<double>(x0), dy = -static_cast<double>(y0);
    for (const PathPoint& p : path.points) {
        const FixedPoint q{SideFixed((p.x + 0.5) + dx), SideFixed((p.y + 0.5) + dy)};
        if ((p.type & ~PT_CLOSEFIGURE) == PT_MOVETO)
            built.MoveTo(q);
        else
            built.LineTo(q);
        if (p.type & PT_CLOSEFIGURE)
            built.CloseFigure();
    }
    // Level and upright strokes take cairo's box route, a single piece has no joins.
    if (!built.slanted)
        return false;
    const bool one_piece = path.points.size() == 2 && (path.points[0].type & ~PT_CLOSEFIGURE) == PT_MOVETO &&
                           path.points[1].type == PT_LINETO;
    std::vector<FoldPiece> pieces;
    std::vector<double> turns;
    pieces.reserve(built.ops.size());
    const bool folds = !one_piece && StrokeFolds(built.ops, width, x0, y0, pieces, turns);
    // Each point gives the outer side one edge and the inner side two (through the point).
    std::vector<FixedEdge> edges;
    edges.reserve(3 * built.ops.size() + 8);
    SideStroker stroker(width, style, edges, built.ops.size());
    for (const StrokeOp& op : built.ops) {
        switch (op.kind) {
        case StrokeOp::Move: stroker.MoveTo(op.p); break;
        case StrokeOp::Line:
        case StrokeOp::Curve: stroker.LineTo(op.p); break;
        case StrokeOp::Shut: stroker.CloseFigure(); break;
        }
    }
    stroker.Finish();
    if (!stroker.ok)
        return false;
    // An outline reaching past the mask is cut there by cairo: left to it.
    for (const FixedEdge& e : edges)
        if (!InsideMask(e.a, w, h) || !InsideMask(e.b, w, h))
            return false;
    out = SpanCoverageBox(x0, y0, w, h);
    // Most rows of a stroked outline cross it twice.
    out.spans.reserve(2 * size_t(h));
    ScanEdges(edges, true, false, w, h, out.spans);
    if (folds) {
        if (!FoldSpans(pieces, turns, width, x0, y0, w, h, out.spans))
            return false;
        JoinSpans(out.spans, h);
    }
    MoveSpansToBox(out);
    return true;
}

}  // namespace pd::gdi

namespace pd::gdi {

bool CurvedFillSpans(const PathData& path, int fill_mode, const RECT& limit, double offset, Coverage& out) {
    // Straight figures (most) are turned away before any work.
    bool curves = false;
    for (size_t i = 0; i + 2 < path.points.size() && !curves; ++i)
        curves = (path.points[i].type & ~PT_CLOSEFIGURE) == PT_BEZIERTO;
    if (!curves)
        return false;
    double bx0, by0, bx1, by1;
    if (!path.Bounds(bx0, by0, bx1, by1))
        return false;
    if (!(std::fabs(bx0) < kStrokeMaxCoord && std::fabs(bx1) < kStrokeMaxCoord && std::fabs(by0) < kStrokeMaxCoord &&
          std::fabs(by1) < kStrokeMaxCoord))
        return false;
    // The same box as the mask route, a pixel round the figure within the limit.
    const int x0 = static_cast<int>(std::max<double>(limit.left, std::floor(bx0 - 1)));
    const int y0 = static_cast<int>(std::max<double>(limit.top, std::floor(by0 - 1)));
    const int x1 = static_cast<int>(std::min<double>(limit.right, std::ceil(bx1 + 1) + 1));
    const int y1 = static_cast<int>(std::min<double>(limit.bottom, std::ceil(by1 + 1) + 1));
    if (x1 <= x0 || y1 <= y0)
        return false;
    const int w = x1 - x0, h = y1 - y0;
    const double dx = -static_cast<double>(x0), dy = -static_cast<double>(y0);
    auto fixed = [&](const PathPoint& p) { return FixedPoint{SideFixed((p.x + offset) + dx), SideFixed((p.y + offset) + dy)}; };
    // Cut by the limit: cairo cuts its pieces there.
    if (!InsideMask(fixed(PathPoint{bx0, by0, 0}), w, h) || !InsideMask(fixed(PathPoint{bx1, by1, 0}), w, h))
        return false;
    FixedPathBuilder built;
    const auto& pts = path.points;
    for (size_t i = 0; i < pts.size(); ++i) {
        const BYTE kind = pts[i].type & ~PT_CLOSEFIGURE;
        if (kind == PT_MOVETO) {
            built.MoveTo(fixed(pts[i]));
        } else if (kind == PT_BEZIERTO && i + 2 < pts.size()) {
            built.CurveTo(fixed(pts[i]), fixed(pts[i + 1]), fixed(pts[i + 2]));
            i += 2;
        } else {
            built.LineTo(fixed(pts[i]));
        }
        if (pts[i].type & PT_CLOSEFIGURE)
            built.CloseFigure();
    }
    // Without a curve left the figure is straight and has a route of its own.
    if (!built.curved)
        return false;
    std::vector<FixedEdge> edges;
    CurveFiller filler(edges);
    FixedPoint start{};
    filler.MoveTo(start);
    for (const StrokeOp& op : built.ops) {
        switch (op.kind) {
        case StrokeOp::Move:
            filler.CloseFigure();
            filler.MoveTo(op.p);
            break;
        case StrokeOp::Line: filler.LineTo(op.p); break;
        case StrokeOp::Curve: filler.CurveTo(op.b, op.c, op.p); break;
        case StrokeOp::Shut: filler.CloseFigure(); break;
        }
    }
    filler.CloseFigure();
    out = SpanCoverageBox(x0, y0, w, h);
    ScanEdges(edges, fill_mode == WINDING, false, w, h, out.spans);
    MoveSpansToBox(out);
    return true;
}

Coverage ShapeFillCoverage(const PathData& path, int fill_mode, const RECT& limit, double offset) {
    Coverage spans;
    if (CurvedFillSpans(path, fill_mode, limit, offset, spans))
        return spans;
    return FillCoverage(path, fill_mode, limit, offset);
}

}  // namespace pd::gdi
