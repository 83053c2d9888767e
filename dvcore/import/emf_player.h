// The enhanced-metafile player: walks an EMF's records without drawing it, keeps the graphics
// state in the software device context, and turns every drawing record into page objects in
// twips on a target shape.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "meta_dc.h"
#include "object_builders.h"

class CPDDocument;
class CPDTableShape;

// Message ids shown when a metafile cannot be played.
inline constexpr UINT kPDMsgEmfEmpty = 30000;
inline constexpr UINT kPDMsgEmfBadHeader = 30001;
inline constexpr UINT kPDMsgEmfBadRecord = 30002;

// One record of the metafile, read in place; every field read is checked against its size.
class PDEmfRecord {
public:
    PDEmfRecord(const BYTE* data, DWORD size) : m_data(data), m_size(size) {}

    DWORD GetType() const { return Get<DWORD>(0); }
    DWORD GetSize() const { return m_size; }
    bool Has(DWORD offset, DWORD bytes) const { return offset <= m_size && bytes <= m_size - offset; }
    // Has for count items of itemBytes each, without wrapping.
    bool HasArray(DWORD offset, DWORD count, DWORD itemBytes) const;
    template <typename T>
    T Get(DWORD offset) const {
        T v{};
        if (Has(offset, sizeof(T))) {
            std::memcpy(&v, m_data + offset, sizeof(T));
        }
        return v;
    }
    const BYTE* At(DWORD offset) const { return m_data + offset; }

private:
    const BYTE* m_data;
    DWORD m_size;
};

// Geometry of the arc records, in logical units.
// The point where the ray from the centre of the box's ellipse toward (tx, ty) meets it.
POINT EllipsePointToward(int x1, int y1, int x2, int y2, int tx, int ty);
void ArcEndPoints(int cx, int cy, DWORD radius, float start, float sweep, POINT* from, POINT* to);
void CircleBounds(int cx, int cy, DWORD radius, RECT* out);

// 8-bit metafile text in a font's character set: symbol bytes go to U+F000 + b, set 0 through
// the single-byte table, any other set through its code page. byteAdvances (one per byte, or
// null) become one per character: a double-byte character takes its two bytes' advances.
bool ConvertNarrowText(const BYTE* bytes, DWORD count, BYTE charSet, const LONG* byteAdvances,
                       std::vector<WCHAR>* chars, std::vector<LONG>* advances);

class CPDEmfPlayer {
public:
    // targetPoints: left, top, right, bottom in points; data stay the caller's.
    CPDEmfPlayer(const BYTE* data, DWORD size, CPDDocument* doc, CPDTableShape* target, const RECT& targetPoints);
    virtual ~CPDEmfPlayer();
    CPDEmfPlayer(const CPDEmfPlayer&) = delete;
    CPDEmfPlayer& operator=(const CPDEmfPlayer&) = delete;

    // The document's page-sizing choice: the working page takes the metafile's frame size.
    void SetPageSizing(bool on) { m_pageSizing = on; }
    bool Play() { return PlayEx(false); }
    bool PlayEx(bool fit);
    // True when the metafile's first comment says its content must be re-recorded through
    // GDI+ before playing; headerCopy (kPDEmfHeaderCopy bytes, or null) takes the header.
    static bool DetectEmfPlus(const BYTE* data, DWORD size, BYTE* headerCopy);
    // The player's metafile re-recorded through GDI+ into out; false (nothing to play
    // instead) on any failure.
    bool ConvertEmfPlus(std::vector<BYTE>* out, const BYTE* headerCopy) const;
    // The message of the last failure, 0 when none was shown.
    UINT GetLastMessage() const { return m_lastMessage; }

    // Conversions into twips (the players' rounding: add 0.5, truncate toward zero).
    POINT ApplyWorldTransform(POINT p) const;
    POINT ApplyWorldTransformVector(POINT p) const;
    POINT MapPoint(POINT p) const;
    void MapPoints(POINT* points, size_t count) const;
    POINT MapVector(POINT v) const;
    int MapWidth(int w) const;
    int ScaleLength(int v) const;
    POINT ScalePoint(POINT p) const;

    const CPDMetaDCState& GetState() const { return *m_state; }
    const CPDMetaObjectTable& GetObjects() const { return m_objects; }
    float GetTwipsPerPixelX() const { return m_twipsPerPixelX; }
    float GetTwipsPerPixelY() const { return m_twipsPerPixelY; }
    const RECT& GetFrameTwips() const { return m_frame; }

private:
    bool PlayBytes();
    bool ReadHeader(const PDEmfRecord& header);
    void DispatchRecord(const PDEmfRecord& r);
    void ShowMessage(UINT id);

    // State and objects.
    void OnSelectObject(const PDEmfRecord& r);
    void OnSelectPalette(const PDEmfRecord& r);
    void OnDeleteObject(const PDEmfRecord& r);
    void OnCreatePen(const PDEmfRecord& r);
    void OnExtCreatePen(const PDEmfRecord& r);
    void OnCreateBrushIndirect(const PDEmfRecord& r);
    void OnCreatePalette(const PDEmfRecord& r);
    void OnCreateDibBrush(const PDEmfRecord& r, bool mono);
    void OnSaveDC();
    void OnRestoreDC(const PDEmfRecord& r);
    void OnWorldTransform(const PDEmfRecord& r, bool modify);

