// Drawing text runs in an embedded font: layout along the baseline, width fitting,
// per-glyph composition over a copy of the device, the upright-then-transformed path,
// the printer path over a key colour, lines, and the system's own text output.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "coverage_blend.h"
#include "font_renderer.h"
#include "fontkit.h"
#include "memory.h"

namespace {

// Puts a run of codes on m_dc by one of two routes, both starting in PrepareRun, which refits the
// advances and works out pen positions and boxes. BlitGlyphRun blends the glyph images straight
// into a copy of the device; ComposeRun gathers them in an upright coverage map and looks each
// target pixel up through the inverse of the run's scale and turn. Both need a current scaler, a
// current instance and a DC beforehand, and both fill an opaque background first and draw
// underline and strike-out last. FillRunBackground, RotatedRunBounds and DrawTextFallback are
// static and use no renderer state.
constexpr int kLineUnderlinePosition = 5;
constexpr int kLineThicknessFontRendererDraw = 6;
constexpr int kLineStrikeOutPosition = 7;
constexpr WORD kSpace = 32;
constexpr WORD kTab = 9;
constexpr double kCloseRatio = 1.4;
constexpr double kCloseSpaceRatio = 10.0;
constexpr double kTinyAdvance = 0.01;
constexpr double kTinyScale = 0.001;
constexpr double kKeyDistance = 221.0;
constexpr BYTE kFirstVersionWithoutRefit = 10;
constexpr int kDocKindWithTabs = 100;
// One pixel in the 16.16 fixed-point form of the glyph advances; run advances are in hundredths of
// a pixel, so the two are converted wherever they meet.
constexpr double kOne = 65536.0;

struct PointD {
    double x = 0.0;
    double y = 0.0;
};

// The run's transform on the upright path: scale about the reference point, then turn by
// -angle about the centre (counter-clockwise on a device whose y grows downwards).
struct RunTransform {
    PointD ref;
    PointD centre;
    double sx = 1.0;
    double sy = 1.0;
    double c = 1.0;
    double s = 0.0;

    // With c = 0 and s = 1 (a quarter turn), a point 10 to the right of the centre lands 10 above
    // it, since y becomes centre.y - 10.
    PointD Forward(PointD p) const {
        PointD q{ref.x + (p.x - ref.x) * sx - centre.x, ref.y + (p.y - ref.y) * sy - centre.y};
        return {centre.x + q.x * c + q.y * s, centre.y - q.x * s + q.y * c};
    }
    // Undoes Forward in reverse order: the turn first, then the scale. It divides by sx and sy, so
    // neither may be zero; ComposeRun returns early on scales near zero before it gets here.
    PointD Inverse(PointD p) const {
        PointD q{p.x - centre.x, p.y - centre.y};
        PointD r{centre.x + q.x * c - q.y * s, centre.y + q.x * s + q.y * c};
        return {ref.x + (r.x - ref.x) / sx, ref.y + (r.y - ref.y) / sy};
    }
};

// Reads points[0] unconditionally, so count must be at least 1. The right and bottom edges get
// half a pixel before rounding up, so a maximum of 20.0 gives 21 and 20.6 gives 22; callers must
// expect a box slightly larger than the points.
RECT BoundsOf(const PointD* points, int count) {
    double l = points[0].x, t = points[0].y, r = l, b = t;
    for (int i = 1; i < count; ++i) {
        l = std::min(l, points[i].x), r = std::max(r, points[i].x);
        t = std::min(t, points[i].y), b = std::max(b, points[i].y);
    }
    return {static_cast<LONG>(std::floor(l)), static_cast<LONG>(std::floor(t)), static_cast<LONG>(std::ceil(r + 0.5)),
            static_cast<LONG>(std::ceil(b + 0.5))};
}

void Join(RECT& box, const RECT& other) {
    // An empty rectangle adds nothing. Without this test and the next, the zero rectangle that a
    // box starts from would stretch the union to the device origin.
    if (other.right <= other.left || other.bottom <= other.top) {
        return;
    }
    if (box.right <= box.left || box.bottom <= box.top) {
        box = other;
        return;
    }
    box.left = std::min(box.left, other.left), box.top = std::min(box.top, other.top);
    box.right = std::max(box.right, other.right), box.bottom = std::max(box.bottom, other.bottom);
}

// A 24-bit top-down pixel buffer with rows padded to 4 bytes.
struct Pixels24 {
    int width = 0;
    int height = 0;
    int stride = 0;
    BYTE* bits = nullptr;

