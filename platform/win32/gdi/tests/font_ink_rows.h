// Where a capital's ink stands against a run's anchor, worked out with FreeType alone from the
// font file that fontconfig matches: the tests of text output compare drawn rows with these.
#pragma once

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <string>

namespace fontink {

inline std::string MatchedFile(const char* family) {
    FcInit();
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    std::string file;
    FcChar8* f = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &f) == FcResultMatch)
        file = reinterpret_cast<const char*>(f);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pat);
    return file;
}

// Rows relative to the baseline (down positive) at an em of `em` pixels.
struct CapitalRows {
    bool ok = false;
    std::string file;
    double ascent = 0;   // the cell's part above the baseline (OS/2 Windows ascent)
    double descent = 0;  // and below it
    int inkTop = 0;      // first row the glyph's bitmap covers
    int inkBottom = 0;   // last one
};

inline CapitalRows RowsOf(const char* family, char letter, int em) {
    CapitalRows r;
    r.file = MatchedFile(family);
    FT_Library lib = nullptr;
    if (r.file.empty() || FT_Init_FreeType(&lib))
        return r;
    FT_Face face = nullptr;
    if (!FT_New_Face(lib, r.file.c_str(), 0, &face)) {
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        if (os2 && face->units_per_EM && !FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) &&
            !FT_Load_Char(face, static_cast<unsigned char>(letter), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) &&
            !FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) {
            r.ascent = double(os2->usWinAscent) * em / face->units_per_EM;
            r.descent = double(os2->usWinDescent) * em / face->units_per_EM;
            r.inkTop = -face->glyph->bitmap_top;
            r.inkBottom = r.inkTop + static_cast<int>(face->glyph->bitmap.rows) - 1;
            r.ok = face->glyph->bitmap.rows > 0;
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return r;
}

enum class Anchor { Top, Baseline, Bottom };

// The baseline's row for a run anchored at row y.
inline int BaselineRow(const CapitalRows& r, int y, Anchor anchor) {
    switch (anchor) {
    case Anchor::Baseline:
        return y;
    case Anchor::Bottom:
        return y - static_cast<int>(std::lround(r.descent));
    case Anchor::Top:
        break;
    }
    return y + static_cast<int>(std::lround(r.ascent));
}

}  // namespace fontink
