// The page during a slide show: keys, mouse and timer ticks from the page views, the build
// steps of a page without an animation sequence, their after-effects, the positions reported
// to the document, and navigation between pages.
#include <algorithm>

#include "../anim/anim_effect.h"
#include "../anim/anim_effect_sequence.h"
#include "../anim/anim_sequence.h"
#include "../objects/anim_clock.h"
#include "view_services.h"
#include "view_base.h"
#include "../model/resource_module.h"
#include "../objects/composite_object.h"
#include "../objects/effect_formats.h"
#include "document.h"
#include "file_header.h"
#include "page.h"
#include "page_animation.h"

namespace {

// File-header flag: the document plays no animations.
constexpr DWORD kFileNoAnimations = 0x04;
// Counted in the ticks of PDGetAnimTicks. CheckAutoAdvance goes on only when more than this many
// have passed, so a difference of exactly 2000 still waits.
constexpr DWORD kAutoAdvanceDelay = 2000;
// Seconds the timed page turn waits at least after a build ends.
constexpr int kElapsedAfterBuild = 5;

// Virtual keys of the slide show.
constexpr UINT kKeySpace = 0x20;
// The codes from kKeySpace to kKeyDown run without a gap from 0x20 to 0x28, which lets OnKeyDown
// test the range with two comparisons. A key outside it needs that test widened as well as a case.
constexpr UINT kKeyPageUp = 0x21;
constexpr UINT kKeyPageDown = 0x22;
constexpr UINT kKeyEnd = 0x23;
constexpr UINT kKeyHome = 0x24;
constexpr UINT kKeyLeft = 0x25;
constexpr UINT kKeyUp = 0x26;
constexpr UINT kKeyRight = 0x27;
constexpr UINT kKeyDown = 0x28;

// Mouse event types.
constexpr int kMouseClick = 1;
constexpr int kMouseMove = 4;
// The hand shown over a shape that starts an interactive sequence.
constexpr UINT kHandCursorId = 15511;

// Kinds of the build reports; the receivers replay them.
constexpr int kReportStart = 5;
constexpr int kReportBack = 6;
constexpr int kReportRewound = 7;
constexpr int kReportLeave = 9;
constexpr int kReportPosition = 10;
constexpr int kReportTimed = 11;

// Kinds of ApplyAction.
constexpr int kActionRestart = 1;
constexpr int kActionRewindLast = 2;
constexpr int kActionGoToBuild = 5;
constexpr int kActionStepBackTo = 6;
constexpr int kActionSetPosition = 7;
constexpr int kActionRewindAll = 8;

constexpr int kSummaryClick = 1000;
constexpr int kSummaryNextClick = 2000;
constexpr int kSummaryLast = 4000;

// Returns -1 without a composite or without effect settings, so callers can compare the result
// with a kPDAfter value without testing for null first.
int AfterEffectOf(CPDCompositeObject* composite) {
    CPDBuildSettings* effect = composite ? composite->GetEffect() : nullptr;
    return effect ? effect->GetRecord().afterEffect : -1;
}

// A composite stepped back to: a timed one waits for a click, another shows all but its last step.
CPDCompositeObject* RewindForStepBack(CPDPage& page, CPDCompositeObject* composite) {
    composite->ResetBuild(&page);
    if (composite->HasTimedEffect()) {
        composite->SuppressTimedStart();
    } else {
        composite->RewindToLastStep(&page);
    }
    return composite;
}

// Another instance with the same key counts as the same object. Null matches nothing, not even
// null, so a page without a current build never compares as equal.
bool SameObject(const CPDCompositeObject* a, const CPDCompositeObject* b) {
    return a && b && (a == b || a->GetKey() == b->GetKey());
}

}  // namespace

// ---- Navigation ----

void CPDPage::GoToNextPage() {
    // The page being left is recorded before the turn is posted, so the application's handler can
    // already read it from the document. Without an application only that record is made.
    if (!m_document) {
        return;
    }
    m_document->SetLastViewedPage(GetPageNumber());
    if (IPDDocumentApp* app = m_document->GetApp()) {
        app->PostNextPage(m_document);
    }
}

void CPDPage::GoToPreviousPage() {
    if (!m_document) {
        return;
    }
    m_document->SetLastViewedPage(GetPageNumber());
    if (IPDDocumentApp* app = m_document->GetApp()) {
        app->PostPreviousPage(m_document);
    }
}

void CPDPage::GoToPage(int page) {
    if (!m_document) {
        return;
    }
    m_document->SetLastViewedPage(GetPageNumber());
    // A page at or past the count becomes -1, the value the End key passes. With 10 pages, 9 goes
    // through unchanged and 10 turns into -1; negative values are passed on as they are.
    if (page >= m_document->GetPageCount()) {
        page = -1;
    }
    if (IPDDocumentApp* app = m_document->GetApp()) {
        app->PostGoToPage(m_document, page);
    }
}

void CPDPage::EndShow() {
    if (m_document) {
        m_document->SetLastViewedPage(GetPageNumber());
    }
}

WORD CPDPage::GetLastViewedPage() const { return m_document ? m_document->GetLastViewedPage() : 0; }

// The header flag must be clear and the document's own switch on. A missing file header does not
// block animations, a missing document does. Paint takes false as the order to draw every object
// in full.
bool CPDPage::ShowsAnimations() const {
    if (!m_document) {
        return false;
    }
    const CPDFileHeader* header = m_document->GetFileHeader();
    return !(header && (header->m_flags & kFileNoAnimations)) && m_document->AreAnimationsOn();
}

