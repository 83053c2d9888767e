// One open document: its pages stored one after another in the page-data file with one
// entry per page, at most a few pages in memory, the per-page annotation stores, the
// resource tables shared by the pages, and the document file it is saved to and loaded from.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "../fonts/font_site.h"
#include "../objects/object_site.h"
#include "../objects/quick_start_site.h"
#include "doc_base.h"
#include "privileges.h"
#include "page_object_store.h"

class IPDDocumentApp;
class CDvViewBase;
class CMbSSRProviderSink;
class CPDArchive;
class CPDFontRenderer;
class CPDFileArchive;
class CPDFileHeader;
class CPDMemArchive;
class CPDObject;
class CPDObjectTable;
class CPDPage;
class CPDPageHeader;
class CPDPageObjectStore;
class CPDPrintThread;
class IPDPrintHost;
struct PDPrintJob;
class IPDSharingState;
class IPDDocumentNode;
class CPDDocFonts;
class IPDPageNode;
class IPDPagePublisher;
class IPDStepSender;
class CPDValueSet;
class CPDWordArray;
class CPDMemBlock;
struct PDSaveSnapshot;

inline constexpr int kPDWhiteboardDocId = 0x10000;
inline constexpr int kPDQuickStartDocId = 0xFFE0000;
inline constexpr WORD kPDPageNotLoaded = 0xFFFE;
inline constexpr WORD kPDBlankPageNumber = 0xFFFF;
// Sharing options: receivers open their own copy of the file; the document is never shared.
inline constexpr BYTE kPDShareLocalCopies = 0x02;
inline constexpr BYTE kPDShareNever = 0x04;

// Events to the views and to the document itself.
inline constexpr int kPDEventPageAdded = 10014;
inline constexpr int kPDEventLoadBegin = 10024;
inline constexpr int kPDEventDocumentReset = 10101;

// The application's undo and redo commands and the pointer clean-up, as document events.
inline constexpr int kPDEventUndo = 10311;
inline constexpr int kPDEventRedo = 10312;
inline constexpr int kPDEventClearPointers = 10142;
// The view's zoom state as an attendee reports it: the document hands it to its views.
inline constexpr int kPDEventZoomStateReport = 10310;

// Undo entry kinds: an object was removed (undo puts it back), added (undo removes it), or
// a page was turned (undo turns it back).
inline constexpr int kPDUndoRemoved = 0;
inline constexpr int kPDUndoAdded = 1;
inline constexpr int kPDUndoRotated = 2;
inline constexpr size_t kPDUndoLimit = 10;
inline constexpr int kPDRosterStateInitial = 3;

// Document kinds.
inline constexpr int kPDDocPresentation = 1;
inline constexpr int kPDDocOther = 2;

// Flags of CPDDocument::SaveFile.
inline constexpr int kPDSaveEarlyFormat = 1;
inline constexpr int kPDSaveOnThread = 4;

// Header flag bits of a document file: a page with a component table; the check was made.
inline constexpr DWORD kPDFileHasComponents = 0x01;
inline constexpr DWORD kPDFileComponentsChecked = 0x02;
// Page header flag: the page is hidden in the show.
inline constexpr DWORD kPDPageHidden = 0x10;

// Up to this many pages the views hear of each page; above, one progress report.
inline constexpr int kPDPerPageNotifyLimit = 200;
// Above this many pages the page view shows the first page at once, before the others.
inline constexpr int kPDEarlyUpdateLimit = 100;

// One view's zoom of a page: two values kept as they are and the factor (1.0 at first).
struct CPDPageZoomState {
    DWORD m_value1 = 0;
    DWORD m_value2 = 0;
    float m_zoom = 1.0f;
};

// A page's place in the page-data file and its rectangle.
struct CPDPageEntry {
    ~CPDPageEntry();

    CPDPageHeader* m_receivedHeader = nullptr;
    int m_blockId = 0;
    BYTE m_received = 0;
    WORD m_pageNumber = 0;
    SHORT m_left = 0;
    SHORT m_top = 0;
    SHORT m_right = 0;
    SHORT m_bottom = 0;
    int m_offset = -1;
    // The page's zoom in the two views that show it, kept equal while following.
    CPDPageZoomState m_zoomState;
    CPDPageZoomState m_zoomState2;
    BYTE m_nodeFlag = 0;
    WORD m_progress = 0;
    BYTE m_requested = 0;
    DWORD m_state = 0x21;
};

// One page step entry: kind 1 an action to apply when the page is shown, kind 0 the build
// position reached on the page.
struct PDPageStepEntry {
    BYTE kind = 0;
    BYTE applied = 0;
    int page = 0;
    DWORD target = 0xFFFFFFFF;
    int step = -1;
    BYTE type = 0;
};

// The build position a page reports to the views (event kPDEventBuildPosition).
struct PDBuildPositionRecord {
    BYTE type = 0;
    int page = 0;
    int documentId = 0;
    int key = -1;
    int step = 0;
};
inline constexpr int kPDEventBuildPosition = 10045;

// An object message the document announces to its views (event kPDEventObjectMessage): the
// sharing view sends it as it stands. Lives while the views hear of it.
struct PDObjectMessageRecord {
    BYTE action = 0;
    DWORD a = 0;
    DWORD b = 0;
    DWORD c = 0;
    const CPDValueSet* target = nullptr;
};
inline constexpr int kPDEventObjectMessage = 10046;
// Object message actions: a page's step state to apply, the same kept by the host node, and
// the page's pending remote object dropped.
inline constexpr BYTE kPDObjectApplyState = 0x85;
inline constexpr BYTE kPDObjectKeepState = 0x86;
inline constexpr BYTE kPDObjectDropState = 0x87;

// The pages hidden in a show, as the views are told of them; numbers ascending.
struct PDHiddenPageRecord {
    DWORD documentId = 0;
    WORD pageCount = 0;
    WORD kind = 17;
    WORD hiddenCount = 0;
    std::unique_ptr<WORD[]> pages;
};

