// Command and set behaviours, and the handing of one value to an animated attribute.
#include "anim_set_command.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "../objects/anim_geometry.h"
#include "../objects/composite_object.h"
#include "../objects/effect_formats.h"
#include "anim_behavior_host.h"
#include "archive.h"
#include "formula_context.h"
#include "object_types.h"

namespace {

// Hands one number or colour to the target operation that an attribute code calls for, and runs
// two behaviours on top of a page object. PDAnimSetAttribute does the dispatch and the small
// helpers before it convert values. A set behaviour evaluates its value, directly or as a formula
// over the target's geometry, and passes it on at each step, having first captured the original so
// that a restoring step can put it back. A command behaviour keeps its type and key and at most
// asks for a redraw. Both report the screen area they touched through IPDAnimRedraw.
constexpr int kSetHeaderLengthWidth = 1;
// Opacity effects of this type end fully opaque unless they repeat without end.
constexpr int kSetOpacityEffect = 62;

// A string value holds the key of its text, not the characters; 0 and kPDNoKey both mean that
// there is no text to look up.
bool SetHasText(const AnimValue& v) {
    return v.type == kAnimValueNarrowString && v.Dword() != 0 && v.Dword() != kPDNoKey;
}

// 10.7 becomes 10 when truncating and 11 when rounded.
LONG SetToLong(double v, bool truncating) {
    return truncating ? geometry::TruncateToLong(v) : geometry::RoundToLong(v);
}

}  // namespace

float PDAnimAttributeUnit(WORD code, const RECT* page) {
    if (!page) {
        // Without a page, relative values pass through unscaled.
        return 1.0f;
    }
    switch (code) {
    case kAttrX:
    case kAttrWidth:
        // The edges are subtracted as doubles, so far-apart LONG coordinates cannot overflow. On a
        // page from 0 to 1280 the unit for x is 1280, and a formula result of 0.5 becomes 640.
        return static_cast<float>(static_cast<double>(page->right) - page->left);
    case kAttrY:
    case kAttrHeight:
        return static_cast<float>(static_cast<double>(page->bottom) - page->top);
    case kAttrRotation:
        return 10.0f;
    default:
        return 1.0f;
    }
}

// The result is null only when memory runs out. Without a target object the context comes back
// unfilled, and without a page its page width and height are 0.
std::unique_ptr<CPDFormulaContext> PDAnimMakeFormulaContext(const RECT* page, const CPDAnimTarget* target, float unit) {
    std::unique_ptr<CPDFormulaContext> context(new (std::nothrow) CPDFormulaContext());
    if (!context || !target || !target->object) {
        return context;
    }
    CPDCompositeObject* o = target->object;
    POINTS op = o->GetTargetOriginalPosition(target);
    POINTS os = o->GetTargetOriginalSize(target);
    POINTS cp = o->GetTargetPosition(target);
    POINTS cs = o->GetTargetSize(target);
    POINTS ss = o->GetTargetSavedSize(target);
    const float pw = page ? static_cast<float>(static_cast<double>(page->right) - page->left) : 0.0f;
    const float ph = page ? static_cast<float>(static_cast<double>(page->bottom) - page->top) : 0.0f;
    context->SetValues(op.x, op.y, os.x, os.y, cp.x, cp.y, cs.x, cs.y, pw, ph, ss.x, ss.y);
    context->SetFactors(unit, 1.0f);
    return context;
}

int PDAnimPictureValue(WORD code, double v, bool truncating) {
    double scaled = v * 100;
    if (code == kAttrPictureBrightness && !truncating) {
        // The clamp and shift map -0.5..0.5 onto 0..100: 0.2 gives 70, while the set behaviour's
        // plain conversion of 0.2 gives 20.
        scaled = std::abs(std::clamp(v, -0.5, 0.5) + 0.5) * 100;
    }
    // Only the low byte is kept and read as signed, so -0.3 gives -30.
    return static_cast<signed char>(geometry::RoundToLong(scaled) & 0xFF);
}

// Opacity 0.25 gives 75. Truncating can land one below the expected percent: 1 - 0.9 is slightly
// under 0.1 in binary, so 0.9 gives 9 and not 10.
BYTE PDAnimTransparencyPercent(double opacity) {
    return static_cast<BYTE>(geometry::TruncateToLong((1 - opacity) * 100) & 0xFF);
}

