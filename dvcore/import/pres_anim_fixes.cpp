// The effect fixes after an effect is read: the viewer's own effect codes, text-unit delays, the
// rewrites that let the page's animation engine play the program's effects, and colour modes.
#include <cmath>
#include <cstring>

#include "../model/memory.h"
#include "pres_importer.h"

namespace {

// FixEffectType tests effects of this type against known behaviour patterns and may give them a
// more specific type.
constexpr LONG kFixCustomEffect = 0;
constexpr LONG kFixVisibilityFlip = 20001;
// The same number as the flip effect's type, but this one is a property number, which fixSpinOff
// puts into a behaviour.
constexpr LONG kFixOwnProperty = 20001;
constexpr LONG kFixEffect52 = 52;
constexpr LONG kFixPropertyX = 1;
constexpr LONG kFixPropertyY = 2;
constexpr LONG kFixPropertyVisibility = 8;
// The share of the duration that fixFlashOnce cuts from the end for its hiding step.
constexpr float kFixFlashStep = 0.001f;

// In these formulas $ runs from 0 to 1 over the behaviour. An exit's offset grows with $ from none
// to one full height or width; an entry uses (1-$), so it starts fully displaced and ends in
// place. Y grows downwards, hence the minus for up.
constexpr char kFixPeekUpExit[] = "#ppt_y-@ppt_h*$";
constexpr char kFixPeekUpEntry[] = "#ppt_y-@ppt_h*(1-$)";
constexpr char kFixPeekRightExit[] = "#ppt_x+@ppt_w*$";
constexpr char kFixPeekRightEntry[] = "#ppt_x+@ppt_w*(1-$)";
constexpr char kFixPeekDownExit[] = "#ppt_y+@ppt_h*$";
constexpr char kFixPeekDownEntry[] = "#ppt_y+@ppt_h*(1-$)";
constexpr char kFixPeekLeftExit[] = "#ppt_x-@ppt_w*$";
constexpr char kFixPeekLeftEntry[] = "#ppt_x-@ppt_w*(1-$)";
// The factor goes from 1 at the start through 0 halfway to -1 at the end.
constexpr char kFixCosWidth[] = "#ppt_w*cos(pi*$)";
constexpr char kFixHalfWidth[] = "#ppt_x + #ppt_w/2*$";
constexpr char kFixThirdWidth[] = "#ppt_x + #ppt_w*0.3*$";
constexpr char kFixTenthHeight[] = "#ppt_y - #ppt_h*0.1*$";
constexpr char kFixTenthWidth[] = "#ppt_x + #ppt_w*0.1*$";
// The effect 35 fix uses this as the shared height at which one behaviour ends and the next
// begins; the second formula lies one further @ppt_h away.
constexpr char kFixDiagonalTop[] = "#ppt_y-(0.354*@ppt_w-0.172*@ppt_h)";
constexpr char kFixDiagonalBottom[] = "#ppt_y-(0.354*@ppt_w-0.172*@ppt_h)-@ppt_h";

char* fixCopy(const char* text) { return text ? pd_strdup(text) : nullptr; }

// The plain assignment also copies the text pointer, so the text is duplicated at once; otherwise
// both values would free the same block.
void fixCopyValue(ImportedAnimValue* out, const ImportedAnimValue& in) {
    *out = in;
    out->text = fixCopy(in.text);
}

// Makes a deep copy: the structure is assigned whole, then every pointer it brought along is
// replaced by a duplicate, so source and copy can be changed and freed independently.
ImportedBehavior* fixCopyBehavior(const ImportedBehavior& in) {
    auto* out = static_cast<ImportedBehavior*>(PDAlloc(sizeof(ImportedBehavior)));
    if (!out) return nullptr;
    *out = in;
    out->motion.path = fixCopy(in.motion.path);
    out->command.command = in.command.command ? pd_wcsdup(in.command.command) : nullptr;
    fixCopyValue(&out->property.from, in.property.from);
    fixCopyValue(&out->property.to, in.property.to);
    fixCopyValue(&out->set.to, in.set.to);
    // Cleared before the allocation, so that a failure leaves a copy without points, not one that
    // shares the source's array.
    out->property.points = nullptr;
    out->property.pointCount = 0;
    if (in.property.points && in.property.pointCount > 0) {
        const size_t bytes = sizeof(ImportedAnimPoint) * static_cast<size_t>(in.property.pointCount);
        out->property.points = static_cast<ImportedAnimPoint*>(PDAlloc(static_cast<unsigned>(bytes)));
        if (out->property.points) {
            out->property.pointCount = in.property.pointCount;
            for (LONG i = 0; i < in.property.pointCount; ++i) {
                out->property.points[i] = in.property.points[i];
                // Each point owns two strings, the value's text and the formula, and both need
                // their own copy.
                fixCopyValue(&out->property.points[i].value, in.property.points[i].value);
                out->property.points[i].formula = fixCopy(in.property.points[i].formula);
            }
        }
    }
    return out;
}

// Puts `behavior` at position `at` (from 0) of the effect; false (and it is freed) when out of memory.
bool fixInsert(ImportedEffect* effect, LONG at, ImportedBehavior* behavior) {
    // A null behaviour is accepted, so the result of a failed copy could be passed straight in.
    // From here on the function owns `behavior`, whether it succeeds or not.
    if (!behavior) return false;
    const size_t n = static_cast<size_t>(effect->behaviorCount);
    auto* list = static_cast<ImportedBehavior**>(PDAlloc(static_cast<unsigned>(sizeof(ImportedBehavior*) * (n + 1))));
    if (!list) {
        FreeImportedBehavior(behavior);
        return false;
    }
    // `j` counts the old entries and falls one behind `i` once the new one is placed: with two
    // behaviours and `at` 1 the list becomes old 0, new, old 1. `at` must lie between 0 and the
    // old count.
    for (size_t i = 0, j = 0; i <= n; ++i)
        list[i] = static_cast<LONG>(i) == at ? behavior : effect->behaviors[j++];
    // Only the pointer array is freed; the behaviours themselves have moved to the new list.
    PDFree(effect->behaviors);
    effect->behaviors = list;
    ++effect->behaviorCount;
    return true;
}

// Replaces the points by `count` zeroed ones; false when they cannot be had.
bool fixNewPoints(ImportedBehavior* b, LONG count) {
    // The old points go first, so after a failed allocation the behaviour has no points and a
    // count of 0.
    FreeImportedPoints(b->property.points, b->property.pointCount);
    b->property.points = nullptr;
    b->property.pointCount = 0;
    // A count of 0 simply clears the points, which is how fixSpinOff uses it.
    if (count <= 0) return true;
    const size_t bytes = sizeof(ImportedAnimPoint) * static_cast<size_t>(count);
    auto* points = static_cast<ImportedAnimPoint*>(PDAlloc(static_cast<unsigned>(bytes)));
    if (!points) return false;
    std::memset(points, 0, bytes);
    b->property.points = points;
    b->property.pointCount = count;
    return true;
}

// Two points: the first a formula point, the second at time 1.
void fixFormulaPoints(ImportedBehavior* b, const char* formula) {
    // Null is accepted so that callers can pass the result of fixAt unchecked.
    if (!b || !fixNewPoints(b, 2)) return;
    // A point with a formula carries no value of its own; ImportPropertyPoint keeps the same rule.
    // The time of this first point stays 0 from the zeroed block.
    b->property.points[0].value.type = kImportedValueNotSet;
    b->property.points[0].formula = fixCopy(formula);
    b->property.points[1].time = 1.0f;
}

void fixReplaceText(ImportedAnimValue* value, const char* text) {
    // The old text is freed before the new one is copied, so `text` must not point into the value
    // being replaced.
    PDFree(value->text);
    value->text = fixCopy(text);
    value->type = kImportedValueText;
}

void fixRealValue(ImportedAnimValue* value, float real) {
    // The text has to be freed before the reset below, which would lose the pointer.
    PDFree(value->text);
    *value = ImportedAnimValue{};
    value->type = kImportedValueReal;
    value->real = real;
}

// Behaviour `n` (from 1) of the effect, or null.
ImportedBehavior* fixAt(ImportedEffect* e, LONG n) {
    // The bounds and the array are checked here, and the entry itself may be null where a
    // behaviour could not be read, so callers test the result.
    return n >= 1 && n <= e->behaviorCount && e->behaviors ? e->behaviors[n - 1] : nullptr;
}

// The exact comparison of times works for the values asked for, 0 and 0.5, which a float holds
// without rounding.
bool fixIntPoint(const ImportedAnimPoint& p, float time, LONG value) {
    return p.time == time && !p.formula && p.value.type == kImportedValueInt && p.value.integer == value;
}

bool fixNear(float a, float b) { return std::fabs(a - b) <= 0.1f; }

// Adds a movement along X or Y to a two-behaviour effect, so that the shape slides by its own size
// in the given direction. Any other behaviour count or direction leaves the effect as it was.
void fixPeek(ImportedEffect* e) {
    if (e->behaviorCount != 2) return;
    const bool exit = e->exit != 0;
    LONG property = 0;
    const char* formula = nullptr;
    LONG subtype = 0;
    switch (e->parameters.direction) {
    case 1: property = kFixPropertyY; formula = exit ? kFixPeekUpExit : kFixPeekUpEntry; subtype = 13; break;
    case 2: property = kFixPropertyX; formula = exit ? kFixPeekRightExit : kFixPeekRightEntry; subtype = 10; break;
    case 3: property = kFixPropertyY; formula = exit ? kFixPeekDownExit : kFixPeekDownEntry; subtype = 12; break;
    case 4: property = kFixPropertyX; formula = exit ? kFixPeekLeftExit : kFixPeekLeftEntry; subtype = 11; break;
    default: return;
    }
    // The new movement takes its timing from the first behaviour of an exit or the second of an
    // entry, so both run over the same span.
    const ImportedBehavior* source = fixAt(e, exit ? 1 : 2);
    if (!source) return;
    auto* made = static_cast<ImportedBehavior*>(PDAlloc(sizeof(ImportedBehavior)));
    if (!made) return;
    std::memset(made, 0, sizeof *made);
    made->additive = source->additive;
    made->accumulate = source->accumulate;
    made->timing = source->timing;
    made->type = kImportedBehaviorProperty;
    made->property.property = property;
    // The values must be marked as not set explicitly, as ImportBehavior does, because the block
    // was only zeroed.
    made->property.from.type = made->property.to.type = made->set.to.type = kImportedValueNotSet;
    fixFormulaPoints(made, formula);
    if (exit) {
        if (ImportedBehavior* first = fixAt(e, 1)) first->filter.subtype = subtype;
        // Position 1 puts the movement between the two behaviours; an entry appends it at position
        // 2 instead. A failed insertion frees it, so the result needs no check.
        fixInsert(e, 1, made);
    } else {
        fixInsert(e, 2, made);
    }
}

// Makes an entry effect hide its shape again: the first behaviour is shortened by a tiny step and
// a copy of it, turned into a set behaviour, switches visibility off in that step. With a duration
// of 0.5 the first lasts 0.499 and the copy starts at 0.499 and lasts 0.001.
void fixFlashOnce(ImportedEffect* e) {
    ImportedBehavior* first = fixAt(e, 1);
    if (e->exit || !first) return;
    ImportedBehavior* copy = fixCopyBehavior(*first);
    if (!copy) return;
    // Kept because the copy's delay below is worked out from the full duration, after the first
    // behaviour has been shortened.
    const float before = first->timing.duration;
    first->timing.duration = before - kFixFlashStep;
    FreeImportedPoints(copy->property.points, copy->property.pointCount);
    copy->property.points = nullptr;
    copy->property.pointCount = 0;
    // A behaviour that is already a set keeps its own property; for any other type the property
    // must be chosen here.
    if (copy->type != kImportedBehaviorSet) copy->set.property = kFixPropertyVisibility;
    copy->type = kImportedBehaviorSet;
    // The copy owns this text, so it is freed before the value is reset.
    PDFree(copy->set.to.text);
    copy->set.to = ImportedAnimValue{};
    copy->set.to.type = kImportedValueBool;
    copy->set.to.boolean = 0;
    copy->timing.duration = kFixFlashStep;
    copy->timing.triggerDelayTime = before - kFixFlashStep;
    fixInsert(e, e->behaviorCount, copy);
}

void fixColorPoints(ImportedBehavior* b) {
    if (!b) return;
    // An existing pair of points keeps its times and only has its colours replaced; any other
    // number of points is exchanged for a new pair.
    if (b->property.pointCount != 2 || !b->property.points) {
        if (!fixNewPoints(b, 2)) return;
    }
    b->property.points[0].value.type = kImportedValueColor;
    b->property.points[0].value.color = 0x993333;
    b->property.points[1].value.type = kImportedValueColor;
    b->property.points[1].value.color = 0x999900;
    b->timing.rewindAtEnd = 1;
}

void fixSpinOff(ImportedBehavior* b) {
    if (!b) return;
    // The points are dropped so that only the range from 0 to 45 below describes the change.
    // Clearing needs no memory and cannot fail.
    fixNewPoints(b, 0);
    b->property.property = kFixOwnProperty;
    fixRealValue(&b->property.from, 0.0f);
    fixRealValue(&b->property.to, 45.0f);
}

// `point` counts from 1. A formula point does not pass, since its value is marked as not set.
bool fixHasText(const ImportedBehavior* b, LONG point) {
    return b && b->property.points && point >= 1 && point <= b->property.pointCount &&
           b->property.points[point - 1].value.type == kImportedValueText;
}

// Gives each colour behaviour the mode flags and code that belong to its effect type. For example,
// the second colour behaviour of effect 70 gets 0x0001 | 0x0800 = 0x0801 and code 48.
void fixColorModes(ImportedEffect* e) {
    const LONG type = e->effectType;
    LONG n = 0;
    for (LONG i = 1; i <= e->behaviorCount; ++i) {
        ImportedBehavior* b = fixAt(e, i);
        if (!b || b->type != kImportedBehaviorColor) continue;
        // Counts colour behaviours only, so the position used below does not depend on other
        // behaviours standing between them.
        ++n;
        // Zero is also what the field holds when no start colour was read. In the cases that test
        // it, it adds 0x0800 to the mode.
        const bool fromZero = b->color.from == 0;
        const WORD byCount = n == 1 ? 0x0010 : n == 2 ? 0x0001 : n == 3 ? 0x0002 : 0;
        // Effect types without a case below keep the flags and code the behaviour already has.
        WORD mode = b->color.flags;
        BYTE code = b->color.code;
        switch (type) {
        case 0: mode = 0x0440; code = 0; break;
        // This gives 0x1C01 with a zero start colour and 0x1401 otherwise.
        case 54: mode = static_cast<WORD>((fromZero ? 0x0C01 : 0x0401) | 0x1000); code = 0; break;
        case 56: mode = fromZero ? 0x0C30 : 0x0430; code = 0; break;
        case 60: mode = static_cast<WORD>((fromZero ? 0x0D00 : 0x0500) | 0x2000); code = 0; break;
        case 64: case 68: case 80: case 81: case 77: {
            // Unlike `byCount`, a third colour behaviour gets no position bit here.
            const WORD first = n == 1 ? 0x0010 : n == 2 ? 0x0001 : 0;
            mode = static_cast<WORD>(first | (fromZero ? 0x0800 : 0) | (type == 77 ? 0 : 0x1000));
            code = 0;
            break;
        }
        case 70: case 71: case 72: case 73: case 78:
            // These five types set 0x0800 whatever the start colour is; they differ from one
            // another only in the code.
            mode = static_cast<WORD>(byCount | 0x0800);
            code = type == 70 ? 48 : type == 71 ? 50 : type == 72 ? 49 : type == 73 ? 81 : 80;
            break;
        case 74: mode = static_cast<WORD>(byCount | (fromZero ? 0x0800 : 0)); code = 64; break;
        case 76: {
            const WORD first = n == 1 ? 0x0010 : n == 2 ? 0x0001 : 0;
            mode = static_cast<WORD>(first | (fromZero ? 0x0800 : 0));
            code = 1;
            break;
        }
        default: break;
        }
        b->color.flags = mode;
        b->color.code = code;
    }
}

}  // namespace

