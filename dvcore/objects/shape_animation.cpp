// The shape's animatable state: placement saved once and changed from the saved values,
// and properties changed only in working copies that can be dropped.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "../graphics/colour_model.h"
#include "../graphics/plane_transform.h"
#include "draw_primitives.h"
#include "gdi_helpers.h"
#include "shape_objects.h"

namespace {

// Radians in a tenth of a degree: angles here count 3600 to a full turn, so a quarter turn of 900
// gives about 1.5708.
constexpr double kPivotTenthDegree = 0.00174533;
constexpr WORD kDefaultLineWidth = 15;
// A transparency in percent at which nothing of the property shows. New default properties start
// here, and GetTransparency returns it when there is nothing to ask.
constexpr BYTE kInvisible = 100;
constexpr PDRgb kDefaultFillColor = {187, 224, 227};
constexpr PDRgb kDefaultShadowColor = {128, 128, 128};
constexpr PDRgb kLowColorKey = {0, 255, 0};
// Upper limit for one mask. The largest size that two WORD dimensions allow needs over 500 MB, so
// the clamp to WORD alone does not bound the allocation.
constexpr size_t kMaxMaskBytes = size_t{64} << 20;
constexpr int kFamilyWithTrueColorKey = 4;

// Selector bits of SetPropertyColors.
constexpr DWORD kSelectFill = 0x001;
// The selectors without Fore or Back address a property as a whole and turn its kind solid. The
// Fore and Back ones write a colour into whatever kind is there.
constexpr DWORD kSelectLine = 0x002;
constexpr DWORD kSelectShadow = 0x004;
constexpr DWORD kSelectThreeD = 0x008;
constexpr DWORD kSelectFillFore = 0x040;
constexpr DWORD kSelectFillBack = 0x080;
constexpr DWORD kSelectLineFore = 0x100;
constexpr DWORD kSelectLineBack = 0x200;
constexpr DWORD kForceSolidFill = 0x1000;
constexpr DWORD kForceSolidLine = 0x2000;

SHORT ClampShort(double v) {
    // NaN compares unequal to itself. It has to be caught here because std::clamp would pass it
    // through, and casting NaN to an integer is undefined.
    if (v != v) {
        return 0;
    }
    // Values outside the range saturate rather than wrap, and the cast drops the fraction towards
    // zero, so callers that want rounding add their half first.
    return static_cast<SHORT>(std::clamp(v, -32768.0, 32767.0));
}

SHORT RoundAway(double v) {
    // Halves go away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3, so mirrored
    // coordinates stay mirrored.
    return ClampShort(v >= 0 ? v + 0.5 : v - 0.5);
}

SHORT Add(SHORT a, int b) {
    // The sum is formed in double, so it cannot overflow before the clamp: 32000 plus 1000 gives
    // 32767 instead of a negative coordinate.
    return ClampShort(static_cast<double>(a) + b);
}

bool IsMarker(const PDRgb& c) {
    return c.red == kPDMarkerColor[0] && c.green == kPDMarkerColor[1] && c.blue == kPDMarkerColor[2];
}

PDRgb Marker() {
    return {kPDMarkerColor[0], kPDMarkerColor[1], kPDMarkerColor[2]};
}

void Gray(BYTE* record, int offset) {
    BYTE r = 0, g = 0, b = 0;
    RgbToGray(record[offset], record[offset + 1], record[offset + 2], r, g, b);
    PDPutRgb(record, offset, {r, g, b});
}

// Record offset of a fill's foreground (fore) or background colour; -1 for a kind without one.
int FillColorOffset(const BYTE* r, bool fore) {
    // This byte is a colour type only for gradient and shaded fills. In a solid fill the colour
    // itself starts here, so the value may be used only inside those two cases.
    BYTE colorType = r[4];
    switch (r[0]) {
    case kPDFillSolid: return fore ? 4 : -1;
    case kPDFillPattern:
    case kPDFillTransparentPattern: return fore ? 5 : 8;
    case kPDFillGradient:
        // A one-colour gradient has the same offset for fore and back, so when both are written
        // the back colour, written second, is the one that stays.
        if (colorType == 1) return 7;
        if (colorType == 2) return fore ? 7 : 10;
        return -1;
    case kPDFillShaded:
        if (colorType == 1) return 8;
        if (colorType == 2) return fore ? 8 : 11;
        return -1;
    default: return -1;
    }
}

int LineColorOffset(const BYTE* r, bool fore) {
    // Kind 1 has a single colour and therefore no background. Kind 2 has two, three bytes apart.
    if (r[kPDLineKind] == 1) return fore ? kPDLineColor : -1;
    if (r[kPDLineKind] == 2) return fore ? 7 : 10;
    return -1;
}

}  // namespace

