// The import's progress dialog and its thread.
#include "pres_progress.h"

#include <cstdio>
#include <cstring>

#include "../model/module_globals.h"
#include "../model/property_window.h"
#include "../model/resource_module.h"
#include "../model/string_helpers.h"
#include "pres_importer.h"
#include "win32/file.h"
#include "win32/module.h"
#include "win32/thread.h"
#include "win32/time.h"
#include "win32/user_dialog.h"
#include "win32/user_input.h"
#include "win32/user_message.h"
#include "win32/user_window.h"

namespace {

constexpr DWORD kProgressWaitMs = 5000;
constexpr COLORREF kProgressSkinBackground = 0xE7E7E7;
// A COLORREF holds blue, green and red from the high byte down: 0xCC6600 is blue 204, green 102,
// red 0.
constexpr COLORREF kProgressSkinFrame = 0xCC6600;
constexpr int kProgressButtonStyle = 3;
constexpr int kProgressButtonOption = 1;
constexpr DWORD kProgressLookMs = 100;
constexpr int kProgressLeadMax = 260;

HINSTANCE progressResources() {
    HMODULE module = GetModuleHandleA(kPDResourceDllName);
    return module ? module : PDGetModuleInstance();
}

// Waits for the thread while handling what other threads send to this one: the dialog's
// activation sends to the windows of the thread that started it, which would otherwise wait
// for each other.
DWORD progressWaitForThread(HANDLE thread, DWORD milliseconds) {
    // The unsigned subtraction stays right when the tick count wraps to 0. The rest is worked out
    // anew each round, so wake-ups do not prolong the wait: 5000 allowed and 1200 spent leaves
    // 3800.
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD spent = GetTickCount() - start;
        const DWORD left = milliseconds == INFINITE ? INFINITE : spent >= milliseconds ? 0 : milliseconds - spent;
        const DWORD result = MsgWaitForMultipleObjects(thread ? 1 : 0, thread ? &thread : nullptr, FALSE, left,
                                                       QS_SENDMESSAGE);
        // A wake-up for a sent message is reported as WAIT_OBJECT_0 plus the number of handles,
        // which is 1 with a thread and 0 without. Other results, such as the thread's end or a
        // timeout, go to the caller.
        if (result != WAIT_OBJECT_0 + (thread ? 1 : 0) || left == 0) {
            return result;
        }
    }
}

// The dialog window once the progress thread made it, waiting at most five seconds, and not at
// all once the thread has ended without one.
HWND progressWaitForWindow(CPPTImporter* engine) {
    DWORD start = GetTickCount();
    HWND window = engine->m_progressWindow.load();
    while (!window && GetTickCount() - start <= kProgressWaitMs) {
        if (engine->m_progressThread && WaitForSingleObject(engine->m_progressThread, 0) == WAIT_OBJECT_0) break;
        progressWaitForThread(nullptr, kProgressLookMs);
        window = engine->m_progressWindow.load();
    }
    return window;
}

// The user-interface library's entry of that ordinal as its type; null without the library.
template <typename Entry>
Entry progressSkinEntry(int ordinal) {
    // The static belongs to one instantiation: the library is loaded once for each Entry type and
    // stays loaded, and a failed load is not tried again for that type.
    static HMODULE s_library = LoadLibraryA(mbui::kLibraryName);
    return s_library ? reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(
                           GetProcAddress(s_library, MAKEINTRESOURCEA(ordinal))))
                     : nullptr;
}

LRESULT progressSkinHandle(mbui::Part* part, int ordinal, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                           bool* handled) {
    *handled = false;
    auto entry = progressSkinEntry<mbui::HandleMessage>(ordinal);
    if (!entry) return 0;
    // Goes in as TRUE, so a message the entry receives counts as handled unless the entry clears
    // the flag.
    BOOL flag = TRUE;
    const LRESULT result = entry(part, window, message, wParam, lParam, &flag);
    *handled = flag != FALSE;
    return result;
}

