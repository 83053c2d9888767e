// The property behaviour: its record and key points, value and formula evaluation, and the
// tick that hands the attribute its value.
#include "anim_property.h"

#include <new>

#include "../objects/anim_geometry.h"
#include "../objects/composite_object.h"
#include "anim_behavior_host.h"
#include "anim_set_command.h"
#include "anim_timing.h"
#include "archive.h"
#include "formula_context.h"
#include "object_types.h"

namespace {

// Animates one attribute of a target object, either between a from and a to value or along key
// points that may carry formulas. Its record has two forms: a framed one whose points have headers
// of their own, and an early one whose points follow bare. On a tick, Apply captures the original
// value once, then ApplyAttributeStep picks by the attribute's kind how progress becomes a number,
// byte, colour or key. The key point paths all go through FindSpan, and the formula evaluations
// share one context. The restore progress puts the captured value back and clears the capture.
constexpr int kPropertyHeaderLengthWidth = 4;
constexpr int kPointHeaderLengthWidth = 1;
// The smallest key point: time, a value without payload and the formula key.
constexpr int kPointMinBody = 7;

// The kind decides how ApplyAttributeStep turns progress into a value. Without key points,
// numbers, font sizes and colours blend, while steps, bytes and keys switch from one end to the
// other at 0.5.
enum PropertyKind { kKindNone, kKindNumber, kKindFontSize, kKindStep, kKindByte, kKindColor, kKindKey };

PropertyKind PropertyKindOf(WORD code) {
    switch (code) {
    case kAttrX: case kAttrY: case kAttrWidth: case kAttrHeight: case kAttrOpacity: case kAttrRotation:
    case kAttrPictureContrast: case kAttrPictureBrightness: case kAttrPictureGamma: case kAttrFillOpacity:
    case kAttrShadowOpacity: case kAttrShadowOffsetX: case kAttrShadowOffsetY: case kAttrSkewX: case kAttrSkewY:
        return kKindNumber;
    case kAttrFontSize:
        return kKindFontSize;
    case kAttrShadowType: case kAttrBulletCharacter: case kAttrBulletNumber: case kAttrBulletRelativeSize:
    case kAttrBulletStyle: case kAttrBulletType:
        return kKindStep;
    case kAttrColor: case kAttrFontColor: case kAttrBulletColor: case kAttrFillColor: case kAttrFillBackColor:
    case kAttrLineColor: case kAttrShadowColor:
        return kKindColor;
    case kAttrVisibility: case kAttrFontBold: case kAttrFontEmboss: case kAttrFontItalic: case kAttrFontShadow:
    case kAttrFontSubscript: case kAttrFontSuperscript: case kAttrFontUnderline: case kAttrFontStrikeThrough:
    case kAttrPictureGrayscale: case kAttrFillOn: case kAttrLineOn: case kAttrShadowOn:
        return kKindByte;
    case kAttrFontName: case kAttrBulletFontName:
        return kKindKey;
    // An attribute outside these lists makes ApplyAttributeStep return without setting anything.
    default:
        return kKindNone;
    }
}

// Both 0 and kPDNoKey mean that no string is named, so callers skip the lookup for either.
bool PropertyHasKey(DWORD key) { return key != 0 && key != kPDNoKey; }

bool PropertyHasText(const AnimValue& v) { return v.type == kAnimValueNarrowString && PropertyHasKey(v.Dword()); }

// Drops the fraction and keeps the low byte: 127.5 gives 127, and a result above 255 wraps instead
// of stopping at 255.
BYTE PropertyChannel(double v) { return static_cast<BYTE>(geometry::TruncateToLong(v) & 0xFF); }

}  // namespace

