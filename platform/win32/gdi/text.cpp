// Text output, measuring and DrawText.
#include "font_face.h"
#include "font_charsets.h"
#include "draw.h"
#include "metafile_recorder.h"
#include "print_job.h"
#include "text_path.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

using namespace pd::gdi;

namespace {

// Lengths use the absolute scale, so a mirrored axis still gives positive widths, and a zero scale
// divides by 1. At a scale of 2, 30 device pixels become 15 logical units.
int ToLogicalX(const Dc& dc, int device) {
    double s = std::fabs(dc.ScaleX());
    return static_cast<int>(RoundToInt(device / (s ? s : 1)));
}
// Heights use the y scale alone, so under a mapping with unequal axes they convert by a different
// factor than widths.
int ToLogicalY(const Dc& dc, int device) {
    double s = std::fabs(dc.ScaleY());
    return static_cast<int>(RoundToInt(device / (s ? s : 1)));
}

// Lays one 8-bit coverage bitmap over the canvas in a single colour, span by span inside the clip.
// A glyph without pixels, such as a space, has no buffer and draws nothing. TextOutImpl passes the
// face's own glyph slot, so the bitmap is good until the next glyph is loaded.
void BlendGlyph(Canvas& canvas, const FT_Bitmap& bm, int left, int top, uint32_t color, const RegionData& clip) {
    if (!bm.buffer || bm.pixel_mode != FT_PIXEL_MODE_GRAY)
        return;
    RECT r{left, top, left + static_cast<int>(bm.width), top + static_cast<int>(bm.rows)};
    const uint32_t cr = (color >> 16) & 0xFF, cg = (color >> 8) & 0xFF, cb = color & 0xFF;
    ForEachSpan(clip, r, [&](int y, int x0, int x1) {
        uint32_t* row = canvas.Row(y);
        // Taking `left` off here lets the loop index the bitmap by canvas x. With left 5, top 10
        // and pitch 16, pixel (7, 12) reads byte 2 * 16 + 2. The row offset is computed signed
        // because FreeType allows a negative pitch.
        const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(y - top) * bm.pitch - left;
        for (int x = x0; x < x1; ++x) {
            uint32_t a = src[x];
            if (!a)
                continue;
            uint32_t d = row[x];
            // A weighted mean rounded to nearest by the added 127. Coverage 255 gives the text
            // colour exactly; coverage 128 of black over white gives (255 * 127 + 127) / 255 =
            // 127. The largest sum is 65152, so 32 bits are ample.
            auto mix = [a](uint32_t s, uint32_t t) { return (s * a + t * (255 - a) + 127) / 255; };
            row[x] = (mix(cr, (d >> 16) & 0xFF) << 16) | (mix(cg, (d >> 8) & 0xFF) << 8) | mix(cb, d & 0xFF);
        }
    });
}

}  // namespace

namespace pd::gdi {

// Builds the axes text is placed by, in device space with y down: b runs along the baseline, n
// runs from the top of the line to its bottom, and the g values are the matrix that turns each
// glyph. Positions are then origin + b * u + n * v, whatever the angle.
TextFrame TextFrameOf(const Dc& dc) {
    TextFrame t;
    const Font* font = dc.s.font && dc.s.font->kind == ObjectKind::Font ? static_cast<const Font*>(dc.s.font.get()) : nullptr;
    // Font angles are in tenths of a degree, so 900 is a quarter turn. With no font selected the
    // text lies flat.
    const double esc = font ? font->log.lfEscapement / 10.0 : 0;
    // Compatible mode turns the glyphs with the baseline; advanced mode turns them by orientation.
    const double orient = font && dc.s.graphics_mode == GM_ADVANCED ? font->log.lfOrientation / 10.0 : esc;
    constexpr double kDeg = 3.14159265358979323846 / 180;
    // The world transform's turn and shear (page scales keep glyphs upright, as GDI does).
    double n11 = 1, n12 = 0, n21 = 0, n22 = 1;
    // Without a turn in the world transform the n matrix stays the identity and the font's angles
    // alone decide the frame.
    if (dc.Turned()) {
        // Device = page scale x world; the face is sized by the scale down the y axis.
        const XFORM& w = dc.s.world;
        // Dividing by the length of the world's x row takes the world's own stretch out again and
        // leaves the page scale; the next line does the same for y.
        const double px = std::fabs(dc.ScaleX()) / std::hypot(w.eM11, w.eM12);
        const double py = std::fabs(dc.ScaleY()) / std::hypot(w.eM21, w.eM22);
        // The face already carries the y scale in its size, so the matrix is divided by it to
        // avoid applying it twice. With a page scale of 1, a world that stretches x by 3 and
        // leaves y alone gives n11 = 3 and n22 = 1.
        const double k = std::fabs(dc.ScaleY());
        n11 = px * w.eM11 / k;
        n12 = px * w.eM21 / k;
        n21 = py * w.eM12 / k;
        n22 = py * w.eM22 / k;
    }
    // Rotates (u, v) counter-clockwise as seen on the screen, then applies the world part. At 90
    // degrees (1, 0) becomes (0, -1), which is up, and (0, 1) becomes (1, 0), so the foot of the
    // line faces right.
    auto turn = [&](double deg, double u, double v, double& x, double& y) {
        const double c = std::cos(deg * kDeg), s = std::sin(deg * kDeg);
        const double tu = u * c + v * s, tv = -u * s + v * c;
        x = n11 * tu + n12 * tv;
        y = n21 * tu + n22 * tv;
    };
    turn(esc, 1, 0, t.bx, t.by);
    turn(esc, 0, 1, t.nx, t.ny);
    // The glyph matrix is filled by columns: g11 and g21 are where the glyph's x axis goes, g12
    // and g22 where its downward axis goes.
    turn(orient, 1, 0, t.g11, t.g21);
    turn(orient, 0, 1, t.g12, t.g22);
    // Exact multiples of right angles stay exact, so that upright text keeps whole pixels.
    for (double* v : {&t.bx, &t.by, &t.nx, &t.ny, &t.g11, &t.g12, &t.g21, &t.g22})
        if (std::fabs(*v - std::round(*v)) < 1e-12)
            *v = std::round(*v);
    return t;
}

}  // namespace pd::gdi

