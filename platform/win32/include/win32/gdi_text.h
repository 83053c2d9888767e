// GDI text: logical fonts, text output, metrics, glyph outlines and font enumeration.
#pragma once

#include "types.h"

// Declares the structures, flag values and calls through which callers choose a font, draw and
// measure text, and read glyph shapes. A LOGFONT describes the wanted font, CreateFontIndirect or
// CreateFontA makes an HFONT from it, and once that is selected into a DC the output and measuring
// calls work with the DC's current font. The A and W forms differ in character type, so their
// structures cannot be interchanged. Several structures end in, or are followed by,
// variable-length data that callers must walk by stored sizes.
#define LF_FACESIZE 32
#define LF_FULLFACESIZE 64

#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_NORMAL 400
#define OUT_STROKE_PRECIS 3
#define CLIP_STROKE_PRECIS 2
#define DRAFT_QUALITY 1
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900

#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define OUT_DEFAULT_PRECIS 0
// Repeats the earlier definition with the same tokens, which the preprocessor accepts;
// CLIP_STROKE_PRECIS below does too. Change both copies together, or the redefinition is
// diagnosed.
#define OUT_STROKE_PRECIS 3
#define OUT_TT_PRECIS 4
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_STROKE_PRECIS 2
#define DEFAULT_QUALITY 0
#define ANTIALIASED_QUALITY 4
// The pitch takes the low two bits of lfPitchAndFamily and the family the high four, so they are
// combined with OR: VARIABLE_PITCH with FF_SWISS is 0x22.
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50
// Reads backwards in tmPitchAndFamily: the bit is set for a variable-pitch font and clear for a
// fixed-pitch one.
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04
#define TRUETYPE_FONTTYPE 0x0004

// Text alignment.
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
// Alignments are not single bits: 6 contains TA_RIGHT's 2, and TA_BASELINE's 24 contains
// TA_BOTTOM's 8. Mask with 6 or 24 and compare the result; testing one bit would take centred text
// for right-aligned.
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
#define TA_RTLREADING 256

// ExtTextOut options.
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
#define ETO_GLYPH_INDEX 0x0010
#define ETO_RTLREADING 0x0080
#define ETO_IGNORELANGUAGE 0x1000
// Makes the dx array hold pairs, a horizontal and a vertical step per character, so it needs twice
// as many entries.
#define ETO_PDY 0x2000

// GetCharacterPlacement flags and results.
#define GCP_REORDER 0x0002
#define GCP_GLYPHSHAPE 0x0010
#define GCP_LIGATE 0x0020
#define GCP_DIACRITIC 0x0100

struct GCP_RESULTSW {
    // The caller sets this to the structure's size before the call.
    DWORD lStructSize;
    LPWSTR lpOutString;
    UINT* lpOrder;
    int* lpDx;
    int* lpCaretPos;
    LPSTR lpClass;
    LPWSTR lpGlyphs;
    // Capacity of the arrays on entry, number of glyphs written on return.
    UINT nGlyphs;
    int nMaxFit;
};

// DrawText formats.
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
// Like DT_VCENTER, takes effect just with DT_SINGLELINE.
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
// Measures without drawing: the rectangle is adjusted to fit the text.
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_END_ELLIPSIS 0x00008000

// GetGlyphOutline.
#define GGO_METRICS 0
#define GGO_BITMAP 1
#define GGO_NATIVE 2
#define GGO_BEZIER 3
// The grey formats give one byte per pixel with 5, 17 and 65 levels, so full coverage is 4, 16 or
// 64 rather than 255.
#define GGO_GRAY2_BITMAP 4
#define GGO_GRAY4_BITMAP 5
#define GGO_GRAY8_BITMAP 6
// A modifier ORed onto a format, making the character argument a glyph index: with GGO_NATIVE the
// value is 0x82.
#define GGO_GLYPH_INDEX 0x0080
#define GGO_UNHINTED 0x0100
#define TT_POLYGON_TYPE 24
#define TT_PRIM_LINE 1
#define TT_PRIM_QSPLINE 2
#define TT_PRIM_CSPLINE 3

