// Page resources: pens, brushes, bitmap data, region data, text formats and strings.
#include "page_resources.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "memory.h"

namespace {

// Stores and restores the resources that page objects draw with, each class pairing a ReadFields
// with a WriteFields in the same field order. Reads parse into locals and change the object only
// once the required fields are in, so a failed read leaves the old content. Sizes are checked
// against the bytes remaining before anything is allocated. Arrays given to SetStyleArray, SetData
// and SetRects become the object's own and are released with PDFree, while SetText makes a copy.
// ChooseLengthWidth derives the length width from the object's counts or sizes.
int WidthForCount(DWORD count, DWORD oneByteBelow, DWORD twoBytesBelow) {
    if (count < oneByteBelow) {
        return 1;
    }
    return count < twoBytesBelow ? 2 : 4;
}

// Takes one size for both sides, so callers compare the sizes first. With size 0 the pointers are
// not looked at; otherwise a null on either side means different.
bool SameBytes(const void* a, const void* b, DWORD size) {
    return size == 0 || (a && b && std::memcmp(a, b, size) == 0);
}

// A new buffer of size bytes read from the record; the size was checked first, so a hostile
// count never allocates more than the record holds.
BYTE* ReadBuffer(PDFieldReader& in, int64_t size) {
    // Null has two meanings: a size of 0 returns it without failing the reader, a real failure
    // marks the reader as failed. Callers that allow size 0 must therefore test Ok() and not the
    // pointer.
    if (size <= 0 || size > in.Remaining()) {
        if (size > 0) {
            in.Fail();
        }
        return nullptr;
    }
    auto* buffer = static_cast<BYTE*>(PDAlloc(static_cast<unsigned>(size)));
    if (!buffer) {
        in.Fail();
        return nullptr;
    }
    if (!in.Bytes(buffer, size)) {
        PDFree(buffer);
        return nullptr;
    }
    return buffer;
}

}  // namespace

// Pen.

CPDPenObject::~CPDPenObject() {
    PDFree(m_dashes);
}

int CPDPenObject::GetDataSize() {
    // Counts dashes as held in memory, four bytes each: three dashes give 22 + 12 = 34.
    return 22 + (m_record.style == 7 ? static_cast<int>(m_dashBytes) : 0);
}

bool CPDPenObject::IsEqual(const CPDObject* other) {
    auto* pen = dynamic_cast<const CPDPenObject*>(other);
    if (!pen || pen->GetType() != GetType()) {
        return false;
    }
    const PDPenRecord& a = m_record;
    const PDPenRecord& b = pen->m_record;
    return a.style == b.style && a.width == b.width && std::memcmp(a.color, b.color, 3) == 0 &&
           a.capJoin == b.capJoin && a.dashCount == b.dashCount && m_dashBytes == pen->m_dashBytes &&
           SameBytes(m_dashes, pen->m_dashes, m_dashBytes);
}

// Leaves the dash array alone; SetStyleArray has to bring it in line with the new style and count.
void CPDPenObject::SetRecord(const PDPenRecord& record) {
    m_record = record;
    m_header.m_type = kPDTypePen;
}

void CPDPenObject::SetStyleArray(DWORD* dashes, DWORD byteLength) {
    // Handing back the array already held only changes its length; freeing it here would leave
    // m_dashes pointing at released memory.
    if (dashes != m_dashes) {
        PDFree(m_dashes);
    }
    m_dashes = dashes;
    m_dashBytes = dashes ? byteLength : 0;
}

int CPDPenObject::ChooseLengthWidth() {
    // The count is one byte, so a pen stores at most 8 + 255 x 2 = 518 bytes and never needs a
    // width of 4.
    return m_record.dashCount <= 31 ? 1 : 2;
}

