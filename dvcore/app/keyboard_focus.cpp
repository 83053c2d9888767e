#include "keyboard_focus.h"

void DvSetKeyboardFocus(HWND window) {
    using FocusCall = void (*)(HWND);
    // Loaded once, on first use, and kept for the process.
    static HMODULE library = LoadLibraryA("mbkbctl.dll");
    if (!library) {
        return;
    }
    if (auto call = reinterpret_cast<FocusCall>(reinterpret_cast<void (*)()>(GetProcAddress(library, "KbSetFocus")))) {
        call(window);
    }
}
