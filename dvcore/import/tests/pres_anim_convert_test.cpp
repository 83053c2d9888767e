// Animation conversion against timelines made by hand: the records each level stores, the
// values and their scaling against the slide and the target, the -1 keys of what could not
// be made, and a converted page that plays its entrance effect.
#include "pres_anim_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "../../anim/anim_objects.h"
#include "../../anim/anim_page.h"
#include "../../anim/formula_context.h"
#include "../../document/tests/page_composites.h"
#include "../../document/view_base.h"
#include "../../fonts/font_site.h"
#include "../../model/memory.h"
#include "../../model/page_header.h"
#include "../../objects/anim_clock.h"
#include "../../objects/page_resources.h"
#include "archive.h"
#include "pres_importer.h"

namespace {

// Records are the reader's heap blocks, freed by the timeline's own free.
template <typename T>
T* animConvAlloc(size_t count = 1) {
    // The zero fill makes unset counts 0 and unset pointers null, so a test fills in only the
    // fields it is about.
    void* block = PDAlloc(static_cast<unsigned>(sizeof(T) * count));
    if (block) std::memset(block, 0, sizeof(T) * count);
    return static_cast<T*>(block);
}

// The copy includes the terminator and lives on the reader's heap, because a string literal must
// not reach the timeline's free.
char* animConvText(const char* text) {
    char* copy = animConvAlloc<char>(std::strlen(text) + 1);
    std::memcpy(copy, text, std::strlen(text) + 1);
    return copy;
}

// Copies unit by unit with a cast, since WCHAR and char16_t are distinct types and need not have
// the same size. The loop runs to n inclusive and so takes the terminator too.
WCHAR* animConvWide(const char16_t* text) {
    size_t n = 0;
    while (text[n]) ++n;
    WCHAR* copy = animConvAlloc<WCHAR>(n + 1);
    for (size_t i = 0; i <= n; ++i) copy[i] = static_cast<WCHAR>(text[i]);
    return copy;
}

// Neutral timing: one run at normal speed, no delay and no trigger shape. The shape id has to be
// set to -1 by hand, as the zero from the initialiser would be an ordinary id.
ImportedTiming animConvTiming(float duration) {
    ImportedTiming timing{};
    timing.duration = duration;
    timing.triggerType = 1;
    timing.triggerShapeId = -1;
    timing.repeatCount = 1;
    timing.speed = 1.0f;
    return timing;
}

// The value types are marked as not set explicitly instead of trusting the zero fill to mean that.
// A test that needs a value overwrites the mark.
ImportedBehavior* animConvBehavior(LONG type) {
    auto* behavior = animConvAlloc<ImportedBehavior>();
    behavior->type = type;
    behavior->timing = animConvTiming(0.5f);
    behavior->property.from.type = kImportedValueNotSet;
    behavior->property.to.type = kImportedValueNotSet;
    behavior->set.to.type = kImportedValueNotSet;
    return behavior;
}

// The effect takes over the behaviour blocks, which are freed with the timeline it is put into.
// With an empty list the behaviours pointer stays null and the count 0; the tree test uses that
// form for an effect that makes nothing.
ImportedEffect* animConvEffect(LONG shapeId, LONG type, std::initializer_list<ImportedBehavior*> behaviors) {
    auto* effect = animConvAlloc<ImportedEffect>();
    effect->shapeId = shapeId;
    effect->index = 1;
    effect->effectType = type;
    effect->timing = animConvTiming(0.5f);
    effect->behaviorCount = static_cast<LONG>(behaviors.size());
    if (behaviors.size()) {
        effect->behaviors = animConvAlloc<ImportedBehavior*>(behaviors.size());
        size_t i = 0;
        for (ImportedBehavior* b : behaviors) effect->behaviors[i++] = b;
    }
    return effect;
}

// An empty list still gets one slot, so the pointer is a real block. A null entry is allowed and
// stands for an effect the reader could not supply.
ImportedEffect** animConvEffects(std::initializer_list<ImportedEffect*> effects) {
    auto** list = animConvAlloc<ImportedEffect*>(effects.size() ? effects.size() : 1);
    size_t i = 0;
    for (ImportedEffect* e : effects) list[i++] = e;
    return list;
}

// Lets unique_ptr release the whole hand-made tree, with its effects, behaviours and texts, when a
// test ends or an ASSERT returns early.
struct AnimConvTimelineFree {
    void operator()(ImportedTimeline* timeline) const { FreeImportedTimeline(timeline); }
};
using AnimConvTimeline = std::unique_ptr<ImportedTimeline, AnimConvTimelineFree>;

// Takes ownership of the effects passed in. The interactive sequences stay at count 0 until a test
// adds them to the returned timeline.
AnimConvTimeline animConvTimeline(std::initializer_list<ImportedEffect*> main) {
    AnimConvTimeline timeline(animConvAlloc<ImportedTimeline>());
    timeline->mainEffectCount = static_cast<LONG>(main.size());
    timeline->mainEffects = animConvEffects(main);
    return timeline;
}

// The type tag and the field that belongs to it are set together; the other fields stay 0, so
// reading the wrong one shows up as 0.
ImportedAnimValue animConvSingle(float v) {
    ImportedAnimValue value{};
    value.type = kPPTValueSingle;
    value.real = v;
    return value;
}

ImportedAnimValue animConvLong(LONG v) {
    ImportedAnimValue value{};
    value.type = kPPTValueLong;
    value.integer = v;
    return value;
}

// The first id is the one SetUp places on the slide. The second is in no placed list, so a lookup
// of it fails; cases use it to see which conversions need a target.
constexpr LONG kAnimConvShapeId = 7;
constexpr LONG kAnimConvMissingId = 99;
// Slide size in points. At 20 twips to the point it is 14400 x 10800 twips, the base of the
// expected positions and sizes below.
constexpr float kAnimConvSlideWidth = 720;
constexpr float kAnimConvSlideHeight = 540;

// Holds one document, one page and one placed target shape. A test builds a timeline, converts it
// onto m_page and then follows the stored keys from sequence to effect sequence, effect, behaviour
// node and behaviour. Following keys rather than returned pointers proves that each level was
// really stored on the page under the key its parent names.
class AnimConvert : public ::testing::Test {
protected:
    // Runs before each test, so keys and animation flags from one test cannot reach the next. The
    // assertion stops a test whose page could not be made before it uses the null pointer.
    void SetUp() override {
        m_page = m_doc.NewPage();
        ASSERT_NE(m_page, nullptr);
        m_slide.width = kAnimConvSlideWidth;
        m_slide.height = kAnimConvSlideHeight;
        // The target: 100 x 40 points at (100, 50), under a key of its own.
        m_placed.push_back(PPTPlacedShape{kAnimConvShapeId, 0x12345, 100, 50, 100, 40, 0, 1});
    }

    // The converter is handed pointers into m_slide and m_placed. Both belong to the fixture, and
    // m_placed must not grow while a converter is in use, since that could move its data.
    CPPTAnimationConverter Converter() {
        return CPPTAnimationConverter(&m_doc, m_page, &m_slide, m_placed.data(), m_placed.size());
    }

    // The page's sequence after the timeline was converted.
    CPDAnimSequence* Import(ImportedTimeline* timeline) {
        // Takes the importing entry, which puts the sequence on the page, and then asks the page
        // for it. OnlyEffect below calls the inner conversion instead and uses the sequence it
        // returns.
        CPPTAnimationConverter converter = Converter();
        EXPECT_TRUE(converter.ImportSlideAnimation(timeline));
        return m_page->GetAnimationSequence();
    }

    template <typename T>
    T* Stored(DWORD key, WORD type) {
        // The missing key is caught before the lookup, so it is reported as a failure here and
        // never asked of the page.
        CPDObject* object = key == kPDNoKey ? nullptr : m_page->GetObjectByKey(static_cast<int>(key));
        EXPECT_NE(object, nullptr) << std::hex << key;
        if (!object) return nullptr;
        // The type number and the C++ class are separate checks: the number is what a stored page
        // identifies an object by, while the cast gives null if the object is of another class.
        EXPECT_EQ(object->GetType(), type);
        return dynamic_cast<T*>(object);
    }

    // The one effect of the main sequence of a converted timeline.
    CPDAnimEffect* OnlyEffect(ImportedTimeline* timeline) {
        // Walks two levels of keys and gives null unless the main sequence holds exactly one
        // effect key. Callers assert on the result, so a wrong count stops the test.
        CPPTAnimationConverter converter = Converter();
        CPDAnimSequence* sequence = converter.ConvertSlideAnimation(*timeline);
        if (!sequence) return nullptr;
        auto* main = Stored<CPDAnimEffectSequence>(sequence->GetMainKey(), kPDTypeAnimEffectSequence);
        if (!main || main->GetEffectKeys().size() != 1) return nullptr;
        return Stored<CPDAnimEffect>(main->GetEffectKeys()[0], kPDTypeAnimEffect);
    }