inline constexpr int kPDEventHiddenPages = 10360;
// A document's load ended (told only while the module prints for another participant); the
// parameter is the page count.
inline constexpr int kPDEventLoadEnd = 10025;

// Navigation and zoom commands of the views.
inline constexpr int kPDNavNext = 10105;
inline constexpr int kPDNavPrevious = 10106;
inline constexpr int kPDNavFirst = 10107;
inline constexpr int kPDNavLast = 10108;
inline constexpr int kPDNavGoTo = 10151;
inline constexpr int kPDZoomInCode = 10111;
inline constexpr int kPDZoomOutCode = 10112;
inline constexpr int kPDEventShownPage = 10005;
inline constexpr int kPDEventCurrentPage = 10006;
inline constexpr int kPDEventPresenterPage = 10001;
inline constexpr int kPDEventRedraw = 10023;
inline constexpr int kPDEventGoToPage = 10026;
inline constexpr double kPDZoomMin = 0.25;
inline constexpr double kPDZoomMax = 4.0;

// One undo or redo step: the object concerned is kept as its stored record, so that the
// step rebuilds it rather than keep a pointer to it.
struct PDUndoEntry {
    PDUndoEntry();
    ~PDUndoEntry();
    PDUndoEntry(const PDUndoEntry&) = delete;
    PDUndoEntry& operator=(const PDUndoEntry&) = delete;

    int kind = 0;
    int page = 0;
    // The owner id, then the object's latest-form record.
    std::unique_ptr<CPDMemArchive> archive;
};

// Public data of a document's node: the key lists of its resource tables, and the notice
// of a document that shares none; both in room 1.
inline constexpr DWORD kPDPublicResourceTables = 2;
inline constexpr DWORD kPDPublicDocumentNotice = 10;
inline constexpr DWORD kPDPublicDocumentRoom = 1;

// One item of received public data: a value, and bytes that live only during the call.
struct PDSharedItem {
    DWORD value = 0;
    const void* data = nullptr;
    DWORD size = 0;
};

// A resource table that the presenter published, with the data block that carries it.
struct PDPendingTable {
    WORD id = 0;
    DWORD block = 0;
    BYTE received = 0;
};

// Bit of OnBlockDataReceived's answer: the block was stored.
inline constexpr int kPDBlockStored = 1;
inline constexpr int kPDEventPageReceived = 10209;
inline constexpr int kPDEventCurrentPageReady = 10043;

// The quick-start viewport: the host's frame (left, top, right, bottom), a value kept 0, and
// a byte set with every new frame that becoming presenter clears.
struct PDViewportRecord {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    DWORD reserved = 0;
    BYTE presenterReset = 0;
};

// A document registered with the recording provider: its node and its entry.
struct PDTreeRecord {
    int state = 0;
    DWORD node = 0;
    DWORD entry = 0;
    DWORD spare = 0;
};

// Names the makers of the page-object classes of the fonts, objects and animation to the
// factory, once; every document does it when made.
void PDRegisterDocumentClasses();

class CPDDocument;
// Registers the document with the host's recording provider once; later calls bring its
// entry forward. Nothing without a provider.
void RegisterDocumentInTree(CPDDocument* document);
// Registers the page (its title, text and thumbnail) under its document's node once;
// later calls bring the page forward. Nothing without a provider.
void RegisterPageInTree(CPDPage* page);

class CPDDocument : public CPDObjectDocument, public IPDFontDocument, public IPDQsDocument {
public:
    explicit CPDDocument(IPDDocumentApp* app);
    ~CPDDocument() override;
    CPDDocument(const CPDDocument&) = delete;
    CPDDocument& operator=(const CPDDocument&) = delete;

    // The document base's operations.
    // The views showing the document are offered the event first, in the application's
    // order; when none takes it, the document's own handler decides.
    bool RouteEvent(int code, int param) override;
    bool OnEvent(int code, int param) override;
    // Every view of the application that shows this document, but skip, hears of the change.
    void NotifyViews(void* skip, int code, int param) override;
    void NotifyPageView(int code, int param) override;
    bool LoadFromPath(const char* path) override;
    // Loads the document whose file bytes the archive holds (the working files are made
    // as for a file on disk).
    bool LoadArchive(CPDArchive& file);
    // Whether every page the header counts was read, and no other.
    bool HoldsCountedPages() const;
    BYTE GetFormatVersion() override;
    // The local participant as the sharing view knows it: the owner of the annotations made
    // here; 0 without a sharing view.
    DWORD GetLocalUser() override;
    BYTE GetLevel() override;
    int GetCurrentPageNumber() override;

    // Page list.
    int GetPageCount() const;
    void SetPageCount(int count);
    WORD GetPageEntryCount() const { return static_cast<WORD>(m_pageEntries.size()); }
    CPDPageEntry* GetPageEntry(int index) const;
    bool AddPageEntry(CPDPageEntry* entry);
    CPDPageEntry* FindPageEntry(int page) const;
    bool HasPageEntry(int page) const { return FindPageEntry(page) != nullptr; }
    int GetPageOffset(int page) const;
    void SetPageOffset(int page, int offset);
    void RemoveAllPageEntries();

    WORD GetPageObjectStoreCount() const { return static_cast<WORD>(m_stores.size()); }
    CPDPageObjectStore* GetPageObjectStore(int index) const;
    bool AddPageObjectStore(CPDPageObjectStore* store);
    CPDPageObjectStore* FindPageObjectStore(int page) const;
    void RemoveAllPageObjectStores();
    // The store of the current page object's number; null without one.
    CPDPageObjectStore* GetCurrentPageObjectStore() const;
    // Whether the current page's store holds objects of the local user of that kind.
    bool QueryPageStore(BYTE kind);

