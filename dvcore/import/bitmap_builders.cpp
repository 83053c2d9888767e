/*
 * Turns blit calls, bitmap files, JPEG data and packed DIBs into drawn objects on a shape, with
 * the pixels and brushes kept as resources of the document and named by key in the object's
 * record. The loaders check the bytes, build a 40-byte header with its colours, and pass through
 * PicBuildWholePicture, which also sizes the page; they and the public Build functions meet in
 * PicBuildBlit. That function adjusts the call, its header and its pixels in place, so these must
 * be writable. Object keys report failure as 0, resource keys as kPDNoKey.
 */
#include "bitmap_builders.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "color.h"
#include "../document/document.h"
#include "../document/page.h"
#include "image.h"
#include "image_module.h"
#include "memory.h"
#include "object_builders.h"
#include "raster_ops.h"
#include "shape_kinds.h"
#include "simple_objects.h"

namespace {

constexpr WORD kPicBmpType = 0x4D42;  // "BM"
constexpr DWORD kPicBmpFileHeader = 14;
constexpr DWORD kPicInfoHeader = sizeof(BITMAPINFOHEADER);
constexpr DWORD kPicMaskBytes = 12;
constexpr int kPicFitTwipsPerPixel = 9;
constexpr int kPicPlainTwipsPerPixel = 17;
// Without a screen to measure: 96 pixels per inch.
constexpr float kPicDefaultTwipsPerPixel = 15.0f;

// Holds a value at the nearest 32-bit limit instead of letting it wrap round to the other sign.
LONG PicClamp32(int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Plain and Alpha show the whole bitmap, Stretch may cut it to the source rectangle, and ToDevice
// records a source size of zero. For Alpha the rop field of the call carries the blend value
// instead of a raster operation.
enum class PicBlitKind { Plain, Stretch, ToDevice, Alpha };

// Rows are padded to whole groups of 32 bits: 3 pixels of 24 bits are 72 bits, which round up to 3
// groups or 12 bytes. The sum is done in 64 bits so that a large width cannot overflow it, and a
// negative width counts as zero.
uint64_t PicStride(const BITMAPINFOHEADER& h) {
    return ((static_cast<uint64_t>(h.biBitCount) * static_cast<uint64_t>(std::max<LONG>(h.biWidth, 0)) + 31) / 32) * 4;
}

// Run-length rows have no fixed length, so such bitmaps can be neither cropped nor turned over by
// stride.
bool PicIsRunLength(const BITMAPINFOHEADER& h) { return h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4; }

// A picture-data resource keeps the caller's compressed bytes in a copy of its own.
DWORD PicAddPictureResource(const BITMAPINFOHEADER& header, const BYTE* bits, DWORD bitsBytes, CPDDocument* doc) {
    // This many bytes are copied from the caller's block below, so the size must be known and lie
    // within it.
    if (header.biSizeImage == 0 || header.biSizeImage > bitsBytes) {
        return kPDNoKey;
    }
    auto* copy = static_cast<BYTE*>(PDAlloc(header.biSizeImage));
    if (!copy) {
        return kPDNoKey;
    }
    std::memcpy(copy, bits, header.biSizeImage);
    return AddJpegDibResource(&header, copy, doc);
}

// Takes over the object. It gets its document before it is added to the shape, and if the shape
// gives it no key it is deleted here, so a caller must not touch it after a result of 0.
DWORD PicAppend(CPDDrawnObject* object, CPDDocument* doc, CPDTableShape* target) {
    object->SetDocument(doc);
    object->AttachDocument(doc);
    const DWORD key = target->AddObject(object);
    if (key == 0) {
        delete object;
    }
    return key;
}

// The record holds 16-bit fields. The destination size is unsigned and reaches 65535, while the
// positions and the source size are signed and end at 32767.
PDBlitCoords PicCoords(const PDBitmapCall& c) {
    PDBlitCoords k;
    k.destX = static_cast<SHORT>(c.x);
    k.destY = static_cast<SHORT>(c.y);
    k.destWidth = static_cast<WORD>(c.width);
    k.destHeight = static_cast<WORD>(c.height);
    k.srcX = static_cast<SHORT>(c.srcX);
    k.srcY = static_cast<SHORT>(c.srcY);
    k.srcWidth = static_cast<SHORT>(c.srcWidth);
    k.srcHeight = static_cast<SHORT>(c.srcHeight);
    return k;
}

// Cuts the bitmap to the source rectangle when it shows only part of it. Rows are stored
// bottom up, so the rectangle's top row is counted from the end.
void PicCropToSource(PDBitmapCall& c) {
    BITMAPINFOHEADER* h = c.header;
    // Rows can be picked out only when they have a fixed length and are stored bottom up; other
    // bitmaps stay whole.
    if (!h || !c.bits || PicIsRunLength(*h) || h->biHeight <= 0) {
        return;
    }
    if (c.srcWidth >= h->biWidth && c.srcHeight >= h->biHeight) {
        return;
    }
    // With 100 rows, a source top of 10 and a source height of 30, the cut starts at stored row
    // 60, as the rows 10 to 39 from the top are 60 to 89 from the bottom.
    const int64_t firstRow = static_cast<int64_t>(h->biHeight) - c.srcY - c.srcHeight;
    if (c.srcY < 0 || firstRow < 0 || firstRow > INT32_MAX) {
        return;
    }
    if (CropDib(h, c.bits, c.bitsBytes, c.srcX, static_cast<int>(firstRow), c.srcWidth, c.srcHeight)) {
        // The bitmap now begins at the rectangle's corner, so keeping the old origin would apply
        // the offset twice.
        c.srcX = 0;
        c.srcY = 0;
    }
}

// The steps depend on their order: the rows are brought bottom up, the raster operation decides
// between a fill and a bitmap, the bitmap is cropped, and only then are the pixels stored and the
// coordinates recorded.
DWORD PicBuildBlit(PicBlitKind kind, PDBitmapCall& c, CPDDocument* doc, CPDTableShape* target) {
    if (!doc || !target) {
        return 0;
    }
    BITMAPINFOHEADER* h = c.header;
    const bool haveBitmap = h && c.bits && c.bitsBytes != 0;
    // A negative height mirrors the picture: the rows are turned over below.
    if (c.height < 0) {
        // INT32_MIN has no positive counterpart and is left alone. A DIB that was top down becomes
        // positive here, so the two mirrorings cancel and no row needs to move.
        if (h && h->biHeight != INT32_MIN) {
            h->biHeight = -h->biHeight;
        }
        // The rectangle is described again from its other edge: y 100 with height -40 becomes y 60
        // with height 40.
        c.y = PicClamp32(int64_t{c.y} + c.height);
        c.height = PicClamp32(-int64_t{c.height});
    }
    // A top-down bitmap is made bottom up, the form that cropping relies on. The height changes
    // sign only after the rows have been turned, so header and pixels stay in step.
    if (haveBitmap && h->biHeight < 0 && h->biHeight != INT32_MIN && !PicIsRunLength(*h)) {
        // Turning the rows touches the full height, so all of them must lie within the block.
        const uint64_t need = PicStride(*h) * static_cast<uint64_t>(-static_cast<int64_t>(h->biHeight));
        if (need != 0 && need <= c.bitsBytes && PDFlipDibRows(h, c.bits)) {
            h->biHeight = -h->biHeight;
        }
    }
    DWORD index = 0;
    DWORD brushKey = kPDNoKey;
    // These two kinds take no raster operation from the call, so the index stays 0 and no brush is
    // stored.
    if (kind != PicBlitKind::ToDevice && kind != PicBlitKind::Alpha) {
        index = RopIndex(c.rop);
        // A brush is stored only for an operation that uses one. If that fails nothing has been
        // added to the shape yet.
        if (RopUsesPattern(index)) {
            brushKey = AddCurrentBrushResource(c.brushKind, c.brush, c.brushBytes, doc);
            if (brushKey == kPDNoKey) {
                return 0;
            }
        }
    }
    // An operation that needs no source, such as PATCOPY, becomes a fill object even when a bitmap
    // came with the call. Picture data is the exception and makes a bitmap object whatever the
    // operation.
    const bool bitmapObject = kind == PicBlitKind::ToDevice || kind == PicBlitKind::Alpha || RopUsesSource(index) ||
                              c.sourceKind == kPDBitmapSourcePicture;
    if (!bitmapObject) {
        auto* fill = new (std::nothrow) CPDPatBltObject();
        if (!fill) {
            return 0;
        }
        PDPatBltRecord r;
        r.left = static_cast<SHORT>(c.x);
        r.top = static_cast<SHORT>(c.y);
        r.width = static_cast<SHORT>(c.width);
        r.height = static_cast<SHORT>(c.height);
        SetColor24(r.background, c.background);
        SetColor24(r.text, c.text);
        r.rop = static_cast<BYTE>(index);
        r.brushKey = brushKey;
        fill->SetRecord(r);
        return PicAppend(fill, doc, target);
    }
    // Cropping comes before the resource is added, so only the visible part is stored, and before
    // PicCoords reads the source origin that it may reset.
    if (kind == PicBlitKind::Stretch && haveBitmap) {
        PicCropToSource(c);
    }
    if (kind == PicBlitKind::Plain || kind == PicBlitKind::Alpha) {
        c.srcWidth = h ? h->biWidth : 0;
        c.srcHeight = h ? h->biHeight : 0;
    } else if (kind == PicBlitKind::ToDevice) {
        c.srcWidth = 0;
        c.srcHeight = 0;
    }
    DWORD dibKey = kPDNoKey;
    // Without pixels the object is still built, with kPDNoKey as its bitmap. With pixels, a source
    // kind that is neither a DIB nor a picture ends the build.
    if (haveBitmap) {
        if (c.sourceKind == kPDBitmapSourceDib) {
            dibKey = AddDibResource(h, c.bits, c.bitsBytes, doc);
        } else if (c.sourceKind == kPDBitmapSourcePicture) {
            dibKey = PicAddPictureResource(*h, c.bits, c.bitsBytes, doc);
        } else {
            return 0;
        }
        if (dibKey == kPDNoKey) {
            return 0;
        }
    }
    if (kind == PicBlitKind::Alpha) {
        auto* alpha = new (std::nothrow) CPDAlphaBitmapObject();
        if (!alpha) {
            return 0;
        }
        PDAlphaBitmapRecord r;
        r.coords = PicCoords(c);
        SetColor24(r.background, c.background);
        SetColor24(r.text, c.text);
        // The whole value goes into the record, not an index made from it.
        r.blend = c.rop;
        r.dibKey = dibKey;
        r.brushKey = kPDNoKey;
        alpha->SetRecord(r);
        return PicAppend(alpha, doc, target);
    }
    auto* bitmap = new (std::nothrow) CPDBitmapObject();
    if (!bitmap) {
        return 0;
    }
    PDBitmapRecord r;
    r.coords = PicCoords(c);
    SetColor24(r.background, c.background);
    SetColor24(r.text, c.text);
    // For ToDevice the index above was never worked out, so the copy operation is looked up here.
    r.rop = static_cast<BYTE>(kind == PicBlitKind::ToDevice ? RopIndex(SRCCOPY) : index);
    r.dibKey = dibKey;
    r.brushKey = brushKey;
    bitmap->SetRecord(r);
    return PicAppend(bitmap, doc, target);
}

struct PicFileCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
};
using PicFileHandle = std::unique_ptr<void, PicFileCloser>;

PicFileHandle PicOpenForReading(const char* path) {
    if (!path) {
        return nullptr;
    }
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileA reports failure as INVALID_HANDLE_VALUE and not as null. Turning it into null
    // lets callers test the pointer and keeps the closer from being run on it.
    return PicFileHandle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

// ReadFile also succeeds when the file ends early, so the number of bytes has to be compared as
// well.
bool PicReadExactly(HANDLE h, void* into, DWORD bytes) {
    DWORD got = 0;
    return ReadFile(h, into, bytes, &got, nullptr) && got == bytes;
}

// The screen's size in twips for a picture of width x height pixels.
POINT PicScreenTwips(int width, int height) {
    POINT p{width, height};
    // If no screen context can be had, the conversion still works with its default of 15 twips per
    // pixel.
    HDC screen = GetDC(nullptr);
    PixelsToScreenTwips(screen, &p, 1);
    if (screen) {
        ReleaseDC(nullptr, screen);
    }
    return p;
}

// Builds the whole picture at (0, 0) with its size in twips and gives the page that size.
DWORD PicBuildWholePicture(POINT size, int sourceKind, BITMAPINFOHEADER* header, BYTE* bits, DWORD bitsBytes,
                        CPDDocument* doc, CPDTableShape* target) {
    // The page is looked up first, so that without one no resource or object is made.
    CPDPage* page = doc ? doc->GetWorkingPage() : nullptr;
    if (!page) {
        return 0;
    }
    PDBitmapCall c;
    c.width = size.x;
    c.height = size.y;
    c.rop = SRCCOPY;
    c.brushKind = kPDBrushKindDibPacked;
    c.sourceKind = sourceKind;
    c.header = header;
    c.bits = bits;
    c.bitsBytes = bitsBytes;
    const DWORD key = BuildBitmapObject(c, doc, target);
    // The page takes the picture's size only once the object is in place; a failed load leaves the
    // page as it was.
    if (key != 0) {
        page->SetSize(size.x, size.y);
    }
    return key;
}

// A null shape, or one whose document is of another class, gives null, and the builders answer
// that with 0.
CPDDocument* PicDocumentOf(CPDTableShape* target) {
    return target ? dynamic_cast<CPDDocument*>(target->GetDocument()) : nullptr;
}

}  // namespace

// Counts what stands between the header and the bits: an 8-bit DIB with biClrUsed 0 has 256
// colours or 1024 bytes, and a 16-bit one with bit fields has 12 bytes of masks. More colours than
// the depth can address are refused, and the output is then left unset.
bool PDDibColourTableBytes(const BITMAPINFOHEADER& h, DWORD* bytes) {
    DWORD entries = 0;
    if (h.biBitCount <= 8) {
        const DWORD most = 1u << h.biBitCount;
        entries = h.biClrUsed ? h.biClrUsed : most;
        if (entries > most) {
            return false;
        }
    }
    *bytes = entries * 4 + (h.biCompression == BI_BITFIELDS ? kPicMaskBytes : 0);
    return true;
}

// Rewrites the start of a packed DIB as a 40-byte header followed by masks and colours, and tells
// through blockBytes where the bits begin in the original block. The results are written only
// after the header and the table have been found to fit.
bool PDCompactDibHead(const BYTE* block, DWORD available, std::vector<BYTE>* head, DWORD* blockBytes) {
    if (!block || available < kPicInfoHeader) {
        return false;
    }
    BITMAPINFOHEADER h;
    std::memcpy(&h, block, kPicInfoHeader);
    DWORD table = 0;
    if (h.biSize < kPicInfoHeader || h.biSize > available || !PDDibColourTableBytes(h, &table)) {
        return false;
    }
    const DWORD masks = h.biCompression == BI_BITFIELDS ? kPicMaskBytes : 0;
    const DWORD colours = table - masks;
    // The masks start at byte 40 in both forms: after a short header they stand on their own, in a
    // longer one they are among its fields. With bit fields the table therefore begins at 52 after
    // a 40-byte header, but at 124 after a 124-byte one.
    const DWORD tableAt = std::max(h.biSize, kPicInfoHeader + masks);
    // The first test keeps the subtraction in the second from wrapping below zero.
    if (tableAt > available || colours > available - tableAt) {
        return false;
    }
    // A true-colour DIB may carry a table of colours for palette devices, which the bits
    // follow; it is passed over as far as the block holds it.
    uint64_t passed = 0;
    if (h.biBitCount > 8) {
        passed = std::min<uint64_t>(uint64_t{h.biClrUsed} * 4, available - tableAt);
    }
    head->resize(kPicInfoHeader + table);
    h.biSize = kPicInfoHeader;
    // The optional table of a true-colour DIB is not copied into the head, so its count must go
    // too, or readers would look for colours that are not there.
    h.biClrUsed = h.biBitCount > 8 ? 0 : h.biClrUsed;
    std::memcpy(head->data(), &h, kPicInfoHeader);
    std::memcpy(head->data() + kPicInfoHeader, block + kPicInfoHeader, masks);
    std::memcpy(head->data() + kPicInfoHeader + masks, block + tableAt, colours);
    *blockBytes = static_cast<DWORD>(tableAt + colours + passed);
    return true;
}

bool PDDibBitsBytes(const BITMAPINFOHEADER& h, DWORD* bytes) {
    // The size of run-length data cannot be worked out from width and height, so the header's own
    // figure is used.
    if ((h.biCompression == BI_RLE8 && h.biBitCount == 8) || (h.biCompression == BI_RLE4 && h.biBitCount == 4)) {
        *bytes = h.biSizeImage;
        return true;
    }
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) {
        return false;
    }
    // The height may be negative for top-down rows, and its size is what counts. The product is
    // formed in 64 bits and refused below if it does not fit a DWORD.
    const uint64_t total = PicStride(h) * static_cast<uint64_t>(std::llabs(static_cast<int64_t>(h.biHeight)));
    if (total == 0 || total > UINT32_MAX) {
        return false;
    }
    *bytes = static_cast<DWORD>(total);
    return true;
}

