// Pictures the program exports for what is not drawn natively: shapes as Windows or enhanced
// metafiles, picture shapes as PNG, and a shape's box measured from its enhanced-metafile frame.
// Every export goes through a temporary file that is deleted once read.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "../document/document.h"
#include "../document/page.h"
#include "../graphics/colour_model.h"
#include "../model/image_module.h"
#include "../model/memory.h"
#include "../share/document_nodes.h"
#include "../share/node_kvf.h"
#include "pres_importer.h"
#include "pres_shape_convert.h"
#include "pres_pictures.h"
#include "unit_convert.h"

namespace {

// Turns a shape, picture or background that automation hands over into metafile bits, image bytes
// or a single colour that the importer can keep. ImportPicture tries a bitmap first and falls back
// to ImportMetafilePicture when no image bytes come back; ImportOwnObject falls back the same way
// when an object's properties cannot be read. Measuring and exporting often change the live shape
// (visibility, size, crop, colour, rotation), so the old values are read first and put back
// afterwards, and that order must be kept. m_pictureExportMode and m_backgroundMode choose between
// the clipboard and an exported file as the source. Results are allocated with PDAlloc and pass to
// the caller, with metafiles released through FreeMetafile.
constexpr LONG kPicFilterPng = 2;
constexpr LONG kPicFilterWmf = 4;
constexpr LONG kPicFilterEmf = 5;
constexpr LONG kPicEnhanced = 16;
constexpr LONG kPicWholePicture = 255;
constexpr LONG kPicFlash = 2;
constexpr LONG kPicTable = 19;
constexpr DWORD kPicPlaceableKey = 0x9AC6CDD7;
// Exported files larger than this are refused rather than read.
constexpr long kPicFileMax = 256L * 1024 * 1024;
// Enhanced-metafile frames are in 0.01 mm.
constexpr double kPicFrameToPoints = 0.72 * 0.03937007874015748;
constexpr double kPicDegree = 3.14159265358979323846 / 180.0;

// Holds one automation reference and releases it at the end of the scope, so the many early
// returns below need no clean-up of their own. It must not be copied, because both copies would
// release the same pointer. Several declared together are released in reverse order.
struct PicDispatch {
    IDispatch* p = nullptr;
    ~PicDispatch() {
        if (p) p->Release();
    }
};

// A temporary file named by the system, deleted when it goes.
struct PicTempFile {
    char path[MAX_PATH] = {};
    bool made = false;
    // With a unique number of 0, GetTempFileNameA creates the empty file as well as naming it, so
    // the name is already taken when the export writes over it. A folder length of MAX_PATH or
    // more means that the path did not fit, and made then stays false. Callers test made before
    // using path.
    explicit PicTempFile(const char* prefix) {
        char folder[MAX_PATH] = {};
        DWORD n = GetTempPathA(MAX_PATH, folder);
        made = n > 0 && n < MAX_PATH && GetTempFileNameA(folder, prefix, 0, path) != 0;
    }
    ~PicTempFile() {
        if (made) DeleteFileA(path);
    }
};

// Assembles the value byte by byte, low byte first, so the pointer needs no alignment. The caller
// must make sure that four bytes are there.
LONG picI32(const BYTE* p) {
    return static_cast<LONG>(static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 |
                             static_cast<DWORD>(p[2]) << 16 | static_cast<DWORD>(p[3]) << 24);
}

// The whole file into a new block, or null when it is missing, empty or too large.
BYTE* picReadWhole(const char* path, DWORD* size) {
    *size = 0;
    FILE* file = std::fopen(path, "rb");
    if (!file) return nullptr;
    BYTE* bytes = nullptr;
    // Stays -1 when the seek fails, and ftell gives -1 on failure too, so both cases fail the
    // length test below.
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    if (length > 0 && length <= kPicFileMax && std::fseek(file, 0, SEEK_SET) == 0) {
        bytes = static_cast<BYTE*>(PDAlloc(static_cast<unsigned>(length)));
        // A short read counts as a failure: the block is given back and size stays 0, so callers
        // never see a partly filled buffer. A block that is returned belongs to the caller, who
        // frees it with PDFree.
        if (bytes && std::fread(bytes, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length)) {
            *size = static_cast<DWORD>(length);
        } else {
            PDFree(bytes);
            bytes = nullptr;
        }
    }
    std::fclose(file);
    return bytes;
}

// The frame of an enhanced-metafile header, in points: left, top, width, height.
bool picEmfFrame(const BYTE* bytes, DWORD size, float box[4]) {
    // The header record: type 1, its size, bounds, frame, then the " EMF" signature.
    if (!bytes || size < 44 || picI32(bytes) != 1 || picI32(bytes + 40) != 0x464D4520) return false;
    // The 44-byte check above covers the four frame values at offsets 24 to 39 and the signature
    // at 40. A frame edge at 2540, which is 25.4 mm, becomes 72 points.
    const double left = picI32(bytes + 24) * kPicFrameToPoints, top = picI32(bytes + 28) * kPicFrameToPoints;
    const double right = picI32(bytes + 32) * kPicFrameToPoints, bottom = picI32(bytes + 36) * kPicFrameToPoints;
    box[0] = static_cast<float>(left);
    box[1] = static_cast<float>(top);
    box[2] = static_cast<float>(right - left);
    box[3] = static_cast<float>(bottom - top);
    return true;
}

// A rotated box becomes the upright box around its turned corners.
void picUprightBox(ImportedShape* record) {
    // A turn that is no number leaves the box as it stands.
    if (!std::isfinite(record->rotation)) record->rotation = 0.0f;
    // Whole turns such as 0, 360 or -720 leave the box untouched, so its fractional position and
    // size survive. Any other angle rounds the box to whole numbers.
    if (std::fmod(record->rotation, 360.0f) == 0.0f) return;
    // The centre is cut to a whole number before the corners are turned about it. A box at 100,100
    // of 100 by 50 has its centre at 150,125; turned by 90 degrees its corners fall on x 125 and
    // 175 and y 75 and 175, which gives a box at 125,75 of 50 by 100.
    const double cx = TruncToInt(record->left + record->width / 2.0);
    const double cy = TruncToInt(record->top + record->height / 2.0);
    const double a = record->rotation * kPicDegree, c = std::cos(a), s = std::sin(a);
    const double xs[2] = {record->left, record->left + record->width};
    const double ys[2] = {record->top, record->top + record->height};
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool first = true;
    for (double x : xs)
        for (double y : ys) {
            const double dx = x - cx, dy = y - cy;
            const double tx = TruncToInt(cx + dx * c - dy * s + 0.5);
            const double ty = TruncToInt(cy + dx * s + dy * c + 0.5);
            // The first corner seeds both limits. Without this the starting zeros would count as a
            // corner and stretch the box to the origin.
            if (first) {
                minX = maxX = tx, minY = maxY = ty;
                first = false;
            }
            minX = tx < minX ? tx : minX, maxX = tx > maxX ? tx : maxX;
            minY = ty < minY ? ty : minY, maxY = ty > maxY ? ty : maxY;
        }
    record->left = static_cast<float>(minX);
    record->top = static_cast<float>(minY);
    record->width = static_cast<float>(maxX - minX);
    record->height = static_cast<float>(maxY - minY);
    // The box now encloses the turned shape, so the angle is cleared; leaving it would have the
    // turn applied a second time by a later call.
    record->rotation = 0;
}

// Version 8 exports through a copy of the object, deleted again: a slide's copy is emptied of
// its shapes (the last first), so that its background alone is drawn. The Windows metafile is
// written to the path; false when nothing was exported.
bool picExportThroughCopy(IDispatch* object, const char* path) {
    PicDispatch copies, copy, shapes;
    // Nothing has been duplicated on this return, so there is nothing to delete. Past this point
    // every path reaches the CallDelete on copies at the end, whether or not the export worked,
    // and no copy stays behind in the presentation.
    if (!object || !CPPTAutomation::CallDuplicate2(object, &copies.p) || !copies.p) return false;
    bool exported = false;
    if (CPPTAutomation::CallRangeItem(1, copies.p, &copy.p) && copy.p) {
        if (CPPTAutomation::GetShapes(copy.p, &shapes.p) && shapes.p) {
            // Deleting a shape renumbers those after it. Counting up through three shapes would
            // delete 1, find the old 2 in its place and skip it; counting down leaves the numbers
            // still to come unchanged.
            for (LONG i = CPPTAutomation::GetShapesCount(shapes.p); i >= 1; --i) {
                PicDispatch shape;
                if (CPPTAutomation::CallShapesItem(static_cast<int>(i), shapes.p, &shape.p) && shape.p)
                    CPPTAutomation::CallDelete(shape.p);
            }
        }
        exported = CPPTAutomation::CallExport2(copy.p, 0, 0, "WMF", path);
    }
    CPPTAutomation::CallDelete(copies.p);
    return exported;
}

// Gives a cleared record with only the format set: 1 for a Windows metafile, 16 for an enhanced
// one. Callers add the bits later, so a record without bits is a valid result and FreeMetafile has
// to accept it.
ImportedMetafile* picNewMetafile(BYTE format) {
    auto* m = static_cast<ImportedMetafile*>(PDAlloc(sizeof(ImportedMetafile)));
    if (!m) return nullptr;
    *m = ImportedMetafile{};
    m->format = format;
    return m;
}

}  // namespace

