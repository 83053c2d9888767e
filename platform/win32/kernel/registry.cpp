// The registry calls: handles of open keys over one text file per hive, in the folder
// that PD_REGISTRY_DIR names, else the user's configuration folder.
#include <windows.h>
#include <win32/resource_counts.h>
#include "win32/never_destroyed.h"

#include "registry_file.h"
#include "registry_hive.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

using pd::registry::FindKey;
using pd::registry::KeyPath;
using pd::registry::RegistryFile;
using pd::registry::RegistryKey;
using pd::registry::RegistryValue;

// Answers the registry calls from hive files, with handles that stand for a hive, a key path and
// access rights rather than for a node in memory. A call resolves its handle to an OpenKey, then
// looks the path up again in the hive's current tree, so a key deleted meanwhile is noticed. Reads
// go through ReadKey, while changes run as callbacks inside RegistryFile::Update and report
// through a flag whether they changed anything. One mutex guards the handles and the files; the
// exported calls take it, and the helpers that are passed the state expect it held. Errors are
// returned as codes, not set as the last error.
enum Hive : size_t { kClassesRoot, kCurrentUser, kLocalMachine, kHiveCount };
// In the order of Hive, which indexes it. The names serve both as file names and as the hive name
// passed to RegistryFile.
constexpr std::array<const char*, kHiveCount> kHiveNames = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                                            "HKEY_LOCAL_MACHINE"};
constexpr char kFolderVariable[] = "PD_REGISTRY_DIR";
constexpr char kConfigSubfolder[] = "/orvane/registry";
constexpr char kHiveSuffix[] = ".reg";
// Open keys get handle values far from the predefined ones, and never reused.
constexpr uintptr_t kFirstHandle = 0x10000;
// The first handles are 0x10000, 0x10004 and 0x10008.
constexpr uintptr_t kHandleStep = 4;

// The hive of a predefined key, or kHiveCount.
size_t PredefinedHive(HKEY hKey) {
    // Must keep the order of Hive, since the position found is the result. A key that isn't listed
    // gives the end position, 3, which equals kHiveCount.
    const std::array<HKEY, kHiveCount> keys = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
    return static_cast<size_t>(std::find(keys.begin(), keys.end(), hKey) - keys.begin());
}

// What a handle stands for. It holds names and no pointer into a tree, so it stays usable when the
// hive is read again.
struct OpenKey {
    size_t hive = 0;
    // Key names from the hive's root down; empty for the root itself.
    KeyPath path;
    // The rights asked for when the key was opened; ResolveKey compares later calls with them.
    REGSAM access = 0;
};

struct RegistryState {
    // Not recursive: an exported call that holds it must not call another one that locks.
    std::mutex mutex;
    std::unordered_map<uintptr_t, OpenKey> handles;
    uintptr_t nextHandle = kFirstHandle;
    // Filled on first use of a hive, and replaced by HiveFile when the folder changes.
    std::array<std::unique_ptr<RegistryFile>, kHiveCount> files;
};

RegistryState& State() {
    // Never destroyed: a library's unload code may still read a setting after the process's
    // static objects are gone.
    static win32::NeverDestroyed<RegistryState> state;
    return state.Get();
}

// Picks the first usable source: kFolderVariable as it stands, then XDG_CONFIG_HOME, then the home
// folder. With HOME set to "/home/u", the last gives "/home/u/.config" followed by
// kConfigSubfolder.
std::string RegistryFolder() {
    if (const char* folder = std::getenv(kFolderVariable); folder != nullptr && *folder != '\0') {
        return folder;
    }
    // A relative XDG_CONFIG_HOME is to be ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
        return std::string(config) + kConfigSubfolder;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        // Without HOME the user database is asked, and "/tmp" stands in when it has no entry for
        // the user.
        const passwd* user = ::getpwuid(::getuid());
        home = user != nullptr ? user->pw_dir : "/tmp";
    }
    return std::string(home) + "/.config" + kConfigSubfolder;
}

// The file of a hive in the folder the environment names now; each test may name its own.
RegistryFile& HiveFile(RegistryState& state, size_t hive) {
    const std::string path = RegistryFolder() + "/" + kHiveNames[hive] + kHiveSuffix;
    auto& file = state.files[hive];
    // A changed path replaces the RegistryFile, so a reference returned earlier for this hive must
    // not be kept across calls.
    if (!file || file->path() != path) {
        file = std::make_unique<RegistryFile>(path, kHiveNames[hive]);
    }
    return *file;
}

