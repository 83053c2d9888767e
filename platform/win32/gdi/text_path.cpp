#include "text_path.h"

#include "dc.h"
#include "font_face.h"
#include "path_data.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace pd::gdi {

namespace {

// Outlines added by one call at most: a text of hostile length still ends in bounded work.
constexpr size_t kMostOutlinedGlyphs = 8192;

// Collects one glyph's outline in device pixels: FreeType's 26.6 units, y up, turned by the
// text frame's glyph turn and placed at the glyph's origin.
struct OutlineSink {
    PathData* path;
    const TextFrame* frame;
    double gx, gy;
    double lastX = 0, lastY = 0;  // the previous point, in glyph units
    bool open = false;
    size_t start = 0;  // the contour's first point in the path

    // Ends the contour: closed, without the line back to its start that FreeType spells out.
    void CloseContour() {
        if (!open)
            return;
        std::vector<PathPoint>& p = path->points;
        if (p.size() > start + 2 && p.back().type == PT_LINETO && p.back().x == p[start].x && p.back().y == p[start].y)
            p.pop_back();
        path->Close();
        open = false;
    }

    void Put(double u, double v, double& x, double& y) const {
        x = gx + frame->g11 * u + frame->g12 * v;
        y = gy + frame->g21 * u + frame->g22 * v;
    }
    static double U(const FT_Vector* p) { return p->x / 64.0; }
    static double V(const FT_Vector* p) { return -p->y / 64.0; }
};

int OutlineMoveTo(const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    s->CloseContour();
    double x, y;
    s->Put(OutlineSink::U(to), OutlineSink::V(to), x, y);
    s->start = s->path->points.size();
    s->path->MoveTo(x, y);
    s->lastX = OutlineSink::U(to);
    s->lastY = OutlineSink::V(to);
    s->open = true;
    return 0;
}

int OutlineLineTo(const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    double x, y;
    s->Put(OutlineSink::U(to), OutlineSink::V(to), x, y);
    s->path->LineTo(x, y);
    s->lastX = OutlineSink::U(to);
    s->lastY = OutlineSink::V(to);
    return 0;
}

int OutlineCubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    double x1, y1, x2, y2, x3, y3;
    s->Put(OutlineSink::U(c1), OutlineSink::V(c1), x1, y1);
    s->Put(OutlineSink::U(c2), OutlineSink::V(c2), x2, y2);
    s->Put(OutlineSink::U(to), OutlineSink::V(to), x3, y3);
    s->path->BezierTo(x1, y1, x2, y2, x3, y3);
    s->lastX = OutlineSink::U(to);
    s->lastY = OutlineSink::V(to);
    return 0;
}

// A quadratic piece as the cubic that draws it.
int OutlineConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    const double cu = OutlineSink::U(control), cv = OutlineSink::V(control);
    const double tu = OutlineSink::U(to), tv = OutlineSink::V(to);
    const double u1 = s->lastX + 2.0 / 3.0 * (cu - s->lastX), v1 = s->lastY + 2.0 / 3.0 * (cv - s->lastY);
    const double u2 = tu + 2.0 / 3.0 * (cu - tu), v2 = tv + 2.0 / 3.0 * (cv - tv);
    double x1, y1, x2, y2, x3, y3;
    s->Put(u1, v1, x1, y1);
    s->Put(u2, v2, x2, y2);
    s->Put(tu, tv, x3, y3);
    s->path->BezierTo(x1, y1, x2, y2, x3, y3);
    s->lastX = tu;
    s->lastY = tv;
    return 0;
}

}  // namespace

TextLine LayOutTextLine(const Dc& dc, FontFace& face, const std::u32string& text, UINT options, const INT* dx) {
    TextLine line;
    // Without the language processing the characters are drawn as they come, unshaped.
    line.run = ShapeRun(face, text, options & ETO_RTLREADING, options & ETO_GLYPH_INDEX,
                        static_cast<int>(RoundToInt(dc.s.char_extra * std::fabs(dc.ScaleX()))),
                        options & ETO_IGNORELANGUAGE);
    for (const auto& g : line.run.glyphs)
        line.adv.push_back(g.advance);
    // Caller advances are per character: they hold while glyphs and characters pair off.
    if (dx && !line.run.shaped && line.adv.size() == text.size())
        for (size_t i = 0; i < text.size(); ++i)
            line.adv[i] = static_cast<int>(RoundToInt(dx[i] * std::fabs(dc.ScaleX())));
    // Advances from outside may be anything: sums are kept in 64 bits and clamped.
    int64_t total = 0;
    for (int a : line.adv)
        total += a;
    line.width = ClampToInt(std::clamp<int64_t>(total, -(int64_t(1) << 28), int64_t(1) << 28));
    // Layout along the baseline (u) and across it (v, downwards), from the reference point.
    const UINT align = dc.s.text_align;
    if ((align & TA_CENTER) == TA_CENTER)
        line.left = -line.width / 2;
    else if (align & TA_RIGHT)
        line.left = -line.width;
    line.baseline = face.ascent;
    if ((align & TA_BASELINE) == TA_BASELINE)
        line.baseline = 0;
    else if (align & TA_BOTTOM)
        line.baseline = -face.descent;
    return line;
}

BOOL AddTextOutlines(Dc& dc, int x, int y, UINT options, const std::u32string& text, const INT* dx) {
    auto face = options & ETO_GLYPH_INDEX ? FaceFor(dc) : FaceForText(dc, text);
    if (!face || text.empty())
        return TRUE;
    const bool update_cp = dc.s.text_align & TA_UPDATECP;
    const POINT origin = dc.ToDevice(update_cp ? dc.s.current.x : x, update_cp ? dc.s.current.y : y);
    const TextFrame frame = TextFrameOf(dc);
    std::lock_guard<std::mutex> guard(FaceLock());
    // Laid out as drawn text is: the same run, advances and alignment.
    const TextLine line = LayOutTextLine(dc, *face, text, options, dx);
    const GlyphRun& run = line.run;
    const std::vector<int>& adv = line.adv;
    const int width = line.width, left = line.left, baseline = line.baseline;
    const UINT align = dc.s.text_align;
    const FT_Outline_Funcs funcs{OutlineMoveTo, OutlineLineTo, OutlineConicTo, OutlineCubicTo, 0, 0};
    PathData outlines;
    int64_t pen = left;
    const size_t glyphs = std::min(run.glyphs.size(), kMostOutlinedGlyphs);
    for (size_t i = 0; i < glyphs; ++i) {
        const GlyphRun::Glyph& g = run.glyphs[i];
        const double u = double(pen) + g.x_offset, v = double(baseline) + g.y_offset;
        OutlineSink sink{&outlines, &frame, origin.x + frame.bx * u + frame.nx * v, origin.y + frame.by * u + frame.ny * v};
        if (!FT_Load_Glyph(face->face, g.index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) &&
            face->face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            FT_Outline_Decompose(&face->face->glyph->outline, &funcs, &sink);
            sink.CloseContour();
        }
        pen += adv[i];
    }
    dc.path.Append(outlines);
    if (update_cp) {
        const int along = (align & TA_CENTER) == TA_CENTER ? 0 : (align & TA_RIGHT) ? -width : width;
        double ex = origin.x + frame.bx * along, ey = origin.y + frame.by * along;
        dc.DpToLp(ex, ey);
        dc.s.current = POINT{static_cast<LONG>(RoundToInt(ex)), static_cast<LONG>(RoundToInt(ey))};
    }
    return TRUE;
}

}  // namespace pd::gdi