    // The behaviour object of the effect's only node; null when the node holds none.
    CPDObject* OnlyBehavior(ImportedTimeline* timeline, BYTE kind) {
        // Goes one level below OnlyEffect. The expected type number of the behaviour is
        // kAnimBehaviorTypeBase plus the node's kind, so a node whose kind and behaviour disagree
        // fails in Stored.
        CPDAnimEffect* effect = OnlyEffect(timeline);
        if (!effect || effect->GetNodeKeys().size() != 1) return nullptr;
        auto* node = Stored<CPDAnimBehaviorNode>(effect->GetNodeKeys()[0], kPDTypeAnimBehaviorNode);
        // Remembered before the behaviour is looked at, so that a caller can still check the
        // node's flags and timing when null is returned because no behaviour was made.
        m_lastNode = node;
        if (!node) return nullptr;
        EXPECT_EQ(node->GetRecord().kind, kind);
        // A node may exist without a behaviour, for example when its target was not placed. Its
        // key is then kPDNoKey and its pointer must be null as well.
        if (node->GetRecord().behaviorKey == kPDNoKey) {
            EXPECT_EQ(node->GetBehavior(), nullptr);
            return nullptr;
        }
        CPDObject* behavior = Stored<CPDObject>(node->GetRecord().behaviorKey, kAnimBehaviorTypeBase + kind);
        // The node plays the stored behaviour.
        EXPECT_EQ(node->GetBehavior(), behavior);
        return behavior;
    }

public:
    // The text of a string resource of the page.
    std::string NarrowText(DWORD key) {
        auto* string = dynamic_cast<CPDStringObject*>(m_page->GetObjectByKey(static_cast<int>(key)));
        // A marker is returned instead of an empty text, so a missing or wide string cannot pass
        // for an empty one in a comparison.
        if (!string || string->GetKind() == kPDStringWide) return "<none>";
        return std::string(static_cast<const char*>(string->GetText()));
    }

    // Public because the table checks call it through an AnimConvert pointer. From the derived
    // class a TEST_F makes, protected access through a base pointer would not compile.
    std::u16string WideText(DWORD key) {
        auto* string = dynamic_cast<CPDStringObject*>(m_page->GetObjectByKey(static_cast<int>(key)));
        if (!string || string->GetKind() != kPDStringWide) return u"<none>";
        std::u16string out;
        for (const auto* w = static_cast<const WCHAR*>(string->GetText()); *w; ++w) out.push_back(static_cast<char16_t>(*w));
        return out;
    }

    // Declared ahead of m_doc, which takes its address: members are built in this order and
    // destroyed in reverse, so the application outlives the document.
    TestApp m_app;
    CPDDocument m_doc{&m_app};
    CPDPage* m_page = nullptr;
    ImportedSlide m_slide{};
    std::vector<PPTPlacedShape> m_placed;
    // The node last reached by OnlyBehavior. The page owns it, so nothing is freed here.
    CPDAnimBehaviorNode* m_lastNode = nullptr;
};

TEST_F(AnimConvert, TimingStoresMillisecondsPercentsAndTheTriggerShapesKey) {
    // Acceleration is limited to 0 to 100 percent first and deceleration gets at most what is
    // left. So 0.7 with 0.6 stores 70 and 30, and 1.2 with 0.5 stores 100 and 0.
    struct Case {
        float accelerate, decelerate;
        WORD storedAccelerate, storedDecelerate;
    };
    // Together the two never pass a whole pass.
    const Case cases[] = {{0.7f, 0.6f, 70, 30}, {0.25f, 0.25f, 25, 25}, {1.2f, 0.5f, 100, 0}, {-0.1f, 0.3f, 0, 30},
                          {0.0f, 1.0f, 0, 100}};
    // One converter serves all the cases, so a value carried over from an earlier record would
    // show in a later one.
    CPPTAnimationConverter converter = Converter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accelerate);
        ImportedTiming in = animConvTiming(2.5f);
        in.triggerType = 3;
        in.triggerDelayTime = 0.25f;
        in.triggerShapeId = kAnimConvShapeId;
        in.repeatCount = 3;
        in.repeatDuration = 1.5f;
        in.speed = 2.0f;
        in.accelerate = c.accelerate;
        in.decelerate = c.decelerate;
        // Yes is written as -1 here and as 1 in the two fields below; the stored flag has to be 1
        // for either form.
        in.autoReverse = -1;
        in.smoothStart = 1;
        in.smoothEnd = 1;
        in.rewindAtEnd = -1;
        in.restart = 2;
        AnimTiming out;
        converter.ConvertTimingRecord(&out, in);
        // Seconds become milliseconds, so 2.5 gives 2500. Speed is likewise stored in thousandths,
        // 2.0 as 2000.
        EXPECT_EQ(out.duration, 2500u);
        EXPECT_EQ(out.trigger, 3);
        EXPECT_EQ(out.delay, 250u);
        // The shape's id, 7, is exchanged for the page key it was placed under. Nothing on the
        // page knows the imported id.
        EXPECT_EQ(out.triggerShape, 0x12345);
        EXPECT_EQ(out.repeatCount, 3);
        EXPECT_EQ(out.repeatDuration, 1500u);
        EXPECT_EQ(out.speed, 2000u);
        EXPECT_EQ(out.accelerate, c.storedAccelerate);
        EXPECT_EQ(out.decelerate, c.storedDecelerate);
        EXPECT_EQ(out.autoReverse, 1);
        // The smooth start and end are not kept.
        EXPECT_EQ(out.carried1, 0);
        EXPECT_EQ(out.carried2, 0);
        EXPECT_EQ(out.rewindAtEnd, 1);
        EXPECT_EQ(out.restart, 2);
    }
    // A trigger shape that was not placed, and the longest duration the reader gives.
    ImportedTiming endless = animConvTiming(1048575.0f);
    // Ids are resolved through the placed list, and this one is not in it. The converted record
    // must still be complete, with -1 for the shape.
    endless.triggerShapeId = kAnimConvMissingId;
    endless.speed = -1.5f;
    AnimTiming out;
    converter.ConvertTimingRecord(&out, endless);
    EXPECT_EQ(out.triggerShape, -1);
    // Such a duration is stored as the constant for an endless one, which playback can tell from a
    // finite time.
    EXPECT_EQ(out.duration, kAnimIndefiniteDuration);
    // The stored speed is unsigned and loses its sign: -1.5 gives 1500.
    EXPECT_EQ(out.speed, 1500u);
}

