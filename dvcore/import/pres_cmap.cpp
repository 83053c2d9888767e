// The Unicode character map of the selected font (its Windows format-4 subtable) and the
// substitution of right-to-left runs by glyph indices in their contextual forms.
#include "pres_cmap.h"

#include <cstring>
#include <numeric>
#include <vector>

#include "../graphics/opentype_forms.h"
#include "../model/memory.h"
#include "text_builder.h"

namespace {

// Loads a font's format-4 character map and uses it to turn text into glyph indices.
// LoadCmapFormat4 picks an encoding record, reads the subtable in file order and has
// SwapCmapArrays turn it to host order; FindCmapSegment and LookupGlyphIndex work on that
// host-order block. ApplyRunSubstitutions drives the whole path for one run: reorder, load the
// map, look up glyphs, then apply contextual forms. No state is kept between calls, so the map is
// loaded and freed for every run that is turned into glyphs.
constexpr DWORD kCmapTag = 'c' | ('m' << 8) | ('a' << 16) | (DWORD('p') << 24);
constexpr WORD kCmapWindows = 3;
constexpr WORD kCmapSymbol = 0;
constexpr WORD kCmapUnicodeBmp = 1;
constexpr WORD kCmapFormat4 = 4;
constexpr DWORD kCmapRecordsAt = 4;
constexpr DWORD kCmapRecordSize = 8;
// Header, endCode, reservedPad: startCode starts here plus two bytes a segment.
constexpr DWORD kCmapArraysAt = kCmapSubtableHeaderSize;

WORD cmapBe16(const BYTE* p) { return static_cast<WORD>(p[0] << 8 | p[1]); }
// The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit a
// signed int.
DWORD cmapBe32(const BYTE* p) { return DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | p[3]; }

// Copies instead of casting the pointer, so `at` needs no alignment. It reads host order and is
// meant for blocks that SwapCmapArrays has turned.
WORD cmapWord(const BYTE* subtable, DWORD at) {
    WORD v;
    std::memcpy(&v, subtable + at, sizeof v);
    return v;
}

// Exactly n bytes at offset, or false.
bool cmapRead(const CmapSource& source, DWORD offset, void* buffer, DWORD n) {
    if (source.bytes) {
        // Subtracting after the first test avoids the wrap that offset + n could have. With size
        // 100 and offset 90, a request for 20 bytes finds 10 left and fails.
        if (offset > source.size || source.size - offset < n) return false;
        if (n) std::memcpy(buffer, source.bytes + offset, n);
        return true;
    }
    if (!source.dc) return false;
    // GetFontData answers a zero length with the table's size, which would not equal n, so the
    // empty read is settled here.
    if (n == 0) return true;
    // A failed call returns GDI_ERROR, which differs from n just as a short read does.
    return GetFontData(source.dc, kCmapTag, offset, buffer, n) == n;
}

// The segment count of a subtable whose host-order arrays lie within its length and `size`,
// or -1.
int cmapSegments(const BYTE* subtable, DWORD size, DWORD* length) {
    // The smallest subtable is the 14-byte header plus the 2-byte pad, with no segments.
    if (!subtable || size < kCmapArraysAt + 2) return -1;
    const WORD segX2 = cmapWord(subtable, 6);
    const DWORD len = cmapWord(subtable, 2);
    // The four arrays take segCountX2 bytes each. Three segments give 6, so 14 + 2 + 24 = 40 bytes
    // are needed before the glyph ids.
    if (cmapWord(subtable, 0) != kCmapFormat4 || len > size || (segX2 & 1) ||
        kCmapArraysAt + 2 + 4 * DWORD{segX2} > len)
        return -1;
    if (length) *length = len;
    return segX2 / 2;
}

DWORD cmapEndAt() { return kCmapArraysAt; }
// The extra 2 steps over the pad after the end codes. With three segments the arrays start at 14,
// 22, 28 and 34, and the glyph ids at 40.
DWORD cmapStartAt(DWORD seg) { return kCmapArraysAt + 2 * seg + 2; }
DWORD cmapDeltaAt(DWORD seg) { return kCmapArraysAt + 4 * seg + 2; }
DWORD cmapRangeAt(DWORD seg) { return kCmapArraysAt + 6 * seg + 2; }

}  // namespace

