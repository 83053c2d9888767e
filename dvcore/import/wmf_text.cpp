// The Windows-metafile player's fonts and text: font records realised on a memory device
// context, 8-bit text converted by the font's character set into text objects, and the
// walk that lists a metafile's text runs without building anything.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "emf_player.h"
#include "../document/document.h"
#include "../document/page.h"
#include "font_objects.h"
#include "font_sets.h"
#include "memory.h"
#include "raster_ops.h"
#include "text_builder.h"
#include "wmf_player.h"

namespace {

// Plays a Windows metafile's fonts and text into a document, and can also list its text runs on
// their own. Font creation records are tried out on a memory device context and stored in the
// object table. The text handlers work out position, box and advances from byte offsets, then hand
// over to EmitText, which selects the document font first, because that font's character set
// decides how the bytes become characters. SelectWmfFont leaves the resulting usage and key in the
// font record for later runs. ScanTextRuns stands apart: it walks the raw records itself and keeps
// its own font and colour.
constexpr DWORD kWmfFontAt = 6;
constexpr DWORD kWmfFontNumeric = 18;
constexpr DWORD kWmfFaceAt = kWmfFontAt + kWmfFontNumeric;
// SelectWmfFont passes on the character set of a realised outline font only if it is listed here;
// otherwise the request carries 0.
constexpr BYTE kWmfKeptCharsets[] = {0, 2, 128, 129, 134, 136, 161, 162, 163, 177, 178, 186, 204, 222, 238};
constexpr int kWmfBoldSelection = 0x20;
constexpr WORD kWmfCreateFont = 0x02FB;
constexpr WORD kWmfSetTextColor = 0x0209;
constexpr WORD kWmfExtTextOut = 0x0A32;
constexpr DWORD kWmfBoxOptions = ETO_OPAQUE | ETO_CLIPPED;
constexpr WCHAR kIdeographicSpace = 0x3000;

// A font made on a memory device context for its metrics.
struct WmfFontDC {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = nullptr;
    HGDIOBJ old = nullptr;
    ~WmfFontDC() {
        Release();
        DeleteDC(dc);
    }
    // When creation fails, font stays null and Outline reports false, so callers test font before
    // they measure.
    void Select(const LOGFONTA& lf) {
        Release();
        font = CreateFontIndirectA(&lf);
        old = font ? SelectObject(dc, font) : nullptr;
    }
    void Release() {
        if (font) {
            // GDI will not properly delete a font that is still selected, so the previous object
            // goes back in first.
            SelectObject(dc, old);
            DeleteObject(font);
            font = nullptr;
        }
    }
    // GetOutlineTextMetricsA returns zero for a font without outlines, such as a raster font, so
    // false covers that as well as a failed creation.
    bool Outline(OUTLINETEXTMETRICA* otm) const {
        return font && GetOutlineTextMetricsA(dc, sizeof(*otm), otm) != 0;
    }
};

// The numeric fields and face of a 16-bit LOGFONT at kWmfFontAt; false when too short.
template <typename Record>
bool ReadWmfLogFont(const Record& r, LOGFONTA* lf) {
    // Parameters are 16-bit fields from byte 6 on: the five numbers fill bytes 6 to 15, the eight
    // single bytes 16 to 23, and the face starts at 6 + 18 = 24.
    if (!r.Has(kWmfFontAt, kWmfFontNumeric)) {
        return false;
    }
    *lf = LOGFONTA{};
    lf->lfHeight = r.Param(0);
    lf->lfWidth = r.Param(1);
    lf->lfEscapement = r.Param(2);
    lf->lfOrientation = r.Param(3);
    lf->lfWeight = r.Param(4);
    lf->lfItalic = r.template Get<BYTE>(16);
    lf->lfUnderline = r.template Get<BYTE>(17);
    lf->lfStrikeOut = r.template Get<BYTE>(18);
    lf->lfCharSet = r.template Get<BYTE>(19);
    lf->lfOutPrecision = r.template Get<BYTE>(20);
    lf->lfClipPrecision = r.template Get<BYTE>(21);
    lf->lfQuality = r.template Get<BYTE>(22);
    lf->lfPitchAndFamily = r.template Get<BYTE>(23);
    // The face takes what the record has left, up to 31 bytes, and the zeroed struct supplies the
    // terminator. A 40-byte record gives 16 bytes of name, a 24-byte one an empty name.
    const DWORD faceBytes = std::min<DWORD>(LF_FACESIZE - 1, r.GetBytes() > kWmfFaceAt ? r.GetBytes() - kWmfFaceAt : 0);
    std::memcpy(lf->lfFaceName, r.At(kWmfFaceAt), faceBytes);
    return true;
}

// ANSI_CHARSET is itself 0, so the returned value cannot show that no font is current; haveFont
// tells the two apart.
BYTE WmfCurrentCharSet(CPDDocument* doc, bool* haveFont) {
    CPDPageFonts* fonts = PDGetPageFonts(doc ? doc->GetWorkingPage() : nullptr);
    *haveFont = fonts && fonts->m_current;
    return *haveFont ? fonts->m_current->GetFontRecord().charSet : BYTE{0};
}

// Text in these two sets is not examined for double-byte pairs when advances are matched, nor
// trimmed of ideographic spaces in the scan.
bool ByCharsetTable(BYTE charSet) { return charSet == SYMBOL_CHARSET || charSet == ANSI_CHARSET; }

}  // namespace

