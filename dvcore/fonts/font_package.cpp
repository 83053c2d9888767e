// Reading, merging and writing font packages. Packages come from other participants, so
// every size and offset is checked against the bytes before it is used.
#include "font_package.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <map>

#include "package_buffer.h"
#include "package_reader.h"

namespace {

constexpr int kTrailerSize = 8;
// The directory of a package of one logical font: its count and one entry.
constexpr int kOneFontDirSize = 2 + 5;
constexpr int kSignatureSize = 8;
constexpr int kWorkingSlack = 8192;
constexpr int kWorkingGrowth = 0x40000;
constexpr BYTE kLogStroked = 0x04;
constexpr BYTE kLogTwoByteStroke = 0x08;
constexpr BYTE kLogBold = 0x10;
constexpr BYTE kLogTwoByteBold = 0x20;
constexpr BYTE kLogExtraItems = 0x40;
constexpr BYTE kLogLineJoinMask = 0x03;
constexpr BYTE kGlyphCompound = 0x80;
constexpr BYTE kGlyphExtraItems = 0x40;
constexpr BYTE kGlyphComponentMask = 0x3F;
constexpr BYTE kItemBitmapInfo = 1;
constexpr BYTE kItemFontIdentity = 2;
constexpr BYTE kItemStemSnaps = 3;
constexpr BYTE kItemKerning = 4;
constexpr BYTE kItemFiveValues = 5;
constexpr int kFiveValueEntrySize = 10;
constexpr int kCompactScaleResolution = 256;
constexpr int kCodeSpace = 0x10000;

// Standard component format bits.
constexpr BYTE kCompXScale = 0x10;
constexpr BYTE kCompYScale = 0x20;
constexpr BYTE kCompTwoByteSize = 0x40;
constexpr BYTE kCompThreeByteOffset = 0x80;

// Compact character record flag fields.
constexpr BYTE kRecCodeMask = 0x03;
constexpr BYTE kRecWidthMask = 0x0C;
constexpr BYTE kRecSizeMask = 0x30;
constexpr BYTE kRecOffsetMask = 0xC0;

// Bitmap information flags.
constexpr BYTE kBmpTwoByteXPpem = 0x01;
constexpr BYTE kBmpTwoByteYPpem = 0x02;
constexpr BYTE kBmpThreeByteTableSize = 0x04;
constexpr BYTE kBmpThreeByteTableOffset = 0x08;
constexpr BYTE kBmpTwoByteCount = 0x10;
constexpr BYTE kStrikeTwoByteCode = 0x01;
constexpr BYTE kStrikeTwoByteSize = 0x02;
constexpr BYTE kStrikeThreeByteOffset = 0x04;

// Callers pass a masked flag, so any nonzero bit selects the broad width. The narrow width comes
// first in the arguments.
int Width(bool wide, int narrow, int broad) {
    return wide ? broad : narrow;
}

// Reads extra items (count byte first) as one opaque block.
bool ReadOpaqueItems(CPDPackageReader& in, CPDByteBlock& block) {
    // Walks the items just to find their end, then goes back and copies everything from the count
    // byte on, so that writing returns the block unchanged. Bytes 1, 2, 9, a, b are one item of
    // size 2 and type 9, kept as a 5-byte block.
    int64_t start = in.Pos();
    DWORD count = in.U8();
    for (DWORD i = 0; i < count && in.Ok(); ++i) {
        DWORD size = in.U8();
        in.U8();
        in.Bytes(size);
    }
    if (!in.Ok()) {
        return false;
    }
    int64_t end = in.Pos();
    in.Seek(start);
    const BYTE* bytes = in.Bytes(end - start);
    block.Set(bytes, static_cast<int>(end - start));
    return in.Ok();
}

// Bytes of one compact x or y field by its digit.
int CompactAxisBytes(int digit, bool compactScales) {
    switch (digit) {
    case 1: return 1;
    case 2: return 2;
    case 3: return compactScales ? 2 : 3;
    case 4: return compactScales ? 3 : 4;
    default: return 0;
    }
}

// Standard component position bytes by a two-bit field.
int PositionBytes(int field) {
    static constexpr int kBytes[4] = {1, 2, 1, 0};
    return kBytes[field & 3];
}

bool ParseBitmapInfo(const CPDExtraItem& item, CPDBitmapInfoItem& info) {
    CPDPackageReader in(item.data.Data(), item.data.Size());
    // Results of an earlier item are dropped first. The item's flags set the field widths for all
    // strikes alike, while each strike's own tableFlags describe the entries of its table, which
    // ReadBitmapTables reads later.
    info = CPDBitmapInfoItem();
    info.totalSize = static_cast<int>(in.U24());
    info.flags = static_cast<BYTE>(in.U8());
    DWORD strikes = in.U8();
    int64_t tableTotal = 0;
    for (DWORD i = 0; i < strikes && in.Ok(); ++i) {
        CPDBitmapStrike strike;
        strike.xPpem = static_cast<int>(in.U(Width(info.flags & kBmpTwoByteXPpem, 1, 2)));
        strike.yPpem = static_cast<int>(in.U(Width(info.flags & kBmpTwoByteYPpem, 1, 2)));
        strike.tableFlags = static_cast<BYTE>(in.U8());
        strike.tableSize = static_cast<int>(in.U(Width(info.flags & kBmpThreeByteTableSize, 2, 3)));
        strike.tableOffset = static_cast<int>(in.U(Width(info.flags & kBmpThreeByteTableOffset, 2, 3)));
        strike.charCount = static_cast<int>(in.U(Width(info.flags & kBmpTwoByteCount, 1, 2)));
        tableTotal += strike.tableSize;
        info.strikes.push_back(strike);
    }
    // The item must be used up exactly, and its tables must add up to the announced total: tables
    // of 30 and 50 bytes need a totalSize of 80. ReadBitmapTables relies on that total to find the
    // glyph section.
    return in.Ok() && in.Left() == 0 && tableTotal == info.totalSize;
}

// Checks that a kept item has the size its size byte announces.
bool CheckItem(const CPDExtraItem& item) {
    CPDPackageReader in(item.data.Data(), item.data.Size());
    switch (item.type) {
    case kItemFontIdentity:
        // The size is tested before the last byte is looked at, so an empty item is refused
        // instead of being read at index -1.
        return item.size > 0 && item.data.Data()[item.size - 1] == 0;
    case kItemStemSnaps: {
        DWORD counts = in.U8();
        // The two halves of the count byte are separate counts of 2-byte values. 0x23 means 2 + 3
        // = 5 values, so the item has 1 + 10 = 11 bytes.
        in.Bytes(2 * static_cast<int64_t>((counts >> 4) + (counts & 15)));
        break;
    }
    case kItemKerning: {
        DWORD count = in.U8();
        // With no pairs the item ends right behind its count. Otherwise a pair takes 3 bytes with
        // both width bits clear, 1 + 1 + 1, and 6 with both set.
        if (count != 0) {
            in.S16();
            DWORD flags = in.U8();
            int pairBytes = 2 * Width(flags & 1, 1, 2) + Width(flags & 2, 1, 2);
            in.Bytes(static_cast<int64_t>(count) * pairBytes);
        }
        break;
    }
    case kItemFiveValues: {
        DWORD count = in.U8();
        in.Bytes(static_cast<int64_t>(count) * kFiveValueEntrySize);
        break;
    }
    default:
        // Other types are kept as plain bytes and written back, so nothing is required of their
        // content.
        return true;
    }
    // Fails for an item shorter than its content and also for one with bytes left over.
    return in.Ok() && in.Left() == 0;
}

int BitmapEntryBytes(BYTE tableFlags) {
    // Gives 4 to 7 bytes. The reader checks table bounds with it and the writer derives table
    // sizes from it, so it must follow the same flags and widths as the three fields of an entry.
    return Width(tableFlags & kStrikeTwoByteCode, 1, 2) + Width(tableFlags & kStrikeTwoByteSize, 1, 2) +
           Width(tableFlags & kStrikeThreeByteOffset, 2, 3);
}

// Writes one compact component reference and lowers the expected offset when it fits.
void WriteCompactReference(CPDPackageBuffer& out, int form, int size, int offset, int expected) {
    // Forms 0 to 2 store no offset, because it follows from the expected end. Forms 3 and 4 pack a
    // 9-bit size above 15 bits of distance or offset: size 300 and distance 1000 become 300 *
    // 32768 + 1000 = 9831400. The expected offset comes in by value, and CPDCompoundGlyph::Write
    // moves it on after the call.
    switch (form) {
    case 0: out.PutU8(size); break;
    case 1: out.PutU8(size - 256); break;
    case 2: out.PutU16(size); break;
    case 3: out.PutU24(static_cast<DWORD>(size) * 32768 + (expected - offset)); break;
    case 4: out.PutU24(static_cast<DWORD>(size) * 32768 + offset); break;
    case 5: out.PutU32(static_cast<DWORD>(size) * 0x800000 + offset); break;
    default:
        out.PutU16(size);
        out.PutU24(offset);
        break;
    }
}

// Tries the forms from shortest to longest: 1, 1, 2, 3, 3, 4 and 5 bytes. With 1000 expected, size
// 300 at offset 700 ends exactly there and gives form 1.
int ChooseCompactReference(int size, int offset, int expected) {
    if (offset + size == expected) {
        if (size < 256) {
            return 0;
        }
        if (size < 512) {
            return 1;
        }
        // The limit is 0x7FFF because the reading side takes this size as a signed 16-bit value.
        if (size <= 0x7FFF) {
            return 2;
        }
    }
    // The distance must fit in 15 bits and the size in 9. Form 4 shares the layout but holds the
    // offset itself, so it serves glyphs near the start of the section.
    if (size < 512 && offset < expected && expected - offset <= 0x7FFF) {
        return 3;
    }
    if (size < 512 && offset <= 0x7FFF) {
        return 4;
    }
    if (size < 512 && offset <= 0x7FFFFF) {
        return 5;
    }
    return 6;
}

}  // namespace

