// The metafile players' software device context: the graphics state the records set, the
// table of the objects they create, the stock objects, and the clip page objects that stand
// for clipping and for saving and restoring the state.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class CPDDocument;
class CPDTableShape;
class CPDFontUsage;

// Handles with this bit are stock objects; the low bits are the stock-object number.
inline constexpr DWORD kPDStockHandleBit = 0x80000000;
// EMF object tables are counted in 16 bits: no valid metafile addresses an index above this.
inline constexpr int kPDMaxMetaObjectIndex = 0xFFFF;
// Handles with this bit name an object deleted while a state still selected it; the low bits
// number it among such objects.
inline constexpr DWORD kPDRetiredHandleBit = 0x40000000;
// At most this many deleted objects are kept for the states that select them.
inline constexpr int kPDMaxRetiredObjects = 0x10000;

// Object kinds of the table.
inline constexpr int kPDMetaKindNone = 0;
inline constexpr int kPDMetaKindFont = 6;
inline constexpr int kPDMetaKindFontOther = 7;
inline constexpr int kPDMetaKindPalette = 8;

class CPDMetaDCState {
public:
    CPDMetaDCState();

    void SetMapMode(int mode);
    void SetWindowExt(float x, float y);
    void SetViewportExt(float x, float y);
    void ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom);
    void ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom);
    void SetWorldTransform(const XFORM& xform);
    void ModifyWorldTransform(const XFORM& xform, DWORD mode);
    // Device size from the metafile header; the scale follows in the physical map modes.
    void SetDevice(int width, int height, int widthMm, int heightMm);

    int GetMapMode() const { return m_mapMode; }
    float GetScaleX() const { return m_scaleX; }
    float GetScaleY() const { return m_scaleY; }
    float GetWindowExtX() const { return m_windowExtX; }
    float GetWindowExtY() const { return m_windowExtY; }
    bool IsTransformActive() const { return m_transformActive != 0; }
    XFORM GetTransform() const { return m_xform; }

    // Whether handle is the selected pen, brush, font or palette.
    bool Selects(DWORD handle) const { return pen == handle || brush == handle || font == handle || palette == handle; }
    // Each selection of from becomes one of to.
    void Reselect(DWORD from, DWORD to);

    // Plain fields the records set and the drawing records read.
    POINT windowOrigin{0, 0};
    POINT viewportOrigin{0, 0};
    DWORD pen = kPDStockHandleBit | BLACK_PEN;
    DWORD brush = kPDStockHandleBit | WHITE_BRUSH;
    DWORD palette = kPDStockHandleBit | DEFAULT_PALETTE;
    DWORD font = kPDStockHandleBit | SYSTEM_FONT;
    POINT current{0, 0};
    POINT brushOrigin{0, 0};
    int backgroundMode = OPAQUE;
    COLORREF backgroundColor = 0x00FFFFFF;
    COLORREF textColor = 0;
    int rop2 = R2_COPYPEN;
    int stretchMode = BLACKONWHITE;
    int fillMode = ALTERNATE;
    DWORD mapperFlags = 0;
    DWORD textAlign = 0;
    int colorAdjustment[6] = {};
    int arcDirection = 1;
    float miterLimit = 10.0f;
    int charExtra = 0;

private:
    void UpdateScale();
    void UpdateExtentScale();

    int m_deviceWidth = 0;
    int m_deviceHeight = 0;
    int m_deviceWidthMm = 0;
    int m_deviceHeightMm = 0;
    int m_mapMode = MM_TEXT;
    float m_windowExtX = 1.0f;
    float m_windowExtY = 1.0f;
    float m_viewportExtX = 1.0f;
    float m_viewportExtY = 1.0f;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    XFORM m_xform{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    int m_transformActive = 0;
};

// A ⋅ B in the row-vector convention: A applied first.
XFORM CombineTransforms(const XFORM& a, const XFORM& b);

// A font entry's record: the LOGFONTA and, per text variant (0 plain, 1 glyph indexes), the
// usage object and format key it was registered under.
struct PDMetaFontRecord {
    LOGFONTA font{};
    CPDFontUsage* usage[2] = {nullptr, nullptr};
    DWORD formatKey[2] = {0, 0};
};

struct CPDMetaObjectEntry {
    int index = 0;
    int kind = kPDMetaKindNone;
    // The record's bytes: LOGPEN, EXTLOGPEN with its style entries, LOGBRUSH, packed DIB or
    // LOGPALETTE; a font keeps its record in font instead.
    std::vector<BYTE> record;
    std::unique_ptr<PDMetaFontRecord> font;
};

