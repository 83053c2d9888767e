// TAPI: line devices for finding a modem and reading its configuration. This platform has
// no telephony provider, so the machine shows no lines; tests script lines of their own.
#include <tapi.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#define TAPI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The major version is in the high word and the minor in the low one: 2.2 here and 1.4 below.
// Plain integer comparison therefore orders versions correctly.
constexpr DWORD kHighestVersion = 0x00020002;
constexpr DWORD kLowestVersion = 0x00010004;
constexpr char kModemClass[] = "comm/datamodem";

struct Line {
    std::string providerInfo;
    DWORD baudRate = 0;
    DWORD negotiatedRate = 0;
    bool failNegotiate = false;
    bool failCaps = false;
    bool failConfig = false;
};

// The state shared by the entry points, with lock guarding the other members. Handles count up
// from 1, so one that was shut down is not handed out again by the next initialization.
struct State {
    std::mutex lock;
    std::vector<Line> lines;
    HLINEAPP nextApp = 1;
    std::vector<HLINEAPP> apps;
};

// Constructed on first use, so an entry point called during another module's static initialization
// still finds it ready.
State& Tapi() {
    static State state;
    return state;
}

// The caller must hold the state's lock, since this walks the list that initialization and
// shutdown change.
bool KnownApp(State& state, HLINEAPP app) {
    for (HLINEAPP known : state.apps) {
        if (known == app)
            return true;
    }
    return false;
}

// The configuration a modem line reports: header, COMMCONFIG, then its MODEMSETTINGS.
std::vector<BYTE> ModemConfig(const Line& line) {
    const bool settings = line.negotiatedRate != 0;
    // Measured up to the placeholder array, so neither its one element nor tail padding counts: 12
    // bytes of header, 48 of COMMCONFIG and 44 of MODEMSETTINGS make 104, or 60 when the line has
    // no negotiated rate.
    const DWORD commSize = static_cast<DWORD>(offsetof(COMMCONFIG, wcProviderData));
    const DWORD providerSize = settings ? static_cast<DWORD>(offsetof(MODEMSETTINGS, abVariablePortion)) : 0;
    std::vector<BYTE> bytes(sizeof(UMDEVCFGHDR) + commSize + providerSize);
    // The header's size covers the whole block, while the COMMCONFIG size below leaves the header
    // out.
    UMDEVCFGHDR header{static_cast<DWORD>(bytes.size()), 0x00010003, 0, 0};
    std::memcpy(bytes.data(), &header, sizeof header);
    COMMCONFIG comm{};
    comm.dwSize = commSize + providerSize;
    comm.wVersion = 0x0100;
    comm.dcb.DCBlength = sizeof(DCB);
    comm.dcb.BaudRate = line.baudRate;
    comm.dcb.ByteSize = 8;
    comm.dwProviderSubType = PST_MODEM;
    // Counted from the start of the COMMCONFIG, not of the buffer: 48 here is byte 60 of the whole
    // block.
    comm.dwProviderOffset = settings ? commSize : 0;
    comm.dwProviderSize = providerSize;
    // Copies commSize bytes rather than sizeof comm, which would run past the buffer when no modem
    // settings follow.
    std::memcpy(bytes.data() + sizeof header, &comm, commSize);
    if (settings) {
        MODEMSETTINGS modem{};
        modem.dwActualSize = providerSize;
        modem.dwRequiredSize = providerSize;
        modem.dwNegotiatedDCERate = line.negotiatedRate;
        std::memcpy(bytes.data() + sizeof header + commSize, &modem, providerSize);
    }
    return bytes;
}

}  // namespace

TAPI_EXPORT LONG lineInitializeExA(HLINEAPP* app, HINSTANCE, LINECALLBACK, LPCSTR, LPDWORD deviceCount,
                                   LPDWORD apiVersion, LINEINITIALIZEEXPARAMS* params) {
    // The arguments are checked before a handle is made, so a refused call registers nothing and
    // has nothing to shut down.
    if (!app || !deviceCount || !apiVersion)
        return LINEERR_INVALPOINTER;
    if (params && params->dwTotalSize < sizeof *params)
        return LINEERR_STRUCTURETOOSMALL;
    if (*apiVersion < kLowestVersion)
        return LINEERR_INCOMPATIBLEAPIVERSION;
    State& state = Tapi();
    std::lock_guard guard(state.lock);
    *app = state.nextApp++;
    // From here the handle passes KnownApp, until lineShutdown takes it out again.
    state.apps.push_back(*app);
    *deviceCount = static_cast<DWORD>(state.lines.size());
    *apiVersion = std::min(*apiVersion, kHighestVersion);
    // The parameter block is optional; when it is given, both sizes report the fixed structure, as
    // nothing follows it.
    if (params)
        params->dwUsedSize = params->dwNeededSize = sizeof *params;
    return 0;
}

TAPI_EXPORT LONG lineNegotiateAPIVersion(HLINEAPP app, DWORD device, DWORD lowVersion, DWORD highVersion,
                                         LPDWORD apiVersion, LINEEXTENSIONID* extension) {
    State& state = Tapi();
    std::lock_guard guard(state.lock);
    if (!KnownApp(state, app))
        return LINEERR_INVALAPPHANDLE;
    if (!apiVersion || !extension)
        return LINEERR_INVALPOINTER;
    if (device >= state.lines.size())
        return LINEERR_BADDEVICEID;
    // The caller's range must overlap 1.4 to 2.2. A request for 1.4 to 3.0 settles on 2.2, the
    // lower of the two upper ends; a request starting at 3.0 is refused.
    if (state.lines[device].failNegotiate || highVersion < kLowestVersion || lowVersion > kHighestVersion)
        return LINEERR_INCOMPATIBLEAPIVERSION;
    *apiVersion = std::min(highVersion, kHighestVersion);
    *extension = LINEEXTENSIONID{};
    return 0;
}

