// Builds small font packages for the tests, the fuzz seeds and the benchmark: a header,
// one logical font, one physical font with its auxiliary metrics, and box-shaped glyphs
// that FreeType's PFR driver draws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pdtest {

using PackageBytes = std::vector<uint8_t>;

// SameAsPrevious writes no program of its own: it takes the size and offset of the character
// before it, so both codes point at the same bytes. As the first character it gets size 0 at
// offset 0.
enum class GlyphKind { Box, SameAsPrevious, Compound, Empty };

struct CharRecipe {
    int code = 0;
    // Half an em, in the same 2048-per-em units as the box.
    int setWidth = 1024;
    int ascii = -1;  // -1: none given
    GlyphKind kind = GlyphKind::Box;
    // Box in outline units (2048 per em).
    int x0 = 128, y0 = 0, x1 = 896, y1 = 1400;
};

struct PackageRecipe {
    // '0' writes fixed-width character records; any other value writes records that hold only the
    // differences from the character before.
    char variant = '0';
    // Format version: 4 (header of 58 bytes), 3 (56, or 54 without the stem snap maxima) or 2 (43).
    int version = 4;
    // Matters for version 3 alone, where it decides between the 56- and 54-byte headers; version 4
    // writes those two bytes whatever it says.
    bool stemSnapMaxima = true;
    std::string faceName = "Test Sans";
    int weight = 400;
    int ascent = 1800;
    int descent = 400;
    int internalLeading = 200;
    int underlinePosition = -200;
    int lineThickness = 100;
    // Written in the order given. The difference-coded variant needs ascending codes without
    // duplicates, because a backward step has no encoding there.
    std::vector<CharRecipe> chars;
    int xMin = 0, yMin = -400, xMax = 1024, yMax = 1800;
    bool kerning = false;
    bool bitmapStrike = false;
    // Pads every box program to at least this many bytes (for large-record cases).
    int programPadding = 0;
};