DWORD BuildBitmapObject(PDBitmapCall& c, CPDDocument* doc, CPDTableShape* target) {
    return PicBuildBlit(PicBlitKind::Plain, c, doc, target);
}

DWORD BuildStretchBitmapObject(PDBitmapCall& c, CPDDocument* doc, CPDTableShape* target) {
    return PicBuildBlit(PicBlitKind::Stretch, c, doc, target);
}

DWORD BuildStretchDibObject(PDBitmapCall& c, CPDDocument* doc, CPDTableShape* target) {
    return PicBuildBlit(PicBlitKind::Stretch, c, doc, target);
}

DWORD BuildDibToDeviceObject(PDBitmapCall& c, CPDDocument* doc, CPDTableShape* target) {
    // The caller's operation is replaced, since this kind of call is a plain copy.
    c.rop = SRCCOPY;
    return PicBuildBlit(PicBlitKind::ToDevice, c, doc, target);
}

DWORD BuildAlphaBitmapObject(PDBitmapCall& c, CPDDocument* doc, CPDTableShape* target) {
    return PicBuildBlit(PicBlitKind::Alpha, c, doc, target);
}

// Replaces a colour table of 16-bit palette indexes by real colours. The palette holds its count
// at byte 2 and its entries of four bytes from byte 4. A refusal leaves the head as it was.
bool PDResolvePaletteIndexes(const BITMAPINFOHEADER& h, const BYTE* indexes, DWORD indexBytes, const BYTE* palette,
                             DWORD paletteBytes, std::vector<BYTE>* head) {
    if (h.biBitCount > 8 || !palette || paletteBytes < 4) {
        return false;
    }
    const DWORD most = 1u << h.biBitCount;
    const DWORD colours = h.biClrUsed ? h.biClrUsed : most;
    // Each index takes two bytes, so 256 colours need 512 bytes of indexes.
    if (colours > most || static_cast<uint64_t>(colours) * 2 > indexBytes) {
        return false;
    }
    WORD entries = 0;
    std::memcpy(&entries, palette + 2, 2);
    // The count in the palette is cut down to the entries its bytes can hold.
    entries = static_cast<WORD>(std::min<DWORD>(entries, (paletteBytes - 4) / 4));
    // The table starts out as zeros, so an index past the end of the palette stays black.
    head->assign(kPicInfoHeader + colours * 4, 0);
    std::memcpy(head->data(), &h, kPicInfoHeader);
    reinterpret_cast<BITMAPINFOHEADER*>(head->data())->biSize = kPicInfoHeader;
    for (DWORD i = 0; i < colours; ++i) {
        WORD index = 0;
        std::memcpy(&index, indexes + i * 2, 2);
        if (index < entries) {
            const BYTE* pe = palette + 4 + index * 4u;  // red, green, blue, flags
            BYTE* out = head->data() + kPicInfoHeader + i * 4;
            // The DIB table wants blue first where the palette has red first, so the outer two
            // bytes change places.
            out[0] = pe[2];
            out[1] = pe[1];
            out[2] = pe[0];
        }
    }
    return true;
}

