// Test helper: a copy of an installed face file under another family name, with the
// code-page ranges of its OS/2 table replaced, so that tests can add a face of known sets.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

struct FaceCopyRequest {
    std::string source;
    std::string target;
    // Equal-length names replaced in the name table's strings (single-byte and UTF-16BE).
    std::vector<std::pair<std::string, std::string>> names;
    uint32_t codePages1 = 0;
    // OS/2 version 0 tables hold no code-page ranges.
    bool versionZero = false;
};

inline uint32_t FaceCopyRead(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | b[at + static_cast<size_t>(i)];
    return v;
}

inline void FaceCopyWrite(std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, v >>= 8)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v & 0xFF);
}

inline void FaceCopyReplace(std::vector<uint8_t>& b, size_t begin, size_t end, const std::vector<uint8_t>& from,
                            const std::vector<uint8_t>& to) {
    for (size_t i = begin; i + from.size() <= end; ++i)
        if (std::equal(from.begin(), from.end(), b.begin() + static_cast<std::ptrdiff_t>(i)))
            std::copy(to.begin(), to.end(), b.begin() + static_cast<std::ptrdiff_t>(i));
}

// False when the source is no single-face TrueType file with OS/2 and name tables.
inline bool WriteFaceCopy(const FaceCopyRequest& request) {
    std::ifstream in(request.source, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 12)
        return false;
    const size_t tables = FaceCopyRead(b, 4, 2);
    if (b.size() < 12 + tables * 16)
        return false;
    size_t os2 = 0, os2_length = 0, name = 0, name_length = 0;
    for (size_t t = 0; t < tables; ++t) {
        const size_t record = 12 + t * 16;
        const uint32_t tag = FaceCopyRead(b, record, 4);
        const size_t offset = FaceCopyRead(b, record + 8, 4), length = FaceCopyRead(b, record + 12, 4);
        if (offset > b.size() || length > b.size() - offset)
            return false;
        if (tag == 0x4F532F32) {  // 'OS/2'
            os2 = offset;
            os2_length = length;
        } else if (tag == 0x6E616D65) {  // 'name'
            name = offset;
            name_length = length;
        }
    }
    constexpr size_t kCodePagesAt = 78, kCodePagesEnd = 86;
    if (!os2 || os2_length < kCodePagesEnd || !name || name_length < 6)
        return false;
    if (request.versionZero)
        FaceCopyWrite(b, os2, 0, 2);
    else
        FaceCopyWrite(b, os2 + kCodePagesAt, request.codePages1, 4);
    for (const auto& [from, to] : request.names) {
        if (from.size() != to.size())
            return false;
        std::vector<uint8_t> narrow_from(from.begin(), from.end()), narrow_to(to.begin(), to.end());
        std::vector<uint8_t> wide_from, wide_to;
        for (size_t i = 0; i < from.size(); ++i) {
            wide_from.insert(wide_from.end(), {0, static_cast<uint8_t>(from[i])});
            wide_to.insert(wide_to.end(), {0, static_cast<uint8_t>(to[i])});
        }
        FaceCopyReplace(b, name, name + name_length, wide_from, wide_to);
        FaceCopyReplace(b, name, name + name_length, narrow_from, narrow_to);
    }
    std::ofstream out(request.target, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(out);
}
