// Moving between pages, the pages a show hides, and the zoom of the document's views.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "app_site.h"
#include "view_base.h"
#include "document.h"
#include "page.h"
#include "sharing_state.h"

namespace {

// The two steps undo each other, 0.8333 being 1/1.2: a zoom of 1.0 goes to 1.2 and back to 1.0, as
// long as neither step hits a zoom limit.
constexpr double kNavZoomStepIn = 1.2;
constexpr double kNavZoomStepOut = 0.8333333333333334;
constexpr int kNavLastPage = 0xFFFF;

LONG NavToPixels(double value) {
    // Truncated toward zero; a far-off page rectangle is held at the edge of the range.
    value = std::trunc(value);
    constexpr LONG kHigh = std::numeric_limits<LONG>::max();
    constexpr LONG kLow = std::numeric_limits<LONG>::min();
    // Both limits are tested while the value is still a double, because casting a double outside
    // the range of LONG is undefined.
    if (value >= static_cast<double>(kHigh)) {
        return kHigh;
    }
    if (value <= static_cast<double>(kLow)) {
        return kLow;
    }
    return static_cast<LONG>(value);
}

}  // namespace

// Turns a navigation code into a page number, or -1 for an unknown code. The argument has several
// roles: for a step forward, nonzero means hidden pages are not skipped; for kPDNavGoTo it is the
// page itself; and past the end it chooses where to land.
int CPDDocument::ResolveNavigation(int from, int code, int arg) {
    int page = 0;
    switch (code) {
    case kPDNavNext:
        page = arg != 0 ? from + 1 : NextShownPage(from);
        break;
    case kPDNavPrevious:
        page = PrevShownPage(from);
        break;
    case kPDNavFirst:
        page = FirstShownPage();
        break;
    case kPDNavLast:
        page = LastShownPage();
        break;
    case kPDNavGoTo:
        page = arg;
        break;
    default:
        return -1;
    }
    // PrevShownPage can answer -1 from page 0. Raising it to 0 keeps that case apart from the -1
    // of an unknown code.
    page = std::max(page, 0);
    int count = GetPageCount();
    if (page < count) {
        return page;
    }
    // With 5 pages, a step forward from page 4 stays on 4 when the argument is 0 and wraps to 0
    // when it is not. A go-to for page 9 has a nonzero argument, so it lands on 0 too. An empty
    // document with argument 0 yields -1.
    return arg != 0 ? 0 : count - 1;
}

// False means that no target could be resolved; a step that ends on the current page still counts
// as done.
bool CPDDocument::GoToPageRelative(int code, int arg) {
    int target = ResolveNavigation(m_currentPageNumber, code, arg);
    if (target < 0) {
        return false;
    }
    if (target != m_currentPageNumber) {
        SetCurrentPage(target);
    }
    return true;
}

// The low 16 bits are a page number, or the argument of a step forward when any higher bit is set.
// So 3 goes to page 3, 0x10000 goes to the next shown page and 0x10001 goes to the next page,
// hidden or not, wrapping at the end.
void CPDDocument::GoToPageEx(unsigned target) {
    int page = static_cast<int>(target & 0xFFFF);
    if ((target >> 16) != 0) {
        page = ResolveNavigation(m_currentPageNumber, kPDNavNext, page);
        if (page < 0) {
            return;
        }
    }
    if (page == m_currentPageNumber) {
        return;
    }
    if (IsPresenter()) {
        NotifyViews(nullptr, kPDEventGoToPage, page);
    }
    // The fields are written directly instead of through SetCurrentPage and ShowPage, so this path
    // syncs no zoom, applies no page entries and reports nothing to the host.
    m_currentPageNumber = page;
    if (m_follow) {
        m_displayPage = page;
    }
}

// The event goes out while m_currentPageNumber still holds the old page; the new number travels as
// the event's argument.
void CPDDocument::SetCurrentPage(int page) {
    NotifyViews(nullptr, kPDEventCurrentPage, page);
    // Must be set before the shown page is updated: UpdateShownFromCurrent compares against it,
    // and ShowPage calls back into SetCurrentPage if the two numbers still differ.
    m_currentPageNumber = page;
    UpdateShownFromCurrent();
    SyncPageZoom(page);
}

// While m_follow is set, the current and the shown page move together: this carries the current
// page to the shown one, and ApplyShownPage carries it the other way. The old shown page is saved
// first because ShowPage overwrites it.
void CPDDocument::UpdateShownFromCurrent() {
    if (m_follow && m_displayPage != m_currentPageNumber) {
        m_lastDisplayedPage = m_displayPage;
        ShowPage(m_currentPageNumber, true);
    }
}

