// The composite's build during a slide show (its steps, sub-steps and after-effects) and its
// click and mouse-over actions.
#include <cstdlib>

#include "build_entry.h"
#include "object_site.h"
#include "composite_object.h"
#include "effect_formats.h"
#include "shape.h"
#include "text_body.h"

// PlayBuildStep indexes this table with a remainder by kPDRandomBuildEffectCount, so changing the
// entries means changing that count: any slot left unfilled would hold 0 and could be picked. The
// codes 3841 to 3843, which hide the object once built, are not among them.
const WORD kPDRandomBuildEffects[kPDRandomBuildEffectCount] = {
    769,  770,  3073, 3074, 1025, 1026, 3341, 3342, 3343, 3344, 3844, 1537, 3329, 3330,
    3331, 3332, 3333, 3334, 3335, 3336, 3337, 3338, 3339, 3340, 2305, 2306, 3585, 3586,
    3587, 3588, 3357, 3351, 3352, 3353, 3354, 3355, 2561, 2562, 2563, 2564, 2565, 2566,
    2567, 2568, 3356, 2817, 2818, 2819, 2820, 3345, 3346, 3347, 3348, 3349, 3350};

namespace {

// Entry effects that hide the object once built, whatever its after-effect.
constexpr WORD kHidingEffectFirst = 3841;
constexpr WORD kHidingEffectLast = 3843;
constexpr BYTE kTextUnitParagraphs = 0;
// Positions in the four bytes that GetBuildInfo copies out.
constexpr int kInfoLevel = 0;
constexpr int kInfoUnit = 1;
constexpr int kInfoBackground = 3;

// A function-local static exists from its first use, so the hooks can be installed even during
// static initialisation elsewhere. The reference lets the setter assign through it.
PDTextBuildOps& TextBuildOps() {
    static PDTextBuildOps ops;
    return ops;
}

PDBuildEffectDrawer& EffectDrawer() {
    static PDBuildEffectDrawer drawer = nullptr;
    return drawer;
}

// Used only while no drawer is installed; see DrawBuildEffectEntry.
PDBuildEffectDrawer& EffectPlayer() {
    static PDBuildEffectDrawer player = nullptr;
    return player;
}

// Keys name objects on the given page, else on the document's current page (its working page
// while it has no current one, as the children are bound).
CPDObject* LookUp(DWORD key, IPDRecordDocument* doc, IPDObjectPage* page) {
    if (!page) {
        // The cast also yields null for a null document, so that case needs no test of its own.
        auto* document = dynamic_cast<CPDObjectDocument*>(doc);
        if (!document) {
            return nullptr;
        }
        page = document->GetCurrentObjectPage();
        if (!page) {
            page = document->GetWorkingObjectPage();
        }
    }
    return page ? page->GetObjectByKey(static_cast<int>(key)) : nullptr;
}

}  // namespace

// Replaces all hooks together. Where a hook is null, the code below calls the text body's own
// method instead.
void PDSetTextBuildOps(const PDTextBuildOps& ops) { TextBuildOps() = ops; }

// Passing null removes the drawer, and the player takes over again if one is set.
void PDSetBuildEffectDrawer(PDBuildEffectDrawer drawer) { EffectDrawer() = drawer; }

void PDSetBuildEffectPlayer(PDBuildEffectDrawer player) { EffectPlayer() = player; }

// The drawer wins over the player, and with neither installed the result is 0. PlayBuildStep
// ignores the result, so without either its sub-steps advance but paint nothing.
int DrawBuildEffectEntry(CPDCompositeObject* composite, int code, HDC* dc, IPDObjectPage* page, CDvViewBase* view) {
    if (PDBuildEffectDrawer drawer = EffectDrawer()) {
        return drawer(composite, code, dc, page, view);
    }
    if (PDBuildEffectDrawer player = EffectPlayer()) {
        return player(composite, code, dc, page, view);
    }
    return 0;
}

// ---- Links ----

CPDBuildSettings* CPDCompositeObject::GetEffect(IPDObjectPage* page) const {
    if (!HasEffectLink()) {
        return nullptr;
    }
    // The first successful lookup is kept, and from then on the page argument makes no difference.
    // A failed lookup leaves the pointer null and is tried again on the next call.
    if (!m_buildSettings) {
        // A key naming another kind of object is no build link.
        m_buildSettings = dynamic_cast<CPDBuildSettings*>(LookUp(m_placement.buildKey, m_document, page));
    }
    return m_buildSettings;
}