// Accepts null. The memory handle is set only by the clipboard branch of ImportMetafilePicture;
// code that fills bits from a PDAlloc block must leave memory null, or the wrong release is used.
void CPPTImporter::FreeMetafile(ImportedMetafile* metafile) {
    if (!metafile) return;
    // Bits in global memory are that memory's, kept locked; others are a block of their own.
    if (metafile->memory) {
        GlobalUnlock(metafile->memory);
        GlobalFree(metafile->memory);
    } else {
        PDFree(metafile->bits);
    }
    PDFree(metafile);
}

// Measures without keeping the picture: the first 100 bytes of the exported file are enough for
// picEmfFrame. The record is written only after the header has passed, so a false return leaves
// its box as it was. Unlike ImportEmfPicture, this does not apply the record's rotation.
bool CPPTImporter::ExportShapeAsEmf(IDispatch* shape, CPDDocument* document, ImportedShape* record) {
    (void)document;
    if (!shape || !record) return false;
    PicTempFile file("wshp");
    if (!file.made || !CPPTAutomation::CallExport(shape, 0, 0, 0, kPicFilterEmf, file.path)) return false;
    BYTE head[100] = {};
    FILE* f = std::fopen(file.path, "rb");
    if (!f) return false;
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    float box[4];
    if (!picEmfFrame(head, static_cast<DWORD>(got), box)) return false;
    record->left = box[0];
    record->top = box[1];
    record->width = box[2];
    record->height = box[3];
    return true;
}

