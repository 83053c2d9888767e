// The shape base: stored form, property lookup, after-effects and bounds.
#include "shape.h"
#include "drawing_constants.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "anim_geometry.h"
#include "../graphics/plane_transform.h"
#include "object_site.h"
#include "record_object.h"
#include "shape_objects.h"

namespace {

// Holds what the kinds of shape share: the stored fields, the look-up of fill, line, shadow, 3-D
// and text objects by key, colour and hiding after-effects, and the rectangles a shape covers.
// Properties are resolved on first use and kept as a current and an original object, so that
// effects can alter the current one. The bounds start from position and size and grow for
// rotation, line width and shadow; UpdateBounds keeps its result, while the GetRect family
// computes afresh on each call.
constexpr LONG kLongMin = INT32_MIN;
constexpr LONG kLongMax = INT32_MAX;
constexpr double kShadowTenthDegree = 0.00174533;
constexpr double kShadowSlant = 0.8660254;
constexpr LONG kShadowFar = 2400;
constexpr LONG kShadowFarVertical = 1680;

LONG ClampLong(double v) {
    // The negated test also catches NaN, which becomes 0. Values outside the range are pinned,
    // because converting them to LONG would be undefined; others are cut towards zero, so callers
    // add 0.5 to round.
    if (!(v > -2147483648.0)) {
        return v != v ? 0 : kLongMin;
    }
    return v < 2147483647.0 ? static_cast<LONG>(v) : kLongMax;
}

void Include(RECT* rect, LONG x, LONG y) {
    rect->left = std::min(rect->left, x);
    rect->top = std::min(rect->top, y);
    rect->right = std::max(rect->right, x);
    rect->bottom = std::max(rect->bottom, y);
}

// An empty rectangle still counts: its corners stretch the result, unlike with the Win32
// UnionRect.
void Union(RECT* rect, const RECT& other) {
    Include(rect, other.left, other.top);
    Include(rect, other.right, other.bottom);
}

}  // namespace

CPDShape::CPDShape() {
    m_header.m_type = kPDTypeShape;
}

CPDShape::~CPDShape() {
    if (m_parent) {
        // The parent's entries naming this shape go; the shape is leaving, so it is not told.
        for (WORD i = m_parent->GetChildCount(); i > 0; --i) {
            const CPDCompositeChild* child = m_parent->GetChildAt(static_cast<WORD>(i - 1));
            if (child && child->object == this) {
                m_parent->RemoveChildAt(static_cast<WORD>(i - 1));
            }
        }
        m_parent = nullptr;
    }
    ReleaseProperties();
    FreeMask();
}

void CPDShape::ReleaseProperties() {
    m_fill.Drop();
    m_line.Drop();
    m_shadow.Drop();
    m_threeD.Drop();
}

// ---- Stored form ----

bool CPDShape::Body(PDFieldCursor& c, bool latest) {
    // Reading and writing use the same field order: two bytes, three words and four keys, 24 bytes
    // in all, followed by whatever KindFields adds. The signed members pass through WORD copies
    // because the cursor moves only unsigned values.
    WORD width = static_cast<WORD>(m_size.x);
    WORD height = static_cast<WORD>(m_size.y);
    WORD rotation = static_cast<WORD>(m_rotation);
    if (c.IsReading()) {
        c.U8(m_kind).U8(m_flags).U16(width).U16(height).U16(rotation);
        c.U32(m_fillKey).U32(m_lineKey).U32(m_effectKey).U32(m_textKey);
        // Size and rotation are taken over only after all the common fields have arrived, so a
        // short record does not change them.
        if (!c.Ok()) {
            return false;
        }
        m_size = {static_cast<SHORT>(width), static_cast<SHORT>(height)};
        m_rotation = static_cast<SHORT>(rotation);
        m_savedSize = m_size;
        // The flag can only hide the shape; when it is clear, m_visible stays as it was.
        if (m_flags & kPDShapeStartsHidden) {
            m_visible = 0;
        }
        return KindFields(c, latest) && c.Ok();
    }
    // A property the shape made for itself is not stored; its stored key goes back.
    DWORD fill = m_fill.defaultMade ? m_fill.keptKey : m_fillKey;
    DWORD line = m_line.defaultMade ? m_line.keptKey : m_lineKey;
    DWORD effect = m_effectKey;
    // Shadow and 3-D share the one effect key, so a default made for either brings back the stored
    // key kept with it.
    if (m_shadow.defaultMade || m_threeD.defaultMade) {
        effect = m_shadow.defaultMade ? m_shadow.keptKey : m_threeD.keptKey;
    }
    // With neither effect flag set, no key is written, whatever m_effectKey still holds.
    if (!(m_flags & (kPDShapeShadowEffect | kPDShapeThreeDEffect))) {
        effect = kPDShapeNoKey;
    }
    c.U8(m_kind).U8(m_flags).U16(width).U16(height).U16(rotation);
    c.U32(fill).U32(line).U32(effect).U32(m_textKey);
    return KindFields(c, latest);
}