PDRgb CPDShape::GetKeyColor() {
    // Worked out on first use and then kept, so a later change of screen depth does not alter the
    // key colour of this shape.
    if (!m_keyColorSet) {
        m_keyColor = Marker();
        if (GetWindowsFamily() < kFamilyWithTrueColorKey && GetScreenBitsPerPixel() < 24) {
            m_keyColor = kLowColorKey;
        }
        m_keyColorSet = true;
    }
    return m_keyColor;
}

// ---- Placement ----

void CPDShape::SaveOriginalPlacement() {
    // A second save would take already animated values for the originals, hence the flag. Without
    // a parent there is no content origin or size to measure against, so nothing is saved and the
    // getters below return the fields as they stand.
    if (m_placementSaved || !m_parent) {
        return;
    }
    m_savedPosition = m_position;
    m_savedSize = m_size;
    m_savedRotation = m_rotation;
    // Saved and animated values start out equal, which ApplyAnimatedPlacement reads as no move, no
    // scaling and no turn.
    m_savedContentOrigin = m_animatedContentOrigin = m_parent->GetTargetOriginalPosition(nullptr);
    m_savedContentSize = m_animatedContentSize = m_parent->GetTargetOriginalSize(nullptr);
    m_savedRotationDelta = m_animatedRotationDelta = 0;
    m_placementSaved = true;
}

void CPDShape::RestoreOriginalPlacement() {
    if (!m_placementSaved) {
        return;
    }
    // Only the live placement goes back. The saved flag and the animated origin, size and turn are
    // kept, so the next MoveBy, ScaleBy or RotateBy still starts from the same originals and
    // builds on the other two components.
    m_position = m_savedPosition;
    m_size = m_savedSize;
    m_rotation = m_savedRotation;
}

POINTS CPDShape::GetSavedPosition() {
    // Each of these getters saves first, so asking before any animation has run gives the current
    // placement instead of empty fields.
    SaveOriginalPlacement();
    return m_savedPosition;
}
POINTS CPDShape::GetSavedContentOrigin() {
    SaveOriginalPlacement();
    return m_savedContentOrigin;
}
POINTS CPDShape::GetAnimatedContentOrigin() {
    SaveOriginalPlacement();
    return m_animatedContentOrigin;
}
POINTS CPDShape::GetSavedSize() {
    SaveOriginalPlacement();
    return m_savedSize;
}
POINTS CPDShape::GetSavedContentSize() {
    SaveOriginalPlacement();
    return m_savedContentSize;
}
POINTS CPDShape::GetAnimatedContentSize() {
    SaveOriginalPlacement();
    return m_animatedContentSize;
}
SHORT CPDShape::GetSavedRotation() {
    SaveOriginalPlacement();
    return m_savedRotation;
}
SHORT CPDShape::GetSavedRotationDelta() {
    SaveOriginalPlacement();
    return m_savedRotationDelta;
}
SHORT CPDShape::GetAnimatedRotationDelta() {
    SaveOriginalPlacement();
    return m_animatedRotationDelta;
}

void CPDShape::MoveBy(int dx, int dy, const PDAnimTarget* target) {
    SaveOriginalPlacement();
    // The offset counts from the saved origin, not from the last step: MoveBy(10, 0) called twice
    // leaves the shape 10 to the right, not 20. Size and turn set by earlier calls stay in force.
    m_animatedContentOrigin = {Add(m_savedContentOrigin.x, dx), Add(m_savedContentOrigin.y, dy)};
    ApplyAnimatedPlacement(target);
}

void CPDShape::ScaleBy(float sx, float sy, const PDAnimTarget* target) {
    SaveOriginalPlacement();
    // Factors are relative to the saved size, so 0.5 followed by 1.0 returns to full size. Adding
    // 0.5 before the truncation rounds: 101 times 0.5 is 50.5 and becomes 51.
    m_animatedContentSize = {ClampShort(m_savedContentSize.x * static_cast<double>(sx) + 0.5),
                             ClampShort(m_savedContentSize.y * static_cast<double>(sy) + 0.5)};
    ApplyAnimatedPlacement(target);
    ScaleLine(sx, sy);
    // Called for its side effect alone: after scaling, a fill that can be cloned has a working
    // copy.
    GetWritableFill();
}

void CPDShape::RotateBy(int angle, const PDAnimTarget* target) {
    SaveOriginalPlacement();
    // The angle is in tenths of a degree and replaces the previous turn instead of adding to it,
    // because the saved delta is the base.
    m_animatedRotationDelta = Add(m_savedRotationDelta, angle);
    ApplyAnimatedPlacement(target);
}