// An object without build settings gives 0, the same as a stored order of 0.
DWORD CPDCompositeObject::GetBuildOrder(IPDObjectPage* page) const {
    CPDBuildSettings* effect = GetEffect(page);
    return effect ? effect->GetRecord().order : 0;
}

WORD CPDCompositeObject::GetBuildEffectCode(IPDObjectPage* page) const {
    CPDBuildSettings* effect = GetEffect(page);
    return effect ? effect->GetRecord().entryEffect : 0;
}

// All four bytes are written, as zeros when there are no settings, so callers may pass an
// uninitialised array. Returning it lets them index the result directly.
BYTE* CPDCompositeObject::GetBuildInfo(BYTE out[4]) const {
    CPDBuildSettings* effect = GetEffect();
    for (int i = 0; i < 4; ++i) {
        out[i] = effect ? effect->GetRecord().textBuild[i] : 0;
    }
    return out;
}

// Cached like GetEffect, but no page can be given, so the key is always looked up through the
// document.
CPDActionSettings* CPDCompositeObject::GetActionSettings() const {
    if (!HasActionSettings()) {
        return nullptr;
    }
    if (!m_actionSettings) {
        m_actionSettings = dynamic_cast<CPDActionSettings*>(LookUp(m_placement.actionKey, m_document, nullptr));
    }
    return m_actionSettings;
}

// ---- Build questions ----

namespace {

CPDShape* FirstShape(const std::vector<CPDCompositeChild>& children) {
    return children.empty() ? nullptr : dynamic_cast<CPDShape*>(children.front().object);
}

}  // namespace

// The size test together with a non-null first child means exactly one child: a shape with text
// but no visible fill or line.
bool CPDCompositeObject::IsTextOnlyChild() const {
    CPDShape* child = FirstShape(m_children);
    return HasEffectLink() && m_children.size() <= 1 && child && child->HasText() && !child->HasVisibleFillOrLine();
}

// True guarantees that the only child is a shape with text. Other methods rely on this and use the
// child without testing it for null, so these conditions must not be loosened.
bool CPDCompositeObject::HasTextBuild() const {
    CPDShape* child = FirstShape(m_children);
    if (!HasEffectLink() || m_children.size() > 1 || !child || !child->HasText()) {
        return false;
    }
    // With all levels by paragraphs, a filled shape still has a text build when its background
    // byte is 0, because its text arrives without it. With the byte set, or with no fill or line,
    // everything comes at once and the answer is false.
    BYTE info[4];
    GetBuildInfo(info);
    // All levels by paragraphs builds the object at once.
    return !(info[kInfoLevel] == kPDTextAllLevels && info[kInfoUnit] == kTextUnitParagraphs &&
             (IsTextOnlyChild() || info[kInfoBackground] != 0));
}

// The text builds while the shape stays put. The state flag forces this answer; otherwise it takes
// a text build whose background byte is 0.
bool CPDCompositeObject::IsWholeTextBuild() const {
    if (m_shapeState.wholeTextBuild) {
        return true;
    }
    if (!HasTextBuild()) {
        return false;
    }
    BYTE info[4];
    return GetBuildInfo(info)[kInfoBackground] == 0;
}

// The opposite case to IsWholeTextBuild: the shape takes part in the build. The running flag
// answers first, even for a finished build.
bool CPDCompositeObject::IsTextBuildUnderWay() const {
    if (m_shapeState.textBuildRunning) {
        return true;
    }
    if (m_buildFinished || !HasTextBuild()) {
        return false;
    }
    BYTE info[4];
    return GetBuildInfo(info)[kInfoBackground] != 0;
}

// Answers by the kind of build, not by its progress: true for an object without a text build. For
// a text build it makes sure the step total is worked out and returns false.
bool CPDCompositeObject::IsBuildDone() {
    if (!HasEffectLink() || m_children.size() > 1 || !HasTextBuild()) {
        return true;
    }
    GetTotalBuildSteps();
    return false;
}

// An object with a build stays out of sight until its first step, except in a whole-text build,
// where the shape shows from the start and only the text is awaited.
bool CPDCompositeObject::IsBuildVisible() const {
    return !HasEffectLink() || m_buildFinished || m_buildStep >= 1 || IsWholeTextBuild();
}

