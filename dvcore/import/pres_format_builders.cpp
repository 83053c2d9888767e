// The resources imported shapes point to: fills, lines, shadows, 3-D formats, actions, builds,
// pictures, strings and quick-start controls, each added once to the working page.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "../document/document.h"
#include "../document/page.h"
#include "../model/memory.h"
#include "color.h"
#include "effect_formats.h"
#include "fill_format.h"
#include "image.h"
#include "line_format.h"
#include "page_resources.h"
#include "pres_shape_convert.h"
#include "quick_start.h"
#include "record_fields.h"
#include "text_builder.h"
#include "unit_convert.h"

namespace {

// A byte offset in the fill record, not a bit mask. The kind 12 record keeps a flag at byte 4, so
// its picture key sits at 8 where the other picture records have it at 4.
constexpr int kFmtFillPictureFlag = 4;
// Header values for a format 2 image. Its bytes are stored as they came, so there is no packer
// result to take the bit count and packing from.
constexpr BYTE kFmtPngBits = 16;
constexpr BYTE kFmtPngPacking = 9;
// The size of a plain BITMAPINFOHEADER. A DIB whose biSize differs, such as one with a longer V4
// or V5 header, is turned down.
constexpr int kFmtDibHeader = 40;

// A null scheme gives a default PDColorScheme, so callers need no test of their own. The copy
// length comes from the destination, so the imported colour array must be at least that long and
// laid out alike.
PDColorScheme fmtScheme(const ImportedColorScheme* scheme) {
    PDColorScheme out;
    if (scheme) {
        out.valid = scheme->valid ? 1 : 0;
        std::memcpy(out.colors, scheme->colors, sizeof out.colors);
    }
    return out;
}

// Callers leave three bytes for the colour at `at`: the two-colour gradient puts one at 7 and the
// next at 10.
void fmtResolved(BYTE* at, const ColorTriple& c, const PDColorScheme& scheme) {
    ResolveColor24(at, c.color, static_cast<DWORD>(c.schemeIndex), static_cast<DWORD>(c.type), &scheme);
}

// Truncates rather than rounds: 0.255 gives 25. The result fits the byte only for inputs from 0 to
// just under 2.56.
BYTE fmtHundredths(float v) { return static_cast<BYTE>(static_cast<int>(v * 100.0f)); }

// Binds the object and adds it to the working page's table of that kind; -1 when it cannot be
// added. The page may keep an equal object instead and delete this one.
int fmtAdd(CPDObject* object, CPDDocument* doc, int kind, bool shared) {
    CPDPage* page = doc ? doc->GetWorkingPage() : nullptr;
    // The object belongs to this function from the call on. Each failure path deletes it, so a
    // caller must not touch its pointer afterwards, whatever the answer.
    if (!object || !page) {
        delete object;
        return -1;
    }
    object->SetDocument(doc);
    object->AttachDocument(doc);
    const int key = doc->AddObjectToPage(object, kind, shared, page);
    // A refused add shows as key 0. It becomes -1 here, the value the AddImported functions use
    // for failure.
    if (key == 0) {
        delete object;
        return -1;
    }
    return key;
}

// The colour table's bytes of a packed DIB; false for a header the packer cannot take.
bool fmtDibTable(const BITMAPINFOHEADER& h, DWORD* bytes) {
    // A negative height is allowed and means top-down rows. INT32_MIN is refused because it has no
    // positive counterpart in the 32-bit height field.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN || h.biPlanes != 1) return false;
    switch (h.biBitCount) {
    case 1:
    case 4:
    case 8: {
        if (h.biCompression != BI_RGB) return false;
        // Entries are four bytes, and a biClrUsed of 0 stands for the full table: 8 bits give 256
        // entries or 1024 bytes, while a biClrUsed of 16 gives 64 bytes. A count above what the
        // depth can index is refused.
        const DWORD room = 1u << h.biBitCount;
        if (h.biClrUsed > room) return false;
        *bytes = (h.biClrUsed ? h.biClrUsed : room) * 4;
        return true;
    }
    case 16:
    case 32:
        // With BI_BITFIELDS three DWORD colour masks follow the header, hence the 12 bytes before
        // the pixels.
        if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return false;
        *bytes = h.biCompression == BI_BITFIELDS ? 12 : 0;
        return true;
    case 24:
        if (h.biCompression != BI_RGB) return false;
        *bytes = 0;
        return true;
    default:
        return false;
    }
}

// Checks a block holding header, table and rows, has PDPackDib pack the rows, and moves the result
// into blocks the new object can keep. Answers null when a check, the packer or an allocation
// fails. The image itself is left unchanged and is not referred to afterwards.
CPDDibObject* fmtPackedDib(const ImportedImage& image, BYTE noJpeg) {
    const DWORD size = image.totalSize;
    if (size < kFmtDibHeader) return nullptr;
    BITMAPINFOHEADER h;
    // Copied out because the image bytes need not be aligned for a BITMAPINFOHEADER.
    std::memcpy(&h, image.data, sizeof h);
    DWORD table = 0;
    // The row count without its sign, widened first so that the negation cannot overflow. Width
    // and rows are both held to 0xFFFF below because PDDibHeader stores them as WORDs.
    const uint64_t rows = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    if (h.biSize != kFmtDibHeader || !fmtDibTable(h, &table) || h.biWidth > 0xFFFF || rows > 0xFFFF) {
        return nullptr;
    }
    const uint64_t offset = uint64_t{kFmtDibHeader} + table;
    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 DWORDs,
    // so 16 bytes. The 64-bit type matters, since 65535 rows of 65535 32-bit pixels exceed 32
    // bits.
    const uint64_t stride = (uint64_t{h.biBitCount} * static_cast<uint64_t>(h.biWidth) + 31) / 32 * 4;
    // The offset is tested first so that size - offset cannot wrap below zero. After this line the
    // table and all rows are known to lie inside the block.
    if (offset > size || stride * rows > size - offset) return nullptr;
    // The packer reads the header and its table in place: an aligned copy of both.
    std::vector<DWORD> head((static_cast<size_t>(offset) + 3) / 4);
    // The vector is rounded up to whole DWORDs: an 8-bit picture with a full table has 40 + 1024 =
    // 1064 bytes, which is 266 elements.
    std::memcpy(head.data(), image.data, static_cast<size_t>(offset));
    auto* packHeader = reinterpret_cast<BITMAPINFOHEADER*>(head.data());
    const BYTE* bits = image.data + offset;
    // The packer takes bottom-up rows: a top-down picture is turned over in a copy.
    std::vector<BYTE> turned;
    if (h.biHeight < 0) {
        turned.resize(static_cast<size_t>(stride * rows));
        for (uint64_t row = 0; row < rows; ++row) {
            // With three rows the copy receives source rows 2, 1 and 0 in that order.
            std::memcpy(turned.data() + row * stride, bits + (rows - 1 - row) * stride, static_cast<size_t>(stride));
        }
        // The height must turn positive together with the rows, or the header would still describe
        // them as top-down. `h` keeps its sign, which is why the stored height further down comes
        // from `rows`.
        packHeader->biHeight = static_cast<LONG>(rows);
        // From here `bits` points into `turned`, so that vector has to live until the packer has
        // run.
        bits = turned.data();
    }
    PDStoredPixels stored;
    // A nonzero noJpeg passes 0 instead of 75. The picture counts as packed only when the answer
    // is 1 and there is data.
    if (PDPackDib(packHeader, bits, noJpeg ? 0 : 75, stored) != 1 ||
        stored.data.empty()) {
        return nullptr;
    }
    DWORD paletteBytes = 0;
    BYTE* palette = nullptr;
    // The palette block is sized for the full depth at three bytes an entry: 768 bytes for 8 bits,
    // 48 for 4. It is zeroed first so that a shorter stored palette leaves black entries rather
    // than stray memory, and the copy is capped in case the stored one is longer.
    if (!stored.palette.empty() && stored.bitCount <= 8) {
        paletteBytes = (1u << stored.bitCount) * 3;
        palette = static_cast<BYTE*>(PDAlloc(paletteBytes));
        if (!palette) return nullptr;
        std::memset(palette, 0, paletteBytes);
        std::memcpy(palette, stored.palette.data(), std::min<size_t>(paletteBytes, stored.palette.size()));
    }
    BYTE* data = static_cast<BYTE*>(PDAlloc(static_cast<unsigned>(stored.data.size())));
    auto* object = data ? new (std::nothrow) CPDDibObject() : nullptr;
    // Reached when either the data block or the object could not be allocated. Nothing owns the
    // two blocks yet, so they are released here.
    if (!object) {
        PDFree(palette);
        PDFree(data);
        return nullptr;
    }
    std::memcpy(data, stored.data.data(), stored.data.size());
    PDDibHeader header;
    header.width = static_cast<WORD>(h.biWidth);
    header.height = static_cast<WORD>(rows);
    header.bitCount = stored.bitCount;
    header.packing = stored.packing;
    header.dataSize = static_cast<DWORD>(stored.data.size());
    object->SetHeader(header);
    // The object holds both blocks from here on; they must not be freed in this function any more.
    object->SetData(palette, paletteBytes, data, header.dataSize);
    return object;
}

}  // namespace