    bool AddPageTitle(int page, const char* title);
    const char* FindPageTitle(int page) const;
    void RemoveAllPageTitles();
    bool HasTitles() const { return m_hasTitles != 0; }
    // Marks the document as carrying page titles (given before it was made, or imported).
    void SetTitled() { m_hasTitles = 1; }
    // Set once metafile pages were opened, printed or pasted into the document.
    bool HasImportedPages() const { return m_importedPages != 0; }
    void MarkImportedPages() { m_importedPages = 1; }

    // One flag per page: 1 shown, 0 hidden.
    void ResetShownFlags();
    void SetPageShown(int page, bool shown);
    bool IsPageShown(int page) const;

    CPDPage* GetCurrentPage() const;
    // The page the views show; -1 before any.
    int GetDisplayPageNumber() const { return m_displayPage; }
    // The page the views show, loaded when it is not the current page object.
    CPDPage* GetDisplayPage();
    // (0, 0, width, height) of the display page; a letter page without one.
    void GetPageSizeRect(RECT* out);
    // The shown page's entry is one unit square: the page has not arrived yet.
    bool IsCurrentPagePlaceholder() const;
    CPDPage* GetPage(unsigned page, int flags);
    CPDPage* LoadPage(int page, bool keepWorking);
    // What a page just loaded (or not) tells the host and the views.
    void ReportLoadedPage(CPDPage* target, int page, bool loaded);
    // The caller owns the header.
    CPDPageHeader* ReadPageHeader(int page);
    CPDPage* NewPage();
    CPDPage* GetWorkingPage() const { return m_workingPage; }
    // The same pages as the objects reach them.
    IPDObjectPage* GetCurrentObjectPage() const override;
    IPDObjectPage* GetWorkingObjectPage() const override;
    void SetWorkingPage(CPDPage* page);
    bool SaveWorkingPage();
    void ResetCurrentPage();
    CPDPage* GetLastLoadedPage() const { return m_lastLoadedPage; }

    CPDFileHeader* GetFileHeader() const { return m_fileHeader; }
    void ReplaceFileHeader(CPDFileHeader* header);
    void SetFileTag(const char* tag);
    // The header's type tag: kPDFileHeaderTagSize bytes, not terminated; null without header.
    const char* GetFileTag() const;
    // ORs the bits into the header's level.
    void SetFileHeaderFlags(BYTE flags);
    bool HasObjectTables() const;
    int GetDataOffset() const;
    void SetDataOffset(int offset);
    int GetTableChainOffset() const;
    void SetTableChainOffset(int offset);
    int GetResourceSectionOffset() const;
    void SetResourceSectionOffset(int offset);

    void SetDocKind(int kind) { m_docKind = kind; }
    int GetDocKind() const { return m_docKind; }
    bool IsPresentation() const override { return m_docKind == kPDDocPresentation; }
    void BeginLoad();
    void EndLoad();
    bool IsLoading() const { return m_loading != 0; }
    // The views hear of each page of an opened document (event kPDEventPageAdded, the page
    // view's window updated after the first when there are many) and the fonts are
    // collected; above kPDPerPageNotifyLimit pages, one progress report instead.
    void NotifyPagesLoaded();

    // Working files.
    const char* GetPageDataPath() const { return m_pageDataPath.empty() ? nullptr : m_pageDataPath.c_str(); }
    const char* GetResourcePath() const { return m_resourcePath.empty() ? nullptr : m_resourcePath.c_str(); }
    bool PageFileExists() const;
    bool IsPageFileEmpty() const;

    // Printing on a thread of the document's own, through the installed print host. False
    // when a job runs or the print dialog is open; true also when the dialog was cancelled
    // or the job refused.
    bool StartPrintThread();
    // The print dialog's choice; false (having told why) when there is nothing to print,
    // it was cancelled, or the capture printer was chosen.
    bool PreparePrintJob(IPDPrintHost& host, PDPrintJob& job);
    // On the print thread: every copy of the range, then the printer's DC is deleted.
    void PrintPages(IPDPrintHost& host, PDPrintJob& job, const std::atomic<int>& abort);
    // Reads the page from the page-data file into a page object of the job's own.
    bool LoadPageForPrint(unsigned page, CPDPage* target);
    // Maps the page onto the paper; false for a page without size, which prints blank.
    bool MapPageToPrinter(HDC dc, CPDPage* page);
    bool IsPrinting() const;
    // Waits for a running print job to end.
    void WaitForPrint();
    // Shows or hides the progress dialog of this document's running print job.
    void ShowProgressWindow(bool shown);
    // Held while page stores are changed or printed, by the interface and the print thread.
    std::recursive_mutex& PageStoreLock() { return m_pageStoreLock; }
    bool ResourceFileExists() const;
    bool IsResourceFileEmpty() const;

    // Text field list.
    void AddUserEntry(const CPDTextFieldRef& field);
    const CPDTextFieldRef* FindUserEntry(BYTE id) const override;
    WORD GetStoredPageCount() const override { return static_cast<WORD>(m_textFields.size()); }
    const CPDTextFieldRef* GetStoredPageAt(int index) const override;
    IDvPageViewText* GetPageViewText() const override;
    void RemoveAllUserEntries() { m_textFields.clear(); }
    // Gives the object that text field id names on the current page a new text; false when
    // the field is unknown or lies on another page. length < 0: up to the terminator.
    bool SetPageText(BYTE id, const WCHAR* text, int length);

