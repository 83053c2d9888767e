// The Windows version and language the system reports, taken from settings so that
// every version branch of the callers can be exercised.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace win32 {
namespace {

// Reads the reported Windows version and language from environment variables and fills the Windows
// structures from them. GetVersion and GetVersionExA both go through CurrentVersion, which parses
// the setting, or the default when the setting is absent or malformed, and remembers the outcome
// per thread. GetVersion packs the numbers into one DWORD, while GetVersionExA also gives the
// service pack text. The language is read afresh on each call.
constexpr char kVersionSetting[] = "PD_WINDOWS_VERSION";
constexpr char kLanguageSetting[] = "PD_SYSTEM_LANGID";
constexpr char kDefaultVersion[] = "5.1.2600 Service Pack 3";
constexpr LANGID kDefaultLanguage = 1033;
constexpr char kServicePackPrefix[] = "Service Pack ";
constexpr DWORD kVersionInfoSize = sizeof(OSVERSIONINFOA);
constexpr DWORD kVersionInfoExSize = sizeof(OSVERSIONINFOEXA);
constexpr DWORD kWindows9xFlag = 0x80000000u;

struct WindowsVersion {
    DWORD platform = VER_PLATFORM_WIN32_NT;
    DWORD major = 0;
    DWORD minor = 0;
    DWORD build = 0;
    std::string servicePack;
};

// Moves text past the prefix on a match and leaves it alone otherwise, so the caller can go on
// parsing from the same pointer.
bool StartsWith(const char*& text, const char* prefix) {
    size_t length = std::strlen(prefix);
    if (std::strncmp(text, prefix, length) != 0) {
        return false;
    }
    text += length;
    return true;
}

// "[nt:|9x:|32s:]MAJOR.MINOR[.BUILD][ service pack text]"
bool ParseVersion(const char* text, WindowsVersion& out) {
    out = WindowsVersion{};
    if (StartsWith(text, "9x:")) {
        out.platform = VER_PLATFORM_WIN32_WINDOWS;
    } else if (StartsWith(text, "32s:")) {
        out.platform = VER_PLATFORM_WIN32s;
    } else {
        StartsWith(text, "nt:");
    }
    unsigned major = 0, minor = 0, build = 0;
    int used = 0;
    // The first %n records the end of MAJOR.MINOR and the second overwrites it only when a build
    // was read. "5.1" stops at 3 with build 0; "5.1." also stops at 3, and the dot left over is
    // refused below. The widths cap the digits, so a six-digit build leaves one behind and is
    // refused too.
    if (std::sscanf(text, "%3u.%3u%n.%5u%n", &major, &minor, &used, &build, &used) < 2) {
        return false;
    }
    text += used;
    if (*text != '\0' && *text != ' ') {
        return false;
    }
    while (*text == ' ') {
        ++text;
    }
    out.major = major;
    out.minor = minor;
    out.build = build;
    // Cut to leave room for the terminator; GetVersionExA copies this text into szCSDVersion
    // without checking its length again.
    out.servicePack.assign(text, strnlen(text, sizeof(OSVERSIONINFOA::szCSDVersion) - 1));
    return true;
}

// A setting that cannot be read leaves the default in force. Drawing code asks on every
// outline it strokes: each thread keeps the last setting it read and what it gave.
WindowsVersion CurrentVersion() {
    struct LastRead {
        bool valid = false, set = false;
        std::string setting;
        WindowsVersion version;
    };
    thread_local LastRead last;
    const char* setting = std::getenv(kVersionSetting);
    // An unset variable and an empty one are told apart by the set flag, as both store an empty
    // string. A malformed setting is remembered with the default it led to, so it is not parsed
    // again on each call.
    if (last.valid && last.set == (setting != nullptr) && (!setting || last.setting == setting)) {
        return last.version;
    }
    WindowsVersion version;
    if (!setting || !ParseVersion(setting, version)) {
        ParseVersion(kDefaultVersion, version);
    }
    last.valid = true;
    last.set = setting != nullptr;
    last.setting = setting ? setting : "";
    last.version = version;
    return version;
}

WORD ServicePackMajor(const std::string& text) {
    const char* p = text.c_str();
    if (!StartsWith(p, kServicePackPrefix)) {
        return 0;
    }
    return static_cast<WORD>(std::strtoul(p, nullptr, 10) & 0xFFFF);
}

}  // namespace
}  // namespace win32

extern "C" DWORD WINAPI GetVersion() {
    win32::WindowsVersion version = win32::CurrentVersion();
    // Major goes in the low byte, minor in the next and build in the high word: 5.1.2600 gives
    // 0x0A280105. The build is held to 15 bits because the top bit marks a platform other than NT.
    DWORD value = (version.major & 0xFF) | ((version.minor & 0xFF) << 8) | ((version.build & 0x7FFF) << 16);
    if (version.platform != VER_PLATFORM_WIN32_NT) {
        value |= win32::kWindows9xFlag;
    }
    return value;
}

extern "C" BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
    if (!lpVersionInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The caller sets the size field beforehand, and it decides which structure is filled; the
    // cast to the larger one below relies on it.
    DWORD size = lpVersionInformation->dwOSVersionInfoSize;
    if (size != win32::kVersionInfoSize && size != win32::kVersionInfoExSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    win32::WindowsVersion version = win32::CurrentVersion();
    OSVERSIONINFOA& info = *lpVersionInformation;
    info.dwMajorVersion = version.major;
    info.dwMinorVersion = version.minor;
    info.dwBuildNumber = version.build;
    info.dwPlatformId = version.platform;
    std::memset(info.szCSDVersion, 0, sizeof(info.szCSDVersion));
    std::memcpy(info.szCSDVersion, version.servicePack.c_str(), version.servicePack.size());
    if (size == win32::kVersionInfoExSize) {
        auto& ex = static_cast<OSVERSIONINFOEXA&>(info);
        ex.wServicePackMajor = win32::ServicePackMajor(version.servicePack);
        ex.wServicePackMinor = 0;
        ex.wSuiteMask = 0;
        ex.wProductType = VER_NT_WORKSTATION;
        ex.wReserved = 0;
    }
    return TRUE;
}

extern "C" LANGID WINAPI GetSystemDefaultLangID() {
    const char* setting = std::getenv(win32::kLanguageSetting);
    // An empty setting needs its own test, since strtoul would turn it into 0 with nothing left
    // over and it would pass as a valid number.
    if (!setting || !*setting) {
        return win32::kDefaultLanguage;
    }
    char* end = nullptr;
    unsigned long value = std::strtoul(setting, &end, 10);
    // Trailing characters or a value above 0xFFFF give the default; only decimal is read, so
    // "0x409" stops at the x and is refused.
    return (*end == '\0' && value <= 0xFFFF) ? static_cast<LANGID>(value) : win32::kDefaultLanguage;
}