bool CPDPenObject::ReadFields(PDFieldReader& in, bool) {
    PDPenRecord r;
    if (!in.Byte(r.style) || !in.Short(r.width) || !in.Bytes(r.color, 3) || !in.Byte(r.capJoin) ||
        !in.Byte(r.dashCount)) {
        return false;
    }
    DWORD* dashes = nullptr;
    DWORD bytes = 0;
    if (r.style == 7 && r.dashCount > 0) {
        // Dashes take two bytes each in the record but four in memory. This check guarantees the
        // bytes for the whole loop, which is why the reads in it are not tested.
        if (static_cast<int64_t>(r.dashCount) * 2 > in.Remaining()) {
            return false;
        }
        bytes = static_cast<DWORD>(r.dashCount) * sizeof(DWORD);
        dashes = static_cast<DWORD*>(PDAlloc(bytes));
        if (!dashes) {
            return false;
        }
        for (int i = 0; i < r.dashCount; ++i) {
            SHORT dash = 0;
            in.Short(dash);
            // The sign is kept: a stored -1 becomes 0xFFFFFFFF, and the cast to WORD in
            // WriteFields turns it back into 0xFFFF.
            dashes[i] = static_cast<DWORD>(static_cast<LONG>(dash));
        }
    }
    m_record = r;
    // Also runs with null, so reading a pen without dashes drops those it had before.
    SetStyleArray(dashes, bytes);
    return true;
}

void CPDPenObject::WriteFields(CPDArchive& ar, bool) {
    ar.WriteByte(m_record.style).WriteWord(static_cast<WORD>(m_record.width));
    ar.Write(m_record.color, 3);
    ar.WriteByte(m_record.capJoin).WriteByte(m_record.dashCount);
    if (m_dashes) {
        // m_dashBytes is in bytes, so 12 means three dashes. The smaller number wins, which keeps
        // the loop inside the array.
        DWORD stored = std::min<DWORD>(m_record.dashCount, m_dashBytes / sizeof(DWORD));
        for (DWORD i = 0; i < stored; ++i) {
            ar.WriteWord(static_cast<WORD>(m_dashes[i]));
        }
    }
}

// Brush.

bool CPDBrushObject::IsEqual(const CPDObject* other) {
    auto* brush = dynamic_cast<const CPDBrushObject*>(other);
    if (!brush || brush->GetType() != GetType()) {
        return false;
    }
    const PDBrushRecord& a = m_record;
    const PDBrushRecord& b = brush->m_record;
    return a.style == b.style && std::memcmp(a.color, b.color, 3) == 0 && a.hatch == b.hatch && a.value == b.value;
}

void CPDBrushObject::SetRecord(const PDBrushRecord& record) {
    m_record = record;
    m_header.m_type = kPDTypeBrush;
}

bool CPDBrushObject::ReadFields(PDFieldReader& in, bool) {
    PDBrushRecord r;
    if (!in.Byte(r.style) || !in.Bytes(r.color, 3) || !in.Byte(r.hatch)) {
        return false;
    }
    // Starts from the present value, so styles that store no pattern byte leave m_pattern
    // unchanged.
    BYTE pattern = m_pattern;
    // The style fixes the tail after the five common bytes: three for hatched, one for pattern,
    // four for the two value styles, none for others. WriteFields must keep the same cases, or
    // whatever follows is read out of step.
    switch (r.style) {
    case kPDBrushHatched:
        if (!in.Bytes(r.hatchBytes, 3)) {
            return false;
        }
        break;
    case kPDBrushPattern:
        if (!in.Byte(pattern)) {
            return false;
        }
        break;
    case kPDBrushDibPattern:
    case kPDBrushValue:
        if (!in.DWord(r.value)) {
            return false;
        }
        break;
    default:
        break;
    }
    m_record = r;
    m_pattern = pattern;
    return true;
}

void CPDBrushObject::WriteFields(CPDArchive& ar, bool) {
    ar.WriteByte(m_record.style);
    ar.Write(m_record.color, 3);
    ar.WriteByte(m_record.hatch);
    switch (m_record.style) {
    case kPDBrushHatched: ar.Write(m_record.hatchBytes, 3); break;
    case kPDBrushPattern: ar.WriteByte(m_pattern); break;
    case kPDBrushDibPattern:
    case kPDBrushValue: ar.WriteDWord(m_record.value); break;
    default: break;
    }
}

// Bitmap data.

CPDDibObject::~CPDDibObject() {
    FreeBuffers();
}

