// Installing or updating a registered component under its named mutex: the component folder,
// the container's section, the component list and the marks left for the next start.
#include "kvf_registry.h"

#include <cstring>
#include <memory>
#include <string>

#include <win32/registry.h>

#include "../model/log.h"
#include "http_retriever.h"
#include "kvf_site.h"

namespace {

constexpr char kKvfRegComponentsKey[] = "SOFTWARE\\Orvane\\KVF\\Components\\";
constexpr char kKvfRegListFile[] = "kvfcomp.ini";
constexpr char kKvfRegBackupFile[] = "kvfcomp.bak";
constexpr char kKvfRegSuccessFile[] = "_success";
constexpr DWORD kKvfRegListBlock = 1024;

// Container section download reports: kind 0 a step, kind 1 the end.
constexpr int kKvfRegOdeStep = 0;
constexpr int kKvfRegOdeEnd = 1;

struct KvfRegKey {
    HKEY key = nullptr;
    ~KvfRegKey() {
        if (key) {
            RegCloseKey(key);
        }
    }
};

struct KvfRegHandle {
    HANDLE handle = nullptr;
    ~KvfRegHandle() {
        if (handle && handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};

std::string KvfRegTypeKey(const char* typeName) {
    return std::string(kKvfRegComponentsKey) + KVFGetSiteName() + "\\" + typeName;
}

std::string KvfRegJoin(const std::string& folder, const char* name) {
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) {
        return folder + name;
    }
    return folder + "\\" + name;
}

bool KvfRegExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Modules are shared libraries named by their stem, the way LoadLibraryA finds them.
std::string KvfRegModuleFile(const char* module) {
    std::string file(module);
    const size_t dot = file.rfind('.');
    return (dot == std::string::npos ? file : file.substr(0, dot)) + ".so";
}

bool KvfRegWriteSuccess(const std::string& folder) {
    KvfRegHandle file;
    file.handle = CreateFileA(KvfRegJoin(folder, kKvfRegSuccessFile).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file.handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const BYTE one[4] = {1, 0, 0, 0};
    DWORD written = 0;
    return WriteFile(file.handle, one, sizeof one, &written, nullptr) && written == sizeof one;
}

// The section that carries a type's module and the module in it.
void KvfRegSection(const char* typeName, const char** section, const char** module) {
    if (std::strcmp(typeName, "OrvaneRcd") == 0) {
        *section = "KVF_Playback";
        *module = "mbplayim.dll";
    } else if (std::strcmp(typeName, "OrvaneWeb") == 0) {
        *section = "KVF_Web";
        *module = "pagehost.dll";
    } else if (std::strcmp(typeName, "OrvaneFlh") == 0) {
        *section = "KVF_Flash";
        *module = "mbsyncvd.dll";
    } else {
        *section = "KVF_Video";
        *module = "mbsyncvd.dll";
    }
}

struct KvfRegOdeWait {
    HANDLE event = nullptr;
    bool succeeded = false;
    bool* touched = nullptr;
};

int WINAPI KvfRegOdeProgress(int kind, int, int, int status, int, void* context) {
    auto* wait = static_cast<KvfRegOdeWait*>(context);
    if (kind == kKvfRegOdeStep) {
        if (status == 0 || status == -5 || status == -3) {
            *wait->touched = true;
        }
    } else if (kind == kKvfRegOdeEnd) {
        wait->succeeded = status == 0;
        SetEvent(wait->event);
    }
    return 0;
}

template <typename Function>
Function KvfRegExport(HMODULE module, const char* name) {
    return module ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name))) : nullptr;
}

bool KvfRegInstallFromContainer(const char* typeName, const std::string& viewerFolder, const std::string& folder,
                                HMODULE container, int instance, bool* touched) {
    const char* section = nullptr;
    const char* module = nullptr;
    KvfRegSection(typeName, &section, &module);
    auto integrity = KvfRegExport<GpcOdeGetSectionIntegrityFunction>(container, "GpcOdeGetSectionIntegrity");
    auto download = KvfRegExport<GpcOdeDownloadFunction>(container, "GpcOdeDownload");
    if (!integrity || !download) {
        return false;
    }
    if (integrity(instance, 0, section) == 0) {
        KvfRegOdeWait wait;
        wait.touched = touched;
        KvfRegHandle event;
        event.handle = wait.event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (!event.handle || download(instance, 0, section, &KvfRegOdeProgress, &wait) == 0 ||
            !PDWaitWithMessages(&event.handle, 1) || !wait.succeeded) {
            return false;
        }
    }
    const std::string file = KvfRegModuleFile(module);
    return CopyFileA(KvfRegJoin(viewerFolder, file.c_str()).c_str(), KvfRegJoin(folder, file.c_str()).c_str(),
                     FALSE) != FALSE;
}

struct KvfRegListDownload {
    HANDLE file = nullptr;
    HANDLE event = nullptr;
    bool succeeded = false;
};

void CALLBACK KvfRegListBlock(int kind, const BYTE* data, DWORD length, int, void* context, BYTE* cancel) {
    auto* list = static_cast<KvfRegListDownload*>(context);
    if (kind == kPDRetrieveData) {
        DWORD written = 0;
        if (!WriteFile(list->file, data, length, &written, nullptr) || written != length) {
            // A list that cannot be kept whole is no list.
            if (cancel) {
                *cancel = 1;
            }
        }
    } else if (kind >= kPDRetrieveDone) {
        list->succeeded = kind == kPDRetrieveDone;
        SetEvent(list->event);
    }
}

