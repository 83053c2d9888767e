// The process-wide table of kernel handles: every file, find, thread, event, mutex and
// mapping handle is a small integer that names a reference-counted kernel object.
#pragma once

#include <windows.h>

#include <memory>

namespace win32 {

enum class HandleKind {
    File,
    Find,
    Thread,
    Process,
    Event,
    Mutex,
    Semaphore,
    FileMapping,
};

// One kernel object. Several handles may name it; it lives while any handle or any
// caller holding a reference (e.g. a thread blocked in a wait) still uses it, so its
// resources are released by the destructor, never by a close on another thread.
class KernelObject {
public:
    explicit KernelObject(HandleKind kind) : m_kind(kind) {}
    virtual ~KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;

    HandleKind Kind() const { return m_kind; }

    // Called when one handle to the object is closed, after it left the table. The
    // result becomes CloseHandle's; a kind may report a failure it could only see
    // now (e.g. a write-back that failed). Sets the last error on failure.
    virtual BOOL OnHandleClosed() { return TRUE; }

private:
    HandleKind m_kind;
};

// Adds a handle for the object; returns nullptr (ERROR_NOT_ENOUGH_MEMORY) when the
// table is full. A handle is never INVALID_HANDLE_VALUE, nullptr nor a pseudo handle.
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);

// The object a handle names, or nullptr (without touching the last error).
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

// The object a handle names when it is of the given kind; otherwise nullptr with
// ERROR_INVALID_HANDLE.
template <class T>
std::shared_ptr<T> LookupHandleOf(HANDLE handle, HandleKind kind) {
    std::shared_ptr<KernelObject> object = LookupHandle(handle);
    if (!object || object->Kind() != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return std::static_pointer_cast<T>(std::move(object));
}

// Removes a handle and tells its object. Fails with ERROR_INVALID_HANDLE for an unknown
// handle or one whose kind is not accepted (CloseHandle refuses find handles, FindClose
// takes only those).
BOOL CloseKernelHandle(HANDLE handle, bool (*acceptsKind)(HandleKind));

}  // namespace win32
