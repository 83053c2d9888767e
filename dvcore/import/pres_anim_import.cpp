// Reading a slide's animation: the old per-shape build effects and the timeline's sequences,
// effects, timings and behaviours, walked in step with the add-in's point file.
#include <cmath>
#include <cstring>

#include "../model/memory.h"
#include "pres_importer.h"
#include "unit_convert.h"
#include "win32/time.h"

namespace {

// Holds one automation object and releases it when the scope ends, so early returns need no
// clean-up. Calls write straight into `p`, so a holder should be filled only once: a second write
// would lose the first reference. Copying is disabled because two holders would release the same
// object twice.
struct AnimDispatch {
    IDispatch* p = nullptr;
    AnimDispatch() = default;
    AnimDispatch(const AnimDispatch&) = delete;
    AnimDispatch& operator=(const AnimDispatch&) = delete;
    ~AnimDispatch() {
        if (p) p->Release();
    }
};

// The program answers counts; a count beyond this is no slide's and is not allocated.
constexpr LONG kAnimMaxItems = 10000;
// The type of an effect that is to be chosen at random; ImportEffect replaces it with an entry of
// the table below.
constexpr LONG kAnimRandomEffect = 24;
// The concrete types a random effect can become. ImportEffect takes its index modulo 20, so the
// size and that number must change together.
constexpr LONG kAnimRandomTable[20] = {1, 3, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 18, 20, 21, 22, 32, 46, 47, 51};
// As a float this rounds to 4294967296, which is the limit really compared against.
constexpr float kAnimLongestDuration = 4294967295.0f;
constexpr float kAnimClampedDuration = 1048575.0f;
constexpr LONG kAnimBuildNone = -2;

// Returns a zeroed array, or null for an empty or oversized count as well as for lack of memory.
// The zeroes matter: pointer arrays start out as null entries, so a slot that is never filled can
// be recognised. It suits plain records only, as no constructor runs.
template <typename T>
T* animAlloc(LONG count) {
    if (count <= 0 || count > kAnimMaxItems) return nullptr;
    const size_t bytes = sizeof(T) * static_cast<size_t>(count);
    void* block = PDAlloc(static_cast<unsigned>(bytes));
    if (block) std::memset(block, 0, bytes);
    return static_cast<T*>(block);
}

// A negative answer counts as empty and a very large one is cut to the limit, so animAlloc does
// not refuse the count for its size; items past the limit are not read.
LONG animCount(IDispatch* collection) {
    LONG n = CPPTAutomation::GetCount(collection);
    return n < 0 ? 0 : n > kAnimMaxItems ? kAnimMaxItems : n;
}

// Takes over the automation string and frees it even when the copy fails. The caller owns the copy
// and releases it with PDFree.
WCHAR* animWide(BSTR text) {
    if (!text) return nullptr;
    WCHAR* copy = pd_wcsdup(text);
    SysFreeString(text);
    return copy;
}

// Like animWide, but converts to the system's ANSI code page. The first call only measures; a
// length of -1 makes the size include the terminating zero.
char* animAnsi(BSTR text) {
    if (!text) return nullptr;
    const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    char* copy = nullptr;
    if (size > 0) {
        copy = static_cast<char*>(PDAlloc(static_cast<unsigned>(size)));
        // A failed conversion leaves an empty string, not uninitialised bytes.
        if (copy && WideCharToMultiByte(CP_ACP, 0, text, -1, copy, size, nullptr, nullptr) <= 0) copy[0] = 0;
    }
    SysFreeString(text);
    return copy;
}

PDColorScheme animScheme(const ImportedColorScheme& scheme) {
    PDColorScheme out;
    out.valid = scheme.valid ? 1 : 0;
    for (int i = 0; i < 8; ++i) out.colors[i] = scheme.colors[i];
    return out;
}

// Turns a colour, given by value, scheme index and type, into one plain colour by looking it up in
// the slide's scheme.
DWORD animResolve(const ColorTriple& color, const ImportedColorScheme& scheme) {
    const PDColorScheme s = animScheme(scheme);
    return ResolveSchemeColor(color.color, static_cast<DWORD>(color.schemeIndex), static_cast<DWORD>(color.type), &s);
}

// Automation gives true as -1; any nonzero answer becomes 1, so the records hold only 0 or 1.
LONG animBool(LONG value) { return value ? 1 : 0; }

// Releases everything the effect owns, from its strings to its behaviours, before the record
// itself.
void animFreeEffect(ImportedEffect* effect) {
    PDFree(effect->displayName);
    PDFree(effect->parameters.fontName);
    PDFree(effect->information.playSettings.actionVerb);
    for (LONG b = 0; effect->behaviors && b < effect->behaviorCount; ++b) FreeImportedBehavior(effect->behaviors[b]);
    PDFree(effect->behaviors);
    PDFree(effect);
}

}  // namespace

