// Shape coverage: fills of straight pieces as spans by our own scan conversion, curved or cut
// fills and wide strokes through cairo, thin lines by our own line stepping.
#include "coverage.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace pd::gdi {
namespace {

constexpr double kMaxCoord = 1 << 24;

bool ClampBox(const PathData& path, double pad, const RECT& limit, Coverage& c) {
    double x0, y0, x1, y1;
    if (!path.Bounds(x0, y0, x1, y1))
        return false;
    if (!(std::fabs(x0) < kMaxCoord && std::fabs(x1) < kMaxCoord && std::fabs(y0) < kMaxCoord && std::fabs(y1) < kMaxCoord))
        return false;
    int ix0 = static_cast<int>(std::max<double>(limit.left, std::floor(x0 - pad)));
    int iy0 = static_cast<int>(std::max<double>(limit.top, std::floor(y0 - pad)));
    int ix1 = static_cast<int>(std::min<double>(limit.right, std::ceil(x1 + pad) + 1));
    int iy1 = static_cast<int>(std::min<double>(limit.bottom, std::ceil(y1 + pad) + 1));
    if (ix1 <= ix0 || iy1 <= iy0)
        return false;
    c.x0 = ix0;
    c.y0 = iy0;
    c.width = ix1 - ix0;
    c.height = iy1 - iy0;
    return true;
}

void AddPath(cairo_t* cr, const PathData& path, double offset) {
    const auto& pts = path.points;
    for (size_t i = 0; i < pts.size(); ++i) {
        const PathPoint& p = pts[i];
        BYTE kind = p.type & ~PT_CLOSEFIGURE;
        if (kind == PT_MOVETO) {
            cairo_move_to(cr, p.x + offset, p.y + offset);
        } else if (kind == PT_BEZIERTO && i + 2 < pts.size()) {
            cairo_curve_to(cr, p.x + offset, p.y + offset, pts[i + 1].x + offset, pts[i + 1].y + offset,
                           pts[i + 2].x + offset, pts[i + 2].y + offset);
            i += 2;
        } else {
            cairo_line_to(cr, pts[i].x + offset, pts[i].y + offset);
        }
        if (pts[i].type & PT_CLOSEFIGURE)
            cairo_close_path(cr);
    }
}

int64_t FixedCoord(double v) { return static_cast<int64_t>(std::nearbyint(v * 256)); }

bool HasCurves(const PathData& path) {
    const auto& pts = path.points;
    for (size_t i = 0; i + 2 < pts.size(); ++i)
        if ((pts[i].type & ~PT_CLOSEFIGURE) == PT_BEZIERTO)
            return true;
    return false;
}

// The figures of a path of straight pieces in fixed point, moved by `offset` and then by
// (-x0, -y0), each closed; rounded to the nearest 1/256 pixel (halves to even) as cairo
// rounds them.
std::vector<std::vector<FixedPoint>> FixedFigures(const PathData& path, double offset, int x0, int y0) {
    std::vector<std::vector<FixedPoint>> figures;
    const auto& pts = path.points;
    // As cairo builds the path: a line with no current point starts a figure, and a closed
    // figure leaves the current point at its start.
    bool current = false;
    FixedPoint start{};
    for (const PathPoint& p : pts) {
        const FixedPoint q{FixedCoord((p.x + offset) - x0), FixedCoord((p.y + offset) - y0)};
        if ((p.type & ~PT_CLOSEFIGURE) == PT_MOVETO || !current) {
            figures.emplace_back(1, q);
            start = q;
            current = true;
        } else {
            figures.back().push_back(q);
        }
        if (p.type & PT_CLOSEFIGURE)
            figures.emplace_back(1, start);
    }
    return figures;
}

// Runs a cairo drawing into the coverage mask.
// Rows of whole words are what cairo asks for: the mask is drawn with such rows and then
// closed up in place, so that no second mask-sized buffer is filled and copied.
template <class Draw>
void Render(Coverage& c, Draw draw) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, c.width);
    c.mask.resize(size_t(stride) * c.height);
    std::fill(c.mask.begin(), c.mask.end(), uint8_t{0});
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(c.mask.data(), CAIRO_FORMAT_A8, c.width, c.height, stride);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_translate(cr, -c.x0, -c.y0);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    if (stride == c.width)
        return;
    // Rows close up first to last: each one's place never lies after its old start.
    for (int y = 1; y < c.height; ++y)
        std::memmove(c.mask.data() + size_t(y) * c.width, c.mask.data() + size_t(y) * stride, size_t(c.width));
    c.mask.resize(size_t(c.width) * c.height);
}

