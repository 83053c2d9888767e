// The simple drawn page objects: records, stored forms and drawing.
#include "simple_objects.h"

#include "field_part.h"

#include <cstring>

#include "draw_primitives.h"
#include "memory.h"
#include "raster_ops.h"
#include "stored_object.h"

namespace {

// Reads eight 16-bit fields, 16 bytes in all, in the order WriteCoords puts them; a change to one
// needs the same change in the other. Nothing is checked here, so the caller must test in.Ok()
// before it uses the coordinates.
void ReadCoords(PDFieldReader& in, PDBlitCoords& c) {
    in.Short(c.destX);
    in.Short(c.destY);
    in.Word(c.destWidth);
    in.Word(c.destHeight);
    in.Short(c.srcX);
    in.Short(c.srcY);
    in.Short(c.srcWidth);
    in.Short(c.srcHeight);
}

// The casts keep the bits of the signed fields, so a destX of -1 goes out as 0xFFFF and the signed
// read in ReadCoords brings back -1.
void WriteCoords(CPDArchive& ar, const PDBlitCoords& c) {
    ar.WriteWord(static_cast<WORD>(c.destX)).WriteWord(static_cast<WORD>(c.destY));
    ar.WriteWord(c.destWidth).WriteWord(c.destHeight);
    ar.WriteWord(static_cast<WORD>(c.srcX)).WriteWord(static_cast<WORD>(c.srcY));
    ar.WriteWord(static_cast<WORD>(c.srcWidth)).WriteWord(static_cast<WORD>(c.srcHeight));
}

}  // namespace

// Null object.

CPDNullObject::CPDNullObject() {
    m_header.m_type = kPDTypeNull;
    m_header.m_recordLength = 0;
    m_header.m_key = kPDNoKey;
}

// There is nothing to read, so this succeeds and leaves the archive where it stands.
bool CPDNullObject::ReadBody(CPDArchive&, IPDRecordDocument*, int) {
    return true;
}

bool CPDNullObject::WriteBody(CPDArchive& ar, IPDRecordDocument*) {
    // A header that kept trailing bytes keeps the key it was read with: a four-byte key could
    // push it past the 255 bytes its length byte can say.
    if (m_header.GetExtraId() == kPDNoExtraBytes) {
        m_header.m_key = kPDNoKey;
    }
    // The callback adds no fields and just reports success, so the null object contributes no body
    // data of its own.
    return PDWriteLatestRecord(*this, ar, 1, [](PDFieldCursor&) { return true; });
}

// Reports false even when the header was read: the null object has no early form. The body is
// still skipped, so the archive stands after the record and a caller can go on with the next one.
bool CPDNullObject::ReadEarly(CPDArchive& ar) {
    DWORD body = 0;
    if (PDReadEarlyHeader(ar, m_header, &body)) {
        ar.Seek(kPDSeekCurrent, static_cast<int>(body));
    }
    return false;
}

bool CPDNullObject::WriteEarly(CPDArchive&) {
    return false;
}

// Drawn objects.

void CPDDrawnObject::Draw(HDC* dc, int) {
    // The null page makes the lookups fall back to the owner document. The integer argument plays
    // no part in the drawing.
    DrawOnPage(dc, nullptr);
}

// A key that is itself a colour names no object, so there is nothing to look up and the result is
// null. The callers hand the raw key to the drawing function beside the brush, which is how the
// colour still gets there. Other keys go through the m_brush cache, which has to be cleared when
// the key changes.
CPDBrushObject* CPDDrawnObject::ResolveBrush(DWORD key, IPDObjectPage* page) {
    if (PDIsDirectColorKey(key)) {
        return nullptr;
    }
    return PDResolveCached(m_brush, key, page, m_document, kPDTypeBrush);
}

// Path.

int PDPathLengthWidth(int points) {
    // The width is chosen from the point count, not from a measured length: 31 points give 1 byte,
    // 32 and 4999 give 2, and 5000 gives 4.
    if (points < 32) {
        return 1;
    }
    return points < 5000 ? 2 : 4;
}

