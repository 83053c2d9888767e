// Enhanced metafiles: recording DCs and playback of the standard EMF record format.
#pragma once

#include "types.h"

// Declares the record numbers, stored layouts and calls for recording drawing into an enhanced
// metafile and replaying it. CreateEnhMetaFileA gives a recording DC, CloseEnhMetaFile turns that
// DC into a metafile handle, and PlayEnhMetaFile or EnumEnhMetaFile walks the records. An
// enumeration callback can hand a record to PlayEnhMetaFileRecord along with the handle table,
// through which later records find objects made by earlier ones.
#define ENHMETA_SIGNATURE 0x464D4520u
#define GDICOMMENT_IDENTIFIER 0x43494447u

// These numbers are stored in iType, so the file format fixes them. The sequence has gaps, such as
// 23 and 28; a reader that meets an unnamed number can still step over it by nSize.
#define EMR_HEADER 1
#define EMR_POLYBEZIER 2
#define EMR_POLYGON 3
#define EMR_POLYLINE 4
#define EMR_POLYBEZIERTO 5
#define EMR_POLYLINETO 6
#define EMR_POLYPOLYLINE 7
#define EMR_POLYPOLYGON 8
#define EMR_SETWINDOWEXTEX 9
#define EMR_SETWINDOWORGEX 10
#define EMR_SETVIEWPORTEXTEX 11
#define EMR_SETVIEWPORTORGEX 12
#define EMR_SETBRUSHORGEX 13
#define EMR_EOF 14
#define EMR_SETPIXELV 15
#define EMR_SETMAPPERFLAGS 16
#define EMR_SETMAPMODE 17
#define EMR_SETBKMODE 18
#define EMR_SETPOLYFILLMODE 19
#define EMR_SETROP2 20
#define EMR_SETSTRETCHBLTMODE 21
#define EMR_SETTEXTALIGN 22
#define EMR_SETTEXTCOLOR 24
#define EMR_SETBKCOLOR 25
#define EMR_OFFSETCLIPRGN 26
#define EMR_MOVETOEX 27
#define EMR_EXCLUDECLIPRECT 29
#define EMR_INTERSECTCLIPRECT 30
#define EMR_SCALEVIEWPORTEXTEX 31
#define EMR_SCALEWINDOWEXTEX 32
#define EMR_SAVEDC 33
#define EMR_RESTOREDC 34
#define EMR_SETWORLDTRANSFORM 35
#define EMR_MODIFYWORLDTRANSFORM 36
#define EMR_SELECTOBJECT 37
#define EMR_CREATEPEN 38
#define EMR_CREATEBRUSHINDIRECT 39
#define EMR_DELETEOBJECT 40
#define EMR_ANGLEARC 41
#define EMR_ELLIPSE 42
#define EMR_RECTANGLE 43
#define EMR_ROUNDRECT 44
#define EMR_ARC 45
#define EMR_CHORD 46
#define EMR_PIE 47
#define EMR_SELECTPALETTE 48
#define EMR_CREATEPALETTE 49
#define EMR_REALIZEPALETTE 52
#define EMR_EXTFLOODFILL 53
#define EMR_LINETO 54
#define EMR_ARCTO 55
#define EMR_POLYDRAW 56
#define EMR_SETARCDIRECTION 57
#define EMR_SETMITERLIMIT 58
#define EMR_BEGINPATH 59
#define EMR_ENDPATH 60
#define EMR_CLOSEFIGURE 61
#define EMR_FILLPATH 62
#define EMR_STROKEANDFILLPATH 63
#define EMR_STROKEPATH 64
#define EMR_FLATTENPATH 65
#define EMR_WIDENPATH 66
#define EMR_SELECTCLIPPATH 67
#define EMR_ABORTPATH 68
#define EMR_GDICOMMENT 70
#define EMR_FILLRGN 71
#define EMR_FRAMERGN 72
#define EMR_INVERTRGN 73
#define EMR_PAINTRGN 74
#define EMR_EXTSELECTCLIPRGN 75
#define EMR_BITBLT 76
#define EMR_STRETCHBLT 77
#define EMR_MASKBLT 78
#define EMR_PLGBLT 79
#define EMR_SETDIBITSTODEVICE 80
#define EMR_STRETCHDIBITS 81
#define EMR_EXTCREATEFONTINDIRECTW 82
#define EMR_EXTTEXTOUTA 83
#define EMR_EXTTEXTOUTW 84
// Records 85 to 91 mirror 2 to 8, and 92 mirrors 56, with points stored as 16-bit pairs.
#define EMR_POLYBEZIER16 85
#define EMR_POLYGON16 86
#define EMR_POLYLINE16 87
#define EMR_POLYBEZIERTO16 88
#define EMR_POLYLINETO16 89
#define EMR_POLYPOLYLINE16 90
#define EMR_POLYPOLYGON16 91
#define EMR_POLYDRAW16 92
#define EMR_CREATEMONOBRUSH 93
#define EMR_CREATEDIBPATTERNBRUSHPT 94
#define EMR_EXTCREATEPEN 95
#define EMR_POLYTEXTOUTA 96
#define EMR_POLYTEXTOUTW 97
#define EMR_SETICMMODE 98
#define EMR_SMALLTEXTOUT 108
#define EMR_ALPHABLEND 114
#define EMR_TRANSPARENTBLT 116

