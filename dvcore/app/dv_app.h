// The application object as the document model sees it: the settings that documents read
// and the calls they make into the application. The windows behind the calls come with
// the application itself; until then every call is a no-op that a test can override.
#pragma once

#include <windows.h>

#include <cctype>
#include <cstdint>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../model/doc_base.h"
#include "../model/log.h"
#include "../model/dialog_switch.h"
#include "../model/module_globals.h"
#include "../model/pd_base.h"
#include "../share/sharing_app.h"
#include "frame_base.h"
#include "../document/host_callback.h"
#include "../model/privileges.h"
#include "../document/color_set.h"
#include "document_services.h"
#include "host_records.h"
#include "import_component.h"
#include "save_dialogs.h"
#include "tool_set.h"
#include "program_start.h"

class CPDDocBase;
class CPDPage;
class CDvRemoteView;
class CDvWbView;
class CDvFullScreenFrame;
class CDvViewBase;
class CPDDocument;
class CPDFileHeader;
class CDvPrintDialog;
struct CDvHostServices;
struct PDImporterHeader;
struct tagPDShareFileInfo;
class CDvAdvancePageDlg;
class IPDPrintHost;
class IPresentationImporter;
// The parts made when the application is built whole: documents, views, frames.
struct CDvAppParts;

// Server-side recording status in which pages are read without their bodies.
inline constexpr int kDvRecordingHeadersOnly = 1;
// The add-in mode value while the viewer runs inside the presentation program.
inline constexpr int kDvAddInMode = 123789;

inline constexpr int kDvWhiteboardId = 0x10000;
inline constexpr int kDvQuickStartId = 0xFFE0000;
// Internal events the application itself routes or handles.
inline constexpr int kDvEventPresentOn = 10144;
inline constexpr int kDvEventPresentOff = 10145;
inline constexpr int kDvEventPresentNotes = 10148;
inline constexpr int kDvEventAttachView = 10109;
inline constexpr int kDvEventViewModeChanged = 10155;
inline constexpr int kDvEventDocumentAdded = 10200;
inline constexpr int kDvEventOpenFile = 10210;
inline constexpr int kDvEventSave = 10211;
inline constexpr int kDvEventSaveAs = 10212;
inline constexpr int kDvEventPrint = 10213;
inline constexpr int kDvEventCapturePrinter = 10214;
inline constexpr int kDvEventKindChanging = 10303;
inline constexpr int kDvEventPastePage = 10306;
inline constexpr int kDvEventStartClockSync = 10307;
inline constexpr int kDvEventIdle = 10308;
inline constexpr int kDvEventRemotePrintingStart = 10315;
inline constexpr int kDvEventImportRestart = 10326;
inline constexpr int kDvEventContextValue = 10328;
inline constexpr int kDvEventShowDocument = 50001;
inline constexpr int kDvEventSwitchDocument = 50002;
inline constexpr int kDvEventClearDocument = 50003;
// Tells the sharing view that the clock synchronisation started.
inline constexpr int kDvEventClockSyncStarted = 10035;
// Window message to the host container when a document view was attached.
inline constexpr UINT kDvMessageViewAttached = 1038;
// Timer codes of OnTimerTick: timer 100 ticks as 0.
inline constexpr int kDvTickPump = 0;
inline constexpr int kDvTickImport = 101;
inline constexpr int kDvTickRepaint = 102;
// Info-page state once the viewer shows an information page of its own on the whiteboard.
inline constexpr int kDvInfoPageOwn = 2;

// The application's state that the host may read and change.
class CMbSSRProviderSink;
class CPDNodeBase;

// A document's view state: the view pair, the zoom factor and the fit mode (-1 none set).
struct CDvViewStateRecord {
    int offsetX = 0;
    int offsetY = 0;
    double zoom = 1.0;
    int fitMode = -1;
};

class CDvAppContext {
public:
    virtual ~CDvAppContext() = default;
    virtual int GetOnlineMode() { return m_online; }
    // 1, 2 or 3; other values are ignored.
    void SetState(int state) {
        if (state >= 1 && state <= 3) {
            m_state = state;
        }
    }

    int m_state = 1;
    int m_presentationMode = 0;
    int m_presenter = 0;
    int m_online = 1;
    int m_importMode = 0;
    int m_event10328Value = 1;
    int m_importOption = 0;
    // The fit mode of the document a slide show ended on, and of a placeholder page.
    int m_fitMode = 0;
};

// One request to open a file; all but the path optional.
struct CDvOpenRequest {
    const char* path = nullptr;
    // Receives the new document where the path makes one.
    CPDDocument** out = nullptr;
    // The file's own place when path is a local copy: it names the document, and a differing
    // one skips the component size check.
    const char* sourcePath = nullptr;
    // 1: the document stays local (no sharing view).
    BYTE local = 0;
    // ORed into the document's flags: 2 a pre-downloaded file, 4 parameter is the id.
    DWORD kind = 0;
    DWORD parameter = 0;
    // Bit 0: a viewer document goes into the whiteboard as the info page.
    DWORD options = 0;
};

// Codes of the document-file check.
inline constexpr int kDvFileGood = 0;
inline constexpr int kDvFileNotDocument = 1;
inline constexpr int kDvFileTooNew = 2;
inline constexpr int kDvFileDamaged = 3;
inline constexpr int kDvFileUnreadable = 255;

// Where a printed page goes on the device: the viewport of MM_ANISOTROPIC over the window
// (0, 0, page width, page height).
struct CDvPrintMapping {
    int originX = 0;
    int originY = 0;
    int extentX = 0;
    int extentY = 0;
};
// The device's measurements as GetDeviceCaps gives them.
struct CDvPrintDevice {
    int physicalWidth = 0;
    int physicalHeight = 0;
    int offsetX = 0;
    int offsetY = 0;
    int horzRes = 0;
    int vertRes = 0;
};

// The advance dialog's state that the application keeps beside it.
struct CDvAdvanceState {
    bool active = false;
    bool running = false;
    bool repeat = false;
    int period = 0;
    int remaining = 0;
    // The documents offered in the dialog.
    std::vector<DWORD> documents;
};
// What the sharing view sends of the advance state with event 10304.
struct CDvSharedAdvance {
    DWORD documentId = 0;
    DWORD running = 0;
    WORD seconds = 0;
    BYTE flag = 0;
};

// A document file the local user already has, offered for shared documents that arrive.
struct CDvKnownFile {
    std::string path;
    int flag = 1;
    std::string secondPath;
    bool used = false;
    DWORD value = 0;
};
// Longest path of a known file, in characters.
inline constexpr size_t kDvKnownPathMax = 259;

class CDvApp;

// What the built application does for its documents (reports to the host, page requests to
// the session); a bare application (the document model alone) does none of it.
class IDvDocumentHooks {
public:
    // Call-out (0, 15) of a page record {id, page, percent} while the host window is set.
    virtual void NotifyPageChanged(CDvApp& app, const DWORD* record) = 0;
    // Not while the host records on its server (status 1 or 2).
    virtual void RequestPageData(CDvApp& app, CPDDocBase* document, int page) = 0;
    // Message 1041 (id, path) to the host's container window.
    virtual void SendHostMessage(CDvApp& app, const char* path, int documentId) = 0;
    // The shown page's state to the host and the views laid out again.
    virtual void ReportShownPage(CDvApp& app, CPDDocBase* document) = 0;
    virtual void ReportOpenDocuments(CDvApp& app) = 0;
    virtual void RaiseAdvanceDelay(CDvApp& app, CPDDocBase* document, int seconds) = 0;

protected:
    ~IDvDocumentHooks() = default;
};
IDvDocumentHooks& PDGetDocumentHooks();