// The nested point list is given this path to work on, so it is tied to this one object; the class
// forbids copying.
CPDPathObject::CPDPathObject() : CPDDrawnObject(kPDTypePath), m_pointList(this) {}

CPDPathObject::~CPDPathObject() {
    FreeBuffers();
}

// The inline arrays are part of the object and must not reach PDFree, hence the comparison before
// each release. Both pointers end up null, so a second call cannot free the same block again and
// DrawOnPage refuses to draw until new buffers are set.
void CPDPathObject::FreeBuffers() {
    if (m_points != m_inlinePoints) {
        PDFree(m_points);
    }
    if (m_types != m_inlineTypes) {
        PDFree(m_types);
    }
    m_points = nullptr;
    m_types = nullptr;
}

// Whatever was held before is released first, even if the new allocation then fails. The new
// buffers are not cleared, so the caller has to fill them. Nine points fit the inline arrays; ten
// take one block of 10 POINTs and one of 10 bytes.
bool CPDPathObject::MakeBuffers(int n) {
    FreeBuffers();
    if (n <= kPDInlinePoints) {
        m_points = m_inlinePoints;
        m_types = m_inlineTypes;
        return true;
    }
    m_points = static_cast<POINT*>(PDAlloc(static_cast<unsigned>(n) * sizeof(POINT)));
    m_types = static_cast<BYTE*>(PDAlloc(static_cast<unsigned>(n)));
    // One of the two allocations may have succeeded; FreeBuffers releases it and leaves both
    // pointers null rather than half a pair.
    if (!m_points || !m_types) {
        FreeBuffers();
        return false;
    }
    return true;
}

// The point list is an object with its own document pointer, so it has to be told as well as the
// base class.
bool CPDPathObject::AttachDocument(IPDRecordDocument* doc) {
    m_pointList.SetDocument(doc);
    return CPDObject::AttachDocument(doc);
}

// The point count stored here is what SetPoints sizes and copies by, so the record has to be set
// before the points are copied in.
void CPDPathObject::SetRecord(const PDPathRecord& record) {
    m_record = record;
    m_header.m_type = kPDTypePath;
}

// The old buffers go first, so the arguments must not be the ones the path already holds. The new
// ones are later released with PDFree by FreeBuffers.
void CPDPathObject::AttachBuffers(BYTE* types, POINT* points) {
    FreeBuffers();
    m_types = types;
    m_points = points;
}

// When taking, the const is cast away because the path becomes the owner, and the count is not
// compared with anything. When copying, false means the buffers could not be made.
bool CPDPathObject::SetPoints(const BYTE* types, const POINT* points, bool take) {
    if (take) {
        AttachBuffers(const_cast<BYTE*>(types), const_cast<POINT*>(points));
        return true;
    }
    int n = m_record.pointCount;
    if (!MakeBuffers(n)) {
        return false;
    }
    // With a null array the buffers exist but keep whatever they contained, and the call still
    // returns true.
    if (n > 0 && types && points) {
        std::memcpy(m_types, types, static_cast<size_t>(n));
        std::memcpy(m_points, points, static_cast<size_t>(n) * sizeof(POINT));
    }
    return true;
}

int CPDPathObject::ChooseLengthWidth() {
    return PDPathLengthWidth(m_record.pointCount);
}