// ---- header ----

bool CPDPackageHeader::Read(CPDPackageReader& in) {
    const BYTE* sig = in.Bytes(kSignatureSize);
    if (!sig) {
        return false;
    }
    std::memcpy(signature, sig, kSignatureSize);
    // The version is taken from two signature bytes, high byte first, so 0 and 4 give version 4.
    // Write repeats the signature and needs no version field of its own.
    version = (sig[4] << 8) | sig[5];
    headerSize = static_cast<int>(in.U16());
    logDirSize = static_cast<int>(in.U16());
    logDirOffset = static_cast<int>(in.U16());
    logFontMaxSize = static_cast<int>(in.U16());
    logFontSectionSize = static_cast<int>(in.U24());
    logFontSectionOffset = static_cast<int>(in.U24());
    physFontMaxSize = static_cast<int>(in.U16());
    physFontSectionSize = static_cast<int>(in.U24());
    physFontSectionOffset = static_cast<int>(in.U24());
    glyphMaxSize = static_cast<int>(in.U16());
    glyphSectionSize = static_cast<int>(in.U24());
    glyphSectionOffset = static_cast<int>(in.U24());
    maxBlueValues = static_cast<int>(in.U8());
    maxXCoordinates = static_cast<int>(in.U8());
    maxYCoordinates = static_cast<int>(in.U8());
    // The third byte of the largest physical font size is stored apart from the lower two: 0x2345
    // followed here by 1 gives 0x12345.
    physFontMaxSize += static_cast<int>(in.U8()) << 16;
    colorFlags = static_cast<int>(in.U8());
    if (version >= 3) {
        bitmapTableMaxSize = static_cast<int>(in.U24());
        bitmapTableSetMaxSize = static_cast<int>(in.U24());
        physFontPlusTablesMaxSize = static_cast<int>(in.U24());
        physFontCount = static_cast<int>(in.U16());
        // Later fields depend on the version and the header size. A version 4 header of 58 bytes
        // is 43 bytes up to the colour flags, 11 for the version 3 fields, 2 for the stem snaps
        // and 2 for the character count.
        if (headerSize > 55) {
            maxVerticalStemSnaps = static_cast<int>(in.U8());
            maxHorizontalStemSnaps = static_cast<int>(in.U8());
        }
    }
    if (version >= 4) {
        maxCharacters = static_cast<int>(in.U16());
    }
    return in.Ok();
}

void CPDPackageHeader::Write(CPDPackageBuffer& out) const {
    // Order, widths and conditions must mirror Read. CPDFontPackage::Write compares the bytes put
    // here with headerSize and fails if they differ.
    out.PutBytes(signature, kSignatureSize);
    out.PutU16(headerSize);
    out.PutU16(logDirSize);
    out.PutU16(logDirOffset);
    out.PutU16(logFontMaxSize);
    out.PutU24(logFontSectionSize);
    out.PutU24(logFontSectionOffset);
    out.PutU16(physFontMaxSize & 0xFFFF);
    out.PutU24(physFontSectionSize);
    out.PutU24(physFontSectionOffset);
    out.PutU16(glyphMaxSize);
    out.PutU24(glyphSectionSize);
    out.PutU24(glyphSectionOffset);
    out.PutU8(maxBlueValues);
    out.PutU8(maxXCoordinates);
    out.PutU8(maxYCoordinates);
    out.PutU8((physFontMaxSize >> 16) & 0xFF);
    out.PutU8(colorFlags);
    if (version >= 3) {
        out.PutU24(bitmapTableMaxSize);
        out.PutU24(bitmapTableSetMaxSize);
        out.PutU24(physFontPlusTablesMaxSize);
        out.PutU16(physFontCount);
        if (headerSize > 55) {
            out.PutU8(maxVerticalStemSnaps);
            out.PutU8(maxHorizontalStemSnaps);
        }
    }
    if (version >= 4) {
        out.PutU16(maxCharacters);
    }
}

// ---- glyphs ----

int CPDGlyph::Read(CPDPackageReader&, int64_t, int, int*) {
    // The base class has no program to load, so it reports success and leaves the length as the
    // caller set it.
    return kPDPackageOk;
}

int CPDGlyph::Write(CPDPackageBuffer&, int, CPDGlyph**, int*) {
    return kPDPackageOk;
}

int CPDSimpleGlyph::Read(CPDPackageReader& in, int64_t sectionBase, int size, int* length) {
    // The offset is relative to the glyph section and must be set before the call, as GlyphAt
    // does.
    if (!in.Seek(sectionBase + m_offset)) {
        return kPDPackageTruncated;
    }
    const BYTE* bytes = in.Bytes(size);
    if (!bytes) {
        return kPDPackageTruncated;
    }
    program.Set(bytes, size);
    m_size = size;
    // A glyph of size 0 has no first byte, so its format is taken as 0.
    m_format = size > 0 ? bytes[0] : 0;
    *length = size;
    return kPDPackageOk;
}

int CPDSimpleGlyph::Write(CPDPackageBuffer& out, int sectionBase, CPDGlyph** glyph, int* length) {
    // A glyph shared by several characters or compounds is put out once, and later calls just
    // repeat its offset and size. CPDFontPackage::Write clears the flag at the start of each run;
    // otherwise the offsets of the previous run would be returned.
    if (!m_written) {
        m_offset = out.GetPosition() - sectionBase;
        if (!out.PutBlock(program)) {
            return kPDPackageNoMemory;
        }
        m_size = program.Size();
        m_written = true;
    }
    *glyph = this;
    *length = m_size;
    return kPDPackageOk;
}