    // The display page's build and auto-advance operations; nothing without a display page.
    void ForwardToCurrentPage(CDvViewBase* target, int x, bool deferred);
    void CurrentPageCommit();
    int CurrentPageQuery(int x);
    void ForwardToPage(int x);
    // That page's control properties; false when the page cannot be had.
    bool SetPageControlProperty(int page, const char* id, int option, DWORD_PTR value);
    bool GetPageControlProperty(int page, const char* id, int option, DWORD_PTR* out);
    // Fills the named field of the current page's texts with the value; kept, so a page read
    // again later shows it too.
    void SetTag(const char* fieldName, const char* value);
    // The quick-start composites' way to their page.
    IPDQsEventPage* GetControlEventPage() override;
    CPDObject* FindControlObject(DWORD key) override;
    // The embedded-font renderer, made on first use (its font engine is not cheap to start);
    // null when memory is out.
    CPDFontRenderer* GetFontRenderer();
    // The renderer, told this document's file tag, format version and kind.
    CPDFontRenderer* GetTextRenderer() override;
    // The document's embedded fonts, bound to its renderer; null when memory is out.
    CPDDocFonts* GetEmbeddedFonts();
    // Makes the document's renderer the one text draws with, unless a renderer that no
    // document bound is in place; and gives it up again.
    void BindTextRenderer();
    void ReleaseTextRenderer();
    // Makes the renderer's font engine ready; whether it is.
    bool FontRendererState();
    // Lets go of what can be made again: the current page's hover state, the page-data
    // store's window (flushed to its spill file first) and the renderer's engine.
    void ReleaseCaches();
    // A shared document asks the session for its current page's data; a page already here
    // asks for nothing.
    void RequestCurrentPage();

    // Resource tables and shared objects.
    bool AddLoadedTable(CPDObjectTable* table);
    CPDObjectTable* GetLoadedTable(int index) const;
    WORD GetLoadedTableCount() const { return static_cast<WORD>(m_loadedTables.size()); }
    void RemoveAllLoadedTables();
    CPDObjectTable* GetCurrentTable() const { return m_currentTable.get(); }
    void SetCurrentTable(CPDObjectTable* table);
    CPDObjectTable* GetOrCreateCurrentTable();
    bool AddStoredTable(CPDObjectTable* table);
    CPDObjectTable* GetStoredTable(int index) const;
    WORD GetStoredTableCount() const { return static_cast<WORD>(m_storedTables.size()); }
    void RemoveAllStoredTables();
    bool HasStoredTable(const CPDObjectTable* table) const;
    CPDObjectTable* GetFillTable() const { return m_fillTable.get(); }
    void SetFillTable(CPDObjectTable* table);
    CPDObjectTable* NewFillTable();
    bool FlushFillTable();
    bool StoreTable(CPDObjectTable* table);
    bool HasResourceTables() const { return m_currentTable || !m_loadedTables.empty(); }

    CPDObject* GetSharedObject(int key) override;
    CPDObject* FindSharedObject(int key, int* offset);
    // The caller owns the object until it is cached.
    CPDObject* LoadSharedObject(int key, int offset);
    void CacheSharedObject(int key, CPDObject* object);
    CPDObject* FindObjectInCurrentTable(int key);
    int AddObjectToPage(CPDObject* object, int mode, bool shared, CPDPage* page);

    void CollectDocumentFonts();
    void AddFontKey(int key);
    // Takes the fonts that the metafile player installed ("TTR*.TTF" in the temporary
    // folder) out of the system and deletes their files; true.
    bool RemoveTempFonts();
    // The page refers to every resource table that holds a font reference whose font draws
    // one of the codes: the fill table's first such reference, then each table of the
    // resource-table file that holds one. False when that file cannot be opened.
    bool FindFontObject(const CPDWordArray& codes, CPDPage* page);
    const std::vector<DWORD>& GetFontKeys() const { return m_fontKeys; }
    // The document's font list, made and read by the fonts part; the document only keeps it alive.
    std::shared_ptr<void> m_fontList;
    std::shared_ptr<void>& GetFontListSlot() override { return m_fontList; }
    // View state the views and the sharing layer share: fit mode (-1 not set yet, 0 none,
    // 1 fit page, 2 fit width, stored as given), and the value the sharing layer keeps with
    // the document.
    int m_fitMode = -1;
    DWORD m_sharingValue = 0;

    bool ReadObjectTables(CPDArchive& ar);
    bool WriteObjectTables(CPDArchive& ar);
    bool LoadTablesForPage(std::vector<std::unique_ptr<CPDObjectTable>>& out, const CPDPageHeader* header);
    bool ReadObjectsIntoCurrentTable(const void* data, int size);
    // While the document shares its tables, the key lists of the tables held in memory go
    // to the peers as public data: they learn which keys each table holds, not the objects.
    // The publishing result; true when there was nothing to publish.
    bool PublishResourceTables();
    // A document that shares no tables and holds no current table tells the peers so with
    // an empty notice; false otherwise.
    bool PublishDocumentNotice();
    // Received public data of the document's node: items of kind 2 are key lists, read into
    // the current table. False for another kind or when an item does not read.
    bool ReadSharedItems(DWORD kind, const PDSharedItem* items, DWORD count);
    // The stored resource tables' headers and key/offset indexes from the resource-table
    // file; the number of tables read.
    int ReadTableIndex(CPDArchive& ar);

    // Document files.
    bool SaveFile(const char* path, int flags);
    bool SaveFileWorker(const char* path, int flags);
    static DWORD WINAPI SaveThreadProc(LPVOID parameter);
    void CloseSaveThread();
    // Asks a running save thread to stop and waits for it; the file it wrote is dropped.
    void StopSaveThread();
    // Waits for a running save thread to finish; whether the last save succeeded.
    bool WaitForSave();
    bool IsSaving() const { return m_saveThread != nullptr; }
    bool SaveFileEarly(const char* path);
    bool LoadFile(const char* path);
    bool HasComponentPages(const char* path);
    // The page and resource-table sections of a save, written from what the save took
    // from the document on its own thread (TakeSnapshot): the working files up to the
    // lengths taken, the last link of each chain written as its end. False when a working
    // file cannot be read whole.
    static bool WritePageSection(const PDSaveSnapshot& snapshot, CPDArchive& ar);
    static bool WriteTableSection(const PDSaveSnapshot& snapshot, CPDArchive& ar);
    bool WritePagesEarly(CPDArchive& ar, int* offsets);
    bool WriteTablesEarly(CPDArchive& ar);
    bool CopyPagesToFile(CPDArchive& ar);
    bool CopyTablesToFile(CPDArchive& ar);