bool CPPTImporter::IsVisibilityFlipEffect(const ImportedEffect& e) {
    // The single entry can be null when its behaviour could not be read.
    if (e.behaviorCount != 1 || !e.behaviors || !e.behaviors[0]) return false;
    const ImportedBehavior& b = *e.behaviors[0];
    // The pattern is a visibility property with exactly two integer points: 0 at the start and 1
    // at half time.
    return b.type == kImportedBehaviorProperty && b.property.property == kFixPropertyVisibility &&
           b.property.pointCount == 2 && b.property.points && fixIntPoint(b.property.points[0], 0.0f, 0) &&
           fixIntPoint(b.property.points[1], 0.5f, 1);
}

bool CPPTImporter::IsEffect52Pattern(const ImportedEffect& e) {
    if (e.behaviorCount != 4 || !e.behaviors) return false;
    // All four entries are checked first because the references below need them.
    for (LONG i = 0; i < 4; ++i)
        if (!e.behaviors[i]) return false;
    const ImportedBehavior& scale = *e.behaviors[0];
    const ImportedBehavior& x = *e.behaviors[1];
    const ImportedBehavior& y = *e.behaviors[2];
    const ImportedBehavior& spin = *e.behaviors[3];
    // The order counts as well as the numbers: a scale from 100 by 100 to 80 by 100, then X, then
    // Y, then a rotation by -8 with a range of 0 to 360.
    return scale.type == kImportedBehaviorScale && scale.scale.byX == 100 && scale.scale.byY == 100 &&
           scale.scale.toX == 80 && scale.scale.toY == 100 && x.type == kImportedBehaviorProperty &&
           x.property.property == kFixPropertyX && y.type == kImportedBehaviorProperty &&
           y.property.property == kFixPropertyY && spin.type == kImportedBehaviorRotation &&
           spin.rotation.by == -8 && spin.rotation.from == 0 && spin.rotation.to == 360;
}

