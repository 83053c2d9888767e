// GDI: device contexts, drawing objects, drawing, regions, paths, bitmaps and blits.
#pragma once

#include "types.h"

// Object types (GetObjectType).
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_METADC 4
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_METAFILE 9
#define OBJ_MEMDC 10
#define OBJ_EXTPEN 11
#define OBJ_ENHMETADC 12
#define OBJ_ENHMETAFILE 13

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
// An alias, not another object. Both names give index 5, so a switch over stock indices can hold a
// case for one of them, not both.
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
// The indices jump from 8 to 10. No stock object is named for 9, so a table indexed by these
// values needs a hole there.
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19

// Binary raster operations (pen mix modes).
#define R2_BLACK 1
// A mix mode less one is a four-bit truth table, its bit chosen by pen * 2 + destination.
// R2_COPYPEN is 13, and 12 is binary 1100, set just where the pen bit is 1; R2_XORPEN is 7, and 6
// is 0110.
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

// Ternary raster operations.
#define SRCCOPY 0x00CC0020u
// Bits 16 to 23 are the truth table of the operation, found by applying it to 0xF0 for the
// pattern, 0xCC for the source and 0xAA for the destination. Here 0xCC | 0xAA gives 0xEE.
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
#define MERGEPAINT 0x00BB0226u
#define PATCOPY 0x00F00021u
#define PATPAINT 0x00FB0A09u
// 0xF0 ^ 0xAA gives 0x5A. No source takes part, so PatBlt can use this code; the SRC codes need a
// source context.
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u
// This flag and CAPTUREBLT lie above the truth table byte and are OR-ed into a code. Mask them off
// before comparing a code with SRCCOPY and the like.
#define NOMIRRORBITMAP 0x80000000u
#define CAPTUREBLT 0x40000000u
// Packs two codes for MaskBlt: fore where the mask bit is 1, back where it is 0. Only back's truth
// table byte survives, moved to the top. MAKEROP4(SRCCOPY, PATCOPY) gives 0xF0000000 | 0x00CC0020
// = 0xF0CC0020. As fore goes in whole, it must carry no flag in its top byte.
#define MAKEROP4(fore, back) static_cast<DWORD>((((back) << 8) & 0xFF000000u) | (fore))

// Background modes, fill modes, stretch modes, graphics modes.
#define TRANSPARENT 1
#define OPAQUE 2
#define ALTERNATE 1
#define WINDING 2
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE
#define GM_COMPATIBLE 1
#define GM_ADVANCED 2
#define MWT_IDENTITY 1
// The given matrix is the left operand, so points pass through it before the transform already
// set; MWT_RIGHTMULTIPLY applies it afterwards. Swapping them changes the result whenever a
// translation meets a scale or rotation.
#define MWT_LEFTMULTIPLY 2
#define MWT_RIGHTMULTIPLY 3

// Mapping modes.
#define MM_TEXT 1
// From here to MM_TWIPS a unit has a fixed physical size and y grows upwards, so drawing below the
// origin takes negative y. In MM_TEXT y grows downwards.
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
// Window and viewport extents take effect in this mode and MM_ANISOTROPIC only. This one adjusts
// the viewport extents to keep both axes at the same scale, so set the window extents first.
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8

// Pens.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_USERSTYLE 7
#define PS_ALTERNATE 8
#define PS_STYLE_MASK 0x0000000F
// Round caps, round joins and the cosmetic type are all zero, so testing them with & never
// succeeds. Mask first, then compare: (style & PS_ENDCAP_MASK) == PS_ENDCAP_ROUND.
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
#define PS_ENDCAP_MASK 0x00000F00
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_BEVEL 0x00001000
#define PS_JOIN_MITER 0x00002000
#define PS_JOIN_MASK 0x0000F000
#define PS_COSMETIC 0x00000000
#define PS_GEOMETRIC 0x00010000
#define PS_TYPE_MASK 0x000F0000

// Brushes.
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define BS_DIBPATTERN 5
#define BS_DIBPATTERNPT 6
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5
#define DIB_RGB_COLORS 0
// With this usage the colour table holds 16-bit indices into the palette selected in the device
// context, not RGBQUAD entries, so its size in bytes differs too.
#define DIB_PAL_COLORS 1

// Regions.
#define ERROR 0
// An empty region is a success and differs from ERROR, which is 0. A nonzero answer therefore
// doesn't mean that there is any area.
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_ERROR ERROR
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
// The first source less the second, so here the order of the operands matters.
#define RGN_DIFF 4
#define RGN_COPY 5
#define RDH_RECTANGLES 1

