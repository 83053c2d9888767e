// The viewer's child window inside the host's window: it holds the application, routes
// commands to it as events, watches the host's container window and answers the host.
#pragma once

#include <windows.h>

#include <string>

#include "dv_app.h"

inline constexpr UINT_PTR kDvRepaintTimer = 100;
inline constexpr UINT_PTR kDvImportTimer = 101;
inline constexpr UINT_PTR kDvInfoPageTimer = 102;
// Repaints the info-page rectangle in wParam (a RECT*) with the flag in lParam.
inline constexpr UINT kDvMessageInfoPageRepaint = 1056;
// A save finished on another thread: the host window tells the container on its own thread
// (wParam the document id, lParam a heap copy of the path, freed here).
inline constexpr UINT kDvMessageSavedPath = WM_APP + 0x41;
// The sharing engine has something for this viewer: the pump runs now (posted from the
// engine's own thread).
inline constexpr UINT kDvMessageEngineWake = WM_APP + 0x42;
// Print-capture silence after which a hidden viewer is brought back.
inline constexpr DWORD kDvRestoreSilence = 150000;
inline constexpr int kDvEventContainerActive = 10309;

// The application's quick-start host, installed while a host window object lives
// (dv_qs_host.cpp).
void DvInstallQsHost();
void DvRemoveQsHost();

class CDocView {
public:
    using SleepFunction = void (*)(DWORD milliseconds);
    // Opens a file for the host (path, flag, source kind); 0 when nothing was opened.
    using OpenFunction = int (*)(CDvApp& app, const char* path, int flag, int sourceKind);
    using TickFunction = DWORD (*)();
    // The host's callback for remote printing it does not support.
    using UnsupportedCallback = void (*)(int);

    CDocView();
    virtual ~CDocView();
    CDocView(const CDocView&) = delete;
    CDocView& operator=(const CDocView&) = delete;

    // The child window of parent covering its client area; false when it cannot be made.
    bool Create(HWND parent);
    void DestroyWindow();
    HWND GetHWnd() const { return m_hWnd; }
    CDvApp& GetApp() { return m_app; }

    int Show(int show);
    int SessionEnroll3(unsigned short* name, long a, long b, unsigned short* s1, unsigned short* s2,
                       unsigned short* s3);
    int SessionReEnroll(unsigned short* name, long a, long b, unsigned short* s1, unsigned short* s2,
                        unsigned short* s3);
    int QuitApp(long reason);
    int PDEscapeParameter(int code, long a, long b, unsigned char* data, unsigned long length, long* out);
    int OpenPredownloadedFiles(unsigned char* data, unsigned long length, unsigned long reserved, long* out);
    int Undo(long);
    int Redo(long);
    int CopyPage(long);
    int GetAttendeePrivileges(long* out);
    int GetOpenFileDialogState(long* out);
    int InstallMBPrinterDriverOnly(long* out);
    int GetCopyPageState(long* out);
    int GetClearAnnotationState(long* out);
    int GetSaveAsDialogState(long* out);
    int GetPrintState(long* out);
    int SetRosterState(long state);
    int GetRosterState(long* out);
    int GetAnnotateState(long* out);
    // The quick-start bridges (dv_qs_host.cpp): a control property of the document's loaded
    // page (page -1: the page shown); 1 when a control took it.
    int QsSetFrameSize(long document, RECT* rect);
    int QsSetProperty(long document, long value, unsigned short* name, int option, void* data);
    int QsGetProperty(long document, long value, unsigned short* name, int option, void** out);
    int GetLastActiveTick(long* out);
    int EnableRemotePrinting(long enable);
    int SetIsSupported(int supported, void* callback);

    // The joined enrolment text of the last enrolment.
    const char* GetEnrollText() const { return m_enrollText; }

    // Seams: the pause of QuitApp, and opening files (which documents provide).
    static void SetSleepFunction(SleepFunction sleep);
    static void SetOpenFunction(OpenFunction open);
    // The tick count the hidden-viewer restore measures its silence with.
    static void SetTickFunction(TickFunction tick);

    // Brings a hidden viewer back when print capture was silent for long; the time of the
    // call is kept either way.
    void RestoreHiddenViewer(bool show);
    // Ends the dialogs the host container owns while it is disabled by them.
    void ClosePopupDialogs();

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ContainerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnContainerMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCreate();
    void OnDestroy();
    void FillParent();
    void Unsubclass();
    int Enroll(const char* trace, unsigned short* name, long a, long b, unsigned short* s1, unsigned short* s2,
               unsigned short* s3, bool first);
    int OpenList(unsigned char* data, unsigned long length, int sourceKind);
    void TouchRemotePrinting();
    LRESULT OnCopyData(const COPYDATASTRUCT* data);
    // Writes the answer of a state query and traces it.
    static int Answer(long* out, bool value, const char* trace);

    HWND m_hWnd = nullptr;
    HWND m_container = nullptr;
    WNDPROC m_containerPrevious = nullptr;
    CDvApp m_app;
    UINT_PTR m_repaintTimer = 0;
    int m_remotePrintingEnabled = 1;
    int m_remotePrintingSupported = 1;
    void* m_unsupportedCallback = nullptr;
    DWORD m_lastPrintTick = 0;
    char m_enrollText[256] = {};
};