// True just for the first sub-step of the first step, when the shape has a fill or line and takes
// part in the build.
bool CPDCompositeObject::IsOwnTextStep() const {
    if (!HasTextBuild() || m_buildStep != 1 || m_subStep != 1 || IsWholeTextBuild()) {
        return false;
    }
    CPDShape* child = FirstShape(m_children);
    return child && child->HasVisibleFillOrLine();
}

// The tests run in order, and a forced mode of 0 or more beats them all. Mode 1 is left for the
// opening of a text build that brings its shape along: while shown at step 1, sub-step 1, it gives
// 1, and from sub-step 2 or step 2 on it gives 2. With no text build in play the answer is 3.
int CPDCompositeObject::GetBuildMode() {
    if (m_forcedBuildMode >= 0) {
        return m_forcedBuildMode;
    }
    if (!HasEffectLink() || m_buildFinished || !HasTextBuild()) {
        return 3;
    }
    if (IsTextOnlyChild()) {
        return 2;
    }
    if (!m_shown) {
        return 3;
    }
    if (m_buildStep > 1 || m_subStep > 1) {
        return 2;
    }
    return IsWholeTextBuild() ? 2 : 1;
}

// The suppress flag holds back a timed start until a step is played or the build is reset or
// marked finished, each of which clears it.
bool CPDCompositeObject::HasTimedEffect() const {
    CPDBuildSettings* effect = GetEffect();
    return !m_timedStartSuppressed && effect && effect->GetRecord().advanceMode == kPDAdvanceTimed;
}

// Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
// ticks. The delay must be exceeded, not just reached. HasTimedEffect comes first because it
// ensures that GetEffect is not null.
bool CPDCompositeObject::IsDelayElapsed(DWORD startTick, DWORD nowTick) const {
    return HasTimedEffect() && GetEffect()->GetRecord().delay < nowTick - startTick;
}

// ---- Steps ----

namespace {

// A shape with nothing visible gets no step of its own, even when the background byte is set, as
// that step would show nothing.
bool BackgroundStep(CPDShape* child, const BYTE info[4]) {
    return info[kInfoBackground] != 0 && child && child->HasVisibleFillOrLine();
}

int CountSubSteps(CPDTextBody* body, CPDShape* child, int step, const BYTE info[4]) {
    auto count = TextBuildOps().countBuildSteps;
    return count ? count(body, child, step, info) : body->CountBuildSteps(child, step, info);
}

}  // namespace

// Worked out once and kept; ResetBuild does not clear it. Zero means not yet known, so a text that
// really counts 0 steps is counted again on each call.
int CPDCompositeObject::GetTotalBuildSteps() {
    if (m_totalBuildSteps != 0) {
        return m_totalBuildSteps;
    }
    if (!HasTextBuild()) {
        m_totalBuildSteps = 1;
        return m_totalBuildSteps;
    }
    CPDShape* child = FirstShape(m_children);
    BYTE info[4];
    GetBuildInfo(info);
    CPDTextBody* body = child->GetTextBody();
    auto count = TextBuildOps().countByLevel;
    int total = body ? (count ? count(body, info) : body->CountByLevel(info)) : 0;
    // Three steps of text plus a visible shape make 4. For all levels at once the shape adds no
    // step here; GetBuildStepCount adds it as a sub-step instead.
    if (info[kInfoLevel] != kPDTextAllLevels && BackgroundStep(child, info)) {
        ++total;
    }
    m_totalBuildSteps = total;
    return total;
}

// Counts the sub-steps of the current m_buildStep, so its answer changes as the build advances.
// Without a text build there is exactly one.
int CPDCompositeObject::GetBuildStepCount() {
    CPDShape* child = FirstShape(m_children);
    CPDTextBody* body = HasTextBuild() ? child->GetTextBody() : nullptr;
    if (!body) {
        return 1;
    }
    BYTE info[4];
    GetBuildInfo(info);
    const bool background = BackgroundStep(child, info);
    // The shape and all the text share this step: five sub-steps of text with a visible shape make
    // 6.
    if (info[kInfoLevel] == kPDTextAllLevels) {
        return CountSubSteps(body, child, m_buildStep, info) + (background ? 1 : 0);
    }
    // When building by level, the visible shape has the first step to itself.
    if (m_buildStep == 1 && background) {
        return 1;
    }
    return CountSubSteps(body, child, m_buildStep, info);
}