// Bitmaps.
#define BI_RGB 0
#define BI_RLE8 1
#define BI_RLE4 2
// The colour table's place is taken by three DWORD masks for red, green and blue, which must be
// counted when finding where the pixels start.
#define BI_BITFIELDS 3
#define BI_JPEG 4
#define BI_PNG 5
#define CBM_INIT 0x04
#define AC_SRC_OVER 0x00
#define AC_SRC_ALPHA 0x01
#define CLR_INVALID 0xFFFFFFFFu
#define GDI_ERROR 0xFFFFFFFFu
// All bits set, so a null check alone misses it. SelectObject uses it to report failure for a
// region.
#define HGDI_ERROR (reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(-1)))

// Paths and PolyDraw.
#define PT_CLOSEFIGURE 0x01
#define PT_LINETO 0x02
#define PT_BEZIERTO 0x04
// 0x06 is also PT_LINETO | PT_BEZIERTO, so point types can't be told apart by testing single bits.
// Remove PT_CLOSEFIGURE, then compare the whole value.
#define PT_MOVETO 0x06
#define AD_COUNTERCLOCKWISE 1
#define AD_CLOCKWISE 2

// FloodFill.
#define FLOODFILLBORDER 0
#define FLOODFILLSURFACE 1

// GetDeviceCaps.
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMFONTS 22
#define NUMCOLORS 24
#define RASTERCAPS 38
#define LOGPIXELSX 88
// Dots per logical inch, the usual factor from points to a font height: 10 points at 96 give 10 *
// 96 / 72, about 13 pixels.
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define SHADEBLENDCAPS 120
#define DT_PLOTTER 0
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define DT_METAFILE 5
#define RC_BITBLT 1
#define RC_BITMAP64 8
#define RC_DI_BITMAP 0x0080
#define RC_DIBTODEV 0x0200
#define RC_STRETCHBLT 0x0800
#define RC_STRETCHDIB 0x2000

struct LOGPEN {
    UINT lopnStyle;
    // Only x holds the width; y is ignored.
    POINT lopnWidth;
    COLORREF lopnColor;
};

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    // Its meaning hangs on lbStyle: an HS_ value for BS_HATCHED, a bitmap handle for BS_PATTERN, a
    // pointer to a packed bitmap for BS_DIBPATTERNPT. It is ignored for solid and hollow brushes.
    ULONG_PTR lbHatch;
};

struct EXTLOGPEN {
    DWORD elpPenStyle;
    DWORD elpWidth;
    UINT elpBrushStyle;
    COLORREF elpColor;
    ULONG_PTR elpHatch;
    DWORD elpNumEntries;
    // The first of elpNumEntries dash and gap lengths. A record with more than one entry needs a
    // larger allocation than sizeof gives.
    DWORD elpStyleEntry[1];
};

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // Bytes from one row to the next, padding included. Step by this, not by width times pixel
    // size: a DIB row of three 24-bit pixels uses 9 bytes but takes 12.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

#pragma pack(push, 2)
// Packed to two bytes because it is read and written as laid out in a file: 2 + 4 + 2 + 2 + 4 =
// 14. Natural alignment would put two bytes before bfSize and make it 16.
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // Positive means the bottom row comes first in memory, negative the top row. Take the absolute
    // value before computing sizes.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // Zero stands for the full table at 8 bits or fewer, so an 8-bit image then has 256 entries.
    DWORD biClrUsed;
    DWORD biClrImportant;
};
using LPBITMAPINFOHEADER = BITMAPINFOHEADER*;

// Blue comes first, the reverse of COLORREF, which has red in its low byte. Red 255, green 128,
// blue 0 is COLORREF 0x000080FF but bytes 00 80 FF 00 here, so one can't be cast to the other.
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // The first entry of a table whose length the header decides. With 256 colours the block needs
    // 40 + 256 * 4 = 1064 bytes, so a plain BITMAPINFO variable is too small for it.
    RGBQUAD bmiColors[1];
};
using LPBITMAPINFO = BITMAPINFO*;

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

struct BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    // Scales the whole source, 255 leaving it as it is. It multiplies with the per-pixel alpha
    // when AlphaFormat is AC_SRC_ALPHA, which needs a 32-bit source with colours already
    // multiplied by their alpha.
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
};

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};

struct RGNDATAHEADER {
    DWORD dwSize;
    DWORD iType;
    DWORD nCount;
    DWORD nRgnSize;
    RECT rcBound;
};

