// Result handles: reads and the detach under each thread mode.
#include "result_handles.h"

#include <cstdlib>

#include "../model/memory.h"

namespace {

WORD HandleMode(const PDResultHandle* handle) { return handle->flags & kPDHandleModeMask; }

// Enters the handle's guard for the scope; refuses callers of another thread in mode 0x40.
class HandleAccess {
public:
    explicit HandleAccess(PDResultHandle* handle) {
        if (!handle) {
            return;
        }
        const WORD mode = HandleMode(handle);
        if (mode == kPDHandleOwned) {
            m_allowed = reinterpret_cast<uintptr_t>(handle->guard) == GetCurrentThreadId();
        } else if (mode == kPDHandleGuarded && handle->guard) {
            m_section = static_cast<CRITICAL_SECTION*>(handle->guard);
            EnterCriticalSection(m_section);
            m_allowed = true;
        } else {
            m_allowed = true;
        }
    }
    ~HandleAccess() { Leave(); }
    HandleAccess(const HandleAccess&) = delete;
    HandleAccess& operator=(const HandleAccess&) = delete;
    bool Allowed() const { return m_allowed; }
    // Leaves now; the section is the caller's to delete.
    CRITICAL_SECTION* Leave() {
        CRITICAL_SECTION* section = m_section;
        if (m_section) {
            LeaveCriticalSection(m_section);
            m_section = nullptr;
        }
        return section;
    }

private:
    CRITICAL_SECTION* m_section = nullptr;
    bool m_allowed = false;
};

}  // namespace

DWORD PDHandleGetValue(PDResultHandle* handle) {
    HandleAccess access(handle);
    return access.Allowed() ? handle->value : 0;
}

int PDHandleGetKind(PDResultHandle* handle) { return handle ? handle->flags & kPDHandleKindMask : 0; }

void* PDHandleDetach(PDResultHandle** reference) {
    if (!reference || !*reference) {
        return nullptr;
    }
    PDResultHandle* handle = *reference;
    HandleAccess access(handle);
    // A handle without references has been freed by its owner already: refused.
    if (!access.Allowed() || handle->references == 0) {
        return nullptr;
    }
    void* data = handle->data;
    *reference = nullptr;
    if (--handle->references != 0) {
        handle->value = 0;
        handle->data = nullptr;
        return data;
    }
    // The last reference: the guard is read before the record goes.
    const bool guarded = HandleMode(handle) == kPDHandleGuarded;
    CRITICAL_SECTION* section = access.Leave();
    PDFree(handle);
    if (guarded && section) {
        DeleteCriticalSection(section);
        PDFree(section);
    }
    return data;
}

bool PDFreeByKind(void** slot, int kind) {
    if (!slot) {
        return true;
    }
    void* data = *slot;
    switch (kind) {
    case kPDKindObject:
        ::operator delete(data);
        break;
    case kPDKindObjectArray:
        delete[] static_cast<BYTE*>(data);
        break;
    case kPDKindRuntime:
        std::free(data);
        break;
    case kPDKindViewer:
        PDFree(data);
        break;
    default:
        break;
    }
    *slot = nullptr;
    return true;
}
