// Component lists come from a download location: any bytes must be refused or read
// without fault, and a list read must keep to its bounds.
#include "component_list.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// A real key, so that inputs reach the verification.
constexpr char kFuzzListKey[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MCowBQYDK2VwAyEAvbreXMlFbf2LCrTtjHskp/jf6DFhaKTu1wOOOU09pwI=\n"
    "-----END PUBLIC KEY-----\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    kvfcomp::ComponentList list;
    if (kvfcomp::ParseComponentList(input, &list, nullptr)) {
        if (list.signedLength > input.size() || list.files.empty() || list.files.size() > kvfcomp::kMaxFiles) {
            std::abort();
        }
        for (const kvfcomp::ComponentFile& file : list.files) {
            if (!kvfcomp::IsPlainFileName(file.name) || file.size > kvfcomp::kMaxFileBytes) {
                std::abort();
            }
        }
        kvfcomp::VerifyComponentList(input, list, kFuzzListKey);
    }
    return 0;
}
