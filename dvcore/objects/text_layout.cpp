// How a text object measures its text, computes its bounds, lays itself out against its
// owner shape, and how a text is broken into lines.
#include <algorithm>
#include "drawing_constants.h"
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "composite_object.h"
#include "font_renderer.h"
#include "memory.h"
#include "object_site.h"
#include "plane_transform.h"
#include "shape.h"
#include "text_body.h"
#include "text_frame.h"
#include "text_frame_item.h"
#include "text_object.h"
#include "text_primitive.h"
#include "drawing_facade.h"
#include "win32_wrappers.h"
#include "effect_formats.h"

namespace {

// Share of a text's height added along the reading direction for italics. GetTextBounds applies it
// to the height plus a quarter: a height of 100 gives 125, and 125 * 0.239 truncates to 29 units.
constexpr double kItalicOverhang = 0.239;
// SplitFirstLine fills lines to this share of the width it is given, so a width of 1000 leaves a
// limit of 850.
constexpr double kLineFitShare = 0.85;
// Longest piece SplitAtSeparator copies, in characters without the terminating zero; the rest of a
// longer piece is dropped.
constexpr int kSeparatorPieceMax = 2047;
// Margin InflateForScale adds on each side at scale 1, in the units of the rectangle.
constexpr int kScaleMargin = 60;

// Fallback for documents that bring no renderer of their own. Just the pointer is kept, so whoever
// sets it must keep the renderer alive until another pointer, or null, replaces it.
CPDFontRenderer* g_activeRenderer = nullptr;

// Clamps instead of letting the cast wrap: 40000 becomes 32767, where a plain cast would give
// -25536 and throw the text to the other side of the page.
SHORT ToShortClamp(LONG v) {
    return static_cast<SHORT>(std::clamp<LONG>(v, SHRT_MIN, SHRT_MAX));
}

// Negative heights, widths or margins can leave a rectangle inside out; this restores left <=
// right and top <= bottom.
void OrderRect(RECT* r) {
    if (r->left > r->right) {
        std::swap(r->left, r->right);
    }
    if (r->top > r->bottom) {
        std::swap(r->top, r->bottom);
    }
}

// Turns a rectangle of horizontal text into the rectangle of the same text turned by 90 degrees.
void TurnVertical(RECT* r) {
    // The copy is needed because left is overwritten before right and bottom are derived from it.
    // {100, 50, 300, 75} becomes {75, 50, 100, 250}: the 200 by 25 line now hangs down 200 units,
    // to the left of its old left edge, with top unchanged.
    RECT old = *r;
    r->left = old.left + old.top - old.bottom;
    r->right = old.left;
    r->bottom = old.top + old.right - old.left;
}

}  // namespace

// Replaces the rectangle by the upright box around its four corners after turning them about the
// centre; the angle is in tenths of a degree. {100, 100, 200, 120} turned by 900 about {150, 110}
// becomes {140, 60, 160, 160}. Whole turns return early, so they leave the rectangle exactly as it
// was.
void PDRotateRectBounds(RECT* r, int tenths, POINT centre) {
    if (tenths % 3600 == 0) {
        return;
    }
    double a = tenths * kTenthDegree;
    double c = std::cos(a);
    double s = std::sin(a);
    POINT corners[4] = {{r->left, r->top}, {r->right, r->top}, {r->right, r->bottom}, {r->left, r->bottom}};
    // Starts inside out, so the first corner replaces all four edges.
    RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const POINT& p : corners) {
        double dx = p.x - centre.x;
        double dy = p.y - centre.y;
        auto x = static_cast<LONG>(centre.x + dx * c - dy * s + 0.5);
        auto y = static_cast<LONG>(centre.y + dy * c + dx * s + 0.5);
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x);
        box.bottom = std::max(box.bottom, y);
    }
    *r = box;
}

namespace {

// A memory context holding an upright system font without lines made from a format, of the
// given cell height; a format without a face name asks for a single space.
class FormatFontDC {
public:
    FormatFontDC(const PDTextFormatRecord& f, LONG height, const std::string& face) {
        LOGFONTA lf = PDFormatLogFont(f, height, 0, 0, face.empty() ? " " : face.c_str(), false);
        m_dc = CreateCompatibleDC(nullptr);
        m_font = CreateFontIndirectA(&lf);
        // The font is selected only when both handles exist. If either creation fails m_old stays
        // null, and the destructor then releases just what was created.
        m_old = m_dc && m_font ? SelectObject(m_dc, m_font) : nullptr;
    }
    ~FormatFontDC() {
        // GDI objects must not be deleted while selected into a context, so the former font goes
        // back first, then the font is deleted, then the context.
        if (m_old) {
            SelectObject(m_dc, m_old);
        }
        if (m_font) {
            DeleteObject(m_font);
        }
        if (m_dc) {
            DeleteDC(m_dc);
        }
    }
    // A copy would hold the same handles and release them a second time.
    FormatFontDC(const FormatFontDC&) = delete;
    FormatFontDC& operator=(const FormatFontDC&) = delete;
    // Null when the context could not be created.
    HDC Dc() const { return m_dc; }

private:
    HDC m_dc = nullptr;
    HFONT m_font = nullptr;
    HGDIOBJ m_old = nullptr;
};

// The width of characters (or glyph indices) in the system font that draws a format's text
// when no embedded font does: the format's em as the height, its width, weight and styles,
// in page units.
int MeasureInSystemFont(const PDTextFormatRecord& f, const std::string& face, const WCHAR* chars, int count,
                        bool glyphIndices) {
    // The height is passed negative because GDI reads a negative font height as the em height and
    // a positive one as the cell height, which also holds the internal leading.
    LOGFONTA lf = PDFormatLogFont(f, -std::abs(static_cast<LONG>(f.height)), std::abs(static_cast<LONG>(f.width)), 0,
                                  face.empty() ? nullptr : face.c_str(), true);
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = dc ? CreateFontIndirectA(&lf) : nullptr;
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    int width = 0;
    // Without a context or font neither branch runs and the width stays 0. Glyph indices need
    // their own call, since the ordinary text functions would map them as characters.
    if (font && glyphIndices) {
        SIZE extent{};
        std::vector<WORD> glyphs(chars, chars + count);
        width = GetTextExtentPointI(dc, glyphs.data(), count, &extent) ? extent.cx : 0;
    } else if (font) {
        width = MeasureTextExtent(dc, chars, count, f.charset, nullptr);
    }
    if (old) {
        SelectObject(dc, old);
    }
    if (font) {
        DeleteObject(font);
    }
    if (dc) {
        DeleteDC(dc);
    }
    return width;
}

}  // namespace

