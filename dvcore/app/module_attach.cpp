// Loading and unloading the delivered library: what a host's process does once, before any
// object of the viewer is made and after the last is gone.
#include <windows.h>

#include "pd_mod.h"

namespace {

HINSTANCE AttachOwnModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&AttachOwnModule), &module);
    return module;
}

__attribute__((constructor)) void AttachLibrary() { CPDMod::ModuleAttach(AttachOwnModule()); }

__attribute__((destructor)) void DetachLibrary() { CPDMod::ModuleDetach(); }

}  // namespace