// Old build effects.

ImportedBuildEffect CPPTImporter::ImportAnimationSettings(IDispatch* shape) {
    // Each early return hands back this zeroed record, whose `animate` of 0 means that the shape
    // has no build effect.
    ImportedBuildEffect effect{};
    if (!shape) return effect;
    AnimDispatch settings;
    if (!CPPTAutomation::GetAnimationSettings(shape, &settings.p) || !settings.p) return effect;
    // Only a true answer animates: a missing member (-999) or none (-2) does not.
    const LONG animate = CPPTAutomation::GetAnimate(settings.p);
    if (animate != 1 && animate != -1) return effect;
    const LONG entry = CPPTAutomation::GetEntryEffect(settings.p);
    if (entry == kAnimBuildNone || entry == 0) return effect;
    // Set only once the entry effect is known to be a real one, so a record with `animate` set
    // always has a nonzero `entryEffect`.
    effect.animate = 1;
    effect.entryEffect = entry;
    effect.animateBackground = CPPTAutomation::GetAnimateBackground(settings.p);
    effect.animateTextInReverse = animBool(CPPTAutomation::GetAnimateTextInReverse(settings.p));
    effect.dimColor = ReadNamedColor(settings.p, "DimColor");
    effect.advanceTime = CPPTAutomation::GetAdvanceTime(settings.p);
    effect.advanceMode = CPPTAutomation::GetAdvanceMode(settings.p);
    effect.afterEffect = CPPTAutomation::GetAfterEffect(settings.p);
    effect.animationOrder = CPPTAutomation::GetAnimationOrder(settings.p);
    effect.chartUnitEffect = CPPTAutomation::GetChartUnitEffect(settings.p);
    effect.textLevelEffect = CPPTAutomation::GetTextLevelEffect(settings.p);
    effect.textUnitEffect = CPPTAutomation::GetTextUnitEffect(settings.p);
    return effect;
}

void CPPTImporter::ImportShapeAnimations(IDispatch* shapes, CPDDocument* document) {
    (void)document;
    // The list describes one set of shapes at a time; pointers handed out by BuildEffectAt are no
    // longer valid after this.
    m_buildEffects.clear();
    const LONG count = animCount(shapes);
    for (LONG i = 1; i <= count; ++i) {
        AnimDispatch shape;
        // Stops at the first shape that cannot be had. Skipping it would move all later records
        // down by one, and BuildEffectAt finds them by shape number.
        if (!CPPTAutomation::CallShapesItem(static_cast<int>(i), shapes, &shape.p) || !shape.p) break;
        // Shapes without a build effect are stored too, to keep record and shape numbers in step.
        m_buildEffects.push_back(ImportAnimationSettings(shape.p));
    }
}

const ImportedBuildEffect* CPPTImporter::BuildEffectAt(LONG number) const {
    // Shape numbers start at 1. A number past the end is possible when the reading stopped early.
    if (number < 1 || number > static_cast<LONG>(m_buildEffects.size())) return nullptr;
    return &m_buildEffects[static_cast<size_t>(number - 1)];
}

// The timeline.

void CPPTImporter::FreeTimeline() {
    FreeImportedTimeline(m_timeline);
    // Cleared so that a later RemapShapeId finds no timeline and does nothing.
    m_timeline = nullptr;
}