// Byte 0 of the record names the kind, and the meaning of the bytes from 4 on depends on it. The
// fill is not const because adding its picture notes the key in the image. Null means no fill, an
// unknown gradient colour type or no memory.
CPDFillFormat* BuildFillFormat(ImportedFill* fill, const ImportedColorScheme* scheme, CPDDocument* doc) {
    if (!fill) return nullptr;
    const PDColorScheme colors = fmtScheme(scheme);
    // Zeroed so that bytes a kind does not use are the same each time. Equal fills then give equal
    // records, which matters because the page may keep one object for equal ones.
    BYTE r[kPDFillRecordSize] = {};
    switch (fill->kind) {
    case kImportedFillSolid:
        r[0] = 1;
        fmtResolved(r + 4, fill->fore, colors);
        // Byte 7 directly follows the three colour bytes at 4 to 6 and is written after them.
        r[7] = static_cast<BYTE>(FractionToPercent(fill->transparency));
        break;
    case kImportedFillPattern:
    case kImportedFillPattern10:
        // Pattern colours go in as given, without the scheme lookup that solid and gradient fills
        // use.
        r[0] = static_cast<BYTE>(fill->kind);
        r[4] = static_cast<BYTE>(fill->pattern);
        SetColor24(r + 5, fill->fore.color);
        SetColor24(r + 8, fill->back.color);
        // Both pattern kinds share the layout up to byte 10; this one adds transparency and marker
        // behind it.
        if (fill->kind == kImportedFillPattern10) {
            r[11] = fmtHundredths(fill->transparency);
            r[12] = static_cast<BYTE>(fill->marker);
        }
        break;
    case kImportedFillGradient:
        r[0] = 3;
        r[4] = static_cast<BYTE>(fill->gradientColorType);
        r[5] = static_cast<BYTE>(fill->gradientStyle);
        r[6] = static_cast<BYTE>(fill->gradientVariant);
        // The colour type stored in byte 4 decides how the rest reads: type 1 has a colour at 7
        // and a degree at 10, type 2 has a second colour at 10 instead, and type 3 has a preset
        // number at 7. Another type leaves the shape without a fill.
        if (fill->gradientColorType == 1) {
            fmtResolved(r + 7, fill->fore, colors);
            r[10] = fmtHundredths(fill->gradientDegree);
        } else if (fill->gradientColorType == 2) {
            fmtResolved(r + 7, fill->fore, colors);
            fmtResolved(r + 10, fill->back, colors);
        } else if (fill->gradientColorType == 3) {
            r[7] = static_cast<BYTE>(fill->presetGradient);
        } else {
            return nullptr;
        }
        break;
    case kImportedFillGradient10:
        // In this layout byte 7 is kept for the preset number, so the colours start one byte later
        // than in kind 3, at 8 and 11, with the transparency behind them at 14.
        r[0] = 9;
        r[4] = static_cast<BYTE>(fill->gradientColorType);
        r[5] = static_cast<BYTE>(fill->gradientStyle);
        r[6] = static_cast<BYTE>(fill->gradientVariant);
        r[14] = fmtHundredths(fill->transparency);
        r[16] = static_cast<BYTE>(fill->marker);
        if (fill->gradientColorType == 1) {
            fmtResolved(r + 8, fill->fore, colors);
            // The second colour runs from the first towards white above a degree of one half,
            // towards black below it.
            const float d = fill->gradientDegree;
            // Uses the resolved first colour, so bytes 8 to 10 must be filled before this loop.
            // For a component of 100, a degree of 0.75 gives 0.5 * 155 + 100 = 177 after
            // truncation, 0.25 gives 50, and 0.5 gives the colour unchanged. Degrees 1 and 0 end
            // at 255 and 0.
            for (int i = 0; i < 3; ++i) {
                const float c = r[8 + i];
                r[11 + i] = static_cast<BYTE>(static_cast<int>(d >= 0.5f ? (2 * d - 1) * (255 - c) + c : 2 * c * d));
            }
        } else if (fill->gradientColorType == 2) {
            fmtResolved(r + 8, fill->fore, colors);
            fmtResolved(r + 11, fill->back, colors);
        } else if (fill->gradientColorType == 3) {
            r[7] = static_cast<BYTE>(fill->presetGradient);
        } else {
            return nullptr;
        }
        break;
    case kImportedFillTexture:
    case kImportedFillPicture:
        r[0] = static_cast<BYTE>(fill->kind);
        // A picture that could not be added gives -1, stored as 0xFFFFFFFF. The fill is still
        // built, carrying that value in place of a key.
        PDSetU32(r, 4, static_cast<DWORD>(AddImportedPicture(&fill->image, doc, 0)));
        break;
    case kImportedFillTexture10:
        r[0] = 10;
        PDSetU32(r, 4, static_cast<DWORD>(AddImportedPicture(&fill->image, doc, 0)));
        SetColor24(r + 8, fill->fore.color);
        r[11] = fmtHundredths(fill->transparency);
        r[12] = static_cast<BYTE>(fill->marker);
        break;
    case kImportedFillPicture10:
        r[0] = 12;
        r[kFmtFillPictureFlag] = static_cast<BYTE>(fill->pictureFlag);
        // The key sits at 8 here because byte 4 is taken by the picture flag.
        PDSetU32(r, 8, static_cast<DWORD>(AddImportedPicture(&fill->image, doc, 0)));
        r[12] = static_cast<BYTE>(fill->secondFlag);
        r[13] = fmtHundredths(fill->factors[0]);
        r[14] = fmtHundredths(fill->factors[1]);
        r[18] = fmtHundredths(fill->transparency);
        r[19] = static_cast<BYTE>(fill->marker);
        break;
    default:
        // Other kinds get a record of kind 0 that still carries a colour in bytes 4 to 6 and 100
        // in byte 7, the places the solid record uses for colour and transparency.
        r[0] = 0;
        r[4] = 187;
        r[5] = 224;
        r[6] = 227;
        r[7] = 100;
        break;
    }
    auto* object = new (std::nothrow) CPDFillFormat();
    if (object) object->SetRecord(r);
    return object;
}