    // The hand-over between viewer instances.
    bool AdoptWorkingFiles(const char* pageDataPath, const char* resourcePath);
    // Gives the working files away: the document no longer deletes them.
    void ReleaseWorkingFiles(std::string* pageDataPath, std::string* resourcePath);
    // Reads the page-data file's header chain into entries (and, when full, titles, shown
    // flags and stores); false when the file cannot be opened.
    bool IndexPageFile(bool full, bool titlesByScript);
    // Empties the document as its destructor does.
    void ResetAll();

    // Undo and redo of annotations and page turns.
    void PushUndo(int kind, int page, CPDObject* object);
    void RecordRemovedObject(int page, CPDObject* object) override {
        ClearRedo();
        PushUndo(kPDUndoRemoved, page, object);
    }
    void PushRedo(int kind, int page, CPDObject* object);
    // False when the stack is empty; the object is null when its record cannot be rebuilt.
    bool PopUndo(int* kind, int* page, std::unique_ptr<CPDObject>* object);
    bool PopRedo(int* kind, int* page, std::unique_ptr<CPDObject>* object);
    void ClearUndo();
    void ClearRedo();
    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    size_t GetUndoCount() const { return m_undo.size(); }
    size_t GetRedoCount() const { return m_redo.size(); }
    // Whether a step was replayed (false when there was nothing to do).
    bool Undo();
    bool Redo();
    // The object's key; the store owns the object from then on (0: refused, the caller keeps it).
    DWORD AddObjectToCurrentPage(CPDObject* object);
    // The store owns the object when it was accepted.
    bool AddObjectToStore(int page, CPDObject* object);
    bool RemoveObjectFromStore(int page, CPDObject* object);
    void ClearPageStore(int page);
    void ClearPageStoreQuiet(int page);
    void ClearAllPageStores();
    void ClearLooseObjects();
    bool RemoveLocalPointer();
    bool ClearPageStoreNotify(int page);
    bool RotatePage(unsigned page, int degrees);
    void PushRotationUndo(unsigned page, int previousDegrees);

    // Roles: the module-wide presenter flag and privilege masks; the role record is the
    // document's privileges.
    CPDPrivileges* GetRoleInfo() { return &m_privileges; }
    bool IsPresenter() const;
    // Becoming presenter also clears the viewport record's presenter-reset byte.
    void SetPresenter(bool presenter);
    bool HasPrivilege(bool asPresenter, DWORD bits) const;
    void NotifyRoleChanged();
    void SetRosterState(int state);
    int GetRosterState() const { return m_rosterState; }
    // The sent and published state of the document and of each page entry: bits 0-1 sent
    // (1 not, 2 sent), bits 4-5 published (0x10 not, 0x20 published); setting one keeps the
    // other. A page without an entry is not sent and changes nothing.
    DWORD GetShareState() const { return m_shareState; }
    // Appends a received page block to the page-data file after the chain's last header and
    // points the page's entry at it. A chain cut short (a link back, past the end or to an
    // unreadable header) or a file that does not open stores nothing: false.
    bool StorePageBlock(CPDMemBlock* block, int page);
    // The page's stored header (its link cut) and body as one block; null for an unknown
    // page, a missing or empty page-data file or a header that does not read. The caller
    // owns the block.
    CPDMemBlock* ReadPageBlock(int page);

    // The resource tables the page refers to that the participants do not have yet, each in
    // its stored form in a block tagged with the document id; false when the tables cannot
    // be read or there are none.
    bool BuildPageTableBlocks(std::vector<std::unique_ptr<CPDMemBlock>>& blocks, std::vector<WORD>& ids,
                              const CPDPageHeader* header);
    // Resource tables announced by the presenter, stored as their blocks arrive.
    bool AddPendingTable(PDPendingTable* entry);
    PDPendingTable* GetPendingTable(int index) const;
    WORD GetPendingTableCount() const { return static_cast<WORD>(m_pendingTables.size()); }
    void RemoveAllPendingTables() { m_pendingTables.clear(); }
    PDPendingTable* FindPendingTable(short id) const;
    bool IsPendingTableReceived(short id) const;
    bool IsPendingTableComplete(short id, int block) const;
    bool HasPendingTable(short id, int block) const;
    DWORD GetPendingTableBlock(short id) const;
    bool HasPageEntryForBlock(int page, int block) const;
    bool IsPageEntryReceived(int block) const;
    // Stores the bytes of a received data block: into the resource-table file for the first
    // pending table waiting for it, else into the page-data file for every page waiting for
    // it. kPDBlockStored when something was stored.
    int OnBlockDataReceived(int block, uint32_t handle);
    bool IsCurrentPageComplete(int block) const;
    bool CurrentPageUsesBlock(int block) const;
    bool AreCurrentPageTablesReceived() const;
    // The document's node in the sharing tree, which holds the nodes of its pages. Set, it
    // is not owned; adopted, the document deletes it unless the tree goes first and the node
    // tells the document to forget it.
    IPDDocumentNode* GetDocumentNode() const { return m_documentNode; }
    void SetDocumentNode(IPDDocumentNode* node) {
        m_documentNode = node;
        m_ownsDocumentNode = false;
    }
    void AdoptDocumentNode(IPDDocumentNode* node) {
        m_documentNode = node;
        m_ownsDocumentNode = node != nullptr;
    }
    void ForgetDocumentNode(IPDDocumentNode* node) {
        if (m_documentNode == node) {
            m_documentNode = nullptr;
            m_ownsDocumentNode = false;
        }
    }
    // The current page's node is told it is shown; the page's node that it no longer is.
    void ActivateCurrentPageNode();
    void DeactivatePageNode(CPDPage* page);
    // A component table of the current page goes to that page's node, when it has one.
    bool HandOverComponentTable(CPDObjectTable* table) override;
    // The node's page takes its download progress in quarters (a node without a size is
    // complete); the application hears of a change of the active document's current page.
    void UpdatePageProgress(IPDPageNode* node);
    // The document leaves the session: the sharing view lets go of its data unless the
    // document shares its resource tables, and forgets it unless the session is being
    // recorded.
    void ReleaseSessionData();
    // While set, the resource tables held in memory go to the peers.
    BYTE m_shareResourceTables = 1;
    // The page's step actions not yet applied, in the active view, and its pending remote
    // object.
    void ApplyPageEntries(unsigned page);
    bool IsSent() const { return (m_shareState & 0x02) != 0; }
    void SetSent(bool sent);
    bool IsPublished() const { return (m_shareState & 0x20) != 0; }
    void SetPublished(bool published);
    bool IsPageSent(int page) const;
    void SetPageSent(int page, bool sent);
    bool IsPagePublished(int page) const;
    void SetPagePublished(int page, bool published);
    bool AreAllPagesSent() const;
    // The document and every entry; the entry count.
    WORD SetAllPagesSent(bool sent);
    WORD SetAllPagesPublished(bool published);
    // The document's description once, then the pages not yet sent, in page order; nothing
    // of what was sent goes again. All answer true. The description is announced unless
    // announce (mode) is 0.
    bool SendDocumentHeader(int ignored, IPDPagePublisher* view, int announce);
    bool SendAllPages(IPDPagePublisher* view, int mode);
    bool SendPage(IPDPagePublisher* view, int page, int mode);
    // record: {document id, page}. The page's node is flushed when it is first published.
    bool PublishPageIfNeeded(const DWORD* record, IPDPagePublisher* view, int mode);
    // The view the document is seen in: the full-screen view while the application shows
    // it, else the page view; null without an application.
    CDvViewBase* GetActiveView() const;
    // The application's slide sorter, the view of the page-list pane; null without one.
    CDvViewBase* GetSortView() const;
    // The document's first view of each kind, null when none; the application's own notes
    // view is its second one (the full-screen view's).
    CDvViewBase* GetPageView() const;
    CDvViewBase* GetFullScreenView() const;
    CDvViewBase* GetRemoteView() const;
    CDvViewBase* GetNotesView() const;
    CDvViewBase* GetAppNotesView() const;
    // The full-screen view's window when it is one, else the page view's.
    HWND GetViewWindow() const;
    // The document's sharing node takes the window the document is seen in (the full-screen
    // view's while the show is on, else the page view's); false without a node.
    bool RefreshNode();