void PixelsToScreenTwips(HDC dc, POINT* points, int count) {
    float fx = kPicDefaultTwipsPerPixel, fy = kPicDefaultTwipsPerPixel;
    const int px = dc ? GetDeviceCaps(dc, HORZRES) : 0, py = dc ? GetDeviceCaps(dc, VERTRES) : 0;
    const int mx = dc ? GetDeviceCaps(dc, HORZSIZE) : 0, my = dc ? GetDeviceCaps(dc, VERTSIZE) : 0;
    // All four measures are needed; if one is missing both axes keep the default.
    if (px > 0 && py > 0 && mx > 0 && my > 0) {
        // Millimetres become inches and then twips: 508 mm are 20 inches or 28800 twips, which
        // over 1920 pixels makes 15 per pixel.
        fx = static_cast<float>(mx * 1440.0 / (px * 25.4));
        fy = static_cast<float>(my * 1440.0 / (py * 25.4));
    }
    for (int i = 0; points && i < count; ++i) {
        // The value is limited before the cast, because converting a double outside the range of
        // LONG is undefined. The fraction is dropped.
        points[i].x = static_cast<LONG>(std::clamp(points[i].x * static_cast<double>(fx), -2147483648.0, 2147483647.0));
        points[i].y = static_cast<LONG>(std::clamp(points[i].y * static_cast<double>(fy), -2147483648.0, 2147483647.0));
    }
}