int CPDCompoundGlyph::Read(CPDPackageReader& whole, int64_t sectionBase, int size, int* length) {
    if (!whole.Seek(sectionBase + m_offset)) {
        return kPDPackageTruncated;
    }
    const BYTE* bytes = whole.Bytes(size);
    if (!bytes) {
        return kPDPackageTruncated;
    }
    // A reader over this glyph's bytes alone keeps damaged component data from running into the
    // next glyph.
    CPDPackageReader in(bytes, size);
    m_format = static_cast<BYTE>(in.U8());
    if (m_format & kGlyphExtraItems) {
        if (!ReadOpaqueItems(in, extraItems)) {
            return kPDPackageTruncated;
        }
    }
    int count = m_format & kGlyphComponentMask;
    // The place where a component must end for the short references to work. It starts at the
    // compound glyph's own offset because components are laid down in front of it.
    int expected = m_offset;
    for (int i = 0; i < count; ++i) {
        CPDGlyphComponent component;
        int64_t start = in.Pos();
        if (m_variant == 0) {
            DWORD f = in.U8();
            // Skips the scale and position fields, whose lengths come from the format byte. For
            // 0x30 that is 2 + 2 for the scales and 1 + 1 for the positions, 6 bytes in all.
            in.Bytes(((f & kCompXScale) ? 2 : 0) + ((f & kCompYScale) ? 2 : 0) + PositionBytes(static_cast<int>(f)) +
                     PositionBytes(static_cast<int>(f >> 2)));
            // The raw bytes stop before size and offset. Those two change when glyphs move, so
            // Write encodes them anew and copies the rest.
            int64_t rawEnd = in.Pos();
            component.size = static_cast<int>(in.U(Width(f & kCompTwoByteSize, 1, 2)));
            component.offset = static_cast<int>(in.U(Width(f & kCompThreeByteOffset, 2, 3)));
            if (!in.Ok()) {
                return kPDPackageTruncated;
            }
            component.raw.Set(bytes + start, static_cast<int>(rawEnd - start));
        } else {
            // The byte packs three digits as 36 * s + 6 * y + x. 100 gives s = 2, y = 4 and x = 4.
            // Values from 252 on would give s = 7, for which no form exists, and are refused.
            DWORD code = in.U8();
            int s = static_cast<int>(code / 36);
            int y = static_cast<int>(code % 36 / 6);
            int x = static_cast<int>(code % 6);
            if (s > 6) {
                return kPDPackageBadValue;
            }
            in.Bytes(CompactAxisBytes(x, m_compactScales) + CompactAxisBytes(y, m_compactScales));
            int64_t rawEnd = in.Pos();
            int64_t compSize = 0;
            int64_t compOffset = 0;
            // Forms 0 to 2 give a size and place the component directly in front of the expected
            // offset: with 1000 expected, a size byte of 40 means offset 960. Form 3 subtracts a
            // stored distance, and the remaining forms carry the offset itself.
            switch (s) {
            case 0: compSize = in.U8(); compOffset = expected - compSize; break;
            case 1: compSize = static_cast<int64_t>(in.U8()) + 256; compOffset = expected - compSize; break;
            case 2: compSize = in.S16(); compOffset = expected - compSize; break;
            case 3: {
                DWORD v = in.U24();
                compSize = v >> 15;
                compOffset = expected - static_cast<int64_t>(v & 0x7FFF);
                break;
            }
            case 4: {
                DWORD v = in.U24();
                compSize = v >> 15;
                compOffset = v & 0x7FFF;
                break;
            }
            case 5: {
                DWORD v = in.U(4);
                compSize = v >> 23;
                compOffset = v & 0x7FFFFF;
                break;
            }
            default:
                compSize = in.S16();
                compOffset = in.U24();
                break;
            }
            if (!in.Ok()) {
                return kPDPackageTruncated;
            }
            // The arithmetic is signed and 64 bits wide so that a size larger than the expected
            // offset shows up here: 30 expected and size 40 give -10, which is refused.
            if (compSize < 0 || compOffset < 0) {
                return kPDPackageBadValue;
            }
            component.size = static_cast<int>(compSize);
            component.offset = static_cast<int>(compOffset);
            component.raw.Set(bytes + start, static_cast<int>(rawEnd - start));
        }
        // The expected offset moves down just for a component that ends on it. Write applies the
        // same rule, and the relative forms decode correctly only while both sides stay in step.
        if (component.offset + component.size == expected) {
            expected = component.offset;
        }
        components.push_back(std::move(component));
    }
    if (!in.Ok()) {
        return kPDPackageTruncated;
    }
    // Bytes behind the last component are not interpreted but kept, and Write puts them back at
    // the end of the glyph.
    trailing.Set(bytes + in.Pos(), static_cast<int>(in.Left()));
    m_size = size;
    *length = size;
    return kPDPackageOk;
}

int CPDCompoundGlyph::Write(CPDPackageBuffer& out, int sectionBase, CPDGlyph** glyph, int* length) {
    *glyph = this;
    if (m_written) {
        *length = m_size;
        return kPDPackageOk;
    }
    // Components go out before the compound glyph starts, since its references need their final
    // offsets and sizes. A component without a glyph object keeps the values it was read with.
    for (CPDGlyphComponent& component : components) {
        CPDGlyph* written = nullptr;
        int size = 0;
        if (component.glyph) {
            int error = component.glyph->Write(out, sectionBase, &written, &size);
            if (error != kPDPackageOk) {
                return error;
            }
            component.offset = written->Offset();
            component.size = size;
        }
    }
    int start = out.GetPosition();
    // Taken after the components were written, so the offset is that of the compound's own first
    // byte.
    m_offset = start - sectionBase;
    out.PutU8(static_cast<BYTE>(kGlyphCompound | (extraItems.Empty() ? 0 : kGlyphExtraItems) |
                                (components.size() & kGlyphComponentMask)));
    out.PutBlock(extraItems);
    int expected = m_offset;
    for (const CPDGlyphComponent& component : components) {
        const BYTE* raw = component.raw.Data();
        // The first raw byte holds the format or the packed digits that are rebuilt below, so a
        // component without raw bytes cannot be written.
        if (!raw) {
            return kPDPackageBadValue;
        }
        if (m_variant == 0) {
            // Only the two width bits are worked out again. Size 300 sets the 2-byte size bit and
            // offset 70000 the 3-byte offset bit; scale and position bits stay, as they describe
            // the raw bytes copied next.
            BYTE f = static_cast<BYTE>((raw[0] & ~(kCompTwoByteSize | kCompThreeByteOffset)) |
                                       (component.size > 0xFF ? kCompTwoByteSize : 0) |
                                       (component.offset > 0xFFFF ? kCompThreeByteOffset : 0));
            out.PutU8(f);
            out.PutBytes(raw + 1, component.raw.Size() - 1);
            out.PutUnsigned(component.size, Width(f & kCompTwoByteSize, 1, 2));
            out.PutUnsigned(component.offset, Width(f & kCompThreeByteOffset, 2, 3));
        } else {
            // With the compound glyph at 1000 and components of 40 bytes at 900 and 60 bytes at
            // 940, the first ends at 940 and takes form 3 with distance 100. The second ends at
            // 1000 and takes form 0, a single size byte.
            int form = ChooseCompactReference(component.size, component.offset, expected);
            // Just the form digit is replaced. The x and y digits, raw[0] % 36, still announce the
            // position bytes that follow.
            out.PutU8(static_cast<BYTE>(36 * form + raw[0] % 36));
            out.PutBytes(raw + 1, component.raw.Size() - 1);
            WriteCompactReference(out, form, component.size, component.offset, expected);
            if (component.offset + component.size == expected) {
                expected = component.offset;
            }
        }
    }
    if (!out.PutBlock(trailing)) {
        return kPDPackageNoMemory;
    }
    m_size = out.GetPosition() - start;
    m_written = true;
    *length = m_size;
    return kPDPackageOk;
}