    // The host's frame of the quick-start page: stored when it differs while a page is
    // loaded; true when it changed.
    bool SetViewportRect(const RECT* rect);
    const PDViewportRecord& GetViewportRecord() const { return m_viewport; }

    // The current page as an enhanced metafile on the clipboard.
    bool CopyPageToClipboard();
    // 500 mm of page units onto the pixels of 500 mm of the device; the context given.
    HDC SetMeasureMapping(HDC dc);
    // The page's thumbnail file when it exists (path gets MAX_PATH characters at most).
    bool GetThumbnailFile(char* path, int page);
    // Deletes the pages' thumbnail files; the page count (0 without pages).
    int DeleteThumbnailFiles();
    std::vector<PDTreeRecord>& GetTreeRecords() { return m_treeRecords; }
    // Slide-show positions: the page step entries, the remembered entry, the pending pages,
    // the last viewed page and the animation switch.
    WORD UpdateUserEntry(int page, DWORD target, int step, BYTE type, BYTE applied, BYTE kind);
    WORD CountUserEntries(int page, BYTE kind) const;
    const std::vector<PDPageStepEntry>& GetUserEntries() const { return m_stepEntries; }
    // Copies the page's last entry into the remembered entry.
    void RememberUserEntry(int page);
    // The remembered entry when it is the page's; null otherwise.
    const PDPageStepEntry* FindStepEntry(int page) const;
    // Appends the entry (null: false).
    bool AddUserEntryRecord(const PDPageStepEntry* entry);
    bool HasUserEntry(int page) const;
    void ClearUserEntries() { m_stepEntries.clear(); }
    // Removes the first entry with the page, target and kind.
    void RemoveUserEntry(int page, DWORD target, BYTE kind);
    // remove: drops the page's entries of the kind and answers false; otherwise marks those
    // not yet applied as applied and answers true.
    bool RemoveUserEntries(int page, bool remove, BYTE kind);
    // Updates the page's entries when it has some; otherwise appends one unless the target
    // is none (-1).
    void SetUserEntry(int page, DWORD target, unsigned step, int type, BYTE applied, int kind);
    // The page's first unapplied action with a step is marked applied when it is the
    // remembered one.
    bool MarkUserEntryApplied(int page);
    // Page commands to the other participants; nothing without a sender.
    void SendPendingUserEntries();
    void SendUserEntry();
    void SendUserEntry2();
    IPDStepSender* GetStepSender() const { return m_stepSender; }
    void SetStepSender(IPDStepSender* sender) { m_stepSender = sender; }
    // Keeps a copy of the target as a pending remote object, replacing one with the same
    // key; without a target a placeholder keyed by the page. Answers the page count when
    // the page is out of range, else 0.
    int ShowPageStep(const CPDValueSet* target, unsigned page);
    CPDValueSet* FindRemoteObject(int page) const;
    size_t GetRemoteObjectCount() const { return m_remoteObjects.size(); }
    void ClearRemoteObjects();
    bool RemoveRemoteObjectsOf(int page);
    // An object message another participant sent for the page: the drop action forgets the
    // page's pending remote object; any other keeps the target (when there is one) for the
    // page and, unless quiet, hands it to the active view when that view shows this document.
    void OnRemoteObject(int page, BYTE code, CPDValueSet* target, int arg, bool quiet);
    // The pages whose remote object arrived and was not applied to a shown page yet.
    const std::vector<DWORD>& GetRemoteObjectKeys() const { return m_remoteObjectKeys; }
    // With a sharing view and once a step state exists: every pending remote object goes
    // again, to the views as an object message and to the host node as a kept copy.
    void ResendRemoteObjects();
    // The views hear of the object message {code, a, document id, b} with the target.
    void AnnounceObjectPdu(int a, int code, const CPDValueSet* target, int b);
    // Null outside such an announcement.
    const PDObjectMessageRecord* GetObjectMessage() const { return m_objectMessage; }
    void SetPendingPage(int page, int a, unsigned b);
    // The page's pending values; false when it has none.
    bool FindPendingPage(int page, int* a, int* b) const;
    void ClearPendingPages() { m_pendingPages.clear(); }
    void NotifyBuildPosition(int page, int key, int step, BYTE type);
    const PDBuildPositionRecord& GetLastBuildPosition() const { return m_buildPosition; }
    WORD GetLastViewedPage() const { return m_lastViewedPage; }
    void SetLastViewedPage(WORD page) { m_lastViewedPage = page; }
    // The switch is on and the sharing view, when there is one, allows animations.
    bool AreAnimationsOn() const;
    // The auto-advance waits at least this long for the page (when it is the document that
    // advances).
    void RaiseAutoAdvance(int seconds);
    void SetAnimationsOn(bool on) { m_animationsOn = on ? 1 : 0; }
    // The sharing view as the slide show asks it; null without one. Not owned.
    IPDSharingState* GetSharingState() const { return m_sharingState; }
    void SetSharingState(IPDSharingState* state) { m_sharingState = state; }
    bool AreBuildsOff() const;
    // Marks the page's keys set: the page changed, a non-presenter moved on their own, a
    // key reached a page with a sequence.
    BYTE m_pageChangeMark = 0;
    BYTE m_userMovedMark = 0;
    BYTE m_keySeenMark = 0;
    // Set once an attendee turns pages by the page keys: the views then tick the page's
    // timed builds for them as they do for the presenter.
    BYTE m_buildTimerFlag = 0;
    // How the document is shared: kPDShareLocalCopies, kPDShareNever.
    BYTE m_sharingOptions = 0;
    // The document's kind as its messages carry it (bits 30 and 31): 1, 3 or other.
    DWORD m_typeValue = 0;
    // Set from the presenter's document flag message; while set, the document's
    // components may not be driven.
    BYTE m_remoteFlag = 0;
    // The kind bits the document was opened with; 4: its id was given.
    DWORD m_flags = 0;
    // Kept local: the sharing view hears nothing of it, so nothing of it goes to the session
    // (the local participant is still the one its annotations belong to).
    BYTE m_local = 0;
    // Set when the document went to the session from a panelist.
    BYTE m_panelist = 0;