// Must run on the dialog's own thread: DestroyWindow works only there, and PostQuitMessage ends
// the calling thread's message loop, here the one in ImportProgressDialog.
void progressEnd(HWND window) {
    DestroyWindow(window);
    PostQuitMessage(0);
}

}  // namespace

// Without the library each lookup gives null and the parts stay unconstructed; the same lookups
// guard their later use, so the dialog runs unskinned.
CImportProgressDlg::CImportProgressDlg() {
    if (auto one = progressSkinEntry<mbui::ConstructOneColour>(mbui::kConstructBackground))
        one(&m_background, this, kProgressSkinBackground);
    if (auto two = progressSkinEntry<mbui::ConstructTwoColours>(mbui::kConstructFrame))
        two(&m_frame, this, kProgressSkinFrame, kProgressSkinFrame);
    if (auto one = progressSkinEntry<mbui::ConstructOneColour>(mbui::kConstructControlColour))
        one(&m_controlColour, this, kProgressSkinBackground);
    if (auto button = progressSkinEntry<mbui::ConstructControl>(mbui::kConstructButton)) button(&m_cancel);
}

CImportProgressDlg::~CImportProgressDlg() {
    // The window goes first, so no message reaches the parts once they are released.
    if (m_hWnd && IsWindow(m_hWnd)) {
        // With the user pointer cleared, the dialog procedure finds no object for the messages
        // that DestroyWindow sends.
        SetWindowLongPtrA(m_hWnd, DWLP_USER, 0);
        DestroyWindow(m_hWnd);
    }
    if (auto destroy = progressSkinEntry<mbui::DestroyPart>(mbui::kDestroyButton)) destroy(&m_cancel);
    if (auto destroy = progressSkinEntry<mbui::DestroyPart>(mbui::kDestroyControlColour)) destroy(&m_controlColour);
    if (auto destroy = progressSkinEntry<mbui::DestroyPart>(mbui::kDestroyFrame)) destroy(&m_frame);
    if (auto destroy = progressSkinEntry<mbui::DestroyPart>(mbui::kDestroyBackground)) destroy(&m_background);
}

// The parts are asked in turn: control colours, the frame while its skin is active, then the
// background. The first to handle the message sets the result; false leaves it to the default
// handling.
bool CImportProgressDlg::SkinMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    bool handled = false;
    if (message == WM_CTLCOLORBTN || message == WM_CTLCOLORSTATIC) {
        *result = progressSkinHandle(&m_controlColour, mbui::kControlColourMessage, m_hWnd, message, wParam, lParam,
                                     &handled);
        if (handled) return true;
    }
    for (const mbui::FrameRoute& route : mbui::kFrameRoutes) {
        if (route.message != message) continue;
        auto active = progressSkinEntry<mbui::IsSkinActive>(mbui::kFrameSkinActive);
        if (active && active(&m_frame, m_hWnd)) {
            *result = progressSkinHandle(&m_frame, route.ordinal, m_hWnd, message, wParam, lParam, &handled);
            if (handled) return true;
        }
        break;
    }
    if (message == WM_ERASEBKGND) {
        *result = progressSkinHandle(&m_background, mbui::kBackgroundErase, m_hWnd, message, wParam, lParam, &handled);
        if (handled) return true;
    }
    return false;
}

HWND CImportProgressDlg::Create(HINSTANCE instance, HWND parent, LPARAM param) {
    m_done = 0;
    m_param = param;
    m_instance = instance ? instance : progressResources();
    // The object travels as the creation parameter to WM_INITDIALOG, which runs before this call
    // returns, so m_hWnd is already set when OnInitDialog needs it.
    m_hWnd = CreateDialogParamA(m_instance, MAKEINTRESOURCEA(kImportProgressTemplate), parent, ImportProgressDlgProc,
                                reinterpret_cast<LPARAM>(this));
    return m_hWnd;
}

