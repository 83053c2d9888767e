// The open, save and print dialogs: a window for the caller's hook and the answer the
// handler chooses; cancelled without a handler.
#include "win32/common_dialogs.h"

#include "dialog_template.h"

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace {

// Guards the handlers, the typed texts and the ShellExecuteA records. It is not recursive, so it
// must not be held while a handler or hook runs: these may call setFileDialogTyping or send CDM_
// messages, which take it again.
std::mutex g_commonDialogLock;
std::function<BOOL(HWND, bool, OPENFILENAMEA&)> g_fileDialogHandler;
std::function<BOOL(HWND, PRINTDLGA&)> g_printDialogHandler;
std::function<BOOL(HWND, CHOOSEFONTA&)> g_fontDialogHandler;
std::vector<pd::user::ShellExecuteRecord> g_shellExecutes;
// Kept bounded: a host that opens addresses for ever does not grow it without end.
constexpr size_t kMaxShellExecuteRecords = 256;
// ShellExecuteA's answer for success: any value above 32.
constexpr uintptr_t kShellExecuteDone = 42;

// What a file dialog's user typed, by the dialog's frame window.
struct CommonTyping {
    std::string spec;
    std::string folder;
    std::string file;
};
// An entry is made by setFileDialogTyping or by an accepted file dialog, and goes when the frame
// is destroyed.
std::map<HWND, CommonTyping> g_commonTyping;
// The STATIC class's own procedure, to which commonFrameProc passes on what it does not answer.
WNDPROC g_commonStaticProc = nullptr;

// Answers the size needed with the terminator, whether or not it copied. "a.txt" needs 6: with a
// size of 5 the buffer is left untouched and 6 is returned, so the caller can try again with more
// room.
LRESULT commonCopyAnswer(const std::string& text, WPARAM size, LPARAM buffer) {
    const size_t needed = text.size() + 1;
    if (buffer && needed <= size) {
        std::memcpy(reinterpret_cast<char*>(buffer), text.c_str(), needed);
    }
    return static_cast<LRESULT>(needed);
}

// Gives the frame the part of a file dialog that hooks ask for: the typed name, the folder and the
// full path.
LRESULT CALLBACK commonFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == CDM_GETSPEC || message == CDM_GETFOLDERPATH || message == CDM_GETFILEPATH) {
        std::string text;
        {
            std::lock_guard<std::mutex> lock(g_commonDialogLock);
            // Uses find and not [], so that a question does not create an entry. A frame without
            // one answers as if the text were empty, which needs a size of 1.
            auto found = g_commonTyping.find(window);
            if (found != g_commonTyping.end()) {
                text = message == CDM_GETSPEC        ? found->second.spec
                       : message == CDM_GETFOLDERPATH ? found->second.folder
                                                      : found->second.file;
            }
        }
        return commonCopyAnswer(text, wParam, lParam);
    }
    // This is the last message a window gets. Without the erase, a later window with the same
    // handle would inherit the old texts.
    if (message == WM_NCDESTROY) {
        std::lock_guard<std::mutex> lock(g_commonDialogLock);
        g_commonTyping.erase(window);
    }
    return CallWindowProcA(g_commonStaticProc, window, message, wParam, lParam);
}

// The dialog's frame and the child that the hook is given, as the system's dialogs have.
struct CommonDialogWindows {
    HWND frame = nullptr;
    HWND hook = nullptr;

