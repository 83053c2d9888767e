// The recorder's package assembly: header, logical font directory and records, every physical
// font's record with its strikes' tables, the glyph program section and the trailer, written
// in one pass.
#include "font_recorder.h"

#include "recorder_swap.h"

#include <algorithm>

namespace {

// The fixed part of the header as Assemble writes it, up to and including the two bytes of
// m_mostChars. The directory starts right behind it, so a field added to or dropped from the
// header must change this number too, or the offsets after it go wrong.
constexpr int64_t kAsHeaderSize = 58;
// The most bytes End hands to the write callback, or asks of the swap file, at one time.
constexpr int kAsPiece = 32767;
// Offsets and the trailer's total are three bytes wide, so a package must not grow beyond this.
constexpr int64_t kAsLargest = 0xFFFFFF;

// Writes the high byte first and keeps just the low width bytes: higher bits are dropped without
// an error, and a negative value comes out in two's complement, so -2 in two bytes is FF FE.
// Callers must see to it that the value fits.
void AsPut(std::vector<BYTE>& out, int64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out.push_back(static_cast<BYTE>(static_cast<uint64_t>(v) >> (8 * i)));
    }
}

// A 16.16 value in units of 1/256.
int64_t AsMatrixEntry(LONG v) { return (static_cast<int64_t>(v) + 128) >> 8; }

// Picks between a one-byte and a two-byte thickness. LogicalRecordSize and LogicalRecord both ask
// it, which keeps the announced size and the written bytes in step.
bool AsOneByte(int v) { return v >= 0 && v <= 255; }

}  // namespace

// Must give exactly the length LogicalRecord produces, since Assemble fixes the offsets from it
// before a record exists. The 19 bytes are 12 for the matrix, 1 for the style and 6 for the
// physical font's size and offset.
int CPDRecorderEngine::LogicalRecordSize(const PDLogicalFontDescription& d) {
    if (d.kind == 0) {
        return 19;
    }
    // A thickness adds one or two bytes to the plain 19.
    int size = AsOneByte(d.thickness) ? 20 : 21;
    if (d.kind == 1 && d.lineJoin == 0) {
        size += 3;
    }
    return size;
}

// physSize is the length of the physical record without its strikes' tables, and physOffset is
// counted from the start of the package. Both are known only after Assemble has laid out the
// physical fonts.
std::vector<BYTE> CPDRecorderEngine::LogicalRecord(const LogicalFont& font, int64_t physSize, int64_t physOffset) const {
    std::vector<BYTE> out;
    for (LONG v : font.d.matrix) AsPut(out, AsMatrixEntry(v), 3);
    const PDLogicalFontDescription& d = font.d;
    const bool oneByte = AsOneByte(d.thickness);
    if (d.kind == 1) {
        // The join sits in the low bits, 4 marks the stroke and 8 a two-byte thickness. With
        // lineJoin 0 and thickness 300 the style byte is 12, followed by 01 2C and the miter
        // limit.
        out.push_back(static_cast<BYTE>(d.lineJoin + 4 + (oneByte ? 0 : 8)));
        AsPut(out, d.thickness, oneByte ? 1 : 2);
        if (d.lineJoin == 0) {
            // A limit of zero or less becomes 2.0 in 16.16. Others are held between 1.0 and the
            // largest value three bytes can take.
            const LONG limit = d.miterLimit <= 0 ? 0x20000 : std::clamp<LONG>(d.miterLimit, 0x10000, 0xFFFFFF);
            AsPut(out, limit, 3);
        }
    } else if (d.kind == 2) {
        out.push_back(oneByte ? 0x10 : 0x30);
        AsPut(out, d.thickness, oneByte ? 1 : 2);
    } else {
        out.push_back(0);
    }
    // The size is split: its low 16 bits go here and the bits above them into the record's last
    // byte. A size of 70000 (0x11170) gives 11 70 here and 01 at the end.
    AsPut(out, physSize & 0xFFFF, 2);
    AsPut(out, physOffset, 3);
    out.push_back(static_cast<BYTE>(physSize >> 16));
    return out;
}