// Office reports -2 for a mixed property. A mixed or zero line style gives the fixed record of
// kind 0, while a real style with a mixed dash style gives no object at all.
CPDLineFormat* BuildLineFormat(const ImportedLine& line) {
    BYTE r[kPDLineRecordSize] = {};
    if (line.style == -2 || line.style == 0) {
        r[0] = 0;
        r[1] = 1;
        r[2] = 1;
        // Bytes 4 and 5 hold the width in twips, as in the visible line below: 15 twips are three
        // quarters of a point.
        PDSetU16(r, 4, 15);
        r[9] = 100;
    } else if (line.dashStyle != -2) {
        r[0] = 1;
        r[1] = static_cast<BYTE>(line.dashStyle);
        r[2] = static_cast<BYTE>(line.style);
        PDSetU16(r, 4, static_cast<WORD>(PointsToTwips(line.weight)));
        SetColor24(r + 6, line.foreColor);
        r[9] = static_cast<BYTE>(FractionToPercent(line.transparency));
    } else {
        return nullptr;
    }
    BYTE arrows[8] = {};
    // Office numbers "no arrowhead" as 1, so values up to 1, the mixed -2 among them, count as
    // none. One real head is enough to write both ends, and byte 13 tells that the arrow record is
    // filled; otherwise it goes in as zeros.
    if (line.beginArrowStyle > 1 || line.endArrowStyle > 1) {
        r[13] = 1;
        arrows[0] = static_cast<BYTE>(line.beginArrowStyle);
        arrows[1] = static_cast<BYTE>(line.beginArrowLength);
        arrows[2] = static_cast<BYTE>(line.beginArrowWidth);
        arrows[3] = static_cast<BYTE>(line.endArrowStyle);
        arrows[4] = static_cast<BYTE>(line.endArrowLength);
        arrows[5] = static_cast<BYTE>(line.endArrowWidth);
    }
    auto* object = new (std::nothrow) CPDLineFormat();
    if (object) {
        object->SetRecord(r);
        object->SetArrowRecord(arrows);
    }
    return object;
}