struct LOGFONTA {
    // Positive asks for a cell height, negative for a character height (the cell less internal
    // leading), and zero for a default size.
    LONG lfHeight;
    LONG lfWidth;
    // In tenths of a degree, anticlockwise: 900 is a quarter turn.
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    // The terminator counts, leaving 31 characters for the name.
    CHAR lfFaceName[LF_FACESIZE];
};

struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};

struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    // The part of tmHeight above the character height: a height of 16 with internal leading 3
    // corresponds to lfHeight -13.
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

struct TEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

// The advance is A + B + C. A and C are signed because a glyph may overhang its cell: -1 + 9 + 2
// advances 10 while painting 9.
struct ABC {
    int abcA;
    UINT abcB;
    int abcC;
};

// A 16.16 number equal to value + fract / 65536, with the fraction always added: 1.5 is value 1,
// fract 0x8000, and -0.25 is value -1, fract 0xC000.
struct FIXED {
    WORD fract;
    SHORT value;
};

struct POINTFX {
    FIXED x;
    FIXED y;
};

// Starts one contour. cb covers this header and the curves after it, so the next contour lies cb
// bytes on and the curves fill cb - 16.
struct TTPOLYGONHEADER {
    DWORD cb;
    DWORD dwType;
    POINTFX pfxStart;
};

// Occupies 4 + 8 * cpfx bytes, not sizeof: three points take 28. Each curve continues from the
// last point before it, the first from pfxStart.
struct TTPOLYCURVE {
    WORD wType;
    WORD cpfx;
    POINTFX apfx[1];
};

// The identity has value 1 in eM11 and eM22 and zero elsewhere; an all-zero matrix is not the
// identity.
struct MAT2 {
    FIXED eM11;
    FIXED eM12;
    FIXED eM21;
    FIXED eM22;
};

struct GLYPHMETRICS {
    UINT gmBlackBoxX;
    UINT gmBlackBoxY;
    POINT gmptGlyphOrigin;
    SHORT gmCellIncX;
    SHORT gmCellIncY;
};

struct PANOSE {
    BYTE bFamilyType;
    BYTE bSerifStyle;
    BYTE bWeight;
    BYTE bProportion;
    BYTE bContrast;
    BYTE bStrokeVariation;
    BYTE bArmStyle;
    BYTE bLetterform;
    BYTE bMidline;
    BYTE bXHeight;
};

struct OUTLINETEXTMETRICA {
    UINT otmSize;
    TEXTMETRICA otmTextMetrics;
    BYTE otmFiller;
    PANOSE otmPanoseNumber;
    UINT otmfsSelection;
    UINT otmfsType;
    int otmsCharSlopeRise;
    int otmsCharSlopeRun;
    int otmItalicAngle;
    UINT otmEMSquare;
    int otmAscent;
    int otmDescent;
    UINT otmLineGap;
    UINT otmsCapEmHeight;
    UINT otmsXHeight;
    RECT otmrcFontBox;
    int otmMacAscent;
    int otmMacDescent;
    UINT otmMacLineGap;
    UINT otmusMinimumPPEM;
    POINT otmptSubscriptSize;
    POINT otmptSubscriptOffset;
    POINT otmptSuperscriptSize;
    POINT otmptSuperscriptOffset;
    UINT otmsStrikeoutSize;
    int otmsStrikeoutPosition;
    int otmsUnderscoreSize;
    int otmsUnderscorePosition;
    // This and the three names after it hold byte offsets from the start of the structure, despite
    // their pointer type. The strings follow the structure, so the buffer must exceed its sizeof.
    LPSTR otmpFamilyName;
    LPSTR otmpFaceName;
    LPSTR otmpStyleName;
    LPSTR otmpFullName;
};

// elfLogFont comes first, so a font enumeration callback can cast its LOGFONTA pointer to reach
// the names when the enumerator passed this larger record.
struct ENUMLOGFONTEXA {
    LOGFONTA elfLogFont;
    BYTE elfFullName[LF_FULLFACESIZE];
    BYTE elfStyle[LF_FACESIZE];
    BYTE elfScript[LF_FACESIZE];
};

// Repeats TEXTMETRICA's fields in the same order before adding its own, so the shared part reads
// alike through either type.
struct NEWTEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
    DWORD ntmFlags;
    UINT ntmSizeEM;
    UINT ntmCellHeight;
    UINT ntmAvgWidth;
};