// ---- package ----

namespace {

int ReadLogFont(CPDPackageReader& in, const CPDPackageHeader& header, int size, CPDLogFont& font) {
    int64_t start = in.Pos();
    for (LONG& value : font.matrix) {
        value = in.S24();
    }
    font.flags = static_cast<BYTE>(in.U8());
    // Stroke and bold share this place, and stroke wins when both bits are set. A miter limit
    // follows only if the line-join bits are 0. WriteLogFont must take the same branches.
    if (font.flags & kLogStroked) {
        font.strokeThickness = (font.flags & kLogTwoByteStroke) ? in.S16() : static_cast<int>(in.U8());
        if ((font.flags & kLogLineJoinMask) == 0) {
            font.miterLimit = static_cast<int>(in.U24());
        }
    } else if (font.flags & kLogBold) {
        font.boldThickness = (font.flags & kLogTwoByteBold) ? in.S16() : static_cast<int>(in.U8());
    }
    if ((font.flags & kLogExtraItems) && !ReadOpaqueItems(in, font.extraItems)) {
        return kPDPackageTruncated;
    }
    font.physSize = static_cast<int>(in.U16());
    font.physOffset = static_cast<int>(in.U24());
    // The byte is consumed in every case to keep the position right, but it counts as the high
    // part of the size only if the header announces physical fonts above 0xFFFF bytes.
    DWORD high = in.U8();
    if (header.physFontMaxSize > 0xFFFF) {
        font.physSize += static_cast<int>(high << 16);
    }
    if (!in.Ok()) {
        return kPDPackageTruncated;
    }
    // The record must fill exactly the size its directory entry gives.
    return in.Pos() - start == size ? kPDPackageOk : kPDPackageBadLogFontSize;
}

void WriteLogFont(CPDPackageBuffer& out, const CPDLogFont& font, int physSize) {
    for (LONG value : font.matrix) {
        // The mask stores negative values as 24-bit two's complement: -1 becomes 0xFFFFFF, which
        // reads back as -1.
        out.PutU24(static_cast<DWORD>(value) & 0xFFFFFF);
    }
    out.PutU8(font.flags);
    if (font.flags & kLogStroked) {
        out.PutUnsigned(static_cast<DWORD>(font.strokeThickness), Width(font.flags & kLogTwoByteStroke, 1, 2));
        if ((font.flags & kLogLineJoinMask) == 0) {
            out.PutU24(font.miterLimit);
        }
    } else if (font.flags & kLogBold) {
        out.PutUnsigned(static_cast<DWORD>(font.boldThickness), Width(font.flags & kLogTwoByteBold, 1, 2));
    }
    if (font.flags & kLogExtraItems) {
        out.PutBlock(font.extraItems);
    }
    // The size comes from the caller, who has just written the physical font; the one held by the
    // logical font belongs to the package as it was read.
    out.PutU16(physSize & 0xFFFF);
    out.PutU24(font.physOffset);
    out.PutU8((physSize >> 16) & 0xFF);
}

// One compact record, decoded against the record before it.
bool ReadCompactRecord(CPDPackageReader& in, const CPDCharRecord* previous, BYTE physFlags, CPDCharRecord& record) {
    // Each field is predicted from the record before: next code, same width, and a glyph right
    // behind the last one. After code 65 with offset 100 and size 30, flags 0 and a size byte of
    // 40 mean code 66, offset 130 and size 40. The first record is predicted from zeros.
    int nextCode = previous ? previous->code + 1 : 0;
    int previousWidth = previous ? previous->setWidth : 0;
    int nextOffset = previous ? previous->glyphOffset + previous->glyphSize : 0;
    BYTE flags = static_cast<BYTE>(in.U8());
    record.compactFlags = flags;
    switch (flags & kRecCodeMask) {
    case 0: record.code = nextCode; break;
    case 1: record.code = nextCode + static_cast<int>(in.U8()); break;
    case 2: record.code = nextCode + static_cast<int>(in.U16()); break;
    // This return leaves the reader in good order, which is how ReadPhysFont tells a bad value
    // from bytes that ran out.
    default: return false;
    }
    switch (flags & kRecWidthMask) {
    case 0x00: record.setWidth = previousWidth; break;
    case 0x04: record.setWidth = previousWidth + static_cast<int>(in.U8()); break;
    case 0x08: record.setWidth = previousWidth - static_cast<int>(in.U8()); break;
    default: record.setWidth = in.S16(); break;
    }
    switch (flags & kRecSizeMask) {
    case 0x00: record.glyphSize = static_cast<int>(in.U8()); break;
    // The flag adds 256 to a one-byte size, so 300 is stored as 44. The next case adds 512, and
    // the last takes a full 16-bit size.
    case 0x10: record.glyphSize = static_cast<int>(in.U8()) + 256; break;
    case 0x20: record.glyphSize = static_cast<int>(in.U8()) + 512; break;
    default: record.glyphSize = static_cast<int>(in.U16()); break;
    }
    switch (flags & kRecOffsetMask) {
    case 0x00: record.glyphOffset = nextOffset; break;
    case 0x40: record.glyphOffset = nextOffset + static_cast<int>(in.U8()); break;
    case 0x80: record.glyphOffset = static_cast<int>(in.U16()); break;
    default: record.glyphOffset = static_cast<int>(in.U24()); break;
    }
    record.asciiCode = (physFlags & kPDPhysCodeIsAscii) ? record.code : 0;
    // Steps can carry the code past 0xFFFF, for example after a record with code 65535. Such a
    // record is refused because the caller uses the code as an index into a bit set of 65536.
    return in.Ok() && record.code < kCodeSpace;
}

void WriteCompactRecord(CPDPackageBuffer& out, const CPDCharRecord* previous, const CPDCharRecord& record) {
    int nextCode = previous ? previous->code + 1 : 0;
    int previousWidth = previous ? previous->setWidth : 0;
    int nextOffset = previous ? previous->glyphOffset + previous->glyphSize : 0;
    // Records must arrive in rising code order, because a code step has no sign in this form. The
    // previous record has to be the last one written, not the last one in the font, or the reader
    // would predict from other values.
    int codeStep = record.code - nextCode;
    int widthStep = record.setWidth - previousWidth;
    int offsetStep = record.glyphOffset - nextOffset;
    BYTE flags = 0;
    flags |= codeStep == 0 ? 0 : (codeStep < 256 ? 1 : 2);
    // Steps from -255 to 255 fit one byte with the direction in the flags. Anything beyond stores
    // the whole width.
    flags |= widthStep == 0 ? 0 : (widthStep > 0 && widthStep < 256 ? 0x04 : (widthStep < 0 && widthStep >= -255 ? 0x08 : 0x0C));
    // Sizes up to 767 take one byte, the flags holding the multiple of 256: 600 is flagged 0x20
    // and stored as 88.
    flags |= record.glyphSize < 256 ? 0 : (record.glyphSize < 512 ? 0x10 : (record.glyphSize < 768 ? 0x20 : 0x30));
    // A glyph that lies before the predicted place, as a shared one can, gives a negative step and
    // is stored by its full offset.
    flags |= offsetStep == 0 ? 0 : (offsetStep > 0 && offsetStep < 256 ? 0x40 : (record.glyphOffset > 0xFFFF ? 0xC0 : 0x80));
    out.PutU8(flags);
    if ((flags & kRecCodeMask) != 0) {
        out.PutUnsigned(codeStep, (flags & kRecCodeMask) == 1 ? 1 : 2);
    }
    switch (flags & kRecWidthMask) {
    case 0x04: out.PutU8(widthStep); break;
    case 0x08: out.PutU8(-widthStep); break;
    case 0x0C: out.PutU16(static_cast<DWORD>(record.setWidth) & 0xFFFF); break;
    default: break;
    }
    if ((flags & kRecSizeMask) == 0x30) {
        out.PutU16(record.glyphSize);
    } else {
        out.PutU8(record.glyphSize & 0xFF);
    }
    switch (flags & kRecOffsetMask) {
    case 0x40: out.PutU8(offsetStep); break;
    case 0x80: out.PutU16(record.glyphOffset); break;
    case 0xC0: out.PutU24(record.glyphOffset); break;
    default: break;
    }
}

void WriteStandardRecord(CPDPackageBuffer& out, BYTE flags, const CPDCharRecord& record) {
    // The flags belong to the whole font, so the caller must have set each width bit that any of
    // the records needs.
    out.PutUnsigned(record.code, Width(flags & kPDPhysTwoByteCodes, 1, 2));
    if (flags & kPDPhysProportional) {
        out.PutU16(static_cast<DWORD>(record.setWidth) & 0xFFFF);
    }
    if (flags & kPDPhysAsciiCodes) {
        out.PutU8(record.asciiCode);
    }
    out.PutUnsigned(record.glyphSize, Width(flags & kPDPhysTwoByteSizes, 1, 2));
    out.PutUnsigned(record.glyphOffset, Width(flags & kPDPhysThreeByteOffsets, 2, 3));
}

int ReadPhysFont(CPDPackageReader& in, CPDPhysFont& font) {
    font.fontNumber = static_cast<int>(in.U16());
    font.outlineResolution = static_cast<int>(in.U16());
    font.metricsResolution = static_cast<int>(in.U16());
    font.xMin = in.S16();
    font.yMin = in.S16();
    font.xMax = in.S16();
    font.yMax = in.S16();
    font.flags = static_cast<BYTE>(in.U8());
    if (!(font.flags & kPDPhysProportional)) {
        font.standardSetWidth = in.S16();
    }
    if (font.flags & kPDPhysExtraItems) {
        DWORD count = in.U8();
        for (DWORD i = 0; i < count && in.Ok(); ++i) {
            CPDExtraItem item;
            item.size = static_cast<BYTE>(in.U8());
            item.type = static_cast<BYTE>(in.U8());
            const BYTE* data = in.Bytes(item.size);
            if (!data) {
                return kPDPackageTruncated;
            }
            item.data.Set(data, item.size);
            if (item.type == kItemBitmapInfo) {
                if (!ParseBitmapInfo(item, font.bitmapInfo)) {
                    return kPDPackageBadItemSize;
                }
                // The index marks which item must be rebuilt, since its tables change with the
                // characters written. Other items are copied as they are.
                font.bitmapItem = static_cast<int>(font.extraItems.size());
            } else if (!CheckItem(item)) {
                return kPDPackageBadItemSize;
            }
            font.extraItems.push_back(std::move(item));
        }
    }
    DWORD auxSize = in.U24();
    const BYTE* aux = in.Bytes(auxSize);
    font.auxData.Set(aux, static_cast<int>(auxSize));
    DWORD blues = in.U8();
    for (DWORD i = 0; i < blues && in.Ok(); ++i) {
        font.blueValues.push_back(in.S16());
    }
    font.blueFuzz = static_cast<int>(in.U8());
    font.blueScale = static_cast<int>(in.U8());
    font.verticalStem = static_cast<int>(in.U16());
    font.horizontalStem = static_cast<int>(in.U16());
    DWORD count = in.U16();
    // Checked before the character loop so that a count read past the end of the data is not used.
    if (!in.Ok()) {
        return kPDPackageTruncated;
    }
    std::bitset<kCodeSpace> present;
    std::vector<CPDCharRecord> records;
    // The previous record is the one before in the stream, duplicates included, since compact
    // records are coded against it even when it is dropped. It points to a copy because the record
    // itself is moved into the list.
    const CPDCharRecord* previous = nullptr;
    CPDCharRecord last;
    for (DWORD i = 0; i < count; ++i) {
        CPDCharRecord record;
        record.variant = font.variant;
        int64_t start = in.Pos();
        if (font.variant == 0) {
            record.code = static_cast<int>(in.U(Width(font.flags & kPDPhysTwoByteCodes, 1, 2)));
            record.setWidth = (font.flags & kPDPhysProportional) ? in.S16() : font.standardSetWidth;
            if (font.flags & kPDPhysAsciiCodes) {
                record.asciiCode = static_cast<int>(in.U8());
            } else if (font.flags & kPDPhysCodeIsAscii) {
                record.asciiCode = record.code;
            }
            record.glyphSize = static_cast<int>(in.U(Width(font.flags & kPDPhysTwoByteSizes, 1, 2)));
            record.glyphOffset = static_cast<int>(in.U(Width(font.flags & kPDPhysThreeByteOffsets, 2, 3)));
            // Keeps the font's flags as read. After a merge, Write combines them over the records
            // so that optional fields of the other font are written too.
            record.physFlags = font.flags;
            if (!in.Ok()) {
                return kPDPackageTruncated;
            }
        } else if (!ReadCompactRecord(in, previous, font.flags, record)) {
            return in.Ok() ? kPDPackageBadValue : kPDPackageTruncated;
        }
        record.encodedLength = static_cast<int>(in.Pos() - start);
        last = record;
        previous = &last;
        // The first record of a code wins; later ones are read but dropped.
        if (present.test(record.code)) {
            continue;
        }
        present.set(record.code);
        records.push_back(std::move(record));
    }
    // Merge finds its insertion points by binary search and WriteCompactRecord needs rising codes,
    // so the list must be in code order from here on.
    std::stable_sort(records.begin(), records.end(),
                     [](const CPDCharRecord& a, const CPDCharRecord& b) { return a.code < b.code; });
    font.chars = std::move(records);
    font.charsRead = static_cast<int>(count);
    // Every record now carries its own set width.
    font.flags |= kPDPhysProportional;
    return kPDPackageOk;
}

int ReadBitmapTables(CPDPackageReader& in, CPDPhysFont& font, int64_t* glyphBase) {
    // The tables start where the physical font record ended, and the glyph section starts behind
    // them. Without a bitmap item both places are the same.
    int64_t base = in.Pos();
    *glyphBase = base;
    if (font.bitmapItem < 0) {
        return kPDPackageOk;
    }
    CPDBitmapInfoItem& info = font.bitmapInfo;
    for (CPDBitmapStrike& strike : info.strikes) {
        int entry = BitmapEntryBytes(strike.tableFlags);
        // Computed in 64 bits. A table must lie within the announced total and have room for its
        // entries: 20 characters of 4 bytes need a table of at least 80.
        if (static_cast<int64_t>(strike.tableOffset) + strike.tableSize > info.totalSize ||
            static_cast<int64_t>(strike.charCount) * entry > strike.tableSize) {
            return kPDPackageBadItemSize;
        }
        // Each table is found by its offset, so the tables need not be stored in the order of the
        // strikes.
        if (!in.Seek(base + strike.tableOffset)) {
            return kPDPackageTruncated;
        }
        for (int i = 0; i < strike.charCount; ++i) {
            CPDBitmapChar ch;
            ch.code = static_cast<int>(in.U(Width(strike.tableFlags & kStrikeTwoByteCode, 1, 2)));
            ch.imageSize = static_cast<int>(in.U(Width(strike.tableFlags & kStrikeTwoByteSize, 1, 2)));
            ch.imageOffset = static_cast<int>(in.U(Width(strike.tableFlags & kStrikeThreeByteOffset, 2, 3)));
            strike.chars.push_back(ch);
        }
        if (!in.Ok()) {
            return kPDPackageTruncated;
        }
    }
    *glyphBase = base + info.totalSize;
    // Continues at the announced end of the tables, wherever the last strike happened to stop.
    return in.Seek(*glyphBase) ? kPDPackageOk : kPDPackageTruncated;
}

// The glyph at an offset of the section, made once however many records share it.
int GlyphAt(CPDPackageReader& in, int64_t base, int offset, int size, int variant, bool compactScales,
            bool allowCompound, std::map<int64_t, std::shared_ptr<CPDGlyph>>& byOffset,
            std::vector<std::shared_ptr<CPDGlyph>>& list, std::shared_ptr<CPDGlyph>* result) {
    // Covers records as well as component references, whose offsets come straight from the
    // package.
    if (offset < 0 || size < 0 || base + offset + size > in.Length()) {
        return kPDPackageTruncated;
    }
    bool compound = false;
    if (allowCompound && size > 0) {
        // Looks at the first byte to tell the kinds apart; Read seeks to the glyph again, so the
        // moved position does no harm. An empty glyph has no such byte and counts as simple.
        in.Seek(base + offset);
        compound = (in.U8() & kGlyphCompound) != 0;
    }
    // Components are looked up among simple glyphs only, so no compound glyph can end up
    // among its own components.
    int64_t key = (((static_cast<int64_t>(offset) << 24) | size) << 1) | (compound ? 1 : 0);
    auto found = byOffset.find(key);
    if (found != byOffset.end()) {
        *result = found->second;
        return kPDPackageOk;
    }
    std::shared_ptr<CPDGlyph> glyph;
    if (compound) {
        auto made = std::make_shared<CPDCompoundGlyph>();
        made->m_compactScales = compactScales;
        glyph = made;
    } else {
        glyph = std::make_shared<CPDSimpleGlyph>();
    }
    glyph->m_variant = variant;
    // Must be set before Read, which seeks by it and, for compound glyphs, takes it as the first
    // expected offset.
    glyph->m_offset = offset;
    int length = 0;
    int error = glyph->Read(in, base, size, &length);
    if (error != kPDPackageOk) {
        return error;
    }
    byOffset[key] = glyph;
    if (compound) {
        // Components are simple glyphs of their own.
        for (CPDGlyphComponent& component : static_cast<CPDCompoundGlyph&>(*glyph).components) {
            // Compound glyphs are not allowed here, so this call goes no deeper than one level.
            error = GlyphAt(in, base, component.offset, component.size, variant, compactScales, false, byOffset, list,
                            &component.glyph);
            if (error != kPDPackageOk) {
                return error;
            }
        }
    } else {
        // The list receives simple glyphs, including those met as components. Compound glyphs are
        // reached through the character records that own them.
        list.push_back(glyph);
    }
    *result = glyph;
    return kPDPackageOk;
}

int WritePhysFontRecord(CPDPackageBuffer& out, const CPDPhysFont& font, const std::vector<const CPDCharRecord*>& chars,
                        BYTE flags, const std::vector<BYTE>& bitmapItem) {
    out.PutU16(font.fontNumber);
    out.PutU16(font.outlineResolution);
    out.PutU16(font.metricsResolution);
    out.PutU16(static_cast<DWORD>(font.xMin) & 0xFFFF);
    out.PutU16(static_cast<DWORD>(font.yMin) & 0xFFFF);
    out.PutU16(static_cast<DWORD>(font.xMax) & 0xFFFF);
    out.PutU16(static_cast<DWORD>(font.yMax) & 0xFFFF);
    out.PutU8(flags);
    if (!(flags & kPDPhysProportional)) {
        out.PutU16(static_cast<DWORD>(font.standardSetWidth) & 0xFFFF);
    }
    if (flags & kPDPhysExtraItems) {
        out.PutU8(static_cast<DWORD>(font.extraItems.size()));
        for (size_t i = 0; i < font.extraItems.size(); ++i) {
            const CPDExtraItem& item = font.extraItems[i];
            // The bitmap item is written from the rebuilt bytes, with their own length as the size
            // byte, because the stored data still describes the package as read.
            if (static_cast<int>(i) == font.bitmapItem) {
                out.PutU8(static_cast<DWORD>(bitmapItem.size()));
                out.PutU8(item.type);
                out.PutBytes(bitmapItem.data(), static_cast<int>(bitmapItem.size()));
                continue;
            }
            int start = out.GetPosition();
            out.PutU8(item.size);
            out.PutU8(item.type);
            out.PutBlock(item.data);
            // Size byte, type byte and data must add up, so an item of size 12 puts out 14 bytes.
            // Otherwise a reader would look for the next item in the wrong place.
            if (out.GetPosition() - start != item.size + 2) {
                return kPDPackageBadItemSize;
            }
        }
    }
    out.PutU24(font.auxData.Size());
    out.PutBlock(font.auxData);
    out.PutU8(static_cast<DWORD>(font.blueValues.size()));
    for (LONG value : font.blueValues) {
        out.PutU16(static_cast<DWORD>(value) & 0xFFFF);
    }
    out.PutU8(font.blueFuzz);
    out.PutU8(font.blueScale);
    out.PutU16(font.verticalStem);
    out.PutU16(font.horizontalStem);
    out.PutU16(static_cast<DWORD>(chars.size()));
    const CPDCharRecord* previous = nullptr;
    for (const CPDCharRecord* record : chars) {
        if (font.variant == 0) {
            WriteStandardRecord(out, flags, *record);
        } else {
            WriteCompactRecord(out, previous, *record);
        }
        previous = record;
    }
    return kPDPackageOk;
}

}  // namespace