bool CPDPathObject::ReadFields(PDFieldReader& in, bool early) {
    // Starting from the current record keeps pointCount and flagsLength, which these fixed fields
    // do not carry. The copy also leaves m_record untouched if the fields are cut short.
    PDPathRecord r = m_record;
    in.Byte(r.operation);
    in.Byte(r.modes);
    in.ColorPair(r.background, r.text, m_header.m_flags);
    in.Byte(r.mix);
    in.DWord(r.penKey);
    r.brushKey = kPDNoKey;
    // The paint kind is the high four bits of modes. A value of 0x21 gives 2 and a brush key
    // follows; 0x10 gives 1 and none does; kind 4, clipping, has one too. WriteFields must make
    // the same test or the point list would be read from the wrong place.
    if ((r.modes >> 4) >= kPDPaintFill) {
        in.DWord(r.brushKey);
    }
    if (!in.Ok()) {
        return false;
    }
    m_record = r;
    // The keys may have changed, so the pen and brush found for the old ones are dropped.
    m_brush = nullptr;
    m_pen = nullptr;
    CPDArchive& ar = in.Archive();
    // The end is taken before the nested read moves the archive, so the position afterwards can be
    // compared with it.
    int64_t end = ar.GetPosition() + in.Remaining();
    if (early) {
        // The early form holds the point list directly, with no header of its own, so the decoder
        // needs the remaining length as its limit.
        if (!m_pointList.Decode(ar, in.Remaining())) {
            in.Fail();
            return false;
        }
        return true;
    }
    // The nested record must lie within this one.
    m_pointList.SetDocument(m_document);
    int start = ar.GetPosition();
    if (!m_pointList.Read(ar, kPDModeLatest) || ar.GetPosition() > end) {
        // The nested read may have run into the following record, so the archive goes back to
        // where the point list began before the failure is reported.
        ar.Seek(kPDSeekBegin, start);
        in.Fail();
        return false;
    }
    return true;
}

// Mirrors ReadFields: the brush key is left out below the fill kind, and the points follow bare in
// the early form or as a nested record in the latest one.
void CPDPathObject::WriteFields(CPDArchive& ar, bool early) {
    ar.WriteByte(m_record.operation).WriteByte(m_record.modes);
    PDWriteColorPair(ar, m_header, m_record.background, m_record.text);
    ar.WriteByte(m_record.mix).WriteDWord(m_record.penKey);
    if ((m_record.modes >> 4) >= kPDPaintFill) {
        ar.WriteDWord(m_record.brushKey);
    }
    if (early) {
        m_pointList.Encode(ar);
        return;
    }
    m_pointList.SetDocument(m_document);
    m_pointList.Write(ar, kPDModeLatest);
}

bool CPDPathObject::DrawOnPage(HDC* dc, IPDObjectPage* page) {
    // Without both arrays there is nothing to draw; this is the state after FreeBuffers or a
    // failed MakeBuffers.
    if (!m_points || !m_types) {
        return false;
    }
    auto* pen = PDResolveCached(m_pen, m_record.penKey, page, m_document, kPDTypePen);
    auto* brush = ResolveBrush(m_record.brushKey, page);
    BYTE fill = 0;
    BYTE background = 0;
    BYTE paint = 0;
    UnpackPathModes(m_record.modes, &fill, &background, &paint);
    return DrawPathRecord(dc, m_record.operation, m_record.pointCount, m_types, m_points, paint, fill, background,
                          PDColorToDword(m_record.background), PDColorToDword(m_record.text), m_record.mix, pen, brush,
                          m_record.brushKey, page) != 0;
}

// Pattern fill.

void CPDPatBltObject::SetRecord(const PDPatBltRecord& record) {
    m_record = record;
    m_header.m_type = kPDTypePatBlt;
    m_brush = nullptr;
}

// The fields go into a local record and are stored through SetRecord once all have been read, so a
// short record leaves the old one in place.
bool CPDPatBltObject::ReadFields(PDFieldReader& in, bool) {
    PDPatBltRecord r;
    in.Short(r.left);
    in.Short(r.top);
    in.Short(r.width);
    in.Short(r.height);
    in.ColorPair(r.background, r.text, m_header.m_flags);
    in.Byte(r.rop);
    in.DWord(r.brushKey);
    if (!in.Ok()) {
        return false;
    }
    SetRecord(r);
    return true;
}

void CPDPatBltObject::WriteFields(CPDArchive& ar, bool) {
    ar.WriteWord(static_cast<WORD>(m_record.left)).WriteWord(static_cast<WORD>(m_record.top));
    ar.WriteWord(static_cast<WORD>(m_record.width)).WriteWord(static_cast<WORD>(m_record.height));
    PDWriteColorPair(ar, m_header, m_record.background, m_record.text);
    ar.WriteByte(m_record.rop).WriteDWord(m_record.brushKey);
}