bool ReadCmapRecordCount(const CmapSource& source, WORD* count) {
    BYTE head[4];
    // The first two bytes of the head are skipped. On failure *count keeps its old value.
    if (!count || !cmapRead(source, 0, head, sizeof head)) return false;
    *count = cmapBe16(head + 2);
    return true;
}

bool ReadCmapEncodingRecord(const CmapSource& source, WORD index, CmapEncodingRecord* record) {
    BYTE b[kCmapRecordSize];
    if (!record || !cmapRead(source, kCmapRecordsAt + kCmapRecordSize * DWORD{index}, b, sizeof b)) return false;
    record->platformId = cmapBe16(b);
    record->encodingId = cmapBe16(b + 2);
    record->offset = cmapBe32(b + 4);
    return true;
}

bool ReadCmapSubtableHeader(const CmapSource& source, DWORD offset, CmapSubtableHeader* header) {
    BYTE b[kCmapSubtableHeaderSize];
    if (!header || !cmapRead(source, offset, b, sizeof b)) return false;
    header->format = cmapBe16(b);
    header->length = cmapBe16(b + 2);
    header->language = cmapBe16(b + 4);
    header->segCountX2 = cmapBe16(b + 6);
    header->searchRange = cmapBe16(b + 8);
    header->entrySelector = cmapBe16(b + 10);
    header->rangeShift = cmapBe16(b + 12);
    return true;
}

bool ReadCmapSubtable(const CmapSource& source, DWORD offset, const CmapSubtableHeader& header, BYTE* rest) {
    // A length below 14 would wrap to a huge read size in the next call, and the offset test keeps
    // the sum from wrapping. `rest` must have room for header.length - 14 bytes.
    if (!rest || header.length < kCmapSubtableHeaderSize || offset > 0xFFFFFFFFu - kCmapSubtableHeaderSize)
        return false;
    return cmapRead(source, offset + kCmapSubtableHeaderSize, rest, header.length - kCmapSubtableHeaderSize);
}

bool SwapCmapArrays(BYTE* subtable, DWORD size) {
    if (!subtable || size < kCmapArraysAt + 2) return false;
    // These reads expect file order. A block already turned on a little-endian machine shows
    // format 0x0400 here and is refused, so a second call does not turn it back.
    const WORD format = cmapBe16(subtable), length = cmapBe16(subtable + 2), segX2 = cmapBe16(subtable + 6);
    if (format != kCmapFormat4 || length > size || (segX2 & 1) || kCmapArraysAt + 2 + 4 * DWORD{segX2} > length)
        return false;
    // Header, the four arrays with the pad between them, and the glyph ids are all 16-bit words.
    for (DWORD at = 0; at + 2 <= length; at += 2) {
        // The value is held in v before the same two bytes are overwritten. An odd last byte is
        // left as it was.
        const WORD v = cmapBe16(subtable + at);
        std::memcpy(subtable + at, &v, sizeof v);
    }
    return true;
}

WORD CmapSegmentCount(const BYTE* subtable) { return static_cast<WORD>(cmapWord(subtable, 6) / 2); }
const WORD* CmapEndCodes(const BYTE* subtable) {
    // Points into the caller's block and lasts as long as it does. Like the other array getters it
    // takes no size, so the subtable must have been checked beforehand.
    return reinterpret_cast<const WORD*>(subtable + cmapEndAt());
}
const WORD* CmapStartCodes(const BYTE* subtable) {
    return reinterpret_cast<const WORD*>(subtable + cmapStartAt(CmapSegmentCount(subtable)));
}
const WORD* CmapIdDeltas(const BYTE* subtable) {
    return reinterpret_cast<const WORD*>(subtable + cmapDeltaAt(CmapSegmentCount(subtable)));
}
const WORD* CmapIdRangeOffsets(const BYTE* subtable) {
    return reinterpret_cast<const WORD*>(subtable + cmapRangeAt(CmapSegmentCount(subtable)));
}

