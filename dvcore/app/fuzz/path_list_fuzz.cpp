// Host-supplied path lists.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> paths;
    PDParsePathList(data, size, paths);
    // A counted text, and the same bytes as the terminated text a host passes without a length.
    std::string text;
    if (size != 0) {
        PDTextOfLength(data, size, 260, text);
    }
    std::string terminated(reinterpret_cast<const char*>(data), size);
    PDTextOfLength(reinterpret_cast<const unsigned char*>(terminated.c_str()), 0, 260, text);
    // A captured page's file name, and whether it stays in a folder.
    if (PDCapturePath(data, size, 260, text)) {
        PDIsInsideFolder(text, "/tmp/");
    }
    return 0;
}