// A step past the total is ignored and the old one kept.
void CPDCompositeObject::SetBuildStep(int step) {
    if (step <= GetTotalBuildSteps()) {
        m_buildStep = step;
    }
}

// The limit depends on m_buildStep, so the build step has to be set before the sub-step.
void CPDCompositeObject::SetSubStep(int step) {
    if (step <= GetBuildStepCount()) {
        m_subStep = step;
    }
}

// Returns the build to its state before the first step, undoing the dimming or hiding that the
// settings asked for.
void CPDCompositeObject::ResetBuild(IPDObjectPage* page) {
    ClearDimAfterEffect(page);
    ClearHideAfterEffect(page);
    m_shown = 0;
    m_buildFinished = 0;
    m_buildStep = 0;
    m_subStep = 0;
    m_timedStartSuppressed = 0;
}

// Leaves m_buildStep as it was; the finished flag alone is enough for IsBuildVisible and for
// GetBuildMode to treat the build as over.
void CPDCompositeObject::MarkBuildFinished() {
    m_shown = 0;
    m_timedStartSuppressed = 0;
    m_buildFinished = 1;
}

// Stops one short of the last step because PlayBuildStep advances before it plays: with 4 steps it
// sets 3, and the next play shows step 4.
void CPDCompositeObject::RewindToLastStep(IPDObjectPage*) {
    ResetBuild(nullptr);
    m_buildStep = GetTotalBuildSteps() - 1;
}

// From step 3 the build is left at 2, so the next play shows step 3 again. False means there was
// nothing to step back over: a build of one step or one not yet started. The step is copied first
// because ResetBuild sets it to zero.
bool CPDCompositeObject::StepBack(IPDObjectPage*) {
    if (GetTotalBuildSteps() <= 1 || m_buildStep < 1) {
        return false;
    }
    const int step = m_buildStep;
    ResetBuild(nullptr);
    m_buildStep = step - 1;
    return true;
}

// Plays one whole step before returning: the page and text are prepared, each sub-step is drawn
// through DrawBuildEffectEntry, and the text's build state is cleared again. Nothing changes if
// the DC, page or view is missing.
void CPDCompositeObject::PlayBuildStep(HDC* dc, IPDObjectPage* page, CDvViewBase* view) {
    if (!dc || !page || !view) {
        return;
    }
    // The effect moves and resizes; what it changes is put back from these.
    BeginBuildEffect();
    page->PrepareBuildFrame(this, view);
    m_timedStartSuppressed = 0;
    m_buildFinished = 0;
    // Advanced before the text is prepared and the sub-steps counted, since GetBuildStepCount
    // reads it.
    ++m_buildStep;
    // Set for as long as the effect draws; GetBuildMode relies on it to tell a step being played
    // from a resting object.
    m_shown = 1;

    CPDShape* child = FirstShape(m_children);
    CPDTextBody* body = HasTextBuild() ? child->GetTextBody(page) : nullptr;
    auto prepare = TextBuildOps().prepareBuild;
    if (body && !(prepare ? prepare(body, child, m_buildStep, GetBuildStepCount()) : body->PrepareBuild())) {
        // A step that cannot be prepared counts as built; it is not left playing, or its
        // hidden shapes would go on drawing and timed builds would never start.
        m_shown = 0;
        m_buildFinished = 1;
        return;
    }
    int code = GetBuildEffectCode();
    // Picked once per step, so all its sub-steps play the same effect.
    if (code == kPDRandomEntryEffect) {
        code = kPDRandomBuildEffects[std::rand() % kPDRandomBuildEffectCount];
    }
    // Sub-steps count from 1, and i never passes the count that SetSubStep checks against, so each
    // one is accepted.
    const int subSteps = GetBuildStepCount();
    for (int i = 1; i <= subSteps; ++i) {
        SetSubStep(i);
        DrawBuildEffectEntry(this, code, dc, page, view);
    }
    m_shown = 0;
    if (body) {
        if (TextBuildOps().clearBuild) {
            TextBuildOps().clearBuild(body);
        } else {
            body->ClearBuild();
        }
    }
    if (IsLastBuildStep()) {
        m_buildFinished = 1;
    }
}