POINTS CPDShape::GetCenter() {
    if (!m_centreCached) {
        SaveOriginalPlacement();
        // Taken from the saved placement, so it does not follow the animation. Position 100 and
        // size 50 give 125. The result is cached until SetReferenceSize changes the size it
        // depends on.
        m_cachedCentre = {Add(m_savedPosition.x, m_savedSize.x / 2), Add(m_savedPosition.y, m_savedSize.y / 2)};
        m_centreCached = true;
    }
    return m_cachedCentre;
}

POINTS CPDShape::GetAnimatedCenter() {
    POINTS centre = GetCenter();
    // Only the movement of the content is added. Scaling and turning about a pivot do not enter
    // this point.
    return {Add(centre.x, m_animatedContentOrigin.x - m_savedContentOrigin.x),
            Add(centre.y, m_animatedContentOrigin.y - m_savedContentOrigin.y)};
}

POINTS CPDShape::GetTargetContentOrigin(const PDAnimTarget* target) {
    // No target or index -1 means the parent's reference point, and -2 the shape's own centre. Any
    // other index gives the point 0, 0 here. GetTargetAnimatedOrigin makes the same choice with
    // the moved points, and an override of one needs the matching override of the other.
    if (!target || target->index == -1) {
        return m_parent ? m_parent->GetContentOrigin() : POINTS{};
    }
    return target->index == -2 ? GetCenter() : POINTS{};
}

POINTS CPDShape::GetTargetAnimatedOrigin(const PDAnimTarget* target) {
    if (!target || target->index == -1) {
        return m_parent ? m_parent->GetAnimatedOrigin() : POINTS{};
    }
    return target->index == -2 ? GetAnimatedCenter() : POINTS{};
}

void CPDShape::ApplyAnimatedPlacement(const PDAnimTarget* target) {
    SaveOriginalPlacement();
    double w = m_savedContentSize.x;
    double h = m_savedContentSize.y;
    // Both sizes are divisors below. They are also zero for a shape that never had a parent to
    // save from, so such a shape keeps its placement untouched, rotation included.
    if (w == 0 || h == 0) {
        return;
    }
    if (m_animatedContentSize.x == m_savedContentSize.x && m_animatedContentSize.y == m_savedContentSize.y) {
        // Without scaling the shape keeps its distance to the content origin in whole numbers,
        // free of rounding. Saved position 300, saved origin 200 and animated origin 250 give 350.
        m_position = {Add(m_animatedContentOrigin.x, m_savedPosition.x - m_savedContentOrigin.x),
                      Add(m_animatedContentOrigin.y, m_savedPosition.y - m_savedContentOrigin.y)};
        m_size = m_savedSize;
    } else {
        POINTS ref = GetTargetContentOrigin(target);
        double w2 = m_animatedContentSize.x;
        double h2 = m_animatedContentSize.y;
        double sox = m_savedContentOrigin.x;
        double soy = m_savedContentOrigin.y;
        // The distance to the content origin shrinks or grows with the size, and the middle term
        // shifts the result so that the reference point stays fixed. With origin 200, width 400
        // going to 200, reference 400 and position 300: 50 + 100 + 200 = 350, so the distance of
        // 100 to the reference has become 50.
        m_position = {RoundAway((m_savedPosition.x - sox) * w2 / w + (ref.x - sox) / w * (w - w2) + m_animatedContentOrigin.x),
                      RoundAway((m_savedPosition.y - soy) * h2 / h + (ref.y - soy) / h * (h - h2) + m_animatedContentOrigin.y)};
        m_size = {RoundAway(m_savedSize.x * w2 / w), RoundAway(m_savedSize.y * h2 / h)};
    }
    int delta = m_animatedRotationDelta - m_savedRotationDelta;
    // The shape's own turn is always updated. What follows only shifts the position, for a pivot
    // that is not the shape's centre.
    m_rotation = Add(m_savedRotation, delta);
    // Whole turns bring the centre back to where it was, so the position needs no change and picks
    // up no rounding error.
    if (delta % 3600 == 0) {
        return;
    }
    // The pivot is the animated one, so it travels with the content. The centre below must
    // likewise be taken after moving and scaling, or the turn would start from the old place.
    POINTS pivot = GetTargetAnimatedOrigin(target);
    POINTS c = {Add(m_position.x, m_size.x / 2), Add(m_position.y, m_size.y / 2)};
    if (pivot.x == c.x && pivot.y == c.y) {
        return;
    }
    POINTS turned = c;
    RotatePointAroundCenter(&turned, &pivot, delta * kPivotTenthDegree);
    // The position moves by as much as the centre did, while the box itself stays unturned because
    // m_rotation carries its angle. For a pivot at 0, 0, a centre at 100, 0 and a turn of 900, the
    // centre's x becomes 0 and the position shifts by -100 in x.
    m_position = {Add(m_position.x, turned.x - c.x), Add(m_position.y, turned.y - c.y)};
}

