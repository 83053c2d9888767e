// Finding files by name pattern: FindFirstFileA, FindNextFileA, FindClose.
#include "file_info.h"
#include "handle_table.h"
#include "path.h"
#include "posix_error.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace win32 {
namespace {

// Answers Windows file searches from a snapshot. The first call splits the path at its last slash,
// gathers the matching records of that one folder, sorts them and stores them in an object behind
// a new handle, returning the first record at once. Later calls look the object up by handle and
// copy out the next record, so files created or deleted in between don't change the results.
// Closing the handle drops the table's reference to the snapshot. Wildcards count only in the last
// path component.
char FoldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// '*' matches any run of characters, '?' any one character; letters match without
// regard to case, as on the original's file systems.
bool WildcardMatch(const char* pattern, const char* name) {
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name) {
        // Tested before the literal comparison, so a '*' in the pattern stays a wildcard even when
        // the name itself contains that character.
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
        } else if (*pattern == '?' || (*pattern && FoldCase(*pattern) == FoldCase(*name))) {
            ++pattern;
            ++name;
        } else if (starPattern) {
            // On a mismatch the latest '*' takes one more character and matching resumes behind
            // it. With "*ab" and "aab", 'b' fails against the second 'a', the star then swallows
            // the first 'a', and "ab" matches the rest.
            pattern = starPattern;
            name = ++starName;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the pattern may only be stars, which match nothing.
    while (*pattern == '*') {
        ++pattern;
    }
    return *pattern == '\0';
}

bool HasWildcard(const std::string& pattern) {
    return pattern.find_first_of("*?") != std::string::npos;
}

bool LessByName(const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) {
    for (size_t i = 0;; ++i) {
        char ca = FoldCase(a.cFileName[i]);
        char cb = FoldCase(b.cFileName[i]);
        // A shorter name sorts first because its terminator is the lowest value. Names equal but
        // for case, such as "README" and "readme", fall to strcmp, which keeps their order
        // definite.
        if (ca != cb || ca == '\0') {
            return ca != cb ? static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb)
                            : std::strcmp(a.cFileName, b.cFileName) < 0;
        }
    }
}

// Names that do not fit the record are left out.
bool MakeEntry(const std::string& folder, const char* name, WIN32_FIND_DATAA& entry) {
    size_t length = std::strlen(name);
    // Equality is refused too, as the terminator needs the last byte.
    if (length >= sizeof(entry.cFileName)) {
        return false;
    }
    std::string path = folder + "/" + name;
    struct stat st;
    // stat follows symbolic links; lstat is the fallback that still lists a link whose target is
    // gone.
    if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) {
        return false;
    }
    entry = WIN32_FIND_DATAA{};
    entry.dwFileAttributes = AttributesFromStat(st);
    // The modification time stands in, as struct stat carries no creation time.
    entry.ftCreationTime = FileTimeFromUnix(st.st_mtim);
    entry.ftLastAccessTime = FileTimeFromUnix(st.st_atim);
    entry.ftLastWriteTime = FileTimeFromUnix(st.st_mtim);
    auto size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0u;
    // A size of 5 GiB, 0x140000000, becomes high 1 and low 0x40000000.
    entry.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    entry.nFileSizeLow = static_cast<DWORD>(size);
    std::memcpy(entry.cFileName, name, length + 1);
    return true;
}

class FindObject : public KernelObject {
public:
    explicit FindObject(std::vector<WIN32_FIND_DATAA> entries)
        : KernelObject(HandleKind::Find), m_entries(std::move(entries)) {}

    // At the end it returns false and leaves the output untouched, however often it is called.
    bool Next(WIN32_FIND_DATAA& out) {
        if (m_next >= m_entries.size()) {
            return false;
        }
        out = m_entries[m_next++];
        return true;
    }

private:
    std::vector<WIN32_FIND_DATAA> m_entries;
    size_t m_next = 0;
};

// The matching entries of a folder in name order; false with the last error when the
// folder cannot be read.
bool ListMatches(const std::string& folder, const std::string& pattern, std::vector<WIN32_FIND_DATAA>& out) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
        return false;
    }
    // "*.*" is every name, with or without a dot.
    const char* effective = pattern == "*.*" ? "*" : pattern.c_str();
    while (dirent* item = readdir(dir)) {
        WIN32_FIND_DATAA entry;
        if (WildcardMatch(effective, item->d_name) && MakeEntry(folder, item->d_name, entry)) {
            out.push_back(entry);
        }
    }
    closedir(dir);
    // readdir promises no order, so sorting makes results repeatable.
    std::sort(out.begin(), out.end(), LessByName);
    return true;
}

bool IsFindKind(HandleKind kind) {
    return kind == HandleKind::Find;
}

}  // namespace
}  // namespace win32

extern "C" HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
    std::string path;
    if (!lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (!win32::ToPosixPath(lpFileName, path)) {
        return INVALID_HANDLE_VALUE;
    }
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);

    std::vector<WIN32_FIND_DATAA> entries;
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (win32::HasWildcard(pattern)) {
        if (!win32::ListMatches(folder, pattern, entries)) {
            return INVALID_HANDLE_VALUE;
        }
    } else {
        WIN32_FIND_DATAA entry;
        if (win32::MakeEntry(folder, pattern.c_str(), entry)) {
            entries.push_back(entry);
        } else {
            win32::SetLastErrorForPath(ENOENT, path);
            return INVALID_HANDLE_VALUE;
        }
    }
    if (entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto find = std::make_shared<win32::FindObject>(std::move(entries));
    // Must come before the move below; entries isn't empty here, so this succeeds and leaves the
    // cursor on the second record.
    find->Next(*lpFindFileData);
    HANDLE handle = win32::InsertHandle(std::move(find));
    // InsertHandle reports failure as nullptr with the last error set, while this call's failure
    // value is INVALID_HANDLE_VALUE.
    if (!handle) {
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return handle;
}

extern "C" BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
    std::shared_ptr<win32::FindObject> find = win32::LookupHandleOf<win32::FindObject>(hFindFile, win32::HandleKind::Find);
    if (!find) {
        return FALSE;
    }
    if (!lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!find->Next(*lpFindFileData)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

// A handle of another kind is refused with ERROR_INVALID_HANDLE and stays open.
extern "C" BOOL WINAPI FindClose(HANDLE hFindFile) {
    return win32::CloseKernelHandle(hFindFile, win32::IsFindKind);
}