bool CPDShape::KindFields(PDFieldCursor&, bool) {
    return true;
}

bool CPDShape::ReadBase(CPDArchive& ar, IPDRecordDocument* doc, BYTE mode) {
    if (doc) {
        SetDocument(doc);
    }
    return Read(ar, mode);
}

// ---- Attributes ----

void CPDShape::SetPosition(DWORD packed) {
    // The low word is x and the high word is y, both signed: 0xFFF60014 gives x = 20 and y = -10.
    // SetSize and SetRotationCenter unpack in the same way.
    m_position = {static_cast<SHORT>(packed & 0xFFFF), static_cast<SHORT>(packed >> 16)};
}

void CPDShape::SetSize(DWORD packed) {
    m_size = {static_cast<SHORT>(packed & 0xFFFF), static_cast<SHORT>(packed >> 16)};
}

void CPDShape::SetRotationCenter(DWORD packed) {
    m_rotationCentre = {static_cast<SHORT>(packed & 0xFFFF), static_cast<SHORT>(packed >> 16)};
}

void CPDShape::SetNeedsClip(bool clip) {
    if (m_kind != 0) {
        return;
    }
    m_flags = clip ? (m_flags | kPDShapeClip) : (m_flags & ~kPDShapeClip);
}

// ---- Properties ----

CPDObject* CPDShape::LookUp(DWORD key, IPDObjectPage* page) {
    // Neither of these two keys names an object on a page, so the search is skipped and the caller
    // gets null.
    if (key == kPDShapeNoKey || key == kPDShapeOwnKey) {
        return nullptr;
    }
    if (!page) {
        page = PDDefaultPage(m_document);
    }
    return page ? page->GetObjectByKey(static_cast<int>(key)) : nullptr;
}

template <typename T>
T* CPDShape::Resolve(PDShapeProperty<T>& property, DWORD key, bool present, IPDObjectPage* page, bool original) {
    // The flag is tested before the cache, so a property that is switched off reads as null even
    // when it was resolved earlier.
    if (!present) {
        return nullptr;
    }
    T* cached = original ? property.original : property.current;
    if (cached) {
        return cached;
    }
    // A key naming an object of another kind is no property.
    T* found = dynamic_cast<T*>(LookUp(key, page));
    if (found) {
        // A current object that is already set, such as an altered copy, is not replaced; only the
        // original is filled in. A failed look-up stores nothing, so it is tried again on the next
        // call.
        if (!property.current) {
            property.current = found;
        }
        property.original = found;
    }
    return found;
}