void PDSetActiveFontRenderer(CPDFontRenderer* renderer) {
    g_activeRenderer = renderer;
}

CPDFontRenderer* PDGetActiveFontRenderer() {
    return g_activeRenderer;
}

// The document's own renderer comes first. The cast yields null for a null document or one of
// another kind, and both then fall back to the active renderer, which may itself be null.
CPDFontRenderer* PDTextRendererOf(IPDRecordDocument* document) {
    if (auto* owner = dynamic_cast<CPDObjectDocument*>(document)) {
        if (CPDFontRenderer* renderer = owner->GetTextRenderer()) {
            return renderer;
        }
    }
    return g_activeRenderer;
}

// Recursive, so a thread that already holds the lock can call MeasureText, which takes it again.
// The static is built on first use, which the language makes thread-safe.
std::recursive_mutex& PDTextRendererLock() {
    static std::recursive_mutex lock;
    return lock;
}

// Walks from frame to body to shape and gives null as soon as a link is missing, as for a text not
// yet placed in a frame; callers have to check.
CPDShape* CPDTextObject::GetOwnerShape() const {
    CPDTextBody* body = m_frame ? m_frame->GetOwnerBody() : nullptr;
    return body ? body->GetOwner() : nullptr;
}

// Tries three sources in turn: the stored advances, the document's renderer, and the system font.
// It returns 0 for no characters, no format, no string, no face name or no renderer.
int CPDTextObject::MeasureText(const WCHAR* chars, int count, IPDObjectPage* page) {
    if (!chars || count <= 0) {
        return 0;
    }
    // Stored advances count only while the flag is set, and then the characters passed in are not
    // looked at. Characters beyond the held advances add nothing. GetTextBounds clears the flag
    // for a moment to get past this branch.
    if ((m_record.flags & kPDTextHasAdvances) && m_advances) {
        int held = static_cast<int>(m_advanceBytes / sizeof(LONG));
        int sum = 0;
        for (int i = 0; i < count && i < held; ++i) {
            sum += m_advances[i];
        }
        return sum;
    }
    CPDTextFormatObject* format = GetFormatObject(page);
    if (!format || !GetStringObject(page)) {
        return 0;
    }
    std::string face;
    bool found = PDFormatFaceName(format, page, &face);
    // Held to the end of the method: scale, direction, context and font are set on a shared
    // renderer and must still be in force when MeasureText is called on it below.
    std::lock_guard<std::recursive_mutex> hold(PDTextRendererLock());
    CPDFontRenderer* renderer = PDTextRendererOf(format->GetDocument() ? format->GetDocument() : m_document);
    // Without a renderer nothing draws the text; a format naming no face draws nothing.
    if (!found || !renderer || face.empty()) {
        return 0;
    }
    HDC screen = GetDC(nullptr);
    SIZE window{1, 1};
    SIZE viewport{1, 1};
    if (screen) {
        GetWindowExtEx(screen, &window);
        GetViewportExtEx(screen, &viewport);
    }
    // Ratio of the horizontal to the vertical device scale. A window of 1 by 1 with a viewport of
    // 120 by 60 gives 1 * 120 / (1 * 60) = 2; equal scales give 1. The 1 by 1 defaults cover a
    // missing screen context, and a zero denominator falls back to 1.
    double denominator = static_cast<double>(window.cx) * viewport.cy;
    renderer->SetScaleFactor(denominator != 0 ? static_cast<double>(window.cy) * viewport.cx / denominator : 1.0);
    renderer->SetYDirection(-1);
    renderer->SetDC(screen);
    const PDTextFormatRecord& f = format->GetRecord();
    PDRunDescription run;
    run.angle = f.escapement;
    // The run takes magnitudes, so the signs of the format's width and height do not reach the
    // renderer.
    run.xSize = static_cast<SHORT>(std::abs(f.width));
    run.ySize = static_cast<SHORT>(std::abs(f.height));
    run.weight = f.weight;
    run.styleFlags = f.styleFlags;
    run.style = f.charset;
    run.SetFaceName(face.c_str());
    // A nonzero value here also makes the system font fallback treat the characters as glyph
    // indices.
    run.glyphIndex = format->GetTrailingValue();
    int width = 0;
    const bool embedded = renderer->SelectFontInstance(run) == kPDRendererOk;
    if (embedded) {
        width = renderer->MeasureText(reinterpret_cast<const WORD*>(chars), count, nullptr);
    }
    if (screen) {
        ReleaseDC(nullptr, screen);
    }
    // A face the document does not embed is drawn by the system: it is measured there too, or
    // the text's bounds would hold none of its ink.
    return embedded ? width : MeasureInSystemFont(f, face, chars, count, run.glyphIndex != 0);
}