void CPDWmfPlayer::OnCreateFont(const PDWmfRecord& r) {
    LOGFONTA lf;
    if (!ReadWmfLogFont(r, &lf)) {
        return;
    }
    // The record's own precision, quality and pitch are overridden, so the font mapper works from
    // face, size, style and character set and prefers TrueType.
    lf.lfOutPrecision = OUT_TT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH;
    auto font = std::unique_ptr<PDMetaFontRecord>(new (std::nothrow) PDMetaFontRecord());
    auto entry = std::unique_ptr<CPDMetaObjectEntry>(new (std::nothrow) CPDMetaObjectEntry());
    if (!font || !entry) {
        return;
    }
    WmfFontDC mem;
    mem.Select(lf);
    OUTLINETEXTMETRICA otm{};
    if (!mem.Outline(&otm)) {
        // Not an outline font: symbol sets are asked for in any set, the rest in Arial.
        if (lf.lfCharSet == SYMBOL_CHARSET) {
            lf.lfCharSet = DEFAULT_CHARSET;
        } else {
            std::strcpy(lf.lfFaceName, "Arial");
            lf.lfCharSet = ANSI_CHARSET;
        }
        mem.Select(lf);
    }
    if (mem.font) {
        // GetTextFaceA gives the face GDI really chose, which can differ from the one asked for,
        // and that name is what gets stored. If no font could be made at all, the requested values
        // are kept instead.
        GetObjectA(mem.font, sizeof(lf), &lf);
        GetTextFaceA(mem.dc, LF_FACESIZE, lf.lfFaceName);
        lf.lfFaceName[LF_FACESIZE - 1] = 0;
    }
    font->font = lf;
    entry->kind = kPDMetaKindFont;
    entry->font = std::move(font);
    m_objects.Store(m_objects.FindFree(), std::move(entry));
}

// A stock font is built for the call and owned by the caller's stock pointer, so the result is
// valid only while that pointer holds it. Any other font belongs to the object table. Null means
// the handle names no usable font.
PDMetaFontRecord* CPDWmfPlayer::SelectedFont(std::unique_ptr<PDMetaFontRecord>* stock) const {
    const DWORD h = m_state->font;
    if (h & kPDStockHandleBit) {
        const DWORD n = h & ~kPDStockHandleBit;
        *stock = IsStockFont(n) ? NewStockFontRecord(n) : nullptr;
        return stock->get();
    }
    CPDMetaObjectEntry* e = m_objects.Find(h);
    if (!e || (e->kind != kPDMetaKindFont && e->kind != kPDMetaKindFontOther) || !e->font) {
        return nullptr;
    }
    return e->font.get();
}