// The widest stroke worth drawing: every pixel of the limit lies within `reach` of every
// point of the figure (which stays inside the hull of its points), so a pen twice as
// wide covers as much of the limit as any wider one, with room left for joins. A wider
// pen only costs cairo time and memory.
double WidestUsefulStroke(const PathData& path, const RECT& limit) {
    double x0, y0, x1, y1;
    if (!path.Bounds(x0, y0, x1, y1))
        return 1;
    const double dx = std::max<double>(limit.right, x1) - std::min<double>(limit.left, x0);
    const double dy = std::max<double>(limit.bottom, y1) - std::min<double>(limit.top, y0);
    const double reach = std::hypot(dx, dy);
    return 4 * reach + 4;
}

// Where the pen is wider than the figure is tight (half its width beyond the radius of a
// curve, or past the sides of a sharp corner), cairo's outline of the stroke folds over
// and leaves out the middle; GDI covers all of the pen's reach. There the band the pen
// sweeps along each straight piece of the figure, as cairo flattens it, is filled too,
// one by one so that no band cancels another, and a disc where two of them meet: where
// the pen's joins are round, or where the figure bends smoothly (a flattened curve).
void FillFoldedStroke(cairo_t* cr, double width, bool roundJoins, int x0, int y0) {
    cairo_path_t* flat = cairo_copy_path_flat(cr);
    cairo_new_path(cr);
    if (!flat || flat->status != CAIRO_STATUS_SUCCESS) {
        cairo_path_destroy(flat);
        return;
    }
    std::vector<FoldPiece> pieces;
    double startX = 0, startY = 0, x = 0, y = 0;
    auto add = [&](double toX, double toY) {
        if (toX != x || toY != y)
            pieces.push_back({x, y, toX, toY, true});
        x = toX;
        y = toY;
    };
    for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
        const cairo_path_data_t* data = &flat->data[i];
        switch (data->header.type) {
        case CAIRO_PATH_MOVE_TO:
            if (!pieces.empty())
                pieces.back().joins_next = false;
            startX = x = data[1].point.x;
            startY = y = data[1].point.y;
            break;
        case CAIRO_PATH_LINE_TO:
            add(data[1].point.x, data[1].point.y);
            break;
        case CAIRO_PATH_CLOSE_PATH:
            add(startX, startY);
            break;
        case CAIRO_PATH_CURVE_TO:  // not in a flattened path
            break;
        }
    }
    cairo_path_destroy(flat);
    const double half = width / 2;
    constexpr double kSmoothTurn = 0.5;
    std::vector<double> turns;
    if (!FoldTurns(pieces, width, turns))
        return;
    // The bands go straight into the mask as spans (cairo draws the discs into the same
    // mask: both only ever set pixels).
    cairo_surface_t* target = cairo_get_target(cr);
    cairo_surface_flush(target);
    uint8_t* data = cairo_image_surface_get_data(target);
    const int stride = cairo_image_surface_get_stride(target), w = cairo_image_surface_get_width(target),
              h = cairo_image_surface_get_height(target);
    std::vector<std::vector<FixedPoint>> band(1, std::vector<FixedPoint>(4));
    std::vector<CoverageSpan> spans;
    for (const FoldPiece& p : pieces) {
        const double length = std::hypot(p.x1 - p.x0, p.y1 - p.y0);
        const double nx = -(p.y1 - p.y0) / length * half, ny = (p.x1 - p.x0) / length * half;
        const double corners[4][2] = {
            {p.x0 + nx, p.y0 + ny}, {p.x1 + nx, p.y1 + ny}, {p.x1 - nx, p.y1 - ny}, {p.x0 - nx, p.y0 - ny}};
        bool inside = data != nullptr;
        for (int i = 0; i < 4; ++i) {
            band[0][size_t(i)] = FixedPoint{FixedCoord(corners[i][0] - x0), FixedCoord(corners[i][1] - y0)};
            inside = inside && band[0][size_t(i)].x >= 0 && band[0][size_t(i)].y >= 0 &&
                     band[0][size_t(i)].x <= int64_t{w} * 256 && band[0][size_t(i)].y <= int64_t{h} * 256;
        }
        if (inside) {
            spans.clear();
            ScanFigures(band, true, w, h, spans);
            for (const CoverageSpan& sp : spans)
                std::fill_n(data + size_t(sp.y) * stride + sp.x0, sp.x1 - sp.x0, uint8_t{255});
            continue;
        }
        // Cut by the mask's edge: cairo cuts it as it would.
        cairo_surface_mark_dirty(target);
        cairo_move_to(cr, corners[0][0], corners[0][1]);
        for (int i = 1; i < 4; ++i)
            cairo_line_to(cr, corners[i][0], corners[i][1]);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_surface_flush(target);
    }
    cairo_surface_mark_dirty(target);
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (turns[i] > 0 && (roundJoins || turns[i] < kSmoothTurn)) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, pieces[i].x1, pieces[i].y1, half, 0, 2 * 3.14159265358979323846);
            cairo_fill(cr);
        }
    }
}