namespace {

// A device polygon through the text frame: the box [u0,u1] x [v0,v1] from the origin.
PathData TextBox(const TextFrame& t, double ox, double oy, double u0, double v0, double u1, double v1) {
    PathData fig;
    // Frame coordinates to device: u counts along the baseline and v across it.
    auto at = [&](double u, double v, BYTE type) {
        fig.points.push_back(PathPoint{ox + t.bx * u + t.nx * v, oy + t.by * u + t.ny * v, type});
    };
    // The corners go round in order so that the outline does not cross itself. From origin (20,
    // 180) at 90 degrees, the box 0..100 by 0..23 gives (20, 180), (20, 80), (43, 80), (43, 180).
    at(u0, v0, PT_MOVETO);
    at(u1, v0, PT_LINETO);
    at(u1, v1, PT_LINETO);
    at(u0, v1, PT_LINETO);
    fig.Close();
    return fig;
}

// Paints a text-frame box: as a region when the frame is upright, else as a polygon.
void PaintTextBox(Canvas& canvas, const TextFrame& t, int ox, int oy, int u0, int v0, int u1, int v1, const Paint& paint,
                  const RegionData& clip, PrintVectorScope& vector) {
    // A printed page receives the box as a vector polygon, and the pixels below are painted as
    // well. Touch gets the polygon's bounds rounded outwards, so that partly covered edge pixels
    // are counted.
    if (vector.Page()) {
        PathData fig = TextBox(t, ox, oy, u0, v0, u1, v1);
        vector.Fill(fig, paint.color, true);
        double x0, y0, x1, y1;
        if (fig.Bounds(x0, y0, x1, y1))
            vector.Touch(RECT{static_cast<LONG>(std::floor(x0)), static_cast<LONG>(std::floor(y0)),
                              static_cast<LONG>(std::ceil(x1)) + 1, static_cast<LONG>(std::ceil(y1)) + 1});
    }
    // An upright frame needs no rotation, so the box is the origin plus the offsets in whole
    // pixels and keeps sharp edges.
    if (t.Upright()) {
        RegionData box(ox + u0, oy + v0, ox + u1, oy + v1);
        box.Intersect(clip);
        PaintRegion(canvas, box, paint, R2_COPYPEN);
        return;
    }
    // Coverage is computed within the clip's bounding box, which can be larger than the clip
    // itself; the loop below removes what lies between the two.
    Coverage c = FillCoverage(TextBox(t, ox, oy, u0, v0, u1, v1), WINDING, clip.Box());
    c.ToMask();
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            // Pixels outside the true clip region lose their coverage. Testing the mask first
            // spares the region lookup for pixels that are already empty. The cast is there
            // because pixman takes a non-const region.
            uint8_t& m = c.mask[size_t(y) * c.width + x];
            if (m && !pixman_region32_contains_point(const_cast<pixman_region32_t*>(clip.get()), c.x0 + x, c.y0 + y, nullptr))
                m = 0;
        }
    PaintCoverage(canvas, c, paint, R2_COPYPEN);
}

