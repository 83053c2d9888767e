#pragma once
// The selected font's Unicode character map, read through the device context, and the
// contextual forms of Arabic runs, so imported right-to-left text is stored as glyph indices.
#include <windows.h>

// Where the bytes of a 'cmap' table come from: the font selected into `dc` (GetFontData), or,
// when `bytes` is set, those bytes standing in for the table.
struct CmapSource {
    HDC dc = nullptr;
    const BYTE* bytes = nullptr;
    DWORD size = 0;
};

struct CmapEncodingRecord {
    WORD platformId = 0;
    WORD encodingId = 0;
    DWORD offset = 0;
};

// The first seven 16-bit fields of a subtable, in host order.
struct CmapSubtableHeader {
    WORD format = 0;
    WORD length = 0;
    WORD language = 0;
    WORD segCountX2 = 0;
    WORD searchRange = 0;
    WORD entrySelector = 0;
    WORD rangeShift = 0;
};

inline constexpr DWORD kCmapSubtableHeaderSize = 14;

// The reading steps, each false when the source gives fewer bytes than asked.
bool ReadCmapRecordCount(const CmapSource& source, WORD* count);
bool ReadCmapEncodingRecord(const CmapSource& source, WORD index, CmapEncodingRecord* record);
bool ReadCmapSubtableHeader(const CmapSource& source, DWORD offset, CmapSubtableHeader* header);
// The subtable's bytes after its header (header.length - 14) into `rest`, as stored.
bool ReadCmapSubtable(const CmapSource& source, DWORD offset, const CmapSubtableHeader& header, BYTE* rest);
// Turns a whole format-4 subtable (header first) from file to host order in place; false, and
// nothing turned, when its arrays do not fit in its length or in `size`.
bool SwapCmapArrays(BYTE* subtable, DWORD size);
// The arrays of a subtable in host order that SwapCmapArrays accepted.
WORD CmapSegmentCount(const BYTE* subtable);
const WORD* CmapEndCodes(const BYTE* subtable);
const WORD* CmapStartCodes(const BYTE* subtable);
const WORD* CmapIdDeltas(const BYTE* subtable);
const WORD* CmapIdRangeOffsets(const BYTE* subtable);

// 1 when the chosen Windows format-4 subtable was copied into `buffer` (host order); with no
// buffer or a too small one only *size is set (0 result). *size is 0 when there is none.
int LoadCmapFormat4(const CmapSource& source, BYTE* buffer, DWORD bufferSize, DWORD* size);
int LoadCmapFormat4(HDC dc, BYTE* buffer, DWORD bufferSize, DWORD* size);
// The subtable in a new block (PDFree), its size in *size; null when there is none.
BYTE* LoadCmap(const CmapSource& source, DWORD* size);

// The selected font's format-4 subtable in a new block (PDFree), its size in *size; null when
// the font has none.
BYTE* LoadFontCmap(HDC dc, DWORD* size);
// Whether a segment of the subtable holds the character; *index takes the segment.
bool FindCmapSegment(const BYTE* subtable, DWORD size, WCHAR c, int* index);
// The glyph of a character through a subtable from LoadFontCmap; 0 when it is not mapped.
WORD LookupGlyphIndex(HDC dc, const BYTE* subtable, DWORD size, WCHAR c);
// Puts the run into visual order; with glyphFlag, turns it into the selected font's glyph
// indices, given their contextual forms when the run holds Arabic letters. *outCount takes the
// count exactly when the text now holds glyph indices, else keeps what the caller set. 1.
int ApplyRunSubstitutions(HDC dc, WCHAR* text, int count, int* outCount, BYTE glyphFlag);
// Whether a character lies in U+0600-U+06FF.
bool HasArabicText(const WCHAR* text, int count);
