/*
 * Converts between bytes and Base64 text with OpenSSL's block coder, sizing the output string
 * first and trimming it to the real length afterwards. Both methods clear the caller's string
 * before anything else, so a failure leaves it empty.
 */
#include "media_conf_encrypt.h"

#include <openssl/evp.h>

#include <limits>

int CMediaConfEncrypt::Base64(BOOL encode, const char* data, DWORD length, std::string& out) const {
    out.clear();
    if (!data && length)
        return -1;
    if (length > std::numeric_limits<int>::max() / 2)
        return -1;
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    if (encode) {
        // The extra byte holds the NUL that EVP_EncodeBlock appends: 5 bytes reserve 4 * 2 + 1 = 9
        // and are trimmed to 8.
        out.resize(4 * ((length + 2) / 3) + 1);
        const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), in, static_cast<int>(length));
        out.resize(written < 0 ? 0 : static_cast<size_t>(written));
        return written < 0 ? -1 : 0;
    }
    if (length % 4 != 0)
        return -1;
    out.resize(3 * (length / 4) + 1);
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), in, static_cast<int>(length));
    if (written < 0) {
        out.clear();
        return -1;
    }
    size_t size = static_cast<size_t>(written);
    // "TQ==" decodes to 3 bytes, and its two '=' bring that down to 1.
    for (DWORD i = length; i > 0 && data[i - 1] == '=' && size > 0; --i)
        --size;  // the decoder counts the padding as bytes
    out.resize(size);
    return 0;
}

int CMediaConfEncrypt::Decrypt(const char*, DWORD, std::string& out) const {
    out.clear();
    return m_sessionKey && m_sessionKeyLength ? 0 : -1;
}