// What call-out (0, 15) tells the host of a document's page; the whiteboard's page is -1.
struct CDvPageReport {
    DWORD documentId = 0;
    SHORT page = 0;
    WORD zoom = 0;
};

class CDvApp : public CPDBase, public IDvSharingApp {
public:
    CDvApp() {
        PDDebugInfo("Begin CDvApp::CDvApp(), this=0x%x", TraceId());
        PDSetDvApp(this);
        PDSetDocumentApp(this);
        PDSetAppReservedSwitch(&m_reservedSwitch);
        PDSetDialogSwitch(&m_dialogSwitch);
        PDAddInstance();
        PDDebugInfo("End CDvApp::CDvApp(), this=0x%x", TraceId());
    }
    ~CDvApp() override {
        PDDebugInfo("Begin CDvApp::~CDvApp(), this=0x%x", TraceId());
        if (m_closeDocuments) {
            m_closeDocuments(*this);
        }
        RunDeferredDeletes();
        if (m_endOutsideWork) {
            m_endOutsideWork(*this);
        }
        if (PDGetDvApp() == this) {
            PDSetDvApp(nullptr);
            PDSetAppServices(nullptr);
            PDSetAppReservedSwitch(nullptr);
            PDSetDialogSwitch(nullptr);
        }
        if (PDGetDocumentApp() == this) {
            PDSetDocumentApp(nullptr);
        }
        PDReleaseInstance();
        PDDebugInfo("End CDvApp::~CDvApp(), this=0x%x", TraceId());
    }
    // The low 32 bits of the address, as the traces show it.
    unsigned TraceId() const { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)); }
    CDvApp(const CDvApp&) = delete;
    CDvApp& operator=(const CDvApp&) = delete;

    // Makes the documents, views, frames and tools; the host window object builds its
    // application whole, a bare application (as documents use in tests) has none of them.
    void Build();
    bool IsBuilt() const { return m_parts != nullptr; }

    // Offers the event to the frames: in presentation mode the layout event goes to the
    // full-screen frame alone; otherwise the main frame first, then the full-screen frame
    // while its window exists.
    bool RouteEvent(int code, int param) override {
        bool fullScreen = m_fullScreenFrame && m_fullScreenFrame->HasWindow();
        if (m_context.m_presentationMode != 0 && code == kDvEventLayout && fullScreen) {
            return m_fullScreenFrame->RouteEvent(code, param);
        }
        if (m_mainFrame && m_mainFrame->RouteEvent(code, param)) {
            return true;
        }
        return fullScreen ? m_fullScreenFrame->RouteEvent(code, param) : false;
    }

    // The application's own handler of the events no view or frame took. A bare application
    // knows only the layout and presentation-mode events.
    bool OnEvent(int code, int param) override {
        return m_eventHandler ? m_eventHandler(*this, code, param) : OnBareEvent(code, param);
    }
    bool OnBareEvent(int code, int param) {
        switch (code) {
        case kDvEventFitChanged:
            return true;
        case kDvEventPresentOn:
        case kDvEventPresentOff:
        case kDvEventPresentNotes: {
            // The caller hears false even though the mode changed.
            m_context.m_presentationMode = code == kDvEventPresentOn ? 1 : code == kDvEventPresentOff ? 0 : 2;
            if (m_context.m_presentationMode != 0 && m_activeDocument) {
                RouteEvent(kDvEventFitChanged, param);
            }
            m_toolSet.SelectNone();
            return false;
        }
        default:
            return false;
        }
    }

    // Calls the host; when the outermost call-out has returned, the objects queued for
    // deferred deletion die.
    void CallHost(int type, int command, DWORD_PTR value1, DWORD_PTR value2) override {
        if (PDCallHost(type, command, value1, value2) == 0) {
            RunDeferredDeletes();
        }
    }
    // The object dies after the outermost running call-out (or with the application).
    void DeleteLater(CPDBase* object) {
        if (object) {
            m_deferred.emplace_back(object);
        }
    }
    void RunDeferredDeletes() {
        // A destructor may queue more; take the list first.
        while (!m_deferred.empty()) {
            std::vector<std::unique_ptr<CPDBase>> doomed;
            doomed.swap(m_deferred);
        }
    }

    // The module-wide count of modal work under way (save dialogs, the open request).
    static int EnterModuleLoop() {
        int count = ++s_moduleLoop;
        PDDebugInfo("EnterModuleLoop, module lock count=%d", count);
        return count;
    }
    static int ExitModuleLoop() {
        int count = --s_moduleLoop;
        PDDebugInfo("ExitModuleLoop, module lock count=%d", count);
        return count;
    }

    // The timer work of the host window: kDvTickPump for timer 100, then 101 and 102; the
    // one-shot timers are killed on the host window after their work.
    void OnTimerTick(int code);
    // Run once by the host window's constructor: clears the type-library caches left in the
    // temporary folder and registers the viewer's folder for components; 1.
    int StartupHook();
    // The work of WM_DESTROY: the offline save question, then documents, session and windows.
    void OnWindowShutdown();
    // The first half of quitting: no tool, and the quit mark.
    void PreCleanup();
    // Detaches the views and deletes the documents of the tab list.
    void CloseAllDocuments();
    // Closes every document, asking to save each changed one; 0 when the user cancelled or
    // a save failed, else 1.
    int CloseDocumentsAsking();
    // Saves the document to its path; false without a path or when writing failed.
    bool SaveDocument(CPDDocBase* document);
    // Gives the main frame the view and tells the host and the frames.
    void AttachDocumentView(CDvViewBase* view);
    // The show's window made and given the view; the mode and the document's view state
    // before it kept for its end.
    void StartShow(CDvFullScreenFrame& show, CDvViewBase* view);
    // The application kind (0: none) and the view mode it gives.
    void SetApplicationKind(int kind);
    int GetApplicationKind() const { return m_applicationKind; }

    // The print-capture module: loaded by the first installing application, stopped and
    // unloaded by the last. Install is true when the hook runs.
    bool InstallPrintCapturer(DWORD_PTR a, DWORD_PTR b);
    void EndPrintCapturerHook();
    void RemovePrintCapturer();
    // Closes an open menu so that quitting is not held up by it.
    void EndMenu();
    // One print-capture command of a job; data may be null.
    void HandlePrintCapture(int command, DWORD job, const void* data, DWORD size);
    // The document receiving the job's pages; null when none.
    CPDDocBase* FindCaptureDocument(DWORD job) const;

    // Host services (host_services.h): made on first use, freed with the application.
    CDvHostServices& GetHostServices();
    // The host's plug-in container: modules and components are fetched through it.
    void SetPluginContainer(HMODULE container, int value);
    // The viewer's load-error report: message 11772 with the path, and call-out (4, 121).
    void ReportLoadError(const std::string& path);
    // While a file is opened for another viewer instance (its meeting texts copied in): the
    // importer then shows no progress and imports the first slide only.
    bool IsImporting() const { return m_infoDataFlag != 0; }
    // Whether the viewer an import is for runs online: the viewer that handed the file over
    // (its "OrvaneOnlineMode") while ConvertPPT opens it, else this one.
    bool IsImportOnline() { return m_handedOnline >= 0 ? m_handedOnline != 0 : m_context.GetOnlineMode() != 0; }
    // The meeting text of a placeholder kind (1 to 9) while importing for another instance;
    // null otherwise.
    const char* GetMeetingText(int kind);

    // The character set to draw a face in (1 for null, 128 for the Japanese gothic faces).
    int GetFaceCharset(const char* face, int charset);
    bool IsFontInstalled(const char* face);
    std::unique_ptr<CDvHostServices, void (*)(CDvHostServices*)> m_hostServices{nullptr, nullptr};
    std::unique_ptr<IPDPrintHost, void (*)(IPDPrintHost*)> m_printHost{nullptr, nullptr};

    // Application services for the host (app_services.cpp).
    // Saves the document (0: the active one) to the path, or to its own path when null;
    // flags bit 3 keeps the host's save notices out. 1 done or nothing to do, 0 refused or
    // failed. The editor of the viewer's files is made sure of first.
    int SaveDocument(DWORD id, const char* path, BYTE flags);
    // Escape 7: every open document saved into the folder for a fax; false for null.
    bool SaveAllForFax(const char* folder);
    // The host's fax request goes to the sharing view.
    void FaxRequest(DWORD_PTR window, DWORD_PTR value, DWORD_PTR text1, DWORD_PTR text2, DWORD_PTR text3);
    // Opens the record's file as the quick-start document, or reuses the one there is.
    void ShareQuickStart(tagPDShareFileInfo* record);
    // PDOperateCSCmd steps on the document (0: id -2).
    void OperateCaptureScreen(DWORD id, int steps, const char* path);
    // Turns the current page by 90 (clockwise for a non-zero direction); 1 when turned.
    int SetDocumentRotate(int direction);
    // The current page's rotation in degrees; 0 without one.
    int GetDocRotationDegree();
    // Host tags: set (1; 0 for null texts) and applied to a document (1; 0 without it).
    int DvSetTag(signed char key, const char* name, const char* text);
    int DvApplyTags(signed char key, DWORD id);
    // The user's documents folder (short form) with "Orvane" added, created; false when
    // it is unknown or does not fit the buffer.
    static bool PrepareUserFolder(char* buffer, DWORD size);
    // The link shown on the whiteboard: an empty text hides it; a text with a place and
    // font shows it there in the colours (highlight, normal). 0.
    int DvSetITFNLink(const POINT* position, const char* text, const LOGFONTA* font, COLORREF highlight,
                      COLORREF normal);
    const std::string& GetLinkText() const { return m_linkText; }
    std::string m_linkText;
    // Whether on-demand downloads are in use (the host gave a container).
    int m_onDemandSwitch = 0;
    // The import component's answer whether it is busy; 0 without one.
    // The import component's busy answer; the component is loaded to ask it when not held.
    int IsMBDLImporting();

    // Opening: every way of getting a file in ends here. 0 refused or failed, 1 done, 8
    // handed to the presentation program.
    int OpenDocumentFile(const CDvOpenRequest& request);
    // The host's entry: 0 while the import component is busy.
    int OpenDocument(const char* path, CPDDocument** out, const char* sourcePath, BYTE local, DWORD kind,
                     DWORD parameter);
    // kDvFile* codes.
    static int CheckDocumentFile(const char* path);
    // The file to read for a document path: an address is fetched into the cache first (the
    // address itself when nothing came).
    static std::string FetchDocumentFile(const std::string& address);
    // 0 for a file starting FF D8, 1 otherwise, 255 when it cannot be read.
    static int CheckJpegFile(const char* path);
    // The archive tool's command line for the path (the path quoted when it holds a space).
    static std::string MakeArchiveToolCommand(const std::string& program, HWND window, const char* path);
    // A new document in the tab list; attached and active offline, in remote printing or with
    // attach. Null when memory is out.
    CPDDocument* CreateDocument(int flag, bool attach);
    // A new tab's visibility under the id it now has, when the visibility mode changed it.
    void ReportNewVisibility(CPDDocBase* document);
    CPDDocument* CreateNamedDocument(const char* path, bool activate, const char* name, const char* type,
                                     bool local, DWORD flags, bool attach);
    // A switch that ends by reporting its end (endsHere false) finishes there what waited
    // to be shown with it; any other ends it here.
    void SetActiveDocument(CPDDocBase* document, bool endsHere = true);
    // The document waits to be shown when the switch under way ends.
    bool IsPendingActive(const CPDDocBase* document) const {
        return document && m_switchingFrom && m_pendingActive == document && !m_pendingClosed;
    }
    // The frames lay the document (0: the active one) out again in presentation mode or
    // while its page has not arrived; otherwise the page view does.
    void UpdateViewLayout(DWORD id);
    // Routes the layout event with its record {document id, fit mode}; a bare id stands for
    // the document's own mode.
    bool RouteLayout(DWORD id, int fitMode);
    // The single-page document shown that a record of the same source refreshes; null when
    // the record makes a document of its own.
    CPDDocument* FindRefreshTarget(const PDImporterHeader& record);
    // The host's reports: the active document's state and titles, one page's title, all
    // titles of a document (call-out (1, 68) with the count and the texts).
    void NotifyActiveDocumentState();
    void ReportPageTitle(int index);
    void ReportPageTitles(CPDDocBase* document);
    // A whiteboard tab of one empty page, shown; null when memory is out.
    CPDDocument* InsertTabItem(const char* title, DWORD id);
    // A page after the last of the active document; on the whiteboard a new tab instead.
    void NewBlankPage();
    const CDvComponentType* FindComponentType(const char* extension) const;
    void RegisterComponentType(const CDvComponentType& type) { m_componentTypes.push_back(type); }
    // Not owned; the host's loader sets it.
    void SetImportComponent(IDvImportComponent* component) { m_importComponent = component; }
    IDvImportComponent* GetImportComponent() const { return m_importComponent; }

    // Presentation import (app_import.cpp).
    // The presentation branch of opening: 0 refused or failed, 1 done, 8 handed to the add-in.
    int OpenPresentationFile(const CDvOpenRequest& request, const std::string& path, const std::string& extension);
    // The presentation program's version from its registered class (0 when unknown).
    static int GetPresentationProgramVersion();
    // Whether the program opens the Open XML extension (with or without its dot).
    static bool CanOpenOpenXml(const char* extension);
    bool LoadConverter();
    // Frees the converter module (at shut-down).
    void UnloadConverter();
    // The presentation through the converter module into a new document; false when it failed.
    bool ConvertWithConverter(const char* path, CPDDocument** out);
    void EnsureAddInFolder();
    bool RemoveAddInKey();
    bool RegisterDocumentObjectServer();
    // The archive tool with " /t", the host window and the path; false when nothing started.
    bool StartArchiveTool(const char* path);
    // Converts the presentation and sends the importer header record to the target (1: the
    // window the add-in route left in the window properties).
    bool ConvertPPT(HWND target, const char* path);
    // Print-capture command 20: the document the record describes; false when refused or
    // not loaded.
    bool OpenImporterHeader(const void* data, DWORD size);
    // The outside import component, made on first use; null when it cannot be made.
    IDvImportComponent* CreateImportComponent();
    // Has the host draw the whiteboard's information page (call-out (6, 151)) into the page's
    // background; with onlyIfPresent nothing happens unless the whiteboard shows a page; with
    // repaint the page view is repainted (and, unless onlyIfPresent, again by timer 102).
    void RepaintInfoPage(const RECT* rect, LONG value, bool onlyIfPresent, bool repaint);
    // A presenter shows the others where its view of the active document is (event 10123),
    // once the document's fit mode is set.
    void AnnounceZoomPosition(int value);
    // The services the outside import component is given; null in a bare application.
    IDvAppServices* GetAppServicesTable() const;
    // Whether sections are fetched on demand: online, through the host's plug-in container.
    int OnDemandEnabled();
    // The titles the next document made takes (and is marked titled by).
    void SetPageTitles(const char* const* titles, int count);
    // The application's view of that kind (page 1, full-screen 2, sorter 3, sharing 4, notes 5).
    CDvViewBase* GetViewOfKind(int kind) const;
    // The document's sharing node takes the window the document shows in (the full-screen
    // view's during a show, else the page view's) and its size.
    void RefreshDocumentNode(CPDDocBase* document);
    // Internal event 10210: the open dialog (set 0 the viewer's documents, 1 the other set,
    // each with its remembered folder and name), then the chosen file opens; false when
    // nothing was opened.
    bool OpenFileFromDialog(int set);
    // Whether the host window is the process's document control window ("DocViewControl").
    bool IsDocViewControl() const;
    // Internal event 10214: the capture printer through the import component.
    void StartCapturePrinter();
    // At shut-down: the add-in's key goes, and the importer with its program.
    void ShutDownImport();
    void ReleaseImporter();
    // At the application's end: an import's progress window still up is cancelled, the
    // importer released, and the COM server libraries nothing uses any more are freed.
    void EndOutsideWork();
    void DeleteImportCopy();
    const std::string& GetImportCopy() const { return m_importCopy; }
    // Where the outside modules of the import load from (the viewer's folder unless set).
    std::string GetImportModuleFolder() const;
    void SetImportModuleFolder(const std::string& folder) { m_importModuleFolder = folder; }
    static std::string MakeArchiveToolCommand(const std::string& program, const char* option, HWND window,
                                              const char* path);
    int m_silentFailure = 0;
    // Set while shared info data was copied from another instance.
    int m_infoDataFlag = 0;
    int m_handedOnline = -1;  // -1 outside ConvertPPT
    // Shows one message box: the text id (formatted with the argument when given) under the
    // caption id; the answer.
    int ShowMessage(UINT textId, UINT captionId, UINT flags, const char* argument = nullptr, int number = 0);
    static std::string MessageText(UINT textId, const char* argument, int number);
    const std::string& GetLastOpenedPath() const { return m_lastPath; }

    // Saving and printing.
    // Saves the active document: through save-as without a path; 1.
    int SaveActiveDocument();
    // The save dialog, then the write (0: the active document). False when cancelled or failed.
    bool SaveDocumentAs(DWORD id);
    // True when the document (0: the active one, whose id is filled in) may be closed.
    bool ConfirmSaveBeforeClose(DWORD* id);
    void PrintDocument(DWORD id);
    // What the documents' print threads use of the application; made on first use.
    IPDPrintHost& GetPrintHost();
    // Prints the dialog's pages of the document to its DC.
    void PrintToDevice(CPDDocument* document, const CDvPrintDialog& dialog);
    // The owner of the system dialogs the viewer shows: the window with the focus, else the
    // frame, else the host's window.
    HWND DialogOwner() const;
    static CDvPrintMapping ComputePrintMapping(int pageWidth, int pageHeight, const CDvPrintDevice& device,
                                               bool remotePrinting);
    // Printers that capture pages into documents rather than print them.
    static bool IsCapturePrinter(const char* deviceName);
    // Ends the dialog a running print keeps open: the print stops after its current page.
    void EndActiveDialog();
    // The printing dialog's window while a print runs, and the job's cancel flag.
    HWND m_printingWindow = nullptr;
    LONG m_printCancelled = 0;

    // Auto-advance.
    void ShareAdvanceState(int running, int seconds, BYTE flag);
    void UpdateAutoAdvance(CPDDocBase* document, int restart, int flag);
    void StopAutoAdvance(CPDDocBase* document);
    void AdvanceToNextPage(CPDDocBase* document);
    void RaiseAutoAdvanceDelay(CPDDocBase* document, int seconds);
    void CloseAdvancePageDlg();
    // Shows the advance dialog on the host window (with the document list under option 0 = 1);
    // the page view's one-second timer ticks it while advancing runs.
    void OpenAdvancePageDlg();
    void AutoAdvanceTick();
    int GetAdvanceDocState(long* out);
    CDvAdvancePageDlg* GetAdvancePageDlg() const { return m_advanceDlg.get(); }
    // The dialog's object, made when missing: its state lives while its window comes and goes.
    CDvAdvancePageDlg& MakeAdvancePageDlg();
    void ReportTransfer(int value) { CallHost(5, 133, 0, static_cast<DWORD_PTR>(value)); }
    // The seconds before the next advance: the period, or longer when the page shows longer.
    static int AdvanceSeconds(int period, int showMilliseconds);
    CDvAdvanceState& GetAdvanceState() { return m_advance; }
    DWORD GetAdvanceDocument() const { return m_advanceDocument; }
    void SetAdvanceDocument(DWORD id) { m_advanceDocument = id; }
    const CDvSharedAdvance& GetSharedAdvance() const { return m_sharedAdvance; }

    // Known document files (escape 9): false for empty or malformed data, the list empty.
    bool SetKnownDocumentFiles(const BYTE* data, DWORD length);
    const std::vector<CDvKnownFile>& GetKnownDocumentFiles() const { return m_knownFiles; }
    // Opens the first unused known file whose header matches the received one.
    bool FindLocalDocumentFile(const CPDFileHeader& received, DWORD value);
    bool IsKnownObject(DWORD value) const;
    // The services the sharing layer and the playback component use.
    IDvDocumentServices& GetDocumentServices();
    bool InitializePlayback(IDvPlaybackComponent* component);

    // Roles the host gives: each change is reported to the host with the state record.
    void SetPresenter(int presenter);
    void SetHost(int host);
    void SetPanelist(int panelist);
    // Before the sharing session is entered again: every tab closes, the whiteboard starts
    // empty, the roles and masks start over; 1.
    int ReEnroll(HWND window, int value);
    // While a modal dialog holds the host's container disabled: with all, every visible
    // top-level popup the window (null: the container) parents is ended; without, the window
    // (null: the active window) itself when it is a visible popup. Dialogs with the modal
    // frame end with 0, other popups are destroyed.
    void CloseDialogs(HWND window, bool all);
    bool IsPanelistOnly() const override { return m_panelist && !m_presenter && !m_host; }
    bool GetAdvanceToShare(DWORD& documentId, bool& running, WORD& seconds, BYTE& flag) const override {
        documentId = m_sharedAdvance.documentId;
        running = m_sharedAdvance.running != 0;
        seconds = m_sharedAdvance.seconds;
        flag = m_sharedAdvance.flag;
        return true;
    }
    // Document visibility (escapes 3 and 8): the first N tabs are the shared ones.
    void SetDocumentVisibilityMode(int on);
    void SetSharedDocumentCount(int count);
    void ApplyVisibility();
    // Replaces both privilege masks with the host's session control information.
    void SetSessionCtrlInfo(DWORD presenterMask, DWORD attendeeMask);
    // Remembers the host's masks (the state record is reported when they changed and must
    // wait); false while a two-stage open holds masks of its own.
    bool TakeHostMasks(DWORD presenterMask, DWORD attendeeMask);
    // Puts the masks the host gave last back in force; nothing when it gave none.
    void ApplyHostMasks();
    // The reports that end a switch: page and zoom (0, 15), the zoom, the edit state and
    // the document list.
    void ReportSwitchEnd(CPDDocBase* document);
    // (3, 102) when the fit value or zoom differs from the last report.
    void ReportZoom();
    // A document's own zoom change reaches the report once the application is built; a
    // bare application (the document model alone) has no host to tell.
    void ReportDocumentZoom() override {
        if (m_zoomReporter) {
            m_zoomReporter(*this);
        }
    }
    void (*m_zoomReporter)(CDvApp&) = nullptr;
    void SetActiveFitMode(int mode) override { m_context.m_fitMode = mode; }
    void ReportDocumentState(int documentId) override {
        if (m_stateReporter) {
            m_stateReporter(*this, documentId);
        }
    }
    void (*m_stateReporter)(CDvApp&, int) = nullptr;
    // Whether the active document can be edited: a presentation its presenter shows, with
    // its page received, outside a two-stage open.
    bool CanEditActiveDocument() const;
    // 0 for null, else 1.
    int SetNodeName(const char* name);
    const std::string& GetNodeName() const { return m_nodeName; }
    // The whiteboard, the quick-start document or a document of the tab list; null when none.
    CPDDocBase* FindDocument(DWORD id) const override {
        if (m_whiteboard && static_cast<DWORD>(m_whiteboard->GetDocumentId()) == id) {
            return m_whiteboard;
        }
        if (m_quickStart && static_cast<DWORD>(m_quickStart->GetDocumentId()) == id) {
            return m_quickStart;
        }
        for (CPDDocBase* document : m_documents) {
            if (static_cast<DWORD>(document->GetDocumentId()) == id) {
                return document;
            }
        }
        return nullptr;
    }
    // The quick-start document, held apart from the tab list; the application owns it. A
    // previous one dies after the running call-out.
    void SetQuickStartDocument(CPDDocBase* document);
    CPDDocBase* GetQuickStartDocument() const { return m_quickStart; }
    // Makes the document active and attaches the views; with report, the host hears of it
    // unless it is the whiteboard or the quick-start document. False for an unknown id.
    bool SwitchToDocument(DWORD id, bool report);
    // Closes a document of the tab list (0: the active one); the whiteboard stays. False
    // when there is no such document.
    bool ClearDocument(DWORD id, bool report);
    int GetPresentationCount() const;

    // Host state queries of the active document.
    bool HasPrivilege(DWORD bits) const { return PDHasPrivilege(m_presenter, bits); }
    // 0 without a document; else 1 when changed plus 2 without a file path, 0 (without force)
    // when the save privilege is missing, for the whiteboard or without pages.
    int GetSaveFileState(CPDDocBase* document, int force);
    // The first non-zero save state of the open documents.
    int GetFirstSaveState();
    // Joined, registered, and the host and presenter nodes known.
    bool IsSessionReady();
    static int GetPageCount(CPDDocBase* document);
    // The information-template path the host gave; empty when none.
    const std::string& GetInfoTemplate() const { return m_infoTemplate; }
    // False for a null path.
    bool SetInfoTemplate(const char* path);
    // The folder the start-up hook registered for components.
    const std::string& GetComponentFolder() const { return m_componentFolder; }
    // Deletes the type-library cache file in each "PPT*" folder of the temporary folder.
    static void DeleteTypeLibraryCaches();

    int GetCurrentToolType() const { return m_toolSet.GetCurrentToolType(); }
    CDvAppContext& GetContext() { return m_context; }
    CPDDocBase* GetActiveDocument() const override { return m_activeDocument; }
    CPDDocBase* GetWhiteboard() const override { return m_whiteboard; }
    // The documents of the tab list; the whiteboard is held apart.
    const std::vector<CPDDocBase*>& GetDocuments() const override { return m_documents; }
    CDvFrame* GetMainFrame() const { return m_mainFrame; }
    CDvFrame* GetFullScreenFrame() const { return m_fullScreenFrame; }
    // The frame the user works in: the full-screen frame while its view shows, else the main
    // frame. FocusActiveFrame gives it the keyboard focus when it has a window.
    CDvFrame* GetActiveFrame() const { return IsFullScreenViewVisible() ? m_fullScreenFrame : m_mainFrame; }
    void FocusActiveFrame();
    CDvRemoteView* GetRemoteView() const;
    // The root of the shared document tree; null in a bare application.
    CPDNodeBase* GetRootNode() const;
    // The six document views: page view, full-screen view, sorter, sharing view, notes views.
    std::vector<CPDBase*> GetViews() const;
    CDvToolSet& GetToolSet() { return m_toolSet; }
    const CDvColorSet& GetColorSet() const { return m_colorSet; }
    // The colour at index modulo 12 becomes the tools' current and second colour.
    void SelectColorSet(int index) {
        int slot = index % kDvSelectableColors;
        COLORREF color = m_colorSet.GetAt(slot < 0 ? slot + kDvSelectableColors : slot);
        m_toolSet.m_color = color;
        m_toolSet.m_secondColor = color;
    }
    // The page view; null in a bare application.
    CDvViewBase* GetPageView() const;
    const std::vector<CDvViewBase*>& GetViewList() const override { return m_viewList; }
    // A bare application (documents' tests) gives its documents views of its own.
    void SetViewList(std::vector<CDvViewBase*> views) { m_viewList = std::move(views); }
    // The folder of the viewer's own module with its final separator; empty when unknown.
    static std::string GetModuleFolder();

    // The views' drawing services for the page's show buffers come with IPDDocumentApp
    // (GetViewDC, PrepareViewDC, GetViewBitmap, SendViewSnapshot ...).
    // The page and full-screen views' own page objects drawn over the page.
    void DrawViewPageObjects(CDvViewBase* view, HDC* dc) override {
        if (view && dc && *dc && (view->m_viewKind == kDvPageViewKind || view->m_viewKind == kDvFullScreenViewKind)) {
            view->DrawPageObjects(*dc);
        }
    }
    // In the single-step drawing mode (1) the pages neither paint nor render backgrounds:
    // whoever set it draws the frames itself.
    int GetDrawStepMode() const override { return m_drawStepMode; }
    void SetDrawStepMode(int mode) { m_drawStepMode = mode; }
    // A snapshot is due while the host captures the view and a reason was given.
    bool IsSnapshotDue() const override { return m_captureFlag != 0 && m_snapshotReason != 0; }
    void SetSnapshotReason(int reason) override { m_snapshotReason = reason; }
    int GetSnapshotReason() const override { return m_snapshotReason; }
    void SetCaptureFlag(int flag) { m_captureFlag = flag; }

    // What the documents ask beyond the bare application goes through the built one's hooks.
    void SendHostMessage(const char* path, int documentId) override {
        if (m_documentHooks) {
            m_documentHooks->SendHostMessage(*this, path, documentId);
        }
    }
    void RaiseAdvanceDelay(CPDDocBase* document, int seconds) override {
        if (m_documentHooks) {
            m_documentHooks->RaiseAdvanceDelay(*this, document, seconds);
        }
    }
    void ReportOpenDocuments() override {
        if (m_documentHooks) {
            m_documentHooks->ReportOpenDocuments(*this);
        }
    }
    bool ImportWmfFile(const char* path, CPDDocBase* document) override {
        return m_metafileImporter && m_metafileImporter(*this, document, path, false);
    }
    bool ImportEmfFile(const char* path, CPDDocBase* document) override {
        return m_metafileImporter && m_metafileImporter(*this, document, path, true);
    }
    // Without a document: whether the whiteboard is the one shown.
    bool IsWhiteboardDocument(CPDDocBase* document) override {
        return m_whiteboard && (document ? document == m_whiteboard : m_activeDocument == m_whiteboard);
    }
    bool IsQuickStartDocument(CPDDocBase* document) override { return document && document == m_quickStart; }
    // The main frame's load-progress report.
    void PostLoadProgress(int first, int count, int documentId) override {
        if (m_mainFrame) {
            m_mainFrame->PostLoadProgress(first, count, documentId);
        }
    }
    // A received page's download progress: {document id, page, percent}.
    void NotifyPageChanged(const DWORD* record) override {
        if (m_documentHooks) {
            m_documentHooks->NotifyPageChanged(*this, record);
        }
    }
    void RequestPageData(CPDDocBase* document, int page) override {
        if (m_documentHooks) {
            m_documentHooks->RequestPageData(*this, document, page);
        }
    }
    void ReportShownPage(CPDDocBase* document) override {
        if (m_documentHooks) {
            m_documentHooks->ReportShownPage(*this, document);
        }
    }
    IDvDocumentHooks* m_documentHooks = nullptr;
    // The hooks' work in the built application.
    void ReportPageRecord(const DWORD* record);
    void RequestPageDataOf(CPDDocBase* document, int page);
    void SendSavedPath(const char* path, int documentId);
    void ReportPageShown(CPDDocBase* document);
    // 1 when a picture on the clipboard can become a new page of the active document.
    int GetPastePageState();
    // The clipboard's picture as a new page (internal event 10306); virtual for hosts that
    // bring the picture builders.
    virtual void NewPastePage() { OnEvent(kDvEventPastePage, 0); }
    // Slide-show page commands to the document's active view (page -1: the last page); false
    // when nothing was posted. Next and previous also move the page list beside the page.
    bool PostNextPage(CPDDocBase* document) override { return PostPageCommand(document, 10105, 0, true); }
    bool PostPreviousPage(CPDDocBase* document) override { return PostPageCommand(document, 10106, 0, true); }
    bool PostGoToPage(CPDDocBase* document, int page) override {
        return page == -1 ? PostPageCommand(document, 10108, 0, false) : PostPageCommand(document, 10151, page, false);
    }

    // Defined here, as the other virtuals, so that code knowing only this header links.
    bool PostPageCommand(CPDDocBase* document, WPARAM command, LPARAM value, bool withPageList) {
        if (!document) {
            return false;
        }
        // The document's active view: the full-screen view while it shows, else the page view
        // (a presentation mode without the show leaves the pages in the page view).
        CDvViewBase* found[kDvSortViewKind + 1] = {};
        for (CDvViewBase* view : m_viewList) {
            if (view->m_viewKind >= kDvPageViewKind && view->m_viewKind <= kDvSortViewKind && !found[view->m_viewKind]) {
                found[view->m_viewKind] = view;
            }
        }
        CDvViewBase* fullScreen = found[kDvFullScreenViewKind];
        CDvViewBase* active = fullScreen && fullScreen->m_hWnd && IsWindowVisible(fullScreen->m_hWnd)
                                  ? fullScreen
                                  : found[kDvPageViewKind];
        CDvViewBase* pageList = found[kDvSortViewKind];
        if (!active || !active->m_hWnd || !PostMessageA(active->m_hWnd, WM_COMMAND, command, value)) {
            return false;
        }
        if (withPageList) {
            if (IsPageListShown() && pageList && pageList->m_hWnd) {
                pageList->OnEvent(static_cast<int>(command), 0);
            }
            m_snapshotReason = 2;
        }
        return true;
    }

    // The rest of the application as the documents and the sharing layer see it.
    bool OnAppEvent(int code, int param) override { return OnEvent(code, param); }
    bool RouteAppEvent(int code, int param) override { return RouteEvent(code, param); }
    void SelectNoTool() override { m_toolSet.SelectNone(); }
    int GetPresentationMode() const override { return m_context.m_presentationMode; }
    bool IsReEnrolling() const override { return m_reEnrolling != 0; }
    void SetViewMode(int mode) override { m_viewMode = mode; }
    int GetViewModeValue() const override { return m_viewMode; }
    bool IsRecordingHeadersOnly() const override { return m_serverSideRecordingStatus == kDvRecordingHeadersOnly; }
    CMbSSRProviderSink* GetRecordingSink() const override { return m_recordingSink; }
    // The sharing session's online mode asks no save options.
    bool SkipsSaveOptions() const override { return m_context.m_online != 0; }
    bool SavesInBackground() const override { return m_backgroundSave != 0; }
    bool IsAddInMode() const override { return m_context.m_importMode == kDvAddInMode; }
    void NoteFileSaved() override { m_firstSave = 0; }
    bool AskSaveOptions(HWND parent, bool* writeTables) override {
        CDvSaveOptionsDlg options;
        if (options.DoModal(parent, 0) == kDvDialogCancel) {
            return false;
        }
        *writeTables = options.m_writeTables != 0;
        return true;
    }
    void ShowSaveNotice(HWND parent, int fileSize) override {
        CDvSaveNoticeDlg notice(fileSize);
        notice.DoModal(parent, 0);
    }
    bool IsLocalPresenter() const override { return m_presenter != 0; }

    int m_serverSideRecordingStatus = 0;
    // The host's recording sink; not owned, null when the host gave none.
    CMbSSRProviderSink* m_recordingSink = nullptr;
    BYTE m_backgroundSave = 0;
    int m_viewMode = 0;
    int m_firstSave = 1;

    CDvAppContext m_context;
    // The context the sharing session changes; a two-stage open keeps the session away from
    // it while the timed document shows (null meanwhile).
    CDvAppContext* m_sessionContext = &m_context;
    CDvToolSet m_toolSet;
    CDvColorSet m_colorSet;
    CPDDocBase* m_activeDocument = nullptr;
    CPDDocBase* m_whiteboard = nullptr;
    std::vector<CPDDocBase*> m_documents;
    CDvFrame* m_mainFrame = nullptr;
    CDvFrame* m_fullScreenFrame = nullptr;
    HWND m_hostContainer = nullptr;
    // Set when the viewer opens a dialog: ending the popups up is for the viewer's own, and
    // is left alone while it has opened none since the last time.
    BYTE m_dialogSwitch = 0;
    HWND m_hostWindow = nullptr;
    int m_quit = 0;
    int m_annotateMode = 1;
    int m_applicationKind = 0;
    int m_presenter = 0;
    int m_host = 0;
    int m_escape1 = 0;
    int m_escape11 = 0;
    int m_escape15 = 0;
    int m_attendeeImport = 1;
    int m_richMediaBudget = 9999999;
    int m_limitSwitch = 1;
    int m_visibilityMode = 0;
    int m_sharedDocumentCount = 0;
    // Escape-14 options of types 0, 1 and 3.
    int m_option0 = 0;
    int m_option1 = 0;
    int m_option3 = 1;
    DWORD m_lastActiveTick = 0;
    int m_clockSyncStarted = 0;
    // Makes the first save state count documents without the save privilege too.
    int m_forceSave = 0;
    // The view mode of the frames, and the page-view timer 102 repaints.
    int m_frameViewMode = 0;
    // The active document's view state as a slide show found it.
    CDvViewStateRecord m_viewState;
    // While non-zero the presenter's show start and end are not followed here; nothing in
    // this viewer sets it.
    int m_fullScreenLock = 0;
    // Set once a received show end has been carried out (cleared while it is).
    int m_showEnded = 0;
    int m_captureInstalled = 0;
    // Print-capture append mode: while on and not started, a job's pages go into the append
    // document (a spreadsheet's further print jobs) instead of a new one.
    // The open dialog's folder and file name of each set.
    std::string m_openFolders[2];
    std::string m_openNames[2];
    int m_appendMode = 0;
    int m_appendStarted = 0;
    DWORD m_appendDocument = 0;
    int m_panelist = 0;
    // Ids of documents made here count up from 1.
    int m_documentCounter = 0;
    // Remote printing as the host allows it (EnableRemotePrinting).
    int m_remotePrintingEnabled = 1;
    // Set while the host takes view snapshots; the reason of the next one (0: none).
    int m_captureFlag = 0;
    int m_snapshotReason = 0;
    // Starts the program with the command line, show state and current folder.
    bool (*m_programStarter)(const char* program, const char* commandLine, int show, const char* folder) = &DvStartProgram;
    // The playback component's switches.
    int m_playbackOn = 0;
    int m_playbackCounter = 0;
    int m_playbackSecond = 0;
    // Set while the session is entered again.
    int m_reEnrolling = 0;
    // Send message 1046 before each open.
    int m_openNotify = 0;
    // Documents made with the first share flag and the presenter's byte.
    int m_shareFirst = 0;
    // The reserved switch: the page object stores read it (PDGetAppReservedSwitch).
    int m_reservedSwitch = 1;
    // The save dialog starts in the configured folder until a save succeeds.
    int m_saveFolderSwitch = 1;
    // Escape-14 option 5: saves are not checked.
    int m_saveSilently = 0;
    // Set while a save question is open.
    int m_questionOpen = 0;
    // 2 keeps the host's information-page handler away from the page view's messages.
    int m_infoPageState = 0;
    // Starting auto-advance in a session tells the others which document advances.
    int m_shareAdvance = 1;
    // Set while a two-stage open is pending: advance states are not shared.
    int m_twoStagePending = 0;
    // Set while a page's annotations print.
    int m_printing = 0;
    // The main frame shows its page list.
    bool IsPageListShown() const { return m_mainFrame && m_mainFrame->IsThumbnailPaneOn(); }

    // Picture and metafile pages (app_pictures.cpp). Each builder takes the target document
    // (null: the active one), appends one picture page and tells whether the picture was placed.
    bool AddEmfPage(CPDDocBase* document, const BYTE* data, DWORD size, const RECT* frame);
    bool AddWmfPage(CPDDocBase* document, const BYTE* data, DWORD size);
    bool AddDibPage(CPDDocBase* document, const BYTE* data, DWORD size, const RECT* frame);
    bool AddBmpFilePage(CPDDocBase* document, const char* path);
    // A JPEG file; a picture that does not load shows message 30013 and leaves an empty page.
    bool AddPictureFilePage(CPDDocBase* document, const char* path);
    // Reads the metafile file whole into a page of the document; false when it cannot be read.
    bool ImportMetafileFile(CPDDocBase* document, const char* path, bool enhanced);
    // The clipboard's enhanced metafile, else its bitmap, as a new page of the active document
    // (a new document when none or the whiteboard is active): internal event 10306.
    void PasteClipboardPage();
    // The application built whole reads metafile files through ImportMetafileFile.
    bool (*m_metafileImporter)(CDvApp& app, CPDDocBase* document, const char* path, bool enhanced) = nullptr;
    // ---- Document tabs, the host's state queries and its simple document commands
    // (app_tabs.cpp, app_queries.cpp).
    // One tab of the host's tab control.
    struct CDvDocTabItem {
        std::string title;
        bool titled = false;
        DWORD id = 0;
        int flag = 1;
    };
    // Tells the host of the document's tab and adds it at position (appended when the
    // position is not in the list); the whiteboard and the quick-start document get none. 1.
    int InsertTabItem(int position, const char* title, DWORD id, int flag);
    // The tab's new title and the document's name; with notify the views but the page view hear.
    bool RenameDocument(DWORD id, const char* title, bool notify);
    // Swaps the tab of the i-th id into place i; ids past the tabs are passed over.
    void ApplyDocumentTitles(const std::vector<DWORD>& ids, bool notify);
    // The tab's title; null without a tab or title.
    const char* GetDocumentTitle(DWORD id) const;
    int GetTitleCount() const override { return static_cast<int>(m_tabItems.size()); }
    // 0 out of range.
    DWORD GetTitleDocumentAt(int index) const override {
        return index < 0 || static_cast<size_t>(index) >= m_tabItems.size() ? 0 : m_tabItems[static_cast<size_t>(index)].id;
    }
    // False when the document does not exist.
    bool SetDocTabTitle(DWORD id, const char* title);
    bool IsOpenDocument(const CPDDocBase* document) const;
    void RemoveTabItem(DWORD id);
    void FreeTabs() { m_tabItems.clear(); }
    // The document of an operation: the one with the id when found, else the active one.
    CPDDocBase* OperationDocument(DWORD id) const;
    int GetAddPageState() const;
    int GetCloseDocumentState(CPDDocBase* document) const;
    int GetUndoState() const;
    int GetRedoState() const;
    // 0 without a document or record, else 1.
    int GetDocumentState(DWORD id, PDSlideInfo* record);
    // 0 for null outputs, else 1.
    int GetViewMode(long* fullScreen, long* flags) const;
    HWND GetPDWindow(int kind) const;
    bool IsFullScreenViewVisible() const;
    bool IsSortViewVisible() const;
    bool IsNotesViewVisible() const;
    // The value is left alone without an active document.
    void GetAnnotationState(int state, long* value);
    void SetAnnotationState(int state, long value);
    void SelectSlide(DWORD id, int page);
    void GoTo(DWORD id, int direction);
    // The page view's next-document command: with its privilege, the tab after the active one
    // (online one further), from the last back to the first (online during a show, the
    // second) becomes active, reported. False when nothing was switched.
    bool SwitchToNextDocument();
    void ClearAnnotation(DWORD id, int kind);
    void SetZoom(int zoom);
    void SetCurrentTool(int type);
    void SelectViewMode(DWORD id, int showNotes, int flags);
    // (1, 69) with the active document's current page and its text.
    void ReportDocumentList();
    // The current page's text: its length plus 1 without a buffer, else at most size
    // bytes ending within them; 0 for documents without notes, -1 without a current page.
    long GetCurrentPageNotes(tagPageInfo* record, char* buffer, DWORD size);
    // Numbered page names of 260 bytes each, which the caller frees (PDFree).
    int GetSlideNames(DWORD id, char** list, long* count);
    // Escape 14: the application option of the type; true.
    bool SetApplicationOption(long type, long value);
    std::vector<CDvDocTabItem> m_tabItems;
    // Set while the viewport follows a sync: the annotation state 7 answers 0.
    int m_viewportSyncLock = 0;

    // Rich-media files (app_components.cpp). Escape 10: a document of one page of size 1 x 1
    // holding a component object of the type for the file; false only without a path.
    bool OpenRichMediaFile(const char* path, int type);
    // The component type of escape 10's type: 0 by the extension (the web page component when
    // none plays it), empty for unknown types.
    static std::string ComponentTypeFor(const char* extension, int type);
    // Names the pages' maker of component objects; at start.
    static void RegisterComponentMaker();

    // ---- Opens without a shown frame and the flags of a new tab (app_open.cpp, app_tabs.cpp).
    // Offline, when the last open found neither the main frame's nor the full-screen frame's
    // window shown: the host then hears no page titles and the tab carries flag 4.
    bool IsOpenedWithoutFrame() override { return m_context.GetOnlineMode() == 0 && m_openedWithoutFrame; }
    // What (0, 1) tells of the document's tab: 1 and 2 its share bits, 4 opened without frame.
    DWORD TabInsertFlags(CPDDocBase* document);
    bool m_openedWithoutFrame = false;