// ---- Input ----

bool CPDPage::OnKeyDown(CDvViewBase* view, UINT key, bool repeat, int) {
    // Auto-repeats are refused, so holding a key down does not run through builds and pages. False
    // tells the caller that the key was not used here.
    if (repeat || !m_document || key < kKeySpace || key > kKeyDown) {
        return false;
    }
    // From here on only pages without a sequence are handled; they work on m_buildList and
    // m_currentBuild, while the sequence keeps its own position.
    if (m_animSequence) {
        return OnKeyDownAnimated(key);
    }
    bool moved = false;
    switch (key) {
    case kKeyPageUp:
    case kKeyLeft:
    case kKeyUp:
        // The page turns back only when no build could be stepped back. StepBackBuild sends its
        // own reports here, so none are made in this case.
        if (!ShowsAnimations() || !StepBackBuild(view, true)) {
            GoToPreviousPage();
            moved = true;
        }
        break;
    case kKeyEnd:
        GoToPage(-1);
        moved = true;
        break;
    case kKeyHome:
        GoToPage(0);
        moved = true;
        break;
    case kKeySpace:
    case kKeyPageDown:
    case kKeyRight:
    case kKeyDown:
        // Both reports go out before the step is played and so carry the step the build stands at
        // now. PlayNextBuild gets false because it would otherwise report the start a second time.
        if (m_currentBuild && ShowsAnimations()) {
            ReportBuild(m_currentBuild, kReportStart);
            ReportBuild(m_currentBuild, kReportPosition);
            PlayNextBuild(view, false);
            break;
        }
        {
            // No build is left, so the show moves on. This page's pending position gets key -1 and
            // step 0, as ReportCurrentBuild writes for a page without a current build; the next
            // page gets key 0 and step 0.
            const int page = GetPageNumber();
            m_document->SetPendingPage(page, -1, 0);
            m_document->SetPendingPage(page + 1, 0, 0);
            if (m_document->IsPresenter()) {
                m_document->NotifyBuildPosition(page + 1, 0, 0, kReportLeave);
            }
            // The two calls differ only in the last argument. ReportBuild passes 1 there for the
            // start and step-back kinds and 0 for the position kinds; leaving the page records
            // both.
            m_document->UpdateUserEntry(page + 1, kPDNoKey, 0, kReportLeave, 1, 1);
            m_document->UpdateUserEntry(page + 1, kPDNoKey, 0, kReportLeave, 1, 0);
            m_document->m_pageChangeMark = 1;
            GoToNextPage();
            moved = true;
        }
        break;
    default:
        break;
    }
    // Set only when a page turn was asked for by someone who is not the presenter; playing or
    // undoing a build leaves the mark alone.
    if (moved && !m_document->IsPresenter()) {
        m_document->m_userMovedMark = 1;
    }
    ReportKeyToHost();
    return true;
}

void CPDPage::ReportKeyToHost() {
    if (IPDDocumentApp* app = m_document ? m_document->GetApp() : nullptr) {
        app->ReportDocumentState(m_document->GetDocumentId());
    }
}

// OnKeyDown has already checked the document and the key range, so m_document is used untested,
// and the default case below receives just Space, Page Down, Right and Down.
bool CPDPage::OnKeyDownAnimated(UINT key) {
    if (m_document->GetDocumentId() == kPDQuickStartDocId) {
        return false;
    }
    m_document->m_keySeenMark = 1;
    CPDAnimSequence* sequence = GetAnimationSequence();
    const CPDFileHeader* header = m_document->GetFileHeader();
    const bool noAnimations = header && (header->m_flags & kFileNoAnimations);
    RECT rect;
    GetRect(&rect);
    switch (key) {
    case kKeyPageUp:
    case kKeyLeft:
    case kKeyUp:
        // PreviousStep must stand last in this chain: it does the stepping, and the tests before
        // it decide whether it may run. When it returns false the page turns back instead.
        if (noAnimations || !sequence || !ShowsAnimations() || !sequence->PreviousStep(&rect)) {
            GoToPreviousPage();
        }
        break;
    case kKeyEnd:
    case kKeyHome:
        if (sequence) {
            sequence->ReleaseDrawCache();
        }
        GoToPage(key == kKeyEnd ? -1 : 0);
        break;
    default:
        // NextStep plays as a side effect of the test, so it is reached only with a sequence and
        // with animations on. When it returns false the key turns the page.
        if (sequence && ShowsAnimations() && sequence->NextStep(&rect)) {
            break;
        }
        // The next page starts its animations from the beginning.
        m_document->ShowPageStep(nullptr, GetPageNumber() + 1u);
        GoToNextPage();
        break;
    }
    ReportKeyToHost();
    return true;
}

