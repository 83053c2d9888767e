// The host's questions about the active document and its simple commands on documents.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "../document/document.h"
#include "../document/page.h"
#include "../model/log.h"
#include "../model/memory.h"
#include "../model/page_object_store.h"
#include "../model/privileges.h"
#include "../share/remote_view.h"
#include "dv_app.h"
#include "frames.h"
#include "page_view.h"

namespace {
// Snapshot reasons of the commands.
constexpr int kQuerySnapshotPage = 2;
constexpr int kQuerySnapshotCleared = 4;
constexpr int kQuerySnapshotZoom = 6;
// The tool that is deactivated before the page's objects are counted, and the pointer tool.
constexpr int kQueryTextTool = 3;
constexpr int kQueryPointerTool = 2;
// Entries of the page-name list.
constexpr size_t kQuerySlideNameSize = 260;
// The zoom value's whole percentages: zoom x 100000 a multiple of 1000.
constexpr long kQueryZoomScale = 100000;
constexpr long kQueryPercentStep = 1000;
// A zoom this close to the fit counts as fitted.
constexpr double kQueryFitTolerance = 0.001;

// Compares both ids as DWORD, so the built-in ids match whatever the signedness of the id the
// document returns. The state queries below use it to keep the whiteboard and the quick-start
// document out of answers meant for opened files.
bool QueryIsSpecial(const CPDDocBase* document) {
    const auto id = static_cast<DWORD>(const_cast<CPDDocBase*>(document)->GetDocumentId());
    return id == static_cast<DWORD>(kDvWhiteboardId) || id == static_cast<DWORD>(kDvQuickStartId);
}

// One view of the kind with a live, visible window is enough. IsWindowVisible also looks at the
// parent windows, so a view inside a hidden frame counts as not shown.
bool QueryViewShown(const std::vector<CDvViewBase*>& views, int kind) {
    for (CDvViewBase* view : views) {
        if (view->m_viewKind == kind && view->m_hWnd && IsWindow(view->m_hWnd) && IsWindowVisible(view->m_hWnd)) {
            return true;
        }
    }
    return false;
}

// Finds the first view of the kind whether or not its window is visible; a caller that needs the
// shown one checks visibility first, as GetPDWindow does.
CDvViewBase* QueryViewOfKind(const std::vector<CDvViewBase*>& views, int kind) {
    for (CDvViewBase* view : views) {
        if (view->m_viewKind == kind) {
            return view;
        }
    }
    return nullptr;
}

// Digits of the count, at least two.
int QueryNumberWidth(int count) {
    // 9 gives one digit and is raised to 2; 120 goes 120, 12, 1 and gives 3. GetSlideNames puts
    // the result into its number format.
    int digits = 1;
    for (int rest = count; rest >= 10; rest /= 10) {
        ++digits;
    }
    return digits < 2 ? 2 : digits;
}
}  // namespace

// Id 0 and an id that is no longer open both fall back to the active document, so a command with a
// stale id acts on the active one. The result is null when there is no active document either, and
// callers have to check it.
CPDDocBase* CDvApp::OperationDocument(DWORD id) const {
    CPDDocBase* document = id ? FindDocument(id) : nullptr;
    return document ? document : m_activeDocument;
}

bool CDvApp::IsFullScreenViewVisible() const { return QueryViewShown(m_viewList, kDvFullScreenViewKind); }

void CDvApp::FocusActiveFrame() {
    if (CDvFrame* frame = GetActiveFrame(); frame && frame->HasWindow()) {
        SetFocus(frame->m_hWnd);
    }
}
bool CDvApp::IsSortViewVisible() const { return QueryViewShown(m_viewList, kDvSortViewKind); }
bool CDvApp::IsNotesViewVisible() const { return QueryViewShown(m_viewList, kDvNotesViewKind); }

int CDvApp::GetAddPageState() const { return HasPrivilege(kPDPrivilegeOpen) && !m_twoStagePending ? 1 : 0; }

