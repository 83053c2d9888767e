// The two faces a list bullet shows the animation engine.
#include "text_anim_item.h"

#include <new>

#include "anim_geometry.h"
#include "record_object.h"
#include "shape_drawing.h"
#include "shape_kinds.h"
#include "text_frame.h"
#include "text_object.h"

namespace {

// Presents a text bullet and a picture bullet to the animation engine through the same set of
// calls. One adapter forwards to a text object, the other to a shape, converting points, sizes and
// colours where the two sides differ. The main difference is in movement: the text is refitted to
// its owner from the target, while the shape takes the offsets, factors and angles it is given.
// PrepareAnimation comes first, since it lays out the text or saves the shape's placement, and
// EndAnimation puts the saved state back.
POINT Widen(POINTS p) {
    return POINT{p.x, p.y};
}

// Packs x into the low word and y into the high word. Going through WORD keeps a negative x from
// spilling into y: -3 becomes 0xFFFD in the low half alone.
DWORD PackTextAnimItem(POINTS p) {
    return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

// Red goes into the lowest byte and blue into the third, so {0, 0, 200} becomes 0xC80000.
DWORD ToDword(const PDRgb& c) {
    return static_cast<DWORD>(c.red) | (static_cast<DWORD>(c.green) << 8) | (static_cast<DWORD>(c.blue) << 16);
}

// A new one-entry colour array.
PDRgb* OneColor(DWORD color, int* count) {
    // The caller owns the array and frees it with delete[]. If the allocation fails the result is
    // null and the count is 0.
    auto* out = new (std::nothrow) PDRgb[1];
    if (count) {
        *count = out ? 1 : 0;
    }
    if (out) {
        // The reverse of ToDword; the top byte of the colour is dropped.
        out[0] = PDRgb{static_cast<BYTE>(color), static_cast<BYTE>(color >> 8), static_cast<BYTE>(color >> 16)};
    }
    return out;
}

}  // namespace

// The text bullet.

void CPDTextObjectAdapter::SaveOriginalPosition() { m_text->SaveOriginalPosition(); }
void CPDTextObjectAdapter::RestoreOriginalPosition() { m_text->RestoreOriginalPosition(); }
void CPDTextObjectAdapter::ScaleAbout(int dx, int dy, float sx, float sy, const POINTS* origin) {
    m_text->ScaleAbout(dx, dy, sx, sy, origin);
}
void CPDTextObjectAdapter::SetScale(float sx, float sy) { m_text->SetScale(sx, sy); }
void CPDTextObjectAdapter::GetBounds(RECT* out) { m_text->GetTextBounds(out); }
void CPDTextObjectAdapter::SetColorOverride(DWORD color) { m_text->SetColorOverride(color); }
void CPDTextObjectAdapter::ClearColorOverride() { m_text->ClearColorOverride(); }
void CPDTextObjectAdapter::HideByEffect() { m_text->HideByEffect(); }
void CPDTextObjectAdapter::ShowByEffect() { m_text->ShowByEffect(); }
bool CPDTextObjectAdapter::HasColorOverride() { return m_text->HasColorOverride(); }
bool CPDTextObjectAdapter::IsHiddenByEffect() { return m_text->IsHiddenByEffect(); }
void CPDTextObjectAdapter::SetScaleExact(double sx, double sy) { m_text->SetScaleExact(sx, sy); }
// Works from the angle and centre passed in and does not consult the text, unlike the picture
// bullet, which ignores both and asks its shape.
void CPDTextObjectAdapter::InflateForRotation(RECT* rect, int angle, POINT centre) {
    PDRotateRectBounds(rect, angle, centre);
}
void CPDTextObjectAdapter::InflateForShadow(RECT* rect) { m_text->InflateForShadow(rect); }
void CPDTextObjectAdapter::InflateForScale(RECT* rect) { m_text->InflateForScale(rect); }
// The three rectangle calls below each use a different measure of the text, so they are not
// interchangeable. None of them needs the page.
void CPDTextObjectAdapter::GetCurrentBounds(RECT* out, IPDObjectPage*) { m_text->GetFrameBoundsAlt(out); }
void CPDTextObjectAdapter::GetOriginalBounds(RECT* out, IPDObjectPage*) { m_text->GetTextAreaBounds(out); }
void CPDTextObjectAdapter::GetBoundsAtBaseAngle(RECT* out, IPDObjectPage*) { m_text->GetFrameBounds(out); }
void CPDTextObjectAdapter::DrawCurrent(HDC* dc, IPDObjectPage* page) { m_text->DrawCurrent(dc, page); }
void CPDTextObjectAdapter::DrawContent(HDC* dc, bool whole, IPDObjectPage* page) { m_text->DrawContent(dc, whole, page); }
void CPDTextObjectAdapter::DrawAnimated(HDC* dc, IPDObjectPage* page) { m_text->DrawAnimated(dc, page); }
// The layout has to exist before the engine asks for positions and sizes; keepColor is passed on
// to it.
void CPDTextObjectAdapter::PrepareAnimation(IPDObjectPage* page, bool keepColor) { m_text->EnsureLayout(page, keepColor); }
void CPDTextObjectAdapter::EndAnimation() { m_text->RestoreSavedState(); }
// Writes the text's flag directly, and only as 0 or 1.
void CPDTextObjectAdapter::SetVisible(bool visible) { m_text->m_visible = visible ? 1 : 0; }
bool CPDTextObjectAdapter::IsVisible() { return m_text->m_visible != 0; }
// The offsets are unused: the text takes its new place from its owner and the target, so moving it
// means refitting it.
void CPDTextObjectAdapter::MoveBy(int, int, const PDAnimTarget* target) { m_text->FitToOwner(target); }
POINT CPDTextObjectAdapter::GetOriginalPosition() { return m_text->GetLayoutOrigin(); }
// The answer comes from the text's owner, so the target plays no part; the other content origin,
// size and rotation calls do the same.
POINTS CPDTextObjectAdapter::GetOriginalContentOrigin(const PDAnimTarget*) {
    return m_text->GetOwnerOriginalPosition();
}
POINTS CPDTextObjectAdapter::GetAnimatedContentOrigin(const PDAnimTarget*) { return m_text->GetOwnerPosition(); }
// Scaling ends in the same refit as moving, and the factors are not used.
void CPDTextObjectAdapter::ScaleBy(float, float, const PDAnimTarget* target) { m_text->FitToOwner(target); }
DWORD CPDTextObjectAdapter::GetOriginalSize(IPDObjectPage* page) { return m_text->GetExtent(page); }
POINTS CPDTextObjectAdapter::GetOriginalContentSize(const PDAnimTarget*) { return m_text->GetOwnerOriginalSize(); }
POINTS CPDTextObjectAdapter::GetAnimatedContentSize(const PDAnimTarget*) { return m_text->GetOwnerSize(); }
// Rotation goes through a different fit from moving and scaling, again without using the amount
// passed in.
void CPDTextObjectAdapter::RotateBy(int, const PDAnimTarget* target) { m_text->FitToOwnerAlt(target); }
SHORT CPDTextObjectAdapter::GetOriginalRotation(IPDObjectPage*) { return m_text->GetBaseAngle(); }
SHORT CPDTextObjectAdapter::GetOriginalRotationDelta(const PDAnimTarget*) { return m_text->GetOwnerOriginalAngle(); }
SHORT CPDTextObjectAdapter::GetAnimatedRotationDelta(const PDAnimTarget*) { return m_text->GetOwnerAngle(); }
SHORT CPDTextObjectAdapter::GetCurrentRotation(IPDObjectPage*) { return m_text->GetCurrentAngle(); }
POINT CPDTextObjectAdapter::GetCenter() { return m_text->GetCenter(); }
POINT CPDTextObjectAdapter::GetRotationCenter() { return m_text->GetRotationCentre(); }
POINT CPDTextObjectAdapter::GetCurrentRotationCenter() { return m_text->GetCurrentCentre(); }
POINTS CPDTextObjectAdapter::GetTargetOrigin(const PDAnimTarget* target) { return m_text->GetTargetOrigin(target); }
POINTS CPDTextObjectAdapter::GetTargetAnimatedOrigin(const PDAnimTarget* target) {
    return m_text->GetTargetAnimatedOrigin(target);
}
void CPDTextObjectAdapter::RotatePoint32(POINT* point, const PDAnimTarget*) { m_text->RotatePoint32(point); }
void CPDTextObjectAdapter::RotatePoint(POINTS* point, const PDAnimTarget*) { m_text->RotatePoint(point); }
void CPDTextObjectAdapter::FitFrame(const PDAnimTarget* target) { m_text->FitFrameToOwner(target); }
void CPDTextObjectAdapter::FitFrameScaled(const PDAnimTarget* target) { m_text->FitFrameToOwnerScaled(target); }

// Applies one colour of a list and steps the caller's position on, so repeated calls walk through
// the list. The selector is not used, as the text takes a single colour.
void CPDTextObjectAdapter::SetColors(const PDRgb* colors, int count, int* index, DWORD) {
    int at = index ? *index : 0;
    // A missing list or a position outside it changes neither the text nor the position. Once the
    // last colour has been used the position equals count, and further calls stop here.
    if (!colors || at < 0 || at >= count) {
        return;
    }
    m_text->SetColor(ToDword(colors[at]));
    // With three colours and position 1, colour 1 is set and the position becomes 2. A list of one
    // never advances, so its colour can be applied again and again.
    if (index && count > 1) {
        ++*index;
    }
}

// The text has one colour whatever the selector, and the default goes unused. The caller frees the
// array.
PDRgb* CPDTextObjectAdapter::GetColors(int* count, DWORD, DWORD) { return OneColor(m_text->GetColor(), count); }
// True brings the text's colour back and false shows it in grey.
void CPDTextObjectAdapter::SetGrayed(bool restore) { m_text->SetTextColorFrom(restore); }
// Depends on the colour alone, not on this bullet's text.
DWORD CPDTextObjectAdapter::GetGrayColor(DWORD color) { return CPDTextObject::GetGrayColor(color); }
// The factors are dropped here too; the target supplies the scale.
void CPDTextObjectAdapter::ScaleTo(float, float, const PDAnimTarget* target) { m_text->ScaleTo(target); }
void CPDTextObjectAdapter::SetFontHeight(SHORT height) { m_text->SetFontHeight(height); }
DWORD CPDTextObjectAdapter::GetSize() { return m_text->GetFrameSize(); }
void CPDTextObjectAdapter::SetFrameItem(CPDTextFrameItem* item) { m_text->SetFrameItem(item); }
void CPDTextObjectAdapter::SetFrame(CPDTextFrame* frame) { m_text->SetFrame(frame); }

// The picture bullet.

void CPDTextFrameAdapter::GetBounds(RECT* out) {
    // A null rectangle is ignored. Otherwise it is zeroed first, so the caller gets a defined
    // value whatever the shape adds.
    if (out) {
        *out = RECT{};
        m_shape->GetBoundRect(out);
    }
}
// Only the low 24 bits reach the shape, whereas the text bullet passes the value on whole.
void CPDTextFrameAdapter::SetColorOverride(DWORD color) { m_shape->SetColorOverride(color & 0xFFFFFF); }
void CPDTextFrameAdapter::ClearColorOverride() { m_shape->ClearColorOverride(); }
void CPDTextFrameAdapter::HideByEffect() { m_shape->HideByEffect(); }
void CPDTextFrameAdapter::ShowByEffect() { m_shape->ShowByEffect(); }
bool CPDTextFrameAdapter::HasColorOverride() { return m_shape->HasColorOverride(); }
bool CPDTextFrameAdapter::IsHiddenByEffect() { return m_shape->IsHiddenByEffect(); }
// The angle and centre are ignored because the shape is left to work from its own rotation.
void CPDTextFrameAdapter::InflateForRotation(RECT* rect, int, POINT) { m_shape->InflateForRotation(rect); }
void CPDTextFrameAdapter::InflateForShadow(RECT* rect) { m_shape->InflateForShadow(rect); }
void CPDTextFrameAdapter::InflateForScale(RECT* rect) { InflateRect90(rect); }
void CPDTextFrameAdapter::GetCurrentBounds(RECT* out, IPDObjectPage*) { m_shape->GetRect(out, 1); }
void CPDTextFrameAdapter::GetOriginalBounds(RECT* out, IPDObjectPage*) { m_shape->GetOriginalRect(out); }
void CPDTextFrameAdapter::GetBoundsAtBaseAngle(RECT* out, IPDObjectPage*) { m_shape->GetRectAtSavedRotation(out); }
// The one page serves as both page arguments of the shape's drawing call.
void CPDTextFrameAdapter::DrawContent(HDC* dc, bool whole, IPDObjectPage* page) {
    PDShapeDrawAnimated(*m_shape, dc, 0, whole, page, page);
}
// The placement saved here is what the saved position, size and rotation calls below report, so it
// must be taken before the shape is animated.
void CPDTextFrameAdapter::PrepareAnimation(IPDObjectPage*, bool) { m_shape->SaveOriginalPlacement(); }
void CPDTextFrameAdapter::EndAnimation() { m_shape->RestoreOriginalPlacement(); }
void CPDTextFrameAdapter::SetVisible(bool visible) { m_shape->SetVisible(visible); }
bool CPDTextFrameAdapter::IsVisible() { return m_shape->IsVisible(); }
// Unlike the text bullet, the shape needs the offsets themselves as well as the target.
void CPDTextFrameAdapter::MoveBy(int dx, int dy, const PDAnimTarget* target) { m_shape->MoveBy(dx, dy, target); }
// The shape keeps 16-bit coordinates; widening them preserves the sign.
POINT CPDTextFrameAdapter::GetOriginalPosition() { return Widen(m_shape->GetSavedPosition()); }
POINTS CPDTextFrameAdapter::GetOriginalContentOrigin(const PDAnimTarget*) { return m_shape->GetSavedContentOrigin(); }
POINTS CPDTextFrameAdapter::GetAnimatedContentOrigin(const PDAnimTarget*) {
    return m_shape->GetAnimatedContentOrigin();
}
void CPDTextFrameAdapter::ScaleBy(float sx, float sy, const PDAnimTarget* target) { m_shape->ScaleBy(sx, sy, target); }
DWORD CPDTextFrameAdapter::GetOriginalSize(IPDObjectPage*) { return PackTextAnimItem(m_shape->GetSavedSize()); }
POINTS CPDTextFrameAdapter::GetOriginalContentSize(const PDAnimTarget*) { return m_shape->GetSavedContentSize(); }
POINTS CPDTextFrameAdapter::GetAnimatedContentSize(const PDAnimTarget*) { return m_shape->GetAnimatedContentSize(); }
void CPDTextFrameAdapter::RotateBy(int angle, const PDAnimTarget* target) { m_shape->RotateBy(angle, target); }
SHORT CPDTextFrameAdapter::GetOriginalRotation(IPDObjectPage*) { return m_shape->GetSavedRotation(); }
SHORT CPDTextFrameAdapter::GetOriginalRotationDelta(const PDAnimTarget*) { return m_shape->GetSavedRotationDelta(); }
SHORT CPDTextFrameAdapter::GetAnimatedRotationDelta(const PDAnimTarget*) {
    return m_shape->GetAnimatedRotationDelta();
}
// A shape's origin for a target is its centre, whichever target is asked about.
POINTS CPDTextFrameAdapter::GetTargetOrigin(const PDAnimTarget*) { return m_shape->GetCenter(); }
POINTS CPDTextFrameAdapter::GetTargetAnimatedOrigin(const PDAnimTarget* target) {
    return m_shape->GetTargetAnimatedOrigin(target);
}
// The caller's point is left as it was: the shape's whole placement is applied instead. The next
// three calls do the same, so for a picture they are equivalent.
void CPDTextFrameAdapter::RotatePoint32(POINT*, const PDAnimTarget* target) { m_shape->ApplyAnimatedPlacement(target); }
void CPDTextFrameAdapter::RotatePoint(POINTS*, const PDAnimTarget* target) { m_shape->ApplyAnimatedPlacement(target); }
void CPDTextFrameAdapter::FitFrame(const PDAnimTarget* target) { m_shape->ApplyAnimatedPlacement(target); }
void CPDTextFrameAdapter::FitFrameScaled(const PDAnimTarget* target) { m_shape->ApplyAnimatedPlacement(target); }
void CPDTextFrameAdapter::SetColors(const PDRgb* colors, int count, int* index, DWORD selector) {
    m_shape->SetPropertyColors(colors, count, index, selector);
}

// Returns the shape's own colours for the selector, or one entry with the default colour when it
// has none. Either way the caller owns the array.
PDRgb* CPDTextFrameAdapter::GetColors(int* count, DWORD selector, DWORD defaultColor) {
    // Starts at 0 so that a shape that leaves the count alone is treated as having no colours.
    int held = 0;
    PDRgb* colors = m_shape->GetPropertyColors(&held, selector);
    if (colors && held > 0) {
        if (count) {
            *count = held;
        }
        return colors;
    }
    // An array that came back with no entries is freed before the fallback replaces it; deleting
    // null does nothing.
    delete[] colors;
    return OneColor(defaultColor, count);
}

// Greying a picture bullet is the shape's own.
void CPDTextFrameAdapter::SetGrayed(bool restore) { m_shape->ShowGrayed(restore); }

// Scales from the saved size and not the current one, so repeated calls do not compound: a saved
// width of 200 at 1.5 gives 300 every time.
void CPDTextFrameAdapter::ScaleTo(float sx, float sy, const PDAnimTarget*) {
    POINTS saved = m_shape->GetSavedSize();
    // The conversion cuts towards zero: 33 at 0.5 is 16.5 and becomes 16.
    auto w = static_cast<LONG>(saved.x * static_cast<double>(sx));
    auto h = static_cast<LONG>(saved.y * static_cast<double>(sy));
    // Width goes in the low word and height in the high word, each keeping only its low 16 bits.
    m_shape->SetSize(MAKELONG(static_cast<WORD>(w), static_cast<WORD>(h)));
}

DWORD CPDTextFrameAdapter::GetSize() { return PackTextAnimItem(*m_shape->GetSize()); }

void CPDTextFrameAdapter::SetFrameItem(CPDTextFrameItem* item) {
    // Only a picture shape can hold a link to its frame item; for another kind of shape the cast
    // gives null and the call does nothing.
    if (auto* picture = dynamic_cast<CPDPictureShape*>(m_shape)) {
        picture->SetTextFrameItem(item);
    }
}

void CPDTextFrameAdapter::SetFrame(CPDTextFrame* frame) {
    // The same rule as for the item: a shape that is not a picture is left untouched.
    if (auto* picture = dynamic_cast<CPDPictureShape*>(m_shape)) {
        picture->SetTextFrame(frame);
    }
}