// A single open line: no joins, so its stroke cannot fold.
bool OneStraightPiece(const PathData& path) {
    const auto& pts = path.points;
    return pts.size() == 2 && (pts[0].type & ~PT_CLOSEFIGURE) == PT_MOVETO && pts[1].type == PT_LINETO;
}

}  // namespace

bool FoldTurns(const std::vector<FoldPiece>& pieces, double width, std::vector<double>& turns) {
    const double half = width / 2;
    turns.assign(pieces.size(), -1);
    // A turn under a right angle is no wider than its tangent, cross / dot: where half the pen
    // times that stays under half the mean length at every joint, no turn folds, and the
    // angles (an arc tangent and a remainder each) need not be worked out. The margin of
    // two leaves the rounding of either side no say.
    bool may_fold = false;
    for (size_t i = 0; i + 1 < pieces.size() && !may_fold; ++i) {
        if (!pieces[i].joins_next)
            continue;
        const FoldPiece &a = pieces[i], &b = pieces[i + 1];
        const double ax = a.x1 - a.x0, ay = a.y1 - a.y0, bx = b.x1 - b.x0, by = b.y1 - b.y0;
        const double dot = ax * bx + ay * by, cross = std::fabs(ax * by - ay * bx);
        const double both = std::sqrt(ax * ax + ay * ay) + std::sqrt(bx * bx + by * by);
        may_fold = !(dot > 0 && half * cross < both * dot / 4);
    }
    if (!may_fold)
        return false;
    // Each piece's length and direction once, as the same calls give them.
    std::vector<double> lengths(pieces.size()), angles(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        const FoldPiece& p = pieces[i];
        lengths[i] = std::hypot(p.x1 - p.x0, p.y1 - p.y0);
        angles[i] = std::atan2(p.y1 - p.y0, p.x1 - p.x0);
    }
    bool folded = false;
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (!pieces[i].joins_next)
            continue;
        turns[i] = std::fabs(std::remainder(angles[i + 1] - angles[i], 2 * 3.14159265358979323846));
        folded = folded || half * turns[i] > (lengths[i] + lengths[i + 1]) / 2;
    }
    return folded;
}

