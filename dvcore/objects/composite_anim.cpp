// The composite's side of an animation: the per-target operations that reach its own
// animated state, its child shapes or their text, and the bookkeeping of its placement.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim_geometry.h"
#include "composite_object.h"
#include "draw_primitives.h"
#include "gdi_helpers.h"
#include "memory.h"
#include "plane_transform.h"
#include "shape.h"
#include "shape_kinds.h"
#include "text_body.h"

namespace {

// Says which owner one operation acts on. A target that takes both shape and text reaches the
// composite's own m_anim, one that takes a single part is passed on to the children, and Nothing
// makes a setter do nothing and a getter return its fallback. Calls in this file pass a null
// target to ask about the composite itself.
enum class CompositeReach { Whole, Shapes, Text, Nothing };

CompositeReach ReachOf(const CPDAnimTarget* target) {
    const bool shape = IsShapePart(target);
    const bool text = IsTextPart(target);
    if (shape && text) {
        return CompositeReach::Whole;
    }
    return shape ? CompositeReach::Shapes : text ? CompositeReach::Text : CompositeReach::Nothing;
}

// A value that is no number (a factor from a failed computation) counts as 0.
SHORT CompositeClamp16(double v) { return std::isnan(v) ? 0 : static_cast<SHORT>(std::clamp(v, -32768.0, 32767.0)); }

// Half away from zero.
SHORT CompositeRound16(double v) {
    // Adding or taking a half before truncating gives 2.5 -> 3 and -2.5 -> -3. NaN fails the
    // comparison, stays NaN through trunc and becomes 0 in the clamp; 40000 ends at 32767.
    return CompositeClamp16(v > 0.0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5));
}

// The sum is made in double, so two large ints cannot overflow before the clamp: 32000 + 1000
// gives 32767 instead of wrapping to a negative coordinate.
SHORT CompositeAdd16(int a, int b) { return CompositeClamp16(static_cast<double>(a) + b); }

// Angles are held in tenths of a degree; this factor turns them into the radians that
// RotatePointAroundCenter is given, so 900 becomes about 1.5708.
constexpr double kCompositeTenthRadians = 0.00174533;
constexpr int kCompositeFullTurn = 3600;
constexpr BYTE kCompositeRectangleType = 1;
// Flag bit of the colour calls: with it set, a composite that stores more than one child refuses
// the call.
constexpr DWORD kCompositeOneChildOnly = 0x400;

}  // namespace

// ---- Children ----

namespace {

// Gives null both for a missing entry and for a child that is not a CPDShape, so every caller has
// to test the result. The index is not held against the stored count here; loops take that limit
// from CompositeStoredCount.
CPDShape* CompositeShapeAt(CPDCompositeObject& composite, int index) {
    const CPDCompositeChild* entry = composite.GetChildAt(static_cast<WORD>(index));
    return entry ? dynamic_cast<CPDShape*>(entry->object) : nullptr;
}

// Accepts a null shape, which lets callers chain it directly onto CompositeShapeAt without a test
// in between.
CPDTextBody* CompositeBodyOf(CPDShape* shape) { return shape && shape->HasText() ? shape->GetTextBody() : nullptr; }

// The children the per-target operations walk: the stored count, never past the list.
int CompositeStoredCount(CPDCompositeObject& composite) {
    // The stored count and the list are kept separately and may differ. Taking the smaller keeps
    // the walks inside the list and leaves out children beyond the stored count: 3 stored with 2
    // in the list walks 2, and 1 stored with 2 in the list walks 1.
    return std::min<int>(composite.GetStoredChildCount(), composite.GetChildCount());
}

// Walks the stored child shapes: each shape is given to shapeCall when the target takes the
// shapes, and its text body, where it has one, to bodyCall when the target takes the text.
template <typename ShapeCall, typename BodyCall>
void CompositeForTargetParts(CPDCompositeObject& composite, const CPDAnimTarget* target, ShapeCall shapeCall,
                             BodyCall bodyCall) {
    // For each child the shape comes before its own text. A target that takes both parts therefore
    // gets both calls per child, and children that are no shapes are passed over without ending
    // the walk.
    for (int i = 0; i < CompositeStoredCount(composite); ++i) {
        CPDShape* shape = CompositeShapeAt(composite, i);
        if (!shape) {
            continue;
        }
        if (IsShapePart(target)) {
            shapeCall(*shape);
        }
        CPDTextBody* body = CompositeBodyOf(shape);
        if (body && IsTextPart(target)) {
            bodyCall(*body);
        }
    }
}

}  // namespace

// ---- Visibility, flags, mask, opacity, skew, key colour ----

void CPDCompositeObject::SetTargetVisible(bool visible, const CPDAnimTarget* target) {
    // Reaches every stored child, unlike the flag, mask, opacity and skew operations below, which
    // work on the composite's own state or on the first child.
    CompositeForTargetParts(
        *this, target, [&](CPDShape& shape) { shape.SetVisible(visible); },
        [&](CPDTextBody& body) { body.SetTargetVisible(visible, target); });
}

bool CPDCompositeObject::IsTargetVisible(const CPDAnimTarget* target) {
    // Starting from true means that a composite without stored shapes, or a target that reaches no
    // part, is reported visible. One hidden part is enough to turn the answer to false.
    bool visible = true;
    CompositeForTargetParts(
        *this, target, [&](CPDShape& shape) { visible = visible && shape.IsVisible(); },
        [&](CPDTextBody& body) { visible = body.IsTargetVisible(target) && visible; });
    return visible;
}

// The target chooses the owner of the state: m_anim for the whole composite, otherwise child 0 or
// its text body. The matching getter makes the same choice, so a value has to be read back with
// the same kind of target it was set with.
void CPDCompositeObject::SetTargetEffectFlag(BYTE bits, bool on, const CPDAnimTarget* target) {
    switch (ReachOf(target)) {
    case CompositeReach::Whole:
        PDAnimStateSetFlag(m_anim, bits, on);
        break;
    case CompositeReach::Shapes:
        if (CPDShape* shape = CompositeShapeAt(*this, 0)) {
            shape->SetEffectFlag(bits, on);
        }
        break;
    case CompositeReach::Text:
        if (CPDTextBody* body = CompositeBodyOf(CompositeShapeAt(*this, 0))) {
            body->SetTargetEffectFlag(bits, on, target);
        }
        break;
    case CompositeReach::Nothing:
        break;
    }
}