// Works on the font that is current, so End calls MakeCurrent first, and has snaps and auxiliary
// data in place before the call.
CPDRecorderEngine::PhysicalOut CPDRecorderEngine::AssemblePhysical() const {
    PhysicalOut result;
    bool wideCodes = false, wideSizes = false, wideOffsets = false, asciiPresent = false, asciiDiffers = false;
    // Plain character records share one layout, so a single large code, size or offset widens that
    // field for the whole font. The widths have to be settled before the flags and the first
    // record are written.
    for (const auto& [code, ch] : m_chars) {
        wideCodes |= code > 0xFF;
        wideSizes |= ch.size > 0xFF;
        wideOffsets |= ch.offset > 0xFFFF;
        asciiPresent |= ch.ascii != 0;
        asciiDiffers |= code < 256 && ch.ascii != code;
    }
    // The ascii byte is written when some character has one and some code below 256 differs from
    // its own. When no such code differs, 0x40 is set instead and the byte is left out.
    BYTE flags = static_cast<BYTE>((m_direction == 2 ? 0x01 : 0) | (wideCodes ? 0x02 : 0) |
                                   (m_proportional ? 0x04 : 0) | (asciiPresent && asciiDiffers ? 0x08 : 0) |
                                   (wideSizes ? 0x10 : 0) | (wideOffsets ? 0x20 : 0) | (asciiDiffers ? 0 : 0x40) | 0x80);

    std::vector<BYTE>& phys = result.record;
    AsPut(phys, m_current, 2);
    AsPut(phys, m_outlineRes, 2);
    AsPut(phys, m_metricsRes, 2);
    // A box that is not valid is written as four zeros' worth of fields rather than left out, so
    // what follows keeps its place.
    for (LONG v : m_box) {
        AsPut(phys, static_cast<uint16_t>(m_boxValid ? v : 0), 2);
    }
    phys.push_back(flags);
    // Stands in for the widths that the character records of a font with one common width leave
    // out.
    if (!m_proportional) {
        AsPut(phys, static_cast<uint16_t>(m_standardWidth), 2);
    }
    const std::vector<int16_t>& vSnaps = m_hints.verticalSnaps;
    const std::vector<int16_t>& hSnaps = m_hints.horizontalSnaps;
    const bool snaps = !vSnaps.empty() || !hSnaps.empty();
    // The strikes' character tables follow the record; their information leads its items.
    std::vector<BYTE> bitmapItems;
    int bitmapItemCount = 0;
    AssembleBitmapTables(&result.tables, &bitmapItems, &bitmapItemCount, &result.largestTable);
    // One for the name, one more when there are snaps, plus the bitmap items. The count precedes
    // the items, which is why the bitmap tables are assembled before it.
    phys.push_back(static_cast<BYTE>(bitmapItemCount + (snaps ? 2 : 1)));
    phys.insert(phys.end(), bitmapItems.begin(), bitmapItems.end());
    // An item's size byte counts what follows its type byte, here the name and its closing zero.
    phys.push_back(static_cast<BYTE>(m_name.size() + 1));
    phys.push_back(2);
    phys.insert(phys.end(), m_name.begin(), m_name.end());
    phys.push_back(0);
    if (snaps) {
        // Three vertical and two horizontal snaps give size 11, type 3, the packed counts 0x32 and
        // ten bytes of values. Each count has to fit in four bits.
        phys.push_back(static_cast<BYTE>(1 + 2 * (vSnaps.size() + hSnaps.size())));
        phys.push_back(3);
        phys.push_back(static_cast<BYTE>(vSnaps.size() * 16 + hSnaps.size()));
        for (int16_t v : vSnaps) AsPut(phys, static_cast<uint16_t>(v), 2);
        for (int16_t v : hSnaps) AsPut(phys, static_cast<uint16_t>(v), 2);
    }
    AsPut(phys, static_cast<int64_t>(m_aux.size()), 3);
    phys.insert(phys.end(), m_aux.begin(), m_aux.end());
    phys.push_back(static_cast<BYTE>(m_hints.blueValues.size()));
    for (int16_t v : m_hints.blueValues) AsPut(phys, static_cast<uint16_t>(v), 2);
    phys.push_back(static_cast<BYTE>(m_hints.blueFuzz)), phys.push_back(static_cast<BYTE>(m_hints.blueScale));
    AsPut(phys, static_cast<uint16_t>(m_hints.verticalStem), 2), AsPut(phys, static_cast<uint16_t>(m_hints.horizontalStem), 2);
    AsPut(phys, static_cast<int64_t>(m_chars.size()), 2);
    // Compact records code each field against the record before it.
    int nextCode = 0, previousWidth = 0, nextOffset = 0;
    for (const auto& [code, ch] : m_chars) {
        if (m_mode != 0) {
            const int width = m_proportional ? ch.setWidth : m_standardWidth;
            // The steps are taken from the code after the last one, the last width and the end of
            // the last glyph program. Codes must come in ascending order, because a negative step
            // would be coded as a single byte.
            const int codeStep = code - nextCode, widthStep = width - previousWidth, offsetStep = ch.offset - nextOffset;
            // If code 65 had width 600, offset 100 and size 80, then code 66 with width 580, size
            // 300 and offset 180 becomes three bytes: flags 0x18, width step 20 and size byte 44.
            // Its code and offset steps are zero and take no room.
            BYTE f = static_cast<BYTE>(codeStep == 0 ? 0 : codeStep < 256 ? 1 : 2);
            f |= widthStep == 0                       ? 0
                 : widthStep > 0 && widthStep < 256   ? 0x04
                 : widthStep < 0 && widthStep >= -255 ? 0x08
                                                      : 0x0C;
            // Sizes below 768 keep their upper part in these two bits and their low byte in the
            // record: 600 is 0x20 and 88. From 768 on, the size is written whole in two bytes.
            f |= ch.size < 256 ? 0 : ch.size < 512 ? 0x10 : ch.size < 768 ? 0x20 : 0x30;
            // Only a forward gap below 256 is coded as a step. Programs that lie further on, or
            // before the expected place, get their full offset in two or three bytes.
            f |= offsetStep == 0                      ? 0
                 : offsetStep > 0 && offsetStep < 256 ? 0x40
                 : ch.offset > 0xFFFF                 ? 0xC0
                                                      : 0x80;
            phys.push_back(f);
            if (f & 3) AsPut(phys, codeStep, (f & 3) == 1 ? 1 : 2);
            switch (f & 0x0C) {
            case 0x04: phys.push_back(static_cast<BYTE>(widthStep)); break;
            case 0x08: phys.push_back(static_cast<BYTE>(-widthStep)); break;
            // A step too large for one byte in either direction is replaced by the width itself,
            // not by a wider step.
            case 0x0C: AsPut(phys, static_cast<uint16_t>(width), 2); break;
            default: break;
            }
            if ((f & 0x30) == 0x30) {
                AsPut(phys, ch.size, 2);
            } else {
                phys.push_back(static_cast<BYTE>(ch.size));
            }
            switch (f & 0xC0) {
            case 0x40: phys.push_back(static_cast<BYTE>(offsetStep)); break;
            case 0x80: AsPut(phys, ch.offset, 2); break;
            case 0xC0: AsPut(phys, ch.offset, 3); break;
            default: break;
            }
            // The next record is measured from these, so they must be updated even when a field
            // took no bytes in this one.
            nextCode = code + 1, previousWidth = width, nextOffset = ch.offset + ch.size;
            continue;
        }
        AsPut(phys, code, wideCodes ? 2 : 1);
        if (m_proportional) {
            AsPut(phys, static_cast<uint16_t>(ch.setWidth), 2);
        }
        if (flags & 0x08) {
            phys.push_back(ch.ascii);
        }
        AsPut(phys, ch.size, wideSizes ? 2 : 1);
        AsPut(phys, ch.offset, wideOffsets ? 3 : 2);
    }
    return result;
}