    // Neither window is made visible. If the frame cannot be created, hook stays null as well, so
    // callers need to test only the window they use.
    explicit CommonDialogWindows(HWND owner) {
        frame = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_CAPTION, 0, 0, 400, 300, owner, nullptr, nullptr,
                                nullptr);
        if (frame) {
            WNDPROC previous = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&commonFrameProc)));
            // commonFrameProc must not be stored as its own predecessor, or it would call itself
            // without end.
            if (previous != &commonFrameProc) {
                g_commonStaticProc = previous;
            }
            hook = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, frame, nullptr, nullptr, nullptr);
            // EndDialog on the frame ends the dialog as the user's Cancel would.
            pd::user::beginDialogRun(frame);
        }
    }
    ~CommonDialogWindows() {
        if (frame) {
            // Runs even if Ended() has asked already, because a function that returns early never
            // gets to ask.
            pd::user::takeDialogEnd(frame);
            // Destroys the hook's child window along with the frame, and its WM_NCDESTROY drops
            // the typed texts.
            DestroyWindow(frame);
        }
    }
    // Whether EndDialog ended the dialog while it was up; asked once, after the user's answer.
    bool Ended() const { return frame && pd::user::takeDialogEnd(frame); }
    // A copy would destroy the same frame a second time.
    CommonDialogWindows(const CommonDialogWindows&) = delete;
    CommonDialogWindows& operator=(const CommonDialogWindows&) = delete;
};

void notifyFileHook(OPENFILENAMEA& record, HWND hook, UINT code) {
    if (!(record.Flags & OFN_ENABLEHOOK) || !record.lpfnHook) {
        return;
    }
    // The sender is the frame, the hook window's parent, so a hook can send its CDM_ messages to
    // hwndFrom. What the hook returns is not used, so answering CDN_FILEOK does not keep the
    // dialog open.
    OFNOTIFYA notice{{GetParent(hook), 0, code}, &record, record.lpstrFile};
    record.lpfnHook(hook, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notice));
}

// The hook sees a fixed order: WM_INITDIALOG, CDN_INITDONE, then after the handler has answered
// CDN_FOLDERCHANGE if a folder was named, and CDN_FILEOK if a file was accepted.
BOOL runFileDialog(LPOPENFILENAMEA record, bool open) {
    // A size of 0 has to be refused here, as the terminator is later written at nMaxFile - 1.
    if (!record || !record->lpstrFile || record->nMaxFile == 0) {
        return FALSE;
    }
    std::function<BOOL(HWND, bool, OPENFILENAMEA&)> handler;
    {
        std::lock_guard<std::mutex> lock(g_commonDialogLock);
        // Copied under the lock and called after it is released, so the handler may use the
        // functions below, and replacing it does not disturb a dialog that is already up.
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
    // EndDialog wins over the handler: even an accepted file then counts as cancelled and no
    // CDN_FILEOK is sent.
    if (windows.Ended()) {
        ok = FALSE;
    }
    bool browsed = false;
    {
        std::lock_guard<std::mutex> lock(g_commonDialogLock);
        // Looked up only now, since the handler is the one to name the folder through
        // setFileDialogTyping. The lock is let go before the hook is told, as the hook may well
        // ask for CDM_GETFOLDERPATH.
        auto found = g_commonTyping.find(windows.frame);
        browsed = found != g_commonTyping.end() && !found->second.folder.empty();
    }
    // The user went to the folder the handler named.
    if (browsed) {
        notifyFileHook(*record, windows.hook, CDN_FOLDERCHANGE);
    }
    if (ok) {
        // The chosen name always ends within the caller's buffer.
        record->lpstrFile[record->nMaxFile - 1] = '\0';
        {
            std::lock_guard<std::mutex> lock(g_commonDialogLock);
            // Stored before CDN_FILEOK, so that a hook asking for CDM_GETFILEPATH in that
            // notification gets the chosen name.
            g_commonTyping[windows.frame].file = record->lpstrFile;
        }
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
    // Print and font hooks get the frame itself; only file hooks get the child window.
    if ((record->Flags & PD_ENABLEPRINTHOOK) && record->lpfnPrintHook) {
        record->lpfnPrintHook(windows.frame, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(record));
    }
    const BOOL ok = handler ? handler(windows.frame, *record) : FALSE;
    if (windows.Ended()) {
        // An ended dialog hands back no printer's DC.
        if (record->hDC) {
            DeleteDC(record->hDC);
            // Cleared so that the caller does not use or delete the DC again.
            record->hDC = nullptr;
        }
        return FALSE;
    }
    return ok;
}

// Follows the course of PrintDlgA. The LOGFONT is required, because the face name is terminated in
// it once the handler accepts.
extern "C" BOOL WINAPI ChooseFontA(LPCHOOSEFONTA record) {
    if (!record || !record->lpLogFont) {
        return FALSE;
    }
    std::function<BOOL(HWND, CHOOSEFONTA&)> handler;
    {
        std::lock_guard<std::mutex> lock(g_commonDialogLock);
        handler = g_fontDialogHandler;
    }
    CommonDialogWindows windows(record->hwndOwner);
    if (!windows.frame) {
        return FALSE;
    }
    if ((record->Flags & CF_ENABLEHOOK) && record->lpfnHook) {
        record->lpfnHook(windows.frame, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(record));
    }
    BOOL ok = handler ? handler(windows.frame, *record) : FALSE;
    if (windows.Ended()) {
        ok = FALSE;
    }
    if (ok) {
        // The face name always ends within its field.
        record->lpLogFont->lfFaceName[LF_FACESIZE - 1] = '\0';
    }
    return ok;
}

// Starts nothing: the call is written down for takeShellExecuteRecords to hand out.
extern "C" HINSTANCE WINAPI ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                                          LPCSTR lpDirectory, INT nShowCmd) {
    // Null texts become empty ones, as a std::string must not be built from a null pointer.
    pd::user::ShellExecuteRecord record{hwnd,         lpOperation ? lpOperation : "", lpFile ? lpFile : "",
                                        lpParameters ? lpParameters : "", lpDirectory ? lpDirectory : "", nShowCmd};
    std::lock_guard<std::mutex> lock(g_commonDialogLock);
    // Makes room by dropping the oldest record. Testing for equality is enough, since records are
    // added one at a time and only here.
    if (g_shellExecutes.size() == kMaxShellExecuteRecords) {
        g_shellExecutes.erase(g_shellExecutes.begin());
    }
    g_shellExecutes.push_back(std::move(record));
    // A call without a file is recorded too but reports failure: ERROR_FILE_NOT_FOUND is 2, and
    // callers take values up to 32 as errors.
    if (!lpFile || !*lpFile) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(ERROR_FILE_NOT_FOUND));
    }
    return reinterpret_cast<HINSTANCE>(kShellExecuteDone);
}

