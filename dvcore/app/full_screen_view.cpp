/*
 * Adapts the page view to the slide show by overriding some of its handlers and passing what they
 * don't take on to CDvWbView. Attaching starts two timers whose ticks reach the base class through
 * OnMessage. Page changes arrive either as navigation events, handed to the document as relative
 * moves, or as sorter picks, which go through OnShowPageRequest. The document is found by casting
 * m_document at each use, so a missing one is dealt with on the spot.
 */
#include "full_screen_view.h"

#include "../document/document.h"
#include "../model/log.h"
#include "../objects/text_object.h"
#include "dv_app.h"
#include "sort_view.h"

namespace {
// The page view's tool and page timer (200 ms) and pointer sending timer (500 ms).
constexpr UINT_PTR kFullScrnToolTimer = 1;
constexpr UINT_PTR kFullScrnPointerTimer = 3;
}  // namespace

CDvWbFullScrnView::CDvWbFullScrnView() {
    PDDebugInfo("Begin CDvWbFullScrnView::CDvWbFullScrnView()");
    m_viewKind = kDvFullScreenViewKind;
    PDDebugInfo("End CDvWbFullScrnView::CDvWbFullScrnView()");
}

CDvWbFullScrnView::~CDvWbFullScrnView() {
    PDDebugInfo("Begin CDvWbFullScrnView::~CDvWbFullScrnView()");
    // A window already destroyed took its timers with it, so only a live one needs them stopped.
    if (m_hWnd && IsWindow(m_hWnd)) {
        KillTimer(m_hWnd, kFullScrnToolTimer);
        KillTimer(m_hWnd, kFullScrnPointerTimer);
    }
    PDDebugInfo("End CDvWbFullScrnView::~CDvWbFullScrnView()");
}

void CDvWbFullScrnView::OnAttach(CPDBase*) {
    auto* document = dynamic_cast<CPDDocument*>(m_document);
    if (document && document->GetActiveView() == this) {
        PDSetActivePageView(this);
    }
    for (int bar : {kDvHorizontalBar, kDvVerticalBar}) {
        if (IsScrollBarShown(bar)) {
            ShowScrollBar(bar, false);
        }
    }
    if (m_hWnd && IsWindow(m_hWnd)) {
        // With a null callback the ticks come as WM_TIMER, and attaching again to the same window
        // replaces these timers instead of doubling them.
        SetTimer(m_hWnd, kFullScrnToolTimer, 200, nullptr);
        SetTimer(m_hWnd, kFullScrnPointerTimer, 500, nullptr);
    }
}

int CDvWbFullScrnView::GetPageNumber() const {
    auto* document = dynamic_cast<CPDDocument*>(m_document);
    return document ? document->GetCurrentPageIndex() : -1;
}

bool CDvWbFullScrnView::OnShowPageRequest(int page, CDvViewBase* view, CDvWbSortView* sorter) {
    auto* document = dynamic_cast<CPDDocument*>(m_document);
    if (view != this || !document) {
        return false;
    }
    if (sorter) {
        sorter->Detach();
    }
    const int current = document->GetCurrentPageIndex();
    // The page being left is read and recorded before ShowPage. The range check keeps the WORD
    // cast exact: -1 would otherwise be stored as 65535. Going from page 4 to 9 records 4; picking
    // 4 again records nothing.
    if (page != current && current >= 0 && current <= 0xFFFF) {
        document->SetLastViewedPage(static_cast<WORD>(current));
    }
    document->ShowPage(page, true);
    return true;
}

int CDvWbFullScrnView::OnDocumentEvent(int code, int param) {
    if (code == kDvEventShowPageRequest) {
        const CDvShowPageRecord* record = CDvGetShowPageRecord(param);
        auto* document = dynamic_cast<CPDDocument*>(m_document);
        if (!record || !document || m_applying != 0) {
            return 0;
        }
        // Stays null when no sorter is in the list, and OnShowPageRequest then skips the
        // detaching.
        CDvWbSortView* sorter = nullptr;
        if (CDvApp* app = PDGetDvApp()) {
            for (CDvViewBase* view : app->GetViewList()) {
                if (view->m_viewKind == kDvSortViewKind) {
                    sorter = dynamic_cast<CDvWbSortView*>(view);
                }
            }
        }
        return OnShowPageRequest(record->page, record->view, sorter) ? 1 : 0;
    }
    return CDvWbView::OnDocumentEvent(code, param);
}

bool CDvWbFullScrnView::OnEvent(int code, int param) {
    if (code >= 10105 && code <= 10108) {
        // Only the low word reaches the document; any higher bit leaves the focus alone. So 2
        // moves the focus and passes 2, while 0x10002 just passes 2. Negative values count as
        // large through the unsigned cast.
        if (static_cast<unsigned>(param) < 0x10000) {
            if (CDvApp* app = PDGetDvApp()) {
                if (CDvViewBase* current = app->GetPageView(); current && current->m_hWnd) {
                    SetFocus(current->m_hWnd);
                }
            }
        }
        if (auto* document = dynamic_cast<CPDDocument*>(m_document)) {
            document->GoToPageRelative(code, LOWORD(param));
        }
        return true;
    }
    if (code == 10503) {
        return true;
    }
    return CDvWbView::OnEvent(code, param);
}

LRESULT CDvWbFullScrnView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
    switch (message) {
    case WM_DESTROY:
        // The window still exists during WM_DESTROY, so the tool is stopped before its handle
        // goes.
        if (CDvApp* app = PDGetDvApp()) {
            app->GetToolSet().DeactivateCurrentTool();
        }
        *handled = false;
        return 0;
    case WM_SIZE:
    case WM_ERASEBKGND:
    case kDvMessageReleaseImporter:
        *handled = false;
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS;
    default:
        return CDvWbView::OnMessage(message, wParam, lParam, handled);
    }
}