// Closing needs at least one page as well as the open privilege; the two special documents answer
// 0 whatever the privileges are.
int CDvApp::GetCloseDocumentState(CPDDocBase* document) const {
    if (!document || QueryIsSpecial(document)) {
        return 0;
    }
    return GetPageCount(document) > 0 && HasPrivilege(kPDPrivilegeOpen) ? 1 : 0;
}

// The cast gives null both without an active document and for one that is not a CPDDocument, so
// either case answers 0. Redo below is tied to the same privilege as undo.
int CDvApp::GetUndoState() const {
    auto* document = dynamic_cast<CPDDocument*>(m_activeDocument);
    const int state = document && HasPrivilege(kPDPrivilegeUndo) && document->CanUndo() ? 1 : 0;
    PDDebugInfo("Undo state=%d", state);
    return state;
}

int CDvApp::GetRedoState() const {
    auto* document = dynamic_cast<CPDDocument*>(m_activeDocument);
    const int state = document && HasPrivilege(kPDPrivilegeUndo) && document->CanRedo() ? 1 : 0;
    PDDebugInfo("Redo state=%d", state);
    return state;
}

// The id goes through OperationDocument, so an unknown one fills the record from the active
// document. On a 0 return the record is left untouched.
int CDvApp::GetDocumentState(DWORD id, PDSlideInfo* record) {
    CPDDocBase* document = OperationDocument(id);
    if (!document || !record) {
        return 0;
    }
    // Negative when there is no current page to name; the record then carries 0.
    const int current = document->GetCurrentPageNumber();
    const int count = GetPageCount(document);
    const bool annotate = HasPrivilege(kPDPrivilegeAnnotate);
    record->currentPage = current < 0 ? 0 : current;
    record->pageCount = count;
    const BYTE movable = count > 0 && annotate ? 1 : 0;
    record->canGoBack = movable;
    record->canGoForward = movable;
    record->annotate = annotate ? 1 : 0;
    return 1;
}

// The flags are a sum of bits: 4 for visible notes and 2 for the thumbnail pane, so both together
// give 6. Neither output is written when one of the pointers is null.
int CDvApp::GetViewMode(long* fullScreen, long* flags) const {
    if (!fullScreen || !flags) {
        return 0;
    }
    *fullScreen = IsFullScreenViewVisible() ? 1 : 0;
    long mode = IsNotesViewVisible() ? 4 : 0;
    if (auto* frame = dynamic_cast<CDvMainFrame*>(m_mainFrame); frame && frame->IsThumbnailPaneOn()) {
        mode += 2;
    }
    *flags = mode;
    return 1;
}

// Gives a window only for the mode that is on: the main window is null while the full-screen view
// is visible, and the full-screen window is null otherwise.
HWND CDvApp::GetPDWindow(int kind) const {
    const bool fullScreen = IsFullScreenViewVisible();
    if (kind == PD_WND_FULLSCREEN && fullScreen) {
        CDvViewBase* view = QueryViewOfKind(m_viewList, kDvFullScreenViewKind);
        return view ? view->m_hWnd : nullptr;
    }
    if (kind == PD_WND_MAIN && !fullScreen) {
        return m_mainFrame ? m_mainFrame->m_hWnd : nullptr;
    }
    return nullptr;
}