Coverage FillCoverage(const PathData& path, int fill_mode, const RECT& limit, double offset) {
    Coverage c;
    if (!ClampBox(path, 1, limit, c))
        return Coverage{};
    double bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    path.Bounds(bx0, by0, bx1, by1);
    const FixedPoint reach[2] = {{FixedCoord((bx0 + offset) - c.x0), FixedCoord((by0 + offset) - c.y0)},
                                 {FixedCoord((bx1 + offset) - c.x0), FixedCoord((by1 + offset) - c.y0)}};
    // Curves, and figures cut by the limit, are left to cairo: where it flattens a curve,
    // and where its pieces meet the cut, the pixels depend on how it splits them.
    if (HasCurves(path) || reach[0].x < 0 || reach[0].y < 0 || reach[1].x > int64_t{c.width} * 256 ||
        reach[1].y > int64_t{c.height} * 256) {
        Render(c, [&](cairo_t* cr) {
            cairo_set_fill_rule(cr, fill_mode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
            AddPath(cr, path, offset);
            cairo_fill(cr);
        });
        return c;
    }
    c.by_spans = true;
    ScanFigures(FixedFigures(path, offset, c.x0, c.y0), fill_mode == WINDING, c.width, c.height, c.spans);
    for (CoverageSpan& s : c.spans) {
        s.y += c.y0;
        s.x0 += c.x0;
        s.x1 += c.x0;
    }
    return c;
}

bool Coverage::At(int x, int y) const {
    if (!by_spans) {
        x -= x0;
        y -= y0;
        return x >= 0 && y >= 0 && x < width && y < height && mask[size_t(y) * width + x] >= 128;
    }
    auto it = std::lower_bound(spans.begin(), spans.end(), y, [](const CoverageSpan& s, int row) { return s.y < row; });
    for (; it != spans.end() && it->y == y; ++it)
        if (x >= it->x0 && x < it->x1)
            return true;
    return false;
}

void Coverage::ToMask() {
    if (!by_spans)
        return;
    mask.assign(size_t(std::max(width, 0)) * std::max(height, 0), uint8_t{0});
    for (const CoverageSpan& s : spans)
        std::fill_n(mask.data() + size_t(s.y - y0) * width + (s.x0 - x0), s.x1 - s.x0, uint8_t{255});
    spans.clear();
    by_spans = false;
}

Coverage StrokeCoverage(const PathData& path, const StrokeStyle& style, const RECT& limit) {
    Coverage c;
    const double width = std::min(std::max(1.0, style.width), WidestUsefulStroke(path, limit));
    double pad = width * std::max(1.0, style.miter_limit) / 2 + 2;
    if (!ClampBox(path, pad, limit, c))
        return Coverage{};
    Render(c, [&](cairo_t* cr) {
        cairo_set_line_width(cr, width);
        switch (style.pen_style & PS_ENDCAP_MASK) {
        case PS_ENDCAP_SQUARE: cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE); break;
        case PS_ENDCAP_FLAT: cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT); break;
        default: cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND); break;
        }
        switch (style.pen_style & PS_JOIN_MASK) {
        case PS_JOIN_BEVEL: cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL); break;
        case PS_JOIN_MITER: cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER); break;
        default: cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND); break;
        }
        cairo_set_miter_limit(cr, style.miter_limit);
        if (!style.dashes.empty()) {
            std::vector<double> d = style.dashes;
            double offset = 0;
            if (style.gaps) {
                offset = d[0];  // shift by the first dash: gaps become dashes
                if (d.size() % 2)
                    d.insert(d.end(), style.dashes.begin(), style.dashes.end());
            }
            cairo_set_dash(cr, d.data(), static_cast<int>(d.size()), offset);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        }
        AddPath(cr, path, 0.5);
        if (style.dashes.empty() && !OneStraightPiece(path)) {
            cairo_stroke_preserve(cr);
            FillFoldedStroke(cr, width, (style.pen_style & PS_JOIN_MASK) == PS_JOIN_ROUND, c.x0, c.y0);
        } else {
            cairo_stroke(cr);
        }
    });
    return c;
}

