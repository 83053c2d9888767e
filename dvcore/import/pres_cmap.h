#pragma once
// The selected font's Unicode character map, read through the device context, and the
// contextual forms of Arabic runs, so imported right-to-left text is stored as glyph indices.
#include <windows.h>

// The selected font's format-4 subtable in a new block (PDFree), its size in *size; null when
// the font has none.
BYTE* LoadFontCmap(HDC dc, DWORD* size);
// The glyph of a character through a subtable from LoadFontCmap; 0 when it is not mapped.
WORD LookupGlyphIndex(HDC dc, const BYTE* subtable, DWORD size, WCHAR c);
// Replaces the run's characters by the font's contextual forms; *outCount is the new count.
int ApplyRunSubstitutions(HDC dc, WCHAR* text, int count, int* outCount, BYTE glyphFlag);
// Whether a character lies in U+0600-U+06FF.
bool HasArabicText(const WCHAR* text, int count);
