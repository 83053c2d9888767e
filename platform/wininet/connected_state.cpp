// The machine's connection state, from its network interfaces.
#include "wininet.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Reports whether the machine is connected and by which kind of link. The environment setting, if
// present, replaces the interface scan entirely, even when it holds no known word; no flags from
// either source means offline.
constexpr char kConnectionSetting[] = "PD_INTERNET_CONNECTION";

DWORD FlagsOfSetting(std::string_view setting) {
    DWORD flags = 0;
    while (!setting.empty()) {
        const size_t comma = setting.find(',');
        const std::string_view word = setting.substr(0, comma);
        if (word == "modem")
            flags |= INTERNET_CONNECTION_MODEM;
        else if (word == "lan")
            flags |= INTERNET_CONNECTION_LAN;
        // The last word has no comma after it and ends the loop; "modem,lan" sets both flags.
        setting = comma == std::string_view::npos ? std::string_view() : setting.substr(comma + 1);
    }
    return flags;
}

DWORD FlagsOfInterfaces() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return 0;
    DWORD flags = 0;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        const unsigned state = entry->ifa_flags;
        // Loopback is up on nearly every machine, so counting it would hide an offline state.
        if (!entry->ifa_addr || (state & IFF_LOOPBACK) || !(state & IFF_UP) || !(state & IFF_RUNNING))
            continue;
        // Point-to-point links count as dial-up, whatever their name.
        const bool dialUp = (state & IFF_POINTOPOINT) || std::strncmp(entry->ifa_name, "ppp", 3) == 0;
        flags |= dialUp ? INTERNET_CONNECTION_MODEM : INTERNET_CONNECTION_LAN;
    }
    freeifaddrs(list);
    return flags;
}

}  // namespace

BOOL WINAPI InternetGetConnectedState(LPDWORD flags, DWORD) {
    const char* setting = std::getenv(kConnectionSetting);
    const DWORD found = setting ? FlagsOfSetting(setting) : FlagsOfInterfaces();
    if (flags)
        *flags = found ? found : INTERNET_CONNECTION_OFFLINE;
    return found != 0;
}