void CPDShape::GetAnimatedRect(PDAnimatedRect* out) {
    if (!out) {
        return;
    }
    SaveOriginalPlacement();
    POINTS centre = GetAnimatedCenter();
    // The offset is the movement of the centre alone, without the shift caused by scaling or a
    // pivot. Position 100, size 50 and a move of 10 give 135 - 25 - 100 = 10.
    out->offset = {ClampShort(centre.x - m_savedSize.x / 2.0 - m_savedPosition.x),
                   ClampShort(centre.y - m_savedSize.y / 2.0 - m_savedPosition.y)};
    // Measured from the live size, so it includes the rounding done when the placement was
    // applied. A saved size of zero counts as unscaled rather than dividing by zero.
    out->scaleX = m_savedSize.x ? static_cast<float>(m_size.x) / m_savedSize.x : 1.0f;
    out->scaleY = m_savedSize.y ? static_cast<float>(m_size.y) / m_savedSize.y : 1.0f;
    out->centre = centre;
    out->rotation = static_cast<float>(m_animatedRotationDelta - m_savedRotationDelta);
}

// ---- Effects and mask ----

void CPDShape::SetEffectFlag(BYTE bits, bool on) {
    m_effectFlags = on ? (m_effectFlags | bits) : (m_effectFlags & ~bits);
}

void CPDShape::SetEffectFactor(float factor) {
    m_effectFactor = factor;
    // The flag is set exactly while the factor differs from the neutral 1, so testing the flag is
    // enough to know whether the factor matters. SetEffectOffset does the same with a zero offset.
    SetEffectFlag(kPDEffectFactorSet, factor != 1.0f);
}

void CPDShape::SetEffectOffset(SHORT first, SHORT second) {
    m_effectOffset = {first, second};
    SetEffectFlag(kPDEffectOffsetSet, first != 0 || second != 0);
}

void CPDShape::CreateMask(HDC dc, int flag) {
    // An existing mask is kept as it is, even if the size has changed since. Call FreeMask first
    // to get a new one.
    if (m_mask.bits) {
        return;
    }
    RECT r;
    // The original rectangle is used, so the mask has the size of the shape before animation. With
    // a dc it is in device pixels, without one in logical units.
    GetOriginalRect(&r);
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    if (dc) {
        LPtoDP(dc, corners, 2);
    }
    // A mapping mode may flip an axis and put the second corner before the first, so the absolute
    // difference is taken, in 64 bits so that it cannot overflow.
    long long width = std::llabs(static_cast<long long>(corners[1].x) - corners[0].x);
    long long height = std::llabs(static_cast<long long>(corners[1].y) - corners[0].y);
    width = std::min(width, 0xFFFFLL);
    height = std::min(height, 0xFFFFLL);
    // One bit per pixel, each row padded to a multiple of 16 bits, plus two rows more than the
    // height. A mask of 100 by 50 takes 14 bytes a row and 52 rows, 728 bytes.
    size_t bytes = static_cast<size_t>((width + 15) / 16 * 2) * static_cast<size_t>(height + 2);
    if (bytes > kMaxMaskBytes) {
        return;
    }
    m_mask.bits = new (std::nothrow) BYTE[bytes]();
    if (!m_mask.bits) {
        return;
    }
    // Stored only once the zeroed block exists. After a failure or a size over the limit, bits
    // remains null and the dimensions unchanged.
    m_mask.width = static_cast<WORD>(width);
    m_mask.height = static_cast<WORD>(height);
    if (flag) {
        m_mask.flags |= 1;
    }
}

void CPDShape::FreeMask() {
    delete[] m_mask.bits;
    m_mask.bits = nullptr;
    m_mask.width = 0;
    m_mask.height = 0;
    // Only the bit that CreateMask sets is cleared; other flag bits outlive the mask.
    m_mask.flags &= ~1;
}

void CPDShape::SetMask(const PDShapeMask& mask) {
    // The shape takes over the bits and later frees them with delete[], so they must come from
    // new[]. Setting the block it already holds must not free it, which the comparison prevents.
    if (m_mask.bits != mask.bits) {
        delete[] m_mask.bits;
    }
    m_mask = mask;
}

PDShapeMask CPDShape::GetMask() {
    PDShapeMask mask = m_mask;
    // Ownership passes to the caller, who has to delete[] the bits or give them back through
    // SetMask. A second call returns an empty mask.
    m_mask = {};
    return mask;
}