// Returns null when the export, the header check or an allocation fails, and the record's box is
// then unchanged. ImportMetafilePicture and ImportPicture rely on this to go on to another format.
ImportedMetafile* CPPTImporter::ImportEmfPicture(IDispatch* shape, CPDDocument* document, ImportedShape* record) {
    (void)document;
    PicTempFile file("EMF");
    if (!shape || !file.made || !CPPTAutomation::CallExport(shape, 0, 0, 0, kPicFilterEmf, file.path)) return nullptr;
    DWORD size = 0;
    BYTE* bytes = picReadWhole(file.path, &size);
    float box[4];
    if (!bytes || !picEmfFrame(bytes, size, box)) {
        PDFree(bytes);
        return nullptr;
    }
    ImportedMetafile* m = picNewMetafile(static_cast<BYTE>(kPicEnhanced));
    if (!m) {
        PDFree(bytes);
        return nullptr;
    }
    // Ownership of the block moves to the metafile here. Its memory handle stays null, so
    // FreeMetafile releases the bits with PDFree.
    m->bits = bytes;
    m->size = static_cast<LONG>(size);
    // A table keeps the box its record already has. For other shapes the frame replaces the box
    // first, and picUprightBox then turns that new box about its own centre, so the two steps
    // cannot be swapped.
    if (record && record->shapeType != kPicTable) {
        record->left = box[0];
        record->top = box[1];
        record->width = box[2];
        record->height = box[3];
        picUprightBox(record);
    }
    return m;
}

// Tries the enhanced format when the picture mode asks for it, then takes a Windows metafile from
// the clipboard or from an exported file, depending on m_pictureExportMode. Null is returned for
// the excluded object kind, a failed allocation or an unusable clipboard picture. Several later
// failures return a record without bits instead, so callers must check bits as well as the
// pointer.
ImportedMetafile* CPPTImporter::ImportMetafilePicture(IDispatch* shape, CPDDocument* document,
                                                      ImportedShape* record) {
    const ShapeImportInfo* info = record ? record->info : nullptr;
    if (info && info->oleKind == kPicFlash) return nullptr;
    if (info && info->pictureMode == kPicEnhanced) {
        // A failed enhanced export is not final; control drops through to the Windows metafile
        // below.
        if (ImportedMetafile* emf = ImportEmfPicture(shape, document, record)) return emf;
    }
    ImportedMetafile* m = picNewMetafile(1);
    if (!m || !shape) return m;
    if (!m_pictureExportMode) {
        // The program's own copy of the shape: the clipboard picture's extent and metafile.
        HGLOBAL copied = CopyShapeMetafile(shape, m_progressWindow.load());
        METAFILEPICT picture{};
        // The handle came from GetClipboardData and so belongs to the clipboard. It is not freed
        // here; the bits are copied out into a vector and then into memory of our own.
        const std::vector<BYTE> bits = MetafilePictureBits(copied, &picture);
        if (!copied || GlobalSize(copied) < sizeof(METAFILEPICT)) {
            FreeMetafile(m);
            return nullptr;
        }
        m->mappingMode = picture.mm;
        m->xExtent = picture.xExt;
        m->yExtent = picture.yExt;
        // The record keeps its size as a LONG, so bits too long for that are treated as if there
        // were none. The mapping mode and extent already stored are still returned.
        const bool fits = bits.size() <= static_cast<size_t>(std::numeric_limits<LONG>::max());
        HGLOBAL memory = bits.empty() || !fits ? nullptr : GlobalAlloc(GMEM_MOVEABLE, bits.size());
        auto* locked = memory ? static_cast<BYTE*>(GlobalLock(memory)) : nullptr;
        if (!locked) {
            if (memory) GlobalFree(memory);
            return m;
        }
        std::memcpy(locked, bits.data(), bits.size());
        // The memory stays locked for the life of the record, because bits points into it.
        // FreeMetafile does the matching unlock.
        m->bits = locked;
        m->size = static_cast<LONG>(bits.size());
        m->memory = memory;
        return m;
    }
    // The program's Windows-metafile export (a background shape's on version 8 through a copy
    // of it); without a placeable header the picture has no extent.
    PicTempFile file("bkwmf");
    const bool throughCopy = InstalledVersion() == 8;
    if (!file.made || !(throughCopy ? picExportThroughCopy(shape, file.path)
                                    : CPPTAutomation::CallExport(shape, 0, 0, 0, kPicFilterWmf, file.path)))
        return m;
    DWORD size = 0;
    // ReadMetafileFile leaves out a placeable header, so the bits begin at the standard metafile
    // header. That is why the bounds are read from the file again below.
    m->bits = ReadMetafileFile(file.path, &size);
    if (!m->bits) return m;
    m->size = static_cast<LONG>(size);
    BYTE head[22] = {};
    if (FILE* f = std::fopen(file.path, "rb")) {
        if (std::fread(head, 1, sizeof head, f) == sizeof head && static_cast<DWORD>(picI32(head)) == kPicPlaceableKey) {
            // Bounds are signed 16-bit values and may be negative: the bytes 9C FF give -100. The
            // units per inch at offset 14 are read unsigned instead.
            auto s16 = [&](int at) { return static_cast<LONG>(static_cast<SHORT>(head[at] | head[at + 1] << 8)); };
            m->boundsLeft = s16(6);
            m->boundsTop = s16(8);
            m->boundsRight = s16(10);
            m->boundsBottom = s16(12);
            m->unitsPerInch = static_cast<LONG>(static_cast<WORD>(head[14] | head[15] << 8));
            // A zero here would divide by zero below, so the extent is left unset. With bounds
            // from 0 to 2880 at 1440 units per inch, the extent is 2880 * 2540 / 1440 = 5080, or
            // 50.8 mm.
            if (m->unitsPerInch > 0) {
                // The picture's size in 0.01 mm, as a clipboard picture gives it.
                m->mappingMode = 8;
                m->xExtent = static_cast<LONG>((m->boundsRight - m->boundsLeft) * 2540LL / m->unitsPerInch);
                m->yExtent = static_cast<LONG>((m->boundsBottom - m->boundsTop) * 2540LL / m->unitsPerInch);
            }
        }
        std::fclose(f);
    }
    return m;
}