CPDShadowFormat* BuildShadowFormat(const ImportedShadow& shadow) {
    // Accepts the types 1 to 20, and -1, which is stored as 255 because the type has a single
    // byte.
    if (shadow.type != -1 && (shadow.type < 1 || shadow.type > 20)) return nullptr;
    BYTE r[kPDShadowRecordSize] = {};
    r[0] = shadow.type == -1 ? 255 : static_cast<BYTE>(shadow.type);
    r[1] = static_cast<BYTE>(FractionToPercent(shadow.transparency));
    r[2] = static_cast<BYTE>(shadow.obscured);
    SetColor24(r + 3, shadow.foreColor);
    // A shadow to the left or upwards has a negative offset, kept in two's complement: -2 points
    // are -40 twips, stored as 65496. Whoever reads these words must take them as signed.
    PDSetU16(r, 6, static_cast<WORD>(PointsToTwips(shadow.offsetX)));
    PDSetU16(r, 8, static_cast<WORD>(PointsToTwips(shadow.offsetY)));
    auto* object = new (std::nothrow) CPDShadowFormat();
    if (object) object->SetRecord(r);
    return object;
}

CPDThreeDFormat* BuildThreeDFormat(const ImportedThreeD& t) {
    // Without a preset number from 1 to 20 no object is made, even if the other fields are set.
    if (t.presetFormat < 1 || t.presetFormat > 20) return nullptr;
    BYTE r[kPDThreeDRecordSize] = {};
    r[0] = static_cast<BYTE>(t.presetFormat);
    // The depth is stored with 600 twips added: 36 points give 720 + 600 = 1320. Depths down to
    // -30 points thus stay at or above zero.
    PDSetU32(r, 4, static_cast<DWORD>(PointsToTwips(t.depth) + 600));
    // Rotations are in tenths, and negative ones are stored in two's complement like the shadow
    // offsets.
    PDSetU16(r, 8, static_cast<WORD>(ToTenths(t.rotationX)));
    PDSetU16(r, 10, static_cast<WORD>(ToTenths(t.rotationY)));
    r[12] = static_cast<BYTE>(t.lightingDirection);
    r[13] = static_cast<BYTE>(t.lightingSoftness);
    r[14] = static_cast<BYTE>(t.material);
    r[15] = static_cast<BYTE>(t.extrusionColorType);
    r[16] = static_cast<BYTE>(t.extrusionDirection);
    SetColor24(r + 17, t.extrusionColor);
    r[20] = static_cast<BYTE>(t.perspective);
    auto* object = new (std::nothrow) CPDThreeDFormat();
    if (object) object->SetRecord(r);
    return object;
}