// Clears pointers and sizes as well, so a following SetData or the destructor does not meet the
// released blocks again.
void CPDDibObject::FreeBuffers() {
    PDFree(m_palette);
    PDFree(m_data);
    m_palette = nullptr;
    m_data = nullptr;
    m_paletteBytes = 0;
    m_dataBytes = 0;
}

int CPDDibObject::GetDataSize() {
    // An 8-bit bitmap with 1000 data bytes gives 24 + 768 + 1000 = 1792.
    return 24 + static_cast<int>(m_paletteBytes) + static_cast<int>(m_dataBytes);
}

bool CPDDibObject::IsEqual(const CPDObject* other) {
    auto* dib = dynamic_cast<const CPDDibObject*>(other);
    if (!dib || dib->GetType() != GetType()) {
        return false;
    }
    const PDDibHeader& a = m_dib;
    const PDDibHeader& b = dib->m_dib;
    return a.width == b.width && a.height == b.height && a.bitCount == b.bitCount && a.packing == b.packing &&
           a.spare == b.spare && a.dataSize == b.dataSize && m_paletteBytes == dib->m_paletteBytes &&
           m_dataBytes == dib->m_dataBytes && SameBytes(m_palette, dib->m_palette, m_paletteBytes) &&
           SameBytes(m_data, dib->m_data, m_dataBytes);
}

void CPDDibObject::SetHeader(const PDDibHeader& header) {
    m_dib = header;
    m_header.m_type = kPDTypeDib;
}

// Takes over both buffers, which must come from PDAlloc. A buffer that is already held may be
// passed again and is then kept, not freed.
void CPDDibObject::SetData(BYTE* palette, DWORD paletteBytes, BYTE* data, DWORD dataBytes) {
    if (palette != m_palette) {
        PDFree(m_palette);
    }
    if (data != m_data) {
        PDFree(m_data);
    }
    m_palette = palette;
    m_paletteBytes = palette ? paletteBytes : 0;
    m_data = data;
    m_dataBytes = data ? dataBytes : 0;
}

int CPDDibObject::ChooseLengthWidth() {
    // The limit leaves room for the rest of the record: 61439 data bytes, a 768-byte palette and
    // 11 header bytes make 62218, which still fits 16 bits.
    return m_dib.dataSize < 61440 ? 2 : 4;
}

bool CPDDibObject::ReadFields(PDFieldReader& in, bool) {
    PDDibHeader h;
    if (!in.Word(h.width) || !in.Word(h.height) || !in.Byte(h.bitCount) || !in.Byte(h.packing) ||
        !in.Byte(h.spare) || !in.DWord(h.dataSize)) {
        return false;
    }
    // Three bytes per colour: 1 bit gives 6 bytes, 4 bits 48, 8 bits 768. A bit count of 0 still
    // means one entry, and above 8 there is no palette.
    int64_t paletteBytes = h.bitCount <= 8 ? (int64_t{1} << h.bitCount) * 3 : 0;
    // Both sizes are checked against the record before anything is allocated.
    if (paletteBytes + static_cast<int64_t>(h.dataSize) > in.Remaining()) {
        return false;
    }
    BYTE* palette = ReadBuffer(in, paletteBytes);
    // A null palette is normal above 8 bits, so only the reader's state tells a failure.
    if (!in.Ok()) {
        return false;
    }
    BYTE* data = ReadBuffer(in, h.dataSize);
    if (!in.Ok()) {
        // The palette is not yet owned by the object, so it must be released here.
        PDFree(palette);
        return false;
    }
    FreeBuffers();
    m_dib = h;
    SetData(palette, static_cast<DWORD>(paletteBytes), data, h.dataSize);
    return true;
}

void CPDDibObject::WriteFields(CPDArchive& ar, bool) {
    ar.WriteWord(m_dib.width).WriteWord(m_dib.height);
    ar.WriteByte(m_dib.bitCount).WriteByte(m_dib.packing).WriteByte(m_dib.spare).WriteDWord(m_dib.dataSize);
    // ReadFields works out the palette length from the bit count and takes the data length from
    // the header, so SetHeader and SetData must be given sizes that agree.
    if (m_palette && m_paletteBytes) {
        ar.Write(m_palette, static_cast<int>(m_paletteBytes));
    }
    if (m_data && m_dataBytes) {
        ar.Write(m_data, static_cast<int>(m_dataBytes));
    }
}