// Colour, style and text codes are recognised by their lookup functions first, and the switch
// takes the rest. Codes that none of them knows are ignored, as is a missing target. The colour
// bytes are read only for colour codes, so v is meaningless there and colour is meaningless
// elsewhere.
void PDAnimSetAttribute(WORD code, double v, const BYTE colour[3], const CPDAnimTarget* target, bool truncating) {
    CPDCompositeObject* o = target ? target->object : nullptr;
    if (!o) {
        return;
    }
    const LONG whole = geometry::TruncateToLong(v);
    // On/off attributes test this low byte of the truncated number, so 0.9 counts as off and 1 as
    // on.
    const BYTE low = static_cast<BYTE>(whole & 0xFF);
    if (const DWORD selector = PDAnimColorSelector(code)) {
        o->SetTargetColors(colour, 1, selector, target);
        return;
    }
    if (const BYTE mask = PDAnimStyleMask(code)) {
        // The mask names the style being changed and the first argument carries its new state, so
        // switching off passes 0 with the same mask.
        o->SetTargetStyleFlags(low ? mask : 0, mask, target);
        return;
    }
    if (const PDAnimTextField field = PDAnimTextFieldOf(code); field.width) {
        // The record is zeroed and only one field filled in; the field's mask tells the target
        // which one counts. Two-byte fields are stored low byte first: 400 (0x0190) becomes 0x90,
        // 0x01.
        BYTE r[kPDAnimTextRecordSize] = {};
        r[field.offset] = low;
        if (field.width == 2) {
            r[field.offset + 1] = static_cast<BYTE>((whole >> 8) & 0xFF);
        }
        o->SetTargetTextRecord(r, field.mask, target);
        return;
    }
    switch (code) {
    case kAttrX: {
        // Moving takes both coordinates, so the other one is read back and passed on unchanged.
        // Width, height and skew below work the same way.
        POINTS p = o->GetTargetPosition(target);
        o->MoveTargetTo(static_cast<SHORT>(SetToLong(v, truncating)), p.y, target);
        break;
    }
    case kAttrY: {
        POINTS p = o->GetTargetPosition(target);
        o->MoveTargetTo(p.x, static_cast<SHORT>(SetToLong(v, truncating)), target);
        break;
    }
    case kAttrWidth: {
        POINTS s = o->GetTargetSize(target);
        o->ScaleTargetTo(static_cast<SHORT>(SetToLong(v, truncating)), s.y, target);
        break;
    }
    case kAttrHeight: {
        POINTS s = o->GetTargetSize(target);
        o->ScaleTargetTo(s.x, static_cast<SHORT>(SetToLong(v, truncating)), target);
        break;
    }
    case kAttrOpacity: o->SetTargetOpacity(static_cast<float>(v), target); break;
    // Adding 0.5 before the cut rounds positive angles: 44.6 becomes 45. The truncating flag has
    // no effect here.
    case kAttrRotation: o->RotateTargetBy16(AnimTrunc16(v + 0.5), target); break;
    case kAttrVisibility:
        o->SetVisibleUnderAnimation(low != 0);
        // Hiding goes through unconditionally, but showing also needs the object to be shown on
        // the page itself.
        o->SetTargetVisible(low != 0 && o->IsShownOnPage(), target);
        break;
    case kAttrFontBold: {
        // Bold is handed over as a weight, 800 for on and 500 for off, not as a flag.
        const SHORT weight = low ? 800 : 500;
        o->SetTargetFontSizes(&weight, 1, target);
        break;
    }
    case kAttrFontName:
    case kAttrBulletFontName: {
        // The number is a font key here, not a measure, and goes over whole.
        const DWORD key = static_cast<DWORD>(whole);
        o->SetTargetFontKeys(&key, 1, code == kAttrBulletFontName, target);
        break;
    }
    case kAttrFontSize: o->ScaleTargetText(static_cast<float>(v), static_cast<float>(v), target); break;
    case kAttrPictureContrast:
        // Without truncating, contrast goes over as an unconverted float; the set behaviour sends
        // it as a byte like brightness and gamma.
        if (!truncating) {
            o->SetTargetPictureFloat(static_cast<float>(v), target);
            break;
        }
        [[fallthrough]];
    case kAttrPictureBrightness:
    case kAttrPictureGamma:
        // The second argument is a bit that picks the picture property: 0x01 contrast, 0x02
        // brightness, 0x04 gamma, and 0x08 for grayscale below.
        o->SetTargetPictureValue(PDAnimPictureValue(code, v, truncating),
                                 code == kAttrPictureContrast ? 0x01 : code == kAttrPictureBrightness ? 0x02 : 0x04,
                                 target);
        break;
    // Off is the value 1 here, not 0.
    case kAttrPictureGrayscale: o->SetTargetPictureValue(low ? 2 : 1, 0x08, target); break;
    case kAttrFillOn: o->SetTargetPropertyVisible(1, low != 0, target); break;
    case kAttrLineOn: o->SetTargetPropertyVisible(2, low != 0, target); break;
    case kAttrShadowOn: o->SetTargetPropertyVisible(3, low != 0, target); break;
    case kAttrFillOpacity:
        // The target stores transparency, the opposite of the opacity given.
        o->SetTargetTransparency(PDAnimTransparencyPercent(v), 1, target);
        break;
    case kAttrShadowType:
    case kAttrShadowColor:
    case kAttrShadowOpacity:
    case kAttrShadowOffsetX:
    case kAttrShadowOffsetY: {
        // As with the text record, one field is filled and the mask bit set with it says which;
        // the two must be changed together.
        BYTE r[kPDShadowRecordSize] = {};
        DWORD mask = 0;
        if (code == kAttrShadowType) {
            r[kPDShadowType] = static_cast<BYTE>(whole);
            mask = 0x01;
        } else if (code == kAttrShadowColor) {
            std::memcpy(r + kPDShadowColor, colour, 3);
            mask = 0x02;
        } else if (code == kAttrShadowOpacity) {
            const double t = (1 - v) * 100;
            r[kPDShadowTransparency] = static_cast<BYTE>(
                (truncating ? geometry::RoundToLong(t) : geometry::TruncateToLong(t)) & 0xFF);
            mask = 0x10;
        } else {
            const int at = code == kAttrShadowOffsetX ? kPDShadowOffsetX : kPDShadowOffsetY;
            const LONG off = SetToLong(v, truncating);
            // Offsets take two bytes, low byte first, and keep their sign: -3 is stored as 0xFD,
            // 0xFF.
            r[at] = static_cast<BYTE>(off & 0xFF);
            r[at + 1] = static_cast<BYTE>((off >> 8) & 0xFF);
            mask = code == kAttrShadowOffsetX ? 0x04 : 0x08;
        }
        o->SetTargetShadowValues(r, mask, target);
        break;
    }
    case kAttrSkewX:
    case kAttrSkewY: {
        const PDSkewPair* skew = o->GetTargetSkew(target);
        // A target without a skew pair counts as unskewed, so setting one axis gives the other 0.
        const SHORT x = skew ? skew->x : 0;
        const SHORT y = skew ? skew->y : 0;
        const SHORT value = truncating ? AnimTrunc16(v) : AnimTrunc16(v + 0.5);
        if (code == kAttrSkewX) {
            o->SetTargetSkew(value, y, target);
        } else {
            o->SetTargetSkew(x, value, target);
        }
        break;
    }
    default:
        break;
    }
}