// Reads the main sequence, then the interactive ones, and returns a timeline the caller owns. A
// missing main or interactive part leaves its fields empty; null means that there was no timeline
// object or no memory.
ImportedTimeline* CPPTImporter::ImportSlideTimeline(IDispatch* slide, CPDDocument* document, BYTE flag) {
    AnimDispatch timeline, sequences;
    if (!CPPTAutomation::GetTimeLine(slide, &timeline.p) || !timeline.p) return nullptr;
    auto* out = animAlloc<ImportedTimeline>(1);
    if (!out) return nullptr;
    out->mainEffects = ImportMainSequence(timeline.p, document, &out->mainEffectCount);
    if (CPPTAutomation::GetInteractiveSequences(timeline.p, &sequences.p) && sequences.p) {
        const LONG count = animCount(sequences.p);
        out->sequences = animAlloc<ImportedSequence*>(count);
        if (out->sequences) {
            // The count is set only once the array exists, so it never promises entries that are
            // not there. Single entries may still be null.
            out->sequenceCount = count;
            for (LONG i = 1; i <= count; ++i)
                out->sequences[i - 1] = ImportInteractiveSequences(i, sequences.p, document, flag);
        }
    }
    return out;
}

ImportedEffect** CPPTImporter::ImportMainSequence(IDispatch* timeline, CPDDocument* document, LONG* count) {
    *count = 0;
    // The sequence's section of the point file is chosen before ImportEffect looks for its effect
    // sections. The same nesting goes on down through effects, behaviours and points, so these
    // calls must keep their order.
    m_pointFile.SeekMainSequenceSection();
    AnimDispatch sequence;
    if (!CPPTAutomation::GetMainSequence(timeline, &sequence.p) || !sequence.p) return nullptr;
    const LONG n = animCount(sequence.p);
    auto* effects = animAlloc<ImportedEffect*>(n);
    if (!effects) return nullptr;
    *count = n;
    // An effect that cannot be read, or has no behaviours, leaves a null entry, so the position in
    // the array always matches the effect's number. The 0 leaves the trigger types as they are
    // read.
    for (LONG i = 1; i <= n; ++i) effects[i - 1] = ImportEffect(i, sequence.p, document, 0);
    return effects;
}

ImportedSequence* CPPTImporter::ImportInteractiveSequences(LONG number, IDispatch* sequences, CPDDocument* document,
                                                           BYTE flag) {
    // Moves the point file to this sequence even if the automation object then turns out to be
    // missing.
    m_pointFile.SeekInteractiveSequenceSection(static_cast<int>(number));
    AnimDispatch sequence;
    if (!CPPTAutomation::CallInteractiveSequencesItem(static_cast<int>(number), sequences, &sequence.p) || !sequence.p)
        return nullptr;
    auto* out = animAlloc<ImportedSequence>(1);
    if (!out) return nullptr;
    const LONG n = animCount(sequence.p);
    out->effects = animAlloc<ImportedEffect*>(n);
    if (out->effects) {
        out->effectCount = n;
        // The flag reaches ImportTiming, where a nonzero value forces the trigger type of each
        // effect in this sequence.
        for (LONG i = 1; i <= n; ++i) out->effects[i - 1] = ImportEffect(i, sequence.p, document, flag);
    }
    return out;
}