bool CPDWmfPlayer::SelectWmfFont(PDMetaFontRecord* font) {
    // A font that already has a usage and key is selected directly, without being measured or
    // mapped again.
    if (font->usage[0] && font->formatKey[0] != 0) {
        return SelectDocFont(m_doc, font->usage[0], font->formatKey[0]);
    }
    const LOGFONTA& lf = font->font;
    WmfFontDC mem;
    mem.Select(lf);
    if (!mem.font) {
        return false;
    }
    TEXTMETRICA tm{};
    GetTextMetricsA(mem.dc, &tm);
    // These defaults stand for a font without outline metrics. For the others the weight comes
    // from the realised font's bold flag, not from lfWeight.
    BYTE charSet = 0;
    int weight = FW_NORMAL;
    OUTLINETEXTMETRICA otm{};
    if (mem.Outline(&otm)) {
        if (std::find(std::begin(kWmfKeptCharsets), std::end(kWmfKeptCharsets), tm.tmCharSet) !=
            std::end(kWmfKeptCharsets)) {
            charSet = tm.tmCharSet;
        }
        weight = (otm.otmfsSelection & kWmfBoldSelection) ? FW_BOLD : FW_NORMAL;
    }
    POINT size = MapVector(lf.lfWidth, lf.lfHeight);
    // A negative height asks for character height and a positive one for cell height. Mapping
    // through a flipped axis could turn -12 into 24, so the sign is forced back to give -24.
    if (lf.lfHeight < 0) {
        size.y = -std::abs(size.y);
    }
    const POINT metrics = MapVector(tm.tmAveCharWidth, tm.tmExternalLeading);
    const float sx = m_state->GetScaleX(), sy = m_state->GetScaleY();
    // With unequal axis scales or scaled content, the width is set explicitly from the measured
    // average instead of the mapped lfWidth. For an average of 10, a content scale of 2 gives 20,
    // and 0.5 gives 10 * 0.5 * 1.3 = 6.5, cut to 6. The clamp keeps the cast to LONG in range.
    if (std::fabs(sx - sy) > 0.05f || std::fabs(m_contentScale - 1.0f) > 0.01f) {
        const double scaled = m_contentScale >= 1.0f
                                  ? metrics.x * static_cast<double>(m_contentScale)
                                  : metrics.x * static_cast<double>(m_contentScale) * (1.8 - m_contentScale);
        size.x = static_cast<LONG>(std::clamp(scaled, -2147483648.0, 2147483647.0));
    }
    int escapement = lf.lfEscapement;
    // A mirrored vertical axis reverses the sense of rotation, so 900 becomes -900.
    if (sy < 0) {
        escapement = -escapement;
    }
    PDFontRequest request;
    request.height = size.y;
    request.width = size.x;
    request.escapement = escapement;
    request.weight = weight;
    request.italic = lf.lfItalic;
    request.underline = lf.lfUnderline;
    request.strikeOut = lf.lfStrikeOut;
    request.charSet = charSet;
    request.averageWidth = metrics.x;
    request.externalLeading = metrics.y;
    request.face = lf.lfFaceName;
    CPDFontUsage* usage = nullptr;
    DWORD key = 0;
    // On failure nothing is stored in the record, so the next run with this font goes through the
    // whole request again.
    if (!AddFontUsageObject(request, m_doc, &usage, &key)) {
        return false;
    }
    font->usage[0] = usage;
    font->formatKey[0] = key;
    return SelectDocFont(m_doc, usage, key);
}

void CPDWmfPlayer::OnTextOut(const PDWmfRecord& r) {
    const DWORD count = r.UParam(0);
    // The text is padded to an even length, and y then x follow it. With count 3 the text fills
    // bytes 8 to 11, y is at 12 and x at 14.
    const DWORD padded = (count + 1) & ~1u;
    if (count == 0 || !r.Has(8, uint64_t{padded} + 4)) {
        return;
    }
    // Under TA_UPDATECP the text starts at the current position and the record's own coordinates
    // are ignored.
    const POINT logical = (m_state->textAlign & TA_UPDATECP)
                              ? m_state->current
                              : POINT{r.Get<SHORT>(8 + padded + 2), r.Get<SHORT>(8 + padded)};
    POINT at = logical;
    MapPoints(&at, 1);
    EmitText(r, at, 0, RECT{}, 8, count, 0);
}

