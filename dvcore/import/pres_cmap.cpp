// Placeholder until the character-map reader lands: no map, no substitution.
#include "pres_cmap.h"

BYTE* LoadFontCmap(HDC dc, DWORD* size) {
    (void)dc;
    if (size) *size = 0;
    return nullptr;
}

WORD LookupGlyphIndex(HDC dc, const BYTE* subtable, DWORD size, WCHAR c) {
    (void)dc;
    (void)subtable;
    (void)size;
    (void)c;
    return 0;
}

int ApplyRunSubstitutions(HDC dc, WCHAR* text, int count, int* outCount, BYTE glyphFlag) {
    (void)dc;
    (void)text;
    (void)glyphFlag;
    if (outCount) *outCount = count;
    return 1;
}

bool HasArabicText(const WCHAR* text, int count) {
    for (int i = 0; text && i < count; ++i)
        if (text[i] >= 0x0600 && text[i] <= 0x06FF) return true;
    return false;
}
