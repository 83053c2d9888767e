// The annotation objects (types 64-72) that participants draw on pages, and the encoded
// record (type 253) that carries one of them through the sharing layer.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "archive.h"
#include "object_types.h"
#include "page_object.h"

class CPDDocBase;

// Recorded data sizes.
inline constexpr int kPDAnnoShapeDataSize = 28;
inline constexpr int kPDAnnoTextDataSize = 64;
inline constexpr int kPDAnnoStrokeDataSize = 24;
inline constexpr int kPDAnnoPointerDataSize = 22;
inline constexpr int kPDEncodedAnnoDataSize = 14;

// Bytes of the stored fields ahead of the points, the strings and the name.
inline constexpr int kPDShapeFieldBytes = 14;
inline constexpr int kPDStrokeFieldBytes = 10;
inline constexpr int kPDTextFieldBytes = 26;
inline constexpr int kPDPointBytes = 8;
inline constexpr int kPDOwnerBytes = 4;

// Arrow heads and the margins round text and pointers: 4 mm and 1 mm in twips.
inline constexpr double kPDAnnoArrowLength = 226.7716535432;
inline constexpr double kPDAnnoArrowHalfWidth = 56.6929133858;

// The application and document state a pointer is drawn by; named at start-up by the layers
// that own it. Without a host: not printing, no turn, no colour-set entry, no turned bitmaps.
struct PDAnnotationHost {
    bool (*isPrinting)() = nullptr;
    // The turn of the shown page: 0, 90, 180 or 270.
    int (*pageRotation)() = nullptr;
    // The colour's entry in the application's colour set, -1 for none.
    int (*colorSetIndex)(COLORREF colour) = nullptr;
    HBITMAP (*rotateBitmap)(HBITMAP bitmap, int degrees) = nullptr;
};
void PDSetAnnotationHost(const PDAnnotationHost* host);
const PDAnnotationHost* PDGetAnnotationHost();

// Common to all annotations: the participant who made it (the owner id) is stored after the
// fields in the latest form, so that a page store sent to a newcomer or a saved file keeps
// whose mark each one is.
class CPDAnnotation : public CPDObject {
public:
    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;

protected:
    explicit CPDAnnotation(WORD type) : m_classType(type) { m_header.m_type = type; }
    // The fields of both forms; length is the body's bytes (the record's in the early form,
    // which fills the rest of it). False when they do not fit.
    virtual bool ReadFields(CPDArchive& ar, int length, bool early) = 0;
    virtual void WriteFields(CPDArchive& ar, bool early) = 0;
    virtual int LengthWidth() const = 0;

    // A record read into an annotation of another kind (a participant's mark is always a
    // pointer) becomes this kind: the fields read are this kind's.
    WORD m_classType;
};

struct PDAnnoShapeRecord {
    BYTE mode = 0;
    BYTE spare = 0;
    SHORT x1 = 0;
    SHORT y1 = 0;
    SHORT x2 = 0;
    SHORT y2 = 0;
    SHORT penWidth = 0;
    BYTE color[3] = {};
    BYTE spare2 = 0;
};

// The shape marks (types 64-68).
class CPDAnnoBase : public CPDAnnotation {
public:
    int GetDataSize() override { return kPDAnnoShapeDataSize; }
    void GetBoundRect(RECT* out) override;
    void SetRecord(const PDAnnoShapeRecord& record);
    const PDAnnoShapeRecord& GetRecord() const { return m_record; }

protected:
    using CPDAnnotation::CPDAnnotation;
    bool ReadFields(CPDArchive& ar, int length, bool early) override;
    void WriteFields(CPDArchive& ar, bool early) override;
    int LengthWidth() const override { return 1; }
    // The normalised rectangle of the two points.
    RECT Normalised() const;
    int Tolerance() const { return (m_record.penWidth / 2) * 10; }
    COLORREF Colour() const { return RGB(m_record.color[0], m_record.color[1], m_record.color[2]); }

    PDAnnoShapeRecord m_record;
};

class CPDAnnoArrowLine : public CPDAnnoBase {
public:
    CPDAnnoArrowLine() : CPDAnnoBase(kPDTypeAnnoArrowLine) {}
    void Draw(HDC* dc, int arg) override;
    void GetBoundRect(RECT* out) override;
    bool HitTest(int x, int y, int) override;
};