    // Navigation: the current page moves, the displayed page follows it while the follow
    // flag is set; a presentation's navigation skips its hidden pages.
    int ResolveNavigation(int from, int code, int arg);
    bool GoToPageRelative(int code, int arg);
    // High 16 bits set: one step forward with the low 16 bits as the wrap argument;
    // otherwise the low 16 bits are the page.
    void GoToPageEx(unsigned target);
    void SetCurrentPage(int page);
    void ShowPage(int page, bool applyEntries);
    // Readies the shown page's successor (the first after the last) to start from its
    // beginning; nothing without a shown page.
    void NextPage();
    void ApplyShownPage();
    void UpdateShownFromCurrent();
    // Whether a step that way has somewhere to go: another page or a build of this one.
    bool CanStep(bool forward);
    int GetCurrentPageIndex() const { return m_currentPageNumber; }
    bool GetFollowFlag() const { return m_follow != 0; }
    void SetFollowFlag(bool follow) { m_follow = follow ? 1 : 0; }
    int GetLastDisplayedPage() const { return m_lastDisplayedPage; }
    int NextShownPage(int page) const;
    int PrevShownPage(int page) const;
    int FirstShownPage() const;
    int LastShownPage() const;
    void ResetPageShownFlags();
    bool SetPageShownFlag(int page, int value);
    bool SetShownPages(WORD count, const WORD* pages, WORD n, int value);
    void HideAllPages(WORD count);
    void ShowAllPages(WORD count);
    bool AreShownFlagsComplete() const;
    bool HasHiddenPage() const;
    void ClearShownFlags() { m_shownFlags.clear(); }
    const std::vector<DWORD>& GetShownFlags() const { return m_shownFlags; }
    bool BuildHiddenPageRecord(PDHiddenPageRecord* record) const;
    // While the views hear event kPDEventHiddenPages: the record; null otherwise.
    const PDHiddenPageRecord* GetHiddenPageRecord() const { return m_hiddenPageRecord; }

    // Zoom of the document's views: factor 0.25 .. 4, 1 at first, with the fit mode.
    double GetZoom() const { return m_zoom; }
    void SetZoom(double zoom);
    // The page's first and second zoom record; a page without an entry gives a default one.
    const CPDPageZoomState& GetPageZoomState(int page) const;
    // The application's view mode as the participants take it: 1 for its modes 1 and 5, 2 for
    // mode 2, 0 for any other (a zoom of its own) and without application.
    int GetViewModeSetting() const;
    const CPDPageZoomState& GetPageZoomState2(int page) const;
    // Set one record (a negative first value sets the application's view mode to -x instead)
    // and bring the other to it while following.
    void SetPageZoom(int page, double zoom);
    void SetPageZoom2(int page, double zoom);
    void SyncPageZoom(int page);
    void SyncPageZoom2(int page);
    // The second record zoomed in (10111) or out (10112) by 1.2, within 0.25 .. 4; 1, or 0 for
    // another code.
    int ZoomPageEntry(int page, int code);
    // The fit mode that suits the first page: fit width for a page wider than tall, else fit
    // page; the application keeps it for its active document, and with report hears a change.
    void UpdateFitModeFromFirstPage(bool report);
    int ZoomIn();
    int ZoomOut();
    void SetZoomAnchor(int ignored, int x, int y, double zoom);
    int GetZoomAnchorX() const { return m_anchorX; }
    int GetZoomAnchorY() const { return m_anchorY; }
    int RequestRedraw();
    // Page units (1/1440 inch, y up) to pixels of the view window (y down), in place.
    void PageToScreenRect(RECT* rect);
    void PageToScreenRectAt(RECT* rect, int pixelsX, int pixelsY) const;