bool CPDPatBltObject::DrawOnPage(HDC* dc, IPDObjectPage* page) {
    auto* brush = ResolveBrush(m_record.brushKey, page);
    return DrawPatternRecord(dc, m_record.left, m_record.top, m_record.width, m_record.height,
                             PDColorToDword(m_record.background), PDColorToDword(m_record.text), m_record.rop, brush,
                             m_record.brushKey, page) != 0;
}

// Bitmap.

void CPDBitmapObject::SetRecord(const PDBitmapRecord& record) {
    m_record = record;
    m_header.m_type = kPDTypeBitmap;
    m_brush = nullptr;
}

bool CPDBitmapObject::ReadFields(PDFieldReader& in, bool) {
    PDBitmapRecord r;
    ReadCoords(in, r.coords);
    in.ColorPair(r.background, r.text, m_header.m_flags);
    in.Byte(r.rop);
    in.DWord(r.dibKey);
    r.brushKey = kPDNoKey;
    // The brush key is present just for raster operations that use the pattern; otherwise it stays
    // kPDNoKey. WriteFields asks the same question, which keeps the two layouts equal.
    if (RopUsesPattern(r.rop)) {
        in.DWord(r.brushKey);
    }
    if (!in.Ok()) {
        return false;
    }
    SetRecord(r);
    return true;
}

void CPDBitmapObject::WriteFields(CPDArchive& ar, bool) {
    WriteCoords(ar, m_record.coords);
    PDWriteColorPair(ar, m_header, m_record.background, m_record.text);
    ar.WriteByte(m_record.rop).WriteDWord(m_record.dibKey);
    if (RopUsesPattern(m_record.rop)) {
        ar.WriteDWord(m_record.brushKey);
    }
}

bool CPDBitmapObject::DrawOnPage(HDC* dc, IPDObjectPage* page) {
    auto* brush = ResolveBrush(m_record.brushKey, page);
    // The bitmap is looked up at each drawing, not cached like the brush. The cast gives null if
    // the key leads to an object of another class.
    auto* dib = dynamic_cast<CPDDibObject*>(PDFindObjectByKey(m_record.dibKey, page, m_document));
    const PDBlitCoords& c = m_record.coords;
    // The drawing function takes both origins first and then both sizes, which is not the order of
    // the fields in PDBlitCoords.
    return DrawBitmapRecord(dc, c.destX, c.destY, c.srcX, c.srcY, c.destWidth, c.destHeight, c.srcWidth, c.srcHeight,
                            PDColorToDword(m_record.background), PDColorToDword(m_record.text), m_record.rop, brush,
                            m_record.brushKey, dib, page) != 0;
}

// Region fill.

void CPDRegionFillObject::SetRecord(const PDRegionFillRecord& record) {
    m_record = record;
    m_header.m_type = kPDTypeRegionFill;
    m_brush = nullptr;
    m_region = nullptr;
}

bool CPDRegionFillObject::ReadFields(PDFieldReader& in, bool) {
    PDRegionFillRecord r;
    in.Byte(r.operation);
    in.Short(r.frameWidth);
    in.Short(r.frameHeight);
    in.ColorPair(r.background, r.text, m_header.m_flags);
    in.Byte(r.mix);
    in.DWord(r.brushKey);
    in.DWord(r.regionKey);
    if (!in.Ok()) {
        return false;
    }
    SetRecord(r);
    return true;
}

void CPDRegionFillObject::WriteFields(CPDArchive& ar, bool) {
    ar.WriteByte(m_record.operation);
    ar.WriteWord(static_cast<WORD>(m_record.frameWidth)).WriteWord(static_cast<WORD>(m_record.frameHeight));
    PDWriteColorPair(ar, m_header, m_record.background, m_record.text);
    ar.WriteByte(m_record.mix).WriteDWord(m_record.brushKey).WriteDWord(m_record.regionKey);
}