class CPDAnnoRect : public CPDAnnoBase {
public:
    CPDAnnoRect() : CPDAnnoBase(kPDTypeAnnoRect) {}
    void Draw(HDC* dc, int arg) override;
    bool HitTest(int x, int y, int) override;
};

class CPDAnnoEllipse : public CPDAnnoBase {
public:
    CPDAnnoEllipse() : CPDAnnoBase(kPDTypeAnnoEllipse) {}
    void Draw(HDC* dc, int arg) override;
    bool HitTest(int x, int y, int) override;
};

class CPDAnnoCheckMark : public CPDAnnoBase {
public:
    CPDAnnoCheckMark() : CPDAnnoBase(kPDTypeAnnoCheckMark) {}
    void Draw(HDC* dc, int arg) override;
    bool HitTest(int x, int y, int) override;

private:
    // False for a mode above 3, which has no mark.
    bool MarkPoints(POINT out[3]) const;
};

class CPDAnnoCrossMark : public CPDAnnoBase {
public:
    CPDAnnoCrossMark() : CPDAnnoBase(kPDTypeAnnoCrossMark) {}
    void Draw(HDC* dc, int arg) override;
    bool HitTest(int x, int y, int) override;
};

struct PDStrokeRecord {
    BYTE mode = 0;
    BYTE spare = 0;
    SHORT penWidth = 0;
    BYTE color[3] = {};
    BYTE spare2 = 0;
    DWORD count = 0;
};

// Freehand and highlighter strokes (types 69 and 70).
class CPDAnnoPolyline : public CPDAnnotation {
public:
    int GetDataSize() override { return static_cast<int>(m_record.count) + kPDAnnoStrokeDataSize; }
    void Draw(HDC* dc, int arg) override;
    void GetBoundRect(RECT* out) override;
    bool HitTest(int x, int y, int) override;

    void SetRecord(const PDStrokeRecord& record) { m_record = record; }
    const PDStrokeRecord& GetRecord() const { return m_record; }
    // Copies the points and recomputes the bounds.
    void SetPoints(const std::vector<POINT>& points);
    const std::vector<POINT>& GetPoints() const { return m_points; }
    void ComputeBounds();

protected:
    using CPDAnnotation::CPDAnnotation;
    bool ReadFields(CPDArchive& ar, int length, bool early) override;
    void WriteFields(CPDArchive& ar, bool early) override;
    int LengthWidth() const override { return 4; }
    // The points drawn, hit and stored: the record's count, never more than are held.
    size_t UsedPoints() const;

    PDStrokeRecord m_record;
    std::vector<POINT> m_points;
    RECT m_bounds = {};
};

class CPDAnnoFreehand : public CPDAnnoPolyline {
public:
    CPDAnnoFreehand() : CPDAnnoPolyline(kPDTypeAnnoFreehand) {}
};

class CPDAnnoHighlighter : public CPDAnnoPolyline {
public:
    CPDAnnoHighlighter() : CPDAnnoPolyline(kPDTypeAnnoHighlighter) {}
};

// Style bits of a text annotation.
inline constexpr BYTE kPDAnnoTextItalic = 1;
inline constexpr BYTE kPDAnnoTextStrikeOut = 4;
inline constexpr BYTE kPDAnnoTextUnderline = 8;

struct PDAnnoTextRecord {
    BYTE mode = 0;
    BYTE color[3] = {};
    SHORT x = 0;
    SHORT y = 0;
    SHORT carried1 = 0;
    SHORT carried2 = 0;
    SHORT fontHeight = 0;
    BYTE charset = 0;
    SHORT carried3 = 0;
    SHORT carried4 = 0;
    SHORT carried5 = 0;
    SHORT weight = 0;
    BYTE style = 0;
    // Tenths of a degree: 0, 900, 1800 or 2700.
    SHORT orientation = 0;
};

// A text note (type 71); its lines are separated by CR.
class CPDAnnoText : public CPDAnnotation {
public:
    CPDAnnoText() : CPDAnnotation(kPDTypeAnnoText) {}
    int GetDataSize() override;
    void Draw(HDC* dc, int arg) override;
    void GetBoundRect(RECT* out) override;
    bool HitTest(int x, int y, int) override;

