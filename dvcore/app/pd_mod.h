// The viewer's interface to its host: the module object the host creates first, and the
// application entry point it hands out.
#pragma once

#include <windows.h>

#include "../document/host_callback.h"
#include "host_records.h"

class CDocView;
class CDvApp;
class CDvAppContext;
class CDvFrame;
class CPDDoc;
class CMbSSRProviderSink;
struct PDStringMap;
struct tagPDShareFileInfo;
enum PDOperateCSCmd : int;

enum PDToolType : int { PD_TOOL_NONE = -1 };
enum PDQsOption : int { PD_QS_OPTION_NONE = 0, PD_QS_OPTION_TEXT = 2 };

using PDInfoPageEventHandler = PDInfoPageHandler;

class CPDApp {
public:
    explicit CPDApp(CDvApp* app) : m_app(app) {}
    ~CPDApp() = default;

    PDToolType GetCurrentToolType();
    // Document tabs, the state queries and the simple commands of the document (0: the
    // active one); the queries answer through the out value and return 0.
    long SetDocTabTitle(long documentId, char* title);
    long GetPastePageState(long* out);
    long GetUndoState(long* out);
    long GetRedoState(long* out);
    int GetSlideInfo(long documentId, PDSlideInfo* info);
    int GetSlideNames(long documentId, char** names, long* count);
    int GetViewMode(long, PDViewMode* fullScreen, long* flags);
    long GetAnnotationState(long state, long* out);
    long SetAnnotationState(long state, long value);
    unsigned long GetAnnotationColor();
    void SetAnnotationColor(unsigned long color);
    void SetCurrentTool(PDToolType type);
    void SelectSlide(long documentId, long page);
    void GoTo(long documentId, PDStep step);
    void ClearAnnotation(long documentId, PDAnnoType kind);
    void SetZoom(long, long zoom);
    void SelectViewMode(long documentId, PDViewMode showNotes, long flags);
    HWND GetPDWindow(PDWndType kind);
    long GetDocRotationStatus();
    long GetCurrentPageNotes(tagPageInfo* info, char* buffer, unsigned long size);
    CDvFrame* GetMainFrame();
    void SetAnnotateMode(int mode);
    void SetServerSideRecordingStatus(unsigned long status);
    void SetServerSideRecordingProviderSink(CMbSSRProviderSink* sink);
    void SelectColorSet(int index);
    // The meeting's texts for the information page; ignored without the flags' top bit.
    void AddInfoPage(const char* meetingName, const char* meetingNumber, const char* hostName, const char* hostKey,
                     const char* teleconference, const char* agenda, const char* password, const char* attendeeId,
                     const char* linkText, unsigned long flags);
    // The plug-in container through which on-demand modules are fetched, and the value every
    // call into it passes first; the pointer and the text are not used.
    void SetOdeDownloadParameter(HINSTANCE container, void* reserved, long value, const char* text);
    void SetLastActiveTick();
    void SetPresenterID(long) {}
    // The information page's template file; 0 for a null path.
    unsigned char SetInfoTemplate(const char* path);
    void FaxDataHandle(long, long) {}
    void GetFileTypes(PDStringMap**, int*) {}
    // Online the document is cleared at once; offline the user is asked first.
    unsigned char ClearCurrentDocument(unsigned long documentId, int flag);
    void SwitchDocument(unsigned long documentId, unsigned char flag);
    long GetSaveFileState(CPDDoc* document, int force);
    long GetSaveFileStateEx(long documentId, int force);
    long GetCloseDocumentState(long* out);
    long GetAddPageState(long* out);
    // 1 (0 for null): whether auto-advance may be offered.
    long GetAdvanceDocState(long* out);
    void OpenAdvancePageDlg();
    // Prints the document (0: the active one).
    void FilePrint(unsigned long documentId);
    long GetPPTDocumentNumber();
    void SetArmPath(char* path);
    // Recording requests of the host go to the sharing view (0 start, 1 stop and publish,
    // 2 stop); -1 without one. The configuration is accepted and not used.
    long RvpConfigure(unsigned long, unsigned long, long, long, unsigned long, char*);
    long RvpDoCommand(unsigned long request, unsigned long, unsigned long);
    // The recording-playback component gets the document services; 0 for null.
    unsigned char PDRVP2Initialize(void* component);
    void SetFocusToActiveFrame();
    // The clipboard's picture as a new page of the active document.
    void NewPastePage();
    // A blank page after the active document's pages; on the whiteboard or the quick-start
    // document a new whiteboard tab with one page instead. The argument is not used.
    void NewBlankPage(unsigned long);
    // A whiteboard tab of the record's title and id; a record without an id gets one made
    // from the enrolment, written back into it.
    void ShareWhiteBoard(tagPDShareFileInfo* record);
    void InvalidateInfoPage(RECT* rect, int flag);
    void SetHost(int host);
    void SetPanelist(int panelist);
    void SetPresenter(int presenter);
    int SetNodeName(const char* name);
    void SetSessionCtrlInfo(unsigned long presenterMask, unsigned long attendeeMask);
    unsigned char ReEnroll(HWND window, int value);
    // Opens a file as the host asks; 0 while the import component is busy.
    int OpenDocument(const char* path, CPDDoc** out, const char* sourcePath, unsigned char flag, unsigned long kind,
                     unsigned long parameter);
    // 0 without an application; snapshots come with the page view.
    long CaptureSnapshot(int reason);
    // Converts the presentation and sends its importer header record to the target (1: the
    // window left in the window properties by the add-in route).
    bool ConvertPPT(HWND target, const char* path);
    // Sends the event to the application's routing.
    bool RouteEvent(int code, int param);
    // Deletes the component registrations, keeping the "Authoring" site unless removeAll.
    static int RemoveKVFRegister(int removeAll);

