// Builders that turn a metafile's drawing records, already in twips, into path and
// region-fill page objects on a target shape, and their pens, brushes, bitmaps and regions
// into page resources that the drawn objects name by key.
#pragma once

#include <windows.h>

class CPDDocument;
class CPDTableShape;

// Pen and brush kinds of the players' object tables.
inline constexpr int kPDPenKindLog = 1;
inline constexpr int kPDPenKindExt = 2;
inline constexpr int kPDBrushKindLog = 3;
inline constexpr int kPDBrushKindDib = 4;
inline constexpr int kPDBrushKindDibPacked = 5;

// A brush key with bits 25 to 31 set carries a solid colour in its low 24 bits.
inline constexpr DWORD kPDSolidBrushBits = 0xFE000000;
// A path record counts its points in 16 bits: longer figures are refused, never cut.
inline constexpr DWORD kPDMaxPathPoints = 0xFFFF;

// The attributes in force for a drawn figure. pen: a LOGPEN (kind 1) or an EXTLOGPEN holding
// its elpNumEntries style entries (kind 2); brush: a LOGBRUSH (kind 3) or a packed DIB of
// brushBytes bytes (kinds 4 and 5). Widths are in twips already.
struct PDDrawAttributes {
    int penKind = 0;
    const void* pen = nullptr;
    int brushKind = 0;
    const void* brush = nullptr;
    DWORD brushBytes = 0;
    COLORREF background = 0;
    COLORREF text = 0;
    DWORD rop = R2_COPYPEN;
    DWORD backgroundMode = OPAQUE;
    DWORD fillMode = ALTERNATE;
};

// Path builders: 1 when the object was appended to the target, else 0. Counts above
// kPDMaxPathPoints and empty figures build nothing.
int BuildBezierPathObject(DWORD count, const POINT* points, const PDDrawAttributes& a, CPDDocument* doc,
                          CPDTableShape* target);
int BuildPolylinePathObject(DWORD count, const POINT* points, const PDDrawAttributes& a, CPDDocument* doc,
                            CPDTableShape* target);
int BuildPolygonPathObject(DWORD count, const POINT* points, const PDDrawAttributes& a, CPDDocument* doc,
                           CPDTableShape* target);
// figureCounts holds figures entries; their sum must not exceed total.
int BuildPolyPolylinePathObject(DWORD total, DWORD figures, const DWORD* figureCounts, const POINT* points,
                                const PDDrawAttributes& a, CPDDocument* doc, CPDTableShape* target);
int BuildPolyPolygonPathObject(DWORD total, DWORD figures, const DWORD* figureCounts, const POINT* points,
                               const PDDrawAttributes& a, CPDDocument* doc, CPDTableShape* target);
int BuildEllipsePathObject(int left, int top, int right, int bottom, const PDDrawAttributes& a, CPDDocument* doc,
                           CPDTableShape* target);
int BuildRectanglePathObject(int left, int top, int right, int bottom, const PDDrawAttributes& a,
                             CPDDocument* doc, CPDTableShape* target);
int BuildRoundRectPathObject(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight,
                             const PDDrawAttributes& a, CPDDocument* doc, CPDTableShape* target);
// box: the bounding box's two corners; ends: the start and end points.
int BuildArcPathObject(const RECT& box, POINT start, POINT end, const PDDrawAttributes& a, CPDDocument* doc,
                       CPDTableShape* target);
int BuildChordPathObject(const RECT& box, POINT start, POINT end, const PDDrawAttributes& a, CPDDocument* doc,
                         CPDTableShape* target);
int BuildPiePathObject(const RECT& box, POINT start, POINT end, const PDDrawAttributes& a, CPDDocument* doc,
                       CPDTableShape* target);
int BuildLineToPathObject(int x0, int y0, int x1, int y1, const PDDrawAttributes& a, CPDDocument* doc,
                          CPDTableShape* target);
int BuildPolyDrawPathObject(DWORD count, const POINT* points, const BYTE* types, const PDDrawAttributes& a,
                            CPDDocument* doc, CPDTableShape* target);
int BuildStrokePathObject(DWORD count, const POINT* points, const BYTE* types, const PDDrawAttributes& a,
                          CPDDocument* doc, CPDTableShape* target);
int BuildFillPathObject(DWORD count, const POINT* points, const BYTE* types, const PDDrawAttributes& a,
                        CPDDocument* doc, CPDTableShape* target);
int BuildStrokeAndFillPathObject(DWORD count, const POINT* points, const BYTE* types, const PDDrawAttributes& a,
                                 CPDDocument* doc, CPDTableShape* target);
// clipMode: 0 replace, 1 union, 2 intersect, 3 exclusive or, 4 exclude.
int BuildClipPathObject(DWORD count, const BYTE* types, const POINT* points, DWORD clipMode, CPDDocument* doc,
                        CPDTableShape* target);

// Region fills take an RGNDATA block of regionBytes bytes whose rectangles are in twips.
int BuildFillRgnObject(const RGNDATA* region, DWORD regionBytes, const PDDrawAttributes& a, CPDDocument* doc,
                       CPDTableShape* target);
int BuildFrameRgnObject(const RGNDATA* region, DWORD regionBytes, int frameWidth, int frameHeight,
                        const PDDrawAttributes& a, CPDDocument* doc, CPDTableShape* target);
int BuildInvertRgnObject(const RGNDATA* region, DWORD regionBytes, const PDDrawAttributes& a, CPDDocument* doc,
                         CPDTableShape* target);
int BuildPaintRgnObject(const RGNDATA* region, DWORD regionBytes, const PDDrawAttributes& a, CPDDocument* doc,
                        CPDTableShape* target);

// Resources: the key on the document's working page, kPDNoKey when none was made.
DWORD AddCurrentPenResource(int penKind, const void* pen, CPDDocument* doc);
DWORD AddPenResource(const LOGPEN* pen, CPDDocument* doc);
DWORD AddExtPenResource(const EXTLOGPEN* pen, CPDDocument* doc);
DWORD AddCurrentBrushResource(int brushKind, const void* brush, DWORD brushBytes, CPDDocument* doc);
DWORD AddLogBrushResource(const LOGBRUSH* brush, CPDDocument* doc);
// A packed DIB: header, colour table, bits.
DWORD AddPatternBrushResource(const BYTE* packedDib, DWORD bytes, CPDDocument* doc);
// header is followed by its colour table; bits holds bitsBytes bytes. Run-length bits are
// expanded and the header's compression becomes 0. The key is a shared one.
DWORD AddDibResource(BITMAPINFOHEADER* header, const void* bits, DWORD bitsBytes, CPDDocument* doc);
// Takes over jpeg (PDAlloc'd, header->biSizeImage bytes) whether or not a key is made.
DWORD AddJpegDibResource(const BITMAPINFOHEADER* header, BYTE* jpeg, CPDDocument* doc);
DWORD AddRegionDataObject(int left, int top, int right, int bottom, CPDDocument* doc);
DWORD AddFillRegionData(const RGNDATA* region, DWORD regionBytes, CPDDocument* doc);

// Cuts a bitmap of bitsBytes bytes to newWidth x |newHeight| pixels from x offset and first row
// on, in place; the header takes the new size. False (nothing changed) when there is nothing
// to cut, the offset is not on a whole byte, the bits are run-length coded or the part asked
// for lies outside the bitmap.
bool CropDib(BITMAPINFOHEADER* header, BYTE* bits, DWORD bitsBytes, int xOffset, int firstRow, int newWidth,
             int newHeight);