// With no active CPDDocument the value is left as the caller set it; from there on it starts at 0,
// so an unknown state answers 0. This is not a pure read: states 8 and 13 can end the current
// tool.
void CDvApp::GetAnnotationState(int state, long* value) {
    auto* document = dynamic_cast<CPDDocument*>(m_activeDocument);
    if (!document || !value) {
        return;
    }
    *value = 0;
    const bool usable = !QueryIsSpecial(document);
    // ReportZoom stores this value and sets it to 0 for a placeholder page, so the zoom states
    // answer 0 until a real page's zoom has been reported.
    const bool zoomKnown = m_reportedZoom != 0;
    switch (state) {
    case 0:
        *value = usable ? 1 : 0;
        break;
    case 1:
        *value = usable && HasPrivilege(kPDPrivilegePageList) ? 1 : 0;
        break;
    case 2:
    case 3:
        *value = usable && zoomKnown ? 1 : 0;
        break;
    case 4:
        // The answer is the percentage when it is whole, otherwise a plain 1. Zoom 0.29 scales to
        // 29000, a multiple of 1000, and gives 29; zoom 0.333 scales to 33300, leaves 300 and
        // gives 1.
        if (usable && zoomKnown) {
            // Rounded first: a zoom of 0.29 is 29 percent, not a fraction short of it.
            const long scaled = std::lround(document->GetZoom() * kQueryZoomScale);
            *value = scaled % kQueryPercentStep == 0 ? scaled / kQueryPercentStep : 1;
        }
        PDDebugInfo("GetAnnotationState(long lState = %d, long *lStatus = %d)", state, static_cast<int>(*value));
        break;
    case 5:
    case 6:
        // Three answers are possible: 0 when fitting is not available, 1 when it is available, and
        // 3 when this fit is also in effect.
        if (usable && zoomKnown) {
            *value = 1;
            const int fitMode = state == 5 ? kDvFitPage : kDvFitWidth;
            // The fit of the current page in the view shown: the full-screen view while it is.
            const int shown = IsFullScreenViewVisible() ? kDvFullScreenViewKind : kDvPageViewKind;
            auto* view = dynamic_cast<CDvWbView*>(QueryViewOfKind(m_viewList, shown));
            CPDPage* page = document->GetCurrentPage();
            // The stored mode alone is not enough, since the zoom may no longer match the fit of
            // this page in this view; the fit is therefore worked out again and compared below.
            if (view && page && document->m_fitMode == fitMode) {
                // The view turns the size it is given unless the page is turned: given the
                // other way round, it measures the page as the fit itself did.
                const double fit = view->GetFitScale(fitMode, page->GetHeight(), page->GetWidth());
                // Both are floating-point results of separate calculations, so they are not tested
                // for equality. A fit of 0.7504 against a zoom of 0.75 differs by 0.0004 and still
                // counts as fitted.
                if (std::fabs(fit - document->GetZoom()) < kQueryFitTolerance) {
                    *value = 3;
                }
            }
        }
        PDDebugInfo("GetAnnotationState(long lState = %d, long *lStatus = %d)", state, static_cast<int>(*value));
        break;
    case 7:
        *value = usable && !m_twoStagePending && !m_viewportSyncLock ? 1 : 0;
        PDDebugInfo("GetAnnotationState DV_ANNOSTATE_SYNCVIEWPORT(long *lStatus = %d)", static_cast<int>(*value));
        break;
    case 8:
    case 9:
    case 13:
        // Has to come before the stores are queried below, so that the answer is taken with the
        // text tool no longer active. State 9 leaves the tool alone.
        if (state == 13 || state == 8) {
            if (GetCurrentToolType() == kQueryTextTool) {
                m_toolSet.DeactivateCurrentTool();
            }
        }
        // State 13 is answered for everyone, while 8 and 9 need the presenter role. On a document
        // without pages all three stay 0.
        if (GetPageCount(document) > 0 && state == 13) {
            // Anyone's annotations: clearing the page's annotations removes them all.
            CPDPageObjectStore* store = document->GetCurrentPageObjectStore();
            *value = store && store->HasTableObjects() ? 1 : 0;
        } else if (GetPageCount(document) > 0 && m_presenter) {
            *value = document->QueryPageStore(state == 8 ? 2 : 1) ? 1 : 0;
        }
        break;
    case 10:
        *value = GetPageCount(document) > 0 && document->QueryPageStore(0) ? 1 : 0;
        break;
    case 11:
        *value = IsSortViewVisible() ? 1 : 0;
        break;
    case 12:
        *value = m_frameViewMode;
        break;
    default:
        break;
    }
}

