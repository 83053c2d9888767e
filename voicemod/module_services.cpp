/*
 * Gives the audio client its shared Windows services: trace lines, paths beside the module, a
 * resource library, system and connection checks, the modem rate through TAPI, registry settings
 * and bounded string helpers. The trace level, debug output, resource module and TAPI library are
 * globals, so a change to one is seen by the whole module. The modem rate comes from a chain:
 * DetectModemRate picks a modem line, fetches its configuration and hands the bytes to
 * ModemRateFromConfig. Key and file paths are built with the bounded helpers, whose return value
 * tells when text was cut.
 */
#include "module_services.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string_view>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "netkit/text_formator.h"
#include "tapi.h"
#include "wininet.h"
#include "netkit/trace_file.h"
#include "netkit/trace_formator.h"

namespace {

constexpr char kTracePrefix[] = "[VOIP]";
constexpr size_t kTraceFileBuffer = 1024;
constexpr char kRegistryRoot[] = "Software\\Orvane\\";
constexpr size_t kMaxKeyPath = 260;
constexpr DWORD kMaxRegText = 128;

// Starts below every level in use, so lines go to the trace file until SetTraceLevel raises it.
std::atomic<int> g_traceLevel{-1};
std::atomic<TraceDebugOutput> g_debugOutput{nullptr};
HINSTANCE g_resourceModule = nullptr;

// TAPI's library and entry points, each remembered after the first try.
std::atomic<bool> g_tapiTried{false};
HMODULE g_tapiLibrary = nullptr;

void DefaultDebugOutput(const char* line) { OutputDebugStringA(line); }

// Fails when the joined path does not fit, so a cut path never opens the wrong key. The root takes
// 16 characters, which leaves at most 243 for the group. The path buffer must hold kMaxKeyPath
// bytes.
bool MakeKeyPath(const char* group, char* path) {
    path[0] = 0;
    AppendStringBounded(path, kRegistryRoot, kMaxKeyPath);
    return AppendStringBounded(path, group, kMaxKeyPath) < kMaxKeyPath;
}

// Ties a setting id to a value under HKEY_CURRENT_USER; the flags decide whether ReadDeviceSetting
// and WriteDeviceSetting accept the id.
struct DeviceSetting {
    DWORD id;
    const char* key;
    const char* value;
    bool readable;
    bool writable;
};

constexpr char kSoundMapperKey[] = "Software\\Microsoft\\Multimedia\\Sound Mapper";
constexpr char kAudioKey[] = "Software\\Orvane\\ZazoraZivir";
constexpr char kRecorderKey[] = "Software\\Orvane\\RecorderPlayback";

// The Sound Mapper rows can only be read and the recorder rows only written; the other four work
// both ways.
constexpr DeviceSetting kDeviceSettings[] = {
    {100, kSoundMapperKey, "Record", true, false},
    {101, kAudioKey, "Record.Device", true, true},
    {102, kAudioKey, "Record.Volume", true, true},
    {200, kSoundMapperKey, "Playback", true, false},
    {201, kAudioKey, "Playback.Device", true, true},
    {202, kAudioKey, "Playback.Volume", true, true},
    {300, kRecorderKey, "Recorder.CodecName", false, true},
    {301, kRecorderKey, "Recorder.VoiceDuration", false, true},
    {302, kRecorderKey, "Recorder.SampleRate", false, true},
    {303, kRecorderKey, "Recorder.CurrentCodecName", false, true},
};

const DeviceSetting* FindSetting(DWORD id) {
    for (const DeviceSetting& setting : kDeviceSettings) {
        if (setting.id == id)
            return &setting;
    }
    return nullptr;
}

}  // namespace

// A line goes to one place only: to the debugger when its level is at or below the trace level,
// else to the trace file. With the trace level at 2, a line of level 2 reaches the debugger and
// one of level 3 the file.
void FormatTraceMessage(int level, const char* format, ...) {
    if (!format)
        return;
    // Formatted bounded: a long argument is cut, never written past the line.
    char line[kMaxTraceLine + 1];
    std::memcpy(line, kTracePrefix, sizeof kTracePrefix);
    // The 6-character prefix gives 6 here, so the text overwrites the terminator copied with it.
    // vsnprintf then gets 2048 - 6 - 1 = 2041 bytes, at most 2040 characters; the resulting 2046
    // still leave room for the newline and the terminator.
    const size_t prefix = sizeof kTracePrefix - 1;
    va_list args;
    va_start(args, format);
    // Room is left for the newline of a debugger line.
    std::vsnprintf(line + prefix, kMaxTraceLine - prefix - 1, format, args);
    va_end(args);
    if (g_traceLevel.load() >= level) {
        AppendStringBounded(line, "\n", kMaxTraceLine);
        TraceDebugOutput output = g_debugOutput.load();
        (output ? output : DefaultDebugOutput)(line);
        return;
    }
    char buffer[kTraceFileBuffer];
    CCmT120Trace::Text_Formator text(buffer, sizeof buffer);
    text << line;
    COrvTraceFormator record;
    record << static_cast<char*>(text);
    g_orv_tracefile_MMP.WriteTrace(0, 2, 0, record);
}