void CPDDocument::ShowPage(int page, bool applyEntries) {
    NotifyViews(nullptr, kPDEventShownPage, page);
    // Stored before ApplyShownPage so that the mutual calls end. Following, with current page 2,
    // ShowPage(4) sets the shown page to 4, SetCurrentPage(4) sets the current one, and
    // UpdateShownFromCurrent then finds them equal and stops.
    m_displayPage = page;
    // The page list beside the page selects the page shown, whoever turned it.
    if (CDvViewBase* sorter = GetSortView(); sorter && sorter->m_document == this && sorter->m_hWnd &&
                                             IsWindowVisible(sorter->m_hWnd)) {
        sorter->OnEvent(kDvEventSorterPage, page);
    }
    SyncPageZoom2(page);
    ApplyShownPage();
    // Only a page with something to apply is loaded for it.
    if (applyEntries && page >= 0 && HasUserEntry(page)) {
        ApplyPageEntries(static_cast<unsigned>(page));
    }
    if (IsPresenter()) {
        NotifyViews(nullptr, kPDEventPresenterPage, page);
    }
    if (m_app) {
        m_app->ReportShownPage(this);
    }
}

void CPDDocument::NextPage() {
    const int count = GetPageCount();
    if (m_displayPage < 0 || count <= 0) {
        return;
    }
    // Wraps from the last page to the first, 4 to 0 with 5 pages, and does not look at the hidden
    // flags.
    const int next = m_displayPage + 1 < count ? m_displayPage + 1 : 0;
    // Only the shown page is loaded; whether it animates decides how the next one starts.
    CPDPage* shown = m_currentPage && m_currentPage->GetPageNumber() == m_displayPage ? m_currentPage : nullptr;
    if (shown && shown->GetAnimSequence()) {
        ShowPageStep(nullptr, static_cast<unsigned>(next));
    } else {
        SetPendingPage(next, 0, 0);
    }
}

void CPDDocument::ApplyShownPage() {
    if (m_follow && m_displayPage != m_currentPageNumber) {
        SetCurrentPage(m_displayPage);
    }
}

// Outside a presentation only the page range counts. In one, hidden pages are skipped, and builds
// still to play on the page allow a step even where no other page can be reached.
bool CPDDocument::CanStep(bool forward) {
    int reference = m_displayPage;
    int count = GetPageCount();
    if (!IsPresentation()) {
        return forward ? reference < count - 1 : reference > 0;
    }
    if (!m_currentPage) {
        return false;
    }
    if (forward) {
        int next = NextShownPage(reference);
        // NextShownPage answers the page itself when no later one is shown, so only a strictly
        // larger number is a real step.
        if (next > reference && next < count) {
            return true;
        }
    } else {
        int previous = PrevShownPage(reference);
        if (previous < reference && previous >= 0) {
            return true;
        }
    }
    return m_currentPage->HasBuildsToPlay(forward);
}

int CPDDocument::NextShownPage(int page) const {
    int count = GetPageCount();
    // The flags are used only in a presentation and only when there is exactly one per page.
    // Otherwise the answer is plain page + 1, which may equal the page count; callers have to
    // check it.
    if (!IsPresentation() || static_cast<int>(m_shownFlags.size()) != count || page < 0 || page >= count) {
        return page + 1;
    }
    if (page == count - 1) {
        return page;
    }
    // A neighbour with the same flag is taken as it is, so stepping from a hidden page walks
    // through the hidden run. With flags 1, 0, 0, 1, page 0 leads to 3, page 1 to 2 and page 2 to
    // 3.
    if (m_shownFlags[page] == m_shownFlags[page + 1]) {
        return page + 1;
    }
    for (int i = page + 1; i < count; ++i) {
        if (m_shownFlags[i] == 1) {
            return i;
        }
    }
    return page;
}

int CPDDocument::PrevShownPage(int page) const {
    // Here the page is checked against the flags and not against the page count. The plain answer
    // for page 0 is -1, which ResolveNavigation raises to 0 and CanStep rejects.
    if (!IsPresentation() || page < 0 || page >= static_cast<int>(m_shownFlags.size())) {
        return page - 1;
    }
    if (page == 0) {
        return 0;
    }
    // Same rule as forward: with flags 1, 0, 0, 1, page 3 leads back to 0, but page 2 leads to 1.
    if (m_shownFlags[page] == m_shownFlags[page - 1]) {
        return page - 1;
    }
    for (int i = page - 1; i >= 0; --i) {
        if (m_shownFlags[i] == 1) {
            return i;
        }
    }
    return page;
}

