// Reading and verifying the component list.
#include "component_list.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <strings.h>

#include <memory>
#include <set>

namespace kvfcomp {
namespace {

// Parses a text list naming a component's files with their sizes and SHA-256 digests, and checks
// its Ed25519 signature. ReadComponentList runs the full path: parse, verify over the same bytes,
// then compare the type, filling the caller's list only when all three pass. Parsing records where
// the signature line starts and verification covers exactly the bytes before it, so both steps
// need the same buffer. ParseComponentList alone proves nothing about who wrote the list.
int HexValueOf(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

template <size_t N>
bool ParseHexBytes(std::string_view text, std::array<uint8_t, N>* out) {
    // Two digits per byte, so 32 bytes need exactly 64 digits; "a7" gives 10 * 16 + 7 = 167. On a
    // bad digit the earlier bytes are already written, so callers must discard the output after a
    // failure.
    if (text.size() != N * 2) {
        return false;
    }
    for (size_t i = 0; i < N; ++i) {
        const int high = HexValueOf(text[2 * i]);
        const int low = HexValueOf(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        (*out)[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return true;
}

bool ParseSize(std::string_view text, uint64_t* out) {
    // Ten digits reach at most 9,999,999,999, which fits in 64 bits, so the sum can't overflow
    // before the limit is checked. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10) {
        return false;
    }
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > kMaxFileBytes) {
        return false;
    }
    *out = value;
    return true;
}

bool ListFail(std::string* why, const char* reason) {
    if (why) {
        *why = reason;
    }
    return false;
}

}  // namespace

// Accepts a name only if it is a single path component. Any ".." is refused, even inside a name
// such as "a..b", and the comma is refused because it separates the fields of a file entry.
bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength || name == "." || name == ".." ||
        name.find("..") != std::string_view::npos) {
        return false;
    }
    // Downloads in progress take ".part" names: a component file of such a name would be
    // removed with them once installed.
    constexpr std::string_view kPartSuffix = ".part";
    // The comparison ignores case, so "x.PART" is refused too.
    if (name.size() >= kPartSuffix.size() &&
        strncasecmp(name.data() + name.size() - kPartSuffix.size(), kPartSuffix.data(), kPartSuffix.size()) == 0) {
        return false;
    }
    for (char c : name) {
        // Where char is signed, bytes from 0x80 up would be negative and look like control
        // characters; as unsigned they pass, so UTF-8 names are allowed.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || c == '/' || c == '\\' || c == ':' || c == ',' || c == 0x7f) {
            return false;
        }
    }
    return true;
}

bool ParseComponentList(std::string_view bytes, ComponentList* out, std::string* why) {
    if (bytes.size() > kMaxListBytes) {
        return ListFail(why, "list too long");
    }
    ComponentList list;
    std::set<std::string, std::less<>> names;
    bool formatSeen = false;
    bool typeSeen = false;
    bool signatureSeen = false;
    size_t position = 0;
    while (position < bytes.size()) {
        // Text after the signature line would lie outside the signed bytes. The line's own newline
        // is fine, since position then equals the size and the loop ends.
        if (signatureSeen) {
            return ListFail(why, "text after the signature");
        }
        const size_t lineStart = position;
        size_t end = bytes.find('\n', position);
        // The last line may lack its newline. For "kvfcomp=1\ntype=x" the newline is at 9, so the
        // line is bytes 0 to 8 and the next starts at 10.
        const size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
        std::string_view line = bytes.substr(position, (end == std::string_view::npos ? bytes.size() : end) - position);
        position = next;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!formatSeen) {
            // Has to be the very first line; even a comment or blank line before it fails.
            if (line != "kvfcomp=1") {
                return ListFail(why, "not a component list");
            }
            formatSeen = true;
            continue;
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            return ListFail(why, "line without a key");
        }
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (key == "type") {
            if (typeSeen || value.empty() || value.size() > kMaxNameLength) {
                return ListFail(why, "bad type");
            }
            list.type = std::string(value);
            typeSeen = true;
        } else if (key == "file") {
            const size_t first = value.find(',');
            // A missing first comma is passed on as npos, so the single test below covers both
            // commas.
            const size_t second = first == std::string_view::npos ? first : value.find(',', first + 1);
            if (second == std::string_view::npos) {
                return ListFail(why, "file entry without size and digest");
            }
            ComponentFile file;
            const std::string_view name = value.substr(0, first);
            // In "a.bin,12,<digest>" the commas are at 5 and 8, so the size is the 2 characters
            // from 6. A third comma would fall into the digest text and fail there.
            if (!IsPlainFileName(name) || !ParseSize(value.substr(first + 1, second - first - 1), &file.size) ||
                !ParseHexBytes(value.substr(second + 1), &file.sha256)) {
                return ListFail(why, "bad file entry");
            }
            // The limit is tested first; the set then reports a repeated name by refusing the
            // insertion.
            if (list.files.size() >= kMaxFiles || !names.emplace(name).second) {
                return ListFail(why, "too many or repeated files");
            }
            file.name = std::string(name);
            list.files.push_back(std::move(file));
        } else if (key == "signature") {
            if (!ParseHexBytes(value, &list.signature)) {
                return ListFail(why, "bad signature text");
            }
            // The offset of the signature line itself, so the signed bytes include comments, blank
            // lines, carriage returns and the newline just before it.
            list.signedLength = lineStart;
            signatureSeen = true;
        } else {
            return ListFail(why, "unknown key");
        }
    }
    if (!formatSeen || !typeSeen || list.files.empty() || !signatureSeen) {
        return ListFail(why, "incomplete list");
    }
    *out = std::move(list);
    return true;
}

bool VerifyComponentList(std::string_view bytes, const ComponentList& list, std::string_view publicKeyPem) {
    // The first test keeps the read inside the buffer if the list came from other bytes; the size
    // limit also makes the cast to int below lossless.
    if (list.signedLength > bytes.size() || publicKeyPem.empty() || publicKeyPem.size() > 16384) {
        return false;
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())), &BIO_free);
    if (!bio) {
        return false;
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr),
                                                           &EVP_PKEY_free);
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 does its own hashing, so the digest argument must be null and the whole message goes
    // in one EVP_DigestVerify call.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    // The result is 1 for a match, but 0 or negative otherwise; a plain truth test would accept
    // the negative errors.
    return EVP_DigestVerify(context.get(), list.signature.data(), list.signature.size(),
                            reinterpret_cast<const unsigned char*>(bytes.data()), list.signedLength) == 1;
}

bool ReadComponentList(std::string_view bytes, std::string_view publicKeyPem, std::string_view type,
                       ComponentList* out, std::string* why) {
    ComponentList list;
    if (!ParseComponentList(bytes, &list, why)) {
        return false;
    }
    if (!VerifyComponentList(bytes, list, publicKeyPem)) {
        return ListFail(why, "signature does not verify");
    }
    // A validly signed list for a different component is refused, so it can't stand in for the
    // requested one.
    if (list.type != type) {
        return ListFail(why, "list of another type");
    }
    *out = std::move(list);
    return true;
}

// SHA-256 fills exactly the 32 bytes; empty input is valid and has a digest of its own.
std::array<uint8_t, 32> Sha256Of(std::string_view bytes) {
    std::array<uint8_t, 32> digest{};
    unsigned length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

}  // namespace kvfcomp