TEST_F(AnimConvert, AnEffectStoresItsWholeRecordFieldByField) {
    // One behaviour of a known type and one of type 9, which the converter does not know. The
    // second shows what happens to the slot of a behaviour that cannot be made.
    ImportedBehavior* filter = animConvBehavior(kImportedBehaviorFilter);
    ImportedEffect* in = animConvEffect(kAnimConvShapeId, 10, {filter, animConvBehavior(9)});
    // Imported effects count from 1 and stored ones from 0, so 3 is expected back as 2.
    in->index = 3;
    in->timing.accelerate = 0.7f;
    in->timing.decelerate = 0.6f;
    in->parameters.direction = 4;
    // The amount is kept in whole tenths with the rest cut off: 0.55 becomes 5, not 6.
    in->parameters.amount = 0.55f;
    // Points to twips: 12 x 20 = 240.
    in->parameters.size = 12.0f;
    // Red is in the low byte of the imported colour, so the stored bytes run 0x11, 0x22, 0x33.
    in->parameters.color2 = 0x00332211;
    in->parameters.relative = 1;
    in->parameters.fontName = animConvWide(u"Arial");
    in->information.afterEffect = 2;
    in->information.animateBackground = 1;
    in->information.animateTextInReverse = 1;
    in->information.buildByLevelEffect = 3;
    in->information.dimColor = 0x00CCBBAA;
    // Three of the five play settings are turned on together, to see their bits combined; the loop
    // at the end of the test checks each alone.
    in->information.playSettings.playOnEntry = 1;
    in->information.playSettings.loopUntilStopped = 1;
    in->information.playSettings.rewindMovie = 1;
    in->information.soundEffect.type = 5;
    in->information.textUnitEffect = 2;
    in->information.textUnitDelay = 0.25f;
    in->textStart = 4;
    in->textEnd = 9;
    in->paragraph = 2;
    // Another yes written as -1, expected back as 1.
    in->exit = -1;
    AnimConvTimeline timeline = animConvTimeline({in});
    CPDAnimEffect* effect = OnlyEffect(timeline.get());
    ASSERT_NE(effect, nullptr);
    // Linking turns the stored keys into object pointers. The count of held nodes at the end of
    // this block is read after it.
    m_page->LinkAnimationSequence();
    const AnimEffectRecord& r = effect->GetTiming();
    EXPECT_EQ(r.target, 0x12345u);
    EXPECT_EQ(r.index, 2);
    EXPECT_EQ(r.timing.duration, 500u);
    EXPECT_EQ(r.timing.accelerate, 70);
    EXPECT_EQ(r.timing.decelerate, 30);
    EXPECT_EQ(r.effectType, 10);
    EXPECT_EQ(r.direction, 4);
    EXPECT_EQ(r.amount, 5);
    EXPECT_EQ(r.size, 240);
    const BYTE none[3] = {0, 0, 0};
    const BYTE second[3] = {0x11, 0x22, 0x33};
    const BYTE dim[3] = {0xAA, 0xBB, 0xCC};
    EXPECT_EQ(std::memcmp(r.firstColor, none, 3), 0);
    EXPECT_EQ(std::memcmp(r.secondColor, second, 3), 0);
    EXPECT_EQ(r.relative, 1);
    EXPECT_EQ(WideText(r.fontKey), u"Arial");
    EXPECT_EQ(r.afterEffect, 2);
    EXPECT_EQ(r.animateBackground, 1);
    EXPECT_EQ(r.textInReverse, 1);
    EXPECT_EQ(r.buildLevel, 3);
    EXPECT_EQ(std::memcmp(r.dimColor, dim, 3), 0);
    EXPECT_EQ(r.playFlags, 0x01 | 0x04 | 0x08);
    EXPECT_EQ(r.soundType, 5);
    // The sound type is kept even though the record came with no sound to store; the key then says
    // that there is none.
    EXPECT_EQ(r.soundKey, kPDNoKey);
    EXPECT_EQ(r.textUnit, 2);
    // For this effect type the delay is in hundredths of a second, so 0.25 gives 25. The next test
    // has the other rule.
    EXPECT_EQ(r.textUnitDelay, 25u);
    EXPECT_EQ(r.textRangeStart, 4);
    EXPECT_EQ(r.textRangeEnd, 9);
    EXPECT_EQ(r.paragraph, 2);
    EXPECT_EQ(r.exit, 1);
    // A behaviour of no known type leaves no node; the effect still counts and lists it.
    EXPECT_EQ(r.nodeCount, 2);
    ASSERT_EQ(effect->GetNodeKeys().size(), 2u);
    EXPECT_NE(effect->GetNodeKeys()[0], kPDNoKey);
    // The slot is kept with a missing key rather than closed up, so node keys still match the
    // imported behaviours by index.
    EXPECT_EQ(effect->GetNodeKeys()[1], kPDNoKey);
    EXPECT_EQ(effect->GetBehaviorNodeCount(), 1);
    // The play flags each have a bit of their own.
    const struct {
        // A member pointer per row lets the loop set exactly one setting per pass. Two settings
        // with exchanged bits would pass a check of all of them together but fail here.
        LONG ImportedPlaySettings::*field;
        BYTE bit;
    } flags[] = {{&ImportedPlaySettings::playOnEntry, 0x01}, {&ImportedPlaySettings::pauseAnimation, 0x02},
                 {&ImportedPlaySettings::loopUntilStopped, 0x04}, {&ImportedPlaySettings::rewindMovie, 0x08},
                 {&ImportedPlaySettings::hideWhileNotPlaying, 0x10}};
    for (const auto& flag : flags) {
        ImportedEffect* one = animConvEffect(kAnimConvShapeId, 10, {animConvBehavior(kImportedBehaviorFilter)});
        one->information.playSettings.*(flag.field) = 1;
        // The timeline is here only to own the effect and free it. The conversion below is called
        // on the effect directly, without a sequence around it.
        AnimConvTimeline t = animConvTimeline({one});
        CPPTAnimationConverter converter = Converter();
        CPDAnimEffect* made = converter.ConvertEffect(*one, nullptr);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetTiming().playFlags, flag.bit);
    }
}

TEST_F(AnimConvert, TextUnitDelayIsHundredthsOrForAppearingTextAShareOfTheDuration) {
    struct Case {
        LONG type;
        float delay, duration;
        DWORD storedDuration, storedDelay;
    };
    // Type 1 stores the delay as a percentage of the duration: 0.1 s of 2 s is 5. In the first row
    // the duration counts as 1 ms, which avoids a division by zero and gives 0.1 x 100000 / 1 =
    // 10000.
    const Case cases[] = {
        {1, 0.1f, 0.0f, 1, 10000},   // no duration counts, and is stored, as one millisecond
        {1, 0.1f, 2.0f, 2000, 5},    // 0.1 x 100000 / 2000
        {1, 0.5f, 0.3f, 300, 166},   // truncated
        {10, 0.5f, 2.0f, 2000, 50},  // hundredths of a second
        {10, 0.1f, 0.0f, 0, 10},
    };
    CPPTAnimationConverter converter = Converter();
    for (const Case& c : cases) {
        // Joins type and expected delay into one number so that a failure names its row; type 1
        // with delay 5 is traced as 1005.
        SCOPED_TRACE(c.type * 1000 + c.storedDelay);
        ImportedEffect* in = animConvEffect(kAnimConvShapeId, c.type, {animConvBehavior(kImportedBehaviorFilter)});
        // Overrides the half second the helper put in, before the conversion reads it.
        in->timing.duration = c.duration;
        in->information.textUnitDelay = c.delay;
        AnimConvTimeline timeline = animConvTimeline({in});
        CPDAnimEffect* effect = converter.ConvertEffect(*in, nullptr);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->GetTiming().timing.duration, c.storedDuration);
        EXPECT_EQ(effect->GetTiming().textUnitDelay, c.storedDelay);
    }
}

TEST_F(AnimConvert, TheTreeIsStoredByKeysWithMinusOneForWhatWasNotMade) {
    // The three main effects are one that converts, one that is null and one without behaviours.
    // The last two must end alike, as missing keys in their own slots.
    ImportedEffect* shown = animConvEffect(kAnimConvShapeId, 1, {animConvBehavior(kImportedBehaviorSet)});
    ImportedEffect* empty = animConvEffect(kAnimConvShapeId, 1, {});
    ImportedEffect* clicked = animConvEffect(kAnimConvShapeId, 2, {animConvBehavior(kImportedBehaviorFilter)});
    AnimConvTimeline timeline = animConvTimeline({shown, nullptr, empty});
    // Slot 0 gets an effect, slot 1 stays null from the zero fill, and slot 2 becomes a sequence
    // with a count of 0.
    timeline->sequenceCount = 3;
    timeline->sequences = animConvAlloc<ImportedSequence*>(3);
    timeline->sequences[0] = animConvAlloc<ImportedSequence>();
    timeline->sequences[0]->effectCount = 1;
    timeline->sequences[0]->effects = animConvEffects({clicked});
    // A missing sequence and one without effects make nothing.
    timeline->sequences[2] = animConvAlloc<ImportedSequence>();

    CPDAnimSequence* sequence = Import(timeline.get());
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->GetType(), kPDTypeAnimSequence);
    // The flag in the page header and the sequence on the page have to be set together; the test
    // for missing arguments checks that both stay unset.
    EXPECT_NE(m_page->GetHeader()->m_flags & kPDPageAnimated, 0u);
    EXPECT_EQ(m_page->GetAnimSequence(), sequence);

    auto* main = Stored<CPDAnimEffectSequence>(sequence->GetMainKey(), kPDTypeAnimEffectSequence);
    ASSERT_NE(main, nullptr);
    // The stored count includes the two effects that were not made, so it agrees with the number
    // of keys that follow it.
    EXPECT_EQ(main->GetEffectCount(), 3);
    ASSERT_EQ(main->GetEffectKeys().size(), 3u);
    EXPECT_EQ(main->GetEffectKeys()[1], kPDNoKey);
    EXPECT_EQ(main->GetEffectKeys()[2], kPDNoKey);
    auto* effect = Stored<CPDAnimEffect>(main->GetEffectKeys()[0], kPDTypeAnimEffect);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->GetNodeKeys().size(), 1u);
    auto* node = Stored<CPDAnimBehaviorNode>(effect->GetNodeKeys()[0], kPDTypeAnimBehaviorNode);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetRecord().kind, kImportedBehaviorSet);
    // Each step down goes through Stored, which looks the key up on the page again, so a parent
    // naming the wrong key fails at that level.
    EXPECT_NE(Stored<CPDAnimSet>(node->GetRecord().behaviorKey, kPDTypeAnimSet), nullptr);

    // Interactive sequences follow the same rule as effects: three slots counted, two of them
    // holding a missing key.
    EXPECT_EQ(sequence->GetStoredInteractiveCount(), 3);
    ASSERT_EQ(sequence->GetInteractiveKeys().size(), 3u);
    EXPECT_EQ(sequence->GetInteractiveKeys()[1], kPDNoKey);
    EXPECT_EQ(sequence->GetInteractiveKeys()[2], kPDNoKey);
    auto* interactive = Stored<CPDAnimEffectSequence>(sequence->GetInteractiveKeys()[0], kPDTypeAnimEffectSequence);
    ASSERT_NE(interactive, nullptr);
    ASSERT_EQ(interactive->GetEffectKeys().size(), 1u);
    auto* second = Stored<CPDAnimEffect>(interactive->GetEffectKeys()[0], kPDTypeAnimEffect);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetTiming().effectType, 2);

    // Linked, the page plays the stored objects as one tree.
    EXPECT_EQ(sequence->GetMainSequence(), main);
    // After linking, only objects that exist are listed, so the list holds one effect while the
    // stored count remains 3. Code that plays the page must use the list count.
    ASSERT_EQ(main->GetListCount(), 1);
    EXPECT_EQ(main->GetEffect(0), effect);
    EXPECT_EQ(effect->GetBehaviorNode(0), node);
    // Index 0 here is a position among the linked sequences, which need not be the slot number in
    // the stored keys.
    ASSERT_EQ(sequence->GetInteractiveCount(), 1);
    EXPECT_EQ(sequence->GetInteractiveSequence(0), interactive);
}

