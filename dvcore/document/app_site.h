// What the pages and the documents reach of the application they are kept in: its events,
// views, tool, settings, load progress, snapshots, host calls and the save questions. The
// application is made above the documents and implements it.
#pragma once

#include <windows.h>

#include <vector>

class CDvViewBase;
class CMbSSRProviderSink;
class CPDDocBase;
class CPDPage;

// Application events the document sends.
inline constexpr int kDvEventFitChanged = 10139;
inline constexpr int kDvEventDocumentKind = 10327;
inline constexpr int kDvEventLayout = 10138;

// Host call-out of a view snapshot, and the reason bit of a page holding rich media.
inline constexpr int kDvHostViewSnapshotType = 3;
inline constexpr int kDvHostViewSnapshot = 107;
inline constexpr DWORD kDvSnapshotHasMedia = 0x80000000;
// Snapshot reason of a build frame shown in a slide show.
inline constexpr int kDvSnapshotBuildFrame = 3;

// What a view snapshot tells the host (record 1 and record 2 of the call-out).
struct CDvViewSnapshotInfo {
    const char* documentName = nullptr;
    const char* pageTitle = nullptr;
    int pageNumber = 0;
    HBITMAP bitmap = nullptr;
    DWORD reason = 0;
};
struct CDvViewSnapshotDocument {
    int documentId = -1;
};

class IPDDocumentApp {
public:
    // The application's own handler, and the routing through its frames.
    virtual bool OnAppEvent(int code, int param) = 0;
    virtual bool RouteAppEvent(int code, int param) = 0;
    // No tool selected.
    virtual void SelectNoTool() = 0;

    // The application's views; documents find theirs by kind.
    virtual const std::vector<CDvViewBase*>& GetViewList() const = 0;
    virtual CPDDocBase* GetActiveDocument() const = 0;
    virtual bool IsWhiteboardDocument(CPDDocBase* document) = 0;
    virtual bool IsQuickStartDocument(CPDDocBase* document) = 0;
    // 0 outside a slide show.
    virtual int GetPresentationMode() const = 0;
    // Offline opens that found no frame shown keep the pages' session nodes still.
    virtual bool IsOpenedWithoutFrame() = 0;
    // Set while the session is entered again.
    virtual bool IsReEnrolling() const = 0;
    virtual void SetViewMode(int mode) = 0;
    // The view mode set by SetViewMode.
    virtual int GetViewModeValue() const = 0;

    // The host records pages' headers only (server-side recording).
    virtual bool IsRecordingHeadersOnly() const = 0;
    // The host's recording provider; null without one.
    virtual CMbSSRProviderSink* GetRecordingSink() const = 0;

    virtual void PostLoadProgress(int first, int count, int documentId) = 0;
    // A page's record for the host: {document id, page, percent}.
    virtual void NotifyPageChanged(const DWORD* record) = 0;
    // Asks the session for a page the document does not hold yet.
    virtual void RequestPageData(CPDDocBase* document, int page) = 0;
    // The open documents to the host.
    virtual void ReportOpenDocuments() = 0;
    // A page the document now shows: its state to the host, the views laid out again.
    virtual void ReportShownPage(CPDDocBase* document) = 0;
    // Raises the auto-advance dialog's seconds when the document is the one that advances.
    virtual void RaiseAdvanceDelay(CPDDocBase* document, int seconds) = 0;
    // Slide-show page commands to the document's active view (page -1: the last page).
    virtual bool PostNextPage(CPDDocBase* document) = 0;
    virtual bool PostPreviousPage(CPDDocBase* document) = 0;
    virtual bool PostGoToPage(CPDDocBase* document, int page) = 0;
    // The active document's zoom to the host, when it differs from the last one told.
    virtual void ReportDocumentZoom() = 0;
    // The fit mode the application keeps for its active document.
    virtual void SetActiveFitMode(int mode) = 0;
    // The document's state record (call-out 1, 65), then the list of open documents.
    virtual void ReportDocumentState(int documentId) = 0;

    // Calls the host; objects queued for deletion die after the outermost call-out.
    virtual void CallHost(int type, int command, DWORD_PTR value1, DWORD_PTR value2) = 0;
    // A saved file goes to the host.
    virtual void SendHostMessage(const char* path, int documentId) = 0;
    // The metafile file read whole as a new page of the document that opens it.
    virtual bool ImportWmfFile(const char* path, CPDDocBase* document) = 0;
    virtual bool ImportEmfFile(const char* path, CPDDocBase* document) = 0;

    // Saving: no options asked, saves on a thread, the viewer runs inside the presentation
    // program (its window parents the questions), and the first save is done.
    virtual bool SkipsSaveOptions() const = 0;
    virtual bool SavesInBackground() const = 0;
    virtual bool IsAddInMode() const = 0;
    virtual void NoteFileSaved() = 0;
    // The question before a save with resource tables; false when the user cancelled, else
    // whether the tables are written. The notice after, with the file's size.
    virtual bool AskSaveOptions(HWND parent, bool* writeTables) = 0;
    virtual void ShowSaveNotice(HWND parent, int fileSize) = 0;

    // In the single-step drawing mode (1) the pages neither paint nor render backgrounds.
    virtual int GetDrawStepMode() const = 0;
    // View snapshots for the host: the reason of the next one (0: none), and whether one is
    // due (the host captures and a reason was given).
    virtual void SetSnapshotReason(int reason) = 0;
    virtual int GetSnapshotReason() const = 0;
    virtual bool IsSnapshotDue() const = 0;
    // The views' own page objects drawn over the page.
    virtual void DrawViewPageObjects(CDvViewBase* view, HDC* dc) = 0;

    // The views' drawing services for the page's show buffers, built on the calls above
    // (view_services.cpp). Page views and full-screen views with a window take part; they
    // draw one page unit per pixel.
    // The view window's DC, to be given back with ReleaseWindowDC; null for other views.
    HDC GetViewDC(CDvViewBase* view);
    // Gives back a DC taken from a window and clears the holder.
    void ReleaseWindowDC(CDvViewBase* view, HDC* dc);
    // A new memory DC compatible with the screen; the caller deletes it.
    HDC CreateMemoryDC(CDvViewBase* view);
    // Puts the view's page mapping on the DC (page, full-screen and sorter views).
    HDC* PrepareViewDC(CDvViewBase* view, HDC* dc);
    // A new bitmap of the view's client size with the page drawn in it (the view's current
    // page when none is given); null for other views. The caller owns it.
    HBITMAP GetViewBitmap(CDvViewBase* view, CPDPage* page = nullptr);
    // Fills the view's client area (inside the DC's clip) with the window colour.
    void EraseViewBackground(CDvViewBase* view, HDC* dc);
    // Sends a copy of the bitmap (without one, a rendering of the shown view) to the host as
    // the view snapshot, and clears the reason; 0.
    int SendViewSnapshot(HBITMAP bitmap);

protected:
    ~IPDDocumentApp() = default;
};

// The application of the process, set once when it is made; null before and after.
IPDDocumentApp* PDGetDocumentApp();
void PDSetDocumentApp(IPDDocumentApp* app);
