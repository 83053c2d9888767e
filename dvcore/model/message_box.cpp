// Message boxes of the viewer and the host notice before each.
#include "message_box.h"

#include <atomic>
#include <cstring>

#include "module_globals.h"
#include "resource_module.h"

namespace {

constexpr char kUiLibrary[] = "mborvui6.dll";
constexpr WORD kUiHookOrdinal = 491;

std::atomic<unsigned> g_shownBoxes{0};

// Asked at each call, so the caption follows the printing mode of the moment.
UINT defaultCaptionId() {
    return PDIsRemotePrinting() ? kPDRemotePrintingCaptionId : kPDCaptionId;
}

}  // namespace

// Walks the top-level windows in Z order. The title alone does not decide, since another process
// may own a window of the same name; the search then goes on.
HWND PDFindHostWindow() {
    const DWORD self = GetCurrentProcessId();
    for (HWND hwnd = GetWindow(GetDesktopWindow(), GW_CHILD); hwnd; hwnd = GetWindow(hwnd, GW_HWNDNEXT)) {
        char title[kPDHostTitleLength + 1] = {};
        // At most 255 characters and the terminator are copied; a longer title is cut, but still
        // cannot equal the 36-character one looked for.
        GetWindowTextA(hwnd, title, kPDHostTitleLength);
        if (std::strcmp(title, kPDHostNoticeTitle) != 0) {
            continue;
        }
        DWORD process = 0;
        GetWindowThreadProcessId(hwnd, &process);
        if (process == self) {
            return hwnd;
        }
    }
    return nullptr;
}

LRESULT PDNotifyHostWindow() {
    HWND host = PDFindHostWindow();
    // SendMessageA returns only after the window has handled the notice, so the box does not
    // appear before the host has answered.
    return host ? SendMessageA(host, kPDHostNoticeMessage, 0, 0) : -1;
}

int PDSkinMessageBox(const char* text, const char* caption, UINT flags) {
    // Counted before the modal call, so the number already includes a box that is still open.
    g_shownBoxes.fetch_add(1);
    // The user-interface library's box is modal and answers as the system's box does.
    return MessageBoxA(GetActiveWindow(), text, caption, flags);
}

unsigned PDShownMessageBoxes() { return g_shownBoxes.load(); }

void PDUiLibraryHook() {
    // This finds the library only if the process has loaded it already; it neither loads it nor
    // adds a reference to it.
    HMODULE ui = GetModuleHandleA(kUiLibrary);
    if (!ui) {
        return;
    }
    using Hook = void (*)();
    if (auto hook = reinterpret_cast<Hook>(
            reinterpret_cast<void (*)()>(GetProcAddress(ui, MAKEINTRESOURCEA(kUiHookOrdinal))))) {
        hook();
    }
}

int PDMessageBoxEx(const char* text, const char* caption, UINT flags) {
    PDNotifyHostWindow();
    return PDSkinMessageBox(text, caption, flags);
}

int PDMessageBoxCaptionId(const char* text, UINT captionId, UINT flags) {
    PDNotifyHostWindow();
    char caption[kPDMessageTextSize] = {};
    // The buffer starts zeroed, so a load that writes nothing leaves an empty caption.
    PDResource::LoadString(captionId, caption, sizeof caption);
    return PDMessageBoxEx(text, caption, flags);
}

int PDMessageBox(const char* text, UINT flags) {
    PDNotifyHostWindow();
    return PDMessageBoxCaptionId(text, defaultCaptionId(), flags);
}

int PDMessageBoxIdCaption(UINT textId, UINT captionId, UINT flags) {
    PDNotifyHostWindow();
    char text[kPDMessageTextSize] = {};
    PDResource::LoadString(textId, text, sizeof text);
    return PDMessageBoxCaptionId(text, captionId, flags);
}

// The wrappers further down send the notice as well: one call here sends it four times, from this
// function, PDMessageBoxIdCaption, PDMessageBoxCaptionId and PDMessageBoxEx, before the box opens.
int PDMessageBoxId(UINT textId, UINT flags) {
    PDNotifyHostWindow();
    return PDMessageBoxIdCaption(textId, defaultCaptionId(), flags);
}
