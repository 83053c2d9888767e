// Colour, scale and rotation behaviours.
#include "anim_basic_behaviors.h"

#include <cstring>
#include <new>

#include "../graphics/colour_model.h"
#include "../objects/anim_arrays.h"
#include "../objects/anim_geometry.h"
#include "../objects/composite_object.h"
#include "anim_behavior_host.h"
#include "archive.h"
#include "object_types.h"

namespace {

// Plays and stores three behaviours that change the colour, size or angle of a target. Each Apply
// goes through the shared RunTick, which captures the starting state on the first tick, then
// either restores it or computes the state for the given progress, and finally asks for a redraw.
// Results are worked out from the captured state or from the stored values, not from the previous
// tick, so steps do not add up. Restoring clears the captured flag, except for a colour target
// that gave no colours, and the next tick then captures afresh. For storage, the base class checks
// sizes and each behaviour reads and writes its own fields in a fixed order.
constexpr int kBasicHeaderLengthWidth = 1;
// Scales are whole numbers in 1/10000, so 15000 times this is 1.5.
constexpr double kBasicUnit = 0.0001;
// Colour effects of this type colour only a composite of one child.
constexpr int kBasicOneChildColorEffect = 80;

// Gives null when memory runs out, which is why the Clone methods test the result before copying
// into it. The owner is only stored by the new behaviour.
template <typename T>
T* BasicMake(IPDAnimBehaviorOwner* owner) {
    T* made = new (std::nothrow) T();
    if (made) {
        made->SetOwnerNode(owner);
    }
    return made;
}

// A colour of three zero bytes stands for "not given" in the stored values, so black cannot be
// told apart from an absent colour.
bool BasicColorIsZero(const BYTE c[3]) { return !c[0] && !c[1] && !c[2]; }

// BasicInterpolate passes only these modes on. A mode added to the colour model has to be added
// here as well, or it keeps giving the start colour.
constexpr BYTE kBasicColorModes[] = {kColorModeRgb,          kColorModeStep,       kColorModeHslUp,
                                     kColorModeHslDown,      kColorModeHueThird,   kColorModeHueHalf,
                                     kColorModeHueTwoThirds, kColorModeDesaturate, kColorModeLighten,
                                     kColorModeDarken,       kColorModeYuv,        kColorModeYuvBack};

// A mode the interpolation does not define gives the start colour.
void BasicInterpolate(const BYTE* start, const BYTE* to, float progress, BYTE mode, BYTE* out) {
    for (BYTE known : kBasicColorModes) {
        if (known == mode) {
            InterpolateColorHsl(start, to, progress, mode, out);
            return;
        }
    }
    std::memcpy(out, start, 3);
}

}  // namespace

// bodySize has to equal the bytes that ReadFields takes and WriteFields gives (14 for colour, 24
// for scale, 6 for rotation), because both length checks rely on it.
CPDAnimFixedBehavior::CPDAnimFixedBehavior(WORD type, int bodySize) : m_bodySize(bodySize) {
    m_header.m_type = type;
    m_header.m_key = kPDNoKey;
}

bool CPDAnimFixedBehavior::ReadBody(CPDArchive& ar, IPDRecordDocument*, int length) {
    // A shorter record would take its fields from whatever follows it.
    if (length < m_bodySize) {
        return false;
    }
    // A longer record is accepted: only the fixed fields are taken, and the bytes after them are
    // not read here.
    ReadFields(ar);
    return true;
}

bool CPDAnimFixedBehavior::WriteBody(CPDArchive& ar, IPDRecordDocument*) {
    WriteHeaderOnly(ar, kBasicHeaderLengthWidth);
    WriteFields(ar);
    return true;
}

bool CPDAnimFixedBehavior::ReadEarly(CPDArchive& ar) {
    // The early form carries no length of its own, so the bytes left in the archive are checked
    // instead.
    if (PDRemainingBytes(ar) < m_bodySize) {
        return false;
    }
    ReadFields(ar);
    return true;
}

bool CPDAnimFixedBehavior::WriteEarly(CPDArchive& ar) {
    WriteFields(ar);
    return true;
}

// Passes on the document only. The owner comes from the factory, and neither the captured state
// nor its flag is copied, so a clone captures its own start on its first tick.
void CPDAnimFixedBehavior::CopyBaseTo(CPDAnimFixedBehavior* copy) {
    if (m_document) {
        copy->SetDocument(m_document);
        copy->AttachDocument(m_document);
    }
}