// All text drawing in this file ends here. The order of the stages matters: the recorder has first
// refusal, then an open path, and only then is a canvas set up, the background painted, the glyphs
// drawn, the lines added and the current position moved.
BOOL TextOutImpl(HDC hdc, int x, int y, UINT options, const RECT* rect, const std::u32string& text, const INT* dx) {
    auto dc = GetDc(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // When the recorder takes the call, nothing below runs, neither the drawing nor the move of
    // the current position.
    if (RecordText(hdc, x, y, options, rect, text, dx))
        return TRUE;
    // An open path collects glyph outlines in place of pixels, so this has to come before any
    // painting.
    if (dc->path_open)
        return AddTextOutlines(*dc, x, y, options, text, dx);
    // Glyph indices have a meaning in one particular font, so they stay with the DC's own face;
    // characters may be given a face chosen for the text.
    auto face = options & ETO_GLYPH_INDEX ? FaceFor(*dc) : FaceForText(*dc, text);
    PrintVectorScope vector(*dc);  // printed pages take the text as text
    Canvas canvas(*dc);
    if (!canvas.Valid())
        return FALSE;
    // With TA_UPDATECP the x and y arguments are ignored and the text starts at the DC's current
    // position.
    const bool update_cp = dc->s.text_align & TA_UPDATECP;
    POINT origin = dc->ToDevice(update_cp ? dc->s.current.x : x, update_cp ? dc->s.current.y : y);
    // A separate region for the text: ETO_CLIPPED narrows it below, while the opaque rectangle
    // keeps using the canvas clip.
    RegionData clip = canvas.Clip();
    if (rect) {
        RECT b = DeviceBox(*dc, rect->left, rect->top, rect->right, rect->bottom);
        // The rectangle is filled before the check for empty text, so a call with no characters
        // can be used to paint a plain box.
        if (options & ETO_OPAQUE) {
            RegionData box(b.left, b.top, b.right, b.bottom);
            PaintRegion(canvas, box, SolidPaint(PixelFromColor(dc->s.bk_color)), R2_COPYPEN);
            if (vector.Page()) {
                box.Intersect(canvas.Clip());
                PathData fig;
                fig.MoveTo(b.left, b.top);
                fig.LineTo(b.right, b.top);
                fig.LineTo(b.right, b.bottom);
                fig.LineTo(b.left, b.bottom);
                fig.Close();
                // The save and restore confine this clip to the background fill. The text sets its
                // own clip further down, and a cairo clip can only shrink until it is restored.
                cairo_save(vector.Page());
                vector.Clip(canvas.Clip());
                vector.Fill(fig, PixelFromColor(dc->s.bk_color), true);
                cairo_restore(vector.Page());
                vector.Touch(b);
            }
        }
        if (options & ETO_CLIPPED)
            clip.Intersect(RegionData(b.left, b.top, b.right, b.bottom));
    }
    // No characters or no face still counts as success, since the rectangle, if asked for, has
    // been painted by now.
    if (!face || text.empty())
        return TRUE;
    vector.Clip(clip);
    const TextFrame frame = TextFrameOf(*dc);
    // Held to the end of the function, because layout, the face's transform and its glyph slot all
    // work on the one FT_Face. The mutex is not recursive, so nothing called from here on may take
    // FaceLock() again.
    std::lock_guard<std::mutex> guard(FaceLock());
    // The layout's left and baseline are offsets from the origin within the text frame, not device
    // coordinates, and must go through the frame before use.
    const TextLine line = LayOutTextLine(*dc, *face, text, options, dx);
    const GlyphRun& run = line.run;
    const std::vector<int>& adv = line.adv;
    const int width = line.width, left = line.left, baseline = line.baseline;
    const UINT align = dc->s.text_align;
    // The cell behind the text reaches from the ascent above the baseline to the descent below it.
    // ETO_OPAQUE has already painted a background, so it is not laid down a second time.
    if (dc->s.bk_mode == OPAQUE && !(options & ETO_OPAQUE))
        PaintTextBox(canvas, frame, origin.x, origin.y, left, baseline - face->ascent, left + width,
                     baseline + face->descent, SolidPaint(PixelFromColor(dc->s.bk_color)), clip, vector);
    const uint32_t color = PixelFromColor(dc->s.text_color);
    const RECT visible = clip.Box();
    std::vector<cairo_glyph_t> printed;
    // Glyphs turn through FreeType's transform (y grows upwards there).
    FT_Matrix turn{static_cast<FT_Fixed>(std::lround(frame.g11 * 65536)), static_cast<FT_Fixed>(std::lround(-frame.g12 * 65536)),
                   static_cast<FT_Fixed>(std::lround(-frame.g21 * 65536)), static_cast<FT_Fixed>(std::lround(frame.g22 * 65536))};
    // FT_Matrix is 16.16 fixed point, where 65536 is 1, and the off-diagonal terms change sign
    // with the y axis. At 90 degrees g12 is 1 and g21 is -1, so xy is -65536 and yx is 65536: a
    // counter-clockwise turn with y up.
    const bool turned = !frame.Upright();
    // The pen counts device units along the baseline in 64 bits, so a long run with large advances
    // does not overflow while it is being summed.
    int64_t pen = left;
    for (size_t i = 0; i < run.glyphs.size(); ++i) {
        const GlyphRun::Glyph& g = run.glyphs[i];
        // The shaper's offsets move this glyph alone; the pen advances without them.
        const double u = double(pen) + g.x_offset, v = double(baseline) + g.y_offset;
        const double gx = origin.x + frame.bx * u + frame.nx * v;
        const double gy = origin.y + frame.by * u + frame.ny * v;
        // Glyphs wholly outside the clip are not rendered (a glyph reaches at most about an
        // em beyond its advance box).
        const double reach = double(std::max(face->em, face->XEm())) * 2 + std::abs(adv[i]);
        const bool seen = gx + reach > visible.left && gx - reach < visible.right && gy + reach > visible.top &&
                          gy - reach < visible.bottom;
        // The page gets every glyph at its unrounded position, even one outside the visible box,
        // because clipping there is done by the clip set on `vector`.
        if (vector.Page())
            printed.push_back(cairo_glyph_t{g.index, gx, gy});
        // Splits the position into a whole pixel and a remainder in FreeType's 1/64 units. A gy of
        // 100.25 gives fy = 100 and a delta of -16, negative because down is negative there. The
        // delta is used for turned text; upright glyphs sit on the floored pixel.
        const double fx = std::floor(gx), fy = std::floor(gy);
        FT_Vector delta{static_cast<FT_Pos>(std::lround((gx - fx) * 64)), static_cast<FT_Pos>(-std::lround((gy - fy) * 64))};
        if (turned)
            FT_Set_Transform(face->face, &turn, &delta);
        // Both FreeType calls return 0 on success. A glyph that fails to load or render is left
        // out, and the rest of the line keeps its place.
        if (seen && !FT_Load_Glyph(face->face, g.index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) &&
            !FT_Render_Glyph(face->face->glyph, FT_RENDER_MODE_NORMAL)) {
            FT_GlyphSlot slot = face->face->glyph;
            // bitmap_top is measured upwards from the baseline, so it is subtracted to reach the
            // bitmap's first row.
            BlendGlyph(canvas, slot->bitmap, static_cast<int>(fx) + slot->bitmap_left, static_cast<int>(fy) - slot->bitmap_top,
                       color, clip);
        }
        // Advances also for glyphs that were skipped, as the position of the next one depends on
        // it.
        pen += adv[i];
    }
    // FreeType keeps a transform on the face until it is replaced. It is cleared while the lock is
    // still held, or the next user of this face would load turned glyphs.
    if (turned)
        FT_Set_Transform(face->face, nullptr, nullptr);
    if (vector.Page()) {
        // The font matrix scales the glyph axes to pixels: the x column by XEm and the y column by
        // em, so a face with unequal ems keeps its width.
        cairo_matrix_t font;
        cairo_matrix_init(&font, frame.g11 * face->XEm(), frame.g21 * face->XEm(), frame.g12 * face->em, frame.g22 * face->em,
                          0, 0);
        vector.Glyphs(face, font, printed, text, color);
        // Every pixel the glyphs may have drawn.
        const double reach = face->em * 2.0;
        PathData box = TextBox(frame, origin.x, origin.y, left - reach, baseline - face->ascent - reach, double(pen) + reach,
                               baseline + face->descent + reach);
        double x0, y0, x1, y1;
        if (box.Bounds(x0, y0, x1, y1))
            vector.Touch(RECT{static_cast<LONG>(std::floor(x0)), static_cast<LONG>(std::floor(y0)),
                              static_cast<LONG>(std::ceil(x1)) + 1, static_cast<LONG>(std::ceil(y1)) + 1});
    }
    // Both lines go through PaintTextBox with the same frame, so they turn with the text. The
    // thickness is a fourteenth of the em but at least one pixel: 42 gives 3, and 10 gives 1.
    if (face->underline || face->strike_out) {
        int thickness = std::max(1, face->em / 14);
        Paint ink = SolidPaint(color);
        // Ends where the pen stopped, narrowed from 64 bits with clamping so that it cannot wrap.
        const int right = ClampToInt(pen);
        if (face->underline) {
            // Half the descent below the baseline and at least one pixel, so the underline never
            // touches the baseline row itself: a descent of 5 puts it 2 below.
            int uy = baseline + std::max(1, face->descent / 2);
            PaintTextBox(canvas, frame, origin.x, origin.y, left, uy, right, uy + thickness, ink, clip, vector);
        }
        if (face->strike_out) {
            int sy = baseline - face->ascent / 3;
            PaintTextBox(canvas, frame, origin.x, origin.y, left, sy, right, sy + thickness, ink, clip, vector);
        }
    }
    canvas.MarkDirty();
    if (update_cp) {
        // TA_CENTER contains the TA_RIGHT bit, so it must be compared whole and first. Centred
        // text leaves the position where it was, right-aligned text moves it back by the width,
        // and left-aligned text moves it forward.
        const int along = (align & TA_CENTER) == TA_CENTER ? 0 : (align & TA_RIGHT) ? -width : width;
        double ex = origin.x + frame.bx * along, ey = origin.y + frame.by * along;
        // The end point is in device space, while the current position is kept in logical units.
        dc->DpToLp(ex, ey);
        dc->s.current = POINT{static_cast<LONG>(RoundToInt(ex)), static_cast<LONG>(RoundToInt(ey))};
    }
    return TRUE;
}

// Measures along the line without looking at the text frame, so a turned font reports the same
// size as a flat one. Returns false for a bad DC; a missing face gives a zero size, leaves
// `partial` empty and still succeeds.
bool Extent(HDC hdc, const std::u32string& text, SIZE& size, std::vector<int>* partial, bool glyph_indices = false) {
    auto dc = GetDc(hdc);
    if (!dc)
        return false;
    auto face = glyph_indices ? FaceFor(*dc) : FaceForText(*dc, text);
    if (!face) {
        size = SIZE{0, 0};
        return true;
    }
    std::lock_guard<std::mutex> guard(FaceLock());
    // Character extra is stored in logical units and is scaled to device units here, to match the
    // advances it is added to.
    const std::vector<int> adv = ShapeRun(*face, text, false, glyph_indices,
                                          static_cast<int>(RoundToInt(dc->s.char_extra * std::fabs(dc->ScaleX()))))
                                     .char_advances;
    // Running totals are converted, not single advances, so rounding errors do not add up. At a
    // scale of 3, advances of 10, 10, 10 give 3, 7, 10, where rounding each one would end at 9.
    int total = 0;
    for (int a : adv) {
        total += a;
        if (partial)
            partial->push_back(ToLogicalX(*dc, total));
    }
    size = SIZE{ToLogicalX(*dc, total), ToLogicalY(*dc, face->Height())};
    return true;
}

// The set the face serves the font's request in: the asked set where the face has it (the
// symbol set always, as the font mapper gives a symbol font for it), else the face's own.
BYTE RealisedCharSet(const Dc& dc, const FontFace& face) {
    // With no font selected, the request counts as DEFAULT_CHARSET.
    const auto* font = dc.s.font && dc.s.font->kind == ObjectKind::Font ? static_cast<const Font*>(dc.s.font.get()) : nullptr;
    const BYTE requested = font ? font->log.lfCharSet : BYTE(DEFAULT_CHARSET);
    return RealisedCharset(CharsetsOfFile(face.file, face.index), requested);
}

// One body for both TEXTMETRICA and TEXTMETRICW, whose members share their names. The structure is
// cleared before the face is checked, so members not set below, such as tmOverhang, read 0.
template <class Metrics>
bool FillMetrics(HDC hdc, Metrics& tm) {
    auto dc = GetDc(hdc);
    if (!dc)
        return false;
    auto face = FaceFor(*dc);
    std::memset(&tm, 0, sizeof tm);
    if (!face)
        return false;
    tm.tmHeight = ToLogicalY(*dc, face->Height());
    tm.tmAscent = ToLogicalY(*dc, face->ascent);
    tm.tmDescent = ToLogicalY(*dc, face->descent);
    tm.tmInternalLeading = ToLogicalY(*dc, face->internal_leading);
    tm.tmExternalLeading = ToLogicalY(*dc, face->external_leading);
    tm.tmAveCharWidth = ToLogicalX(*dc, face->avg_width);
    tm.tmMaxCharWidth = ToLogicalX(*dc, face->max_width);
    tm.tmWeight = face->weight;
    tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = dc->log_pixels;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = face->italic;
    tm.tmUnderlined = face->underline;
    tm.tmStruckOut = face->strike_out;
    // The low bit set means a variable pitch font, as GDI reports it.
    tm.tmPitchAndFamily = static_cast<BYTE>((face->fixed_pitch ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE);
    tm.tmCharSet = RealisedCharSet(*dc, *face);
    return true;
}

// Tab expansion shared by TabbedTextOut and GetTabbedTextExtent: returns the width (logical).
int TabbedWidths(HDC hdc, const std::u32string& text, int tabs, const INT* stops, int origin,
                 std::vector<std::pair<int, std::u32string>>* pieces) {
    TEXTMETRICA tm;
    FillMetrics(hdc, tm);
    // Default stops are eight average characters apart. The lower bound of 1 keeps the step from
    // being zero, which next_multiple divides by.
    int default_tab = 8 * std::max<int>(1, tm.tmAveCharWidth);
    int x = 0;
    std::u32string piece;
    int piece_x = 0;
    // Closes the piece gathered so far: measures it, notes where it starts and moves x to its end.
    // Empty pieces, as between two tabs in a row, are not stored.
    auto flush = [&]() {
        SIZE s{0, 0};
        Extent(hdc, piece, s, nullptr);
        if (pieces && !piece.empty())
            pieces->emplace_back(piece_x, piece);
        x = piece_x + s.cx;
        piece.clear();
    };
    for (char32_t c : text) {
        if (c != U'\t') {
            piece.push_back(c);
            continue;
        }
        flush();
        // Stops count from the tab origin, which is given relative to the start of the text.
        auto next_multiple = [&](int step) {
            // Division that rounds down for negative distances too, so the result lies strictly
            // after x. With origin 0 and step 64, both x = 64 and x = 70 go to 128; with origin
            // 10, x = 0 goes to 10.
            int from = x - origin;
            int k = from >= 0 ? from / step : -((-from + step - 1) / step);
            return origin + (k + 1) * step;
        };
        int next = 0;
        if (tabs > 0 && stops) {
            bool found = false;
            // Takes the first entry past x in array order, so the stops are expected in ascending
            // order.
            for (int i = 0; i < tabs; ++i)
                if (origin + stops[i] > x) {
                    next = origin + stops[i];
                    found = true;
                    break;
                }
            // Past the last stop, a single given stop repeats as an interval, while a longer list
            // falls back to the default spacing.
            if (!found)
                next = next_multiple(tabs == 1 ? std::max(1, stops[0]) : default_tab);
        } else {
            next = next_multiple(default_tab);
        }
        piece_x = next;
        x = next;
    }
    // The text after the last tab is still pending; after a trailing tab this leaves x at the
    // stop.
    flush();
    return x;
}

struct Line {
    std::u32string text;
    int width;
};

// Splits the text into paragraphs, then wraps each one at spaces if DT_WORDBREAK is set without
// DT_SINGLELINE. Widths are measured in the same way as the lines are later drawn, with tabs
// expanded when the format asks for it.
std::vector<Line> BreakLines(HDC hdc, const std::u32string& text, UINT format, int max_width) {
    std::vector<Line> lines;
    auto width_of = [&](const std::u32string& s) {
        SIZE size{0, 0};
        if (format & DT_EXPANDTABS)
            return TabbedWidths(hdc, s, 0, nullptr, 0, nullptr);
        Extent(hdc, s, size, nullptr);
        return static_cast<int>(size.cx);
    };
    std::vector<std::u32string> paragraphs;
    if (format & DT_SINGLELINE) {
        std::u32string flat;
        // Each line break character becomes a space of its own, so a CR LF pair leaves two.
        for (char32_t c : text)
            flat.push_back(c == U'\n' || c == U'\r' ? U' ' : c);
        paragraphs.push_back(flat);
    } else {
        std::u32string cur;
        // CR, LF and CR LF each end one paragraph. The last one is added even when empty, so
        // "ab\n" gives two lines and empty text gives one.
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == U'\r' || text[i] == U'\n') {
                paragraphs.push_back(cur);
                cur.clear();
                if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n')
                    ++i;
                continue;
            }
            cur.push_back(text[i]);
        }
        paragraphs.push_back(cur);
    }
    for (const std::u32string& p : paragraphs) {
        if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) {
            lines.push_back({p, width_of(p)});
            continue;
        }
        size_t start = 0;
        // The <= lets an empty paragraph still produce its one empty line.
        while (start <= p.size()) {
            size_t best = std::u32string::npos;
            size_t pos = start;
            while (pos <= p.size()) {
                size_t space = p.find(U' ', pos);
                size_t end = space == std::u32string::npos ? p.size() : space;
                // Words are added until the line is too wide, and then the last break that fitted
                // is used. The first word is accepted at any width, so each pass makes progress.
                // With 10 units per character and a limit of 50, "aa bb cc" breaks into "aa bb"
                // and "cc".
                if (width_of(p.substr(start, end - start)) > max_width && best != std::u32string::npos)
                    break;
                best = end;
                if (space == std::u32string::npos)
                    break;
                pos = space + 1;
            }
            std::u32string piece = p.substr(start, best - start);
            lines.push_back({piece, width_of(piece)});
            if (best >= p.size())
                break;
            // Skips the space the line was broken at, so the next line does not start with it.
            start = best + 1;
        }
    }
    return lines;
}