// Command.

CPDAnimCommand::CPDAnimCommand() {
    m_header.m_type = kPDTypeAnimCommand;
    m_header.m_key = kPDNoKey;
}

// Returns null when memory runs out. The owner is only pointed to, never freed here.
CPDAnimCommand* CPDAnimCommand::CPDAnimCommandForImport(IPDAnimBehaviorOwner* owner) {
    auto* made = new (std::nothrow) CPDAnimCommand();
    if (made) {
        made->m_owner = owner;
    }
    return made;
}

bool CPDAnimCommand::Read(CPDArchive& ar) {
    // One type byte and a four-byte key are needed; checking first leaves both members untouched
    // on short input.
    if (PDRemainingBytes(ar) < 5) {
        return false;
    }
    ar.ReadByte(m_commandType).ReadDWord(m_commandKey);
    return true;
}

bool CPDAnimCommand::Write(CPDArchive& ar) {
    ar.WriteByte(m_commandType).WriteDWord(m_commandKey);
    return true;
}

bool CPDAnimCommand::ReadBody(CPDArchive& ar, IPDRecordDocument*, int length) {
    // The record's own length is checked as well as the archive's remaining bytes, since a short
    // record in the middle of an archive would otherwise take bytes from the next one.
    return length >= 5 && Read(ar);
}