ImportedEffect* CPPTImporter::ImportEffect(LONG number, IDispatch* sequence, CPDDocument* document, BYTE flag) {
    m_pointFile.SeekEffectSection(static_cast<int>(number));
    AnimDispatch item, shape, behaviors;
    // The same call fetches effects from the main sequence and from interactive ones; `sequence`
    // decides which.
    if (!CPPTAutomation::CallMainSequenceItem(static_cast<int>(number), sequence, &item.p) || !item.p) return nullptr;
    CPPTAutomation::GetShape(item.p, &shape.p);
    auto* effect = animAlloc<ImportedEffect>(1);
    if (!effect) return nullptr;
    effect->effectType = CPPTAutomation::GetEffectType(item.p);
    // -1 marks an effect without a shape.
    effect->shapeId = shape.p ? CPPTAutomation::GetId(shape.p) : -1;
    effect->index = CPPTAutomation::GetIndex(item.p);
    effect->paragraph = CPPTAutomation::GetParagraph(item.p);
    effect->parameters = ImportEffectParameters(item.p);
    // Needs the paragraph read just above, which helps decide whether the background is animated.
    effect->information = ImportEffectInformation(item.p, document, effect->paragraph);
    effect->textStart = CPPTAutomation::GetTextRangeStart(item.p);
    // The end is exclusive: a start of 5 and a length of 3 give 8.
    effect->textEnd = effect->textStart + CPPTAutomation::GetTextRangeLength(item.p);
    effect->exit = CPPTAutomation::GetExit(item.p);
    // A random effect plays as one concrete effect: the program gives that effect's behaviours
    // once the type is written, and gets its random type back afterwards.
    const bool random = effect->effectType == kAnimRandomEffect;
    if (random) {
        // A linear congruential step. The high bits are used because the low bits of such a
        // generator repeat after short cycles. A seed of 1 becomes 1103527590; shifted by 16 that
        // is 16838, modulo 20 it is 18, and the table gives effect 47.
        m_animationSeed = m_animationSeed * 1103515245u + 12345u;
        effect->effectType = kAnimRandomTable[(m_animationSeed >> 16) % 20];
        CPPTAutomation::PutEffectType(item.p, effect->effectType);
        // Written after the type, so that the effect is an exit while its timing and behaviours
        // are read.
        if (effect->exit) CPPTAutomation::PutExit(item.p, -1);
    }
    effect->timing = ImportTiming(item.p, document, flag != 0);
    effect->displayName = animWide(CPPTAutomation::GetDisplayName(item.p));
    if (CPPTAutomation::GetBehaviors(item.p, &behaviors.p) && behaviors.p) {
        const LONG n = animCount(behaviors.p);
        effect->behaviors = animAlloc<ImportedBehavior*>(n);
        if (effect->behaviors) {
            effect->behaviorCount = n;
            // Behaviours are read while the concrete type is still in place. An unreadable one
            // leaves a null entry, which the later passes check for.
            for (LONG i = 1; i <= n; ++i) effect->behaviors[i - 1] = ImportBehavior(effect, i, behaviors.p, document);
        }
    }
    if (random) {
        // Only the program's object returns to the random type; the imported record keeps the
        // concrete one that its behaviours belong to.
        CPPTAutomation::PutEffectType(item.p, kAnimRandomEffect);
        if (effect->exit) CPPTAutomation::PutExit(item.p, -1);
    }
    // An effect without behaviours has nothing to play, so it is dropped and its slot in the
    // sequence stays null.
    if (effect->behaviorCount == 0) {
        animFreeEffect(effect);
        return nullptr;
    }
    // Comes last because the fixes depend on the type, exit flag, information and the complete
    // list of behaviours.
    FixEffectType(effect, shape.p);
    return effect;
}

ImportedTiming CPPTImporter::ImportTiming(IDispatch* object, CPDDocument* document, bool force) {
    (void)document;
    ImportedTiming timing{};
    // Set before the first return, so that a missing timing object also reads as having no trigger
    // shape.
    timing.triggerShapeId = -1;
    AnimDispatch source, trigger;
    if (!CPPTAutomation::GetTiming(object, &source.p) || !source.p) return timing;
    if (CPPTAutomation::GetTriggerShape(source.p, &trigger.p) && trigger.p)
        timing.triggerShapeId = CPPTAutomation::GetId(trigger.p);
    timing.duration = CPPTAutomation::GetDuration(source.p);
    // Effects of a flagged interactive sequence get type 2 whatever the program answers;
    // behaviours always keep their own type.
    timing.triggerType = force ? 2 : CPPTAutomation::GetTriggerType(source.p);
    timing.triggerDelayTime = CPPTAutomation::GetTriggerDelayTime(source.p);
    timing.repeatCount = CPPTAutomation::GetRepeatCount(source.p);
    timing.repeatDuration = CPPTAutomation::GetRepeatDuration(source.p);
    timing.speed = CPPTAutomation::GetTimingSpeed(source.p);
    timing.accelerate = CPPTAutomation::GetAccelerate(source.p);
    timing.decelerate = CPPTAutomation::GetDecelerate(source.p);
    timing.autoReverse = CPPTAutomation::GetAutoReverse(source.p);
    timing.smoothStart = CPPTAutomation::GetSmoothStart(source.p);
    timing.smoothEnd = CPPTAutomation::GetSmoothEnd(source.p);
    timing.rewindAtEnd = CPPTAutomation::GetRewindAtEnd(source.p);
    timing.restart = CPPTAutomation::GetRestart(source.p);
    // An endless duration is the longest the page keeps, played once.
    if (std::fabs(timing.duration) > kAnimLongestDuration) {
        timing.duration = kAnimClampedDuration;
        timing.repeatCount = 0;
    }
    return timing;
}

