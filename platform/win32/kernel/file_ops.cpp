// Operations on files and folders by name: delete, move, copy, attributes, folders.
#include "file_info.h"
#include "file_object.h"
#include "path.h"
#include "posix_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace win32 {
namespace {

constexpr size_t kCopyChunk = 64 * 1024;
constexpr mode_t kNewFolderMode = 0777;
constexpr DWORD kKnownMoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH;

bool CopyContents(int from, int to) {
    std::vector<char> buffer(kCopyChunk);
    for (;;) {
        size_t read = 0, written = 0;
        if (!ReadFully(from, buffer.data(), buffer.size(), read) || !WriteFully(to, buffer.data(), read, written)) {
            return false;
        }
        if (read < buffer.size()) {
            return true;
        }
    }
}

// The copy keeps the source's read-only state and last write time, as the original
// does. The target is opened without sharing, so copying a file onto itself is refused
// by the share check before the target would be emptied.
bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
    std::shared_ptr<FileObject> source = OpenFileObject(from, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
    if (!source) {
        return false;
    }
    struct stat st;
    if (fstat(source->Fd(), &st) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    std::shared_ptr<FileObject> target =
        OpenFileObject(to, GENERIC_WRITE, 0, failIfExists ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (!target) {
        return false;
    }
    timespec times[2] = {st.st_atim, st.st_mtim};
    if (!CopyContents(source->Fd(), target->Fd())) {
        DWORD error = GetLastError();
        target.reset();
        unlink(to.c_str());  // no half copy is left behind
        SetLastError(error);
        return false;
    }
    fchmod(target->Fd(), st.st_mode & 0777);
    futimens(target->Fd(), times);
    SetLastError(ERROR_SUCCESS);
    return true;
}

// Renames without replacing an existing target, atomically where the file system can.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorForPath(errno, from));
        return false;
    }
    // Without RENAME_NOREPLACE: a hard link is as atomic for files.
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return true;
    }
    SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorForPath(errno, from));
    return false;
}

bool RenameReplacing(const std::string& from, const std::string& to) {
    if (rename(from.c_str(), to.c_str()) == 0) {
        return true;
    }
    SetLastError(ErrorForPath(errno, from));
    return false;
}

bool MoveFile(const std::string& from, const std::string& to, DWORD flags) {
    FileId id;
    struct stat source;
    if (!FileIdOfPath(from, id, source) || !MayDeleteOpenFile(id)) {
        return false;
    }
    bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    struct stat target;
    if (replace && lstat(to.c_str(), &target) == 0) {
        // Only a file replaces a file; a target open without delete sharing stays.
        if (S_ISDIR(target.st_mode) || S_ISDIR(source.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        if (!MayDeleteOpenFile(FileId{target.st_dev, target.st_ino})) {
            return false;
        }
    }
    bool moved = replace ? RenameReplacing(from, to) : RenameNoReplace(from, to);
    if (moved) {
        SetLastError(ERROR_SUCCESS);
        return true;
    }
    // Across file systems only a file moves, and only by copying when allowed.
    if (GetLastError() != ERROR_NOT_SAME_DEVICE || !(flags & MOVEFILE_COPY_ALLOWED) || !S_ISREG(source.st_mode)) {
        return false;
    }
    if (!CopyFile(from, to, !replace)) {
        return false;
    }
    if (unlink(from.c_str()) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

}  // namespace
}  // namespace win32

extern "C" BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
    std::string path;
    win32::FileId id;
    struct stat st;
    if (!win32::ToPosixPath(lpFileName, path) || !win32::FileIdOfPath(path, id, st)) {
        return FALSE;
    }
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!win32::MayDeleteOpenFile(id)) {
        return FALSE;
    }
    if (unlink(path.c_str()) != 0) {
        win32::SetLastErrorForPath(errno, path);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
    std::string from, to;
    if (dwFlags & ~win32::kKnownMoveFlags) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!win32::ToPosixPath(lpExistingFileName, from) || !win32::ToPosixPath(lpNewFileName, to)) {
        return FALSE;
    }
    return win32::MoveFile(from, to, dwFlags) ? TRUE : FALSE;
}

extern "C" BOOL WINAPI MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) {
    // Like the original, a plain move may cross volumes by copying.
    return MoveFileExA(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

extern "C" BOOL WINAPI CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
    std::string from, to;
    if (!win32::ToPosixPath(lpExistingFileName, from) || !win32::ToPosixPath(lpNewFileName, to)) {
        return FALSE;
    }
    return win32::CopyFile(from, to, bFailIfExists != FALSE) ? TRUE : FALSE;
}

extern "C" DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName) {
    std::string path;
    struct stat st;
    if (!win32::ToPosixPath(lpFileName, path)) {
        return INVALID_FILE_ATTRIBUTES;
    }
    if (stat(path.c_str(), &st) != 0) {
        win32::SetLastErrorForPath(errno, path);
        return INVALID_FILE_ATTRIBUTES;
    }
    return win32::AttributesFromStat(st);
}

extern "C" BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES) {
    std::string path;
    if (!win32::ToPosixPath(lpPathName, path)) {
        return FALSE;
    }
    if (mkdir(path.c_str(), win32::kNewFolderMode) != 0) {
        // A missing parent is a missing path, whatever the name itself.
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : win32::ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI RemoveDirectoryA(LPCSTR lpPathName) {
    std::string path;
    if (!win32::ToPosixPath(lpPathName, path)) {
        return FALSE;
    }
    if (rmdir(path.c_str()) != 0) {
        SetLastError(errno == ENOTDIR ? ERROR_DIRECTORY : win32::ErrorForPath(errno, path));
        return FALSE;
    }
    return TRUE;
}
