// One hive's file: reload on change, locked read-modify-write, atomic replace.
#include "registry_file.h"

#include "registry_text.h"
#include "unique_fd.h"

#include <win32/kernel.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <utility>

namespace pd::registry {

using win32::UniqueFd;

namespace {

// The mode applies to the temporary file and the lock file; the hive gets it too, since the
// renamed temporary file becomes the hive.
constexpr mode_t kFileMode = 0600;
constexpr std::string_view kLockSuffix = ".lock";
constexpr std::string_view kTempSuffix = ".tmp";

// One write may accept only part of the data: after 4096 of 10000 bytes, remove_prefix leaves 5904
// for the next round. An interrupted call is repeated. Any other error can leave part of the data
// behind, which is why Write aims at the temporary file and not at the hive.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Reads to the end, failing when the file holds more than kMaxHiveFileSize bytes
// (it may have grown since it was measured).
bool ReadAll(int fd, std::string& text) {
    text.clear();
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            return true;
        }
        // Tested before the append, so text never exceeds the limit; a file of exactly
        // kMaxHiveFileSize bytes still passes.
        if (text.size() + static_cast<size_t>(got) > kMaxHiveFileSize) {
            return false;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
}

}  // namespace

// Device and inode reveal a replaced file; size and modification time also catch one edited in
// place, which keeps its inode.
bool RegistryFile::Identity::operator==(const Identity& other) const {
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

RegistryFile::RegistryFile(std::string path, std::string title) : path_(std::move(path)), title_(std::move(title)) {}

RegistryFile::~RegistryFile() {
    Pin(-1, Identity{});
}

// Takes ownership of fd (-1 for no file) and closes the one held before. Descriptor and identity
// must change together, or identity_ would describe an inode that nothing keeps from being reused.
void RegistryFile::Pin(int fd, const Identity& identity) {
    if (pinned_ >= 0) {
        ::close(pinned_);
    }
    pinned_ = fd;
    identity_ = identity;
}

// The pointer leads into root_, which a later load replaces, so keys found through it must not be
// kept across another Read or Update.
const RegistryKey* RegistryFile::Read() {
    return Load() ? &root_ : nullptr;
}

// Parses only when the file differs from the one identity_ describes. A failure clears loaded_, so
// the next call cannot take the shortcut for an unchanged file.
bool RegistryFile::Load() {
    UniqueFd file(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) {
        // Only a missing file counts as an empty hive. If a denied open did too, Update could
        // replace a full hive with a nearly empty one.
        if (errno != ENOENT) {
            loaded_ = false;
            return false;
        }
        if (!loaded_ || identity_.exists) {
            root_ = RegistryKey();
            Pin(-1, Identity{});
            loaded_ = true;
        }
        return true;
    }
    struct stat info {};
    // Measures the open descriptor rather than the path, so the identity belongs to the file read
    // below even if a rename swaps path_ meanwhile.
    if (::fstat(file.Get(), &info) != 0) {
        loaded_ = false;
        return false;
    }
    const Identity identity{true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
    if (loaded_ && identity == identity_) {
        return true;
    }
    std::string text;
    if (!S_ISREG(info.st_mode) || static_cast<size_t>(info.st_size) > kMaxHiveFileSize ||
        !ReadAll(file.Get(), text)) {
        loaded_ = false;
        return false;
    }
    root_ = ParseRegistryText(text);
    Pin(file.Release(), identity);
    loaded_ = true;
    return true;
}

// Update must hold the lock: the temporary name is fixed, so two writers would truncate each
// other's file.
bool RegistryFile::Write() {
    const std::string temp = path_ + std::string(kTempSuffix);
    UniqueFd file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode));
    struct stat info {};
    // The order matters: fsync comes before rename so that the hive's name does not lead to
    // content still unwritten, and fstat follows the last write so that size and time are final.
    // The first failing step skips the rest.
    if (file.Get() < 0 || !WriteAll(file.Get(), FormatRegistryText(root_, title_)) || ::fsync(file.Get()) != 0 ||
        ::fstat(file.Get(), &info) != 0 || ::rename(temp.c_str(), path_.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    Pin(file.Release(), Identity{true, info.st_dev, info.st_ino, info.st_size, info.st_mtim});
    return true;
}

LONG RegistryFile::Update(const Change& change) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), error);
    if (error) {
        return ERROR_REGISTRY_IO_FAILED;
    }
    // The lock needs a file of its own because rename gives the hive a new inode; a lock on the
    // hive itself would stay with the replaced file.
    const std::string lockPath = path_ + std::string(kLockSuffix);
    UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kFileMode));
    if (lock.Get() < 0) {
        return ERROR_REGISTRY_IO_FAILED;
    }
    while (::flock(lock.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return ERROR_REGISTRY_IO_FAILED;
        }
    }
    // Loaded only once the lock is held, so change starts from the previous writer's result.
    if (!Load()) {
        return ERROR_REGISTRY_IO_FAILED;
    }
    bool changed = false;
    const LONG result = change(root_, changed);
    // change has to set changed for every edit; otherwise the edit stays in root_ but never
    // reaches the file.
    if (result != ERROR_SUCCESS || !changed) {
        return result;
    }
    if (!Write()) {
        // The hive in memory no longer matches the file: read it again next time.
        loaded_ = false;
        return ERROR_REGISTRY_IO_FAILED;
    }
    return ERROR_SUCCESS;
}

}  // namespace pd::registry
