// The documents folder of the user, as the desktop's settings name it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "win32/shell.h"

namespace {

// XDG_DOCUMENTS_DIR="$HOME/Docs" from the user-dirs file.
std::string ShellXdgDocuments(const std::string& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::ifstream in((config && *config ? std::string(config) : home + "/.config") + "/user-dirs.dirs");
    for (std::string line; std::getline(in, line);) {
        const std::string key = "XDG_DOCUMENTS_DIR=\"";
        if (line.compare(0, key.size(), key) != 0 || line.back() != '"') {
            continue;
        }
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.compare(0, 5, "$HOME") == 0) {
            value = home + value.substr(5);
        }
        return value;
    }
    return {};
}

}  // namespace

HRESULT WINAPI SHGetFolderPathA(HWND, int folder, HANDLE, DWORD, LPSTR path) {
    if (!path || folder != CSIDL_PERSONAL) {
        return E_FAIL;
    }
    std::string found;
    if (const char* set = std::getenv("PD_DOCUMENTS_DIR"); set && *set) {
        found = set;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        found = ShellXdgDocuments(home);
        if (found.empty()) {
            found = std::string(home) + "/Documents";
        }
    }
    if (found.empty() || found.size() >= MAX_PATH) {
        return E_FAIL;
    }
    std::memcpy(path, found.c_str(), found.size() + 1);
    return S_OK;
}