// For numbers 1 and 2 the picture comes from the file QsPictureFilePath names, which is deleted
// after reading; other values export the shape anew. Failure shows as null data, which
// ImportPicture tests. The data belongs to the caller.
ImportedImage CPPTImporter::ReadPngImage(IDispatch* shape, CPDDocument* document, int qsNumber) {
    (void)document;
    ImportedImage image{};
    image.key = -1;
    image.format = 2;
    DWORD size = 0;
    if (qsNumber == 1 || qsNumber == 2) {
        char path[MAX_PATH] = {};
        if (!QsPictureFilePath(qsNumber, path)) return image;
        image.data = picReadWhole(path, &size);
        DeleteFileA(path);
    } else {
        PicTempFile file("PNG");
        if (!file.made || !CPPTAutomation::CallExport(shape, 0, 0, 0, kPicFilterPng, file.path)) return image;
        image.data = picReadWhole(file.path, &size);
    }
    image.imageSize = image.totalSize = size;
    // Width and height are the shape's own, cut to whole numbers and raised to at least 1; they
    // are not the pixel counts stored in the PNG.
    image.width = TruncToInt(CPPTAutomation::GetWidth(shape));
    image.height = TruncToInt(CPPTAutomation::GetHeight(shape));
    if (image.width < 1) image.width = 1;
    if (image.height < 1) image.height = 1;
    return image;
}

namespace {

// The shape at its unscaled size, as the program keeps it.
void picFullSize(IDispatch* shape, float* width, float* height) {
    // The -1 makes the factor relative to the original size, so 1.0 brings the shape back to that
    // size. This changes the live shape: callers read the shown width and height beforehand and
    // must put them back.
    CPPTAutomation::CallScaleWidth(shape, 1.0f, -1);
    CPPTAutomation::CallScaleHeight(shape, 1.0f, -1);
    *width = CPPTAutomation::GetWidth(shape);
    *height = CPPTAutomation::GetHeight(shape);
}

void picPutSize(IDispatch* shape, float width, float height) {
    CPPTAutomation::PutWidth(shape, width);
    CPPTAutomation::PutHeight(shape, height);
}

}  // namespace

// Expects the shape to stand at width by height, resizes it to newWidth by newHeight and leaves it
// there. ImportPicture depends on that, passing the full size as the current one to get the shown
// size back. A failed export or read also answers false, so false does not prove that the picture
// is opaque.
bool CPPTImporter::IsScaledPngTransparent(IDispatch* shape, float width, float height, float newWidth,
                                          float newHeight) {
    // A zero width is skipped because it cannot serve as a divisor. The factor is relative to the
    // current size, and the exact value is then set so that scaling leaves no rounding error.
    if (width != newWidth && width != 0) {
        CPPTAutomation::CallScaleWidth(shape, newWidth / width, 0);
        CPPTAutomation::PutWidth(shape, newWidth);
    }
    if (height != newHeight && height != 0) {
        CPPTAutomation::CallScaleHeight(shape, newHeight / height, 0);
        CPPTAutomation::PutHeight(shape, newHeight);
    }
    PicTempFile file("PNG");
    if (!file.made || !CPPTAutomation::CallExport(shape, 0, 0, 0, kPicFilterPng, file.path)) return false;
    DWORD size = 0;
    BYTE* bytes = picReadWhole(file.path, &size);
    const bool transparent = bytes && PDIsPngTransparent(bytes, size) > 0;
    PDFree(bytes);
    return transparent;
}

