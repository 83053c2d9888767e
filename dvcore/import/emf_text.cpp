// The enhanced-metafile player's font and text records: fonts become entries of the object
// table, are realised and registered once per text variant, and text records become text
// objects in twips.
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
#include "object_builders.h"
#include "pres_text_dc.h"
#include "raster_ops.h"
#include "text_builder.h"

namespace {

constexpr DWORD kLogFontNumeric = 28;  // height to pitch-and-family, alike in both forms
// 28 numeric bytes plus a face name of 32 UTF-16 units, 28 + 64 = 92.
constexpr DWORD kLogFontW = 92;
// Offset of the text description in the ExtTextOut records. Its fields follow from here: reference
// point at 36, count at 44, string offset at 48, options at 52, box at 56 and advance offset at
// 72.
constexpr DWORD kEmrText = 36;
// Same bit as TA_RTLREADING. It is cleared from the alignment when the characters are glyph
// indices.
constexpr DWORD kRtlReading = 0x100;
constexpr BYTE kSymbolCharset = SYMBOL_CHARSET;
// Character sets a font request may carry; RealizeFont turns a realised set outside this list into
// 0.
constexpr BYTE kKeptCharsets[] = {0, 2, 128, 129, 134, 136, 161, 162, 163, 177, 178, 186, 204, 222, 238};
constexpr int kBoldSelection = 0x20;

// Owns a screen-compatible DC and at most one font selected into it. GDI wants a font out of a DC
// before it is deleted, so the old object goes back first, both on a new Select and in the
// destructor, where the DC goes last.
struct MemoryDC {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = nullptr;
    HGDIOBJ old = nullptr;
    ~MemoryDC() { Release(); DeleteDC(dc); }
    void Select(const LOGFONTA& lf) {
        Release();
        font = CreateFontIndirectA(&lf);
        // When creation fails, font stays null and the DC keeps its previous object, so callers
        // test font before they trust metrics read from the DC.
        old = font ? SelectObject(dc, font) : nullptr;
    }
    void Release() {
        if (font) {
            SelectObject(dc, old);
            DeleteObject(font);
            font = nullptr;
        }
    }
};

// GDI gives outline metrics for TrueType and OpenType fonts and returns zero for bitmap and vector
// ones, so this also tells whether a scalable font was chosen.
bool HasOutline(HDC dc, OUTLINETEXTMETRICA* otm) {
    return GetOutlineTextMetricsA(dc, sizeof(*otm), otm) != 0;
}

// The fields a realised font takes back from the metafile's own record.
void RestoreFromRecord(LOGFONTA* lf, const LOGFONTA& record) {
    // Height, width, weight, character set and face name are left as the caller settled them, so a
    // substituted face or character set survives this call.
    lf->lfEscapement = record.lfEscapement;
    lf->lfOrientation = record.lfOrientation;
    lf->lfItalic = record.lfItalic;
    lf->lfUnderline = record.lfUnderline;
    lf->lfStrikeOut = record.lfStrikeOut;
    lf->lfOutPrecision = record.lfOutPrecision;
    lf->lfClipPrecision = record.lfClipPrecision;
    lf->lfQuality = record.lfQuality;
    lf->lfPitchAndFamily = record.lfPitchAndFamily;
}

// A text record's advances as the metafile gives them: one per character (per byte of 8-bit
// text) or, with ETO_PDY, an (x, y) pair each. The x ones are read; a text object keeps no
// vertical offsets, so the y ones are dropped. Empty without an array or when the record does
// not hold all of it.
std::vector<LONG> RecordAdvances(const PDEmfRecord& r, DWORD offDx, DWORD count, DWORD options) {
    // The distance between two x advances: 4 bytes, or 8 with ETO_PDY. Three characters with pairs
    // are then read at offDx, offDx + 8 and offDx + 16.
    const DWORD step = (options & ETO_PDY) ? 2 * sizeof(LONG) : sizeof(LONG);
    std::vector<LONG> out;
    // The array is checked before the resize, so a count the record cannot back allocates nothing.
    if (offDx == 0 || !r.HasArray(offDx, count, step)) {
        return out;
    }
    out.resize(count);
    for (DWORD i = 0; i < count; ++i) {
        out[i] = r.Get<LONG>(offDx + i * step);
    }
    return out;
}

// The character set of the font the working page holds as current; 0 without one.
BYTE CurrentCharSet(CPDDocument* doc) {
    // ConvertRecordText takes its code page from this, which is why the record handlers call
    // RealizeFont before they convert 8-bit text.
    CPDPageFonts* fonts = PDGetPageFonts(doc ? doc->GetWorkingPage() : nullptr);
    return fonts && fonts->m_current ? fonts->m_current->GetFontRecord().charSet : BYTE{0};
}

}  // namespace