    // Drawing.
    bool ReadPoints(const PDEmfRecord& r, bool small, DWORD countOffset, DWORD pointsOffset,
                    std::vector<POINT>* out) const;
    void OnPoly(const PDEmfRecord& r, DWORD type);
    void OnPolyPoly(const PDEmfRecord& r, DWORD type);
    void OnPolyDraw(const PDEmfRecord& r, bool small);
    void OnLineTo(const PDEmfRecord& r);
    void OnBox(const PDEmfRecord& r, DWORD type);
    void OnArcRecord(const PDEmfRecord& r, DWORD type);
    void OnAngleArc(const PDEmfRecord& r);
    void OnArcTo(const PDEmfRecord& r);
    void OnPathFill(DWORD type);
    void OnSelectClipPath(const PDEmfRecord& r);
    void OnRegion(const PDEmfRecord& r, DWORD type);
    void OnClipRect(const PDEmfRecord& r, DWORD type);
    void OnOffsetClip(const PDEmfRecord& r);
    void OnExtSelectClipRgn(const PDEmfRecord& r);

    // Fonts and text.
    void OnExtCreateFontIndirectW(const PDEmfRecord& r);
    void OnExtTextOutW(const PDEmfRecord& r);
    void OnExtTextOutA(const PDEmfRecord& r);
    void OnPolyTextOut(const PDEmfRecord& r, bool wide);
    void OnSmallTextOut(const PDEmfRecord& r);
    // The text record's reference point and box in twips (a zero box stays zero unless always).
    POINT TextOrigin(const PDEmfRecord& r, DWORD offset, DWORD align) const;
    RECT MapTextBox(const RECT& box, bool always) const;
    // 8-bit characters in the working page's current font; advances mapped, or none.
    bool ConvertRecordText(const PDEmfRecord& r, DWORD offString, DWORD count, DWORD offDx, DWORD options,
                           std::vector<WCHAR>* chars, std::vector<LONG>* advances) const;
    bool EmitText(POINT at, const RECT& box, std::vector<WCHAR>* chars, std::vector<LONG>* advances,
                  DWORD options, DWORD align);
    // A record without characters: its opaque box alone, in the background colour.
    void EmitOpaqueBox(const RECT& box, DWORD options);
    bool RealizeFont(PDMetaFontRecord* font, int variant);
    PDMetaFontRecord* SelectedFont(std::unique_ptr<PDMetaFontRecord>* stock) const;

    // Bitmaps.
    void OnBitBlt(const PDEmfRecord& r);
    void OnStretchBlt(const PDEmfRecord& r);
    void OnAlphaBlend(const PDEmfRecord& r);
    void OnSetDIBitsToDevice(const PDEmfRecord& r);
    void OnStretchDIBits(const PDEmfRecord& r);
    // type: the blit record's type (EMR_BITBLT, EMR_STRETCHBLT or EMR_ALPHABLEND).
    void OnBlit(const PDEmfRecord& r, DWORD type);
    // The record's bitmap: header with colour table, and bits padded with zeros up to minBits.
    // Both stay empty when the record carries none; false when the record is to be dropped.
    bool TakeRecordDib(const PDEmfRecord& r, DWORD usage, DWORD offBmi, DWORD cbBmi, DWORD offBits, DWORD cbBits,
                       uint64_t minBits, std::vector<BYTE>* head, std::vector<BYTE>* bits) const;
    // Destination (x, y) to (x + cx, y + cy) in twips: corner, width and height.
    RECT MapDestination(LONG x, LONG y, LONG cx, LONG cy) const;

    // Path bracket.
    void BeginPathBracket();
    void EndPathBracket();
    void ClosePathRecorder();

    // Attributes for a builder call; the holders keep the pen and brush copies alive.
    struct Attributes {
        PDDrawAttributes a;
        std::vector<BYTE> pen;
        std::vector<BYTE> brush;
    };
    bool CollectPen(Attributes* a) const;
    bool CollectBrush(DWORD handle, Attributes* a, bool polygon16) const;
    void CollectColours(Attributes* a) const;
    // Kind of a stock handle, a table index or a deleted object a state still selects.
    int GetObjectKind(DWORD handle) const;

    const BYTE* m_data;
    DWORD m_size;
    CPDDocument* m_doc;
    CPDTableShape* m_target;
    std::unique_ptr<CPDMetaDCState> m_state;
    CPDMetaObjectTable m_objects;
    CPDMetaSaveStack m_saved;
    bool m_fit = false;
    bool m_pageSizing = false;
    float m_fitX = 1.0f;
    float m_fitY = 1.0f;
    RECT m_bounds{};
    RECT m_frame{};
    RECT m_targetRect{};
    SIZE m_device{};
    SIZE m_deviceMm{};
    DWORD m_recordCount = 0;
    float m_twipsPerPixelX = 1.0f;
    float m_twipsPerPixelY = 1.0f;
    HDC m_pathRecorder = nullptr;
    bool m_inPath = false;
    int m_selectedBrushKind = 0;
    LOGBRUSH m_selectedBrush{};
    std::vector<POINT> m_pathPoints;
    std::vector<BYTE> m_pathTypes;
    UINT m_lastMessage = 0;
};