bool CPDPage::OnMouse(CDvViewBase* view, int type, int button, int x, int y, int) {
    CPDCompositeObject* composite = m_animSequence ? FindAnimatedObjectAt(x, y) : FindObjectAt(x, y);
    if (!composite) {
        // Off every object: the controls under the pointer before hear that it left.
        OnHover(nullptr, type, button);
        return false;
    }
    // The composite hovered before, when the lists still hold it (they are rebuilt with
    // the tables, which own the composites).
    CPDCompositeObject* before = m_hovered;
    // The search compares pointers and never reads through m_hovered, so a pointer left over from
    // a rebuilt list can be tested here before anything is called on it.
    if (std::find(m_objectList.begin(), m_objectList.end(), before) == m_objectList.end()) {
        before = nullptr;
    }
    OnHover(composite, type, button);
    if (m_animSequence) {
        return OnMouseAnimated(view, composite, type);
    }
    // A click on a composite counts as handled even when it has no click action, unlike a click
    // beside every object, which returned false above.
    if (type == kMouseClick) {
        if (composite->HasClickAction()) {
            composite->RunClickAction(this, view);
        }
        return true;
    }
    // Hover effects start on entering a composite: further moves inside it find composite equal to
    // before and stop here, so the mouse-over action does not run again with each move.
    if (type != kMouseMove || composite == before) {
        return false;
    }
    if (before && before->IsHighlighted()) {
        UnhighlightObject(view, before);
    }
    if (!composite->HasActionSettings()) {
        return false;
    }
    if (composite->HighlightsOnHover()) {
        HighlightObject(view, composite);
    }
    if (composite->HasMouseOverAction()) {
        composite->RunMouseOverAction(this, view);
    }
    return false;
}

bool CPDPage::OnMouseAnimated(CDvViewBase* view, CPDCompositeObject* composite, int type) {
    if (type == kMouseClick) {
        // The composite's own click action comes first. Only when there is none, or it returns
        // false, is the click tried as the trigger of an interactive sequence.
        if (!composite || (composite->HasClickAction() && composite->RunClickAction(this, view))) {
            return true;
        }
        // The click is the page's whether or not it starts anything.
        CPDAnimEffectSequence* trigger = FindTriggerSequence(composite);
        if (trigger && ShowsAnimations()) {
            RECT rect;
            GetRect(&rect);
            // The sequence is used without a null test because FindTriggerSequence returns a
            // trigger only when the page has one.
            GetAnimationSequence()->TriggerSequence(&rect, trigger);
        }
        return true;
    }
    if (type == kMouseMove) {
        if (composite && FindTriggerSequence(composite)) {
            if (!m_handCursor) {
                m_handCursor = PDResource::LoadCursor(kHandCursorId);
            }
            // SetCursor returns the cursor it replaced. From the second move on that is the hand
            // itself, which must not be stored, or the cursor from before the hover would be lost.
            HCURSOR replaced = SetCursor(m_handCursor);
            if (replaced != m_handCursor) {
                m_previousCursor = replaced;
            }
        }
        return true;
    }
    return false;
}

// An interactive sequence belongs to the shape named by its first effect; the trigger shapes of
// later effects are not looked at. The first match wins, and null means that the composite starts
// nothing.
CPDAnimEffectSequence* CPDPage::FindTriggerSequence(CPDCompositeObject* composite) const {
    CPDAnimSequence* sequence = GetAnimationSequence();
    if (!sequence || !composite) {
        return nullptr;
    }
    // The index is passed on as a BYTE, so the loop ends at 255; an index of 256 would wrap round
    // to sequence 0.
    for (int i = 0; i < sequence->GetInteractiveCount() && i <= 0xFF; ++i) {
        CPDAnimEffectSequence* interactive = sequence->GetInteractiveSequence(static_cast<BYTE>(i));
        CPDAnimEffect* first = interactive ? interactive->GetEffect(0) : nullptr;
        if (first && static_cast<DWORD>(first->GetTiming().timing.triggerShape) == composite->GetKey()) {
            return interactive;
        }
    }
    return nullptr;
}

// Drives two kinds of waiting: builds that need a click are started by the armed auto-advance,
// timed builds by their own delay since m_timeStamp. With animations off the tick is taken and
// nothing moves.
bool CPDPage::OnBuildTimer(CDvViewBase* view, int, int) {
    if (!ShowsAnimations()) {
        return true;
    }
    const DWORD now = PDGetAnimTicks();
    if (m_autoAdvance) {
        CheckAutoAdvance(view, now);
    }
    // m_currentBuild is read afresh here, since CheckAutoAdvance may just have played a step and
    // moved it on or set it to null.
    if (m_currentBuild && !m_currentBuild->IsShown() && m_currentBuild->IsDelayElapsed(m_timeStamp, now)) {
        ReportBuild(m_currentBuild, kReportStart);
        ReportBuild(m_currentBuild, kReportTimed);
        PlayNextBuild(view, false);
    }
    return true;
}

void CPDPage::ReportElapsed(int seconds) {
    // With animations off no build plays, and nothing holds the page.
    if (m_document && ShowsAnimations()) {
        m_document->RaiseAutoAdvance(seconds);
    }
}

// ---- Build steps ----

CPDCompositeObject* CPDPage::GetBuildAt(int index) const {
    // The sign is tested before the cast, because a negative index would turn into a huge unsigned
    // one. Callers that use the result without a null test must keep their index inside the list.
    return index >= 0 && static_cast<size_t>(index) < m_buildList.size() ? m_buildList[static_cast<size_t>(index)]
                                                                         : nullptr;
}