TEST_F(AnimConvert, WithoutADocumentOrAPageNothingIsConverted) {
    AnimConvTimeline timeline = animConvTimeline({animConvEffect(kAnimConvShapeId, 1, {animConvBehavior(8)})});
    // Everything but the document is valid, so the refusal can only come from that argument. The
    // converter below repeats this for the page.
    CPPTAnimationConverter noDocument(nullptr, m_page, &m_slide, m_placed.data(), m_placed.size());
    EXPECT_FALSE(noDocument.ImportSlideAnimation(timeline.get()));
    CPPTAnimationConverter noPage(&m_doc, nullptr, &m_slide, m_placed.data(), m_placed.size());
    EXPECT_FALSE(noPage.ImportSlideAnimation(timeline.get()));
    // A refused import must leave the page as it was, without a sequence and without the animated
    // flag.
    EXPECT_EQ(m_page->GetAnimSequence(), nullptr);
    EXPECT_EQ(m_page->GetHeader()->m_flags & kPDPageAnimated, 0u);
    // The importer's entry takes its targets from the shapes it placed.
    CPPTImporter importer;
    // This importer has placed no shapes. With a null document it refuses, and with both arguments
    // it converts, though it can find no target.
    EXPECT_FALSE(importer.ImportSlideAnimation(timeline.get(), nullptr, m_page, &m_slide));
    EXPECT_TRUE(importer.ImportSlideAnimation(timeline.get(), &m_doc, m_page, &m_slide));
    ASSERT_NE(m_page->GetAnimationSequence(), nullptr);
    auto* main =
        Stored<CPDAnimEffectSequence>(m_page->GetAnimationSequence()->GetMainKey(), kPDTypeAnimEffectSequence);
    ASSERT_NE(main, nullptr);
    auto* effect = Stored<CPDAnimEffect>(main->GetEffectKeys()[0], kPDTypeAnimEffect);
    ASSERT_NE(effect, nullptr);
    // An effect whose shape is not found is still stored, with a missing key as its target,
    // instead of being dropped.
    EXPECT_EQ(effect->GetTiming().target, kPDNoKey);
}