int CPDFontPackage::Read(const BYTE* bytes, int length, int* readLength) {
    if (readLength) {
        *readLength = 0;
    }
    CPDPackageReader in(bytes, length);
    if (!header.Read(in)) {
        return kPDPackageTruncated;
    }
    if (header.logFontSectionSize == 0) {
        return kPDPackageEmptyLogFonts;
    }
    BYTE digit = header.signature[3];
    // The fourth signature byte selects the variant. Variant 0 uses standard records and
    // references, 1 and 2 the compact ones.
    if (std::memcmp(header.signature, "PFR", 3) != 0 || digit < '0' || digit > '2') {
        return kPDPackageBadValue;
    }
    variant = digit - '0';
    physFont.variant = variant;
    // The directory is found by the header's stated size, so bytes of a longer header that Read
    // did not take are skipped.
    if (!in.Seek(header.headerSize)) {
        return kPDPackageTruncated;
    }
    DWORD count = in.U16();
    for (DWORD i = 0; i < count && in.Ok(); ++i) {
        PDLogFontDirEntry entry;
        entry.index = static_cast<int>(i);
        entry.size = static_cast<int>(in.U16());
        entry.offset = static_cast<int>(in.U24());
        logFontDir.entries.push_back(entry);
    }
    if (!in.Ok()) {
        return kPDPackageTruncated;
    }
    if (logFontDir.entries.empty()) {
        return kPDPackageEmptyLogFonts;
    }
    // The first logical font is read right behind the directory, where the reader now stands. In a
    // package of one font its physical font follows at once.
    int error = ReadLogFont(in, header, logFontDir.entries[0].size, logFont);
    if (error != kPDPackageOk) {
        return error;
    }
    // A package of several fonts (as a recording of several fonts writes it) gives the model
    // its first logical font and that font's physical font, found by their offsets since
    // other records lie between; the model then stands for a package of that font alone.
    const bool several = logFontDir.entries.size() > 1 || header.physFontCount > 1;
    if (several && !in.Seek(logFont.physOffset)) {
        return kPDPackageTruncated;
    }
    error = ReadPhysFont(in, physFont);
    if (error != kPDPackageOk) {
        return error;
    }
    int64_t base = 0;
    error = ReadBitmapTables(in, physFont, &base);
    if (error != kPDPackageOk) {
        return error;
    }
    if (several) {
        // With other records in between, the glyph section no longer follows this font's tables,
        // so its place is taken from the header.
        base = header.glyphSectionOffset;
        PDLogFontDirEntry first = logFontDir.entries[0];
        // The positions are recomputed for a package of one font. With a 58-byte header the
        // logical font starts at 58 + 7 = 65, and if it takes 30 bytes the physical font starts at
        // 95.
        first.offset = header.headerSize + kOneFontDirSize;
        logFontDir.entries.assign(1, first);
        header.logDirSize = kOneFontDirSize;
        header.logFontSectionOffset = first.offset;
        header.logFontSectionSize = header.logFontMaxSize = first.size;
        header.physFontSectionOffset = logFont.physOffset = first.offset + first.size;
        header.physFontCount = 1;
    }
    // The farthest end of any image, glyph or component read, relative to the section. The trailer
    // is looked for there.
    int64_t sectionEnd = 0;
    for (CPDBitmapStrike& strike : physFont.bitmapInfo.strikes) {
        for (CPDBitmapChar& ch : strike.chars) {
            if (!in.Seek(base + ch.imageOffset)) {
                return kPDPackageTruncated;
            }
            const BYTE* image = in.Bytes(ch.imageSize);
            if (!image) {
                return kPDPackageTruncated;
            }
            ch.image.Set(image, ch.imageSize);
            sectionEnd = std::max<int64_t>(sectionEnd, static_cast<int64_t>(ch.imageOffset) + ch.imageSize);
        }
    }
    // Low-resolution fonts of variant 2 use shorter scale fields. The choice is made once per font
    // and handed to each compound glyph, where CompactAxisBytes depends on it.
    bool compactScales = variant == 2 && physFont.outlineResolution < kCompactScaleResolution;
    // Shared by all records, so characters that point at the same bytes end up with one glyph
    // object, and Write stores it once.
    std::map<int64_t, std::shared_ptr<CPDGlyph>> byOffset;
    for (CPDCharRecord& record : physFont.chars) {
        error = GlyphAt(in, base, record.glyphOffset, record.glyphSize, variant, compactScales, true, byOffset, glyphs,
                        &record.glyph);
        if (error != kPDPackageOk) {
            return error;
        }
        sectionEnd = std::max<int64_t>(sectionEnd, static_cast<int64_t>(record.glyphOffset) + record.glyphSize);
        if (record.glyph->IsCompound()) {
            // Component glyphs may lie behind all glyphs that records name directly, so they count
            // towards the section end too.
            for (const CPDGlyphComponent& component : static_cast<CPDCompoundGlyph&>(*record.glyph).components) {
                sectionEnd =
                    std::max<int64_t>(sectionEnd, static_cast<int64_t>(component.offset) + component.size);
            }
        }
    }
    if (several) {
        // The trailer follows the whole section, not the first font's part of it.
        sectionEnd = std::max<int64_t>(sectionEnd, header.glyphSectionSize);
    }
    if (!in.Seek(base + sectionEnd)) {
        return kPDPackageTruncated;
    }
    const BYTE* tail = in.Bytes(kTrailerSize);
    if (!tail) {
        return kPDPackageTruncated;
    }
    std::memcpy(trailer, tail, kTrailerSize);
    if (readLength) {
        *readLength = static_cast<int>(in.Pos());
    }
    return kPDPackageOk;
}