// Returns either an ImportedPicture with image bytes or an ImportedMetafile, both as void*. Up to
// version 9 the bitmap is taken out of a metafile after the picture's settings are neutralised;
// later versions export a PNG at a size chosen from the shown and original areas. When neither
// gives data, ImportMetafilePicture decides the result.
void* CPPTImporter::ImportPicture(IDispatch* shape, CPDDocument* document, ImportedShape* record, int qsNumber,
                                  BYTE pictureFlag) {
    const ShapeImportInfo* info = record ? record->info : nullptr;
    const int version = InstalledVersion();
    PicDispatch format;
    auto* picture = static_cast<ImportedPicture*>(PDAlloc(sizeof(ImportedPicture)));
    if (!picture) return nullptr;
    *picture = ImportedPicture{};
    picture->valid = 1;
    picture->image.key = -1;
    // Without a picture format there is nothing to export, and the record goes back marked valid
    // but without image data; the metafile fallback is not tried.
    if (!CPPTAutomation::GetPictureFormat(shape, &format.p) || !format.p) return picture;
    const bool whole = info && info->pictureMode == kPicWholePicture;
    LONG transparentBackground = 0;
    float rotation = 0;
    // In whole-picture mode crop, colour and rotation are neither read nor, further down, reset
    // and put back. The crops keep their initial values, and scaling at the end works on those.
    if (!whole) {
        transparentBackground = CPPTAutomation::GetTransparentBackground(format.p);
        picture->cropLeft = CPPTAutomation::GetCropLeft(format.p);
        picture->cropTop = CPPTAutomation::GetCropTop(format.p);
        picture->cropRight = CPPTAutomation::GetCropRight(format.p);
        picture->cropBottom = CPPTAutomation::GetCropBottom(format.p);
        picture->colorType = CPPTAutomation::GetColorType(format.p);
        picture->brightness = CPPTAutomation::GetBrightness(format.p);
        picture->contrast = CPPTAutomation::GetContrast(format.p);
        rotation = CPPTAutomation::GetRotation(shape);
    }
    float sx = 1, sy = 1;
    int bitmaps = 0;
    // A hidden shape is shown for the export and hidden again.
    const bool hidden = !CPPTAutomation::GetVisible(shape);
    // Each way out after this must hide the shape again. The enhanced-metafile return does so
    // itself; the others pass the common line after the branches.
    if (hidden) CPPTAutomation::PutVisible(shape, -1);
    if (qsNumber) {
        picture->image = ReadPngImage(shape, document, qsNumber);
    } else if (version <= 9) {
        // What would change the exported bitmap is reset in the program and put back after.
        const bool cropped =
            picture->cropLeft != 0 || picture->cropTop != 0 || picture->cropRight != 0 || picture->cropBottom != 0;
        if (!whole) {
            // The old values are in picture, transparentBackground and rotation by now. Crops that
            // are zero are not touched, and the same tests guard the putting back.
            CPPTAutomation::PutTransparentBackground(format.p, 0);
            if (picture->cropLeft != 0) CPPTAutomation::PutCropLeft(format.p, 0);
            if (picture->cropTop != 0) CPPTAutomation::PutCropTop(format.p, 0);
            if (picture->cropRight != 0) CPPTAutomation::PutCropRight(format.p, 0);
            if (picture->cropBottom != 0) CPPTAutomation::PutCropBottom(format.p, 0);
            CPPTAutomation::PutColorType(format.p, 1);
            CPPTAutomation::PutBrightness(format.p, 0.5f);
            CPPTAutomation::PutContrast(format.p, 0.5f);
            CPPTAutomation::PutRotation(shape, 0);
            if (cropped) {
                // The crops are already off, so this measures the uncropped picture at its shown
                // scale. A width of 50 against an original 200 gives sx 0.25, and a left crop of
                // 40 is later stored as 10.
                const float width = CPPTAutomation::GetWidth(shape), height = CPPTAutomation::GetHeight(shape);
                float fullWidth = 0, fullHeight = 0;
                picFullSize(shape, &fullWidth, &fullHeight);
                sx = fullWidth != 0 ? width / fullWidth : 1;
                sy = fullHeight != 0 ? height / fullHeight : 1;
                // A ratio of 106 or more on either axis discards both, so the crops are stored
                // unscaled.
                if (sx >= 106 || sy >= 106) sx = sy = 1;
                picPutSize(shape, width, height);
            }
        }
        picture->image = ExportPictureDib(shape, document, &bitmaps);
        if (!whole) {
            // The crops put back here come from picture, so they must still be the values that
            // were read. That is why they are multiplied by sx and sy only at the very end.
            CPPTAutomation::PutTransparentBackground(format.p, transparentBackground);
            if (picture->cropLeft != 0) CPPTAutomation::PutCropLeft(format.p, picture->cropLeft);
            if (picture->cropTop != 0) CPPTAutomation::PutCropTop(format.p, picture->cropTop);
            if (picture->cropRight != 0) CPPTAutomation::PutCropRight(format.p, picture->cropRight);
            if (picture->cropBottom != 0) CPPTAutomation::PutCropBottom(format.p, picture->cropBottom);
            CPPTAutomation::PutColorType(format.p, picture->colorType);
            CPPTAutomation::PutBrightness(format.p, picture->brightness);
            CPPTAutomation::PutContrast(format.p, picture->contrast);
            CPPTAutomation::PutRotationAsRead(shape, rotation);
        }
    } else {
        const float width = CPPTAutomation::GetWidth(shape), height = CPPTAutomation::GetHeight(shape);
        float fullWidth = 0, fullHeight = 0;
        picFullSize(shape, &fullWidth, &fullHeight);
        const float fullArea = fullWidth * fullHeight;
        if (!pictureFlag) {
            // The root of the area ratio gives an average linear scale: 200 by 150 shown from an
            // original 100 by 75 is a ratio of 4 and r = 2, outside the 0.75 to 1.25 band. An
            // empty original counts as unscaled.
            const float r = fullArea > 0 ? std::sqrt(width * height / fullArea) : 1.0f;
            if (r > 1.25f || r < 0.75f) {
                // Far from its own size a picture is better taken as drawn, unless it lets the
                // page show through.
                if (!IsScaledPngTransparent(shape, fullWidth, fullHeight, width, height)) {
                    // Exported while shown, as every export of the picture is.
                    if (ImportedMetafile* emf = ImportEmfPicture(shape, document, record)) {
                        if (hidden) CPPTAutomation::PutVisible(shape, 0);
                        PDFree(picture);
                        return emf;
                    }
                }
            } else {
                // Within the band the export is made at the larger of the two sizes. An enlarged
                // picture gets its shown size before the export, a reduced one only afterwards.
                if (r > 1) picPutSize(shape, width, height);
                picture->image = ReadPngImage(shape, document, 0);
                if (r < 1) picPutSize(shape, width, height);
            }
        } else {
            const float q = fullArea > 0 ? width * height / fullArea : 1.0f;
            float exportWidth = fullWidth, exportHeight = fullHeight;
            if (q < 0.25f) {
                // Strongly reduced pictures are exported at two or three times their shown size
                // instead of full size. With q = 0.16 the factor is 2 * 0.4 = 0.8; with q = 0.04
                // it is 3 * 0.2 = 0.6.
                const float factor = q > 1.0f / 9 ? 2 * std::sqrt(q) : 3 * std::sqrt(q);
                CPPTAutomation::CallScaleWidth(shape, factor, -1);
                CPPTAutomation::CallScaleHeight(shape, factor, -1);
                exportWidth = CPPTAutomation::GetWidth(shape);
                exportHeight = CPPTAutomation::GetHeight(shape);
            }
            picture->image = ReadPngImage(shape, document, 0);
            // Crops are to be scaled from the exported size to the shown one: a picture exported
            // at twice its shown width gives sx 0.5. The same factors, relative to the current
            // size, then shrink the live shape before its exact size is set.
            sx = exportWidth != 0 ? width / exportWidth : 1;
            sy = exportHeight != 0 ? height / exportHeight : 1;
            CPPTAutomation::CallScaleWidth(shape, sx, 0);
            CPPTAutomation::CallScaleHeight(shape, sy, 0);
            picPutSize(shape, width, height);
        }
    }
    if (hidden) CPPTAutomation::PutVisible(shape, 0);
    // The picture record is dropped before the fallback, since a metafile record replaces it.
    if (!picture->image.data) {
        PDFree(picture);
        return ImportMetafilePicture(shape, document, record);
    }
    // Bitmap results have their box turned here. An enhanced metafile has already had this done in
    // ImportEmfPicture, before the earlier return.
    if (record) picUprightBox(record);
    picture->transparent = transparentBackground || bitmaps >= 2 ? 1 : 0;
    picture->transparentColor = 0xFFFFFF;
    picture->cropLeft *= sx;
    picture->cropRight *= sx;
    picture->cropTop *= sy;
    picture->cropBottom *= sy;
    return picture;
}