BYTE CPDCompositeObject::TestTargetEffectFlag(BYTE bits, const CPDAnimTarget* target) {
    switch (ReachOf(target)) {
    case CompositeReach::Whole:
        // The result is the masked bits rather than 0 or 1: flags 0x05 tested with 0x04 give 0x04,
        // and testing several bits at once is non-zero as soon as one of them is set.
        return m_anim.effectFlags & bits;
    case CompositeReach::Shapes:
        if (CPDShape* shape = CompositeShapeAt(*this, 0)) {
            return shape->GetEffectFlags() & bits;
        }
        return 0;
    case CompositeReach::Text:
        if (CPDTextBody* body = CompositeBodyOf(CompositeShapeAt(*this, 0))) {
            return body->TestTargetEffectFlag(bits, target);
        }
        return 0;
    case CompositeReach::Nothing:
        break;
    }
    return 0;
}

void CPDCompositeObject::CreateTargetMask(HDC* dc, bool inverted, const CPDAnimTarget* target) {
    switch (ReachOf(target)) {
    case CompositeReach::Whole: {
        // The mask covers the layout bounds in logical units; PDAnimStateCreateMask converts them
        // to device pixels and handles a null context itself.
        RECT r{};
        GetLayoutBounds(&r);
        PDAnimStateCreateMask(m_anim, dc, r, inverted);
        break;
    }
    case CompositeReach::Shapes:
        // CreateMask takes the context by value, so dc has to be tested here before it is
        // dereferenced.
        if (CPDShape* shape = CompositeShapeAt(*this, 0); shape && dc) {
            shape->CreateMask(*dc, inverted ? 1 : 0);
        }
        break;
    case CompositeReach::Text:
        if (CPDTextBody* body = CompositeBodyOf(CompositeShapeAt(*this, 0))) {
            body->CreateTargetMask(dc, inverted, target);
        }
        break;
    case CompositeReach::Nothing:
        break;
    }
}

// The mask is released at the owner the target selects, so it must be called with the same kind of
// target that created or set the mask; another kind would leave that mask in place.
void CPDCompositeObject::FreeTargetMask(const CPDAnimTarget* target) {
    switch (ReachOf(target)) {
    case CompositeReach::Whole:
        PDAnimStateFreeMask(m_anim);
        break;
    case CompositeReach::Shapes:
        if (CPDShape* shape = CompositeShapeAt(*this, 0)) {
            shape->FreeMask();
        }
        break;
    case CompositeReach::Text:
        if (CPDTextBody* body = CompositeBodyOf(CompositeShapeAt(*this, 0))) {
            body->FreeTargetMask(target);
        }
        break;
    case CompositeReach::Nothing:
        break;
    }
}

void CPDCompositeObject::SetTargetMask(const PDAnimMask& mask, const CPDAnimTarget* target) {
    switch (ReachOf(target)) {
    case CompositeReach::Whole:
        // The state takes the bits over: a previous buffer is freed, and the new one is later
        // freed by PDAnimStateFreeMask or by the next mask that replaces it.
        PDAnimStateSetMask(m_anim, mask);
        break;
    case CompositeReach::Shapes:
        if (CPDShape* shape = CompositeShapeAt(*this, 0)) {
            // The shape's mask keeps its flags in a byte, so flag bits above the low eight are
            // dropped on this path.
            shape->SetMask({mask.width, mask.height, static_cast<BYTE>(mask.flags), mask.bits});
        }
        break;
    case CompositeReach::Text:
        if (CPDTextBody* body = CompositeBodyOf(CompositeShapeAt(*this, 0))) {
            body->SetTargetMask(mask, target);
        }
        break;
    case CompositeReach::Nothing:
        break;
    }
}

void CPDCompositeObject::GetTargetMask(PDAnimMask* out, const CPDAnimTarget* target) {
    if (!out) {
        return;
    }
    // The cases that find a mask return from inside the switch. The others, including a missing
    // child and a body that answers false, fall through to the composite's own mask. For that one
    // the caller receives the same bits pointer that m_anim holds, not a copy of the pixels.
    switch (ReachOf(target)) {
    case CompositeReach::Shapes:
        if (CPDShape* shape = CompositeShapeAt(*this, 0)) {
            PDShapeMask m = shape->GetMask();
            *out = {m.width, m.height, m.flags, m.bits};
            return;
        }
        break;
    case CompositeReach::Text:
        if (CPDTextBody* body = CompositeBodyOf(CompositeShapeAt(*this, 0)); body && body->GetTargetMask(out, target)) {
            return;
        }
        break;
    default:
        break;
    }
    *out = m_anim.mask;
}

void CPDCompositeObject::SetTargetOpacity(float opacity, const CPDAnimTarget* target) {
    switch (ReachOf(target)) {
    case CompositeReach::Whole:
        PDAnimStateSetOpacity(m_anim, opacity);
        break;
    case CompositeReach::Shapes:
        if (CPDShape* shape = CompositeShapeAt(*this, 0)) {
            shape->SetEffectFactor(opacity);
        }
        break;
    case CompositeReach::Text:
        if (CPDTextBody* body = CompositeBodyOf(CompositeShapeAt(*this, 0))) {
            body->SetTargetOpacity(opacity, target);
        }
        break;
    case CompositeReach::Nothing:
        break;
    }
}

float CPDCompositeObject::GetTargetOpacity(const CPDAnimTarget* target) {
    switch (ReachOf(target)) {
    case CompositeReach::Whole:
        return m_anim.opacity;
    case CompositeReach::Shapes:
        if (CPDShape* shape = CompositeShapeAt(*this, 0)) {
            return shape->GetEffectFactor();
        }
        break;
    case CompositeReach::Text:
        if (CPDTextBody* body = CompositeBodyOf(CompositeShapeAt(*this, 0))) {
            return body->GetTargetOpacity(target);
        }
        break;
    case CompositeReach::Nothing:
        break;
    }
    // Full opacity is the neutral answer when the target reaches no part, so a caller that
    // multiplies by it changes nothing.
    return 1.0f;
}