int CPDFontPackage::Merge(const BYTE* bytes, int length) {
    CPDFontPackage other;
    // The other package is read completely before anything here changes, so a package that fails
    // to read leaves this one untouched.
    int error = other.Read(bytes, length, nullptr);
    if (error != kPDPackageOk) {
        return error;
    }
    if (other.variant != variant) {
        // Compact records of another variant cannot be written in this package's form.
        return kPDPackageBadValue;
    }
    std::bitset<kCodeSpace> present;
    for (const CPDCharRecord& record : physFont.chars) {
        present.set(record.code);
    }
    int largestMerged = 0;
    for (CPDCharRecord& record : other.physFont.chars) {
        // This package's record wins. Merging codes 66, 67 into 65, 66 gives 65, 66, 67, with 66
        // still drawn by its old glyph.
        if (present.test(record.code)) {
            continue;
        }
        largestMerged = std::max(largestMerged, record.glyphSize);
        // Inserting in place keeps the list in code order, which the compact writer depends on.
        auto at = std::upper_bound(physFont.chars.begin(), physFont.chars.end(), record.code,
                                   [](int code, const CPDCharRecord& r) { return code < r.code; });
        physFont.chars.insert(at, std::move(record));
    }
    // Takes over all simple glyphs, even those of skipped records. Write puts out just the glyphs
    // reached from a record; the rest merely raise its size estimate.
    glyphs.insert(glyphs.end(), other.glyphs.begin(), other.glyphs.end());
    // The bounds grow to enclose both fonts, and the header maxima below are raised in the same
    // way.
    physFont.xMin = std::min(physFont.xMin, other.physFont.xMin);
    physFont.yMin = std::min(physFont.yMin, other.physFont.yMin);
    physFont.xMax = std::max(physFont.xMax, other.physFont.xMax);
    physFont.yMax = std::max(physFont.yMax, other.physFont.yMax);
    header.glyphMaxSize = std::max(header.glyphMaxSize, largestMerged);
    header.maxXCoordinates = std::max(header.maxXCoordinates, other.header.maxXCoordinates);
    header.maxYCoordinates = std::max(header.maxYCoordinates, other.header.maxYCoordinates);
    header.maxCharacters = static_cast<int>(physFont.chars.size());
    return kPDPackageOk;
}