// Region data.

CPDRegionDataObject::~CPDRegionDataObject() {
    PDFree(m_rects);
}

bool CPDRegionDataObject::IsEqual(const CPDObject* other) {
    auto* region = dynamic_cast<const CPDRegionDataObject*>(other);
    return region && region->GetType() == GetType() && m_count == region->m_count &&
           m_rectBytes == region->m_rectBytes && SameBytes(m_rects, region->m_rects, m_rectBytes);
}

// Takes over the list in every case, even when thinning fails for lack of memory: the list is then
// freed and the region left empty.
void CPDRegionDataObject::SetRects(RECT* rects, DWORD byteLength) {
    if (rects != m_rects) {
        PDFree(m_rects);
    }
    // Cleared first, so each early return below leaves a consistent empty region.
    m_rects = nullptr;
    m_rectBytes = 0;
    if (!rects) {
        return;
    }
    // Bytes at the end that do not fill a whole rectangle are not counted.
    DWORD n = byteLength / kPDRegionRectBytes;
    if (n < kPDMaxRegionRects) {
        m_rects = rects;
        m_rectBytes = n * kPDRegionRectBytes;
        return;
    }
    // Every step-th rectangle; the step grows until the list fits the 16-bit count.
    DWORD step = (n + 32768) / kPDMaxRegionRects;
    // The quotient rounded up, the smallest step that keeps n / step within the limit. One
    // rectangle above the limit gives 2, which halves the list.
    DWORD fitting = (n + kPDMaxRegionRects - 1) / kPDMaxRegionRects;
    step = std::max(step, fitting);
    DWORD count = n / step;
    auto* thinned = static_cast<RECT*>(PDAlloc(count * kPDRegionRectBytes));
    if (!thinned) {
        PDFree(rects);
        return;
    }
    for (DWORD i = 0; i < count; ++i) {
        thinned[i] = rects[i * step];
    }
    // Sampling can miss the end: with step 2 and an even n the last one taken is n - 2. The final
    // slot gets the true last rectangle instead.
    thinned[count - 1] = rects[n - 1];
    PDFree(rects);
    m_rects = thinned;
    m_rectBytes = count * kPDRegionRectBytes;
}

int CPDRegionDataObject::ChooseLengthWidth() {
    // 23 rectangles store 2 + 23 x 8 = 186 bytes and 999 store 7994, so each fits the width
    // chosen.
    return WidthForCount(m_rectBytes / kPDRegionRectBytes, 24, 1000);
}

bool CPDRegionDataObject::ReadFields(PDFieldReader& in, bool) {
    WORD count = 0;
    if (!in.Word(count)) {
        return false;
    }
    // A rectangle is four 16-bit values in the record, eight bytes. With this checked, the reads
    // in the loop cannot run short.
    if (static_cast<int64_t>(count) * 8 > in.Remaining()) {
        return false;
    }
    RECT* rects = nullptr;
    if (count > 0) {
        rects = static_cast<RECT*>(PDAlloc(count * kPDRegionRectBytes));
        if (!rects) {
            return false;
        }
        for (WORD i = 0; i < count; ++i) {
            SHORT v[4] = {};
            in.Short(v[0]);
            in.Short(v[1]);
            in.Short(v[2]);
            in.Short(v[3]);
            rects[i] = RECT{v[0], v[1], v[2], v[3]};
        }
    }
    PDFree(m_rects);
    m_rects = rects;
    m_rectBytes = count * kPDRegionRectBytes;
    m_count = count;
    return true;
}