CPDFillFormat* CPDShape::GetFill(IPDObjectPage* page) {
    return Resolve(m_fill, m_fillKey, HasFill(), page, false);
}
CPDFillFormat* CPDShape::GetOriginalFill(IPDObjectPage* page) {
    return Resolve(m_fill, m_fillKey, HasFill(), page, true);
}
CPDLineFormat* CPDShape::GetLine(IPDObjectPage* page) {
    return Resolve(m_line, m_lineKey, HasLine(), page, false);
}
CPDLineFormat* CPDShape::GetOriginalLine(IPDObjectPage* page) {
    return Resolve(m_line, m_lineKey, HasLine(), page, true);
}
CPDShadowFormat* CPDShape::GetShadow(IPDObjectPage* page) {
    // Shadow and 3-D use the same key; the presence flag and the cast in Resolve decide which of
    // the two the object answers for.
    return Resolve(m_shadow, m_effectKey, HasShadow(), page, false);
}
CPDShadowFormat* CPDShape::GetOriginalShadow(IPDObjectPage* page) {
    return Resolve(m_shadow, m_effectKey, HasShadow(), page, true);
}
CPDThreeDFormat* CPDShape::GetThreeD(IPDObjectPage* page) {
    return Resolve(m_threeD, m_effectKey, HasThreeD(), page, false);
}
CPDThreeDFormat* CPDShape::GetOriginalThreeD(IPDObjectPage* page) {
    return Resolve(m_threeD, m_effectKey, HasThreeD(), page, true);
}

CPDTextBody* CPDShape::GetTextBody(IPDObjectPage* page) {
    if (!HasText()) {
        return nullptr;
    }
    if (!m_textBody) {
        m_textBody = dynamic_cast<CPDTextBody*>(LookUp(m_textKey, page));
        if (m_textBody) {
            // Done once, when the body is first found, so that the text knows which shape it
            // belongs to.
            m_textBody->SetOwner(this);
        }
    }
    return m_textBody;
}

char* CPDShape::GetText(bool lineBreak, IPDObjectPage* page) {
    CPDTextBody* body = GetTextBody(page);
    return body ? body->GetText(lineBreak, page) : nullptr;
}

const BYTE* CPDShape::GetThreeDRecord() {
    CPDThreeDFormat* threeD = GetThreeD();
    return threeD ? threeD->GetRecord() : nullptr;
}

bool CPDShape::IsWholeTarget(const PDAnimTarget* target) {
    return !target || target->index == -1 || target->index == -3;
}

bool CPDShape::HasVisibleFillOrLine() {
    CPDFillFormat* fill = GetFill();
    CPDLineFormat* line = GetLine();
    // Both objects must resolve: a shape that has only a fill, or only a line, gives false, and
    // SetColorOverride then leaves it alone.
    if (!fill || !line) {
        return false;
    }
    return fill->GetKind() != 0 || line->GetRecord()[kPDLineKind] != 0;
}

// ---- After-effects ----

void CPDShape::SetColorOverride(COLORREF color) {
    // While an override is in place a second colour is ignored; ClearColorOverride has to run
    // first.
    if (m_colorOverride || !HasVisibleFillOrLine() || (m_parent && m_parent->IsWholeTextBuild())) {
        return;
    }
    PDRgb rgb{GetRValue(color), GetGValue(color), GetBValue(color)};
    if (m_fill.Writable()) {
        BYTE* r = m_fill.current->GetRecord();
        if (r[0] != kPDFillNone) {
            // A fill of another kind becomes solid and opaque, while a fill that is already solid
            // keeps its transparency. A shape without a fill does not gain one.
            if (r[0] != kPDFillSolid) {
                r[0] = kPDFillSolid;
                r[kPDFillSolidTransparency] = 0;
            }
            PDPutRgb(r, kPDFillSolidColor, rgb);
        }
    }
    if (m_line.Writable()) {
        BYTE* r = m_line.current->GetRecord();
        if (r[kPDLineKind] != 0) {
            if (r[kPDLineKind] != 1) {
                r[kPDLineKind] = 1;
                r[kPDLineTransparency] = 0;
            }
            PDPutRgb(r, kPDLineColor, rgb);
        }
    }
    // HasVisibleFillOrLine has already resolved the fill and line but not the shadow, so GetShadow
    // comes first to set the current object that is written below.
    if (GetShadow() && m_shadow.Writable()) {
        BYTE* r = m_shadow.current->GetRecord();
        if (r[kPDShadowType] != 0) {
            PDPutRgb(r, kPDShadowColor, rgb);
        }
    }
    m_colorOverride = 1;
}

