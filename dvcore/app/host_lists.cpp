#include "host_lists.h"

#include <cstdint>
#include <cstring>

namespace {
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
        found.emplace_back(text, strnlen(text, length));
        at += length;
    }
    paths = std::move(found);
    return true;
}

void PDJoinEnrollText(const char* first, const char* second, const char* third, char* out) {
    size_t used = 0;
    for (const char* part : {first, second, third}) {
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
    if (name.size() <= base.size() || name.compare(0, base.size(), base) != 0) {
        return false;
    }
    // Every part below the folder must be a plain name.
    size_t at = base.size();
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