// Computes the bounds once at the record's position and keeps them; an all-zero rectangle marks
// the cache as empty. A null out just fills the cache.
void CPDTextObject::GetRunBounds(RECT* out) {
    if (m_runBounds.left == 0 && m_runBounds.top == 0 && m_runBounds.right == 0 && m_runBounds.bottom == 0) {
        CPDTextFormatObject* format = GetFormatObject(nullptr);
        int height = format ? format->GetRecord().height : 0;
        // Starts with no width, which is added below. The height gets an extra quarter: 100 gives
        // 100 + 25 = 125.
        RECT r{m_record.x, m_record.y, m_record.x, m_record.y + height + (height >> 2)};
        if ((m_record.flags & kPDTextHasAdvances) && m_advances) {
            int held = static_cast<int>(m_advanceBytes / sizeof(LONG));
            // Limited both by the advances held and by the record's count, as the two can differ.
            for (int i = 0; i < held && i < static_cast<int>(m_record.count); ++i) {
                r.right += m_advances[i];
            }
        } else {
            r.right += MeasureOwnText(static_cast<int>(m_record.count), nullptr);
        }
        // The turn comes after the width is complete, since it makes the width into the height.
        if (m_record.alignment & kVerticalTextFlag) {
            TurnVertical(&r);
        }
        OrderRect(&r);
        m_runBounds = r;
    }
    if (out) {
        *out = m_runBounds;
    }
}

// Cached like GetRunBounds, but measured differently: it prefers the layout origin, ignores stored
// advances and adds room for italics.
void CPDTextObject::GetTextBounds(RECT* out) {
    if (m_textBounds.left == 0 && m_textBounds.top == 0 && m_textBounds.right == 0 && m_textBounds.bottom == 0) {
        // An origin of {0, 0} is taken as not laid out yet, and the record's own position is used
        // instead.
        POINT at = (m_layoutOrigin.x != 0 || m_layoutOrigin.y != 0) ? m_layoutOrigin : POINT{m_record.x, m_record.y};
        CPDTextFormatObject* format = GetFormatObject(nullptr);
        int height = format ? format->GetRecord().height : 0;
        // The width is always measured: the advances of a run may not add up to its drawn width.
        BYTE flags = m_record.flags;
        // With the flag cleared MeasureText skips the stored advances and measures the characters.
        // The flag must be put back right after, as other methods read the same record.
        m_record.flags = static_cast<BYTE>(flags & ~kPDTextHasAdvances);
        int width = MeasureOwnText(static_cast<int>(m_record.count), nullptr);
        m_record.flags = flags;
        int full = height + (height >> 2);
        RECT r{at.x, at.y, at.x + width, at.y + full};
        // Added before the turn, so for vertical text the overhang ends up at the bottom, along
        // the reading direction.
        if (format && (format->GetRecord().styleFlags & kPDStyleItalic)) {
            r.right += static_cast<LONG>(full * kItalicOverhang);
        }
        if (m_record.alignment & kVerticalTextFlag) {
            TurnVertical(&r);
        }
        OrderRect(&r);
        m_textBounds = r;
    }
    if (out) {
        *out = m_textBounds;
    }
}

// Measures the text on first use and returns the width in the low word and the height in the high
// word. In m_textArea, right and bottom hold a width and a height, not edges. The height comes
// from the original format, the width from the format MeasureText uses.
DWORD CPDTextObject::GetExtent(IPDObjectPage* page) {
    if (m_textArea.right == 0 && m_textArea.bottom == 0) {
        CPDTextFormatObject* shared = GetOriginalFormatObject(page);
        int height = shared ? shared->GetRecord().height : 0;
        m_textArea.right = MeasureOwnText(static_cast<int>(m_record.count), page);
        m_textArea.bottom = height + (height >> 2);
    }
    return MAKELONG(static_cast<WORD>(m_textArea.right), static_cast<WORD>(m_textArea.bottom));
}

// Fixes the undisturbed layout that effects start from: origin, text area, base angle and rotation
// centre. FitFrame and ScaleAbout call it first because they later overwrite the record's
// position, which is read here. Once m_layoutComputed is set, later calls change nothing.
void CPDTextObject::EnsureLayout(IPDObjectPage* page, bool keepColor) {
    if (m_layoutComputed) {
        return;
    }
    m_layoutOrigin = POINT{m_record.x, m_record.y};
    DWORD extent = GetExtent(page);
    // Left and top are a position, right and bottom a size, here and in m_frameRect. The words are
    // read back as signed 16-bit values.
    m_textArea = RECT{m_record.x, m_record.y, static_cast<SHORT>(LOWORD(extent)), static_cast<SHORT>(HIWORD(extent))};
    m_frameRect = m_textArea;
    if (!keepColor) {
        std::memcpy(m_savedColor, m_record.text, 3);
    }
    CPDTextFormatObject* format = GetFormatObject(page);
    if (!format) {
        return;
    }
    // A vertical line hangs to the left of its x, so left moves by the line height and the sizes
    // trade places: x 500 with 200 by 25 becomes left 475, width 25, height 200. m_frameRect still
    // holds the unswapped height at this point.
    if (m_record.alignment & kVerticalTextFlag) {
        m_textArea.left -= m_frameRect.bottom;
        std::swap(m_textArea.right, m_textArea.bottom);
        m_frameRect = m_textArea;
    }
    CPDShape* shape = GetOwnerShape();
    if (!shape || !shape->GetParentComposite()) {
        return;
    }
    SHORT escapement = format->GetRecord().escapement;
    // Layout angles run opposite to the font's escapement. Vertical text with an escapement of 0
    // or more gets a further quarter turn: 0 gives -900, and 2700 gives -3600, a whole turn.
    m_baseAngle = static_cast<SHORT>(-escapement);
    if ((m_record.alignment & kVerticalTextFlag) && escapement >= 0) {
        m_baseAngle = static_cast<SHORT>(m_baseAngle - 900);
    }
    m_currentAngle = m_baseAngle;
    POINTS centre = shape->GetCenter();
    m_rotationCentre = POINT{centre.x, centre.y};
    m_currentCentre = m_rotationCentre;
    // Set last, once the shape's centre is known; without a format or an owner shape in a
    // composite the method has returned earlier with the flag still clear.
    m_layoutComputed = 1;
}