// ---- After-effects ----

namespace {

// Children that are not shapes are passed over, and with no shapes at all the answer is true. The
// dim and hide methods then find nothing left to do and return early.
template <typename Test>
bool EveryChild(const std::vector<CPDCompositeChild>& children, Test test) {
    for (const CPDCompositeChild& child : children) {
        auto* shape = dynamic_cast<CPDShape*>(child.object);
        if (shape && !test(*shape)) {
            return false;
        }
    }
    return true;
}

template <typename Act>
void ForEachChild(const std::vector<CPDCompositeChild>& children, Act act) {
    for (const CPDCompositeChild& child : children) {
        if (auto* shape = dynamic_cast<CPDShape*>(child.object)) {
            act(*shape);
        }
    }
}

}  // namespace

namespace {

// The text body of a child that has text: looked up on the page when one is given.
CPDTextBody* TextOf(CPDShape& shape, IPDObjectPage* page) {
    if (!shape.HasText()) {
        return nullptr;
    }
    return page ? shape.GetTextBody(page) : shape.GetTextBody();
}

}  // namespace

// A shape with text counts as dimmed only when its text is dimmed too, so a half-dimmed object is
// still dimmed again by ApplyDimAfterEffect.
bool CPDCompositeObject::AreChildrenDimmed() const {
    return EveryChild(m_children, [](CPDShape& s) {
        CPDTextBody* body = TextOf(s, nullptr);
        return s.HasColorOverride() && (!body || body->HasDimColor());
    });
}

bool CPDCompositeObject::AreChildrenHidden() const {
    return EveryChild(m_children, [](CPDShape& s) {
        CPDTextBody* body = TextOf(s, nullptr);
        return s.IsHiddenByEffect() && (!body || body->GetHiddenFlag());
    });
}

void CPDCompositeObject::ApplyDimAfterEffect() {
    CPDBuildSettings* effect = GetEffect();
    if (!effect || effect->GetRecord().afterEffect != kPDAfterDim || AreChildrenDimmed()) {
        return;
    }
    // The three bytes are stored as red, green and blue.
    const BYTE* c = effect->GetRecord().dimColor;
    const COLORREF colour = RGB(c[0], c[1], c[2]);
    ForEachChild(m_children, [colour](CPDShape& s) {
        s.SetColorOverride(colour);
        // A text box has no fill or line to take the colour; its text dims all the same.
        if (CPDTextBody* body = TextOf(s, nullptr)) {
            body->ApplyDimColor(colour);
        }
    });
}

// Acts only when the settings ask for dimming, so a colour override on an object with another
// after-effect is left alone.
void CPDCompositeObject::ClearDimAfterEffect(IPDObjectPage* page) {
    CPDBuildSettings* effect = GetEffect(page);
    if (!effect || effect->GetRecord().afterEffect != kPDAfterDim) {
        return;
    }
    ForEachChild(m_children, [page](CPDShape& s) {
        s.ClearColorOverride();
        if (CPDTextBody* body = TextOf(s, page)) {
            body->ClearDimColor();
        }
    });
}

namespace {

// Either the after-effect or the entry effect can cause hiding: entry effect 3842 hides the object
// even when its after-effect does not.
bool HidesAfterBuild(const PDBuildRecord& r) {
    return r.afterEffect == kPDAfterHide || r.afterEffect == kPDAfterHideAtNext ||
           (r.entryEffect >= kHidingEffectFirst && r.entryEffect <= kHidingEffectLast);
}

}  // namespace

// Does nothing once every shape and its text are hidden. Otherwise it notes the after-effect and
// hides the children if the settings call for it.
void CPDCompositeObject::ApplyHideAfterEffect(IPDObjectPage* page) {
    CPDBuildSettings* effect = GetEffect(page);
    if (!effect || AreChildrenHidden()) {
        return;
    }
    m_shapeState.linkedAfterEffect = effect->GetRecord().afterEffect;
    if (HidesAfterBuild(effect->GetRecord())) {
        // A whole-text build keeps its shape; the text alone hides.
        ForEachChild(m_children, [page](CPDShape& s) {
            s.HideByEffect();
            if (CPDTextBody* body = TextOf(s, page)) {
                body->HideByEffect();
            }
        });
    }
    // Goes by the step number alone, so it is also set after the last step of a build whose
    // settings do not hide anything.
    if (m_buildStep == GetTotalBuildSteps()) {
        m_hiddenAfterLastStep = 1;
    }
}