DWORD LoadBmpFileAsObject(const char* path, CPDDocument* doc, CPDTableShape* target, bool fit) {
    PicFileHandle file = PicOpenForReading(path);
    if (!file) {
        return 0;
    }
    HANDLE h = file.get();
    const DWORD fileBytes = GetFileSize(h, nullptr);
    BYTE fileHeader[kPicBmpFileHeader];
    if (fileBytes == INVALID_FILE_SIZE || !PicReadExactly(h, fileHeader, kPicBmpFileHeader)) {
        return 0;
    }
    WORD type = 0;
    DWORD bitsOffset = 0;
    std::memcpy(&type, fileHeader, 2);
    std::memcpy(&bitsOffset, fileHeader + 10, 4);
    if (type != kPicBmpType) {
        return 0;
    }
    BITMAPINFOHEADER info{};
    // The header has to have at least the 40-byte form; the shorter 12-byte form is refused.
    if (!PicReadExactly(h, &info, kPicInfoHeader) || info.biSize < kPicInfoHeader) {
        return 0;
    }
    // The header and the colour information are read into one block, as a packed DIB holds them.
    DWORD extra = 0;
    if (info.biBitCount > 8) {
        extra = info.biCompression == BI_BITFIELDS ? kPicMaskBytes : 0;
    } else {
        const DWORD most = 1u << info.biBitCount;
        const DWORD colours = info.biClrUsed ? info.biClrUsed : most;
        if (colours > most) {
            return 0;
        }
        extra = colours * 4;
    }
    DWORD bitsBytes = info.biSizeImage;
    // A size of zero is allowed for uncompressed bitmaps, so it is worked out from padded rows, in
    // 64 bits.
    if (bitsBytes == 0) {
        const uint64_t computed =
            ((static_cast<uint64_t>(info.biBitCount) * static_cast<uint64_t>(std::max<LONG>(info.biWidth, 0)) + 31) /
             32) *
            std::llabs(static_cast<int64_t>(info.biHeight)) * 4;
        if (computed == 0 || computed > UINT32_MAX) {
            return 0;
        }
        bitsBytes = static_cast<DWORD>(computed);
    }
    // Nothing is allocated for more than the file holds.
    if (bitsOffset > fileBytes || bitsBytes > fileBytes - bitsOffset || extra > fileBytes) {
        return 0;
    }
    std::vector<BYTE> head(kPicInfoHeader + extra);
    std::memcpy(head.data(), &info, kPicInfoHeader);
    // A colour table follows the whole info header, which later forms make longer than 40
    // bytes; the three masks of such a form are its own next fields.
    const DWORD tableAt = kPicBmpFileHeader + info.biSize;
    // After a 40-byte header the file already stands at the table, and no seek is needed.
    if (info.biBitCount <= 8 && info.biSize > kPicInfoHeader &&
        (info.biSize > fileBytes || SetFilePointer(h, static_cast<LONG>(tableAt), nullptr, FILE_BEGIN) != tableAt)) {
        return 0;
    }
    if (extra != 0 && !PicReadExactly(h, head.data() + kPicInfoHeader, extra)) {
        return 0;
    }
    std::vector<BYTE> bits(bitsBytes);
    // The bits are found by the offset in the file header, since there may be a gap after the
    // colours.
    if (SetFilePointer(h, static_cast<LONG>(bitsOffset), nullptr, FILE_BEGIN) != bitsOffset ||
        !PicReadExactly(h, bits.data(), bitsBytes)) {
        return 0;
    }
    file.reset();
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(head.data());
    // Only 40 bytes of the header were kept, so its size must say so, or the colours would be
    // sought too far on.
    header->biSize = kPicInfoHeader;
    POINT size;
    const int64_t pixelsHigh = std::llabs(static_cast<int64_t>(info.biHeight));
    if (fit) {
        size.x = PicClamp32(int64_t{kPicFitTwipsPerPixel} * info.biWidth);
        if (info.biXPelsPerMeter != 0 && info.biYPelsPerMeter != 0) {
            // The height takes the ratio of the two resolutions: equal ones give 9 twips per
            // pixel, and a horizontal one twice the vertical gives 18. The result is cut to whole
            // twips before it is multiplied by the rows.
            const double perPixel =
                std::trunc(kPicFitTwipsPerPixel * static_cast<double>(info.biXPelsPerMeter) / info.biYPelsPerMeter);
            size.y = static_cast<LONG>(std::clamp(perPixel * static_cast<double>(pixelsHigh), -2147483648.0, 2147483647.0));
        } else {
            // Without a resolution in the header both sides use 17 twips per pixel, which replaces
            // the width set above.
            size.y = PicClamp32(kPicPlainTwipsPerPixel * pixelsHigh);
            size.x = PicClamp32(int64_t{kPicPlainTwipsPerPixel} * info.biWidth);
        }
    } else {
        size = PicScreenTwips(info.biWidth, static_cast<int>(std::min<int64_t>(pixelsHigh, INT32_MAX)));
    }
    return PicBuildWholePicture(size, kPDBitmapSourceDib, header, bits.data(), bitsBytes, doc, target);
}