// Eases progress by treating it as the elapsed time of a pass of duration 100, with accelerate and
// decelerate both at 50, and scaling the eased time back to a fraction.
float SmoothProgress(float progress) {
    AnimTiming timing;
    timing.duration = 100;
    timing.speed = 1000;
    timing.accelerate = 50;
    timing.decelerate = 50;
    CPDAnimTimingCalc calc(timing);
    // Progress is cut to whole hundredths before easing, so 0.257 enters as 25 and nearby values
    // share one result.
    LONG t = geometry::TruncateToLong(static_cast<double>(progress) * 100);
    calc.Ease(t, false);
    return static_cast<float>(t * 0.01);
}

// Key point.

CPDAnimPoint::CPDAnimPoint(CPDAnimProperty* owner) : m_owner(owner) {
    m_header.m_type = 0;
    m_header.m_key = 0;
}

CPDAnimPoint* CPDAnimPoint::CPDAnimPointForImport(CPDAnimProperty* owner) {
    return new (std::nothrow) CPDAnimPoint(owner);
}

bool CPDAnimPoint::Read(CPDArchive& ar) {
    // Three bytes cover the time word and the smallest value; the 4 checked below are the formula
    // key. Together they make the 7 of kPointMinBody.
    if (PDRemainingBytes(ar) < 3) {
        return false;
    }
    ar.ReadWord(m_values.time);
    if (!AnimValueRead(m_values.value, ar) || PDRemainingBytes(ar) < 4) {
        return false;
    }
    ar.ReadDWord(m_values.formulaKey);
    // The absent key is held as 0 from here on, so a point read with kPDNoKey is written back with
    // 0.
    if (m_values.formulaKey == kPDNoKey) {
        m_values.formulaKey = 0;
    }
    // The cached texts belong to the previous keys and would otherwise be returned for the new
    // ones.
    m_formulaText = nullptr;
    m_valueText = nullptr;
    return true;
}

bool CPDAnimPoint::Write(CPDArchive& ar) {
    ar.WriteWord(m_values.time);
    AnimValueWrite(m_values.value, ar);
    ar.WriteDWord(m_values.formulaKey);
    return true;
}

bool CPDAnimPoint::ReadBody(CPDArchive& ar, IPDRecordDocument*, int length) {
    return length >= kPointMinBody && Read(ar);
}

// The framed form is the early form's bytes behind a header, so a change to Write alters both
// forms.
bool CPDAnimPoint::WriteBody(CPDArchive& ar, IPDRecordDocument*) {
    WriteHeaderOnly(ar, kPointHeaderLengthWidth);
    return Write(ar);
}

CPDAnimPoint* CPDAnimPoint::Clone() {
    CPDAnimPoint* copy = CPDAnimPointForImport(m_owner);
    if (copy) {
        if (m_document) {
            copy->SetDocument(m_document);
            copy->AttachDocument(m_document);
        }
        // Only the stored values are copied; the copy looks up its own texts when they are first
        // needed.
        copy->m_values = m_values;
    }
    return copy;
}

// Looks the text up through the owner's node and keeps the pointer. A lookup that finds nothing
// leaves the cache null, so it is tried again on the next call.
const char* CPDAnimPoint::GetFormulaText() {
    if (!PropertyHasKey(m_values.formulaKey)) {
        return nullptr;
    }
    if (!m_formulaText && m_owner && m_owner->GetOwnerNode()) {
        m_formulaText = m_owner->GetOwnerNode()->FindStringText(m_values.formulaKey);
    }
    return m_formulaText;
}

const char* CPDAnimPoint::GetValueText() {
    if (!PropertyHasText(m_values.value)) {
        return nullptr;
    }
    if (!m_valueText && m_owner && m_owner->GetOwnerNode()) {
        m_valueText = m_owner->GetOwnerNode()->FindStringText(m_values.value.Dword());
    }
    return m_valueText;
}

// Property.

CPDAnimProperty::CPDAnimProperty() {
    m_header.m_type = kPDTypeAnimProperty;
    m_header.m_key = kPDNoKey;
    m_values.from.type = 0;
    m_values.to.type = 0;
}

