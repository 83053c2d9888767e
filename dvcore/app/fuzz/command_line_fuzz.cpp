// Registry texts of file associations: command lines parsed, verb commands built from them.
// The first byte chooses the value's type and whether the command starts with a program
// that exists; then the command, a zero byte and the file path.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "file_association.h"

namespace {

// A registry and a program of the target's own, made once.
const std::string& FuzzAssocProgram() {
    static const std::string program = [] {
        char folder[] = "/tmp/pd_assoc_fuzz_XXXXXX";
        if (!mkdtemp(folder)) {
            std::abort();
        }
        setenv("PD_REGISTRY_DIR", folder, 1);
        setenv("PD_ASSOC_FUZZ", folder, 1);
        const std::string path = std::string(folder) + "/app.exe";
        std::ofstream(path) << "x";
        return path;
    }();
    return program;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& program = FuzzAssocProgram();
    if (size == 0 || size > 4096) {
        return 0;
    }
    const uint8_t mode = data[0];
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = rest.find('\0');
    std::string command = rest.substr(0, split);
    // The path ends at its first zero byte, as the caller's text does.
    const std::string path = split == std::string::npos ? std::string() : rest.substr(split + 1).c_str();
    PDParseCommandProgram(command.c_str());
    if (mode & 1) {
        command = "\"" + program + "\" " + command;
    }
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, "FuzzFile\\shell\\open\\command", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        return 0;
    }
    const DWORD type = (mode & 2) ? REG_EXPAND_SZ : REG_SZ;
    RegSetValueExA(key, nullptr, 0, type, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>(command.size() + 1));
    RegCloseKey(key);
    std::string arguments;
    const std::string found = PDBuildVerbCommand("FuzzFile", path.c_str(), "open", arguments);
    // A program found is the existing one; the path, when put in, is in the arguments.
    if (!found.empty() && arguments.find(path) == std::string::npos) {
        std::abort();
    }
    return 0;
}