// Returns the horizontal scale divided by the vertical one, so 1 means evenly scaled. An
// uncropped, unlocked shape of original size 200 by 100 shown at 100 by 100 gives 0.5 / 1 = 0.5.
// The live shape is resized for measuring and then restored.
float CPPTImporter::ReadPictureCropScale(IDispatch* shape, const ShapeImportInfo* info) {
    const LONG lock = CPPTAutomation::GetLockAspectRatio(shape);
    // With the aspect ratio locked, setting one side would move the other. The lock comes off
    // before anything is resized and goes back on only after width and height are restored.
    CPPTAutomation::PutLockAspectRatio(shape, 0);
    float cropLeft = 0, cropTop = 0, cropRight = 0, cropBottom = 0;
    const LONG ole = info ? info->oleKind : 0;
    if (ole == 4 || ole == 5 || ole == 6) {
        PicDispatch format;
        if (CPPTAutomation::GetPictureFormat(shape, &format.p) && format.p) {
            cropLeft = CPPTAutomation::GetCropLeft(format.p);
            cropTop = CPPTAutomation::GetCropTop(format.p);
            cropRight = CPPTAutomation::GetCropRight(format.p);
            cropBottom = CPPTAutomation::GetCropBottom(format.p);
        }
    }
    const float width = CPPTAutomation::GetWidth(shape), height = CPPTAutomation::GetHeight(shape);
    CPPTAutomation::CallScaleWidth(shape, 1.0f, -1);
    CPPTAutomation::CallScaleHeight(shape, 1.0f, -1);
    const float fullWidth = CPPTAutomation::GetWidth(shape), fullHeight = CPPTAutomation::GetHeight(shape);
    float u = 1, v = 1;
    // The crops enter differently for a locked shape. With an original width of 200, crops of 20
    // on each side and a shown width of 80, the locked case gives 80 / 160 = 0.5 and the unlocked
    // one (40 + 80) / 200 = 0.6.
    if (lock) {
        const float dw = fullWidth - cropLeft - cropRight, dh = fullHeight - cropTop - cropBottom;
        u = dw != 0 ? width / dw : 1;
        v = dh != 0 ? height / dh : 1;
    } else {
        u = fullWidth != 0 ? (cropLeft + cropRight + width) / fullWidth : 1;
        v = fullHeight != 0 ? (cropTop + cropBottom + height) / fullHeight : 1;
    }
    CPPTAutomation::PutWidth(shape, width);
    CPPTAutomation::PutHeight(shape, height);
    CPPTAutomation::PutLockAspectRatio(shape, lock);
    if (u >= 106 || v >= 106) u = v = 1;
    // A vertical scale of almost nothing would make the quotient meaningless or infinite, so the
    // shape counts as evenly scaled.
    return std::fabs(v) <= 0.0005f ? 1.0f : u / v;
}

