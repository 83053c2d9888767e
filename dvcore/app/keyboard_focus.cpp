/*
 * Forwards two keyboard-focus requests to functions looked up by name in a library loaded at run
 * time, so that a missing library or a missing export turns a request into a no-op.
 */
#include "keyboard_focus.h"

namespace {

// Loaded once, on first use, and kept for the process.
HMODULE FocusLibrary() {
    static HMODULE library = LoadLibraryA("mbkbctl.dll");
    return library;
}

template <typename Call>
Call FocusEntry(const char* name) {
    HMODULE library = FocusLibrary();
    return library ? reinterpret_cast<Call>(reinterpret_cast<void (*)()>(GetProcAddress(library, name))) : nullptr;
}

}  // namespace

void DvSetKeyboardFocus(HWND window) {
    if (auto call = FocusEntry<void (*)(HWND)>("KbSetFocus")) {
        call(window);
    }
}

void DvInstallFocusControl(bool install) {
    if (auto call = FocusEntry<void (*)()>(install ? "KbInstallFocusControl" : "KbUninstallFocusControl")) {
        call();
    }
}