POINT CPDTextObject::GetLayoutOrigin() {
    EnsureLayout(nullptr, false);
    return m_layoutOrigin;
}

// Adds half the size because right and bottom are a width and a height: left 100 and width 51 give
// 125.5, rounded to 126. It does not lay the text out itself, so it answers from the area as it
// stands.
POINT CPDTextObject::GetCenter() {
    return POINT{static_cast<LONG>(std::lround(m_textArea.left + m_textArea.right / 2.0)),
                 static_cast<LONG>(std::lround(m_textArea.top + m_textArea.bottom / 2.0))};
}

// Starts from the layout origin, not from the record it rewrites, so repeated calls do not build
// on each other. An origin, when given, is the fixed point of the scaling; without one the text
// keeps the edge it stands on.
void CPDTextObject::ScaleAbout(int dx, int dy, float sx, float sy, const POINTS* origin) {
    EnsureLayout(nullptr, false);
    CPDTextFormatObject* format = GetFormatObject(nullptr);
    int h = format ? format->GetRecord().height : 0;
    int a = m_layoutOrigin.x + dx;
    int b = m_layoutOrigin.y + dy;
    long x = 0;
    long y = 0;
    if (!(m_record.alignment & kVerticalTextFlag)) {
        if (origin) {
            x = static_cast<long>(sx * (a - origin->x) + origin->x + 0.5);
            // Scales the lower edge b + h about the origin, then goes up by the scaled height to
            // get the new top.
            y = static_cast<long>(sy * (b + h - origin->y) + origin->y + 0.5) - static_cast<long>(sy * h);
        } else {
            x = a;
            // Keeps the lower edge: with b 100, h 40 and sy 0.5 the top becomes 100 + 40 - 20 =
            // 120, so the bottom stays at 140.
            y = b + h - static_cast<long>(sy * h);
        }
    } else if (origin) {
        x = static_cast<long>(sx * (a - h - origin->x) + origin->x + 0.5) + static_cast<long>(sx * h);
        y = static_cast<long>(sy * (b - origin->y) + origin->y + 0.5);
    } else {
        // For vertical text x is the right edge, so the left edge a - h is what stays: a 500, h 40
        // and sx 0.5 give 480, with the left edge still at 460.
        x = a - h + static_cast<long>(sx * h);
        y = b;
    }
    m_record.x = static_cast<SHORT>(x);
    m_record.y = static_cast<SHORT>(y);
    m_xScale = sx;
    m_yScale = sy;
    // Cached bounds depend on the position just changed and have to be computed again.
    ClearBounds();
}

// Scales below 1, negative ones included, count as 1, so the margin is at least 60 a side; a scale
// of 2 makes it 120.
void CPDTextObject::InflateForScale(RECT* rect) const {
    double sx = m_xScale < 1.0 ? 1.0 : m_xScale;
    double sy = m_yScale < 1.0 ? 1.0 : m_yScale;
    rect->left -= static_cast<LONG>(kScaleMargin * sx);
    rect->right += static_cast<LONG>(kScaleMargin * sx);
    rect->top -= static_cast<LONG>(kScaleMargin * sy);
    rect->bottom += static_cast<LONG>(kScaleMargin * sy);
    OrderRect(rect);
}

void CPDTextObject::InflateForShadow(RECT* rect) const {
    CPDShape* shape = GetOwnerShape();
    CPDShadowFormat* shadow = shape && shape->HasShadow() ? shape->GetShadow() : nullptr;
    if (!shadow) {
        return;
    }
    const BYTE* r = shadow->GetRecord();
    BYTE kind = r[0];
    // Other kinds leave the rectangle alone, as their record is not read for an offset here.
    if (kind != 1 && kind != 2 && kind != 5 && kind != 6 && kind != 14) {
        return;
    }
    auto dx = static_cast<SHORT>(PDGetU16(r, 6));
    auto dy = static_cast<SHORT>(PDGetU16(r, 8));
    // Grows just the side the shadow falls on: an offset of -30 moves left by 30 and leaves right
    // where it is.
    rect->left = std::min(rect->left, rect->left + dx);
    rect->top = std::min(rect->top, rect->top + dy);
    rect->right = std::max(rect->right, rect->right + dx);
    rect->bottom = std::max(rect->bottom, rect->bottom + dy);
}

// Turns a position and size into edges, grows them, and rotates last so that margins and shadow
// turn with the text. Without italics or shadow, at scale 1 and angle 0, {100, 100, 200, 50} has
// edges {100, 100, 300, 150}, then {80, 95, 320, 155} with a tenth of the size on each side, then
// {20, 35, 380, 215} with the margin of 60.
void CPDTextObject::FrameBounds(RECT* out, const RECT& from, bool italic, SHORT angle, POINT centre) {
    RECT r{from.left, from.top, from.left + from.right, from.top + from.bottom};
    bool vertical = (m_record.alignment & kVerticalTextFlag) != 0;
    if (italic) {
        CPDTextFormatObject* format = GetFormatObject(nullptr);
        int height = format ? format->GetRecord().height : 0;
        if (vertical) {
            // Vertical text reads downwards, so the overhang goes to the bottom; its line height
            // is the width of the area.
            r.bottom += static_cast<LONG>(kItalicOverhang * from.right);
        } else {
            r.right += static_cast<LONG>(kItalicOverhang * height);
        }
    }
    LONG wx = from.right / 10;
    LONG wy = from.bottom / 10;
    r.left -= wx;
    r.right += wx;
    r.top -= wy;
    r.bottom += wy;
    InflateForScale(&r);
    InflateForShadow(&r);
    PDRotateRectBounds(&r, angle, centre);
    *out = r;
}

