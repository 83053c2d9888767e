// The engine's three exports: one control object per process.
#include <new>

#include "pse_app.h"
#include "pse_ctrl.h"

#define RVP_EXPORT __attribute__((visibility("default")))

extern "C" RVP_EXPORT CRVPPSECtrl* RVPNewInstance(DWORD, DWORD runMode) {
    // A repeated call hands back the object already registered, and its runMode is ignored.
    if (CRVPPSECtrl* existing = CRVPPSECtrl::Instance())
        return existing;
    CRVPPSECtrl* instance = new (std::nothrow) CRVPPSECtrl;
    // Initialize runs before registration, so an object that fails it is deleted and null is both
    // registered and returned.
    if (instance && !instance->Initialize(runMode)) {
        delete instance;
        instance = nullptr;
    }
    CRVPPSECtrl::SetInstance(instance);
    return instance;
}

extern "C" RVP_EXPORT void RVPDeleteInstance(CRVPPSECtrl* instance) {
    // Read before the registration is cleared, because the comparison below needs it. A second
    // call with the same pointer then finds null here and deletes nothing.
    CRVPPSECtrl* current = CRVPPSECtrl::Instance();
    CRVPPSECtrl::SetInstance(nullptr);
    if (instance && instance == current)
        delete static_cast<IRVPPSEInterface*>(instance);
}

extern "C" RVP_EXPORT int RVPSetPSEInterface(CRVPPSECtrl* instance, IRVPPSESink* sink, IRVPPSEInterface** player,
                                             IRVPCCSink** ccSink) {
    if (!instance || !sink)
        return 1;
    instance->SetHostSink(sink);
    if (!player || !ccSink)
        return 1;
    *player = instance;
    *ccSink = instance;
    return 0;
}
