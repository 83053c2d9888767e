// The annotation objects (types 64-72) in their stored forms. The shape and text marks are
// carried whole; strokes and pointers are read field by field, since the page's annotation
// layer sizes its tables and keeps its loose pointers by them.
#pragma once

#include <windows.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "archive.h"
#include "object_types.h"
#include "stored_object.h"

// Recorded data size of the shape marks (types 64-68).
inline constexpr int kPDAnnoShapeDataSize = 28;
inline constexpr int kPDAnnoTextDataSize = 64;
inline constexpr int kPDAnnoStrokeDataSize = 24;
inline constexpr int kPDAnnoPointerDataSize = 22;

template <WORD Type>
class CPDAnnoMarkOf : public CPDStoredObjectOf<Type> {
public:
    int GetDataSize() override { return kPDAnnoShapeDataSize; }
};

class CPDAnnoArrowLine : public CPDAnnoMarkOf<kPDTypeAnnoArrowLine> {};
class CPDAnnoRect : public CPDAnnoMarkOf<kPDTypeAnnoRect> {};
class CPDAnnoEllipse : public CPDAnnoMarkOf<kPDTypeAnnoEllipse> {};
class CPDAnnoCheckMark : public CPDAnnoMarkOf<kPDTypeAnnoCheckMark> {};
class CPDAnnoCrossMark : public CPDAnnoMarkOf<kPDTypeAnnoCrossMark> {};

class CPDAnnoText : public CPDStoredObjectOf<kPDTypeAnnoText> {
public:
    int GetDataSize() override { return kPDAnnoTextDataSize; }
};

// Bytes of the stored fields ahead of the points and of the name.
inline constexpr int kPDStrokeFieldBytes = 10;
inline constexpr int kPDPointBytes = 8;
inline constexpr int kPDOriginBytes = 4;
inline constexpr int kPDStrokeLengthWidth = 4;
inline constexpr int kPDPointerLengthWidth = 2;

struct PDStrokeRecord {
    BYTE mode = 0;
    BYTE spare = 0;
    SHORT penWidth = 0;
    BYTE color[3] = {};
    BYTE spare2 = 0;
    DWORD count = 0;
};

// Freehand and highlighter strokes.
class CPDAnnoPolyline : public CPDObject {
public:
    explicit CPDAnnoPolyline(WORD type) { m_header.m_type = type; }

    int GetDataSize() override { return static_cast<int>(m_record.count) + kPDAnnoStrokeDataSize; }
    // A polyline through the first record-count points in a solid pen of the record's width
    // and colour; a highlighter without the opaque mode masks the page under its stroke.
    void Draw(HDC* dc, int arg) override;

    void SetRecord(const PDStrokeRecord& record) { m_record = record; }
    const PDStrokeRecord& GetRecord() const { return m_record; }
    void SetPoints(const std::vector<POINT>& points) { m_points = points; }
    const std::vector<POINT>& GetPoints() const { return m_points; }
    DWORD GetOrigin() const { return m_origin; }
    void SetOrigin(DWORD origin) { m_origin = origin; }