// Plays one step of the current build and moves m_currentBuild on once that build is finished.
// Does nothing when all builds have been played. Callers that have already sent their reports pass
// false.
void CPDPage::PlayNextBuild(CDvViewBase* view, bool report) {
    CPDCompositeObject* current = m_currentBuild;
    if (!current) {
        return;
    }
    if (report) {
        ReportBuild(current, kReportStart);
    }
    CollectOverlay(view, current);
    current->PlayBuildStep(GetRenderDC(), this, view);
    if (IPDDocumentApp* app = m_document ? m_document->GetApp() : nullptr; app && m_targetDC) {
        app->PrepareViewDC(view, &m_targetDC);
        app->DrawViewPageObjects(view, &m_targetDC);
    }
    // A build with steps left stays current, so the next call plays its following step. Otherwise
    // its successor becomes current, or null after the last one.
    if (current->IsBuildFinished()) {
        CPDCompositeObject* next = GetNextBuild(current);
        m_currentBuild = next;
        // A build that has just ended holds the timed page turn back.
        ReportElapsed(kElapsedAfterBuild);
        if (!next) {
            FinishAllBuilds();
        } else if (!next->HasTimedEffect()) {
            // Only a build that waits for a click is armed; OnBuildTimer starts a timed one by its
            // own delay. Outside auto-advance the call has no effect, so no test is needed here.
            ArmAutoAdvance(true, PDGetAnimTicks());
        }
    }
    StampTime();
    ReportCurrentBuild();
    if (report) {
        // Reports the position after the step, which may already be the next build; after the last
        // build m_currentBuild is null and ReportBuild sends kPDNoKey with step 0.
        ReportBuild(m_currentBuild, kReportPosition);
    }
    EndBuffers(view);
}

// Resets the timed composites from index down; the index of the first that is not timed, -1
// when all were.
int CPDPage::ResetTimedDownFrom(int index) {
    // The composite that ends the walk is not reset itself. With builds 0 by click, 1 and 2 timed,
    // a call with 2 resets 2 and 1 and returns 0. An index of -1 resets nothing and returns -1.
    for (int i = index; i >= 0; --i) {
        CPDCompositeObject* c = GetBuildAt(i);
        if (!c->HasTimedEffect()) {
            return i;
        }
        c->ResetBuild(this);
    }
    return -1;
}

// Makes the first composite that is not timed from index down (or the first of the list)
// current again: a timed one waits for a click, another shows all but its last step.
void CPDPage::StepBackFrom(int index) {
    // When all composites down to the start are timed, the first of the list is taken, so the list
    // must not be empty.
    int at = ResetTimedDownFrom(index);
    if (at < 0) {
        at = 0;
    }
    m_currentBuild = RewindForStepBack(*this, GetBuildAt(at));
}

// Undoes one step as the viewer sees it: timed builds started by themselves, so they are undone
// together with the click build before them. False means that there was nothing to undo, and
// OnKeyDown then turns to the previous page.
bool CPDPage::StepBackBuild(CDvViewBase* view, bool report) {
    const int count = static_cast<int>(m_buildList.size());
    if (m_currentBuild) {
        CPDCompositeObject* current = m_currentBuild;
        const int index = FindInBuildList(current);
        if (index < 0) {
            return false;
        }
        if (report) {
            // Sent before anything is reset, so that the report still carries the step being left.
            ReportBuild(current, kReportBack);
        }
        // A negative result means that the current build and all before it are timed. The first
        // then becomes current with its own start suppressed, or the timer would play forward
        // again at once.
        if (ResetTimedDownFrom(index) < 0) {
            CPDCompositeObject* first = GetBuildAt(0);
            first->ResetBuild(this);
            first->SuppressTimedStart();
            // When StepBack declines, the build before takes over. At index 0 there is none, and
            // false lets the caller leave the page.
            m_currentBuild = first;
        } else if (!current->StepBack(this)) {
            if (index == 0) {
                return false;
            }
            StepBackFrom(index - 1);
        }
        if (report) {
            // A timed build just before the old position is reported in place of the one now
            // current. With builds 0 by click, 1 timed and 2 current, stepping back past 2 makes 0
            // current but reports 1.
            CPDCompositeObject* before = index > 0 ? GetBuildAt(index - 1) : nullptr;
            ReportBuild(before && before->HasTimedEffect() ? before : m_currentBuild, kReportPosition);
        }
        ClearPreviousAfterEffects(m_currentBuild);
    } else {
        // No current build means that all have been played, so stepping back starts from the last
        // of the list.
        if (count == 0) {
            return false;
        }
        StepBackFrom(count - 1);
        if (report) {
            CPDCompositeObject* last = GetBuildAt(count - 1);
            ReportBuild(m_currentBuild, kReportRewound);
            ReportBuild(last->HasTimedEffect() ? last : m_currentBuild, kReportPosition);
        }
        ClearPreviousAfterEffects(m_currentBuild);
        ReportCurrentBuild();
    }
    if (view) {
        RedrawForView(view, true);
    }
    ReportCurrentBuild();
    SendFrameSnapshot();
    return true;
}

// Covers only kPDAfterHide, which takes effect as soon as the build ends. Dimming and
// kPDAfterHideAtNext are handled by ApplyPreviousAfterEffects.
void CPDPage::ApplyHideAfterBuild(CPDCompositeObject* composite) {
    if (AfterEffectOf(composite) == kPDAfterHide) {
        composite->ApplyHideAfterEffect(this);
    }
}

