// File association lookup through the registry, and the help page.
#include "file_association.h"

#include <win32/common_dialogs.h>

#include "save_dialogs.h"

#include <cctype>
#include <cstring>
#include <sys/stat.h>

namespace {

// Bounds each text that AssocReadText can return. With MAX_PATH at 260 that is 259 characters and
// the closing zero byte; a longer value reads as empty.
constexpr DWORD kAssocTextSize = MAX_PATH;
// The work buffer expansions go through.
constexpr DWORD kAssocExpandSize = MAX_PATH;
constexpr LONG kAssocFailed = 1;

constexpr char kAssocUserChoicePrefix[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.";
constexpr char kAssocUserChoiceSuffix[] = "\\UserChoice";
constexpr char kAssocHelpDocument[] = "test.kvf";
constexpr char kAssocHelpFile[] = "kvfsvhlp.htm";
constexpr char kAssocSettingsKey[] = "Software\\Orvane\\PD";
constexpr char kAssocHelpSetting[] = "Help Address";
constexpr char kAssocMakerSite[] = "https://www.orvane.com/";

// Every failure turns into an empty string, so callers treat a missing key, a refused type and an
// oversized value alike and move to their next source. A null valueName reads the key's default
// value.
std::string AssocReadText(HKEY root, const std::string& subkey, const char* valueName) {
    char buffer[kAssocTextSize];
    DWORD size = sizeof buffer;
    if (PDReadRegistryString(root, subkey.c_str(), valueName, kPDRegistryExpand, nullptr, buffer, &size) != 0) {
        return std::string();
    }
    return buffer;
}

bool AssocIsSpace(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

LONG PDReadRegistryString(HKEY root, const char* subkey, const char* valueName, DWORD flags, DWORD* type,
                          char* buffer, DWORD* size) {
    if (!buffer || !size || *size == 0) {
        return kAssocFailed;
    }
    HKEY key = nullptr;
    LONG result = RegOpenKeyExA(root, subkey, 0, KEY_READ, &key);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    // The query overwrites *size with the value's byte count, so the buffer's real size is kept
    // here for the later clears and bounds checks.
    const DWORD capacity = *size;
    // Registry text may be stored without its closing zero byte; the cleared buffer supplies one
    // whenever the value is shorter than the buffer.
    std::memset(buffer, 0, capacity);
    DWORD valueType = REG_NONE;
    result = RegQueryValueExA(key, valueName, nullptr, &valueType, reinterpret_cast<BYTE*>(buffer), size);
    RegCloseKey(key);
    if (type) {
        *type = valueType;
    }
    if (result != ERROR_SUCCESS) {
        std::memset(buffer, 0, capacity);
        return result;
    }
    // A stored text without room left for its end is refused rather than handed back open.
    if ((valueType == REG_SZ || valueType == REG_EXPAND_SZ) && buffer[capacity - 1] != '\0') {
        std::memset(buffer, 0, capacity);
        return ERROR_MORE_DATA;
    }
    // Without the flag any type comes back raw, including REG_EXPAND_SZ with its %NAME% parts
    // untouched. Plain REG_SZ is never expanded, even with the flag.
    if (!(flags & kPDRegistryExpand) || valueType == REG_SZ) {
        return result;
    }
    if (valueType != REG_EXPAND_SZ) {
        return kAssocFailed;
    }
    // Expansion needs a destination separate from its source, so the result is built here and
    // copied back afterwards.
    char expanded[kAssocExpandSize] = {};
    // The returned count includes the closing zero byte, so copying that many bytes below also
    // terminates the caller's text.
    const DWORD needed = ExpandEnvironmentStringsA(buffer, expanded, sizeof expanded);
    std::memset(buffer, 0, capacity);
    // The expansion must fit both the work buffer and the caller's.
    if (needed == 0 || needed > sizeof expanded || needed > capacity) {
        return kAssocFailed;
    }
    std::memcpy(buffer, expanded, needed);
    *size = needed;
    return ERROR_SUCCESS;
}

// The extension comes without its dot, because the key prefix already ends in one: "kvf" reads
// "...\FileExts\.kvf\UserChoice".
std::string PDGetUserChoiceProgId(const char* extension) {
    if (!extension) {
        return std::string();
    }
    return AssocReadText(HKEY_CURRENT_USER,
                         std::string(kAssocUserChoicePrefix) + extension + kAssocUserChoiceSuffix, "ProgID");
}

std::string PDGetExtensionClass(const char* extension) {
    if (!extension) {
        return std::string();
    }
    return AssocReadText(HKEY_CLASSES_ROOT, std::string(".") + extension, nullptr);
}

// The command is the default value of "class\shell\verb\command". An empty class is turned away
// first, since the path would otherwise begin with a backslash.
std::string PDGetVerbCommand(const char* className, const char* verb) {
    if (!className || !*className || !verb) {
        return std::string();
    }
    return AssocReadText(HKEY_CLASSES_ROOT, std::string(className) + "\\shell\\" + verb + "\\command", nullptr);
}

std::string PDGetLowerExtension(const char* path) {
    if (!path) {
        return std::string();
    }
    // Only the last dot counts, so "a.b.KVF" gives "kvf". Text without a dot is taken whole, which
    // lets a bare "KVF" pass as an extension.
    const char* dot = std::strrchr(path, '.');
    std::string extension = dot ? dot + 1 : path;
    for (char& c : extension) {
        // The cast to unsigned char matters: tolower is undefined for the negative values that
        // non-ASCII characters can have in a signed char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

bool PDIsExecutableFile(const char* path) {
    struct stat status;
    return path && PDGetLowerExtension(path) == "exe" && stat(path, &status) == 0 && !S_ISDIR(status.st_mode);
}

// Reads up to the first space or tab that is neither quoted nor escaped, dropping the quotes. For
// "C:\A B\v.exe" "%1", quotes included, the inner space is kept, the program is C:\A B\v.exe and
// *end is 14, the index of the separating space. A null command line gives an empty program and 0.
std::string PDParseCommandProgram(const char* commandLine, size_t* end) {
    std::string program;
    bool escape = false;
    bool quoted = false;
    size_t at = 0;
    for (; commandLine && commandLine[at]; ++at) {
        const char c = commandLine[at];
        if (AssocIsSpace(c)) {
            // A backslash outside quotes is held back until the next character decides its fate.
            // Before a space or tab it is dropped and the blank joins the program.
            if (escape) {
                program += c;
                escape = false;
            } else if (quoted) {
                program += c;
            } else {
                break;
            }
        } else if (c == '"' && !escape) {
            // Quotes may open or close in the middle of the token; they only switch whether blanks
            // end it.
            quoted = !quoted;
        } else if (c == '\\' && quoted) {
            // Inside quotes a backslash is an ordinary path character and escapes nothing, so a
            // path ending in a backslash still closes at its quote.
            program += c;
        } else if (c == '\\' && !escape) {
            escape = true;
        } else {
            if (escape) {
                program += '\\';
                escape = false;
            }
            program += c;
        }
    }
    if (end) {
        *end = at;
    }
    return program;
}

std::string PDBuildVerbCommand(const char* className, const char* path, const char* verb, std::string& arguments) {
    const std::string command = PDGetVerbCommand(className, verb);
    size_t end = 0;
    std::string program = PDParseCommandProgram(command.c_str(), &end);
    // Checked before arguments is touched, so a missing command or program leaves the caller's
    // text as it was.
    if (!PDIsExecutableFile(program.c_str())) {
        return std::string();
    }
    while (end < command.size() && command[end] == ' ') {
        ++end;
    }
    // The caller's earlier text stays in front, and the search below covers it too: a "%1" already
    // there is also replaced.
    arguments += command.substr(end);
    const std::string file = path ? path : "";
    bool replaced = false;
    // Past each inserted path, so a path holding "%1" itself is not replaced again.
    for (size_t at = arguments.find("%1"); at != std::string::npos; at = arguments.find("%1", at + file.size())) {
        arguments.replace(at, 2, file);
        replaced = true;
    }
    // A command without a placeholder still has to receive the file, so the path goes last in
    // quotes: /n becomes /n "C:\a.kvf".
    if (!replaced) {
        arguments += " \"" + file + "\"";
    }
    return program;
}

std::string PDFindAssociatedProgram(const char* path, const char* verb, std::string& arguments) {
    const std::string extension = PDGetLowerExtension(path);
    // The current user's own choice wins over the class registered for the extension, which is
    // read only when no choice is found.
    std::string className = PDGetUserChoiceProgId(extension.c_str());
    if (className.empty()) {
        className = PDGetExtensionClass(extension.c_str());
    }
    if (className.empty()) {
        return std::string();
    }
    return PDBuildVerbCommand(className.c_str(), path, verb, arguments);
}

std::string PDGetHelpPage() {
    std::string arguments;
    // Only the name's extension matters to the lookup, so no such document has to exist. The
    // arguments are built but not used.
    std::string page = PDFindAssociatedProgram(kAssocHelpDocument, "open", arguments);
    if (!page.empty()) {
        // Windows' separator, or this system's.
        const size_t cut = page.find_last_of("\\/");
        if (cut == std::string::npos) {
            page.clear();
        } else {
            // The separator is kept by cut + 1: C:\V\v.exe leads to C:\V\kvfsvhlp.htm.
            page = page.substr(0, cut + 1) + kAssocHelpFile;
            struct stat status;
            // A page that is not on disk is emptied so that the setting, then the site, gets its
            // turn.
            if (stat(page.c_str(), &status) != 0) {
                page.clear();
            }
        }
    }
    if (page.empty()) {
        page = AssocReadText(HKEY_CURRENT_USER, kAssocSettingsKey, kAssocHelpSetting);
    }
    if (page.empty()) {
        page = kAssocMakerSite;
    }
    return page;
}

void PDShowHelpPage() {
    const std::string page = PDGetHelpPage();
    // The page may be a local file or a web address; the shell's "open" verb takes either.
    ShellExecuteA(nullptr, "open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

namespace {

// The save options dialog's help button opens the help page.
const bool g_assocHelpRegistered = (CDvSaveOptionsDlg::SetHelpAction(&PDShowHelpPage), true);

}  // namespace