void CPDShape::ClearColorOverride() {
    // Without a parent, or while its text build is under way, the override stays and can be
    // cleared by a later call.
    if (!m_colorOverride || !m_parent || m_parent->IsTextBuildUnderWay()) {
        return;
    }
    DiscardFillCopy();
    DiscardLineCopy();
    DiscardShadowCopy();
    m_colorOverride = 0;
}

// Returns false only when this call hides the shape; true means that it was hidden already or that
// the parent builds its text as a whole, and nothing changes.
bool CPDShape::HideByEffect() {
    if (m_hiddenByEffect) {
        return true;
    }
    if (m_parent && m_parent->IsWholeTextBuild()) {
        return true;
    }
    m_hiddenByEffect = 1;
    return false;
}

void CPDShape::ShowByEffect() {
    if (!m_hiddenByEffect || !m_parent || m_parent->IsTextBuildUnderWay()) {
        return;
    }
    // The shape reappears only when the parent's linked after-effect is 3; otherwise it stays
    // hidden.
    if (m_parent->ShapeState().linkedAfterEffect == 3) {
        m_hiddenByEffect = 0;
    }
}

// ---- Bounds and rectangles ----

RECT CPDShape::BaseRect(POINTS position, POINTS size) {
    // The sums are made in int, so even 32767 + 32767 = 65534 does not wrap.
    return {position.x, position.y, position.x + size.x, position.y + size.y};
}

// Replaces the rectangle with the upright box around its four turned corners. Positive angles turn
// clockwise on a y-down device: {100, 100, 200, 150} turned by 900 about (150, 125) becomes {125,
// 75, 175, 175}.
void CPDShape::RotateRectAbout(RECT* rect, int rotation, POINT centre) {
    if (rotation == 0) {
        return;
    }
    double angle = rotation * kTenthDegree;
    double cs = std::cos(angle);
    double sn = std::sin(angle);
    const LONG xs[4] = {rect->left, rect->left, rect->right, rect->right};
    const LONG ys[4] = {rect->top, rect->bottom, rect->bottom, rect->top};
    // Starts inside out, so the first corner sets all four sides.
    RECT out = {kLongMax, kLongMax, kLongMin, kLongMin};
    for (int i = 0; i < 4; ++i) {
        double dx = static_cast<double>(xs[i]) - centre.x;
        double dy = static_cast<double>(ys[i]) - centre.y;
        Include(&out, ClampLong(centre.x + dx * cs - dy * sn + 0.5), ClampLong(centre.y + dy * cs + dx * sn + 0.5));
    }
    *rect = out;
}

void CPDShape::GetRotatedRect(RECT* rect, int rotation, POINT centre) {
    RotateRectAbout(rect, rotation, centre);
}

void CPDShape::UpdateBounds() {
    // All zeros mean "not computed yet". Once any side is set, the stored bounds are returned
    // unchanged, so after a change of placement they must be zeroed before new ones are made.
    if (m_fullBounds.left || m_fullBounds.top || m_fullBounds.right || m_fullBounds.bottom) {
        return;
    }
    m_shapeBounds = BaseRect(m_position, m_size);
    // Must be set before InflateBounds, whose rotation step turns the box about this centre.
    m_rotationCentre = {static_cast<SHORT>(m_position.x + (m_size.x >> 1)), static_cast<SHORT>(m_position.y + (m_size.y >> 1))};
    InflateBounds(&m_shapeBounds);
    if (!HasText()) {
        m_fullBounds = m_shapeBounds;
        return;
    }
    CPDTextBody* body = GetTextBody();
    // The full bounds stay zero while the text body cannot be found, so the next call tries again;
    // until then GetFullBounds gives an empty rectangle.
    if (!body) {
        return;
    }
    m_fullBounds = m_shapeBounds;
    Union(&m_fullBounds, body->GetBounds());
}

const RECT* CPDShape::GetFullBounds() {
    UpdateBounds();
    return &m_fullBounds;
}

