// The page's animation-sequence hooks and the page side of what the sequence asks of it.
#include "page_animation.h"

#include <memory>
#include <vector>

#include "../anim/anim_sequence.h"
#include "../objects/composite_object.h"
#include "../objects/shape.h"
#include "../objects/text_body.h"
#include "../objects/value_set.h"
#include "document.h"
#include "page.h"
#include "page_event_dispatcher.h"

namespace {

// The function-local static starts null and is handed out by reference, so the setter and
// NotifyAnimationStep work on the same single slot for all pages.
PDAnimationStepSender& PageAnimationSenderSlot() {
    static PDAnimationStepSender sender = nullptr;
    return sender;
}

constexpr int kPageAnimationPause = 1;
constexpr int kPageAnimationResume = 2;
// The table of the objects the page draws.
constexpr DWORD kPageAnimationObjectTable = 4;

}  // namespace

// Replaces the sender for every page at once. Null switches sending off, because
// NotifyAnimationStep tests the slot before it calls.
void PDSetAnimationStepSender(PDAnimationStepSender sender) {
    PageAnimationSenderSlot() = sender;
}

int CPDPageAnimHost::AddAnimationObject(CPDObject* object) {
    return m_page->AddObject(object, kPDKindAnimation, false);
}

CPDObject* CPDPageAnimHost::GetObjectByKey(int key) {
    return m_page->GetObjectByKey(key);
}

int CPDPageAnimHost::GetPageNumber() {
    return m_page->GetPageNumber();
}

// Answers 0 once ClearDocument has taken the document from the page.
int CPDPageAnimHost::GetPageCount() {
    return m_page->GetDocument() ? m_page->GetDocument()->GetPageCount() : 0;
}

void CPDPageAnimHost::GetPageSize(LONG* width, LONG* height) {
    *width = m_page->GetWidth();
    *height = m_page->GetHeight();
}

int CPDPageAnimHost::GetFirstAnimatableIndex() { return m_page->GetFirstAnimatableIndex(); }

void CPDPageAnimHost::NotifyAnimationStep(int kind, CPDValueSet* state, int value) {
    m_page->NotifyAnimationStep(kind, state, value);
}

void CPDPageAnimHost::ReportAnimatedObject(CPDValueSet* state) {
    m_page->ReportAnimatedObject(state);
}

void CPDPageAnimHost::ReportElapsed(int seconds) { m_page->ReportElapsed(seconds); }

void CPDPageAnimHost::ClearPageStep(int page) {
    // An empty state: the page starts from the beginning when it is shown.
    if (CPDDocument* doc = m_page->GetDocument(); doc && page >= 0) {
        // Goes to the document directly, because ReportAnimatedObject drops a null state. The page
        // >= 0 test comes before the cast, which would turn -1 into 4294967295.
        doc->ShowPageStep(nullptr, static_cast<unsigned>(page));
    }
}

bool CPDPage::ForwardToAnimation(HBITMAP bitmap) {
    if (CPDAnimSequence* sequence = GetAnimationSequence()) {
        sequence->PrepareSnapshot(bitmap);
    }
    return true;
}

// Null both when the page holds no sequence object and when the held object is of another type, so
// the hooks below need only this one test.
CPDAnimSequence* CPDPage::GetAnimationSequence() const {
    return dynamic_cast<CPDAnimSequence*>(m_animSequence);
}

IPDAnimPage* CPDPage::GetAnimPage() {
    if (!m_animHost) {
        m_animHost = std::make_unique<CPDPageAnimHost>(this);
    }
    return m_animHost.get();
}

void CPDPage::LinkAnimationSequence() {
    CPDAnimSequence* sequence = GetAnimationSequence();
    if (!sequence) {
        return;
    }
    if (!m_animHost) {
        m_animHost = std::make_unique<CPDPageAnimHost>(this);
    }
    // The sequence gets a plain pointer to a host that the page owns, hence
    // DetachAnimationSequence before either goes. It is set before LinkToPage, which links to this
    // page.
    sequence->SetPage(m_animHost.get());
    // The sequence hides what enters later as it links; a text whose paragraphs are not yet
    // bound to this page has nothing to hide, and would show before its entrance.
    std::vector<CPDCompositeObject*> composites;
    CollectComposites(kPageAnimationObjectTable, composites);
    for (CPDCompositeObject* composite : composites) {
        for (WORD i = 0; i < composite->GetChildCount(); ++i) {
            // A child without an object or with one that is not a shape gives null here and is
            // passed over, as is a shape without text.
            auto* shape = dynamic_cast<CPDShape*>(composite->GetChildAt(i)->object);
            if (CPDTextBody* body = shape && shape->HasText() ? shape->GetTextBody(this) : nullptr) {
                body->EnsureItems(this);
            }
        }
    }
    sequence->LinkToPage(false);
    CollectBackgroundObjects();
}

// The timer stops and the draw cache goes while the sequence still has its page; the page pointer
// is cleared last. Without a sequence there is nothing to undo.
void CPDPage::DetachAnimationSequence() {
    if (CPDAnimSequence* sequence = GetAnimationSequence()) {
        sequence->StopAnimationTimer();
        sequence->ReleaseDrawCache();
        sequence->SetPage(nullptr);
    }
}

void CPDPage::GetRect(RECT* out) const {
    *out = RECT{0, 0, GetWidth(), GetHeight()};
}