namespace {

// The composite whose after-effects a build undoes or applies: itself once started, else the
// one before it; -1 as index when there is none.
CPDCompositeObject* AfterEffectTarget(CPDPage& page, CPDCompositeObject* composite, bool previous, int* index) {
    *index = page.FindInBuildList(composite);
    // Step 0 means not started. For the composite at index 3, step 1 selects that composite and
    // step 0 the one at index 2; previous selects index 2 in either case. The index handed back
    // stays 3.
    if (!previous && composite->GetBuildStep() != 0) {
        return composite;
    }
    if (*index <= 0) {
        return nullptr;
    }
    CPDCompositeObject* target = page.GetBuildAt(*index - 1);
    // A predecessor that still stands at step 0 is raised to its full count, since a build that
    // has been passed counts as played. Looking up the target can therefore change a composite's
    // state.
    if (target->GetBuildStep() == 0) {
        target->SetBuildStep(target->GetTotalBuildSteps());
    }
    return target;
}

// Runs act on the target and, when the target is timed, on the timed builds before it down to
// the first one that is not timed.
template <typename Act>
bool WalkAfterEffects(CPDPage& page, CPDCompositeObject* target, int index, Act act) {
    bool any = act(target);
    if (!target->HasTimedEffect()) {
        return any;
    }
    if (index - 2 < 0) {
        return act(target) || any;
    }
    for (int i = index - 2; i >= 0; --i) {
        CPDCompositeObject* c = page.GetBuildAt(i);
        // The call to act stands left of the || on purpose: the other way round it would be
        // skipped as soon as one composite had returned true.
        any = act(c) || any;
        // Tested after act has run, so the first build that is not timed is still included before
        // the walk ends.
        if (!c->HasTimedEffect()) {
            break;
        }
    }
    return any;
}

}  // namespace

// Returns whether an after-effect was applied to at least one composite. kPDAfterHide is not among
// the cases; ApplyHideAfterBuild deals with it.
bool CPDPage::ApplyPreviousAfterEffects(CPDCompositeObject* composite, bool previous) {
    int index = -1;
    CPDCompositeObject* target = composite ? AfterEffectTarget(*this, composite, previous, &index) : nullptr;
    if (!target) {
        return false;
    }
    return WalkAfterEffects(*this, target, index, [this](CPDCompositeObject* c) {
        switch (AfterEffectOf(c)) {
        case kPDAfterDim: c->ApplyDimAfterEffect(); return true;
        case kPDAfterHideAtNext: c->ApplyHideAfterEffect(this); return true;
        default: return false;
        }
    });
}

void CPDPage::ClearPreviousAfterEffects(CPDCompositeObject* composite) {
    int index = -1;
    CPDCompositeObject* target = composite ? AfterEffectTarget(*this, composite, false, &index) : nullptr;
    if (!target) {
        return;
    }
    WalkAfterEffects(*this, target, index, [this](CPDCompositeObject* c) {
        // Both effects are cleared whichever one the composite is set to. The returned false
        // carries no meaning, as the result of the walk is not used here.
        c->ClearDimAfterEffect(this);
        c->ClearHideAfterEffect(this);
        return false;
    });
}

void CPDPage::RestartBuilds(CDvViewBase* view) {
    for (int i = 0; i < static_cast<int>(m_buildList.size()); ++i) {
        GetBuildAt(i)->ResetBuild(this);
    }
    // The current build is set before the redraw, so that the page is drawn in its starting state.
    m_currentBuild = GetFirstBuild();
    ReportCurrentBuild();
    if (view) {
        RedrawForView(view, true);
    }
}

// Leaves the page as it looks after its last build: each composite at its full step count and
// marked finished, and no current build. StepBackBuild can go back from there.
void CPDPage::RewindBuilds(CDvViewBase* view) {
    const int count = static_cast<int>(m_buildList.size());
    for (int i = 0; i < count; ++i) {
        CPDCompositeObject* c = GetBuildAt(i);
        const int total = c->GetTotalBuildSteps();
        c->SetBuildStep(total);
        ApplyHideAfterBuild(c);
        ApplyPreviousAfterEffects(c, false);
        // The last build gets a second pass with one step fewer. With a total of 1 it stands at
        // step 0 for that call, so the target is the build before it; with a total of 3 it stands
        // at 2 and is the target itself. The full count is then put back.
        if (i == count - 1 && total != 0) {
            c->SetBuildStep(total - 1);
            ApplyPreviousAfterEffects(c, false);
            c->SetBuildStep(total);
        }
        c->MarkBuildFinished();
    }
    m_currentBuild = nullptr;
    ReportCurrentBuild();
    // Without a view only the state changes; RestoreFocusObject relies on that and passes null.
    if (view) {
        RedrawForView(view, true);
    }
}

void CPDPage::RewindLastBuild(CDvViewBase* view) {
    const int count = static_cast<int>(m_buildList.size());
    if (count == 0) {
        return;
    }
    // Only the last build is touched. The builds before it keep their state, so the list must not
    // be empty but need not be finished.
    m_currentBuild = RewindForStepBack(*this, GetBuildAt(count - 1));
    ReportCurrentBuild();
    if (view) {
        RedrawForView(view, true);
    }
}

// Brings the page to the given step of a composite and then plays on from there, so the step
// passed in is the one before the step the viewer sees played.
void CPDPage::GoToBuild(CDvViewBase* view, CPDCompositeObject* composite, int step) {
    if (!composite) {
        return;
    }
    if (!SameObject(composite, m_currentBuild)) {
        bool after = false;
        for (int i = 0; i < static_cast<int>(m_buildList.size()); ++i) {
            CPDCompositeObject* c = GetBuildAt(i);
            // Builds before the match are finished with their after-effects, builds behind it are
            // reset. If nothing in the list matches, the flag stays false and all of them are
            // finished.
            if (SameObject(c, composite)) {
                after = true;
            } else if (after) {
                c->ResetBuild(this);
            } else {
                ApplyHideAfterBuild(c);
                ApplyPreviousAfterEffects(c, false);
                c->MarkBuildFinished();
            }
        }
        composite->ResetBuild(this);
        composite->SetBuildStep(step);
        m_currentBuild = composite;
        // The page is redrawn at the position set above before PlayNextBuild runs, so the step
        // starts from the right picture.
        RedrawForView(view, true);
    } else if (composite->GetBuildStep() != step) {
        composite->SetBuildStep(step);
        RedrawForView(view, true);
    }
    PlayNextBuild(view, false);
}