    // Does no range check; a caller either asks Inside first or keeps its loops within width and
    // height. The three bytes of a pixel are blue, green, red.
    BYTE* At(int x, int y) const { return bits + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// A DIB section of a device box holding a copy of the device pixels under it.
class DeviceCopy {
public:
    // Any failure, or a box that is empty or over 0x4000 pixels on a side, leaves m_pixels without
    // bits, so Ok() must be checked before Pixels() or CopyBack() is used.
    DeviceCopy(HDC dc, const RECT& box) : m_dc(dc), m_box(box) {
        int width = box.right - box.left;
        int height = box.bottom - box.top;
        if (width <= 0 || height <= 0 || width > 0x4000 || height > 0x4000) {
            return;
        }
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A negative height makes the section top-down, so row 0 is the top row, as Pixels24::At
        // assumes.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_memory = CreateCompatibleDC(dc);
        m_bitmap = m_memory ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
        if (!m_bitmap || !bits) {
            return;
        }
        m_old = SelectObject(m_memory, m_bitmap);
        BitBlt(m_memory, 0, 0, width, height, dc, box.left, box.top, SRCCOPY);
        // Rows of a DIB are padded to 4 bytes: a width of 5 takes 15 bytes and a stride of 16.
        // Bits are set last, so Ok() is true only when every object was made.
        m_pixels = {width, height, (width * 3 + 3) & ~3, static_cast<BYTE*>(bits)};
    }
    ~DeviceCopy() {
        // The bitmap has to leave the memory DC before it is deleted, because GDI does not delete
        // a bitmap that is still selected.
        if (m_old) {
            SelectObject(m_memory, m_old);
        }
        if (m_bitmap) {
            DeleteObject(m_bitmap);
        }
        if (m_memory) {
            DeleteDC(m_memory);
        }
    }
    DeviceCopy(const DeviceCopy&) = delete;
    DeviceCopy& operator=(const DeviceCopy&) = delete;

    bool Ok() const { return m_pixels.bits != nullptr; }
    const Pixels24& Pixels() const { return m_pixels; }
    void CopyBack() { BitBlt(m_dc, m_box.left, m_box.top, m_pixels.width, m_pixels.height, m_memory, 0, 0, SRCCOPY); }

private:
    HDC m_dc;
    RECT m_box;
    HDC m_memory = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    Pixels24 m_pixels;
};

int CoverageAt(const FKGlyphImage& image, int x, int y, int greyLevel) {
    const BYTE* row = image.bits + static_cast<size_t>(y) * image.pitch;
    // Mono images hold eight pixels to a byte, leftmost in the high bit: x = 10 reads bit 5 of
    // byte 1. A set bit becomes 255 so that mono and grey images share one range; other levels
    // hold one byte per pixel.
    if (greyLevel == kFKGreyMono) {
        return ((row[x / 8] >> (7 - x % 8)) & 1) ? 255 : 0;
    }
    return row[x];
}

COLORREF KeyColour(COLORREF text) {
    if (text == RGB(0, 0, 0)) {
        return RGB(255, 255, 255);
    }
    if (text == RGB(255, 255, 255)) {
        return RGB(0, 0, 0);
    }
    double dr = 255 - GetRValue(text), dg = 255 - GetGValue(text), db = 255 - GetBValue(text);
    // Picks whichever of white and black is well away from the text colour, so that ink can be
    // told from the key. Grey 127 is about 221.7 from white and gets a white key; grey 128 is
    // about 220.0 away and gets a black one.
    return std::sqrt(dr * dr + dg * dg + db * db) > kKeyDistance ? RGB(255, 255, 255) : RGB(0, 0, 0);
}

void FillPolygon(HDC dc, const PointD* corners, COLORREF colour) {
    POINT points[4];
    for (int i = 0; i < 4; ++i) {
        points[i] = {static_cast<LONG>(std::lround(corners[i].x)), static_cast<LONG>(std::lround(corners[i].y))};
    }
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    // The null pen keeps the DC's current pen from outlining the background. It is a stock object
    // and needs no deletion, while the brush is deselected before it is deleted.
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Polygon(dc, points, 4);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
}

}  // namespace

COLORREF PDPrinterKeyColour(COLORREF text) {
    return KeyColour(text);
}

struct CPDFontRenderer::Layout {
    // The run's reference point, about which a scaled run is scaled.
    PointD ref;
    // Start and end of the baseline after alignment. dir is the unit vector along it and down the
    // one from the baseline towards the descent, so every offset below also holds for a turned
    // run.
    PointD start;
    PointD end;
    PointD dir;
    PointD down;
    int ascent = 0;
    int descent = 0;
    int width = 0;
    // One entry per code in both vectors: the unrounded pen position, and whether the glyph is
    // painted at all.
    std::vector<PointD> pens;
    std::vector<bool> drawn;
    // inkBox is the union of the painted glyph images. box also takes in the cell, so glyphs that
    // reach outside ascent, descent or width are not cut off.
    RECT inkBox{0, 0, 0, 0};
    RECT box{0, 0, 0, 0};
    // Corners of the background area in drawing order: ascent at start, ascent at end, descent at
    // end, descent at start.
    PointD cell[4];
};

// When it refits, it keeps only the total of the given advances and shares that total out again
// from the font's natural widths. The result replaces run.advances, so the caller's array changes.
// If a glyph fails to render, it returns before anything is written.
void CPDFontRenderer::FitAdvances(PDTextRun& run) {
    if (!run.advances || run.count <= 0) {
        return;
    }
    std::vector<double> own(static_cast<size_t>(run.count));
    for (int i = 0; i < run.count; ++i) {
        FKGlyphImage image{};
        if (FK_RenderGlyph(m_currentScaler, m_glyphCache, run.codes[i], m_greyLevel, &image) != kFKOk) {
            return;
        }
        // The length of the advance vector, so a font instance that is already turned still gives
        // the width along its baseline.
        own[i] = std::hypot(static_cast<double>(image.advanceX), static_cast<double>(image.advanceY));
    }
    int64_t given = 0;
    for (int i = 0; i < run.count; ++i) {
        given += run.advances[i];
    }
    bool close = false;
    // Recognises a run whose whole width sits on the first code, such as {5000, 0, 0}: 50 pixels
    // for the run and no positions for the single glyphs.
    if (run.count >= 2 && run.advances[1] == 0 && given == run.advances[0]) {
        close = true;
    } else if (run.count > 2) {
        close = true;
        // The last code is not tested. Wanted 12 pixels against a natural 10 gives 1.2 and passes;
        // 15 gives 1.5 and fails, unless the code is a space, which may reach ten times its width.
        // One near-zero width also ends the test as not close.
        for (int i = 0; i + 1 < run.count && close; ++i) {
            double want = run.advances[i] * 0.01;
            double natural = own[i] / kOne;
            if (std::fabs(want) < kTinyAdvance || std::fabs(natural) < kTinyAdvance) {
                close = false;
            } else {
                double limit = run.codes[i] == kSpace ? kCloseSpaceRatio : kCloseRatio;
                close = want / natural <= limit;
            }
        }
    }
    // Formats before 10 are refitted whatever the test said; from 10 on, only a close run is, and
    // other advances are used exactly as given.
    if (m_doc.formatVersion >= kFirstVersionWithoutRefit && !close) {
        return;
    }
    // Spread the difference between the wanted and the natural width, in 16.16 pixels.
    double natural = 0.0;
    for (double a : own) {
        natural += a;
    }
    double diff = given * 0.01 * kOne - natural;
    std::vector<double> fitted = own;
    int n = run.count;
    // A difference of at most one pixel per code is shared evenly over the run, and the later
    // steps then find nothing left to do.
    if (std::fabs(diff) <= n * kOne) {
        for (double& a : fitted) a += diff / n;
        diff = 0.0;
    }
    std::vector<int> spaces;
    for (int i = 0; i < n; ++i) {
        if (run.codes[i] == kSpace) spaces.push_back(i);
    }
    bool moved = true;
    // Spaces take the larger differences first, one pixel per space and pass, staying between half
    // their natural width plus one pixel and twice that width. moved ends the loop once every
    // space is at its limit, which would otherwise never finish.
    while (std::fabs(diff) >= kOne && !spaces.empty() && moved) {
        moved = false;
        for (int i : spaces) {
            double step = diff > 0 ? kOne : -kOne;
            double next = fitted[i] + step;
            if (std::fabs(diff) < kOne || next < own[i] / 2 + kOne || next > own[i] * 2) {
                continue;
            }
            fitted[i] = next;
            diff -= step;
            moved = true;
        }
    }
    // What the spaces could not take goes to all codes. With 5 codes, one 4-pixel space and 10
    // pixels to add, the space grows by 4, this step gives each code 1 more, and the last pixel is
    // spread as 0.2 each.
    double whole = std::trunc(diff / (n * kOne));
    if (whole != 0.0) {
        for (double& a : fitted) a += whole * kOne;
        diff -= whole * kOne * n;
    }
    for (double& a : fitted) a += diff / n;
    for (int i = 0; i < n; ++i) {
        // Each advance is rounded on its own, so the new total can differ from the old one by up
        // to half a hundredth of a pixel per code.
        run.advances[i] = static_cast<int>(std::lround(fitted[i] * 100.0 / kOne));
    }
}

bool CPDFontRenderer::PrepareRun(PDTextRun& run, Layout& layout) {
    if (!m_currentScaler || !m_dc || m_currentInstance == kPDNoInstance || !m_doc.active || !run.codes ||
        run.count <= 0 || !EnsureEngine()) {
        return false;
    }
    // Has to come before MeasureText and the pen loop, since both read the advances it rewrites.
    FitAdvances(run);
    UINT align = GetTextAlign(m_dc);
    bool rtl = (align & TA_RTLREADING) != 0;
    double v = m_yDirection;
    layout.dir = {m_cos, v * m_sin};
    // down is dir turned by a quarter. For an upright run with m_yDirection -1, dir is (1, 0) and
    // down is (0, 1), towards growing y; with +1 it is (0, -1).
    layout.down = v < 0 ? PointD{-layout.dir.y, layout.dir.x} : PointD{layout.dir.y, -layout.dir.x};
    layout.ascent = m_lineMetrics[0];
    layout.descent = m_lineMetrics[1];
    layout.width = MeasureText(run.codes, run.count, run.advances);
    layout.ref = {static_cast<double>(run.x), static_cast<double>(run.y)};
    PointD start = layout.ref;
    // TA_BASELINE contains the bit of TA_BOTTOM, so the field is masked and compared as a whole;
    // testing single bits would take a baseline run for a bottom one. Bottom moves the baseline up
    // by the descent and top moves it down by the ascent. TA_CENTER and TA_RIGHT overlap in the
    // same way.
    if ((align & TA_BASELINE) == TA_BOTTOM) {
        start = {start.x - layout.down.x * layout.descent, start.y - layout.down.y * layout.descent};
    } else if ((align & TA_BASELINE) == TA_TOP) {
        start = {start.x + layout.down.x * layout.ascent, start.y + layout.down.y * layout.ascent};
    }
    double w = layout.width;
    if ((align & TA_CENTER) == TA_CENTER) {
        start = {start.x - layout.dir.x * w / 2, start.y - layout.dir.y * w / 2};
    } else if ((align & TA_CENTER) == TA_RIGHT) {
        start = {start.x - layout.dir.x * w, start.y - layout.dir.y * w};
    }
    layout.start = start;
    double sign = rtl ? -1.0 : 1.0;
    PointD pen = start;
    for (int i = 0; i < run.count; ++i) {
        layout.pens.push_back(pen);
        // A tab still moves the pen by its advance but paints no glyph, and only where the run
        // brings advances and the document kind is at least 100.
        bool tab = run.codes[i] == kTab && run.advances && m_doc.kind >= kDocKindWithTabs;
        layout.drawn.push_back(!tab);
        FKGlyphImage image{};
        if (FK_RenderGlyph(m_currentScaler, m_glyphCache, run.codes[i], m_greyLevel, &image) != kFKOk) {
            return false;
        }
        if (!tab && image.width > 0 && image.height > 0) {
            // Only the copy used for the image is rounded; pen keeps its fraction, so rounding
            // errors do not add up along the run. The drawing loops round in the same way, which
            // keeps their images inside inkBox.
            LONG gx = static_cast<LONG>(std::lround(pen.x)) + image.left;
            LONG gy = static_cast<LONG>(std::lround(pen.y)) - image.top;
            Join(layout.inkBox, RECT{gx, gy, gx + image.width, gy + image.height});
        }
        if (run.advances) {
            double a = run.advances[i] * 0.01 * sign;
            pen = {pen.x + layout.dir.x * a, pen.y + layout.dir.y * a};
        } else {
            pen = {pen.x + sign * image.advanceX / kOne, pen.y + sign * v * image.advanceY / kOne};
        }
    }
    // run.pen is written only under TA_UPDATECP; otherwise it keeps what the caller put there.
    if (GetTextAlign(m_dc) & TA_UPDATECP) {
        run.pen = {static_cast<LONG>(std::lround(pen.x)), static_cast<LONG>(std::lround(pen.y))};
    }
    PointD end{start.x + layout.dir.x * w * sign, start.y + layout.dir.y * w * sign};
    layout.end = end;
    double a = layout.ascent;
    double d = layout.descent;
    layout.cell[0] = {start.x - layout.down.x * a, start.y - layout.down.y * a};
    layout.cell[1] = {end.x - layout.down.x * a, end.y - layout.down.y * a};
    layout.cell[2] = {end.x + layout.down.x * d, end.y + layout.down.y * d};
    layout.cell[3] = {start.x + layout.down.x * d, start.y + layout.down.y * d};
    layout.box = BoundsOf(layout.cell, 4);
    Join(layout.box, layout.inkBox);
    return true;
}

void CPDFontRenderer::DrawLines(HDC dc, const Layout& layout, const PDRunDescription& desc, POINT centre,
                                bool rotate) {
    BYTE flags = desc.styleFlags;
    if (!(flags & (kPDRunUnderline | kPDRunStrikeOut))) {
        return;
    }
    RunTransform t;
    t.ref = layout.ref;
    t.centre = {static_cast<double>(centre.x), static_cast<double>(centre.y)};
    t.sx = desc.xScale, t.sy = desc.yScale;
    // desc.angle is in tenths of a degree, hence 1800 for half a turn: 450 is 45 degrees.
    double radians = desc.angle * M_PI / 1800.0;
    t.c = std::cos(radians), t.s = std::sin(radians);
    int thickness = std::max(1, m_lineMetrics[kLineThicknessFontRendererDraw]);
    HPEN pen = CreatePen(PS_SOLID, thickness, GetTextColor(dc));
    HGDIOBJ old = SelectObject(dc, pen);
    auto line = [&](double offset) {
        PointD a{layout.start.x + layout.down.x * offset, layout.start.y + layout.down.y * offset};
        PointD b{layout.end.x + layout.down.x * offset, layout.end.y + layout.down.y * offset};
        // BlitGlyphRun passes false because its layout already follows the turned baseline, and
        // transforming it again would turn the line twice. Composed runs are laid out before the
        // scale and turn, so their lines need both here.
        if (rotate) {
            a = t.Forward(a), b = t.Forward(b);
        }
        MoveToEx(dc, static_cast<int>(std::lround(a.x)), static_cast<int>(std::lround(a.y)), nullptr);
        LineTo(dc, static_cast<int>(std::lround(b.x)), static_cast<int>(std::lround(b.y)));
    };
    if (flags & kPDRunUnderline) {
        line(m_lineMetrics[kLineUnderlinePosition]);
    }
    if (flags & kPDRunStrikeOut) {
        // Offsets grow towards the descent, so the strike-out position is negated to lie above the
        // baseline.
        line(-m_lineMetrics[kLineStrikeOutPosition]);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
}

bool CPDFontRenderer::BlitGlyphRun(PDTextRun& run) {
    Layout layout;
    if (!PrepareRun(run, layout)) {
        return false;
    }
    HDC dc = m_dc;
    if (GetBkMode(dc) == OPAQUE) {
        // Must be on the device before DeviceCopy reads it: the glyph edges then blend with the
        // background colour, and CopyBack puts back both together.
        FillPolygon(dc, layout.cell, GetBkColor(dc));
    }
    DeviceCopy copy(dc, layout.box);
    if (!copy.Ok()) {
        return false;
    }
    COLORREF text = GetTextColor(dc);
    const Pixels24& px = copy.Pixels();
    for (int i = 0; i < run.count; ++i) {
        if (!layout.drawn[i]) {
            continue;
        }
        FKGlyphImage image{};
        if (FK_RenderGlyph(m_currentScaler, m_glyphCache, run.codes[i], m_greyLevel, &image) != kFKOk) {
            return false;
        }
        int gx = static_cast<int>(std::lround(layout.pens[i].x)) + image.left - layout.box.left;
        int gy = static_cast<int>(std::lround(layout.pens[i].y)) - image.top - layout.box.top;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                if (!px.Inside(gx + x, gy + y)) {
                    continue;
                }
                int k = CoverageAt(image, x, y, m_greyLevel);
                int weight = m_greyLevel == kFKGreyMono ? (k ? 256 : 0) : PDCoverageWeight(static_cast<BYTE>(k));
                PDBlendPixel(px.At(gx + x, gy + y), text, weight);
            }
        }
    }
    copy.CopyBack();
    // Comes after CopyBack, which would otherwise overwrite the lines with the copied pixels.
    DrawLines(dc, layout, m_currentRun, POINT{0, 0}, false);
    return true;
}

bool CPDFontRenderer::ComposeRun(PDTextRun& run, const PDRunDescription& desc, POINT centre, bool printer) {
    Layout layout;
    if (!PrepareRun(run, layout)) {
        return false;
    }
    // Such a run is too small to show and counts as drawn. PrepareRun has already run by then, so
    // the advances and the pen are updated all the same.
    if (std::fabs(desc.xScale) < kTinyScale || std::fabs(desc.yScale) < kTinyScale) {
        return true;
    }
    HDC dc = m_dc;
    // Upright coverage of the run box; a non-zero value overwrites.
    const RECT& box = layout.box;
    int width = box.right - box.left;
    int height = box.bottom - box.top;
    if (width <= 0 || height <= 0 || width > 0x4000 || height > 0x4000) {
        return false;
    }
    int stride = (width + 3) & ~3;
    std::vector<BYTE> coverage(static_cast<size_t>(stride) * height, 0);
    for (int i = 0; i < run.count; ++i) {
        if (!layout.drawn[i]) {
            continue;
        }
        FKGlyphImage image{};
        if (FK_RenderGlyph(m_currentScaler, m_glyphCache, run.codes[i], m_greyLevel, &image) != kFKOk) {
            return false;
        }
        int gx = static_cast<int>(std::lround(layout.pens[i].x)) + image.left - box.left;
        int gy = static_cast<int>(std::lround(layout.pens[i].y)) - image.top - box.top;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                int k = CoverageAt(image, x, y, m_greyLevel);
                int cx = gx + x, cy = gy + y;
                // Zero coverage is skipped so that the blank margin of one glyph cannot erase the
                // ink of its neighbour where their images overlap.
                if (k && cx >= 0 && cy >= 0 && cx < width && cy < height) {
                    coverage[static_cast<size_t>(cy) * stride + cx] = static_cast<BYTE>(k);
                }
            }
        }
    }
    RunTransform t;
    t.ref = layout.ref;
    t.centre = {static_cast<double>(centre.x), static_cast<double>(centre.y)};
    t.sx = desc.xScale, t.sy = desc.yScale;
    // Whole turns drop out, so an angle of 3600 is treated as 0 and can take the identity path.
    int angle = desc.angle % 3600;
    double radians = angle * M_PI / 1800.0;
    t.c = std::cos(radians), t.s = std::sin(radians);
    bool identity = std::fabs(t.sx) == 1.0 && std::fabs(t.sy) == 1.0 && angle == 0;
    PointD corners[4] = {{double(box.left), double(box.top)},
                         {double(box.right), double(box.top)},
                         {double(box.right), double(box.bottom)},
                         {double(box.left), double(box.bottom)}};
    PointD cell[4];
    for (int i = 0; i < 4; ++i) {
        cell[i] = identity ? layout.cell[i] : t.Forward(layout.cell[i]);
    }
    // The box scaled about the reference point, then turned about the centre.
    RECT target = box;
    if (!identity) {
        RunTransform scale;
        scale.ref = t.ref;
        scale.sx = t.sx, scale.sy = t.sy;
        for (PointD& p : corners) {
            p = scale.Forward(p);
        }
        target = BoundsOf(corners, 4);
        // RotatedRunBounds takes degrees, hence the division by 10. The result may be larger than
        // the ink needs; pixels outside the coverage map are skipped in the loop below.
        if (angle != 0) {
            target = RotatedRunBounds(target, centre, angle / 10.0);
        }
    }
    // On paper too: the composed image then fills only the ink over the box.
    if (GetBkMode(dc) == OPAQUE) {
        FillPolygon(dc, cell, GetBkColor(dc));
    }
    COLORREF text = GetTextColor(dc);
    COLORREF key = KeyColour(text);
    int tw = target.right - target.left;
    int th = target.bottom - target.top;
    if (tw <= 0 || th <= 0 || tw > 0x4000 || th > 0x4000) {
        return false;
    }
    std::unique_ptr<DeviceCopy> copy;
    std::vector<BYTE> keyed;
    Pixels24 px;
    if (printer) {
        px = {tw, th, (tw * 3 + 3) & ~3, nullptr};
        // The printer path never reads the device: the buffer starts as plain key colour, and
        // whatever blending changes is the ink.
        keyed.resize(static_cast<size_t>(px.stride) * th);
        for (int y = 0; y < th; ++y) {
            for (int x = 0; x < tw; ++x) {
                BYTE* p = keyed.data() + static_cast<size_t>(y) * px.stride + x * 3;
                p[0] = GetBValue(key), p[1] = GetGValue(key), p[2] = GetRValue(key);
            }
        }
        px.bits = keyed.data();
    } else {
        copy = std::make_unique<DeviceCopy>(dc, target);
        if (!copy->Ok()) {
            return false;
        }
        px = copy->Pixels();
    }
    for (int y = 0; y < th; ++y) {
        for (int x = 0; x < tw; ++x) {
            int sx = x + target.left - box.left;
            int sy = y + target.top - box.top;
            if (!identity) {
                // Going back from each target pixel leaves no holes when a run is enlarged. The
                // 0.5 samples the pixel's centre: at scale 2 with the reference point at the left
                // edge of the box, target column 3 gives 3.5 / 2 = 1.75 and reads source column 1.
                PointD from = t.Inverse({x + target.left + 0.5, y + target.top + 0.5});
                sx = static_cast<int>(std::floor(from.x)) - box.left;
                sy = static_cast<int>(std::floor(from.y)) - box.top;
            }
            if (sx < 0 || sy < 0 || sx >= width || sy >= height) {
                continue;
            }
            int k = coverage[static_cast<size_t>(sy) * stride + sx];
            int weight = m_greyLevel == kFKGreyMono ? (k ? 256 : 0) : PDCoverageWeight(static_cast<BYTE>(k));
            PDBlendPixel(px.At(x, y), text, weight);
        }
    }
    if (printer) {
        FillRunBackground(dc, px.bits, tw, th, px.stride, key, text, POINT{target.left, target.top});
    } else {
        copy->CopyBack();
    }
    DrawLines(dc, layout, desc, centre, !identity);
    return true;
}

