// The host's known-file list and the first bytes of a document file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> paths;
    PDParseKnownFiles(data, size, 259, paths);
    // The file's length as stored in it, and as one byte more.
    size_t head = size < kPDDocumentHeadBytes ? size : kPDDocumentHeadBytes;
    PDCheckDocumentHead(data, head, static_cast<uint32_t>(size));
    PDCheckDocumentHead(data, head, static_cast<uint32_t>(size + 1));
    return 0;
}