const RECT* CPDShape::GetShapeBounds() {
    UpdateBounds();
    return &m_shapeBounds;
}

void CPDShape::InflateBounds(RECT* rect) {
    // Rotation comes first, so the line margin and the shadow are measured on the turned box; the
    // shadow's reach depends on the height it is given.
    InflateForRotation(rect);
    InflateForLine(rect);
    InflateForShadow(rect);
    GetThreeDRecord();
}

void CPDShape::InflateForRotation(RECT* rect) {
    RotateRectAbout(rect, m_rotation, {m_rotationCentre.x, m_rotationCentre.y});
}

void CPDShape::InflateForLine(RECT* rect) {
    CPDLineFormat* line = GetLine();
    if (!line) {
        return;
    }
    LONG w = line->GetWidth();
    rect->left -= w;
    rect->top -= w;
    // Right and bottom get half as much again as left and top: a width of 10 adds 10 on one side
    // and 15 on the other.
    rect->right += w + w / 2;
    rect->bottom += w + w / 2;
}

// The caller owns the returned array and releases it with std::free, as ProjectShadow does. Null
// means that there is no shadow, that there are no points, or that the transform gave none.
POINT* CPDShape::ProjectShadowPoints(const POINT* points, int count, const POINT& centre) {
    CPDShadowFormat* shadow = GetShadow();
    if (!shadow || !points || count <= 0) {
        return nullptr;
    }
    const BYTE* r = shadow->GetRecord();
    auto angle = [r](int offset) {
        WORD v = PDGetU16(r, offset);
        return v ? static_cast<float>(v * kShadowTenthDegree) : 0.0f;
    };
    // Scales are signed percentages: 150 gives 1.5, and -100 gives -1, which mirrors.
    auto scale = [r](int offset) { return static_cast<float>(static_cast<SHORT>(PDGetU16(r, offset)) * 0.01); };
    float rotation = m_rotation ? static_cast<float>(m_rotation * kShadowTenthDegree) : 0.0f;
    return TransformPolygon(points, count, static_cast<char>(r[kPDShadowForm]), r[16], scale(22), scale(24), angle(20),
                            angle(26), static_cast<SHORT>(PDGetU16(r, 18)), angle(28), rotation, &centre, nullptr);
}

bool CPDShape::ProjectShadow(RECT* rect, const POINT* points, int count) {
    POINT centre = {m_position.x + m_size.x / 2, m_position.y + m_size.y / 2};
    POINT* projected = ProjectShadowPoints(points, count, centre);
    if (!projected) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        Include(rect, projected[i].x, projected[i].y);
    }
    std::free(projected);
    return true;
}