// nSize counts the whole record in bytes, these first two fields included, so the next record
// starts nSize bytes on. dParm stands for a variable tail: two parameters give 8 + 8 = 16, none
// gives 8, which is less than sizeof.
struct ENHMETARECORD {
    DWORD iType;
    DWORD nSize;
    DWORD dParm[1];
};

struct SIZEL {
    LONG cx;
    LONG cy;
};

struct ENHMETAHEADER {
    DWORD iType;
    DWORD nSize;
    RECT rclBounds;
    // In hundredths of a millimetre, whereas rclBounds is in device units: a frame 100 mm wide
    // spans 10000.
    RECT rclFrame;
    DWORD dSignature;
    DWORD nVersion;
    DWORD nBytes;
    DWORD nRecords;
    WORD nHandles;
    WORD sReserved;
    DWORD nDescription;
    DWORD offDescription;
    DWORD nPalEntries;
    SIZEL szlDevice;
    SIZEL szlMillimeters;
    DWORD cbPixelFormat;
    DWORD offPixelFormat;
    DWORD bOpenGL;
    SIZEL szlMicrometers;
};
// The header is read straight from stored bytes, so LONG must be 32 bits here: an 8-byte long, as
// on 64-bit Linux, would widen the RECT and SIZEL fields and fail this check.
static_assert(sizeof(ENHMETAHEADER) == 108);

// Entry 0 is reserved for the metafile itself; object records name entries from 1 up. The array
// runs on past its declared length, to the handle count passed beside it.
struct HANDLETABLE {
    void* objectHandle[1];
};
using LPHANDLETABLE = HANDLETABLE*;

using ENHMFENUMPROC = int(CALLBACK*)(HDC, HANDLETABLE*, const ENHMETARECORD*, int, LPARAM);

// A Windows metafile with its mapping and extent, as the clipboard carries it (CF_METAFILEPICT).
struct METAFILEPICT {
    LONG mm;
    LONG xExt;
    LONG yExt;
    HMETAFILE hMF;
};
using LPMETAFILEPICT = METAFILEPICT*;

extern "C" {
HDC WINAPI CreateEnhMetaFileA(HDC reference, LPCSTR file, const RECT* frame, LPCSTR description);
HENHMETAFILE WINAPI CloseEnhMetaFile(HDC hdc);
BOOL WINAPI DeleteEnhMetaFile(HENHMETAFILE emf);
HENHMETAFILE WINAPI GetEnhMetaFileA(LPCSTR file);
HENHMETAFILE WINAPI CopyEnhMetaFileA(HENHMETAFILE emf, LPCSTR file);
BOOL WINAPI PlayEnhMetaFile(HDC hdc, HENHMETAFILE emf, const RECT* rect);
BOOL WINAPI EnumEnhMetaFile(HDC hdc, HENHMETAFILE emf, ENHMFENUMPROC proc, LPVOID param, const RECT* rect);
BOOL WINAPI PlayEnhMetaFileRecord(HDC hdc, LPHANDLETABLE table, const ENHMETARECORD* record, UINT handles);
// With a null buffer the call returns the size needed, so callers ask first, allocate, then fetch.
UINT WINAPI GetEnhMetaFileBits(HENHMETAFILE emf, UINT size, LPBYTE data);
HENHMETAFILE WINAPI SetEnhMetaFileBits(UINT size, const BYTE* data);
UINT WINAPI GetEnhMetaFileHeader(HENHMETAFILE emf, UINT size, ENHMETAHEADER* header);
BOOL WINAPI GdiComment(HDC hdc, UINT size, const BYTE* data);
// Windows metafiles are kept as their bytes: made from them, given back, deleted.
HMETAFILE WINAPI SetMetaFileBitsEx(UINT size, const BYTE* data);
UINT WINAPI GetMetaFileBitsEx(HMETAFILE metafile, UINT size, LPVOID data);
BOOL WINAPI DeleteMetaFile(HMETAFILE metafile);
}