// Lays out in logical units and returns the height of all lines. Alignment is worked out here for
// each line and turned into a plain top-left position for TextOutImpl.
int DrawTextImpl(HDC hdc, std::u32string text, LPRECT rect, UINT format) {
    auto dc = GetDc(hdc);
    if (!dc || !rect)
        return 0;
    if (!(format & DT_NOPREFIX)) {
        std::u32string out;
        // An ampersand at the very end has nothing to mark and is kept.
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == U'&' && i + 1 < text.size())
                ++i;  // "&&" shows one ampersand, "&x" shows x
            out.push_back(text[i]);
        }
        text = out;
    }
    TEXTMETRICA tm;
    FillMetrics(hdc, tm);
    int line_height = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
    std::vector<Line> lines = BreakLines(hdc, text, format, rect->right - rect->left);
    int total = line_height * static_cast<int>(lines.size());
    // Measuring only: left and top stay, right and bottom are moved to fit the widest line and the
    // total height, and nothing is drawn.
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const Line& l : lines)
            widest = std::max(widest, l.width);
        rect->right = rect->left + widest;
        rect->bottom = rect->top + total;
        return total;
    }
    int y = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect->top + (rect->bottom - rect->top - line_height) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - line_height;
    }
    // The lines are placed by their top-left corner, so the caller's alignment has to be set
    // aside: TA_RIGHT would shift them and TA_UPDATECP would ignore x and y. It is put back after
    // the loop.
    UINT saved_align = SetTextAlign(hdc, TA_LEFT | TA_TOP);
    for (const Line& l : lines) {
        int x = rect->left;
        // A line wider than the box gets a negative margin: 120 in a box of 100 starts 10 to the
        // left and overhangs both sides equally.
        if (format & DT_CENTER)
            x = rect->left + (rect->right - rect->left - l.width) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - l.width;
        // The rectangle is passed either way, but without ETO_CLIPPED it has no effect on the
        // pixels.
        const UINT options = (format & DT_NOCLIP) ? 0 : ETO_CLIPPED;
        if (format & DT_EXPANDTABS) {
            std::vector<std::pair<int, std::u32string>> pieces;
            TabbedWidths(hdc, l.text, 0, nullptr, 0, &pieces);
            for (const auto& [px, piece] : pieces)
                TextOutImpl(hdc, x + px, y, options, rect, piece, nullptr);
        } else {
            TextOutImpl(hdc, x, y, options, rect, l.text, nullptr);
        }
        y += line_height;
    }
    SetTextAlign(hdc, saved_align);
    return total;
}