class CPDMetaObjectTable {
public:
    CPDMetaObjectTable();

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    // The header's handle count: no valid metafile creates an object at or past it.
    void SetHandleLimit(int handles) { m_limit = handles > 0 ? std::min(handles, kPDMaxMetaObjectIndex + 1) : m_limit; }
    // Creation rule: replaces the entry at index in place or pads with placeholders up to it.
    // False for index 0 (the metafile itself) or an index no metafile can hold.
    bool Create(int index, std::unique_ptr<CPDMetaObjectEntry> entry);
    // The Windows-metafile form: objects take the lowest empty index, 0 included.
    int FindFree() const;
    bool Store(int index, std::unique_ptr<CPDMetaObjectEntry> entry);
    // Empties the entry at index for reuse.
    void Free(int index);
    int GetKind(int index) const;
    // The entry at index, or null for gaps, out-of-range indexes and index 0 unless stored there.
    CPDMetaObjectEntry* GetEntry(int index) const;
    // The record only for the brush kinds 3, 4 and 5.
    const std::vector<BYTE>* GetBrushRecord(int index) const;

    // Windows keeps a deleted object that a device context still selects until nothing does,
    // so the states that select it go on drawing with it. Takes the entry at index out of the
    // table (the index is free again) and keeps it under a retired handle, returned; 0 when the
    // index holds nothing or too many are kept already.
    DWORD Retire(int index);
    // The entry a state's handle names: a table index or a retired handle; null for others.
    CPDMetaObjectEntry* Find(DWORD handle) const;

private:
    std::vector<std::unique_ptr<CPDMetaObjectEntry>> m_entries;
    std::vector<std::unique_ptr<CPDMetaObjectEntry>> m_retired;
    int m_limit = kPDMaxMetaObjectIndex + 1;
};

// Fresh stock records. Brushes: any number other than 1 to 5 gives the white brush; pens:
// any number other than 6 and 8 the black pen.
LOGBRUSH MakeStockBrushRecord(DWORD number);
LOGPEN MakeStockPenRecord(DWORD number);
// The LOGFONTA the platform gives for the stock font, with an empty usage cache.
std::unique_ptr<PDMetaFontRecord> NewStockFontRecord(DWORD number);
bool IsStockBrush(DWORD number);
bool IsStockPen(DWORD number);
bool IsStockFont(DWORD number);

// The saved states, most recent last.
class CPDMetaSaveStack {
public:
    void Save(const CPDMetaDCState& current);
    // n < 0 addresses count + n, n > 0 entry n − 1. False (nothing changed) when out of range;
    // else the addressed state is taken off the stack into current.
    bool Restore(int n, CPDMetaDCState* current);
    int GetCount() const { return static_cast<int>(m_states.size()); }

    // Whether a saved state selects handle (possibly one retired since).
    bool Selects(DWORD handle) const;
    // The object of handle was deleted and lives on as retired: the states saved so far select
    // that object when restored, whatever the handle names by then.
    void Retire(DWORD handle, DWORD retired);

private:
    void Count(const CPDMetaDCState& state, int by);

    std::vector<CPDMetaDCState> m_states;
    std::vector<uint64_t> m_serials;  // each state's place in the order of saving
    uint64_t m_nextSerial = 0;
    // How many selections of each handle the saved states hold.
    std::unordered_map<DWORD, int> m_selections;
    // Per handle, the retired handle that stands for it in states saved before each serial.
    std::unordered_map<DWORD, std::vector<std::pair<uint64_t, DWORD>>> m_retirements;
};

// Clip page objects appended to the target; false (nothing added) when one cannot be made.
inline constexpr BYTE kPDClipSave = 5;
inline constexpr BYTE kPDClipRestore = 6;
bool AddSaveRestoreClipObject(BYTE mode, CPDDocument* doc, CPDTableShape* target);
bool AddExcludeClipObject(int left, int top, int right, int bottom, CPDDocument* doc, CPDTableShape* target);
bool AddIntersectClipObject(int left, int top, int right, int bottom, CPDDocument* doc, CPDTableShape* target);
bool AddOffsetClipObject(int dx, int dy, CPDDocument* doc, CPDTableShape* target);
// regionMode: RGN_AND to RGN_COPY; region null for none. regionBytes bounds the region block.
bool AddSelectClipRgnObject(int regionMode, const RGNDATA* region, DWORD regionBytes, CPDDocument* doc,
                            CPDTableShape* target);