struct DRAWTEXTPARAMS {
    UINT cbSize;
    int iTabLength;
    int iLeftMargin;
    int iRightMargin;
    UINT uiLengthDrawn;
};

using FONTENUMPROCA = int(CALLBACK*)(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM);

extern "C" {
HFONT WINAPI CreateFontIndirectA(const LOGFONTA* font);
HFONT WINAPI CreateFontIndirectW(const LOGFONTW* font);
HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                         DWORD underline, DWORD strike_out, DWORD charset, DWORD out_precision, DWORD clip_precision,
                         DWORD quality, DWORD pitch_and_family, LPCSTR face);
BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR text, int count);
BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count);
BOOL WINAPI ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const INT* dx);
BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx);
LONG WINAPI TabbedTextOutA(HDC hdc, int x, int y, LPCSTR text, int count, int tabs, const INT* tab_stops, int origin);
LONG WINAPI TabbedTextOutW(HDC hdc, int x, int y, LPCWSTR text, int count, int tabs, const INT* tab_stops, int origin);
// Packs the width in the low word and the height in the high word: 0x00100064 is 100 wide and 16
// high.
DWORD WINAPI GetTabbedTextExtentA(HDC hdc, LPCSTR text, int count, int tabs, const INT* tab_stops);
DWORD WINAPI GetTabbedTextExtentW(HDC hdc, LPCWSTR text, int count, int tabs, const INT* tab_stops);
int WINAPI DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format);
int WINAPI DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format);
UINT WINAPI SetTextAlign(HDC hdc, UINT align);
UINT WINAPI GetTextAlign(HDC hdc);
int WINAPI SetTextCharacterExtra(HDC hdc, int extra);
int WINAPI GetTextCharacterExtra(HDC hdc);
BOOL WINAPI GetTextMetricsA(HDC hdc, TEXTMETRICA* metrics);
BOOL WINAPI GetTextMetricsW(HDC hdc, TEXTMETRICW* metrics);
UINT WINAPI GetOutlineTextMetricsA(HDC hdc, UINT size, OUTLINETEXTMETRICA* metrics);
BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size);
BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size);
BOOL WINAPI GetTextExtentPointI(HDC hdc, LPWORD glyphs, int count, LPSIZE size);
// dx receives running totals, not single widths: advances of 5, 7 and 6 give 5, 12 and 18, and a
// max_extent of 13 makes fit 2.
BOOL WINAPI GetTextExtentExPointA(HDC hdc, LPCSTR text, int count, int max_extent, LPINT fit, LPINT dx, LPSIZE size);
BOOL WINAPI GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int max_extent, LPINT fit, LPINT dx, LPSIZE size);
DWORD WINAPI GetCharacterPlacementW(HDC hdc, LPCWSTR text, int count, int max_extent, GCP_RESULTSW* results, DWORD flags);
BOOL WINAPI GetCharABCWidthsA(HDC hdc, UINT first, UINT last, ABC* abc);
BOOL WINAPI GetCharABCWidthsW(HDC hdc, UINT first, UINT last, ABC* abc);
BOOL WINAPI GetCharWidth32A(HDC hdc, UINT first, UINT last, LPINT widths);
int WINAPI GetTextFaceA(HDC hdc, int count, LPSTR face);
// For the bitmap and outline formats, a null buffer with size 0 returns the bytes needed. Failure
// is GDI_ERROR, not zero, since a blank glyph may need no bytes.
DWORD WINAPI GetGlyphOutlineW(HDC hdc, UINT ch, UINT format, GLYPHMETRICS* metrics, DWORD size, LPVOID buffer,
                              const MAT2* mat);
DWORD WINAPI GetFontData(HDC hdc, DWORD table, DWORD offset, LPVOID buffer, DWORD size);
// Enumeration goes on while the callback returns non-zero, and its last return value is the
// result.
int WINAPI EnumFontFamiliesExA(HDC hdc, LOGFONTA* font, FONTENUMPROCA proc, LPARAM param, DWORD flags);
int WINAPI AddFontResourceA(LPCSTR file);
BOOL WINAPI RemoveFontResourceA(LPCSTR file);
}