// Returns false only when there is no object to work on; true does not mean that the object
// changed, since a compute step may decide to do nothing. unionBefore is for changes that move the
// outline: scale and rotation pass true, colour passes false.
bool CPDAnimFixedBehavior::RunTick(float progress, IPDAnimRedraw* sequence, const CPDAnimTarget* target,
                                   bool unionBefore) {
    CPDCompositeObject* object = target ? target->object : nullptr;
    // The capture has to come before the first Compute, which would otherwise overwrite the very
    // values that a restore needs.
    if (!m_captured) {
        if (object) {
            Capture(target);
        }
        m_captured = true;
    }
    if (!object) {
        return false;
    }
    // Has to be measured before the change; afterwards the old outline can no longer be asked for.
    RECT before = {};
    if (unionBefore) {
        object->GetTargetBounds(&before, target, true);
    }
    // An exact comparison with a marker value: the caller has to pass kAnimRestoreProgress itself,
    // not a number close to it.
    if (progress == kAnimRestoreProgress) {
        Restore(target);
    } else {
        Compute(progress, target);
    }
    RECT after = {};
    object->GetTargetBounds(&after, target, true);
    // Covers the area the target has left as well as the one it now takes. If it shrinks from
    // 0..100 to 0..50, redrawing only 0..50 would leave its old edge on screen.
    if (unionBefore) {
        RECT both = {};
        RectUnion(&both, &before, &after);
        after = both;
    }
    // The redraw receiver is optional; without it the target changes but no area is reported.
    if (sequence) {
        sequence->InvalidateTargetRect(&after);
    }
    return true;
}

// Colour.

CPDAnimColor::CPDAnimColor() : CPDAnimFixedBehavior(kPDTypeAnimColor, 14) {}

CPDAnimColor::~CPDAnimColor() = default;

CPDAnimColor* CPDAnimColor::CPDAnimColorForImport(IPDAnimBehaviorOwner* owner) {
    return BasicMake<CPDAnimColor>(owner);
}

void CPDAnimColor::ReadFields(CPDArchive& ar) {
    DWORD selector = 0;
    // The selector takes four bytes in the record but only its low 16 bits are kept. With the mode
    // byte and three colours of three bytes this makes the 14 bytes of the body.
    ar.ReadDWord(selector).ReadByte(m_values.mode);
    m_values.selector = static_cast<WORD>(selector);
    ar.Read(m_values.by, 3);
    ar.Read(m_values.from, 3);
    ar.Read(m_values.to, 3);
}

void CPDAnimColor::WriteFields(CPDArchive& ar) {
    // Widened back to four bytes so that the body keeps its size; the upper half is written as
    // zero.
    ar.WriteDWord(m_values.selector).WriteByte(m_values.mode);
    ar.Write(m_values.by, 3);
    ar.Write(m_values.from, 3);
    ar.Write(m_values.to, 3);
}

// A null pointer or an object of another class fails the cast and compares unequal. Only the
// stored values count: owner, document and captured colours are ignored.
bool CPDAnimColor::IsEqual(const CPDObject* other) {
    const auto* o = dynamic_cast<const CPDAnimColor*>(other);
    return o && o->GetType() == GetType() && o->m_values.selector == m_values.selector &&
           o->m_values.mode == m_values.mode && !std::memcmp(o->m_values.by, m_values.by, 3) &&
           !std::memcmp(o->m_values.from, m_values.from, 3) && !std::memcmp(o->m_values.to, m_values.to, 3);
}

CPDAnimColor* CPDAnimColor::Clone() {
    CPDAnimColor* copy = CPDAnimColorForImport(m_owner);
    if (copy) {
        CopyBaseTo(copy);
        copy->m_values = m_values;
    }
    return copy;
}

bool CPDAnimColor::Apply(float progress, IPDAnimRedraw* sequence, const CPDAnimTarget* target) {
    return RunTick(progress, sequence, target, false);
}

void CPDAnimColor::Capture(const CPDAnimTarget* target) {
    int count = 0;
    BYTE* colors = target->object->GetTargetColors(&count, m_values.selector, target);
    // One target can give several colours, three bytes each; a count of zero or less leaves the
    // list empty, and the compute and restore steps then do nothing.
    PDAnimTake(m_capturedColors, colors, count > 0 ? 3 * count : 0);
}

void CPDAnimColor::Restore(const CPDAnimTarget* target) {
    // Without colours the flag stays: nothing is captured again.
    if (m_capturedColors.empty()) {
        return;
    }
    target->object->SetTargetColors(m_capturedColors.data(), static_cast<int>(m_capturedColors.size() / 3),
                                    m_values.selector, target);
    // The list and the flag are dropped together, so the next tick captures the colours the target
    // has by then.
    m_capturedColors.clear();
    m_captured = false;
}

