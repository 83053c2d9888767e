/*
 * Builds and tears down what stands behind a replay plug-in: a list window, the container that
 * takes it, and a channel manager made over the window the container returns. NewInstance has to
 * come before InitInterface and ClearAll, which have nothing to act on without a manager.
 * Separately, one resource library is held for as long as the plug-in stays loaded, and a loader
 * opens resource files that lie beside the player framework.
 */
#include "player_mgr.h"

#include <new>
#include <string>

#include "cc_mgr.h"
#include "container.h"

namespace {

// The player's resources, loaded with the plug-in and freed with it.
struct ResourceModuleAttachment {
    ResourceModuleAttachment() : module(LoadLibraryA("rvpres.dll")) {}
    ~ResourceModuleAttachment() {
        if (module)
            FreeLibrary(module);
    }
    ResourceModuleAttachment(const ResourceModuleAttachment&) = delete;
    ResourceModuleAttachment& operator=(const ResourceModuleAttachment&) = delete;
    HMODULE module;
};

ResourceModuleAttachment g_resourceModule;

}  // namespace

HMODULE RVPResourceModule() {
    return g_resourceModule.module;
}

CRVPPlayerMgr::CRVPPlayerMgr(HWND parent) : m_parent(parent) {}

CRVPPlayerMgr::~CRVPPlayerMgr() {
    DeleteInstance();
}

int CRVPPlayerMgr::NewInstance(HWND parent) {
    m_parent = parent;
    IRVPUICtrl* list = RVPCreateListWindow();
    if (!list)
        return 0;
    m_container.reset(new (std::nothrow) CRVPPlayerContainer(list));
    if (!m_container) {
        // The container would have taken the list over; with no container made, nothing else owns
        // it.
        delete list;
        return 0;
    }
    IRVPUICtrl* ui = m_container->CreateWnd(parent);
    m_ccMgr.reset(RVPCreateCCMgr(ui));
    return m_ccMgr ? 0 : 1;
}

int CRVPPlayerMgr::DeleteInstance() {
    // The manager goes first, since it was made over the window that came from the container.
    m_ccMgr.reset();
    m_container.reset();
    return 0;
}

// Both results are the one manager seen through two of its bases. It stays owned here, so they end
// with DeleteInstance; without a manager they are left unwritten.
int CRVPPlayerMgr::InitInterface(DWORD sessionType, IRVPCCSink* sink, IRVPCCHost* host, IRVPCCDataSink** dataSink,
                                 IRVPCCPlayCtrl** playCtrl) {
    if (!m_ccMgr)
        return 0;
    m_ccMgr->SetInterfaces(sessionType, sink, host);
    if (dataSink)
        *dataSink = m_ccMgr.get();
    if (playCtrl)
        *playCtrl = m_ccMgr.get();
    return 0;
}

int CRVPPlayerMgr::ClearAll() {
    if (!m_ccMgr)
        return 1;
    static_cast<IRVPCCDataSink*>(m_ccMgr.get())->ClearAll();
    return 0;
}

CRVPResLoader::CRVPResLoader(const char* fileName) {
    if (fileName && *fileName)
        Load(fileName);
}

CRVPResLoader::~CRVPResLoader() {
    if (m_module)
        FreeLibrary(m_module);
}

int CRVPResLoader::Load(const char* fileName) {
    if (!fileName || !*fileName)
        return 0;
    HMODULE framework = GetModuleHandleA("rvppfw.dll");
    if (!framework)
        return 0;
    char path[1024 + 1] = {};
    const DWORD n = GetModuleFileNameA(framework, path, 1024);
    // A result of 1024 means the path filled the buffer and was cut off.
    if (n == 0 || n >= 1024)
        return 0;
    std::string full(path, n);
    const size_t slash = full.find_last_of("\\/");
    // The backslash goes too, as the name brings its own: "C:\app\rvppfw.dll" becomes "C:\app",
    // then "C:\app\rvpres.dll".
    full.erase(slash == std::string::npos ? 0 : slash);
    full += fileName;
    if (m_module)
        FreeLibrary(m_module);
    m_module = LoadLibraryA(full.c_str());
    return m_module ? 1 : 0;
}

int CRVPResLoader::LoadString(UINT id, char* buffer, int size) const {
    if (!m_module || !buffer || size <= 0)
        return 0;
    return LoadStringA(m_module, id, buffer, size);
}

// The caller owns the bitmap and frees it with DeleteObject.
int CRVPResLoader::LoadBitmap(UINT id, HBITMAP* out) const {
    if (!out || !id)
        return 0;
    *out = m_module ? LoadBitmapA(m_module, MAKEINTRESOURCEA(id)) : nullptr;
    return *out ? 1 : 0;
}

int CRVPResLoader::LoadIcon(UINT id, HICON* out) const {
    if (!out || !id)
        return 0;
    *out = m_module ? LoadIconA(m_module, MAKEINTRESOURCEA(id)) : nullptr;
    return *out ? 1 : 0;
}

int CRVPResLoader::LoadMenu(UINT id, HMENU* out) const {
    if (!out || !id)
        return 0;
    *out = m_module ? LoadMenuA(m_module, MAKEINTRESOURCEA(id)) : nullptr;
    return *out ? 1 : 0;
}
