// A hive file from outside read through the registry's file layer, changed and written:
// a second reader of the written file sees the same hive as the writer.
#include "registry_file.h"
#include "registry_text.h"

#include <unistd.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string ScratchFolder() {
    // Memory-backed where the system has it: each write syncs the file.
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(folder) + "/pd_registry_fuzz_" + std::to_string(getpid());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = ScratchFolder() + ".hive";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    {
        pd::registry::RegistryFile hive(path, "fuzz");
        if (!hive.Read())
            std::abort();  // any bytes make some hive
        const LONG result = hive.Update([](pd::registry::RegistryKey& root, bool& changed) {
            changed = root.AddChild("Fuzz").SetValue("Seen", REG_DWORD, {1, 0, 0, 0}) || true;
            return ERROR_SUCCESS;
        });
        if (result == ERROR_SUCCESS) {
            const std::string written = pd::registry::FormatRegistryText(*hive.Read(), "fuzz");
            pd::registry::RegistryFile again(path, "fuzz");
            const pd::registry::RegistryKey* reread = again.Read();
            if (!reread || pd::registry::FormatRegistryText(*reread, "fuzz") != written)
                std::abort();
        }
    }
    unlink(path.c_str());
    unlink((path + ".lock").c_str());
    return 0;
}