// The open key behind a handle, checked for the access that the call needs.
LONG ResolveKey(RegistryState& state, HKEY hKey, REGSAM needed, OpenKey& key) {
    if (const size_t hive = PredefinedHive(hKey); hive != kHiveCount) {
        // Predefined keys need no entry in the table: they have an empty path and full access.
        key = OpenKey{hive, {}, KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    }
    auto it = state.handles.find(reinterpret_cast<uintptr_t>(hKey));
    if (it == state.handles.end()) {
        return ERROR_INVALID_HANDLE;
    }
    // All the needed bits must be held, not just one of them. A need of 0 passes for any open
    // handle.
    if ((it->second.access & needed) != needed) {
        return ERROR_ACCESS_DENIED;
    }
    key = it->second;
    return ERROR_SUCCESS;
}

// The names of a "a\b\c" subkey path below a key of the given depth; one trailing
// backslash is allowed.
LONG ParseSubKey(LPCSTR subKey, size_t baseDepth, KeyPath& path) {
    // A null or empty subkey leaves the path empty, which means the key itself. "a\b\" gives the
    // names a and b, while "\a", "a\\b" and a lone "\" are bad paths. After a failure the path may
    // hold the names parsed so far, so callers must not use it.
    path.clear();
    if (subKey == nullptr) {
        return ERROR_SUCCESS;
    }
    std::string_view rest(subKey);
    if (!rest.empty() && rest.front() == '\\') {
        return ERROR_BAD_PATHNAME;
    }
    if (!rest.empty() && rest.back() == '\\') {
        rest.remove_suffix(1);
    }
    while (!rest.empty()) {
        const size_t end = rest.find('\\');
        const std::string_view name = rest.substr(0, end);
        if (name.empty()) {
            return ERROR_BAD_PATHNAME;
        }
        // Equality is enough for the depth check, as names are added one at a time and the base
        // key went through the same check when it was opened.
        if (name.size() > pd::registry::kMaxKeyNameLength || baseDepth + path.size() == pd::registry::kMaxKeyDepth) {
            return ERROR_INVALID_PARAMETER;
        }
        path.emplace_back(name);
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
        // Reached when a backslash is left after one was already taken off the end, as in "a\\".
        if (rest.empty()) {
            return ERROR_BAD_PATHNAME;
        }
    }
    return ERROR_SUCCESS;
}

// The open key behind a handle and the path of a subkey below it.
LONG ResolveSubKey(RegistryState& state, HKEY hKey, LPCSTR subKey, OpenKey& key, KeyPath& subPath) {
    // Asks for no rights, so any open handle can serve as the base. RegCreateKeyExA checks the
    // right to create later, when it turns out to be needed.
    const LONG result = ResolveKey(state, hKey, 0, key);
    return result == ERROR_SUCCESS ? ParseSubKey(subKey, key.path.size(), subPath) : result;
}

// The key an open key stands for, as the hive file holds it now.
LONG ReadKey(RegistryState& state, const OpenKey& key, const RegistryKey*& found) {
    // When the hive can't be read, found is left as it was, so callers must look at the result
    // before using it.
    const RegistryKey* root = HiveFile(state, key.hive).Read();
    if (root == nullptr) {
        return ERROR_REGISTRY_IO_FAILED;
    }
    found = FindKey(*root, key.path);
    return found != nullptr ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// The key behind a handle, as the hive file holds it now.
LONG ReadOpenKey(RegistryState& state, HKEY hKey, REGSAM needed, const RegistryKey*& found) {
    // A local copy is enough here: the key found belongs to the hive's tree, not to the OpenKey.
    OpenKey key;
    const LONG result = ResolveKey(state, hKey, needed, key);
    return result == ERROR_SUCCESS ? ReadKey(state, key, found) : result;
}

// Changes the key behind a handle in its hive file; see RegistryFile::Update.
LONG UpdateOpenKey(RegistryState& state, HKEY hKey, REGSAM needed,
                   const std::function<LONG(RegistryKey& key, bool& changed)>& change) {
    OpenKey key;
    const LONG result = ResolveKey(state, hKey, needed, key);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    // The key is looked up inside the update, in the tree that is being changed, and not taken
    // from an earlier read. If it is gone, the change isn't run.
    return HiveFile(state, key.hive).Update([&](RegistryKey& root, bool& changed) -> LONG {
        RegistryKey* found = FindKey(root, key.path);
        return found != nullptr ? change(*found, changed) : ERROR_KEY_DELETED;
    });
}

// Opening the same key twice gives two handles, which are closed separately. The path and access
// must be final by now, as nothing changes an entry after it is added.
HKEY AddHandle(RegistryState& state, OpenKey key) {
    const uintptr_t handle = state.nextHandle;
    state.nextHandle += kHandleStep;
    state.handles.emplace(handle, std::move(key));
    return reinterpret_cast<HKEY>(handle);
}

// Copies stored data the way the query calls do: a null buffer asks for the size only.
LONG CopyData(const std::vector<BYTE>& data, LPBYTE lpData, LPDWORD lpcbData) {
    // The callers refuse a buffer without a size, so no data is wanted here.
    if (lpcbData == nullptr) {
        return ERROR_SUCCESS;
    }
    const auto size = static_cast<DWORD>(data.size());
    if (lpData != nullptr) {
        // Nothing is copied in part: 10 stored bytes with room for 4 give ERROR_MORE_DATA and the
        // size 10.
        if (*lpcbData < size) {
            *lpcbData = size;
            return ERROR_MORE_DATA;
        }
        // The data pointer of an empty vector may be null, which memcpy must not be given.
        if (size != 0) {
            std::memcpy(lpData, data.data(), size);
        }
    }
    *lpcbData = size;
    return ERROR_SUCCESS;
}

// Copies a name with its terminator; the count in and out is in characters, the
// terminator counted on the way in only.
LONG CopyName(const std::string& name, LPSTR buffer, LPDWORD cch) {
    // "abc" needs a count of 4 and comes back with 3. Unlike CopyData, a failure leaves the count
    // as it was and doesn't tell the size needed.
    if (name.size() + 1 > *cch) {
        return ERROR_MORE_DATA;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *cch = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// RegOpenKeyA and RegCreateKeyA without a subkey give back the handle they were
// passed, as documented.
bool GivesBackSameHandle(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    // A null result pointer is left to the Ex calls, which report it. The handle given back is not
    // a new one, so closing it closes the original.
    if (phkResult == nullptr || (lpSubKey != nullptr && *lpSubKey != '\0')) {
        return false;
    }
    *phkResult = hKey;
    return true;
}

// REG_MULTI_SZ is not counted, so its data is stored as given.
bool IsStringType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

}  // namespace

extern "C" LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD /*ulOptions*/, REGSAM samDesired,
                                     PHKEY phkResult) {
    if (phkResult == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *phkResult = nullptr;
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    OpenKey key;
    KeyPath subPath;
    const RegistryKey* base = nullptr;
    // The base key is read before the subkey is looked for, so a handle whose own key was deleted
    // gives ERROR_KEY_DELETED and a missing subkey ERROR_FILE_NOT_FOUND.
    LONG result = ResolveSubKey(state, hKey, lpSubKey, key, subPath);
    if (result == ERROR_SUCCESS) {
        result = ReadKey(state, key, base);
    }
    if (result != ERROR_SUCCESS) {
        return result;
    }
    if (FindKey(*base, subPath) == nullptr) {
        return ERROR_FILE_NOT_FOUND;
    }
    // This extends a copy; the entry of the handle passed in keeps its own path.
    key.path.insert(key.path.end(), subPath.begin(), subPath.end());
    // The new handle has the rights asked for, whatever rights the base handle has.
    key.access = samDesired;
    *phkResult = AddHandle(state, std::move(key));
    return ERROR_SUCCESS;
}

extern "C" LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR /*lpClass*/,
                                       DWORD dwOptions, REGSAM samDesired,
                                       LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/, PHKEY phkResult,
                                       LPDWORD lpdwDisposition) {
    // A null subkey is refused, but an empty one passes and opens the key itself.
    if (phkResult == nullptr || lpSubKey == nullptr || Reserved != 0 ||
        (dwOptions != REG_OPTION_NON_VOLATILE && dwOptions != REG_OPTION_VOLATILE)) {
        return ERROR_INVALID_PARAMETER;
    }
    *phkResult = nullptr;
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    OpenKey key;
    KeyPath subPath;
    LONG result = ResolveSubKey(state, hKey, lpSubKey, key, subPath);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    bool created = false;
    const RegistryKey* base = nullptr;
    // An existing key is opened without an update. The order of the two tests matters: base is set
    // only when ReadKey succeeds. If reading fails, the update is tried and its error is the one
    // returned.
    if (ReadKey(state, key, base) != ERROR_SUCCESS || FindKey(*base, subPath) == nullptr) {
        // Only creating needs the right to create; another process may create the key first.
        result = UpdateOpenKey(state, hKey, KEY_CREATE_SUB_KEY, [&](RegistryKey& at, bool& changed) -> LONG {
            RegistryKey* next = &at;
            for (const std::string& name : subPath) {
                // Must come before AddChild, after which the child exists. For "a\b" with a
                // present, the flag stays as it was at a and becomes true at b; once true, it
                // stays so for the levels below.
                changed = changed || next->FindChild(name) == nullptr;
                next = &next->AddChild(name);
            }
            // Taken from the update and not from the read before it, so a key that another process
            // made in between is reported as opened, not as created.
            created = changed;
            return ERROR_SUCCESS;
        });
        if (result != ERROR_SUCCESS) {
            return result;
        }
    }
    key.path.insert(key.path.end(), subPath.begin(), subPath.end());
    key.access = samDesired;
    *phkResult = AddHandle(state, std::move(key));
    if (lpdwDisposition != nullptr) {
        *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return ERROR_SUCCESS;
}

extern "C" LONG WINAPI RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    // Runs without the mutex, which RegOpenKeyExA takes itself.
    if (GivesBackSameHandle(hKey, lpSubKey, phkResult)) {
        return ERROR_SUCCESS;
    }
    return RegOpenKeyExA(hKey, lpSubKey, 0, KEY_ALL_ACCESS, phkResult);
}

extern "C" LONG WINAPI RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    // A null subkey has to be answered here, as RegCreateKeyExA refuses it.
    if (GivesBackSameHandle(hKey, lpSubKey, phkResult)) {
        return ERROR_SUCCESS;
    }
    return RegCreateKeyExA(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, phkResult,
                           nullptr);
}

extern "C" DWORD WINAPI PdOpenRegistryKeyCount() {
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    // Predefined keys have no entries and aren't counted, nor are handles that were given back
    // unchanged.
    return static_cast<DWORD>(state.handles.size());
}

extern "C" LONG WINAPI RegCloseKey(HKEY hKey) {
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    // Predefined keys can be closed any number of times and stay usable.
    if (PredefinedHive(hKey) != kHiveCount) {
        return ERROR_SUCCESS;
    }
    // Closing a handle a second time gives ERROR_INVALID_HANDLE. As values aren't reused, it can't
    // close a key opened later.
    return state.handles.erase(reinterpret_cast<uintptr_t>(hKey)) != 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

extern "C" LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                        LPBYTE lpData, LPDWORD lpcbData) {
    if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    const RegistryKey* found = nullptr;
    LONG result = ReadOpenKey(state, hKey, KEY_QUERY_VALUE, found);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    // A null name and an empty one both mean the key's unnamed value.
    const RegistryValue* value = found->FindValue(lpValueName != nullptr ? lpValueName : "");
    if (value == nullptr) {
        return ERROR_FILE_NOT_FOUND;
    }
    // Set before the data is copied, so the caller learns the type even when the buffer is too
    // small.
    if (lpType != nullptr) {
        *lpType = value->type;
    }
    return CopyData(value->data, lpData, lpcbData);
}

extern "C" LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                                      const BYTE* lpData, DWORD cbData) {
    const std::string_view name = lpValueName != nullptr ? lpValueName : "";
    // The size must stay below the limit, not just reach it, because a terminator may add one
    // byte: the stored data is then at most kMaxValueSize.
    if (Reserved != 0 || (lpData == nullptr && cbData != 0) || cbData >= pd::registry::kMaxValueSize ||
        name.size() > pd::registry::kMaxValueNameLength) {
        return ERROR_INVALID_PARAMETER;
    }
    std::vector<BYTE> data(lpData, lpData + cbData);
    // A string given without its terminator is stored with one, so that every reader
    // that sizes its buffer by the stored size gets a terminated string.
    if (IsStringType(dwType) && !data.empty() && data.back() != 0) {
        // "ab" passed as 2 bytes is stored as 3. Empty data stays empty.
        data.push_back(0);
    }
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    return UpdateOpenKey(state, hKey, KEY_SET_VALUE, [&](RegistryKey& key, bool& changed) -> LONG {
        // Moves the data out, so this callback can store it once only.
        changed = key.SetValue(name, dwType, std::move(data));
        return ERROR_SUCCESS;
    });
}