void CPDCompositeObject::SetTargetSkew(SHORT x, SHORT y, const CPDAnimTarget* target) {
    switch (ReachOf(target)) {
    case CompositeReach::Whole:
        PDAnimStateSetSkew(m_anim, x, y);
        break;
    case CompositeReach::Shapes:
        if (CPDShape* shape = CompositeShapeAt(*this, 0)) {
            shape->SetEffectOffset(x, y);
        }
        break;
    case CompositeReach::Text:
        if (CPDTextBody* body = CompositeBodyOf(CompositeShapeAt(*this, 0))) {
            body->SetTargetSkew(x, y, target);
        }
        break;
    case CompositeReach::Nothing:
        break;
    }
}

const PDSkewPair* CPDCompositeObject::GetTargetSkew(const CPDAnimTarget* target) {
    switch (ReachOf(target)) {
    case CompositeReach::Whole:
        // The pointer leads into the live state, so it shows later SetTargetSkew calls and must
        // not outlive the composite. Without a shape or text to ask, the result is null and the
        // caller has to test for it.
        return &m_anim.skew;
    case CompositeReach::Shapes:
        if (CPDShape* shape = CompositeShapeAt(*this, 0)) {
            return shape->GetEffectOffset();
        }
        break;
    case CompositeReach::Text:
        if (CPDTextBody* body = CompositeBodyOf(CompositeShapeAt(*this, 0))) {
            return body->GetTargetSkew(target);
        }
        break;
    case CompositeReach::Nothing:
        break;
    }
    return nullptr;
}

void CPDCompositeObject::GetTargetKeyColor(BYTE out[3], HDC* dc, const CPDAnimTarget* target) {
    switch (ReachOf(target)) {
    case CompositeReach::Whole:
        PDAnimStateKeyColor(m_anim, out);
        return;
    case CompositeReach::Shapes:
        if (CPDShape* shape = CompositeShapeAt(*this, 0)) {
            PDRgb k = shape->GetKeyColor();
            out[0] = k.red;
            out[1] = k.green;
            out[2] = k.blue;
            return;
        }
        break;
    case CompositeReach::Text:
        if (CPDTextBody* body = CompositeBodyOf(CompositeShapeAt(*this, 0)); body && body->GetTargetKeyColor(out, dc, target)) {
            return;
        }
        break;
    case CompositeReach::Nothing:
        break;
    }
    // Reached when there is no matching part or the text body could not name a colour, so out is
    // filled on every path.
    std::memcpy(out, kPDMarkerColor, 3);
}

// ---- Movements ----

void CPDCompositeObject::MoveTargetBy(int dx, int dy, const CPDAnimTarget* target) {
    // The originals must be taken before the first change, because the offset is added to them and
    // not to the current place. Two calls with dx = 10 leave the composite 10 to the right of its
    // start, not 20, which lets an animation pass its total offset at each frame.
    SaveOriginalPlacement();
    if (IsShapePart(target)) {
        m_anim.animatedPosition = {CompositeAdd16(m_anim.originalPosition.x, dx),
                                   CompositeAdd16(m_anim.originalPosition.y, dy)};
        // Turns the animated state into m_placement. It has to follow the assignment above, since
        // it reads animatedPosition.
        ApplyAnimatedPlacement(target);
    }
    // The children receive the same offset from their own side. Their walk is separate from the
    // composite's box, so a target that takes just text moves the bodies and leaves m_placement
    // alone.
    CompositeForTargetParts(
        *this, target, [&](CPDShape& shape) { shape.MoveBy(dx, dy, target); },
        [&](CPDTextBody& body) { body.MoveTargetBy(dx, dy, target); });
}

void CPDCompositeObject::MoveTargetTo(SHORT x, SHORT y, const CPDAnimTarget* target) {
    SaveOriginalPlacement();
    // Measured from the composite's own original position whatever the target.
    POINTS from = GetTargetSavedPosition(nullptr);
    // Passing one offset to all parts keeps the children's distances to each other. With an
    // original position of (100, 50), a move to (130, 50) becomes dx = 30, dy = 0 for the
    // composite and for every child.
    MoveTargetBy(x - from.x, y - from.y, target);
}

POINTS CPDCompositeObject::GetTargetSavedPosition(const CPDAnimTarget* target) {
    switch (ReachOf(target)) {
    case CompositeReach::Whole:
        // The whole composite answers with the position kept in m_shapeState, while MoveTargetBy
        // adds to m_anim.originalPosition. MoveTargetTo lands exactly on its goal as long as both
        // hold the same original.
        return GetTargetOriginalPosition(nullptr);
    case CompositeReach::Shapes:
        if (CPDShape* shape = CompositeShapeAt(*this, 0)) {
            return shape->GetSavedPosition();
        }
        break;
    case CompositeReach::Text:
        if (CPDTextBody* body = CompositeBodyOf(CompositeShapeAt(*this, 0))) {
            return body->GetTargetSavedPosition(target);
        }
        break;
    case CompositeReach::Nothing:
        break;
    }
    return {};
}

POINTS CPDCompositeObject::GetTargetOriginalPosition(const CPDAnimTarget* target) {
    switch (ReachOf(target)) {
    case CompositeReach::Whole:
        // The answer is meaningful only once the originals have been taken, so even this getter
        // takes them. A query before any movement therefore changes the state of the composite.
        SaveOriginalPlacement();
        return m_shapeState.originalPosition;
    case CompositeReach::Shapes:
        if (CPDShape* shape = CompositeShapeAt(*this, 0)) {
            // Here the shape answers with its saved content origin, whereas GetTargetSavedPosition
            // asks it for its saved position; the two queries differ for single shapes even though
            // they agree for the whole composite.
            return shape->GetSavedContentOrigin();
        }
        break;
    case CompositeReach::Text:
        if (CPDTextBody* body = CompositeBodyOf(CompositeShapeAt(*this, 0))) {
            return body->GetTargetOriginalPosition(target);
        }
        break;
    case CompositeReach::Nothing:
        break;
    }
    return {};
}

POINTS CPDCompositeObject::GetTargetPosition(const CPDAnimTarget* target) {
    switch (ReachOf(target)) {
    case CompositeReach::Whole:
        SaveOriginalPlacement();
        // The animated position before the corrections for size and rotation; those go into
        // m_placement in ApplyAnimatedPlacement and are not visible here.
        return m_anim.animatedPosition;
    case CompositeReach::Shapes:
        if (CPDShape* shape = CompositeShapeAt(*this, 0)) {
            return shape->GetAnimatedContentOrigin();
        }
        break;
    case CompositeReach::Text:
        if (CPDTextBody* body = CompositeBodyOf(CompositeShapeAt(*this, 0))) {
            return body->GetTargetPosition(target);
        }
        break;
    case CompositeReach::Nothing:
        break;
    }
    return {};
}

