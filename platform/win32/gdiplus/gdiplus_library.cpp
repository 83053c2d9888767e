// Where the system keeps the GDI+ flat library.
#include "win32/gdiplus.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Picks the folder from the environment variable if set, otherwise by probing known folders, then
// copies it out by the Win32 buffer-size convention.
constexpr char kFolderVariable[] = "PD_GDIPLUS_DIR";

// The system's library folders, the C library's own first.
std::string FindSystemFolder() {
    std::string folders[3];
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&std::getenv), &info) && info.dli_fname) {
        std::string path(info.dli_fname);
        // Keeps the trailing slash for the file name to follow; with no slash, npos + 1 wraps to 0
        // and the empty result is skipped below.
        folders[0] = path.substr(0, path.rfind('/') + 1);
    }
    folders[1] = "/usr/lib/";
    folders[2] = "/usr/local/lib/";
    for (const std::string& folder : folders) {
        struct stat status;
        if (!folder.empty() && stat((folder + kGdiPlusSystemLibrary).c_str(), &status) == 0) {
            return folder;
        }
    }
    return folders[1];
}

}  // namespace

UINT GetGdiPlusSystemDirectory(LPSTR buffer, UINT size) {
    const char* chosen = std::getenv(kFolderVariable);
    const std::string folder = chosen ? std::string(chosen) : FindSystemFolder();
    // Reached only when the variable is set but empty.
    if (folder.empty()) {
        return 0;
    }
    if (!buffer || folder.size() + 1 > size) {
        // Counts the terminating null, unlike the success return: "/usr/lib/" needs 10, then
        // returns 9.
        return static_cast<UINT>(folder.size() + 1);
    }
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return static_cast<UINT>(folder.size());
}
