// Path conversion, the current folder and full path names.
#include "path.h"

#include "posix_error.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace win32 {
namespace {

// Turns callers' Win32 paths into POSIX paths, hands text back in callers' buffers, and answers
// the current-folder and path-name calls with both. A call first passes its path through
// ToPosixPath, then asks AbsolutePath or the file system, and returns text through
// CopyToCallerBuffer. The step that fails sets the last error, so the exported calls just return 0
// or FALSE. The state they share is the process's current folder, against which relative paths are
// resolved.
bool HasDriveLetter(const char* path) {
    char c = path[0];
    return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':';
}

// Trailing slashes are skipped before the last separator is looked for: "a/b/" gives "a", "/b"
// gives "/" and "b" gives ".".
std::string ParentFolder(const std::string& path) {
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) {
        return "/";
    }
    size_t slash = path.rfind('/', end);
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool CurrentFolder(std::string& out) {
    std::vector<char> buffer(256);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size())) {
            out = buffer.data();
            return true;
        }
        // The buffer doubles while getcwd finds it too small. The last size tried is 2 MiB, as 1
        // MiB is not yet over the limit.
        if (errno != ERANGE || buffer.size() > (1u << 20)) {
            SetLastErrorFromErrno(errno);
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

bool ToPosixPath(LPCSTR path, std::string& out) {
    if (!path || !*path || HasDriveLetter(path)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    out = path;
    for (char& c : out) {
        if (c == '\\') {
            c = '/';
        }
    }
    return true;
}

DWORD ErrorForPath(int err, const std::string& path) {
    if (err == ENOENT) {
        struct stat st;
        std::string parent = ParentFolder(path);
        if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return ERROR_PATH_NOT_FOUND;
        }
        return ERROR_FILE_NOT_FOUND;
    }
    return ErrorFromErrno(err);
}

void SetLastErrorForPath(int err, const std::string& path) {
    SetLastError(ErrorForPath(err, path));
}

DWORD CopyToCallerBuffer(const std::string& text, LPSTR buffer, DWORD bufferSize) {
    // Keeps length + 1 below from overflowing a DWORD.
    if (text.size() >= 0xFFFFFFFFu) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    DWORD length = static_cast<DWORD>(text.size());
    // The terminator needs a place too: "abc" returns 4 for a buffer of 3, and 3 for a buffer of
    // 4.
    if (!buffer || bufferSize <= length) {
        return length + 1;
    }
    std::memcpy(buffer, text.c_str(), length + 1);
    return length;
}

bool AbsolutePath(const std::string& path, std::string& out) {
    std::string joined;
    if (path.empty() || path[0] != '/') {
        if (!CurrentFolder(joined)) {
            return false;
        }
        joined += '/';
    }
    joined += path;

    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= joined.size()) {
        size_t slash = joined.find('/', pos);
        if (slash == std::string::npos) {
            slash = joined.size();
        }
        std::string part = joined.substr(pos, slash - pos);
        if (part == "..") {
            // A ".." at the root is dropped, so "/../a" gives "/a".
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        pos = slash + 1;
    }

    out = "/";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += '/';
        }
        out += parts[i];
    }
    bool trailing = path.size() > 0 && path.back() == '/';
    // The root already ends in '/' and gets no second one.
    if (trailing && !parts.empty()) {
        out += '/';
    }
    return true;
}

}  // namespace win32

extern "C" DWORD WINAPI GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart) {
    std::string path, full;
    if (!win32::ToPosixPath(lpFileName, path) || !win32::AbsolutePath(path, full)) {
        return 0;
    }
    DWORD result = win32::CopyToCallerBuffer(full, lpBuffer, nBufferLength);
    // A result below the buffer size means that the text was copied, as a size request is larger
    // than the buffer. For "/a/b" the file part starts at offset 3.
    if (lpFilePart && lpBuffer && result < nBufferLength) {
        // The file part is the last component; none when the path names a folder.
        size_t slash = full.rfind('/');
        *lpFilePart = slash + 1 < full.size() ? lpBuffer + slash + 1 : nullptr;
    }
    return result;
}

// This file system keeps no 8.3 names: an existing path is its own short form, as on a
// Windows volume with short names turned off.
extern "C" DWORD WINAPI GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath, DWORD cchBuffer) {
    std::string path;
    if (!win32::ToPosixPath(lpszLongPath, path)) {
        return 0;
    }
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        win32::SetLastErrorForPath(errno, path);
        return 0;
    }
    // The caller's own spelling goes back, backslashes included; the converted path served for the
    // check alone.
    return win32::CopyToCallerBuffer(lpszLongPath, lpszShortPath, cchBuffer);
}

extern "C" DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    std::string folder;
    std::string path(".");
    // The "." drops out in AbsolutePath, which leaves the current folder without a trailing slash.
    if (!win32::AbsolutePath(path, folder)) {
        return 0;
    }
    return win32::CopyToCallerBuffer(folder, lpBuffer, nBufferLength);
}

extern "C" BOOL WINAPI SetCurrentDirectoryA(LPCSTR lpPathName) {
    std::string path;
    if (!win32::ToPosixPath(lpPathName, path)) {
        return FALSE;
    }
    // chdir acts on the whole process, so relative paths change their meaning in all threads.
    if (chdir(path.c_str()) != 0) {
        win32::SetLastErrorForPath(errno, path);
        return FALSE;
    }
    return TRUE;
}