TAPI_EXPORT LONG lineGetDevCapsA(HLINEAPP app, DWORD device, DWORD apiVersion, DWORD, LINEDEVCAPS* caps) {
    State& state = Tapi();
    std::lock_guard guard(state.lock);
    if (!KnownApp(state, app))
        return LINEERR_INVALAPPHANDLE;
    if (!caps)
        return LINEERR_INVALPOINTER;
    if (device >= state.lines.size())
        return LINEERR_BADDEVICEID;
    // Accepts any version negotiation could have returned, without checking that this application
    // did negotiate for this line.
    if (apiVersion < kLowestVersion || apiVersion > kHighestVersion)
        return LINEERR_INCOMPATIBLEAPIVERSION;
    if (caps->dwTotalSize < sizeof *caps)
        return LINEERR_STRUCTURETOOSMALL;
    const Line& line = state.lines[device];
    if (line.failCaps)
        return LINEERR_OPERATIONFAILED;
    // The clearing below would wipe the size the caller passed in, so it is kept and put back.
    const DWORD total = caps->dwTotalSize;
    std::memset(caps, 0, sizeof *caps);
    caps->dwTotalSize = total;
    // Includes the closing zero. "Modem: Hayes" takes 13 bytes after the 44 of the fixed part, so
    // 57 are needed.
    const DWORD textSize = static_cast<DWORD>(line.providerInfo.size() + 1);
    caps->dwNeededSize = static_cast<DWORD>(sizeof *caps) + textSize;
    // Stands for the fixed part alone and is raised only if the text is copied too.
    caps->dwUsedSize = sizeof *caps;
    caps->dwStringFormat = STRINGFORMAT_ASCII;
    // One-based, so device 0 reports the line ID 1.
    caps->dwPermanentLineID = device + 1;
    // Texts that do not fit are left out, as the needed size tells.
    if (caps->dwNeededSize <= total) {
        std::memcpy(reinterpret_cast<BYTE*>(caps) + sizeof *caps, line.providerInfo.c_str(), textSize);
        caps->dwProviderInfoOffset = sizeof *caps;
        caps->dwProviderInfoSize = textSize;
        caps->dwUsedSize = caps->dwNeededSize;
    }
    return 0;
}

TAPI_EXPORT LONG lineGetDevConfigA(DWORD device, VARSTRING* config, LPCSTR deviceClass) {
    State& state = Tapi();
    std::lock_guard guard(state.lock);
    if (!config || !deviceClass)
        return LINEERR_INVALPOINTER;
    if (device >= state.lines.size())
        return LINEERR_BADDEVICEID;
    if (std::strcmp(deviceClass, kModemClass) != 0)
        return LINEERR_INVALDEVICECLASS;
    // Only the fixed part is required. A buffer of just 24 bytes succeeds and learns the needed
    // size, 24 + 104 = 128 for a line with modem settings, so the caller can come back with enough
    // room.
    if (config->dwTotalSize < sizeof *config)
        return LINEERR_STRUCTURETOOSMALL;
    const Line& line = state.lines[device];
    if (line.failConfig)
        return LINEERR_OPERATIONFAILED;
    // Built afresh for each call from the scripted line, as a local copy that goes away on return.
    const std::vector<BYTE> bytes = ModemConfig(line);
    const DWORD total = config->dwTotalSize;
    std::memset(config, 0, sizeof *config);
    config->dwTotalSize = total;
    config->dwNeededSize = static_cast<DWORD>(sizeof *config + bytes.size());
    config->dwUsedSize = sizeof *config;
    config->dwStringFormat = STRINGFORMAT_BINARY;
    // The block is copied whole or not at all; when it does not fit, its offset and size stay zero
    // and the call still returns 0.
    if (config->dwNeededSize <= total) {
        std::memcpy(reinterpret_cast<BYTE*>(config) + sizeof *config, bytes.data(), bytes.size());
        config->dwStringOffset = sizeof *config;
        config->dwStringSize = static_cast<DWORD>(bytes.size());
        config->dwUsedSize = config->dwNeededSize;
    }
    return 0;
}

TAPI_EXPORT LONG lineShutdown(HLINEAPP app) {
    State& state = Tapi();
    std::lock_guard guard(state.lock);
    // Removes just the handle. The lines stay for other applications, and a second shutdown of the
    // same handle ends in the error below.
    for (auto it = state.apps.begin(); it != state.apps.end(); ++it) {
        if (*it == app) {
            state.apps.erase(it);
            return 0;
        }
    }
    return LINEERR_INVALAPPHANDLE;
}

TAPI_EXPORT void PdTapiSetLines(const PdTapiLine* lines, DWORD count) {
    State& state = Tapi();
    std::lock_guard guard(state.lock);
    // Replaces the whole set rather than adding to it. Application handles stay valid, but device
    // numbers are checked against the new lines from now on, and a count returned by an earlier
    // initialization may no longer match.
    state.lines.clear();
    for (DWORD i = 0; lines && i < count; ++i) {
        const PdTapiLine& given = lines[i];
        // The text is copied into the line, so the caller may free its array afterwards. A null
        // description becomes an empty one, which still reports a size of 1 for its closing zero.
        state.lines.push_back(Line{given.providerInfo ? given.providerInfo : "", given.baudRate,
                                   given.negotiatedRate, given.failNegotiate != FALSE, given.failCaps != FALSE,
                                   given.failConfig != FALSE});
    }
}
