// Bitmap page objects that both metafile players build: bitmaps, pattern fills and
// alpha-blended bitmaps over bitmap-data and brush resources; and the loaders that make
// one bitmap page object from a bitmap file, a JPEG file or a DIB held in memory.
#pragma once

#include <windows.h>

#include <vector>

class CPDDocument;
class CPDTableShape;

// Source kinds of BuildBitmapObject.
inline constexpr int kPDBitmapSourceDib = 0;
inline constexpr int kPDBitmapSourcePicture = 1;
// The one blend function the alpha builder's callers accept: source-over, constant alpha
// 255, per-pixel alpha.
inline constexpr DWORD kPDAlphaPerPixel = 0x01FF0000;

// One builder call. header is followed by its colour table and bits holds bitsBytes bytes;
// either may be null. The builders may change both in place (turning the rows over,
// cutting to the source rectangle); they stay the caller's.
struct PDBitmapCall {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    COLORREF background = 0;
    COLORREF text = 0;
    DWORD rop = SRCCOPY;  // the blend function for the alpha builder
    int brushKind = 0;
    const void* brush = nullptr;
    DWORD brushBytes = 0;
    int srcX = 0;
    int srcY = 0;
    int srcWidth = 0;
    int srcHeight = 0;
    int sourceKind = kPDBitmapSourceDib;
    BITMAPINFOHEADER* header = nullptr;
    BYTE* bits = nullptr;
    DWORD bitsBytes = 0;
};

// Each returns the key the target gives the new object, 0 when nothing is built.
DWORD BuildBitmapObject(PDBitmapCall& c, CPDDocument* doc, CPDTableShape* target);
DWORD BuildStretchBitmapObject(PDBitmapCall& c, CPDDocument* doc, CPDTableShape* target);
DWORD BuildStretchDibObject(PDBitmapCall& c, CPDDocument* doc, CPDTableShape* target);
DWORD BuildDibToDeviceObject(PDBitmapCall& c, CPDDocument* doc, CPDTableShape* target);
DWORD BuildAlphaBitmapObject(PDBitmapCall& c, CPDDocument* doc, CPDTableShape* target);

// Bytes of a DIB's colour table: the used-colour count, or 1 << bit count at 8 bits or
// fewer, of 4 bytes; the three masks of a bit-field bitmap. False for counts no DIB has.
bool PDDibColourTableBytes(const BITMAPINFOHEADER& h, DWORD* bytes);
// A DIB's header block in the form the builders take: the 40-byte header, the three masks of
// a bit-field bitmap, then its colour table. The masks stand 40 bytes in whatever the header's
// form (the longer forms' own fields, or right after the 40-byte one); the colour table follows
// the whole header, or those masks. blockBytes: the block's bytes from the header's start to the
// end of its colour table, within available; a true-colour DIB's table for palette devices (its
// used-colour count) is counted there as far as available holds it, and left out of head. False
// for counts no DIB has or a block past available.
bool PDCompactDibHead(const BYTE* block, DWORD available, std::vector<BYTE>* head, DWORD* blockBytes);
// Bytes of a DIB's bits: the image size of a run-length coded one, else stride × height,
// computed without 32-bit wrap; false when it cannot be held in 32 bits.
bool PDDibBitsBytes(const BITMAPINFOHEADER& h, DWORD* bytes);

// The header (40 bytes) and an RGB colour table rebuilt from a table of 16-bit palette
// indexes (indexBytes bytes) through a LOGPALETTE block; indexes past the palette give
// black. False when the table is shorter than the header's colour count.
bool PDResolvePaletteIndexes(const BITMAPINFOHEADER& h, const BYTE* indexes, DWORD indexBytes, const BYTE* palette,
                             DWORD paletteBytes, std::vector<BYTE>* head);

// Converts pixel sizes (x, y pairs) to twips in place for the screen of dc.
void PixelsToScreenTwips(HDC dc, POINT* points, int count);

// Loaders: the key of the object built, 0 on failure; on success the working page takes
// the picture's size.
DWORD LoadBmpFileAsObject(const char* path, CPDDocument* doc, CPDTableShape* target, bool fit);
DWORD LoadPictureFileAsObject(const char* path, CPDDocument* doc, CPDTableShape* target);
DWORD LoadJpegDataAsObject(const BYTE* bytes, DWORD size, CPDDocument* doc, CPDTableShape* target);
// A packed DIB (header, masks or colour table, bits) of length bytes.
DWORD BitmapHandleToObject(const BYTE* dib, DWORD length, CPDDocument* doc, CPDTableShape* target);

// The forms the viewer calls: the shape's document, true when an object was built.
bool LoadBmpFileAsObject(const char* path, CPDTableShape* target);
bool LoadPictureFileAsObject(const char* path, CPDTableShape* target);
bool BitmapHandleToObject(const BYTE* dib, DWORD length, CPDTableShape* target);
