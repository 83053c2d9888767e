// The page resources that drawn objects and text objects name by key: pens, brushes, bitmap
// data, region data, text formats and strings.
#pragma once

#include <windows.h>

#include "object_types.h"
#include "record_object.h"

// Holds the shared resources of a page as keyed objects, each pairing a small plain record with,
// where the data varies in length, a heap buffer and its byte length. The base class receives a
// type constant from each constructor and reaches the stored form through the overridden
// ReadFields and WriteFields. GetDataSize reports the body size, fixed for brushes and text
// formats and growing with the buffer for regions and strings. Callers fill an object through its
// setters and read it back through getters that lend pointers without giving up ownership. Classes
// that own a buffer delete their copy operations, so one allocation cannot end up with two owners.
struct PDPenRecord {
    BYTE style = 0;
    SHORT width = 0;
    BYTE color[3] = {};
    BYTE capJoin = 0;
    // Ties in with the style array, which takes four bytes per dash: a count of 3 goes with 12
    // bytes.
    BYTE dashCount = 0;
};

class CPDPenObject : public CPDRecordObject {
public:
    CPDPenObject() : CPDRecordObject(kPDTypePen) {}
    ~CPDPenObject() override;
    CPDPenObject(const CPDPenObject&) = delete;
    CPDPenObject& operator=(const CPDPenObject&) = delete;

    int GetDataSize() override;
    bool IsEqual(const CPDObject* other) override;

    void SetRecord(const PDPenRecord& record);
    const PDPenRecord& GetRecord() const { return m_record; }
    // Frees the previous dashes and takes the buffer (PDAlloc'd, dash count x i32).
    void SetStyleArray(DWORD* dashes, DWORD byteLength);
    // Null until a style array is set. The pointer is only lent and goes stale at the next
    // SetStyleArray, which frees the dashes it points to.
    const DWORD* GetStyleArray() const { return m_dashes; }
    DWORD GetStyleArraySize() const { return m_dashBytes; }

protected:
    bool ReadFields(PDFieldReader& in, bool early) override;
    void WriteFields(CPDArchive& ar, bool early) override;
    int ChooseLengthWidth() override;

private:
    PDPenRecord m_record;
    DWORD* m_dashes = nullptr;
    // A byte length, not a number of dashes; divide by four to get the count.
    DWORD m_dashBytes = 0;
};

// The style decides how the last four bytes of PDBrushRecord are to be read, so test it before
// touching either member of the union.
inline constexpr BYTE kPDBrushSolid = 0;
inline constexpr BYTE kPDBrushHollow = 1;
inline constexpr BYTE kPDBrushHatched = 2;
inline constexpr BYTE kPDBrushPattern = 3;
inline constexpr BYTE kPDBrushDibPattern = 5;
inline constexpr BYTE kPDBrushValue = 0x80;

struct PDBrushRecord {
    BYTE style = 0;
    BYTE color[3] = {};
    BYTE hatch = 0;
    // Style 2 uses the three bytes; styles 5 and 0x80 the value at the same place.
    union {
        // Shares storage with the first three bytes of value. The initialiser on value zeroes all
        // four bytes, and writing these three leaves the fourth as it was.
        BYTE hatchBytes[3];
        DWORD value = 0;
    };
};

class CPDBrushObject : public CPDRecordObject {
public:
    CPDBrushObject() : CPDRecordObject(kPDTypeBrush) {}

    // The same for every style, so changing the style does not change the size.
    int GetDataSize() override { return 28; }
    bool IsEqual(const CPDObject* other) override;

    void SetRecord(const PDBrushRecord& record);
    const PDBrushRecord& GetRecord() const { return m_record; }
    BYTE GetPatternByte() const { return m_pattern; }
    // The pattern byte lives outside PDBrushRecord, so SetRecord has no way to carry it and a
    // caller copying a brush must pass it separately.
    void SetPatternByte(BYTE pattern) { m_pattern = pattern; }

protected:
    bool ReadFields(PDFieldReader& in, bool early) override;
    void WriteFields(CPDArchive& ar, bool early) override;

private:
    PDBrushRecord m_record;
    BYTE m_pattern = 0;
};

struct PDDibHeader {
    // Sizes are unsigned 16-bit values, so neither side can exceed 65535 or be negative.
    WORD width = 0;
    WORD height = 0;
    BYTE bitCount = 0;
    BYTE packing = 0;
    BYTE spare = 0;
    // A number of its own, set through SetHeader, while SetData receives the length of the actual
    // buffer as dataBytes.
    DWORD dataSize = 0;
};

class CPDDibObject : public CPDRecordObject {
public:
    CPDDibObject() : CPDRecordObject(kPDTypeDib) {}
    ~CPDDibObject() override;
    CPDDibObject(const CPDDibObject&) = delete;
    CPDDibObject& operator=(const CPDDibObject&) = delete;

    int GetDataSize() override;
    bool IsEqual(const CPDObject* other) override;

    void SetHeader(const PDDibHeader& header);
    const PDDibHeader& GetHeader() const { return m_dib; }
    // Frees the previous buffers and takes the given ones (PDAlloc'd).
    void SetData(BYTE* palette, DWORD paletteBytes, BYTE* data, DWORD dataBytes);
    // Palette and pixel data are separate allocations with separate lengths; both pointers are
    // null on a new object.
    const BYTE* GetPalette() const { return m_palette; }
    DWORD GetPaletteSize() const { return m_paletteBytes; }
    const BYTE* GetData() const { return m_data; }
    DWORD GetDataBytes() const { return m_dataBytes; }

protected:
    bool ReadFields(PDFieldReader& in, bool early) override;
    void WriteFields(CPDArchive& ar, bool early) override;
    int ChooseLengthWidth() override;

private:
    void FreeBuffers();