BOOL CImportProgressDlg::OnInitDialog() {
    if (HMODULE resources = GetModuleHandleA(kPDResourceDllName)) m_instance = resources;
    SetForegroundWindow(m_hWnd);
    if (HWND cancel = GetDlgItem(m_hWnd, IDCANCEL)) {
        if (auto attach = progressSkinEntry<mbui::AttachControl>(mbui::kButtonAttach)) attach(&m_cancel, cancel);
        if (auto style = progressSkinEntry<mbui::SetControlValue>(mbui::kButtonSetStyle))
            style(&m_cancel, kProgressButtonStyle);
        if (auto option = progressSkinEntry<mbui::SetControlValue>(mbui::kButtonSetOption))
            option(&m_cancel, kProgressButtonOption);
    }
    return TRUE;
}

BOOL ShowProgressFileName(HWND dialog, const char* path) {
    if (!path) return FALSE;
    char lead[kProgressLeadMax + 1] = {};
    GetDlgItemTextA(dialog, kImportProgressTextId, lead, kProgressLeadMax + 1);
    char name[MAX_PATH] = {};
    WIN32_FIND_DATAA found{};
    // An existing file is shown under its name as stored on disk. Otherwise the text after the
    // last separator of either kind is used, "C:\a/b.ppt" giving "b.ppt", or the whole path if it
    // has none.
    HANDLE find = FindFirstFileA(path, &found);
    if (find != INVALID_HANDLE_VALUE) {
        std::snprintf(name, sizeof name, "%s", found.cFileName);
        FindClose(find);
    } else {
        const char* slash = std::strrchr(path, '/');
        const char* back = std::strrchr(path, '\\');
        const char* base = slash > back ? slash : back;
        std::snprintf(name, sizeof name, "%s", base ? base + 1 : path);
    }
    PDTruncateWithEllipsis(name, kImportProgressNameMax);
    // Room for the longest parts: 260 of lead, 259 of name and 5 of spaces and dots make 524
    // characters, which fit with the NUL into 528.
    char text[kProgressLeadMax + MAX_PATH + 8] = {};
    std::snprintf(text, sizeof text, "%s %s ...", lead, name);
    SetDlgItemTextA(dialog, kImportProgressTextId, text);
    return TRUE;
}

BOOL CImportProgressDlg::OnSetFileName(const char* path) { return ShowProgressFileName(m_hWnd, path); }

INT_PTR CALLBACK CImportProgressDlg::ImportProgressDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CImportProgressDlg*>(GetWindowLongPtrA(window, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        self = reinterpret_cast<CImportProgressDlg*>(lParam);
        if (!self) return FALSE;
        self->m_hWnd = window;
        SetWindowLongPtrA(window, DWLP_USER, lParam);
        return self->OnInitDialog();
    case kImportProgressFileName:
        return self ? self->OnSetFileName(reinterpret_cast<const char*>(lParam)) : FALSE;
    case kImportProgressRange:
        // PBM_SETRANGE packs both limits into 16-bit halves of one parameter, so the count must
        // not exceed 65535.
        SendDlgItemMessageA(window, kImportProgressBarId, PBM_SETRANGE, 0, static_cast<LPARAM>(MAKELONG(0, LOWORD(lParam))));
        SendDlgItemMessageA(window, kImportProgressBarId, PBM_SETPOS, 0, 0);
        return TRUE;
    case kImportProgressStep:
        SendDlgItemMessageA(window, kImportProgressBarId, PBM_DELTAPOS, 1, 0);
        return TRUE;
    case kImportProgressClose:
        // Closing from the import's side ends the dialog without raising the cancel flag, unlike
        // WM_CLOSE and the buttons below.
        progressEnd(window);
        return TRUE;
    case WM_CLOSE:
        if (self && self->m_param) CancelImport(reinterpret_cast<CPPTImporter*>(self->m_param));
        progressEnd(window);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            if (self && self->m_param) CancelImport(reinterpret_cast<CPPTImporter*>(self->m_param));
            progressEnd(window);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        // From here on the destructor skips the window, and later messages such as WM_NCDESTROY no
        // longer reach the skin parts.
        if (self) self->m_hWnd = nullptr;
        return FALSE;
    default:
        break;
    }
    // What the dialog leaves goes to the skin parts, then to the default handling.
    LRESULT result = 0;
    if (!self || !self->m_hWnd || !self->SkinMessage(message, wParam, lParam, &result)) return FALSE;
    // Colour messages are an exception among dialog messages: their brush is returned directly.
    // Other results go through DWLP_MSGRESULT, with TRUE as the return value.
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) return static_cast<INT_PTR>(result);
    SetWindowLongPtrA(window, DWLP_MSGRESULT, result);
    return TRUE;
}

