// The address history.
#include "address_history.h"

#include <cstring>
#include <vector>

#include "address_dlg.h"

namespace {

// Stores confirmed addresses as registry string values named "1" to "10", with 1 the newest, under
// one key per content type. Adding an address reads the whole list into memory, searches it there
// and then rewrites the places that change, while filling a combo box only reads. Nothing is
// cached between calls, so the registry is the only state, and both paths get their entries
// through the same length-limited read.
constexpr DWORD kHistoryValueSize = 260;
// A value this long is no address of ours; it is read as empty.
constexpr DWORD kHistoryLongestValue = 64 * 1024;
const char* const kHistoryKeys[] = {"Software\\Orvane\\KVF\\AF", "Software\\Orvane\\KVF\\VF",
                                    "Software\\Orvane\\KVF\\FM", "Software\\Orvane\\KVF\\WR",
                                    "Software\\Orvane\\KVF\\WP"};

std::string HistoryValueName(int index) {
    return std::to_string(index);
}

}  // namespace

// Types count from 1: type 1 takes the first key, kKVFWebPageContentType (5) the last, and 0 or 6
// gives null.
const char* KVFHistoryKey(int contentType) {
    if (contentType < 1 || contentType > static_cast<int>(std::size(kHistoryKeys))) {
        return nullptr;
    }
    return kHistoryKeys[contentType - 1];
}

std::string ReadHistoryEntry(HKEY key, int index) {
    const std::string name = HistoryValueName(index);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ ||
        size == 0 || size > kHistoryLongestValue) {
        return {};
    }
    std::vector<char> text(size + 1, '\0');
    // A value that grew since its size was queried no longer fits, so this call fails and the
    // entry reads as empty.
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
        ERROR_SUCCESS) {
        return {};
    }
    // Cut and ended inside the 260 bytes an entry may hold.
    text[std::min<size_t>(size, kHistoryValueSize - 1)] = '\0';
    // A 300-byte value is cut at index 259, leaving 259 characters; a 5-byte one gets its
    // terminator at index 5.
    return text.data();
}

bool WriteHistoryEntry(int contentType, int index, const char* text) {
    const char* path = KVFHistoryKey(contentType);
    HKEY key = nullptr;
    if (!path || RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
                     ERROR_SUCCESS) {
        return false;
    }
    const std::string name = HistoryValueName(index);
    // A null text deletes the value; deleting one that is already missing makes the function
    // return false.
    const LONG result = text ? RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                              static_cast<DWORD>(std::strlen(text) + 1))
                             : RegDeleteValueA(key, name.c_str());
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

int AddToAddressHistory(int contentType, const char* text) {
    const std::string address = TrimmedText(text ? text : "");
    const char* path = KVFHistoryKey(contentType);
    if (address.empty() || !path) {
        return 0;
    }
    std::vector<std::string> entries(kKVFHistoryEntries + 1);
    std::vector<bool> present(kKVFHistoryEntries + 1, false);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        for (int i = 1; i <= kKVFHistoryEntries; ++i) {
            DWORD size = 0;
            // Presence is kept apart from the text, because a missing value and an empty one both
            // read as "".
            present[i] = RegQueryValueExA(key, HistoryValueName(i).c_str(), nullptr, nullptr, nullptr, &size) ==
                         ERROR_SUCCESS;
            entries[i] = ReadHistoryEntry(key, i);
        }
        RegCloseKey(key);
    }
    int found = 0;
    for (int i = 1; i <= kKVFHistoryEntries && !found; ++i) {
        if (present[i] && entries[i] == address) {
            found = i;
        }
    }
    if (found == 1) {
        return 1;
    }
    // Entries above the found one (or all but the last) move one place down the list.
    for (int j = (found ? found : kKVFHistoryEntries) - 1; j >= 1; --j) {
        // With A, B, C stored and C added, found is 3: B goes to 3, A to 2, then C to 1. A gap
        // moves down as a deletion.
        WriteHistoryEntry(contentType, j + 1, present[j] ? entries[j].c_str() : nullptr);
    }
    WriteHistoryEntry(contentType, 1, address.c_str());
    return 1;
}

void FillAddressCombo(int contentType, HWND combo) {
    // Emptied before the key is checked, so an unknown type or a missing key leaves an empty list.
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    const char* path = KVFHistoryKey(contentType);
    HKEY key = nullptr;
    if (!path || RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return;
    }
    HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    for (int i = 1; i <= kKVFHistoryEntries; ++i) {
        const std::string entry = TrimmedText(ReadHistoryEntry(key, i));
        if (!entry.empty()) {
            SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
        }
    }
    SetCursor(previous);
    RegCloseKey(key);
}