// Takes the same state numbers as GetAnnotationState and turns them into commands routed through
// the main frame. State 13 can be queried but not set, and falls to the default.
void CDvApp::SetAnnotationState(int state, long value) {
    if (!m_mainFrame) {
        return;
    }
    const int param = static_cast<int>(value);
    switch (state) {
    case 0:
        // The value 2 is dropped here, and so is every value while the full-screen view is
        // visible.
        if (!IsFullScreenViewVisible() && value != 2) {
            m_mainFrame->RouteEvent(10109, param);
        }
        break;
    case 2:
        m_mainFrame->RouteEvent(10135, param);
        break;
    case 3:
        m_mainFrame->RouteEvent(10136, param);
        break;
    case 4:
        m_mainFrame->RouteEvent(11600, param);
        break;
    case 5:
        m_mainFrame->RouteEvent(10144, param);
        break;
    case 6:
        m_mainFrame->RouteEvent(10148, param);
        break;
    case 7:
        // While the lock is held the command is dropped, in line with the query for state 7, which
        // answers 0 then.
        if (!m_viewportSyncLock) {
            m_mainFrame->RouteEvent(10123, param);
        }
        break;
    case 8:
        m_mainFrame->RouteEvent(10117, param);
        break;
    case 9:
        m_mainFrame->RouteEvent(10142, param);
        break;
    case 10:
        m_mainFrame->RouteEvent(10119, param);
        break;
    // Both states send the same command, which SelectViewMode also uses to toggle the sorter.
    case 1:
    case 11:
        m_mainFrame->RouteEvent(10120, param);
        break;
    case 12:
        // Flips one bit and ignores the value passed in: 0 becomes 2, and the next call makes it 0
        // again. The flip comes first because the event carries the new mode.
        m_frameViewMode ^= 2;
        m_mainFrame->OnEvent(kDvEventViewModeChanged, m_frameViewMode);
        break;
    default:
        break;
    }
}

// Page -1 stands for the last page. The turn itself is posted, so the document may still be on its
// old page when this returns.
void CDvApp::SelectSlide(DWORD id, int page) {
    auto* document = dynamic_cast<CPDDocument*>(OperationDocument(id));
    if (!document) {
        return;
    }
    PostGoToPage(document, page);
    if (!m_presenter) {
        document->SetFollowFlag(true);
        // The posted command turns to the slide only when it is not the current page already
        // (the user went there while not following): then it is shown now, as a turn to it
        // shows it for a user who follows.
        const int current = document->GetCurrentPageIndex();
        // Works out the index the posted command is going to reach, so that it can be compared
        // with the current one now.
        const int target = page == -1 ? document->ResolveNavigation(current, kPDNavLast, 0)
                                      : document->ResolveNavigation(current, kPDNavGoTo, page);
        // A negative target means that no page was found, and must not match a current index that
        // is negative as well.
        if (target >= 0 && target == current) {
            document->UpdateShownFromCurrent();
        }
    }
    SetSnapshotReason(kQuerySnapshotPage);
}

// The step goes through the document's active view; without one no command is sent, yet the
// snapshot reason is still set. A direction other than previous or next is sent as 0.
void CDvApp::GoTo(DWORD id, int direction) {
    CPDDocBase* base = OperationDocument(id);
    auto* document = dynamic_cast<CPDDocument*>(base);
    if (!document) {
        return;
    }
    if (CDvViewBase* view = document->GetActiveView()) {
        view->OnEvent(10154, direction == PD_STEP_PREVIOUS ? 10106 : direction == PD_STEP_NEXT ? 10105 : 0);
    }
    SetSnapshotReason(kQuerySnapshotPage);
}