// With no error to report, a refused record looks to the caller just like a dialog the user
// cancelled.
extern "C" DWORD WINAPI CommDlgExtendedError() {
    return 0;
}

namespace pd::user {

// An empty function takes the handler away, and file dialogs are cancelled again.
void setFileDialogHandler(std::function<BOOL(HWND, bool, OPENFILENAMEA&)> handler) {
    std::lock_guard<std::mutex> lock(g_commonDialogLock);
    g_fileDialogHandler = std::move(handler);
}

void setPrintDialogHandler(std::function<BOOL(HWND, PRINTDLGA&)> handler) {
    std::lock_guard<std::mutex> lock(g_commonDialogLock);
    g_printDialogHandler = std::move(handler);
}

// Meant to be called from the file handler with the frame it was given, since the entry is erased
// when that window is destroyed. A folder that is not empty also brings the hook a
// CDN_FOLDERCHANGE.
void setFileDialogTyping(HWND dialog, const std::string& spec, const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_commonDialogLock);
    CommonTyping& typing = g_commonTyping[dialog];
    typing.spec = spec;
    typing.folder = folder;
}

void setFontDialogHandler(std::function<BOOL(HWND, CHOOSEFONTA&)> handler) {
    std::lock_guard<std::mutex> lock(g_commonDialogLock);
    g_fontDialogHandler = std::move(handler);
}

std::vector<ShellExecuteRecord> takeShellExecuteRecords() {
    std::lock_guard<std::mutex> lock(g_commonDialogLock);
    // Hands the records over and leaves an empty list, so each one is returned once.
    return std::exchange(g_shellExecutes, {});
}

}  // namespace pd::user
