// What the whole module shares: its handle and the resource module's.
#include "pagehost_module.h"

#include "resource_module.h"

namespace {

// Keeps two handles in globals that one setter writes together; the getters give null until it has
// run.
HINSTANCE g_pagehostInstance = nullptr;
HINSTANCE g_pagehostResources = nullptr;

}  // namespace

void PHSetModuleInstances(HINSTANCE module, HINSTANCE resources) {
    g_pagehostInstance = module;
    g_pagehostResources = resources;
}

HINSTANCE PHGetModuleInstance() {
    return g_pagehostInstance;
}

HINSTANCE PHGetResourceInstance() {
    return g_pagehostResources ? g_pagehostResources : g_pagehostInstance;
}

int PHLoadString(UINT id, char* buffer, int size) {
    if (!buffer || size <= 0) {
        return 0;
    }
    // Terminated before the lookup, so a lookup that writes nothing still leaves an empty string.
    buffer[0] = '\0';
    return PDResource::LoadString(id, buffer, size);
}