// Picks one of three forms: from one colour to another, by an amount added to each captured
// colour, or from the current colour to black. It needs captured colours even for the first form
// and does nothing without them.
void CPDAnimColor::ComputeColor(float progress, const CPDAnimTarget* target) {
    CPDCompositeObject* object = target ? target->object : nullptr;
    if (m_capturedColors.empty() || !object) {
        return;
    }
    const PDAnimColorValues& v = m_values;
    std::vector<BYTE> results;
    if (BasicColorIsZero(v.from) && BasicColorIsZero(v.to)) {
        if (BasicColorIsZero(v.by)) {
            // With all three colours zero, the selector bit decides: if set, the first captured
            // colour runs towards black; if not, there is nothing to animate.
            if (!(v.selector & kAnimColorFromCurrent)) {
                return;
            }
            results.resize(3);
            BasicInterpolate(m_capturedColors.data(), v.to, progress, v.mode, results.data());
        } else {
            results.resize(m_capturedColors.size());
            for (size_t i = 0; i < results.size(); ++i) {
                // Every captured colour is shifted on its own, with i % 3 picking the matching
                // channel: a captured 100 with an amount of 50 at progress 0.5 gives 125.
                double c = m_capturedColors[i] + static_cast<double>(v.by[i % 3]) * progress;
                // Only the low byte is kept, so a sum above 255 wraps: 270 becomes 14.
                results[i] = static_cast<BYTE>(geometry::RoundToLong(c) & 0xFF);
            }
        }
    } else {
        // This form gives a single colour however many were captured, so the target is handed a
        // count of 1.
        results.resize(3);
        const BYTE* start = (v.selector & kAnimColorFromCurrent) ? m_capturedColors.data() : v.from;
        BasicInterpolate(start, v.to, progress, v.mode, results.data());
    }
    // For this effect type a composite with no child or with several keeps its colours; without an
    // owner the test is skipped.
    if (m_owner && m_owner->GetEffectType() == kBasicOneChildColorEffect && object->GetChildCount() != 1) {
        return;
    }
    object->SetTargetColors(results.data(), static_cast<int>(results.size() / 3), v.selector, target);
}

// Scale.

CPDAnimScale::CPDAnimScale() : CPDAnimFixedBehavior(kPDTypeAnimScale, 24) {}

CPDAnimScale* CPDAnimScale::CPDAnimScaleForImport(IPDAnimBehaviorOwner* owner) {
    return BasicMake<CPDAnimScale>(owner);
}

void CPDAnimScale::ReadFields(CPDArchive& ar) {
    // The order is the record's layout and has to stay the same as in WriteFields: by, from, to,
    // each x before y, six values of four bytes.
    LONG* fields[] = {&m_values.byX, &m_values.byY, &m_values.fromX, &m_values.fromY, &m_values.toX, &m_values.toY};
    for (LONG* f : fields) {
        DWORD v = 0;
        ar.ReadDWord(v);
        *f = static_cast<LONG>(v);
    }
}

void CPDAnimScale::WriteFields(CPDArchive& ar) {
    const LONG fields[] = {m_values.byX, m_values.byY, m_values.fromX, m_values.fromY, m_values.toX, m_values.toY};
    for (LONG f : fields) {
        ar.WriteDWord(static_cast<DWORD>(f));
    }
}

bool CPDAnimScale::IsEqual(const CPDObject* other) {
    const auto* o = dynamic_cast<const CPDAnimScale*>(other);
    // Comparing raw memory works because the struct is six LONGs with no padding; a member of
    // another size could bring in padding bytes with arbitrary content.
    return o && o->GetType() == GetType() && !std::memcmp(&o->m_values, &m_values, sizeof m_values);
}

CPDAnimScale* CPDAnimScale::Clone() {
    CPDAnimScale* copy = CPDAnimScaleForImport(m_owner);
    if (copy) {
        CopyBaseTo(copy);
        copy->m_values = m_values;
    }
    return copy;
}

bool CPDAnimScale::Apply(float progress, IPDAnimRedraw* sequence, const CPDAnimTarget* target) {
    return RunTick(progress, sequence, target, true);
}

// RunTick calls this only with an object present, so the target is not tested again.
void CPDAnimScale::Capture(const CPDAnimTarget* target) { m_startSize = target->object->GetTargetSize(target); }

void CPDAnimScale::Restore(const CPDAnimTarget* target) {
    target->object->ScaleTargetTo(m_startSize.x, m_startSize.y, target);
    m_captured = false;
}