TEST_F(AnimConvert, BehavioursStoreTheirValuesInThePagesUnits) {
    // Each row has a function that fills in the imported behaviour and one that checks the stored
    // object. A null check means that no behaviour may be made. The lambdas capture nothing, as a
    // plain function pointer requires, so the fixture is passed in as an argument.
    struct Case {
        const char* name;
        LONG type;
        LONG shapeId;
        void (*fill)(ImportedBehavior*);
        void (*check)(CPDObject*, AnimConvert*);
    };
    const Case cases[] = {
        {"motion by", kImportedBehaviorMotion, kAnimConvShapeId,
         [](ImportedBehavior* b) { b->motion.byX = 0.25f; },
         [](CPDObject* o, AnimConvert*) {
             const PDAnimMotionValues& v = dynamic_cast<CPDAnimMotion*>(o)->GetValues();
             // Motion is stored in ten-thousandths: 0.25 gives 2500. No path was given, so the
             // path count has to stay 0.
             EXPECT_EQ(v.byX, 2500);
             EXPECT_EQ(v.byY, 0);
             EXPECT_EQ(v.pathCount, 0);
         }},
        {"motion from to", kImportedBehaviorMotion, kAnimConvShapeId,
         [](ImportedBehavior* b) {
             b->motion.fromX = 0.1f;
             b->motion.fromY = 0.2f;
             b->motion.toX = -0.30006f;
             b->motion.toY = 0.4f;
         },
         [](CPDObject* o, AnimConvert*) {
             const PDAnimMotionValues& v = dynamic_cast<CPDAnimMotion*>(o)->GetValues();
             EXPECT_EQ(v.fromX, 1000);
             EXPECT_EQ(v.fromY, 2000);
             // Rounded to the nearest step, also below zero: -0.30006 x 10000 = -3000.6 gives
             // -3001, where cutting off would give -3000.
             EXPECT_EQ(v.toX, -3001);
             EXPECT_EQ(v.toY, 4000);
         }},
        {"motion without target", kImportedBehaviorMotion, kAnimConvMissingId,
         [](ImportedBehavior* b) { b->motion.byX = 0.25f; }, nullptr},
        {"colour", kImportedBehaviorColor, kAnimConvShapeId,
         [](ImportedBehavior* b) {
             // The three colours below use nine different byte values, so an exchanged colour or
             // channel cannot go unnoticed.
             b->color.flags = 0x0C01;
             b->color.code = 48;
             b->color.by = 0x00030201;
             b->color.from = 0x00060504;
             b->color.to = 0x00090807;
         },
         [](CPDObject* o, AnimConvert*) {
             const PDAnimColorValues& v = dynamic_cast<CPDAnimColor*>(o)->GetValues();
             EXPECT_EQ(v.selector, 0x0C01);
             EXPECT_EQ(v.mode, 48);
             const BYTE by[3] = {1, 2, 3}, from[3] = {4, 5, 6}, to[3] = {7, 8, 9};
             EXPECT_EQ(std::memcmp(v.by, by, 3), 0);
             EXPECT_EQ(std::memcmp(v.from, from, 3), 0);
             EXPECT_EQ(std::memcmp(v.to, to, 3), 0);
         }},
        {"colour without target", kImportedBehaviorColor, kAnimConvMissingId, [](ImportedBehavior*) {}, nullptr},
        {"scale", kImportedBehaviorScale, kAnimConvShapeId,
         [](ImportedBehavior* b) {
             b->scale.byX = 100;
             b->scale.byY = 100;
             b->scale.fromX = 80;
             b->scale.fromY = 0.006f;
             b->scale.toX = 150.5f;
             b->scale.toY = -0.006f;
         },
         [](CPDObject* o, AnimConvert*) {
             const PDAnimScaleValues& v = dynamic_cast<CPDAnimScale*>(o)->GetValues();
             EXPECT_EQ(v.byX, 10000);
             EXPECT_EQ(v.byY, 10000);
             EXPECT_EQ(v.fromX, 8000);
             // Scale is stored in hundredths of a percent and rounded: 0.006 x 100 = 0.6 gives 1,
             // and the negative value below gives -1.
             EXPECT_EQ(v.fromY, 1);
             EXPECT_EQ(v.toX, 15050);
             EXPECT_EQ(v.toY, -1);
         }},
        {"scale without target", kImportedBehaviorScale, kAnimConvMissingId, [](ImportedBehavior*) {}, nullptr},
        {"rotation", kImportedBehaviorRotation, kAnimConvShapeId,
         [](ImportedBehavior* b) {
             b->rotation.by = 90;
             b->rotation.from = -45.55f;
             b->rotation.to = 360;
         },
         [](CPDObject* o, AnimConvert*) {
             const PDAnimRotationValues& v = dynamic_cast<CPDAnimRotation*>(o)->GetValues();
             EXPECT_EQ(v.by, 900);
             // Rotation is in tenths of a degree and cut toward zero, unlike motion and scale:
             // -45.55 gives -455, not -456.
             EXPECT_EQ(v.from, -455);
             EXPECT_EQ(v.to, 3600);
         }},
        {"rotation without target", kImportedBehaviorRotation, kAnimConvMissingId,
         [](ImportedBehavior* b) { b->rotation.by = 90; }, nullptr},
        {"filter", kImportedBehaviorFilter, kAnimConvMissingId,
         [](ImportedBehavior* b) {
             b->filter.type = 3;
             b->filter.subtype = 0x1000B;
             b->filter.reveal = 1;
         },
         [](CPDObject* o, AnimConvert*) {
             const PDAnimFilterValues& v = dynamic_cast<CPDAnimFilter*>(o)->GetValues();
             EXPECT_EQ(v.type, 3);
             // Only the low 16 bits of the subtype are kept, so 0x1000B is stored as 0x000B. The
             // case uses the shape that was not placed: a filter needs no target to be made.
             EXPECT_EQ(v.subtype, 0x000B);
             EXPECT_EQ(v.reveal, 1);
         }},
        {"command", kImportedBehaviorCommand, kAnimConvMissingId,
         [](ImportedBehavior* b) {
             b->command.type = 2;
             b->command.command = animConvWide(u"playFrom(0.0)");
         },
         [](CPDObject* o, AnimConvert* test) {
             auto* command = dynamic_cast<CPDAnimCommand*>(o);
             // The command is checked through its stored form: one byte of type, then the
             // four-byte key of its text, lowest byte first, which makes 5 bytes.
             CPDMemArchive ar;
             ASSERT_TRUE(command->WriteEarly(ar));
             ASSERT_EQ(ar.GetLength(), 5);
             const BYTE* bytes = ar.GetData();
             EXPECT_EQ(bytes[0], 2);
             const DWORD key = bytes[1] | (bytes[2] << 8) | (bytes[3] << 16) | (static_cast<DWORD>(bytes[4]) << 24);
             EXPECT_EQ(test->WideText(key), u"playFrom(0.0)");
         }},
        {"set x", kImportedBehaviorSet, kAnimConvShapeId,
         [](ImportedBehavior* b) {
             b->set.property = 1;
             b->set.to = animConvSingle(0.5f);
         },
         [](CPDObject* o, AnimConvert*) {
             // 720 x 0.5 - 100 / 2 = 310 points: the left edge that puts the centre there.
             auto* set = dynamic_cast<CPDAnimSet*>(o);
             EXPECT_EQ(set->GetAttribute(), 1);
             EXPECT_EQ(set->GetValue().type, kAnimValueInt);
             // 310 points x 20 = 6200 twips.
             EXPECT_EQ(set->GetValue().Int(), 6200);
         }},
        {"set y long", kImportedBehaviorSet, kAnimConvShapeId,
         [](ImportedBehavior* b) {
             // A whole number is treated as a fraction of the slide in the same way as a Single: 1
             // puts the centre at the lower edge, half the target's height below its top.
             b->set.property = 2;
             b->set.to = animConvLong(1);
         },
         [](CPDObject* o, AnimConvert*) {
             // 540 - 40 / 2 = 520 points.
             EXPECT_EQ(dynamic_cast<CPDAnimSet*>(o)->GetValue().Int(), 10400);
         }},
        {"set width", kImportedBehaviorSet, kAnimConvShapeId,
         [](ImportedBehavior* b) {
             // A size needs no centring: 0.25 x 720 = 180 points, or 3600 twips.
             b->set.property = 3;
             b->set.to = animConvSingle(0.25f);
         },
         [](CPDObject* o, AnimConvert*) { EXPECT_EQ(dynamic_cast<CPDAnimSet*>(o)->GetValue().Int(), 3600); }},
        {"set x without target", kImportedBehaviorSet, kAnimConvMissingId,
         [](ImportedBehavior* b) {
             // The same values as the first set case, but the centre rule needs the target's
             // width. Without a placed shape no behaviour is made.
             b->set.property = 1;
             b->set.to = animConvSingle(0.5f);
         },
         nullptr},
        {"set visibility", kImportedBehaviorSet, kAnimConvMissingId,
         [](ImportedBehavior* b) {
             // Visibility does not depend on where the shape stands, so this one is made even
             // though the target was not placed.
             b->set.property = 8;
             b->set.to.type = kPPTValueBoolean;
             b->set.to.boolean = 1;
         },
         [](CPDObject* o, AnimConvert*) {
             auto* set = dynamic_cast<CPDAnimSet*>(o);
             EXPECT_EQ(set->GetAttribute(), 8);
             EXPECT_EQ(set->GetValue().type, kAnimValueByte);
             EXPECT_EQ(set->GetValue().payload[0], 1);
         }},
        {"property from to", kImportedBehaviorProperty, kAnimConvShapeId,
         [](ImportedBehavior* b) {
             b->property.property = 1;
             b->property.from = animConvSingle(0.5f);
             b->property.to = animConvSingle(0.25f);
         },
         [](CPDObject* o, AnimConvert*) {
             const PDAnimPropertyValues& v = dynamic_cast<CPDAnimProperty*>(o)->GetValues();
             EXPECT_EQ(v.attribute, 1);
             EXPECT_EQ(v.from.type, kAnimValueInt);
             // Both ends follow the centre rule of the set case. The sum below is the same with
             // 0.25 taken out as a factor: 180 points less half the width, 50, is 130, or 2600
             // twips.
             EXPECT_EQ(v.from.Int(), 6200);
             // 0.25 x (720 - 100 / 0.5) = 130 points.
             EXPECT_EQ(v.to.Int(), 2600);
             EXPECT_EQ(v.smooth, 0);
             EXPECT_EQ(v.pointCount, 0);
         }},
        {"property opacity", kImportedBehaviorProperty, kAnimConvMissingId,
         [](ImportedBehavior* b) {
             b->property.property = 5;
             b->property.from = animConvSingle(0.75f);
             b->property.to = animConvSingle(1.0f);
         },
         [](CPDObject* o, AnimConvert*) {
             const PDAnimPropertyValues& v = dynamic_cast<CPDAnimProperty*>(o)->GetValues();
             EXPECT_EQ(v.from.type, kAnimValueInt);
             EXPECT_EQ(v.from.Int(), 0);
             EXPECT_EQ(v.to.Int(), 1);
         }},
        {"property x without target", kImportedBehaviorProperty, kAnimConvMissingId,
         [](ImportedBehavior* b) {
             // From is enough to make the conversion need the target; to stays not set.
             b->property.property = 1;
             b->property.from = animConvSingle(0.5f);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportedBehavior* behavior = animConvBehavior(c.type);
        c.fill(behavior);
        // Set after the row's own fill, so no row can change what the node checks at the end of
        // the loop expect.
        behavior->additive = 1;
        behavior->accumulate = 2;
        // Differs from the half second of the effect around it, so a node that took the effect's
        // duration would be noticed.
        behavior->timing = animConvTiming(1.25f);
        behavior->timing.triggerDelayTime = 0.5f;
        AnimConvTimeline timeline = animConvTimeline({animConvEffect(c.shapeId, 0, {behavior})});
        // The node kind is the imported behaviour type in one byte; OnlyBehavior compares it and
        // derives the object type from it.
        CPDObject* made = OnlyBehavior(timeline.get(), static_cast<BYTE>(c.type));
        if (!c.check) {
            EXPECT_EQ(made, nullptr);
        } else {
            ASSERT_NE(made, nullptr);
            c.check(made, this);
        }
        // The node keeps the behaviour's own flags and timing, with or without a behaviour.
        ASSERT_NE(m_lastNode, nullptr);
        EXPECT_EQ(m_lastNode->GetRecord().additive, 1);
        EXPECT_EQ(m_lastNode->GetRecord().accumulate, 2);
        EXPECT_EQ(m_lastNode->GetRecord().timing.duration, 1250u);
        EXPECT_EQ(m_lastNode->GetRecord().timing.delay, 500u);
    }
}

TEST_F(AnimConvert, ValuesAreTaggedByPropertyAndType) {
    // The payload is compared as a DWORD, so negative results are written as casts. Positions and
    // sizes pass through 16 signed bits: 2000 points are 40000 twips, which come out as 40000 -
    // 65536 = -25536.
    struct Case {
        LONG property;
        ImportedAnimValue value;
        BYTE tag;
        DWORD payload;
    };
    // Puts the same number into all the integer fields, so the type alone decides which width is
    // read. A conversion that reads the wrong field shows where the widths differ: 300 is 44 in
    // the byte field.
    auto number = [](BYTE type, LONG v, float real = 0) {
        ImportedAnimValue value{};
        value.type = type;
        value.boolean = static_cast<BYTE>(v);
        value.byteValue = static_cast<BYTE>(v);
        value.shortValue = static_cast<WORD>(v);
        value.integer = v;
        value.real = real;
        return value;
    };
    // Fills only the colour field and leaves the numeric ones 0, so colours read as numbers would
    // not match.
    auto color = [](DWORD c) {
        ImportedAnimValue value{};
        value.type = kPPTValueColor;
        value.color = c;
        return value;
    };
    float half = 1.5f;
    DWORD halfBits = 0;
    // Copies the bits of 1.5 unchanged, because a float value is stored as its bit pattern; a cast
    // would give the integer 1.
    std::memcpy(&halfBits, &half, sizeof halfBits);
    const Case cases[] = {
        // Positions and sizes in twips, 16-bit.
        {1, animConvLong(15), kAnimValueInt, 300},
        {2, animConvSingle(1.26f), kAnimValueInt, 25},
        {3, number(kPPTValueByte, 3), kAnimValueInt, 60},
        {4, number(kPPTValueInteger, -2), kAnimValueInt, static_cast<DWORD>(-40)},
        {1, animConvLong(2000), kAnimValueInt, static_cast<DWORD>(-25536)},
        {1, number(kPPTValueBoolean, 1), kAnimValueUnset, 0},
        {1, color(0x102030), kAnimValueUnset, 0},
        // Plain integers, a Single truncated.
        {5, animConvSingle(0.9f), kAnimValueInt, 0},
        {100, number(kPPTValueBoolean, 1), kAnimValueInt, 1},
        {1013, number(kPPTValueInteger, -7), kAnimValueInt, static_cast<DWORD>(-7)},
        {1006, animConvSingle(-2.7f), kAnimValueInt, static_cast<DWORD>(-2)},
        {5, color(1), kAnimValueUnset, 0},
        // Tenths.
        {6, animConvSingle(22.5f), kAnimValueInt, 225},
        {20001, animConvLong(45), kAnimValueInt, 450},
        {20002, number(kPPTValueBoolean, 1), kAnimValueInt, 10},
        // Colours as red, green, blue.
        {7, animConvLong(0x00112233), kAnimValueColor, 0x332211},
        {1005, color(0x00AABBCC), kAnimValueColor, 0xCCBBAA},
        {101, animConvSingle(1.0f), kAnimValueUnset, 0},
        // One byte.
        {8, number(kPPTValueBoolean, 1), kAnimValueByte, 1},
        {1010, animConvSingle(2.7f), kAnimValueByte, 2},
        {109, number(kPPTValueInteger, 300), kAnimValueByte, 44},
        // 16 bits, no Boolean or Single.
        {111, animConvLong(700), kAnimValueShort, 700},
        {111, animConvSingle(3.0f), kAnimValueUnset, 0},
        {111, number(kPPTValueBoolean, 1), kAnimValueUnset, 0},
        // Integers without a Single.
        {113, number(kPPTValueBoolean, 1), kAnimValueInt, 1},
        {117, number(kPPTValueByte, 9), kAnimValueInt, 9},
        {116, animConvSingle(2.0f), kAnimValueUnset, 0},
        // Any other property by the value's own type.
        {9999, number(kPPTValueBoolean, 1), kAnimValueBool, 1},
        {9999, animConvLong(-5), kAnimValueInt, static_cast<DWORD>(-5)},
        {9999, animConvSingle(1.5f), kAnimValueFloat, halfBits},
        {9999, color(0x00445566), kAnimValueColor, 0x665544},
        {9999, number(kPPTValueByte, 200), kAnimValueByte, 200},
        {9999, number(kPPTValueInteger, 0xFFFF), kAnimValueShort, 0xFFFF},
        {9999, number(kImportedValueNotSet, 3), kAnimValueUnset, 0},
        {9999, number(42, 3), kAnimValueUnset, 0},
    };
    CPPTAnimationConverter converter = Converter();
    for (const Case& c : cases) {
        // The type is a byte and would be printed as a character, so it is cast for the trace.
        SCOPED_TRACE(testing::Message() << c.property << " type " << int(c.value.type));
        const AnimValue v = converter.ConvertAnimValueRecord(c.property, c.value);
        EXPECT_EQ(v.type, c.tag);
        // Three colour bytes are compared one by one, red first. An imported 0x00112233 has red
        // 0x33 in its low byte and so reads 0x332211 here.
        if (c.tag == kAnimValueColor) {
            EXPECT_EQ((DWORD(v.payload[0]) << 16) | (DWORD(v.payload[1]) << 8) | v.payload[2], c.payload);
        } else if (c.tag != kAnimValueUnset) {
            EXPECT_EQ(v.Dword(), c.payload);
        }
    }
    // Texts become string resources of the page: narrow for 8-bit texts, wide for wide ones.
    struct TextCase {
        LONG property;
        BYTE type;
        BYTE tag;
    };
    // Whether a text is accepted depends on the property: 104 takes only narrow ones, and 7, a
    // colour, takes none. Refused texts come out as unset.
    const TextCase texts[] = {{1, kPPTValueNarrowText, kAnimValueNarrowString},
                              {1, kPPTValueWideText, kAnimValueWideString},
                              {8, kPPTValueNarrowText, kAnimValueNarrowString},
                              {104, kPPTValueNarrowText, kAnimValueNarrowString},
                              {104, kPPTValueWideText, kAnimValueUnset},
                              {7, kPPTValueNarrowText, kAnimValueUnset},
                              {9999, kPPTValueWideText, kAnimValueWideString}};
    for (const TextCase& t : texts) {
        SCOPED_TRACE(testing::Message() << t.property << " text " << int(t.type));
        ImportedAnimValue value{};
        value.type = t.type;
        char text[] = "#ppt_x+0.5";
        // The text pointer leads to 8-bit characters for both text types; the type decides which
        // kind of string resource is made. The array is local and the value is in no timeline, so
        // nothing tries to free it.
        value.text = text;
        const AnimValue v = converter.ConvertAnimValueRecord(t.property, value);
        EXPECT_EQ(v.type, t.tag);
        if (t.tag == kAnimValueNarrowString) { EXPECT_EQ(NarrowText(v.Dword()), "#ppt_x+0.5"); }
        // The payload of a text value is the key of its string resource, not the text itself.
        if (t.tag == kAnimValueWideString) { EXPECT_EQ(WideText(v.Dword()), u"#ppt_x+0.5"); }
    }
}

TEST_F(AnimConvert, EveryPointIsKeptAndCountedPastTwoHundredFiftyFive) {
    // More than one byte can count: 300 cut to a byte would be 44, so a narrow counter anywhere on
    // the way changes the result.
    constexpr LONG kCount = 300;
    ImportedBehavior* behavior = animConvBehavior(kImportedBehaviorProperty);
    behavior->property.property = 1;
    // From and to are left out where there are points.
    behavior->property.from = animConvSingle(0.5f);
    // The count and the array must agree; the conversion can learn the length from nothing else.
    behavior->property.pointCount = kCount;
    behavior->property.points = animConvAlloc<ImportedAnimPoint>(kCount);
    for (LONG i = 0; i < kCount; ++i) {
        ImportedAnimPoint& point = behavior->property.points[i];
        point.time = static_cast<float>(i) / kCount;
        // Odd points carry only a formula and even ones only a value, so a point that took its
        // neighbour's data fails on both.
        if (i % 2) {
            point.value.type = kImportedValueNotSet;
            point.formula = animConvText("#ppt_x");
        } else {
            point.value = animConvSingle(0.5f);
        }
    }
    AnimConvTimeline timeline = animConvTimeline({animConvEffect(kAnimConvShapeId, 0, {behavior})});
    auto* property = dynamic_cast<CPDAnimProperty*>(OnlyBehavior(timeline.get(), kImportedBehaviorProperty));
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->GetPointCount(), kCount);
    // Checked beside the number of points held, because this is the count written to the stored
    // record.
    EXPECT_EQ(property->GetValues().pointCount, kCount);
    // The from value set above must have no effect once there are points.
    EXPECT_EQ(property->GetValues().from.type, kAnimValueUnset);
    EXPECT_EQ(property->GetValues().to.type, kAnimValueUnset);
    // Times become rounded whole percents: point 1 is 0.33 percent and gives 0, point 150 gives
    // 50, and point 299 is 99.67 percent and gives 100.
    const struct {
        int index;
        WORD time;
        BYTE tag;
        DWORD value;
        const char* formula;
    } expect[] = {{0, 0, kAnimValueInt, 6200, nullptr}, {1, 0, kAnimValueUnset, 0, "#ppt_x"},
                  {150, 50, kAnimValueInt, 6200, nullptr}, {299, 100, kAnimValueUnset, 0, "#ppt_x"}};
    for (const auto& e : expect) {
        SCOPED_TRACE(e.index);
        CPDAnimPoint* point = property->GetPoint(e.index);
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(point->GetValues().time, e.time);
        EXPECT_EQ(point->GetValues().value.type, e.tag);
        // An unset value has no payload to rely on, so only its tag is compared.
        if (e.tag != kAnimValueUnset) { EXPECT_EQ(point->GetValues().value.Dword(), e.value); }
        if (e.formula) {
            EXPECT_EQ(NarrowText(point->GetValues().formulaKey), e.formula);
        } else {
            EXPECT_EQ(point->GetValues().formulaKey, kPDNoKey);
        }
    }
    // The stored record announces exactly the points that follow it.
    CPDMemArchive ar;
    ASSERT_TRUE(property->WriteEarly(ar));
    // The constructor takes a pointer that is not const, although the archive is only read here.
    // It looks into the first archive's buffer, so ar has to stay alive.
    CPDMemArchive in(const_cast<BYTE*>(ar.GetData()), ar.GetLength(), false);
    CPDAnimProperty back;
    back.SetDocument(&m_doc);
    ASSERT_TRUE(back.ReadEarly(in));
    EXPECT_EQ(back.GetPointCount(), kCount);
    // The reader has to stop exactly at the end: a smaller count would leave points unread, and a
    // larger one would run past the data.
    EXPECT_EQ(in.GetPosition(), ar.GetLength());
}

TEST_F(AnimConvert, AMotionPathIsPlacedOnTheTargetAndScaledToTwips) {
    ImportedBehavior* behavior = animConvBehavior(kImportedBehaviorMotion);
    // The path starts at the target's own place and moves by fractions of the slide, half its
    // width across and a quarter of its height down.
    behavior->motion.path = animConvText("M 0 0 L 0.5 0.25");
    AnimConvTimeline timeline = animConvTimeline({animConvEffect(kAnimConvShapeId, 0, {behavior})});
    auto* motion = dynamic_cast<CPDAnimMotion*>(OnlyBehavior(timeline.get(), kImportedBehaviorMotion));
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->GetValues().pathCount, 2);
    CPDMemArchive ar;
    ASSERT_TRUE(motion->WriteEarly(ar));
    // Six values of 4 bytes, a 2-byte count, two points of two 16-bit coordinates and one type
    // byte per point: 36 bytes.
    ASSERT_EQ(ar.GetLength(), 24 + 2 + 2 * 4 + 2);
    const BYTE* bytes = ar.GetData();
    // Joins two stored bytes, the lower one first, so the check does not depend on the byte order
    // of the machine.
    auto word = [bytes](int at) { return static_cast<WORD>(bytes[at] | (bytes[at + 1] << 8)); };
    // With a path the six values stay 0.
    for (int i = 0; i < 24; ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(word(24), 2);
    // From the target's corner (100, 50) to 0.5 of 720 and 0.25 of 540 further, in twips.
    EXPECT_EQ(word(26), 2000);
    EXPECT_EQ(word(28), 1000);
    // 100 + 0.5 x 720 = 460 points, or 9200 twips.
    EXPECT_EQ(word(30), 9200);
    // 50 + 0.25 x 540 = 185 points, or 3700 twips.
    EXPECT_EQ(word(32), 3700);
    // The types follow after all the coordinates, not beside each point: a move, then a line.
    EXPECT_EQ(bytes[34], kPathMove);
    EXPECT_EQ(bytes[35], kPathLine);
}

TEST_F(AnimConvert, TheConvertedTreeReadsBackFromTheStoredPage) {
    // Done before any page is read back, since reading has to create animation objects from their
    // stored types.
    PDRegisterAnimClasses();
    ImportedBehavior* set = animConvBehavior(kImportedBehaviorSet);
    set->set.property = 1;
    set->set.to = animConvSingle(0.5f);
    ImportedBehavior* points = animConvBehavior(kImportedBehaviorProperty);
    points->property.property = 2;
    points->property.pointCount = 2;
    points->property.points = animConvAlloc<ImportedAnimPoint>(2);
    // The first point has a formula and no value, the second a value and no formula, so the round
    // trip covers both forms.
    points->property.points[0].value.type = kImportedValueNotSet;
    points->property.points[0].formula = animConvText("#ppt_y-@ppt_h*$");
    points->property.points[1].time = 1.0f;
    points->property.points[1].value = animConvSingle(0.5f);
    // The unknown type 9 stands between two known ones on purpose: if a missing node broke the
    // order or ended the list, the property behaviour would be lost.
    ImportedEffect* main = animConvEffect(kAnimConvShapeId, 12, {set, animConvBehavior(9), points});
    main->timing.accelerate = 0.7f;
    main->timing.decelerate = 0.6f;
    ImportedBehavior* turn = animConvBehavior(kImportedBehaviorRotation);
    turn->rotation.by = 90;
    AnimConvTimeline timeline = animConvTimeline({main});
    timeline->sequenceCount = 2;
    timeline->sequences = animConvAlloc<ImportedSequence*>(2);
    // Slot 0 stays null, so the only sequence that converts is the second. After reading it must
    // be found at index 0.
    timeline->sequences[1] = animConvAlloc<ImportedSequence>();
    timeline->sequences[1]->effectCount = 1;
    timeline->sequences[1]->effects = animConvEffects({animConvEffect(kAnimConvShapeId, 8, {turn})});
    ASSERT_NE(Import(timeline.get()), nullptr);

    // Both storage forms must give the same playable tree, though they store it differently: one
    // by keys, the other with the objects inline.
    for (BYTE mode : {kPDModeLatest, kPDModeEarly}) {
        SCOPED_TRACE(static_cast<int>(mode));
        CPDMemArchive ar;
        ASSERT_TRUE(m_page->Write(ar, mode));
        // Writing leaves the position at the end; without this the read would find no data.
        ar.Seek(kPDSeekBegin, 0);
        // A new page is filled from the archive alone, so nothing can be taken from the objects
        // still held by m_page.
        CPDPage back(&m_doc);
        ASSERT_TRUE(back.Read(ar, mode));
        EXPECT_TRUE(back.HasAnimation());
        CPDAnimSequence* sequence = back.GetAnimationSequence();
        ASSERT_NE(sequence, nullptr);
        ASSERT_NE(sequence->GetMainSequence(), nullptr);
        // Two sequences were imported and the missing one is not listed.
        ASSERT_EQ(sequence->GetInteractiveCount(), 1);
        CPDAnimEffect* effect = sequence->GetMainSequence()->GetEffect(0);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->GetTiming().effectType, 12);
        EXPECT_EQ(effect->GetTiming().target, 0x12345u);
        EXPECT_EQ(effect->GetTiming().timing.accelerate, 70);
        EXPECT_EQ(effect->GetTiming().timing.decelerate, 30);
        // Stored by keys the count names the node left out too; inline only the nodes held.
        EXPECT_EQ(effect->GetTiming().nodeCount, mode == kPDModeLatest ? 3 : 2);
        // The behaviour of no known type is left out, the two others keep their order.
        ASSERT_EQ(effect->GetBehaviorNodeCount(), 2);
        auto* setBack = dynamic_cast<CPDAnimSet*>(effect->GetBehaviorNode(0)->GetBehavior());
        ASSERT_NE(setBack, nullptr);
        EXPECT_EQ(setBack->GetValue().Int(), 6200);
        auto* property = dynamic_cast<CPDAnimProperty*>(effect->GetBehaviorNode(1)->GetBehavior());
        ASSERT_NE(property, nullptr);
        EXPECT_EQ(property->GetValues().attribute, 2);
        ASSERT_EQ(property->GetPointCount(), 2);
        EXPECT_STREQ(property->GetPoint(0)->GetFormulaText(), "#ppt_y-@ppt_h*$");
        // The time 1.0 is stored as 100 percent.
        EXPECT_EQ(property->GetPoint(1)->GetValues().time, 100);
        // 0.5 x (540 - 40 / 1) = 250 points.
        EXPECT_EQ(property->GetPoint(1)->GetValues().value.Int(), 5000);
        CPDAnimEffect* other = sequence->GetInteractiveSequence(0)->GetEffect(0);
        ASSERT_NE(other, nullptr);
        ASSERT_EQ(other->GetBehaviorNodeCount(), 1);
        auto* rotation = dynamic_cast<CPDAnimRotation*>(other->GetBehaviorNode(0)->GetBehavior());
        ASSERT_NE(rotation, nullptr);
        EXPECT_EQ(rotation->GetValues().by, 900);
    }
}

