// The process-wide table of kernel handles, and CloseHandle over it.
#include "handle_table.h"

#include <mutex>
#include <unordered_map>

namespace win32 {
namespace {

// Values look like Windows handles: multiples of four, small enough for the 32-bit
// fields some records keep them in, never zero nor one of the pseudo handles (-1, -2).
constexpr uintptr_t kFirstHandle = 0x100;
constexpr uintptr_t kHandleStep = 4;
constexpr uintptr_t kLastHandle = 0x7FFFFFF0;

class HandleTable {
public:
    HANDLE Insert(std::shared_ptr<KernelObject> object) {
        std::lock_guard lock(m_mutex);
        // Values are handed out in turn so a stale handle is unlikely to name a new
        // object; wrap around and skip those still in use.
        for (uintptr_t tries = 0; tries < (kLastHandle - kFirstHandle) / kHandleStep; ++tries) {
            uintptr_t value = m_next;
            m_next = m_next + kHandleStep > kLastHandle ? kFirstHandle : m_next + kHandleStep;
            if (m_objects.emplace(value, object).second) {
                return reinterpret_cast<HANDLE>(value);
            }
        }
        return nullptr;
    }

    std::shared_ptr<KernelObject> Lookup(HANDLE handle) {
        std::lock_guard lock(m_mutex);
        auto it = m_objects.find(reinterpret_cast<uintptr_t>(handle));
        return it == m_objects.end() ? nullptr : it->second;
    }

    std::shared_ptr<KernelObject> Remove(HANDLE handle, bool (*acceptsKind)(HandleKind)) {
        std::lock_guard lock(m_mutex);
        auto it = m_objects.find(reinterpret_cast<uintptr_t>(handle));
        if (it == m_objects.end() || !acceptsKind(it->second->Kind())) {
            return nullptr;
        }
        std::shared_ptr<KernelObject> object = std::move(it->second);
        m_objects.erase(it);
        return object;
    }

private:
    std::mutex m_mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> m_objects;
    uintptr_t m_next = kFirstHandle;
};

HandleTable& Table() {
    // Never destroyed: handles may still be closed from static destructors.
    static HandleTable* table = new HandleTable;
    return *table;
}

bool ClosableByCloseHandle(HandleKind kind) {
    return kind != HandleKind::Find;
}

}  // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
    HANDLE handle = object ? Table().Insert(std::move(object)) : nullptr;
    if (!handle) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return handle;
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
    return Table().Lookup(handle);
}

BOOL CloseKernelHandle(HANDLE handle, bool (*acceptsKind)(HandleKind)) {
    std::shared_ptr<KernelObject> object = Table().Remove(handle, acceptsKind);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The object itself goes when the last reference does, possibly right here.
    return object->OnHandleClosed();
}

}  // namespace win32

extern "C" BOOL WINAPI CloseHandle(HANDLE hObject) {
    return win32::CloseKernelHandle(hObject, win32::ClosableByCloseHandle);
}