// Draws the pieces between tabs; the extent as width (low word) and height (high word).
LONG TabbedOut(HDC hdc, int x, int y, const std::u32string& text, int tabs, const INT* stops, int origin) {
    std::vector<std::pair<int, std::u32string>> pieces;
    // TabbedWidths counts from the start of the text, so the origin is made relative to x: text at
    // 100 with a tab origin of 40 passes -60.
    int width = TabbedWidths(hdc, text, tabs, stops, origin - x, &pieces);
    for (const auto& [px, piece] : pieces)
        TextOutImpl(hdc, x + px, y, 0, nullptr, piece, nullptr);
    TEXTMETRICA tm;
    FillMetrics(hdc, tm);
    // Each half holds 16 bits, so a width of 70000 comes back as 4464.
    return MAKELONG(width, tm.tmHeight);
}

// The width (low word) and height (high word) of a run with its tabs expanded.
DWORD TabbedExtent(HDC hdc, const std::u32string& text, int tabs, const INT* stops) {
    int width = TabbedWidths(hdc, text, tabs, stops, 0, nullptr);
    TEXTMETRICA tm;
    FillMetrics(hdc, tm);
    return static_cast<DWORD>(MAKELONG(width, tm.tmHeight));
}

// A negative count means that the text ends at its NUL.
size_t Length(const char* s, int count) { return count < 0 ? std::strlen(s) : size_t(count); }
size_t Length(const WCHAR* s, int count) {
    if (count >= 0)
        return size_t(count);
    // Counts 16-bit units up to the NUL, so a surrogate pair counts as two, which is what FromWide
    // is given elsewhere as a length.
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

}  // namespace

