// The simple drawn page objects that metafile records turn into: the null object, recorded
// paths, pattern fills, bitmaps, region fills, clips and alpha-blended bitmaps.
#pragma once

#include <windows.h>

#include "object_types.h"
#include "page_resources.h"
#include "record_object.h"

class IPDObjectPage;

// The null object: no record; it cannot be stored in the early form.
class CPDNullObject : public CPDObject {
public:
    CPDNullObject();

    int GetDataSize() override { return 12; }
    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
};

// Drawn objects resolve their resources on the page given, else on the owner document's
// current page.
class CPDDrawnObject : public CPDRecordObject {
public:
    void Draw(HDC* dc, int arg) override;
    void DrawForPage(HDC* dc, IPDObjectPage* page) override { DrawOnPage(dc, page); }
    virtual bool DrawOnPage(HDC* dc, IPDObjectPage* page) = 0;

protected:
    using CPDRecordObject::CPDRecordObject;

    CPDBrushObject* ResolveBrush(DWORD key, IPDObjectPage* page);

    CPDBrushObject* m_brush = nullptr;
};

// Point types as PolyDraw takes them.
inline constexpr BYTE kPDPointMoveTo = 6;
inline constexpr BYTE kPDPointLineTo = 2;
inline constexpr BYTE kPDPointBezierTo = 4;
inline constexpr BYTE kPDPointCloseFigure = 1;
inline constexpr int kPDInlinePoints = 9;

// Paint kinds (modes bits 4-7) and path operations.
inline constexpr BYTE kPDPaintFill = 2;
inline constexpr BYTE kPDPaintClip = 4;

struct PDPathRecord {
    BYTE operation = 0;
    BYTE modes = 0;
    BYTE background[3] = {};
    BYTE text[3] = {};
    BYTE mix = 0;
    DWORD penKey = kPDNoKey;
    DWORD brushKey = kPDNoKey;
    WORD pointCount = 0;
    WORD flagsLength = 0;
};

class CPDPathObject;

// The nested record that carries a path's points in the run-length coded point list.
class CPDPathPoints : public CPDObject {
public:
    explicit CPDPathPoints(CPDPathObject* path);

    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;

    // The point-list body; Decode reads no further than limit bytes.
    void Encode(CPDArchive& ar);
    bool Decode(CPDArchive& ar, int64_t limit);

private:
    CPDPathObject* m_path;
};

class CPDPathObject : public CPDDrawnObject {
public:
    CPDPathObject();
    ~CPDPathObject() override;
    CPDPathObject(const CPDPathObject&) = delete;
    CPDPathObject& operator=(const CPDPathObject&) = delete;

    int GetDataSize() override { return 0; }
    bool AttachDocument(IPDRecordDocument* doc) override;
    bool DrawOnPage(HDC* dc, IPDObjectPage* page) override;

    void SetRecord(const PDPathRecord& record);
    const PDPathRecord& GetRecord() const { return m_record; }
    // Takes buffers (PDAlloc'd) for the point count already set.
    void AttachBuffers(BYTE* types, POINT* points);
    // With take set keeps the given buffers, else copies the point count's points and types.
    bool SetPoints(const BYTE* types, const POINT* points, bool take);
    const POINT* GetPoints() const { return m_points; }
    const BYTE* GetTypes() const { return m_types; }
    bool UsesInlineStores() const { return m_points == m_inlinePoints; }

protected:
    bool ReadFields(PDFieldReader& in, bool early) override;
    void WriteFields(CPDArchive& ar, bool early) override;
    int ChooseLengthWidth() override;

private:
    friend class CPDPathPoints;
    void FreeBuffers();
    // Buffers for n points: the inline stores up to nine, else new ones; false when out of memory.
    bool MakeBuffers(int n);

    PDPathRecord m_record;
    CPDPathPoints m_pointList;
    POINT* m_points = nullptr;
    BYTE* m_types = nullptr;
    POINT m_inlinePoints[kPDInlinePoints] = {};
    BYTE m_inlineTypes[kPDInlinePoints] = {};
    CPDPenObject* m_pen = nullptr;
};

// The width of the record-length field for a path of n points.
int PDPathLengthWidth(int points);

struct PDPatBltRecord {
    SHORT left = 0;
    SHORT top = 0;
    SHORT width = 0;
    SHORT height = 0;
    BYTE background[3] = {};
    BYTE text[3] = {};
    BYTE rop = 0;
    DWORD brushKey = kPDNoKey;
};