void CPDWmfPlayer::OnExtTextOut(const PDWmfRecord& r) {
    if (!r.Has(6, 8)) {
        return;
    }
    const DWORD count = r.UParam(2);
    const DWORD options = r.UParam(3);
    DWORD textAt = 14;
    RECT box{};
    // The box is present only with one of these options and pushes the text from byte 14 to byte
    // 22.
    if (options & kWmfBoxOptions) {
        if (!r.Has(14, 8)) {
            return;
        }
        POINT c[2] = {{r.Param(4), r.Param(5)}, {r.Param(6), r.Param(7)}};
        MapPoints(c, 2);
        box = {c[0].x, c[0].y, c[1].x, c[1].y};
        textAt = 22;
    }
    const DWORD padded = (count + 1) & ~1u;
    if (!r.Has(textAt, padded)) {
        return;
    }
    // One 16-bit advance per byte follows the text when the record has room for them.
    const DWORD advancesAt = textAt + padded;
    // Zero stands for no advances, which is unambiguous because the text always comes before them.
    // With a box and count 5, the padded text ends at byte 28 and the advances need 10 bytes from
    // there.
    const DWORD advances = count != 0 && r.Has(advancesAt, uint64_t{count} * 2) ? advancesAt : 0;
    POINT at = (m_state->textAlign & TA_UPDATECP) ? m_state->current : POINT{r.Param(1), r.Param(0)};
    MapPoints(&at, 1);
    EmitText(r, at, options, box, textAt, count, advances);
}

void CPDWmfPlayer::EmitText(const PDWmfRecord& r, POINT at, DWORD options, const RECT& box, DWORD textOffset,
                            DWORD count, DWORD advancesOffset) {
    std::unique_ptr<PDMetaFontRecord> stock;
    if (PDMetaFontRecord* font = SelectedFont(&stock)) {
        // The result is not needed here: if selection fails, the run goes on with whatever font
        // the page has current, and the character set is read from that font.
        SelectWmfFont(font);
    }
    bool haveFont = false;
    const BYTE charSet = WmfCurrentCharSet(m_doc, &haveFont);
    if (!haveFont) {
        return;
    }
    std::vector<WCHAR> chars;
    std::vector<LONG> unused;
    // An empty run skips conversion but still goes on, so an extended text record that carries
    // only a box reaches BuildTextObject.
    if (count != 0 && !ConvertNarrowText(r.At(textOffset), count, charSet, nullptr, &chars, &unused)) {
        return;
    }
    std::vector<LONG> advances;
    if (advancesOffset != 0 && !chars.empty()) {
        const auto codePage = static_cast<UINT>(PDCharsetToCodePage(charSet));
        // Fewer characters than bytes means that pairs were combined, and only then are lead bytes
        // looked for. For one single byte followed by a pair, count is 3 and there are 2
        // characters: the first takes advance 0, the second takes advance 1, or advance 2 if that
        // is zero.
        const bool fewer = chars.size() < count;
        const BYTE* bytes = r.At(textOffset);
        DWORD i = 0;
        while (advances.size() < chars.size() && i < count) {
            LONG dx = r.Get<SHORT>(advancesOffset + i * 2);
            // A double-byte character takes two advances; the second stands in for a zero first.
            if (!ByCharsetTable(charSet) && fewer && i + 1 < count && IsDBCSLeadByteEx(codePage, bytes[i])) {
                if (dx == 0) {
                    dx = r.Get<SHORT>(advancesOffset + (i + 1) * 2);
                }
                ++i;
            }
            ++i;
            advances.push_back(MapVector(dx, 0).x);
        }
        // BuildTextObject gets one advance per character, so any left without one are given zero.
        advances.resize(chars.size(), 0);
    }
    Attributes a;
    CollectBrush(m_state->brush, &a);
    PDTextRun run;
    run.x = at.x;
    run.y = at.y;
    run.count = static_cast<DWORD>(chars.size());
    // The run only points into the local vectors, so they must stay alive and unchanged until
    // BuildTextObject returns.
    run.chars = chars.data();
    run.options = options;
    run.box = box;
    run.advances = advances.empty() ? nullptr : advances.data();
    run.background = m_state->backgroundColor;
    run.text = m_state->textColor;
    run.align = m_state->textAlign;
    run.backgroundMode = m_state->backgroundMode;
    run.rop3 = ConvertRopCode(static_cast<DWORD>(m_state->rop2), TRUE);
    run.brushKind = a.a.brushKind;
    run.brush = a.a.brush;
    run.brushBytes = a.a.brushBytes;
    BuildTextObject(run, m_doc, m_target);
}