private:
    int m_drawStepMode = 0;
    // Asks to save a changed or unsaved document; false when the user cancelled or the save
    // failed.
    bool ConfirmClose(CPDDocBase* document);
    bool AskToSave(CPDDocBase* document, UINT textId, UINT captionId, UINT flags, int* answer);
    int ComputeViewMode() const;

    std::string m_infoTemplate;
    // Of the last opened file: name without extension, extension without dot, full path.
    std::string m_lastName;
    std::string m_lastExtension;
    std::string m_lastPath;
    std::vector<std::string> m_pageTitles;
    std::vector<CDvComponentType> m_componentTypes;
    IDvImportComponent* m_importComponent = nullptr;
    // Presentation import (app_import.cpp).
    int ImportThroughAddIn(const CDvOpenRequest& request, const std::string& path, const std::string& extension);
    int ImportInProcess(const CDvOpenRequest& request, const std::string& path, const std::string& extension,
                        int version);
    void HandToAddIn(HWND addIn, const std::string& presentation);
    bool CallCreateAddIn(char* buffer, int inFolder);
    void RestoreAddInsSwitchedOff();
    IPresentationImporter* m_importer = nullptr;
    // Set while the program's other add-ins are off because a hand-over switched them off.
    bool m_otherAddInsOff = false;
    std::string m_importCopy;
    std::string m_importModuleFolder;
    HMODULE m_converterModule = nullptr;
    std::unique_ptr<IDvImportObject, void (*)(IDvImportObject*)> m_importObject{nullptr, nullptr};
    CDvAdvanceState m_advance;
    // Made by the application's own sources; a bare application has none.
    std::unique_ptr<CDvAdvancePageDlg, void (*)(CDvAdvancePageDlg*)> m_advanceDlg{nullptr, nullptr};
    DWORD m_advanceDocument = 0;
    CDvSharedAdvance m_sharedAdvance;
    // The masks the host gave last.
    bool m_hostMasksGiven = false;
    DWORD m_hostPresenterMask = 0;
    DWORD m_hostAttendeeMask = 0;
    // The fit value and zoom last reported with (3, 102).
    int m_reportedFit = 0;
    int m_reportedZoom = 0;
    std::vector<CDvKnownFile> m_knownFiles;
    std::vector<DWORD> m_receivedObjects;
    std::unique_ptr<IDvDocumentServices> m_services;
    IDvPlaybackComponent* m_playback = nullptr;
    int OpenViewerDocument(const CDvOpenRequest& request, const std::string& path);
    // Reads a viewer document into the whiteboard as the information page; 1, or 0 when
    // the file did not read.
    int OpenInfoPageDocument(const std::string& path);
    // The whiteboard read as the information page shown from its first page: the link pop-up
    // hidden and the page view repainted (app_info_open.cpp).
    void ShowInfoPageStart(CPDDocument& whiteboard);
    int OpenComponentFile(const CDvOpenRequest& request, const std::string& path, const CDvComponentType& type);
    int OpenPictureFile(const std::string& path, const std::string& extension);
    int OpenWithImportComponent(const std::string& path, const std::string& extension);
    int OpenArchiveDocument(const std::string& path);
    void RecomputeViewMode();
    // The frames take the view mode; 10155 tells them when it changes.
    void ApplyFrameViewMode(int mode);
    // A document just added to the tab list takes its visibility quietly: the host hears it
    // under the document's own id, once it has one (ReportNewVisibility).
    void ApplyVisibilityTo(CPDDocBase* document, size_t index);
    void SendContainer(UINT message, WPARAM wParam, LPARAM lParam);
    void AnnounceCurrentPage(CPDDocBase* document);
    // Print jobs and the documents their pages go into.
    std::vector<std::pair<DWORD, CPDDocBase*>> m_captureJobs;
    // The source file each document made from an importer record came from, by document id.
    std::vector<std::pair<DWORD, std::string>> m_recordSources;
    std::string m_componentFolder;
    std::string m_nodeName;
    void AttachViews(CPDDocBase* document);
    void ShowPageScrollBars(bool show);
    // The whiteboard, which has no page list, shown on its own: the main frame's page list
    // goes back to closed, as it starts.
    void ClosePageList();
    // The rest of a switch to the whiteboard or the quick-start document, now shown; the id
    // of the document left (0: none).
    void ShowSpecialDocument(DWORD previousId, CPDDocBase* document);
    // Whether the document of this id is the one shown.
    bool Shows(DWORD id) const {
        return m_activeDocument && static_cast<DWORD>(m_activeDocument->GetDocumentId()) == id;
    }
    // Makes the document the one shown once the document left (marked as switching) has
    // asked for its current page's data; an activation asked for meanwhile wins.
    void MakeActive(CPDDocBase* document);
    void SetPendingActive(CPDDocBase* document);
    // The document being left while it asks for its page's data (a mark only, never used to
    // reach the document), and the one to show after it.
    CPDDocBase* m_switchingFrom = nullptr;
    CPDDocBase* m_pendingActive = nullptr;
    bool m_pendingClosed = false;
    // The host asked for the successor: shown, it hears the switch.
    bool m_pendingReported = false;
    // Switches ended so far: a switch whose call-out made another switch end leaves the
    // reports to it.
    unsigned m_switchEnds = 0;
    void ReportState();

    // The whole application's event handler.
    bool HandleEvent(int code, int param);

    static inline std::atomic<int> s_moduleLoop{0};
    // Set when the application is built whole; a bare application (documents' tests) links
    // without the application's own sources.
    bool (*m_eventHandler)(CDvApp&, int, int) = nullptr;
    void (*m_closeDocuments)(CDvApp&) = nullptr;
    void (*m_endOutsideWork)(CDvApp&) = nullptr;
    std::vector<std::unique_ptr<CPDBase>> m_deferred;
    CPDDocBase* m_quickStart = nullptr;
    std::unique_ptr<CPDBase> m_quickStartOwner;
    // Last, so that it goes first: the views and frames hold the application.
    // The six views in the order GetViews gives them, for the documents' lookups.
    std::vector<CDvViewBase*> m_viewList;
    std::unique_ptr<CDvAppParts, void (*)(CDvAppParts*)> m_parts{nullptr, nullptr};
};

// The application behind what a document or the sharing layer holds of it; null for none.
inline CDvApp* DvAppOf(IPDDocumentApp* app) { return dynamic_cast<CDvApp*>(app); }

// Hands the document services to the recording-playback component; false for null.
bool PDRVP2Initialize(IDvPlaybackComponent* component);