    bool ReadBody(CPDArchive& ar, IPDRecordDocument*, int length) override {
        int start = ar.GetPosition();
        if (!ReadFields(ar, length)) {
            return false;
        }
        if (ar.GetPosition() - start < length) {
            ar.ReadDWord(m_origin);
        }
        return true;
    }
    bool WriteBody(CPDArchive& ar, IPDRecordDocument*) override {
        WriteHeaderOnly(ar, kPDStrokeLengthWidth);
        WriteFields(ar);
        ar.WriteDWord(m_origin);
        return true;
    }
    bool ReadEarly(CPDArchive& ar) override {
        DWORD body = 0;
        return PDReadEarlyHeader(ar, m_header, &body) && ReadFields(ar, static_cast<int>(body));
    }
    bool WriteEarly(CPDArchive& ar) override {
        PDWriteEarlyRecord(ar, m_header, kPDStrokeLengthWidth, [&] { WriteFields(ar); });
        return true;
    }

private:
    // The point count never reaches past the bytes the record holds.
    bool ReadFields(CPDArchive& ar, int length) {
        if (length < kPDStrokeFieldBytes) {
            return false;
        }
        DWORD count = 0;
        ar.ReadByte(m_record.mode);
        WORD pen = 0;
        ar.ReadWord(pen);
        m_record.penWidth = static_cast<SHORT>(pen);
        ar.ReadByte(m_record.color[0]).ReadByte(m_record.color[1]).ReadByte(m_record.color[2]);
        ar.ReadDWord(count);
        if (count > static_cast<DWORD>(length - kPDStrokeFieldBytes) / kPDPointBytes) {
            return false;
        }
        m_record.count = count;
        m_points.assign(count, POINT{});
        for (POINT& point : m_points) {
            DWORD x = 0;
            DWORD y = 0;
            ar.ReadDWord(x).ReadDWord(y);
            point.x = static_cast<LONG>(x);
            point.y = static_cast<LONG>(y);
        }
        return true;
    }
    void WriteFields(CPDArchive& ar) {
        DWORD count = m_record.count < m_points.size() ? m_record.count : static_cast<DWORD>(m_points.size());
        ar.WriteByte(m_record.mode).WriteWord(static_cast<WORD>(m_record.penWidth));
        ar.WriteByte(m_record.color[0]).WriteByte(m_record.color[1]).WriteByte(m_record.color[2]);
        ar.WriteDWord(count);
        for (DWORD i = 0; i < count; ++i) {
            ar.WriteDWord(static_cast<DWORD>(m_points[i].x)).WriteDWord(static_cast<DWORD>(m_points[i].y));
        }
    }

    PDStrokeRecord m_record;
    std::vector<POINT> m_points;
    DWORD m_origin = 0;
};

// Inline, as the rest of these classes: the object factory below this folder makes them.
inline void CPDAnnoPolyline::Draw(HDC* dc, int) {
    // The record's count never reaches past the points held; a stroke needs two.
    const size_t count = std::min<size_t>({m_record.count, m_points.size(), size_t(INT_MAX)});
    if (!dc || !*dc || count < 2) {
        return;
    }
    HDC h = *dc;
    const int saved = SaveDC(h);
    SelectClipRgn(h, nullptr);
    SetBkMode(h, TRANSPARENT);
    const COLORREF colour = RGB(m_record.color[0], m_record.color[1], m_record.color[2]);
    HPEN pen = CreatePen(PS_SOLID, std::max<int>(m_record.penWidth, 0), colour);
    if (pen) {
        SelectObject(h, pen);
        if (GetType() == kPDTypeAnnoHighlighter) {
            SetROP2(h, m_record.mode == 0 ? R2_MASKPEN : R2_COPYPEN);
        }
        Polyline(h, m_points.data(), static_cast<int>(count));
    }
    // Puts back the pen, the clip, the background and the mix mode before the pen goes.
    RestoreDC(h, saved);
    if (pen) {
        DeleteObject(pen);
    }
}

class CPDAnnoFreehand : public CPDAnnoPolyline {
public:
    CPDAnnoFreehand() : CPDAnnoPolyline(kPDTypeAnnoFreehand) {}
};

class CPDAnnoHighlighter : public CPDAnnoPolyline {
public:
    CPDAnnoHighlighter() : CPDAnnoPolyline(kPDTypeAnnoHighlighter) {}
};

struct PDPointerRecord {
    BYTE color[3] = {};
    BYTE spare = 0;
    SHORT x = 0;
    SHORT y = 0;
    BYTE style = 0;
    BYTE spare2 = 0;
};

