// The sorter's cached thumbnail files and its grid layout.
#include "thumbnail_file.h"

#include <cstdio>
#include <cstring>

namespace {

// Validates cached 24-bit bitmap files held in memory, loads them from disk, and works out the
// sorter's column count and spacing. Loading collects a bounded number of bytes and hands them to
// the parser, which writes to the caller's image only after its header checks have passed; a
// rejected file is removed from disk. The layout code shares no state with the file code: the
// column count survives between calls only in the caller's layout struct.
constexpr WORD kThumbMagic = 0x4D42;  // "BM"
constexpr WORD kThumbBitCount = 24;
constexpr int kThumbPitchGap = 20;
constexpr int kThumbMinGap = 20;
constexpr int kThumbMinClient = 160;
constexpr int kThumbBaseWidth = 240;

// Little-endian fields at checked offsets.
class ThumbReader {
public:
    ThumbReader(const BYTE* data, size_t size) : m_data(data), m_size(size) {}
    bool U16(size_t at, WORD* out) const {
        // Subtracting after the first test keeps a huge offset from wrapping round, as at + 2
        // could.
        if (at > m_size || m_size - at < 2) {
            return false;
        }
        *out = static_cast<WORD>(m_data[at] | (m_data[at + 1] << 8));
        return true;
    }
    bool U32(size_t at, DWORD* out) const {
        if (at > m_size || m_size - at < 4) {
            return false;
        }
        *out = static_cast<DWORD>(m_data[at]) | (static_cast<DWORD>(m_data[at + 1]) << 8) |
               (static_cast<DWORD>(m_data[at + 2]) << 16) | (static_cast<DWORD>(m_data[at + 3]) << 24);
        return true;
    }

private:
    const BYTE* m_data;
    size_t m_size;
};

}  // namespace

DWORD PDThumbnailRowBytes(LONG width) {
    // A width of 5 needs 15 bytes; adding 3 gives 18, and clearing the two low bits gives 16.
    return (static_cast<DWORD>(width) * 3 + 3) & ~3u;
}

bool PDParseThumbnailFile(const BYTE* data, size_t size, CDvThumbnailImage* out) {
    if (!data || !out) {
        return false;
    }
    const ThumbReader read(data, size);
    constexpr size_t info = kDvBmpFileHeaderBytes;
    WORD magic = 0;
    DWORD fileSize = 0;
    DWORD bitsOffset = 0;
    DWORD headerSize = 0;
    DWORD width = 0;
    DWORD height = 0;
    WORD planes = 0;
    WORD bitCount = 0;
    DWORD compression = 0;
    DWORD imageSize = 0;
    // Stops at the first field that does not fit, so data under 38 bytes fails here and the checks
    // below see only values that were really read.
    if (!read.U16(0, &magic) || !read.U32(2, &fileSize) || !read.U32(10, &bitsOffset) || !read.U32(info, &headerSize) ||
        !read.U32(info + 4, &width) || !read.U32(info + 8, &height) || !read.U16(info + 12, &planes) ||
        !read.U16(info + 14, &bitCount) || !read.U32(info + 16, &compression) || !read.U32(info + 20, &imageSize)) {
        return false;
    }
    constexpr DWORD kBitsAt = kDvBmpFileHeaderBytes + kDvBmpInfoHeaderBytes;
    // The signed view matters: a top-down bitmap stores a negative height, which the h <= 0 test
    // then refuses.
    const LONG w = static_cast<LONG>(width);
    const LONG h = static_cast<LONG>(height);
    // Only what the sorter writes: 24-bit, uncompressed, bottom-up, of a thumbnail's size.
    if (magic != kThumbMagic || headerSize != kDvBmpInfoHeaderBytes || bitsOffset != kBitsAt || planes != 1 ||
        bitCount != kThumbBitCount || compression != BI_RGB || w <= 0 || h <= 0 || w > kDvThumbnailMaxSide ||
        h > kDvThumbnailMaxSide) {
        return false;
    }
    // With both sides capped at 4096 this is at most 50,331,648, so neither the product nor the
    // sum with the headers overflows a DWORD.
    const DWORD expected = PDThumbnailRowBytes(w) * static_cast<DWORD>(h);
    // Lengths must match exactly, so trailing bytes are refused too. A 5 by 2 thumbnail has 2 rows
    // of 16 bytes, hence 32 pixel bytes and a length of 86.
    if (imageSize != expected || fileSize != kBitsAt + expected || size != static_cast<size_t>(kBitsAt) + expected) {
        return false;
    }
    std::memcpy(&out->info, data + info, sizeof(out->info));
    out->bits.assign(data + kBitsAt, data + kBitsAt + expected);
    return true;
}

