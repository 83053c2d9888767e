// The document: construction, its page list, the page-data file and the working page.
#include "document.h"
#include "page_node.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "app_site.h"
#include "color_set.h"
#include "privileges.h"
#include "rotation.h"
#include "view_base.h"
#include "wait_cursor.h"
#include "../fonts/font_renderer.h"
#include "../fonts/font_sets.h"
#include "../anim/anim_objects.h"
#include "../objects/value_set.h"
#include "../objects/annotation_objects.h"
#include "../fonts/font_objects.h"
#include "../objects/link_popup.h"
#include "../objects/object_classes.h"
#include "../objects/text_object.h"
#include "archive.h"
#include "archive_patch.h"
#include "file_header.h"
#include "object_table.h"
#include "message_box.h"
#include "module_globals.h"
#include "offset_chain.h"
#include "page.h"
#include "page_data_store.h"
#include "page_header.h"
#include "page_object_store.h"
#include "page_print.h"
#include "stored_chain.h"

namespace {
constexpr char kResourcePrefix[] = "~s";
constexpr char kPageDataPrefix[] = "~p";
constexpr char kVerticalTab = 11;
// Sent to the document's views by OnEvent when the document is reset.
constexpr int kEventViewsReset = 10013;
// Events the document accepts without action.
constexpr int kEventAcceptedA = 10129;
constexpr int kEventAcceptedB = 10313;
constexpr int kEventAcceptedC = 10324;

bool FileExists(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
}  // namespace

// The entry owns the header received for its page, so clearing the entry list frees these headers
// as well.
CPDPageEntry::~CPDPageEntry() {
    delete m_receivedHeader;
}

void PDRegisterDocumentClasses() {
    // Once: a maker named later (a test's, say) is not overwritten by the next document.
    static const bool registered = [] {
        PDRegisterFontClasses();
        PDRegisterObjectClasses();
        PDRegisterAnimClasses();
        // Static, so that the address handed to PDSetAnnotationHost stays good for the rest of the
        // process.
        static const PDAnnotationHost host = [] {
            PDAnnotationHost h;
            h.isPrinting = PDIsPrintingAnnotations;
            h.pageRotation = PDGetDocRotation;
            h.colorSetIndex = [](COLORREF colour) { return CDvColorSet().IndexOf(colour); };
            h.rotateBitmap = [](HBITMAP bitmap, int degrees) { return PDRotateBitmap(bitmap, degrees, nullptr); };
            return h;
        }();
        PDSetAnnotationHost(&host);
        return true;
    }();
    (void)registered;
}

CPDDocument::CPDDocument(IPDDocumentApp* app) : m_app(app), m_fileHeader(new CPDFileHeader()) {
    // A document reads records of every class below it.
    PDRegisterDocumentClasses();
    // Only names are reserved here; the files come into being with their first write. Both belong
    // to this document, and DeleteWorkingFiles removes them unless ReleaseWorkingFiles gave them
    // away.
    MakeWorkingFileName(kResourcePrefix, m_resourcePath);
    MakeWorkingFileName(kPageDataPrefix, m_pageDataPath);
}

CPDDocument::~CPDDocument() {
    // A print dialog still up would print a document that is gone.
    PDEndActiveDialog();
    // Never terminated: the job sees the abort flag at its next page and ends its document.
    m_printThread.reset();
    // The shared renderer pointers are cleared while the renderer still exists. Left to the
    // members' own destruction, they would point at a renderer already gone.
    ReleaseTextRenderer();
    ResetAll();
    if (m_ownsDocumentNode) {
        // The member is cleared before the delete, so that a call back into the document from the
        // node's destructor finds no node instead of a dying one.
        IPDDocumentNode* node = m_documentNode;
        m_documentNode = nullptr;
        m_ownsDocumentNode = false;
        delete node;
    }
}

namespace {

// The renderer a document made the active one; a renderer bound by anyone else stays.
CPDFontRenderer* g_documentRenderer = nullptr;

}  // namespace

// Makes this document's renderer the active one, but only when none is active or the active one
// was bound by a document. Two documents therefore replace each other's renderer as their pages
// are shown, while a renderer set elsewhere is left in place.
void CPDDocument::BindTextRenderer() {
    CPDFontRenderer* active = PDGetActiveFontRenderer();
    if (active && active != g_documentRenderer) {
        return;
    }
    if (CPDFontRenderer* renderer = GetFontRenderer()) {
        PDSetActiveFontRenderer(renderer);
        g_documentRenderer = renderer;
    }
}

// Acts only while this document's renderer is the one last bound by a document. If another
// document has bound its own since, both pointers are left as they are.
void CPDDocument::ReleaseTextRenderer() {
    if (m_fontRenderer && g_documentRenderer == m_fontRenderer.get()) {
        if (PDGetActiveFontRenderer() == g_documentRenderer) {
            PDSetActiveFontRenderer(nullptr);
        }
        g_documentRenderer = nullptr;
    }
}

void CPDDocument::MakeWorkingFileName(const char* prefix, std::string& out) {
    char stem[16];
    // The stem is the prefix with the document id in at least two digits: id 5 with "~p" gives
    // "~p05". GetTempFileNameA uses no more than three characters of it, so uniqueness rests on
    // the number the system adds, not on the id.
    std::snprintf(stem, sizeof stem, "%s%02ld", prefix, static_cast<long>(GetDocumentId()));
    char folder[MAX_PATH] = {};
    char name[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    // A unique number of 0 lets the system choose one and create the empty file, which is why the
    // file is deleted below. On failure the path is left empty, and SaveWorkingPage and
    // IndexPageFile answer false for an empty page-data path.
    if (GetTempFileNameA(folder, stem, 0, name) == 0) {
        out.clear();
        return;
    }
    out = name;
    // The working files exist from their first write on; missing and empty mean the same.
    DeleteFileA(name);
}

// Both paths end empty even where no file existed. SaveWorkingPage then answers false until the
// document has a page-data path again, for instance through AdoptWorkingFiles.
void CPDDocument::DeleteWorkingFiles() {
    for (std::string* path : {&m_pageDataPath, &m_resourcePath}) {
        if (FileExists(*path)) {
            DeleteFileA(path->c_str());
        }
        path->clear();
    }
}

void CPDDocument::DeleteLoadedPages() {
    // The current page may be the very object held as the working page. Dropping that alias first
    // keeps the loop below from deleting it twice.
    if (m_currentPage == m_workingPage) {
        m_currentPage = nullptr;
    }
    for (CPDPage** page : {&m_blankPage, &m_workingPage, &m_currentPage}) {
        if (*page) {
            (*page)->DeleteThumbnailFile();
        }
        delete *page;
        *page = nullptr;
    }
    // This pointer owns nothing; it named one of the pages just deleted.
    m_lastLoadedPage = nullptr;
}

void CPDDocument::ResetAll() {
    // The save thread is stopped first, before the files, header and pages it may work on are
    // taken away.
    StopSaveThread();
    DeleteWorkingFiles();
    // The page list's pictures of every page, while the header still counts the pages.
    DeleteThumbnailFiles();
    delete m_fileHeader;
    // From here on GetPageCount answers -1, so LoadPage refuses any page number until a new header
    // is set, and GetFormatVersion falls back to the latest version.
    m_fileHeader = nullptr;
    DeleteLoadedPages();
    m_fillTable.reset();
    m_currentTable.reset();
    RemoveAllLoadedTables();
    m_storedTables.clear();
    m_lastStoredTableOffset = -1;
    m_stores.clear();
    m_pageEntries.clear();
    m_titles.clear();
    m_hasTitles = 0;
    m_textFields.clear();
    m_shownFlags.clear();
    m_fontKeys.clear();
    RemoveTempFonts();
    // What the old pages left: steps, pending pages and objects, undo and redo, and the
    // recording tree's records of them.
    m_pendingTables.clear();
    ClearPendingPages();
    m_stepEntries.clear();
    m_hasRememberedEntry = false;
    m_redo.clear();
    m_undo.clear();
    ClearRemoteObjects();
    m_remoteObjectKeys.clear();
    m_treeRecords.clear();
    // With -1 here GetCurrentPage and GetDisplayPage answer the blank page, which is null after a
    // reset until ResetCurrentPage makes one.
    m_displayPage = -1;
    m_currentPageNumber = -1;
}

// Offers the event to the views showing this document, in list order, and stops at the first that
// answers true. Only when none takes it does the document's own OnEvent decide. A local document
// passes over the remote view, as NotifyViews does.
bool CPDDocument::RouteEvent(int code, int param) {
    if (m_app) {
        // A copy: a view may change the list while it handles the event.
        std::vector<CDvViewBase*> views = m_app->GetViewList();
        for (CDvViewBase* view : views) {
            if (view->m_document == this && !(m_local && view->m_viewKind == kDvRemoteViewKind) &&
                view->OnEvent(code, param)) {
                return true;
            }
        }
    }
    return OnEvent(code, param);
}

bool CPDDocument::OnEvent(int code, int param) {
    if (code == kEventAcceptedA || code == kEventAcceptedB || code == kEventAcceptedC) {
        return true;
    }
    switch (code) {
    case kPDEventUndo:
        Undo();
        return true;
    case kPDEventRedo:
        Redo();
        return true;
    case kPDEventClearPointers:
        if (m_app) {
            m_app->SelectNoTool();
        }
        ClearLooseObjects();
        return true;
    case kPDEventZoomStateReport:
        NotifyViews(nullptr, code, param);
        return true;
    default:
        break;
    }
    if (code != kPDEventDocumentReset) {
        return false;
    }
    // A reset goes to page 0, not to -1, so the views notified below already find the first page
    // as the one to display.
    m_displayPage = 0;
    m_currentPageNumber = 0;
    // While the sharing view runs the session, the page view hears last: what it does for
    // the document (its tab, its page) comes after the document went to the others.
    CDvViewBase* pageView = m_stepSender ? FindView(kDvPageViewKind) : nullptr;
    // Without the sharing view pageView is null, nothing is skipped, and the page view hears in
    // its place in the list.
    NotifyViews(pageView, kEventViewsReset, param);
    // Checked again because a view notified before may have given the page view another document;
    // the reset would then not concern it.
    if (pageView && pageView->m_document == this) {
        pageView->OnDocumentEvent(kEventViewsReset, param);
    }
    // Cleared after the notifications, so the path can still be read while the views handle the
    // reset.
    m_path[0] = '\0';
    return true;
}

bool CPDDocument::IsPresenter() const { return PDGetPrivilegeMode() != 0; }

// The role is not kept in this object: IsPresenter reads it back through the privilege mode.
// Giving up the role changes that mode only and leaves the viewport and animation flags as they
// were.
void CPDDocument::SetPresenter(bool presenter) {
    PDSetPrivilegeMode(presenter ? 1 : 0);
    // The presenter's pages play their animations whatever an earlier presenter allowed.
    if (presenter) {
        m_viewport.presenterReset = 0;
        m_animationsOn = 1;
    }
}

// Answers true only when the rectangle really changed, so a caller can tell whether there is
// something new to pass on. Giving the same rectangle twice answers false the second time. Without
// a rectangle or a loaded page nothing is stored.
bool CPDDocument::SetViewportRect(const RECT* rect) {
    CPDPage* page = GetCurrentPage();
    if (!rect || !page || page->GetPageNumber() == kPDPageNotLoaded) {
        return false;
    }
    if (m_viewport.left == rect->left && m_viewport.top == rect->top && m_viewport.right == rect->right &&
        m_viewport.bottom == rect->bottom) {
        return false;
    }
    // The whole record is replaced, so its last two fields also start again, at 0 and 1, with each
    // new rectangle.
    m_viewport = PDViewportRecord{rect->left, rect->top, rect->right, rect->bottom, 0, 1};
    return true;
}

bool CPDDocument::HasPrivilege(bool asPresenter, DWORD bits) const { return PDHasPrivilege(asPresenter ? 1 : 0, bits); }

void CPDDocument::NotifyRoleChanged() { NotifyViews(nullptr, kPDEventRoleChanged, GetDocumentId()); }

void CPDDocument::SetRosterState(int state) {
    // The sharing layer reads it when it registers the participant.
    m_rosterState = state;
}

// Unlike RouteEvent, this cannot be stopped by a view's answer: each matching view hears the
// event. The view to leave out is recognised by its address alone, and null leaves none out.
void CPDDocument::NotifyViews(void* skip, int code, int param) {
    if (!m_app) {
        return;
    }
    // A copy: a view may change the list while it hears of the change.
    std::vector<CDvViewBase*> views = m_app->GetViewList();
    for (CDvViewBase* view : views) {
        if (view != skip && view->m_document == this && !(m_local && view->m_viewKind == kDvRemoteViewKind)) {
            view->OnDocumentEvent(code, param);
        }
    }
}

void CPDDocument::NotifyPageView(int code, int param) {
    CDvViewBase* view = FindView(kDvPageViewKind);
    if (view && view->m_document == this) {
        view->OnDocumentEvent(code, param);
    }
}

// Gives the first view of the kind in the application's list, whichever document it shows. Callers
// that act for this document must compare m_document themselves, as NotifyPageView does.
CDvViewBase* CPDDocument::FindView(int kind) const {
    if (!m_app) {
        return nullptr;
    }
    for (CDvViewBase* view : m_app->GetViewList()) {
        if (view->m_viewKind == kind) {
            return view;
        }
    }
    return nullptr;
}

// The local user is known through the remote view; without one the answer is 0.
DWORD CPDDocument::GetLocalUser() {
    const CDvViewBase* view = FindView(kDvRemoteViewKind);
    return view ? view->GetSelfNodeData() : 0;
}

bool CPDDocument::IsActiveDocument() const { return m_app && m_app->GetActiveDocument() == this; }

bool CPDDocument::IsRecordingHeadersOnly() const {
    return m_app && m_app->IsRecordingHeadersOnly();
}

// Tells the session node of the current page that its page is shown. Nothing happens for a page
// not loaded, for the whiteboard's blank page, for an open without a frame, or while the session
// is entered again.
void CPDDocument::ActivateCurrentPageNode() {
    if (!m_app || m_app->IsOpenedWithoutFrame() || !m_currentPage || m_app->IsReEnrolling()) {
        return;
    }
    const int page = m_currentPage->GetPageNumber();
    if (page == kPDPageNotLoaded || (GetDocumentId() == kPDWhiteboardDocId && page == kPDBlankPageNumber)) {
        return;
    }
    CPDPageEntry* entry = FindPageEntry(page);
    if (!entry) {
        return;
    }
    // Marked before the node is looked up: the page counts as requested even when its node has not
    // arrived. m_nodeFlag records whether it had, and LoadPage and ReportLoadedPage read that
    // later.
    entry->m_requested = 1;
    IPDPageNode* node = m_documentNode ? m_documentNode->FindPageNode(page) : nullptr;
    entry->m_nodeFlag = node ? 1 : 0;
    if (!node || !IsActiveDocument()) {
        return;
    }
    // A page not yet received stands as a 1 x 1 placeholder: the view shown keeps no scroll
    // bars for it.
    if (entry->m_right - entry->m_left == 1 && entry->m_bottom - entry->m_top == 1) {
        CDvViewBase* view = FindView(kDvFullScreenViewKind);
        if (!view || !view->m_hWnd || !IsWindowVisible(view->m_hWnd)) {
            view = FindView(kDvPageViewKind);
        }
        for (int bar : {kDvHorizontalBar, kDvVerticalBar}) {
            if (view && view->IsScrollBarShown(bar)) {
                view->ShowScrollBar(bar, false);
            }
        }
    }
    // This is the last step because the node's answer may load another page and replace
    // m_currentPage. Nothing taken from the page above should be used after this call.
    node->OnActive();
}

bool CPDDocument::HandOverComponentTable(CPDObjectTable* table) {
    IPDPageNode* node = m_documentNode ? m_documentNode->FindPageNode(GetCurrentPageNumber()) : nullptr;
    if (!node || !table) {
        return false;
    }
    node->OnSetObjectTable(table);
    // The components went with an earlier copy of the page (a stored working page): the
    // page's own records make them again.
    return table->GetObjectCount() > 0;
}

void CPDDocument::DeactivatePageNode(CPDPage* page) {
    if (!m_app || m_app->IsOpenedWithoutFrame() || !page || page->GetPageNumber() == kPDBlankPageNumber) {
        return;
    }
    if (IPDPageNode* node = m_documentNode ? m_documentNode->FindPageNode(page->GetPageNumber()) : nullptr) {
        // The user-interface library hears first that the page's components go.
        PDUiLibraryHook();
        node->OnInactive();
    }
}

// Turns a node's download sizes into quarters from 0 to 4 and tells the application when the
// quarter changes. With 300 of 1000 bytes, 300 * 4 / 1000 is 1.2, kept as 1 and told as 25
// percent. At 450 bytes it is still 1, so nothing is sent.
void CPDDocument::UpdatePageProgress(IPDPageNode* node) {
    constexpr WORD kComplete = 4;
    if (!node) {
        return;
    }
    double downloaded = 0;
    double total = 0;
    node->OnDownloadSize(downloaded, total);
    const int page = static_cast<int>(node->GetNodeID());
    CPDPageEntry* entry = FindPageEntry(page);
    if (!entry) {
        return;
    }
    // A total of zero or less counts as complete, since there is nothing to wait for.
    WORD progress = kComplete;
    // Sizes come from the session: a negative or overlarge share is kept within 0..4.
    if (total > 0) {
        const double quarters = downloaded * kComplete / total;
        progress = quarters >= kComplete ? kComplete : quarters > 0 ? static_cast<WORD>(quarters) : 0;
    }
    if (progress == entry->m_progress) {
        return;
    }
    entry->m_progress = progress;
    // The entry is kept up to date for any page, but the application hears only about the current
    // page of the active document.
    if (m_app && IsActiveDocument() && m_currentPageNumber == page) {
        const DWORD record[3] = {static_cast<DWORD>(GetDocumentId()), static_cast<DWORD>(page),
                                 static_cast<DWORD>(progress * 25)};
        m_app->NotifyPageChanged(record);
    }
}

CMbSSRProviderSink* CPDDocument::GetRecordingSink() const { return m_app ? m_app->GetRecordingSink() : nullptr; }

void CPDDocument::TellApp(int code, int param) {
    if (m_app) {
        m_app->OnAppEvent(code, param);
    }
}

CDvViewBase* CPDDocument::GetActiveView() const {
    // The slide show's view while it shows, not while documents merely present: a document
    // opened in presentation mode is still shown by the page view.
    if (CDvViewBase* fullScreen = FindView(kDvFullScreenViewKind);
        fullScreen && fullScreen->m_hWnd && IsWindowVisible(fullScreen->m_hWnd)) {
        return fullScreen;
    }
    return FindView(kDvPageViewKind);
}

CDvViewBase* CPDDocument::GetSortView() const { return FindView(kDvSortViewKind); }

CDvViewBase* CPDDocument::GetPageView() const { return FindView(kDvPageViewKind); }

// Null without a page view, and also when the page view does not implement the text interface.
IDvPageViewText* CPDDocument::GetPageViewText() const { return dynamic_cast<IDvPageViewText*>(GetPageView()); }

CDvViewBase* CPDDocument::GetFullScreenView() const { return FindView(kDvFullScreenViewKind); }

CDvViewBase* CPDDocument::GetRemoteView() const { return FindView(kDvRemoteViewKind); }

CDvViewBase* CPDDocument::GetNotesView() const { return FindView(kDvNotesViewKind); }

// The application's own notes view is the second of its kind in the list; GetNotesView gives the
// first. With fewer than two the answer is null.
CDvViewBase* CPDDocument::GetAppNotesView() const {
    if (!m_app) {
        return nullptr;
    }
    int seen = 0;
    for (CDvViewBase* view : m_app->GetViewList()) {
        if (view->m_viewKind == kDvNotesViewKind && ++seen == 2) {
            return view;
        }
    }
    return nullptr;
}

// Prefers the full-screen window as soon as it exists, even hidden, whereas GetActiveView wants it
// visible. The two can therefore name different views.
HWND CPDDocument::GetViewWindow() const {
    CDvViewBase* fullScreen = GetFullScreenView();
    if (fullScreen && fullScreen->m_hWnd && IsWindow(fullScreen->m_hWnd)) {
        return fullScreen->m_hWnd;
    }
    CDvViewBase* page = GetPageView();
    return page ? page->m_hWnd : nullptr;
}

bool CPDDocument::RefreshNode() {
    if (!m_documentNode) {
        return false;
    }
    CDvViewBase* view = GetActiveView();
    return m_documentNode->Reparent(view ? view->m_hWnd : nullptr);
}

BYTE CPDDocument::GetFormatVersion() {
    return m_fileHeader ? m_fileHeader->m_version : kPDLatestFormatVersion;
}

BYTE CPDDocument::GetLevel() {
    return m_fileHeader ? static_cast<BYTE>(m_fileHeader->m_level) : 0;
}

// Answers -1 also when a page object is there but its data is not, so a number of 0 or more means
// a page with content or the blank page's own number.
int CPDDocument::GetCurrentPageNumber() {
    CPDPage* page = GetCurrentPage();
    if (!page || page->GetPageNumber() == kPDPageNotLoaded) {
        return -1;
    }
    return page->GetPageNumber();
}

int CPDDocument::GetPageCount() const {
    return m_fileHeader ? static_cast<int>(m_fileHeader->m_pageCount) : -1;
}

void CPDDocument::SetPageCount(int count) {
    if (m_fileHeader) {
        m_fileHeader->m_pageCount = static_cast<DWORD>(count);
    }
}

// The index is a place in the list, not a page number. Use FindPageEntry for a page number, since
// entries stand in the order they were added.
CPDPageEntry* CPDDocument::GetPageEntry(int index) const {
    return index >= 0 && static_cast<size_t>(index) < m_pageEntries.size() ? m_pageEntries[index].get() : nullptr;
}

// Takes ownership of the entry. Its number and rectangle must be filled in before the call,
// because page 0 sets the fit mode at once.
bool CPDDocument::AddPageEntry(CPDPageEntry* entry) {
    if (!entry) {
        return false;
    }
    m_pageEntries.emplace_back(entry);
    if (entry->m_pageNumber == 0) {
        UpdateFitModeFromFirstPage(false);
    }
    return true;
}

CPDPageEntry* CPDDocument::FindPageEntry(int page) const {
    for (const auto& entry : m_pageEntries) {
        if (entry->m_pageNumber == page) {
            return entry.get();
        }
    }
    return nullptr;
}

// Answers -1 for a page without an entry. LoadPage takes a negative offset to mean that the page's
// data is not in the file and asks for it.
int CPDDocument::GetPageOffset(int page) const {
    CPDPageEntry* entry = FindPageEntry(page);
    return entry ? entry->m_offset : -1;
}

void CPDDocument::SetPageOffset(int page, int offset) {
    if (CPDPageEntry* entry = FindPageEntry(page)) {
        entry->m_offset = offset;
    }
}

void CPDDocument::RemoveAllPageEntries() {
    m_pageEntries.clear();
}

CPDPageObjectStore* CPDDocument::GetPageObjectStore(int index) const {
    return index >= 0 && static_cast<size_t>(index) < m_stores.size() ? m_stores[index].get() : nullptr;
}

// Takes ownership under the store lock. The same pointer is refused a second time, since two
// owners would delete it twice; another store for the same page number is not detected here.
bool CPDDocument::AddPageObjectStore(CPDPageObjectStore* store) {
    std::lock_guard<std::recursive_mutex> storeLock(m_pageStoreLock);
    if (!store) {
        return false;
    }
    for (const auto& held : m_stores) {
        if (held.get() == store) {
            return false;
        }
    }
    m_stores.emplace_back(store);
    return true;
}

CPDPageObjectStore* CPDDocument::FindPageObjectStore(int page) const {
    for (const auto& store : m_stores) {
        if (store->GetPageNumber() == page) {
            return store.get();
        }
    }
    return nullptr;
}

void CPDDocument::RemoveAllPageObjectStores() {
    std::lock_guard<std::recursive_mutex> storeLock(m_pageStoreLock);
    m_stores.clear();
}

CPDPageObjectStore* CPDDocument::GetCurrentPageObjectStore() const {
    return m_currentPage ? FindPageObjectStore(m_currentPage->GetPageNumber()) : nullptr;
}

bool CPDDocument::QueryPageStore(BYTE kind) {
    CPDPageObjectStore* store = GetCurrentPageObjectStore();
    return store && store->HasObjectsOf(1, kind, GetLocalUser());
}

// Keeps a copy of the title and turns its first vertical tab into a dash: "Intro", a vertical tab
// and "Part" become "Intro-Part". A second title for a page is added behind the first, and
// FindPageTitle goes on finding the first; IndexPageHeader replaces the text instead.
bool CPDDocument::AddPageTitle(int page, const char* title) {
    if (!title) {
        return false;
    }
    std::string text = title;
    size_t tab = text.find(kVerticalTab);
    if (tab != std::string::npos) {
        text[tab] = '-';
    }
    m_titles.push_back({page, std::move(text)});
    return true;
}

// The pointer leads into the title list and is good only until that list or the title changes.
const char* CPDDocument::FindPageTitle(int page) const {
    if (page < 0) {
        return nullptr;
    }
    for (const PageTitle& title : m_titles) {
        if (title.page == page) {
            return title.text.c_str();
        }
    }
    return nullptr;
}

void CPDDocument::RemoveAllPageTitles() {
    m_titles.clear();
    m_hasTitles = 0;
}

void CPDDocument::ResetShownFlags() {
    m_shownFlags.clear();
}

// Flags are kept only as far as needed, and a page beyond the end counts as shown. Hiding page 5
// in an empty list makes six entries, 0 to 4 shown and 5 hidden; showing page 5 there changes
// nothing. The upper limit keeps the list to 65536 entries.
void CPDDocument::SetPageShown(int page, bool shown) {
    if (page < 0 || page > 0xFFFF) {
        return;
    }
    if (static_cast<size_t>(page) >= m_shownFlags.size()) {
        if (shown) {
            return;
        }
        m_shownFlags.resize(static_cast<size_t>(page) + 1, 1);
    }
    m_shownFlags[static_cast<size_t>(page)] = shown ? 1 : 0;
}

bool CPDDocument::IsPageShown(int page) const {
    return page < 0 || static_cast<size_t>(page) >= m_shownFlags.size() || m_shownFlags[static_cast<size_t>(page)] != 0;
}

// The blank page stands in while no page is displayed or no page object exists. This never loads
// anything, unlike GetDisplayPage.
CPDPage* CPDDocument::GetCurrentPage() const {
    return m_displayPage != -1 && m_currentPage ? m_currentPage : m_blankPage;
}

IPDObjectPage* CPDDocument::GetCurrentObjectPage() const { return GetCurrentPage(); }

IPDObjectPage* CPDDocument::GetWorkingObjectPage() const { return GetWorkingPage(); }

// Gives the page that m_displayPage names and loads it when another one is held. Calling it can
// therefore replace the current page and clear the undo and redo steps, as LoadPage does.
CPDPage* CPDDocument::GetDisplayPage() {
    int number = m_displayPage;
    if (number == -1) {
        return m_blankPage;
    }
    if (!m_currentPage || m_currentPage->GetPageNumber() != number) {
        LoadPage(number, false);
    }
    // The page's data has not arrived, so the object still bears the not-loaded number. It borrows
    // the rectangle of the page's entry, so that layout already works with the size known for it.
    if (m_currentPage && m_currentPage->GetPageNumber() != number) {
        if (CPDPageEntry* entry = FindPageEntry(number)) {
            CPDPageHeader* header = m_currentPage->GetHeader();
            header->m_left = entry->m_left;
            header->m_top = entry->m_top;
            header->m_right = entry->m_right;
            header->m_bottom = entry->m_bottom;
        }
    }
    return m_currentPage;
}

// Goes through GetDisplayPage and so may load a page. Without any page the default size is given.
void CPDDocument::GetPageSizeRect(RECT* out) {
    if (!out) {
        return;
    }
    CPDPage* page = GetDisplayPage();
    out->left = 0;
    out->top = 0;
    out->right = page ? page->GetWidth() : kPDDefaultPageWidth;
    out->bottom = page ? page->GetHeight() : kPDDefaultPageHeight;
}

bool CPDDocument::IsCurrentPagePlaceholder() const {
    CPDPageEntry* entry = FindPageEntry(m_displayPage);
    return entry && entry->m_right - entry->m_left == 1 && entry->m_bottom - entry->m_top == 1;
}

// Asking for a page other than the current one loads it as the shown page: m_displayPage moves and
// the undo steps go. The whiteboard has its blank page only, whatever number is asked.
CPDPage* CPDDocument::GetPage(unsigned page, int) {
    if (GetDocumentId() == kPDWhiteboardDocId) {
        return m_blankPage;
    }
    if (m_currentPage && m_currentPage->GetPageNumber() == page) {
        return m_currentPage;
    }
    return LoadPage(static_cast<int>(page), false);
}

// Makes the page the current one, reading it from the page-data file when its offset is known and
// otherwise asking the application for it. Then the returned page still bears the not-loaded
// number. With keepWorking the page is read without becoming the displayed one, and neither
// session nodes nor the application are told.
CPDPage* CPDDocument::LoadPage(int page, bool keepWorking) {
    if (page < 0 || page >= GetPageCount()) {
        return nullptr;
    }
    CPDWaitCursor waitCursor;
    // Fonts received for the document draw the page about to show; the steps to undo belong
    // to the page left.
    if (CPDDocFonts* fonts = GetEmbeddedFonts()) {
        std::lock_guard<std::recursive_mutex> hold(PDTextRendererLock());
        fonts->BuildPendingFonts();
    }
    ClearUndo();
    ClearRedo();
    CPDPage* target = m_currentPage;
    // A current page that never got its data is used again, so repeated requests for a missing
    // page do not build a new object each time.
    if (!target || target->GetPageNumber() != kPDPageNotLoaded) {
        target = new (std::nothrow) CPDPage(this);
        if (!target) {
            return nullptr;
        }
        target->SetPageNumber(kPDPageNotLoaded);
        CPDPage* old = m_currentPage;
        m_currentPage = target;
        m_lastLoadedPage = target;
        // The working page is still owned by m_workingPage; it only stops being the current page
        // and must not be deleted here.
        if (old != m_workingPage) {
            // The page's session node lets go first; a load asked for meanwhile (the node's
            // answer) finds the new page busy and takes it as it is.
            if (!keepWorking && old) {
                m_busyPage = target;
                DeactivatePageNode(old);
                m_busyPage = nullptr;
            }
            delete old;
        }
    }
    // Reached when a node's answer during DeactivatePageNode asks for a page. The outer call is
    // still about to fill this object, so it is handed back without reading.
    if (target == m_busyPage) {
        return target;
    }
    bool loaded = false;
    if (!IsPageFileEmpty()) {
        target->m_keepWorking = keepWorking ? 1 : 0;
        CPDFileReader file;
        if (!file.Open(m_pageDataPath.c_str())) {
            return nullptr;
        }
        int offset = GetPageOffset(page);
        if (offset >= 0) {
            file.Seek(kPDSeekBegin, offset);
            target->Read(file, kPDModeByDocument);
            ApplyTags(target);
            // Cleared after ApplyTags, because putting the values in may mark the page as changed,
            // and a page just read should not count as edited.
            target->m_changed = 0;
            loaded = true;
        } else if (!keepWorking && m_app) {
            m_app->RequestPageData(this, page);
        }
    } else if (!keepWorking && m_app) {
        m_app->RequestPageData(this, page);
    }
    if (!keepWorking) {
        // Set even when the data is missing, so the document remembers which page is wanted until
        // it arrives.
        m_displayPage = page;
        m_currentPageNumber = page;
        // The shown page's text draws with this document's fonts.
        BindTextRenderer();
        if (!IsPageFileEmpty()) {
            ActivateCurrentPageNode();
        }
        // A node's answer may have loaded another page meanwhile: a page both of whose
        // nodes are in the session is not handed out stale.
        if (target != m_currentPage) {
            const CPDPageEntry* asked = FindPageEntry(page);
            const CPDPageEntry* current = m_currentPage ? FindPageEntry(m_currentPage->GetPageNumber()) : nullptr;
            if (asked && current && asked->m_nodeFlag && current->m_nodeFlag) {
                return nullptr;
            }
        }
        ReportLoadedPage(target, page, loaded);
    }
    return target;
}

// Tells the application of the page now shown and has the views that depend on it drawn again. The
// whiteboard and opens without a frame are left out.
void CPDDocument::ReportLoadedPage(CPDPage* target, int page, bool loaded) {
    if (!m_app || GetDocumentId() == kPDWhiteboardDocId || m_app->IsOpenedWithoutFrame()) {
        return;
    }
    if (target->GetPageNumber() == page) {
        DWORD percent = 0;
        if (loaded) {
            if (CPDPageEntry* entry = FindPageEntry(page)) {
                // A page read from the file without a session node has nothing left to download
                // and is set to 4 quarters, told as 100 percent. With a node, the quarter kept by
                // UpdatePageProgress is used.
                if (!entry->m_nodeFlag || m_shareResourceTables) {
                    entry->m_progress = 4;
                }
                percent = static_cast<DWORD>(entry->m_progress) * 25;
            }
        }
        const DWORD record[3] = {static_cast<DWORD>(GetDocumentId()), static_cast<DWORD>(page), percent};
        m_app->NotifyPageChanged(record);
    }
    if (!loaded) {
        return;
    }
    // The notes follow the page; component objects draw themselves in the view shown.
    if (IsPresentation()) {
        for (CDvViewBase* view : m_app->GetViewList()) {
            if (view->m_viewKind == kDvNotesViewKind && view->m_hWnd) {
                InvalidateRect(view->m_hWnd, nullptr, TRUE);
            }
        }
    }
    if (m_fileHeader && (m_fileHeader->m_flags & kPDFileHasComponents)) {
        if (CDvViewBase* view = GetActiveView(); view && view->m_hWnd) {
            InvalidateRect(view->m_hWnd, nullptr, TRUE);
        }
    }
    if (page == 0 && IsActiveDocument()) {
        m_app->ReportOpenDocuments();
    }
}

// Reads only the header at the page's offset, without touching the current page or the undo steps.
// The caller owns the result. Null for a page without an offset, an empty file or a header that
// cannot be read.
CPDPageHeader* CPDDocument::ReadPageHeader(int page) {
    int offset = GetPageOffset(page);
    if (page >= GetPageCount() || offset < 0 || IsPageFileEmpty()) {
        return nullptr;
    }
    CPDFileReader file;
    if (!file.Open(m_pageDataPath.c_str())) {
        return nullptr;
    }
    auto* header = new (std::nothrow) CPDPageHeader();
    file.Seek(kPDSeekBegin, offset);
    if (header && !header->Read(file, this, kPDModeByDocument)) {
        delete header;
        return nullptr;
    }
    return header;
}

// Appends a page and makes it the working page. Numbers count from 0: with 3 pages the new one is
// number 3 and the count becomes 4. An entry and an object store are made for it; its file offset
// is known once SaveWorkingPage has written it.
CPDPage* CPDDocument::NewPage() {
    auto* page = new (std::nothrow) CPDPage(this);
    if (!page) {
        return nullptr;
    }
    int number = GetPageCount();
    page->SetPageNumber(number);
    if (const char* title = FindPageTitle(number)) {
        // "label: text": the text after the colon and the space, never past the end.
        if (const char* colon = std::strchr(title, ':')) {
            // For "Page 4: Budget" this points at the space after the colon, and the step below
            // moves on to "Budget". A title ending at the colon stays on its terminator.
            const char* text = colon + 1;
            if (*text) {
                ++text;
            }
            WCHAR wide[kPDTitleMax + 1] = {};
            int made = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, kPDTitleMax + 1);
            // The conversion answers 0 when the text does not fit. The buffer is then closed at
            // its last place, so SetTitle still gets a terminated string.
            wide[made > 0 && made <= kPDTitleMax ? made : kPDTitleMax] = 0;
            page->SetTitle(wide);
        }
    }
    SetPageCount(number + 1);
    if (auto* entry = new (std::nothrow) CPDPageEntry()) {
        entry->m_pageNumber = static_cast<WORD>(number);
        CPDPageHeader* header = page->GetHeader();
        entry->m_left = header->m_left;
        entry->m_top = header->m_top;
        entry->m_right = header->m_right;
        entry->m_bottom = header->m_bottom;
        AddPageEntry(entry);
    }
    AddPageObjectStore(new (std::nothrow) CPDPageObjectStore(this, number));
    // This first writes out the earlier working page, if it was changed, and only then puts the
    // new one in its place.
    SetWorkingPage(page);
    m_changed = 0;
    // Marked as changed so that SetWorkingPage and SaveWorkingPage write it; an unchanged working
    // page is dropped without being stored.
    page->m_changed = 1;
    return page;
}

// Takes ownership of the page. An earlier working page is saved when changed, and SaveWorkingPage
// then deletes it itself. Only one that was unchanged or could not be saved is deleted here, after
// m_currentPage has let go of it.
void CPDDocument::SetWorkingPage(CPDPage* page) {
    if (m_workingPage && m_workingPage != page) {
        if (!m_workingPage->m_changed || !SaveWorkingPage()) {
            if (m_currentPage == m_workingPage) {
                m_currentPage = nullptr;
            }
            delete m_workingPage;
        }
    }
    m_workingPage = page;
    m_lastLoadedPage = page;
}

// Gives the file position of the link to the next page in the last header of the chain, or -1 when
// no header was visited. A last header at 4000 with its slot at 12 gives 4012.
int CPDDocument::FindLastPageLink(CPDArchive& file) {
    int link = -1;
    PDWalkPageChain(file, GetFormatVersion(), 0, [&link](int at, const CPDPageHeader& header, int) {
        link = at + header.m_nextSlot;
        return true;
    });
    return link;
}

// Appends the working page to the page-data file, links it into the chain and deletes the object.
// True without writing when there is nothing changed to save. Afterwards the page can be had again
// through LoadPage.
bool CPDDocument::SaveWorkingPage() {
    FlushFillTable();
    if (!m_workingPage || !m_workingPage->m_changed) {
        return true;
    }
    if (m_pageDataPath.empty()) {
        return false;
    }
    // The link is looked up with a reader that is closed before the file is opened for writing. A
    // missing or empty file leaves -1, and the page becomes the first of the chain.
    int nextSlot = -1;
    CPDFileReader chain;
    if (chain.Open(m_pageDataPath.c_str()) && chain.GetLength() > 0) {
        nextSlot = FindLastPageLink(chain);
    }
    chain.Close();
    CPDFileArchive file;
    if (!file.Open(m_pageDataPath.c_str(), kPDOpenAlways, kPDAccessReadWrite)) {
        return false;
    }
    int end = file.Seek(kPDSeekEnd, 0);
    if (end > 0 && nextSlot >= 0) {
        // The former last page now points at the old end of the file, where the new page begins.
        // In a file of 5000 bytes the link becomes 5000, and the page is written from there.
        PDPatchAt(file, nextSlot, static_cast<DWORD>(end));
    }
    // The patch wrote in the middle of the file, so the position is put back to the end before the
    // page is written.
    file.Seek(kPDSeekBegin, end);
    m_workingPage->GetHeader()->m_nextHeaderOffset = kPDChainEnd;
    m_workingPage->Write(file, kPDModeByDocument);
    SetPageOffset(m_workingPage->GetPageNumber(), end);
    // Both pointers may name the page about to be deleted, so they are cleared first.
    if (m_lastLoadedPage == m_workingPage) {
        m_lastLoadedPage = nullptr;
    }
    if (m_currentPage == m_workingPage) {
        m_currentPage = nullptr;
    }
    delete m_workingPage;
    m_workingPage = nullptr;
    return true;
}

void CPDDocument::ResetCurrentPage() {
    delete m_blankPage;
    m_blankPage = new (std::nothrow) CPDPage(this);
    if (m_blankPage) {
        m_blankPage->SetPageNumber(kPDBlankPageNumber);
    }
}

// Takes ownership and deletes the former header. Passing the header already held keeps it, and
// null leaves the document without one.
void CPDDocument::ReplaceFileHeader(CPDFileHeader* header) {
    if (header != m_fileHeader) {
        delete m_fileHeader;
    }
    m_fileHeader = header;
}

void CPDDocument::SetFileTag(const char* tag) {
    if (!m_fileHeader || !tag) {
        return;
    }
    // SetTag is handed writable characters, so it works on a copy and not on the caller's constant
    // text.
    std::string copy = tag;
    m_fileHeader->SetTag(copy.data());
}

const char* CPDDocument::GetFileTag() const {
    return m_fileHeader ? m_fileHeader->m_tag : nullptr;
}

// The bits are added to m_level, whose low byte GetLevel gives back. This call cannot take bits
// away.
void CPDDocument::SetFileHeaderFlags(BYTE flags) {
    if (m_fileHeader) {
        m_fileHeader->m_level |= flags;
    }
}

// An offset of -1 marks a file without a resource section.
bool CPDDocument::HasObjectTables() const {
    return m_fileHeader && m_fileHeader->m_resourceSectionOffset != -1;
}

int CPDDocument::GetDataOffset() const {
    return m_fileHeader ? m_fileHeader->m_dataOffset : -1;
}

void CPDDocument::SetDataOffset(int offset) {
    if (m_fileHeader) {
        m_fileHeader->m_dataOffset = offset;
    }
}

int CPDDocument::GetTableChainOffset() const {
    return m_fileHeader ? m_fileHeader->m_tableChainOffset : -1;
}

void CPDDocument::SetTableChainOffset(int offset) {
    if (m_fileHeader) {
        m_fileHeader->m_tableChainOffset = offset;
    }
}

int CPDDocument::GetResourceSectionOffset() const {
    return m_fileHeader ? m_fileHeader->m_resourceSectionOffset : -1;
}

void CPDDocument::SetResourceSectionOffset(int offset) {
    if (m_fileHeader) {
        m_fileHeader->m_resourceSectionOffset = offset;
    }
}

void CPDDocument::BeginLoad() {
    m_loading = 1;
    NotifyViews(nullptr, kPDEventLoadBegin, GetDocumentId());
}

void CPDDocument::EndLoad() {
    m_loading = 0;
    if (CPDDocFonts* fonts = GetEmbeddedFonts()) {
        std::lock_guard<std::recursive_mutex> hold(PDTextRendererLock());
        fonts->BuildPendingFonts();
        // The packages go only after the pending fonts have been built, within the same hold of
        // the renderer lock.
        fonts->DeletePackages();
    }
    // The others learn which pages a presentation's show leaves out.
    if (IsPresentation() && AreShownFlagsComplete() && HasHiddenPage()) {
        PDHiddenPageRecord record;
        BuildHiddenPageRecord(&record);
        // The record lives on the stack and is reachable through the member only during the
        // notification. A view that needs it later must copy it.
        m_hiddenPageRecord = &record;
        NotifyViews(nullptr, kPDEventHiddenPages, GetDocumentId());
        m_hiddenPageRecord = nullptr;
    }
    if (PDIsRemotePrinting()) {
        NotifyViews(nullptr, kPDEventLoadEnd, GetPageCount());
    }
}

bool CPDDocument::PageFileExists() const {
    return FileExists(m_pageDataPath);
}

bool CPDDocument::IsPageFileEmpty() const {
    return PDFileLength(m_pageDataPath.c_str()) == 0;
}

bool CPDDocument::ResourceFileExists() const {
    return FileExists(m_resourcePath);
}

bool CPDDocument::IsResourceFileEmpty() const {
    return PDFileLength(m_resourcePath.c_str()) == 0;
}

void CPDDocument::AddUserEntry(const CPDTextFieldRef& field) {
    m_textFields.push_back(field);
}

const CPDTextFieldRef* CPDDocument::FindUserEntry(BYTE id) const {
    for (const CPDTextFieldRef& field : m_textFields) {
        if (field.m_fieldId == id) {
            return &field;
        }
    }
    return nullptr;
}

// The index counts the text fields in the order AddUserEntry added them, not pages. The pointer
// holds until the list changes.
const CPDTextFieldRef* CPDDocument::GetStoredPageAt(int index) const {
    return index >= 0 && static_cast<size_t>(index) < m_textFields.size() ? &m_textFields[index] : nullptr;
}

bool CPDDocument::SetPageText(BYTE id, const WCHAR* text, int length) {
    CPDPage* page = GetCurrentPage();
    return page && page->SetUserText(id, text, length, this);
}

namespace {
// The display page when it holds a loaded page.
CPDPage* LoadedPage(CPDPage* page) {
    return page && page->GetPageNumber() != kPDPageNotLoaded ? page : nullptr;
}
}  // namespace

void CPDDocument::ForwardToCurrentPage(CDvViewBase* target, int x, bool deferred) {
    // A page still waiting for its data has nothing to advance, so the request is dropped.
    if (CPDPage* page = LoadedPage(GetDisplayPage())) {
        page->BeginAutoAdvance(target, x, deferred);
    }
}

void CPDDocument::CurrentPageCommit() {
    if (CPDPage* page = GetDisplayPage()) {
        page->EndAutoAdvance();
    }
}

int CPDDocument::CurrentPageQuery(int x) {
    CPDPage* page = GetDisplayPage();
    return page ? page->GetBuildSummary(x) : 0;
}

// The argument is not used: the timer resumes on the displayed page, which may be loaded for this.
void CPDDocument::ForwardToPage(int) {
    if (CPDPage* page = GetDisplayPage()) {
        page->ResumeAnimationTimer();
    }
}

bool CPDDocument::SetPageControlProperty(int page, const char* id, int option, DWORD_PTR value) {
    // A negative number is refused before the cast, which would turn -1 into a huge page number.
    // GetPage may load the page and make it the displayed one.
    CPDPage* target = page >= 0 ? GetPage(static_cast<unsigned>(page), 0) : nullptr;
    return target && target->SetControlProperty(id, option, value);
}

bool CPDDocument::GetPageControlProperty(int page, const char* id, int option, DWORD_PTR* out) {
    CPDPage* target = page >= 0 ? GetPage(static_cast<unsigned>(page), 0) : nullptr;
    return target && out && target->GetControlProperty(id, option, out);
}

// Keeps the value under the field's name, replacing an earlier one, and puts it into the current
// page at once. Pages loaded later get it through ApplyTags.
void CPDDocument::SetTag(const char* fieldName, const char* value) {
    if (!fieldName || !value) {
        return;
    }
    {
        // A print job reads the values on its own thread.
        std::lock_guard<std::mutex> hold(m_tagsLock);
        auto kept =
            std::find_if(m_tags.begin(), m_tags.end(), [fieldName](const auto& tag) { return tag.first == fieldName; });
        if (kept != m_tags.end()) {
            kept->second = value;
        } else {
            m_tags.emplace_back(fieldName, value);
        }
    }
    // Done after the lock is given back, so a print job reading the values does not wait for the
    // page to change its texts.
    if (CPDPage* page = GetCurrentPage()) {
        page->ReplaceFieldTexts(fieldName, value, this);
    }
}

void CPDDocument::ApplyTags(CPDPage* page) {
    // A page read holds its fields as stored: the document's values go in again.
    std::vector<std::pair<std::string, std::string>> tags;
    {
        // The list is copied under the lock and applied outside it, for the same reason as in
        // SetTag.
        std::lock_guard<std::mutex> hold(m_tagsLock);
        tags = m_tags;
    }
    for (const auto& [name, value] : tags) {
        page->ReplaceFieldTexts(name.c_str(), value.c_str(), this);
    }
}

IPDQsEventPage* CPDDocument::GetControlEventPage() {
    // The page shown; a document being built has only its working page.
    if (m_displayPage != -1 && m_currentPage) {
        return m_currentPage;
    }
    return m_workingPage ? m_workingPage : GetCurrentPage();
}

CPDObject* CPDDocument::FindControlObject(DWORD key) {
    auto* page = static_cast<CPDPage*>(GetControlEventPage());
    // Without a current or working page the first page is loaded to search it, which also makes it
    // the displayed page.
    if (!page) {
        page = GetPage(0, 0);
    }
    return page ? page->GetObjectByKey(static_cast<int>(key)) : nullptr;
}

// Made on first use and owned by the document. Null when memory ran out, and the next call tries
// again.
CPDFontRenderer* CPDDocument::GetFontRenderer() {
    if (!m_fontRenderer) {
        m_fontRenderer.reset(new (std::nothrow) CPDFontRenderer());
    }
    return m_fontRenderer.get();
}

CPDFontRenderer* CPDDocument::GetTextRenderer() {
    CPDFontRenderer* renderer = GetFontRenderer();
    if (renderer) {
        // The header may have been replaced since (a file read, a document received).
        PDRendererDocument described;
        described.formatVersion = GetFormatVersion();
        described.kind = GetDocumentKind();
        if (const char* tag = GetFileTag()) {
            // The copy stops one short of the field's size, leaving room for a terminator, and
            // never reads beyond the tag's own size.
            std::memcpy(described.fileTag, tag, std::min(sizeof described.fileTag - 1, size_t{kPDFileHeaderTagSize}));
        }
        renderer->SetDocument(described);
    }
    return renderer;
}

CPDDocFonts* CPDDocument::GetEmbeddedFonts() {
    CPDDocFonts* fonts = PDGetDocFonts(this);
    CPDFontRenderer* renderer = GetFontRenderer();
    if (!fonts || !renderer) {
        return nullptr;
    }
    // Joined anew at each call, so the fonts work with this document's renderer whoever asked for
    // them before. Without fonts or a renderer the answer is null.
    fonts->SetRenderer(renderer);
    return fonts;
}

bool CPDDocument::FontRendererState() {
    CPDFontRenderer* renderer = GetFontRenderer();
    return renderer && renderer->EnsureEngine();
}

// Gives up what can be made again. The renderer object itself stays, so a pointer to it held as
// the active renderer remains good; only its engine is released, and FontRendererState asks for it
// again.
void CPDDocument::ReleaseCaches() {
    if (CPDPage* page = GetCurrentPage()) {
        page->ResetHover();
    }
    if (CPDPageStore* store = FindPageStore()) {
        store->Reset();
    }
    if (m_fontRenderer) {
        m_fontRenderer->ReleaseEngine();
    }
}

void CPDDocument::RequestCurrentPage() {
    // The page wanted, whether or not its data is here yet.
    const int page = m_currentPageNumber;
    // Only a shared document has someone to ask: a local one, or one outside sharing, sends no
    // request.
    if (m_app && m_sharingState && !m_local && page >= 0) {
        m_app->RequestPageData(this, page);
    }
}

// Takes over the two paths, and with them the files: DeleteWorkingFiles will delete them in time.
// Files under the former paths are not deleted here. With either path null nothing changes.
bool CPDDocument::AdoptWorkingFiles(const char* pageDataPath, const char* resourcePath) {
    if (!pageDataPath || !resourcePath) {
        return false;
    }
    m_pageDataPath = pageDataPath;
    m_resourcePath = resourcePath;
    return true;
}

// Hands the files to the caller, who must now delete them. The document's paths are left empty, so
// a later ResetAll no longer touches these files.
void CPDDocument::ReleaseWorkingFiles(std::string* pageDataPath, std::string* resourcePath) {
    *pageDataPath = std::move(m_pageDataPath);
    *resourcePath = std::move(m_resourcePath);
    // A moved-from string may hold anything, so both are emptied expressly.
    m_pageDataPath.clear();
    m_resourcePath.clear();
}

// Walks the page chain from the start of the file and brings the entries in line with it. A full
// pass also rebuilds the shown flags, takes over the titles and makes the object stores; otherwise
// only rectangles and offsets are renewed. False when the file cannot be opened.
bool CPDDocument::IndexPageFile(bool full, bool titlesByScript) {
    CPDFileReader file;
    if (m_pageDataPath.empty() || !file.Open(m_pageDataPath.c_str())) {
        return false;
    }
    if (full) {
        ResetShownFlags();
    }
    PDWalkPageChain(file, GetFormatVersion(), 0, [&](int at, const CPDPageHeader& header, int) {
        IndexPageHeader(header, at, full, titlesByScript);
        return true;
    });
    return true;
}

// Updates the entry of a known page in place or adds one for a new page, so indexing the same file
// again makes no duplicates.
void CPDDocument::IndexPageHeader(const CPDPageHeader& header, int offset, bool full, bool titlesByScript) {
    CPDPageEntry* entry = FindPageEntry(header.m_pageNumber);
    bool known = entry != nullptr;
    if (full) {
        // Every page read gets its flag, so that the flags cover the document.
        SetPageShownFlag(header.m_pageNumber, (header.m_flags & kPDPageHidden) == 0 ? 1 : 0);
        if (!header.GetTitle().empty()) {
            // Either the code page is chosen from the title's own characters or the system's ANSI
            // code page is used.
            UINT codePage = titlesByScript ? PDTitleCodePage(header.GetTitle()) : CP_ACP;
            std::string title = PDConvertTitle(header.GetTitle(), codePage);
            bool replaced = false;
            for (PageTitle& held : m_titles) {
                if (held.page == header.m_pageNumber) {
                    held.text = title;
                    replaced = true;
                    break;
                }
            }
            if (!replaced) {
                AddPageTitle(header.m_pageNumber, title.c_str());
            }
            m_hasTitles = 1;
        }
        // Only a page without an entry gets a store. AddPageObjectStore compares pointers and
        // would accept a second store for the same page.
        if (!known) {
            AddPageObjectStore(new (std::nothrow) CPDPageObjectStore(this, header.m_pageNumber));
        }
    }
    if (!known) {
        entry = new (std::nothrow) CPDPageEntry();
        if (!entry) {
            return;
        }
        entry->m_pageNumber = header.m_pageNumber;
    }
    entry->m_left = header.m_left;
    entry->m_top = header.m_top;
    entry->m_right = header.m_right;
    entry->m_bottom = header.m_bottom;
    entry->m_offset = offset;
    // Added with its rectangle: the first page's decides the fit.
    if (!known) {
        AddPageEntry(entry);
    }
}

// Up to the limit, the views hear of each page in turn and the fonts are collected at the end. For
// a larger document one progress message is posted instead, starting at page 0 with the full
// count.
void CPDDocument::NotifyPagesLoaded() {
    int count = GetPageEntryCount();
    if (count <= kPDPerPageNotifyLimit) {
        for (int i = 0; i < count; ++i) {
            NotifyViews(nullptr, kPDEventPageAdded, GetPageEntry(i)->m_pageNumber);
            // With many pages to announce, the page view is painted right after the first one.
            // UpdateWindow paints at once, without waiting for the message loop, so the first page
            // is seen while the others follow.
            if (i == 0 && count > kPDEarlyUpdateLimit) {
                CDvViewBase* view = FindView(kDvPageViewKind);
                if (view && view->m_hWnd && IsWindow(view->m_hWnd)) {
                    UpdateWindow(view->m_hWnd);
                }
            }
        }
        CollectDocumentFonts();
    } else if (m_app) {
        m_app->PostLoadProgress(0, count, GetDocumentId());
    }
}