struct RGNDATA {
    RGNDATAHEADER rdh;
    // Start of nCount RECTs packed one after another. Three rectangles take 32 + 3 * 16 = 80 bytes
    // in all.
    char Buffer[1];
};
using LPRGNDATA = RGNDATA*;

// Maps x to x * eM11 + y * eM21 + eDx, and y to x * eM12 + y * eM22 + eDy. With eM11 = 2, eM21 = 0
// and eDx = 5, x = 10 becomes 25.
struct XFORM {
    FLOAT eM11;
    FLOAT eM12;
    FLOAT eM21;
    FLOAT eM22;
    FLOAT eDx;
    FLOAT eDy;
};

// Holds the layouts that files and callers rely on. It stops the build if LONG or DWORD were not
// 32 bits wide, or if the packing above were lost.
static_assert(sizeof(BITMAPINFOHEADER) == 40 && sizeof(BITMAPFILEHEADER) == 14 && sizeof(RGNDATAHEADER) == 32);

extern "C" {
// Device contexts.
HDC WINAPI CreateCompatibleDC(HDC hdc);
HDC WINAPI CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* devmode);
BOOL WINAPI DeleteDC(HDC hdc);
int WINAPI SaveDC(HDC hdc);
// A positive value names the state SaveDC returned; a negative one counts back, -1 being the
// latest. States saved after the restored one are dropped.
BOOL WINAPI RestoreDC(HDC hdc, int saved);
int WINAPI GetDeviceCaps(HDC hdc, int index);
// Returns the object replaced, which the caller should select back before deleting its own. For a
// region the answer is a complexity code instead of a handle.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ obj);
HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type);
int WINAPI SetROP2(HDC hdc, int rop2);
int WINAPI GetROP2(HDC hdc);
int WINAPI SetBkMode(HDC hdc, int mode);
int WINAPI GetBkMode(HDC hdc);
COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color);
COLORREF WINAPI GetBkColor(HDC hdc);
COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
COLORREF WINAPI GetTextColor(HDC hdc);
COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF color);
COLORREF WINAPI SetDCPenColor(HDC hdc, COLORREF color);
int WINAPI SetPolyFillMode(HDC hdc, int mode);
int WINAPI GetPolyFillMode(HDC hdc);
int WINAPI SetStretchBltMode(HDC hdc, int mode);
int WINAPI GetStretchBltMode(HDC hdc);
BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL WINAPI GetBrushOrgEx(HDC hdc, LPPOINT org);
int WINAPI SetGraphicsMode(HDC hdc, int mode);
int WINAPI GetGraphicsMode(HDC hdc);
BOOL WINAPI SetWorldTransform(HDC hdc, const XFORM* xform);
BOOL WINAPI ModifyWorldTransform(HDC hdc, const XFORM* xform, DWORD mode);
BOOL WINAPI GetWorldTransform(HDC hdc, XFORM* xform);
BOOL WINAPI CombineTransform(XFORM* out, const XFORM* first, const XFORM* second);
BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT pt);

// Coordinate spaces.
int WINAPI SetMapMode(HDC hdc, int mode);
int WINAPI GetMapMode(HDC hdc);
// With the viewport calls this sets device x = (x - window origin) * viewport extent / window
// extent + viewport origin. For x 150, origins 100 and 10, extents 1 and 2: 50 * 2 + 10 = 110.
BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT pt);
BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT pt);
BOOL WINAPI OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT old);
BOOL WINAPI OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old);
BOOL WINAPI SetWindowExtEx(HDC hdc, int x, int y, LPSIZE old);
BOOL WINAPI GetWindowExtEx(HDC hdc, LPSIZE size);
BOOL WINAPI SetViewportExtEx(HDC hdc, int x, int y, LPSIZE old);
BOOL WINAPI GetViewportExtEx(HDC hdc, LPSIZE size);
BOOL WINAPI ScaleViewportExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE old);
BOOL WINAPI ScaleWindowExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE old);
BOOL WINAPI LPtoDP(HDC hdc, LPPOINT pts, int count);
BOOL WINAPI DPtoLP(HDC hdc, LPPOINT pts, int count);