extern "C" {

BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR text, int count) {
    if (!text || count < 0)
        return FALSE;
    return TextOutImpl(hdc, x, y, 0, nullptr, FromAnsi(text, size_t(count)), nullptr);
}

BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
    if (!text || count < 0)
        return FALSE;
    return TextOutImpl(hdc, x, y, 0, nullptr, FromWide(text, size_t(count)), nullptr);
}

BOOL WINAPI ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const INT* dx) {
    if (!text && count)
        return FALSE;
    // A null text is accepted with a count of 0, which allows a call that just fills the
    // rectangle.
    return TextOutImpl(hdc, x, y, options, rect, text ? FromAnsi(text, count) : std::u32string{}, dx);
}

BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx) {
    if (!text && count)
        return FALSE;
    std::u32string t = text ? FromWide(text, count) : std::u32string{};
    // Surrogate pairs shorten the run; the advances then no longer line up.
    return TextOutImpl(hdc, x, y, options, rect, t, t.size() == count ? dx : nullptr);
}

LONG WINAPI TabbedTextOutA(HDC hdc, int x, int y, LPCSTR text, int count, int tabs, const INT* stops, int origin) {
    if (!text || count < 0)
        return 0;
    return TabbedOut(hdc, x, y, FromAnsi(text, size_t(count)), tabs, stops, origin);
}

