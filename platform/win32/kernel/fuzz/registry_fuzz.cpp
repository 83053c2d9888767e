// Hive files are outside bytes: parsing any text must not fail, and the text written
// for what was parsed must read back to the same hive.
#include "registry_text.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string once = pd::registry::FormatRegistryText(pd::registry::ParseRegistryText(input), "fuzz");
    const std::string twice = pd::registry::FormatRegistryText(pd::registry::ParseRegistryText(once), "fuzz");
    if (once != twice) {
        std::abort();
    }
    return 0;
}
