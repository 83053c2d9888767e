// The drawing facade's entries and their shared prologue.
#include "drawing_facade.h"
#include "drawing_constants.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <new>
#include <vector>

#include "../graphics/figure_shape_renderers.h"
#include "../graphics/freeform_renderer.h"
#include "../graphics/render_tail.h"
#include "../graphics/shape_shadows.h"
#include "../model/memory.h"
#include "effect_formats.h"
#include "fill_engine.h"
#include "line_format.h"
#include "record_fields.h"
#include "shape_kinds.h"

namespace {

// Turns packed page geometry and format objects into device points and attribute records, and
// hands these to the shape renderers. The freeform, polyline and media entries each open a
// PDDrawScope, convert coordinates while the page mapping is still in force, build the records and
// only then switch to plain device units. That order is needed because the conversions read the
// mapping that the switch replaces. Renderers are given just the head of the fill and shadow
// records; when they call back to paint, the thread's list of active views leads from a fill head
// to its full description. Text measuring stands apart and opens no scope.
constexpr BYTE kHatchKind = 7;
constexpr int kHatchLength = 12;
constexpr int kHatchDeviceSpacing = 16;

// A function-local static starts out null on first use, so the hook can be set or read whatever
// order the files' globals are initialised in.
PDPrepareViewDCFn& PrepareViewDC() {
    static PDPrepareViewDCFn prepare = nullptr;
    return prepare;
}

// The cast to SHORT keeps the sign: a low word of 0xFFFF is -1 here, not 65535, so positions left
// of or above the origin survive.
SHORT Low(DWORD packed) { return SHORT(LOWORD(packed)); }
SHORT High(DWORD packed) { return SHORT(HIWORD(packed)); }
POINTS Unpack(DWORD packed) { return {Low(packed), High(packed)}; }
// Only the low word counts, read as signed tenths of a degree: 0xFFA6 is -90, a turn of minus nine
// degrees.
float Radians(DWORD rotation) { return TenthsToRadians(Low(rotation)); }
int Bit(BYTE flag) { return flag ? 1 : 0; }

// The fill views of the drawings in progress on this thread. A fill record that a renderer
// made itself (the shadows' solid and shaded copies) has no full description behind it.
std::vector<const PDFillView*>& ActiveFillViews() {
    // Being thread-local, the list needs no lock. It holds one pointer for each live PDDrawScope
    // of the thread, so scopes may nest.
    thread_local std::vector<const PDFillView*> views;
    return views;
}

// Finds the full record by the address of the head, not by its contents, so a renderer has to pass
// on the very pointer it was given; a copied head takes the scratch path. The result points either
// into a live scope or to the caller's scratch, which must therefore outlive the fill call.
const PDFillAttr* ResolveFill(const ShapeFillAttributes* fill, PDFillAttr* scratch) {
    for (const PDFillView* view : ActiveFillViews()) {
        if (&view->head == fill) {
            return view->full;
        }
    }
    if (fill) {
        scratch->slots[0] = uint32_t(fill->fillKind);
        // Values sit one slot higher than in the head because slot 0 holds the kind: values[0]
        // goes to slots[1]. BuildRecords makes the same shift the other way.
        for (size_t i = 0; i < std::size(fill->values); ++i) {
            scratch->slots[i + 1] = fill->values[i];
        }
    } else {
        // With no fill at all the engine still gets a record, one whose kind says there is nothing
        // to paint.
        scratch->slots[0] = uint32_t(kPDAttrNone);
    }
    return scratch;
}

}  // namespace

void PDSetPrepareViewDC(PDPrepareViewDCFn prepare) { PrepareViewDC() = prepare; }

int PDFillFigure(HDC dc, POINT* points, int count, int left, int top, int width, int height,
                 const ShapeFillAttributes* fill, float rotation, const POINT* centre, int flipH, int flipV) {
    PDFillAttr scratch;
    return FillPointList(dc, points, count, left, top, width, height, ResolveFill(fill, &scratch), rotation, centre,
                         flipH, flipV);
}

// Slot 0 is the fill kind and slot i + 1 is the head's values[i]. The caller keeps the index
// within the slots array; it is not checked here.
uint32_t PDFillViewSlot(const ShapeFillAttributes* fill, int slot) {
    PDFillAttr scratch;
    return ResolveFill(fill, &scratch)->slots[size_t(slot)];
}

