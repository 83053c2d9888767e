// The clipboard of the process: text, Unicode text, DIBs, metafiles and registered formats.
#include "window_table.h"

#include <map>
#include <mutex>

namespace {

// openThread and openWindow describe the current opening and mean something only while open is
// true. owner is the window that last emptied the clipboard and outlasts the closing. The mutex
// guards all the other fields.
struct Clipboard {
    std::mutex mutex;
    bool open = false;
    DWORD openThread = 0;
    HWND openWindow = nullptr;
    HWND owner = nullptr;
    std::map<UINT, HANDLE> data;  // by format, in format order
    std::map<std::string, UINT> registered;
    UINT nextFormat = 0xC000;
};

// Allocated once and not deleted, so calls made while the program's static objects are being
// destroyed still find it.
Clipboard& clipboard() {
    static auto* c = new Clipboard;
    return *c;
}

// Frees what the clipboard owns: memory blocks, bitmaps and enhanced metafiles, and a metafile
// picture's block with the metafile it holds.
void release(UINT format, HANDLE handle) {
    if (!handle) {
        return;
    }
    switch (format) {
    case CF_BITMAP: DeleteObject(handle); break;
    case CF_ENHMETAFILE: DeleteEnhMetaFile(static_cast<HENHMETAFILE>(handle)); break;
    case CF_METAFILEPICT:
        // A block too small for a METAFILEPICT is not read, only freed.
        if (GlobalSize(handle) >= sizeof(METAFILEPICT)) {
            if (const auto* picture = static_cast<const METAFILEPICT*>(GlobalLock(handle))) {
                // The metafile goes first, as its handle is stored in the block that is freed
                // below.
                if (picture->hMF) {
                    DeleteMetaFile(picture->hMF);
                }
                GlobalUnlock(handle);
            }
        }
        GlobalFree(handle);
        break;
    default: GlobalFree(handle); break;
    }
}

// The caller must hold the mutex. The thread is compared only while open is set, since
// CloseClipboard leaves the old id behind.
bool openedByCaller(Clipboard& c) {
    return c.open && c.openThread == GetCurrentThreadId();
}

}  // namespace

extern "C" {

BOOL WINAPI OpenClipboard(HWND hWndNewOwner) {
    auto& c = clipboard();
    std::lock_guard lock(c.mutex);
    // The same thread may open again, which only replaces openWindow. Openings are not counted, so
    // one CloseClipboard ends them all.
    if (c.open && c.openThread != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    c.open = true;
    c.openThread = GetCurrentThreadId();
    c.openWindow = hWndNewOwner;
    return TRUE;
}

BOOL WINAPI CloseClipboard() {
    auto& c = clipboard();
    std::lock_guard lock(c.mutex);
    if (!openedByCaller(c)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    // The data stays, so the next thread to open the clipboard can read it.
    c.open = false;
    c.openWindow = nullptr;
    return TRUE;
}

BOOL WINAPI EmptyClipboard() {
    auto& c = clipboard();
    std::lock_guard lock(c.mutex);
    if (!openedByCaller(c)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    for (auto& [format, handle] : c.data) {
        release(format, handle);
    }
    c.data.clear();
    // Ownership passes here, not in OpenClipboard; after opening with a null window the owner
    // becomes null.
    c.owner = c.openWindow;
    return TRUE;
}

HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem) {
    auto& c = clipboard();
    std::lock_guard lock(c.mutex);
    // Format 0 is refused because EnumClipboardFormats uses 0 both as the start and as the end of
    // the list.
    if (!openedByCaller(c) || uFormat == 0) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    auto it = c.data.find(uFormat);
    // Setting the handle that is already stored must not free it, or the map would keep a dead
    // handle.
    if (it != c.data.end() && it->second != hMem) {
        release(uFormat, it->second);
    }
    // From here on the clipboard owns hMem and frees it when it is replaced or the clipboard is
    // emptied.
    c.data[uFormat] = hMem;
    return hMem;
}

HANDLE WINAPI GetClipboardData(UINT uFormat) {
    auto& c = clipboard();
    std::lock_guard lock(c.mutex);
    if (!openedByCaller(c)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    auto it = c.data.find(uFormat);
    // The handle still belongs to the clipboard; the caller may read it but must not free it.
    return it == c.data.end() ? nullptr : it->second;
}

BOOL WINAPI IsClipboardFormatAvailable(UINT format) {
    auto& c = clipboard();
    std::lock_guard lock(c.mutex);
    return c.data.count(format) ? TRUE : FALSE;
}

int WINAPI CountClipboardFormats() {
    auto& c = clipboard();
    std::lock_guard lock(c.mutex);
    return static_cast<int>(c.data.size());
}

UINT WINAPI EnumClipboardFormats(UINT format) {
    auto& c = clipboard();
    std::lock_guard lock(c.mutex);
    if (!openedByCaller(c)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return 0;
    }
    // Finds the first format above the given one. With formats 1, 8 and 13 stored, 0 gives 1, 1
    // gives 8 and 13 gives 0.
    auto it = c.data.upper_bound(format);
    // Lets the caller tell the end of the list, 0 with no error, from the 0 of a clipboard that is
    // not open.
    SetLastError(ERROR_SUCCESS);
    return it == c.data.end() ? 0 : it->first;
}

UINT WINAPI RegisterClipboardFormatA(LPCSTR lpszFormat) {
    if (!lpszFormat || !*lpszFormat) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& c = clipboard();
    std::lock_guard lock(c.mutex);
    // The map holds the result of lowerCase, so names that it makes equal share one format.
    const std::string key = pd::user::lowerCase(lpszFormat);
    auto it = c.registered.find(key);
    if (it != c.registered.end()) {
        return it->second;
    }
    // Ids count up from 0xC000. EmptyClipboard leaves the registrations alone, so an id stays
    // valid for the life of the process.
    const UINT id = c.nextFormat++;
    c.registered.emplace(key, id);
    return id;
}

HWND WINAPI GetClipboardOwner() {
    auto& c = clipboard();
    std::lock_guard lock(c.mutex);
    return c.owner;
}

HWND WINAPI GetOpenClipboardWindow() {
    auto& c = clipboard();
    std::lock_guard lock(c.mutex);
    return c.open ? c.openWindow : nullptr;
}

}  // extern "C"
