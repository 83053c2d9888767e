// The composite drawn in its animated state: plain, or wrapped in the 1-bit mask, opacity
// and skew layers that its target's effect flags ask for; everything of it that no running
// target animates; and the bounds that animation redraws.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "anim_geometry.h"
#include "anim_mask.h"
#include "composite_object.h"
#include "gdi_helpers.h"
#include "image_rotate.h"
#include "shape.h"
#include "shape_drawing.h"
#include "text_body.h"

namespace {

// Angles are held in tenths of a degree, so 3600 is 360 degrees; they are multiplied by 0.1 where
// a helper takes degrees.
constexpr int kDrawFullTurn = 3600;
// Below a tenth of this the mask is not turned.
constexpr int kDrawMaskTurnTenths = 10;
// In device pixels per axis: a mask 100 wide is used as it stands on a target 102 wide, but is
// stretched for one of 103.
constexpr int kDrawMaskSlack = 2;
constexpr int kDrawPlainMode = 1;

// The pixels under a device rectangle before the target is drawn, selected into their own
// memory DC; empty when the capture failed.
class DrawSavedPixels {
public:
    // m_old is set only when both the copy and the selection worked, and Dc() goes by it, so a
    // half-made capture is never handed out.
    DrawSavedPixels(HDC* dc, const RECT& device) {
        if (GdiCopyRectToMemDC(&m_dc, &m_bitmap, dc, &device)) {
            m_old = SelectObject(m_dc, m_bitmap);
        }
    }
    // The bitmap is deselected first because GDI will not delete one that is still selected into a
    // DC. Handles left by a failed capture are released here too.
    ~DrawSavedPixels() {
        if (m_dc) {
            if (m_old) {
                SelectObject(m_dc, m_old);
            }
            DeleteDC(m_dc);
        }
        if (m_bitmap) {
            DeleteObject(m_bitmap);
        }
    }
    // Each instance owns its DC and bitmap; a copy would delete them a second time.
    DrawSavedPixels(const DrawSavedPixels&) = delete;
    DrawSavedPixels& operator=(const DrawSavedPixels&) = delete;
    // The pointer is to a member, so it is good only while this object lives. Null tells the
    // caller to skip putting pixels back.
    HDC* Dc() { return m_old ? &m_dc : nullptr; }

private:
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};

// Maps two opposite corners and sorts them, since a mapping mode with a flipped axis would
// otherwise give a rectangle with left past right or top past bottom.
RECT DrawToDevice(HDC* dc, const RECT& logical) {
    POINT p[2] = {{logical.left, logical.top}, {logical.right, logical.bottom}};
    GdiLPtoDPRect(dc, p);
    return {std::min(p[0].x, p[1].x), std::min(p[0].y, p[1].y), std::max(p[0].x, p[1].x), std::max(p[0].y, p[1].y)};
}

// A rectangle with no width or no height counts as empty, and so does one whose edges are
// reversed.
bool DrawEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

RECT DrawOrdered(const RECT& r) {
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

// The shape's rectangle of position and size, as placed now or as saved.
RECT DrawPlacedRect(CPDShape& shape) {
    const POINTS at = *shape.GetPosition();
    const POINTS size = *shape.GetSize();
    return {at.x, at.y, at.x + size.x, at.y + size.y};
}

RECT DrawSavedRect(CPDShape& shape) {
    const POINTS at = shape.GetSavedPosition();
    const POINTS size = shape.GetSavedSize();
    return {at.x, at.y, at.x + size.x, at.y + size.y};
}

// Null for a missing entry and for a child that is not a shape; the loops below skip both.
CPDShape* DrawShapeAt(CPDCompositeObject& composite, int index) {
    const CPDCompositeChild* entry = composite.GetChildAt(static_cast<WORD>(index));
    return entry ? dynamic_cast<CPDShape*>(entry->object) : nullptr;
}

// Takes a null shape, so the result of DrawShapeAt can be passed straight in.
CPDTextBody* DrawBodyOf(CPDShape* shape) { return shape && shape->HasText() ? shape->GetTextBody() : nullptr; }

void DrawShape(CPDShape& shape, HDC* dc, int mode) {
    PDShapeDrawAnimated(shape, dc, mode, mode == kDrawPlainMode, nullptr, nullptr);
}

// Both 0 and 3600 count as upright, while 900, a quarter turn, does not.
bool DrawTurned(SHORT rotation) { return static_cast<WORD>(rotation) % kDrawFullTurn != 0; }

}  // namespace

// Picks the outermost layer the target asks for; each layer then tests for the next one itself. A
// target that is skewed, faded and masked runs DrawSkewed, DrawWithOpacity, DrawMasked and
// DrawPlain in that order, so the tests must stay in this sequence or a layer is lost.
void CPDCompositeObject::DrawAnimated(HDC* dc, bool plain, int mode, const CPDAnimTarget* target,
                                      IPDRecordDocument* doc) {
    if (m_placement.width == 0 || m_placement.height == 0) {
        return;
    }
    SaveOriginalPlacement();
    // A plain request overrides the caller's mode and drops the target, so no effect layer can
    // apply.
    if (plain) {
        DrawPlain(dc, kDrawPlainMode, nullptr, doc);
        return;
    }
    // The layers draw their content in mode 0 and without a document, so any other mode has to go
    // straight to DrawPlain to be honoured.
    if (mode == 0) {
        if (TestTargetEffectFlag(kPDAnimSkewed, target)) {
            DrawSkewed(dc, target);
            return;
        }
        if (TestTargetEffectFlag(kPDAnimFaded, target)) {
            DrawWithOpacity(dc, target);
            return;
        }
        if (TestTargetEffectFlag(kPDAnimMasked, target)) {
            DrawMasked(dc, target);
            return;
        }
    }
    DrawPlain(dc, mode, target, doc);
}

// Draws each child's shape and then its text over it, each only when the target covers that part.
// The layers end up here as well, after preparing the pixels underneath.
void CPDCompositeObject::DrawPlain(HDC* dc, int mode, const CPDAnimTarget* target, IPDRecordDocument* doc) {
    if (m_placement.width == 0 || m_placement.height == 0 || !dc || !*dc) {
        return;
    }
    SaveOriginalPlacement();
    const bool presentation = IsOnPresentation();
    for (int i = 0; i < GetChildCount(); ++i) {
        CPDShape* shape = DrawShapeAt(*this, i);
        if (!shape) {
            continue;
        }
        if (IsShapePart(target)) {
            // The clip is an upright rectangle, so it would cut the corners off a turned shape.
            if (presentation && shape->NeedsClip() && !DrawTurned(shape->GetRotation())) {
                const int saved = SaveDC(*dc);
                // One device pixel more on the right and at the bottom.
                POINT pixel[2] = {{0, 0}, {1, 1}};
                POINT extra = {1, 1};
                // The difference of two mapped points gives one pixel in logical units whatever
                // the origin: at 20 units to a pixel, extra becomes 20. If the mapping fails, one
                // logical unit is used.
                if (DPtoLP(*dc, pixel, 2)) {
                    extra = {pixel[1].x - pixel[0].x, pixel[1].y - pixel[0].y};
                }
                const POINTS at = *shape->GetPosition();
                const POINTS size = *shape->GetSize();
                IntersectClipRect(*dc, at.x, at.y, at.x + size.x + extra.x, at.y + size.y + extra.y);
                DrawShape(*shape, dc, mode);
                // A clip region can only be narrowed by intersecting, so it is undone here, before
                // the text and the next child are drawn.
                RestoreDC(*dc, saved);
            } else {
                DrawShape(*shape, dc, mode);
            }
        }
        CPDTextBody* body = DrawBodyOf(shape);
        if (body && IsTextPart(target)) {
            body->DrawAnimated(dc, mode, target, doc);
        }
    }
}

// The bits member is not freed: it points either at the caller's mask or at one of these two
// buffers.
PDTargetMaskBlit::~PDTargetMaskBlit() {
    free(stretched);
    free(rotated);
}

// Fits the mask to the device rectangle by stretching and then turning it, each only if needed.
// The result may still point at the mask's own bits, so the mask must outlive it. On false, the
// output may be partly filled and must not be drawn with.
bool PDPrepareTargetMask(const PDAnimMask& mask, const RECT& device, SHORT angle, PDTargetMaskBlit* out) {
    if (!mask.bits || !out) {
        return false;
    }
    const int w = static_cast<WORD>(device.right - device.left);
    const int h = static_cast<WORD>(device.bottom - device.top);
    out->bits = mask.bits;
    // Used as held, the mask covers no more than its own pixels.
    out->width = std::min<int>(w, mask.width);
    out->height = std::min<int>(h, mask.height);
    // One axis out of tolerance is enough to stretch both: a 198 by 97 mask on a 200 by 100 target
    // is off by 2 and 3, so it is stretched to 200 by 100.
    if (std::abs(w - mask.width) > kDrawMaskSlack || std::abs(h - mask.height) > kDrawMaskSlack) {
        if (StretchMonoMask(mask.width, mask.height, mask.bits, w, h, &out->stretched) != 1) {
            return false;
        }
        out->bits = out->stretched;
        out->width = w;
        out->height = h;
    }
    out->destination = device;
    // An angle of 9 (0.9 degrees) leaves the mask unturned and 10 turns it; 3605 leaves 5 after
    // the full turn is taken off, so it is not turned either.
    if (std::abs(static_cast<int>(angle)) % kDrawFullTurn >= kDrawMaskTurnTenths) {
        const bool inverted = (mask.flags & kPDMaskInverted) != 0;
        int turnedWidth = 0;
        int turnedHeight = 0;
        if (RotateMonoMask(out->width, out->height, out->bits, angle * 0.1f, &turnedWidth, &turnedHeight,
                           &out->rotated, inverted ? 0xFF : 0x00) != 1) {
            return false;
        }
        out->bits = out->rotated;
        out->width = turnedWidth;
        out->height = turnedHeight;
        // Turning about the centre keeps the mask in place over the target. Only the left and top
        // of these bounds survive, as the right and bottom are set again below.
        RotatedRectBounds(&out->destination, &device,
                          POINT{(device.left + device.right) / 2, (device.top + device.bottom) / 2}, angle * 0.1);
    }
    // The destination takes its size from the bitmap, so rounding in the steps above cannot make
    // the two differ.
    out->destination.right = out->destination.left + out->width;
    out->destination.bottom = out->destination.top + out->height;
    return true;
}

// Saves the background, draws the target unmasked, then puts the background back through the mask.
// Nothing is drawn when the mask is missing or cannot be prepared; if only the capture fails, the
// target stays unmasked.
void CPDCompositeObject::DrawMasked(HDC* dc, const CPDAnimTarget* target) {
    PDAnimMask mask;
    GetTargetMask(&mask, target);
    if (!mask.bits || !dc || !*dc) {
        return;
    }
    RECT frame{};
    GetTargetFrameBounds(&frame, target);
    PDTargetMaskBlit blit;
    if (!PDPrepareTargetMask(mask, DrawToDevice(dc, frame), GetTargetAngle(target), &blit)) {
        return;
    }
    // The capture waits for the prepared mask because turning can move and enlarge the
    // destination; capture and blit must use the same rectangle.
    DrawSavedPixels saved(dc, blit.destination);
    DrawPlain(dc, 0, target, nullptr);
    if (saved.Dc()) {
        GdiMaskBlit(dc, saved.Dc(), &blit.destination, blit.width, blit.height, blit.bits,
                    (mask.flags & kPDMaskInverted) ? TRUE : FALSE);
    }
}

// Draws the target at full strength and then blends the saved background over it by the target's
// opacity. Without a capture the target simply stays at full strength.
void CPDCompositeObject::DrawWithOpacity(HDC* dc, const CPDAnimTarget* target) {
    if (!dc || !*dc) {
        return;
    }
    const float opacity = GetTargetOpacity(target);
    RECT bounds{};
    // Skew is left out because DrawSkewed applies it to the finished picture, with this layer
    // already in it.
    GetTargetBounds(&bounds, target, false);
    const RECT r = DrawToDevice(dc, bounds);
    if (DrawEmpty(r)) {
        return;
    }
    DrawSavedPixels saved(dc, r);
    if (TestTargetEffectFlag(kPDAnimMasked, target)) {
        DrawMasked(dc, target);
    } else {
        DrawPlain(dc, 0, target, nullptr);
    }
    if (saved.Dc()) {
        GdiAlphaBlendRect(dc, saved.Dc(), &r, opacity);
    }
}

// Draws the target unskewed, with its other layers, on a field of the key colour, then has that
// picture skewed and combined with the saved background. The capture must come before the fill,
// which wipes out what was there.
void CPDCompositeObject::DrawSkewed(HDC* dc, const CPDAnimTarget* target) {
    if (!dc || !*dc) {
        return;
    }
    RECT r1{};
    GetTargetBounds(&r1, target, true);
    RECT r2 = DrawToDevice(dc, r1);
    if (DrawEmpty(r2)) {
        return;
    }
    // The widened rectangle serves both the capture and the final blend, so the two agree on its
    // size.
    r2.right += 1;
    r2.bottom += 1;
    DrawSavedPixels saved(dc, r2);
    BYTE key[3] = {};
    GetTargetKeyColor(key, dc, target);
    const COLORREF keyColor = RGB(key[0], key[1], key[2]);
    GdiFillWithColor(dc, keyColor, &r1);
    if (TestTargetEffectFlag(kPDAnimFaded, target)) {
        DrawWithOpacity(dc, target);
    } else if (TestTargetEffectFlag(kPDAnimMasked, target)) {
        DrawMasked(dc, target);
    } else {
        DrawPlain(dc, 0, target, nullptr);
    }
    // r3 is where the unskewed picture now stands, and r2 is the larger area it may cover once
    // skewed.
    RECT unskewed{};
    GetTargetBounds(&unskewed, target, false);
    const RECT r3 = DrawToDevice(dc, unskewed);
    const PDSkewPair* skew = GetTargetSkew(target);
    if (saved.Dc() && skew) {
        GdiBlendBitmapRect(dc, saved.Dc(), &r3, &r2, skew->x * 0.1f, keyColor);
    }
}

// The counterpart of DrawAnimated: it draws what the running targets leave alone. Targets for this
// object are gathered from both the single target and the list, and shape and text are then left
// out separately.
void CPDCompositeObject::DrawChildrenAnimated(HDC* dc, int mode, const CPDAnimTarget* target,
                                              const std::vector<const CPDAnimTarget*>& list, IPDRecordDocument* doc) {
    SaveOriginalPlacement();
    if (!dc || !*dc) {
        return;
    }
    std::vector<const CPDAnimTarget*> mine;
    // A target that is also in the list is entered twice, which does not affect the tests below.
    if (target && target->object == this) {
        mine.push_back(target);
    }
    for (const CPDAnimTarget* t : list) {
        if (t && t->object == this) {
            mine.push_back(t);
        }
    }
    // A whole-object target stops both shape and text. A target with any other index sets neither
    // flag, so the text body is still called and receives the targets to leave out.
    auto any = [&](int a, int b) {
        return std::any_of(mine.begin(), mine.end(), [&](const CPDAnimTarget* t) { return t->index == a || t->index == b; });
    };
    const bool shapesAnimated = any(kPDTargetWhole, kPDTargetShapes);
    const bool textAnimated = any(kPDTargetWhole, kPDTargetText);
    const bool presentation = IsOnPresentation();
    for (int i = 0; i < GetChildCount(); ++i) {
        CPDShape* shape = DrawShapeAt(*this, i);
        if (!shape) {
            continue;
        }
        if (!shapesAnimated) {
            if (presentation && shape->NeedsClip() && !DrawTurned(shape->GetRotation())) {
                const int saved = SaveDC(*dc);
                const POINTS at = *shape->GetPosition();
                const POINTS size = *shape->GetSize();
                IntersectClipRect(*dc, at.x, at.y, at.x + size.x + 1, at.y + size.y + 1);
                DrawShape(*shape, dc, mode);
                RestoreDC(*dc, saved);
            } else {
                DrawShape(*shape, dc, mode);
            }
        }
        CPDTextBody* body = DrawBodyOf(shape);
        if (body && !textAnimated) {
            body->DrawExceptTargets(dc, mode, mine, doc);
        }
    }
}

// ---- Bounds ----

void CPDCompositeObject::GetBounds(RECT* out, bool withSkew) {
    // The union starts empty and grows child by child. Text is added separately because it can
    // reach beyond its shape.
    RECT r{};
    for (int i = 0; i < GetChildCount(); ++i) {
        CPDShape* shape = DrawShapeAt(*this, i);
        if (!shape) {
            continue;
        }
        RECT part{};
        shape->GetRect(&part, IsRectNonZero(&r) ? 1 : 0);
        PDUniteBounds(&r, part, true);
        if (CPDTextBody* body = DrawBodyOf(shape)) {
            RECT text{};
            body->GetBounds(&text, false);
            PDUniteBounds(&r, text, false);
        }
    }
    // The skew is applied once, to the finished union; applying it to each child would skew them
    // about different rectangles.
    if (withSkew && m_anim.skew.x % kDrawFullTurn != 0) {
        SkewRectByAngle(&r, &r, m_anim.skew.x * 0.1f);
    }
    *out = r;
}

// A target covering both parts is measured over all children, but one covering only shape or only
// text is measured on the first child. A target covering neither gives an empty rectangle.
void CPDCompositeObject::GetTargetBounds(RECT* out, const CPDAnimTarget* target, bool withSkew) {
    RECT r{};
    const bool shape = IsShapePart(target);
    const bool text = IsTextPart(target);
    if (shape && text) {
        // The composite's own skew is left out here, as the target's skew is applied below and
        // would otherwise come on top of it.
        GetBounds(&r, false);
    } else if (shape) {
        if (CPDShape* first = DrawShapeAt(*this, 0)) {
            first->GetRect(&r, 0);
        }
    } else if (text) {
        if (CPDTextBody* body = DrawBodyOf(DrawShapeAt(*this, 0))) {
            body->GetTargetBounds(&r, target, false);
        }
    }
    if (withSkew) {
        const PDSkewPair* skew = GetTargetSkew(target);
        if (skew && skew->x % kDrawFullTurn != 0) {
            SkewRectByAngle(&r, &r, skew->x * 0.1f);
        }
    }
    *out = r;
}

// Measures like GetBounds but from the saved position and size, so a shape that has since been
// moved still counts where it was saved.
void CPDCompositeObject::GetLayoutBounds(RECT* out) {
    RECT r{};
    for (int i = 0; i < GetChildCount(); ++i) {
        CPDShape* shape = DrawShapeAt(*this, i);
        if (!shape) {
            continue;
        }
        PDUniteBounds(&r, DrawSavedRect(*shape), true);
        if (CPDTextBody* body = DrawBodyOf(shape)) {
            RECT text{};
            body->GetLayoutBounds(&text);
            PDUniteBounds(&r, text, false);
        }
    }
    *out = r;
}

// Uses bare position and size instead of the shapes' GetRect, and sorts the edges at the end
// because a negative size reverses them.
void CPDCompositeObject::GetFrameBounds(RECT* out) {
    RECT r{};
    for (int i = 0; i < GetChildCount(); ++i) {
        CPDShape* shape = DrawShapeAt(*this, i);
        if (!shape) {
            continue;
        }
        PDUniteBounds(&r, DrawPlacedRect(*shape), true);
        if (CPDTextBody* body = DrawBodyOf(shape)) {
            RECT text{};
            body->GetFrameBounds(&text);
            PDUniteBounds(&r, text, false);
        }
    }
    *out = DrawOrdered(r);
}

// The mask is fitted to this frame. For a shape alone at x 100 with width -40, the edges come out
// as 100 and 60 and are returned as 60 and 100.
void CPDCompositeObject::GetTargetFrameBounds(RECT* out, const CPDAnimTarget* target) {
    RECT r{};
    const bool shape = IsShapePart(target);
    const bool text = IsTextPart(target);
    if (shape && text) {
        GetFrameBounds(&r);
    } else if (shape) {
        if (CPDShape* first = DrawShapeAt(*this, 0)) {
            r = DrawPlacedRect(*first);
        }
    } else if (text) {
        if (CPDTextBody* body = DrawBodyOf(DrawShapeAt(*this, 0))) {
            body->GetTargetFrameBounds(&r, target);
        }
    }
    *out = DrawOrdered(r);
}
