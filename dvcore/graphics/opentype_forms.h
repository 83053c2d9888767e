// Contextual forms of Arabic runs from a font's glyph substitution table: position
// tags per glyph, the table converted to host order, and its single substitutions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "win32/gdi.h"
#include "win32/gdi_text.h"

// Four ASCII bytes in file order, so that a tag compares equal to one read from a font.
constexpr uint32_t MakeOpenTypeTag(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
inline constexpr uint32_t kTagIsol = MakeOpenTypeTag('i', 's', 'o', 'l');
inline constexpr uint32_t kTagInit = MakeOpenTypeTag('i', 'n', 'i', 't');
inline constexpr uint32_t kTagMedi = MakeOpenTypeTag('m', 'e', 'd', 'i');
inline constexpr uint32_t kTagFina = MakeOpenTypeTag('f', 'i', 'n', 'a');
inline constexpr uint32_t kTagGsub = MakeOpenTypeTag('G', 'S', 'U', 'B');

// A GSUB table whose 16-bit fields were turned to host order (tags stay as stored).
// Every structure reachable from the header was checked against the table's size.
struct GsubTable {
    std::vector<uint8_t> bytes;
};

// One tag per position (0 at a space inside the run); empty when count <= 0.
std::unique_ptr<uint32_t[]> ComputeJoiningForms(const WCHAR* characters, int count);

uint32_t LangSysTagForCharset(int charset);

// Checks and converts a table as read from a font; null when any offset or count
// leads outside it.
std::unique_ptr<GsubTable> ConvertGsubTable(std::vector<uint8_t> bytes);

// The GSUB table of the font selected into dc, converted; null without one.
std::unique_ptr<GsubTable> LoadGsubTable(HDC dc);

// Applies the single substitutions of the first script's language system to the
// glyphs whose position tag equals the feature's tag.
void ApplyGsubTable(const GsubTable& table, const uint32_t* forms, WORD* glyphs, int count);

// Replaces glyphs in place by their contextual forms; 1 when the font has a GSUB
// table (outCount then gets count), 0 otherwise (glyphs and outCount untouched).
int ApplyGsubSubstitutions(HDC dc, const WCHAR* characters, WORD* glyphs, int count, int* outCount);
