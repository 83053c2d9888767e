// The drawing facade's entries and their shared prologue.
#include "drawing_facade.h"

#include <new>
#include <vector>

#include "../graphics/pending_renderers.h"
#include "effect_formats.h"
#include "fill_engine.h"
#include "line_format.h"
#include "record_fields.h"
#include "shape_kinds.h"

namespace {

constexpr BYTE kHatchKind = 7;
constexpr int kHatchLength = 12;
constexpr int kHatchDeviceSpacing = 16;
constexpr BYTE kNewerPathsLevel = 100;

PDPrepareViewDCFn& PrepareViewDC() {
    static PDPrepareViewDCFn prepare = nullptr;
    return prepare;
}

SHORT Low(DWORD packed) { return SHORT(LOWORD(packed)); }
SHORT High(DWORD packed) { return SHORT(HIWORD(packed)); }
POINTS Unpack(DWORD packed) { return {Low(packed), High(packed)}; }
float Radians(DWORD rotation) { return TenthsToRadians(Low(rotation)); }
int Bit(BYTE flag) { return flag ? 1 : 0; }

}  // namespace

void PDSetPrepareViewDC(PDPrepareViewDCFn prepare) { PrepareViewDC() = prepare; }

int PDFillFigure(HDC dc, POINT* points, int count, int left, int top, int width, int height,
                 const ShapeFillAttributes* fill, float rotation, const POINT* centre, int flipH, int flipV) {
    const PDFillAttr* full = reinterpret_cast<const PDFillView*>(fill)->full;
    return FillPointList(dc, points, count, left, top, width, height, full, rotation, centre, flipH, flipV);
}

uint32_t PDFillViewSlot(const ShapeFillAttributes* fill, int slot) {
    return reinterpret_cast<const PDFillView*>(fill)->full->slots[size_t(slot)];
}

void PDInstallShapePainters() {
    static const bool installed = [] {
        ShapePassPainters painters;
        painters.fillPath = PDFillFigure;
        SetShapePassPainters(painters);
        return true;
    }();
    (void)installed;
}

PDDrawScope::PDDrawScope(HDC dc, IPDRecordDocument* doc, CPDLineFormat* line)
    : m_dc(dc), m_doc(doc), m_lineObject(line), m_variantEx(PDIsLineVariantEx(line)), m_level(PDDocumentLevel(doc)) {
    PDInstallShapePainters();
    if (GetMapMode(dc) != MM_ANISOTROPIC && PrepareViewDC()) {
        PrepareViewDC()(dc, doc);
    }
    m_fill = std::make_unique<PDFillAttr>();
    m_fill->slots[0] = uint32_t(kPDAttrNone);
    m_fillView = {{kPDAttrNone}, m_fill.get()};
    m_shadowView = {{kPDAttrNone, 0, '0'}, &m_shadow};
}

PDDrawScope::~PDDrawScope() {
    if (m_saved) {
        RestoreDC(m_dc, m_saved);
    }
}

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
    m_fillView.head.fillKind = m_fill->Kind();
    m_shadowView.head.shadowType = m_shadow.type;
}

void PDDrawScope::EnterDeviceUnits() {
    if (m_saved || GetMapMode(m_dc) == MM_TEXT) {
        return;
    }
    m_saved = SaveDC(m_dc);
    SetMapMode(m_dc, MM_TEXT);
    SetViewportOrgEx(m_dc, 0, 0, nullptr);
    SetWindowOrgEx(m_dc, 0, 0, nullptr);
}

PDDeviceFrame PDFrameToDevice(HDC dc, DWORD position, DWORD size, DWORD centre) {
    PDDeviceFrame frame{};
    POINTS pair[2] = {Unpack(position), Unpack(centre)};
    POINT device[2] = {};
    ShortPointsToDevice(dc, pair, 2, device);
    frame.position = device[0];
    frame.centre = device[1];
    frame.size = ShortSizeToDevice(dc, Unpack(size));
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
    return t.offset.x || t.offset.y || t.scaleX != 1.0f || t.scaleY != 1.0f || t.angle != 0.0f;
}

// Takes the transform to device units in place and applies it; the centre may move.
void ApplyTransform(HDC dc, PDPlacementTransform* t, POINT* points, int count, POINT* centre) {
    if (!t || !TransformMoves(*t)) {
        return;
    }
    if (t->offset.x || t->offset.y) {
        POINT p[2] = {{0, 0}, {t->offset.x, t->offset.y}};
        LPtoDPPoints(dc, p, 2);
        t->offset = {SHORT(p[1].x - p[0].x), SHORT(p[1].y - p[0].y)};
    }
    if (t->scaleX != 1.0f || t->scaleY != 1.0f || t->angle != 0.0f) {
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
    for (int i = 0; i < n; ++i) {
        // Older documents store the segment kinds one place behind their points.
        kinds[size_t(i)] = perPoint ? types[i] : (i == 0 ? 2 : types[i - 1]);
    }
    scope.BuildRecords(fill, shadow, threeD);
    scope.EnterDeviceUnits();
    const float angle = Radians(rotation);
    const int fh = Bit(flipH);
    const int fv = Bit(flipV);
    const bool curve = scope.Level() >= kNewerPathsLevel;
    const POINT& p = frame.position;
    const SIZE& s = frame.size;
    const POINT& c = frame.centre;
    if (scope.VariantEx()) {
        (curve ? DrawFreeformCurveEx : DrawFreeformPolygonEx)(dc, n, device.data(), kinds.data(), angle, c.x, c.y,
                                                             p.x, p.y, s.cx, s.cy, fh, fv, scope.Fill(),
                                                             scope.LineEx(), scope.Shadow(), scope.ThreeD());
    } else {
        (curve ? DrawFreeformCurve : DrawFreeformPolygon)(dc, n, device.data(), kinds.data(), angle, c.x, c.y, p.x,
                                                         p.y, s.cx, s.cy, fh, fv, scope.Fill(), scope.Line(),
                                                         scope.Shadow(), scope.ThreeD());
    }
    return 1;
}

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

int BuildFillAttrEntry(HDC*, CPDFillFormat* fill, PDFillAttr* out) {
    if (out) {
        BuildFillAttr(out, fill, nullptr);
    }
    return 1;
}

SIZE SizeToDeviceEntry(HDC* dc, DWORD size) {
    if (!dc || !*dc) {
        return {0, 0};
    }
    return ShortSizeToDevice(*dc, Unpack(size));
}