bool KvfRegDownloadList(const char* location, const std::string& folder, HMODULE container, int instance) {
    KvfRegHandle file;
    file.handle = CreateFileA(KvfRegJoin(folder, kKvfRegListFile).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file.handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    KvfRegHandle event;
    event.handle = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!event.handle) {
        return false;
    }
    KvfRegListDownload list{file.handle, event.handle, false};
    const std::string address = std::string(location) + "/" + kKvfRegListFile;
    {
        CPDRetrieverManager manager;
        if (manager.Start(address.c_str(), kKvfRegListBlock, 0, &list, container, instance, &KvfRegListBlock) == 0) {
            return false;
        }
        WaitForSingleObject(event.handle, INFINITE);
    }
    return list.succeeded;
}

// The download tool is a program of its own that this platform does not start; a forced
// update therefore fails and keeps what was installed.
bool KvfRegRunDownloadTool(const char*, const std::string&, const std::string&, const char*) { return false; }

bool KvfRegInstall(const char* typeName, const std::string& viewerFolder, HMODULE container, int instance, bool forced,
                   bool downloadAllowed, bool installDirOnlyOnSuccess) {
    const std::string typeKey = KvfRegTypeKey(typeName);
    KvfRegKey type;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, typeKey.c_str(), 0, KEY_ALL_ACCESS, &type.key) != ERROR_SUCCESS) {
        return false;
    }
    char location[1024];
    DWORD valueType = 0;
    DWORD size = sizeof location - 1;
    if (RegQueryValueExA(type.key, "Location", nullptr, &valueType, reinterpret_cast<BYTE*>(location), &size) !=
            ERROR_SUCCESS ||
        valueType != REG_SZ) {
        return false;
    }
    location[size < sizeof location ? size : sizeof location - 1] = '\0';
    if (std::strcmp(location, "local") == 0) {
        return true;
    }
    DWORD updatedMark = 0;
    DWORD markSize = sizeof updatedMark;
    if (!forced && RegQueryValueExA(type.key, "CompUpdated", nullptr, nullptr, reinterpret_cast<BYTE*>(&updatedMark),
                                    &markSize) == ERROR_SUCCESS) {
        return true;
    }
    const std::string folder = KvfRegJoin(viewerFolder, typeName);
    if (!KvfRegExists(folder) && !CreateDirectoryA(folder.c_str(), nullptr)) {
        return false;
    }
    const std::string success = KvfRegJoin(folder, kKvfRegSuccessFile);
    const std::string list = KvfRegJoin(folder, kKvfRegListFile);
    const std::string backup = KvfRegJoin(folder, kKvfRegBackupFile);
    const bool inHouse = std::strcmp(location, "inhouse") == 0;
    bool outcome = false;
    bool install = true;
    // Without downloads a component from the container is only checked, even when forced.
    if (inHouse ? !downloadAllowed : !forced && !downloadAllowed) {
        outcome = KvfRegExists(success);
        install = false;
    } else if (!inHouse) {
        DeleteFileA(backup.c_str());
        MoveFileExA(list.c_str(), backup.c_str(), MOVEFILE_REPLACE_EXISTING);
        if (!KvfRegDownloadList(location, folder, container, instance)) {
            MoveFileExA(backup.c_str(), list.c_str(), MOVEFILE_REPLACE_EXISTING);
            outcome = KvfRegExists(success);
            install = false;
        }
    }
    if (install) {
        bool touched = false;
        const bool installed =
            forced ? KvfRegRunDownloadTool(inHouse ? "" : location, viewerFolder, list, typeName)
                   : KvfRegInstallFromContainer(typeName, viewerFolder, folder, container, instance, &touched);
        if (installed) {
            outcome = KvfRegWriteSuccess(folder);
        } else if (touched) {
            // A half-replaced component must not count as installed at the next start.
            DeleteFileA(success.c_str());
        } else {
            outcome = KvfRegExists(success);
            if (!inHouse) {
                MoveFileExA(backup.c_str(), list.c_str(), MOVEFILE_REPLACE_EXISTING);
            }
        }
    }
    PDDebugInfo("Component %s installed: %d", typeName, outcome ? 1 : 0);
    if (installDirOnlyOnSuccess && !outcome) {
        return false;
    }
    KvfRegKey installKey;
    if (RegCreateKeyExA(type.key, "Install", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &installKey.key, nullptr) != ERROR_SUCCESS ||
        RegSetValueExA(installKey.key, "InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>(folder.size() + 1)) != ERROR_SUCCESS) {
        return false;
    }
    const DWORD updated = 1;
    RegSetValueExA(type.key, "CompUpdated", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&updated), sizeof updated);
    return true;
}

}  // namespace

bool PDWaitWithMessages(const HANDLE* handles, DWORD count) {
    for (;;) {
        const DWORD woken = MsgWaitForMultipleObjects(count, handles, FALSE, INFINITE, QS_ALLINPUT);
        if (woken < WAIT_OBJECT_0 + count) {
            return true;
        }
        if (woken != WAIT_OBJECT_0 + count) {
            return false;
        }
        MSG msg{};
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                return false;
            }
            DispatchMessageA(&msg);
        }
    }
}

bool KVFRegisterComponentLocked(const char* typeName, const char* viewerFolder, HMODULE containerModule,
                                int containerInstance, bool forced, bool downloadAllowed, bool installDirOnlyOnSuccess) {
    if (!typeName || !*typeName || !viewerFolder) {
        return false;
    }
    const std::string name = std::string(KVFGetSiteName()) + typeName;
    KvfRegHandle mutex;
    mutex.handle = CreateMutexA(nullptr, FALSE, name.c_str());
    if (!mutex.handle) {
        return false;
    }
    WaitForSingleObject(mutex.handle, INFINITE);
    const bool result = KvfRegInstall(typeName, viewerFolder, containerModule, containerInstance, forced,
                                      downloadAllowed, installDirOnlyOnSuccess);
    ReleaseMutex(mutex.handle);
    return result;
}
