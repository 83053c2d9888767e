// The retrievers' address parser on any text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "http_retriever.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    PDUrlParts parts;
    // The path may be one character longer than the whole input: for 10 bytes, 11 passes and 12
    // traps.
    if (PDParseUrl(url.c_str(), &parts) && parts.path.size() > url.size() + 1) {
        __builtin_trap();
    }
    return 0;
}
