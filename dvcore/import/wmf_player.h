// The Windows-metafile player: walks a 16-bit metafile's records, with or without the
// placeable header, keeps their state in the software device context and turns drawing,
// region, bitmap, text and clip records into page objects in twips on a target shape.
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
struct PDMetaFontRecord;

inline constexpr DWORD kPDWmfPlaceableKey = 0x9AC6CDD7;
// Records start this many bytes after the standard header's start.
inline constexpr DWORD kPDWmfStandardHeader = 18;

// The placeable header's fields that the mapping uses.
struct PDWmfPlaceable {
    SHORT left = 0;
    SHORT top = 0;
    SHORT right = 0;
    SHORT bottom = 0;
    WORD unitsPerInch = 0;
};

// A window that the records set: origin and extent in logical units.
struct PDWmfWindow {
    bool found = false;
    POINT origin{0, 0};
    POINT extent{0, 0};
};

// One record read in place: the size in words, the function, and 16-bit parameters from
// byte 6 on; every read is checked against the record's bytes.
class PDWmfRecord {
public:
    PDWmfRecord(const BYTE* data, DWORD bytes) : m_data(data), m_bytes(bytes) {}

    DWORD GetBytes() const { return m_bytes; }
    WORD GetFunction() const { return Get<WORD>(4); }
    bool Has(DWORD offset, uint64_t bytes) const { return offset <= m_bytes && bytes <= m_bytes - offset; }
    template <typename T>
    T Get(DWORD offset) const {
        T v{};
        if (Has(offset, sizeof(T))) {
            std::memcpy(&v, m_data + offset, sizeof(T));
        }
        return v;
    }
    // The n-th 16-bit parameter, sign-extended.
    int Param(DWORD n) const { return Get<SHORT>(6 + 2 * n); }
    WORD UParam(DWORD n) const { return Get<WORD>(6 + 2 * n); }
    const BYTE* At(DWORD offset) const { return m_data + offset; }

private:
    const BYTE* m_data;
    DWORD m_bytes;
};

class CPDWmfPlayer {
public:
    // data stay the caller's.
    CPDWmfPlayer(const BYTE* data, DWORD size, CPDDocument* doc, CPDTableShape* target);
    virtual ~CPDWmfPlayer();
    CPDWmfPlayer(const CPDWmfPlayer&) = delete;
    CPDWmfPlayer& operator=(const CPDWmfPlayer&) = delete;

    // True when the records were walked to the end; false for a header that cannot be read
    // (a placeable header of 0 units per inch included) or a record of size 0.
    bool Play();
    bool PlayRecords() { return Play(); }
    // Ignored once a placeable header has given the mapping. False (nothing set) for a
    // placeable header of 0 units per inch.
    bool SetupMapping(const PDWmfPlaceable& header, bool hasPlaceable, const PDWmfWindow& window);
    // Any call turns the detection of long clipping runs on; a non-zero flag skips every
    // exclusion rectangle.
    void SetClipRunMode(int flag);
    void SetContentScale(float scale) { m_contentScale = scale; }
    // The working page takes the window's size in twips.
    void SetPageSizing(bool on) { m_pageSizing = on; }
    // The text runs that the metafile's extended text records draw: with null arrays the
    // number of such records; otherwise up to capacity runs written (font with underline
    // when drawn in another colour than colour, characters after the leading spaces) and
    // their number.
    int ScanTextRuns(LOGFONTA* fonts, int* lengths, COLORREF colour, int capacity);

    POINT MapPoint(POINT p) const;
    void MapPoints(POINT* points, size_t count) const;
    POINT MapVector(int w, int h) const;
    int MapWidth(int w) const;
    int ScaleLength(int w) const;
    int FindFreeObjectIndex() const { return m_objects.FindFree(); }

    const CPDMetaDCState& GetState() const { return *m_state; }
    const CPDMetaObjectTable& GetObjects() const { return m_objects; }
    float GetFactorX() const { return m_factorX; }
    float GetFactorY() const { return m_factorY; }
    const RECT& GetOutputBounds() const { return m_bounds; }

private:
    // The headers: false when they cannot be read. *start: the standard header's offset.
    bool ReadHeaders(PDWmfPlaceable* placeable, bool* hasPlaceable, DWORD* start);
    PDWmfWindow FindWindow(DWORD start) const;
    void HandleRecord(const PDWmfRecord& r, const PDWmfRecord* next);
    void TrackClipRun(WORD f);