ImportedEffectParameters CPPTImporter::ImportEffectParameters(IDispatch* effect) {
    ImportedEffectParameters out{};
    AnimDispatch params;
    if (!CPPTAutomation::GetEffectParameters(effect, &params.p) || !params.p) return out;
    out.direction = CPPTAutomation::GetDirection(params.p);
    out.amount = CPPTAutomation::GetAmount(params.p);
    out.size = CPPTAutomation::GetSize(params.p);
    out.color2 = ReadNamedColor(params.p, "Color2");
    out.relative = CPPTAutomation::GetRelative(params.p);
    // The effect owns this string and animFreeEffect releases it.
    out.fontName = animWide(CPPTAutomation::GetFontName(params.p));
    return out;
}

ImportedPlaySettings CPPTImporter::ImportEffectPlaySettings(IDispatch* information) {
    ImportedPlaySettings out{};
    AnimDispatch play;
    if (!CPPTAutomation::GetPlaySettings(information, &play.p) || !play.p) return out;
    // The switches are brought to 0 or 1; the slide count further down is a real number and stays
    // as it is.
    out.hideWhileNotPlaying = animBool(CPPTAutomation::GetHideWhileNotPlaying(play.p));
    out.loopUntilStopped = animBool(CPPTAutomation::GetLoopUntilStopped(play.p));
    out.pauseAnimation = animBool(CPPTAutomation::GetPauseAnimation(play.p));
    out.playOnEntry = animBool(CPPTAutomation::GetPlayOnEntry(play.p));
    out.rewindMovie = animBool(CPPTAutomation::GetRewindMovie(play.p));
    out.stopAfterSlides = CPPTAutomation::GetStopAfterSlides(play.p);
    out.actionVerb = animAnsi(CPPTAutomation::GetActionVerb(play.p));
    return out;
}

ImportedSoundEffect CPPTImporter::ImportSoundEffect(IDispatch* information) {
    ImportedSoundEffect out{};
    AnimDispatch sound;
    if (CPPTAutomation::GetSoundEffect(information, &sound.p) && sound.p) out.type = CPPTAutomation::GetType(sound.p);
    return out;
}

ImportedEffectInformation CPPTImporter::ImportEffectInformation(IDispatch* effect, CPDDocument* document,
                                                                LONG paragraph) {
    (void)document;
    ImportedEffectInformation out{};
    AnimDispatch info;
    if (!CPPTAutomation::GetEffectInformation(effect, &info.p) || !info.p) return out;
    out.afterEffect = CPPTAutomation::GetAfterEffect(info.p);
    out.animateBackground = CPPTAutomation::GetAnimateBackground(info.p);
    out.animateTextInReverse = CPPTAutomation::GetAnimateTextInReverse(info.p);
    out.buildByLevelEffect = CPPTAutomation::GetBuildByLevelEffect(info.p);
    // For a paragraph, or when the background is already animated, only a negative level is
    // corrected to 0. For a whole shape, level 0 switches the background on, while a negative
    // level becomes 0 and leaves it off. So paragraph 0 with background 0 and level 0 ends with
    // background -1, but with level -1 it ends with both at 0.
    if (paragraph != 0 || out.animateBackground) {
        if (out.buildByLevelEffect < 0) out.buildByLevelEffect = 0;
    } else if (out.buildByLevelEffect == 0) {
        out.animateBackground = -1;
    } else if (out.buildByLevelEffect < 0) {
        out.buildByLevelEffect = 0;
    }
    out.dimColor = ReadNamedColor(info.p, "Dim");
    out.playSettings = ImportEffectPlaySettings(info.p);
    out.soundEffect = ImportSoundEffect(info.p);
    out.textUnitEffect = CPPTAutomation::GetTextUnitEffect(info.p);
    return out;
}

