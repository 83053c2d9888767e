// The viewer's child window inside the host's window: it holds the application, routes
// commands to it as events, watches the host's container window and answers the host.
#pragma once

#include <windows.h>

#include <string>

#include "dv_app.h"

inline constexpr UINT_PTR kDvRepaintTimer = 100;
inline constexpr int kDvEventContainerActive = 10309;

class CDocView {
public:
    using SleepFunction = void (*)(DWORD milliseconds);
    // Opens a file for the host (path, flag, source kind); 0 when nothing was opened.
    using OpenFunction = int (*)(CDvApp& app, const char* path, int flag, int sourceKind);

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
    int GetLastActiveTick(long* out);
    int EnableRemotePrinting(long enable);
    int SetIsSupported(int supported, void* callback);

    // The joined enrolment text of the last enrolment.
    const char* GetEnrollText() const { return m_enrollText; }

    // Seams: the pause of QuitApp, and opening files (which documents provide).
    static void SetSleepFunction(SleepFunction sleep);
    static void SetOpenFunction(OpenFunction open);

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ContainerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnContainerMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCreate();
    void OnDestroy();
    void FillParent();
    void Unsubclass();
    int Enroll(const char* trace, unsigned short* s1, unsigned short* s2, unsigned short* s3);
    int OpenList(unsigned char* data, unsigned long length, int sourceKind);
    void TouchRemotePrinting();

    HWND m_hWnd = nullptr;
    HWND m_container = nullptr;
    WNDPROC m_containerPrevious = nullptr;
    CDvApp m_app;
    UINT_PTR m_repaintTimer = 0;
    int m_remotePrintingEnabled = 1;
    int m_remotePrintingSupported = 1;
    void* m_unsupportedCallback = nullptr;
    char m_enrollText[256] = {};
};