void SetTraceLevel(int level) { g_traceLevel = level; }
int GetTraceLevel() { return g_traceLevel; }
void SetTraceDebugOutput(TraceDebugOutput output) { g_debugOutput = output; }

// Looks the module up by the address of this function, which also works inside a DLL, where a null
// name would give the program's handle. The reference count is left unchanged, so callers must not
// free the handle.
HMODULE GetVoicemodModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&GetVoicemodModule), &module);
    return module;
}

// Takes the module's own path, cuts it after the last separator of either kind and appends name
// and extension: C:\app\voice.dll with "MBRES" and ".DLL" gives C:\app\MBRES.DLL. The result is 1
// in every case, even when the path was cut to size or nothing was written.
int GetModuleFilePath(const char* name, const char* extension, char* path, DWORD size) {
    if (!path || size == 0)
        return 1;
    char own[kMaxModulePath + 1] = {};
    const DWORD length = GetModuleFileNameA(GetVoicemodModule(), own, kMaxModulePath);
    own[length < kMaxModulePath ? length : kMaxModulePath] = 0;
    char* slash = std::strrchr(own, '/');
    char* backslash = std::strrchr(own, '\\');
    char* folderEnd = slash > backslash ? slash : backslash;
    if (folderEnd)
        folderEnd[1] = 0;
    else
        own[0] = 0;
    CopyStringBounded(path, own, size);
    AppendStringBounded(path, name ? name : "", size);
    AppendStringBounded(path, extension ? extension : "", size);
    return 1;
}

// The caller's instance is only returned as a fallback, not remembered; after a failed load
// GetResourceInstance answers with this module instead.
HINSTANCE LoadResourceModule(HINSTANCE moduleInstance) {
    char path[kMaxModulePath];
    GetModuleFilePath("MBRES", ".DLL", path, sizeof path);
    g_resourceModule = LoadLibraryA(path);
    return g_resourceModule ? g_resourceModule : moduleInstance;
}

void FreeResourceModule() {
    if (g_resourceModule)
        FreeLibrary(g_resourceModule);
    // Cleared so that GetResourceInstance falls back to this module rather than handing out a
    // freed handle.
    g_resourceModule = nullptr;
}

HINSTANCE GetResourceInstance() { return g_resourceModule ? g_resourceModule : GetVoicemodModule(); }

int LoadResString(UINT id, char* buffer, int size) { return LoadStringA(GetResourceInstance(), id, buffer, size); }

// Maps the reported version to a small class: 1 for 4.0 and 2 for later minors on the Windows 95
// platform; on NT, 3 up to major 4, 4 for 5.x and 6 for 6.x. So 5.1 gives 4, while major 10 or a
// failed query gives 0.
int GetOSVersionClass() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info))
        return 0;
    if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
        return info.dwMinorVersion == 0 ? 1 : 2;
    if (info.dwPlatformId != VER_PLATFORM_WIN32_NT)
        return 0;
    if (info.dwMajorVersion <= 4)
        return 3;
    if (info.dwMajorVersion == 5)
        return 4;
    return info.dwMajorVersion == 6 ? 6 : 0;
}

int IsModemOnlyConnection() {
    DWORD flags = 0;
    // The result is not needed: flags starts at 0, so if nothing is filled in the answer is 0.
    InternetGetConnectedState(&flags, 0);
    return (flags & INTERNET_CONNECTION_MODEM) && !(flags & INTERNET_CONNECTION_LAN) ? 1 : 0;
}

// Overwrites the entry on failure too, with null, so a caller never keeps an older pointer. The
// library stays loaded once found.
LONG TapiGetProc(const char* name, FARPROC* entry) {
    if (!g_tapiTried.exchange(true))
        g_tapiLibrary = LoadLibraryA("TAPI32.DLL");
    FARPROC found = g_tapiLibrary && name ? GetProcAddress(g_tapiLibrary, name) : nullptr;
    if (entry)
        *entry = found;
    return found ? 0 : LINEERR_OPERATIONUNAVAIL;
}