// The maker's own objects become nodes of the page with the object conversion; until then they
// are drawn as the program's picture of them.
void* CPPTImporter::ImportOwnObject(IDispatch* shape, CPDDocument* document, ImportedShape* record) {
    // The result is an ImportedOwnObject holding a node, or the metafile that stands in for it, or
    // null. The record's importKind tells the first two apart, so it has to be changed together
    // with the fallback.
    CPDPage* page = document ? document->GetWorkingPage() : nullptr;
    if (!page || !record) return nullptr;
    CPDNodeDocument* documentNode = PDGetDocumentNode(document);
    CPDNodePage* pageNode = documentNode ? documentNode->GetPageNode(page->GetPageNumber()) : nullptr;
    auto* own = static_cast<ImportedOwnObject*>(PDAlloc(sizeof(ImportedOwnObject)));
    if (!own) return nullptr;
    auto* node = new (std::nothrow) CPDNodeKVF(kPDTypeComponent, pageNode);
    if (!node) {
        PDFree(own);
        return nullptr;
    }
    own->propsRead = 0;
    own->node = node;
    IDispatch* format = GetShapeOLEFormat(shape);
    // A shape without an OLE format still yields its node, with propsRead left at 0. Only when a
    // format exists but its object cannot be read does the code below drop the node and use a
    // picture.
    if (!format) return own;
    IDispatch* object = GetOLEFormatObject(format);
    format->Release();
    IPDKVFEnvironment* environment = PDGetKVFEnvironment();
    const bool read = object && environment && environment->ReadOleObjectProps(*node, object, record->importKind == 33);
    if (object) object->Release();
    if (read) {
        // The node answers to the kind its description names (web pages keep their files
        // where they are, and the component is looked up by it) before any reload.
        node->SetTypeName(node->GetInfo().m_typeName);
        own->propsRead = 1;
        return own;
    }
    delete node;
    PDFree(own);
    // Drawn as the program's picture of it: the record's kind says so, for the converter and
    // for whoever frees the content.
    record->importKind = kImportedKindMetafile;
    return ImportMetafilePicture(shape, document, record);
}