CPDActionSettings* BuildActionPair(const ImportedAction actions[2], CPDDocument* doc) {
    // One half with an action is enough to build the pair; the other is then written with kind 0.
    if (!actions || (actions[0].kind == 0 && actions[1].kind == 0)) return nullptr;
    PDActionRecord halves[2];
    for (int i = 0; i < 2; ++i) {
        const ImportedAction& a = actions[i];
        // A negative kind is stored as 255, and the other fields of that half keep their defaults.
        if (a.kind < 0) {
            halves[i].kind = 255;
            continue;
        }
        halves[i].kind = static_cast<BYTE>(a.kind);
        // The text is added to the document first, and the half holds its key. No text is marked
        // by 0xFFFFFFFF.
        halves[i].firstValue = static_cast<DWORD>(a.text ? AddWideStringObject(a.text, doc) : -1);
        halves[i].flags = a.highlight ? 2 : 0;
        halves[i].targetPage = static_cast<DWORD>(a.targetSlide);
    }
    auto* object = new (std::nothrow) CPDActionSettings();
    if (object) object->SetHalves(halves);
    return object;
}

CPDBuildSettings* BuildBuildEffect(const ImportedBuildEffect& e, bool withText) {
    // PowerPoint's entry effects begin at 257, with 0 for none and a negative value for mixed, so
    // 256 and below mean there is no build to store.
    if (e.entryEffect <= 256) return nullptr;
    PDBuildRecord r;
    r.order = static_cast<DWORD>(e.animationOrder);
    r.advanceMode = static_cast<BYTE>(e.advanceMode);
    // The cast comes before the multiplication, so the delay is a whole number of seconds in
    // milliseconds and any fraction is dropped.
    r.delay = static_cast<DWORD>(static_cast<int>(e.advanceTime) * 1000);
    r.entryEffect = static_cast<WORD>(e.entryEffect);
    // All bits set, the same value as a key of -1: the build refers to no sound.
    r.soundRef = 0xFFFFFFFFu;
    r.afterEffect = static_cast<BYTE>(e.afterEffect);
    SetColor24(r.dimColor, e.dimColor);
    // Without text these four bytes keep the defaults of PDBuildRecord, and the text fields of the
    // effect are not read.
    if (withText) {
        r.textBuild[0] = static_cast<BYTE>(e.textLevelEffect);
        r.textBuild[1] = static_cast<BYTE>(e.textUnitEffect);
        r.textBuild[2] = static_cast<BYTE>(e.animateTextInReverse);
        r.textBuild[3] = static_cast<BYTE>(e.animateBackground);
    }
    auto* object = new (std::nothrow) CPDBuildSettings();
    if (object) object->SetRecord(r);
    return object;
}