// Uses the frame as effects have placed it but the base angle, so an effect's own turn is left
// out; GetFrameBoundsAlt includes it.
void CPDTextObject::GetFrameBounds(RECT* out) {
    EnsureLayout(nullptr, false);
    CPDTextFormatObject* format = GetFormatObject(nullptr);
    bool italic = format && (format->GetRecord().styleFlags & kPDStyleItalic);
    FrameBounds(out, m_frameRect, italic, m_baseAngle, m_currentCentre);
}

void CPDTextObject::GetFrameBoundsAlt(RECT* out) {
    EnsureLayout(nullptr, false);
    CPDTextFormatObject* format = GetFormatObject(nullptr);
    bool italic = format && (format->GetRecord().styleFlags & kPDStyleItalic);
    FrameBounds(out, m_frameRect, italic, m_currentAngle, m_currentCentre);
}

// Bounds of the undisturbed place: the text area and rotation centre that FitFrame reads but does
// not move. The current scale still enters through the margin.
void CPDTextObject::GetTextAreaBounds(RECT* out) {
    EnsureLayout(nullptr, false);
    bool vertical = (m_record.alignment & kVerticalTextFlag) != 0;
    CPDTextFormatObject* format = vertical ? GetFormatObject(nullptr) : GetOriginalFormatObject(nullptr);
    bool italic = format && (format->GetRecord().styleFlags & kPDStyleItalic);
    FrameBounds(out, m_textArea, italic, m_baseAngle, m_rotationCentre);
}

void CPDTextObject::RotatePoint32(POINT* point) const {
    int change = m_currentAngle - m_baseAngle;
    if (!point || change % 3600 == 0) {
        return;
    }
    // The rotation works on 16-bit points, so far coordinates are clamped first. A point that
    // needs no turn has already returned unclamped.
    POINTS p{ToShortClamp(point->x), ToShortClamp(point->y)};
    RotatePoint(&p);
    *point = POINT{p.x, p.y};
}

// Applies only the turn an effect has added, the current angle less the base angle, about the
// current centre.
void CPDTextObject::RotatePoint(POINTS* point) const {
    int change = m_currentAngle - m_baseAngle;
    if (!point || change % 3600 == 0) {
        return;
    }
    POINTS centre{ToShortClamp(m_currentCentre.x), ToShortClamp(m_currentCentre.y)};
    // Converts tenths of a degree to radians: 900 gives about 1.5708.
    RotatePointAroundCenter(point, &centre, change * 0.00174533);
}

// Distance from the start of the text to the character at index first. Unlike MeasureText it uses
// stored advances whenever they exist, whatever the flag says, and reads the low word of each as a
// signed value.
int CPDTextObject::WidthBefore(int first, IPDObjectPage* page) {
    if (first <= 0) {
        return 0;
    }
    if (m_advances) {
        int held = static_cast<int>(m_advanceBytes / sizeof(LONG));
        int sum = 0;
        for (int i = 0; i < first && i < held; ++i) {
            sum += static_cast<SHORT>(LOWORD(m_advances[i]));
        }
        return sum;
    }
    return MeasureOwnText(first, page);
}

// Gives the text as UTF-16 whatever its storage, and an empty string when there is no string
// object or no characters.
std::u16string CPDTextObject::GetWideText(IPDObjectPage* page) {
    CPDStringObject* string = GetStringObject(page);
    const void* chars = GetText();
    if (!string || !chars) {
        return {};
    }
    const bool wide = (m_record.flags & kPDTextWideChars) != 0;
    // Never more characters than the string's bytes hold.
    const size_t count = std::min<size_t>(m_record.count, string->GetTextBytes() / (wide ? sizeof(WCHAR) : 1));
    if (wide) {
        const auto* wide = static_cast<const WCHAR*>(chars);
        return std::u16string(wide, wide + count);
    }
    // Unsigned bytes widen one to one without a code page, so 0xE9 becomes U+00E9 and not a
    // negative value spread over 16 bits.
    const auto* bytes = static_cast<const BYTE*>(chars);
    return std::u16string(bytes, bytes + count);
}

// MeasureText expects 16-bit characters, so the text is widened first and the count is held to the
// characters really there.
int CPDTextObject::MeasureOwnText(int count, IPDObjectPage* page) {
    const std::u16string chars = GetWideText(page);
    return MeasureText(chars.data(), std::min(count, static_cast<int>(chars.size())), page);
}

