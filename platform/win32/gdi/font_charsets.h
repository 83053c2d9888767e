// The character sets a face serves, as the system derives them from its code-page ranges.
#pragma once

#include "win32/gdi_font_sets.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

namespace pd::gdi {

struct FaceCharsets {
    // In the order the family enumeration reports them: the face's own set first.
    std::vector<BYTE> sets;
    FONTSIGNATURE signature{};
    // Design units: the em, the cell (Windows ascent and descent) and the average width.
    UINT units_per_em = 0, cell_height = 0, avg_width = 0;
    bool Has(BYTE set) const;
};

// From the OS/2 table's code-page ranges; a face without them is judged by the characters
// its character map holds. A face with a symbol character map serves the symbol set only.
FaceCharsets CharsetsOfFace(FT_Face face);
// The same for a face file, read once per file and face index.
FaceCharsets CharsetsOfFile(const std::string& file, int index);
// The same for a caller that holds FaceLock().
FaceCharsets CharsetsOfFileLocked(const std::string& file, int index);
// A set whose text the font mapper may give another face: a script's set, not the Western,
// default, symbol or OEM ones.
bool IsScriptCharset(BYTE set);
// The set a face realises for a font asked in `requested`.
BYTE RealisedCharset(const FaceCharsets& sets, BYTE requested);
// The language fontconfig knows a script's set by; null for none.
const char* CharsetLanguage(BYTE set);
// The script name the family enumeration gives a set ("Western", "Cyrillic", ...).
const char* CharsetScriptName(BYTE set);
// Forgets the sets read (after fonts were added or removed).
void ClearCharsetCache();

}  // namespace pd::gdi