LONG WINAPI TabbedTextOutW(HDC hdc, int x, int y, LPCWSTR text, int count, int tabs, const INT* stops, int origin) {
    if (!text || count < 0)
        return 0;
    return TabbedOut(hdc, x, y, FromWide(text, size_t(count)), tabs, stops, origin);
}

DWORD WINAPI GetTabbedTextExtentA(HDC hdc, LPCSTR text, int count, int tabs, const INT* stops) {
    if (!text || count < 0)
        return 0;
    return TabbedExtent(hdc, FromAnsi(text, size_t(count)), tabs, stops);
}

DWORD WINAPI GetTabbedTextExtentW(HDC hdc, LPCWSTR text, int count, int tabs, const INT* stops) {
    if (!text || count < 0)
        return 0;
    return TabbedExtent(hdc, FromWide(text, size_t(count)), tabs, stops);
}

int WINAPI DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format) {
    if (!text)
        return 0;
    return DrawTextImpl(hdc, FromAnsi(text, Length(text, count)), rect, format);
}

int WINAPI DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format) {
    if (!text)
        return 0;
    return DrawTextImpl(hdc, FromWide(text, Length(text, count)), rect, format);
}

UINT WINAPI SetTextAlign(HDC hdc, UINT align) {
    // Recorded before the DC's state changes. DrawTextImpl comes through here too, so its
    // temporary alignment and the restoring call are both offered to the recorder.
    RecordFields(hdc, EMR_SETTEXTALIGN, {align});
    auto dc = GetDc(hdc);
    if (!dc)
        return GDI_ERROR;
    return std::exchange(dc->s.text_align, align);
}

UINT WINAPI GetTextAlign(HDC hdc) {
    auto dc = GetDc(hdc);
    return dc ? dc->s.text_align : GDI_ERROR;
}

int WINAPI SetTextCharacterExtra(HDC hdc, int extra) {
    auto dc = GetDc(hdc);
    // Returns the previous value so that a caller can restore it; 0x80000000 marks a bad DC, as 0
    // is an ordinary setting.
    return dc ? std::exchange(dc->s.char_extra, extra) : static_cast<int>(0x80000000);
}

int WINAPI GetTextCharacterExtra(HDC hdc) {
    auto dc = GetDc(hdc);
    return dc ? dc->s.char_extra : static_cast<int>(0x80000000);
}

BOOL WINAPI GetTextMetricsA(HDC hdc, TEXTMETRICA* metrics) { return metrics && FillMetrics(hdc, *metrics); }

BOOL WINAPI GetTextMetricsW(HDC hdc, TEXTMETRICW* metrics) {
    if (!metrics || !FillMetrics(hdc, *metrics))
        return FALSE;
    // FillMetrics sets 0xFF, the largest value the ANSI structure's byte can hold; the wide
    // structure has room for more.
    metrics->tmLastChar = 0xFFFC;
    return TRUE;
}

BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size) {
    if (!text || !size || count < 0)
        return FALSE;
    return Extent(hdc, FromAnsi(text, size_t(count)), *size, nullptr);
}

BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size) {
    if (!text || !size || count < 0)
        return FALSE;
    return Extent(hdc, FromWide(text, size_t(count)), *size, nullptr);
}

BOOL WINAPI GetTextExtentPointI(HDC hdc, LPWORD glyphs, int count, LPSIZE size) {
    if (!glyphs || !size || count < 0)
        return FALSE;
    // Each index is widened into one element of the string type Extent takes, and the final `true`
    // makes it read them as glyphs of the DC's own face.
    std::u32string indices(glyphs, glyphs + count);
    return Extent(hdc, indices, *size, nullptr, true);
}

namespace {
// `size` covers the whole text whatever the limit. `dx` receives one running total per character
// after conversion and needs room for all of them, not just those that fit.
BOOL ExtentEx(HDC hdc, const std::u32string& text, int max_extent, LPINT fit, LPINT dx, LPSIZE size) {
    if (!size)
        return FALSE;
    std::vector<int> partial;
    if (!Extent(hdc, text, *size, &partial))
        return FALSE;
    if (fit) {
        int n = 0;
        // Counts the leading characters whose running total stays within the limit: totals 10, 20,
        // 30 with a limit of 25 give 2. A negative limit means none.
        while (n < static_cast<int>(partial.size()) && (max_extent < 0 || partial[size_t(n)] <= max_extent))
            ++n;
        *fit = n;
    }
    if (dx)
        std::copy(partial.begin(), partial.end(), dx);
    return TRUE;
}
}  // namespace

BOOL WINAPI GetTextExtentExPointA(HDC hdc, LPCSTR text, int count, int max_extent, LPINT fit, LPINT dx, LPSIZE size) {
    if (!text || count < 0)
        return FALSE;
    return ExtentEx(hdc, FromAnsi(text, size_t(count)), max_extent, fit, dx, size);
}

BOOL WINAPI GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int max_extent, LPINT fit, LPINT dx, LPSIZE size) {
    if (!text || count < 0)
        return FALSE;
    return ExtentEx(hdc, FromWide(text, size_t(count)), max_extent, fit, dx, size);
}

