// The keyboard-focus library: the focus calls, recorded.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The file is opened for appending and closed again on each call, so calls from earlier runs stay
// and the line is handed over before the entry returns.
void RecordFocusCall(const char* call, HWND window) {
    const char* path = std::getenv("PD_MBKBCTL_LOG");
    // With the variable unset or empty, nothing is recorded.
    if (!path || !*path) {
        return;
    }
    if (FILE* log = std::fopen(path, "a")) {
        // The handle is written in hex without a prefix, so a null window gives
        // "KbInstallFocusControl 0".
        std::fprintf(log, "%s %llx\n", call, static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
        std::fclose(log);
    }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void KbSetFocus(HWND window) {
    RecordFocusCall("KbSetFocus", window);
}

__attribute__((visibility("default"))) void KbSetDialogFocus(HWND window) {
    RecordFocusCall("KbSetDialogFocus", window);
}

__attribute__((visibility("default"))) void KbInstallFocusControl() {
    RecordFocusCall("KbInstallFocusControl", nullptr);
}

__attribute__((visibility("default"))) void KbUninstallFocusControl() {
    RecordFocusCall("KbUninstallFocusControl", nullptr);
}

}  // extern "C"
