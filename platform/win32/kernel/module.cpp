// Modules: the project's shared libraries, loaded by their Windows names, and the
// executable. A module handle is the dynamic loader's handle of the library.
// This file defines the exported LoadLibraryA in place of the header's per-module one.
#define PD_WIN32_KERNEL_EXPORTS_LOAD_LIBRARY
#include <windows.h>

#include "win32/never_destroyed.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win32 {
namespace {

constexpr char kModuleSuffix[] = ".so";

// Names below this value are ordinals, found in the table a module exports for them.
constexpr uintptr_t kOrdinalLimit = 0x10000;

constexpr DWORD kKnownHandleExFlags = GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                                      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;

// A module name split into the folder it names ("" for none, else ending in '/') and
// the file name of its shared library.
struct ModuleName {
    std::string folder;
    std::string file;
};

ModuleName ParseModuleName(const char* name) {
    std::string path(name);
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    ModuleName parsed;
    size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
        parsed.folder = path.substr(0, slash + 1);
        path.erase(0, slash + 1);
    }
    // A library of the system ("libfoo.so.1") keeps its name; a Windows name loses its
    // extension (".DLL", or a lone '.' that means none) for the shared library's.
    if (path.ends_with(kModuleSuffix) || path.find(".so.") != std::string::npos) {
        parsed.file = path;
    } else {
        size_t dot = path.rfind('.');
        parsed.file = (dot == std::string::npos ? path : path.substr(0, dot)) + kModuleSuffix;
    }
    return parsed;
}

std::string Canonical(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) {
        return path;
    }
    std::string result(resolved);
    free(resolved);
    return result;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseNameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExecutablePath() {
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

void* MainProgramHandle() {
    static void* handle = dlopen(nullptr, RTLD_LAZY);
    return handle;
}

// A fuzz target keeps every module it loads for its whole life: the fuzzer keeps the
// coverage counters of a module, which an unload would take away under it.
int KeepLoadedFlag() {
#ifdef PD_FUZZ_INSTRUMENTED
    static const int flag = dlsym(MainProgramHandle(), "LLVMFuzzerTestOneInput") ? RTLD_NODELETE : 0;
    return flag;
#else
    return 0;
#endif
}

const void* ExecutableBase() {
    static const void* base = [] {
        Dl_info info = {};
        const void* header = reinterpret_cast<const void*>(getauxval(AT_PHDR));
        return header && dladdr(header, &info) ? info.dli_fbase : nullptr;
    }();
    return base;
}

// The full path of the module that holds the address; nullopt when none does.
std::optional<std::string> ModulePathOfAddress(const void* address) {
    Dl_info info = {};
    if (!address || !dladdr(address, &info)) {
        return std::nullopt;
    }
    // The loader names the executable by its argv[0], so ask the system instead.
    if (info.dli_fbase == ExecutableBase() || !info.dli_fname || !*info.dli_fname) {
        return ExecutablePath();
    }
    return Canonical(info.dli_fname);
}

// The file in the folder, its name compared without case when no exact match exists.
std::optional<std::string> FindInFolder(const std::string& folder, const std::string& file) {
    const std::string exact = folder + file;
    struct stat status;
    if (stat(exact.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        return exact;
    }
    DIR* directory = opendir(folder.c_str());
    if (!directory) {
        return std::nullopt;
    }
    std::optional<std::string> found;
    while (dirent* entry = readdir(directory)) {
        if (strcasecmp(entry->d_name, file.c_str()) == 0) {
            found = folder + entry->d_name;
            break;
        }
    }
    closedir(directory);
    return found;
}

// The loaded library of that name: the base name compared without case, the folder
// (when one is named) exactly.
std::optional<std::string> FindLoaded(const ModuleName& name) {
    struct Search {
        const ModuleName* name;
        std::string folder;
        std::optional<std::string> found;
    } search{&name, name.folder.empty() ? std::string() : Canonical(name.folder) + "/", std::nullopt};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* search = static_cast<Search*>(data);
            if (!info->dlpi_name || !*info->dlpi_name ||
                strcasecmp(BaseNameOf(info->dlpi_name).c_str(), search->name->file.c_str()) != 0) {
                return 0;
            }
            std::string path = Canonical(info->dlpi_name);
            if (!search->folder.empty() && FolderOf(path) != search->folder) {
                return 0;
            }
            search->found = path;
            return 1;
        },
        &search);
    return search.found;
}