int CPDDocument::FirstShownPage() const {
    if (!IsPresentation()) {
        return 0;
    }
    for (size_t i = 0; i < m_shownFlags.size(); ++i) {
        if (m_shownFlags[i] == 1) {
            return static_cast<int>(i);
        }
    }
    // With every page hidden, the first page is still the answer, so a show has somewhere to
    // start.
    return 0;
}

int CPDDocument::LastShownPage() const {
    int count = GetPageCount();
    if (!IsPresentation() || static_cast<int>(m_shownFlags.size()) != count || m_shownFlags.empty()) {
        return count - 1;
    }
    // The index is unsigned, so it is tested before it is decremented: the loop body sees size - 1
    // down to 0 and never a wrapped value.
    for (size_t i = m_shownFlags.size(); i-- > 0;) {
        if (m_shownFlags[i] == 1) {
            return static_cast<int>(i);
        }
    }
    return count - 1;
}

void CPDDocument::ResetPageShownFlags() {
    // A negative page count is held at 0, since converting it to size_t would ask for an enormous
    // vector.
    m_shownFlags.assign(static_cast<size_t>(std::max(GetPageCount(), 0)), 1);
}

bool CPDDocument::SetPageShownFlag(int page, int value) {
    // Page numbers are 16-bit: a larger one would only grow the flags without end.
    if (page < 0 || page > kNavLastPage) {
        return false;
    }
    if (static_cast<size_t>(page) >= m_shownFlags.size()) {
        // Pages in the gap start as shown. With 3 flags, setting page 6 grows them to 7 and leaves
        // pages 3 to 5 at 1. Forward navigation ignores the flags again if their number no longer
        // matches the page count.
        m_shownFlags.resize(static_cast<size_t>(page) + 1, 1);
    }
    m_shownFlags[static_cast<size_t>(page)] = static_cast<DWORD>(value);
    return true;
}

// Replaces the whole set: all pages start as shown and only the listed ones get the value. Numbers
// outside the count are skipped, and a null list leaves the flags untouched while still reporting
// success.
bool CPDDocument::SetShownPages(WORD count, const WORD* pages, WORD n, int value) {
    if (!pages) {
        return true;
    }
    m_shownFlags.assign(count, 1);
    for (WORD i = 0; i < n; ++i) {
        if (pages[i] < count) {
            m_shownFlags[pages[i]] = static_cast<DWORD>(value);
        }
    }
    return true;
}

// Either branch leaves exactly count flags, all 0; the count passed in decides the size even when
// it differs from the document's page count.
void CPDDocument::HideAllPages(WORD count) {
    if (m_shownFlags.size() == count && static_cast<int>(count) == GetPageCount()) {
        std::fill(m_shownFlags.begin(), m_shownFlags.end(), 0);
    } else {
        m_shownFlags.assign(count, 0);
    }
}

void CPDDocument::ShowAllPages(WORD count) {
    if (m_shownFlags.size() == count && static_cast<int>(count) == GetPageCount()) {
        std::fill(m_shownFlags.begin(), m_shownFlags.end(), 1);
    } else {
        m_shownFlags.assign(count, 1);
    }
}

bool CPDDocument::AreShownFlagsComplete() const {
    return static_cast<int>(m_shownFlags.size()) == GetPageCount();
}

bool CPDDocument::HasHiddenPage() const {
    // Only 0 counts as hidden here, while the searches for a shown page accept only 1. A flag with
    // another value is neither.
    return std::find(m_shownFlags.begin(), m_shownFlags.end(), 0u) != m_shownFlags.end();
}

bool CPDDocument::BuildHiddenPageRecord(PDHiddenPageRecord* record) const {
    record->documentId = static_cast<DWORD>(const_cast<CPDDocument*>(this)->GetDocumentId());
    record->pageCount = static_cast<WORD>(GetPageCount());
    record->kind = 17;
    // Count and list are cleared before anything can end early, so a failed allocation leaves a
    // valid record that names no pages, and the result is still true.
    record->hiddenCount = 0;
    record->pages.reset();
    size_t hidden = static_cast<size_t>(std::count(m_shownFlags.begin(), m_shownFlags.end(), 0u));
    // Only pages with 16-bit numbers can be named.
    hidden = std::min<size_t>(hidden, kNavLastPage + 1);
    if (hidden == 0) {
        return true;
    }
    record->pages.reset(new (std::nothrow) WORD[hidden]);
    if (!record->pages) {
        return true;
    }
    size_t n = 0;
    // The test on n keeps the writes inside the array sized from the count above. Flags 1, 0, 1, 0
    // give the list 1, 3 and a count of 2.
    for (size_t i = 0; i < m_shownFlags.size() && i <= kNavLastPage && n < hidden; ++i) {
        if (m_shownFlags[i] == 0) {
            record->pages[n++] = static_cast<WORD>(i);
        }
    }
    record->hiddenCount = static_cast<WORD>(n);
    return true;
}