// Objects.
HGDIOBJ WINAPI GetStockObject(int index);
// The object must not be selected in a device context at the time. Deleting a pattern brush leaves
// its bitmap to be deleted separately.
BOOL WINAPI DeleteObject(HGDIOBJ obj);
DWORD WINAPI GetObjectType(HGDIOBJ obj);
int WINAPI GetObjectA(HGDIOBJ obj, int size, LPVOID out);
int WINAPI GetObjectW(HGDIOBJ obj, int size, LPVOID out);
HPEN WINAPI CreatePen(int style, int width, COLORREF color);
HPEN WINAPI CreatePenIndirect(const LOGPEN* pen);
HPEN WINAPI ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD count, const DWORD* styles);
HBRUSH WINAPI CreateSolidBrush(COLORREF color);
HBRUSH WINAPI CreateHatchBrush(int hatch, COLORREF color);
HBRUSH WINAPI CreatePatternBrush(HBITMAP bitmap);
HBRUSH WINAPI CreateDIBPatternBrushPt(const void* packed_dib, UINT usage);
HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* brush);
HPALETTE WINAPI CreatePalette(const LOGPALETTE* palette);
HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE palette, BOOL background);
UINT WINAPI RealizePalette(HDC hdc);
UINT WINAPI GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
COLORREF WINAPI GetNearestColor(HDC hdc, COLORREF color);

// Bitmaps.
HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits);
// Takes its format from the bitmap selected in hdc. A new memory context holds a one-by-one
// monochrome bitmap, so passing one gives a monochrome result; pass the window or screen context
// for colour.
HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int width, int height);
// The pointer stored in bits belongs to the bitmap when section is null: it ends with DeleteObject
// and must not be freed by the caller.
HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info, UINT usage);
LONG WINAPI GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits);
LONG WINAPI SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits);
// With null bits it fills in the header instead of copying pixels, so callers can ask first and
// allocate after. The bitmap must not be selected in a device context.
int WINAPI GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage);
int WINAPI SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
int WINAPI SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int src_x, int src_y, UINT start, UINT lines,
                             const void* bits, const BITMAPINFO* info, UINT usage);
int WINAPI StretchDIBits(HDC hdc, int x, int y, int width, int height, int src_x, int src_y, int src_width, int src_height,
                         const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
UINT WINAPI GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colors);
UINT WINAPI SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colors);
// Drawing may be queued, so call this before touching a section's bits directly.
BOOL WINAPI GdiFlush();
// Not Win32: the part of a bitmap's bits (rows counted as they lie in memory) outside which
// drawing through these calls has left every pixel's fourth byte zero since the bitmap was
// last filled whole with a colour; empty when there is none. Copies and blends may carry a
// source's fourth bytes in; what is written straight into a section's bits is not seen.
BOOL WINAPI PdBitmapFourthByteBounds(HBITMAP bitmap, RECT* bounds);

// Blits.
BOOL WINAPI BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, DWORD rop);
BOOL WINAPI StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                       int src_height, DWORD rop);
BOOL WINAPI PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);
BOOL WINAPI MaskBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, HBITMAP mask, int mask_x,
                    int mask_y, DWORD rop);
BOOL WINAPI AlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                       int src_height, BLENDFUNCTION blend);
BOOL WINAPI GdiAlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                          int src_height, BLENDFUNCTION blend);
BOOL WINAPI TransparentBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                           int src_height, UINT transparent);
BOOL WINAPI GdiTransparentBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y,
                              int src_width, int src_height, UINT transparent);