// How a module call treats the loader's count of references.
enum class Reference {
    Counted,    // one more, for FreeLibrary to give back
    Unchanged,  // none taken
    Pinned,     // one more, never given back
};

// The modules whose handles were handed out, with the loader references they hold.
class ModuleTable {
public:
    // Loads (or, with loadFlags RTLD_NOLOAD, finds) the library at path.
    HMODULE Open(const std::string& path, int loadFlags, Reference reference) {
        void* handle = dlopen(path.c_str(), loadFlags | KeepLoadedFlag());
        if (!handle) {
            return nullptr;
        }
        std::lock_guard lock(m_lock);
        Entry& entry = m_modules[handle];
        entry.path = path;
        if (reference == Reference::Counted) {
            ++entry.references;
        } else if (reference == Reference::Unchanged) {
            dlclose(handle);
        }
        return static_cast<HMODULE>(handle);
    }

    BOOL Close(HMODULE module) {
        std::lock_guard lock(m_lock);
        if (module == MainProgramHandle()) {
            return TRUE;
        }
        auto found = m_modules.find(module);
        if (found == m_modules.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (found->second.references == 0) {
            return TRUE;
        }
        dlclose(module);
        if (--found->second.references == 0) {
            m_modules.erase(found);
        }
        return TRUE;
    }

    std::optional<std::string> PathOf(HMODULE module) {
        if (!module || module == MainProgramHandle()) {
            return ExecutablePath();
        }
        std::lock_guard lock(m_lock);
        auto found = m_modules.find(module);
        return found == m_modules.end() ? std::nullopt : std::optional(found->second.path);
    }

    FARPROC Lookup(HMODULE module, const char* name) {
        std::lock_guard lock(m_lock);
        const bool isMain = module == MainProgramHandle();
        if (!isMain && m_modules.find(module) == m_modules.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        const uintptr_t ordinal = reinterpret_cast<uintptr_t>(name);
        FARPROC entry = nullptr;
        if (ordinal >= kOrdinalLimit) {
            entry = reinterpret_cast<FARPROC>(OwnSymbol(module, isMain, name));
        } else if (ordinal != 0) {
            entry = OrdinalEntry(module, isMain, static_cast<WORD>(ordinal));
        }
        if (!entry) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
        return entry;
    }

private:
    // dlsym also searches the libraries a module uses; a module exports only its own.
    static void* OwnSymbol(HMODULE module, bool isMain, const char* name) {
        void* symbol = dlsym(module, name);
        if (symbol && !isMain) {
            Dl_info info;
            link_map* holder = nullptr;
            link_map* own = nullptr;
            if (!dladdr1(symbol, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) ||
                dlinfo(module, RTLD_DI_LINKMAP, &own) != 0 || holder != own) {
                symbol = nullptr;
            }
        }
        return symbol;
    }

    static FARPROC OrdinalEntry(HMODULE module, bool isMain, WORD ordinal) {
        const auto* table = static_cast<const PDOrdinalTable*>(OwnSymbol(module, isMain, PD_ORDINAL_TABLE_NAME));
        if (!table || !table->entries) {
            return nullptr;
        }
        for (unsigned i = 0; i < table->count; ++i) {
            if (table->entries[i].ordinal == ordinal) {
                return table->entries[i].entry;
            }
        }
        return nullptr;
    }

    struct Entry {
        std::string path;
        unsigned references = 0;
    };

    // Recursive: a module being unloaded may free the modules it loaded, from its
    // destructors, while FreeLibrary of it still holds the table.
    std::recursive_mutex m_lock;
    std::map<void*, Entry> m_modules;
};

ModuleTable& Modules() {
    // Never destroyed, as calls may come from static destructors; not on the heap, so
    // a module carrying this code leaves nothing behind when it is unloaded.
    static NeverDestroyed<ModuleTable> modules;
    return modules.Get();
}

// A module already loaded, by name (nullptr: the executable).
HMODULE FindModule(const char* name, Reference reference) {
    if (!name) {
        return static_cast<HMODULE>(MainProgramHandle());
    }
    std::optional<std::string> path = FindLoaded(ParseModuleName(name));
    HMODULE module = path ? Modules().Open(*path, RTLD_LAZY | RTLD_NOLOAD, reference) : nullptr;
    if (!module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
    }
    return module;
}

HMODULE ModuleOfAddress(const void* address, Reference reference) {
    std::optional<std::string> path = ModulePathOfAddress(address);
    if (!path) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (*path == ExecutablePath()) {
        return static_cast<HMODULE>(MainProgramHandle());
    }
    HMODULE module = Modules().Open(*path, RTLD_LAZY | RTLD_NOLOAD, reference);
    if (!module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
    }
    return module;
}

}  // namespace
}  // namespace win32

