// Temporary folder and temporary file names: GetTempPathA, GetTempFileNameA.
#include "path.h"
#include "posix_error.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace win32 {
namespace {

constexpr size_t kPrefixChars = 3;
constexpr UINT kUniqueMask = 0xFFFF;
constexpr char kTempExtension[] = ".TMP";
constexpr char kDefaultTempFolder[] = "/tmp";
constexpr mode_t kNewFileMode = 0666;

// The name is the folder, a '/' if the folder ends in no separator, up to three characters of the
// prefix, the low 16 bits of the number in hex, and ".TMP". Folder "/tmp", prefix "abcdef" and
// 0x1A2B3 give "/tmp/abcA2B3.TMP". An empty folder gets no separator, so the name stays relative.
std::string TempFileName(LPCSTR folder, LPCSTR prefix, UINT unique) {
    std::string name = folder;
    if (!name.empty() && name.back() != '/' && name.back() != '\\') {
        name += '/';
    }
    if (prefix) {
        name.append(prefix, strnlen(prefix, kPrefixChars));
    }
    char hex[8];
    std::snprintf(hex, sizeof(hex), "%X", unique & kUniqueMask);
    name += hex;
    name += kTempExtension;
    return name;
}

// Where the search for a free name starts: spread over time and processes, so that
// processes sharing a folder rarely walk over each other's names.
UINT FirstCandidate() {
    static std::atomic<UINT> next{static_cast<UINT>(time(nullptr)) ^ (static_cast<UINT>(getpid()) * 2654435761u)};
    // The remainder plus one lies in 1 to 65535. Zero has to stay out, since GetTempFileNameA
    // returns it for failure.
    return next.fetch_add(1) % kUniqueMask + 1;
}

// Creates the file when the name is free: 1 made, 0 taken, -1 failed (last error set).
int CreateIfFree(const std::string& name) {
    std::string path;
    if (!ToPosixPath(name.c_str(), path)) {
        return -1;
    }
    // O_EXCL makes the test for a free name and the creation one step, so two processes cannot
    // both be given the same name.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd >= 0) {
        close(fd);
        return 1;
    }
    if (errno == EEXIST) {
        return 0;
    }
    // With O_CREAT a missing file is no error, so ENOENT here points at a missing folder.
    SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
    return -1;
}

}  // namespace
}  // namespace win32

extern "C" DWORD WINAPI GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
    const char* configured = std::getenv("TMPDIR");
    std::string folder;
    // A TMPDIR that is set but empty counts as unset.
    if (!win32::AbsolutePath(configured && *configured ? configured : win32::kDefaultTempFolder, folder)) {
        return 0;
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    return win32::CopyToCallerBuffer(folder, lpBuffer, nBufferLength);
}

extern "C" UINT WINAPI GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName) {
    if (!lpPathName || !lpTempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A number from the caller only builds the name: no file is created and a taken name goes
    // unnoticed.
    if (uUnique != 0) {
        std::string name = win32::TempFileName(lpPathName, lpPrefixString, uUnique);
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
        return uUnique;
    }
    UINT first = win32::FirstCandidate();
    for (UINT i = 0; i < win32::kUniqueMask; ++i) {
        // Walks each number from 1 to 65535 once, wrapping at the top: with first 65535, i = 0
        // gives 65535 and i = 1 gives 1.
        UINT unique = (first - 1 + i) % win32::kUniqueMask + 1;
        std::string name = win32::TempFileName(lpPathName, lpPrefixString, unique);
        // The caller's buffer is taken to hold MAX_PATH bytes, terminator included.
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        int made = win32::CreateIfFree(name);
        if (made < 0) {
            return 0;
        }
        if (made > 0) {
            std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
            SetLastError(ERROR_SUCCESS);
            return unique;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}