namespace {

// Like the pie, rounded rectangle and chord painters below, this only swaps the head for the full
// description and forwards the rest. The long rows of int arguments would still compile if two
// were exchanged, so compare both signatures when changing one.
int FillEllipseFigure(HDC dc, int l, int t, int r, int b, int left, int top, int width, int height,
                      const ShapeFillAttributes* fill, float rotation, const POINT* centre, int flipH, int flipV) {
    PDFillAttr scratch;
    return FillEllipseShape(dc, l, t, r, b, left, top, width, height, ResolveFill(fill, &scratch), rotation, centre, flipH, flipV);
}
int FillRoundedRectFigure(HDC dc, int l, int t, int r, int b, int cornerWidth, int cornerHeight, int left, int top,
                          int width, int height, const ShapeFillAttributes* fill, float rotation, const POINT* centre,
                          int flipH, int flipV) {
    PDFillAttr scratch;
    return FillRoundedRect(dc, l, t, r, b, cornerWidth, cornerHeight, left, top, width, height, ResolveFill(fill, &scratch),
                           rotation, centre, flipH, flipV);
}
int FillPieFigure(HDC dc, int l, int t, int r, int b, int sx, int sy, int ex, int ey, int left, int top, int width,
                  int height, const ShapeFillAttributes* fill, float rotation, const POINT* centre, int direction,
                  int flipH, int flipV) {
    PDFillAttr scratch;
    // The direction moves: the painter signature has it after the centre, while the engine takes
    // it straight after the arc's end points.
    return FillArc224Entry(dc, l, t, r, b, sx, sy, ex, ey, direction, left, top, width, height, ResolveFill(fill, &scratch),
                           rotation, centre, flipH, flipV);
}
int FillShapeRegion(HDC dc, HRGN region, int left, int top, int width, int height, const ShapeFillAttributes* fill,
                    float rotation, const POINT* centre, const POINT* points, int count, int flipH, int flipV) {
    PDFillAttr scratch;
    // FillRegion wants pivot coordinates, not a pointer, so a missing centre becomes the middle of
    // the frame. The halving is integer: left 10 and width 5 give x = 12.
    const POINT pivot = centre ? *centre : POINT{left + width / 2, top + height / 2};
    return FillRegion(dc, region, left, top, width, height, rotation, pivot.x, pivot.y, ResolveFill(fill, &scratch),
                      points, count, flipH, flipV);
}
int FillChordFigure(HDC dc, int l, int t, int r, int b, int sx, int sy, int ex, int ey, int left, int top, int width,
                    int height, const ShapeFillAttributes* fill, float rotation, const POINT* centre, int flipH,
                    int flipV) {
    PDFillAttr scratch;
    return FillArc225(dc, l, t, r, b, sx, sy, ex, ey, left, top, width, height, ResolveFill(fill, &scratch), rotation, centre,
                      flipH, flipV);
}

}  // namespace

void PDInstallShapePainters() {
    // The static's initialiser runs once even when two threads draw for the first time together;
    // later calls only test that it is done.
    static const bool installed = [] {
        ShapePassPainters painters;
        // The shadow painters go in first and the fill engine's entries are laid over them. In the
        // reverse order this call could replace fillPath and fillRegion again.
        UseShapeShadowPainters(&painters);
        painters.fillPath = PDFillFigure;
        painters.fillRegion = FillShapeRegion;
        SetShapePassPainters(painters);

        ShapeFigurePainters figures;
        UseShapeShadowFigurePainters(&figures);
        figures.fillEllipse = FillEllipseFigure;
        figures.fillRoundedRect = FillRoundedRectFigure;
        figures.fillArc224 = FillPieFigure;
        figures.fillArc225 = FillChordFigure;
        SetShapeFigurePainters(figures);
        return true;
    }();
    (void)installed;
}

PDDrawScope::PDDrawScope(HDC dc, IPDRecordDocument* doc, CPDLineFormat* line)
    : m_dc(dc), m_doc(doc), m_lineObject(line), m_variantEx(PDIsLineVariantEx(line)), m_level(PDDocumentLevel(doc)) {
    PDInstallShapePainters();
    // A context already in MM_ANISOTROPIC is taken to carry its page mapping, so the hook is not
    // run on it.
    if (GetMapMode(dc) != MM_ANISOTROPIC && PrepareViewDC()) {
        PrepareViewDC()(dc, doc);
    }
    m_fill = std::make_unique<PDFillAttr>();
    // Until BuildRecords runs, both the record and its view say that there is no fill.
    m_fill->slots[0] = uint32_t(kPDAttrNone);
    m_fillView = {{kPDAttrNone}, m_fill.get()};
    // The list now holds the address of a member, so the scope must stay where it is and end on
    // the thread that made it; the deleted copy operations help to keep that.
    ActiveFillViews().push_back(&m_fillView);
    m_shadowView = {{kPDAttrNone, 0, '0'}, &m_shadow};
}