// Undoes the hiding under the same test that ApplyHideAfterEffect uses, so the two must go on
// sharing HidesAfterBuild.
void CPDCompositeObject::ClearHideAfterEffect(IPDObjectPage* page) {
    CPDBuildSettings* effect = GetEffect(page);
    if (!effect || !HidesAfterBuild(effect->GetRecord())) {
        return;
    }
    m_shapeState.linkedAfterEffect = effect->GetRecord().afterEffect;
    ForEachChild(m_children, [page](CPDShape& s) {
        s.ShowByEffect();
        if (CPDTextBody* body = TextOf(s, page)) {
            body->ShowByEffect();
        }
    });
}

// ---- Actions ----

namespace {

// Flags alone are enough: a click that leads nowhere but has a flag set still counts.
bool ClickHalfSet(const PDActionRecord& click) { return click.kind != kPDActionNone || click.flags != 0; }

}  // namespace

// An unset kind is ruled out first, because ClickHalfSet would take it for an action: it only
// looks for a kind other than none.
bool CPDCompositeObject::HasClickAction() const {
    CPDActionSettings* actions = GetActionSettings();
    return actions && actions->Click().Record().kind != kPDActionUnset && ClickHalfSet(actions->Click().Record());
}

// A mouse-over set to go to the next page is still reported as no action while the click half has
// kind none and no flags.
bool CPDCompositeObject::HasMouseOverAction() const {
    CPDActionSettings* actions = GetActionSettings();
    // The click half decides whether the object acts at all.
    return actions && actions->MouseOver().Record().kind != kPDActionUnset && ClickHalfSet(actions->Click().Record());
}

// The highlight flag comes from the mouse-over half, but it counts only when the click half is not
// unset.
bool CPDCompositeObject::HighlightsOnHover() const {
    CPDActionSettings* actions = GetActionSettings();
    return actions && actions->Click().Record().kind != kPDActionUnset &&
           (actions->MouseOver().Record().flags & kPDActionHighlight) != 0;
}

// Returns whether the click was used up. None and inert give false, as do missing settings or a
// missing page; a kind not listed here gives true without moving to another page.
bool CPDCompositeObject::RunClickAction(IPDObjectPage* page, CDvViewBase*) {
    CPDActionSettings* actions = GetActionSettings();
    if (!actions || !page) {
        return false;
    }
    const PDActionRecord& click = actions->Click().Record();
    switch (click.kind) {
    case kPDActionNone:
    case kPDActionInert:
        return false;
    case kPDActionNextPage: page->GoToNextPage(); break;
    case kPDActionPreviousPage: page->GoToPreviousPage(); break;
    case kPDActionFirstPage: page->GoToPage(0); break;
    // Pages count from 0, and -1 asks for the last one.
    case kPDActionLastPage: page->GoToPage(-1); break;
    case kPDActionLastViewed: page->GoToPage(page->GetLastViewedPage()); break;
    case kPDActionEndShow: page->EndShow(); break;
    case kPDActionGoToPage: page->GoToPage(static_cast<int>(click.targetPage)); break;
    default: break;
    }
    return true;
}

// Follows the same kinds as RunClickAction but reports nothing back; none, inert and unlisted
// kinds fall through to the default and do nothing.
void CPDCompositeObject::RunMouseOverAction(IPDObjectPage* page, CDvViewBase*) {
    CPDActionSettings* actions = GetActionSettings();
    if (!actions || !page) {
        return;
    }
    const PDActionRecord& over = actions->MouseOver().Record();
    switch (over.kind) {
    case kPDActionNextPage: page->GoToNextPage(); break;
    case kPDActionPreviousPage: page->GoToPreviousPage(); break;
    case kPDActionFirstPage: page->GoToPage(0); break;
    case kPDActionLastPage: page->GoToPage(-1); break;
    // The mouse-over half has no last viewed page of its own.
    case kPDActionLastViewed: page->GoToPage(-2); break;
    case kPDActionEndShow: page->EndShow(); break;
    case kPDActionGoToPage: page->GoToPage(static_cast<int>(over.targetPage)); break;
    default: break;
    }
}