    void SetRecord(const PDAnnoTextRecord& record) { m_record = record; }
    const PDAnnoTextRecord& GetRecord() const { return m_record; }
    void SetFaceName(const std::u16string& face) { m_face = face; }
    const std::u16string& GetFaceName() const { return m_face; }
    void SetText(const std::u16string& text) { m_text = text; }
    const std::u16string& GetText() const { return m_text; }

protected:
    bool ReadFields(CPDArchive& ar, int length, bool early) override;
    void WriteFields(CPDArchive& ar, bool early) override;
    int LengthWidth() const override { return 2; }

private:
    PDAnnoTextRecord m_record;
    std::u16string m_face;
    std::u16string m_text;
    RECT m_bounds = {};
};

struct PDPointerRecord {
    BYTE color[3] = {};
    BYTE spare = 0;
    SHORT x = 0;
    SHORT y = 0;
    // Low six bits 0: a name tag; otherwise a round spot.
    BYTE style = 0;
    BYTE spare2 = 0;
};

// The size and text position of a pointer's name tag, in pixels.
struct PDPointerTag {
    int width = 0;
    int height = 0;
    int textX = 0;
    int textY = 0;
};

// Where a participant points, with the participant's name (type 72).
class CPDAnnoPointer : public CPDAnnotation {
public:
    CPDAnnoPointer() : CPDAnnotation(kPDTypeAnnoPointer) {}
    int GetDataSize() override { return static_cast<int>(m_name.size()) + kPDAnnoPointerDataSize; }
    void Draw(HDC* dc, int arg) override;
    void GetBoundRect(RECT* out) override;
    bool HitTest(int, int, int) override { return false; }

    void SetRecord(const PDPointerRecord& record) { m_record = record; }
    const PDPointerRecord& GetRecord() const { return m_record; }
    void SetName(const std::u16string& name);
    const std::u16string& GetName() const { return m_name; }
    // The name as shown; made by the first measuring.
    const std::u16string& GetShownName() const { return m_shown; }
    void SetStyle(BYTE style) { m_record.style = style; }
    void SetColor(COLORREF colour);

    PDPointerTag MeasureTag();
    // A 48 x 48 picture of the pointer: the resource image with its mask's set pixels in the
    // pointer's colour; the caller deletes it. Null when no bitmap can be made.
    HBITMAP MakeCursorBitmap() const;
    static void DrawTag(HDC dc, int width, int height, COLORREF colour);
    static void DrawSpot(HDC dc, int width, int height, COLORREF colour);
    // Copies width x height pixels of the bitmap at (srcX, srcY) onto the page at (x, y),
    // leaving the page where the bitmap holds the key colour.
    static void BlitTransparent(HDC page, HDC reference, int x, int y, int width, int height, HBITMAP bitmap,
                                int srcX, int srcY, COLORREF key);

protected:
    bool ReadFields(CPDArchive& ar, int length, bool early) override;
    void WriteFields(CPDArchive& ar, bool early) override;
    int LengthWidth() const override { return 2; }

private:
    COLORREF Colour() const { return RGB(m_record.color[0], m_record.color[1], m_record.color[2]); }
    void DrawSpotOnPage(HDC dc);
    void DrawNameTag(HDC dc, int rotation);

    PDPointerRecord m_record;
    std::u16string m_name;
    std::u16string m_shown;
    bool m_measured = false;
    RECT m_bounds = {};
};

// An annotation's whole record, encoded by the sharing layer, with the key of the object
// it carries (type 253).
class CPDEncodedAnnoObject : public CPDObject {
public:
    CPDEncodedAnnoObject() { m_header.m_type = kPDTypeEncodedAnno; }
    int GetDataSize() override { return static_cast<int>(m_data.size()) + kPDEncodedAnnoDataSize; }
    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;

    // Nothing is kept when the low 16 bits of the length are 0 or there are no bytes.
    void SetData(DWORD length, const void* bytes);
    const std::vector<BYTE>& GetData() const { return m_data; }

    // Reads a type-253 record and makes the annotation it carries, bound to the document;
    // null (nothing left allocated) for any failure, including an annotation whose record
    // does not read.
    static CPDObject* CreateAnnotation(CPDArchive& ar, CPDDocBase* doc, BYTE mode);
    // Writes the object as a type-253 record of the encoded bytes.
    static bool WriteWrapped(CPDArchive& ar, CPDObject& object, const void* encoded, int size, BYTE mode);

private:
    // The record length's width by the data length.
    int LengthWidth() const;
    bool ReadData(CPDArchive& ar, int length);

    std::vector<BYTE> m_data;
};
