// Conversion of a slide's imported timeline into the page's animation objects.
#include "pres_anim_convert.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "../anim/anim_objects.h"
#include "../document/document.h"
#include "../document/page.h"
#include "../fonts/font_site.h"
#include "../model/color.h"
#include "../model/page_header.h"
#include "../anim/formula_context.h"
#include "pres_importer.h"
#include "text_builder.h"
#include "unit_convert.h"

namespace {

// The parent records count their children in 16 bits, the page sequence its interactive
// sequences in 8: what does not fit is not converted, so the counts and keys agree.
constexpr LONG kAnimConvMaxChildren = 0xFFFF;
constexpr LONG kAnimConvMaxInteractive = 0xFF;

// Each flag is a single bit, because ConvertEffect ORs them into one byte: play on entry together
// with loop gives 0x05.
constexpr BYTE kAnimConvPlayOnEntry = 0x01;
constexpr BYTE kAnimConvPause = 0x02;
constexpr BYTE kAnimConvLoop = 0x04;
constexpr BYTE kAnimConvRewindMovie = 0x08;
constexpr BYTE kAnimConvHideWhileNotPlaying = 0x10;

constexpr LONG kAnimConvEffectAppear = 1;
constexpr int kAnimConvPercent = 100;

// Property codes of the presentation program, grouped by how their values are stored.
enum class AnimConvGroup { kPosition, kInteger, kTenths, kColor, kByte, kNarrowText, kShort, kPlainInteger, kOwn };

// The group settles both which value types a property accepts and the form its number is stored
// in, see ConvertAnimValueRecord. Moving a code to another group therefore changes the stored
// data, not just a label.
AnimConvGroup AnimConvGroupOf(LONG property) {
    switch (property) {
    case 1: case 2: case 3: case 4:
        return AnimConvGroup::kPosition;
    case 5: case 100: case 106: case 107: case 108: case 115:
    case 1000: case 1001: case 1002: case 1003: case 1006: case 1013: case 1014: case 1015:
        return AnimConvGroup::kInteger;
    case 6: case 20001: case 20002:
        return AnimConvGroup::kTenths;
    case 7: case 101: case 114: case 1005: case 1007: case 1009: case 1012:
        return AnimConvGroup::kColor;
    case 8: case 102: case 103: case 105: case 109: case 110: case 1004: case 1008: case 1010: case 1011:
        return AnimConvGroup::kByte;
    case 104:
        return AnimConvGroup::kNarrowText;
    case 111:
        return AnimConvGroup::kShort;
    case 113: case 116: case 117:
        return AnimConvGroup::kPlainInteger;
    // An unlisted code is no error: its value is stored in the type it came with.
    default:
        return AnimConvGroup::kOwn;
    }
}

// Codes 1 to 4 are the same four that AnimConvGroupOf puts in kPosition. The two must agree, since
// AnimPropertyScale brings these values to points and ConvertAnimValueRecord then turns points
// into twips.
bool AnimConvIsPosition(LONG property) {
    return property >= 1 && property <= 4;
}

// Truncation toward zero of a value that may lie outside 32 bits or be no number at all.
LONG AnimConvTrunc(double v) {
    // NaN compares false with both bounds, so without this test it would reach the cast, whose
    // result is undefined for it.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    // The lowest value is written as a subtraction because 2147483648 does not fit a 32-bit signed
    // literal, and the minus sign is applied only after the literal is read.
    if (v <= -2147483648.0) return static_cast<LONG>(-2147483647 - 1);
    return static_cast<LONG>(v);
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. Zero takes the second branch, where
// -0.5 truncates back to 0. Values out of range, and NaN, are settled by AnimConvTrunc.
LONG AnimConvRoundAway(double v) {
    return AnimConvTrunc(v > 0 ? v + 0.5 : v - 0.5);
}

// Seconds as milliseconds, rounded: worked in double, so that the longest duration the reader
// gives (1048575 s, "never ends") keeps every digit.
DWORD AnimConvMillis(float seconds) {
    // The sign is dropped before scaling, so the cast to unsigned never sees a negative number:
    // 0.25 and -0.25 both give 250. A result too large for 31 bits stops at 2147483647.
    return static_cast<DWORD>(AnimConvRoundAway(std::fabs(static_cast<double>(seconds)) * 1000.0));
}

// The number a Boolean, Long, Byte or Integer value holds; a Single only where `withSingle`.
bool AnimConvNumber(const ImportedAnimValue& value, bool withSingle, double* out) {
    // When the answer is false, *out keeps what it held, so callers must test the result before
    // using the number. Text and colours end up there, as does a Single that the caller did not
    // allow.
    switch (value.type) {
    case kPPTValueBoolean:
        *out = value.boolean ? 1.0 : 0.0;
        return true;
    case kPPTValueLong:
        *out = value.integer;
        return true;
    case kPPTValueSingle:
        if (!withSingle) return false;
        *out = value.real;
        return true;
    case kPPTValueByte:
        *out = value.byteValue;
        return true;
    // The 16 bits are read as signed here: 0xFFFF counts as -1, not as 65535.
    case kPPTValueInteger:
        *out = static_cast<SHORT>(value.shortValue);
        return true;
    default:
        return false;
    }
}

// SetColor24 splits the packed colour into three bytes, and they are handed on in the order it
// wrote them.
AnimValue AnimConvColor(DWORD color) {
    BYTE rgb[3] = {};
    SetColor24(rgb, color);
    return AnimValue::Color(rgb[0], rgb[1], rgb[2]);
}

// Keeps the low 16 bits without clamping: -1 becomes 0xFFFF and 65536 becomes 0. Callers that need
// a limit have to apply it first, as ConvertTimingRecord does for its percentages.
WORD AnimConvWord(LONG v) {
    return static_cast<WORD>(static_cast<DWORD>(v) & 0xFFFF);
}

LONG AnimConvClamp(LONG v, LONG low, LONG high) {
    return v < low ? low : v > high ? high : v;
}

// A null array counts as empty, so a caller that gets a count above zero may index the array
// without testing it. Single entries of the pointer arrays can still be null, and the loops check
// those themselves.
LONG AnimConvCount(LONG count, const void* items, LONG limit) {
    if (!items || count <= 0) return 0;
    return count > limit ? limit : count;
}

}  // namespace

// The shapes are looked up in the caller's array while converting, so that array has to stay alive
// and unmoved until the import is done. A null array forces the count to 0, which keeps
// FindShapeMapEntry from reading it.
CPPTAnimationConverter::CPPTAnimationConverter(CPDDocument* document, CPDPage* page, const ImportedSlide* slide,
                                               const PPTPlacedShape* shapes, size_t shapeCount)
    : m_document(document), m_page(page), m_slide(slide), m_shapes(shapes), m_shapeCount(shapes ? shapeCount : 0) {}

// Takes over the object in all cases: it ends up either in the page or deleted. After kPDNoKey the
// caller must not touch the pointer again, and must clear the owner pointers of children stored
// earlier, which would otherwise point at freed memory. Null is accepted, so the result of a
// failed conversion can be passed straight in.
DWORD CPPTAnimationConverter::StoreObject(CPDObject* object) {
    if (!object) return kPDNoKey;
    if (!m_page || !m_document) {
        delete object;
        return kPDNoKey;
    }
    object->SetDocument(m_document);
    object->AttachDocument(m_document);
    // The page reports failure with key 0, which is translated to kPDNoKey, the one failure value
    // the records and callers here use.
    const int key = m_page->AddObject(object, kPDKindAnimation, false);
    if (key == 0) {
        delete object;
        return kPDNoKey;
    }
    return static_cast<DWORD>(key);
}

// The input is narrow text in both cases; `wide` chooses the kind of string object that is made.
// Missing text, a failed conversion and a failed store all come back as kPDNoKey, so a record can
// take the result as it is.
DWORD CPPTAnimationConverter::AddText(const char* text, bool wide) {
    if (!text || !m_document) return kPDNoKey;
    int key = -1;
    if (!wide) {
        key = AddAnsiStringObject(text, m_document);
    } else {
        // With a length of -1 the terminator is converted and counted too, so "abc" measures 4 in
        // a single-byte code page. Zero means the call failed.
        const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
        if (length <= 0) return kPDNoKey;
        // The buffer is zeroed and one character longer than measured, so the string stays
        // terminated even if the second call writes nothing.
        std::vector<WCHAR> chars(static_cast<size_t>(length) + 1, 0);
        MultiByteToWideChar(CP_ACP, 0, text, -1, chars.data(), length);
        key = AddWideStringObject(chars.data(), m_document);
    }
    // The string functions can signal failure by -1 or by 0, so both are tested.
    return key == -1 || key == 0 ? kPDNoKey : static_cast<DWORD>(key);
}

// Searches from the front, so the first entry wins if an id occurs twice. The result points into
// the array given to the constructor and is not to be freed.
const PPTPlacedShape* CPPTAnimationConverter::FindShapeMapEntry(LONG id) const {
    for (size_t i = 0; i < m_shapeCount; ++i) {
        if (m_shapes[i].id == id) return &m_shapes[i];
    }
    return nullptr;
}

// An id with no placed shape gives kPDNoKey rather than an error: an effect whose target is
// unknown is still converted, with no target in its record.
DWORD CPPTAnimationConverter::ShapeKeyForId(LONG id) const {
    const PPTPlacedShape* entry = FindShapeMapEntry(id);
    return entry ? static_cast<DWORD>(entry->key) : kPDNoKey;
}

// False means only that there is no document or page. A slide without a timeline, or one whose
// sequence could not be built or stored, still gives true, and its page is then not marked as
// animated.
bool CPPTAnimationConverter::ImportSlideAnimation(const ImportedTimeline* timeline) {
    if (!m_document || !m_page) return false;
    if (!timeline) return true;
    CPDAnimSequence* sequence = ConvertSlideAnimation(*timeline);
    if (!sequence) return true;
    if (CPDPageHeader* header = m_page->GetHeader()) header->m_flags |= kPDPageAnimated;
    // The page found its sequence as it was stored; linking resolves the keys into the tree.
    if (m_page->GetAnimationSequence() == sequence) m_page->LinkAnimationSequence();
    return true;
}

// The tree is built from the leaves up. A record refers to its children by key, and a child has a
// key only once it is stored, so each level creates its own object, converts and stores the
// children with that object as owner, writes their keys, and is stored last.
CPDAnimSequence* CPPTAnimationConverter::ConvertSlideAnimation(const ImportedTimeline& timeline) {
    if (!m_page) return nullptr;
    CPDAnimSequence* sequence = CPDAnimSequence::CPDAnimSequenceForPage(m_page->GetAnimPage());
    if (!sequence) return nullptr;
    sequence->SetDocument(m_document);
    sequence->AttachDocument(m_document);
    // Remembers the children that are already in the page, for the case that this sequence itself
    // cannot be stored.
    std::vector<CPDAnimEffectSequence*> made;
    DWORD mainKey = kPDNoKey;
    if (timeline.mainEffectCount > 0) {
        // A main sequence that yields nothing leaves mainKey at kPDNoKey, and the interactive
        // sequences are converted all the same.
        if (CPDAnimEffectSequence* main = ConvertEffectSequence(timeline.mainEffects, timeline.mainEffectCount, sequence)) {
            mainKey = main->GetKey();
            made.push_back(main);
        }
    }
    const LONG count = AnimConvCount(timeline.sequenceCount, timeline.sequences, kAnimConvMaxInteractive);
    std::vector<DWORD> keys;
    for (LONG i = 0; i < count; ++i) {
        const ImportedSequence* imported = timeline.sequences[i];
        CPDAnimEffectSequence* interactive =
            imported ? ConvertEffectSequence(imported->effects, imported->effectCount, sequence) : nullptr;
        // A sequence that could not be converted keeps its place with kPDNoKey. If the second of
        // three fails, the list is key, kPDNoKey, key and the stored count is still 3, so
        // positions match the imported order.
        keys.push_back(interactive ? interactive->GetKey() : kPDNoKey);
        if (interactive) made.push_back(interactive);
    }
    sequence->SetRecord(0, mainKey, static_cast<BYTE>(keys.size()));
    if (!keys.empty()) sequence->SetInteractiveSequenceIds(keys.data(), static_cast<int>(keys.size()));
    if (StoreObject(sequence) == kPDNoKey) {
        // StoreObject has deleted the sequence by now, while its children live on in the page.
        // Their owner pointers must be cleared or they would dangle.
        for (CPDAnimEffectSequence* child : made) child->SetOwner(nullptr);
        return nullptr;
    }
    return sequence;
}

// Used for the main sequence and for each interactive one. Null means that there were no effects
// or that the sequence could not be made or stored; the caller then records kPDNoKey.
CPDAnimEffectSequence* CPPTAnimationConverter::ConvertEffectSequence(ImportedEffect* const* effects, LONG count,
                                                                     CPDAnimSequence* parent) {
    count = AnimConvCount(count, effects, kAnimConvMaxChildren);
    if (count == 0) return nullptr;
    auto* sequence = new (std::nothrow) CPDAnimEffectSequence(parent);
    if (!sequence) return nullptr;
    sequence->SetDocument(m_document);
    sequence->AttachDocument(m_document);
    // The cast loses nothing, as the count was limited to 65535 above. It is also the length of
    // the key list, because failed effects keep a slot.
    sequence->SetEffectCount(static_cast<WORD>(count));
    std::vector<DWORD> keys;
    std::vector<CPDAnimEffect*> made;
    for (LONG i = 0; i < count; ++i) {
        CPDAnimEffect* effect = effects[i] ? ConvertEffect(*effects[i], sequence) : nullptr;
        keys.push_back(effect ? effect->GetKey() : kPDNoKey);
        if (effect) made.push_back(effect);
    }
    sequence->SetEffectIds(keys.data(), static_cast<int>(keys.size()));
    if (StoreObject(sequence) == kPDNoKey) {
        // The effects stay in the page after their sequence is deleted, so the link back to it is
        // cut.
        for (CPDAnimEffect* child : made) child->SetOwnerSequence(nullptr);
        return nullptr;
    }
    return sequence;
}

// Serves both effects and behaviour nodes. Times become whole milliseconds, and the trigger shape
// becomes the key of the placed shape.
void CPPTAnimationConverter::ConvertTimingRecord(AnimTiming* out, const ImportedTiming& timing) const {
    out->duration = AnimConvMillis(timing.duration);
    out->trigger = static_cast<BYTE>(timing.triggerType);
    out->delay = AnimConvMillis(timing.triggerDelayTime);
    // The field is signed, so the key is cast. A trigger shape that was not placed leaves kPDNoKey
    // here.
    out->triggerShape = static_cast<LONG>(ShapeKeyForId(timing.triggerShapeId));
    out->repeatCount = timing.repeatCount;
    out->repeatDuration = AnimConvMillis(timing.repeatDuration);
    // Speed is a factor rather than a time, but is stored in thousandths by the same rounding: 1.5
    // becomes 1500.
    out->speed = AnimConvMillis(timing.speed);
    // Together the two parts of a pass that bend its pace never pass the whole pass.
    const LONG accelerate = AnimConvClamp(ToHundredths(timing.accelerate), 0, kAnimConvPercent);
    // Acceleration is served first and deceleration gets what is left: with 70 and 50 the second
    // is cut to 30, so the sum is 100.
    const LONG decelerate = AnimConvClamp(ToHundredths(timing.decelerate), 0, kAnimConvPercent - accelerate);
    out->accelerate = static_cast<WORD>(accelerate);
    out->decelerate = static_cast<WORD>(decelerate);
    out->autoReverse = timing.autoReverse ? 1 : 0;
    out->carried1 = 0;
    out->carried2 = 0;
    out->rewindAtEnd = timing.rewindAtEnd ? 1 : 0;
    out->restart = static_cast<BYTE>(timing.restart);
}

// An effect without behaviours is dropped. Otherwise the record is filled and set first, then the
// behaviours are converted with this effect as owner, and the effect is stored last, once the keys
// of its nodes are known.
CPDAnimEffect* CPPTAnimationConverter::ConvertEffect(const ImportedEffect& effect, CPDAnimEffectSequence* parent) {
    const LONG count = AnimConvCount(effect.behaviorCount, effect.behaviors, kAnimConvMaxChildren);
    if (count == 0) return nullptr;
    auto* made = new (std::nothrow) CPDAnimEffect(parent);
    if (!made) return nullptr;
    made->SetDocument(m_document);
    made->AttachDocument(m_document);
    AnimEffectRecord record;
    record.target = ShapeKeyForId(effect.shapeId);
    // The imported index counts from 1 and the stored one from 0, so the first effect is stored as
    // 0.
    record.index = AnimConvWord(effect.index - 1);
    ConvertTimingRecord(&record.timing, effect.timing);
    record.effectType = AnimConvWord(effect.effectType);
    record.direction = static_cast<BYTE>(effect.parameters.direction);
    record.amount = AnimConvWord(ToTenths(effect.parameters.amount));
    record.size = AnimConvWord(PointsToTwips(effect.parameters.size));
    // The program gives one colour of the parameters, the second.
    SetColor24(record.secondColor, effect.parameters.color2);
    record.relative = static_cast<BYTE>(effect.parameters.relative);
    const int fontKey = AddWideStringObject(effect.parameters.fontName, m_document);
    record.fontKey = fontKey == -1 || fontKey == 0 ? kPDNoKey : static_cast<DWORD>(fontKey);
    const ImportedEffectInformation& info = effect.information;
    record.afterEffect = static_cast<BYTE>(info.afterEffect);
    record.animateBackground = static_cast<BYTE>(info.animateBackground);
    record.textInReverse = static_cast<BYTE>(info.animateTextInReverse);
    record.buildLevel = static_cast<BYTE>(info.buildByLevelEffect);
    SetColor24(record.dimColor, info.dimColor);
    const ImportedPlaySettings& play = info.playSettings;
    record.playFlags = static_cast<BYTE>((play.playOnEntry ? kAnimConvPlayOnEntry : 0) |
                                         (play.pauseAnimation ? kAnimConvPause : 0) |
                                         (play.loopUntilStopped ? kAnimConvLoop : 0) |
                                         (play.rewindMovie ? kAnimConvRewindMovie : 0) |
                                         (play.hideWhileNotPlaying ? kAnimConvHideWhileNotPlaying : 0));
    record.soundType = static_cast<BYTE>(info.soundEffect.type);
    record.soundKey = kPDNoKey;
    record.textUnit = static_cast<BYTE>(info.textUnitEffect);
    if (effect.effectType == kAnimConvEffectAppear) {
        // Appearing text spaces its units in hundred-thousandths of the duration.
        if (record.timing.duration == 0) record.timing.duration = 1;
        // The divisor is the duration in milliseconds, which is why zero was raised to 1 just
        // before; the raised duration also stays in the record. A delay of 50 with a duration of
        // 500 gives 50 * 100000 / 500 = 10000. Any fraction is cut off.
        const double delay = static_cast<double>(info.textUnitDelay) * 100000.0 / record.timing.duration;
        record.textUnitDelay = static_cast<DWORD>(AnimConvTrunc(delay));
    } else {
        record.textUnitDelay = static_cast<DWORD>(ToHundredths(info.textUnitDelay));
    }
    record.textRangeStart = AnimConvWord(effect.textStart);
    record.textRangeEnd = AnimConvWord(effect.textEnd);
    record.paragraph = AnimConvWord(effect.paragraph);
    record.exit = effect.exit ? 1 : 0;
    // Counts the slots, including those whose behaviour fails below, so it equals the length of
    // the key list set later.
    record.nodeCount = static_cast<WORD>(count);
    made->SetTiming(record);

    // Looked up once and passed to every behaviour. It is null when the shape was not placed, and
    // each conversion decides for itself whether it can do without.
    const PPTPlacedShape* target = FindShapeMapEntry(effect.shapeId);
    std::vector<DWORD> keys;
    std::vector<CPDAnimBehaviorNode*> nodes;
    for (LONG i = 0; i < count; ++i) {
        const ImportedBehavior* behavior = effect.behaviors[i];
        CPDAnimBehaviorNode* node = behavior ? ConvertBehaviorNode(*behavior, target, made) : nullptr;
        keys.push_back(node ? node->GetKey() : kPDNoKey);
        if (node) nodes.push_back(node);
    }
    made->SetBehaviorNodeIds(keys.data(), static_cast<int>(keys.size()));
    if (StoreObject(made) == kPDNoKey) {
        // The nodes are already in the page, but their effect has been deleted, so they must stop
        // pointing to it.
        for (CPDAnimBehaviorNode* node : nodes) node->SetOwnerEffect(nullptr);
        return nullptr;
    }
    return made;
}

// Makes two page objects for one imported behaviour: the behaviour itself and a node that holds
// its timing and refers to it by key. The behaviour is stored first because the node's record
// needs that key.
CPDAnimBehaviorNode* CPPTAnimationConverter::ConvertBehaviorNode(const ImportedBehavior& behavior,
                                                                 const PPTPlacedShape* target, CPDAnimEffect* parent) {
    // The switch below leaves its default to the set behaviour, so types outside the range have to
    // be refused here, before they could be taken for one.
    if (behavior.type < kImportedBehaviorMotion || behavior.type > kImportedBehaviorSet) return nullptr;
    auto* node = new (std::nothrow) CPDAnimBehaviorNode(parent);
    if (!node) return nullptr;
    node->SetDocument(m_document);
    node->AttachDocument(m_document);
    AnimNodeRecord record;
    record.additive = static_cast<BYTE>(behavior.additive);
    record.accumulate = static_cast<BYTE>(behavior.accumulate);
    ConvertTimingRecord(&record.timing, behavior.timing);
    record.kind = static_cast<BYTE>(behavior.type);
    record.behaviorKey = kPDNoKey;
    CPDObject* made = nullptr;
    switch (behavior.type) {
    case kImportedBehaviorMotion:
        made = ConvertMotionBehavior(behavior, target, node);
        break;
    case kImportedBehaviorColor:
        made = ConvertColorBehavior(behavior, target, node);
        break;
    case kImportedBehaviorScale:
        made = ConvertScaleBehavior(behavior, target, node);
        break;
    case kImportedBehaviorRotation:
        made = ConvertRotationBehavior(behavior, target, node);
        break;
    case kImportedBehaviorProperty:
        made = ConvertPropertyBehavior(behavior, target, node);
        break;
    case kImportedBehaviorCommand:
        made = ConvertCommandBehavior(behavior, node);
        break;
    case kImportedBehaviorFilter:
        made = ConvertFilterBehavior(behavior, node);
        break;
    default:
        made = ConvertSetBehavior(behavior, target, node);
        break;
    }
    // The cast needs a living object, so it comes before StoreObject, which may delete it. The
    // pointer is used later only if the behaviour was stored. A null behaviour simply gives null.
    IPDAnimBehavior* contract = dynamic_cast<IPDAnimBehavior*>(made);
    // When no behaviour could be made, the key is kPDNoKey and the node is still stored, so its
    // timing is kept.
    record.behaviorKey = StoreObject(made);
    // The record names the behaviour before the node is given it: the table owns it, not the node.
    node->SetTiming(record);
    // Without a key, `made` is either null or already deleted, and must not be given to the node.
    if (record.behaviorKey != kPDNoKey) node->SetBehavior(made);
    if (StoreObject(node) == kPDNoKey) {
        // The stored behaviour outlives the node that StoreObject deleted, so its pointer to the
        // node is cleared.
        if (record.behaviorKey != kPDNoKey && contract) contract->SetOwnerNode(nullptr);
        return nullptr;
    }
    return node;
}

// A motion is described either by a path or by offsets and end points. A path takes precedence,
// and the other numbers are then not read. Without a placed shape there is no motion at all, since
// the path is worked out from the shape's rectangle and the slide size.
CPDObject* CPPTAnimationConverter::ConvertMotionBehavior(const ImportedBehavior& behavior, const PPTPlacedShape* target,
                                                         CPDAnimBehaviorNode* node) {
    if (!target) return nullptr;
    CPDAnimMotion* motion = CPDAnimMotion::CPDAnimMotionForImport(node);
    if (!motion) return nullptr;
    PDAnimMotionValues values;
    if (behavior.motion.path) {
        const float width = m_slide ? m_slide->width : 0.0f;
        const float height = m_slide ? m_slide->height : 0.0f;
        CPDFormulaContext context;
        context.SetValues(target->left, target->top, target->width, target->height, target->left, target->top,
                          target->width, target->height, width, height, width, height);
        context.SetFactors(width, height);
        WORD count = 0;
        DWORD* points = nullptr;
        BYTE* kinds = nullptr;
        // Parse hands back two allocated arrays, one for the points and one for their kinds. They
        // either go to the motion through SetPath or are freed below; both calls to free accept
        // null. If parsing fails, the motion is still made, with no path set.
        if (CPDMotionPath::Parse(context, behavior.motion.path, &count, &points, &kinds) && points && kinds) {
            // Points are rescaled in place, one DWORD each, before they are handed over. For 3
            // points SetPath is told 12 bytes of points and 3 kinds.
            for (WORD i = 0; i < count; ++i) ScalePointToTwips(&points[i]);
            values.pathCount = count;
            motion->SetPath(points, static_cast<int>(count * sizeof(DWORD)), kinds, count);
        } else {
            std::free(points);
            std::free(kinds);
        }
    } else {
        // Fractions are stored in ten-thousandths. Rounding matters because a float is seldom
        // exact: 0.29 is held as slightly less and would truncate to 2899 instead of 2900.
        values.byX = AnimConvRoundAway(static_cast<double>(behavior.motion.byX) * 10000.0);
        values.byY = AnimConvRoundAway(static_cast<double>(behavior.motion.byY) * 10000.0);
        values.fromX = AnimConvRoundAway(static_cast<double>(behavior.motion.fromX) * 10000.0);
        values.fromY = AnimConvRoundAway(static_cast<double>(behavior.motion.fromY) * 10000.0);
        values.toX = AnimConvRoundAway(static_cast<double>(behavior.motion.toX) * 10000.0);
        values.toY = AnimConvRoundAway(static_cast<double>(behavior.motion.toY) * 10000.0);
    }
    motion->SetValues(values);
    return motion;
}

CPDObject* CPPTAnimationConverter::ConvertColorBehavior(const ImportedBehavior& behavior, const PPTPlacedShape* target,
                                                        CPDAnimBehaviorNode* node) {
    // The shape is needed only as a condition here: no value is taken from it, but without one the
    // node is left with no colour behaviour. Scale and rotation follow the same rule.
    if (!target) return nullptr;
    CPDAnimColor* color = CPDAnimColor::CPDAnimColorForImport(node);
    if (!color) return nullptr;
    PDAnimColorValues values;
    values.selector = behavior.color.flags;
    values.mode = behavior.color.code;
    SetColor24(values.by, behavior.color.by);
    SetColor24(values.from, behavior.color.from);
    SetColor24(values.to, behavior.color.to);
    color->SetValues(values);
    return color;
}

CPDObject* CPPTAnimationConverter::ConvertScaleBehavior(const ImportedBehavior& behavior, const PPTPlacedShape* target,
                                                        CPDAnimBehaviorNode* node) {
    if (!target) return nullptr;
    CPDAnimScale* scale = CPDAnimScale::CPDAnimScaleForImport(node);
    if (!scale) return nullptr;
    PDAnimScaleValues values;
    // Stored as rounded hundredths of the imported number, so 1.5 becomes 150.
    values.byX = AnimConvRoundAway(static_cast<double>(behavior.scale.byX) * kAnimConvPercent);
    values.byY = AnimConvRoundAway(static_cast<double>(behavior.scale.byY) * kAnimConvPercent);
    values.fromX = AnimConvRoundAway(static_cast<double>(behavior.scale.fromX) * kAnimConvPercent);
    values.fromY = AnimConvRoundAway(static_cast<double>(behavior.scale.fromY) * kAnimConvPercent);
    values.toX = AnimConvRoundAway(static_cast<double>(behavior.scale.toX) * kAnimConvPercent);
    values.toY = AnimConvRoundAway(static_cast<double>(behavior.scale.toY) * kAnimConvPercent);
    scale->SetValues(values);
    return scale;
}

CPDObject* CPPTAnimationConverter::ConvertRotationBehavior(const ImportedBehavior& behavior,
                                                           const PPTPlacedShape* target, CPDAnimBehaviorNode* node) {
    if (!target) return nullptr;
    CPDAnimRotation* rotation = CPDAnimRotation::CPDAnimRotationForImport(node);
    if (!rotation) return nullptr;
    PDAnimRotationValues values;
    // Tenths are cut to 16 bits and read back as signed, so a negative angle survives: -90 degrees
    // is stored as -900. The field holds -3276.8 to 3276.7 degrees.
    values.by = static_cast<SHORT>(AnimConvWord(ToTenths(behavior.rotation.by)));
    values.from = static_cast<SHORT>(AnimConvWord(ToTenths(behavior.rotation.from)));
    values.to = static_cast<SHORT>(AnimConvWord(ToTenths(behavior.rotation.to)));
    rotation->SetValues(values);
    return rotation;
}

// The change is given either by a list of points or by a from and to pair. If there are points,
// the pair is not read and its fields keep their defaults.
CPDObject* CPPTAnimationConverter::ConvertPropertyBehavior(const ImportedBehavior& behavior,
                                                           const PPTPlacedShape* target, CPDAnimBehaviorNode* node) {
    const LONG property = behavior.property.property;
    const LONG count = AnimConvCount(behavior.property.pointCount, behavior.property.points, kAnimConvMaxChildren);
    // A from and to pair for a position is worked out from the shape's size, so it cannot do
    // without the shape. Other properties can, and their values pass through unscaled.
    if (count == 0 && AnimConvIsPosition(property) && !target) return nullptr;
    CPDAnimProperty* made = CPDAnimProperty::CPDAnimPropertyForImport(node);
    if (!made) return nullptr;
    // Points are owned by the behaviour, which is bound before they are.
    made->SetDocument(m_document);
    made->AttachDocument(m_document);
    PDAnimPropertyValues values;
    values.attribute = AnimConvWord(property);
    values.smooth = 0;
    if (count == 0) {
        // Scaling has to come before the record is made: it turns a position from a fraction of
        // the slide into points, which ConvertAnimValueRecord expects when it converts to twips.
        const ImportedAnimValue from = ScaleAnimValue(property, behavior.property.from, target);
        const ImportedAnimValue to = ScaleAnimValue(property, behavior.property.to, target);
        values.from = ConvertAnimValueRecord(property, from);
        values.to = ConvertAnimValueRecord(property, to);
    }
    // Points do not go through StoreObject and get no key of their own; they are reached through
    // this behaviour.
    for (LONG i = 0; i < count; ++i) made->AddPoint(ConvertAnimValue(behavior.property.points[i], property, target, made));
    // The count stored is the number of points held, never more than the record says.
    values.pointCount = static_cast<WORD>(made->GetPointCount());
    made->SetValues(values);
    return made;
}

// No shape is needed. The command text is stored as a separate string object, and the behaviour
// holds its key, or kPDNoKey if the string could not be stored.
CPDObject* CPPTAnimationConverter::ConvertCommandBehavior(const ImportedBehavior& behavior, CPDAnimBehaviorNode* node) {
    CPDAnimCommand* command = CPDAnimCommand::CPDAnimCommandForImport(node);
    if (!command) return nullptr;
    const int key = AddWideStringObject(behavior.command.command, m_document);
    command->SetValues(static_cast<BYTE>(behavior.command.type),
                       key == -1 || key == 0 ? kPDNoKey : static_cast<DWORD>(key));
    return command;
}

// Carries over the type, subtype and direction of reveal as numbers, so neither a shape nor the
// slide size is needed.
CPDObject* CPPTAnimationConverter::ConvertFilterBehavior(const ImportedBehavior& behavior, CPDAnimBehaviorNode* node) {
    CPDAnimFilter* filter = CPDAnimFilter::CPDAnimFilterForImport(node);
    if (!filter) return nullptr;
    PDAnimFilterValues values;
    values.type = AnimConvWord(behavior.filter.type);
    values.subtype = AnimConvWord(behavior.filter.subtype);
    values.reveal = static_cast<BYTE>(behavior.filter.reveal);
    filter->SetValues(values);
    return filter;
}

// Works like a property behaviour with just an end value: a position needs the placed shape, other
// properties do not.
CPDObject* CPPTAnimationConverter::ConvertSetBehavior(const ImportedBehavior& behavior, const PPTPlacedShape* target,
                                                      CPDAnimBehaviorNode* node) {
    const LONG property = behavior.set.property;
    if (AnimConvIsPosition(property) && !target) return nullptr;
    CPDAnimSet* set = CPDAnimSet::CPDAnimSetForImport(node);
    if (!set) return nullptr;
    const ImportedAnimValue to = ScaleAnimValue(property, behavior.set.to, target);
    set->SetValues(AnimConvWord(property), ConvertAnimValueRecord(property, to));
    return set;
}

// The value goes through the same two steps as a from or to value, scaling and then conversion.
// The time is stored in hundredths, so halfway is 50, and the formula becomes a narrow string
// object, with kPDNoKey when there is none.
CPDAnimPoint* CPPTAnimationConverter::ConvertAnimValue(const ImportedAnimPoint& point, LONG property,
                                                       const PPTPlacedShape* target, CPDAnimProperty* owner) {
    CPDAnimPoint* made = CPDAnimPoint::CPDAnimPointForImport(owner);
    if (!made) return nullptr;
    made->SetDocument(m_document);
    made->AttachDocument(m_document);
    PDAnimPointValues values;
    values.time = AnimConvWord(ToHundredths(point.time));
    values.value = ConvertAnimValueRecord(property, ScaleAnimValue(property, point.value, target));
    values.formulaKey = AddText(point.formula, false);
    made->SetValues(values);
    return made;
}

// Returns the factor that turns a position value into points. For x and y the factor depends on
// the value itself, so it holds for that value alone and must not be reused for another.
double CPPTAnimationConverter::AnimPropertyScale(LONG property, const ImportedAnimValue& value,
                                                 const PPTPlacedShape* target) const {
    if (!AnimConvIsPosition(property)) return 1.0;
    double v = 0;
    if (value.type == kPPTValueSingle) {
        v = value.real;
    } else if (value.type == kPPTValueLong) {
        v = value.integer;
    } else {
        // Other types, such as text holding an expression, are not numbers to be scaled and keep
        // their value.
        return 1.0;
    }
    // The value is a divisor for x and y below, so zero is replaced by 1 to keep the factor
    // finite.
    if (v == 0) v = 1.0;
    // Without the slide's own size the page's stands in, in points.
    double width = m_slide ? m_slide->width : m_page ? m_page->GetWidth() / 20.0 : 0.0;
    // Page sizes are in twips, 20 to the point, hence the division.
    double height = m_slide ? m_slide->height : m_page ? m_page->GetHeight() / 20.0 : 0.0;
    const double w = target ? target->width : 0.0;
    const double h = target ? target->height : 0.0;
    // x and y name the shape's centre as a fraction of the slide: they become its left or top edge.
    switch (property) {
    case 1:
        // Multiplied by v this gives v * width - w / 2. With a slide 720 wide, a shape 144 wide
        // and v = 0.5, the factor is 720 - 144 / 1 = 576, and 576 * 0.5 = 288, which is the centre
        // at 360 less half the shape.
        return width - w / (2.0 * v);
    case 2:
        return height - h / (2.0 * v);
    // Width and height are plain fractions of the slide, so the slide's size is the whole factor
    // and the shape plays no part.
    case 3:
        return width;
    default:
        return height;
    }
}

// Works on a copy and keeps the value's type: a Single stays a Single, and a Long is rounded back
// to a whole number. Other types return unchanged.
ImportedAnimValue CPPTAnimationConverter::ScaleAnimValue(LONG property, const ImportedAnimValue& value,
                                                         const PPTPlacedShape* target) const {
    ImportedAnimValue out = value;
    const double factor = AnimPropertyScale(property, value, target);
    if (value.type == kPPTValueSingle) {
        out.real = static_cast<float>(static_cast<double>(value.real) * factor);
    } else if (value.type == kPPTValueLong) {
        out.integer = AnimConvRoundAway(static_cast<double>(value.integer) * factor);
    }
    return out;
}

// Stores a value in the type it came with. It serves the properties without a group of their own,
// and also text given for properties that are otherwise numeric.
AnimValue CPPTAnimationConverter::ConvertGenericAnimValue(const ImportedAnimValue& value) {
    switch (value.type) {
    case kPPTValueBoolean:
        return AnimValue::Bool(value.boolean != 0);
    case kPPTValueLong:
        return AnimValue::Int(value.integer);
    case kPPTValueSingle:
        return AnimValue::Float(value.real);
    case kPPTValueNarrowText:
    case kPPTValueWideText: {
        const bool wide = value.type == kPPTValueWideText;
        const DWORD key = AddText(value.text, wide);
        // A string that could not be stored gives an empty value rather than a string value
        // without a key.
        return key == kPDNoKey ? AnimValue() : AnimValue::StringKey(wide, key);
    }
    case kPPTValueColor:
        return AnimConvColor(value.color);
    case kPPTValueByte:
        return AnimValue::Byte(value.byteValue);
    case kPPTValueInteger:
        return AnimValue::Short(value.shortValue);
    default:
        return AnimValue();
    }
}

// Here the property decides the stored form and the value's type only whether it is accepted; a
// type that does not fit gives an empty value. A position must already have been scaled to points
// by ScaleAnimValue.
AnimValue CPPTAnimationConverter::ConvertAnimValueRecord(LONG property, const ImportedAnimValue& value) {
    const AnimConvGroup group = AnimConvGroupOf(property);
    if (group == AnimConvGroup::kOwn) return ConvertGenericAnimValue(value);
    const bool text = value.type == kPPTValueNarrowText || value.type == kPPTValueWideText;
    double number = 0;
    switch (group) {
    case AnimConvGroup::kPosition:
        if (text) return ConvertGenericAnimValue(value);
        // AnimConvNumber would take a Boolean as 0 or 1, which is no position, so it is refused
        // first.
        if (value.type == kPPTValueBoolean || !AnimConvNumber(value, true, &number)) return AnimValue();
        // Twips are reduced to signed 16 bits and then widened again: 288 points become 5760. The
        // result lies between -32768 and 32767.
        return AnimValue::Int(static_cast<SHORT>(AnimConvWord(PointsToTwips(static_cast<float>(number)))));
    case AnimConvGroup::kInteger:
        if (text) return ConvertGenericAnimValue(value);
        if (!AnimConvNumber(value, true, &number)) return AnimValue();
        return AnimValue::Int(AnimConvTrunc(number));
    case AnimConvGroup::kTenths:
        if (text) return ConvertGenericAnimValue(value);
        if (!AnimConvNumber(value, true, &number)) return AnimValue();
        // Tenths are truncated, not rounded: 1.25 gives 12.
        return AnimValue::Int(AnimConvTrunc(number * 10.0));
    case AnimConvGroup::kColor:
        // A Long is accepted as well, its bits being read as a packed colour.
        if (value.type == kPPTValueLong) return AnimConvColor(static_cast<DWORD>(value.integer));
        if (value.type == kPPTValueColor) return AnimConvColor(value.color);
        return AnimValue();
    case AnimConvGroup::kByte:
        if (text) return ConvertGenericAnimValue(value);
        if (!AnimConvNumber(value, true, &number)) return AnimValue();
        // The fraction is dropped first, then the low 8 bits are kept, so -1 is stored as 255.
        return AnimValue::Byte(static_cast<BYTE>(AnimConvTrunc(number)));
    case AnimConvGroup::kNarrowText:
        if (value.type != kPPTValueNarrowText) return AnimValue();
        return ConvertGenericAnimValue(value);
    case AnimConvGroup::kShort:
        // Stricter than the groups above: Long, Byte and Integer are accepted, while Boolean,
        // Single and text give an empty value.
        if (value.type == kPPTValueBoolean || !AnimConvNumber(value, false, &number)) return AnimValue();
        return AnimValue::Short(AnimConvWord(AnimConvTrunc(number)));
    case AnimConvGroup::kPlainInteger:
        // Differs from kInteger in refusing Single and text; a Boolean is still stored as 0 or 1.
        if (!AnimConvNumber(value, false, &number)) return AnimValue();
        return AnimValue::Int(AnimConvTrunc(number));
    default:
        return AnimValue();
    }
}

// Effects find their targets in m_placed, so the slide's shapes must be placed before this is
// called; an id that is not there yet is treated as having no shape. The converter lives just for
// this call, so the array cannot change under it.
bool CPPTImporter::ImportSlideAnimation(ImportedTimeline* timeline, CPDDocument* document, CPDPage* page,
                                        const ImportedSlide* slide) {
    CPPTAnimationConverter converter(document, page, slide, m_placed.data(), m_placed.size());
    return converter.ImportSlideAnimation(timeline);
}
