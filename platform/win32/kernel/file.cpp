// Open files: CreateFileA and the calls on a file handle.
#include "file_object.h"

#include "path.h"
#include "posix_error.h"
#include "unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <memory>

namespace win32 {
namespace {

// Carries out Win32 file calls on POSIX descriptors owned by FileObject. CreateFileA converts the
// name, OpenFileObject opens it, applies the folder and read-only rules, takes the share lease and
// only then truncates, and the object goes into the handle table. The other calls find it again
// through LookupFile, which also checks the access the handle was opened with, and hold a
// shared_ptr while they use the descriptor. Failures come back as a return value plus the thread's
// last error, so errno has to be converted before another call can change it.
constexpr mode_t kNewFileMode = 0666;
// Without write bits the new file counts as read-only at the next open, yet the descriptor that
// creates it can still write.
constexpr mode_t kNewReadOnlyFileMode = 0444;
// OPEN_ALWAYS and CREATE_ALWAYS race against other processes creating and deleting
// the same name; a few rounds settle it.
constexpr int kCreateOrOpenRounds = 8;

// A handle that asks for neither reading nor writing is still opened O_RDONLY, since POSIX needs
// one of the three modes; LookupFile then refuses reads on it. O_TRUNC must stay out of these
// flags, or the open would empty the file before the share check.
int OpenFlags(DWORD desiredAccess, DWORD flagsAndAttributes) {
    int flags = O_CLOEXEC;
    bool read = WantsRead(desiredAccess);
    bool write = WantsWrite(desiredAccess);
    flags |= write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
    if (flagsAndAttributes & FILE_FLAG_WRITE_THROUGH) {
        flags |= O_DSYNC;
    }
    return flags;
}

// Opens the path by disposition; tells whether the file was there before.
int OpenByDisposition(const std::string& path, int flags, mode_t mode, DWORD disposition, bool& existed) {
    existed = false;
    switch (disposition) {
    case CREATE_NEW: {
        // O_EXCL makes the existence check and the creation one step, so of two processes creating
        // the same name just one succeeds.
        int fd = open(path.c_str(), flags | O_CREAT | O_EXCL, mode);
        if (fd < 0) {
            SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : ErrorForPath(errno, path));
        }
        return fd;
    }
    case OPEN_EXISTING:
    case TRUNCATE_EXISTING: {
        existed = true;
        int fd = open(path.c_str(), flags);
        if (fd < 0) {
            SetLastErrorForPath(errno, path);
        }
        return fd;
    }
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
        for (int round = 0; round < kCreateOrOpenRounds; ++round) {
            // Creating exclusively first tells for certain whether this call made the file. EEXIST
            // leads to a plain open, and ENOENT from that open means the name vanished in between,
            // so the next round tries to create it again.
            int fd = open(path.c_str(), flags | O_CREAT | O_EXCL, mode);
            if (fd >= 0 || errno != EEXIST) {
                if (fd < 0) {
                    SetLastErrorForPath(errno, path);
                }
                return fd;
            }
            fd = open(path.c_str(), flags);
            if (fd >= 0 || errno != ENOENT) {
                existed = fd >= 0;
                if (fd < 0) {
                    SetLastErrorForPath(errno, path);
                }
                return fd;
            }
        }
        // Reached when all eight rounds met EEXIST and then ENOENT, as happens with a symbolic
        // link whose target is missing.
        SetLastError(ERROR_FILE_NOT_FOUND);
        return -1;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
}

// Empties an existing file even when the handle itself may not write (CREATE_ALWAYS
// with read access only), making sure the name still leads to the same file.
bool Truncate(int fd, bool canWrite, const std::string& path, const struct stat& st) {
    if (canWrite) {
        if (ftruncate(fd, 0) == 0) {
            return true;
        }
        SetLastErrorFromErrno(errno);
        return false;
    }
    // The handle's own descriptor is read-only and ftruncate needs a writable one. Opening with
    // O_TRUNC instead would empty whatever file the name now leads to before device and inode have
    // been compared.
    UniqueFd writer(open(path.c_str(), O_WRONLY | O_CLOEXEC));
    struct stat again;
    if (writer.Get() < 0 || fstat(writer.Get(), &again) != 0 || again.st_dev != st.st_dev ||
        again.st_ino != st.st_ino || ftruncate(writer.Get(), 0) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

// Nothing suits calls that work with any access, such as GetFileSize and SetFilePointer.
enum class Need { Nothing, Read, Write };

// The open file behind a handle, when the handle's access allows what the call needs.
std::shared_ptr<FileObject> LookupFile(HANDLE hFile, Need need = Need::Nothing) {
    std::shared_ptr<FileObject> file = LookupHandleOf<FileObject>(hFile, HandleKind::File);
    if (file && ((need == Need::Read && !file->CanRead()) || (need == Need::Write && !file->CanWrite()))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return file;
}

// A 64-bit position or size as the low part returned and the high part handed back.
// A low part equal to the failure value (0xFFFFFFFF) clears the last error, which is
// how callers tell the two apart.
template <class High>
DWORD SplitResult(uint64_t value, High* high) {
    // With no high pointer the upper half is dropped: a size of 0x100000005 returns 5.
    if (high) {
        *high = static_cast<High>(value >> 32);
    }
    DWORD low = static_cast<DWORD>(value);
    if (low == INVALID_SET_FILE_POINTER) {
        SetLastError(ERROR_SUCCESS);
    }
    return low;
}

// ReadFile and WriteFile: synchronous only; the count is set on failure too.
template <class Buffer>
BOOL Transfer(HANDLE hFile, Need need, Buffer buffer, DWORD size, LPDWORD count, LPOVERLAPPED overlapped,
              bool (*move)(int, Buffer, size_t, size_t&)) {
    // Cleared before the handle is looked up, so a bad handle or a refused access also reports
    // zero bytes moved.
    if (count) {
        *count = 0;
    }
    std::shared_ptr<FileObject> file = LookupFile(hFile, need);
    if (!file) {
        return FALSE;
    }
    // A null buffer passes when the size is 0, because nothing is then copied.
    if (overlapped || !count || (!buffer && size > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    size_t done = 0;
    bool ok = move(file->Fd(), buffer, size, done);
    *count = static_cast<DWORD>(done);
    return ok ? TRUE : FALSE;
}

}  // namespace

// Reaching the end of the file is a success with done below size, so callers detect the end by the
// count and not by the result.
bool ReadFully(int fd, void* data, size_t size, size_t& done) {
    done = 0;
    while (done < size) {
        ssize_t n = read(fd, static_cast<char*>(data) + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            SetLastErrorFromErrno(errno);
            return false;
        }
        if (n == 0) {
            break;  // a short read only ends at the end of the file
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool WriteFully(int fd, const void* data, size_t size, size_t& done) {
    done = 0;
    while (done < size) {
        ssize_t n = write(fd, static_cast<const char*>(data) + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write that moves nothing is treated as a full disk; retrying it could loop
            // forever.
            SetLastErrorFromErrno(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

FileObject::FileObject(int fd, DWORD desiredAccess) : KernelObject(HandleKind::File), m_fd(fd), m_access(desiredAccess) {}

// The body runs before the members are destroyed, so the descriptor is closed before the share
// lease goes away.
FileObject::~FileObject() {
    close(m_fd);
}

std::shared_ptr<FileObject> OpenFileObject(const std::string& path, DWORD desiredAccess, DWORD shareMode,
                                           DWORD disposition, DWORD flagsAndAttributes) {
    bool write = WantsWrite(desiredAccess);
    // Emptying is the whole point of this disposition, so it is refused without write access
    // before anything is opened.
    if (disposition == TRUNCATE_EXISTING && !write) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? kNewReadOnlyFileMode : kNewFileMode;
    bool existed = false;
    UniqueFd fd(OpenByDisposition(path, OpenFlags(desiredAccess, flagsAndAttributes), mode, disposition, existed));
    if (fd.Get() < 0) {
        return nullptr;
    }
    struct stat st;
    if (fstat(fd.Get(), &st) != 0) {
        SetLastErrorFromErrno(errno);
        return nullptr;
    }
    // Folders open only for backup semantics; read-only files never for writing,
    // whoever the caller is.
    bool folder = S_ISDIR(st.st_mode);
    // Tested on the mode bits because root can open a file for writing whatever its permissions.
    // The existed test below lets a file just created with mode 0444 keep its writable handle.
    bool readOnly = S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR);
    bool truncates = existed && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING);
    if ((folder && !(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS)) ||
        (existed && readOnly && (write || truncates))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }

    auto file = std::make_shared<FileObject>(fd.Get(), desiredAccess);
    // FileObject's destructor closes the descriptor from here on, including on the early returns
    // below.
    fd.Release();
    // Sharing is settled before anything is cut, so a refused open changes nothing.
    if (!file->Lease().Acquire(FileId{st.st_dev, st.st_ino}, desiredAccess, shareMode)) {
        return nullptr;
    }
    if (truncates && !Truncate(file->Fd(), write, path, st)) {
        return nullptr;
    }
    bool reportsExisting = existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
    // Set last, since the steps before it may change the last error even when the open succeeds.
    SetLastError(reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return file;
}

// Device and inode form the same identity that OpenFileObject leases under, so hard links to one
// file share one id.
bool FileIdOfPath(const std::string& path, FileId& id, struct stat& st) {
    if (lstat(path.c_str(), &st) != 0) {
        SetLastErrorForPath(errno, path);
        return false;
    }
    id = FileId{st.st_dev, st.st_ino};
    return true;
}

}  // namespace win32

using win32::FileObject;

// The security attributes and the template handle are ignored.
extern "C" HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                     LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition,
                                     DWORD dwFlagsAndAttributes, HANDLE) {
    std::string path;
    if (!win32::ToPosixPath(lpFileName, path)) {
        return INVALID_HANDLE_VALUE;
    }
    std::shared_ptr<FileObject> file =
        win32::OpenFileObject(path, dwDesiredAccess, dwShareMode, dwCreationDisposition, dwFlagsAndAttributes);
    if (!file) {
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = win32::InsertHandle(std::move(file));
    // A null handle is turned into INVALID_HANDLE_VALUE, the value CreateFileA callers test for.
    return handle ? handle : INVALID_HANDLE_VALUE;
}

// At the end of the file this returns TRUE with a count of 0.
extern "C" BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
    return win32::Transfer(hFile, win32::Need::Read, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead,
                           lpOverlapped, win32::ReadFully);
}

extern "C" BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                 LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
    return win32::Transfer(hFile, win32::Need::Write, lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten,
                           lpOverlapped, win32::WriteFully);
}

extern "C" DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                                       DWORD dwMoveMethod) {
    std::shared_ptr<FileObject> file = win32::LookupFile(hFile);
    if (!file) {
        return INVALID_SET_FILE_POINTER;
    }
    int64_t distance = lDistanceToMove;
    if (lpDistanceToMoveHigh) {
        // The low half joins as unsigned bits, since sign extension would overwrite the high half.
        // High -1 with low -10 gives 0xFFFFFFFFFFFFFFF6, a distance of -10, while high 0 with low
        // -1 moves forward by 4294967295.
        distance = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                                        static_cast<uint32_t>(lDistanceToMove));
    }
    int64_t base = 0;
    if (dwMoveMethod == FILE_CURRENT) {
        base = lseek(file->Fd(), 0, SEEK_CUR);
    } else if (dwMoveMethod == FILE_END) {
        struct stat st;
        // The size comes from fstat because seeking to the end would already move the position,
        // even if the target is refused below.
        base = fstat(file->Fd(), &st) == 0 ? st.st_size : -1;
    } else if (dwMoveMethod != FILE_BEGIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (base < 0) {
        win32::SetLastErrorFromErrno(errno);
        return INVALID_SET_FILE_POINTER;
    }
    int64_t target = 0;
    // Checked before the seek, so a refused move leaves the position where it was.
    if (__builtin_add_overflow(base, distance, &target) || target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    // Without a high part the caller can only take a 32-bit position.
    if (!lpDistanceToMoveHigh && target > static_cast<int64_t>(std::numeric_limits<DWORD>::max())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // A target beyond the end is accepted and does not grow the file; a later write or
    // SetEndOfFile does.
    if (lseek(file->Fd(), target, SEEK_SET) < 0) {
        win32::SetLastErrorFromErrno(errno);
        return INVALID_SET_FILE_POINTER;
    }
    return win32::SplitResult(static_cast<uint64_t>(target), lpDistanceToMoveHigh);
}

// Cuts or extends the file to the current position, so SetFilePointer normally comes first. Bytes
// added by extending read as zero.
extern "C" BOOL WINAPI SetEndOfFile(HANDLE hFile) {
    std::shared_ptr<FileObject> file = win32::LookupFile(hFile, win32::Need::Write);
    if (!file) {
        return FALSE;
    }
    off_t position = lseek(file->Fd(), 0, SEEK_CUR);
    if (position < 0 || ftruncate(file->Fd(), position) != 0) {
        win32::SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

// A size whose low part is 0xFFFFFFFF looks like a failure, and callers tell them apart by the
// last error.
extern "C" DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    std::shared_ptr<FileObject> file = win32::LookupFile(hFile);
    struct stat st;
    if (!file) {
        return INVALID_FILE_SIZE;
    }
    if (fstat(file->Fd(), &st) != 0) {
        win32::SetLastErrorFromErrno(errno);
        return INVALID_FILE_SIZE;
    }
    return win32::SplitResult(static_cast<uint64_t>(st.st_size), lpFileSizeHigh);
}

extern "C" BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
    std::shared_ptr<FileObject> file = win32::LookupFile(hFile, win32::Need::Write);
    if (!file) {
        return FALSE;
    }
    // fdatasync waits for the contents and the metadata needed to read them back, such as the
    // size, but may leave out timestamps.
    if (fdatasync(file->Fd()) != 0) {
        win32::SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}
