// Loading, starting and shutting down the GDI+ library for the viewer.
#include "gdiplus_loader.h"

#include "gdiplus_binding.h"

namespace {

// Holds one module handle and one startup token for the process, which LoadGdiPlus fills on its
// first success and UnloadGdiPlus clears again.
constexpr UINT kGdiPlusVersion = 1;

HMODULE g_module = nullptr;
ULONG_PTR g_token = 0;
PDGdiPlusFetcher g_fetcher = nullptr;

HMODULE OwnModule() {
    HMODULE own = nullptr;
    // Looking up the address of one of our own functions finds the module this code is linked
    // into, and the unchanged count means no FreeLibrary is owed.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&LoadGdiPlus), &own);
    return own;
}

}  // namespace

HMODULE LoadGdiPlus() {
    if (g_module) {
        return g_module;
    }
    g_module = LoadGdiPlusLibrary(OwnModule());
    if (!g_module && g_fetcher && g_fetcher()) {
        g_module = LoadGdiPlusLibrary(OwnModule());
    }
    if (g_module) {
        const GdiplusStartupInput input{kGdiPlusVersion, nullptr, FALSE, FALSE};
        GdiplusStartup(&g_token, &input, nullptr);
    }
    return g_module;
}

void UnloadGdiPlus() {
    if (g_module) {
        // Shutdown runs code inside the library, so it must come before FreeLibrary.
        GdiplusShutdown(g_token);
        FreeLibrary(g_module);
        g_module = nullptr;
        g_token = 0;
    }
    ResetGdiPlusBindings();
}

void SetGdiPlusFetcher(PDGdiPlusFetcher fetcher) { g_fetcher = fetcher; }