    IPDDocumentApp* GetApp() const { return m_app; }
    // The application's active document is this one.
    bool IsActiveDocument() const;
    // The host records pages' headers only (server-side recording).
    bool IsRecordingHeadersOnly() const;
    // An event to the application; nothing without one.
    void TellApp(int code, int param);
    // The host's recording provider; null without one.
    CMbSSRProviderSink* GetRecordingSink() const;
    // Whether the last save, on the thread or not, wrote its file.
    bool GetLastSaveResult() const { return m_lastSaveResult; }

private:
    friend struct PDSaveSnapshot;
    void MakeWorkingFileName(const char* prefix, std::string& out);
    void DeleteWorkingFiles();
    void DeleteLoadedPages();
    // Asks the save options and takes the snapshot that the file is written from; false
    // when the user cancels or the working page cannot be written back.
    bool PrepareSave(PDSaveSnapshot& snapshot, const char* path);
    bool TakeSnapshot(PDSaveSnapshot& snapshot, bool writeTables);
    // Enters one stored page header into the index; a later copy of a page replaces the
    // earlier one, as the page-data file appends every rewrite.
    void IndexPageHeader(const CPDPageHeader& header, int offset, bool full, bool titlesByScript);
    void ReadPageStores(CPDArchive& ar);
    // Where the last page header's next-header link lies in the page-data file, -1 when
    // the chain cannot be read.
    int FindLastPageLink(CPDArchive& file);
    CPDObjectTable* FindStoredTableById(int id) const;
    // Writes the table at the end of the resource-table file and links it into the chain.
    bool AppendTableToResourceFile(CPDObjectTable* table);
    // Puts the fields' values the document was given into a page just read.
    void ApplyTags(CPDPage* page);

    IPDDocumentApp* m_app;
    CPDPrivileges m_privileges;
    PDViewportRecord m_viewport;
    int m_displayPage = -1;
    // The fields' values set on the document (name, value), for every page it reads.
    std::vector<std::pair<std::string, std::string>> m_tags;
    std::mutex m_tagsLock;
    int m_currentPageNumber = -1;
    BYTE m_loading = 0;
    int m_docKind = kPDDocOther;
    CPDPage* m_blankPage = nullptr;
    CPDFileHeader* m_fileHeader = nullptr;
    CPDPage* m_currentPage = nullptr;
    CPDPage* m_workingPage = nullptr;
    CPDPage* m_lastLoadedPage = nullptr;
    // The page being made while the page left lets go of its session node.
    CPDPage* m_busyPage = nullptr;
    std::vector<std::unique_ptr<CPDPageEntry>> m_pageEntries;
    std::vector<std::unique_ptr<CPDObjectTable>> m_loadedTables;
    std::unique_ptr<CPDObjectTable> m_currentTable;
    std::vector<std::unique_ptr<CPDObjectTable>> m_storedTables;
    std::unique_ptr<CPDObjectTable> m_fillTable;
    // Where the last stored table begins in the resource-table file, -1 when none.
    int m_lastStoredTableOffset = -1;
    std::string m_resourcePath;
    std::vector<std::unique_ptr<CPDPageObjectStore>> m_stores;
    std::string m_pageDataPath;
    std::recursive_mutex m_pageStoreLock;
    // The destructor stops and joins a running job before anything else goes.
    std::unique_ptr<CPDPrintThread, void (*)(CPDPrintThread*)> m_printThread{nullptr, nullptr};
    std::vector<DWORD> m_fontKeys;
    struct PageTitle {
        int page;
        std::string text;
    };
    std::vector<PageTitle> m_titles;
    BYTE m_hasTitles = 0;
    BYTE m_importedPages = 0;
    std::vector<DWORD> m_shownFlags;
    std::vector<CPDTextFieldRef> m_textFields;
    std::unique_ptr<CPDFontRenderer> m_fontRenderer;

    // Replays the newest step of one stack and records its inverse on the other.
    bool ReplayStep(bool undo);
    CDvViewBase* FindView(int kind) const;

    std::vector<std::unique_ptr<PDUndoEntry>> m_undo;
    std::vector<std::unique_ptr<PDUndoEntry>> m_redo;
    int m_rosterState = kPDRosterStateInitial;
    DWORD m_shareState = 0x21;
    std::vector<PDTreeRecord> m_treeRecords;
    std::vector<std::unique_ptr<PDPendingTable>> m_pendingTables;
    // Page numbers whose pending remote object waits for the page to be shown.
    std::vector<DWORD> m_remoteObjectKeys;
    std::vector<PDPageStepEntry> m_stepEntries;
    PDPageStepEntry m_rememberedEntry;
    bool m_hasRememberedEntry = false;
    BYTE m_hasStepState = 0;
    struct PendingPage {
        int page;
        int a;
        int b;
    };
    std::vector<PendingPage> m_pendingPages;
    std::vector<std::unique_ptr<CPDValueSet>> m_remoteObjects;
    IPDStepSender* m_stepSender = nullptr;
    PDBuildPositionRecord m_buildPosition;
    const PDObjectMessageRecord* m_objectMessage = nullptr;
    const PDHiddenPageRecord* m_hiddenPageRecord = nullptr;
    WORD m_lastViewedPage = 0;
    BYTE m_animationsOn = 1;
    IPDSharingState* m_sharingState = nullptr;
    IPDDocumentNode* m_documentNode = nullptr;
    bool m_ownsDocumentNode = false;

    BYTE m_follow = 1;
    int m_lastDisplayedPage = -1;
    double m_zoom = 1.0;
    int m_anchorX = 0;
    int m_anchorY = 0;

    HANDLE m_saveThread = nullptr;
    DWORD m_saveThreadId = 0;
    std::atomic<bool> m_stopSave{false};
    std::atomic<bool> m_lastSaveResult{false};
};