// Without both arrays this only counts extended text records and ignores capacity. That count can
// exceed what a filling call returns, since filling skips runs that are empty or cannot be
// converted.
int CPDWmfPlayer::ScanTextRuns(LOGFONTA* fonts, int* lengths, COLORREF colour, int capacity) {
    PDWmfPlaceable placeable;
    bool hasPlaceable = false;
    DWORD start = 0;
    if (!ReadHeaders(&placeable, &hasPlaceable, &start)) {
        return 0;
    }
    const bool counting = !fonts || !lengths;
    LOGFONTA kept{};
    kept.lfOutPrecision = OUT_TT_PRECIS;
    COLORREF keptColour = 0;
    int runs = 0;
    const uint64_t end = m_size;
    for (uint64_t offset = kPDWmfStandardHeader; offset < m_dataSize;) {
        const uint64_t at = start + offset;
        if (at + 6 > end) {
            break;
        }
        // Record sizes are in 16-bit words, and the 64-bit product cannot wrap. Anything under the
        // 6-byte record head ends the walk, which also keeps a zero size from looping for ever.
        const uint64_t bytes = uint64_t{PDWmfRecord(m_data + at, 6).Get<DWORD>(0)} * 2;
        if (bytes < 6 || at + bytes > end) {
            break;
        }
        const PDWmfRecord r(m_data + at, static_cast<DWORD>(bytes));
        offset += bytes;
        const WORD f = r.GetFunction();
        if (f == kWmfCreateFont) {
            LOGFONTA lf;
            if (ReadWmfLogFont(r, &lf)) {
                // The latest font created serves for the runs after it; object selection records
                // are not followed.
                kept = lf;
                kept.lfOutPrecision = OUT_TT_PRECIS;
                kept.lfClipPrecision = 0;
                kept.lfQuality = 0;
                kept.lfPitchAndFamily = 0;
            }
            continue;
        }
        if (f == kWmfSetTextColor) {
            keptColour = r.Get<DWORD>(6) & 0x00FFFFFF;
            continue;
        }
        if (f != kWmfExtTextOut) {
            continue;
        }
        if (counting) {
            ++runs;
            continue;
        }
        if (runs >= capacity) {
            break;
        }
        const DWORD count = r.UParam(2);
        const DWORD textAt = (r.UParam(3) & kWmfBoxOptions) ? 22 : 14;
        std::vector<WCHAR> chars;
        std::vector<LONG> unused;
        if (count == 0 || !r.Has(textAt, count) ||
            !ConvertNarrowText(r.At(textAt), count, kept.lfCharSet, nullptr, &chars, &unused)) {
            continue;
        }
        size_t first = 0;
        // Ideographic spaces are trimmed at both ends; a run of nothing else ends up empty and is
        // skipped.
        if (!ByCharsetTable(kept.lfCharSet)) {
            while (!chars.empty() && chars.back() == kIdeographicSpace) {
                chars.pop_back();
            }
            while (first < chars.size() && chars[first] == kIdeographicSpace) {
                ++first;
            }
        }
        if (chars.empty()) {
            continue;
        }
        // Leading plain spaces are left out of the length but trailing ones count, so two spaces,
        // AB and one more space give 3. A run of plain spaces alone is still listed, with length
        // 0.
        while (first < chars.size() && chars[first] == 0x0020) {
            ++first;
        }
        // The font is copied per run so that a forced underline does not carry over to later runs;
        // a run in the given colour keeps the font's own setting.
        fonts[runs] = kept;
        // Only the run drawn in another colour is underlined.
        fonts[runs].lfUnderline = keptColour != (colour & 0x00FFFFFF) ? 1 : kept.lfUnderline;
        lengths[runs] = static_cast<int>(chars.size() - first);
        ++runs;
    }
    return runs;
}