class CPDPatBltObject : public CPDDrawnObject {
public:
    CPDPatBltObject() : CPDDrawnObject(kPDTypePatBlt) {}
    int GetDataSize() override { return 32; }
    bool DrawOnPage(HDC* dc, IPDObjectPage* page) override;
    void SetRecord(const PDPatBltRecord& record);
    const PDPatBltRecord& GetRecord() const { return m_record; }

protected:
    bool ReadFields(PDFieldReader& in, bool early) override;
    void WriteFields(CPDArchive& ar, bool early) override;

private:
    PDPatBltRecord m_record;
};

// Destination and source of a bitmap drawing.
struct PDBlitCoords {
    SHORT destX = 0;
    SHORT destY = 0;
    WORD destWidth = 0;
    WORD destHeight = 0;
    SHORT srcX = 0;
    SHORT srcY = 0;
    SHORT srcWidth = 0;
    SHORT srcHeight = 0;
};

struct PDBitmapRecord {
    PDBlitCoords coords;
    BYTE background[3] = {};
    BYTE text[3] = {};
    BYTE rop = 0;
    DWORD dibKey = kPDNoKey;
    DWORD brushKey = kPDNoKey;
};

class CPDBitmapObject : public CPDDrawnObject {
public:
    CPDBitmapObject() : CPDDrawnObject(kPDTypeBitmap) {}
    int GetDataSize() override { return 44; }
    bool DrawOnPage(HDC* dc, IPDObjectPage* page) override;
    void SetRecord(const PDBitmapRecord& record);
    const PDBitmapRecord& GetRecord() const { return m_record; }

protected:
    bool ReadFields(PDFieldReader& in, bool early) override;
    void WriteFields(CPDArchive& ar, bool early) override;

private:
    PDBitmapRecord m_record;
};

struct PDRegionFillRecord {
    BYTE operation = 0;
    SHORT frameWidth = 0;
    SHORT frameHeight = 0;
    BYTE background[3] = {};
    BYTE text[3] = {};
    BYTE mix = 0;
    DWORD brushKey = kPDNoKey;
    DWORD regionKey = kPDNoKey;
};

class CPDRegionFillObject : public CPDDrawnObject {
public:
    CPDRegionFillObject() : CPDDrawnObject(kPDTypeRegionFill) {}
    int GetDataSize() override { return 36; }
    bool DrawOnPage(HDC* dc, IPDObjectPage* page) override;
    void SetRecord(const PDRegionFillRecord& record);
    const PDRegionFillRecord& GetRecord() const { return m_record; }

protected:
    bool ReadFields(PDFieldReader& in, bool early) override;
    void WriteFields(CPDArchive& ar, bool early) override;

private:
    PDRegionFillRecord m_record;
    CPDRegionDataObject* m_region = nullptr;
};

class CPDClipObject : public CPDDrawnObject {
public:
    CPDClipObject() : CPDDrawnObject(kPDTypeClip) {}
    int GetDataSize() override { return 20; }
    bool DrawOnPage(HDC* dc, IPDObjectPage* page) override;
    void SetRecord(DWORD mode, DWORD regionKey);
    BYTE GetMode() const { return m_mode; }
    DWORD GetRegionKey() const { return m_regionKey; }

protected:
    bool ReadFields(PDFieldReader& in, bool early) override;
    void WriteFields(CPDArchive& ar, bool early) override;

private:
    BYTE m_mode = 0;
    DWORD m_regionKey = kPDNoKey;
    CPDRegionDataObject* m_region = nullptr;
};

struct PDAlphaBitmapRecord {
    PDBlitCoords coords;
    BYTE background[3] = {};
    BYTE text[3] = {};
    DWORD blend = 0;
    DWORD dibKey = kPDNoKey;
    DWORD brushKey = kPDNoKey;
};

class CPDAlphaBitmapObject : public CPDDrawnObject {
public:
    CPDAlphaBitmapObject() : CPDDrawnObject(kPDTypeAlphaBitmap) {}
    int GetDataSize() override { return 48; }
    bool DrawOnPage(HDC* dc, IPDObjectPage* page) override;
    void SetRecord(const PDAlphaBitmapRecord& record);
    const PDAlphaBitmapRecord& GetRecord() const { return m_record; }

protected:
    bool ReadFields(PDFieldReader& in, bool early) override;
    void WriteFields(CPDArchive& ar, bool early) override;

private:
    PDAlphaBitmapRecord m_record;
};