// Format 0 is a packed DIB and goes through the packer; format 2 is stored byte for byte. Other
// formats give null.
CPDDibObject* BuildDibObject(const ImportedImage& image, BYTE noJpeg) {
    if (image.width <= 0 || image.height == 0 || image.totalSize == 0 || !image.data) return nullptr;
    if (image.format == 0) return fmtPackedDib(image, noJpeg);
    // A negative height passes the first test because a top-down DIB has one. For format 2 it is
    // refused here, along with sizes that do not fit the WORDs of the header.
    if (image.format != 2 || image.width > 0xFFFF || image.height < 0 || image.height > 0xFFFF) return nullptr;
    // A copy is needed because the object keeps its block while the image data stays with the
    // caller.
    BYTE* copy = static_cast<BYTE*>(PDAlloc(image.totalSize));
    auto* object = copy ? new (std::nothrow) CPDDibObject() : nullptr;
    if (!object) {
        PDFree(copy);
        return nullptr;
    }
    std::memcpy(copy, image.data, image.totalSize);
    PDDibHeader header;
    header.width = static_cast<WORD>(image.width);
    header.height = static_cast<WORD>(image.height);
    header.bitCount = kFmtPngBits;
    header.packing = kFmtPngPacking;
    header.dataSize = image.totalSize;
    object->SetHeader(header);
    object->SetData(nullptr, 0, copy, image.totalSize);
    return object;
}

// The count is in characters and leaves out the terminating zero. The header and SetText are given
// the same count.
CPDStringObject* BuildStringObject(const WCHAR* text) {
    if (!text) return nullptr;
    DWORD count = 0;
    while (text[count] != 0) ++count;
    auto* object = new (std::nothrow) CPDStringObject();
    if (!object) return nullptr;
    object->SetHeader(kPDStringWide, count);
    if (!object->SetText(text, true, count)) {
        delete object;
        return nullptr;
    }
    return object;
}

CPDQsPlaceholder* BuildQsPlaceholder(const ImportedQsTags& tags, CPDDocument* doc) {
    auto* placeholder = new (std::nothrow) CPDQsPlaceholder();
    if (!placeholder) return nullptr;
    // The placeholder is bound to the document before any item is made, since each item is
    // constructed on it.
    placeholder->SetDocument(doc);
    placeholder->AttachDocument(doc);
    for (LONG i = 0; i < tags.count; ++i) {
        const ImportedQsTag& tag = tags.tags[i];
        if (!tag.name || !tag.value) continue;
        const int nameKey = AddImportedString(tag.name, doc);
        const int valueKey = AddImportedString(tag.value, doc);
        // A pair is dropped as a whole when one of its strings could not be added. The string that
        // did go in stays in the page's table.
        if (nameKey == -1 || valueKey == -1) continue;
        auto* item = new (std::nothrow) CPDQsItem(placeholder);
        if (!item) continue;
        item->SetDocument(doc);
        item->AttachDocument(doc);
        item->SetKeys(static_cast<DWORD>(nameKey), static_cast<DWORD>(valueKey));
        // An item the placeholder refused still belongs to this loop.
        if (!placeholder->AddItem(item)) delete item;
    }
    // Counts the items that were taken, not tags.count, because incomplete pairs were skipped. The
    // stored count is one byte wide.
    placeholder->SetStoredCount(static_cast<BYTE>(placeholder->GetItemCount()));
    return placeholder;
}

