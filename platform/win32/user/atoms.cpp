// Global atoms: one table for the process, texts compared without case.
#include <windows.h>

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

// String atoms take the values from 0xC000 up; longer texts are refused as on Windows.
constexpr ATOM kFirstAtom = 0xC000;
constexpr size_t kMaxAtomText = 255;

// The text keeps the spelling of the first add; later adds that differ only in case raise
// references and leave it as it is.
struct AtomEntry {
    std::string text;
    unsigned references = 0;
};

struct AtomTable {
    std::mutex lock;
    std::map<ATOM, AtomEntry> atoms;
};

// Built on the first call, so other static objects may use atoms while they are being constructed.
AtomTable& Atoms() {
    static AtomTable table;
    return table;
}

}  // namespace

extern "C" ATOM WINAPI GlobalAddAtomA(LPCSTR lpString) {
    if (!lpString || !*lpString || std::strlen(lpString) > kMaxAtomText) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    AtomTable& table = Atoms();
    std::lock_guard guard(table.lock);
    // The map is ordered by atom, not by text, so a lookup by text has to walk every entry.
    for (auto& [atom, entry] : table.atoms) {
        if (strcasecmp(entry.text.c_str(), lpString) == 0) {
            ++entry.references;
            return atom;
        }
    }
    // Takes the lowest free value, so deleted atoms are reused: with 0xC000 and 0xC002 in use, the
    // next text gets 0xC001.
    ATOM atom = kFirstAtom;
    while (table.atoms.count(atom)) {
        // Tested before the increment, because a 16-bit ATOM would wrap from 0xFFFF to 0.
        if (atom == 0xFFFF) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        ++atom;
    }
    table.atoms[atom] = AtomEntry{lpString, 1};
    return atom;
}

extern "C" UINT WINAPI GlobalGetAtomNameA(ATOM nAtom, LPSTR lpBuffer, int nSize) {
    if (!lpBuffer || nSize <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    AtomTable& table = Atoms();
    std::lock_guard guard(table.lock);
    auto found = table.atoms.find(nAtom);
    if (found == table.atoms.end()) {
        lpBuffer[0] = '\0';
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // nSize counts the terminator: "Notepad" with nSize 4 is cut to "Not", and 3 is returned.
    const size_t length = std::min(found->second.text.size(), static_cast<size_t>(nSize - 1));
    std::memcpy(lpBuffer, found->second.text.data(), length);
    lpBuffer[length] = '\0';
    return static_cast<UINT>(length);
}

// Returns 0 also while other references keep the atom alive; an unknown atom is handed back
// unchanged as the sign of failure.
extern "C" ATOM WINAPI GlobalDeleteAtom(ATOM nAtom) {
    AtomTable& table = Atoms();
    std::lock_guard guard(table.lock);
    auto found = table.atoms.find(nAtom);
    if (found == table.atoms.end()) {
        return nAtom;
    }
    if (--found->second.references == 0) {
        table.atoms.erase(found);
    }
    return 0;
}
