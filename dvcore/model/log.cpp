// The viewer's log file.
#include "log.h"

#include <windows.h>
#include <win32/never_destroyed.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "module_globals.h"

namespace {
constexpr char kSettingsKey[] = "Software\\Orvane\\PD";
constexpr char kLogFileValue[] = "Log File";
constexpr char kLineFormat[] = "%s - %04d-%02d-%02d %02d:%02d:%02d.%03d --> %s\n";
constexpr char kViewerTag[] = "PD";
constexpr char kRemotePrintingTag[] = "RP";
// A path longer than this is not a path.
constexpr DWORD kMaxSettingSize = 4096;

// Never destroyed, and its path held in place: the library's unload traces after the
// process's static objects are gone, and must still find the path it read, not a freed one.
struct LogSetting {
    std::mutex lock;
    bool read = false;
    char path[kMaxSettingSize + 1] = {};
};

LogSetting& Setting() {
    static win32::NeverDestroyed<LogSetting> setting;
    return setting.Get();
}

std::string ReadLogPath() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS &&
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return {};
    }
    std::string path;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, kLogFileValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ &&
        size > 0 && size <= kMaxSettingSize) {
        std::vector<char> buffer(size + 1, '\0');
        if (RegQueryValueExA(key, kLogFileValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) ==
            ERROR_SUCCESS) {
            path = buffer.data();
        }
    }
    RegCloseKey(key);
    return path;
}

// The log path, read from the registry on the first call only, even when that read found
// none; empty when logging is off.
std::string LogPath() {
    LogSetting& setting = Setting();
    std::lock_guard<std::mutex> lock(setting.lock);
    if (!setting.read) {
        setting.read = true;
        const std::string path = ReadLogPath();
        std::snprintf(setting.path, sizeof setting.path, "%s", path.c_str());
    }
    return setting.path;
}
}  // namespace

bool PDIsLogEnabled() {
    return !LogPath().empty();
}

void PDDebugInfo(const char* format, ...) {
    if (!format || !PDIsLogEnabled()) {
        return;
    }
    char message[kPDLogMessageSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    PDWriteLog(message);
}

void PDWriteLog(const char* message) {
    std::string path = LogPath();
    if (path.empty()) {
        return;
    }
    timespec now{};
    std::timespec_get(&now, TIME_UTC);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    char line[kPDLogLineSize];
    int n = std::snprintf(line, sizeof line, kLineFormat, PDIsRemotePrinting() ? kRemotePrintingTag : kViewerTag,
                          local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec, static_cast<int>(now.tv_nsec / 1000000), message ? message : "");
    if (n < 0) {
        return;
    }
    // A cut line still ends its line.
    if (static_cast<size_t>(n) >= sizeof line) {
        line[sizeof line - 2] = '\n';
    }
    FILE* file = std::fopen(path.c_str(), "a");
    if (!file) {
        return;
    }
    std::fputs(line, file);
    std::fclose(file);
}

void PDResetLogSetting() {
    LogSetting& setting = Setting();
    std::lock_guard<std::mutex> lock(setting.lock);
    setting.read = false;
    setting.path[0] = '\0';
}