bool PDReadThumbnailFile(const char* path, CDvThumbnailImage* out) {
    if (!path || !out) {
        return false;
    }
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        return false;
    }
    // Never more than the largest thumbnail a header may describe, plus one byte to see
    // that the file is longer.
    constexpr size_t kLargest = kDvBmpFileHeaderBytes + kDvBmpInfoHeaderBytes +
                                static_cast<size_t>(kDvThumbnailMaxSide) * ((kDvThumbnailMaxSide * 3 + 3) & ~3);
    std::vector<BYTE> bytes;
    BYTE chunk[65536];
    size_t got = 0;
    // The size is tested before a chunk is appended, so the buffer can pass the limit by up to one
    // chunk; the parser's exact length check then refuses it.
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0 && bytes.size() <= kLargest) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    // Closed before the parse because Windows does not delete a file that is still open this way.
    std::fclose(file);
    // An empty file may give a null data pointer, which the parser refuses, so it is deleted like
    // a damaged one.
    if (PDParseThumbnailFile(bytes.data(), bytes.size(), out)) {
        return true;
    }
    std::remove(path);
    return false;
}

// The division truncates: 33 percent gives 7920 / 100 = 79.
int PDSorterThumbWidth(int percent) { return percent * kThumbBaseWidth / 100; }

int PDSorterThumbHeight(double ratio, int width) { return static_cast<int>(ratio * width); }

void PDLayoutSorter(int clientWidth, int thumbWidth, int pages, CDvSortLayout* layout) {
    const int pitch = thumbWidth + kThumbPitchGap;
    if (!layout || pitch <= 0) {
        return;
    }
    const int half = pitch / 2;
    if (half + clientWidth < pitch) {
        layout->columns = 1;
    } else {
        // Picks the count whose total pitch lies within half a pitch of the client width. With a
        // pitch of 140, a width of 450 gives 3, as 350 <= 450 < 490. An odd pitch leaves one width
        // between neighbouring ranges unmatched, such as 211 for a pitch of 141.
        for (int k = 1; k <= (half + clientWidth) / pitch; ++k) {
            if (k * pitch - half <= clientWidth && clientWidth < k * pitch + half) {
                layout->columns = k;
                break;
            }
        }
    }
    const int columns = layout->columns;
    if (columns == 0) {
        return;
    }
    // All pages fit in one row, so the gap stays fixed instead of spreading them over the width.
    if (static_cast<long long>(pages) * pitch + kThumbPitchGap <= clientWidth) {
        layout->gap = kThumbPitchGap;
        layout->horizontalBar = false;
        return;
    }
    const long long filled = static_cast<long long>(columns) * thumbWidth;
    // The leftover width is shared by the gaps between columns and both margins: three columns of
    // 120 in 450 leave 90, and 90 / 4 gives 22.
    const unsigned spacing = filled <= clientWidth ? static_cast<unsigned>(clientWidth - filled) / static_cast<unsigned>(columns + 1)
                                                   : static_cast<unsigned>(filled - clientWidth) / static_cast<unsigned>(columns + 1);
    if (spacing < static_cast<unsigned>(kThumbMinGap) || clientWidth < kThumbMinClient) {
        layout->gap = kThumbMinGap;
        layout->horizontalBar = true;
    } else {
        layout->gap = static_cast<int>(spacing);
        layout->horizontalBar = false;
    }
}