// Behaviours.

ImportedBehavior* CPPTImporter::ImportBehavior(ImportedEffect* effect, LONG number, IDispatch* behaviors,
                                               CPDDocument* document) {
    (void)effect;
    // Done before the automation item is fetched, so that the colour and point readers below look
    // in this behaviour's section.
    m_pointFile.SeekBehaviorSection(static_cast<int>(number));
    AnimDispatch item;
    if (!CPPTAutomation::CallBehaviorsItem(static_cast<int>(number), behaviors, &item.p) || !item.p) return nullptr;
    auto* out = animAlloc<ImportedBehavior>(1);
    if (!out) return nullptr;
    // The block is zeroed, but an absent value needs its own mark; FixEffectType looks for it in
    // set behaviours.
    out->property.from.type = out->property.to.type = out->set.to.type = kImportedValueNotSet;
    out->additive = CPPTAutomation::GetAdditive(item.p);
    out->accumulate = CPPTAutomation::GetAccumulate(item.p);
    out->timing = ImportTiming(item.p, document, false);
    out->type = CPPTAutomation::GetType(item.p);
    // Only the part that matches the type is read and the others stay zeroed. A behaviour of an
    // unknown type keeps its common fields and its place in the list.
    switch (out->type) {
    case kImportedBehaviorMotion: ImportMotionBehavior(item.p, out); break;
    case kImportedBehaviorColor: ImportColorBehavior(item.p, out); break;
    case kImportedBehaviorScale: ImportScaleBehavior(item.p, out); break;
    case kImportedBehaviorRotation: ImportRotationBehavior(item.p, out); break;
    case kImportedBehaviorProperty: ImportPropertyBehavior(item.p, out); break;
    case kImportedBehaviorCommand: ImportCommandBehavior(item.p, out); break;
    case kImportedBehaviorFilter: ImportFilterBehavior(item.p, out); break;
    case kImportedBehaviorSet: ImportSetBehavior(item.p, out); break;
    default: break;
    }
    return out;
}

void CPPTImporter::ImportMotionBehavior(IDispatch* behavior, ImportedBehavior* out) {
    AnimDispatch motion;
    if (!CPPTAutomation::GetMotionEffect(behavior, &motion.p) || !motion.p) return;
    char* path = animAnsi(CPPTAutomation::GetPath(motion.p));
    if (path && *path) {
        // The behaviour takes over the path. A path replaces the coordinates, which are read only
        // when it is missing or empty.
        out->motion.path = path;
        return;
    }
    // An empty path is still an allocated string and has to be freed.
    PDFree(path);
    out->motion.fromX = CPPTAutomation::GetFromX(motion.p);
    out->motion.fromY = CPPTAutomation::GetFromY(motion.p);
    out->motion.toX = CPPTAutomation::GetToX(motion.p);
    out->motion.toY = CPPTAutomation::GetToY(motion.p);
    out->motion.byX = CPPTAutomation::GetByX(motion.p);
    out->motion.byY = CPPTAutomation::GetByY(motion.p);
}