void CPDCompositeObject::ScaleTargetBy(float sx, float sy, const CPDAnimTarget* target) {
    SaveOriginalPlacement();
    if (IsShapePart(target)) {
        // The factors apply to the original size, so 1.0 brings it back and repeated calls do not
        // compound. A width of 201 scaled by 0.5 gives 100.5 and is stored as 101; a NaN factor
        // gives a size of 0.
        m_anim.animatedSize = {CompositeRound16(m_anim.originalSize.x * static_cast<double>(sx)),
                               CompositeRound16(m_anim.originalSize.y * static_cast<double>(sy))};
        ApplyAnimatedPlacement(target);
    }
    CompositeForTargetParts(
        *this, target, [&](CPDShape& shape) { shape.ScaleBy(sx, sy, target); },
        [&](CPDTextBody& body) { body.ScaleTargetBy(sx, sy, target); });
}

void CPDCompositeObject::ScaleTargetTo(SHORT width, SHORT height, const CPDAnimTarget* target) {
    SaveOriginalPlacement();
    POINTS size = GetTargetSavedSize(nullptr);
    // A side of 0 is taken as 1 so that the factor is never a division by zero. Otherwise the
    // factor is the wanted side over the original one: 300 from 200 gives 1.5, which is then
    // applied to all parts alike.
    const float w = size.x ? size.x : 1;
    const float h = size.y ? size.y : 1;
    ScaleTargetBy(width / w, height / h, target);
}

POINTS CPDCompositeObject::GetTargetSavedSize(const CPDAnimTarget* target) {
    switch (ReachOf(target)) {
    case CompositeReach::Whole:
        return GetTargetOriginalSize(nullptr);
    case CompositeReach::Shapes:
        if (CPDShape* shape = CompositeShapeAt(*this, 0)) {
            return shape->GetSavedSize();
        }
        break;
    case CompositeReach::Text:
        if (CPDTextBody* body = CompositeBodyOf(CompositeShapeAt(*this, 0))) {
            return body->GetTargetSavedSize(target);
        }
        break;
    case CompositeReach::Nothing:
        break;
    }
    return {};
}

POINTS CPDCompositeObject::GetTargetOriginalSize(const CPDAnimTarget* target) {
    switch (ReachOf(target)) {
    case CompositeReach::Whole:
        SaveOriginalPlacement();
        return m_shapeState.originalSize;
    case CompositeReach::Shapes:
        if (CPDShape* shape = CompositeShapeAt(*this, 0)) {
            return shape->GetSavedContentSize();
        }
        break;
    case CompositeReach::Text:
        if (CPDTextBody* body = CompositeBodyOf(CompositeShapeAt(*this, 0))) {
            return body->GetTargetOriginalSize(target);
        }
        break;
    case CompositeReach::Nothing:
        break;
    }
    return {};
}

POINTS CPDCompositeObject::GetTargetSize(const CPDAnimTarget* target) {
    switch (ReachOf(target)) {
    case CompositeReach::Whole:
        // Taking the originals first makes this a usable size even when nothing has been scaled
        // yet.
        SaveOriginalPlacement();
        return m_anim.animatedSize;
    case CompositeReach::Shapes:
        if (CPDShape* shape = CompositeShapeAt(*this, 0)) {
            return shape->GetAnimatedContentSize();
        }
        break;
    case CompositeReach::Text:
        if (CPDTextBody* body = CompositeBodyOf(CompositeShapeAt(*this, 0))) {
            return body->GetTargetSize(target);
        }
        break;
    case CompositeReach::Nothing:
        break;
    }
    return {};
}

void CPDCompositeObject::RotateTargetBy(int angle, const CPDAnimTarget* target) {
    SaveOriginalPlacement();
    if (IsShapePart(target)) {
        // The angle counts from the original one and is not reduced to a single turn: an original
        // 100 turned by 3600 is kept as 3700, and ApplyAnimatedPlacement recognises the difference
        // as a full turn.
        m_anim.animatedAngle = static_cast<SHORT>(m_anim.originalAngle + angle);
        ApplyAnimatedPlacement(target);
    }
    CompositeForTargetParts(
        *this, target, [&](CPDShape& shape) { shape.RotateBy(angle, target); },
        [&](CPDTextBody& body) { body.RotateTargetBy(angle, target); });
}

SHORT CPDCompositeObject::GetTargetOriginalAngle(const CPDAnimTarget* target) {
    switch (ReachOf(target)) {
    case CompositeReach::Whole:
        SaveOriginalPlacement();
        return m_anim.originalAngle;
    case CompositeReach::Shapes:
        if (CPDShape* shape = CompositeShapeAt(*this, 0)) {
            return shape->GetSavedRotationDelta();
        }
        break;
    case CompositeReach::Text:
        if (CPDTextBody* body = CompositeBodyOf(CompositeShapeAt(*this, 0))) {
            return body->GetTargetOriginalAngle(target);
        }
        break;
    case CompositeReach::Nothing:
        break;
    }
    return 0;
}

SHORT CPDCompositeObject::GetTargetAngle(const CPDAnimTarget* target) {
    switch (ReachOf(target)) {
    case CompositeReach::Whole:
        SaveOriginalPlacement();
        return m_anim.animatedAngle;
    case CompositeReach::Shapes:
        if (CPDShape* shape = CompositeShapeAt(*this, 0)) {
            return shape->GetAnimatedRotationDelta();
        }
        break;
    case CompositeReach::Text:
        if (CPDTextBody* body = CompositeBodyOf(CompositeShapeAt(*this, 0))) {
            return body->GetTargetAngle(target);
        }
        break;
    case CompositeReach::Nothing:
        break;
    }
    return 0;
}

