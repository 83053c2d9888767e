// The viewer's interface to its host: the module object the host creates first, and the
// application entry point it hands out.
#pragma once

#include <windows.h>

#include "../document/host_callback.h"

class CDocView;
class CDvApp;
class CDvAppContext;
class CDvFrame;
class CPDDoc;
class CMbSSRProviderSink;
struct PDStringMap;

enum PDToolType : int { PD_TOOL_NONE = -1 };
enum PDQsOption : int { PD_QS_OPTION_NONE = 0, PD_QS_OPTION_TEXT = 2 };

using PDInfoPageEventHandler = PDInfoPageHandler;

class CPDApp {
public:
    explicit CPDApp(CDvApp* app) : m_app(app) {}
    ~CPDApp() = default;

    PDToolType GetCurrentToolType();
    CDvFrame* GetMainFrame();
    void SetAnnotateMode(int mode);
    void SetServerSideRecordingStatus(unsigned long status);
    void SetServerSideRecordingProviderSink(CMbSSRProviderSink* sink);
    void SelectColorSet(int index);
    // The meeting's texts for the information page; ignored without the flags' top bit.
    void AddInfoPage(const char* meetingName, const char* meetingNumber, const char* hostName, const char* hostKey,
                     const char* teleconference, const char* agenda, const char* password, const char* attendeeId,
                     const char* linkText, unsigned long flags);
    // The plug-in container through which on-demand modules are fetched.
    void SetOdeDownloadParameter(HMODULE container, int value);
    void SetLastActiveTick();
    void SetPresenterID(long) {}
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
    void SetFocusToActiveFrame();
    void InvalidateInfoPage(RECT* rect, int flag);
    void SetHost(int host);
    void SetPanelist(int panelist);
    void SetPresenter(int presenter);
    int SetNodeName(const char* name);
    void SetSessionCtrlInfo(unsigned long presenterMask, unsigned long attendeeMask);
    unsigned char ReEnroll(HWND window, long value);
    // Opens a file as the host asks; 0 while the import component is busy.
    int OpenDocument(const char* path, CPDDoc** out, const char* sourcePath, unsigned char flag, unsigned long kind,
                     unsigned long parameter);
    // 0 without an application; snapshots come with the page view.
    long CaptureSnapshot(int reason);
    // Sends the event to the application's routing.
    bool RouteEvent(int code, int param);
    // Deletes the component registrations, keeping the "Authoring" site unless removeAll.
    static int RemoveKVFRegister(int removeAll);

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

private:
    CDocView* m_docView;
    CPDApp* m_app;
};