int CPDFontPackage::Write(CPDPackageBuffer& out, const WORD* filter, int filterCount, int* written) {
    if (written) {
        *written = 0;
    }
    // Sizes and offsets of this run go into a copy, so the package's own header keeps its values.
    // The records, glyphs and bitmap strikes, by contrast, are updated in place.
    CPDPackageHeader copy = header;
    int64_t glyphTotal = 0;
    for (const auto& glyph : glyphs) {
        glyphTotal += glyph->Size();
        glyph->m_written = false;
    }
    // Compound glyphs are not in the glyph list, so their flags are cleared through the records.
    for (CPDCharRecord& record : physFont.chars) {
        if (record.glyph) {
            record.glyph->m_written = false;
        }
    }
    // The limit is 0x1000000 bytes, which also keeps the initial buffer size below within an int.
    if (glyphTotal > kWorkingGrowth * 64) {
        return kPDPackageBadValue;
    }
    int initial = static_cast<int>(glyphTotal) + kWorkingSlack;
    CPDPackageBuffer section(initial, kWorkingGrowth);
    CPDPackageBuffer phys(initial, kWorkingGrowth);
    if (!section.GetData() || !phys.GetData()) {
        return kPDPackageNoMemory;
    }

    std::bitset<kCodeSpace> wanted;
    // A null filter keeps every character. A filter with count 0 is something else: it keeps none.
    if (filter) {
        for (int i = 0; i < filterCount; ++i) {
            wanted.set(filter[i]);
        }
    } else {
        wanted.set();
    }
    std::vector<const CPDCharRecord*> chars;
    int largestOffset = 0;
    bool wideCodes = false;
    bool wideSizes = false;
    BYTE recordFlags = 0;
    for (CPDCharRecord& record : physFont.chars) {
        if (!wanted.test(record.code)) {
            continue;
        }
        if (record.glyph) {
            CPDGlyph* glyph = nullptr;
            int size = 0;
            // The section buffer holds nothing but the section, so with base 0 the offsets are
            // already relative to it. All glyphs must be written before the flags are chosen,
            // since the widths depend on the final sizes and offsets.
            int error = record.glyph->Write(section, 0, &glyph, &size);
            if (error != kPDPackageOk) {
                return error;
            }
            record.glyphOffset = glyph->Offset();
            record.glyphSize = size;
        }
        largestOffset = std::max(largestOffset, record.glyphOffset);
        wideCodes = wideCodes || record.code > 0xFF;
        wideSizes = wideSizes || record.glyphSize > 0xFF;
        recordFlags |= record.physFlags;
        chars.push_back(&record);
    }
    // The record count is stored in 16 bits.
    if (chars.size() > 0xFFFF) {
        return kPDPackageBadValue;
    }

    // Bitmap images follow the glyph programs, so the tables can point at them.
    std::vector<BYTE> bitmapItem;
    int tableTotal = 0;
    int largestTable = 0;
    if (physFont.bitmapItem >= 0) {
        CPDBitmapInfoItem& info = physFont.bitmapInfo;
        BYTE itemFlags = 0;
        for (CPDBitmapStrike& strike : info.strikes) {
            strike.tableFlags = 0;
            int kept = 0;
            for (CPDBitmapChar& ch : strike.chars) {
                // The same filter decides here and again when the tables are written. If the two
                // differed, the tables would not match the counts and sizes announced for them.
                if (!wanted.test(ch.code & 0xFFFF)) {
                    continue;
                }
                ch.imageOffset = section.GetPosition();
                section.PutBlock(ch.image);
                ch.imageSize = ch.image.Size();
                // The widths are built up over the kept characters, so one image larger than 255
                // bytes makes the size field 2 bytes wide in the whole table.
                strike.tableFlags |= (ch.code > 0xFF ? kStrikeTwoByteCode : 0) |
                                     (ch.imageSize > 0xFF ? kStrikeTwoByteSize : 0) |
                                     (ch.imageOffset > 0xFFFF ? kStrikeThreeByteOffset : 0);
                ++kept;
            }
            strike.charCount = kept;
            strike.tableSize = kept * BitmapEntryBytes(strike.tableFlags);
            // Tables lie one behind another: tables of 30 and 50 bytes get offsets 0 and 30, and
            // the total is 80.
            strike.tableOffset = tableTotal;
            tableTotal += strike.tableSize;
            largestTable = std::max(largestTable, strike.tableSize);
            // One set of item flags serves all strikes, so the largest value in any of them
            // decides the width for all.
            itemFlags |= (strike.xPpem > 0xFF ? kBmpTwoByteXPpem : 0) | (strike.yPpem > 0xFF ? kBmpTwoByteYPpem : 0) |
                         (strike.tableSize > 0xFFFF ? kBmpThreeByteTableSize : 0) |
                         (strike.charCount > 0xFF ? kBmpTwoByteCount : 0);
        }
        // No table offset exceeds the total, so testing the total is enough.
        itemFlags |= tableTotal > 0xFFFF ? kBmpThreeByteTableOffset : 0;
        info.totalSize = tableTotal;
        info.flags = itemFlags;
        CPDPackageBuffer item(64, 64);
        item.PutU24(tableTotal);
        item.PutU8(itemFlags);
        item.PutU8(static_cast<DWORD>(info.strikes.size()));
        for (const CPDBitmapStrike& strike : info.strikes) {
            item.PutUnsigned(strike.xPpem, Width(itemFlags & kBmpTwoByteXPpem, 1, 2));
            item.PutUnsigned(strike.yPpem, Width(itemFlags & kBmpTwoByteYPpem, 1, 2));
            item.PutU8(strike.tableFlags);
            item.PutUnsigned(strike.tableSize, Width(itemFlags & kBmpThreeByteTableSize, 2, 3));
            item.PutUnsigned(strike.tableOffset, Width(itemFlags & kBmpThreeByteTableOffset, 2, 3));
            item.PutUnsigned(strike.charCount, Width(itemFlags & kBmpTwoByteCount, 1, 2));
        }
        // The item's size is stored in one byte. At the narrowest widths the item takes 5 bytes
        // plus 8 per strike, so 31 strikes give 253 and fit, while 32 give 261.
        if (item.GetPosition() > 0xFF) {
            return kPDPackageBadItemSize;
        }
        bitmapItem.assign(item.GetData(), item.GetData() + item.GetPosition());
    }

    // Width bits are added where a written record needs them. The 3-byte offset bit is first
    // removed from the font's own flags, as the glyphs have moved, but a record's flags can bring
    // it back.
    BYTE flags = static_cast<BYTE>((physFont.flags & ~kPDPhysThreeByteOffsets) |
                                   (largestOffset > 0xFFFF ? kPDPhysThreeByteOffsets : 0) | recordFlags |
                                   (wideCodes ? kPDPhysTwoByteCodes : 0) | (wideSizes ? kPDPhysTwoByteSizes : 0));
    int error = WritePhysFontRecord(phys, physFont, chars, flags, bitmapItem);
    if (error != kPDPackageOk) {
        return error;
    }
    // Taken before the tables are appended, because the logical font and the header state the size
    // of the record alone.
    int recordSize = phys.GetPosition();
    physFont.charsWritten = static_cast<int>(chars.size());
    copy.physFontMaxSize = recordSize;
    copy.maxCharacters = static_cast<int>(chars.size());
    if (physFont.bitmapItem >= 0) {
        for (const CPDBitmapStrike& strike : physFont.bitmapInfo.strikes) {
            for (const CPDBitmapChar& ch : strike.chars) {
                if (!wanted.test(ch.code & 0xFFFF)) {
                    continue;
                }
                // The tables are written last although they stand in front of the glyphs, as their
                // entries need the image offsets settled above. The widths come from the strike's
                // flags, as in ReadBitmapTables.
                phys.PutUnsigned(ch.code, Width(strike.tableFlags & kStrikeTwoByteCode, 1, 2));
                phys.PutUnsigned(ch.imageSize, Width(strike.tableFlags & kStrikeTwoByteSize, 1, 2));
                phys.PutUnsigned(ch.imageOffset, Width(strike.tableFlags & kStrikeThreeByteOffset, 2, 3));
            }
        }
        copy.bitmapTableMaxSize = largestTable;
        copy.bitmapTableSetMaxSize = tableTotal;
    }
    copy.physFontSectionSize = recordSize + tableTotal;
    copy.physFontPlusTablesMaxSize = recordSize + tableTotal;
    int logSize = logFontDir.entries.empty() ? 0 : logFontDir.entries[0].size;
    // The glyph section follows the logical font, the physical record and the tables: with the
    // logical font at 65, 30 bytes long, and 500 bytes of record and tables it starts at 595.
    copy.glyphSectionOffset = copy.logFontSectionOffset + logSize + copy.physFontSectionSize;
    copy.glyphSectionSize = section.GetPosition();
    // The glyphs go directly behind the tables, which is where ReadBitmapTables takes the section
    // to start.
    if (!phys.PutBytes(section.GetData(), section.GetPosition())) {
        return kPDPackageNoMemory;
    }

    // The output may already hold data, so lengths are measured from here. A failure from this
    // point on leaves the bytes already put out in the buffer.
    int start = out.GetPosition();
    copy.Write(out);
    if (out.GetPosition() - start != copy.headerSize) {
        return kPDPackageBadHeaderSize;
    }
    out.PutU16(static_cast<DWORD>(logFontDir.entries.size()));
    for (const PDLogFontDirEntry& entry : logFontDir.entries) {
        out.PutU16(entry.size);
        out.PutU24(entry.offset);
    }
    int logStart = out.GetPosition();
    WriteLogFont(out, logFont, recordSize);
    // The directory above announced the old size of the logical font, so the rewritten one must
    // have exactly that size.
    if (out.GetPosition() - logStart != logSize) {
        return kPDPackageBadLogFontSize;
    }
    out.PutBytes(phys.GetData(), phys.GetPosition());
    int trailerAt = out.GetPosition();
    if (!out.PutBytes(trailer, kTrailerSize)) {
        return kPDPackageNoMemory;
    }
    int total = out.GetPosition() - start;
    // The total includes the trailer itself and can be filled in only now. It replaces the first
    // three bytes of the trailer, and the other five stay as they were read.
    out.PokeU24(trailerAt, total);
    if (written) {
        *written = total;
    }
    return kPDPackageOk;
}