int LoadCmapFormat4(const CmapSource& source, BYTE* buffer, DWORD bufferSize, DWORD* size) {
    if (size) *size = 0;
    WORD count = 0;
    if (!ReadCmapRecordCount(source, &count)) return 0;
    bool found = false;
    CmapEncodingRecord chosen;
    for (WORD i = 0; i < count; ++i) {
        CmapEncodingRecord r;
        // One unreadable record fails the whole load, even if a suitable one was found before it.
        if (!ReadCmapEncodingRecord(source, i, &r)) return 0;
        // The later of several Windows records wins.
        if (r.platformId == kCmapWindows && (r.encodingId == kCmapUnicodeBmp || r.encodingId == kCmapSymbol)) {
            chosen = r;
            found = true;
        }
    }
    CmapSubtableHeader h;
    // Just the chosen record is tried; when it is not format 4, an earlier match is not taken up
    // again.
    if (!found || !ReadCmapSubtableHeader(source, chosen.offset, &h) || h.format != kCmapFormat4) return 0;
    // A subtable too short for the arrays its segment count promises is no map.
    if ((h.segCountX2 & 1) || kCmapArraysAt + 2 + 4 * DWORD{h.segCountX2} > h.length) return 0;
    // Set before the buffer test, which is how a call without a buffer learns the size to
    // allocate.
    if (size) *size = h.length;
    if (!buffer || bufferSize < h.length) return 0;
    const WORD fields[] = {h.format, h.length, h.language, h.segCountX2, h.searchRange, h.entrySelector, h.rangeShift};
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
        // The header goes back in file order, high byte first, because SwapCmapArrays turns the
        // entire block, header included.
        buffer[2 * i] = static_cast<BYTE>(fields[i] >> 8);
        buffer[2 * i + 1] = static_cast<BYTE>(fields[i]);
    }
    if (!ReadCmapSubtable(source, chosen.offset, h, buffer + kCmapSubtableHeaderSize) ||
        !SwapCmapArrays(buffer, h.length)) {
        // Clearing the size tells an unreadable subtable apart from a buffer that was too small.
        if (size) *size = 0;
        return 0;
    }
    return 1;
}

int LoadCmapFormat4(HDC dc, BYTE* buffer, DWORD bufferSize, DWORD* size) {
    CmapSource source;
    source.dc = dc;
    return LoadCmapFormat4(source, buffer, bufferSize, size);
}

BYTE* LoadCmap(const CmapSource& source, DWORD* size) {
    DWORD needed = 0;
    if (size) *size = 0;
    // The result is 0 by design without a buffer; `needed` carries the answer.
    LoadCmapFormat4(source, nullptr, 0, &needed);
    if (needed == 0) return nullptr;
    auto* buffer = static_cast<BYTE*>(PDAlloc(needed));
    if (!buffer) return nullptr;
    DWORD got = 0;
    if (!LoadCmapFormat4(source, buffer, needed, &got)) {
        // The block is freed on this path; on success it passes to the caller.
        PDFree(buffer);
        return nullptr;
    }
    if (size) *size = got;
    return buffer;
}

BYTE* LoadFontCmap(HDC dc, DWORD* size) {
    CmapSource source;
    source.dc = dc;
    return LoadCmap(source, size);
}