PDDrawScope::~PDDrawScope() {
    auto& views = ActiveFillViews();
    // Removal goes by address, not from the end of the list, so scopes need not end in reverse
    // order.
    views.erase(std::remove(views.begin(), views.end(), &m_fillView), views.end());
    if (m_saved) {
        // Restoring to the level that SaveDC returned also discards any saves made after it and
        // still open.
        RestoreDC(m_dc, m_saved);
    }
}

// Must run before EnterDeviceUnits, because the hatch spacing and the line, shadow and 3-D
// builders are given the context while it still has the page mapping. Of the two line records only
// the one matching VariantEx() is built, so callers must choose Line() or LineEx() by the same
// test.
void PDDrawScope::BuildRecords(CPDFillFormat* fill, CPDShadowFormat* shadow, CPDThreeDFormat* threeD) {
    if (BYTE* record = PDFillRecordOf(fill); record && record[0] == kHatchKind) {
        // The hatch spacing in device units; it is kept in the fill object.
        const LONG spacing = ShortLengthToDevice(m_dc, SHORT(PDGetU16(record, kHatchLength)));
        PDSetU32(record, kHatchDeviceSpacing, DWORD(spacing));
    }
    BuildFillAttr(m_fill.get(), fill, m_doc);
    if (m_variantEx) {
        BuildLineAttrEx(&m_lineEx, m_dc, m_lineObject, m_doc);
    } else {
        BuildLineAttr(&m_line, m_dc, m_lineObject, m_doc);
    }
    BuildShadowAttr(&m_shadow, m_dc, shadow);
    BuildThreeDAttr(&m_threeD, m_dc, threeD, m_doc);
    // The renderers read the head of each record; the full records stay behind it.
    m_fillView.head.fillKind = m_fill->Kind();
    for (size_t i = 0; i < std::size(m_fillView.head.values); ++i) {
        m_fillView.head.values[i] = m_fill->slots[i + 1];
    }
    // A texture's faces and double shadows take the picture's average colour; only a
    // packed DIB has one to read.
    if (m_fill->picture.format == 0 && m_fill->picture.data) {
        m_fillView.head.pictureDib = m_fill->picture.data;
        m_fillView.head.pictureDibSize = m_fill->picture.size;
    }
    // A stop gradient's faces take its first stop's colour.
    m_fillView.head.hasColorList = !m_fill->stops.empty();
    m_fillView.head.firstListColor = m_fill->stops.empty() ? 0 : m_fill->stops.front().colour;
    ShapeShadowAttributes& head = m_shadowView.head;
    head.shadowType = m_shadow.type;
    head.shadowOffsetX = m_shadow.offsetX;
    head.shadowOffsetY = m_shadow.offsetY;
    head.shadowColor = m_shadow.colour;
    head.shadowTransparency = m_shadow.transparency;
    head.shadowObscured = m_shadow.byte2;
    // Two fields share packed12: bits 16 to 23 are the effect flag and the top byte is the
    // placement character. For example, 0x31010000 gives effectShadow 1 and placement '1'.
    head.effectShadow = BYTE(m_shadow.packed12 >> 16);
    head.placement = char(m_shadow.packed12 >> 24);
    head.effectAlignment = BYTE(m_shadow.byte16);
    head.effectDistance = m_shadow.length18;
    head.effectDirection = m_shadow.angle20;
    head.effectScaleX = m_shadow.scale22;
    head.effectScaleY = m_shadow.scale24;
    head.effectSkewX = m_shadow.angle26;
    head.effectSkewY = m_shadow.angle28;
    head.effectColor = m_shadow.colour31;
    head.effectTransparency = m_shadow.percent34;
    head.shadowOwnColor = int32_t(m_shadow.value36);
}