CPDAnimProperty::~CPDAnimProperty() { DeletePoints(); }

CPDAnimProperty* CPDAnimProperty::CPDAnimPropertyForImport(IPDAnimBehaviorOwner* owner) {
    auto* made = new (std::nothrow) CPDAnimProperty();
    if (made) {
        made->m_owner = owner;
    }
    return made;
}

// The property owns its points. Both readers call this first, so that a second read replaces the
// points instead of adding to them.
void CPDAnimProperty::DeletePoints() {
    for (CPDAnimPoint* p : m_points) {
        delete p;
    }
    m_points.clear();
}

// Takes ownership of the point and makes this property its owner, through which the point finds
// its texts. A null point is ignored.
void CPDAnimProperty::AddPoint(CPDAnimPoint* point) {
    if (point) {
        point->SetOwner(this);
        m_points.push_back(point);
    }
}

CPDAnimPoint* CPDAnimProperty::GetPoint(int i) const {
    return i >= 0 && i < static_cast<int>(m_points.size()) ? m_points[static_cast<size_t>(i)] : nullptr;
}

// Counts the points held, not the announced pointCount, so a record read with a count but no
// points adds nothing for them.
int CPDAnimProperty::GetDataSize() {
    int size = AnimValueStoredSize(m_values.from) + AnimValueStoredSize(m_values.to) + 17;
    for (CPDAnimPoint* p : m_points) {
        size += p->GetDataSize();
    }
    return size;
}

bool CPDAnimProperty::AttachDocument(IPDRecordDocument* doc) {
    for (CPDAnimPoint* p : m_points) {
        // A point that already has a document keeps it.
        if (!p->GetDocument()) {
            p->SetDocument(doc);
            p->AttachDocument(doc);
        }
    }
    return true;
}

// Reads the fields common to both stored forms. The count is taken as announced; each caller
// checks it against the bytes left before making points.
bool CPDAnimProperty::ReadFields(CPDArchive& ar) {
    if (PDRemainingBytes(ar) < 2) {
        return false;
    }
    ar.ReadWord(m_values.attribute);
    if (!AnimValueRead(m_values.from, ar) || !AnimValueRead(m_values.to, ar) || PDRemainingBytes(ar) < 3) {
        return false;
    }
    ar.ReadByte(m_values.smooth).ReadWord(m_values.pointCount);
    m_fromText = nullptr;
    m_toText = nullptr;
    return true;
}

// The count is a parameter because AddPoint does not update pointCount, so the stored number can
// differ from the points held.
void CPDAnimProperty::WriteFields(CPDArchive& ar, WORD count) {
    ar.WriteWord(m_values.attribute);
    AnimValueWrite(m_values.from, ar);
    AnimValueWrite(m_values.to, ar);
    ar.WriteByte(m_values.smooth).WriteWord(count);
}

bool CPDAnimProperty::ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) {
    DeletePoints();
    const int start = ar.GetPosition();
    if (!ReadFields(ar)) {
        return false;
    }
    const int left = length - (ar.GetPosition() - start);
    if (left <= 0) {
        // A record may end right after its fields, whatever count it announces. A negative rest
        // means the fields ran past the record's length, which fails the read.
        return left == 0;
    }
    // The announced count is bounded by the bytes of the record before anything is read.
    if (static_cast<int64_t>(m_values.pointCount) * kPointMinBody > left) {
        return false;
    }
    for (WORD i = 0; i < m_values.pointCount; ++i) {
        auto* point = new (std::nothrow) CPDAnimPoint(this);
        if (!point) {
            return false;
        }
        point->SetDocument(doc);
        // The qualified call reads a point with its header; the point's own Read(ar) would take
        // the bare early form.
        if (!point->CPDObject::Read(ar, kPDModeLatest)) {
            delete point;
            // The points read so far stay in m_points and are freed by the next DeletePoints.
            return false;
        }
        m_points.push_back(point);
    }
    return true;
}