// Turns 8-bit text into UTF-16 by the font's character set and folds the per-byte advances into
// one per character. On success, advances is either empty (none were given) or exactly as long as
// chars. An empty string counts as a failure here; ConvertRecordText answers that case before
// calling.
bool ConvertNarrowText(const BYTE* bytes, DWORD count, BYTE charSet, const LONG* byteAdvances,
                       std::vector<WCHAR>* chars, std::vector<LONG>* advances) {
    chars->clear();
    advances->clear();
    // MultiByteToWideChar takes its length as an int, so a larger count would turn negative in the
    // cast.
    if (count == 0 || count > static_cast<DWORD>(INT32_MAX)) {
        return false;
    }
    const UINT codePage = static_cast<UINT>(PDCharsetToCodePage(charSet));
    // Symbol and ANSI text map one byte to one character without the system's converter. Symbol
    // bytes go to the private use range where symbol fonts keep their glyphs: 0x41 becomes 0xF041.
    const bool byTable = charSet == SYMBOL_CHARSET || charSet == ANSI_CHARSET;
    if (byTable) {
        chars->resize(count);
        for (DWORD i = 0; i < count; ++i) {
            const BYTE b = bytes[i];
            (*chars)[i] = charSet == SYMBOL_CHARSET ? static_cast<WCHAR>(0xF000 + b) : PDCodePage1252ToUnicode(b);
        }
    } else {
        const auto* text = reinterpret_cast<const char*>(bytes);
        const int n = MultiByteToWideChar(codePage, 0, text, static_cast<int>(count), nullptr, 0);
        // More characters than bytes is refused as well, because the advances below are matched on
        // the basis that a character uses at least one byte.
        if (n <= 0 || static_cast<DWORD>(n) > count) {
            return false;
        }
        chars->resize(static_cast<size_t>(n));
        if (MultiByteToWideChar(codePage, 0, text, static_cast<int>(count), chars->data(), n) != n) {
            chars->clear();
            return false;
        }
    }
    if (!byteAdvances) {
        return true;
    }
    // One advance per character; a double-byte character's pair of advances counts once.
    const bool fewer = chars->size() < count;
    advances->reserve(chars->size());
    for (DWORD i = 0; i < count && advances->size() < chars->size(); ++i) {
        LONG dx = byteAdvances[i];
        // Pairs are merged when the conversion gave fewer characters than bytes. In code page 932
        // the bytes 82 A0 41 with advances 10, 10, 8 give two characters with advances 20 and 8.
        // The inner increment skips the trail byte, and a lead byte at the very end has no partner
        // and keeps its own advance.
        if (!byTable && fewer && i + 1 < count && IsDBCSLeadByteEx(codePage, bytes[i])) {
            // Summed in 64 bits and clamped, since two large advances from the file could overflow
            // a LONG.
            const int64_t pair = int64_t{dx} + byteAdvances[++i];
            dx = static_cast<LONG>(std::clamp<int64_t>(pair, INT32_MIN, INT32_MAX));
        }
        advances->push_back(dx);
    }
    // Characters the loop did not reach get a zero advance, which keeps both arrays the same
    // length.
    advances->resize(chars->size(), 0);
    return true;
}