// ---- Working copies ----

BYTE* CPDShape::GetWritableFill() {
    // Writable clones only what has been looked up already, so GetFill has to run first. The
    // returned record lies inside the working copy and must not be used after DiscardFillCopy.
    if (!GetFill()) {
        return nullptr;
    }
    CPDFillFormat* fill = m_fill.Writable();
    return fill ? fill->GetRecord() : nullptr;
}

CPDLineFormat* CPDShape::GetWritableLine() {
    return GetLine() ? m_line.Writable() : nullptr;
}

void CPDShape::DiscardFillCopy() {
    // A default made by MakeOwn has no original to fall back on. It passes HasCopy, so the test of
    // original is what keeps it from being deleted here and in the three functions below.
    if (m_fill.original && m_fill.HasCopy()) {
        m_fill.Drop();
    }
}

void CPDShape::DiscardLineCopy() {
    if (m_line.original && m_line.HasCopy()) {
        m_line.Drop();
    }
}

void CPDShape::DiscardShadowCopy() {
    if (m_shadow.original && m_shadow.HasCopy()) {
        m_shadow.Drop();
    }
}

void CPDShape::DiscardThreeDCopy() {
    if (m_threeD.original && m_threeD.HasCopy()) {
        m_threeD.Drop();
    }
}

void CPDShape::ScaleLine(float sx, float sy) {
    CPDLineFormat* line = GetLine();
    if (!line) {
        return;
    }
    // The stored width is the base when there is one, so repeated scaling does not build up.
    CPDLineFormat* source = m_line.original ? m_line.original : line;
    double product = static_cast<double>(sx) * sy;
    // The width follows the geometric mean of the two factors: 4 across and 1 down double it, so a
    // width of 20 becomes 40.
    double width = source->GetWidth() * std::sqrt(std::fabs(product));
    CPDLineFormat* copy = m_line.Writable();
    if (!copy) {
        return;
    }
    double rounded = product > 0 ? width + 0.5 : width - 0.5;
    long value = rounded > 0xFFFF ? 0xFFFF : (rounded > 0 ? static_cast<long>(rounded) : 0);
    // The width is limited to what a WORD holds, and a result of zero, as when one factor is 0, is
    // replaced by the default width.
    copy->SetWidth(static_cast<WORD>(value == 0 ? kDefaultLineWidth : value));
}

// ---- Colours ----

void CPDShape::SetPropertyColors(const PDRgb* colors, int count, int* index, DWORD selector) {
    if (!colors || count <= 0) {
        return;
    }
    int at = index ? *index : 0;
    // One colour per selected property that is there; none past the caller's list.
    auto next = [&](PDRgb* out) {
        int i = count < 2 ? 0 : at;
        // A single colour serves every selected property. With two or more, each property takes
        // the next one, starting at *index, and a property left without a colour is skipped.
        if (i < 0 || i >= count) {
            return false;
        }
        *out = colors[i];
        if (count >= 2) {
            ++at;
        }
        return true;
    };
    PDRgb color;
    // The order of the tests matters: next runs last, so a property that is not selected or not
    // there uses up no colour. The sequence of the blocks must match that in GetPropertyColors for
    // a list read there to fit here.
    if ((selector & kSelectFill) && GetFill() && next(&color)) {
        if (BYTE* r = GetWritableFill()) {
            // A fill of kind none is made solid only when forced; otherwise it stays invisible
            // although its colour bytes are written.
            if (((selector & kForceSolidFill) || r[0] != kPDFillNone) && r[0] != kPDFillSolid) {
                m_fill.savedKind = r[0];
                r[0] = kPDFillSolid;
                r[kPDFillSolidTransparency] = 0;
            }
            if (IsMarker(color)) {
                // Dropping the copy also undoes the change to solid above. It can delete the
                // record r points into, so r must not be touched afterwards.
                DiscardFillCopy();
            } else {
                PDPutRgb(r, kPDFillSolidColor, color);
            }
        }
    }
    if ((selector & kSelectLine) && GetLine() && next(&color)) {
        if (CPDLineFormat* line = GetWritableLine()) {
            BYTE* r = line->GetRecord();
            if (((selector & kForceSolidLine) || r[kPDLineKind] != 0) && r[kPDLineKind] != 1) {
                m_line.savedKind = r[kPDLineKind];
                r[kPDLineKind] = 1;
                r[kPDLineTransparency] = 0;
            }
            // As with the fill, the marker brings back the stored line, with its kind, width and
            // transparency, not only its colour.
            if (IsMarker(color)) {
                DiscardLineCopy();
            } else {
                PDPutRgb(r, kPDLineColor, color);
            }
        }
    }
    if ((selector & kSelectShadow) && GetShadow() && next(&color)) {
        if (CPDShadowFormat* shadow = m_shadow.Writable()) {
            PDPutRgb(shadow->GetRecord(), kPDShadowColor, color);
        }
    }
    if ((selector & kSelectThreeD) && GetThreeD() && next(&color)) {
        m_threeD.Writable();
    }
    for (bool fore : {true, false}) {
        if ((selector & (fore ? kSelectFillFore : kSelectFillBack)) && GetFill() && next(&color)) {
            BYTE* r = GetWritableFill();
            // The kind is left alone here. One without the requested colour is not changed, but
            // its entry in the list has been used up, which keeps later properties in step.
            int offset = r ? FillColorOffset(r, fore) : -1;
            if (offset >= 0) {
                PDPutRgb(r, offset, color);
            }
        }
    }
    for (bool fore : {true, false}) {
        if ((selector & (fore ? kSelectLineFore : kSelectLineBack)) && GetLine() && next(&color)) {
            CPDLineFormat* line = GetWritableLine();
            int offset = line ? LineColorOffset(line->GetRecord(), fore) : -1;
            if (offset >= 0) {
                PDPutRgb(line->GetRecord(), offset, color);
            }
        }
    }
    if (index) {
        *index = at;
    }
}