bool CPDAnimProperty::WriteBody(CPDArchive& ar, IPDRecordDocument* doc) {
    WriteHeaderOnly(ar, kPropertyHeaderLengthWidth);
    // The count of the points written, so that the record reads back whole; a record read
    // with a count but no points keeps its count.
    WriteFields(ar, m_points.empty() ? m_values.pointCount : static_cast<WORD>(m_points.size()));
    for (CPDAnimPoint* p : m_points) {
        p->SetDocument(doc);
        if (!p->CPDObject::Write(ar, kPDModeLatest)) {
            return false;
        }
    }
    return true;
}

bool CPDAnimProperty::ReadEarly(CPDArchive& ar) {
    DeletePoints();
    if (!ReadFields(ar)) {
        return false;
    }
    // The early form passes no record length, so the count is checked against the whole rest of
    // the archive: 3 points need at least 21 bytes.
    if (static_cast<int64_t>(m_values.pointCount) * kPointMinBody > PDRemainingBytes(ar)) {
        return false;
    }
    for (WORD i = 0; i < m_values.pointCount; ++i) {
        auto* point = new (std::nothrow) CPDAnimPoint(this);
        if (!point) {
            return false;
        }
        point->SetDocument(m_document);
        if (!point->Read(ar)) {
            delete point;
            return false;
        }
        m_points.push_back(point);
    }
    return true;
}

bool CPDAnimProperty::WriteEarly(CPDArchive& ar) {
    WriteFields(ar, static_cast<WORD>(m_points.size()));
    for (CPDAnimPoint* p : m_points) {
        p->Write(ar);
    }
    return true;
}

CPDAnimProperty* CPDAnimProperty::Clone() {
    CPDAnimProperty* copy = CPDAnimPropertyForImport(m_owner);
    if (!copy) {
        return nullptr;
    }
    if (m_document) {
        copy->SetDocument(m_document);
        copy->AttachDocument(m_document);
    }
    copy->m_values = m_values;
    for (CPDAnimPoint* p : m_points) {
        CPDAnimPoint* c = p->Clone();
        // A point that had no document gives a copy without one, so the copy takes the property's.
        if (c && !c->GetDocument() && m_document) {
            c->SetDocument(m_document);
        }
        // The point's copy still names this property as its owner; AddPoint changes that to the
        // new property.
        copy->AddPoint(c);
    }
    return copy;
}

const char* CPDAnimProperty::GetFromText() {
    if (!PropertyHasText(m_values.from)) {
        return nullptr;
    }
    if (!m_fromText && m_owner) {
        m_fromText = m_owner->FindStringText(m_values.from.Dword());
    }
    return m_fromText;
}

const char* CPDAnimProperty::GetToText() {
    if (!PropertyHasText(m_values.to)) {
        return nullptr;
    }
    if (!m_toText && m_owner) {
        m_toText = m_owner->FindStringText(m_values.to.Dword());
    }
    return m_toText;
}

float CPDAnimProperty::GetAttributeUnit(const RECT* page) const { return PDAnimAttributeUnit(m_values.attribute, page); }

// Evaluates a formula at the given progress. The context is built on first need and kept in
// m_context, which ValueToNumber uses too, so later calls only set the progress. Without a target
// object or a context the result is 0.
double CPDAnimProperty::EvaluateFormula(const char* text, float time, const RECT* page, const CPDAnimTarget* target) {
    if (!target || !target->object) {
        return 0.0;
    }
    const float unit = GetAttributeUnit(page);
    if (!m_context) {
        m_context = PDAnimMakeFormulaContext(page, target, unit);
        if (!m_context) {
            return 0.0;
        }
    }
    m_context->SetProgress(time);
    BYTE absolute = 0;
    float r = m_context->Evaluate(text, &absolute, nullptr, 1, true);
    // An absolute result stands as it is, and a relative one is scaled by the attribute's unit:
    // 0.5 with a unit of 720 gives 360.
    return absolute ? r : static_cast<double>(r) * unit;
}

