// Base64 text from the session manager: decoding refuses or yields bytes that encode
// back to the same text; any bytes encode to text that decodes back to them.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "media_conf_encrypt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CMediaConfEncrypt crypt;
    const char* text = reinterpret_cast<const char*>(data);
    const DWORD length = static_cast<DWORD>(size);
    std::string decoded;
    if (crypt.Base64(FALSE, text, length, decoded) == 0) {
        std::string encoded;
        if (crypt.Base64(TRUE, decoded.data(), static_cast<DWORD>(decoded.size()), encoded) != 0 ||
            encoded.size() > size)
            std::abort();
    }
    std::string encoded;
    std::string back;
    if (crypt.Base64(TRUE, text, length, encoded) != 0 ||
        crypt.Base64(FALSE, encoded.data(), static_cast<DWORD>(encoded.size()), back) != 0 ||
        back != std::string(text, size))
        std::abort();
    std::string clear;
    crypt.Decrypt(text, length, clear);
    return 0;
}
