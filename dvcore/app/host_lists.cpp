/*
 * Turns raw bytes from the host into lists, texts and verdicts, checking each length against what
 * is left before using it. The two list parsers walk the data with an offset that never passes its
 * end, and collect into a local vector that reaches the caller once every entry has fitted. The
 * folder check compares names alone and does not ask the file system.
 */
#include "host_lists.h"

#include <cstdint>
#include <cstring>

namespace {
// Built byte by byte, so p needs no alignment: 2A 01 00 00 gives 298. The caller must have checked
// that four bytes are there.
uint32_t ReadU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
}  // namespace

bool PDParsePathList(const unsigned char* data, size_t size, std::vector<std::string>& paths) {
    paths.clear();
    if (!data || size < 4) {
        return false;
    }
    uint32_t count = ReadU32(data);
    size_t at = 4;
    // Every entry needs its length field, so the count cannot exceed what is left / 4.
    if (count == 0 || count > (size - at) / 4) {
        return false;
    }
    // The count is bounded by now, so a false one cannot make the reserve huge: 20 bytes of data
    // allow at most 4 entries.
    std::vector<std::string> found;
    found.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (size - at < 4) {
            return false;
        }
        uint32_t length = ReadU32(data + at);
        at += 4;
        if (length > size - at) {
            return false;
        }
        const char* text = reinterpret_cast<const char*>(data + at);
        // The offset moves by the full length even when a zero byte ends the text earlier, so the
        // next entry is still found.
        found.emplace_back(text, strnlen(text, length));
        at += length;
    }
    paths = std::move(found);
    return true;
}

void PDJoinEnrollText(const char* first, const char* second, const char* third, char* out) {
    size_t used = 0;
    for (const char* part : {first, second, third}) {
        // Needs room for the marker byte and the terminator. A first text of 300 bytes is cut to
        // 254, used becomes 255, the other two are dropped and the zero goes to the last byte.
        if (used + 1 >= kDvEnrollTextSize) {
            break;
        }
        out[used++] = 1;
        size_t room = kDvEnrollTextSize - 1 - used;
        size_t length = part ? strnlen(part, room) : 0;
        std::memcpy(out + used, part ? part : "", length);
        used += length;
    }
    out[used] = '\0';
}

bool PDTextOfLength(const unsigned char* data, size_t length, size_t limit, std::string& text) {
    if (!data) {
        return false;
    }
    const char* chars = reinterpret_cast<const char*>(data);
    if (length == 0) {
        // With limit 260 the longest text taken is 259 bytes; finding no zero within the limit is
        // a failure, and text keeps its old value.
        size_t found = strnlen(chars, limit);
        if (found >= limit) {
            return false;
        }
        text.assign(chars, found);
        return true;
    }
    if (strnlen(chars, length) != length) {
        return false;
    }
    text.assign(chars, length);
    return true;
}

bool PDCapturePath(const unsigned char* data, size_t size, size_t limit, std::string& path) {
    path.clear();
    if (!data || size == 0) {
        return false;
    }
    size_t length = strnlen(reinterpret_cast<const char*>(data), size);
    if (length == 0 || length >= limit) {
        return false;
    }
    path.assign(reinterpret_cast<const char*>(data), length);
    return true;
}

namespace {
std::string Slashed(std::string text) {
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    return text;
}
}  // namespace

bool PDIsInsideFolder(const std::string& path, const std::string& folder) {
    std::string base = Slashed(folder);
    if (base.empty()) {
        return false;
    }
    if (base.back() != '/') {
        base += '/';
    }
    std::string name = Slashed(path);
    // The size test refuses the folder itself, and the comparison is case-sensitive.
    if (name.size() <= base.size() || name.compare(0, base.size(), base) != 0) {
        return false;
    }
    // Every part below the folder must be a plain name.
    size_t at = base.size();
    // The bound includes name.size() so that a trailing separator yields an empty last part and is
    // refused: "/tmp/a/" fails, "/tmp/a" passes.
    while (at <= name.size()) {
        size_t end = name.find('/', at);
        std::string part = name.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    return true;
}

namespace {
// The text of a length-prefixed field at *at; false when the field runs past the data.
bool ReadKnownField(const unsigned char* data, size_t size, size_t* at, std::string& text) {
    if (size - *at < 4) {
        return false;
    }
    uint32_t length = ReadU32(data + *at);
    *at += 4;
    if (length > size - *at) {
        return false;
    }
    const char* begin = reinterpret_cast<const char*>(data + *at);
    text.assign(begin, strnlen(begin, length));
    *at += length;
    return true;
}
// The document file's magic "OPDF" and the first format version too new to read.
constexpr uint32_t kDocumentMagic = 'O' | ('P' << 8) | ('D' << 16) | (static_cast<uint32_t>('F') << 24);
constexpr unsigned char kNewestVersion = 15;
}  // namespace

bool PDParseKnownFiles(const unsigned char* data, size_t size, size_t pathMax, std::vector<std::string>& paths) {
    paths.clear();
    if (!data || size < 4) {
        return false;
    }
    uint32_t count = ReadU32(data);
    size_t at = 4;
    // Every entry takes two length fields: a larger count cannot be true.
    if (count > (size - at) / 8) {
        return false;
    }
    std::vector<std::string> found;
    found.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        std::string folder;
        if (!ReadKnownField(data, size, &at, name) || !ReadKnownField(data, size, &at, folder)) {
            return false;
        }
        std::string path = folder + "\\" + name;
        // A path of exactly pathMax bytes is still accepted; the added backslash counts.
        if (path.size() > pathMax) {
            return false;
        }
        found.push_back(std::move(path));
    }
    paths = std::move(found);
    return true;
}

int PDCheckDocumentHead(const unsigned char* head, size_t read, uint32_t total) {
    if (!head || read < 4 || ReadU32(head) != kDocumentMagic) {
        return 1;
    }
    if (read < 5) {
        return 3;
    }
    // The version is judged before the length, so a file too new gives 2 even when it is also cut
    // short. Version 14 passes, 15 does not.
    if (head[4] >= kNewestVersion) {
        return 2;
    }
    // The 16-bit header size sits between the version and the stored length.
    if (read < kPDDocumentHeadBytes || ReadU32(head + 7) != total) {
        return 3;
    }
    return 0;
}
