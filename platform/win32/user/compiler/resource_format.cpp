// Writing and reading the resource directory.
#include "resource_format.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace pd::resources {

namespace {

constexpr size_t kDibHeaderSize = 40;

void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
}

uint16_t get16(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

uint32_t get32(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

}  // namespace

void ByteWriter::u16(uint16_t v) {
    data_.push_back(static_cast<uint8_t>(v));
    data_.push_back(static_cast<uint8_t>(v >> 8));
}

void ByteWriter::u32(uint32_t v) {
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v >> 16));
}

void ByteWriter::text(std::string_view s) {
    const size_t n = std::min<size_t>(s.size(), 0xFFFF);
    u16(static_cast<uint16_t>(n));
    data_.insert(data_.end(), s.begin(), s.begin() + static_cast<ptrdiff_t>(n));
}

void ByteWriter::bytes(std::span<const uint8_t> b) {
    data_.insert(data_.end(), b.begin(), b.end());
}

bool ByteReader::u16(uint16_t& v) {
    if (data_.size() - pos_ < 2) {
        return false;
    }
    v = get16(data_, pos_);
    pos_ += 2;
    return true;
}

bool ByteReader::u32(uint32_t& v) {
    if (data_.size() - pos_ < 4) {
        return false;
    }
    v = get32(data_, pos_);
    pos_ += 4;
    return true;
}

bool ByteReader::i16(int16_t& v) {
    uint16_t u = 0;
    if (!u16(u)) {
        return false;
    }
    v = static_cast<int16_t>(u);
    return true;
}

bool ByteReader::text(std::string& s) {
    uint16_t n = 0;
    if (!u16(n) || data_.size() - pos_ < n) {
        return false;
    }
    s.assign(reinterpret_cast<const char*>(data_.data() + pos_), n);
    pos_ += n;
    return true;
}

std::vector<uint8_t> packedDib(int width, int height, const std::vector<uint32_t>& pixels) {
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint8_t> out(kDibHeaderSize + count * 4, 0);
    put32(out, 0, kDibHeaderSize);
    put32(out, 4, static_cast<uint32_t>(width));
    put32(out, 8, static_cast<uint32_t>(height));
    put16(out, 12, 1);
    put16(out, 14, 32);
    put32(out, 20, static_cast<uint32_t>(count * 4));
    // Rows bottom-up, each pixel blue, green, red, alpha.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            const size_t at = kDibHeaderSize + (static_cast<size_t>(height - 1 - y) * width + x) * 4;
            put32(out, at, p);
        }
    }
    return out;
}

void DirectoryWriter::add(uint16_t type, uint16_t id, std::vector<uint8_t> data) {
    auto same = [&](const Entry& e) { return e.type == type && e.id == id; };
    std::erase_if(entries_, same);
    entries_.push_back({type, id, std::move(data)});
}

void DirectoryWriter::addString(uint16_t id, std::string_view text) {
    add(kString, id, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> DirectoryWriter::bytes() const {
    const size_t count = std::min<size_t>(entries_.size(), 0xFFFF);
    std::vector<uint8_t> out(kHeaderSize + count * kEntrySize, 0);
    put32(out, 0, kMagic);
    put16(out, 4, kVersion);
    put16(out, 6, static_cast<uint16_t>(count));
    for (size_t i = 0; i < count; ++i) {
        const Entry& e = entries_[i];
        const size_t at = kHeaderSize + i * kEntrySize;
        put16(out, at, e.type);
        put16(out, at + 2, e.id);
        put32(out, at + 4, static_cast<uint32_t>(out.size()));
        put32(out, at + 8, static_cast<uint32_t>(e.data.size()));
        out.insert(out.end(), e.data.begin(), e.data.end());
    }
    return out;
}

std::optional<DirectoryReader> DirectoryReader::open(std::span<const uint8_t> bytes) {
    if (bytes.size() < kHeaderSize || get32(bytes, 0) != kMagic || get16(bytes, 4) != kVersion) {
        return std::nullopt;
    }
    const size_t count = get16(bytes, 6);
    if ((bytes.size() - kHeaderSize) / kEntrySize < count) {
        return std::nullopt;
    }
    for (size_t i = 0; i < count; ++i) {
        const size_t at = kHeaderSize + i * kEntrySize;
        const uint64_t offset = get32(bytes, at + 4);
        const uint64_t size = get32(bytes, at + 8);
        if (offset > bytes.size() || size > bytes.size() - offset) {
            return std::nullopt;
        }
    }
    return DirectoryReader(bytes, count);
}

std::optional<std::span<const uint8_t>> DirectoryReader::find(uint16_t type, uint16_t id) const {
    for (size_t i = 0; i < count_; ++i) {
        const size_t at = kHeaderSize + i * kEntrySize;
        if (get16(bytes_, at) == type && get16(bytes_, at + 2) == id) {
            return bytes_.subspan(get32(bytes_, at + 4), get32(bytes_, at + 8));
        }
    }
    return std::nullopt;
}

void writeDirectorySource(std::ostream& out, const std::vector<uint8_t>& bytes, std::string_view source, bool module) {
    out << "// Generated from " << source << "; do not edit.\n";
    out << "#include <cstddef>\n\nnamespace {\nalignas(4) const unsigned char kDirectory[] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        out << (i % 16 == 0 ? "\n    " : " ") << static_cast<int>(bytes[i]) << ",";
    }
    out << "\n};\n}  // namespace\n\n";
    if (module) {
        out << "extern \"C\" __attribute__((visibility(\"default\"))) const unsigned char* "
            << kDirectoryExport << "(size_t* size) {\n"
            << "    *size = sizeof kDirectory;\n    return kDirectory;\n}\n";
    } else {
        out << "namespace pd::user {\nvoid registerBuiltInResources(const void* anchor, const unsigned char* data, size_t size);\n}\n\n"
            << "namespace {\nconst bool kRegistered = (pd::user::registerBuiltInResources(kDirectory, kDirectory, "
               "sizeof kDirectory), true);\n}\n";
    }
}

}  // namespace pd::resources