// Drawing.
COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color);
BOOL WINAPI SetPixelV(HDC hdc, int x, int y, COLORREF color);
COLORREF WINAPI GetPixel(HDC hdc, int x, int y);
BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT old);
// The end point itself is not drawn, though it becomes the current position, so joined segments
// don't paint a shared point twice.
BOOL WINAPI LineTo(HDC hdc, int x, int y);
BOOL WINAPI Polyline(HDC hdc, const POINT* pts, int count);
BOOL WINAPI PolylineTo(HDC hdc, const POINT* pts, DWORD count);
BOOL WINAPI PolyPolyline(HDC hdc, const POINT* pts, const DWORD* counts, DWORD polys);
BOOL WINAPI Polygon(HDC hdc, const POINT* pts, int count);
BOOL WINAPI PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, int polys);
// Takes a start point and then three points per curve, so count is 3n + 1. PolyBezierTo starts
// from the current position and takes 3n.
BOOL WINAPI PolyBezier(HDC hdc, const POINT* pts, DWORD count);
BOOL WINAPI PolyBezierTo(HDC hdc, const POINT* pts, DWORD count);
BOOL WINAPI PolyDraw(HDC hdc, const POINT* pts, const BYTE* types, int count);
BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL WINAPI RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom);
BOOL WINAPI Arc(HDC hdc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
BOOL WINAPI ArcTo(HDC hdc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
BOOL WINAPI Chord(HDC hdc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
BOOL WINAPI Pie(HDC hdc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
BOOL WINAPI PlgBlt(HDC dst, const POINT* pts, HDC src, int x, int y, int width, int height, HBITMAP mask, int mask_x,
                   int mask_y);
BOOL WINAPI AngleArc(HDC hdc, int x, int y, DWORD radius, FLOAT start, FLOAT sweep);
int WINAPI SetArcDirection(HDC hdc, int direction);
int WINAPI GetArcDirection(HDC hdc);
int WINAPI FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
int WINAPI FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
BOOL WINAPI InvertRect(HDC hdc, const RECT* rect);
BOOL WINAPI FillRgn(HDC hdc, HRGN region, HBRUSH brush);
BOOL WINAPI FrameRgn(HDC hdc, HRGN region, HBRUSH brush, int width, int height);
BOOL WINAPI InvertRgn(HDC hdc, HRGN region);
BOOL WINAPI PaintRgn(HDC hdc, HRGN region);
BOOL WINAPI FloodFill(HDC hdc, int x, int y, COLORREF color);
BOOL WINAPI ExtFloodFill(HDC hdc, int x, int y, COLORREF color, UINT type);

// Paths.
BOOL WINAPI BeginPath(HDC hdc);
BOOL WINAPI EndPath(HDC hdc);
BOOL WINAPI AbortPath(HDC hdc);
BOOL WINAPI CloseFigure(HDC hdc);
BOOL WINAPI StrokePath(HDC hdc);
// Closes open figures and uses up the path, as the stroking calls do. To fill and outline one path
// use StrokeAndFillPath, since a second call would find no path.
BOOL WINAPI FillPath(HDC hdc);
BOOL WINAPI StrokeAndFillPath(HDC hdc);
BOOL WINAPI FlattenPath(HDC hdc);
BOOL WINAPI WidenPath(HDC hdc);
BOOL WINAPI SelectClipPath(HDC hdc, int mode);
int WINAPI GetPath(HDC hdc, LPPOINT pts, LPBYTE types, int count);
HRGN WINAPI PathToRegion(HDC hdc);
BOOL WINAPI SetMiterLimit(HDC hdc, FLOAT limit, FLOAT* old);

// Regions and clipping.
HRGN WINAPI CreateRectRgn(int left, int top, int right, int bottom);
HRGN WINAPI CreateRectRgnIndirect(const RECT* rect);
HRGN WINAPI CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN WINAPI CreateEllipticRgnIndirect(const RECT* rect);
HRGN WINAPI CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height);
HRGN WINAPI CreatePolygonRgn(const POINT* pts, int count, int mode);
HRGN WINAPI CreatePolyPolygonRgn(const POINT* pts, const INT* counts, int polys, int mode);
HRGN WINAPI ExtCreateRegion(const XFORM* xform, DWORD size, const RGNDATA* data);
BOOL WINAPI SetRectRgn(HRGN region, int left, int top, int right, int bottom);
// The destination must already be a valid region, whose old contents are replaced; it may also be
// one of the sources.
int WINAPI CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode);
int WINAPI OffsetRgn(HRGN region, int dx, int dy);
BOOL WINAPI PtInRegion(HRGN region, int x, int y);
BOOL WINAPI RectInRegion(HRGN region, const RECT* rect);
BOOL WINAPI EqualRgn(HRGN a, HRGN b);
int WINAPI GetRgnBox(HRGN region, LPRECT rect);
// With null data it returns the bytes needed, so call it once for the size and again with the
// buffer.
DWORD WINAPI GetRegionData(HRGN region, DWORD size, LPRGNDATA data);
// Works on a copy, so the caller still owns the region and may delete it. A null region removes
// the clipping.
int WINAPI SelectClipRgn(HDC hdc, HRGN region);
int WINAPI ExtSelectClipRgn(HDC hdc, HRGN region, int mode);
int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
int WINAPI OffsetClipRgn(HDC hdc, int dx, int dy);
int WINAPI GetClipBox(HDC hdc, LPRECT rect);
// Answers 1 when a clip region was copied into the given one, 0 when there is none and -1 on
// failure, not the region codes above.
int WINAPI GetClipRgn(HDC hdc, HRGN region);
BOOL WINAPI PtVisible(HDC hdc, int x, int y);
BOOL WINAPI RectVisible(HDC hdc, const RECT* rect);
}

#if __has_include("gdi_text.h")
#include "gdi_text.h"
#endif
#if __has_include("gdi_metafile.h")
#include "gdi_metafile.h"
#endif
#if __has_include("gdi_print.h")
#include "gdi_print.h"
#endif