void CPPTImporter::SetTextUnitDelay(ImportedEffect* e) {
    // Text units 1 and 2 start with a delay of 0.1; the effect types below override that, even
    // when the effect is not split into text units.
    float delay = e->information.textUnitEffect == 1 || e->information.textUnitEffect == 2 ? 0.1f : 0.0f;
    switch (e->effectType) {
    case 27: case 37: case 38: case 41: case 51: case 52: case 65: case 69: case 77: case 82: delay = 0.1f; break;
    case 66: case 67: delay = 0.04f; break;
    case 31: delay = 0.05f; break;
    case 35: delay = 0.5f; break;
    default: break;
    }
    e->information.textUnitDelay = delay;
}

// Rewrites behaviours by their position within the effect. Most cases therefore demand an exact
// behaviour count first, since with another count the same position could hold a different
// behaviour; such effects stay as they were read.
void CPPTImporter::ApplyEffectFormulas(ImportedEffect* e) {
    const bool exit = e->exit != 0;
    const LONG count = e->behaviorCount;
    switch (e->effectType) {
    case 11: fixFlashOnce(e); break;
    case 12: fixPeek(e); break;
    case 26: {
        // Stays 0 when the count does not match, and the loop below then does nothing. Otherwise
        // it is the number of the first of eight scale behaviours: 9 to 16 for an exit, 8 to 15
        // for an entry.
        LONG first = 0;
        if (exit && count == 17) first = 9;
        if (!exit && count == 15) first = 8;
        static const float kSteps[4] = {60, 80, 90, 95};
        for (LONG k = 0; first && k < 8; ++k) {
            ImportedBehavior* b = fixAt(e, first + k);
            if (!b) continue;
            b->scale.byX = b->scale.byY = 0;
            // The start sizes become 100, 60, 100, 80, 100, 90, 100, 95.
            b->scale.fromX = b->scale.fromY = (k % 2 == 0) ? 100.0f : kSteps[k / 2];
        }
        break;
    }
    case 27:
        if (count == 4) {
            // The pair of colour behaviours sits one place earlier in an exit than in an entry.
            fixColorPoints(fixAt(e, exit ? 1 : 2));
            fixColorPoints(fixAt(e, exit ? 2 : 3));
        }
        break;
    case 32:
        if (exit && count == 4) {
            fixSpinOff(fixAt(e, 2));
        } else if (!exit && count == 5) {
            fixSpinOff(fixAt(e, 3));
            if (ImportedBehavior* b = fixAt(e, 4)) b->scale.byX = b->scale.byY = 0;
            fixFormulaPoints(fixAt(e, 5), kFixThirdWidth);
        }
        break;
    case 35:
        if (!exit && count == 6) {
            ImportedBehavior* b4 = fixAt(e, 4);
            ImportedBehavior* b5 = fixAt(e, 5);
            ImportedBehavior* b6 = fixAt(e, 6);
            if (fixHasText(b4, 2)) fixReplaceText(&b4->property.points[1].value, kFixDiagonalTop);
            // Both points must hold text before either is replaced, so this behaviour never ends
            // up with one new and one old end.
            if (fixHasText(b5, 1) && fixHasText(b5, 2)) {
                fixReplaceText(&b5->property.points[0].value, kFixDiagonalTop);
                fixReplaceText(&b5->property.points[1].value, kFixDiagonalBottom);
            }
            if (fixHasText(b6, 1)) fixReplaceText(&b6->property.points[0].value, kFixDiagonalTop);
        }
        break;
    case 46:
        if (count == 8)
            for (LONG n : {3, 4})
                if (ImportedBehavior* b = fixAt(e, n)) b->scale.byX = b->scale.byY = 0;
        break;
    case 51:
        if (count == 5) {
            if (exit) {
                fixFormulaPoints(fixAt(e, 2), kFixHalfWidth);
            } else {
                fixFormulaPoints(fixAt(e, 2), kFixCosWidth);
                fixFormulaPoints(fixAt(e, 3), kFixHalfWidth);
            }
        }
        break;
    case 52:
        if (count == 4) {
            if (ImportedBehavior* b = fixAt(e, 1)) {
                // The amount becomes the start and is then cleared. For an effect recognised by
                // IsEffect52Pattern this gives 100 to 80 in width and a constant 100 in height.
                b->scale.fromX = b->scale.byX;
                b->scale.fromY = b->scale.byY;
                b->scale.byX = b->scale.byY = 0;
            }
            fixFormulaPoints(fixAt(e, 2), kFixTenthWidth);
            fixFormulaPoints(fixAt(e, 3), kFixTenthHeight);
            if (ImportedBehavior* b = fixAt(e, 4)) {
                // With the range cleared, only the turn by -8 remains, in place of the 0 to 360
                // range.
                b->rotation.by = -8;
                b->rotation.from = 0;
                b->rotation.to = 0;
            }
        }
        break;
    case 54:
    case 60: e->information.animateBackground = 1; break;
    case 59:
        if (count == 1)
            if (ImportedBehavior* b = fixAt(e, 1)) b->scale.fromX = b->scale.fromY = b->scale.toX = b->scale.toY = 0;
        break;
    case 61:
        if (count == 1)
            if (ImportedBehavior* b = fixAt(e, 1))
                if (b->type == kImportedBehaviorRotation && fixNear(b->rotation.from, 0) && fixNear(b->rotation.to, 360))
                    b->rotation.to = 0;
        break;
    case 64:
        if (count == 7)
            if (ImportedBehavior* b = fixAt(e, 7)) {
                // Start and end become equal, so this behaviour holds the final size.
                b->scale.fromX = b->scale.toX;
                b->scale.fromY = b->scale.toY;
            }
        break;
    case 68:
        if (e->information.buildByLevelEffect == 0 && e->information.textUnitEffect == 0)
            e->information.animateBackground = 1;
        break;
    case 75:
        if (count == 2) {
            if (ImportedBehavior* b = fixAt(e, 1)) {
                // Reversing doubles the playing time, so the duration is halved to keep the total:
                // 1.0 becomes 0.5 forwards and 0.5 back.
                b->timing.autoReverse = 1;
                b->timing.duration /= 2;
            }
            if (ImportedBehavior* b = fixAt(e, 2)) {
                // The order matters: the old end must become the start before the amount
                // overwrites it, and the amount is cleared last.
                b->scale.fromX = b->scale.toX;
                b->scale.fromY = b->scale.toY;
                b->scale.toX = b->scale.byX;
                b->scale.toY = b->scale.byY;
                b->scale.byX = b->scale.byY = 0;
            }
        }
        break;
    case 79:
        for (LONG n = 1; n <= count; ++n)
            if (ImportedBehavior* b = fixAt(e, n)) b->timing.rewindAtEnd = 1;
        break;
    case 80:
    case 82: {
        // Clears the range of the trailing rotations, numbers 5 to 9 for effect 80 and 2 to 5 for
        // effect 82, and leaves their turn amounts alone.
        const LONG needed = e->effectType == 80 ? 9 : 5;
        const LONG from = e->effectType == 80 ? 5 : 2;
        if (count == needed)
            for (LONG n = from; n <= count; ++n)
                if (ImportedBehavior* b = fixAt(e, n)) b->rotation.from = b->rotation.to = 0;
        break;
    }
    default: break;
    }
}

void CPPTImporter::FixEffectType(ImportedEffect* e, IDispatch* shape) {
    (void)shape;
    if (!e) return;
    // The type is settled first because every later step chooses its work by it; an effect
    // recognised as 52 here also gets that type's delay and formulas.
    if (e->effectType == kFixCustomEffect) {
        if (IsVisibilityFlipEffect(*e))
            e->effectType = kFixVisibilityFlip;
        else if (IsEffect52Pattern(*e))
            e->effectType = kFixEffect52;
    }
    SetTextUnitDelay(e);
    ApplyEffectFormulas(e);
    // Runs after the formulas, so it sees the final list of behaviours.
    fixColorModes(e);
    // Colour sets without a value take the scheme's first accent.
    for (LONG n = 1; n <= e->behaviorCount; ++n) {
        ImportedBehavior* b = fixAt(e, n);
        // A set that fixFlashOnce added holds a boolean and is passed over here.
        if (!b || b->type != kImportedBehaviorSet || b->set.to.type != kImportedValueNotSet) continue;
        if (b->set.property != 101 && b->set.property != 1005 && b->set.property != 1009) continue;
        b->set.to.type = kImportedValueColor;
        b->set.to.color = m_schemes[0].colors[5];
    }
}
