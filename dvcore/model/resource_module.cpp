// Loading the resource module and looking resources up in it first.
#include "resource_module.h"

#include <cstring>
#include <string>

#include "log.h"
#include "module_globals.h"
#include "win32_wrappers.h"

namespace {

// Loads one resource DLL from a module's folder, or the folder above it, and looks strings,
// bitmaps and cursors up there before trying the viewer module. This handle is the state that
// loading, freeing and the lookups share; while it is null, each lookup goes straight to the
// viewer module. LoadResourceDll takes the module's own file name, has the DLL path built from it,
// and keeps the handle until the next load or free.
HINSTANCE g_resourceDll = nullptr;

// The separators of a module path: Windows' and the host system's.
constexpr char kSeparators[] = "\\/";

size_t lastSeparator(const std::string& path) {
    return path.find_last_of(kSeparators);
}

}  // namespace

namespace PDResource {

// With parentFolder set, C:\app\bin\viewer.exe is first cut to C:\app\bin, then the separator
// after C:\app is found, giving C:\app\\mbres.dll.
bool MakeResourceDllPath(const char* modulePath, bool parentFolder, char* out, size_t size) {
    std::string path = modulePath ? modulePath : "";
    size_t cut = lastSeparator(path);
    if (parentFolder && cut != std::string::npos) {
        path.erase(cut);
        cut = lastSeparator(path);
    }
    // A path without a folder leaves the name alone, for the system's search.
    std::string result = cut == std::string::npos ? std::string(kPDResourceDllName)
                                                  : path.substr(0, cut + 1) + "\\" + kPDResourceDllName;
    // Equality fails too, because the terminator needs one more byte; out is then left untouched.
    if (!out || result.size() >= size) {
        return false;
    }
    std::memcpy(out, result.c_str(), result.size() + 1);
    return true;
}

HINSTANCE LoadResourceDll(HINSTANCE module, bool parentFolder) {
    PDDebugInfo("PDResource::LoadResourceDll(): calling FreeResourceDll()");
    // Handles returned by an earlier load must not be used after this call.
    FreeResourceDll();
    PDDebugInfo("PDResource::LoadResourceDll(): calling PDOS::GetModuleFileName()");
    char modulePath[MAX_PATH] = {};
    PDOS::GetModuleFileName(modulePath, module);
    PDDebugInfo("PDResource::LoadResourceDll(): getting library path");
    char path[MAX_PATH] = {};
    if (MakeResourceDllPath(modulePath, parentFolder, path, sizeof path)) {
        PDDebugInfo("PDResource::LoadResourceDll(): loading %s", path);
        g_resourceDll = LoadLibraryA(path);
    }
    if (!g_resourceDll) {
        PDDebugInfo("PDResource::LoadResourceDll(): done");
        return module;
    }
    return g_resourceDll;
}

void FreeResourceDll() {
    if (g_resourceDll) {
        FreeLibrary(g_resourceDll);
        g_resourceDll = nullptr;
    }
}

HINSTANCE GetResourceDll() {
    return g_resourceDll;
}

int LoadString(UINT id, char* buffer, int size) {
    int length = g_resourceDll ? LoadStringA(g_resourceDll, id, buffer, size) : 0;
    // Zero means the string was not found there, so a partly filled resource module still works:
    // each missing id falls back by itself.
    if (length == 0) {
        length = LoadStringA(PDGetModuleInstance(), id, buffer, size);
    }
    return length;
}

HBITMAP LoadBitmap(UINT id) {
    LPCSTR name = MAKEINTRESOURCEA(id);
    HBITMAP bitmap = g_resourceDll ? LoadBitmapA(g_resourceDll, name) : nullptr;
    return bitmap ? bitmap : LoadBitmapA(PDGetModuleInstance(), name);
}

HCURSOR LoadCursor(UINT id) {
    LPCSTR name = MAKEINTRESOURCEA(id);
    HCURSOR cursor = g_resourceDll ? LoadCursorA(g_resourceDll, name) : nullptr;
    return cursor ? cursor : LoadCursorA(PDGetModuleInstance(), name);
}

}  // namespace PDResource