DWORD WINAPI GetCharacterPlacementW(HDC hdc, LPCWSTR text, int count, int max_extent, GCP_RESULTSW* results,
                                    DWORD flags) {
    auto dc = GetDc(hdc);
    if (!dc || !text || count < 0)
        return 0;
    auto face = FaceFor(*dc);
    if (!face)
        return 0;
    const std::u32string t = FromWide(text, size_t(count));
    // Glyphs are the font's own (0 where it has none); advances are those of the face that
    // draws the text, so that measuring and drawing agree.
    auto drawn = FaceForText(*dc, t);
    std::lock_guard<std::mutex> guard(FaceLock());
    const GlyphRun run = ShapeRun(*face, t, false, false, 0);
    // The second shaping is done just when the text is drawn with a different face. Its advances
    // are used if there is one for each character; otherwise those of the font's own face stand
    // in.
    const GlyphRun measured = drawn && drawn != face ? ShapeRun(*drawn, t, false, false, 0) : GlyphRun{};
    const std::vector<int>& advances = measured.char_advances.size() == t.size() ? measured.char_advances
                                                                                 : run.char_advances;
    int total = 0;
    for (int a : advances)
        total += a;
    if (results) {
        // Glyphs in drawing order; the advances, per character, in logical units.
        if (results->lpGlyphs) {
            // nGlyphs is the array's capacity on entry and the number written on return, so a
            // short array cuts the list off.
            const UINT n = std::min<UINT>(results->nGlyphs, static_cast<UINT>(run.glyphs.size()));
            for (UINT i = 0; i < n; ++i)
                results->lpGlyphs[i] = static_cast<WCHAR>(run.glyphs[i].index);
            results->nGlyphs = n;
        } else {
            results->nGlyphs = static_cast<UINT>(std::min(run.glyphs.size(), t.size()));
        }
        // lpDx has no capacity check of its own and must hold one entry per character of the
        // converted text.
        if (results->lpDx)
            for (size_t i = 0; i < t.size(); ++i)
                results->lpDx[i] = ToLogicalX(*dc, advances[i]);
        int fit = 0, sum = 0;
        for (int a : advances) {
            sum += a;
            // The limit is compared with the converted running sum, and a negative limit lets all
            // characters fit.
            if (max_extent >= 0 && ToLogicalX(*dc, sum) > max_extent)
                break;
            ++fit;
        }
        results->nMaxFit = fit;
    }
    (void)flags;  // shaping and ordering always apply
    return static_cast<DWORD>(MAKELONG(ToLogicalX(*dc, total), ToLogicalY(*dc, face->Height())));
}

BOOL WINAPI GetCharABCWidthsW(HDC hdc, UINT first, UINT last, ABC* abc) {
    auto dc = GetDc(hdc);
    if (!dc || !abc || last < first || last - first > 0x10FFFF)
        return FALSE;
    auto face = FaceFor(*dc);
    if (!face)
        return FALSE;
    std::lock_guard<std::mutex> guard(FaceLock());
    // The array is indexed from `first` and needs last - first + 1 entries: 65 to 67 fills
    // elements 0 to 2.
    for (UINT c = first; c <= last; ++c) {
        ABC a{};
        AbcWidths(*face, c, a);
        // The A and C parts may be negative where a glyph overhangs its cell, and the conversion
        // keeps their sign. B is unsigned in the structure and is cast both ways round the call.
        abc[c - first] = ABC{ToLogicalX(*dc, a.abcA), static_cast<UINT>(ToLogicalX(*dc, static_cast<int>(a.abcB))),
                             ToLogicalX(*dc, a.abcC)};
    }
    return TRUE;
}

BOOL WINAPI GetCharABCWidthsA(HDC hdc, UINT first, UINT last, ABC* abc) {
    if (last > 0xFF)
        return FALSE;
    return GetCharABCWidthsW(hdc, first, last, abc);
}

BOOL WINAPI GetCharWidth32A(HDC hdc, UINT first, UINT last, LPINT widths) {
    auto dc = GetDc(hdc);
    if (!dc || !widths || last < first || last > 0xFF)
        return FALSE;
    auto face = FaceFor(*dc);
    if (!face)
        return FALSE;
    std::lock_guard<std::mutex> guard(FaceLock());
    for (UINT c = first; c <= last; ++c) {
        char ch = static_cast<char>(c);
        // Each byte is converted on its own, so a code above 0x7F is measured as the character it
        // stands for in the ANSI character set.
        widths[c - first] = ToLogicalX(*dc, Advance(*face, FromAnsi(&ch, 1)[0]));
    }
    return TRUE;
}

int WINAPI GetTextFaceA(HDC hdc, int count, LPSTR face) {
    auto dc = GetDc(hdc);
    if (!dc)
        return 0;
    auto f = FaceFor(*dc);
    std::string name = f ? f->family : std::string();
    const Font* font = dc->s.font && dc->s.font->kind == ObjectKind::Font ? static_cast<const Font*>(dc->s.font.get()) : nullptr;
    // The answer is settled from both the name the font was created with and the family actually
    // found, so it can differ from the family.
    if (font && f)
        name = FaceNameAnswered(font->face, f->family);
    // Without a buffer the result counts the closing NUL; with one it does not. "Arial" gives 6
    // when asked for its size, and a buffer of 4 receives "Ari" and returns 3.
    if (!face)
        return static_cast<int>(name.size() + 1);
    if (count <= 0)
        return 0;
    size_t n = std::min(name.size(), size_t(count - 1));
    std::memcpy(face, name.data(), n);
    face[n] = 0;
    return static_cast<int>(n);
}

}  // extern "C"