PDRgb* CPDShape::GetPropertyColors(int* count, DWORD selector) {
    // Eight is the number of entries the blocks below can add: four whole properties, two fill
    // colours and two line colours. A new selector needs a larger array.
    PDRgb found[8];
    int n = 0;
    if ((selector & kSelectFill) && GetFill()) {
        const BYTE* r = GetFill()->GetRecord();
        // A fill that is not solid has no single colour and is reported as the marker. Handing
        // that back to SetPropertyColors drops the working copy, so the stored pattern or gradient
        // returns.
        found[n++] = r[0] == kPDFillSolid ? PDRgbAt(r, kPDFillSolidColor) : Marker();
    }
    if ((selector & kSelectLine) && GetLine()) {
        const BYTE* r = GetLine()->GetRecord();
        found[n++] = r[kPDLineKind] == 1 ? PDRgbAt(r, kPDLineColor) : Marker();
    }
    if ((selector & kSelectShadow) && GetShadow()) {
        found[n++] = PDRgbAt(GetShadow()->GetRecord(), kPDShadowColor);
    }
    if ((selector & kSelectThreeD) && GetThreeD()) {
        // An entry that holds the place of the 3-D effect, for which SetPropertyColors also takes
        // one colour from the list.
        found[n++] = Marker();
    }
    for (bool fore : {true, false}) {
        if ((selector & (fore ? kSelectFillFore : kSelectFillBack)) && GetFill()) {
            const BYTE* r = GetFill()->GetRecord();
            int offset = FillColorOffset(r, fore);
            found[n++] = offset >= 0 ? PDRgbAt(r, offset) : Marker();
        }
    }
    for (bool fore : {true, false}) {
        if ((selector & (fore ? kSelectLineFore : kSelectLineBack)) && GetLine()) {
            const BYTE* r = GetLine()->GetRecord();
            int offset = LineColorOffset(r, fore);
            found[n++] = offset >= 0 ? PDRgbAt(r, offset) : Marker();
        }
    }
    if (count) {
        *count = 0;
    }
    if (n == 0) {
        return nullptr;
    }
    // The count was set to zero beforehand, so a failed allocation returns null together with 0.
    auto* out = new (std::nothrow) PDRgb[n];
    if (out) {
        std::copy(found, found + n, out);
        if (count) {
            *count = n;
        }
    }
    return out;
}

void CPDShape::SetTransparency(BYTE percent, DWORD selector) {
    if (selector & 1) {
        if (BYTE* r = GetWritableFill()) {
            // The transparency byte written next belongs to the solid kind, so any other kind is
            // replaced in the working copy. DiscardFillCopy brings the stored one back.
            r[0] = kPDFillSolid;
            r[kPDFillSolidTransparency] = percent;
        }
    }
    if (selector & 2) {
        if (CPDLineFormat* line = GetWritableLine()) {
            line->GetRecord()[kPDLineKind] = 1;
            line->GetRecord()[kPDLineTransparency] = percent;
        }
    }
}

BYTE CPDShape::GetTransparency(DWORD selector) {
    // One value is returned even if both bits are set, and the fill goes before the line.
    if ((selector & 1) && GetFill()) {
        return GetFill()->GetRecord()[kPDFillSolidTransparency];
    }
    if ((selector & 2) && GetLine()) {
        return GetLine()->GetRecord()[kPDLineTransparency];
    }
    return kInvisible;
}