// Sets the page to a position without playing anything. Builds before the composite are finished,
// the composite and those behind it reset; a composite that is not in the list resets them all.
void CPDPage::SetBuildPosition(CDvViewBase* view, CPDCompositeObject* composite, int step) {
    if (!composite) {
        return;
    }
    const int index = FindInBuildList(composite);
    for (int i = 0; i < static_cast<int>(m_buildList.size()); ++i) {
        CPDCompositeObject* c = GetBuildAt(i);
        if (index < 0 || i >= index) {
            c->ResetBuild(this);
            continue;
        }
        c->SetBuildStep(c->GetTotalBuildSteps());
        ApplyHideAfterBuild(c);
        ApplyPreviousAfterEffects(c, true);
        c->MarkBuildFinished();
    }
    // A started composite is set one step short while after-effects are applied. With step 1 it
    // stands at 0, so both calls act on the build before it; with step 3 it stands at 2 and the
    // second call acts on the composite itself. The real step is set further down.
    if (step != 0) {
        composite->SetBuildStep(step - 1);
        ApplyPreviousAfterEffects(composite, true);
        ApplyPreviousAfterEffects(composite, false);
    } else if (index > 0) {
        CPDCompositeObject* before = GetBuildAt(index - 1);
        const int total = before->GetTotalBuildSteps();
        if (total != 0) {
            before->SetBuildStep(total - 1);
            ApplyPreviousAfterEffects(before, false);
            before->SetBuildStep(total);
        }
    }
    composite->SetBuildStep(step);
    m_currentBuild = composite;
    ReportCurrentBuild();
    if (view) {
        RedrawForView(view, true);
    }
}

void CPDPage::StepBackToBuild(CDvViewBase* view, CPDCompositeObject* composite, int step) {
    if (!composite) {
        return;
    }
    if (SameObject(composite, m_currentBuild)) {
        const int index = FindInBuildList(m_currentBuild);
        // The step names where the composite stood before going back, so one less is set: 3
        // becomes 2. Step 0 and timed builds cannot be reduced that way and take the walk through
        // the list below.
        if (step != 0 && !m_currentBuild->HasTimedEffect()) {
            composite->ResetBuild(this);
            composite->SetBuildStep(step - 1);
            m_currentBuild = composite;
        } else if (index >= 0) {
            const int at = ResetTimedDownFrom(index);
            if (at < 0) {
                CPDCompositeObject* first = GetBuildAt(0);
                first->ResetBuild(this);
                first->SuppressTimedStart();
                m_currentBuild = first;
            } else if (!GetBuildAt(at)->StepBack(this)) {
                if (index == 0) {
                    return;
                }
                StepBackFrom(index - 1);
            }
        }
    } else {
        const int index = FindInBuildList(composite);
        for (int i = 0; i < static_cast<int>(m_buildList.size()); ++i) {
            CPDCompositeObject* c = GetBuildAt(i);
            if (index < 0 || i >= index) {
                c->ResetBuild(this);
            } else {
                c->MarkBuildFinished();
            }
        }
        // With a step left to undo, the composite stays current one step lower. At step 0 the
        // build before it becomes current instead, without its last step; at the head of the list
        // the composite itself is used.
        if (step != 0) {
            composite->SetBuildStep(step - 1);
            m_currentBuild = composite;
        } else {
            CPDCompositeObject* before = index > 0 ? GetBuildAt(index - 1) : composite;
            before->ResetBuild(this);
            before->RewindToLastStep(this);
            m_currentBuild = before;
        }
    }
    ClearPreviousAfterEffects(composite);
    RedrawForView(view, true);
    ReportCurrentBuild();
}

// The key must name a composite of this page even for the kinds that act on the whole list,
// otherwise false is returned. With animations off, and for a kind without a case, nothing changes
// but the result is true.
bool CPDPage::ApplyAction(CDvViewBase* view, int kind, int key, int step) {
    auto* composite = dynamic_cast<CPDCompositeObject*>(GetObjectByKey(key));
    if (!composite) {
        return false;
    }
    if (!ShowsAnimations()) {
        return true;
    }
    switch (kind) {
    case kActionRestart: RestartBuilds(view); break;
    case kActionRewindLast: RewindLastBuild(view); break;
    case kActionGoToBuild: GoToBuild(view, composite, step); break;
    case kActionStepBackTo: StepBackToBuild(view, composite, step); break;
    case kActionSetPosition: SetBuildPosition(view, composite, step); break;
    case kActionRewindAll: RewindBuilds(view); break;
    default: break;
    }
    return true;
}

// Without a step entry for this page the builds start afresh. An entry whose target is a composite
// restores that position, and one whose target is not found shows the page with all builds played.
void CPDPage::RestoreFocusObject() {
    if (!m_document) {
        return;
    }
    const PDPageStepEntry* entry = m_document->FindStepEntry(GetPageNumber());
    if (!entry) {
        ResetAllBuilds();
        return;
    }
    auto* composite = dynamic_cast<CPDCompositeObject*>(GetObjectByKey(static_cast<int>(entry->target)));
    if (composite) {
        SetBuildPosition(nullptr, composite, entry->step);
    } else {
        RewindBuilds(nullptr);
    }
}

