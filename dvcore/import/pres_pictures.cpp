// Metafile files, the clipboard's picture of a copied object and a metafile's single bitmap:
// every size and offset is checked against the bytes present, since they come from outside.
#include "pres_pictures.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "../model/memory.h"
#include "bitmap_builders.h"
#include "../objects/raster_ops.h"
#include "pres_automation.h"

namespace {

constexpr DWORD kPictPlaceableKey = 0x9AC6CDD7;
constexpr DWORD kPictPlaceableSize = 22;
constexpr DWORD kPictHeaderSize = 18;
constexpr DWORD kPictRecordHead = 6;
constexpr DWORD kPictBitmapHeader = sizeof(BITMAPINFOHEADER);
// A metafile file larger than this is refused rather than read.
constexpr long kPictFileMax = 256L * 1024 * 1024;

enum : WORD {
    kPictStretchDib = 0x0F43,
    kPictDibStretchBlt = 0x0B41,
    kPictDibBitBlt = 0x0940,
};
// Records that draw something besides the bitmap.
constexpr WORD kPictDrawing[] = {
    0x0521 /* TEXTOUT */,      0x0A32 /* EXTTEXTOUT */,     0x0324 /* POLYGON */,
    0x0325 /* POLYLINE */,     0x0538 /* POLYPOLYGON */,    0x0213 /* LINETO */,
    0x041B /* RECTANGLE */,    0x061C /* ROUNDRECT */,      0x0418 /* ELLIPSE */,
    0x0817 /* ARC */,          0x081A /* PIE */,            0x0830 /* CHORD */,
    0x0419 /* FLOODFILL */,    0x0548 /* EXTFLOODFILL */,   0x0228 /* FILLREGION */,
    0x0429 /* FRAMEREGION */,  0x012A /* INVERTREGION */,   0x012B /* PAINTREGION */,
    0x0415 /* EXCLUDECLIPRECT */, 0x0416 /* INTERSECTCLIPRECT */, 0x0201 /* SETBKCOLOR */,
    0x0209 /* SETTEXTCOLOR */,
};

DWORD pictU32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}
WORD pictU16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

bool pictDraws(WORD function) {
    for (WORD f : kPictDrawing)
        if (f == function) return true;
    return false;
}

// The packed DIB at `at` of a record of `length` bytes, when all of it lies inside the record:
// its header block in the 40-byte form (a bit-field bitmap's masks right after the header,
// wherever the header's form keeps them) and its rows.
struct PictDib {
    std::vector<BYTE> head;
    const BYTE* rows = nullptr;
    DWORD rowBytes = 0;
};

bool pictFindDib(const BYTE* record, DWORD length, DWORD at, PictDib* out) {
    if (at > length || length - at < kPictBitmapHeader) return false;
    const BYTE* h = record + at;
    const DWORD available = length - at;
    LONG width = static_cast<LONG>(pictU32(h + 4));
    LONG height = static_cast<LONG>(pictU32(h + 8));
    WORD bits = pictU16(h + 14);
    DWORD sizeImage = pictU32(h + 20);
    if (width <= 0 || height == 0 || height == INT32_MIN || bits == 0 || bits > 32) return false;
    DWORD block = 0;
    if (!PDCompactDibHead(h, available, &out->head, &block)) return false;
    uint64_t stride = (static_cast<uint64_t>(bits) * static_cast<uint64_t>(width) + 31) / 32 * 4;
    const uint64_t high = static_cast<uint64_t>(height < 0 ? -static_cast<int64_t>(height) : height);
    uint64_t rows = sizeImage ? sizeImage : stride * high;
    if (rows > available - block) return false;
    out->rows = h + block;
    out->rowBytes = static_cast<DWORD>(rows);
    return true;
}

}  // namespace