void StartProgressThread(CPPTImporter* engine) {
    if (!engine || engine->m_progressThread) return;
    // Cleared before the thread starts, so a waiter cannot pick up an earlier dialog's window and
    // the new handle is not wiped.
    engine->m_progressWindow.store(nullptr);
    engine->m_progressThread = CreateThread(nullptr, 0, ImportProgressDialog, engine, 0, &engine->m_progressThreadId);
}

DWORD WINAPI ImportProgressDialog(LPVOID param) {
    auto* engine = static_cast<CPPTImporter*>(param);
    // The dialog lives on this thread's stack and its window is created here, so the loop below
    // serves its messages. Storing the handle in the engine is what ends the other thread's wait
    // for the window.
    CImportProgressDlg dialog;
    HWND window = dialog.Create(nullptr, nullptr, reinterpret_cast<LPARAM>(engine));
    if (!window) return 0;
    engine->m_progressWindow.store(window);
    ShowWindow(window, SW_SHOW);
    if (HWND props = PDGetPropertyWindow()) SetPropA(props, kPPTImportingProgressProp, window);
    MSG msg;
    // Both WM_QUIT (0) and an error (-1) end the loop.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // Takes the dialog keys; Esc, for example, arrives at the dialog procedure as IDCANCEL.
        if (IsDialogMessageA(window, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

void SendProgressFileName(CPPTImporter* engine, const char* path) {
    if (!engine) return;
    // Waits, since the name may be sent before the new thread has made its window. SendMessageA
    // returns after the dialog has used the path, so the string need only last for this call.
    if (HWND window = progressWaitForWindow(engine))
        SendMessageA(window, kImportProgressFileName, 0, reinterpret_cast<LPARAM>(path));
}

// Does not wait for the window: a range sent before it exists is dropped.
void SetProgressRange(CPPTImporter* engine, int count) {
    if (HWND window = engine ? engine->m_progressWindow.load() : nullptr)
        SendMessageA(window, kImportProgressRange, 0, static_cast<LPARAM>(count));
}

void StepProgress(CPPTImporter* engine) {
    if (HWND window = engine ? engine->m_progressWindow.load() : nullptr)
        SendMessageA(window, kImportProgressStep, 0, 0);
}

// Waits for the thread's end, so that nothing of it outlives the engine.
void StopProgressThread(CPPTImporter* engine) {
    if (!engine || !engine->m_progressThread) return;
    // The dialog is first asked to close. If the thread has not ended five seconds later, WM_QUIT
    // is posted to its message loop, which also serves when no window was found to ask, and the
    // second wait has no limit.
    if (HWND window = progressWaitForWindow(engine)) SendMessageA(window, kImportProgressClose, 0, 0);
    if (progressWaitForThread(engine->m_progressThread, kProgressWaitMs) != WAIT_OBJECT_0) {
        PostThreadMessageA(engine->m_progressThreadId, WM_QUIT, 0, 0);
        progressWaitForThread(engine->m_progressThread, INFINITE);
    }
    // The handle is closed after the thread's end, and clearing the fields lets
    // StartProgressThread start a new one.
    CloseHandle(engine->m_progressThread);
    engine->m_progressThread = nullptr;
    engine->m_progressThreadId = 0;
    engine->m_progressWindow.store(nullptr);
}

// Just raises the flag and returns; the dialog procedure calls it on the dialog's thread, before
// the window is destroyed.
void CancelImport(CPPTImporter* engine) {
    if (engine) engine->m_cancel.store(1);
}