bool CPDRegionFillObject::DrawOnPage(HDC* dc, IPDObjectPage* page) {
    auto* brush = ResolveBrush(m_record.brushKey, page);
    auto* region = PDResolveCached(m_region, m_record.regionKey, page, m_document, kPDTypeRegionData);
    return DrawRegionRecord(dc, m_record.operation, m_record.frameWidth, m_record.frameHeight,
                            PDColorToDword(m_record.background), PDColorToDword(m_record.text), m_record.mix, brush,
                            m_record.brushKey, region, page) != 0;
}

// Clip.

void CPDClipObject::SetRecord(DWORD mode, DWORD regionKey) {
    // The mode is narrowed to the one byte the record stores, so 0x105 would be kept as 5.
    m_mode = static_cast<BYTE>(mode);
    m_regionKey = regionKey;
    m_header.m_type = kPDTypeClip;
    m_region = nullptr;
}

bool CPDClipObject::ReadFields(PDFieldReader& in, bool) {
    BYTE mode = 0;
    DWORD key = 0;
    if (!in.Byte(mode) || !in.DWord(key)) {
        return false;
    }
    SetRecord(mode, key);
    return true;
}

void CPDClipObject::WriteFields(CPDArchive& ar, bool) {
    ar.WriteByte(m_mode).WriteDWord(m_regionKey);
}

// Three cases reach DrawClipRecord. With kPDNoKey it gets no region and a true flag; with key 0 it
// gets no region and a false flag; with another key it gets the looked-up region and a false flag.
// The flag is what tells the first two apart.
bool CPDClipObject::DrawOnPage(HDC* dc, IPDObjectPage* page) {
    if (m_regionKey == kPDNoKey) {
        return DrawClipRecord(dc, m_mode, nullptr, true) != 0;
    }
    CPDRegionDataObject* region = nullptr;
    if (m_regionKey != 0) {
        region = PDResolveCached(m_region, m_regionKey, page, m_document, kPDTypeRegionData);
    }
    return DrawClipRecord(dc, m_mode, region, false) != 0;
}

// Alpha-blended bitmap.

void CPDAlphaBitmapObject::SetRecord(const PDAlphaBitmapRecord& record) {
    m_record = record;
    m_header.m_type = kPDTypeAlphaBitmap;
    m_brush = nullptr;
}

bool CPDAlphaBitmapObject::ReadFields(PDFieldReader& in, bool) {
    PDAlphaBitmapRecord r;
    ReadCoords(in, r.coords);
    in.ColorPair(r.background, r.text, m_header.m_flags);
    in.DWord(r.blend);
    in.DWord(r.dibKey);
    // Unlike the plain bitmap record, this one carries the brush key in all cases, as there is no
    // raster operation to decide it.
    in.DWord(r.brushKey);
    if (!in.Ok()) {
        return false;
    }
    SetRecord(r);
    return true;
}

void CPDAlphaBitmapObject::WriteFields(CPDArchive& ar, bool) {
    WriteCoords(ar, m_record.coords);
    PDWriteColorPair(ar, m_header, m_record.background, m_record.text);
    ar.WriteDWord(m_record.blend).WriteDWord(m_record.dibKey).WriteDWord(m_record.brushKey);
}

bool CPDAlphaBitmapObject::DrawOnPage(HDC* dc, IPDObjectPage* page) {
    auto* brush = ResolveBrush(m_record.brushKey, page);
    auto* dib = dynamic_cast<CPDDibObject*>(PDFindObjectByKey(m_record.dibKey, page, m_document));
    const PDBlitCoords& c = m_record.coords;
    return DrawAlphaBitmapRecord(dc, c.destX, c.destY, c.srcX, c.srcY, c.destWidth, c.destHeight, c.srcWidth,
                                 c.srcHeight, PDColorToDword(m_record.background), PDColorToDword(m_record.text),
                                 m_record.blend, brush, m_record.brushKey, dib, page) != 0;
}