// The converted page played by the animation engine: a fade-in hides its target until the
// click, and the frames the engine draws on its timer show the target at the end. The page's
// objects and tables are the document's; the view's drawing contexts are memory ones here.
DWORD g_animConvNow = 0;
// The tick source is a plain function without an argument for state, so the time it reports is a
// global that the test sets.
DWORD animConvTicks() { return g_animConvNow; }

// Stands between the sequence and the page while the test plays the animation. Lookups, page
// numbers and the page size go to the page's own interface; drawing goes to a memory surface;
// notices to a window are ignored. The view owns neither the page nor the drawing context, and
// both must outlive it.
class AnimConvPlayView : public IPDAnimPage {
public:
    AnimConvPlayView(CPDPage* page, HDC window) : m_page(page->GetAnimPage()), m_window(window) {}
    int AddAnimationObject(CPDObject* object) override { return m_page->AddAnimationObject(object); }
    CPDObject* GetObjectByKey(int key) override { return m_page->GetObjectByKey(key); }
    int GetPageNumber() override { return m_page->GetPageNumber(); }
    int GetPageCount() override { return m_page->GetPageCount(); }
    void GetPageSize(LONG* width, LONG* height) override { m_page->GetPageSize(width, height); }
    void NotifyAnimationStep(int, CPDValueSet*, int) override {}
    void ReportAnimatedObject(CPDValueSet*) override {}
    void ReportElapsed(int) override {}
    void ClearPageStep(int) override {}
    // Reports success without starting a timer. The test calls OnTimer itself, so frames come at
    // exact times and not at those of a real clock.
    bool SetAnimationTimer(UINT, UINT) override { return true; }
    void KillAnimationTimer(UINT) override {}
    // Makes a new memory context for each call, while GetViewDC hands out the one surface the test
    // looks at.
    HDC CreatePageDC() override { return CreateCompatibleDC(nullptr); }
    HDC GetViewDC() override { return m_window; }
    // Left empty because the context belongs to the DrawingSurface and has to last for all the
    // frames.
    void ReleaseViewDC(HDC) override {}
    void DrawOverlay(HDC*) override {}
    void RefreshBackground() override {}
    bool WantsSnapshots() override { return false; }
    void SendSnapshot(HBITMAP) override {}

private:
    IPDAnimPage* m_page;
    HDC m_window;
};

