// Text drawn while a path is open: the glyphs' outlines join the path, nothing is painted.
#pragma once

#include "win32/gdi.h"

#include "font_face.h"

#include <string>
#include <vector>

namespace pd::gdi {

struct Dc;

// A run laid along its baseline as the DC draws it: its glyphs, each glyph's advance (the
// caller's, per character, while glyphs and characters pair off), the run's width, and its left
// end and baseline against the reference point by the DC's text alignment. The caller holds
// FaceLock().
struct TextLine {
    GlyphRun run;
    std::vector<int> adv;
    int width = 0;
    int left = 0;
    int baseline = 0;
};
TextLine LayOutTextLine(const Dc& dc, FontFace& face, const std::u32string& text, UINT options, const INT* dx);

// Adds the outlines of the glyphs of text, laid out as the text would be drawn at (x, y), to
// the DC's open path; moves the current position as drawing would.
BOOL AddTextOutlines(Dc& dc, int x, int y, UINT options, const std::u32string& text, const INT* dx);

}  // namespace pd::gdi