    // Objects.
    void Create(int kind, std::vector<BYTE> record);
    void OnCreatePen(const PDWmfRecord& r);
    void OnCreateBrush(const PDWmfRecord& r);
    void OnCreatePatternBrush(const PDWmfRecord& r);
    void OnCreateBitmapPatternBrush(const PDWmfRecord& r);
    void OnCreatePalette(const PDWmfRecord& r);
    void OnCreateRegion(const PDWmfRecord& r);
    void OnCreateFont(const PDWmfRecord& r);
    void OnSelectObject(const PDWmfRecord& r);
    void OnDeleteObject(const PDWmfRecord& r);
    int GetObjectKind(DWORD handle) const;

    // Drawing.
    struct Attributes {
        PDDrawAttributes a;
        std::vector<BYTE> pen;
        std::vector<BYTE> brush;
    };
    void CollectColours(Attributes* a) const;
    bool CollectPen(Attributes* a, bool nullPenAsNone) const;
    bool CollectBrush(DWORD handle, Attributes* a) const;
    void OnBox(const PDWmfRecord& r);
    void OnArcRecord(const PDWmfRecord& r);
    void OnLineTo(const PDWmfRecord& r);
    bool ReadPoints(const PDWmfRecord& r, DWORD offset, DWORD count, std::vector<POINT>* out) const;
    void OnPolygon(const PDWmfRecord& r);
    void OnPolyline(const PDWmfRecord& r);
    void OnPolyPolygon(const PDWmfRecord& r);

    // Regions and clipping.
    // A copy of a region object's block with its rectangles in twips; false when the
    // index names no region.
    bool MappedRegion(DWORD index, std::vector<BYTE>* block) const;
    void OnRegionDraw(const PDWmfRecord& r);
    void OnIntersectClip(const PDWmfRecord& r, const PDWmfRecord* next);
    void OnSelectClipRegion(const PDWmfRecord& r);
    void OnExcludeClip(const PDWmfRecord& r);

    // Bitmaps.
    // The DIB at offset: header with colour table, and bits; false when there is none. Palette
    // indexes go through the selected palette; with none selected, through the default palette
    // when defaultPalette is set, else there is no DIB.
    bool ReadDib(const PDWmfRecord& r, DWORD offset, DWORD usage, std::vector<BYTE>* head, std::vector<BYTE>* bits,
                 bool defaultPalette = false) const;
    void OnPatBlt(const PDWmfRecord& r);
    void OnDibBitBlt(const PDWmfRecord& r);
    void OnDibStretchBlt(const PDWmfRecord& r);
    void OnStretchDib(const PDWmfRecord& r);

    // Fonts and text.
    PDMetaFontRecord* SelectedFont(std::unique_ptr<PDMetaFontRecord>* stock) const;
    bool SelectWmfFont(PDMetaFontRecord* font);
    void OnTextOut(const PDWmfRecord& r);
    void OnExtTextOut(const PDWmfRecord& r);
    void EmitText(const PDWmfRecord& r, POINT at, DWORD options, const RECT& box, DWORD textOffset, DWORD count,
                  DWORD advancesOffset);

    const BYTE* m_data;
    DWORD m_size;
    CPDDocument* m_doc;
    CPDTableShape* m_target;
    std::unique_ptr<CPDMetaDCState> m_state;
    CPDMetaObjectTable m_objects;
    CPDMetaSaveStack m_saved;
    RECT m_bounds{};
    // Where polyline points are kept: the mapped window.
    RECT m_keep{};
    SIZE m_device{};
    SIZE m_deviceMm{};
    DWORD m_dataSize = 0;
    DWORD m_readOffset = 0;
    bool m_mappingSet = false;
    float m_factorX = 1.0f;
    float m_factorY = 1.0f;
    bool m_pageSizing = false;
    WORD m_lastFunction = 0;
    int m_runCount = -1;
    bool m_skipExclusions = false;
    bool m_runDetection = false;
    bool m_skipAllExclusions = false;
    bool m_skipNextNullSelection = false;
    float m_contentScale = 1.0f;
};