void CPDPage::PrepareAnimation() {
    if (CPDAnimSequence* sequence = GetAnimationSequence(); sequence && ShowsAnimations()) {
        sequence->Prepare();
    }
}

void CPDPage::StartAnimationTimer() {
    if (CPDAnimSequence* sequence = GetAnimationSequence(); sequence && ShowsAnimations()) {
        sequence->StartAnimationTimer();
        sequence->Reset();
    }
}

// False means the type was not handled: there is no sequence, animations are off, or the type is
// neither pause nor resume.
bool CPDPage::OnAnimationKey(CDvViewBase*, int type, int) {
    CPDAnimSequence* sequence = GetAnimationSequence();
    if (!sequence || !ShowsAnimations()) {
        return false;
    }
    if (type == kPageAnimationPause) {
        sequence->Pause(true);
        return true;
    }
    if (type == kPageAnimationResume) {
        sequence->Resume(true);
        return true;
    }
    return false;
}

// Answers 0 only when the page has no sequence. A timer with another id still gets 1 but does not
// advance the sequence.
int CPDPage::OnAnimationTimer(CDvViewBase*, UINT id, int) {
    CPDAnimSequence* sequence = GetAnimationSequence();
    if (!sequence) {
        return 0;
    }
    if (id != kAnimTimerId) {
        return 1;
    }
    RECT rect;
    GetRect(&rect);
    sequence->OnTimer(&rect);
    return 1;
}

// Only a presenter's page sends, and NotifyAnimationTarget applies steps only where the document
// is not the presenter's, so a received step is not sent on again from here. The quick-start
// document takes part in neither direction.
void CPDPage::NotifyAnimationStep(int kind, CPDValueSet* state, int value) {
    if (!m_document || m_document->GetDocumentId() == kPDQuickStartDocId || !m_document->IsPresenter() ||
        !ShowsAnimations()) {
        return;
    }
    if (PDAnimationStepSender sender = PageAnimationSenderSlot()) {
        sender(m_document, GetPageNumber(), kind, state, value);
    }
}

void CPDPage::NotifyAnimationTarget(int kind, CPDValueSet* state, int value) {
    CPDAnimSequence* sequence = GetAnimationSequence();
    if (!sequence || !m_document || m_document->GetDocumentId() == kPDQuickStartDocId || m_document->IsPresenter() ||
        !ShowsAnimations()) {
        return;
    }
    // The sequence is given the whole page as its rectangle, for example 0, 0, 12240, 15840 for a
    // page of the default size.
    RECT rect;
    GetRect(&rect);
    sequence->OnRemoteStep(kind, state, &rect, value);
}

void CPDPage::SaveAnimationState() {
    if (CPDAnimSequence* sequence = GetAnimationSequence()) {
        ReportAnimatedObject(sequence->CaptureState());
    }
}

// A null state is ignored, so a capture that yields nothing leaves the document's earlier copy for
// this page in place.
void CPDPage::ReportAnimatedObject(CPDValueSet* state) {
    if (m_document && state) {
        m_document->ShowPageStep(state, GetPageNumber());
    }
}

// The result points at the document's own copy, which a later report for the same page replaces,
// so clone it before doing anything that may report.
const CPDValueSet* CPDPage::GetSavedAnimationEntry() const {
    return m_document ? m_document->FindRemoteObject(GetPageNumber()) : nullptr;
}

void CPDPage::RestoreAnimationState() {
    CPDAnimSequence* sequence = GetAnimationSequence();
    const CPDValueSet* saved = GetSavedAnimationEntry();
    if (!sequence || !ShowsAnimations() || !saved) {
        return;
    }
    // Applied from a copy: applying reports the state, which replaces the document's.
    std::unique_ptr<CPDValueSet> copy(saved->Clone());
    RECT rect;
    GetRect(&rect);
    sequence->ApplyState(copy.get(), &rect);
    // The page's image is drawn again with its objects where the record leaves them.
    if (m_animHost) {
        // Comes after ApplyState, since the picture must show the objects in their restored
        // places.
        m_animHost->RefreshBackground();
    }
}

// The first call sets the flag and answers true; later calls answer false, so a caller should ask
// only when it is about to show the page.
bool CPDPage::BeginAnimationShow() {
    if (m_animationShown) {
        return false;
    }
    m_animationShown = 1;
    return true;
}

// The page takes ownership, while the sequence and the event dispatcher only borrow the handle.
// The old bitmap is deleted first, so the argument must not be the bitmap the page already holds.
// Null just leaves the page without one.
void CPDPage::SetAnimationBitmap(HBITMAP bitmap) {
    ReleaseAnimationBitmap();
    m_animationBitmap = bitmap;
    if (CPDAnimSequence* sequence = GetAnimationSequence()) {
        sequence->SetPageBaseBitmap(bitmap);
    }
    if (m_eventDispatcher) {
        m_eventDispatcher->SetAnimationBitmap(bitmap);
    }
}

// Both borrowers lose the handle before it is deleted, so neither can draw from a dead bitmap.
// Calling this with no bitmap held is harmless.
void CPDPage::ReleaseAnimationBitmap() {
    if (CPDAnimSequence* sequence = GetAnimationSequence()) {
        sequence->SetPageBaseBitmap(nullptr);
    }
    if (m_eventDispatcher) {
        m_eventDispatcher->SetAnimationBitmap(nullptr);
    }
    if (m_animationBitmap) {
        DeleteObject(m_animationBitmap);
        m_animationBitmap = nullptr;
    }
}