void CPDShape::InflateForShadow(RECT* rect) {
    CPDShadowFormat* shadow = HasShadow() ? GetShadow() : nullptr;
    if (!shadow) {
        return;
    }
    const BYTE* r = shadow->GetRecord();
    // An extended record grows the box only in its projected form, by the projected corners and
    // then once more by the line margin. The offsets and types below do not apply to it.
    if (r[kPDShadowExtended] != 0) {
        if (r[kPDShadowForm] == kPDShadowFormProjected) {
            RECT base = BaseRect(m_position, m_size);
            POINT corners[4] = {{base.left, base.top}, {base.right, base.top}, {base.right, base.bottom}, {base.left, base.bottom}};
            if (ProjectShadow(rect, corners, 4)) {
                InflateForLine(rect);
            }
        }
        return;
    }
    LONG ox = static_cast<SHORT>(PDGetU16(r, kPDShadowOffsetX));
    LONG oy = static_cast<SHORT>(PDGetU16(r, kPDShadowOffsetY));
    LONG h = rect->bottom - rect->top;
    // The reach of a slanted shadow comes from the height of the box as already enlarged: a height
    // of 100 gives 87.
    LONG m = ClampLong(h * kShadowSlant + 0.5);
    RECT s = {rect->left + ox, rect->top + oy, rect->right + ox, rect->bottom + oy};
    switch (r[kPDShadowType]) {
    case 3:
        s.left -= m;
        s.top -= m;
        break;
    case 4:
        s.left -= m;
        s.top -= m;
        s.right += m;
        s.bottom += m;
        break;
    case 7:
    case 8:
        s.left -= m;
        s.right += m;
        // Top and bottom each move out by about half the height: 100 gives 50 on each side,
        // besides the offset.
        s.bottom = rect->bottom + oy + ClampLong((h + 1) * 0.5);
        s.top = rect->top + oy + ClampLong((h + 1) * -0.5);
        break;
    case 10: {
        // A quarter of the size is added on each side, so a 200 x 100 box gives a shadow of 300 x
        // 150.
        LONG c = ClampLong((rect->right - rect->left) * 0.25 + 0.5);
        LONG t = ClampLong(h * 0.25 + 0.5);
        s.left -= c;
        s.right += c;
        s.top -= t;
        s.bottom += t;
        break;
    }
    case 11:
        s.left -= kShadowFar;
        s.top -= kShadowFar;
        break;
    case 12:
        s.right += kShadowFar;
        s.bottom += kShadowFar;
        break;
    case 15:
    case 16:
        s.left -= kShadowFar;
        s.right += kShadowFar;
        s.top -= kShadowFarVertical;
        s.bottom += kShadowFarVertical;
        break;
    case 20:
        // A full height is added above and below, so the shadow is three times as tall as the box.
        s.bottom = rect->bottom + oy + h;
        s.top = rect->top + oy - h;
        break;
    default:
        break;
    }
    // The shape's own box is kept as well, since an offset shadow need not cover it.
    Union(rect, s);
}

void CPDShape::GetRect(RECT* out, int flags) {
    RECT r = BaseRect(m_position, m_size);
    InflateRect90(&r);
    POINT centre = {m_position.x + m_size.x / 2, m_position.y + m_size.y / 2};
    GetRotatedRect(&r, m_rotation, centre);
    // For kind 0 the rectangle leaves out line and shadow; the other kinds add them after the
    // rotation, to the upright box.
    if (m_kind != 0) {
        InflateForLine(&r);
        InflateForShadow(&r);
        GetThreeDRecord();
    }
    // The offset is in tenths of a degree, so multiples of 3600 are whole turns and need no skew;
    // 450 is passed on as 45 degrees.
    if ((flags & 1) && m_effectOffset.x % 3600 != 0) {
        SkewRectByAngle(out, &r, m_effectOffset.x * 0.1f);
        return;
    }
    *out = r;
}

void CPDShape::GetOriginalRect(RECT* out) {
    SaveOriginalPlacement();
    // The live placement is used when none has been saved, even after the call above.
    POINTS position = m_placementSaved ? m_savedPosition : m_position;
    POINTS size = m_placementSaved ? m_savedSize : m_size;
    SHORT rotation = m_placementSaved ? m_savedRotation : m_rotation;
    RECT r = BaseRect(position, size);
    InflateRect90(&r);
    if (m_kind != 0) {
        InflateForLine(&r);
        InflateForShadow(&r);
        GetThreeDRecord();
    }
    // Here the rotation comes last, so the line and shadow margins turn with the shape, unlike in
    // GetRect.
    GetRotatedRect(&r, rotation, {position.x + size.x / 2, position.y + size.y / 2});
    *out = r;
}

void CPDShape::GetRectAtSavedRotation(RECT* out) {
    SaveOriginalPlacement();
    // Combines the present position and size with the saved angle, so a rotation made since then
    // does not show in the result.
    SHORT rotation = m_placementSaved ? m_savedRotation : m_rotation;
    RECT r = BaseRect(m_position, m_size);
    InflateRect90(&r);
    if (m_kind != 0) {
        InflateForLine(&r);
        InflateForShadow(&r);
        GetThreeDRecord();
    }
    GetRotatedRect(&r, rotation, {m_position.x + m_size.x / 2, m_position.y + m_size.y / 2});
    *out = r;
}