void CPPTImporter::ImportColorBehavior(IDispatch* behavior, ImportedBehavior* out) {
    const ImportedColorScheme& scheme = m_schemes[0];
    if (m_pointFile.SeekColorSection()) {
        // Each call reads the next colour from the file, so the order by, from, to must stay as it
        // is.
        const ColorTriple by = m_pointFile.ReadPointColor();
        const ColorTriple from = m_pointFile.ReadPointColor();
        const ColorTriple to = m_pointFile.ReadPointColor();
        out->color.by = animResolve(by, scheme);
        out->color.from = animResolve(from, scheme);
        out->color.to = animResolve(to, scheme);
        // The point file's colours take precedence; the automation object is asked only when there
        // is no colour section.
        return;
    }
    AnimDispatch color, from, to, by;
    if (!CPPTAutomation::GetColorEffect(behavior, &color.p) || !color.p) return;
    if (CPPTAutomation::GetColorByName(color.p, "From", &from.p) && from.p)
        out->color.from = animResolve(ReadColorTriple(from.p), scheme);
    if (CPPTAutomation::GetColorByName(color.p, "To", &to.p) && to.p)
        out->color.to = animResolve(ReadColorTriple(to.p), scheme);
    // The amount matters only when neither end gave a colour. Since black is also 0, a change from
    // black to black reads it too.
    if (out->color.from == 0 && out->color.to == 0) out->color.by = ReadNamedColor(color.p, "By");
}

void CPPTImporter::ImportScaleBehavior(IDispatch* behavior, ImportedBehavior* out) {
    AnimDispatch scale;
    if (!CPPTAutomation::GetScaleEffect(behavior, &scale.p) || !scale.p) return;
    out->scale.fromX = CPPTAutomation::GetFromX(scale.p);
    out->scale.fromY = CPPTAutomation::GetFromY(scale.p);
    out->scale.toX = CPPTAutomation::GetToX(scale.p);
    out->scale.toY = CPPTAutomation::GetToY(scale.p);
    out->scale.byX = CPPTAutomation::GetByX(scale.p);
    out->scale.byY = CPPTAutomation::GetByY(scale.p);
}

void CPPTImporter::ImportRotationBehavior(IDispatch* behavior, ImportedBehavior* out) {
    AnimDispatch rotation;
    if (!CPPTAutomation::GetRotationEffect(behavior, &rotation.p) || !rotation.p) return;
    out->rotation.from = CPPTAutomation::GetFrom(rotation.p);
    out->rotation.to = CPPTAutomation::GetTo(rotation.p);
    out->rotation.by = CPPTAutomation::GetBy(rotation.p);
}

void CPPTImporter::ImportPropertyPoint(LONG number, ImportedAnimPoint* point) {
    // The point gets complete defaults first, so that one missing from the file is still valid:
    // time 0, no formula and no value.
    point->time = 0;
    point->formula = nullptr;
    point->value = ImportedAnimValue{};
    point->value.type = kImportedValueNotSet;
    if (!m_pointFile.SeekPointSection(static_cast<int>(number))) return;
    m_pointFile.ReadPointValue(point);
    // A formula takes the place of a value, so whatever value type was read with it is withdrawn.
    if (point->formula) point->value.type = kImportedValueNotSet;
}

void CPPTImporter::ImportPropertyBehavior(IDispatch* behavior, ImportedBehavior* out) {
    AnimDispatch property, points;
    if (!CPPTAutomation::GetPropertyEffect(behavior, &property.p) || !property.p) return;
    out->property.property = CPPTAutomation::GetProperty(property.p);
    CPPTAutomation::GetAnimValueByName(&out->property.from, "From", property.p);
    CPPTAutomation::GetAnimValueByName(&out->property.to, "To", property.p);
    // The automation collection supplies only the number of points; their times, values and
    // formulas come from the point file.
    if (!CPPTAutomation::GetPoints(property.p, &points.p) || !points.p) return;
    const LONG n = animCount(points.p);
    out->property.points = animAlloc<ImportedAnimPoint>(n);
    // Without points the behaviour still has its property and its start and end values.
    if (!out->property.points) return;
    out->property.pointCount = n;
    for (LONG i = 1; i <= n; ++i) ImportPropertyPoint(i, &out->property.points[i - 1]);
}

void CPPTImporter::ImportCommandBehavior(IDispatch* behavior, ImportedBehavior* out) {
    AnimDispatch command;
    if (!CPPTAutomation::GetCommandEffect(behavior, &command.p) || !command.p) return;
    out->command.type = CPPTAutomation::GetType(command.p);
    // The command stays a wide string, owned by the behaviour.
    out->command.command = animWide(CPPTAutomation::GetCommand(command.p));
}