// Gets Windows-metafile bits from the clipboard, from a copy's export or from a direct export,
// then has ExtractSingleDib take the one bitmap out of them. Null data means failure at any step.
// The caller owns the data and frees it with PDFree.
ImportedImage CPPTImporter::ExportPictureDib(IDispatch* object, CPDDocument* document, int* bitmaps) {
    (void)document;
    ImportedImage image{};
    image.key = -1;
    if (bitmaps) *bitmaps = 0;
    // Outside background mode the picture is the program's own copy of the object; a copy
    // that gives none gives no image.
    DWORD size = 0;
    BYTE* metafile = nullptr;
    if (!m_backgroundMode) {
        if (!object) return image;
        const std::vector<BYTE> copied = MetafilePictureBits(CopyShapeMetafile(object, m_progressWindow.load()), nullptr);
        // The clipboard bits are moved into a PDAlloc block so that all three sources can be
        // released by the same PDFree after the extraction.
        if (copied.empty() || !(metafile = static_cast<BYTE*>(PDAlloc(static_cast<unsigned>(copied.size()))))) return image;
        std::memcpy(metafile, copied.data(), copied.size());
        size = static_cast<DWORD>(copied.size());
    } else if (InstalledVersion() == 8) {
        // A file of its own in the temporary folder, not a fixed name at the root of a drive.
        PicTempFile file("bkwmf");
        if (file.made && picExportThroughCopy(object, file.path)) metafile = ReadMetafileFile(file.path, &size);
        if (!metafile) return image;
    } else {
        PicTempFile file("bkwmf");
        if (!object || !file.made || !CPPTAutomation::CallExport(object, 0, 0, 0, kPicFilterWmf, file.path)) return image;
        metafile = ReadMetafileFile(file.path, &size);
        if (!metafile) return image;
    }
    DWORD dibSize = 0;
    int count = 0;
    // This gives null unless the metafile holds exactly one usable bitmap and no other drawing
    // record. The count is passed on before that is tested, so the caller learns it even when
    // there is no image.
    BYTE* dib = ExtractSingleDib(metafile, size, &count, &dibSize);
    PDFree(metafile);
    if (bitmaps) *bitmaps = count;
    if (!dib) return image;
    // The extraction checked the header and the bytes behind it.
    const LONG width = picI32(dib + 4), height = picI32(dib + 8);
    const LONG bits = static_cast<LONG>(dib[14] | dib[15] << 8);
    image.width = width;
    image.height = height;
    image.bitCount = bits;
    image.format = 0;
    image.totalSize = dibSize;
    image.imageSize = static_cast<DWORD>(picI32(dib + 20));
    // A header may leave its image size at 0, so it is worked out from rows padded to 4 bytes. A
    // 24-bit row of 10 pixels is 240 bits, and (240 + 31) / 32 * 4 = 32 bytes. A negative height
    // marks rows stored top down and counts by its absolute value.
    if (image.imageSize == 0) {
        const unsigned long long stride = (static_cast<unsigned long long>(bits) * static_cast<unsigned long long>(width) + 31) / 32 * 4;
        image.imageSize = static_cast<DWORD>(stride * static_cast<unsigned long long>(height < 0 ? -static_cast<long long>(height) : height));
    }
    image.data = dib;
    return image;
}

// Falls back to white whenever a needed object cannot be had. A background that is not visible
// takes the scheme's first colour, a picture or texture fill its average colour, and other fills
// their foreground colour.
DWORD CPPTImporter::ReadBackgroundColor(IDispatch* object, CPDDocument* document) {
    PicDispatch background;
    if (!CPPTAutomation::GetBackGround(object, &background.p) || !background.p) return 0xFFFFFF;
    if (!CPPTAutomation::GetVisible(background.p)) {
        ImportedColorScheme scheme{};
        ImportColorScheme(object, &scheme);
        return scheme.valid ? scheme.colors[0] : 0xFFFFFF;
    }
    PicDispatch fill;
    if (!CPPTAutomation::GetFill(background.p, &fill.p) || !fill.p) return 0xFFFFFF;
    const LONG type = CPPTAutomation::GetType(fill.p);
    if (type == kImportedFillPicture || type == kImportedFillTexture) {
        PicDispatch parent;
        if (CPPTAutomation::GetParent(fill.p, &parent.p) && parent.p) {
            const int mode = m_backgroundMode;
            // Makes ExportPictureDib export the parent to a file instead of copying it to the
            // clipboard. The former mode is put back straight after the call, before the result is
            // examined.
            m_backgroundMode = 1;
            ImportedImage image = ExportPictureDib(parent.p, document, nullptr);
            m_backgroundMode = mode;
            DWORD colour = 0xFFFFFF;
            // Averaged only when the rows the header describes are all there.
            const unsigned long long stride =
                (static_cast<unsigned long long>(image.bitCount) * static_cast<unsigned long long>(image.width) + 31) / 32 * 4;
            const unsigned long long rows = static_cast<unsigned long long>(image.height < 0 ? -static_cast<long long>(image.height) : image.height);
            if (image.data && image.imageSize >= stride * rows && image.totalSize >= 40ull + image.imageSize) {
                const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(image.data);
                // The colour table lies between the header and the rows.
                const DWORD table = image.totalSize - 40 - image.imageSize;
                colour = AverageDibColor(header, image.data + 40 + table);
            }
            PDFree(image.data);
            return colour;
        }
    }
    return ReadNamedColor(fill.p, "ForeColor");
}

// True when neither fill colour contradicts the scheme. An invalid scheme, or any object or colour
// that cannot be fetched, answers false.
bool CPPTImporter::BackgroundMatchesScheme(const ImportedColorScheme& scheme) {
    if (!scheme.valid) return false;
    PicDispatch background, shape, fill;
    if (!CPPTAutomation::GetBackGround(m_automation.SlideRange(), &background.p) || !background.p ||
        !CPPTAutomation::CallRangeItem(1, background.p, &shape.p) || !shape.p ||
        !CPPTAutomation::GetFill(shape.p, &fill.p) || !fill.p)
        return false;
    for (const char* member : {"ForeColor", "BackColor"}) {
        PicDispatch color;
        if (!CPPTAutomation::GetColorByName(fill.p, member, &color.p) || !color.p) return false;
        const ColorTriple t = ReadColorTriple(color.p);
        // Type 2 is a colour taken from the scheme; other colours are passed over and do not count
        // as a mismatch. Scheme indexes run from 1 to 8 and map to colors[0] to colors[7], so the
        // range is tested before the lookup.
        if (t.type != 2) continue;
        if (t.schemeIndex < 1 || t.schemeIndex > 8 || t.color != scheme.colors[t.schemeIndex - 1]) return false;
    }
    return true;
}
