// File mappings over memory: unnamed ones private to the process, named ones shared
// with the other processes of the user, and the views mapped from them.
#include "named_object.h"
#include "posix_error.h"
#include "shared_file.h"
#include "win32/never_destroyed.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace win32 {
namespace {

// View offsets are multiples of Windows' allocation granularity.
constexpr uint64_t kAllocationGranularity = 65536;

// The protection bits of flProtect; the high bits carry section flags.
constexpr DWORD kProtectionMask = 0xFF;

class MappingObject final : public KernelObject {
public:
    MappingObject(UniqueFd fd, uint64_t size, bool writable)
        : KernelObject(HandleKind::FileMapping), m_fd(std::move(fd)), m_size(size), m_writable(writable) {}
    MappingObject(std::unique_ptr<SharedFile> shared, uint64_t size, bool writable)
        : KernelObject(HandleKind::FileMapping), m_shared(std::move(shared)), m_size(size), m_writable(writable) {}

    int Fd() const { return m_shared ? m_shared->Fd() : m_fd.Get(); }
    uint64_t Size() const { return m_size; }
    bool Writable() const { return m_writable; }

private:
    UniqueFd m_fd;
    std::unique_ptr<SharedFile> m_shared;
    const uint64_t m_size;
    const bool m_writable;
};

// Each view keeps its mapping alive, as on Windows, after the handles are closed.
struct View {
    size_t length;
    std::shared_ptr<MappingObject> mapping;
};

struct ViewTable {
    std::mutex lock;
    std::map<const void*, View> views;
};

ViewTable& Views() {
    // Never destroyed, as calls may come from static destructors; not on the heap, so
    // a module carrying this code leaves nothing behind when it is unloaded.
    static NeverDestroyed<ViewTable> views;
    return views.Get();
}

bool SetSize(int fd, uint64_t size) {
    if (ftruncate(fd, 0) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

uint64_t SizeOf(int fd) {
    struct stat status;
    return fstat(fd, &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

std::shared_ptr<MappingObject> MakeUnnamed(uint64_t size, bool writable) {
    UniqueFd fd(memfd_create("mapping", MFD_CLOEXEC));
    if (!fd) {
        SetLastErrorFromErrno(errno);
        return nullptr;
    }
    if (!SetSize(fd.Get(), size)) {
        return nullptr;
    }
    return std::make_shared<MappingObject>(std::move(fd), size, writable);
}

// create: the size a new mapping gets; an existing one keeps its own.
std::shared_ptr<MappingObject> MakeNamed(const char* name, bool create, uint64_t size, bool writable,
                                         bool& existedElsewhere) {
    std::unique_ptr<SharedFile> shared = SharedFile::Open(
        "mapping", name, create, [size](int fd) { return SetSize(fd, size); }, existedElsewhere);
    if (!shared) {
        return nullptr;
    }
    const uint64_t actualSize = SizeOf(shared->Fd());
    return std::make_shared<MappingObject>(std::move(shared), actualSize, writable);
}

uint64_t Join(DWORD high, DWORD low) {
    return (static_cast<uint64_t>(high) << 32) | low;
}

}  // namespace
}  // namespace win32

using win32::MappingObject;

extern "C" HANDLE WINAPI CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect,
                                            DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCSTR lpName) {
    if (hFile != INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    const DWORD protection = flProtect & win32::kProtectionMask;
    const uint64_t size = win32::Join(dwMaximumSizeHigh, dwMaximumSizeLow);
    if ((protection != PAGE_READONLY && protection != PAGE_READWRITE) || size == 0 ||
        size > static_cast<uint64_t>(INT64_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool writable = protection == PAGE_READWRITE;
    return win32::CreateNamedHandle(lpName, win32::HandleKind::FileMapping, [&](bool& existedElsewhere) {
        return lpName && *lpName ? win32::MakeNamed(lpName, true, size, writable, existedElsewhere)
                                 : win32::MakeUnnamed(size, writable);
    });
}

extern "C" HANDLE WINAPI OpenFileMappingA(DWORD dwDesiredAccess, BOOL, LPCSTR lpName) {
    const bool writable = (dwDesiredAccess & FILE_MAP_WRITE) != 0;
    return win32::OpenNamedHandle(lpName, win32::HandleKind::FileMapping, [&](bool& existedElsewhere) {
        return win32::MakeNamed(lpName, false, 0, writable, existedElsewhere);
    });
}

extern "C" LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                                       DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) {
    std::shared_ptr<MappingObject> mapping =
        win32::LookupHandleOf<MappingObject>(hFileMappingObject, win32::HandleKind::FileMapping);
    if (!mapping) {
        return nullptr;
    }
    const uint64_t offset = win32::Join(dwFileOffsetHigh, dwFileOffsetLow);
    if (offset % win32::kAllocationGranularity != 0) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    if (offset >= mapping->Size() || dwNumberOfBytesToMap > mapping->Size() - offset) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const size_t length = dwNumberOfBytesToMap ? dwNumberOfBytesToMap : static_cast<size_t>(mapping->Size() - offset);

    int protection = PROT_READ;
    int flags = MAP_SHARED;
    // FILE_MAP_ALL_ACCESS carries the copy bit too; only without the write bit does it
    // ask for a private copy.
    if (dwDesiredAccess & FILE_MAP_WRITE) {
        if (!mapping->Writable()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        protection |= PROT_WRITE;
    } else if (dwDesiredAccess & FILE_MAP_COPY) {
        protection |= PROT_WRITE;
        flags = MAP_PRIVATE;
    } else if (!(dwDesiredAccess & FILE_MAP_READ)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }

    void* base = mmap(nullptr, length, protection, flags, mapping->Fd(), static_cast<off_t>(offset));
    if (base == MAP_FAILED) {
        win32::SetLastErrorFromErrno(errno);
        return nullptr;
    }
    win32::ViewTable& views = win32::Views();
    std::lock_guard lock(views.lock);
    views.views[base] = win32::View{length, std::move(mapping)};
    return base;
}

extern "C" BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress) {
    win32::ViewTable& views = win32::Views();
    std::unique_lock lock(views.lock);
    auto found = views.views.find(lpBaseAddress);
    if (found == views.views.end()) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    munmap(const_cast<void*>(lpBaseAddress), found->second.length);
    // The mapping may go with its view; let it go outside the lock.
    win32::View view = std::move(found->second);
    views.views.erase(found);
    lock.unlock();
    return TRUE;
}