int AddImportedFillFormat(ImportedFill* fill, CPDDocument* doc, const ImportedColorScheme* scheme) {
    if (!doc) return -1;
    // Building a fill with a picture adds that picture to the page first, so its key is there
    // before the fill record that holds it.
    CPDFillFormat* object = BuildFillFormat(fill, scheme, doc);
    return object ? fmtAdd(object, doc, kPresTableResource, true) : -1;
}

int AddImportedLineFormat(const ImportedLine* line, CPDDocument* doc, const ImportedColorScheme*) {
    // The line's colour is written as given, so the scheme is not consulted.
    CPDLineFormat* object = line && doc ? BuildLineFormat(*line) : nullptr;
    return object ? fmtAdd(object, doc, kPresTableResource, true) : -1;
}

int AddImportedShadowFormat(const ImportedShadow* shadow, CPDDocument* doc, const ImportedColorScheme*) {
    CPDShadowFormat* object = shadow && doc ? BuildShadowFormat(*shadow) : nullptr;
    return object ? fmtAdd(object, doc, kPresTableResource, true) : -1;
}

int AddImportedThreeDFormat(const ImportedThreeD* threeD, CPDDocument* doc, const ImportedColorScheme*) {
    CPDThreeDFormat* object = threeD && doc ? BuildThreeDFormat(*threeD) : nullptr;
    return object ? fmtAdd(object, doc, kPresTableResource, true) : -1;
}

int AddImportedActionPair(const ImportedAction actions[2], CPDDocument* doc) {
    // Texts of the actions are already in the document when the pair itself is added.
    CPDActionSettings* object = doc ? BuildActionPair(actions, doc) : nullptr;
    return object ? fmtAdd(object, doc, kPresTableResource, true) : -1;
}

int AddImportedBuildEffect(const ImportedBuildEffect* effect, bool withText, CPDDocument* doc) {
    CPDBuildSettings* object = effect && doc ? BuildBuildEffect(*effect, withText) : nullptr;
    return object ? fmtAdd(object, doc, kPresTableResource, true) : -1;
}

// Adds the picture once and afterwards answers with the remembered key, so several fills can share
// one image. The noJpeg value therefore matters only on the call that really builds the object.
int AddImportedPicture(ImportedImage* image, CPDDocument* doc, BYTE noJpeg) {
    if (!image || !doc) return -1;
    // The readers mark "none yet" with -1, an older form with 0.
    if (image->made || (image->key != 0 && image->key != -1)) {
        CPDPage* page = doc->GetWorkingPage();
        if (page && page->GetHeader()) {
            // The table number is the 13 bits of the key from bit 18 up: a key of 0x140007 gives
            // 5. The working page may differ from the one the picture was added to, so its header
            // has to note the table as well.
            page->GetHeader()->AddTableRef(static_cast<WORD>((static_cast<DWORD>(image->key) >> 18) & 0x1FFF));
        }
        return image->key;
    }
    CPDDibObject* object = BuildDibObject(*image, noJpeg);
    if (!object) return -1;
    const int key = fmtAdd(object, doc, kPresTableResource, true);
    // A failed add leaves the image unmarked, and a later call tries again.
    if (key != -1) {
        image->made = 1;
        image->key = key;
    }
    return key;
}

int AddImportedString(const WCHAR* text, CPDDocument* doc) {
    CPDStringObject* object = doc ? BuildStringObject(text) : nullptr;
    // Strings pass false for sharing, unlike the formats and pictures.
    return object ? fmtAdd(object, doc, kPresTableStrings, false) : -1;
}

int AddImportedQsPlaceholder(const ImportedQsTags* tags, CPDDocument* doc) {
    if (!tags || tags->count <= 0 || !tags->tags || !doc) return -1;
    // A tag list in which no pair was usable still gives a placeholder, with a count of 0.
    CPDQsPlaceholder* object = BuildQsPlaceholder(*tags, doc);
    return object ? fmtAdd(object, doc, kPresTableControls, false) : -1;
}