bool CPDAnimCommand::WriteBody(CPDArchive& ar, IPDRecordDocument*) {
    WriteHeaderOnly(ar, kSetHeaderLengthWidth);
    return Write(ar);
}

// Only type and values are compared; owner, key and document play no part.
bool CPDAnimCommand::IsEqual(const CPDObject* other) {
    const auto* o = dynamic_cast<const CPDAnimCommand*>(other);
    return o && o->GetType() == GetType() && o->m_commandType == m_commandType && o->m_commandKey == m_commandKey;
}

CPDAnimCommand* CPDAnimCommand::Clone() {
    // The copy points to the same owner until SetOwnerNode gives it another.
    CPDAnimCommand* copy = CPDAnimCommandForImport(m_owner);
    if (copy) {
        if (m_document) {
            copy->SetDocument(m_document);
            copy->AttachDocument(m_document);
        }
        copy->SetValues(m_commandType, m_commandKey);
    }
    return copy;
}

// Progress is ignored, and the result is true even when nothing was redrawn.
bool CPDAnimCommand::Apply(float, IPDAnimRedraw* sequence, const CPDAnimTarget* target) {
    // Commands are kept, never executed: only the redraw command acts.
    if (m_commandType == kAnimCommandRedraw && target && target->object && sequence) {
        RECT bounds = {};
        target->object->GetTargetBounds(&bounds, target, true);
        sequence->InvalidateTargetRect(&bounds);
    }
    return true;
}

// Set.

CPDAnimSet::CPDAnimSet() {
    m_header.m_type = kPDTypeAnimSet;
    m_header.m_key = kPDNoKey;
    m_value = AnimValue::Int(0);
    m_value.type = 0;
}

CPDAnimSet::~CPDAnimSet() = default;

CPDAnimSet* CPDAnimSet::CPDAnimSetForImport(IPDAnimBehaviorOwner* owner) {
    auto* made = new (std::nothrow) CPDAnimSet();
    if (made) {
        made->m_owner = owner;
    }
    return made;
}

bool CPDAnimSet::Read(CPDArchive& ar) {
    // Two bytes of attribute and at least one of value must be there; AnimValueRead judges the
    // rest. If it fails, the attribute has already been replaced.
    if (PDRemainingBytes(ar) < 3) {
        return false;
    }
    ar.ReadWord(m_attribute);
    return AnimValueRead(m_value, ar);
}

bool CPDAnimSet::Write(CPDArchive& ar) {
    ar.WriteWord(m_attribute);
    return AnimValueWrite(m_value, ar);
}

bool CPDAnimSet::ReadBody(CPDArchive& ar, IPDRecordDocument*, int length) {
    return length >= 3 && Read(ar);
}

bool CPDAnimSet::WriteBody(CPDArchive& ar, IPDRecordDocument*) {
    WriteHeaderOnly(ar, kSetHeaderLengthWidth);
    return Write(ar);
}

bool CPDAnimSet::IsEqual(const CPDObject* other) {
    const auto* o = dynamic_cast<const CPDAnimSet*>(other);
    // The types are matched before the payloads, so equal bytes of different kinds do not pass as
    // equal.
    return o && o->GetType() == GetType() && o->m_attribute == m_attribute && o->m_value.type == m_value.type &&
           !std::memcmp(o->m_value.payload, m_value.payload, AnimValueStoredSize(m_value) - 1);
}

CPDAnimSet* CPDAnimSet::Clone() {
    CPDAnimSet* copy = CPDAnimSetForImport(m_owner);
    if (copy) {
        if (m_document) {
            copy->SetDocument(m_document);
            copy->AttachDocument(m_document);
        }
        copy->SetValues(m_attribute, m_value);
    }
    return copy;
}