void CPDDocument::SetZoom(double zoom) {
    if (zoom < 0) {
        return;
    }
    // Only a request outside the limits drops the fit mode, and it is tested before clamping,
    // which would hide it. A zoom within the limits keeps the fit mode, and a negative one was
    // ignored above.
    if (zoom < kPDZoomMin || zoom > kPDZoomMax) {
        m_fitMode = 0;
    }
    m_zoom = std::clamp(zoom, kPDZoomMin, kPDZoomMax);
    // Whoever changed it (the host, a fit, the zoom buttons), the host hears of it.
    if (m_app) {
        m_app->ReportDocumentZoom();
    }
}

namespace {
// The record of a page without an entry: it outlives every call.
const CPDPageZoomState kNavDefaultZoomState;
constexpr int kNavEventFirstZoom = 10003;
constexpr int kNavEventSecondZoom = 10004;
}  // namespace

const CPDPageZoomState& CPDDocument::GetPageZoomState(int page) const {
    const CPDPageEntry* entry = FindPageEntry(page);
    return entry ? entry->m_zoomState : kNavDefaultZoomState;
}

int CPDDocument::GetViewModeSetting() const {
    const int mode = m_app ? m_app->GetViewModeValue() : 0;
    return mode == 1 || mode == 5 ? 1 : mode == 2 ? 2 : 0;
}

const CPDPageZoomState& CPDDocument::GetPageZoomState2(int page) const {
    const CPDPageEntry* entry = FindPageEntry(page);
    return entry ? entry->m_zoomState2 : kNavDefaultZoomState;
}

// A negative zoom is no factor but a view mode: -2 sets view mode 2 and leaves the stored zoom
// alone. Pages outside the document or without an entry are ignored.
void CPDDocument::SetPageZoom(int page, double zoom) {
    CPDPageEntry* entry = page >= 0 && page < GetPageCount() ? FindPageEntry(page) : nullptr;
    if (!entry) {
        return;
    }
    if (zoom >= 0) {
        // Compared as float because the entry stores a float: 1.2 as a double never equals its
        // stored value, and the change would be announced every time.
        if (static_cast<float>(zoom) == entry->m_zoomState.m_zoom) {
            return;
        }
        if (m_app) {
            m_app->SetViewMode(0);
        }
        entry->m_zoomState.m_zoom = static_cast<float>(zoom);
    } else if (m_app) {
        m_app->SetViewMode(static_cast<int>(-zoom));
    }
    NotifyViews(nullptr, kNavEventFirstZoom, page);
    SyncPageZoom2(page);
}

void CPDDocument::SetPageZoom2(int page, double zoom) {
    CPDPageEntry* entry = page >= 0 && page < GetPageCount() ? FindPageEntry(page) : nullptr;
    if (!entry || entry->m_zoomState2.m_zoom == static_cast<float>(zoom)) {
        return;
    }
    // Stored before the sync so that the two setters stop calling each other. Following, with both
    // zooms at 1.0, a new 1.2 is stored here, SyncPageZoom passes it to SetPageZoom, and
    // SyncPageZoom2 then finds both equal.
    entry->m_zoomState2.m_zoom = static_cast<float>(zoom);
    NotifyViews(nullptr, kNavEventSecondZoom, page);
    SyncPageZoom(page);
}

// Copies the second zoom into the first, and SyncPageZoom2 copies the first into the second.
// Without m_follow the two zooms stay independent.
void CPDDocument::SyncPageZoom(int page) {
    const CPDPageEntry* entry = FindPageEntry(page);
    if (m_follow && entry && entry->m_zoomState.m_zoom != entry->m_zoomState2.m_zoom) {
        SetPageZoom(page, entry->m_zoomState2.m_zoom);
    }
}

void CPDDocument::SyncPageZoom2(int page) {
    const CPDPageEntry* entry = FindPageEntry(page);
    if (m_follow && entry && entry->m_zoomState2.m_zoom != entry->m_zoomState.m_zoom) {
        SetPageZoom2(page, entry->m_zoomState.m_zoom);
    }
}