bool CDvApp::SwitchToNextDocument() {
    // The test for an empty list also guarantees that index 0 exists for the fallbacks below.
    if (!HasPrivilege(kPDPrivilegeNextDocument) || m_documents.empty()) {
        return false;
    }
    const int count = static_cast<int>(m_documents.size());
    const int online = m_context.GetOnlineMode() != 0 ? 1 : 0;
    auto at = std::find(m_documents.begin(), m_documents.end(), m_activeDocument);
    // The active document's place counted from 1; 0 when it has no tab (the whiteboard).
    const int position = at == m_documents.end() ? 0 : static_cast<int>(at - m_documents.begin()) + 1;
    // The position counted from 1 is also the zero-based index of the following document. Offline
    // with three documents and the second active, the position is 2 and index 2 is the third; from
    // the third, position 3 reaches the count and the switch wraps to index 0.
    int index = position + online;
    if (position >= count || index >= count) {
        index = IsFullScreenViewVisible() ? online : 0;
    }
    // Needed when online in full screen with a single document: the wrap above then gives 1, which
    // is past the end of the list.
    if (index >= count) {
        index = 0;
    }
    return SwitchToDocument(static_cast<DWORD>(m_documents[static_cast<size_t>(index)]->GetDocumentId()), true);
}

void CDvApp::ClearAnnotation(DWORD id, int kind) {
    auto* document = dynamic_cast<CPDDocument*>(OperationDocument(id));
    if (!document) {
        return;
    }
    // The tool is deactivated before the pointer or the page's store is cleared, so that clearing
    // does not run under an active tool. An unknown kind clears nothing but still sets the
    // snapshot reason.
    switch (kind) {
    case PD_ANNO_OWN_LOOSE:
        m_toolSet.DeactivateCurrentTool();
        document->RemoveLocalPointer();
        break;
    case PD_ANNO_DOCUMENT:
        document->OnEvent(10142, 0);
        break;
    case PD_ANNO_FRAME:
        if (m_mainFrame) {
            m_mainFrame->RouteEvent(10117, 0);
        }
        break;
    case PD_ANNO_PAGE:
        m_toolSet.DeactivateCurrentTool();
        // A user who follows sees the current page, one who does not may be looking at another;
        // the page cleared is the one on this user's screen.
        document->ClearPageStoreQuiet(document->GetFollowFlag() ? document->GetCurrentPageNumber()
                                                                : document->GetDisplayPageNumber());
        break;
    default:
        break;
    }
    SetSnapshotReason(kQuerySnapshotCleared);
}

// -2 fits the page and -1 fits the width, the same codes ReportZoom sends back to the host. Other
// values go as a zoom command to the frame that is showing. The whiteboard's zoom is not changed
// from here.
void CDvApp::SetZoom(int zoom) {
    if (!m_activeDocument || m_activeDocument == m_whiteboard) {
        return;
    }
    if (zoom == -2 || zoom == -1) {
        if (auto* view = dynamic_cast<CDvWbView*>(GetPageView())) {
            view->FitPage(m_activeDocument->GetDocumentId(), zoom == -2 ? kDvFitPage : kDvFitWidth);
        }
        // ReportZoom sets the zoom snapshot reason itself when the values have changed, so this
        // branch returns without setting it.
        ReportZoom();
        return;
    }
    CDvFrame* frame = IsFullScreenViewVisible() ? m_fullScreenFrame : m_mainFrame;
    if (frame) {
        frame->RouteEvent(11600, zoom);
    }
    ReportZoom();
    SetSnapshotReason(kQuerySnapshotZoom);
}

void CDvApp::SetCurrentTool(int type) {
    // Read before SelectTool, which replaces the current tool.
    const int previous = GetCurrentToolType();
    m_toolSet.SelectTool(type);
    // Only leaving the pointer tool sends this last pointer message, with its flag false; choosing
    // the pointer tool again sends nothing.
    if (previous == kQueryPointerTool && type != kQueryPointerTool) {
        if (CDvRemoteView* view = GetRemoteView()) {
            view->SendPointer(0, 0, false);
        }
    }
}

