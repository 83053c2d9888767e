// Named shared-memory files with a presence lock per process (open file description
// locks), so that the last one out removes the file and a process that died counts
// as gone.
#include "shared_file.h"

#include "posix_error.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace win32 {
namespace {

// Byte ranges of the locks; they are advisory and lie apart from the contents' use.
constexpr off_t kPresenceByte = 0;
constexpr off_t kOwnershipByte = 1;

// Another process may remove the file between our open and our lock; then we start again.
constexpr int kOpenAttempts = 16;

// Shared-memory names are limited to one path component of NAME_MAX bytes.
constexpr size_t kLongestEscapedName = 200;

bool SetLock(int fd, short type, off_t byte, bool wait) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

// A name's bytes as they may stand in a shared-memory path: unusual ones escaped.
std::string EscapedName(const std::string& name) {
    std::string escaped;
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
            c == '-') {
            escaped += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            escaped += hex;
        }
    }
    return escaped;
}

// "/orvane-<uid>-<kind>-<name>", the name's unusual bytes escaped; overlong names go
// by a hash, as object names may be as long as a path. PD_OBJECT_NAMESPACE, when set,
// keeps a process's named objects apart from those of the user's other processes, as a
// session's own namespace does (tests running side by side use it).
std::string SharedPath(const char* kind, const std::string& name) {
    std::string escaped = EscapedName(name);
    if (escaped.size() > kLongestEscapedName) {
        uint64_t hash = 14695981039346656037ull;  // FNV-1a
        for (unsigned char c : name) {
            hash = (hash ^ c) * 1099511628211ull;
        }
        char hex[20];
        std::snprintf(hex, sizeof hex, "#%016llx", static_cast<unsigned long long>(hash));
        escaped = escaped.substr(0, kLongestEscapedName - 17) + hex;
    }
    // The namespace goes by a short hash, so that the path stays within NAME_MAX.
    std::string space;
    if (const char* setting = std::getenv("PD_OBJECT_NAMESPACE"); setting != nullptr && *setting != '\0') {
        uint32_t hash = 2166136261u;  // FNV-1a
        for (const char* c = setting; *c != '\0'; ++c) {
            hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
        }
        char hex[12];
        std::snprintf(hex, sizeof hex, "n%08x-", hash);
        space = hex;
    }
    return "/orvane-" + std::to_string(geteuid()) + "-" + space + kind + "-" + escaped;
}

// Whether the path still names the file we opened (its last user may have removed it).
bool StillNamed(int fd, const std::string& path) {
    UniqueFd again(shm_open(path.c_str(), O_RDONLY | O_CLOEXEC, 0));
    struct stat ours, named;
    return again && fstat(fd, &ours) == 0 && fstat(again.Get(), &named) == 0 && ours.st_dev == named.st_dev &&
           ours.st_ino == named.st_ino;
}

}  // namespace

std::unique_ptr<SharedFile> SharedFile::Open(const char* kind, const std::string& name, bool create,
                                             const std::function<bool(int fd)>& initialise, bool& existed) {
    const std::string path = SharedPath(kind, name);
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        UniqueFd fd(shm_open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), S_IRUSR | S_IWUSR));
        if (!fd) {
            SetLastErrorFromErrno(errno);
            return nullptr;
        }
        struct stat status;
        if (fstat(fd.Get(), &status) != 0 || status.st_uid != geteuid()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        // Alone: no other process holds the file. Otherwise wait until whoever holds
        // it exclusively (preparing or removing it) is done, then look again.
        bool alone = SetLock(fd.Get(), F_WRLCK, kPresenceByte, false);
        if (!alone) {
            if (!SetLock(fd.Get(), F_RDLCK, kPresenceByte, true)) {
                SetLastErrorFromErrno(errno);
                return nullptr;
            }
            alone = SetLock(fd.Get(), F_WRLCK, kPresenceByte, false);
        }
        if (!StillNamed(fd.Get(), path)) {
            continue;
        }
        if (alone) {
            if (!create) {
                SetLastError(ERROR_FILE_NOT_FOUND);
                return nullptr;
            }
            if (!initialise(fd.Get())) {
                return nullptr;
            }
            SetLock(fd.Get(), F_RDLCK, kPresenceByte, false);
        }
        existed = !alone;
        return std::unique_ptr<SharedFile>(new SharedFile(path, std::move(fd)));
    }
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
}

SharedFile::~SharedFile() {
    if (SetLock(m_fd.Get(), F_WRLCK, kPresenceByte, false)) {
        shm_unlink(m_path.c_str());
    }
}

bool SharedFile::TryLockOwnership() {
    return SetLock(m_fd.Get(), F_WRLCK, kOwnershipByte, false);
}

void SharedFile::UnlockOwnership() {
    SetLock(m_fd.Get(), F_UNLCK, kOwnershipByte, false);
}

}  // namespace win32
