// The module's exports and its load and unload steps. Built into the delivered library
// only, after the utility layer it uses, whose static objects are made first.
#include "pagehost_module.h"

#include <new>

#include "atl_host.h"
#include "compress_engine.h"
#include "log.h"
#include "mborvui6.h"
#include "module_globals.h"
#include "kvf_component.h"
#include "resource_module.h"
#include "tip_wnd.h"
#include "web_component.h"

namespace {

#define CLASS_E_CLASSNOTAVAILABLE static_cast<HRESULT>(0x80040111)

// The type library's LIBID; the library describes no types.
constexpr GUID kPagehostLibId = {0xCBF30E2C, 0x6622, 0x47FA, {0xA2, 0x4E, 0x24, 0x3E, 0xA5, 0x1C, 0xB5, 0xE4}};

HMODULE g_pagehostUiLibrary = nullptr;

HINSTANCE OwnModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&OwnModule), &module);
    return module;
}

// The library is bound by ordinal and may be absent, or lack the entry.
void HandResourcesToUiLibrary(HINSTANCE resources) {
    g_pagehostUiLibrary = LoadLibraryA(mbui::kLibraryName);
    if (!g_pagehostUiLibrary) {
        return;
    }
    if (auto entry = reinterpret_cast<mbui::SetModule>(reinterpret_cast<void (*)()>(
            GetProcAddress(g_pagehostUiLibrary, MAKEINTRESOURCEA(mbui::kSetResourceModule))))) {
        entry(resources);
    }
}

// Static objects of a shared library are destroyed in the reverse order of construction,
// at unload as at exit, so this one, made last, goes first.
struct PagehostAttachment {
    PagehostAttachment() {
        const HINSTANCE module = OwnModule();
        PDSetModuleInstance(module);
        const HINSTANCE resources = PDResource::LoadResourceDll(module, true);
        PHSetModuleInstances(module, resources);
        HandResourcesToUiLibrary(resources);
        AtlAxWinInit();
        // Nothing here compresses; the engine is loaded as the viewer's utility layer does.
        m_compressEngine.SetEngineName(kPDPackEngine);
        m_compressEngine.Load();
    }
    ~PagehostAttachment() {
        CKVFWebComponent::UnregisterWindowClasses();
        CKVFTipWnd::UnregisterWindowClass();
        AtlAxWinTerm();
        PDResource::FreeResourceDll();
        m_compressEngine.SetEngineName(nullptr);
        if (g_pagehostUiLibrary) {
            FreeLibrary(g_pagehostUiLibrary);
            g_pagehostUiLibrary = nullptr;
        }
        PHSetModuleInstances(PHGetModuleInstance(), nullptr);
    }

    CPDCompressEngine m_compressEngine;
};

}  // namespace

__attribute__((constructor)) static void AttachPagehost() {
    static PagehostAttachment attachment;
}

extern "C" {

__attribute__((visibility("default"))) int KVFGetInterfaceVersion() {
    return kKVFInterfaceVersion;
}

__attribute__((visibility("default"))) LONG KVFCreateInstance(IKVFSite* site, const char* /*typeName*/, int mode,
                                                              const char* source, const char* /*fileName*/,
                                                              int reload, IKVFComponent** out) {
    if (!site) {
        return kKVFInvalidArgument;
    }
    auto* component = new (std::nothrow) CKVFWebComponent(site, mode, source, reload);
    if (!component) {
        return kKVFOutOfMemory;
    }
    if (component->IsDeclined()) {
        delete component;
        return kKVFDeclined;
    }
    if (out) {
        *out = component;
    } else {
        component->Release();
    }
    return kKVFOk;
}

// The COM server's object map is empty: no class objects, and only the type library to
// register.
__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return CKVFWebComponent::LiveCount() == 0 ? S_OK : S_FALSE;
}

__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID, REFIID, void** ppv) {
    if (ppv) {
        *ppv = nullptr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(OwnModule(), path, sizeof path);
    if (length == 0 || length >= sizeof path) {
        return E_FAIL;
    }
    WCHAR widePath[MAX_PATH];
    if (MultiByteToWideChar(CP_UTF8, 0, path, -1, widePath, MAX_PATH) == 0) {
        return E_FAIL;
    }
    ITypeLib* library = nullptr;
    const TLIBATTR attributes{kPagehostLibId, 0, SYS_WIN32, 1, 0, 0};
    HRESULT result = PDCreateTypeLib(&attributes, u"PAGEHOSTLib", u"pagehost 1.0 Type Library", &library);
    if (FAILED(result)) {
        return result;
    }
    result = RegisterTypeLib(library, widePath, nullptr);
    library->Release();
    return result;
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    return UnRegisterTypeLib(kPagehostLibId, 1, 0, 0, SYS_WIN32);
}

}  // extern "C"
