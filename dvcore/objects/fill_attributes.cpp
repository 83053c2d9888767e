// Fill descriptions from stored fill records.
#include "fill_attributes.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "object_site.h"
#include "record_object.h"
#include "fill_engine.h"
#include "image.h"
#include "page_resources.h"

namespace {

// Turns a stored fill record into a PDFillAttr, whose slot 0 holds the kind and whose other slots
// mean something different for each kind. BuildFillAttrFromRecord works from the bytes alone;
// BuildFillAttr runs it on a fill format's record and then adds what lies outside those slots, a
// picture looked up by key in the document or the gradient stops. A picture is either kept in its
// stored form or unpacked into one block, which the result shares through a pointer. The public
// builders reset their output first, so a failed lookup or lack of memory leaves an empty picture
// or stop list.
uint32_t U32At(const BYTE* record, size_t at) {
    uint32_t value;
    std::memcpy(&value, record + at, sizeof value);
    return value;
}

// Spreads the sign over the whole slot: 0xFF becomes 0xFFFFFFFF, while 0x7F stays 127.
uint32_t SignExtended(BYTE value) { return uint32_t(int32_t(int8_t(value))); }

// Low byte first: 0x34, 0x12 gives 0x1234.
uint16_t U16At(const BYTE* record, size_t at) { return uint16_t(record[at] | record[at + 1] << 8); }

// Bytes at..at+count in the low bytes of a slot, first byte lowest.
uint32_t Packed(const BYTE* record, size_t at, size_t count) {
    // A slot has room for four bytes, so count must not pass 4. Bytes 0x10, 0x20, 0x30 give
    // 0x302010.
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i)
        value |= uint32_t(record[at + i]) << (8 * i);
    return value;
}

constexpr int kLevelPackedOnly = 100;
constexpr int kStoredCode = 9;
constexpr int kStoredFormat = 2;
constexpr int kFirstPackedCode = 48;
constexpr int kLastPackedCode = 51;
constexpr size_t kAnimationStartAt = 40;
// Kind 12 keeps its picture key at this offset too; kinds 4, 6 and 10 use kPictureKey.
constexpr size_t kKind14PictureKey = 8;
constexpr size_t kPictureKey = 4;

CPDDibObject* FindDib(int key, CPDObjectDocument* document) {
    // Key -1 stands for no picture.
    if (key == -1 || !document)
        return nullptr;
    IPDObjectPage* page = PDDefaultPage(document);
    CPDObject* object = page ? page->GetObjectByKey(key) : nullptr;
    // The cast below is valid only because the type is tested here.
    if (!object || object->GetType() != kPDTypeDib)
        return nullptr;
    return static_cast<CPDDibObject*>(object);
}

PDPictureAttr* KeepStored(PDPictureAttr* out, const CPDDibObject& dib, int format) {
    const PDDibHeader& h = dib.GetHeader();
    if (!dib.GetData() || dib.GetDataBytes() == 0)
        return out;
    try {
        // The bytes are copied, so the result does not depend on how long the DIB object lives.
        auto block = std::make_shared<std::vector<BYTE>>(dib.GetData(), dib.GetData() + dib.GetDataBytes());
        out->width = h.width;
        out->height = h.height;
        out->bitCount = h.bitCount;
        out->format = format;
        out->size = uint32_t(block->size());
        out->data = block->data();
        // Comes last, because block is null after the move. The vector itself stays where it is,
        // so out->data remains valid.
        out->block = std::move(block);
    } catch (const std::bad_alloc&) {
        *out = PDPictureAttr{};
    }
    return out;
}

// Header, colour table and rows joined into one packed DIB.
PDPictureAttr* Unpacked(PDPictureAttr* out, const CPDDibObject& dib) {
    const PDDibHeader& h = dib.GetHeader();
    try {
        std::vector<BYTE> info, pixels;
        if (!PDUnpackDib(h.width, h.height, h.bitCount, h.packing, dib.GetPalette(), dib.GetPaletteSize(),
                         dib.GetData(), dib.GetDataBytes(), info, pixels))
            return out;
        auto block = std::make_shared<std::vector<BYTE>>(std::move(info));
        block->insert(block->end(), pixels.begin(), pixels.end());
        BITMAPINFOHEADER header;
        std::memcpy(&header, block->data(), sizeof header);
        // The measures come from the unpacked header, so they describe the block that is handed
        // out and not the stored form.
        out->width = header.biWidth;
        out->height = header.biHeight;
        out->bitCount = header.biBitCount;
        out->format = 0;
        out->size = uint32_t(block->size());
        out->data = block->data();
        out->block = std::move(block);
    } catch (const std::bad_alloc&) {
        *out = PDPictureAttr{};
    }
    return out;
}

}  // namespace