// Returns a bitmap the caller must delete. The Restore struct of the play test does that for both.
HBITMAP animConvWhiteBitmap(int width, int height) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    // The negative height makes the rows run from the top down.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // A new DIB section starts as zeros, which is black, so it has to be painted white before it
    // can serve as an empty page.
    PatBlt(dc, 0, 0, width, height, WHITENESS);
    // The bitmap is taken out before the context is deleted, because GDI lets a bitmap be selected
    // into only one memory context at a time and the engine will need it.
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
}

TEST(AnimConvertPlay, AConvertedEntranceHidesItsTargetUntilItIsPlayed) {
    ShapePage on;
    ImportedSlide slide{};
    slide.width = kAnimConvSlideWidth;
    slide.height = kAnimConvSlideHeight;
    PDSetTickSource(animConvTicks);
    struct TickSourceBack {
        // The tick source is shared by the whole program. The destructor puts the default back
        // even when an ASSERT leaves the test early, so later tests do not run on a clock that
        // stands still.
        ~TickSourceBack() { PDSetTickSource(nullptr); }
    } tickSourceBack;
    // Set before anything asks for the time. The frames below count from this same value.
    g_animConvNow = 50000;
    // The page's first object is its background, which the engine's frames start from.
    AddRectComposite(on, RECT{0, 0, 10, 10}, 0, on.AddSolidFill(0, 0, 255), nullptr);
    const DWORD red = on.AddSolidFill(255, 0, 0);
    // Covers 20 to 60 both ways, so the sample at (40, 40) lies in its middle and the one at (70,
    // 70) well outside it.
    CPDCompositeObject* box = AddRectComposite(on, RECT{20, 20, 60, 60}, 1, red, nullptr);
    ASSERT_NE(box, nullptr);
    // As stored: the shape stands where its composite places it, and the composite counts it.
    auto* shape = dynamic_cast<CPDShape*>(box->GetChildAt(0)->object);
    ASSERT_NE(shape, nullptr);
    // The position packs x in the low word and y in the high word, and must match the corner of
    // the composite's rectangle.
    shape->SetPosition(static_cast<DWORD>(MAKELONG(20, 20)));
    box->GetPlacement()->storedChildCount = 1;
    // Comes after the changes to the shape and the child count, so that the page's lists are built
    // from the final state.
    on.m_page->RebuildObjectLists();
    {
        // A control drawing: the box is visible before any animation exists, so the white found
        // later comes from the animation and not from a box that never draws.
        DrawingSurface plain(80, 80);
        on.m_page->Paint(plain.Dc(), false);
        // The surface gives colours with red in the high byte, so full red is 0xFF0000.
        EXPECT_EQ(plain.At(40, 40), 0xFF0000u);
    }
    // The imported id is tied to the key of the composite and not of the shape inside it, so the
    // effect hides and shows the composite.
    std::vector<PPTPlacedShape> placed = {
        PPTPlacedShape{kAnimConvShapeId, static_cast<LONG>(box->GetKey()), 1, 1, 2, 2, 0, 1}};

    // Fade in: the target shown at once and faded in over half a second, on a click.
    ImportedBehavior* show = animConvBehavior(kImportedBehaviorSet);
    show->set.property = 8;
    show->set.to.type = kPPTValueBoolean;
    show->set.to.boolean = 1;
    // One millisecond, so the target counts as visible almost from the start and the fade alone
    // decides what is seen.
    show->timing = animConvTiming(0.001f);
    ImportedBehavior* fade = animConvBehavior(kImportedBehaviorFilter);
    fade->filter.type = kAnimFilterFade;
    fade->filter.reveal = 1;
    fade->timing = animConvTiming(0.5f);
    // Both behaviours belong to one effect, so a single step starts them together.
    AnimConvTimeline timeline = animConvTimeline({animConvEffect(kAnimConvShapeId, 10, {show, fade})});
    CPPTAnimationConverter converter(&on.m_doc, on.m_page, &slide, placed.data(), placed.size());
    ASSERT_TRUE(converter.ImportSlideAnimation(timeline.get()));
    CPDAnimSequence* sequence = on.m_page->GetAnimationSequence();
    ASSERT_NE(sequence, nullptr);
    // Checked before drawing: on a page that does not show animations the box would simply be
    // painted.
    ASSERT_TRUE(on.m_page->ShowsAnimations());

    // Shown, the page leaves the target out until it is played.
    on.m_page->StartAnimationTimer();
    // Drawn by the page itself through its usual Paint, before the test puts its own view in
    // place.
    DrawingSurface before(80, 80);
    on.m_page->Paint(before.Dc(), false);
    EXPECT_EQ(before.At(40, 40), kWhite);

    // Declared before the view that uses its context, and so destroyed after it.
    DrawingSurface window(80, 80);
    AnimConvPlayView view(on.m_page, window.Handle());
    // Two separate bitmaps, since one is given to the sequence as the page's base and the other as
    // its background.
    HBITMAP base = animConvWhiteBitmap(80, 80);
    HBITMAP background = animConvWhiteBitmap(80, 80);
    // The page's own view comes back before this one and the bitmaps go, whatever fails.
    struct Restore {
        CPDAnimSequence* sequence;
        CPDPage* page;
        HBITMAP base, background;
        ~Restore() {
            // The sequence lets go of its cache and both bitmaps before they are deleted, and gets
            // the page's own view back while the test's view still exists. The struct is declared
            // last and so runs first when the test ends.
            sequence->ReleaseDrawCache();
            sequence->SetPageBaseBitmap(nullptr);
            sequence->PutBackgroundBitmap(nullptr);
            sequence->SetPage(page->GetAnimPage());
            DeleteObject(base);
            DeleteObject(background);
        }
    } restore{sequence, on.m_page, base, background};
    // The view and both bitmaps are handed over before the draw cache is created, and Restore is
    // already in place should that fail.
    sequence->SetPage(&view);
    sequence->SetPageBaseBitmap(base);
    sequence->PutBackgroundBitmap(background);
    ASSERT_TRUE(sequence->CreateDrawCache());
    const RECT rect{0, 0, 80, 80};
    // Takes the part of the click that starts the effect; until then the target stays hidden.
    ASSERT_TRUE(sequence->NextStep(&rect));
    // Steps of 30 ms run to 50690, past the 500 ms of the fade, so the last frames are drawn after
    // its end. Both sample times in the loop are multiples of the step and are really reached.
    for (DWORD t = 50000; t <= 50700; t += 30) {
        // The clock is moved before OnTimer, which must draw the frame for the new time.
        g_animConvNow = t;
        sequence->OnTimer(&rect);
        if (t == 50000) { EXPECT_EQ(window.At(40, 40), kWhite); }
        if (t == 50270) {
            // Half way the box is half faded in over the white page.
            const DWORD half = window.At(40, 40);
            // Red is full in both the white page and the red box, so it does not change during the
            // fade. Blue falls from 255 to 0; at 270 of 500 ms about 117 is left, and the wide
            // limits allow for rounding in the blending.
            EXPECT_EQ(half >> 16, 0xFFu);
            EXPECT_GT(half & 0xFF, 0x40u);
            EXPECT_LT(half & 0xFF, 0xC0u);
        }
    }
    CPDAnimEffect* effect = sequence->GetMainSequence()->GetEffect(0);
    ASSERT_NE(effect, nullptr);
    // The effect must also know that it has ended; a correct last picture alone would not show
    // that.
    EXPECT_TRUE(effect->IsFinished());
    EXPECT_EQ(window.At(40, 40), 0xFF0000u);
    // Outside the box the page has to stay untouched by the frames.
    EXPECT_EQ(window.At(70, 70), kWhite);

}

}  // namespace