void PDDrawScope::EnterDeviceUnits() {
    // A second call does nothing, because m_saved is already set. The same member tells the
    // destructor that there is a state to restore.
    if (m_saved || GetMapMode(m_dc) == MM_TEXT) {
        return;
    }
    m_saved = SaveDC(m_dc);
    SetMapMode(m_dc, MM_TEXT);
    // SetMapMode leaves the origins alone, so both are cleared here; otherwise points already in
    // device units would be shifted once more.
    SetViewportOrgEx(m_dc, 0, 0, nullptr);
    SetWindowOrgEx(m_dc, 0, 0, nullptr);
}

// Position and centre are converted as points, so the origin of the mapping counts; the size is
// converted separately as an extent.
PDDeviceFrame PDFrameToDevice(HDC dc, DWORD position, DWORD size, DWORD centre) {
    PDDeviceFrame frame{};
    POINTS pair[2] = {Unpack(position), Unpack(centre)};
    POINT device[2] = {};
    ShortPointsToDevice(dc, pair, 2, device);
    frame.position = device[0];
    frame.centre = device[1];
    frame.size = ShortSizeToDevice(dc, Unpack(size));
    // A small extent can come out as 0 at a low zoom. Only an exact 0 is raised to one pixel; a
    // negative extent passes unchanged.
    if (frame.size.cx == 0) {
        frame.size.cx = 1;
    }
    if (frame.size.cy == 0) {
        frame.size.cy = 1;
    }
    return frame;
}

namespace {

// A placement transform that moves, scales or turns anything.
bool TransformMoves(const PDPlacementTransform& t) {
    // Exact float comparison is right here, since 1 and 0 are the identity values and are
    // represented exactly.
    return t.offset.x || t.offset.y || t.scaleX != 1.0f || t.scaleY != 1.0f || t.angle != 0.0f;
}

// Takes the transform to device units in place and applies it; the centre may move.
void ApplyTransform(HDC dc, PDPlacementTransform* t, POINT* points, int count, POINT* centre) {
    if (!t || !TransformMoves(*t)) {
        return;
    }
    if (t->offset.x || t->offset.y) {
        // The offset is a distance, so it is mapped as the difference of two points and the
        // mapping's origin cancels out. If (0, 0) maps to (100, 50) and the offset to (130, 50),
        // the result is (30, 0).
        POINT p[2] = {{0, 0}, {t->offset.x, t->offset.y}};
        LPtoDPPoints(dc, p, 2);
        t->offset = {SHORT(p[1].x - p[0].x), SHORT(p[1].y - p[0].y)};
    }
    if (t->scaleX != 1.0f || t->scaleY != 1.0f || t->angle != 0.0f) {
        // Only scaling and turning need a centre. The frame's centre is replaced by the
        // transform's one, so the shape's own rotation then uses that point; a pure offset leaves
        // it alone.
        POINT c = {t->centre.x, t->centre.y};
        LPtoDPPoints(dc, &c, 1);
        t->centre = {SHORT(c.x), SHORT(c.y)};
        *centre = c;
    }
    if (t->angle != 0.0f) {
        t->angle = TenthsToRadians(int(t->angle));
    }
    TransformPoints(points, count, *t);
}

}  // namespace