    // Application services for the host.
    // The document (0: the active one) saved to the path (null: its own); 1 done, 0 failed.
    int SaveDocument(long documentId, const char* path, unsigned char flags);
    void FaxRequest(HWND window, const char* text1, const char* text2, unsigned long value, const char* text3);
    void ShareQuickStart(tagPDShareFileInfo* record);
    void OperateCaptureScreen(long documentId, PDOperateCSCmd steps, const char* path);
    long SetDocumentRotate(int direction);
    long GetDocRotationDegree();
    long DvSetTag(signed char key, const char* name, const char* text);
    long DvApplyTags(signed char key, long documentId);
    long IsMBDLImporting();
    // The first argument is not used.
    long DvSetITFNLink(void*, POINT* position, const char* text, LOGFONTA* font, unsigned long highlight,
                       unsigned long normal);

private:
    CDvApp* m_app;
};

// Hosts call the virtual methods by their place in the table, which starts with Show:
// the destructor stays out of it, and nothing derives from the class.
class CPDMod final {
public:
    CPDMod();
    ~CPDMod();
    // Owns its host window and entry point: a copy would free them twice.
    CPDMod(const CPDMod&) = delete;
    CPDMod& operator=(const CPDMod&) = delete;

    // 1 when the viewer's window exists in parent afterwards.
    int NewInstance(HWND parent);
    void DestroyWindow();
    CPDApp& GetApp() { return *m_app; }
    CDvAppContext& GetAppContext();
    HWND GetHWnd();

    virtual long Show(int show);
    virtual long SessionEnroll3(unsigned short* name, long a, long b, unsigned short* s1, unsigned short* s2,
                                unsigned short* s3);
    virtual long SessionReEnroll(unsigned short* name, long a, long b, unsigned short* s1, unsigned short* s2,
                                 unsigned short* s3);
    virtual long QuitApp(long reason);
    virtual long GetAttendeePrivileges(long* out);
    virtual long GetOpenFileDialogState(long* out);
    virtual long InstallMBPrinterDriverOnly(long* out);
    virtual long Undo(long);
    virtual long Redo(long);
    virtual long CopyPage(long);
    virtual long GetCopyPageState(long* out);
    virtual long GetClearAnnotationState(long* out);
    virtual long GetSaveAsDialogState(long* out);
    virtual long GetPrintState(long* out);
    virtual long SetRosterState(long state);
    virtual long GetRosterState(long* out);
    virtual long GetAnnotateState(long* out);
    virtual long PDEscapeParameter(int code, long a, long b, unsigned char* data, unsigned long length, long* out);
    virtual long OpenPredownloadedFiles(unsigned char* data, unsigned long length, unsigned long reserved,
                                        long* out);
    virtual long QsSetFrameSize(long, RECT*);
    virtual long QsSetProperty(long, long, unsigned short* name, PDQsOption, void* value);
    virtual long QsGetProperty(long, long, unsigned short* name, PDQsOption, void** value);
    virtual long GetLastActiveTick(long* out);
    virtual long EnableRemotePrinting(long enable);
    virtual long SetIsSupported(int supported, void* callback);

    static void SetGlobalCallback(PDHostCallback callback);
    static void SetInfoPageEventHandler(PDInfoPageEventHandler handler, void* user);
    static bool IsRemotePrinting();
    static void IsRemotePrinting(bool on);
    static void DebugInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // The resource module beside the given module (the given module when it cannot be loaded),
    // its release, and the module instance the viewer takes resources and paths from.
    static HINSTANCE LoadResourceDll(HINSTANCE module);
    static void FreeResourceDll();
    static void SetModuleInstance(HINSTANCE module);
    // The compression engine: Initialize answers whether it loaded.
    class PDCompress {
    public:
        static bool Initialize();
        static void Cleanup();
    };
    static char* pd_lstrcpyn(char* destination, const char* source, int size);
    // What loading and unloading the library does: the resource module from the module's own
    // folder, the module instance, the user-interface library's resources, the compression
    // engine; always true. Detach undoes it.
    static bool ModuleAttach(HINSTANCE module);
    static void ModuleDetach();

private:
    CDocView* m_docView;
    CPDApp* m_app;
};