void CPPTImporter::ImportFilterBehavior(IDispatch* behavior, ImportedBehavior* out) {
    AnimDispatch filter;
    if (!CPPTAutomation::GetFilterEffect(behavior, &filter.p) || !filter.p) return;
    out->filter.type = CPPTAutomation::GetType(filter.p);
    out->filter.subtype = CPPTAutomation::GetSubtype(filter.p);
    out->filter.reveal = CPPTAutomation::GetReveal(filter.p);
}

void CPPTImporter::ImportSetBehavior(IDispatch* behavior, ImportedBehavior* out) {
    AnimDispatch set;
    if (!CPPTAutomation::GetSetEffect(behavior, &set.p) || !set.p) return;
    // The property is needed along with the value: FixEffectType fills in a missing value only for
    // certain properties.
    out->set.property = CPPTAutomation::GetProperty(set.p);
    CPPTAutomation::GetAnimValueByName(&out->set.to, "To", set.p);
}

// Paragraph numbers and shape ids that change after the timeline was read.

void CPPTImporter::ShiftSequenceParagraphs(ImportedEffect** effects, LONG count, LONG shapeId, LONG paragraph) {
    // Closes the gap after a paragraph of the shape has gone: with `paragraph` 2, effects on 3 and
    // 4 move to 2 and 3, while those on 1 and 2 stay. Null entries are passed over.
    for (LONG i = 0; effects && i < count; ++i) {
        ImportedEffect* e = effects[i];
        if (e && e->shapeId == shapeId && e->paragraph > paragraph) --e->paragraph;
    }
}

void CPPTImporter::ShiftParagraphIndexes(ImportedTimeline* timeline, LONG shapeId, LONG paragraph) {
    if (!timeline) return;
    ShiftSequenceParagraphs(timeline->mainEffects, timeline->mainEffectCount, shapeId, paragraph);
    // The interactive sequences can hold effects on the same shape, so they are shifted as well.
    for (LONG s = 0; timeline->sequences && s < timeline->sequenceCount; ++s)
        if (ImportedSequence* seq = timeline->sequences[s])
            ShiftSequenceParagraphs(seq->effects, seq->effectCount, shapeId, paragraph);
}

// Acts on the timeline the importer currently holds, and does nothing when there is none.
void CPPTImporter::RemapShapeId(LONG oldId, LONG newId) { RemapTimelineShapeId(m_timeline, oldId, newId); }

// Replaces a shape id wherever the timeline names it: as an effect's target, as its trigger and as
// the trigger of each behaviour. Changing only some of these would leave triggers pointing at the
// old shape. `oldId` should not be -1, which stands for no shape, and `newId` should not be in use
// by another shape, as the two could no longer be told apart.
void CPPTImporter::RemapTimelineShapeId(ImportedTimeline* timeline, LONG oldId, LONG newId) {
    if (!timeline) return;
    auto remap = [oldId, newId](ImportedEffect** effects, LONG count) {
        // Both the array and its entries may be null, since effects that were not read or were
        // dropped leave empty slots.
        for (LONG i = 0; effects && i < count; ++i) {
            ImportedEffect* e = effects[i];
            if (!e) continue;
            if (e->shapeId == oldId) e->shapeId = newId;
            if (e->timing.triggerShapeId == oldId) e->timing.triggerShapeId = newId;
            for (LONG b = 0; e->behaviors && b < e->behaviorCount; ++b)
                if (e->behaviors[b] && e->behaviors[b]->timing.triggerShapeId == oldId)
                    e->behaviors[b]->timing.triggerShapeId = newId;
        }
    };
    remap(timeline->mainEffects, timeline->mainEffectCount);
    for (LONG s = 0; timeline->sequences && s < timeline->sequenceCount; ++s)
        if (ImportedSequence* seq = timeline->sequences[s]) remap(seq->effects, seq->effectCount);
}