// Copies the characters first to last, both included, into a new object the caller owns. With 5
// characters, (1, 3) copies three, (2, 1) and (5, 4) make empty copies, and (0, 5) gives null.
// Failed allocation also gives null.
CPDTextObject* CPDTextObject::CloneRange(int first, int last) {
    int held = static_cast<int>(m_record.count);
    // A range outside the text is refused rather than read past the characters; an empty
    // range (last just below first) makes an empty copy.
    if (first < 0 || first > held || last < first - 1 || last >= held) {
        return nullptr;
    }
    const bool empty = last < first;
    // A copy's string is UTF-16 whatever the text's own: 8-bit characters are widened.
    const std::u16string chars = GetWideText(nullptr);
    // The record's count can be larger than what the string holds, so the range is checked again
    // against the real characters.
    if (!empty && chars.size() < static_cast<size_t>(last + 1)) {
        return nullptr;
    }
    static const WCHAR kNoChars[1] = {};
    const WCHAR* from = empty ? kNoChars : chars.data() + first;
    auto* copy = new (std::nothrow) CPDTextObject();
    if (!copy) {
        return nullptr;
    }
    copy->SetDocument(m_document);
    if (m_document) {
        copy->AttachDocument(m_document);
    }
    PDTextRecord r = m_record;
    // An effect may have moved the text: the copy is laid out where the text stands without
    // it, and the effect puts it where it has the text.
    if (m_layoutComputed) {
        // The record's x is the left edge of horizontal text but the right edge of vertical text,
        // so the shift is taken between matching edges. A frame at left 140 over an area at left
        // 100 takes 40 off x.
        const bool vertical = (m_record.alignment & kVerticalTextFlag) != 0;
        const LONG movedX = vertical ? (m_frameRect.left + m_frameRect.right) - (m_textArea.left + m_textArea.right)
                                     : m_frameRect.left - m_textArea.left;
        r.x = ToShortClamp(r.x - movedX);
        r.y = ToShortClamp(r.y - (m_frameRect.top - m_textArea.top));
    }
    r.count = static_cast<DWORD>(last - first + 1);
    r.flags |= kPDTextWideChars;
    copy->SetRecord(r);
    // Advances are passed on only if they cover the range to its end; otherwise the copy goes
    // without them and is measured when needed.
    if (m_advances && static_cast<DWORD>(last + 1) * sizeof(LONG) <= m_advanceBytes) {
        copy->SetCharAdvances(m_advances + first, r.count * sizeof(LONG));
    }
    copy->m_format = m_sharedFormat ? m_sharedFormat : m_format;
    copy->m_sharedFormat = copy->m_format;
    if (!copy->SetText(from, r.count)) {
        delete copy;
        return nullptr;
    }
    copy->m_frame = m_frame;
    // Moves the copy along the reading direction to where its first character stood: with first 3
    // and widths of 10, x grows by 30, or y for vertical text.
    int skipped = WidthBefore(first, nullptr);
    if (m_record.alignment & kVerticalTextFlag) {
        copy->m_record.y = static_cast<SHORT>(copy->m_record.y + skipped);
    } else {
        copy->m_record.x = static_cast<SHORT>(copy->m_record.x + skipped);
    }
    if (m_fieldName) {
        copy->SetFieldName(m_fieldName, m_fieldNameLength, m_fieldIndex);
    }
    copy->m_visible = m_visible;
    return copy;
}

// Returns the first line as a new string the caller owns. A CR LF pair ends the line wherever it
// stands, without measuring; otherwise the line is filled to the width and cut after a space. Null
// means bad arguments, nothing fitting or a failed allocation.
CPDStringObject* CPDTextObject::SplitFirstLine(WCHAR* text, int count, int width, IPDRecordDocument* doc,
                                               CPDTextFormatObject* format, IPDObjectPage* page) {
    if (!text || count <= 0 || !doc || !format) {
        return nullptr;
    }
    int length = -1;
    for (int i = 0; i + 1 < count; ++i) {
        if (text[i] == u'\r' && text[i + 1] == u'\n') {
            // The caller's buffer is changed: the pair becomes two spaces that stay in the line,
            // so its length still equals the characters used up. "ab", CR LF, "cd" gives a line of
            // 4. A lone CR or LF is no break.
            text[i] = u' ';
            text[i + 1] = u' ';
            length = i + 2;
            break;
        }
    }
    if (length < 0) {
        std::string face;
        PDFormatFaceName(format, page, &face);
        FormatFontDC line(format->GetRecord(), format->GetRecord().height, face);
        HDC dc = line.Dc();
        int fit = 0;
        SIZE size{};
        auto limit = static_cast<int>(kLineFitShare * width);
        // The high bit of GetVersion is clear on the NT family, where the wide function can be
        // used directly.
        if (!(GetVersion() & 0x80000000u)) {
            GetTextExtentExPointW(dc, reinterpret_cast<LPCWSTR>(text), count, limit, &fit, nullptr, &size);
        } else {
            // The other family measures 8-bit text in the format's code page.
            int codePage = PDCharsetToCodePage(format->GetRecord().charset);
            // Room for two bytes per character, as double-byte code pages need, and a terminating
            // zero, which the size passed below leaves untouched.
            std::string narrow(static_cast<size_t>(count) * 2 + 1, '\0');
            int n = WideCharToMultiByte(static_cast<UINT>(codePage), 0, reinterpret_cast<LPCWSTR>(text), count,
                                        narrow.data(), static_cast<int>(narrow.size()) - 1, nullptr, nullptr);
            GetTextExtentExPointA(dc, narrow.c_str(), n > 0 ? n : 0, limit, &fit, nullptr, &size);
            fit = std::min(fit, count);
        }
        length = fit;
        // Searches back for a space only when the text does not fit whole. "one two three" with 9
        // characters fitting is cut after "one two ", a length of 8. Without a space the word is
        // broken where it stops fitting.
        if (fit < count && fit > 0) {
            for (int i = fit - 1; i >= 0; --i) {
                if (text[i] == u' ') {
                    length = i + 1;
                    break;
                }
            }
        }
    }
    // Reached when not even one character fits; a caller looping over lines must treat null as an
    // end.
    if (length <= 0) {
        return nullptr;
    }
    auto* line = new (std::nothrow) CPDStringObject();
    if (!line) {
        return nullptr;
    }
    line->SetDocument(doc);
    line->AttachDocument(doc);
    if (!line->SetText(text, true, static_cast<DWORD>(length))) {
        delete line;
        return nullptr;
    }
    return line;
}

// Appends a zero-terminated copy of each piece between percent signs; the caller frees the copies.
// Empty pieces are skipped, so "a%%b" gives "a" and "b".
void CPDTextObject::SplitAtSeparator(const WCHAR* text, std::vector<WCHAR*>* list, bool twoOnly) {
    if (!text || !list) {
        return;
    }
    const WCHAR* piece = text;
    for (const WCHAR* p = text;; ++p) {
        if (*p != u'%' && *p != 0) {
            continue;
        }
        int length = static_cast<int>(std::min<ptrdiff_t>(p - piece, kSeparatorPieceMax));
        if (length > 0) {
            auto* copy = static_cast<WCHAR*>(PDAlloc(static_cast<DWORD>(length + 1) * sizeof(WCHAR)));
            if (copy) {
                std::memcpy(copy, piece, static_cast<size_t>(length) * sizeof(WCHAR));
                copy[length] = 0;
                list->push_back(copy);
            }
        }
        // Entries already in the list count towards the two. From an empty list "a%b%c" gives "a"
        // and "b", and the rest is ignored.
        if (*p == 0 || (twoOnly && list->size() >= 2)) {
            return;
        }
        // Starts the next piece after the separator, so the sign itself is in no piece.
        piece = p + 1;
    }
}

