// Stand-in for the peer crypto library: AES-256-GCM under a key derived from the given
// one by SHA-256. A sealed block is the 12-byte nonce, the ciphertext and the 16-byte tag;
// a changed byte or another key opens to nothing.
#include "peer_crypt.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstring>
#include <memory>

namespace {

constexpr DWORD kNonceSize = 12;
constexpr DWORD kTagSize = 16;
// Larger inputs are refused: voice packets are small.
constexpr DWORD kMaxInput = 64 * 1024;

// Lets unique_ptr release the cipher context on each return path.
struct CipherFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// Writes length + 28 bytes to `out`, which the caller must have allocated. For 100 bytes of data
// the nonce fills 0 to 11, the ciphertext 12 to 111 and the tag 112 to 127.
bool Seal(const BYTE* data, DWORD length, const BYTE* key, BYTE* out) {
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
    // The same key gives the same derived key on each call, and GCM breaks down if a nonce repeats
    // under one key, so a new random one is drawn.
    if (!ctx || RAND_bytes(out, kNonceSize) != 1)
        return false;
    int written = 0;
    int last = 0;
    // The order matters: the tag exists only after the final step. GCM keeps the data's length,
    // which puts the tag right behind the ciphertext.
    return EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, out) == 1 &&
           (length == 0 ||
            EVP_EncryptUpdate(ctx.get(), out + kNonceSize, &written, data, static_cast<int>(length)) == 1) &&
           EVP_EncryptFinal_ex(ctx.get(), out + kNonceSize + written, &last) == 1 &&
           EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out + kNonceSize + length) == 1;
}

// Needs a length of at least 28, or the subtraction wraps; the caller checks this.
bool Open(const BYTE* data, DWORD length, const BYTE* key, BYTE* out) {
    const DWORD plain = length - kNonceSize - kTagSize;
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return false;
    BYTE tag[kTagSize];
    // OpenSSL takes the tag through a non-const pointer, hence the copy.
    std::memcpy(tag, data + kNonceSize + plain, kTagSize);
    int written = 0;
    int last = 0;
    // The tag must be set before the final step, which verifies it. Until then `out` holds
    // unverified plaintext, so a false return means its contents must be dropped.
    return EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, data) == 1 &&
           (plain == 0 ||
            EVP_DecryptUpdate(ctx.get(), out, &written, data + kNonceSize, static_cast<int>(plain)) == 1) &&
           EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1 &&
           EVP_DecryptFinal_ex(ctx.get(), out + written, &last) == 1;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int CryptoDataEx(const BYTE* data, DWORD length, const BYTE* key,
                                                                   DWORD keyLength, int mode, BYTE** out,
                                                                   DWORD* outLength, int, int) {
    if (!out || !outLength)
        return 1;
    *out = nullptr;
    *outLength = 0;
    // Null data is accepted with length 0. The size limit also keeps the later casts to int and
    // the added 28 bytes from overflowing.
    if ((!data && length) || !key || keyLength == 0 || length > kMaxInput)
        return 1;
    BYTE derived[SHA256_DIGEST_LENGTH];
    SHA256(key, keyLength, derived);
    if (mode == 1) {
        auto sealed = std::make_unique<BYTE[]>(length + kNonceSize + kTagSize);
        if (!Seal(data, length, derived, sealed.get()))
            return 1;
        *outLength = length + kNonceSize + kTagSize;
        *out = sealed.release();
        return 0;
    }
    // A block of exactly 28 bytes is valid and opens to an empty result.
    if (mode != 0 || length < kNonceSize + kTagSize)
        return 1;
    const DWORD plain = length - kNonceSize - kTagSize;
    // The array starts zeroed, so one zero byte follows the plaintext; the reported length leaves
    // it out.
    auto opened = std::make_unique<BYTE[]>(plain + 1);
    if (!Open(data, length, derived, opened.get()))
        return 1;
    *outLength = plain;
    *out = opened.release();
    return 0;
}

// Blocks come from array allocations in this library, so they must return here rather than to the
// caller's own heap. Null is harmless.
extern "C" __attribute__((visibility("default"))) void Free(BYTE* block) { delete[] block; }