DWORD LoadPictureFileAsObject(const char* path, CPDDocument* doc, CPDTableShape* target) {
    PicFileHandle file = PicOpenForReading(path);
    if (!file) {
        return 0;
    }
    const DWORD size = GetFileSize(file.get(), nullptr);
    if (size == 0 || size == INVALID_FILE_SIZE) {
        return 0;
    }
    std::vector<BYTE> bytes(size);
    if (!PicReadExactly(file.get(), bytes.data(), size)) {
        return 0;
    }
    return LoadJpegDataAsObject(bytes.data(), size, doc, target);
}

DWORD LoadJpegDataAsObject(const BYTE* bytes, DWORD size, CPDDocument* doc, CPDTableShape* target) {
    int width = 0, height = 0;
    // The data is decompressed to learn whether it can be read and how large the picture is; the
    // object keeps the compressed bytes.
    if (!bytes || size == 0 || !PDJpegDecompress(bytes, size, &width, &height) || width <= 0 || height <= 0) {
        return 0;
    }
    BITMAPINFOHEADER header{};
    header.biSize = kPicInfoHeader;
    header.biWidth = width;
    header.biHeight = height;
    // PicAddPictureResource copies this many bytes and refuses a zero.
    header.biSizeImage = size;
    // The build takes a writable block, while the caller's bytes are constant.
    std::vector<BYTE> copy(bytes, bytes + size);
    return PicBuildWholePicture(PicScreenTwips(width, height), kPDBitmapSourcePicture, &header, copy.data(), size, doc,
                             target);
}