void CPDShape::SetShadowValues(const BYTE* source, DWORD selector) {
    if (!source || !GetShadow()) {
        return;
    }
    CPDShadowFormat* shadow = m_shadow.Writable();
    if (!shadow) {
        return;
    }
    BYTE* r = shadow->GetRecord();
    // These bits pick single fields of the shadow record and are unrelated to the selector bits of
    // SetPropertyColors. The source must have the same layout as the record GetShadowRecord fills.
    if (selector & 0x01) r[kPDShadowType] = source[kPDShadowType];
    if (selector & 0x02) std::memcpy(r + kPDShadowColor, source + kPDShadowColor, 3);
    if (selector & 0x04) std::memcpy(r + kPDShadowOffsetX, source + kPDShadowOffsetX, 2);
    if (selector & 0x08) std::memcpy(r + kPDShadowOffsetY, source + kPDShadowOffsetY, 2);
    if (selector & 0x10) r[kPDShadowTransparency] = source[kPDShadowTransparency];
}

void CPDShape::GetShadowRecord(BYTE* out) {
    if (!out) {
        return;
    }
    CPDShadowFormat* shadow = GetShadow();
    if (shadow) {
        // The caller's buffer must hold kPDShadowRecordSize bytes. It is filled in either case,
        // with zeros when the shape has no shadow.
        std::memcpy(out, shadow->GetRecord(), kPDShadowRecordSize);
    } else {
        std::memset(out, 0, kPDShadowRecordSize);
    }
}

void CPDShape::ShowGrayed(bool restore) {
    GrayLine(restore);
    GrayFill(restore);
    if (m_kind == kPDShapeKindPicture) {
        // The kind is a plain byte that SetKind can change, so the cast checks that the object
        // really is a picture.
        if (auto* picture = dynamic_cast<CPDPictureShape*>(this)) {
            picture->SetPictureAttribute(restore ? 0 : 2, 8);
        }
    }
}

void CPDShape::GrayLine(bool restore) {
    if (restore) {
        // Restoring drops the whole working copy, so other animated changes to the line, such as
        // its width or colour, go with the gray.
        DiscardLineCopy();
        return;
    }
    CPDLineFormat* line = GetWritableLine();
    if (!line) {
        return;
    }
    BYTE* r = line->GetRecord();
    if (r[kPDLineKind] == 1) {
        Gray(r, kPDLineColor);
    } else if (r[kPDLineKind] == 2) {
        Gray(r, 7);
        Gray(r, 10);
    }
}

void CPDShape::GrayFill(bool restore) {
    if (restore) {
        DiscardFillCopy();
        return;
    }
    BYTE* r = GetWritableFill();
    if (!r) {
        return;
    }
    // Fills other than solid and plain pattern keep their colours.
    if (r[0] == kPDFillSolid) {
        Gray(r, kPDFillSolidColor);
    } else if (r[0] == kPDFillPattern) {
        Gray(r, 5);
        Gray(r, 8);
    }
}

// ---- Property visibility ----

bool CPDShape::HasProperty(int type) {
    switch (type) {
    // A kind byte of 0 means not shown, so a property hidden by HideProperty counts as absent here
    // although its object still exists.
    case kPDPropertyFill: return GetFill() && GetFill()->GetRecord()[0] != 0;
    case kPDPropertyLine: return GetLine() && GetLine()->GetRecord()[0] != 0;
    case kPDPropertyShadow: return GetShadow() && GetShadow()->GetRecord()[0] != 0;
    case kPDPropertyThreeD: return GetThreeD() && GetThreeD()->GetRecord()[0] != 0;
    default: return false;
    }
}

namespace {
template <typename T>
BYTE* WritableRecord(PDShapeProperty<T>& property) {
    T* copy = property.Writable();
    return copy ? copy->GetRecord() : nullptr;
}
}  // namespace

void CPDShape::HideProperty(int type) {
    BYTE* r = nullptr;
    BYTE* saved = nullptr;
    switch (type) {
    case kPDPropertyFill: r = GetFill() ? WritableRecord(m_fill) : nullptr; saved = &m_fill.savedKind; break;
    case kPDPropertyLine: r = GetLine() ? WritableRecord(m_line) : nullptr; saved = &m_line.savedKind; break;
    case kPDPropertyShadow: r = GetShadow() ? WritableRecord(m_shadow) : nullptr; saved = &m_shadow.savedKind; break;
    case kPDPropertyThreeD: r = GetThreeD() ? WritableRecord(m_threeD) : nullptr; saved = &m_threeD.savedKind; break;
    default: return;
    }
    if (r) {
        *saved = r[0];
        // Hiding clears the kind in the working copy only, so discarding the copy shows the
        // property again. ShowProperty otherwise puts the saved kind back.
        r[0] = 0;
    }
}