PDFillAttr* BuildFillAttrFromRecord(PDFillAttr* out, const BYTE* record, size_t size) {
    *out = PDFillAttr{};
    // Set before the checks, so a null or short record, or a kind refused below, comes back as no
    // fill.
    out->slots[0] = uint32_t(kFillKindNone);
    if (!record || size < size_t(kPDFillRecordSize))
        return out;
    const BYTE kind = record[0];
    if (kind == 0 || kind == 5 || kind == 8 || kind > 14)
        return out;
    out->slots[0] = kind;
    auto& s = out->slots;
    switch (kind) {
    case 1:
        s[3] = Colour24(record + 4);
        out->SetFloat(4, PercentToFraction(record[7]));
        break;
    case 2:
        s[1] = record[4];
        s[2] = Colour24(record + 5);
        s[3] = Colour24(record + 8);
        break;
    case 3:
        s[1] = record[4];
        s[2] = record[5];
        s[3] = record[6];
        // Byte 4 decides how the bytes from 7 on are read: a colour and a percentage, two colours,
        // or a single byte. Other values leave the later slots untouched.
        if (record[4] == 1) {
            s[6] = Colour24(record + 7);
            out->SetFloat(7, PercentToFraction(record[10]));
        } else if (record[4] == 2) {
            s[6] = Colour24(record + 7);
            s[9] = Colour24(record + 10);
        } else if (record[4] == 3) {
            s[4] = record[7];
        }
        break;
    case 7:
        s[1] = SignExtended(record[4]);
        s[2] = Colour24(record + 5);
        s[3] = Colour24(record + 8);
        s[4] = record[11];
        s[5] = U32At(record, 16);
        s[6] = U32At(record, 20);
        break;
    case 9:
        s[1] = record[4];
        s[2] = record[5];
        s[3] = record[6];
        s[4] = record[7];
        s[7] = Colour24(record + 8);
        s[11] = Colour24(record + 11);
        out->SetFloat(12, PercentToFraction(record[14]));
        out->SetFloat(13, PercentToFraction(record[15]));
        s[14] = U32At(record, 20);
        s[15] = U32At(record, 24);
        s[16] = U32At(record, 28);
        s[17] = U32At(record, 32);
        // Byte 16 lies ahead of the four values above in the record but goes to the slot after
        // them.
        s[18] = record[16];
        break;
    case 10:
        s[14] = Colour24(record + 8);
        out->SetFloat(15, PercentToFraction(record[11]));
        s[16] = record[12];
        break;
    case 12:
        // Bytes 8 to 11 are passed over here: they hold the picture key, which BuildFillAttr
        // reads.
        s[1] = record[4];
        s[12] = record[12];
        out->SetFloat(13, PercentToFraction(record[13]));
        out->SetFloat(14, PercentToFraction(record[14]));
        s[15] = Colour24(record + 15);
        out->SetFloat(16, PercentToFraction(record[18]));
        s[17] = record[19];
        s[18] = SignExtended(record[20]);
        s[19] = U32At(record, 24);
        s[20] = U32At(record, 28);
        s[21] = U32At(record, 32);
        s[22] = U32At(record, 36);
        s[23] = SignExtended(record[40]);
        s[24] = U32At(record, 44);
        s[25] = SignExtended(record[48]);
        break;
    case 13:
        // Slots 1 to 5 come from bytes 4 to 8.
        for (size_t i = 1; i <= 5; ++i)
            s[i] = record[3 + i];
        // Slots 7 and 8, and in the long form 11 and 12, take their values crosswise.
        s[6] = U32At(record, 12);
        s[7] = U32At(record, 20);
        s[8] = U32At(record, 16);
        s[9] = U32At(record, 24);
        s[10] = U32At(record, 28);
        // Value 17 selects the short form, which fills slot 11 from one byte and leaves 12 to 14
        // untouched.
        if (record[5] == 17) {
            s[11] = record[32];
        } else {
            s[11] = U32At(record, 36);
            s[12] = U32At(record, 32);
            s[13] = U32At(record, 40);
            s[14] = record[44];
        }
        // The count as stored; BuildFillAttr lowers it to the stops that are there.
        s[15] = U16At(record, 48);
        break;
    case 14:
        s[1] = record[4];
        s[2] = record[5];
        s[13] = Colour24(record + 12);
        s[14] = Packed(record, 15, 3);
        // Slots 15 to 20 come from bytes 18 to 23, so slot 20 holds the byte tested next.
        for (size_t i = 15; i <= 20; ++i)
            s[i] = record[i + 3];
        // With 1, bytes 24 to 27 go to four slots, 21 to 24. Otherwise the same bytes are packed
        // into slot 21, bytes 28 and 29 follow, and slot 24 is untouched.
        if (record[23] == 1) {
            for (size_t i = 21; i <= 24; ++i)
                s[i] = record[i + 3];
        } else {
            s[21] = Packed(record, 24, 4);
            s[22] = record[28];
            s[23] = record[29];
        }
        s[25] = record[30];
        if (record[30] == 4) {
            s[26] = Colour24(record + 32);
            s[27] = Colour24(record + 35);
        } else if (record[30] == 3) {
            // Stored in hundredths: 250 becomes 2.5.
            out->SetFloat(26, float(U32At(record, 32)) * 0.01f);
        }
        s[28] = U32At(record, kAnimationStartAt);
        s[29] = U32At(record, 44);
        break;
    case 11:
        s[1] = record[4];
        s[2] = Colour24(record + 5);
        s[3] = Colour24(record + 8);
        out->SetFloat(4, PercentToFraction(record[11]));
        s[5] = record[12];
        break;
    default:
        break;  // texture and stretched picture: only the picture, added by BuildFillAttr
    }
    return out;
}