double CPDAnimProperty::ValueToNumber(const AnimValue& value, const char* text, const RECT* page,
                                      const CPDAnimTarget* target) {
    if (!target || !target->object) {
        return 0.0;
    }
    // Only a string value with a text found for it is evaluated; the rest convert directly.
    if (value.type != kAnimValueNarrowString || !text) {
        return AnimValueToFloat(value);
    }
    const float unit = GetAttributeUnit(page);
    if (!m_context) {
        m_context = PDAnimMakeFormulaContext(page, target, unit);
        if (!m_context) {
            return 0.0;
        }
    }
    BYTE absolute = 0;
    float r = m_context->Evaluate(text, &absolute, nullptr, 1, true);
    return absolute ? r : static_cast<double>(r) * unit;
}

LONG CPDAnimProperty::ValueToInteger(const AnimValue& value, const char* text, const RECT* page,
                                     const CPDAnimTarget* target) {
    return geometry::TruncateToLong(ValueToNumber(value, text, page, target));
}

LONG CPDAnimProperty::ValueToTextKey(const AnimValue& value, const CPDAnimTarget* target) const {
    return target && target->object ? value.Int() : 0;
}

// Finds the points around p and says how to use them: rule 0 lies between two points, rule 1
// before the first and rule 2 after the last. Fewer than two points give no span. The caller's p
// is replaced by the eased one when smooth is set, so that the blending that follows uses the same
// progress as the search.
bool CPDAnimProperty::FindSpan(float& p, bool smooth, PointSpan& span) const {
    const size_t n = m_points.size();
    if (n < 2) {
        return false;
    }
    if (smooth) {
        p = SmoothProgress(p);
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        const double ta = PercentToFraction(m_points[i]->GetValues().time);
        const double tb = PercentToFraction(m_points[i + 1]->GetValues().time);
        // Both ends count and the first match wins. With points at 0, 0.5 and 1, progress 0.5
        // falls at the end of the first span, not at the start of the second.
        if (ta <= p && p <= tb) {
            span = {m_points[i], m_points[i + 1], ta, tb, 0};
            return true;
        }
    }
    const double t0 = PercentToFraction(m_points[0]->GetValues().time);
    if (p <= t0) {
        span = {m_points[0], nullptr, t0, 0, 1};
        return true;
    }
    const double tl = PercentToFraction(m_points[n - 1]->GetValues().time);
    if (p < tl) {
        return false;
    }
    span = {m_points[n - 1], nullptr, tl, 0, 2};
    return true;
}

// A string value is evaluated as a formula at p, so it can change while the span is being crossed.
double CPDAnimProperty::PointValue(CPDAnimPoint* point, float p, const RECT* page, const CPDAnimTarget* target) {
    const AnimValue& v = point->GetValues().value;
    if (v.type == kAnimValueNarrowString) {
        return EvaluateFormula(point->GetValueText(), p, page, target);
    }
    return AnimValueToFloat(v);
}

