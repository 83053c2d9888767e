// Faces of logical fonts: fontconfig picks the file, FreeType sizes, measures and renders.
#pragma once

#include "font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <vector>
#include <unordered_map>
#include <string>

struct hb_font_t;

namespace pd::gdi {

struct Dc;

// A sized face; the FreeType calls on it must hold FaceLock().
struct FontFace {
    FT_Face face = nullptr;
    std::string file;
    int index = 0;  // of the face in its file
    std::string family;
    int em = 16;  // pixels per em
    int x_em = 0;  // pixels per em across, when a font's width widens or narrows its glyphs; 0 = em
    int ascent = 0, descent = 0, internal_leading = 0, external_leading = 0;
    int avg_width = 0, max_width = 0;
    int weight = FW_NORMAL;
    bool italic = false, underline = false, strike_out = false;
    bool fixed_pitch = false;
    std::unordered_map<char32_t, int> advances;  // measured once per character
    hb_font_t* shaper = nullptr;                  // made on the first complex run
    int Height() const { return ascent + descent; }
    int XEm() const { return x_em ? x_em : em; }
    FontFace() = default;
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;
    ~FontFace();
};

// A run of glyphs in drawing order (left to right), in device pixels of the face.
struct GlyphRun {
    struct Glyph {
        FT_UInt index;
        int advance;
        int x_offset, y_offset;  // y grows downwards
        size_t cluster;          // the first character the glyph comes from
    };
    std::vector<Glyph> glyphs;
    std::vector<int> char_advances;  // per character: the advances of the glyphs it starts
    bool shaped = false;             // went through the shaper (joined, reordered or both)
};
// The glyphs of a run: complex scripts (Arabic, Hebrew and others that join or run right to
// left) are shaped with HarfBuzz, `rtl` reads the run right to left, `glyph_indices` takes the
// text as glyph numbers. `extra` is added to every character's advance. `as_given` draws each
// character's own glyph in the order given (text already in the order it is seen).
GlyphRun ShapeRun(FontFace& f, const std::u32string& text, bool rtl, bool glyph_indices, int extra,
                  bool as_given = false);

// How text lies on the device: the baseline's direction (b), the direction down across it
// (n) and the glyphs' own turn (g, text space with y down to device), from the font's
// escapement and orientation and the world transform.
struct TextFrame {
    double bx = 1, by = 0, nx = 0, ny = 1;
    double g11 = 1, g12 = 0, g21 = 0, g22 = 1;
    bool Upright() const { return bx == 1 && by == 0 && nx == 0 && ny == 1 && g11 == 1 && g12 == 0 && g21 == 0 && g22 == 1; }
};
TextFrame TextFrameOf(const Dc& dc);

// The process's FreeType library.
FT_Library FreeTypeLibrary();
// The face name GetTextFace answers: the asked name when a metric-compatible stand-in of it
// serves, else the face served.
std::string FaceNameAnswered(const std::string& asked, const std::string& served);

std::mutex& FaceLock();
// The face for a DC's selected font (device pixels); null when no face file is found.
std::shared_ptr<FontFace> FaceFor(const Dc& dc);
// The face that draws `text` in the DC's font: the font's own, or, when it lacks glyphs the
// text needs, a face of the same weight and slant that has them all.
std::shared_ptr<FontFace> FaceForText(const Dc& dc, const std::u32string& text);
// Advance in pixels of a character, and its ABC widths.
int Advance(FontFace& f, char32_t c);
bool AbcWidths(FontFace& f, char32_t c, ABC& abc);
// Gives a face its own pixel size again (after others sized it differently).
void SizeFace(FontFace& f);
// The file of a family's regular face, as a font of that name finds it.
struct FaceFile {
    std::string file;
    int index = 0;
    std::string family;
};
FaceFile FaceFileOf(const std::string& family);
// Forgets sized faces (after fonts were added or removed).
void ClearFaceCache();
std::u32string FromAnsi(const char* text, size_t count);
std::u32string FromWide(const WCHAR* text, size_t count);

}  // namespace pd::gdi