void CPDShape::ShowProperty(int type) {
    auto show = [](auto& property, bool present, auto makeDefault) {
        if (!present) {
            makeDefault();
        }
        // Hiding writes to a copy, so without one there is nothing to undo. A kind other than 0 is
        // already showing and is left as it is, which covers a default that was just made.
        if (property.HasCopy() && property.current->GetRecord()[0] == 0) {
            property.current->GetRecord()[0] = property.savedKind;
        }
    };
    switch (type) {
    // The lookup is done while the arguments are evaluated, before show reads m_fill. The default
    // is passed as a function so that it is made only for a missing property.
    case kPDPropertyFill: show(m_fill, GetFill() != nullptr, [this] { MakeDefaultFill(); }); break;
    case kPDPropertyLine: show(m_line, GetLine() != nullptr, [this] { MakeDefaultLine(); }); break;
    case kPDPropertyShadow: show(m_shadow, GetShadow() != nullptr, [this] { MakeDefaultShadow(); }); break;
    case kPDPropertyThreeD: show(m_threeD, GetThreeD() != nullptr, [this] { MakeDefaultThreeD(); }); break;
    default: break;
    }
}

void CPDShape::SetPropertyVisible(int type, bool show, const PDAnimTarget*) {
    if (show) {
        ShowProperty(type);
    } else {
        HideProperty(type);
    }
}

namespace {
// A property object of the shape's own, bound to its document; false when it cannot be made.
template <typename T, typename FillFn>
bool MakeOwn(PDShapeProperty<T>& property, DWORD& key, IPDRecordDocument* doc, FillFn fill) {
    // An existing object is never replaced, and a second call does nothing, so the kept key cannot
    // be overwritten by kPDShapeOwnKey for the same property.
    if (property.current || property.defaultMade) {
        return false;
    }
    T* made = new (std::nothrow) T();
    if (!made) {
        return false;
    }
    made->SetDocument(doc);
    made->AttachDocument(doc);
    fill(made->GetRecord());
    property.current = made;
    // With no original the object counts as a working copy: Writable returns it directly and the
    // Discard functions leave it alone.
    property.original = nullptr;
    property.defaultMade = true;
    // The real key must be saved before it is overwritten. The new value differs from
    // kPDShapeNoKey, so HasFill and HasLine report the property as present.
    property.keptKey = key;
    key = kPDShapeOwnKey;
    return true;
}
}  // namespace

void CPDShape::MakeDefaultFill() {
    // The result is not needed; the lookup fills m_fill.current, by which MakeOwn recognises a
    // fill that is already there.
    GetFill();
    MakeOwn(m_fill, m_fillKey, m_document, [](BYTE* r) {
        r[0] = kPDFillSolid;
        PDPutRgb(r, kPDFillSolidColor, kDefaultFillColor);
        // The default starts out fully transparent, so showing a missing fill changes nothing
        // visible until SetTransparency lowers the value. Line and shadow defaults do the same.
        r[kPDFillSolidTransparency] = kInvisible;
    });
}

void CPDShape::MakeDefaultLine() {
    GetLine();
    MakeOwn(m_line, m_lineKey, m_document, [](BYTE* r) {
        r[kPDLineKind] = 1;
        r[kPDLineDashStyle] = 1;
        r[kPDLineStyle] = 1;
        PDSetU16(r, kPDLineWidth, kDefaultLineWidth);
        PDPutRgb(r, kPDLineColor, {0, 0, 0});
        r[kPDLineTransparency] = kInvisible;
    });
}

void CPDShape::MakeDefaultShadow() {
    GetShadow();
    // The shadow and 3-D effects share m_effectKey. The effect bits in m_flags are not set for a
    // default; HasShadow and HasThreeD recognise it by defaultMade.
    MakeOwn(m_shadow, m_effectKey, m_document, [](BYTE* r) {
        r[kPDShadowType] = 1;
        r[kPDShadowTransparency] = kInvisible;
        PDPutRgb(r, kPDShadowColor, kDefaultShadowColor);
    });
}

void CPDShape::MakeDefaultThreeD() {
    GetThreeD();
    MakeOwn(m_threeD, m_effectKey, m_document, [](BYTE* r) {
        r[0] = 1;
        const BYTE settings[5] = {1, 2, 1, 1, 1};
        // The settings fill bytes 12 to 16 and the colour 17 to 19, directly before the byte
        // cleared last.
        std::memcpy(r + 12, settings, sizeof(settings));
        PDPutRgb(r, 17, kDefaultFillColor);
        r[20] = 0;
    });
}