// At most one of three things happens: a request for notes attaches the main frame's view and
// ignores the flags, a visible full-screen show is ended, or the flags are applied. After leaving
// the show a second call is needed to apply them.
void CDvApp::SelectViewMode(DWORD id, int showNotes, int flags) {
    if (showNotes) {
        if (m_mainFrame) {
            if (CDvViewBase* view = m_mainFrame->GetAttachedView()) {
                view->OnEvent(kDvEventAttachView, 0);
            }
        }
        return;
    }
    auto* document = dynamic_cast<CPDDocument*>(OperationDocument(id));
    if (!document) {
        return;
    }
    if (IsFullScreenViewVisible()) {
        // Leave the show: the show's frame ends it.
        if (m_fullScreenFrame) {
            m_fullScreenFrame->RouteEvent(10110, 0);
        }
        return;
    }
    // Bit 1 asks for the page list beside the page: the page view toggles the pane when the
    // sorter is not shown as asked, and a page left alone is fitted again.
    const bool wantsSorter = (flags & 2) != 0;
    // The routed command is a toggle, so it is sent only when the wanted and the actual state
    // differ; sent every time, it would undo a state that is already right.
    if (m_mainFrame && wantsSorter != IsSortViewVisible()) {
        m_mainFrame->RouteEvent(10120, 0);
        if (!IsFullScreenViewVisible() && !IsSortViewVisible()) {
            RouteEvent(kDvEventLayout, document->GetDocumentId());
        }
    }
    const bool wantsNotes = (flags & 4) != 0;
    // Also a toggle behind a comparison: with flags 4 and the notes hidden the bit flips, and a
    // repeated call with the notes visible changes nothing.
    if (wantsNotes != IsNotesViewVisible()) {
        m_frameViewMode ^= 2;
        if (m_mainFrame) {
            m_mainFrame->OnEvent(kDvEventViewModeChanged, m_frameViewMode);
        }
    }
}

// The host gets a page record and the page's text. With no current page the text argument is null,
// and with no document the record is all zeros too; a page without text passes an empty string
// instead, so the host can tell the cases apart.
void CDvApp::ReportDocumentList() {
    auto* document = dynamic_cast<CPDDocument*>(m_activeDocument);
    tagPageInfo info = {};
    char* text = nullptr;
    if (document) {
        info.pageNumber = document->GetCurrentPageNumber();
        info.pageCount = document->GetPageCount();
        info.documentId = static_cast<DWORD>(document->GetDocumentId());
        if (CPDPage* page = document->GetCurrentPage()) {
            text = page->GetText();
            static char empty[1] = {};
            CallHost(1, 69, reinterpret_cast<DWORD_PTR>(&info), reinterpret_cast<DWORD_PTR>(text ? text : empty));
            // The text is released as soon as the call returns, and the record lives on this
            // stack, so neither pointer is valid for the host afterwards.
            PDFree(text);
            return;
        }
    }
    CallHost(1, 69, reinterpret_cast<DWORD_PTR>(&info), 0);
}

