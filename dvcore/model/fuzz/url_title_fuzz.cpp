// Turns hostile text into a document title and splits it as a URL; nothing may read or
// write past the text or the part buffers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "string_helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly as long as the input, so the sanitizer sees any read past its end.
    char* text = static_cast<char*>(std::malloc(size + 1));
    std::memcpy(text, data, size);
    text[size] = '\0';

    char title[kPDUrlPartSize] = "";
    PDMakeTitleFromUrl(text, title);
    if (std::strlen(title) >= kPDUrlPartSize) {
        std::abort();
    }
    char scheme[kPDUrlPartSize], host[kPDUrlPartSize], port[kPDUrlPartSize];
    char folder[kPDUrlPartSize], file[kPDUrlPartSize], query[kPDUrlPartSize];
    PDParseUrl(text, scheme, host, port, folder, file, query);
    PDIsDottedIPv4(text);
    PDFindDomainSuffix(text);
    pd_strrstr_n(text, ".", static_cast<int>(size % 7) - 1);

    std::string copy(text);
    PDTruncateWithEllipsis(copy.data(), static_cast<int>(size % 40));
    std::free(text);
    return 0;
}