double CPDAnimProperty::PointsToNumber(float p, const RECT* page, bool smooth, const CPDAnimTarget* target) {
    PointSpan s;
    if (!FindSpan(p, smooth, s)) {
        return 0.0;
    }
    // The left point's formula replaces the blend for the whole span. It is given the overall
    // progress, not the fraction within the span.
    if (PropertyHasKey(s.a->GetValues().formulaKey)) {
        return EvaluateFormula(s.a->GetFormulaText(), p, page, target);
    }
    const double va = PointValue(s.a, p, page, target);
    if (s.rule == 0) {
        // Two points at the same time would make the division below one by 0.
        if (s.tb == s.ta) {
            return va;
        }
        const double k = (p - s.ta) / (s.tb - s.ta);
        // Linear blend: 10 at 0.2 and 30 at 0.6 give k = 0.25 at progress 0.3, so 10 * 0.75 + 30 *
        // 0.25 = 15.
        return va * (1 - k) + PointValue(s.b, p, page, target) * k;
    }
    // The scaling below divides by the point's time, so a point at 0 uses p + 1 as its factor: 40
    // becomes 60 at progress 0.5.
    if (s.ta == 0) {
        return va * (p + 1);
    }
    // Both forms amount to va * p / ta. A last point of 40 at 0.8 gives 40 * (0.2 / 0.8 + 1) = 50
    // at progress 1.
    return s.rule == 1 ? va * (1 - (s.ta - p) / s.ta) : va * ((p - s.ta) / s.ta + 1);
}

// Blends the three payload bytes separately and does not consult the points' formulas. Without a
// span the colour stays black.
void CPDAnimProperty::PointsToColor(BYTE out[3], float p, bool smooth) {
    out[0] = out[1] = out[2] = 0;
    PointSpan s;
    if (!FindSpan(p, smooth, s)) {
        return;
    }
    const BYTE* a = s.a->GetValues().value.payload;
    for (int c = 0; c < 3; ++c) {
        if (s.rule == 0) {
            if (s.tb == s.ta) {
                out[c] = a[c];
            } else {
                const double k = (p - s.ta) / (s.tb - s.ta);
                out[c] = PropertyChannel(a[c] * (1 - k) + s.b->GetValues().value.payload[c] * k);
            }
        } else if (s.ta == 0) {
            out[c] = PropertyChannel(a[c] * (p + 1.0));
        } else if (s.rule == 1) {
            // Before the first point the colour rises from black in proportion to time: a channel
            // of 200 at 0.5 gives 100 at progress 0.25.
            out[c] = PropertyChannel(a[c] * (1 - (s.ta - p) / s.ta));
        } else {
            // Past the last point the colour is held, unlike a number, which goes on growing.
            out[c] = a[c];
        }
    }
}

// Holds the left point's value across its span without blending; that point's formula, if it has
// one, takes precedence. Without a span the result is 0.
BYTE CPDAnimProperty::PointsToByte(float p, const RECT* page, bool smooth, const CPDAnimTarget* target) {
    PointSpan s;
    if (!FindSpan(p, smooth, s)) {
        return 0;
    }
    if (PropertyHasKey(s.a->GetValues().formulaKey)) {
        return static_cast<BYTE>(geometry::TruncateToLong(EvaluateFormula(s.a->GetFormulaText(), p, page, target)) &
                                 0xFF);
    }
    return AnimValueToByte(s.a->GetValues().value);
}

LONG CPDAnimProperty::PointsToTextKey(float p, bool smooth) {
    PointSpan s;
    if (!FindSpan(p, smooth, s)) {
        return -1;
    }
    return s.a->GetValues().value.Int();
}