extern "C" HMODULE WINAPI LoadLibraryForModuleA(LPCSTR lpLibFileName, const void* caller) {
    if (!lpLibFileName || !*lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    win32::ModuleName name = win32::ParseModuleName(lpLibFileName);
    std::vector<std::string> folders;
    if (!name.folder.empty()) {
        folders.push_back(name.folder);
    } else {
        if (std::optional<std::string> callerPath = win32::ModulePathOfAddress(caller)) {
            folders.push_back(win32::FolderOf(*callerPath));
        }
        folders.push_back(win32::FolderOf(win32::ExecutablePath()));
    }
    for (const std::string& folder : folders) {
        if (std::optional<std::string> path = win32::FindInFolder(folder, name.file)) {
            const std::string canonical = win32::Canonical(*path);
            // Only the load that brings the module into the process attaches it.
            void* loaded = dlopen(canonical.c_str(), RTLD_LAZY | RTLD_NOLOAD);
            if (loaded) {
                dlclose(loaded);
            }
            HMODULE module = win32::Modules().Open(canonical, RTLD_NOW | RTLD_LOCAL, win32::Reference::Counted);
            if (!module) {
                SetLastError(ERROR_BAD_EXE_FORMAT);
                return nullptr;
            }
            const DWORD error = GetLastError();
            auto attach = loaded ? nullptr
                                 : reinterpret_cast<PDModuleAttachProc>(reinterpret_cast<void (*)()>(
                                       win32::Modules().Lookup(module, PD_MODULE_ATTACH_NAME)));
            SetLastError(error);
            if (attach && !attach()) {
                win32::Modules().Close(module);
                SetLastError(ERROR_DLL_INIT_FAILED);
                return nullptr;
            }
            return module;
        }
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

// Reached only by its name (modules call their own); the return address is the best
// guess of the asking module then. Not inlined, so that it is the caller's.
extern "C" __attribute__((noinline)) HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
extern "C" __attribute__((noinline)) HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
    return LoadLibraryForModuleA(lpLibFileName, __builtin_return_address(0));
}

extern "C" BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    return win32::Modules().Close(hLibModule);
}

extern "C" FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    return win32::Modules().Lookup(hModule, lpProcName);
}

extern "C" DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    std::optional<std::string> path = win32::Modules().PathOf(hModule);
    if (!path || path->empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // A name that does not fit is cut and still terminated; the result is then nSize.
    const size_t copied = std::min<size_t>(path->size(), nSize - 1);
    std::memcpy(lpFilename, path->data(), copied);
    lpFilename[copied] = '\0';
    if (copied < path->size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    return static_cast<DWORD>(copied);
}

extern "C" UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) {
    HMODULE kernel = nullptr;
    char path[MAX_PATH];
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&GetSystemDirectoryA), &kernel)) {
        return 0;
    }
    const DWORD length = GetModuleFileNameA(kernel, path, sizeof path);
    if (length == 0 || length >= sizeof path) {
        return 0;
    }
    const std::string_view file(path, length);
    const size_t slash = file.find_last_of('/');
    const size_t folder = slash == std::string_view::npos ? 0 : slash;
    if (!lpBuffer || uSize <= folder) {
        return static_cast<UINT>(folder + 1);
    }
    std::memcpy(lpBuffer, path, folder);
    lpBuffer[folder] = '\0';
    return static_cast<UINT>(folder);
}

extern "C" HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
    return win32::FindModule(lpModuleName, win32::Reference::Unchanged);
}

extern "C" BOOL WINAPI GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule) {
    const bool pin = dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN;
    const bool unchanged = dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!phModule || (dwFlags & ~win32::kKnownHandleExFlags) || (pin && unchanged)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const win32::Reference reference =
        pin ? win32::Reference::Pinned : unchanged ? win32::Reference::Unchanged : win32::Reference::Counted;
    *phModule = (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)
                    ? win32::ModuleOfAddress(lpModuleName, reference)
                    : win32::FindModule(lpModuleName, reference);
    return *phModule ? TRUE : FALSE;
}