namespace {

// One TAPI entry, looked up once; a failed lookup is remembered too.
template <class Fn>
class TapiEntry {
public:
    explicit TapiEntry(const char* name) : m_name(name) {}
    // Returns null when the library or the entry is missing; call_once lets concurrent first
    // callers wait for the same lookup.
    Fn Get() {
        std::call_once(m_once, [this] {
            FARPROC found = nullptr;
            if (TapiGetProc(m_name, &found) == 0)
                m_entry = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(found));
        });
        return m_entry;
    }

private:
    const char* m_name;
    std::once_flag m_once;
    Fn m_entry = nullptr;
};

TapiEntry<LineInitializeExAFn> g_lineInitializeEx("lineInitializeExA");
TapiEntry<LineNegotiateAPIVersionFn> g_lineNegotiateAPIVersion("lineNegotiateAPIVersion");
TapiEntry<LineGetDevCapsAFn> g_lineGetDevCaps("lineGetDevCapsA");
TapiEntry<LineGetDevConfigAFn> g_lineGetDevConfig("lineGetDevConfigA");
TapiEntry<LineShutdownFn> g_lineShutdown("lineShutdown");

constexpr DWORD kTapiVersion = 0x00020002;
constexpr DWORD kDevCapsSize = 1276;
constexpr DWORD kDevConfigSize = 1024;

// This and the wrappers below carry TAPI's own names, so the code that follows reads like direct
// calls while each one goes through its lazily bound entry.
LONG lineInitializeExA(HLINEAPP* app, HINSTANCE instance, LINECALLBACK callback, LPCSTR name, LPDWORD count,
                       LPDWORD version, LINEINITIALIZEEXPARAMS* params) {
    auto entry = g_lineInitializeEx.Get();
    return entry ? entry(app, instance, callback, name, count, version, params) : LINEERR_OPERATIONUNAVAIL;
}
LONG lineNegotiateAPIVersion(HLINEAPP app, DWORD device, DWORD low, DWORD high, LPDWORD version,
                             LINEEXTENSIONID* extension) {
    auto entry = g_lineNegotiateAPIVersion.Get();
    return entry ? entry(app, device, low, high, version, extension) : LINEERR_OPERATIONUNAVAIL;
}
LONG lineGetDevCapsA(HLINEAPP app, DWORD device, DWORD version, DWORD extVersion, LINEDEVCAPS* caps) {
    auto entry = g_lineGetDevCaps.Get();
    return entry ? entry(app, device, version, extVersion, caps) : LINEERR_OPERATIONUNAVAIL;
}
LONG lineGetDevConfigA(DWORD device, VARSTRING* config, LPCSTR deviceClass) {
    auto entry = g_lineGetDevConfig.Get();
    return entry ? entry(device, config, deviceClass) : LINEERR_OPERATIONUNAVAIL;
}
LONG lineShutdown(HLINEAPP app) {
    auto entry = g_lineShutdown.Get();
    return entry ? entry(app) : LINEERR_OPERATIONUNAVAIL;
}

// The provider's description names a modem.
bool IsModemLine(const LINEDEVCAPS* caps) {
    const DWORD size = caps->dwProviderInfoSize;
    const DWORD offset = caps->dwProviderInfoOffset;
    // The size is compared with what remains after the offset, because adding the two could wrap
    // around. With a total of 1276 and an offset of 1200, 76 bytes remain and a size of 100 is
    // refused.
    if (size == 0 || offset < sizeof *caps || offset > caps->dwTotalSize || size > caps->dwTotalSize - offset)
        return false;
    const std::string_view text(reinterpret_cast<const char*>(caps) + offset, strnlen(reinterpret_cast<const char*>(caps) + offset, size));
    return text.find("MODEM") != std::string_view::npos || text.find("modem") != std::string_view::npos;
}