// Returns 0 when there is nothing to draw or memory runs out, and 1 once the renderer has been
// called, whatever came of the painting. Only the low word of count is used.
int DrawFreeform(HDC* dcp, DWORD count, const POINTS* points, const BYTE* types, DWORD rotation, DWORD centre,
                 DWORD position, DWORD size, BYTE flipH, BYTE flipV, CPDFillFormat* fill, CPDLineFormat* line,
                 CPDShadowFormat* shadow, CPDThreeDFormat* threeD, IPDRecordDocument* doc,
                 PDPlacementTransform* transform, bool) {
    const int n = LOWORD(count);
    if (n == 0 || !dcp || !*dcp || !points || !types) {
        return 0;
    }
    HDC dc = *dcp;
    PDDrawScope scope(dc, doc, line);
    PDDeviceFrame frame = PDFrameToDevice(dc, position, size, centre);
    std::vector<POINT> device;
    std::vector<int32_t> kinds;
    try {
        device.resize(size_t(n));
        kinds.resize(size_t(n));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    ShortPointsToDevice(dc, points, n, device.data());
    ApplyTransform(dc, transform, device.data(), n, &frame.centre);
    const bool perPoint = scope.Level() >= kNewerPathsLevel || scope.VariantEx();
    // With the older layout, stored kinds {a, b, c} become {2, a, b}: the first point gets a fixed
    // 2 and the last stored kind is not read.
    for (int i = 0; i < n; ++i) {
        // Older documents store the segment kinds one place behind their points.
        kinds[size_t(i)] = perPoint ? types[i] : (i == 0 ? 2 : types[i - 1]);
    }
    scope.BuildRecords(fill, shadow, threeD);
    scope.EnterDeviceUnits();
    const float angle = Radians(rotation);
    const int fh = Bit(flipH);
    const int fv = Bit(flipV);
    // This tests the level alone, whereas perPoint also accepts the extended line. An older
    // document with such a line thus keeps its kinds unshifted but is still drawn as a single
    // path.
    const bool curve = scope.Level() >= kNewerPathsLevel;
    const POINT& p = frame.position;
    const SIZE& s = frame.size;
    const POINT& c = frame.centre;
    if (scope.VariantEx()) {
        (curve ? DrawFreeformFiguresEx : DrawFreeformSinglePathEx)(dc, n, device.data(), kinds.data(), angle, c.x, c.y,
                                                             p.x, p.y, s.cx, s.cy, fh, fv, scope.Fill(),
                                                             scope.LineEx(), scope.Shadow(), scope.ThreeD());
    } else {
        (curve ? DrawFreeformFigures : DrawFreeformSinglePath)(dc, n, device.data(), kinds.data(), angle, c.x, c.y, p.x,
                                                         p.y, s.cx, s.cy, fh, fv, scope.Fill(), scope.Line(),
                                                         scope.Shadow(), scope.ThreeD());
    }
    return 1;
}

// Unlike DrawFreeform, a count of 0 is accepted, even with null points, and returns 1. Null points
// are refused only when the count says there are some.
int DrawPolyline(HDC* dcp, DWORD count, const POINTS* points, DWORD rotation, DWORD centre, DWORD position,
                 DWORD size, BYTE flipH, BYTE flipV, CPDLineFormat* line, CPDShadowFormat* shadow,
                 CPDThreeDFormat* threeD, IPDRecordDocument* doc, PDPlacementTransform* transform) {
    const int n = LOWORD(count);
    if (!dcp || !*dcp || (n > 0 && !points)) {
        return 0;
    }
    HDC dc = *dcp;
    PDDrawScope scope(dc, doc, line);
    PDDeviceFrame frame = PDFrameToDevice(dc, position, size, centre);
    std::vector<POINT> device;
    try {
        device.resize(size_t(n));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    ShortPointsToDevice(dc, points, n, device.data());
    ApplyTransform(dc, transform, device.data(), n, &frame.centre);
    // A polyline has no fill object, so null is passed for it; the line, shadow and 3-D records
    // are built as for a freeform.
    scope.BuildRecords(nullptr, shadow, threeD);
    scope.EnterDeviceUnits();
    const float angle = Radians(rotation);
    const POINT& p = frame.position;
    const SIZE& s = frame.size;
    const POINT& c = frame.centre;
    if (scope.VariantEx()) {
        DrawLineShapeEx(dc, n, device.data(), angle, c.x, c.y, p.x, p.y, s.cx, s.cy, Bit(flipH), Bit(flipV),
                        scope.LineEx(), scope.Shadow(), scope.ThreeD());
    } else {
        DrawLineShape(dc, n, device.data(), angle, c.x, c.y, p.x, p.y, s.cx, s.cy, Bit(flipH), Bit(flipV),
                      scope.Line(), scope.Shadow(), scope.ThreeD());
    }
    return 1;
}

int DrawMediaShape(HDC* dcp, CPDMediaShape* shape, DWORD position, DWORD size, CPDFillFormat* fill,
                   CPDLineFormat* line, CPDShadowFormat* shadow, IPDRecordDocument* doc) {
    if (!dcp || !*dcp || !shape) {
        return 0;
    }
    HDC dc = *dcp;
    PDDrawScope scope(dc, doc, line);
    PDFrameToDevice(dc, position, size, position);
    const BYTE kind = shape->GetRecord()[0];
    BYTE media[16];
    // Kinds 1, 2 and 4 go on and return 1. Another kind returns 0 before any record is built, and
    // the scope's destructor cleans up.
    if (kind == 1 || kind == 2) {
        ZeroMediaRecord(media, 0, doc);
    } else if (kind != 4) {
        return 0;
    }
    scope.BuildRecords(fill, shadow, nullptr);
    scope.EnterDeviceUnits();
    // The media's own component shows its content; nothing is painted on the page.
    return 1;
}

// Works without context or document, so unlike BuildRecords it does not refresh a hatch's device
// spacing first. It returns 1 even when out is null.
int BuildFillAttrEntry(HDC*, CPDFillFormat* fill, PDFillAttr* out) {
    if (out) {
        BuildFillAttr(out, fill, static_cast<IPDRecordDocument*>(nullptr));
    }
    return 1;
}

// A side that converts to 0 stays 0 here, in contrast to PDFrameToDevice; a missing context gives
// 0 by 0.
SIZE SizeToDeviceEntry(HDC* dc, DWORD size) {
    if (!dc || !*dc) {
        return {0, 0};
    }
    return ShortSizeToDevice(*dc, Unpack(size));
}

namespace {

// Windows-1252 bytes that the system's table keeps at their own values (unassigned, and 0x8E).
bool FacadeKept1252(WCHAR c) {
    return c == 0x81 || c == 0x8D || c == 0x8E || c == 0x8F || c == 0x90 || c == 0x9D;
}

// Whether a character has bytes in the character set's code page, as the ANSI measuring of
// Windows 9x needs: symbol characters by their low byte, Windows-1252's by its table.
bool FacadeNarrows(WCHAR c, BYTE charset) {
    if (charset == SYMBOL_CHARSET && c >= 0xF000 && c <= 0xF0FF) {
        return true;
    }
    // Answered before the conversion, so the result for these characters does not depend on how
    // the code page call treats them.
    if (charset == ANSI_CHARSET && FacadeKept1252(c)) {
        return true;
    }
    char bytes[2] = {};
    BOOL usedDefault = FALSE;
    // Without WC_NO_BEST_FIT_CHARS a lookalike would count as present: Windows-1252 would turn
    // U+0100 into a plain A without reporting the default character.
    const int n = WideCharToMultiByte(static_cast<UINT>(PDCharsetToCodePage(charset)), WC_NO_BEST_FIT_CHARS, &c, 1,
                                      bytes, 2, nullptr, &usedDefault);
    return n > 0 && !usedDefault;
}

}  // namespace

int MeasureTextExtent(HDC dc, const WCHAR* text, int count, BYTE charset, INT* widths) {
    if (!dc || !text || count <= 0) {
        return 0;
    }
    // Starts at zero, so a position that the placement call leaves unfilled counts as no advance.
    std::vector<int> each(static_cast<size_t>(count), 0);
    GCP_RESULTSW results{};
    results.lStructSize = sizeof(results);
    results.lpDx = each.data();
    results.nGlyphs = static_cast<UINT>(count);
    GetCharacterPlacementW(dc, reinterpret_cast<LPCWSTR>(text), count, -1, &results, 0);
    int extra = GetTextCharacterExtra(dc);
    // 0x80000000 is the error return of GetTextCharacterExtra; added as a spacing it would ruin
    // every width.
    if (extra == static_cast<int>(0x80000000)) {
        extra = 0;
    }
    // Windows 9x measures the set's bytes: a character without bytes there takes no room, and
    // the widths leave the character extra out.
    if (GetVersion() & 0x80000000u) {
        extra = 0;
        for (int i = 0; i < count; ++i) {
            if (!FacadeNarrows(text[i], charset)) {
                each[static_cast<size_t>(i)] = 0;
            }
        }
    }
    // Summed in 64 bits and clamped at the end, so a very long run cannot overflow int on the way.
    long long total = 0;
    for (int i = 0; i < count; ++i) {
        // Direction marks take no room, whatever the font gives them.
        const bool mark = text[i] == 0x200E || text[i] == 0x200F;
        // The extra follows each character, the last included: advances 7 and 8 with an extra of 1
        // give widths 8 and 9, total 17. A direction mark between them adds 0, without the extra.
        int w = mark ? 0 : each[static_cast<size_t>(i)] + extra;
        if (widths) {
            widths[i] = w;
        }
        total += w;
    }
    return static_cast<int>(std::clamp<long long>(total, INT_MIN, INT_MAX));
}

int MeasureTextEntry(HDC dc, const WCHAR* text, int count, BYTE charset, INT* widths) {
    return MeasureTextExtent(dc, text, count, charset, widths);
}