// All sizes are added up before anything is written, because the header and directory point
// forward. fonts must be in id order, as the logical fonts index it by their physical id.
std::vector<BYTE> CPDRecorderEngine::Assemble(const std::vector<PhysicalOut>& fonts, int64_t* totalSize, int* error) const {
    *error = 0;
    // The header's maxima, gathered over the fonts while they were current.
    const int64_t dirSize = static_cast<int64_t>(m_logical.size()) * 5 + 2;
    // With two logical fonts of kind 0 the directory takes 12 bytes, the records start at 70 and
    // the physical fonts at 108.
    const int64_t logOffset = kAsHeaderSize + dirSize;
    int64_t logSize = 0, largestLog = 0;
    for (const LogicalFont& font : m_logical) {
        const int64_t size = LogicalRecordSize(font.d);
        logSize += size;
        largestLog = std::max(largestLog, size);
    }
    const int64_t physOffset = logOffset + logSize;
    std::vector<int64_t> offsets;
    int64_t physSize = 0, largestPhys = 0, largestTable = 0, largestTables = 0, largestWhole = 0;
    for (const PhysicalOut& f : fonts) {
        // Each record is followed directly by its own tables, so the next font starts after both.
        offsets.push_back(physOffset + physSize);
        const int64_t record = static_cast<int64_t>(f.record.size()), tables = static_cast<int64_t>(f.tables.size());
        physSize += record + tables;
        largestPhys = std::max(largestPhys, record);
        largestTable = std::max(largestTable, f.largestTable);
        largestTables = std::max(largestTables, tables);
        largestWhole = std::max(largestWhole, record + tables);
    }
    const int64_t gpsOffset = physOffset + physSize;
    // The 8 bytes are the trailer that End writes after the glyph programs: three for the total
    // and five characters.
    const int64_t total = gpsOffset + m_sectionSize + 8;
    *totalSize = total;
    if (total > kAsLargest) {
        *error = kPDRecTooLarge;
        return {};
    }
    std::vector<BYTE> out;
    out.reserve(static_cast<size_t>(gpsOffset));
    out.push_back('P'), out.push_back('F'), out.push_back('R'), out.push_back(static_cast<BYTE>('0' + m_mode));
    AsPut(out, 4, 2), AsPut(out, 0x0D0A, 2), AsPut(out, kAsHeaderSize, 2);
    AsPut(out, dirSize, 2), AsPut(out, kAsHeaderSize, 2), AsPut(out, largestLog, 2);
    AsPut(out, logSize, 3), AsPut(out, logOffset, 3);
    AsPut(out, largestPhys & 0xFFFF, 2), AsPut(out, physSize, 3), AsPut(out, physOffset, 3);
    AsPut(out, m_largestProgram, 2), AsPut(out, m_sectionSize, 3), AsPut(out, gpsOffset, 3);
    out.push_back(static_cast<BYTE>(m_mostBlues));
    out.push_back(static_cast<BYTE>(m_mostX)), out.push_back(static_cast<BYTE>(m_mostY));
    // The part of the largest record's size that did not fit in its two-byte field above.
    out.push_back(static_cast<BYTE>(largestPhys >> 16));
    out.push_back(1);
    AsPut(out, largestTable, 3), AsPut(out, largestTables, 3), AsPut(out, largestWhole, 3);
    AsPut(out, static_cast<int64_t>(fonts.size()), 2);
    out.push_back(static_cast<BYTE>(m_mostSnaps[0])), out.push_back(static_cast<BYTE>(m_mostSnaps[1]));
    AsPut(out, m_mostChars, 2);
    AsPut(out, static_cast<int64_t>(m_logical.size()), 2);
    // Directory entries and records are written in the same order, so adding up the sizes gives
    // each record's place.
    int64_t at = logOffset;
    for (const LogicalFont& font : m_logical) {
        const int64_t size = LogicalRecordSize(font.d);
        AsPut(out, size, 2), AsPut(out, at, 3);
        at += size;
    }
    for (const LogicalFont& font : m_logical) {
        const PhysicalOut& phys = fonts[static_cast<size_t>(font.physical)];
        const std::vector<BYTE> record =
            LogicalRecord(font, static_cast<int64_t>(phys.record.size()), offsets[static_cast<size_t>(font.physical)]);
        out.insert(out.end(), record.begin(), record.end());
    }
    for (const PhysicalOut& f : fonts) {
        out.insert(out.end(), f.record.begin(), f.record.end());
        out.insert(out.end(), f.tables.begin(), f.tables.end());
    }
    return out;
}

