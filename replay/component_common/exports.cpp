// The four exports that the player framework finds in every replay plug-in.
#include <windows.h>

#include <new>

#include "player_mgr.h"

#define RVP_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The one instance the exports accept.
CRVPPlayerMgr* g_instance = nullptr;

}  // namespace

// The process attach: a plug-in that cannot show itself without the player's resources is
// not loaded without them.
RVP_PLUGIN_EXPORT BOOL PDModuleAttach() {
    return RVPResourceModule() || !RVPNeedsResourceModule() ? TRUE : FALSE;
}

RVP_PLUGIN_EXPORT CRVPPlayerMgr* RVPNewInstance(HWND parent, DWORD) {
    CRVPPlayerMgr* instance = new (std::nothrow) CRVPPlayerMgr(parent);
    if (!instance)
        return nullptr;
    if (parent)
        instance->NewInstance(parent);
    g_instance = instance;
    return instance;
}

RVP_PLUGIN_EXPORT void RVPDeleteInstance(CRVPPlayerMgr* instance) {
    if (!instance || instance != g_instance)
        return;
    instance->DeleteInstance();
    delete instance;
    g_instance = nullptr;
}

RVP_PLUGIN_EXPORT int RVPClearAll(CRVPPlayerMgr* instance) {
    if (!instance || instance != g_instance)
        return 1;
    instance->ClearAll();
    return 0;
}

RVP_PLUGIN_EXPORT int RVPInitCCInterface(DWORD sessionType, CRVPPlayerMgr* instance, IRVPCCSink* sink,
                                         IRVPCCHost* host, IRVPCCDataSink** dataSink, IRVPCCPlayCtrl** playCtrl) {
    if (instance && instance == g_instance)
        instance->InitInterface(sessionType, sink, host, dataSink, playCtrl);
    return 0;
}