bool CPDFontRenderer::DrawGlyphRun(PDTextRun& run, const PDRunDescription& desc, POINT centre,
                                   bool transformedGlyphs) {
    // With transformedGlyphs the glyph images already carry the run's transform, so desc and
    // centre are not used; otherwise ComposeRun applies both to upright glyphs.
    return transformedGlyphs ? BlitGlyphRun(run) : ComposeRun(run, desc, centre, false);
}

bool CPDFontRenderer::DrawTextRun(PDTextRun& run, const PDRunDescription& desc, POINT centre) {
    return ComposeRun(run, desc, centre, true);
}

// Every pixel that differs from the key gets the full text colour, partly covered ones included,
// so the blended shades in the image only decide where ink goes.
void CPDFontRenderer::FillRunBackground(HDC dc, const BYTE* image, int width, int height, int rowStep, COLORREF key,
                                        COLORREF text, POINT origin) {
    if (!dc || !image || width <= 0 || height <= 0 || rowStep < width * 3) {
        return;
    }
    HBRUSH brush = CreateSolidBrush(text);
    const BYTE keyPixel[3] = {GetBValue(key), GetGValue(key), GetRValue(key)};
    for (int y = 0; y < height; ++y) {
        const BYTE* row = image + static_cast<size_t>(y) * rowStep;
        int x = 0;
        while (x < width) {
            while (x < width && std::memcmp(row + x * 3, keyPixel, 3) == 0) {
                ++x;
            }
            int start = x;
            while (x < width && std::memcmp(row + x * 3, keyPixel, 3) != 0) {
                ++x;
            }
            if (x > start) {
                // A region leaves out its right and bottom edges, hence y + 1. In a row of 6
                // pixels with ink at 2, 3 and 4, start is 2 and x stops at 5, which fills exactly
                // those three.
                HRGN region = CreateRectRgn(origin.x + start, origin.y + y, origin.x + x, origin.y + y + 1);
                FillRgn(dc, region, brush);
                DeleteObject(region);
            }
        }
    }
    DeleteObject(brush);
}