void CPDRegionDataObject::WriteFields(CPDArchive& ar, bool) {
    // The count comes from the bytes held, not from m_count, which SetRects does not update.
    DWORD held = m_rects ? m_rectBytes / kPDRegionRectBytes : 0;
    WORD count = static_cast<WORD>(std::min<DWORD>(held, kPDMaxRegionRects));
    ar.WriteWord(count);
    for (WORD i = 0; i < count; ++i) {
        const RECT& r = m_rects[i];
        // Only the low 16 bits are stored, so coordinates from -32768 to 32767 survive a round
        // trip.
        ar.WriteWord(static_cast<WORD>(r.left)).WriteWord(static_cast<WORD>(r.top));
        ar.WriteWord(static_cast<WORD>(r.right)).WriteWord(static_cast<WORD>(r.bottom));
    }
}

// Text format.

bool CPDTextFormatObject::IsEqual(const CPDObject* other) {
    auto* format = dynamic_cast<const CPDTextFormatObject*>(other);
    if (!format || format->GetType() != GetType()) {
        return false;
    }
    const PDTextFormatRecord& a = m_record;
    const PDTextFormatRecord& b = format->m_record;
    // The trailing value tells glyph-index text from characters: formats that differ in it
    // draw differently.
    return m_trailing == format->m_trailing && a.first == b.first && a.second == b.second && a.height == b.height && a.charset == b.charset &&
           a.third == b.third && a.width == b.width && a.fourth == b.fourth && a.fifth == b.fifth &&
           a.weight == b.weight && a.styleFlags == b.styleFlags && a.escapement == b.escapement &&
           a.fontKey == b.fontKey && a.secondKey == b.secondKey;
}

void CPDTextFormatObject::SetRecord(const PDTextFormatRecord& record) {
    m_record = record;
    m_header.m_type = kPDTypeTextFormat;
}

CPDTextFormatObject* CPDTextFormatObject::Clone() {
    auto* copy = PDNewAttached<CPDTextFormatObject>(m_document);
    if (!copy) {
        return nullptr;
    }
    copy->SetRecord(m_record);
    // Not part of the record, so SetRecord does not carry it over.
    copy->m_trailing = m_trailing;
    return copy;
}

bool CPDTextFormatObject::ReadFields(PDFieldReader& in, bool early) {
    PDTextFormatRecord r;
    // Records of version 4 and below do not hold this field; the object then keeps the value it
    // has.
    r.fourth = m_record.fourth;
    in.Short(r.first);
    in.Short(r.second);
    in.Short(r.height);
    in.Byte(r.charset);
    in.Short(r.third);
    in.Short(r.width);
    // WriteFields has the same version test. If the two differ, every later field shifts by two
    // bytes.
    if (FormatVersion() > 4) {
        in.Short(r.fourth);
    }
    in.Short(r.fifth);
    in.Short(r.weight);
    in.Byte(r.styleFlags);
    in.Short(r.escapement);
    in.DWord(r.fontKey);
    in.DWord(r.secondKey);
    // One check covers all the reads above; nothing has been stored in the object yet.
    if (!in.Ok()) {
        return false;
    }
    m_record = r;
    // The trailing byte is optional. Above version 4 the fields take 28 bytes, and a 29th is read
    // only if present and not early; otherwise m_trailing stays as it is.
    if (!early && in.Remaining() > 0) {
        in.Byte(m_trailing);
    }
    return true;
}

void CPDTextFormatObject::WriteFields(CPDArchive& ar, bool early) {
    const PDTextFormatRecord& r = m_record;
    ar.WriteWord(static_cast<WORD>(r.first)).WriteWord(static_cast<WORD>(r.second));
    ar.WriteWord(static_cast<WORD>(r.height)).WriteByte(r.charset);
    ar.WriteWord(static_cast<WORD>(r.third)).WriteWord(static_cast<WORD>(r.width));
    if (FormatVersion() > 4) {
        ar.WriteWord(static_cast<WORD>(r.fourth));
    }
    ar.WriteWord(static_cast<WORD>(r.fifth)).WriteWord(static_cast<WORD>(r.weight));
    ar.WriteByte(r.styleFlags).WriteWord(static_cast<WORD>(r.escapement));
    ar.WriteDWord(r.fontKey).WriteDWord(r.secondKey);
    if (!early) {
        ar.WriteByte(m_trailing);
    }
}