Coverage ThinLineCoverage(const PathData& path, const std::vector<int>& pattern, bool gaps, const RECT& limit) {
    Coverage c;
    PathData flat = path.Flattened();
    if (!ClampBox(flat, 1, limit, c))
        return Coverage{};
    c.mask.resize(size_t(c.width) * c.height);
    std::fill(c.mask.begin(), c.mask.end(), uint8_t{0});
    int period = 0;
    for (int p : pattern)
        period += p;
    long step = 0;  // position in the pattern, kept across segments as GDI does
    auto on = [&]() {
        if (period <= 0)
            return !gaps;
        long pos = step % period;
        bool dash = true;
        for (int p : pattern) {
            if (pos < p)
                break;
            pos -= p;
            dash = !dash;
        }
        return dash != gaps;
    };
    auto plot = [&](long x, long y) {
        if (on() && x >= c.x0 && y >= c.y0 && x < c.x0 + c.width && y < c.y0 + c.height)
            c.mask[size_t(y - c.y0) * c.width + (x - c.x0)] = 255;
        ++step;
    };
    auto bresenham = [&](long x0, long y0, long x1, long y1) {
        long dx = std::labs(x1 - x0), dy = -std::labs(y1 - y0);
        long sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        long err = dx + dy;
        while (!(x0 == x1 && y0 == y1)) {  // the end point is left for the next segment
            plot(x0, y0);
            long e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    };
    // Long segments are cut to the mask first (the pattern position still advances over
    // the cut-off pixels), so that far-away coordinates cost nothing.
    auto line = [&](long x0, long y0, long x1, long y1) {
        const double left = c.x0 - 1, top = c.y0 - 1, right = c.x0 + c.width, bottom = c.y0 + c.height;
        auto inside = [&](long x, long y) { return x >= left && x <= right && y >= top && y <= bottom; };
        if (inside(x0, y0) && inside(x1, y1)) {
            bresenham(x0, y0, x1, y1);
            return;
        }
        const double dx = double(x1 - x0), dy = double(y1 - y0);
        const long length = std::max(std::labs(x1 - x0), std::labs(y1 - y0));
        double t0 = 0, t1 = 1;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {x0 - left, right - x0, y0 - top, bottom - y0};
        for (int i = 0; i < 4; ++i) {
            if (p[i] == 0) {
                if (q[i] < 0)
                    t0 = 2;  // parallel and outside
                continue;
            }
            double t = q[i] / p[i];
            if (p[i] < 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
        }
        if (t0 >= t1) {
            step += length;
            return;
        }
        long sx = std::lround(x0 + t0 * dx), sy = std::lround(y0 + t0 * dy);
        long ex = std::lround(x0 + t1 * dx), ey = std::lround(y0 + t1 * dy);
        long skipped = std::lround(t0 * length);
        step += skipped;
        long before = step;
        bresenham(sx, sy, ex, ey);
        step = before + std::max(0L, length - skipped);
    };
    long fx = 0, fy = 0, px = 0, py = 0;
    for (const PathPoint& p : flat.points) {
        // Halves round to even so that figures stay symmetric about whole-pixel centres.
        long x = static_cast<long>(std::nearbyint(p.x)), y = static_cast<long>(std::nearbyint(p.y));
        if ((p.type & ~PT_CLOSEFIGURE) == PT_MOVETO) {
            fx = px = x;
            fy = py = y;
        } else {
            line(px, py, x, y);
            px = x;
            py = y;
        }
        if (p.type & PT_CLOSEFIGURE) {
            line(px, py, fx, fy);
            px = fx;
            py = fy;
        }
    }
    return c;
}

}  // namespace pd::gdi
