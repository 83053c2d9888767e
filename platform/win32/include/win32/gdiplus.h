// The GDI+ flat interface as its callers bind it at run time: the types of the calls,
// and the platform's bridge between them and this layer's device contexts. The
// library itself is Debian's libgdiplus, loaded by name; no function is linked.
#pragma once

#include "gdi.h"
#include "module.h"

using GpStatus = int;
using REAL = float;
using ARGB = DWORD;
using PROPID = ULONG;
using PixelFormat = INT;
using GpFillMode = int;
using GpWrapMode = int;
using GpHatchStyle = int;
using GpMatrixOrder = int;
using GpUnit = int;
using GpLineCap = int;
using GpDashCap = int;
using GpDashStyle = int;
using RotateFlipType = int;
using ColorAdjustType = int;
using ColorMatrixFlags = int;
using SmoothingMode = int;
using InterpolationMode = int;
using LinearGradientMode = int;

namespace Gdiplus {

// Status values.
inline constexpr GpStatus Ok = 0;
inline constexpr GpStatus GenericError = 1;
inline constexpr GpStatus InvalidParameter = 2;
inline constexpr GpStatus OutOfMemory = 3;
inline constexpr GpStatus NotImplemented = 6;

inline constexpr GpFillMode FillModeAlternate = 0;
inline constexpr GpFillMode FillModeWinding = 1;
inline constexpr GpWrapMode WrapModeTile = 0;
inline constexpr GpWrapMode WrapModeClamp = 4;
inline constexpr GpMatrixOrder MatrixOrderPrepend = 0;
inline constexpr GpMatrixOrder MatrixOrderAppend = 1;
inline constexpr GpUnit UnitPixel = 2;
inline constexpr SmoothingMode SmoothingModeNone = 3;
inline constexpr SmoothingMode SmoothingModeAntiAlias = 4;
inline constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
inline constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
inline constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
inline constexpr SmoothingMode SmoothingModeHighQuality = 2;
inline constexpr InterpolationMode InterpolationModeHighQualityBicubic = 7;
inline constexpr RotateFlipType Rotate180FlipNone = 2;
inline constexpr RotateFlipType RotateNoneFlipX = 4;
inline constexpr RotateFlipType RotateNoneFlipY = 6;
inline constexpr ColorAdjustType ColorAdjustTypeBitmap = 1;
inline constexpr ColorMatrixFlags ColorMatrixFlagsDefault = 0;
inline constexpr UINT ImageLockModeRead = 1;
inline constexpr UINT ImageLockModeWrite = 2;
inline constexpr PROPID PropertyTagFrameDelay = 0x5100;
inline constexpr WORD PropertyTagTypeLong = 4;
// The frame dimension of pictures whose frames follow one another in time.
inline constexpr GUID FrameDimensionTime{0x6aedbd6d, 0x3fb5, 0x418a, {0x83, 0xa6, 0x7f, 0x45, 0x22, 0x9d, 0xc8, 0x72}};

}  // namespace Gdiplus

// Objects of the library, reached only through pointers.
struct GpPath {};
struct GpBrush {};
struct GpHatch : GpBrush {};
struct GpTexture : GpBrush {};
struct GpLineGradient : GpBrush {};
struct GpPathGradient : GpBrush {};
struct GpPen {};
struct GpCustomLineCap {};
struct GpAdjustableArrowCap : GpCustomLineCap {};
struct GpImage {};
struct GpBitmap : GpImage {};
struct GpGraphics {};
struct GpImageAttributes {};
struct IStream;

struct GpPointF {
    REAL X;
    REAL Y;
};

struct GpPoint {
    INT X;
    INT Y;
};

struct GpRectF {
    REAL X;
    REAL Y;
    REAL Width;
    REAL Height;
};

struct GpRect {
    INT X;
    INT Y;
    INT Width;
    INT Height;
};

struct ColorMatrix {
    REAL m[5][5];
};

struct BitmapData {
    UINT Width;
    UINT Height;
    INT Stride;
    INT PixelFormat;  // a PixelFormat value
    void* Scan0;
    UINT_PTR Reserved;
};

// What GdipBitmapLockBits is handed: the library keeps its own larger record of a lock
// in the caller's block and writes past a bare BitmapData.
struct LockedBitmapData {
    BitmapData data;
    BYTE spare[256];
};

struct PropertyItem {
    PROPID id;
    ULONG length;
    WORD type;
    void* value;
};

struct GdiplusStartupInput {
    UINT GdiplusVersion;
    void* DebugEventCallback;
    BOOL SuppressBackgroundThread;
    BOOL SuppressExternalCodecs;
};

struct GdiplusStartupOutput {
    void* NotificationHook;
    void* NotificationUnhook;
};

using DrawImageAbort = BOOL(WINAPI*)(void*);

// The library's file name among the system's libraries, and the system folder that
// holds it: PD_GDIPLUS_DIR when set (tests point it elsewhere to hide the library),
// else the first of the system's library folders that has the file. Returns the
// length like GetSystemDirectoryA: 0 on failure, the size needed when it does not fit.
inline constexpr char kGdiPlusSystemLibrary[] = "libgdiplus.so.0";
UINT GetGdiPlusSystemDirectory(LPSTR buffer, UINT size);

// GetProcAddress for the GDI+ module. The calls that take this layer's device
// contexts (GdipCreateFromHDC, and GdipDeleteGraphics, which ends what it began) and
// its COM streams (GdipCreateBitmapFromStream) come from the bridge, and so do the calls
// that draw compound pens in their bands (GdipSetPenCompoundArray, GdipDeletePen,
// GdipDrawLinesI, GdipDrawPolygonI), which Debian's library draws as one solid band; every
// other name is the module's own export, except that GdipRecordMetafileFileName answers
// NotImplemented for Debian's library, which cannot record a metafile.
FARPROC GetGdiPlusProcAddress(HMODULE module, LPCSTR name);