// Fonts named like a printer's temporary files are realised like any other: the player never
// searches, copies or registers font files of the shared temporary folder.
void CPDEmfPlayer::OnExtCreateFontIndirectW(const PDEmfRecord& r) {
    // The table index sits at offset 8 and the wide LOGFONT starts at 12. Longer records are
    // accepted and the bytes past the 92 are ignored.
    if (!r.Has(12, kLogFontW)) {
        return;
    }
    LOGFONTA record{};
    // The numeric fields are laid out alike in the ANSI and wide structures and are copied as one
    // block; the face name differs in width and is converted separately.
    std::memcpy(&record, r.At(12), kLogFontNumeric);
    WCHAR face[LF_FACESIZE] = {};
    std::memcpy(face, r.At(12 + kLogFontNumeric), sizeof(face));
    // The name in the file may fill all 32 units with no terminator, and the conversion below
    // reads up to a null.
    face[LF_FACESIZE - 1] = 0;
    WideCharToMultiByte(CP_ACP, 0, face, -1, record.lfFaceName, LF_FACESIZE, nullptr, nullptr);
    // A name that needs more than 32 bytes in the ANSI code page makes the conversion fail,
    // possibly without a terminator, so one is set here.
    record.lfFaceName[LF_FACESIZE - 1] = 0;

    auto font = std::unique_ptr<PDMetaFontRecord>(new (std::nothrow) PDMetaFontRecord());
    auto entry = std::unique_ptr<CPDMetaObjectEntry>(new (std::nothrow) CPDMetaObjectEntry());
    if (!font || !entry) {
        return;
    }
    LOGFONTA lf = record;
    MemoryDC mem;
    mem.Select(lf);
    OUTLINETEXTMETRICA otm{};
    if (mem.font && HasOutline(mem.dc, &otm) && lf.lfFaceName[0] != 0) {
        GetObjectA(mem.font, sizeof(lf), &lf);
    } else {
        // No outline font came of the record as it stands. A symbol font keeps its name and is
        // tried again with the default character set; for others the name is blanked so that GDI
        // chooses by the remaining attributes. The face GDI settles on is then stored in place of
        // the recorded one.
        if (lf.lfCharSet == kSymbolCharset) {
            lf.lfCharSet = DEFAULT_CHARSET;
        } else {
            std::strcpy(lf.lfFaceName, " ");
        }
        mem.Select(lf);
        if (mem.font) {
            GetObjectA(mem.font, sizeof(lf), &lf);
            GetTextFaceA(mem.dc, LF_FACESIZE, lf.lfFaceName);
        }
    }
    RestoreFromRecord(&lf, record);
    font->font = lf;
    entry->kind = kPDMetaKindFont;
    entry->font = std::move(font);
    const DWORD index = r.Get<DWORD>(8);
    // With an index past the table's limit the entry is not stored and is freed on return.
    if (index <= static_cast<DWORD>(kPDMaxMetaObjectIndex)) {
        m_objects.Create(static_cast<int>(index), std::move(entry));
    }
}

