// The open, save and print dialogs: a window for the caller's hook and the answer the
// handler chooses; cancelled without a handler.
#include "win32/common_dialogs.h"

#include <mutex>
#include <utility>

namespace {

std::mutex g_commonDialogLock;
std::function<BOOL(HWND, bool, OPENFILENAMEA&)> g_fileDialogHandler;
std::function<BOOL(HWND, PRINTDLGA&)> g_printDialogHandler;

// The dialog's frame and the child that the hook is given, as the system's dialogs have.
struct CommonDialogWindows {
    HWND frame = nullptr;
    HWND hook = nullptr;

    explicit CommonDialogWindows(HWND owner) {
        frame = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_CAPTION, 0, 0, 400, 300, owner, nullptr, nullptr,
                                nullptr);
        if (frame) {
            hook = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, frame, nullptr, nullptr, nullptr);
        }
    }
    ~CommonDialogWindows() {
        if (frame) {
            DestroyWindow(frame);
        }
    }
    CommonDialogWindows(const CommonDialogWindows&) = delete;
    CommonDialogWindows& operator=(const CommonDialogWindows&) = delete;
};

void notifyFileHook(OPENFILENAMEA& record, HWND hook, UINT code) {
    if (!(record.Flags & OFN_ENABLEHOOK) || !record.lpfnHook) {
        return;
    }
    OFNOTIFYA notice{{GetParent(hook), 0, code}, &record, record.lpstrFile};
    record.lpfnHook(hook, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notice));
}

BOOL runFileDialog(LPOPENFILENAMEA record, bool open) {
    if (!record || !record->lpstrFile || record->nMaxFile == 0) {
        return FALSE;
    }
    std::function<BOOL(HWND, bool, OPENFILENAMEA&)> handler;
    {
        std::lock_guard<std::mutex> lock(g_commonDialogLock);
        handler = g_fileDialogHandler;
    }
    CommonDialogWindows windows(record->hwndOwner);
    if (!windows.hook) {
        return FALSE;
    }
    if ((record->Flags & OFN_ENABLEHOOK) && record->lpfnHook) {
        record->lpfnHook(windows.hook, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(record));
    }
    notifyFileHook(*record, windows.hook, CDN_INITDONE);
    BOOL ok = handler ? handler(windows.frame, open, *record) : FALSE;
    if (ok) {
        // The chosen name always ends within the caller's buffer.
        record->lpstrFile[record->nMaxFile - 1] = '\0';
        notifyFileHook(*record, windows.hook, CDN_FILEOK);
    }
    return ok;
}

}  // namespace

extern "C" BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA record) {
    return runFileDialog(record, true);
}

extern "C" BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA record) {
    return runFileDialog(record, false);
}

extern "C" BOOL WINAPI PrintDlgA(LPPRINTDLGA record) {
    if (!record) {
        return FALSE;
    }
    std::function<BOOL(HWND, PRINTDLGA&)> handler;
    {
        std::lock_guard<std::mutex> lock(g_commonDialogLock);
        handler = g_printDialogHandler;
    }
    CommonDialogWindows windows(record->hwndOwner);
    if (!windows.frame) {
        return FALSE;
    }
    if ((record->Flags & PD_ENABLEPRINTHOOK) && record->lpfnPrintHook) {
        record->lpfnPrintHook(windows.frame, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(record));
    }
    return handler ? handler(windows.frame, *record) : FALSE;
}

extern "C" DWORD WINAPI CommDlgExtendedError() {
    return 0;
}

namespace pd::user {

void setFileDialogHandler(std::function<BOOL(HWND, bool, OPENFILENAMEA&)> handler) {
    std::lock_guard<std::mutex> lock(g_commonDialogLock);
    g_fileDialogHandler = std::move(handler);
}

void setPrintDialogHandler(std::function<BOOL(HWND, PRINTDLGA&)> handler) {
    std::lock_guard<std::mutex> lock(g_commonDialogLock);
    g_printDialogHandler = std::move(handler);
}

}  // namespace pd::user