void CPDCompositeObject::ApplyAnimatedPlacement(const CPDAnimTarget*) {
    // The movement methods have already called this before they changed an animated value, so the
    // repeated call must leave originals and animated values that are in place untouched. From
    // here on the placement is worked out anew from those values, so applying it twice gives the
    // same result as once.
    SaveOriginalPlacement();
    CPDCompositePlacement& p = m_placement;
    const CPDAnimState& a = m_anim;
    p.width = a.animatedSize.x;
    p.height = a.animatedSize.y;
    // With the size unchanged there is no centring to do and the position is copied. Otherwise
    // half of the lost size is added: original width 200, animated width 100 and animated x 50
    // give x = 100, so the box keeps its centre at 150.
    if (a.animatedSize.x == a.originalSize.x && a.animatedSize.y == a.originalSize.y) {
        p.x = a.animatedPosition.x;
        p.y = a.animatedPosition.y;
    } else {
        // Grows or shrinks about the centre.
        p.x = CompositeRound16((a.originalSize.x - a.animatedSize.x) * 0.5 + a.animatedPosition.x);
        p.y = CompositeRound16((a.originalSize.y - a.animatedSize.y) * 0.5 + a.animatedPosition.y);
    }
    p.angle = a.animatedAngle;
    // The rotation since the start, not the absolute angle, decides whether the box travels. Whole
    // turns in either direction bring it back to its place, and p.angle is already set when the
    // method returns early.
    const SHORT turn = static_cast<SHORT>(a.animatedAngle - a.originalAngle);
    if (turn % kCompositeFullTurn == 0) {
        return;
    }
    // Turns about the content origin, not about its own centre.
    POINTS centre = GetAnimatedOrigin();
    // Taken from the placement written above, so growth and movement are already included. A box
    // centred on the origin turns on the spot and needs no shift.
    POINTS c = RectCenter16(POINTS{p.x, p.y}, POINTS{p.width, p.height});
    if (c.x == centre.x && c.y == centre.y) {
        return;
    }
    POINTS turned = c;
    // Works on a copy because the untouched centre is still needed to measure the shift.
    RotatePointAroundCenter(&turned, &centre, turn * kCompositeTenthRadians);
    // The box itself stays upright and is just carried along with its centre; p.angle holds the
    // rotation. With the origin at (100, 100) and the box centre at (200, 100), half a turn takes
    // the centre to about (0, 100), so x falls by about 200.
    p.x = CompositeAdd16(p.x, turned.x - c.x);
    p.y = CompositeAdd16(p.y, turned.y - c.y);
}

POINTS CPDCompositeObject::GetContentOrigin() {
    POINTS& origin = m_shapeState.contentOrigin;
    // A non-zero origin is a result kept from an earlier call and is returned as it stands, even
    // when children have changed since. (0, 0) stands for not computed, so an origin that really
    // lies there is worked out again at each call.
    if (origin.x != 0 || origin.y != 0) {
        return origin;
    }
    // Gathers the saved boxes of the shapes and of their texts, not the animated ones, so the
    // origin does not drift while the children are moving. Without shapes it stays empty and the
    // origin is (0, 0).
    RECT r{};
    for (int i = 0; i < CompositeStoredCount(*this); ++i) {
        CPDShape* shape = CompositeShapeAt(*this, i);
        if (!shape) {
            continue;
        }
        POINTS at = shape->GetSavedPosition();
        POINTS size = shape->GetSavedSize();
        PDUniteBounds(&r, RECT{at.x, at.y, at.x + size.x, at.y + size.y}, true);
        if (CPDTextBody* body = CompositeBodyOf(shape)) {
            POINTS t = body->GetTextPosition();
            POINTS s = body->GetTargetSavedSize(nullptr);
            PDUniteBounds(&r, RECT{t.x, t.y, t.x + s.x, t.y + s.y}, false);
        }
    }
    // The middle of the gathered box: edges at 100 and 301 give 200.5, stored as 201.
    origin = {CompositeRound16((r.left + r.right) * 0.5), CompositeRound16((r.top + r.bottom) * 0.5)};
    // The children's boxes are gathered without the composite's own rotation. When it starts out
    // rotated, the middle is therefore turned about the centre of its saved box; if both points
    // coincide, there is nothing to turn.
    if (m_anim.originalAngle % kCompositeFullTurn != 0) {
        POINTS c = RectCenter16(GetTargetSavedPosition(nullptr), GetTargetSavedSize(nullptr));
        if (c.x != origin.x || c.y != origin.y) {
            RotatePointAroundCenter(&origin, &c, m_anim.originalAngle * kCompositeTenthRadians);
        }
    }
    return origin;
}

POINTS CPDCompositeObject::GetAnimatedOrigin() {
    // Before the originals are taken the shape state stands as it was set.
    if (!m_anim.saved) {
        return m_shapeState.animatedOrigin;
    }
    // The origin follows the composite's displacement: an origin of (150, 80) and a position 30
    // right of the original give (180, 80). Size and rotation do not enter, and the result is
    // stored as well as returned.
    POINTS origin = GetContentOrigin();
    m_shapeState.animatedOrigin = {
        CompositeAdd16(origin.x, m_anim.animatedPosition.x - m_anim.originalPosition.x),
        CompositeAdd16(origin.y, m_anim.animatedPosition.y - m_anim.originalPosition.y)};
    return m_shapeState.animatedOrigin;
}

// ---- Colours and shape properties ----

static_assert(sizeof(PDRgb) == 3, "3-byte colour entries are read as PDRgb");

void CPDCompositeObject::SetTargetColors(const BYTE* colors, int count, DWORD flags, const CPDAnimTarget* target) {
    if (!colors || count <= 0) {
        return;
    }
    // Refused without touching any child, where GetTargetColors answers the same case with null
    // and a count of 0.
    if ((flags & kCompositeOneChildOnly) && m_placement.storedChildCount > 1) {
        return;
    }
    // A count of 1 means one colour for every part, and the position then stays 0. A longer list
    // is used up in order, each part reporting how many entries it took.
    int at = 0;
    // Each part gets the entries from the running position, never one at or past count.
    auto rest = [&]() { return count > 1 ? count - at : 1; };
    for (int i = 0; i < CompositeStoredCount(*this); ++i) {
        CPDShape* shape = CompositeShapeAt(*this, i);
        if (!shape) {
            continue;
        }
        // With 5 entries, a first shape that takes 2 and a text that takes 1, the next part starts
        // at entry 3, byte 9, with 2 left. Once the list is used up, the remaining parts keep
        // their colours.
        if (IsShapePart(target) && rest() > 0) {
            int taken = 0;
            shape->SetPropertyColors(reinterpret_cast<const PDRgb*>(colors + 3 * (count > 1 ? at : 0)), rest(), &taken,
                                     flags);
            at += count > 1 ? taken : 0;
        }
        CPDTextBody* body = CompositeBodyOf(shape);
        if (body && IsTextPart(target) && rest() > 0) {
            int taken = 0;
            // The body gets both the full count and the entries left from its starting point,
            // since the pointer has already moved forward and count alone would reach past the
            // end.
            body->SetTargetColors(colors + 3 * (count > 1 ? at : 0), count, &taken, flags, target, rest());
            at += count > 1 ? taken : 0;
        }
    }
}