bool FindCmapSegment(const BYTE* subtable, DWORD size, WCHAR c, int* index) {
    const int segments = cmapSegments(subtable, size, nullptr);
    for (int i = 0; i < segments; ++i) {
        // End codes ascend, so the first one not below c is the sole candidate. With segments
        // 0x20-0x7E and 0xA0-0xFF, 0x90 reaches the second, whose start is higher, and is
        // unmapped.
        if (cmapWord(subtable, cmapEndAt() + 2 * DWORD(i)) < c) continue;
        if (cmapWord(subtable, cmapStartAt(DWORD(segments)) + 2 * DWORD(i)) > c) return false;
        if (index) *index = i;
        return true;
    }
    return false;
}

WORD LookupGlyphIndex(HDC, const BYTE* subtable, DWORD size, WCHAR c) {
    int i = 0;
    DWORD length = 0;
    if (!FindCmapSegment(subtable, size, c, &i)) return 0;
    const DWORD seg = static_cast<DWORD>(cmapSegments(subtable, size, &length));
    const DWORD at = DWORD(i) * 2;
    const WORD start = cmapWord(subtable, cmapStartAt(seg) + at);
    const WORD delta = cmapWord(subtable, cmapDeltaAt(seg) + at);
    const WORD range = cmapWord(subtable, cmapRangeAt(seg) + at);
    // The sum wraps modulo 65536, which lets a delta act as a negative number: 0x41 + 0xFFE3 gives
    // glyph 0x24.
    if (range == 0) return static_cast<WORD>(c + delta);
    // The glyph id lies range / 2 words past this segment's own range offset.
    const DWORD glyphAt = cmapRangeAt(seg) + at + (range & ~1u) + 2 * DWORD(c - start);
    if (glyphAt + 2 > length) return 0;
    const WORD glyph = cmapWord(subtable, glyphAt);
    // A stored 0 means no glyph and must not have the delta added.
    return glyph == 0 ? 0 : static_cast<WORD>(glyph + delta);
}

int ApplyRunSubstitutions(HDC dc, WCHAR* text, int count, int* outCount, BYTE glyphFlag) {
    if (!text || count <= 0) return 1;
    const bool arabic = HasArabicText(text, count);
    const auto n = static_cast<size_t>(count);
    // Copied before the reorder overwrites `text`, since the contextual forms are chosen from the
    // characters in reading order.
    const std::vector<WCHAR> logical(text, text + n);
    // Where each visual position came from, so the forms are chosen in reading order.
    std::vector<LONG> from(n);
    std::iota(from.begin(), from.end(), 0);
    ReorderRightToLeftRun(text, static_cast<DWORD>(count), from.data(), true);
    if (!glyphFlag) return 1;
    DWORD size = 0;
    BYTE* map = LoadFontCmap(dc, &size);
    // Without a map the run stays as characters in visual order and *outCount is untouched, so the
    // caller can tell the difference.
    if (!map) return 1;
    for (size_t j = 0; j < n; ++j) text[j] = LookupGlyphIndex(dc, map, size, text[j]);
    PDFree(map);
    if (arabic) {
        std::vector<WORD> glyphs(n);
        // Undoes the visual order for the lookup of forms. For three reversed letters `from` is 2,
        // 1, 0, so text[0] goes to glyphs[2]; the loop after the substitution puts them back the
        // same way.
        for (size_t j = 0; j < n; ++j) glyphs[static_cast<size_t>(from[j])] = text[j];
        int substituted = count;
        ApplyGsubSubstitutions(dc, logical.data(), glyphs.data(), count, &substituted);
        for (size_t j = 0; j < n; ++j) text[j] = glyphs[static_cast<size_t>(from[j])];
    }
    // Set whenever the characters became glyph indices, not only after contextual forms: an
    // Arabic-set run without Arabic letters, or a font without forms, holds glyph indices too,
    // which the text object must be told of. The forms are single substitutions: the count stays.
    if (outCount) *outCount = count;
    return 1;
}

bool HasArabicText(const WCHAR* text, int count) {
    for (int i = 0; text && i < count; ++i)
        if (text[i] >= 0x0600 && text[i] <= 0x06FF) return true;
    return false;
}