BYTE* ReadMetafileFile(const char* path, DWORD* size) {
    if (size) *size = 0;
    if (!path || !size) return nullptr;
    FILE* file = std::fopen(path, "rb");
    if (!file) return nullptr;
    long fileSize = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) fileSize = std::ftell(file);
    BYTE head[24] = {};
    size_t got = std::fseek(file, 0, SEEK_SET) == 0 ? std::fread(head, 1, sizeof head, file) : 0;
    DWORD start = got >= 4 && pictU32(head) == kPictPlaceableKey ? kPictPlaceableSize : 0;
    BYTE* bytes = nullptr;
    BYTE header[kPictHeaderSize];
    if (fileSize >= 0 && fileSize <= kPictFileMax && std::fseek(file, static_cast<long>(start), SEEK_SET) == 0 &&
        std::fread(header, 1, kPictHeaderSize, file) == kPictHeaderSize) {
        // The header's size counts 16-bit words, itself included; some writers count the
        // placeable header too, so no more than the file holds is taken.
        uint64_t counted = static_cast<uint64_t>(pictU32(header + 6)) * 2;
        uint64_t present = static_cast<uint64_t>(fileSize) - start;
        uint64_t length = counted < present ? counted : present;
        if (length >= kPictHeaderSize && std::fseek(file, static_cast<long>(start), SEEK_SET) == 0) {
            bytes = static_cast<BYTE*>(PDAlloc(static_cast<unsigned>(length)));
            if (bytes && std::fread(bytes, 1, static_cast<size_t>(length), file) == length) {
                *size = static_cast<DWORD>(length);
            } else {
                PDFree(bytes);
                bytes = nullptr;
            }
        }
    }
    std::fclose(file);
    return bytes;
}

BYTE* ExtractSingleDib(const BYTE* metafile, DWORD size, int* count, DWORD* dibSize) {
    if (count) *count = 0;
    if (dibSize) *dibSize = 0;
    if (!metafile || size < kPictHeaderSize) return nullptr;
    int bitmaps = 0;
    PictDib found;
    bool have = false;
    DWORD at = kPictHeaderSize;
    while (size - at >= kPictRecordHead) {
        const BYTE* record = metafile + at;
        uint64_t length = static_cast<uint64_t>(pictU32(record)) * 2;
        if (length == 0) break;
        // A record running past the bytes ends the walk.
        if (length < kPictRecordHead || length > size - at) break;
        WORD function = pictU16(record + 4);
        DWORD recordLength = static_cast<DWORD>(length);
        if (function == kPictStretchDib || function == kPictDibStretchBlt) {
            ++bitmaps;
            have = pictFindDib(record, recordLength, function == kPictStretchDib ? 28 : 26, &found);
        } else if (function == kPictDibBitBlt) {
            ++bitmaps;
            have = false;
            if (recordLength >= 10 && RopUsesSource((pictU32(record + 6) >> 16) & 0xFF))
                have = pictFindDib(record, recordLength, 22, &found);
        } else if (pictDraws(function)) {
            if (count) *count = bitmaps;
            return nullptr;
        }
        at += recordLength;
    }
    if (count) *count = bitmaps;
    if (bitmaps != 1 || !have) return nullptr;
    const uint64_t total = found.head.size() + uint64_t{found.rowBytes};
    auto* dib = static_cast<BYTE*>(PDAlloc(static_cast<unsigned>(total)));
    if (!dib) return nullptr;
    std::memcpy(dib, found.head.data(), found.head.size());
    std::memcpy(dib + found.head.size(), found.rows, found.rowBytes);
    if (dibSize) *dibSize = static_cast<DWORD>(total);
    return dib;
}

HGLOBAL CopyShapeMetafile(IDispatch* object, HWND window) {
    if (!object || !CPPTAutomation::CallCopy(object)) return nullptr;
    if (!OpenClipboard(window)) return nullptr;
    HGLOBAL picture = GetClipboardData(CF_METAFILEPICT);
    CloseClipboard();
    return picture;
}

std::vector<BYTE> MetafilePictureBits(HGLOBAL picture, METAFILEPICT* header) {
    std::vector<BYTE> bytes;
    if (!picture || GlobalSize(picture) < sizeof(METAFILEPICT)) return bytes;
    const auto* locked = static_cast<const METAFILEPICT*>(GlobalLock(picture));
    if (!locked) return bytes;
    if (header) *header = *locked;
    const UINT size = locked->hMF ? GetMetaFileBitsEx(locked->hMF, 0, nullptr) : 0;
    bytes.resize(size);
    if (!size || GetMetaFileBitsEx(locked->hMF, size, bytes.data()) != size) bytes.clear();
    GlobalUnlock(picture);
    return bytes;
}