// Collects in the order in which SetTargetColors hands out: child by child, the shape before its
// text. The result is one block from PDAlloc that the caller has to release, or null with a count
// of 0.
BYTE* CPDCompositeObject::GetTargetColors(int* count, DWORD flags, const CPDAnimTarget* target) {
    if (!count) {
        return nullptr;
    }
    // Refused outright, and the count says so rather than keeping what the caller had.
    if ((flags & kCompositeOneChildOnly) && m_placement.storedChildCount > 1) {
        *count = 0;
        return nullptr;
    }
    std::vector<BYTE> all;
    for (int i = 0; i < CompositeStoredCount(*this); ++i) {
        CPDShape* shape = CompositeShapeAt(*this, i);
        if (!shape) {
            continue;
        }
        if (IsShapePart(target)) {
            int n = 0;
            PDRgb* part = shape->GetPropertyColors(&n, flags);
            if (part) {
                const BYTE* bytes = reinterpret_cast<const BYTE*>(part);
                all.insert(all.end(), bytes, bytes + 3 * n);
            }
            // The shape hands over an array made with new[], the text body one that goes back
            // through PDFree below; the two releases must not be exchanged.
            delete[] part;
        }
        CPDTextBody* body = CompositeBodyOf(shape);
        if (body && IsTextPart(target)) {
            int n = 0;
            BYTE* part = body->GetTargetColors(&n, flags, target);
            if (part) {
                all.insert(all.end(), part, part + 3 * n);
                PDFree(part);
            }
        }
    }
    *count = 0;
    // Leaving before the allocation keeps the rule that a non-null result holds at least one
    // colour. A failed allocation also returns null with the count still 0.
    if (all.empty()) {
        return nullptr;
    }
    auto* out = static_cast<BYTE*>(PDAlloc(static_cast<DWORD>(all.size())));
    if (!out) {
        return nullptr;
    }
    std::memcpy(out, all.data(), all.size());
    *count = static_cast<int>(all.size() / 3);
    return out;
}

namespace {

// Used where a single value cannot be shared among several shapes: it needs a target that takes
// shapes and exactly one stored child. The null result turns the setters built on it into no-ops.
CPDShape* CompositeOnlyChild(CPDCompositeObject& composite, const CPDAnimTarget* target) {
    if (!IsShapePart(target) || composite.GetStoredChildCount() != 1) {
        return nullptr;
    }
    return CompositeShapeAt(composite, 0);
}

}  // namespace

void CPDCompositeObject::SetTargetShadowValues(const BYTE* record, DWORD flags, const CPDAnimTarget* target) {
    if (CPDShape* shape = CompositeOnlyChild(*this, target); shape && record) {
        shape->SetShadowValues(record, flags);
    }
}

void CPDCompositeObject::GetTargetShadowRecord(BYTE* out, const CPDAnimTarget* target) {
    if (!out) {
        return;
    }
    // Without an only child the caller's record is left as it was, so it has to be prepared before
    // the call.
    if (CPDShape* shape = CompositeOnlyChild(*this, target)) {
        shape->GetShadowRecord(out);
    }
}

void CPDCompositeObject::SetTargetTransparency(BYTE percent, DWORD flags, const CPDAnimTarget* target) {
    if (!IsShapePart(target)) {
        return;
    }
    // Applies to all stored shapes however many there are, while the getter below answers for the
    // first child alone.
    for (int i = 0; i < CompositeStoredCount(*this); ++i) {
        if (CPDShape* shape = CompositeShapeAt(*this, i)) {
            shape->SetTransparency(percent, flags);
        }
    }
}

BYTE CPDCompositeObject::GetTargetTransparency(DWORD flags, const CPDAnimTarget* target) {
    CPDShape* shape = IsShapePart(target) ? CompositeShapeAt(*this, 0) : nullptr;
    // 100 is the answer when no shape can be asked, whether through the target or for lack of a
    // child.
    return shape ? shape->GetTransparency(flags) : 100;
}

void CPDCompositeObject::SetTargetPropertyVisible(int type, bool show, const CPDAnimTarget* target) {
    if (CPDShape* shape = CompositeOnlyChild(*this, target)) {
        shape->SetPropertyVisible(type, show, target);
    }
}

bool CPDCompositeObject::TargetHasProperty(int type, const CPDAnimTarget* target) {
    CPDShape* shape = CompositeOnlyChild(*this, target);
    return shape && shape->HasProperty(type);
}

// ---- Whole-object questions ----

void CPDCompositeObject::ForwardToChildren(bool flag) {
    for (int i = 0; i < CompositeStoredCount(*this); ++i) {
        CPDShape* shape = CompositeShapeAt(*this, i);
        if (!shape) {
            continue;
        }
        shape->ShowGrayed(flag);
        // Text is handled for each shape that has a body; there is no target here to leave it out.
        if (CPDTextBody* body = CompositeBodyOf(shape)) {
            body->ResetColors(flag);
        }
    }
}

void CPDCompositeObject::BeginBuildEffect() {
    // The originals of the composite, its shapes and their texts are all taken at the start, so
    // later offsets, factors and angles count from one common moment.
    SaveOriginalPlacement();
    // Walks the whole child list and not just the stored count, so children beyond that count have
    // their originals taken too.
    for (int i = 0; i < GetChildCount(); ++i) {
        CPDShape* shape = CompositeShapeAt(*this, i);
        if (!shape) {
            continue;
        }
        shape->SaveOriginalPlacement();
        if (CPDTextBody* body = CompositeBodyOf(shape)) {
            body->SaveOriginalPlacement();
        }
    }
}