PDFillAttr* BuildFillAttr(PDFillAttr* out, CPDFillFormat* fill, CPDObjectDocument* document) {
    if (!fill) {
        return BuildFillAttrFromRecord(out, nullptr, 0);
    }
    BYTE* record = fill->GetRecord();
    // A start time of 0 means not started yet. The tick count is written into the format's own
    // record, so later builds find it and keep the same start. This must precede the conversion,
    // which copies these bytes to slot 28 for kind 14.
    if (record[0] == kPDFillImage && U32At(record, kAnimationStartAt) == 0) {
        const uint32_t now = GetTickCount();
        std::memcpy(record + kAnimationStartAt, &now, sizeof now);
    }
    BuildFillAttrFromRecord(out, record, kPDFillRecordSize);
    switch (out->Kind()) {
    case 4: case 6: case 10:
        BuildPictureAttr(&out->picture, int32_t(U32At(record, kPictureKey)), document);
        break;
    case 12:
        BuildPictureAttr(&out->picture, int32_t(U32At(record, kKind14PictureKey)), document);
        break;
    case 14:
        // Unlike the other picture kinds, this one lets the document's level decide whether the
        // picture is unpacked.
        BuildPictureAttrEx(&out->picture, int32_t(U32At(record, kKind14PictureKey)), document);
        break;
    case 13: {
        // Only the stops the format really holds, whatever the stored count says.
        const std::vector<BYTE>& stored = fill->GetStops();
        // A stored count of 10 with bytes for only 3 stops gives 3.
        const size_t count = std::min<size_t>(out->slots[15], stored.size() / kPDGradientStopBytes);
        try {
            out->stops.reserve(count);
            for (size_t i = 0; i < count; ++i) {
                const BYTE* stop = stored.data() + i * kPDGradientStopBytes;
                out->stops.push_back({Colour24(stop), PercentToFraction(stop[3]), stop[4]});
            }
        } catch (const std::bad_alloc&) {
            out->stops.clear();
        }
        // Keeps the count equal to the list, also when memory ran out and the list was cleared.
        out->slots[15] = uint32_t(out->stops.size());
        break;
    }
    default: break;
    }
    return out;
}

bool IsDibCompression(int code, int level) {
    // Below level 100 every code but 9 is unpacked; from 100 on only 48 to 51 are. Code 0 is thus
    // unpacked at level 99 and kept as stored at 100.
    if (level < kLevelPackedOnly)
        return code != kStoredCode;
    return code >= kFirstPackedCode && code <= kLastPackedCode;
}

PDPictureAttr* BuildPictureAttr(PDPictureAttr* out, int key, CPDObjectDocument* document) {
    *out = PDPictureAttr{};
    const CPDDibObject* dib = FindDib(key, document);
    if (!dib)
        return out;
    // The document's level plays no part here: code 9 is kept as stored and reported as format 2,
    // and the rest is unpacked.
    if (dib->GetHeader().packing == kStoredCode)
        return KeepStored(out, *dib, kStoredFormat);
    return Unpacked(out, *dib);
}

PDPictureAttr* BuildPictureAttrEx(PDPictureAttr* out, int key, CPDObjectDocument* document) {
    *out = PDPictureAttr{};
    const CPDDibObject* dib = FindDib(key, document);
    if (!dib)
        return out;
    const int code = dib->GetHeader().packing;
    // The document cannot be null here, since FindDib finds nothing without one.
    if (IsDibCompression(code, document->GetLevel()))
        return Unpacked(out, *dib);
    // The format reported is the packing code itself, where BuildPictureAttr reports 2.
    return KeepStored(out, *dib, code);
}