// Measures each character in a system font and replaces the stored advances. The record's flag is
// not touched, so MeasureText uses the result only if the flag is set, while WidthBefore uses it
// either way.
void CPDTextObject::ComputeAdvances() {
    CPDTextFormatObject* format = GetFormatObject(nullptr);
    CPDStringObject* string = GetStringObject(nullptr);
    if (!format || !string || !GetText()) {
        return;
    }
    // Only the characters the string holds, 8-bit ones measured as they are drawn.
    const std::u16string chars = GetWideText(nullptr);
    const WCHAR* text = chars.data();
    DWORD count = std::min<DWORD>(static_cast<DWORD>(chars.size()), string->GetCount());
    const PDTextFormatRecord& f = format->GetRecord();
    std::string face;
    PDFormatFaceName(format, nullptr, &face);
    LONG height = -static_cast<LONG>(f.height);
    FormatFontDC measure(f, height, face);
    HDC dc = measure.Dc();
    if (dc) {
        // Adds a twentieth of the height to each character's width, 5 units at a height of 100. It
        // has to be set before measuring, since the context applies it to the widths.
        SetTextCharacterExtra(dc, std::abs(static_cast<int>(height)) / 20);
    }
    FreeAdvances();
    if (count > 0) {
        std::vector<INT> widths(count, 0);
        MeasureTextEntry(dc, text, static_cast<int>(count), f.charset, widths.data());
        m_advances = static_cast<LONG*>(PDAlloc(count * sizeof(LONG)));
        if (m_advances) {
            std::copy(widths.begin(), widths.end(), m_advances);
            // Set together with the array because the readers derive the number of advances held
            // from this byte count.
            m_advanceBytes = count * static_cast<DWORD>(sizeof(LONG));
        }
    }
}

namespace {

// Asks the owner shape, 0 when the chain up to its composite is missing.
template <typename T>
T AskOwner(CPDShape* shape, T (CPDShape::*ask)()) {
    // One check for the six getters below; a missing owner gives a zero point or angle instead of
    // a call through null.
    return shape && shape->GetParentComposite() ? (shape->*ask)() : T{};
}

}  // namespace

// The Original getters return the shape's saved values and the others its animated ones; FitFrame
// derives move, scale and turn from the differences.
POINTS CPDTextObject::GetOwnerOriginalPosition() const {
    return AskOwner(GetOwnerShape(), &CPDShape::GetSavedContentOrigin);
}
POINTS CPDTextObject::GetOwnerPosition() const {
    return AskOwner(GetOwnerShape(), &CPDShape::GetAnimatedContentOrigin);
}
POINTS CPDTextObject::GetOwnerOriginalSize() const {
    return AskOwner(GetOwnerShape(), &CPDShape::GetSavedContentSize);
}
POINTS CPDTextObject::GetOwnerSize() const {
    return AskOwner(GetOwnerShape(), &CPDShape::GetAnimatedContentSize);
}
SHORT CPDTextObject::GetOwnerOriginalAngle() const {
    return AskOwner(GetOwnerShape(), &CPDShape::GetSavedRotationDelta);
}
SHORT CPDTextObject::GetOwnerAngle() const {
    return AskOwner(GetOwnerShape(), &CPDShape::GetAnimatedRotationDelta);
}

// Picks the level the target names: the shape for no target or index -1, the body for -3, the
// frame for a negative itemIndex, otherwise the frame item. A missing level gives {0, 0}.
POINTS CPDTextObject::TargetOrigin(const PDAnimTarget* target, bool animated) const {
    CPDShape* shape = GetOwnerShape();
    if (!target || target->index == -1) {
        return shape ? (animated ? shape->GetTargetAnimatedOrigin(target) : shape->GetTargetContentOrigin(target))
                     : POINTS{};
    }
    if (target->index == -3) {
        CPDTextBody* body = m_frame ? m_frame->GetOwnerBody() : nullptr;
        return body ? (animated ? body->GetAnimatedOrigin() : body->GetContentOrigin()) : POINTS{};
    }
    if (target->itemIndex < 0) {
        return m_frame ? (animated ? m_frame->GetAnimatedOrigin() : m_frame->GetContentOrigin()) : POINTS{};
    }
    return m_frameItem ? (animated ? m_frameItem->GetAnimatedOrigin() : m_frameItem->GetContentOrigin()) : POINTS{};
}

POINTS CPDTextObject::GetTargetOrigin(const PDAnimTarget* target) const {
    return TargetOrigin(target, false);
}

POINTS CPDTextObject::GetTargetAnimatedOrigin(const PDAnimTarget* target) const {
    return TargetOrigin(target, true);
}

