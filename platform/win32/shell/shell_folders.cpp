// The user's documents and desktop folders, as the desktop's settings name them.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "win32/shell.h"

namespace {

// The value of XDG_<name>_DIR in the user-dirs file ("$HOME/Desktop" or an absolute
// path); empty when the file does not name it.
std::string ShellXdgFolder(const std::string& home, const char* name) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::ifstream in((config && *config ? std::string(config) : home + "/.config") + "/user-dirs.dirs");
    const std::string key = std::string("XDG_") + name + "_DIR=\"";
    for (std::string line; std::getline(in, line);) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) {
            continue;
        }
        const size_t end = line.rfind('"');
        if (end < start + key.size()) {
            continue;
        }
        std::string value = line.substr(start + key.size(), end - start - key.size());
        if (value.compare(0, 5, "$HOME") == 0) {
            value = home + value.substr(5);
        } else if (value.empty() || value[0] != '/') {
            // Only these two forms are allowed; anything else names no folder.
            continue;
        }
        while (value.size() > 1 && value.back() == '/') {
            value.pop_back();
        }
        return value;
    }
    return {};
}

}  // namespace

HRESULT WINAPI SHGetFolderPathA(HWND, int folder, HANDLE, DWORD, LPSTR path) {
    const bool desktop = folder == CSIDL_DESKTOP || folder == CSIDL_DESKTOPDIRECTORY;
    if (!path || (!desktop && folder != CSIDL_PERSONAL)) {
        return E_FAIL;
    }
    std::string found;
    const char* set = desktop ? nullptr : std::getenv("PD_DOCUMENTS_DIR");
    if (set && *set) {
        found = set;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        found = ShellXdgFolder(home, desktop ? "DESKTOP" : "DOCUMENTS");
        if (found.empty()) {
            found = std::string(home) + (desktop ? "/Desktop" : "/Documents");
        }
    }
    if (found.empty() || found.size() >= MAX_PATH) {
        return E_FAIL;
    }
    std::memcpy(path, found.c_str(), found.size() + 1);
    return S_OK;
}