// The pointer that shows where a participant points, with the participant's name.
class CPDAnnoPointer : public CPDObject {
public:
    CPDAnnoPointer() { m_header.m_type = kPDTypeAnnoPointer; }

    int GetDataSize() override { return static_cast<int>(m_name.size()) + kPDAnnoPointerDataSize; }
    bool HitTest(int, int, int) override { return false; }

    void SetRecord(const PDPointerRecord& record) { m_record = record; }
    const PDPointerRecord& GetRecord() const { return m_record; }
    void SetName(const std::u16string& name) { m_name = name; }
    const std::u16string& GetName() const { return m_name; }
    DWORD GetOrigin() const { return m_origin; }
    void SetOrigin(DWORD origin) { m_origin = origin; }

    bool ReadBody(CPDArchive& ar, IPDRecordDocument*, int length) override {
        int start = ar.GetPosition();
        if (length < kPDPointerFieldBytes + 4) {
            return false;
        }
        ReadFields(ar);
        DWORD size = 0;
        ar.ReadDWord(size);
        if (size > static_cast<DWORD>(length - kPDPointerFieldBytes - 4) || !ReadName(ar, size)) {
            return false;
        }
        if (ar.GetPosition() - start < length) {
            ar.ReadDWord(m_origin);
        }
        return true;
    }
    bool WriteBody(CPDArchive& ar, IPDRecordDocument*) override {
        WriteHeaderOnly(ar, kPDPointerLengthWidth);
        WriteFields(ar);
        ar.WriteDWord(static_cast<DWORD>(m_name.size() * sizeof(WCHAR)));
        WriteName(ar);
        ar.WriteDWord(m_origin);
        return true;
    }
    // The early form's name fills the rest of the record.
    bool ReadEarly(CPDArchive& ar) override {
        DWORD body = 0;
        if (!PDReadEarlyHeader(ar, m_header, &body) || body < static_cast<DWORD>(kPDPointerFieldBytes)) {
            return false;
        }
        ReadFields(ar);
        return ReadName(ar, body - kPDPointerFieldBytes);
    }
    bool WriteEarly(CPDArchive& ar) override {
        PDWriteEarlyRecord(ar, m_header, kPDPointerLengthWidth, [&] {
            WriteFields(ar);
            WriteName(ar);
        });
        return true;
    }

private:
    void ReadFields(CPDArchive& ar) {
        WORD x = 0;
        WORD y = 0;
        ar.ReadByte(m_record.color[0]).ReadByte(m_record.color[1]).ReadByte(m_record.color[2]);
        ar.ReadWord(x).ReadWord(y).ReadByte(m_record.style);
        m_record.x = static_cast<SHORT>(x);
        m_record.y = static_cast<SHORT>(y);
    }
    void WriteFields(CPDArchive& ar) {
        ar.WriteByte(m_record.color[0]).WriteByte(m_record.color[1]).WriteByte(m_record.color[2]);
        ar.WriteWord(static_cast<WORD>(m_record.x)).WriteWord(static_cast<WORD>(m_record.y));
        ar.WriteByte(m_record.style);
    }
    // size bytes, already checked against the record; an odd last byte is skipped.
    bool ReadName(CPDArchive& ar, DWORD size) {
        if (size > static_cast<DWORD>(PDRemainingBytes(ar))) {
            return false;
        }
        m_name.assign(size / sizeof(WCHAR), u'\0');
        for (char16_t& c : m_name) {
            WORD unit = 0;
            ar.ReadWord(unit);
            c = static_cast<char16_t>(unit);
        }
        if (size % sizeof(WCHAR)) {
            BYTE skipped = 0;
            ar.ReadByte(skipped);
        }
        return true;
    }
    void WriteName(CPDArchive& ar) {
        for (char16_t c : m_name) {
            ar.WriteWord(static_cast<WORD>(c));
        }
    }

    PDPointerRecord m_record;
    std::u16string m_name;
    DWORD m_origin = 0;
};