namespace {

// Truncation toward zero, held to the range of a LONG.
LONG TruncClamp(double v) {
    // The clamp comes before the cast because converting a double outside the integer's range is
    // undefined.
    return static_cast<LONG>(std::clamp(v, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

LONG RoundHalfAway(double v) {
    // Halves go away from zero, 2.5 to 3 and -2.5 to -3, so mirrored sizes keep the same
    // magnitude.
    return TruncClamp(v < 0 ? v - 0.5 : v + 0.5);
}

// One coordinate of a point moved with an owner resized about the target's origin.
LONG MapAbout(double v, double v0, double v1, double s0, double s1, double t) {
    // With position 100 unchanged, size 200 growing to 400 and origin t at 200, the value 150 maps
    // to 100 + 100 - 100 = 100: its distance from t doubles from 50 to 100 while t stays put. s0
    // must not be zero, which FitFrame checks first.
    return TruncClamp((v - v0) * s1 / s0 + v1 + (s0 - s1) * (t - v0) / s0 + 0.5);
}


}  // namespace

void CPDTextObject::FitFrameToOwner(const PDAnimTarget* target) {
    FitFrame(target, false);
}

void CPDTextObject::FitFrameToOwnerScaled(const PDAnimTarget* target) {
    FitFrame(target, true);
}

// Carries the owner's change from saved to animated state over to the text. It reads the
// undisturbed layout and writes frame, centre, angle, scale and record position, so each call
// starts afresh and effects do not accumulate.
void CPDTextObject::FitFrame(const PDAnimTarget* target, bool scaled) {
    EnsureLayout(nullptr, false);
    POINTS p0 = GetOwnerOriginalPosition();
    POINTS p1 = GetOwnerPosition();
    POINTS s0 = GetOwnerOriginalSize();
    POINTS s1 = GetOwnerSize();
    SHORT a0 = GetOwnerOriginalAngle();
    SHORT a1 = GetOwnerAngle();
    // A target inside the text (all of it, a paragraph, a word or a letter) has a place of
    // its own, which the composite answers for that target; the shape's is not it.
    CPDShape* shape = GetOwnerShape();
    CPDCompositeObject* composite = shape ? shape->GetParentComposite() : nullptr;
    if (composite && !IsShapePart(target) && IsTextPart(target)) {
        p0 = composite->GetTargetOriginalPosition(target);
        p1 = composite->GetTargetPosition(target);
        s0 = composite->GetTargetOriginalSize(target);
        s1 = composite->GetTargetSize(target);
        a0 = composite->GetTargetOriginalAngle(target);
        a1 = composite->GetTargetAngle(target);
    }
    // The original sizes are divisors below; with a zero one the frame and the record stay as they
    // were.
    if (s0.x == 0 || s0.y == 0) {
        return;
    }
    // Without resizing the text just follows the owner: moving from {100, 100} to {130, 90} takes
    // an area at left 150 to 180, and its top goes up by 10.
    if (s1.x == s0.x && s1.y == s0.y) {
        m_xScale = m_yScale = 1.0;
        m_frameRect = RECT{m_textArea.left - p0.x + p1.x, m_textArea.top - p0.y + p1.y, m_textArea.right,
                           m_textArea.bottom};
        m_currentCentre = POINT{m_rotationCentre.x - p0.x + p1.x, m_rotationCentre.y - p0.y + p1.y};
    } else {
        m_xScale = static_cast<double>(s1.x) / s0.x;
        m_yScale = static_cast<double>(s1.y) / s0.y;
        LONG width = RoundHalfAway(m_textArea.right * m_xScale);
        LONG height = RoundHalfAway(m_textArea.bottom * m_yScale);
        if (scaled) {
            m_frameRect.left = TruncClamp((m_layoutOrigin.x - p1.x) * m_xScale + p1.x);
            m_currentCentre = POINT{TruncClamp((m_rotationCentre.x - p1.x) * m_xScale + p1.x),
                                    TruncClamp((m_rotationCentre.y - p1.y) * m_yScale + p1.y)};
        } else {
            POINTS t = GetTargetOrigin(target);
            m_frameRect.left = MapAbout(m_textArea.left, p0.x, p1.x, s0.x, s1.x, t.x);
            m_frameRect.top = MapAbout(m_textArea.top, p0.y, p1.y, s0.y, s1.y, t.y);
            m_currentCentre = POINT{MapAbout(m_rotationCentre.x, p0.x, p1.x, s0.x, s1.x, t.x),
                                    MapAbout(m_rotationCentre.y, p0.y, p1.y, s0.y, s1.y, t.y)};
        }
        // A negative scale makes the size negative and left the far edge. Adding the size moves
        // left to the near edge: 300 and -80 become 220 and 80. The mirroring stays recorded in
        // the sign of m_xScale.
        if (m_xScale < 0) {
            m_frameRect.left += width;
            width = -width;
        }
        if (m_yScale < 0) {
            m_frameRect.top += height;
            height = -height;
        }
        m_frameRect.right = width;
        m_frameRect.bottom = height;
    }
    int angle = m_baseAngle - a0 + a1;
    m_currentAngle = static_cast<SHORT>(angle);
    // Equals a1 - a0, the turn the owner has made since its saved state.
    int change = angle - m_baseAngle;
    if (change % 3600 != 0) {
        POINTS pivot = GetTargetAnimatedOrigin(target);
        if (pivot.x != m_currentCentre.x || pivot.y != m_currentCentre.y) {
            POINTS turned{ToShortClamp(m_currentCentre.x), ToShortClamp(m_currentCentre.y)};
            RotatePointAroundCenter(&turned, &pivot, change * 0.00174533);
            // Only the centre is turned about the pivot and the frame is shifted by the same
            // amount. The frame itself stays upright; its own turn is held in m_currentAngle and
            // applied by GetFrameBoundsAlt. When pivot and centre coincide there is nothing to
            // shift.
            m_frameRect.left += turned.x - m_currentCentre.x;
            m_frameRect.top += turned.y - m_currentCentre.y;
            m_currentCentre = POINT{turned.x, turned.y};
        }
    }
    LONG x = m_frameRect.left;
    // The record's x for vertical text is the right edge of the frame, matching how EnsureLayout
    // placed its left.
    if (m_record.alignment & kVerticalTextFlag) {
        x += m_frameRect.right;
    }
    m_record.x = ToShortClamp(x);
    m_record.y = ToShortClamp(m_frameRect.top);
    // The record has moved, so bounds cached for the old position must go.
    ClearBounds();
}
