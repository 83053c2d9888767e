// The names of this process's kernel objects.
#include "named_object.h"

#include "win32/never_destroyed.h"

#include <map>
#include <mutex>
#include <string>

namespace win32 {
namespace {

// Names of objects that have gone are swept out once the table is this large.
constexpr size_t kSweepThreshold = 64;

struct NameTable {
    std::mutex lock;
    std::map<std::string, std::weak_ptr<KernelObject>> objects;
};

NameTable& Names() {
    // Never destroyed, as calls may come from static destructors; not on the heap, so
    // a module carrying this code leaves nothing behind when it is unloaded.
    static NeverDestroyed<NameTable> names;
    return names.Get();
}

// The live object of the name or a new one; nullptr with the last error set on failure.
std::shared_ptr<KernelObject> FindOrMake(const std::string& name, HandleKind kind, const MakeKernelObject& make,
                                         bool& existed) {
    NameTable& names = Names();
    std::lock_guard lock(names.lock);
    auto found = names.objects.find(name);
    if (std::shared_ptr<KernelObject> object = found != names.objects.end() ? found->second.lock() : nullptr) {
        if (object->Kind() != kind) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        existed = true;
        return object;
    }
    if (names.objects.size() > kSweepThreshold) {
        std::erase_if(names.objects, [&](const auto& entry) { return entry.first != name && entry.second.expired(); });
    }
    existed = false;
    std::shared_ptr<KernelObject> object = make(existed);
    if (object) {
        names.objects[name] = object;
    } else {
        names.objects.erase(name);
    }
    return object;
}

}  // namespace

HANDLE CreateNamedHandle(const char* name, HandleKind kind, const MakeKernelObject& make) {
    bool existed = false;
    std::shared_ptr<KernelObject> object =
        name && *name ? FindOrMake(name, kind, make, existed) : make(existed);
    if (!object) {
        return nullptr;
    }
    HANDLE handle = InsertHandle(std::move(object));
    if (handle) {
        SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    }
    return handle;
}

HANDLE OpenNamedHandle(const char* name, HandleKind kind, const MakeKernelObject& open) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool existed = false;
    std::shared_ptr<KernelObject> object = FindOrMake(name, kind, open, existed);
    return object ? InsertHandle(std::move(object)) : nullptr;
}

}  // namespace win32
