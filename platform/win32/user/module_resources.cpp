// Resource lookup by module handle.
#include "module_resources.h"

#include <mutex>
#include <vector>

namespace pd::user {

namespace {

// Finds one resource in a module and returns a view of its bytes. Registration stores only an
// address inside the owning module, and the handle is worked out on the first lookup. A lookup
// tries the registered entries first, then the directory function the module exports, and parses
// what it gets to find the type and id. A mutex guards the list and the handles cached in it.
struct BuiltIn {
    const void* anchor;
    const unsigned char* data;
    size_t size;
    HMODULE module;  // found on first use: registration runs while the loader holds its lock
};

std::mutex g_resourceMutex;

std::vector<BuiltIn>& builtIns() {
    // Built on first use and never freed, so registration works during static initialisation and
    // lookups still work at exit.
    static auto* list = new std::vector<BuiltIn>;
    return *list;
}

using DirectoryExport = const unsigned char* (*)(size_t*);

std::optional<std::span<const uint8_t>> directoryBytes(HINSTANCE module) {
    {
        std::lock_guard lock(g_resourceMutex);
        for (BuiltIn& b : builtIns()) {
            if (!b.module) {
                // The reference count stays as it was, so the cached handle must not be passed to
                // FreeLibrary.
                GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCSTR>(b.anchor), &b.module);
            }
            if (b.module == module) {
                return std::span<const uint8_t>(b.data, b.size);
            }
        }
    }
    // A failed GetProcAddress sets the last error; putting the old value back hides the probe from
    // the caller.
    const DWORD error = GetLastError();
    auto exported = reinterpret_cast<DirectoryExport>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, resources::kDirectoryExport)));
    SetLastError(error);
    if (!exported) {
        return std::nullopt;
    }
    size_t size = 0;
    const unsigned char* data = exported(&size);
    if (!data) {
        return std::nullopt;
    }
    // The span owns nothing, so it is valid only while the module stays loaded.
    return std::span<const uint8_t>(data, size);
}

}  // namespace

void registerBuiltInResources(const void* anchor, const unsigned char* data, size_t size) {
    std::lock_guard lock(g_resourceMutex);
    builtIns().push_back({anchor, data, size, nullptr});
}

std::optional<std::span<const uint8_t>> findModuleResource(HINSTANCE module, uint16_t type, uint16_t id) {
    if (!module) {
        module = GetModuleHandleA(nullptr);
    }
    const auto bytes = directoryBytes(module);
    if (!bytes) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return std::nullopt;
    }
    const auto directory = resources::DirectoryReader::open(*bytes);
    if (!directory) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return std::nullopt;
    }
    auto found = directory->find(type, id);
    if (!found) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    }
    return found;
}

}  // namespace pd::user