void CPDAnimScale::ComputeSize(float progress, const CPDAnimTarget* target) {
    CPDCompositeObject* object = target ? target->object : nullptr;
    if (!object) {
        return;
    }
    const PDAnimScaleValues& v = m_values;
    SHORT width = 0;
    SHORT height = 0;
    // Four zeros select the relative form, so a scale from 0 to 0 cannot be expressed.
    if (!v.fromX && !v.fromY && !v.toX && !v.toY) {
        // 10000 means no change, hence the subtraction. With byX 15000, progress 0.5 and a start
        // width of 200, the factor is 5000 * 0.5 * 0.0001 + 1 = 1.25 and the width 250.
        width = AnimRound16(((v.byX - 10000.0) * progress * kBasicUnit + 1) * m_startSize.x);
        height = AnimRound16(((v.byY - 10000.0) * progress * kBasicUnit + 1) * m_startSize.y);
    } else {
        // From and to are scales of the original size, not of the size at the first tick: from
        // 5000 to 15000 at progress 0.5 is 10000, which is the original size. The cast to double
        // comes before the subtraction so that far-apart LONG values cannot overflow.
        POINTS o = object->GetTargetOriginalSize(target);
        width = AnimRound16(((static_cast<double>(v.toX) - v.fromX) * progress + v.fromX) * o.x * kBasicUnit);
        height = AnimRound16(((static_cast<double>(v.toY) - v.fromY) * progress + v.fromY) * o.y * kBasicUnit);
    }
    object->ScaleTargetTo(width, height, target);
}

// Rotation.

CPDAnimRotation::CPDAnimRotation() : CPDAnimFixedBehavior(kPDTypeAnimRotation, 6) {}

CPDAnimRotation* CPDAnimRotation::CPDAnimRotationForImport(IPDAnimBehaviorOwner* owner) {
    return BasicMake<CPDAnimRotation>(owner);
}

void CPDAnimRotation::ReadFields(CPDArchive& ar) {
    WORD by = 0;
    WORD from = 0;
    WORD to = 0;
    ar.ReadWord(by).ReadWord(from).ReadWord(to);
    // The words are signed angles: 0xFC7C is read as -900, a turn of 90 degrees the other way.
    m_values.by = static_cast<SHORT>(by);
    m_values.from = static_cast<SHORT>(from);
    m_values.to = static_cast<SHORT>(to);
}

void CPDAnimRotation::WriteFields(CPDArchive& ar) {
    ar.WriteWord(static_cast<WORD>(m_values.by))
        .WriteWord(static_cast<WORD>(m_values.from))
        .WriteWord(static_cast<WORD>(m_values.to));
}

bool CPDAnimRotation::IsEqual(const CPDObject* other) {
    const auto* o = dynamic_cast<const CPDAnimRotation*>(other);
    return o && o->GetType() == GetType() && o->m_values.by == m_values.by && o->m_values.from == m_values.from &&
           o->m_values.to == m_values.to;
}

CPDAnimRotation* CPDAnimRotation::Clone() {
    CPDAnimRotation* copy = CPDAnimRotationForImport(m_owner);
    if (copy) {
        CopyBaseTo(copy);
        copy->m_values = m_values;
    }
    return copy;
}

bool CPDAnimRotation::Apply(float progress, IPDAnimRedraw* sequence, const CPDAnimTarget* target) {
    return RunTick(progress, sequence, target, true);
}

void CPDAnimRotation::Capture(const CPDAnimTarget* target) {
    // Kept relative to the original angle, the same measure that RotateTargetBy16 is given in the
    // compute step: an angle of 1200 with an original of 300 gives 900.
    m_startOffset = static_cast<SHORT>(target->object->GetTargetAngle(target) -
                                       target->object->GetTargetOriginalAngle(target));
}

void CPDAnimRotation::Restore(const CPDAnimTarget* target) {
    target->object->RotateTargetBy16(m_startOffset, target);
    m_captured = false;
}

void CPDAnimRotation::ComputeAngle(float progress, const CPDAnimTarget* target) {
    CPDCompositeObject* object = target ? target->object : nullptr;
    if (!object) {
        return;
    }
    const PDAnimRotationValues& v = m_values;
    SHORT angle = 0;
    // Relative form: with by 900, a start offset of 100 and progress 0.5 the angle is 550, so an
    // already turned target goes on from where it is.
    if (!v.from && !v.to) {
        angle = AnimRound16(static_cast<double>(v.by) * progress + m_startOffset);
    } else {
        // Here the start offset plays no part, and the target jumps to from at progress 0: from
        // -900 to 900 at progress 0.25 gives -450.
        angle = AnimRound16((static_cast<double>(v.to) - v.from) * progress + v.from);
    }
    object->RotateTargetBy16(angle, target);
}