    PDDibHeader m_dib;
    BYTE* m_palette = nullptr;
    DWORD m_paletteBytes = 0;
    BYTE* m_data = nullptr;
    DWORD m_dataBytes = 0;
};

// A region list never holds more rectangles than its 16-bit count can name.
inline constexpr DWORD kPDMaxRegionRects = 65535;
// Four 32-bit coordinates per rectangle, so the longest list takes 65535 x 16 = 1048560 bytes.
inline constexpr DWORD kPDRegionRectBytes = 16;

class CPDRegionDataObject : public CPDRecordObject {
public:
    CPDRegionDataObject() : CPDRecordObject(kPDTypeRegionData) {}
    ~CPDRegionDataObject() override;
    CPDRegionDataObject(const CPDRegionDataObject&) = delete;
    CPDRegionDataObject& operator=(const CPDRegionDataObject&) = delete;

    // Fourteen fixed bytes plus the rectangles: three of them give 14 + 48 = 62. The size follows
    // the buffer length, not m_count.
    int GetDataSize() override { return 14 + static_cast<int>(m_rectBytes); }
    bool IsEqual(const CPDObject* other) override;

    // Stores the number alone; the rectangles and their byte length stay as they are.
    void SetCount(WORD count) { m_count = count; }
    WORD GetCount() const { return m_count; }
    // Takes the buffer (PDAlloc'd), thinning lists too long for the count.
    void SetRects(RECT* rects, DWORD byteLength);
    const RECT* GetRects() const { return m_rects; }
    DWORD GetRectBytes() const { return m_rectBytes; }

protected:
    bool ReadFields(PDFieldReader& in, bool early) override;
    void WriteFields(CPDArchive& ar, bool early) override;
    int ChooseLengthWidth() override;

private:
    WORD m_count = 0;
    RECT* m_rects = nullptr;
    DWORD m_rectBytes = 0;
};

// Field meanings as the text object reads them.
struct PDTextFormatRecord {
    SHORT first = 0;
    SHORT second = 0;
    SHORT height = 0;
    BYTE charset = 0;
    SHORT third = 0;
    SHORT width = 0;
    SHORT fourth = 0;  // stored only by documents of format version above 4
    SHORT fifth = 0;
    SHORT weight = 0;
    BYTE styleFlags = 0;
    SHORT escapement = 0;
    // Both keys start as kPDNoKey, so a fresh record refers to no other object.
    DWORD fontKey = kPDNoKey;
    DWORD secondKey = kPDNoKey;
};

// These are bits to be tested with a mask, as several can be set at once: 0x05 is italic and
// struck out.
inline constexpr BYTE kPDStyleItalic = 0x01;
inline constexpr BYTE kPDStyleStrikeOut = 0x04;
inline constexpr BYTE kPDStyleUnderline = 0x08;

class CPDTextFormatObject : public CPDRecordObject {
public:
    CPDTextFormatObject() : CPDRecordObject(kPDTypeTextFormat) {}

    int GetDataSize() override { return 48; }
    bool IsEqual(const CPDObject* other) override;

    void SetRecord(const PDTextFormatRecord& record);
    const PDTextFormatRecord& GetRecord() const { return m_record; }
    // Gives write access to single fields in place, without passing through SetRecord.
    PDTextFormatRecord& Record() { return m_record; }
    BYTE GetTrailingValue() const { return m_trailing; }
    void SetTrailingValue(BYTE value) { m_trailing = value; }
    // Set by the importers; not stored.
    void SetFontObject(CPDObject* font) { m_font = font; }
    CPDObject* GetFontObject() const { return m_font; }
    // A copy with the same owner document and record; null when memory is out.
    CPDTextFormatObject* Clone();

protected:
    bool ReadFields(PDFieldReader& in, bool early) override;
    void WriteFields(CPDArchive& ar, bool early) override;

private:
    PDTextFormatRecord m_record;
    BYTE m_trailing = 0;
    // A borrowed pointer: the class declares no destructor, so nothing is released here when the
    // format goes away.
    CPDObject* m_font = nullptr;
};

inline constexpr BYTE kPDStringWide = 1;

class CPDStringObject : public CPDRecordObject {
public:
    CPDStringObject() : CPDRecordObject(kPDTypeString) {}
    ~CPDStringObject() override;
    CPDStringObject(const CPDStringObject&) = delete;
    CPDStringObject& operator=(const CPDStringObject&) = delete;

    // Twenty fixed bytes plus the text in bytes, so 10 bytes of text make 30.
    int GetDataSize() override { return 20 + static_cast<int>(m_textBytes); }
    bool IsEqual(const CPDObject* other) override;

    void SetHeader(BYTE kind, DWORD count);
    // Copies count characters (8- or 16-bit) and a terminating zero; false when memory is out.
    bool SetText(const void* text, bool wide, DWORD count);
    BYTE GetKind() const { return m_kind; }
    DWORD GetCount() const { return m_count; }
    // Untyped because the characters may be 8 or 16 bits wide; find out which before casting.
    const void* GetText() const { return m_text; }
    DWORD GetTextBytes() const { return m_textBytes; }

protected:
    bool ReadFields(PDFieldReader& in, bool early) override;
    void WriteFields(CPDArchive& ar, bool early) override;
    int ChooseLengthWidth() override;

private:
    void FreeText();

    BYTE m_kind = 0;
    // Counts characters, whereas m_textBytes counts bytes, so the two differ for 16-bit text.
    DWORD m_count = 0;
    BYTE* m_text = nullptr;
    DWORD m_textBytes = 0;
};
