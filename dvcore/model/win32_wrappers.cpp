// Thin wrappers over system calls.
#include "win32_wrappers.h"

#include <cstring>
#include <string_view>

#include "string_helpers.h"

namespace {
constexpr char kDllExtension[] = ".DLL";
}

// The system recognises the structure by the size written in it, so the larger size is tried first
// and the basic one after it. With the basic one the extra fields stay zero, and when both fail
// the whole structure is zero.
OSVERSIONINFOEXA* PDGetVersionInfo(OSVERSIONINFOEXA* out) {
    std::memset(out, 0, sizeof *out);
    out->dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(out))) {
        out->dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(out))) {
            std::memset(out, 0, sizeof *out);
        }
    }
    return out;
}

// A failed query leaves platform 0, which is not the NT value, so it reads as not NT.
bool PDIsWinNT() {
    OSVERSIONINFOEXA info;
    return PDGetVersionInfo(&info)->dwPlatformId == VER_PLATFORM_WIN32_NT;
}

int PDGetSystemCharset() {
    switch (GetSystemDefaultLangID()) {
    case 1028:
    case 3076:
    case 4100:
    case 5124:
        return 136;
    case 1041:
        return 128;
    case 1042:
    case 2066:
        return 129;
    case 2052:
        return 134;
    default:
        return 0;
    }
}

// The request lasts for one leave; after WM_MOUSELEAVE has come, it must be made again.
BOOL PDTrackMouseLeave(HWND window) {
    TRACKMOUSEEVENT track = {};
    track.cbSize = sizeof track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = window;
    return TrackMouseEvent(&track);
}

HMODULE PDLoadLibrary(const char* name) {
    return LoadLibraryA(name);
}

BOOL PDFreeLibrary(HMODULE module) {
    return FreeLibrary(module);
}

FARPROC PDGetProcAddress(HMODULE module, const char* name) {
    return GetProcAddress(module, name);
}

char* PDOS::GetModuleFileName(char* out, HMODULE module) {
    DWORD n = GetModuleFileNameA(module, out, MAX_PATH);
    // A result of MAX_PATH or more means the path was cut, and a cut path is treated like a
    // failure.
    if (n == 0 || n >= MAX_PATH) {
        out[0] = '\0';
    }
    return out;
}

// For a module at /opt/app/viewer and the name MBPACK the result is /opt/app/MBPACK.DLL. When the
// module's path is empty, the result is the bare MBPACK.DLL.
char* PDMakeModuleDllPath(char* out, HMODULE module, const char* name) {
    char path[MAX_PATH];
    PDOS::GetModuleFileName(path, module);
    std::string_view full(path);
    size_t sep = full.find_last_of("/\\");
    size_t folder = sep == std::string_view::npos ? 0 : sep + 1;
    // Cutting just after the last separator keeps the separator for the name that follows.
    path[folder] = '\0';
    pd_lstrcpyn(out, path, MAX_PATH);
    pd_lstrcatn(out, MAX_PATH, name ? name : "");
    pd_lstrcatn(out, MAX_PATH, kDllExtension);
    return out;
}

int PDLoadStringA(HINSTANCE module, UINT id, char* buffer, int size) {
    return LoadStringA(module, id, buffer, size);
}

HBITMAP PDLoadBitmapA(HINSTANCE module, LPCSTR name) {
    return LoadBitmapA(module, name);
}

HCURSOR PDLoadCursorA(HINSTANCE module, LPCSTR name) {
    return LoadCursorA(module, name);
}

// The points are converted in place.
bool PDDeviceToLogical(HDC dc, POINT* points, int count) {
    return DPtoLP(dc, points, count) != FALSE;
}

bool PDLogicalToDevice(HDC dc, POINT* points, int count) {
    return LPtoDP(dc, points, count) != FALSE;
}