// The first line whose provider is a modem, or -1.
LONG FindModemLine() {
    HLINEAPP app = 0;
    DWORD devices = 0;
    DWORD version = kTapiVersion;
    LINEINITIALIZEEXPARAMS params{};
    params.dwTotalSize = sizeof params;
    // With event notification no callback is needed, hence the null callback below.
    params.dwOptions = LINEINITIALIZEEXOPTION_USEEVENT;
    if (lineInitializeExA(&app, nullptr, nullptr, "ZuZuded", &devices, &version, &params) != 0)
        return -1;
    alignas(LINEDEVCAPS) BYTE capsBuffer[kDevCapsSize];
    LONG chosen = -1;
    for (DWORD device = 0; device < devices && chosen < 0; ++device) {
        DWORD deviceVersion = 0;
        LINEEXTENSIONID extension{};
        if (lineNegotiateAPIVersion(app, device, 0, kTapiVersion, &deviceVersion, &extension) != 0)
            continue;
        // Cleared for each device so that nothing from the previous line's answer is taken for
        // this one's. The total size must be set again afterwards, as TAPI reads it to learn how
        // much it may fill.
        std::memset(capsBuffer, 0, sizeof capsBuffer);
        auto* caps = reinterpret_cast<LINEDEVCAPS*>(capsBuffer);
        caps->dwTotalSize = sizeof capsBuffer;
        if (lineGetDevCapsA(app, device, deviceVersion, 0, caps) != 0)
            continue;
        if (IsModemLine(caps))
            chosen = static_cast<LONG>(device);
    }
    // Every path after a successful initialization must come through here; the loop therefore
    // skips failing devices with continue instead of returning.
    lineShutdown(app);
    return chosen;
}

// Copies a value out of the byte block if it lies wholly inside. The first test keeps the
// subtraction from wrapping, and memcpy is used because the offset need not suit the alignment of
// T.
template <class T>
bool ReadAt(const BYTE* bytes, DWORD size, DWORD offset, T* out) {
    if (offset > size || sizeof(T) > size - offset)
        return false;
    std::memcpy(out, bytes + offset, sizeof(T));
    return true;
}

}  // namespace

// The port's baud rate counts only when the configuration carries no provider data. A port set to
// 115200 with a negotiated rate of 33600 gives 33600; with a provider size of 0 it gives 115200.
int ModemRateFromConfig(const BYTE* bytes, DWORD size, DWORD* rate) {
    if (!bytes)
        return -1;
    COMMCONFIG comm{};
    const DWORD commAt = sizeof(UMDEVCFGHDR);
    if (!ReadAt(bytes, size, commAt + offsetof(COMMCONFIG, dcb), &comm.dcb) ||
        !ReadAt(bytes, size, commAt + offsetof(COMMCONFIG, dwProviderSubType), &comm.dwProviderSubType) ||
        !ReadAt(bytes, size, commAt + offsetof(COMMCONFIG, dwProviderOffset), &comm.dwProviderOffset) ||
        !ReadAt(bytes, size, commAt + offsetof(COMMCONFIG, dwProviderSize), &comm.dwProviderSize))
        return -1;
    DWORD found = comm.dcb.BaudRate;
    if (comm.dwProviderSize != 0) {
        // The modem settings lie where the configuration says, inside what it holds.
        DWORD negotiated = 0;
        // The provider offset counts from the start of the COMMCONFIG, not of the block. size -
        // commAt cannot wrap, since the reads above have already succeeded beyond commAt.
        if (comm.dwProviderOffset > size - commAt ||
            !ReadAt(bytes, size, commAt + comm.dwProviderOffset + offsetof(MODEMSETTINGS, dwNegotiatedDCERate),
                    &negotiated))
            return -1;
        found = negotiated;
    }
    FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl-dwProvideInfoSize=%u\n", comm.dwProviderSize);
    FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl-dwProviderSubType=%u\n", comm.dwProviderSubType);
    FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl-dwRate=%u\n", found);
    if (rate)
        *rate = found;
    return 0;
}

int DetectModemRate(DWORD* rate) {
    const LONG device = FindModemLine();
    if (device < 0)
        return -1;
    alignas(VARSTRING) BYTE configBuffer[kDevConfigSize] = {};
    auto* config = reinterpret_cast<VARSTRING*>(configBuffer);
    config->dwTotalSize = sizeof configBuffer;
    if (lineGetDevConfigA(static_cast<DWORD>(device), config, "comm/datamodem") != 0)
        return -1;
    // The configuration comes from the provider: every offset and size is checked.
    const DWORD offset = config->dwStringOffset;
    // An empty configuration passes this test but is refused by the first read in
    // ModemRateFromConfig.
    if (offset > sizeof configBuffer || config->dwStringSize > sizeof configBuffer - offset)
        return -1;
    return ModemRateFromConfig(configBuffer + offset, config->dwStringSize, rate);
}