void CPDAnimProperty::ApplyAttributeStep(float p, const RECT* page, const CPDAnimTarget* target) {
    CPDCompositeObject* o = target ? target->object : nullptr;
    if (!o) {
        return;
    }
    const WORD code = m_values.attribute;
    const bool points = !m_points.empty();
    const bool smooth = m_values.smooth != 0;
    BYTE colour[3] = {};
    double v = 0.0;
    switch (PropertyKindOf(code)) {
    case kKindNone:
        return;
    case kKindNumber:
    case kKindFontSize:
        if (points) {
            v = PointsToNumber(p, page, smooth, target);
        } else {
            const char* fromText = GetFromText();
            const char* toText = GetToText();
            const bool size = PropertyKindOf(code) == kKindFontSize;
            // A font size end without a text counts as 1.0, whatever number is stored there. With
            // no from text and a to text worth 1.5, progress 0.5 gives 0.5 * 1 + 0.5 * 1.5 = 1.25.
            const double from = size && !fromText ? 1.0 : ValueToNumber(m_values.from, fromText, page, target);
            const double to = size && !toText ? 1.0 : ValueToNumber(m_values.to, toText, page, target);
            v = (1 - p) * from + p * to;
        }
        break;
    case kKindStep:
        if (points) {
            // Key points of this kind are blended like numbers, but the record's smooth flag is
            // passed over.
            v = PointsToNumber(p, page, false, target);
        } else {
            // Progress of exactly 0.5 already takes the to value.
            v = p >= 0.5f ? ValueToNumber(m_values.to, GetToText(), page, target)
                          : ValueToNumber(m_values.from, GetFromText(), page, target);
        }
        break;
    case kKindByte:
        if (points) {
            v = PointsToByte(p, page, smooth, target);
        } else {
            const LONG whole = p >= 0.5f ? ValueToInteger(m_values.to, GetToText(), page, target)
                                         : ValueToInteger(m_values.from, GetFromText(), page, target);
            v = static_cast<BYTE>(whole & 0xFF);
        }
        break;
    case kKindColor:
        if (points) {
            PointsToColor(colour, p, smooth);
        } else {
            for (int c = 0; c < 3; ++c) {
                // The payload bytes are blended directly, so the ends of a colour are not
                // evaluated as texts.
                colour[c] = PropertyChannel(m_values.from.payload[c] * (1.0 - p) + m_values.to.payload[c] * p);
            }
        }
        break;
    case kKindKey: {
        // Keys go through whole: a shared key does not fit a signed conversion.
        const DWORD key = static_cast<DWORD>(points ? PointsToTextKey(p, false)
                                                    : ValueToTextKey(p >= 0.5f ? m_values.to : m_values.from, target));
        // Font keys have their own setter on the object, so this case returns before the common
        // one below.
        o->SetTargetFontKeys(&key, 1, code == kAttrBulletFontName, target);
        return;
    }
    }
    PDAnimSetAttribute(code, v, colour, target, false);
}

void CPDAnimProperty::CaptureOriginalValue(const CPDAnimTarget* target) {
    // Only the first capture counts. Another one during playback would record an animated value as
    // the original.
    if (m_capture.captured || !target || !target->object) {
        return;
    }
    PDAnimCaptureAttribute(m_values.attribute, target, m_capture, false);
}

void CPDAnimProperty::RestoreOriginalValue(const CPDAnimTarget* target) {
    if (!m_capture.captured || !target || !target->object) {
        return;
    }
    PDAnimRestoreAttribute(m_values.attribute, target, m_capture, false);
    // Clearing the capture lets the next Apply record the value the object has then.
    m_capture = PDAnimCapture();
}

// Applies one tick, or the restore, and asks for the redraw. False means there was no object to
// work on; a missing sequence only skips the redraw.
bool CPDAnimProperty::Apply(float progress, const RECT* page, IPDAnimRedraw* sequence, const CPDAnimTarget* target) {
    // This has to come before the first change, while the object still holds its original value.
    if (!m_capture.captured) {
        CaptureOriginalValue(target);
    }
    if (!target || !target->object) {
        return false;
    }
    RECT before = {};
    target->object->GetTargetBounds(&before, target, true);
    // This progress is a mark, not a position: it undoes the behaviour instead of setting a value.
    if (progress == kAnimRestoreProgress) {
        RestoreOriginalValue(target);
    } else {
        ApplyAttributeStep(progress, page, target);
    }
    RECT after = {};
    target->object->GetTargetBounds(&after, target, true);
    RECT both = {};
    // The step may move or resize the object, so its old and new places are both redrawn. A left
    // edge going from 0 to 50 at width 100 gives 0 to 150.
    RectUnion(&both, &before, &after);
    if (sequence) {
        sequence->InvalidateTargetRect(&both);
    }
    return true;
}
