// What a file's POSIX status means in Win32 terms: attributes and file times.
#include "file_info.h"

namespace win32 {

FILETIME FileTimeFromUnix(const timespec& time) {
    // Times before 1601 cannot be expressed; they become the FILETIME origin.
    constexpr int64_t kSecondsBefore1970 = static_cast<int64_t>(kUnixEpochAsFileTime / kFileTimeTicksPerSecond);
    ULONGLONG ticks = 0;
    if (time.tv_sec >= -kSecondsBefore1970) {
        ticks = static_cast<ULONGLONG>(time.tv_sec + kSecondsBefore1970) * kFileTimeTicksPerSecond +
                static_cast<ULONGLONG>(time.tv_nsec / 100);
    }
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

DWORD AttributesFromStat(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) {
        return FILE_ATTRIBUTE_DIRECTORY;
    }
    return (st.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

}  // namespace win32