bool CPDPage::HasBuildsToPlay(bool forward) {
    if (m_document && m_document->IsPresentation() && !ShowsAnimations()) {
        return false;
    }
    if (m_animSequence) {
        CPDAnimSequence* sequence = GetAnimationSequence();
        return sequence && sequence->CanStep(forward);
    }
    if (forward) {
        return m_currentBuild != nullptr;
    }
    CPDCompositeObject* first = GetFirstBuild();
    // Going back is possible unless the first build is current and still at step 0. After the last
    // build m_currentBuild is null, which differs from the first build and so counts as possible.
    return first && (first != m_currentBuild || first->GetBuildStep() != 0);
}

// The result depends on the kind of page: with a sequence it is the sequence's play time,
// otherwise a sum over the build list. For a click, a timed and a click build the sum is 1000 for
// the first, 2000 for the click build that follows the second, and 1000 + 4000 for the last: 8000.
int CPDPage::GetBuildSummary(int x) {
    if (!ShowsAnimations()) {
        return 0;
    }
    if (m_animSequence) {
        CPDAnimSequence* sequence = GetAnimationSequence();
        return sequence ? static_cast<int>(sequence->GetPlayTime(x != 0)) : 0;
    }
    const int count = static_cast<int>(m_buildList.size());
    int summary = 0;
    for (int i = 0; i < count; ++i) {
        if (!GetBuildAt(i)->HasTimedEffect()) {
            summary += kSummaryClick;
        }
        if (i + 1 < count) {
            if (!GetBuildAt(i + 1)->HasTimedEffect()) {
                summary += kSummaryNextClick;
            }
        } else {
            summary += kSummaryLast;
        }
    }
    return summary;
}

// Each report updates the user's entry in the document, and only a presenter also notifies the
// others. Without a composite the key is kPDNoKey and the step 0.
void CPDPage::ReportBuild(CPDCompositeObject* composite, int kind) {
    if (!m_document) {
        return;
    }
    BYTE flag = 1;
    if (kind == kReportPosition || kind == kReportTimed) {
        flag = 0;
    } else if (kind == kReportBack && composite && composite->GetBuildStep() == 0 &&
               composite->GetTotalBuildSteps() > 0 && FindInBuildList(composite) == 0) {
        // Stepping back from the very first build before it has started leads to no earlier build,
        // so nothing is reported.
        return;
    }
    const DWORD key = composite ? composite->GetKey() : kPDNoKey;
    const int step = composite ? composite->GetBuildStep() : 0;
    const int page = GetPageNumber();
    m_document->UpdateUserEntry(page, key, step, static_cast<BYTE>(kind), 1, flag);
    if (m_document->IsPresenter()) {
        m_document->NotifyBuildPosition(page, static_cast<int>(key), step, static_cast<BYTE>(kind));
    }
}

void CPDPage::ReportCurrentBuild() {
    if (!m_document) {
        return;
    }
    const int key = m_currentBuild ? static_cast<int>(m_currentBuild->GetKey()) : -1;
    m_document->SetPendingPage(GetPageNumber(), key, m_currentBuild ? unsigned(m_currentBuild->GetBuildStep()) : 0);
}

// ---- Auto-advance ----

void CPDPage::BeginAutoAdvance(CDvViewBase* view, int x, bool deferred) {
    // A page with a sequence plays by itself and never uses m_autoAdvance or m_armed;
    // EndAutoAdvance makes the same split.
    if (m_animSequence) {
        if (CPDAnimSequence* sequence = GetAnimationSequence()) {
            RECT rect;
            GetRect(&rect);
            sequence->BeginAutoPlay(&rect, x);
        }
        return;
    }
    m_autoAdvance = 1;
    // Only a build waiting for a click is started here; OnBuildTimer starts a timed one. When
    // deferred, the reports still go out, but the step is not played and an arming already set is
    // kept.
    if (m_currentBuild && !m_currentBuild->HasTimedEffect()) {
        if (!deferred) {
            m_armed = 0;
        }
        ReportBuild(m_currentBuild, kReportStart);
        ReportBuild(m_currentBuild, kReportPosition);
        if (!deferred) {
            PlayNextBuild(view, false);
        }
    }
}

void CPDPage::EndAutoAdvance() {
    if (m_animSequence) {
        if (CPDAnimSequence* sequence = GetAnimationSequence()) {
            sequence->EndAutoPlay();
        }
        return;
    }
    m_armed = 0;
    m_autoAdvance = 0;
}

void CPDPage::ArmAutoAdvance(bool armed, DWORD tick) {
    // Ignored outside auto-advance, which is why PlayNextBuild can call this after any build.
    if (m_autoAdvance) {
        m_armed = armed ? 1 : 0;
        m_armedTick = tick;
    }
}

void CPDPage::CheckAutoAdvance(CDvViewBase* view, DWORD now) {
    // The unsigned difference stays right when the tick counter wraps: armed at 0xFFFFFFFB and
    // checked at 5, it gives 10.
    if (!m_armed || now - m_armedTick <= kAutoAdvanceDelay) {
        return;
    }
    // Disarmed before the step is played, because PlayNextBuild may arm the wait for the following
    // build; clearing it afterwards would undo that.
    m_armed = 0;
    ReportBuild(m_currentBuild, kReportStart);
    ReportBuild(m_currentBuild, kReportPosition);
    PlayNextBuild(view, false);
}

void CPDPage::ResumeAnimationTimer() {
    // A paused show goes on only by its resume request, which makes up the time it stood.
    if (CPDAnimSequence* sequence = GetAnimationSequence(); sequence && !sequence->IsPaused()) {
        sequence->StartAnimationTimer();
    }
}

