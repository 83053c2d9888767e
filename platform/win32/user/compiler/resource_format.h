// The resource directory of the project's resource modules: its byte layout, a writer
// for the resource compiler and a bounds-checked reader for the window layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pd::resources {

// Layout (little-endian): magic, version, entry count, then per entry the type, the id,
// the offset of its data from the directory's start and its size; then the data.
inline constexpr uint32_t kMagic = 0x53524450;  // "PDRS"
inline constexpr uint16_t kVersion = 1;
inline constexpr size_t kHeaderSize = 8;
inline constexpr size_t kEntrySize = 12;

// Types as Windows numbers them.
inline constexpr uint16_t kCursor = 1;
inline constexpr uint16_t kBitmap = 2;
inline constexpr uint16_t kIcon = 3;
inline constexpr uint16_t kMenu = 4;
inline constexpr uint16_t kDialog = 5;
inline constexpr uint16_t kString = 6;
inline constexpr uint16_t kRawData = 10;

// Menu item flags of the stored menu.
inline constexpr uint16_t kMenuPopup = 0x0010;
inline constexpr uint16_t kMenuEnd = 0x0080;
inline constexpr uint16_t kMenuSeparator = 0x0800;

// The name of the function a resource module exports: const unsigned char* (size_t* size).
inline constexpr char kDirectoryExport[] = "PDResourceDirectory";

// Little-endian values and length-prefixed texts into a byte buffer.
class ByteWriter {
public:
    void u16(uint16_t v);
    void u32(uint32_t v);
    void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
    void text(std::string_view s);  // u16 length, then the bytes
    void bytes(std::span<const uint8_t> b);
    std::vector<uint8_t>& data() { return data_; }

private:
    std::vector<uint8_t> data_;
};

// Little-endian reads that fail instead of running past the end.
class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}
    bool u16(uint16_t& v);
    bool u32(uint32_t& v);
    bool i16(int16_t& v);
    bool text(std::string& s);
    bool atEnd() const { return pos_ == data_.size(); }

private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
};

// A packed DIB (BITMAPINFOHEADER and 32-bit bottom-up rows) from 0xAARRGGBB pixels, top-down.
std::vector<uint8_t> packedDib(int width, int height, const std::vector<uint32_t>& pixels);

// Builds a directory.
class DirectoryWriter {
public:
    void add(uint16_t type, uint16_t id, std::vector<uint8_t> data);
    void addString(uint16_t id, std::string_view text);
    std::vector<uint8_t> bytes() const;

private:
    struct Entry {
        uint16_t type;
        uint16_t id;
        std::vector<uint8_t> data;
    };
    std::vector<Entry> entries_;
};

// Reads a directory; every entry is checked to lie inside the bytes given.
class DirectoryReader {
public:
    // Null when the bytes are not a well-formed directory.
    static std::optional<DirectoryReader> open(std::span<const uint8_t> bytes);

    // The data of an entry, or null when there is none.
    std::optional<std::span<const uint8_t>> find(uint16_t type, uint16_t id) const;
    size_t count() const { return count_; }

private:
    DirectoryReader(std::span<const uint8_t> bytes, size_t count) : bytes_(bytes), count_(count) {}
    std::span<const uint8_t> bytes_;
    size_t count_ = 0;
};

// Writes a C++ source holding the directory's bytes. As a module it exports them under
// kDirectoryExport; built in, it registers them with the window layer when loaded.
void writeDirectorySource(std::ostream& out, const std::vector<uint8_t>& bytes, std::string_view source, bool module);

}  // namespace pd::resources
