// The conversion progress dialog and the thread that runs it.
#include "convert_progress.h"

#include <cstdio>

#include "../model/property_window.h"
#include "../model/resource_module.h"
#include "../import/pres_progress.h"
#include "dv_dialog.h"

namespace {

// SetFileName sleeps in steps of this length while it waits for the dialog, up to kProgressWaitMs.
// With 100 and 5001 that is about 51 sleeps before it gives up.
constexpr DWORD kProgressPollMs = 100;
constexpr DWORD kProgressWaitMs = 5001;
constexpr char kProgressProperty[] = "OrvPPTImportingProgress";

// Lives on the progress thread, where messages sent from the converting thread are handled, so its
// members need no lock. The ways to end share one tail: OK or Cancel falls into WM_CLOSE, which
// marks the owner cancelled, and that falls into kDvProgressClose, which destroys the window and
// ends the message loop.
class CDvConvertProgressDlg : public CDvDialog<CDvConvertProgressDlg> {
public:
    static int TemplateId() { return kDvProgressTemplate; }

    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        switch (message) {
        case WM_INITDIALOG:
            SetForegroundWindow(m_hWnd);
            m_cancel.Attach(GetDlgItem(m_hWnd, IDCANCEL));
            // The template's text is kept before a name is written over it, because each later
            // file name starts again from this lead-in.
            GetDlgItemTextA(m_hWnd, kDvProgressFileLine, m_lead, sizeof m_lead);
            result = TRUE;
            return true;
        case kDvProgressSetFileName:
            // The line is the template's lead-in and one name: a later file replaces the
            // earlier one rather than being appended to it.
            if (lParam) {
                SetDlgItemTextA(m_hWnd, kDvProgressFileLine, m_lead);
                ShowProgressFileName(m_hWnd, reinterpret_cast<const char*>(lParam));
            }
            return true;
        case kDvProgressSetRange:
            // lParam is the upper bound and the lower one is 0. The position goes back to 0 so
            // that a second range does not start with the bar partly filled.
            SendDlgItemMessageA(m_hWnd, kDvProgressBar, PBM_SETRANGE32, 0, lParam);
            SendDlgItemMessageA(m_hWnd, kDvProgressBar, PBM_SETPOS, 0, 0);
            return true;
        case kDvProgressStep:
            SendDlgItemMessageA(m_hWnd, kDvProgressBar, PBM_STEPIT, 0, 0);
            return true;
        case WM_COMMAND:
            if (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL) {
                return false;
            }
            [[fallthrough]];
        case WM_CLOSE:
            if (auto* owner = reinterpret_cast<CDvConvertProgress*>(GetWindowLongPtrA(m_hWnd, GWLP_USERDATA))) {
                owner->MarkCancelled();
            }
            [[fallthrough]];
        // Stop and the destructor enter here, below WM_CLOSE, so an ordinary end of the conversion
        // is not recorded as a cancellation.
        case kDvProgressClose:
            DestroyWindow(m_hWnd);
            PostQuitMessage(0);
            return true;
        default:
            return false;
        }
    }

private:
    PDSkin::Button m_cancel;
    char m_lead[261] = {};
};

}  // namespace

// The window is created on this thread because its messages are delivered to the thread that made
// it. If creation fails the thread ends with m_window still null, and Step and SetRange then
// answer false.
DWORD WINAPI CDvConvertProgress::ProgressThread(LPVOID param) {
    auto* self = static_cast<CDvConvertProgress*>(param);
    CDvConvertProgressDlg dialog;
    HWND window = dialog.Create(nullptr, nullptr, reinterpret_cast<LPARAM>(self));
    if (!window) {
        return 0;
    }
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    // Published only after the owner pointer is in place, so a caller that sees the window can
    // send to a dialog that already knows its owner.
    self->m_window.store(window);
    ShowWindow(window, SW_SHOW);
    if (HWND properties = PDGetPropertyWindow()) {
        SetPropA(properties, kProgressProperty, window);
    }
    MSG msg{};
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (!IsWindow(window) || !IsDialogMessageA(window, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    return 0;
}

CDvConvertProgress::~CDvConvertProgress() {
    // The conversion may end without Stop; the thread must not outlive this object.
    if (m_thread) {
        if (HWND window = m_window.load(); window && IsWindow(window)) {
            SendMessageA(window, kDvProgressClose, 0, 0);
        } else {
            PostThreadMessageA(m_threadId, WM_QUIT, 0, 0);
        }
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
    }
}

int CDvConvertProgress::IsDisabled() { return m_enabled ? 0 : 1; }

int CDvConvertProgress::LoadString(UINT id, char* buffer, int size) {
    return PDResource::LoadString(id, buffer, size);
}

bool CDvConvertProgress::Start() {
    if (!m_enabled) {
        return true;
    }
    if (m_thread) {
        return false;
    }
    // Cleared before the thread exists, so that SetFileName waits for the new dialog and does not
    // take a handle left from an earlier run.
    m_window.store(nullptr);
    m_thread = CreateThread(nullptr, 0, &CDvConvertProgress::ProgressThread, this, 0, &m_threadId);
    return m_thread != nullptr;
}

bool CDvConvertProgress::Stop() {
    if (!m_enabled) {
        return true;
    }
    if (!m_thread) {
        return false;
    }
    // With a window the dialog closes itself and quits its loop; without one there is only the
    // thread to address.
    if (HWND window = m_window.load(); window && IsWindow(window)) {
        SendMessageA(window, kDvProgressClose, 0, 0);
    } else {
        PostThreadMessageA(m_threadId, WM_QUIT, 0, 0);
    }
    // The thread holds this object; it ends before the handle goes.
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = nullptr;
    m_window.store(nullptr);
    return true;
}

bool CDvConvertProgress::Step() {
    if (!m_enabled) {
        return true;
    }
    HWND window = m_window.load();
    if (!window) {
        return false;
    }
    SendMessageA(window, kDvProgressStep, 0, 0);
    return true;
}

bool CDvConvertProgress::SetRange(int steps) {
    if (!m_enabled) {
        return true;
    }
    HWND window = m_window.load();
    if (!window) {
        return false;
    }
    SendMessageA(window, kDvProgressSetRange, 0, steps);
    return true;
}

// Waits for the dialog, since a name may come right after Start while the thread is still creating
// it. It answers true even if no window appeared and the name was not shown.
bool CDvConvertProgress::SetFileName(const char* text) {
    if (!m_enabled) {
        return true;
    }
    const DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps past zero. Without a thread
    // there is nothing to wait for.
    while (!m_window.load() && m_thread && GetTickCount() - start < kProgressWaitMs) {
        Sleep(kProgressPollMs);
    }
    if (HWND window = m_window.load()) {
        // A sent message returns after the dialog has handled it, so the caller's text need only
        // live for this call.
        SendMessageA(window, kDvProgressSetFileName, 0, reinterpret_cast<LPARAM>(text));
    }
    return true;
}

bool CDvConvertProgress::Query(int) { return false; }

BYTE CDvConvertProgress::IsCancelled() { return m_cancelled.load(); }
