// The drawing primitives: each simple page object hands its stored fields to one entry,
// which resolves its resources into plain GDI records for a worker that draws them.
#pragma once

#include <windows.h>

#include <vector>

class CPDBrushObject;
class CPDDibObject;
class IPDObjectPage;
class CPDPenObject;
class CPDRegionDataObject;

// Pen kinds of a pen record.
inline constexpr int kPDPenNone = 0;
inline constexpr int kPDPenCosmetic = 1;
inline constexpr int kPDPenGeometric = 2;

struct PDGdiPen {
    int kind = kPDPenNone;
    LOGPEN cosmetic = {};
    DWORD style = 0;
    DWORD width = 0;
    LOGBRUSH brush = {};
    std::vector<DWORD> dashes;
};

// A brush record, with the packed DIB that a pattern brush points to.
struct PDGdiBrush {
    bool made = false;
    LOGBRUSH brush = {};
    std::vector<BYTE> packedDib;
    const LOGBRUSH* Get() const { return made ? &brush : nullptr; }
};

// Windows family: 0 unknown, 1 other, 2 Windows 95, 3 Windows 98/ME, 4 NT 4, 5 Windows 2000 or later.
BYTE GetWindowsFamily();
inline constexpr BYTE kWindowsFamilyNt5 = 5;

// Packs polygon fill mode, background mode and draw mode into the path's mode byte.
void PackPenBrushStyle(BYTE* out, DWORD fillMode, DWORD backgroundMode, DWORD drawMode);
void UnpackPathModes(BYTE modes, BYTE* fillCode, BYTE* backgroundCode, BYTE* drawMode);
ULONGLONG MakeInt64(DWORD low, DWORD high);

int PlayPathRecord(HDC dc, const POINT* points, const BYTE* types, DWORD count);
// Logical to device with sub-unit precision, rounded half away from zero.
void MapPointsRounded(HDC dc, POINT* points, int count);
POINT DividePointRounded(POINT point, int divisor);
void CheckMarkPoints(POINT first, POINT second, int angle, POINT out[3]);

// Records built from resources.
bool MakePenRecord(const CPDPenObject* pen, PDGdiPen* out);
bool MakeCosmeticPenRecord(const CPDPenObject* pen, PDGdiPen* out);
bool NewGeometricPenRecord(const CPDPenObject* pen, PDGdiPen* out);
HPEN CreatePenFromRecord(const PDGdiPen& pen);
bool MakeBrushRecord(const CPDBrushObject* brush, PDGdiBrush* out);
// Style 5 brushes: the packed DIB of the bitmap resource the brush names.
bool MakeDibPatternBrushRecord(const CPDBrushObject* brush, IPDObjectPage* page, PDGdiBrush* out);
// A brush resource, or a direct colour key when there is none; no record for the key -1.
bool NewBrushRecord(const CPDBrushObject* brush, DWORD brushKey, IPDObjectPage* page, PDGdiBrush* out);
// RGNDATA of a region resource (header, then the rectangles).
std::vector<BYTE> NewRegionData(const CPDRegionDataObject* region);
// BITMAPINFOHEADER, colour table and rows of a bitmap resource; empty when it cannot be made.
std::vector<BYTE> PackDibFromBitmapObject(const CPDDibObject* dib);
bool UnpackBitmapObject(const CPDDibObject* dib, std::vector<BYTE>* info, std::vector<BYTE>* bits);

// Workers.
int GdiDrawFigure(HDC* dc, BYTE figure, DWORD count, const BYTE* types, const POINT* points, BYTE drawMode,
                  int fillMode, int backgroundMode, COLORREF background, COLORREF text, int mix, const PDGdiPen& pen,
                  const LOGBRUSH* brush);
int ClipToPath(HDC* dc, BYTE figure, DWORD count, const BYTE* types, const POINT* points, BYTE mix);
int GdiPatternBlt(HDC* dc, int x, int y, int width, int height, COLORREF background, COLORREF text, DWORD rop,
                  const LOGBRUSH* brush);
int GdiStretchDib(HDC* dc, int destX, int destY, int srcX, int srcY, int destWidth, int destHeight, int srcWidth,
                  int srcHeight, COLORREF background, COLORREF text, DWORD rop, const LOGBRUSH* brush,
                  const BITMAPINFO* info, const void* bits);
int GdiDrawRegion(HDC* dc, BYTE operation, int width, int height, COLORREF background, COLORREF text, int mix,
                  const LOGBRUSH* brush, const RGNDATA* data);
int GdiSelectClipRegion(HDC* dc, BYTE operation, const RGNDATA* data);
// The bits are converted to 32-bit pixels when the picture has fewer bits per pixel.
int GdiAlphaBlendDib(HDC* dc, int destX, int destY, int destWidth, int destHeight, int srcWidth, int srcHeight,
                     COLORREF background, COLORREF text, DWORD blend, const LOGBRUSH* brush, const BITMAPINFO* info,
                     const void* bits, DWORD bitsSize);

// Entries of the page objects.
int DrawPathRecord(HDC* dc, BYTE figure, DWORD count, const BYTE* types, const POINT* points, BYTE drawMode,
                   BYTE fillCode, BYTE backgroundCode, DWORD background, DWORD text, BYTE mix, const CPDPenObject* pen,
                   const CPDBrushObject* brush, DWORD brushKey, IPDObjectPage* page);
int DrawPatternRecord(HDC* dc, int x, int y, int width, int height, DWORD background, DWORD text, BYTE ropIndex,
                      const CPDBrushObject* brush, DWORD brushKey, IPDObjectPage* page);
int DrawBitmapRecord(HDC* dc, int destX, int destY, int srcX, int srcY, int destWidth, int destHeight, int srcWidth,
                     int srcHeight, DWORD background, DWORD text, BYTE ropIndex, const CPDBrushObject* brush,
                     DWORD brushKey, const CPDDibObject* dib, IPDObjectPage* page);
int DrawRegionRecord(HDC* dc, BYTE operation, int width, int height, DWORD background, DWORD text, BYTE mix,
                     const CPDBrushObject* brush, DWORD brushKey, const CPDRegionDataObject* region, IPDObjectPage* page);
// noRegionObject: the clip names no region object at all (key -1), which clears the clip.
int DrawClipRecord(HDC* dc, BYTE operation, const CPDRegionDataObject* region, bool noRegionObject);
int DrawAlphaBitmapRecord(HDC* dc, int destX, int destY, int srcX, int srcY, int destWidth, int destHeight,
                          int srcWidth, int srcHeight, DWORD background, DWORD text, DWORD blend,
                          const CPDBrushObject* brush, DWORD brushKey, const CPDDibObject* dib, IPDObjectPage* page);

// Text runs drawn in continuation mode start where the previous run of the same drawing
// thread ended; each thread keeps its own positions, so the user-interface thread and a
// print thread never see each other's.
struct PDTextRunPositions {
    POINT lastContinuationOrigin = {};
    POINT currentPosition = {};
};
PDTextRunPositions& PDThreadTextPositions();
// The text alignment for a run (alignment byte, reading-order flag) and, for a continuation
// run at the last continuation origin, the origin moved to the current position.
UINT ResolveTextRunAlign(BYTE alignment, bool rightToLeft, POINT* origin);