LONG WriteRegString(const char* group, const char* name, const char* text) {
    char path[kMaxKeyPath];
    if (!MakeKeyPath(group, path))
        return ERROR_INVALID_PARAMETER;
    HKEY key = nullptr;
    DWORD disposition = 0;
    LONG result = RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                                  &key, &disposition);
    if (result != ERROR_SUCCESS)
        return result;
    // Null is stored as an empty string, which ReadRegInt later answers with its default.
    const char* value = text ? text : "";
    result = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                            static_cast<DWORD>(std::strlen(value) + 1));
    RegCloseKey(key);
    return result;
}

// Numbers are kept as decimal text, so a value of another type than REG_SZ gives the default, as
// does text longer than the buffer.
LONG ReadRegInt(const char* group, const char* name, LONG defaultValue) {
    char path[kMaxKeyPath];
    if (!MakeKeyPath(group, path))
        return defaultValue;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return defaultValue;
    char text[kMaxRegText + 1] = {};
    DWORD type = 0;
    DWORD size = kMaxRegText;
    const LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ)
        return defaultValue;
    // Registry strings may be stored without a terminator; the extra byte in text makes room for
    // one even at 128 characters.
    text[size < kMaxRegText ? size : kMaxRegText] = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Only text with no leading number gives the default: "12ab" reads as 12, "ab" as the default.
    if (end == text)
        return defaultValue;
    return static_cast<LONG>(value);
}

// The buffer must hold kMaxDeviceSetting bytes. It is emptied first, so each failure after that
// leaves an empty string along with the result 0.
int ReadDeviceSetting(DWORD id, char* buffer) {
    if (!buffer)
        return 0;
    buffer[0] = 0;
    const DeviceSetting* setting = FindSetting(id);
    if (!setting || !setting->readable)
        return 0;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, setting->key, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return 0;
    DWORD type = 0;
    DWORD size = 0;
    // Asks only for type and size: a value that is neither a string nor holds data is treated as
    // missing.
    LONG result = RegQueryValueExA(key, setting->value, nullptr, &type, nullptr, &size);
    if (result == ERROR_SUCCESS && (type == REG_SZ || size != 0)) {
        // A name of 259 characters and its terminator fill the buffer exactly.
        size = kMaxDeviceSetting;
        result = RegQueryValueExA(key, setting->value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
        // Ends the text after the bytes read, or empties the buffer on failure. Five characters
        // stored without a terminator get theirs at index 5; a full 260 bytes get it at 259.
        buffer[result != ERROR_SUCCESS ? 0 : size < kMaxDeviceSetting ? size : kMaxDeviceSetting - 1] = 0;
    } else {
        result = ERROR_FILE_NOT_FOUND;
    }
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? 1 : 0;
}

// Creates the key when it does not exist yet; an unknown or read-only id gives 0 before the
// registry is touched.
int WriteDeviceSetting(DWORD id, const char* text) {
    const DeviceSetting* setting = FindSetting(id);
    if (!setting || !setting->writable)
        return 0;
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, setting->key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, &disposition) != ERROR_SUCCESS)
        return 0;
    const char* value = text ? text : "";
    RegSetValueExA(key, setting->value, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>(std::strlen(value) + 1));
    RegCloseKey(key);
    return 1;
}

// Returns the full length of the source, not the copied one, so a result of size or more means the
// text was cut: "abcdef" into 4 bytes stores "abc" and returns 6.
size_t CopyStringBounded(char* destination, const char* source, size_t size) {
    const size_t length = source ? std::strlen(source) : 0;
    if (destination && size != 0) {
        const size_t copied = length < size - 1 ? length : size - 1;
        if (copied)
            std::memcpy(destination, source, copied);
        destination[copied] = 0;
    }
    return length;
}

size_t AppendStringBounded(char* destination, const char* source, size_t size) {
    const size_t sourceLength = source ? std::strlen(source) : 0;
    if (!destination || size == 0)
        return sourceLength;
    const size_t used = strnlen(destination, size);
    // No terminator within size: the text is ended at the last byte and nothing is appended. This
    // also keeps size - used below from being 0.
    if (used == size) {
        destination[size - 1] = 0;
        return size - 1 + sourceLength;
    }
    CopyStringBounded(destination + used, source, size - used);
    return used + sourceLength;
}

// The low bit says active and 0x10 carries the flag, the part SpeakerStateHighBits picks out. An
// inactive speaker gives 0 whatever the flag.
BYTE MakeSpeakerState(BOOL active, BOOL flag) {
    if (!active)
        return 0;
    return flag ? 0x11 : 0x01;
}