// The text is looked up through the owner on first use and the pointer kept. A lookup that finds
// nothing, or is made before an owner is set, is tried again on the next call.
const char* CPDAnimSet::GetFormulaText() {
    if (!SetHasText(m_value)) {
        return nullptr;
    }
    if (!m_formulaText && m_owner) {
        m_formulaText = m_owner->FindStringText(m_value.Dword());
    }
    return m_formulaText;
}

float CPDAnimSet::GetValueScale(const RECT* page) const { return PDAnimAttributeUnit(m_attribute, page); }

double CPDAnimSet::EvaluateValue(const AnimValue& value, const char* text, const RECT* page,
                                 const CPDAnimTarget* target) {
    if (!target || !target->object) {
        return 0.0;
    }
    // Plain numbers need no formula, and a string whose text was not found is converted in the
    // same way as they are.
    if (value.type != kAnimValueNarrowString || !text) {
        return AnimValueToFloat(value);
    }
    const float scale = GetValueScale(page);
    // The context is built at the first formula and kept, so later steps work from the geometry
    // and page of that moment instead of chasing values the animation has changed.
    if (!m_context) {
        m_context = PDAnimMakeFormulaContext(page, target, scale);
        if (!m_context) {
            return 0.0;
        }
    }
    BYTE unit = 0;
    float r = m_context->Evaluate(text, &unit, nullptr, 1, true);
    // A result with a unit is already absolute. Otherwise it is a share of the scale: 0.25 for x
    // on a page 1000 wide gives 250.
    return unit ? r : static_cast<double>(r) * scale;
}

void CPDAnimSet::ApplyValue(float progress, const RECT* page, const CPDAnimTarget* target) {
    if (!target || !target->object) {
        return;
    }
    double v = EvaluateValue(m_value, GetFormulaText(), page, target);
    if (m_attribute == kAttrOpacity && progress >= 1.0f && m_owner && m_owner->GetEffectType() == kSetOpacityEffect) {
        const LONG repeat = m_owner->GetEffectRepeatCount();
        // The jump to full opacity needs a finite repeat and a nonzero active time. With a repeat
        // count of 3, a set value of 0.5 holds during the run and becomes 1.0 once progress
        // reaches 1.
        if (repeat != -1 && repeat != -2 && m_owner->GetEffectActiveDuration() != 0) {
            v = 1.0;
        }
    }
    PDAnimSetAttribute(m_attribute, v, m_value.payload, target, true);
}

void CPDAnimSet::CaptureOriginalValue(const CPDAnimTarget* target) {
    // Only the first call captures. A later one would take the animated value for the original and
    // lose what must be restored.
    if (!target || !target->object || m_capture.captured) {
        return;
    }
    PDAnimCaptureAttribute(m_attribute, target, m_capture, true);
}

void CPDAnimSet::RestoreOriginalValue(const CPDAnimTarget* target) {
    if (!target || !target->object || !m_capture.captured) {
        return;
    }
    PDAnimRestoreAttribute(m_attribute, target, m_capture, true);
    // Clearing the capture lets the next run take a fresh original.
    m_capture = PDAnimCapture();
}

bool CPDAnimSet::Apply(float progress, const RECT* page, IPDAnimRedraw* sequence, const CPDAnimTarget* target) {
    if (!target || !target->object) {
        return false;
    }
    // The capture must come before any change. If a restoring step arrives first, the current
    // value is captured and put straight back.
    CaptureOriginalValue(target);
    RECT before = {};
    target->object->GetTargetBounds(&before, target, true);
    if (progress == kAnimRestoreProgress) {
        RestoreOriginalValue(target);
    } else {
        ApplyValue(progress, page, target);
    }
    RECT after = {};
    target->object->GetTargetBounds(&after, target, true);
    RECT both = {};
    // Both the old and the new bounds need redrawing: a target moved from 0..100 to 50..150
    // dirties 0..150, so no trace stays at the old place.
    RectUnion(&both, &before, &after);
    if (sequence) {
        sequence->InvalidateTargetRect(&both);
    }
    return true;
}