bool CPDCompositeObject::HasVisibleContent() {
    for (int i = 0; i < CompositeStoredCount(*this); ++i) {
        CPDShape* shape = CompositeShapeAt(*this, i);
        if (!shape || !shape->IsVisible()) {
            continue;
        }
        // A rectangle without visible fill or line that holds text is a mere text frame and counts
        // only through its text. Any other visible shape settles the question, including a bare
        // rectangle that has no text at all.
        if (shape->GetShapeType() != kCompositeRectangleType || shape->HasVisibleFillOrLine() || !shape->HasText()) {
            return true;
        }
        if (CPDTextBody* body = CompositeBodyOf(shape); body && body->HasVisibleText()) {
            return true;
        }
    }
    return false;
}

void CPDCompositeObject::SetNeedsFullRedraw(bool on) {
    // The state is kept as the kPDCompositeHidden bit of the placement flags, so other code that
    // reads or changes this bit shares it with this setter; the remaining bits are preserved.
    m_placement.flags = on ? (m_placement.flags | kPDCompositeHidden) : (m_placement.flags & ~kPDCompositeHidden);
}

bool CPDCompositeObject::HasTextChild() {
    for (int i = 0; i < CompositeStoredCount(*this); ++i) {
        if (CompositeBodyOf(CompositeShapeAt(*this, i))) {
            return true;
        }
    }
    return false;
}

// ---- Text counting ----

namespace {

CPDTextBody* CompositeCountingBody(CPDCompositeObject& composite) {
    // Words and letters are numbered within one body, so a composite with several stored children
    // has no counting. A stored count of 0 still lets child 0 be looked up, because
    // CompositeShapeAt asks the list and not the count.
    return composite.GetStoredChildCount() <= 1 ? CompositeBodyOf(CompositeShapeAt(composite, 0)) : nullptr;
}

}  // namespace

void CPDCompositeObject::SplitTextItems(int frameIndex, int kind) {
    if (CPDTextBody* body = CompositeCountingBody(*this)) {
        body->SplitTextItems(frameIndex, kind);
    }
}

int CPDCompositeObject::GetTextWordCount() {
    CPDTextBody* body = CompositeCountingBody(*this);
    return body ? body->GetWordCount() : 0;
}

int CPDCompositeObject::GetTextLetterCount() {
    CPDTextBody* body = CompositeCountingBody(*this);
    return body ? body->GetLetterCount() : 0;
}

int CPDCompositeObject::GetParagraphWordCount(int index) {
    CPDTextBody* body = CompositeCountingBody(*this);
    return body ? body->GetItemWordCount(index) : 0;
}

int CPDCompositeObject::GetParagraphLetterCount(int index) {
    CPDTextBody* body = CompositeCountingBody(*this);
    return body ? body->GetItemLetterCount(index) : 0;
}

int CPDCompositeObject::FindParagraphOfWord(int* word) {
    CPDTextBody* body = CompositeCountingBody(*this);
    // -1 cannot be confused with a paragraph index, since 0 is a valid one. Without a body the
    // caller's word number is left unchanged.
    return body ? body->FindParagraphOfWord(word) : -1;
}

int CPDCompositeObject::FindParagraphOfLetter(int* letter) {
    CPDTextBody* body = CompositeCountingBody(*this);
    return body ? body->FindParagraphOfLetter(letter) : -1;
}

void CPDCompositeObject::ToLetterInParagraph(int* letter) {
    if (CPDTextBody* body = CompositeCountingBody(*this)) {
        body->ToLetterInParagraph(letter);
    }
}

void CPDCompositeObject::GetWordLetterRange(int word, int* first, int* last) {
    if (CPDTextBody* body = CompositeCountingBody(*this)) {
        // The two ends are written by the body alone; without one they keep what the caller put in
        // them, so they need starting values.
        body->GetWordLetterRange(word, first, last);
    }
}

void CPDCompositeObject::GetParagraphWordLetterRange(int index, int word, int* first, int* last) {
    if (CPDTextBody* body = CompositeCountingBody(*this)) {
        body->GetParagraphWordLetterRange(index, word, first, last);
    }
}

// ---- The state every level shares ----

void PDAnimStateSetFlag(CPDAnimState& state, BYTE bits, bool on) {
    // Changes the given bits and keeps the others, which lets the fade and skew setters maintain
    // their own flags independently.
    state.effectFlags = on ? (state.effectFlags | bits) : (state.effectFlags & ~bits);
}

void PDAnimStateSetOpacity(CPDAnimState& state, float opacity) {
    state.opacity = opacity;
    // The flag follows the value, so drawing code can test a bit instead of comparing floats. The
    // comparison is exact: 0.5 sets it and just 1.0 clears it.
    PDAnimStateSetFlag(state, kPDAnimFaded, opacity != 1.0f);
}

void PDAnimStateSetSkew(CPDAnimState& state, SHORT x, SHORT y) {
    state.skew = {x, y};
    // One non-zero direction is enough to set the flag; it is cleared when both are back at 0.
    PDAnimStateSetFlag(state, kPDAnimSkewed, x != 0 || y != 0);
}

void PDAnimStateCreateMask(CPDAnimState& state, HDC* dc, const RECT& logical, bool inverted) {
    // An existing mask is kept whatever its size, so a mask for new bounds requires
    // PDAnimStateFreeMask first.
    if (state.mask.bits || !dc) {
        return;
    }
    POINT corners[2] = {{logical.left, logical.top}, {logical.right, logical.bottom}};
    GdiLPtoDPRect(dc, corners);
    // The sizes are stored in WORDs, hence the upper limit. Corners that come out in reverse order
    // after the conversion give 0 instead of a huge unsigned value.
    const int width = std::clamp<LONG>(corners[1].x - corners[0].x, 0, 0xFFFF);
    const int height = std::clamp<LONG>(corners[1].y - corners[0].y, 0, 0xFFFF);
    // One bit per pixel, with each row padded to a multiple of 16 bits: a width of 16 takes 2
    // bytes and a width of 17 takes 4.
    const DWORD rowBytes = static_cast<DWORD>((width + 15) / 16) * 2;
    // Two rows more than the height are reserved: 17 by 10 pixels take 12 * 4 = 48 bytes. Even at
    // the largest clamped size, 65537 * 8192, the product fits in a DWORD.
    auto* bits = static_cast<BYTE*>(PDAlloc(static_cast<DWORD>(height + 2) * rowBytes));
    if (!bits) {
        return;
    }
    // The state is filled in after the allocation has succeeded, so after a failure it still shows
    // no mask and creation can be tried again.
    state.mask.width = static_cast<WORD>(width);
    state.mask.height = static_cast<WORD>(height);
    state.mask.flags |= inverted ? kPDMaskInverted : 0;
    state.mask.bits = bits;
}