// Makes the font current in the document, registering it on first use. Variant 0 is for character
// text and variant 1 for glyph indices; each has its own usage and key in the font record, so
// later text with the same variant takes the short path. False means the font could not be created
// or registered; nothing is cached then, and the next call tries again.
bool CPDEmfPlayer::RealizeFont(PDMetaFontRecord* font, int variant) {
    if (font->usage[variant] && font->formatKey[variant] != 0) {
        return SelectDocFont(m_doc, font->usage[variant], font->formatKey[variant]);
    }
    LOGFONTA lf = font->font;
    // WideCharToMultiByte can leave '?' for characters the ANSI code page lacks, so such a name
    // may belong to another script and the ANSI character set is not insisted on.
    if (variant == 0 && lf.lfCharSet == ANSI_CHARSET && lf.lfFaceName[0] == '?') {
        lf.lfCharSet = DEFAULT_CHARSET;
    }
    MemoryDC mem;
    mem.Select(lf);
    if (!mem.font) {
        return false;
    }
    TEXTMETRICA tm{};
    GetTextMetricsA(mem.dc, &tm);
    // Taken from the font GDI realised, not from the record; a set not in the list stays 0.
    BYTE charSet = 0;
    for (BYTE kept : kKeptCharsets) {
        if (tm.tmCharSet == kept) {
            charSet = kept;
        }
    }
    OUTLINETEXTMETRICA otm{};
    // Boldness is read from the realised font's own selection flags, not from the weight in the
    // record. A font without outline metrics counts as normal.
    const int weight = HasOutline(mem.dc, &otm) && (otm.otmfsSelection & kBoldSelection) ? FW_BOLD : FW_NORMAL;
    char face[LF_FACESIZE];
    std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
    // Character text is registered under the face GDI mapped to. Glyph indices keep the recorded
    // name, because their numbers mean something in one particular font.
    if (variant == 0) {
        GetTextFaceA(mem.dc, LF_FACESIZE, face);
    }
    face[LF_FACESIZE - 1] = 0;

    const LOGFONTA& rec = font->font;
    // A recorded height of 0 asks for GDI's default size, so the realised height stands in for it.
    POINT size = MapVector(POINT{rec.lfWidth, rec.lfHeight != 0 ? rec.lfHeight : tm.tmHeight});
    int escapement = rec.lfEscapement;
    // A transform that turns the height onto the x axis turns the text.
    if (rec.lfWidth == 0 && rec.lfHeight != 0 && size.x != 0 && size.y == 0) {
        const double h = rec.lfHeight, w = rec.lfWidth, mw = size.x;
        // As w is 0 here, c comes down to the sign of h times mw. A height of -20 mapped to x =
        // -400 gives c = 1 and 90 degrees (900 tenths); mapped to x = 400 it gives c = -1 and 270
        // degrees. The length then moves back from x to y as the height.
        const double c = h * mw / (std::sqrt(h * h + w * w) * std::sqrt(mw * mw));
        if (std::fabs(c) > 0.01) {
            size.y = size.x;
            size.x = 0;
            escapement = c > 0 ? 900 : 2700;
        }
    }
    // A negative height means character height and a positive one cell height. A mapping that
    // flips y would swap the two meanings, so the sign is put back: -20 mapped to 300 becomes
    // -300.
    if (rec.lfHeight < 0 && size.y > 0) {
        size.y = -size.y;
    }
    const POINT metrics = MapVector(POINT{tm.tmAveCharWidth, tm.tmExternalLeading});
    // A negative y scale mirrors the page, so the same turn runs the other way.
    if (m_state->GetScaleY() < 0) {
        escapement = -escapement;
    }
    PDFontRequest request;
    request.height = size.y;
    request.width = size.x;
    request.escapement = escapement;
    request.weight = weight;
    request.italic = rec.lfItalic;
    request.underline = rec.lfUnderline;
    request.strikeOut = rec.lfStrikeOut;
    request.charSet = charSet;
    request.averageWidth = metrics.x;
    request.externalLeading = metrics.y;
    request.face = face;
    request.variant = static_cast<BYTE>(variant);
    CPDFontUsage* usage = nullptr;
    DWORD key = 0;
    if (!AddFontUsageObject(request, m_doc, &usage, &key)) {
        return false;
    }
    font->usage[variant] = usage;
    font->formatKey[variant] = key;
    return SelectDocFont(m_doc, usage, key);
}