// The result tells whether the code was a zoom step, not whether the zoom changed: at a limit, or
// for a page without an entry, it is still 1.
int CPDDocument::ZoomPageEntry(int page, int code) {
    const double current = GetPageZoomState2(page).m_zoom;
    double zoom = 0;
    if (code == kPDZoomInCode) {
        zoom = current * kNavZoomStepIn;
    } else if (code == kPDZoomOutCode) {
        zoom = current * kNavZoomStepOut;
    } else {
        return 0;
    }
    // A zoom of 0 is left out of the clamp, so it stays 0 instead of jumping to the smallest zoom.
    if (zoom > 0) {
        zoom = std::clamp(zoom, kPDZoomMin, kPDZoomMax);
    }
    if (static_cast<float>(zoom) != static_cast<float>(current)) {
        SetPageZoom2(page, zoom);
    }
    return 1;
}

void CPDDocument::UpdateFitModeFromFirstPage(bool report) {
    const int id = GetDocumentId();
    if (id == kPDQuickStartDocId || id == kPDWhiteboardDocId ||
        (m_sharingState && m_sharingState->IsRecordingChannelOn())) {
        return;
    }
    const CPDPageEntry* entry = FindPageEntry(0);
    if (!entry) {
        return;
    }
    const int width = entry->m_right - entry->m_left;
    const int height = entry->m_bottom - entry->m_top;
    // A page 10000 wide and 7500 high is fitted to the width; a square or upright one is fitted as
    // a whole page.
    const int mode = height < width ? kDvFitWidth : kDvFitPage;
    const bool changed = mode != m_fitMode;
    // The mode is kept even when this document is not the active one; only the active document
    // passes it on to the application.
    m_fitMode = mode;
    if (!m_app || m_app->GetActiveDocument() != this) {
        return;
    }
    m_app->SetActiveFitMode(mode);
    if (changed && report) {
        m_app->ReportDocumentZoom();
        m_app->OnAppEvent(kDvEventFitChanged, id);
    }
}

int CPDDocument::ZoomIn() {
    SetZoom(m_zoom * kNavZoomStepIn);
    return RequestRedraw();
}

int CPDDocument::ZoomOut() {
    SetZoom(m_zoom * kNavZoomStepOut);
    return RequestRedraw();
}

void CPDDocument::SetZoomAnchor(int, int x, int y, double zoom) {
    m_anchorX = x;
    m_anchorY = y;
    // The anchor is already stored, so a negative zoom, which SetZoom ignores, moves the anchor
    // alone.
    SetZoom(zoom);
    RequestRedraw();
}

int CPDDocument::RequestRedraw() {
    // Of the two slide views only the one on screen repaints: the full-screen view while it
    // shows (a presentation mode alone leaves the page in the page view).
    CDvViewBase* active = GetActiveView();
    const bool fullScreen = active && active->m_viewKind == kDvFullScreenViewKind;
    CDvViewBase* hidden = FindView(fullScreen ? kDvPageViewKind : kDvFullScreenViewKind);
    NotifyViews(hidden, kPDEventRedraw, 0);
    return 1;
}

// The device context is needed only for the resolution. If there is none, the rectangle stays in
// page units, and the caller is not told.
void CPDDocument::PageToScreenRect(RECT* rect) {
    HWND window = GetViewWindow();
    HDC dc = GetDC(window);
    if (!dc) {
        return;
    }
    int pixelsX = GetDeviceCaps(dc, LOGPIXELSX);
    int pixelsY = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(window, dc);
    PageToScreenRectAt(rect, pixelsX, pixelsY);
}

void CPDDocument::PageToScreenRectAt(RECT* rect, int pixelsX, int pixelsY) const {
    // Page units are 1440 to the inch. At 90 pixels per inch and zoom 1.0 the scale is 0.0625, so
    // a left edge of 1616 with the anchor at 16 lands on pixel 100.
    double scaleX = static_cast<double>(pixelsX) * m_zoom / 1440.0;
    double scaleY = static_cast<double>(pixelsY) * m_zoom / 1440.0;
    rect->left = NavToPixels((static_cast<double>(rect->left) - m_anchorX) * scaleX);
    rect->right = NavToPixels((static_cast<double>(rect->right) - m_anchorX) * scaleX);
    // Page heights grow upward and screen rows grow downward, hence the sign change: at the same
    // scale, a top of -800 with the anchor at 0 becomes row 50.
    rect->top = NavToPixels(-(static_cast<double>(rect->top) + m_anchorY) * scaleY);
    rect->bottom = NavToPixels(-(static_cast<double>(rect->bottom) + m_anchorY) * scaleY);
}