extern "C" LONG WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    const std::string_view name = lpValueName != nullptr ? lpValueName : "";
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    return UpdateOpenKey(state, hKey, KEY_SET_VALUE, [&](RegistryKey& key, bool& changed) -> LONG {
        changed = key.RemoveValue(name);
        // A missing value is an error and leaves the flag false, so the hive isn't marked as
        // changed.
        return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

extern "C" LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    if (lpSubKey == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    OpenKey key;
    KeyPath subPath;
    const LONG result = ResolveSubKey(state, hKey, lpSubKey, key, subPath);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    // The handle's path and the subkey are joined, then split into parent and name: a handle on
    // "a" with the subkey "b\c" gives the parent "a\b" and the name c. An empty subkey therefore
    // deletes the handle's own key.
    KeyPath path = key.path;
    path.insert(path.end(), subPath.begin(), subPath.end());
    if (path.empty()) {
        return ERROR_ACCESS_DENIED;  // a hive's root
    }
    const std::string name = path.back();
    path.pop_back();
    return HiveFile(state, key.hive).Update([&](RegistryKey& root, bool& changed) -> LONG {
        // Checked apart from the parent, so that a handle to a deleted key isn't reported as a
        // missing subkey.
        if (FindKey(root, key.path) == nullptr) {
            return ERROR_KEY_DELETED;
        }
        RegistryKey* parent = FindKey(root, path);
        const RegistryKey* victim = parent != nullptr ? parent->FindChild(name) : nullptr;
        if (victim == nullptr) {
            return ERROR_FILE_NOT_FOUND;
        }
        // As on Windows NT: a key with subkeys is not deleted.
        if (victim->ChildCount() != 0) {
            return ERROR_ACCESS_DENIED;
        }
        // Handles open on the key stay in the table; their next read or update gives
        // ERROR_KEY_DELETED unless the key has been made again.
        changed = parent->RemoveChild(name);
        return ERROR_SUCCESS;
    });
}

extern "C" LONG WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                                     LPSTR lpClass, LPDWORD lpcchClass, LPFILETIME lpftLastWriteTime) {
    if (lpName == nullptr || lpcchName == nullptr || lpReserved != nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    const RegistryKey* found = nullptr;
    LONG result = ReadOpenKey(state, hKey, KEY_ENUMERATE_SUB_KEYS, found);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    // The tree is looked up anew for each index, so adding or deleting keys during an enumeration
    // can shift those that follow.
    if (dwIndex >= found->ChildCount()) {
        return ERROR_NO_MORE_ITEMS;
    }
    // A name buffer that is too small ends the call before the class and the time are written.
    result = CopyName(found->ChildAt(dwIndex).name(), lpName, lpcchName);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    // Keys have no class and no recorded write time here.
    if (lpcchClass != nullptr) {
        // Even an empty class needs one place for its terminator.
        if (lpClass != nullptr && *lpcchClass != 0) {
            *lpClass = '\0';
        }
        *lpcchClass = 0;
    }
    if (lpftLastWriteTime != nullptr) {
        *lpftLastWriteTime = FILETIME{};
    }
    return ERROR_SUCCESS;
}

extern "C" LONG WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                                     LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (lpValueName == nullptr || lpcchValueName == nullptr || lpReserved != nullptr ||
        (lpData != nullptr && lpcbData == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    const RegistryKey* found = nullptr;
    LONG result = ReadOpenKey(state, hKey, KEY_QUERY_VALUE, found);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    if (dwIndex >= found->values().size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    const RegistryValue& value = found->values()[dwIndex];
    // The name is copied before the data. If the data then doesn't fit, the name and its count are
    // already written, so the caller must set the count to the buffer's size again before another
    // try.
    result = CopyName(value.name, lpValueName, lpcchValueName);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    if (lpType != nullptr) {
        *lpType = value.type;
    }
    // ERROR_MORE_DATA from here comes with the size needed; from the name above it comes without
    // one.
    return CopyData(value.data, lpData, lpcbData);
}