// Needs an open recorder with no outline in progress and a callback to write to. The package goes
// out front to back: assembled part, glyph programs, trailer.
int CPDRecorderEngine::End(WriteFn write, void* user) {
    if (!m_open || m_inOutline || !write) {
        return kPDRecWrongState;
    }
    // Every physical font in id order, each made current: its snap tables, its long
    // auxiliary data back from the swap file, its record and tables.
    const int current = m_current;
    std::vector<PhysicalOut> fonts;
    m_mostBlues = m_mostChars = 0;
    m_mostSnaps[0] = m_mostSnaps[1] = 0;
    for (size_t id = 0; id < m_fonts.size(); ++id) {
        // The snap, auxiliary and record steps below all read the members of the current font, so
        // the switch has to come first.
        if (int e = MakeCurrent(static_cast<int>(id))) return e;
        if (m_probe) {
            // Has to run before the record is assembled and the maxima are taken, as both use the
            // snap lists.
            PickStemSnaps();
        }
        if (m_auxInFile) {
            if (int e = LoadAux(&m_aux)) return e;
            m_auxInFile = false;
        }
        fonts.push_back(AssemblePhysical());
        // Taken here because the hints and characters at hand are those of the current font.
        // Assemble later puts the maxima into the header.
        m_mostBlues = std::max(m_mostBlues, static_cast<int>(m_hints.blueValues.size()));
        m_mostSnaps[0] = std::max(m_mostSnaps[0], static_cast<int>(m_hints.verticalSnaps.size()));
        m_mostSnaps[1] = std::max(m_mostSnaps[1], static_cast<int>(m_hints.horizontalSnaps.size()));
        m_mostChars = std::max(m_mostChars, static_cast<int>(m_chars.size()));
    }
    if (current >= 0) {
        // Puts back the font that was current when the call came in.
        if (int e = MakeCurrent(current)) return e;
    }
    int error = 0;
    int64_t total = 0;
    std::vector<BYTE> out = Assemble(fonts, &total, &error);
    if (error) {
        return error;
    }
    int64_t at = 0;
    // Hands the callback each piece with its offset in the package. A nonzero answer stops the
    // writing and is returned as kPDRecWriteFailed, whatever its value.
    auto put = [&](const BYTE* bytes, int n) {
        if (write(bytes, n, static_cast<int>(at), user)) {
            return kPDRecWriteFailed;
        }
        at += n;
        return 0;
    };
    // An assembled part of 70000 bytes goes out as 32767, 32767 and 4466.
    for (size_t i = 0; i < out.size();) {
        int n = static_cast<int>(std::min<size_t>(kAsPiece, out.size() - i));
        if (int e = put(out.data() + i, n)) return e;
        i += static_cast<size_t>(n);
    }
    // The glyph programs lie either in the swap file or in m_programs. From the file they are
    // copied through one buffer, so the section is never held in memory whole.
    if (m_swapped) {
        std::vector<BYTE> piece(kAsPiece);
        for (int64_t i = 0; i < m_sectionSize;) {
            int n = static_cast<int>(std::min<int64_t>(kAsPiece, m_sectionSize - i));
            if (int e = m_swap->Read(0, piece.data(), n, i)) return e;
            if (int e = put(piece.data(), n)) return e;
            i += n;
        }
    } else {
        for (size_t i = 0; i < m_programs.size();) {
            int n = static_cast<int>(std::min<size_t>(kAsPiece, m_programs.size() - i));
            if (int e = put(m_programs.data() + i, n)) return e;
            i += static_cast<size_t>(n);
        }
    }
    // total was worked out before the first byte went out and already includes these eight.
    std::vector<BYTE> trailer;
    AsPut(trailer, total, 3);
    for (char c : {'$', 'P', 'F', 'R', '$'}) {
        trailer.push_back(static_cast<BYTE>(c));
    }
    return put(trailer.data(), static_cast<int>(trailer.size()));
}