// String.

CPDStringObject::~CPDStringObject() {
    FreeText();
}

// Leaves m_kind and m_count alone, so callers set them afterwards.
void CPDStringObject::FreeText() {
    PDFree(m_text);
    m_text = nullptr;
    m_textBytes = 0;
}

bool CPDStringObject::IsEqual(const CPDObject* other) {
    auto* text = dynamic_cast<const CPDStringObject*>(other);
    return text && text->GetType() == GetType() && m_kind == text->m_kind && m_count == text->m_count &&
           m_textBytes == text->m_textBytes && (m_text == nullptr) == (text->m_text == nullptr) &&
           SameBytes(m_text, text->m_text, m_textBytes);
}

// Does not touch the text; kind and count have to describe the text already held.
void CPDStringObject::SetHeader(BYTE kind, DWORD count) {
    m_kind = kind;
    m_count = count;
    m_header.m_type = kPDTypeString;
}

bool CPDStringObject::SetText(const void* text, bool wide, DWORD count) {
    // The held text is freed before the copy, so the argument must not point into it.
    FreeText();
    m_kind = wide ? kPDStringWide : 0;
    m_count = count;
    m_header.m_type = kPDTypeString;
    // Null text or a count of 0 is a valid empty string, not a failure.
    if (count == 0 || !text) {
        m_count = 0;
        return true;
    }
    uint64_t unit = wide ? 2 : 1;
    // Room for the terminator is included: three wide characters take (3 + 1) x 2 = 8 bytes.
    // m_textBytes counts it, m_count does not.
    uint64_t bytes = (static_cast<uint64_t>(count) + 1) * unit;
    // WriteFields passes the size as an int, so it must stay within that range.
    if (bytes > 0x7FFFFFFF) {
        m_count = 0;
        return false;
    }
    m_text = static_cast<BYTE*>(PDAlloc(static_cast<unsigned>(bytes)));
    if (!m_text) {
        m_count = 0;
        return false;
    }
    std::memcpy(m_text, text, static_cast<size_t>(count * unit));
    std::memset(m_text + count * unit, 0, static_cast<size_t>(unit));
    m_textBytes = static_cast<DWORD>(bytes);
    return true;
}

int CPDStringObject::ChooseLengthWidth() {
    // Both limits come to the same size: 99 wide or 199 narrow characters take 200 bytes with the
    // terminator, 205 with kind and count.
    if (m_kind == kPDStringWide ? m_count < 100 : m_count < 200) {
        return 1;
    }
    return m_count < 5000 ? 2 : 4;
}

bool CPDStringObject::ReadFields(PDFieldReader& in, bool) {
    BYTE kind = 0;
    DWORD count = 0;
    if (!in.Byte(kind) || !in.DWord(count)) {
        return false;
    }
    BYTE* text = nullptr;
    int64_t bytes = 0;
    // An empty string stores no characters and no terminator, so the text stays null.
    if (count != 0) {
        // Counted in 64 bits: 2 x count + 2 must not wrap.
        bytes = (static_cast<int64_t>(count) + 1) * (kind == kPDStringWide ? 2 : 1);
        text = ReadBuffer(in, bytes);
        // The size is at least 1 here, so null can only mean failure.
        if (!text) {
            return false;
        }
        // Readers of the characters rely on the terminator.
        int unit = kind == kPDStringWide ? 2 : 1;
        std::memset(text + bytes - unit, 0, static_cast<size_t>(unit));
    }
    FreeText();
    m_kind = kind;
    m_count = count;
    m_text = text;
    m_textBytes = static_cast<DWORD>(bytes);
    return true;
}

void CPDStringObject::WriteFields(CPDArchive& ar, bool) {
    // SetHeader can set a count without any text; writing 0 then keeps a reader from expecting
    // characters.
    DWORD count = m_text ? m_count : 0;
    ar.WriteByte(m_kind).WriteDWord(count);
    if (count != 0) {
        // Includes the terminator, which ReadFields counts in when it works out the length.
        ar.Write(m_text, static_cast<int>(m_textBytes));
    }
}