// The transform keeps its default scale of 1, so only the turn acts. A box from (0, 0) to (100,
// 20) turned by 90 degrees about (0, 0) gives left 0, top -100, right 21, bottom 1, including the
// extra pixel that BoundsOf adds.
RECT CPDFontRenderer::RotatedRunBounds(const RECT& box, POINT centre, double angleDegrees) {
    RunTransform t;
    t.centre = {static_cast<double>(centre.x), static_cast<double>(centre.y)};
    double radians = angleDegrees * M_PI / 180.0;
    t.c = std::cos(radians), t.s = std::sin(radians);
    PointD corners[4] = {{double(box.left), double(box.top)},
                         {double(box.right), double(box.top)},
                         {double(box.right), double(box.bottom)},
                         {double(box.left), double(box.bottom)}};
    for (PointD& p : corners) {
        p = t.Forward(p);
    }
    return BoundsOf(corners, 4);
}

// The advances go to the system as they are, in whole logical units, not in the hundredths of a
// pixel that PDTextRun uses.
bool CPDFontRenderer::DrawTextFallback(HDC dc, int x, int y, const WCHAR* text, int length, const INT* advances,
                                       bool glyphIndex) {
    if (!dc || !text || length <= 0) {
        return false;
    }
    // A run read right to left holds its characters as typed and the system orders them;
    // any other run is drawn in the order it is stored.
    UINT options = ETO_IGNORELANGUAGE;
    if (GetTextAlign(dc) & TA_RTLREADING) {
        options = ETO_RTLREADING;
    }
    if (glyphIndex) {
        options |= ETO_GLYPH_INDEX;
    }
    // The high bit of GetVersion marks the Windows 95 family, where the text is converted to the
    // code page of the selected font's character set and drawn by the narrow call.
    if (GetVersion() & 0x80000000u) {
        TEXTMETRICA metrics{};
        GetTextMetricsA(dc, &metrics);
        // Leaves two bytes for each UTF-16 unit. If the conversion needs more, WideCharToMultiByte
        // returns 0 and the method reports failure without drawing.
        std::vector<char> narrow(static_cast<size_t>(length) * 2 + 1, '\0');
        int n = WideCharToMultiByte(static_cast<UINT>(PDCharsetToCodePage(metrics.tmCharSet)), 0, text, length,
                                    narrow.data(), length * 2, nullptr, nullptr);
        return n > 0 && ExtTextOutA(dc, x, y, options, nullptr, narrow.data(), static_cast<UINT>(n), advances);
    }
    return ExtTextOutW(dc, x, y, options, nullptr, text, static_cast<UINT>(length), advances);
}