DWORD BitmapHandleToObject(const BYTE* dib, DWORD length, CPDDocument* doc, CPDTableShape* target) {
    if (!dib || length < kPicInfoHeader) {
        return 0;
    }
    BITMAPINFOHEADER info;
    std::memcpy(&info, dib, kPicInfoHeader);
    std::vector<BYTE> head;
    DWORD block = 0;
    DWORD bitsBytes = 0;
    // The order matters: the first call also sets block, which is at most the length, so the
    // subtraction at the end cannot wrap.
    if (!PDCompactDibHead(dib, length, &head, &block) || !PDDibBitsBytes(info, &bitsBytes) ||
        bitsBytes > length - block) {
        return 0;
    }
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(head.data());
    // The builder may turn the rows over in place, so it works on a copy and leaves the caller's
    // DIB as it was.
    std::vector<BYTE> bits(dib + block, dib + block + bitsBytes);
    const POINT size = PicScreenTwips(info.biWidth, static_cast<int>(std::llabs(static_cast<int64_t>(info.biHeight))));
    return PicBuildWholePicture(size, kPDBitmapSourceDib, header, bits.data(), bitsBytes, doc, target);
}

// This form finds the document through the shape and measures the picture by the screen, without
// fitting.
bool LoadBmpFileAsObject(const char* path, CPDTableShape* target) {
    return LoadBmpFileAsObject(path, PicDocumentOf(target), target, false) != 0;
}

bool LoadPictureFileAsObject(const char* path, CPDTableShape* target) {
    return LoadPictureFileAsObject(path, PicDocumentOf(target), target) != 0;
}

bool BitmapHandleToObject(const BYTE* dib, DWORD length, CPDTableShape* target) {
    return BitmapHandleToObject(dib, length, PicDocumentOf(target), target) != 0;
}