// The font record of the selected font: a stock one is made for the call.
PDMetaFontRecord* CPDEmfPlayer::SelectedFont(std::unique_ptr<PDMetaFontRecord>* stock) const {
    // Stock fonts are not in the object table. Their record is built into the caller's pointer and
    // lives as long as that does, so what RealizeFont caches in it is gone after the call. Null
    // comes back for an unknown stock number, an empty slot or an object that is not a font; text
    // is then still emitted, but without RealizeFont.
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

void CPDEmfPlayer::OnExtTextOutW(const PDEmfRecord& r) {
    if (!r.Has(kEmrText, 40)) {
        return;
    }
    const DWORD count = r.Get<DWORD>(44);
    const DWORD offString = r.Get<DWORD>(48);
    const DWORD options = r.Get<DWORD>(52);
    const DWORD offDx = r.Get<DWORD>(72);
    // Checked before the buffer is allocated, since the count comes straight from the file.
    if (count != 0 && !r.HasArray(offString, count, sizeof(WCHAR))) {
        return;
    }
    std::vector<WCHAR> chars(count);
    if (count != 0) {
        std::memcpy(chars.data(), r.At(offString), count * sizeof(WCHAR));
    }
    // A lone space, plain or in the symbol range, has nothing to show, so just its box is painted.
    if (count == 0 || (count == 1 && (chars[0] == 0x0020 || chars[0] == 0xF020))) {
        EmitOpaqueBox(r.Get<RECT>(56), options);
        return;
    }
    const int variant = (options & ETO_GLYPH_INDEX) ? 1 : 0;
    DWORD align = m_state->textAlign;
    // Glyph indices are not characters: they get no reading order, and small values are valid
    // glyph numbers that must not be blanked.
    if (variant == 1) {
        align &= ~kRtlReading;
    } else {
        for (WCHAR& c : chars) {
            // Control characters and the first part of the private use area become spaces. The
            // range from 0xF000 is left alone, since symbol text lives there.
            if (c < 0x20 || (c >= 0xE000 && c <= 0xE7FF)) {
                c = 0x20;
            }
        }
    }
    const POINT at = TextOrigin(r, kEmrText, align);
    const RECT box = MapTextBox(r.Get<RECT>(56), false);
    std::unique_ptr<PDMetaFontRecord> stock;
    if (PDMetaFontRecord* font = SelectedFont(&stock)) {
        RealizeFont(font, variant);
    }
    std::vector<LONG> advances = RecordAdvances(r, offDx, count, options);
    if (!advances.empty()) {
        // A mapped up vector that lies wholly on the x axis means the page is turned by a quarter,
        // so advances along logical x come out on y.
        const POINT up = MapVector(POINT{0, 100});
        const bool vertical = up.x != 0 && up.y == 0;
        // A zero last advance takes the one before it: 10, 12, 0 becomes 10, 12, 12.
        if (advances[count - 1] == 0 && count > 1) {
            advances[count - 1] = advances[count - 2];
        }
        for (LONG& dx : advances) {
            const POINT v = MapVector(POINT{dx, 0});
            // On a turned page the length is taken from y without its sign; otherwise the mapped x
            // is kept, sign included.
            dx = vertical && v.y != 0 ? std::abs(v.y) : v.x;
        }
    }
    EmitText(at, box, &chars, &advances, options, align);
}

// With TA_UPDATECP, GDI writes at the current position and ignores the point given in the call, so
// the record's point at offset is not read.
POINT CPDEmfPlayer::TextOrigin(const PDEmfRecord& r, DWORD offset, DWORD align) const {
    return MapPoint((align & TA_UPDATECP) ? m_state->current : r.Get<POINT>(offset));
}

// An all-zero box stands for no box and must stay zero, because a mapping with an offset would
// turn it into a real rectangle. OnPolyTextOut passes always to map it regardless. The corners are
// mapped one by one, so under a flipping transform left may exceed right, or top exceed bottom.
RECT CPDEmfPlayer::MapTextBox(const RECT& box, bool always) const {
    if (!always && box.left == 0 && box.top == 0 && box.right == 0 && box.bottom == 0) {
        return RECT{};
    }
    POINT c[2] = {{box.left, box.top}, {box.right, box.bottom}};
    MapPoints(c, 2);
    return RECT{c[0].x, c[0].y, c[1].x, c[1].y};
}

// Shared path for 8-bit strings: checks the string, decodes it in the current font's character set
// and maps the advances to page units. The font must be realised first. False means the string
// should not be drawn.
bool CPDEmfPlayer::ConvertRecordText(const PDEmfRecord& r, DWORD offString, DWORD count, DWORD offDx,
                                     DWORD options, std::vector<WCHAR>* chars, std::vector<LONG>* advances) const {
    if (!r.HasArray(offString, count, 1)) {
        return false;
    }
    if (count == 0) {
        chars->clear();
        advances->clear();
        return true;  // an empty string still paints its box
    }
    // Read per byte here; ConvertNarrowText folds them to one per character before they are
    // mapped.
    const std::vector<LONG> byteAdvances = RecordAdvances(r, offDx, count, options);
    if (!ConvertNarrowText(r.At(offString), count, CurrentCharSet(m_doc),
                           byteAdvances.empty() ? nullptr : byteAdvances.data(), chars, advances)) {
        return false;
    }
    for (LONG& dx : *advances) {
        dx = MapVector(POINT{dx, 0}).x;
    }
    return true;
}

// Every text record ends here: the player's colours, background mode, brush and raster operation
// join the text in one run for BuildTextObject. Position, box and advances must already be mapped.
// The run points into the caller's vectors, so those have to outlive the call.
bool CPDEmfPlayer::EmitText(POINT at, const RECT& box, std::vector<WCHAR>* chars, std::vector<LONG>* advances,
                            DWORD options, DWORD align) {
    // A builder given fewer advances than characters would read past the array, so a mismatched
    // set is dropped whole and the run goes without advances.
    if (!advances->empty() && advances->size() != chars->size()) {
        advances->clear();
    }
    Attributes a;
    CollectBrush(m_state->brush, &a, false);
    PDTextRun run;
    run.x = at.x;
    run.y = at.y;
    run.count = static_cast<DWORD>(chars->size());
    run.chars = chars->data();
    run.options = options;
    run.box = box;
    run.advances = advances->empty() ? nullptr : advances->data();
    run.background = m_state->backgroundColor;
    run.text = m_state->textColor;
    run.align = align;
    run.backgroundMode = m_state->backgroundMode;
    run.rop3 = ConvertRopCode(static_cast<DWORD>(m_state->rop2), TRUE);
    run.brushKind = a.a.brushKind;
    run.brush = a.a.brush;
    run.brushBytes = a.a.brushBytes;
    return BuildTextObject(run, m_doc, m_target);
}

// A text record with nothing to write still paints its box when it asks for an opaque one:
// programs fill cells and backgrounds this way (an empty string with ETO_OPAQUE).
void CPDEmfPlayer::EmitOpaqueBox(const RECT& box, DWORD options) {
    // Without ETO_OPAQUE an empty string leaves no mark, so no object is made.
    if (!(options & ETO_OPAQUE)) {
        return;
    }
    std::vector<WCHAR> none;
    std::vector<LONG> noAdvances;
    // With no characters the origin does not matter; the box carries the whole result.
    EmitText(POINT{}, MapTextBox(box, false), &none, &noAdvances, options, m_state->textAlign);
}

void CPDEmfPlayer::OnExtTextOutA(const PDEmfRecord& r) {
    if (!r.Has(kEmrText, 40)) {
        return;
    }
    const DWORD count = r.Get<DWORD>(44);
    const DWORD offString = r.Get<DWORD>(48);
    const DWORD options = r.Get<DWORD>(52);
    const RECT box = r.Get<RECT>(56);
    const DWORD offDx = r.Get<DWORD>(72);
    if (count != 0 && !r.HasArray(offString, count, 1)) {
        return;
    }
    std::unique_ptr<PDMetaFontRecord> stock;
    PDMetaFontRecord* font = SelectedFont(&stock);
    // The recorder works in logical units, so it gets the record's point, box and font as they
    // are: nothing is mapped and RealizeFont is not called.
    if (m_inPath) {
        if (count == 0) {
            return;
        }
        // Text inside a bracket becomes part of the path, drawn in logical units.
        std::vector<char> text(count);
        std::memcpy(text.data(), r.At(offString), count);
        // The font is made for this one call and deselected before it is deleted. Without one, the
        // recorder draws with whatever font it holds.
        HFONT made = font ? CreateFontIndirectA(&font->font) : nullptr;
        HGDIOBJ old = made ? SelectObject(m_pathRecorder, made) : nullptr;
        SetBkMode(m_pathRecorder, m_state->backgroundMode);
        const POINT p = r.Get<POINT>(36);
        ExtTextOutA(m_pathRecorder, p.x, p.y, options, &box, text.data(), count, nullptr);
        if (made) {
            SelectObject(m_pathRecorder, old);
            DeleteObject(made);
        }
        return;
    }
    if (count == 0 || (count == 1 && *r.At(offString) == ' ')) {
        EmitOpaqueBox(box, options);
        return;
    }
    const DWORD align = m_state->textAlign;
    const POINT at = TextOrigin(r, kEmrText, align);
    const RECT mappedBox = MapTextBox(box, false);
    // Has to come before ConvertRecordText, which reads the character set of the document's
    // current font to choose the code page.
    if (font) {
        RealizeFont(font, 0);
    }
    std::vector<WCHAR> chars;
    std::vector<LONG> advances;
    if (ConvertRecordText(r, offString, count, offDx, options, &chars, &advances)) {
        EmitText(at, mappedBox, &chars, &advances, options, align);
    }
}

// Draws an array of strings held in one record, each with its own point, options, box and
// advances. The font and alignment are fetched once, as the selection cannot change inside a
// record.
void CPDEmfPlayer::OnPolyTextOut(const PDEmfRecord& r, bool wide) {
    constexpr DWORD kFirstText = 40;
    constexpr DWORD kTextBytes = 40;
    const DWORD strings = r.Get<DWORD>(36);
    if (strings == 0 || !r.HasArray(kFirstText, strings, kTextBytes)) {
        return;
    }
    std::unique_ptr<PDMetaFontRecord> stock;
    if (PDMetaFontRecord* font = SelectedFont(&stock)) {
        RealizeFont(font, 0);
    }
    const DWORD align = m_state->textAlign;
    for (DWORD i = 0; i < strings; ++i) {
        // The descriptions lie back to back, 40 bytes each: the first at 40, the second at 80.
        // String and advance offsets inside them count from the start of the record, not of the
        // description.
        const DWORD base = kFirstText + i * kTextBytes;
        const DWORD count = r.Get<DWORD>(base + 8);
        const DWORD offString = r.Get<DWORD>(base + 12);
        const DWORD options = r.Get<DWORD>(base + 16);
        const DWORD offDx = r.Get<DWORD>(base + 36);
        std::vector<WCHAR> chars;
        std::vector<LONG> advances;
        if (wide) {
            // A string that does not fit ends the whole record; those already emitted stay.
            if (!r.HasArray(offString, count, sizeof(WCHAR))) {
                return;
            }
            chars.resize(count);
            if (count != 0) {
                std::memcpy(chars.data(), r.At(offString), count * sizeof(WCHAR));
            }
            advances = RecordAdvances(r, offDx, count, options);
            for (LONG& dx : advances) {
                dx = MapVector(POINT{dx, 0}).x;
            }
        } else if (!ConvertRecordText(r, offString, count, offDx, options, &chars, &advances)) {
            return;
        }
        const POINT at = TextOrigin(r, base, align);
        const RECT box = MapTextBox(r.Get<RECT>(base + 20), true);
        if (!EmitText(at, box, &chars, &advances, options, align)) {
            return;  // the remaining strings are dropped with the one that failed
        }
    }
}

// The compact text record has no string offset and no advances: the text follows the fixed fields
// directly, after a box if there is one.
void CPDEmfPlayer::OnSmallTextOut(const PDEmfRecord& r) {
    constexpr DWORD kNoRect = 0x100;
    constexpr DWORD kSmallChars = 0x200;
    constexpr DWORD kBoxOffset = 36;
    // Covers the reference point at 8, the count at 16 and the options at 20.
    if (!r.Has(8, 16)) {
        return;
    }
    const DWORD count = r.Get<DWORD>(16);
    const DWORD options = r.Get<DWORD>(20);
    const bool hasBox = (options & kNoRect) == 0;
    // The text starts at 52 when the 16-byte box is present and at 36 when it is not.
    const DWORD offString = hasBox ? kBoxOffset + 16 : kBoxOffset;
    // With the small-character flag each character takes one byte and is decoded like 8-bit text;
    // otherwise the string is UTF-16 and is copied as it is.
    const DWORD unit = (options & kSmallChars) ? 1 : sizeof(WCHAR);
    if (count == 0) {
        if (hasBox) {
            EmitOpaqueBox(r.Get<RECT>(kBoxOffset), options);
        }
        return;
    }
    if (!r.HasArray(offString, count, unit)) {
        return;
    }
    const int variant = (options & ETO_GLYPH_INDEX) ? 1 : 0;
    DWORD align = m_state->textAlign;
    if (variant == 1) {
        align &= ~kRtlReading;
    }
    const POINT at = TextOrigin(r, 8, align);
    const RECT box = hasBox ? MapTextBox(r.Get<RECT>(kBoxOffset), false) : RECT{};
    std::unique_ptr<PDMetaFontRecord> stock;
    if (PDMetaFontRecord* font = SelectedFont(&stock)) {
        RealizeFont(font, variant);
    }
    std::vector<WCHAR> chars;
    std::vector<LONG> advances;
    if (unit == 1) {
        // The zero advance offset tells RecordAdvances there is no array, so the run is emitted
        // without advances.
        if (!ConvertRecordText(r, offString, count, 0, 0, &chars, &advances)) {
            return;
        }
    } else {
        chars.resize(count);
        std::memcpy(chars.data(), r.At(offString), count * sizeof(WCHAR));
    }
    EmitText(at, box, &chars, &advances, options, align);
}