// Called first with a null buffer, it answers the size needed including the terminator; called
// with a buffer, it copies. It answers 0 when there is no document or the document has no notes to
// give, and -1 when there is no current page.
long CDvApp::GetCurrentPageNotes(tagPageInfo* record, char* buffer, DWORD size) {
    auto* document = dynamic_cast<CPDDocument*>(m_activeDocument);
    if (!document) {
        return 0;
    }
    // Filled before the checks below, so the caller gets the page numbers even when the answer is
    // 0 or -1.
    if (record) {
        record->pageNumber = document->GetCurrentPageNumber();
        record->pageCount = document->GetPageCount();
        record->documentId = static_cast<DWORD>(document->GetDocumentId());
    }
    if (QueryIsSpecial(document) || !document->IsPresentation()) {
        return 0;
    }
    CPDPage* page = document->GetCurrentPage();
    if (!page) {
        return -1;
    }
    char* text = page->GetText();
    const size_t length = text ? std::strlen(text) : 0;
    long answer = 0;
    if (!buffer) {
        answer = static_cast<long>(length + 1);
    } else if (size > 0) {
        // The copy and its terminator stay within the caller's size.
        const size_t copied = length < size ? length : size - 1;
        // Missing text has length 0, so this also keeps a null pointer away from memcpy. Five
        // characters into a size of 4 copy 3 and the terminator.
        if (copied > 0) {
            std::memcpy(buffer, text, copied);
        }
        buffer[copied] = '\0';
        // With text the answer is the size the caller passed, not the number of characters copied:
        // five characters into a size of 10 answer 10. Without text it is 1, for the terminator
        // alone.
        answer = text ? static_cast<long>(size) : 1;
    } else {
        answer = text ? 0 : 1;
    }
    PDFree(text);
    return answer;
}

// Meant for two calls: a null list gives the number of pages, then an array of at least that many
// pointers is filled. Each entry comes from PDAlloc and passes to the caller to release.
int CDvApp::GetSlideNames(DWORD id, char** list, long* count) {
    CPDDocBase* base = OperationDocument(id);
    if (!base || base == m_whiteboard || !count) {
        return 0;
    }
    auto* document = dynamic_cast<CPDDocument*>(base);
    const int pages = GetPageCount(base);
    if (!list) {
        *count = pages;
        return 1;
    }
    // Checked before the first allocation, so a refused call leaves nothing to release and tells
    // the caller the count it needs.
    if (*count < pages) {
        *count = pages;
        return 0;
    }
    // "%01d" with its third character made the number's width.
    char format[5] = "%01d";
    // 5 pages make "%02d" and names such as 05; 120 pages make "%03d" and 005, so the names sort
    // in page order as text.
    format[2] = static_cast<char>('0' + QueryNumberWidth(pages));
    for (int i = 0; i < pages; ++i) {
        auto* entry = static_cast<char*>(PDAlloc(kQuerySlideNameSize));
        list[i] = entry;
        // A failed allocation leaves a null entry and the loop goes on; the function still returns
        // 1, so callers have to check each entry.
        if (!entry) {
            continue;
        }
        int written = std::snprintf(entry, kQuerySlideNameSize, format, i + 1);
        if (written < 0) {
            entry[0] = '\0';
            continue;
        }
        const char* title = document ? document->FindPageTitle(i) : nullptr;
        // When the document has titles, every page gets the colon, even one whose own title is
        // empty; otherwise only a page with a title of its own does.
        if (document && (document->HasTitles() || (title && *title))) {
            // snprintf returns the length it wanted, which may exceed the buffer. The clamp keeps
            // the offset inside the entry and the remaining size from wrapping round.
            const size_t used = static_cast<size_t>(written) < kQuerySlideNameSize ? static_cast<size_t>(written)
                                                                                    : kQuerySlideNameSize - 1;
            std::snprintf(entry + used, kQuerySlideNameSize - used, ": %s", title ? title : "");
        }
    }
    return 1;
}

// Types without a case are ignored, and the answer is true for them as well, so the result does
// not show whether an option was stored.
bool CDvApp::SetApplicationOption(long type, long value) {
    switch (type) {
    case 0:
        m_option0 = static_cast<int>(value);
        break;
    case 1:
        m_option1 = static_cast<int>(value);
        break;
    case 3:
        m_option3 = static_cast<int>(value);
        break;
    case 4:
        m_openNotify = static_cast<int>(value);
        break;
    case 5:
        m_saveSilently = value != 0 ? 1 : 0;
        break;
    default:
        break;
    }
    return true;
}