void CPDPage::RedrawAnimatedTargets() {
    if (CPDAnimSequence* sequence = GetAnimationSequence(); sequence && ShowsAnimations()) {
        sequence->RedrawOverPaint();
    }
}

// ---- The active view's side of the animation sequence ----

bool CPDPageAnimHost::SetAnimationTimer(UINT id, UINT elapse) {
    CPDDocument* doc = m_page->GetDocument();
    CDvViewBase* view = doc ? doc->GetActiveView() : nullptr;
    HWND window = view ? view->m_hWnd : nullptr;
    if (!window) {
        return false;
    }
    // The active view may have changed since the timer was set. The old window's timer is stopped
    // so that two windows do not both send ticks; on the same window SetTimer replaces the one
    // with this id.
    if (m_timerWindow && m_timerWindow != window) {
        KillTimer(m_timerWindow, id);
    }
    if (SetTimer(window, id, elapse, nullptr) == 0) {
        return false;
    }
    m_timerWindow = window;
    return true;
}

void CPDPageAnimHost::KillAnimationTimer(UINT id) {
    if (m_timerWindow) {
        // Stopped on the window it was set on, since the active view may be another one by now.
        KillTimer(m_timerWindow, id);
        m_timerWindow = nullptr;
    }
}

bool CPDPageAnimHost::IsQuickStartDocument() {
    CPDDocument* doc = m_page->GetDocument();
    return doc && doc->GetDocumentId() == kPDQuickStartDocId;
}

bool CPDPageAnimHost::HasActiveView() {
    CPDDocument* doc = m_page->GetDocument();
    return doc && doc->GetActiveView() != nullptr;
}

// Hands out a memory DC prepared for the active view, or null without an application or a view.
// The page ends its own DCs from the same call with DeleteDC.
HDC CPDPageAnimHost::CreatePageDC() {
    CPDDocument* doc = m_page->GetDocument();
    IPDDocumentApp* app = doc ? doc->GetApp() : nullptr;
    CDvViewBase* view = doc ? doc->GetActiveView() : nullptr;
    if (!app || !view) {
        return nullptr;
    }
    HDC dc = app->CreateMemoryDC(view);
    if (dc) {
        app->PrepareViewDC(view, &dc);
    }
    return dc;
}

// The DC is a window's and must go back through ReleaseViewDC, not DeleteDC. Null comes back when
// there is no application or active view.
HDC CPDPageAnimHost::GetViewDC() {
    CPDDocument* doc = m_page->GetDocument();
    IPDDocumentApp* app = doc ? doc->GetApp() : nullptr;
    CDvViewBase* view = doc ? doc->GetActiveView() : nullptr;
    if (!app || !view) {
        return nullptr;
    }
    HDC dc = app->GetViewDC(view);
    if (dc) {
        app->PrepareViewDC(view, &dc);
    }
    return dc;
}

void CPDPageAnimHost::ReleaseViewDC(HDC dc) {
    CPDDocument* doc = m_page->GetDocument();
    if (IPDDocumentApp* app = doc ? doc->GetApp() : nullptr) {
        app->ReleaseWindowDC(doc->GetActiveView(), &dc);
    }
}

void CPDPageAnimHost::DrawOverlay(HDC* dc) {
    CPDDocument* doc = m_page->GetDocument();
    IPDDocumentApp* app = doc ? doc->GetApp() : nullptr;
    CDvViewBase* view = doc ? doc->GetActiveView() : nullptr;
    if (!app || !view || !dc || !*dc) {
        return;
    }
    app->PrepareViewDC(view, dc);
    app->DrawViewPageObjects(view, dc);
}

// The active view shows the frame in its own way; without one the base class copies the
// rectangles.
void CPDPageAnimHost::CopyFrameToWindow(HDC frame, HDC window, const std::vector<RECT>& rects) {
    CPDDocument* doc = m_page->GetDocument();
    if (CDvViewBase* view = doc ? doc->GetActiveView() : nullptr) {
        view->ShowAnimationFrame(frame, window, rects);
    } else {
        IPDAnimPage::CopyFrameToWindow(frame, window, rects);
    }
}

bool CPDPageAnimHost::WantsSnapshots() {
    CPDDocument* doc = m_page->GetDocument();
    IPDDocumentApp* app = doc ? doc->GetApp() : nullptr;
    if (!app) {
        return false;
    }
    // IsSnapshotDue takes no argument, so the reason has to be set before asking. It is put back
    // to 0 afterwards because this method only asks and sends nothing.
    app->SetSnapshotReason(kDvSnapshotBuildFrame);
    const bool due = app->IsSnapshotDue();
    app->SetSnapshotReason(0);
    return due;
}

void CPDPageAnimHost::SendSnapshot(HBITMAP frame) {
    CPDDocument* doc = m_page->GetDocument();
    IPDDocumentApp* app = doc ? doc->GetApp() : nullptr;
    if (!app || !frame) {
        return;
    }
    app->SetSnapshotReason(kDvSnapshotBuildFrame);
    // Asked again here, so a caller that did not go through WantsSnapshots still sends nothing
    // when no snapshot is due.
    if (app->IsSnapshotDue()) {
        app->SendViewSnapshot(frame);
    }
}

void CPDPageAnimHost::RefreshBackground() {
    CPDDocument* doc = m_page->GetDocument();
    if (CDvViewBase* view = doc ? doc->GetActiveView() : nullptr) {
        m_page->RedrawForView(view, false);
        // The page drawn plain, unturned and without what the view draws over it: the view's
        // paint shows it as the view shows its page.
        view->Invalidate();
    }
}