class Out {
public:
    // Writes the low `width` bytes, most significant first, and drops higher bits. Negative values
    // therefore come out in two's complement: -200 at width 2 gives FF 38.
    void U(uint32_t v, int width) {
        for (int i = width - 1; i >= 0; --i) {
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    void Put(const PackageBytes& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
    // Overwrites without growing, so the bytes from `at` to `at + width` must have been written
    // already.
    void Poke(size_t at, uint32_t v, int width) {
        for (int i = 0; i < width; ++i) {
            bytes[at + i] = static_cast<uint8_t>(v >> (8 * (width - 1 - i)));
        }
    }
    size_t Size() const { return bytes.size(); }
    PackageBytes bytes;
};

// A simple glyph: one rectangle as absolute 16-bit moves and lines, then the end.
inline PackageBytes BoxProgram(const CharRecipe& c, int padding) {
    // Comes to 22 bytes: a flags byte, four 5-byte points and the end byte. Only three lines are
    // drawn; closing the contour supplies the fourth side.
    Out o;
    o.U(0x00, 1);
    o.U(0x55, 1), o.U(c.x0 & 0xFFFF, 2), o.U(c.y0 & 0xFFFF, 2);
    o.U(0x15, 1), o.U(c.x1 & 0xFFFF, 2), o.U(c.y0 & 0xFFFF, 2);
    o.U(0x15, 1), o.U(c.x1 & 0xFFFF, 2), o.U(c.y1 & 0xFFFF, 2);
    o.U(0x15, 1), o.U(c.x0 & 0xFFFF, 2), o.U(c.y1 & 0xFFFF, 2);
    o.U(0x00, 1);
    // Padding goes after the end byte, so it enlarges the recorded program size without changing
    // the shape.
    while (static_cast<int>(o.Size()) < padding) {
        o.U(0x00, 1);
    }
    return o.bytes;
}

// Builds a run of items, each opening with a two-byte length that counts its own four bytes of
// length and type. A field added to an item must be added to its length too.
inline PackageBytes AuxData(const PackageRecipe& s) {
    Out o;
    std::string name = s.faceName;
    name.push_back('\0');
    // Keeps the name item at an even length. "Test Sans" with its terminator is 10 bytes and needs
    // no pad, so the item length is 14.
    if (name.size() % 2) {
        name.push_back('\0');
    }
    o.U(static_cast<uint32_t>(4 + name.size()), 2), o.U(1, 2);
    o.bytes.insert(o.bytes.end(), name.begin(), name.end());
    o.U(36, 2), o.U(2, 2);
    for (int i = 0; i < 10; ++i) o.U(0, 1);
    o.U(s.ascent, 2), o.U(s.descent, 2), o.U(s.ascent + s.descent, 2), o.U(s.internalLeading, 2), o.U(0, 2);
    o.U(900, 2), o.U(1200, 2), o.U(s.weight, 2);
    o.U(0, 1), o.U(0, 1), o.U(0, 1), o.U(32, 1), o.U(0, 2);
    o.U(28, 2), o.U(5, 2);
    o.U(s.underlinePosition & 0xFFFF, 2), o.U(s.lineThickness, 2), o.U(600, 2), o.U(s.lineThickness, 2);
    for (int i = 0; i < 8; ++i) o.U(0, 2);
    o.U(0, 4);
    return o.bytes;
}

// Builds the sections from the inside out, because each needs numbers from the next: the character
// table needs program offsets, and the header needs every section's size. The output order is
// header, logical directory, logical record, physical record with any strike table, glyph
// programs, trailer.
inline PackageBytes BuildPackage(const PackageRecipe& s) {
    // Glyph program section: components before the compound glyphs that use them.
    Out gps;
    // Offsets count from the start of the glyph program section, not of the package.
    struct Placed {
        int size = 0;
        int offset = 0;
    };
    std::vector<Placed> placed;
    Placed previous;
    for (const CharRecipe& c : s.chars) {
        Placed p;
        switch (c.kind) {
        case GlyphKind::SameAsPrevious:
            p = previous;
            break;
        case GlyphKind::Empty:
            // No contours: the flags byte and the end.
            p = {2, static_cast<int>(gps.Size())};
            gps.U(0, 2);
            break;
        // Splits the box into two with a 50-unit gap: 0 to 1400 becomes 700 to 1400 above and 0 to
        // 650 below. The components take no padding since their sizes must fit one byte, and their
        // offsets must fit two. The recorded size covers only the 9-byte compound, not its
        // components.
        case GlyphKind::Compound: {
            CharRecipe upper = c;
            upper.y0 = (c.y0 + c.y1) / 2;
            CharRecipe lower = c;
            lower.y1 = (c.y0 + c.y1) / 2 - 50;
            PackageBytes a = BoxProgram(upper, 0);
            PackageBytes b = BoxProgram(lower, 0);
            int aOffset = static_cast<int>(gps.Size());
            gps.Put(a);
            int bOffset = static_cast<int>(gps.Size());
            gps.Put(b);
            p.offset = static_cast<int>(gps.Size());
            gps.U(0x82, 1);
            gps.U(0x0F, 1), gps.U(static_cast<uint32_t>(a.size()), 1), gps.U(aOffset, 2);
            gps.U(0x0F, 1), gps.U(static_cast<uint32_t>(b.size()), 1), gps.U(bOffset, 2);
            p.size = static_cast<int>(gps.Size()) - p.offset;
            break;
        }
        default: {
            PackageBytes program = BoxProgram(c, s.programPadding);
            p = {static_cast<int>(program.size()), static_cast<int>(gps.Size())};
            gps.Put(program);
            break;
        }
        }
        placed.push_back(p);
        previous = p;
    }
    std::vector<std::pair<int, int>> images;  // bitmap image offset and size per char
    if (s.bitmapStrike) {
        // Images share the section with the programs, so their offsets have the same origin.
        for (size_t i = 0; i < s.chars.size(); ++i) {
            images.push_back({static_cast<int>(gps.Size()), 3});
            gps.U(0xA5, 1), gps.U(static_cast<uint32_t>(i), 1), gps.U(0x5A, 1);
        }
    }

    // Field widths hold for the whole table: one large code, size or offset widens that column for
    // every character. The ASCII column appears only if some character gives a value different
    // from its code.
    bool wideCodes = false, wideSizes = false, wideOffsets = false, ascii = false;
    for (size_t i = 0; i < s.chars.size(); ++i) {
        wideCodes |= s.chars[i].code > 0xFF;
        wideSizes |= placed[i].size > 0xFF;
        wideOffsets |= placed[i].offset > 0xFFFF;
        ascii |= s.chars[i].ascii >= 0 && s.chars[i].ascii != s.chars[i].code;
    }
    uint8_t flags = 0x04 | 0x80 | (wideCodes ? 0x02 : 0) | (ascii ? 0x08 : 0x40) | (wideSizes ? 0x10 : 0) |
                    (wideOffsets ? 0x20 : 0);

    Out phys;
    phys.U(0, 2), phys.U(2048, 2), phys.U(2048, 2);
    phys.U(s.xMin & 0xFFFF, 2), phys.U(s.yMin & 0xFFFF, 2), phys.U(s.xMax & 0xFFFF, 2), phys.U(s.yMax & 0xFFFF, 2);
    phys.U(flags, 1);
    std::string identity = s.faceName + (s.weight >= 700 ? "_700" : "_400") + "_0";
    // Must equal the number of items written below, or a reader would take the following bytes for
    // another item.
    int itemCount = 1 + (s.kerning ? 1 : 0) + (s.bitmapStrike ? 1 : 0);
    phys.U(itemCount, 1);
    if (s.bitmapStrike) {
        // One strike of 12 pixels per em: one-byte codes and sizes, two-byte offsets.
        int tableSize = static_cast<int>(s.chars.size()) * 4;
        // An item's length leaves out its own length and type bytes: 5 for the strike header and 8
        // for the one strike.
        phys.U(5 + 8, 1), phys.U(1, 1);
        phys.U(tableSize, 3), phys.U(0, 1), phys.U(1, 1);
        phys.U(12, 1), phys.U(12, 1), phys.U(0, 1), phys.U(tableSize, 2), phys.U(0, 2), phys.U(static_cast<uint32_t>(s.chars.size()), 1);
    }
    phys.U(static_cast<uint32_t>(identity.size() + 1), 1), phys.U(2, 1);
    phys.bytes.insert(phys.bytes.end(), identity.begin(), identity.end());
    phys.U(0, 1);
    if (s.kerning) {
        phys.U(1 + 2 + 1 + 2 * 3, 1), phys.U(4, 1);
        phys.U(2, 1), phys.U(0xFFF0, 2), phys.U(0, 1);
        phys.U('H', 1), phys.U('e', 1), phys.U(0xF8, 1);
        phys.U('l', 1), phys.U('o', 1), phys.U(0x04, 1);
    }
    PackageBytes aux = AuxData(s);
    phys.U(static_cast<uint32_t>(aux.size()), 3);
    phys.Put(aux);
    phys.U(0, 1);
    phys.U(0, 1), phys.U(0, 1), phys.U(0, 2), phys.U(0, 2);
    phys.U(static_cast<uint32_t>(s.chars.size()), 2);
    // Starting at -1 makes the expected first code 0, so a first code of 32 is stored as a step of
    // 32.
    int prevCode = -1, prevWidth = 0, prevEnd = 0;
    for (size_t i = 0; i < s.chars.size(); ++i) {
        const CharRecipe& c = s.chars[i];
        if (s.variant == '0') {
            phys.U(c.code, (flags & 0x02) ? 2 : 1);
            phys.U(c.setWidth & 0xFFFF, 2);
            if (flags & 0x08) {
                phys.U(c.ascii < 0 ? 0 : c.ascii, 1);
            }
            phys.U(placed[i].size, (flags & 0x10) ? 2 : 1);
            phys.U(placed[i].offset, (flags & 0x20) ? 3 : 2);
            continue;
        }
        // A field that matches its prediction is left out: the next code, the same width, a
        // program starting where the last ended. In the ASCII recipe '"' follows '!' with all
        // three matching, so its record is a zero flags byte and the size 22.
        int codeStep = c.code - (prevCode + 1);
        int widthStep = c.setWidth - prevWidth;
        int offsetStep = placed[i].offset - prevEnd;
        uint8_t f = 0;
        f |= codeStep == 0 ? 0 : (codeStep < 256 ? 1 : 2);
        f |= widthStep == 0 ? 0 : (widthStep > 0 && widthStep < 256 ? 0x04 : (widthStep < 0 && widthStep >= -255 ? 0x08 : 0x0C));
        // The flags carry the size's upper bits up to 767, leaving one byte to write: 300 becomes
        // 0x10 and 44. Larger sizes take two bytes.
        f |= placed[i].size < 256 ? 0 : (placed[i].size < 512 ? 0x10 : (placed[i].size < 768 ? 0x20 : 0x30));
        // A shared program starts before the previous end, so its step is negative and the offset
        // is written in full.
        f |= offsetStep == 0 ? 0 : (offsetStep > 0 && offsetStep < 256 ? 0x40 : (placed[i].offset > 0xFFFF ? 0xC0 : 0x80));
        phys.U(f, 1);
        if (f & 3) phys.U(codeStep, (f & 3) == 1 ? 1 : 2);
        if ((f & 0x0C) == 0x04) phys.U(widthStep, 1);
        if ((f & 0x0C) == 0x08) phys.U(-widthStep, 1);
        if ((f & 0x0C) == 0x0C) phys.U(c.setWidth & 0xFFFF, 2);
        phys.U(placed[i].size, (f & 0x30) == 0x30 ? 2 : 1);
        if ((f & 0xC0) == 0x40) phys.U(offsetStep, 1);
        if ((f & 0xC0) == 0x80) phys.U(placed[i].offset, 2);
        if ((f & 0xC0) == 0xC0) phys.U(placed[i].offset, 3);
        prevCode = c.code, prevWidth = c.setWidth, prevEnd = placed[i].offset + placed[i].size;
    }
    // Taken before the strike table is appended, since the header gives the record and the table
    // separate sizes.
    int recordSize = static_cast<int>(phys.Size());
    int tableSize = 0;
    if (s.bitmapStrike) {
        for (size_t i = 0; i < s.chars.size(); ++i) {
            phys.U(s.chars[i].code & 0xFF, 1), phys.U(images[i].second, 1), phys.U(images[i].first, 2);
        }
        tableSize = static_cast<int>(s.chars.size()) * 4;
    }

    // These sizes must match the bytes written to `o` below, as every later offset is computed
    // from them.
    const int kHeaderSize = s.version >= 4 ? 58 : s.version == 3 ? (s.stemSnapMaxima ? 56 : 54) : 43;
    constexpr int kLogRecordSize = 19;
    int logDirOffset = kHeaderSize;
    int logOffset = logDirOffset + 2 + 5;
    int physOffset = logOffset + kLogRecordSize;
    int physSection = recordSize + tableSize;
    int gpsOffset = physOffset + physSection;
    int largestGlyph = 0;
    for (const Placed& p : placed) largestGlyph = p.size > largestGlyph ? p.size : largestGlyph;

    Out o;
    o.U('P', 1), o.U('F', 1), o.U('R', 1), o.U(static_cast<uint8_t>(s.variant), 1);
    o.U(s.version, 2), o.U(0x0D0A, 2), o.U(kHeaderSize, 2);
    o.U(2 + 5, 2), o.U(logDirOffset, 2), o.U(kLogRecordSize, 2), o.U(kLogRecordSize, 3), o.U(logOffset, 3);
    // The size field holds 16 bits; the third byte goes separately near the header's end and again
    // in the logical record. 70000 is split into 0x1170 and 0x01.
    o.U(recordSize & 0xFFFF, 2), o.U(physSection, 3), o.U(physOffset, 3);
    o.U(largestGlyph, 2), o.U(static_cast<uint32_t>(gps.Size()), 3), o.U(gpsOffset, 3);
    o.U(0, 1), o.U(0, 1), o.U(0, 1), o.U((recordSize >> 16) & 0xFF, 1), o.U(0, 1);
    if (s.version >= 3) {
        o.U(tableSize, 3), o.U(tableSize, 3), o.U(physSection, 3), o.U(1, 2);
        if (kHeaderSize > 55) {
            o.U(0, 1), o.U(0, 1);
        }
    }
    if (s.version >= 4) {
        o.U(static_cast<uint32_t>(s.chars.size()), 2);
    }
    o.U(1, 2), o.U(kLogRecordSize, 2), o.U(logOffset, 3);
    o.U(256, 3), o.U(0, 3), o.U(0, 3), o.U(256, 3), o.U(0, 1);
    o.U(recordSize & 0xFFFF, 2), o.U(physOffset, 3), o.U((recordSize >> 16) & 0xFF, 1);
    o.Put(phys.bytes);
    o.Put(gps.bytes);
    size_t trailer = o.Size();
    o.U(0, 3), o.U('$', 1), o.U('P', 1), o.U('F', 1), o.U('R', 1), o.U('$', 1);
    // The trailer begins with the full package size, its own 8 bytes included, which is known only
    // once the marker has been written.
    o.Poke(trailer, static_cast<uint32_t>(o.Size()), 3);
    return o.bytes;
}

// Characters with the given codes, each a box.
inline std::vector<CharRecipe> Boxes(const std::u16string& codes) {
    std::vector<CharRecipe> chars;
    for (char16_t code : codes) {
        CharRecipe c;
        c.code = code;
        chars.push_back(c);
    }
    return chars;
}

// A package of the printable ASCII characters, the space an empty glyph.
inline PackageRecipe AsciiRecipe(const std::string& face = "Test Sans", int weight = 400) {
    PackageRecipe s;
    s.faceName = face;
    s.weight = weight;
    for (int code = 32; code < 127; ++code) {
        CharRecipe c;
        c.code = code;
        if (code == 32) {
            c.kind = GlyphKind::Empty;
            c.setWidth = 512;
        }
        s.chars.push_back(c);
    }
    return s;
}

}  // namespace pdtest