void PDAnimStateFreeMask(CPDAnimState& state) {
    PDFree(state.mask.bits);
    // The null pointer is what lets PDAnimStateCreateMask work again. Just the inverted flag is
    // cleared; other mask flags survive.
    state.mask.bits = nullptr;
    state.mask.width = state.mask.height = 0;
    state.mask.flags &= ~kPDMaskInverted;
}

void PDAnimStateSetMask(CPDAnimState& state, const PDAnimMask& mask) {
    // Comparing the pointers lets a mask that shares the state's own buffer, such as one read with
    // GetTargetMask, be set back without freeing the bits it still uses.
    if (state.mask.bits && state.mask.bits != mask.bits) {
        PDFree(state.mask.bits);
    }
    state.mask = mask;
}

void PDAnimStateKeyColor(CPDAnimState& state, BYTE out[3]) {
    // Three zero bytes mean that no colour has been chosen yet. The choice is made at the first
    // request and stored, so later requests get the same colour even if the screen depth changes.
    if (!state.keyColor[0] && !state.keyColor[1] && !state.keyColor[2]) {
        std::memcpy(state.keyColor, kPDMarkerColor, 3);
        // A GetWindowsFamily result below 4 together with fewer than 24 bits per pixel replaces
        // the marker colour by white.
        if (GetWindowsFamily() < 4 && GetScreenBitsPerPixel() < 24) {
            std::memset(state.keyColor, 255, 3);
        }
    }
    std::memcpy(out, state.keyColor, 3);
}

// ---- Picture adjustments and text formats ----

namespace {

CPDTextBody* CompositeOnlyText(CPDCompositeObject& composite, const CPDAnimTarget* target) {
    // The setters go through this stricter choice, the getters through CompositeFirstText. With
    // several stored children the first text can thus still be read, while setting has no effect.
    if (!IsTextPart(target) || composite.GetStoredChildCount() != 1) {
        return nullptr;
    }
    return CompositeBodyOf(CompositeShapeAt(composite, 0));
}

CPDTextBody* CompositeFirstText(CPDCompositeObject& composite, const CPDAnimTarget* target) {
    return IsTextPart(target) ? CompositeBodyOf(CompositeShapeAt(composite, 0)) : nullptr;
}

}  // namespace

void CPDCompositeObject::SetTargetPictureValue(int value, int flags, const CPDAnimTarget* target) {
    // The cast gives null both when there is no only child and when that child is not a picture,
    // so one test covers the two cases.
    if (auto* picture = dynamic_cast<CPDPictureShape*>(CompositeOnlyChild(*this, target))) {
        picture->SetPictureAttribute(value, flags);
    }
}

void CPDCompositeObject::SetTargetPictureFloat(float value, const CPDAnimTarget* target) {
    if (auto* picture = dynamic_cast<CPDPictureShape*>(CompositeOnlyChild(*this, target))) {
        picture->SetAnimatedValue(value);
    }
}

int CPDCompositeObject::GetTargetPictureValue(int flags, const CPDAnimTarget* target) {
    auto* picture = dynamic_cast<CPDPictureShape*>(CompositeOnlyChild(*this, target));
    return picture ? picture->GetPictureAttribute(flags) : 0;
}

void CPDCompositeObject::SetTargetFontKeys(const DWORD* keys, int count, bool bulletOnly, const CPDAnimTarget* target) {
    if (CPDTextBody* body = CompositeOnlyText(*this, target)) {
        // The body reports how many entries it used, so that a list could be spread over several
        // bodies; with a single body the number is not needed further.
        int used = 0;
        body->SetTargetFontKeys(keys, count, &used, bulletOnly, target);
    }
}

DWORD* CPDCompositeObject::GetTargetFontKeys(int* count, bool bulletOnly, const CPDAnimTarget* target) {
    *count = 0;
    // The count is cleared first so that a null result comes with 0. Unlike GetTargetColors, this
    // method expects a valid count pointer.
    CPDTextBody* body = CompositeFirstText(*this, target);
    return body ? body->GetTargetFontKeys(count, bulletOnly, target) : nullptr;
}

void CPDCompositeObject::SetTargetFontSizes(const SHORT* sizes, int count, const CPDAnimTarget* target) {
    if (CPDTextBody* body = CompositeOnlyText(*this, target)) {
        int used = 0;
        body->SetTargetFontSizes(sizes, count, &used, target);
    }
}

SHORT* CPDCompositeObject::GetTargetFontSizes(int* count, const CPDAnimTarget* target) {
    *count = 0;
    CPDTextBody* body = CompositeFirstText(*this, target);
    return body ? body->GetTargetFontSizes(count, target) : nullptr;
}

void CPDCompositeObject::ScaleTargetText(float sx, float sy, const CPDAnimTarget* target) {
    if (CPDTextBody* body = CompositeOnlyText(*this, target)) {
        body->ScaleTargetText(sx, sy, target);
    }
}

void CPDCompositeObject::SetTargetStyleFlags(BYTE flags, BYTE mask, const CPDAnimTarget* target) {
    if (CPDTextBody* body = CompositeOnlyText(*this, target)) {
        body->SetTargetStyleFlags(flags, mask, target);
    }
}

BYTE CPDCompositeObject::GetTargetStyleFlags(BYTE mask, const CPDAnimTarget* target) {
    CPDTextBody* body = CompositeFirstText(*this, target);
    return body ? body->GetTargetStyleFlags(mask, target) : 0;
}

void CPDCompositeObject::SetTargetTextRecord(const BYTE* record, DWORD value, const CPDAnimTarget* target) {
    if (CPDTextBody* body = CompositeOnlyText(*this, target)) {
        body->SetTargetTextRecord(record, value, target);
    }
}

void CPDCompositeObject::GetTargetTextRecord(BYTE* out, DWORD, const CPDAnimTarget*) {
    // Reports an empty record whatever the target; the caller's buffer must hold at least 20
    // bytes.
    if (out) {
        std::memset(out, 0, 20);
    }
}
