// Text import: fonts, paragraph formats, bullets and the ruler of a text frame, and the cuts that
// make each run drawable as the presentation program draws it (hyperlinks, symbol characters).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "../model/memory.h"
#include "pres_importer.h"
#include "pres_pictures.h"
#include "pres_text_convert.h"
#include "pres_text_dc.h"
#include "win32/codepage.h"
#include "wmf_player.h"

namespace {

// Owns one COM reference for the length of a scope. Callers pass &x.p as an out parameter, and the
// destructor releases what arrived there on whichever path leaves the scope. Copying one would
// release the same reference twice, so a pointer that must outlive the scope is taken out and p
// set to null, as ApplyShapeDefaultsOnce does with its bullets.
struct TextDispatch {
    IDispatch* p = nullptr;
    ~TextDispatch() {
        if (p) p->Release();
    }
};

constexpr int kTextHyperlinkAccent = 6;  // accent 2 in the scheme's colours
// Given on a master to a shape with text whose own type is zero or below. It lies just past
// kTextLastFieldPlace, so ImportRun does not search such a shape for a field.
constexpr LONG kTextMasterPlaceholder = 17;
constexpr LONG kTextHebrew = 1037;
constexpr LONG kTextEnglish = 1033;
constexpr LONG kTextHebrewSet = 177;
constexpr LONG kTextAlignCentre = 2;
constexpr LONG kTextAlignRight = 3;
// Slide number, header, footer and date places: their text holds the program's fields.
constexpr LONG kTextFirstFieldPlace = 13;
constexpr LONG kTextLastFieldPlace = 16;

// Copies exactly `length` characters and adds the terminator. `text` may be null when `length` is
// 0, which still gives an allocated empty string; null comes back only when the allocation fails.
// The caller owns the result and releases it with PDFree.
WCHAR* textCopy(const WCHAR* text, size_t length) {
    auto* out = static_cast<WCHAR*>(PDAlloc(static_cast<unsigned>((length + 1) * sizeof(WCHAR))));
    if (!out) return nullptr;
    if (length) std::memcpy(out, text, length * sizeof(WCHAR));
    out[length] = 0;
    return out;
}

size_t textLength(const WCHAR* text) {
    size_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

// Turns an automation name into an owned ANSI string and takes over the BSTR, which is freed here
// after the conversion has read it. The caller must not use the BSTR again and releases the result
// with PDFree.
char* textName(BSTR name) {
    if (!name) return nullptr;
    char buffer[260];
    CPPTAutomation::WideToAnsi(name, buffer, sizeof buffer);
    SysFreeString(name);
    size_t n = std::strlen(buffer);
    auto* out = static_cast<char*>(PDAlloc(static_cast<unsigned>(n + 1)));
    if (out) std::memcpy(out, buffer, n + 1);
    return out;
}

char* textNameCopy(const char* name) {
    if (!name) return nullptr;
    size_t n = std::strlen(name);
    auto* out = static_cast<char*>(PDAlloc(static_cast<unsigned>(n + 1)));
    if (out) std::memcpy(out, name, n + 1);
    return out;
}

// Automation gives true as -1, and other nonzero values can occur, so flags are brought to 0 or 1
// before they go into the records.
LONG textBool(LONG v) { return v ? 1 : 0; }

// Decides which characters count as symbols when ImportRun and SplitRunByPrivateUse look at a run.
// Both ends count: 0xE001 and 0xF8FF are symbols, 0xE000 is not.
bool textPrivateUse(WCHAR c) { return c >= 0xE001 && c <= 0xF8FF; }

// One piece of `run`: characters [offset, offset + length) of its text, with its own copy of
// the text and the bounds of those characters when the range gives them.
ImportedRun textPiece(IDispatch* range, const ImportedRun& run, LONG offset, LONG length) {
    // The deep copy brings colours, fonts and bounds along, then its text and tabs are replaced.
    // The whole run's tab bounds would not match the tabs in this stretch, so the piece starts
    // with none and ImportRun hands out the shares afterwards.
    ImportedRun piece = CPPTImporter::CopyRun(run);
    PDFree(piece.text);
    PDFree(piece.tabs);
    piece.tabs = nullptr;
    piece.tabCount = 0;
    piece.start = run.start + offset;
    piece.length = length;
    piece.text = textCopy(run.text + offset, static_cast<size_t>(length));
    TextDispatch part;
    // Characters counts from 1 while offset counts from 0. When the call fails, or there is no
    // range, the piece keeps the bounds of the whole run.
    if (range && CPPTAutomation::CallTextRangeByName(range, "Characters", offset + 1, length, &part.p) && part.p) {
        piece.left = CPPTAutomation::GetBoundLeft(part.p);
        piece.top = CPPTAutomation::GetBoundTop(part.p);
        piece.width = CPPTAutomation::GetBoundWidth(part.p);
        piece.height = CPPTAutomation::GetBoundHeight(part.p);
    }
    return piece;
}

// Moves the runs into one PDAlloc array: the struct copy carries the pointers over, so the
// vector's elements must not be freed afterwards. When the array cannot be allocated the runs are
// freed here instead, and the caller sees null with a count of 0.
ImportedRun* textPieces(const std::vector<ImportedRun>& pieces, int* count) {
    *count = 0;
    auto* out = static_cast<ImportedRun*>(PDAlloc(static_cast<unsigned>(pieces.size() * sizeof(ImportedRun))));
    if (!out) {
        for (ImportedRun p : pieces) CPPTImporter::FreeImportedRun(&p);
        return nullptr;
    }
    std::copy(pieces.begin(), pieces.end(), out);
    *count = static_cast<int>(pieces.size());
    return out;
}

}  // namespace

// Maps a Windows language number to the character set used for glyph tests and font lookup. For
// example 1037 gives 177, the value of kTextHebrewSet, and 1045 is found in the second table and
// gives 238. A language in neither the tables nor the switch gives 1.
LONG CPPTImporter::CharsetForLanguage(LONG id) {
    static const LONG ansi[] = {1030, 1031, 1033, 1034, 1035, 1036, 1040, 1043, 1053, 2055,
                                2057, 2064, 3081, 3082, 3084, 4105, 4108, 5129, 7177};
    static const LONG easternEurope[] = {1026, 1029, 1038, 1045, 1048, 1050, 1051, 1060, 2074, 3098};
    for (LONG v : ansi)
        if (v == id) return 0;
    for (LONG v : easternEurope)
        if (v == id) return 238;
    switch (id) {
    case 1041: return 128;
    case 1042: return 129;
    case 2052: return 134;
    case 1028: return 136;
    case 1032: return 161;
    case 1055: return 162;
    case 1037: return 177;
    case 1025:
    case 1065: return 178;
    case 1049:
    case 1058:
    case 1061:
    case 1062: return 204;
    default: return 1;
    }
}

// Covers tab, vertical tab, space, no-break space and the ideographic space. Carriage return and
// line feed do not count, so trimming stops at them.
bool CPPTImporter::IsTextSpace(WCHAR c) { return c == 9 || c == 11 || c == 32 || c == 0xA0 || c == 0x3000; }

// Walks the line lengths from firstStart and returns the line number counted from 1, or -1 when
// the position lies outside the lines. With firstStart 1 and lengths 5 and 3, position 6 is past
// the first line (1 to 5) and gives 2, while position 9 gives -1. The lines must follow one
// another without gaps.
LONG CPPTImporter::FindLineIndex(LONG firstStart, const LONG* lengths, int count, LONG position) {
    LONG start = firstStart;
    for (int i = 0; i < count; ++i) {
        if (position >= start && position < start + lengths[i]) return i + 1;
        start += lengths[i];
    }
    return -1;
}

// Shortens the run in place from its end and keeps at least one character, so a run made up of
// spaces does not become empty. Plain spaces leave the box as it was; a dropped tab is the case
// that pulls the box in.
void CPPTImporter::TrimTrailingSpaces(ImportedRun* run, LONG orientation) {
    if (!run || !run->text) return;
    while (run->length > 1 && IsTextSpace(run->text[run->length - 1])) {
        WCHAR dropped = run->text[run->length - 1];
        run->text[--run->length] = 0;
        // Tab bounds are stored in text order, so the last character that is a tab belongs to the
        // last entry. Dropping both together keeps them in step, and the run then ends where that
        // tab began: a run at left 10 whose last tab starts at 60 gets width 50. Vertical text
        // (orientation 4) shrinks its height in the same way.
        if ((dropped == 9 || dropped == 11) && run->tabs && run->tabCount > 0) {
            const ImportedBounds& tab = run->tabs[--run->tabCount];
            if (orientation == 4)
                run->height = std::max(0.0f, tab.top - run->top);
            else
                run->width = std::max(0.0f, tab.left - run->left);
        }
    }
}

// Reads indent levels and tab stops into arrays that the caller owns and gives back through
// FreeRuler. A part that cannot be read leaves its pointer null and its count 0, so a partly
// filled ruler is a normal result.
ImportedRuler CPPTImporter::ImportRuler(IDispatch* frame) {
    ImportedRuler ruler{};
    TextDispatch r, levels, stops;
    if (!CPPTAutomation::GetRuler(frame, &r.p) || !r.p) return ruler;
    if (CPPTAutomation::GetLevels(r.p, &levels.p) && levels.p) {
        LONG n = std::clamp<LONG>(CPPTAutomation::GetCount(levels.p), 0, 9);
        if (n > 0) {
            ruler.levels = static_cast<ImportedRulerLevel*>(PDAlloc(static_cast<unsigned>(n * sizeof(ImportedRulerLevel))));
            if (ruler.levels) {
                ruler.levelCount = n;
                for (LONG i = 0; i < n; ++i) {
                    TextDispatch level;
                    // The array comes from PDAlloc, so each entry is zeroed first. A level that
                    // cannot be read then stays as zero margins and the levels after it keep their
                    // index.
                    ruler.levels[i] = {};
                    if (CPPTAutomation::CallLevelsItem(static_cast<int>(i + 1), levels.p, &level.p) && level.p)
                        ruler.levels[i] = {CPPTAutomation::GetFirstMargin(level.p), CPPTAutomation::GetLeftMargin(level.p)};
                }
            }
        }
    }
    if (CPPTAutomation::GetTabStops(r.p, &stops.p) && stops.p) {
        ruler.defaultSpacing = CPPTAutomation::GetDefaultSpacing(stops.p);
        // Caps the number the program reports at kImportedMaxTabStops, and turns a negative count
        // into 0, before it sizes the allocation.
        LONG n = std::clamp<LONG>(CPPTAutomation::GetTabStopsCount(stops.p), 0, kImportedMaxTabStops);
        if (n > 0) {
            ruler.tabStops = static_cast<ImportedTabStop*>(PDAlloc(static_cast<unsigned>(n * sizeof(ImportedTabStop))));
            if (ruler.tabStops) {
                ruler.tabStopCount = n;
                for (LONG i = 0; i < n; ++i) {
                    TextDispatch stop;
                    ruler.tabStops[i] = {};
                    if (CPPTAutomation::CallTabStopsItem(static_cast<int>(i + 1), stops.p, &stop.p) && stop.p)
                        ruler.tabStops[i] = {CPPTAutomation::GetType(stop.p), CPPTAutomation::GetPosition(stop.p)};
                }
            }
        }
    }
    return ruler;
}

void CPPTImporter::FreeRuler(ImportedRuler* ruler) {
    if (!ruler) return;
    PDFree(ruler->levels);
    PDFree(ruler->tabStops);
    *ruler = ImportedRuler{};
}

// Serves text ranges and bullets alike, since both hand out a font object. The result owns five
// name strings, which FreeFont releases. The charset starts at -1, meaning not yet decided, and is
// set later by ImportRun and its helpers where a choice is made.
ImportedFont CPPTImporter::ImportFontFormat(IDispatch* range) {
    ImportedFont font{};
    font.charset = -1;
    TextDispatch f;
    if (!CPPTAutomation::GetFont(range, &f.p) || !f.p) return font;
    font.autoRotateNumbers = textBool(CPPTAutomation::GetAutoRotateNumbers(f.p));
    font.bold = textBool(CPPTAutomation::GetBold(f.p));
    font.embeddable = textBool(CPPTAutomation::GetEmbeddable(f.p));
    font.embedded = textBool(CPPTAutomation::GetEmbedded(f.p));
    font.emboss = textBool(CPPTAutomation::GetEmboss(f.p));
    font.italic = textBool(CPPTAutomation::GetItalic(f.p));
    font.shadow = textBool(CPPTAutomation::GetFontShadow(f.p));
    font.subscript = textBool(CPPTAutomation::GetSubscript(f.p));
    font.superscript = textBool(CPPTAutomation::GetSuperscript(f.p));
    font.underline = textBool(CPPTAutomation::GetUnderline(f.p));
    font.color = ReadNamedColor(f.p, "Color");
    font.baselineOffset = CPPTAutomation::GetBaselineOffset(f.p);
    font.size = CPPTAutomation::GetSize(f.p);
    font.name = textName(CPPTAutomation::GetName(f.p));
    font.asciiName = textName(CPPTAutomation::GetNameAscii(f.p));
    font.complexScriptName = textName(CPPTAutomation::GetNameComplexScript(f.p));
    font.farEastName = textName(CPPTAutomation::GetNameFarEast(f.p));
    font.otherName = textName(CPPTAutomation::GetNameOther(f.p));
    return font;
}

// Releases the five names and sets them to null, so a second call finds nothing left to free. The
// other fields keep their values.
void CPPTImporter::FreeFont(ImportedFont* font) {
    if (!font) return;
    for (char** name : {&font->name, &font->asciiName, &font->complexScriptName, &font->farEastName, &font->otherName}) {
        PDFree(*name);
        *name = nullptr;
    }
}

// Returns a zeroed bullet, type 0, when there is none, when it is hidden or when its type is not
// 1, 2 or 3. Callers can therefore read type 0 as no bullet. The bullet's font owns its names,
// which FreeImportedParagraph releases.
ImportedBullet CPPTImporter::ImportBulletFormat(IDispatch* paragraphFormat) {
    ImportedBullet bullet{};
    TextDispatch b;
    if (!CPPTAutomation::GetBullet(paragraphFormat, &b.p) || !b.p || !CPPTAutomation::GetVisible(b.p)) return bullet;
    // With version 8 the type is not asked for and a visible bullet counts as type 1.
    LONG type = InstalledVersion() == 8 ? 1 : CPPTAutomation::GetType(b.p);
    if (type != 1 && type != 2 && type != 3) return bullet;
    bullet.font = ImportFontFormat(b.p);
    if (type == 3) {  // a picture bullet is drawn as a plain one
        bullet.type = 1;
        bullet.useTextColor = 1;
        bullet.useTextFont = 1;
        bullet.character = 0x2022;
        // A start value and number of -1 mark a bullet that does not count. Type 2 alone carries
        // real numbers.
        bullet.startValue = bullet.number = -1;
        return bullet;
    }
    bullet.type = type;
    bullet.useTextColor = textBool(CPPTAutomation::GetUseTextColor(b.p));
    bullet.useTextFont = textBool(CPPTAutomation::GetUseTextFont(b.p));
    bullet.relativeSize = CPPTAutomation::GetRelativeSize(b.p);
    bullet.character = CPPTAutomation::GetCharacter(b.p);
    bullet.style = CPPTAutomation::GetStyle(b.p);
    if (type == 2) {
        bullet.number = CPPTAutomation::GetNumber(b.p);
        bullet.startValue = CPPTAutomation::GetStartValue(b.p);
    } else {
        bullet.startValue = bullet.number = -1;
    }
    return bullet;
}

// Besides filling the record it sets m_rightToLeft, which ImportRun, ImportRunTabs, IsRunDrawable
// and ImportParagraphRuns read later. It must therefore run before the paragraph's runs are read.
ImportedParagraphFormat CPPTImporter::ImportParagraphFormat(IDispatch* range) {
    ImportedParagraphFormat format{};
    TextDispatch f;
    if (!CPPTAutomation::GetParagraphFormat(range, &f.p) || !f.p) {
        // Without this reset the paragraph would take over the direction of the one read before
        // it.
        m_rightToLeft = 0;
        return format;
    }
    format.farEastLineBreakControl = CPPTAutomation::GetFarEastLineBreakControl(f.p);
    format.hangingPunctuation = CPPTAutomation::GetHangingPunctuation(f.p);
    format.lineRuleAfter = CPPTAutomation::GetLineRuleAfter(f.p);
    format.lineRuleBefore = CPPTAutomation::GetLineRuleBefore(f.p);
    format.lineRuleWithin = CPPTAutomation::GetLineRuleWithin(f.p);
    format.wordWrap = textBool(CPPTAutomation::GetWordWrap(f.p));
    format.spaceAfter = CPPTAutomation::GetSpaceAfter(f.p);
    format.spaceBefore = CPPTAutomation::GetSpaceBefore(f.p);
    format.spaceWithin = CPPTAutomation::GetSpaceWithin(f.p);
    format.alignment = CPPTAutomation::GetAlignment(f.p);
    format.baseLineAlignment = CPPTAutomation::GetBaseLineAlignment(f.p);
    format.textDirection = CPPTAutomation::GetTextDirection(f.p);
    m_rightToLeft = format.textDirection == 2 ? 1 : 0;
    format.bullet = ImportBulletFormat(f.p);
    return format;
}

// Makes a deep copy: text, the five font names and the tab bounds get memory of their own, so the
// copy and its source are freed separately. The text is copied up to its terminator, not up to
// run.length. If the tab array cannot be allocated the count goes to 0 too, so the pair stays
// consistent.
ImportedRun CPPTImporter::CopyRun(const ImportedRun& run) {
    ImportedRun copy = run;
    copy.text = run.text ? textCopy(run.text, textLength(run.text)) : nullptr;
    copy.font.name = textNameCopy(run.font.name);
    copy.font.asciiName = textNameCopy(run.font.asciiName);
    copy.font.complexScriptName = textNameCopy(run.font.complexScriptName);
    copy.font.farEastName = textNameCopy(run.font.farEastName);
    copy.font.otherName = textNameCopy(run.font.otherName);
    copy.tabs = nullptr;
    if (run.tabs && run.tabCount > 0) {
        copy.tabs = static_cast<ImportedBounds*>(PDAlloc(static_cast<unsigned>(run.tabCount * sizeof(ImportedBounds))));
        if (copy.tabs)
            std::memcpy(copy.tabs, run.tabs, static_cast<size_t>(run.tabCount) * sizeof(ImportedBounds));
        else
            copy.tabCount = 0;
    }
    return copy;
}

// Frees what the run owns and resets it to zero, but not the struct itself, which may be an
// element of an array or a local. The reset means a second call finds null pointers.
void CPPTImporter::FreeImportedRun(ImportedRun* run) {
    if (!run) return;
    PDFree(run->text);
    PDFree(run->tabs);
    FreeFont(&run->font);
    *run = ImportedRun{};
}

// The runs are released one by one before their array, because the array is the only way to reach
// their strings. Within the format the bullet's font is the part that owns memory.
void CPPTImporter::FreeImportedParagraph(ImportedParagraph* paragraph) {
    if (!paragraph) return;
    for (LONG i = 0; paragraph->runs && i < paragraph->runCount; ++i) FreeImportedRun(&paragraph->runs[i]);
    PDFree(paragraph->runs);
    PDFree(paragraph->text);
    FreeFont(&paragraph->format.bullet.font);
    *paragraph = ImportedParagraph{};
}

// Goes down through paragraphs, runs and fonts and then frees the ruler. It relies on
// paragraphCount counting the filled entries, since ImportTextFrame allocates room for dropped
// paragraphs as well and leaves that room unset.
void CPPTImporter::FreeTextFrame(ImportedTextFrame* frame) {
    if (!frame) return;
    for (LONG i = 0; frame->paragraphs && i < frame->paragraphCount; ++i) FreeImportedParagraph(&frame->paragraphs[i]);
    PDFree(frame->paragraphs);
    FreeRuler(&frame->ruler);
    *frame = ImportedTextFrame{};
}

// Replaces the stored ranges with copies, so the caller keeps its own array and names. A null
// array or a count of 0 simply empties the list. A range without a shape name is stored, but the
// lookups below pass over it.
void CPPTImporter::SetHyperlinkRanges(const ImportedHyperlinkRange* ranges, int count) {
    for (auto& r : m_hyperlinks) PDFree(r.shapeName);
    m_hyperlinks.clear();
    for (int i = 0; ranges && i < count; ++i)
        m_hyperlinks.push_back({ranges[i].shapeName ? textCopy(ranges[i].shapeName, textLength(ranges[i].shapeName)) : nullptr,
                                ranges[i].start, ranges[i].length});
}

void CPPTImporter::SetCurrentShapeName(const WCHAR* name) { m_currentShapeName = name ? name : u""; }

// Tests characters [start, start + length) against the links of one shape. With a link at 10 of
// length 5, a run at 12 of length 6 overlaps it (12 < 15 and 10 < 18), so partial gives true. It
// is not inside the link, because 18 is past 15, so the full test gives false.
bool CPPTImporter::RunOverlapsHyperlink(const WCHAR* shapeName, LONG start, LONG length, bool partial) const {
    if (!shapeName) return false;
    const LONG end = start + length;
    for (const auto& r : m_hyperlinks) {
        if (!r.shapeName || std::u16string_view(r.shapeName) != std::u16string_view(shapeName)) continue;
        const LONG rs = r.start, re = r.start + r.length;
        if (partial ? (start < re && rs < end) : (start >= rs && end <= re)) return true;
    }
    return false;
}

// Cuts a run at the link edges that fall inside it. A run at 10 of length 20 with a link at 15 of
// length 5 gives the cuts 10, 15, 20 and 30, so three pieces of 5, 5 and 10 characters, the middle
// one drawn as a link. It returns null when no link touches the run, and the caller then keeps the
// run whole.
ImportedRun* CPPTImporter::SplitRunByHyperlinks(IDispatch* range, const ImportedRun& run, int* count) {
    *count = 0;
    if (!run.text || run.length <= 0) return nullptr;
    const LONG start = run.start, end = run.start + run.length;
    std::vector<LONG> cuts{start, end};
    bool touched = false;
    for (const auto& r : m_hyperlinks) {
        // m_currentShapeName must already hold the shape being read, because text positions start
        // afresh in each shape and links are told apart by name.
        if (!r.shapeName || m_currentShapeName != r.shapeName) continue;
        const LONG rs = r.start, re = r.start + r.length;
        if (!(start < re && rs < end)) continue;
        touched = true;
        if (rs > start) cuts.push_back(rs);
        if (re < end) cuts.push_back(re);
    }
    if (!touched) return nullptr;
    std::sort(cuts.begin(), cuts.end());
    // Two links that meet, or start together, push the same position twice. Left in, the pair
    // would make a piece of no characters.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<ImportedRun> pieces;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        ImportedRun piece = textPiece(range, run, cuts[i] - start, cuts[i + 1] - cuts[i]);
        // Each link edge inside the run is already a cut, so a piece lies wholly inside a link or
        // wholly outside it and the full test is enough.
        if (RunOverlapsHyperlink(m_currentShapeName.c_str(), cuts[i], cuts[i + 1] - cuts[i], false)) {
            piece.font.underline = 1;
            piece.color = m_schemes[0].colors[kTextHyperlinkAccent];
            piece.font.color = piece.color;
        }
        pieces.push_back(piece);
    }
    return textPieces(pieces, count);
}

// Cuts the run wherever it changes between symbols and other characters. Two letters, one symbol
// and a letter give pieces of 2, 1 and 1 characters, the second with charset 2. It returns null
// when the run has no symbols. RefinePrivateUsePieces looks at the pieces next.
ImportedRun* CPPTImporter::SplitRunByPrivateUse(IDispatch* range, const ImportedRun& run, int* count) {
    *count = 0;
    if (!run.text || run.length <= 0) return nullptr;
    // Keeps the loops within the text as well as the stated length, since the two are stored
    // apart.
    const LONG n = std::min<LONG>(run.length, static_cast<LONG>(textLength(run.text)));
    bool any = false;
    for (LONG i = 0; i < n; ++i) any = any || textPrivateUse(run.text[i]);
    if (!any) return nullptr;
    std::vector<ImportedRun> pieces;
    for (LONG i = 0; i < n;) {
        const bool symbol = textPrivateUse(run.text[i]);
        LONG j = i;
        while (j < n && textPrivateUse(run.text[j]) == symbol) ++j;
        ImportedRun piece = textPiece(range, run, i, j - i);
        // Only the face is kept: the other names would pick another font for the symbols.
        for (char** name : {&piece.font.asciiName, &piece.font.complexScriptName, &piece.font.farEastName,
                            &piece.font.otherName}) {
            PDFree(*name);
            *name = nullptr;
        }
        if (symbol) piece.font.charset = 2;
        pieces.push_back(piece);
        i = j;
    }
    return textPieces(pieces, count);
}

// Finds the angle the program draws the text at by taking a metafile copy of the shape and reading
// the font of its first text record. The result is in tenths of a degree, so 900 means 90 degrees.
// It fails when there is no picture or no text record in it.
bool CPPTImporter::ReadTextEscapement(IDispatch* shape, LONG* tenths) {
    *tenths = 0;
    const std::vector<BYTE> bytes = MetafilePictureBits(CopyShapeMetafile(shape, m_progressWindow.load()), nullptr);
    if (bytes.empty()) return false;
    CPDWmfPlayer player(bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, nullptr);
    LOGFONTA font{};
    int length = 0;
    if (player.ScanTextRuns(&font, &length, 0, 1) < 1) return false;
    *tenths = font.lfEscapement;
    return true;
}

// Lets the program draw the range into a metafile and cuts the run where the metafile's text
// records change, giving each piece the face and character set used there. It returns null when no
// picture or no matching record is found, and the caller then falls back to the run as it was.
ImportedRun* CPPTImporter::SplitRunByMetafile(IDispatch* range, const ImportedRun& run, int* count) {
    *count = 0;
    if (!range || !run.text || run.length <= 0) return nullptr;
    const std::vector<BYTE> bytes = MetafilePictureBits(CopyShapeMetafile(range, m_progressWindow.load()), nullptr);
    if (bytes.empty()) return nullptr;
    CPDWmfPlayer player(bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, nullptr);
    // The first scan passes no buffers and gives the number of records, which sizes the two arrays
    // for the second scan.
    const int records = player.ScanTextRuns(nullptr, nullptr, 0, 0);
    if (records <= 0) return nullptr;
    std::vector<LOGFONTA> fonts(static_cast<size_t>(records));
    std::vector<int> lengths(static_cast<size_t>(records));
    const int found = player.ScanTextRuns(fonts.data(), lengths.data(), run.color, records);
    const LONG n = std::min<LONG>(run.length, static_cast<LONG>(textLength(run.text)));
    // Spaces ahead of a record are stepped over and belong to no piece. For the text " ab cd" and
    // two records of 2 characters, the pieces start at offsets 1 and 4. The pieces may therefore
    // cover less than the whole run.
    LONG offset = 0;
    while (offset < n && run.text[offset] == u' ') ++offset;
    std::vector<ImportedRun> pieces;
    for (int i = 0; i < found && offset < n; ++i) {
        // A record can be longer than the text that is left, so the length is cut to it. Otherwise
        // textPiece would read past the end.
        const LONG length = std::min<LONG>(lengths[static_cast<size_t>(i)], n - offset);
        if (length <= 0) continue;
        const LOGFONTA& lf = fonts[static_cast<size_t>(i)];
        ImportedRun piece = textPiece(range, run, offset, length);
        // The face the program drew these characters in, with its character set.
        for (char** name : {&piece.font.name, &piece.font.asciiName, &piece.font.complexScriptName,
                            &piece.font.farEastName, &piece.font.otherName}) {
            PDFree(*name);
            *name = nullptr;
        }
        const char* face = lf.lfFaceName;
        // For character set 0 the run's own Latin name wins over the face in the metafile when the
        // two differ. Other sets keep the metafile's face.
        if (lf.lfCharSet == 0 && run.font.asciiName && run.font.asciiName[0] && std::strcmp(run.font.asciiName, face) != 0)
            face = run.font.asciiName;
        piece.font.name = textNameCopy(face);
        piece.font.charset = lf.lfCharSet;
        // Links are coloured here because ImportRun does not go on to SplitRunByHyperlinks once
        // this path is taken. The underline follows the drawn font, unlike there, where it is set
        // outright.
        if (RunOverlapsHyperlink(m_currentShapeName.c_str(), piece.start, length, false)) {
            piece.font.underline = lf.lfUnderline ? 1 : 0;
            piece.color = m_schemes[0].colors[kTextHyperlinkAccent];
            piece.font.color = piece.color;
        }
        pieces.push_back(piece);
        offset += length;
        while (offset < n && run.text[offset] == u' ') ++offset;
    }
    if (pieces.empty()) return nullptr;
    return textPieces(pieces, count);
}

// Tells ImportRun whether the run can stay whole in the font it names; false sends it to
// SplitRunByMetafile. It can also change the run: one without a face may have its charset set to
// 0.
bool CPPTImporter::IsRunDrawable(ImportedRun* run, LONG charset, LONG fieldStart, LONG fieldLength) const {
    const char* face = run->font.name && run->font.name[0] ? run->font.name : nullptr;
    if (face && std::strchr(face, '?')) return false;
    // Right-to-left and Hebrew runs pass without a glyph test, so they are not cut by metafile
    // unless their face name holds a '?'.
    if (m_rightToLeft || charset == 177) return true;
    const BYTE set = static_cast<BYTE>(charset);
    const LONG n = std::min<LONG>(run->length, static_cast<LONG>(textLength(run->text)));
    if (fieldLength > 0) {
        // The program draws its field in a font of its own: the rest of the text decides.
        if (fieldStart > 0) return FontHasGlyphs(face, set, run->text, static_cast<int>(std::min(fieldStart, n)));
        const LONG after = std::min(fieldLength, n);
        return FontHasGlyphs(face, set, run->text + after, static_cast<int>(n - after));
    }
    if (face) return FontHasGlyphs(face, set, run->text, static_cast<int>(n));
    // Without a face the font lookup gets null. In notes mode such a run is not tested at all and
    // goes straight to the metafile.
    if (m_notesMode || !FontHasGlyphs(nullptr, set, run->text, static_cast<int>(n))) return false;
    if (charset != 0) {
        if (!FontHasGlyphs(nullptr, 0, run->text, static_cast<int>(n))) return false;
        run->font.charset = 0;
    }
    // A far-east face of another character set that draws the text would be the program's pick.
    if (run->font.farEastName && run->font.farEastName[0]) {
        const int other = PDImportFaceCharset(run->font.farEastName, static_cast<int>(charset));
        if (other != 0 && other != charset &&
            FontHasGlyphs(run->font.farEastName, static_cast<BYTE>(other), run->text, static_cast<int>(n)))
            return false;
    }
    return true;
}

// Takes the pieces of SplitRunByPrivateUse and replaces some of them with finer ones from the
// metafile, keeping the text order. Both the array and the count are exchanged for new ones, so
// pointers into the old array are invalid afterwards.
void CPPTImporter::RefinePrivateUsePieces(IDispatch* range, const ImportedRun& run, LONG charset,
                                          ImportedRun** pieces, int* count) {
    if (!*pieces || *count <= 0) return;
    std::vector<ImportedRun> out;
    for (int i = 0; i < *count; ++i) {
        ImportedRun& piece = (*pieces)[i];
        const bool symbol = piece.font.charset == 2;
        // A symbol stretch is split by the program's metafile when that gives parts; another
        // stretch only when its font lacks a glyph.
        bool split = symbol || !FontHasGlyphs(piece.font.name, static_cast<BYTE>(charset), piece.text,
                                              static_cast<int>(piece.length));
        ImportedRun* parts = nullptr;
        int made = 0;
        TextDispatch stretch;
        if (split &&
            CPPTAutomation::CallTextRangeByName(range, "Characters", piece.start - run.start + 1, piece.length,
                                                &stretch.p) &&
            stretch.p)
            parts = SplitRunByMetafile(stretch.p, piece, &made);
        if (!parts) {
            // The struct moves over with its strings, so this piece must not be freed here.
            out.push_back(piece);
            continue;
        }
        for (int k = 0; k < made; ++k) out.push_back(parts[k]);
        // The parts now live in `out`, so only their array is freed. The piece they replace still
        // owns its strings and is released in full on the next line.
        PDFree(parts);
        FreeImportedRun(&piece);
    }
    PDFree(*pieces);
    *pieces = textPieces(out, count);
}

// Stores the bounds of the run's tabs and vertical tabs in text order, so the n-th entry belongs
// to the n-th tab character. TrimTrailingSpaces and the sharing among pieces in ImportRun both
// depend on that order.
void CPPTImporter::ImportRunTabs(IDispatch* range, ImportedRun* run) {
    LONG tabs = 0;
    for (LONG i = 0; i < run->length; ++i) tabs += (run->text[i] == 9 || run->text[i] == 11) ? 1 : 0;
    if (!tabs) return;
    run->tabs = static_cast<ImportedBounds*>(PDAlloc(static_cast<unsigned>(tabs * sizeof(ImportedBounds))));
    if (!run->tabs) return;
    run->tabCount = tabs;
    LONG k = 0;
    for (LONG i = 0; i < run->length; ++i) {
        if (run->text[i] != 9 && run->text[i] != 11) continue;
        TextDispatch c;
        // A tab that cannot be measured keeps zero bounds but still takes its entry, so later tabs
        // do not slip by one.
        run->tabs[k] = {};
        if (CPPTAutomation::CallTextRangeByName(range, "Characters", i + 1, 1, &c.p) && c.p)
            run->tabs[k] = {CPPTAutomation::GetBoundLeft(c.p), CPPTAutomation::GetBoundTop(c.p),
                            CPPTAutomation::GetBoundWidth(c.p), CPPTAutomation::GetBoundHeight(c.p)};
        // Before version 10 a right-to-left tab reaches to the character after it.
        TextDispatch next;
        // The next character is at i + 2, because Characters counts from 1. The width then becomes
        // the distance from the tab's left edge to that character's left edge.
        if (m_rightToLeft && InstalledVersion() <= 9 && i + 1 < run->length &&
            CPPTAutomation::CallTextRangeByName(range, "Characters", i + 2, 1, &next.p) && next.p)
            run->tabs[k].width = CPPTAutomation::GetBoundLeft(next.p) - run->tabs[k].left;
        ++k;
    }
}

// Reads one run, or one line of it, and returns an array of records that the caller owns; null
// with a count of 0 means nothing to keep. Meeting texts are handled first and end the work.
// Otherwise the run is cut at symbols, by metafile or at links, whichever applies first, and a run
// that none of them cuts comes back as an array of one.
ImportedRun* CPPTImporter::ImportRun(IDispatch* range, LONG line, LONG lineIndex, CPDDocument* document,
                                     ImportedShape* record, int* count, const ImportedRun* previous) {
    (void)document;
    *count = 0;
    TextDispatch lineRange;
    IDispatch* r = range;
    // A line of -1 reads the range as it stands. Another value picks that line of it, counted from
    // 1.
    if (line != -1) {
        if (!CPPTAutomation::CallTextRangeByName(range, "Lines", line, 1, &lineRange.p) || !lineRange.p) return nullptr;
        r = lineRange.p;
    }
    ImportedRun run{};
    run.font = ImportFontFormat(r);
    run.color = run.font.color;
    run.backgroundColor = m_layoutMode == 1 ? m_titleMasterBackground : m_slideMasterBackground;
    run.lineIndex = lineIndex;
    run.start = CPPTAutomation::GetStart(r);
    run.left = CPPTAutomation::GetBoundLeft(r);
    run.top = CPPTAutomation::GetBoundTop(r);
    run.width = CPPTAutomation::GetBoundWidth(r);
    run.height = CPPTAutomation::GetBoundHeight(r);
    run.indentLevel = CPPTAutomation::GetIndentLevel(r);
    run.languageId = CPPTAutomation::GetLanguageID(r);
    BSTR text = CPPTAutomation::GetText(r);
    size_t n = text ? SysStringLen(text) : 0;
    // The length is the text's: a length read apart could point past it.
    if (n && (text[n - 1] == 13 || text[n - 1] == 10)) --n;
    // Without a shape record the text is emptied, so the test below frees the run and returns
    // null.
    if (!record) n = 0;
    run.text = textCopy(text ? text : u"", n);
    if (text) SysFreeString(text);
    run.length = static_cast<LONG>(n);
    if (!run.text || run.length == 0) {
        FreeImportedRun(&run);
        return nullptr;
    }
    // On a master every shape with text counts as a placeholder of its own kind.
    if (m_masterMode && record && record->info && record->info->placeholderType <= 0)
        record->info->placeholderType = kTextMasterPlaceholder;
    ImportRunTabs(r, &run);
    // Shadowed or embossed text is read without them, as the program draws its plain letters,
    // and gets them back when the run is done.
    struct PlainLetters {
        // Undoes the change on each way out of ImportRun, including the early returns for meeting
        // texts and failed allocations. The flags record which effect was really switched off. The
        // destructor body runs before the font member is released, so the pointer is still valid
        // when the effects are put back.
        TextDispatch font;
        bool shadow = false, emboss = false;
        ~PlainLetters() {
            if (shadow) CPPTAutomation::PutShadow(font.p, -1);
            if (emboss) CPPTAutomation::PutEmboss(font.p, -1);
        }
    } plain;
    if ((run.font.shadow || run.font.emboss) && CPPTAutomation::GetFont(r, &plain.font.p) && plain.font.p) {
        if (run.font.shadow) plain.shadow = CPPTAutomation::PutShadow(plain.font.p, 0);
        if (run.font.emboss) plain.emboss = CPPTAutomation::PutEmboss(plain.font.p, 0);
    }
    // A file opened for a meeting shows the meeting's own texts in place of its placeholders.
    IPDImportHost* host = PDGetImportHost();
    if (host && host->IsImporting()) {
        ImportedRun extra[2] = {};
        const int made =
            ReplaceMeetingPlaceholders(r, &run, extra, host, previous, m_ruler, record ? record->left : 0.0f);
        // The count includes the run itself: a value of 3 means the run and both extras. It must
        // not be above 3, since the extras array has two places. This path returns before
        // character sets, links and right-to-left measuring are looked at.
        if (made) {
            auto* out = static_cast<ImportedRun*>(PDAlloc(static_cast<unsigned>(made * sizeof(ImportedRun))));
            if (!out) {
                FreeImportedRun(&run);
                for (int i = 1; i < made; ++i) FreeImportedRun(&extra[i - 1]);
                return nullptr;
            }
            out[0] = run;
            for (int i = 1; i < made; ++i) out[i] = extra[i - 1];
            *count = made;
            return out;
        }
    }
    // A partial overlap is enough here, because the question is whether the run needs cutting at a
    // link at all. Notes mode ignores links.
    const bool touched = !m_notesMode && RunOverlapsHyperlink(m_currentShapeName.c_str(), run.start, run.length, true);
    LONG charset = CharsetForLanguage(run.languageId);
    const bool named = run.font.name && run.font.name[0];
    // A named face draws in the set the application gives it. A Hebrew run keeps its own set
    // where its face serves it among others: that set is what lays it right to left, and such
    // a face answers its Western set first, which would store the word backwards.
    if (named) {
        const LONG face = PDImportFaceCharset(run.font.name, static_cast<int>(charset));
        if (charset != kTextHebrewSet || !PDImportFaceServes(run.font.name, kTextHebrewSet)) charset = face;
    }
    bool privateUse = false;
    for (LONG i = 0; i < run.length; ++i) privateUse = privateUse || textPrivateUse(run.text[i]);
    ImportedRun* pieces = nullptr;
    // Symbols are cut out only for a run that has a named face, does not touch a link and is not
    // already in character set 2. A touched run goes through the branch below, where the link
    // colours are applied.
    if (!touched && charset != 2 && named && privateUse) {
        pieces = SplitRunByPrivateUse(r, run, count);
        RefinePrivateUsePieces(r, run, charset, &pieces, count);
    } else {
        if (!touched && charset == 2) run.font.charset = 2;
        // The field of a header or footer place, markers included: its text is the program's.
        LONG fieldStart = 0, fieldLength = 0;
        const LONG kind = record && record->info ? record->info->placeholderType : 0;
        if (kind >= kTextFirstFieldPlace && kind <= kTextLastFieldPlace) {
            const std::u16string_view text(run.text, static_cast<size_t>(run.length));
            const size_t open = text.find(u'\u2039');
            // For a text of five characters followed by a mark, a number sign and a closing mark,
            // open is 5 and close is 7, so the field starts at 5 and is 3 long. An opening mark
            // with no closing one leaves the length at 0, and IsRunDrawable then judges the whole
            // text.
            const size_t close = open == std::u16string_view::npos ? open : text.find(u'\u203A', open + 1);
            if (close != std::u16string_view::npos) {
                fieldStart = static_cast<LONG>(open);
                fieldLength = static_cast<LONG>(close - open + 1);
            }
        }
        if (!IsRunDrawable(&run, charset, fieldStart, fieldLength)) {
            TextDispatch whole;
            // Asks for run.length characters, which leaves out a paragraph mark that was cut from
            // the text above. When the metafile gives nothing, pieces stays null and the run is
            // returned whole.
            if (CPPTAutomation::CallTextRangeByName(r, "Characters", 1, run.length, &whole.p) && whole.p)
                pieces = SplitRunByMetafile(whole.p, run, count);
        } else if (touched) {
            pieces = SplitRunByHyperlinks(r, run, count);
        }
    }
    if (pieces) {
        // Each piece takes its own share of the run's tab bounds, in order.
        LONG used = 0;
        for (int i = 0; i < *count; ++i) {
            ImportedRun& p = pieces[i];
            LONG tabs = 0;
            for (LONG k = 0; k < p.length; ++k) tabs += (p.text[k] == 9 || p.text[k] == 11) ? 1 : 0;
            // If a run has three tabs and its pieces hold one and two, the first takes entry 0 and
            // the second entries 1 and 2. A piece whose share would reach past the stored entries
            // gets none.
            if (tabs && run.tabs && used + tabs <= run.tabCount) {
                p.tabs = static_cast<ImportedBounds*>(PDAlloc(static_cast<unsigned>(tabs * sizeof(ImportedBounds))));
                if (p.tabs) {
                    std::memcpy(p.tabs, run.tabs + used, static_cast<size_t>(tabs) * sizeof(ImportedBounds));
                    p.tabCount = tabs;
                }
            }
            used += tabs;
        }
        // The pieces own copies of their strings and tabs, so the original can go. They also
        // return before the right-to-left measuring below, which is for uncut runs.
        FreeImportedRun(&run);
        return pieces;
    }
    // From version 10 the run's box is measured again from its characters. For earlier versions
    // ImportTextFrame moves the runs with AdjustRtlRun instead, once the whole paragraph is known.
    if (m_rightToLeft && InstalledVersion() >= 10) MeasureRtlRun(r, &run, m_verticalText ? 4 : 1);
    if (charset == kTextHebrewSet) run.font.charset = kTextHebrewSet;
    auto* one = static_cast<ImportedRun*>(PDAlloc(sizeof(ImportedRun)));
    if (!one) {
        FreeImportedRun(&run);
        return nullptr;
    }
    *one = run;
    *count = 1;
    return one;
}

namespace {

// A line of a paragraph: where it starts and ends in the text and where its last character ends
// across the line (down it for vertical text).
struct TextLine {
    LONG start = 0, length = 0;
    float left = 0, top = 0, endEdge = 0;
};

// Takes the measures of a line range. The end edge is left plus width, or top plus height for
// vertical text. A negative length becomes 0, because FindLineIndex adds the lengths up.
TextLine textLine(IDispatch* line, LONG orientation) {
    TextLine l;
    l.start = CPPTAutomation::GetStart(line);
    l.length = std::max<LONG>(0, CPPTAutomation::GetLength(line));
    l.left = CPPTAutomation::GetBoundLeft(line);
    l.top = CPPTAutomation::GetBoundTop(line);
    l.endEdge = orientation == 4 ? l.top + CPPTAutomation::GetBoundHeight(line)
                                 : l.left + CPPTAutomation::GetBoundWidth(line);
    return l;
}

// Moves the records into the list and frees just their array; the strings now belong to the list.
// A null array with a count of 0 adds nothing.
void textAppend(ImportedRun* records, int made, std::vector<ImportedRun>* runs) {
    for (int k = 0; k < made; ++k) runs->push_back(records[k]);
    PDFree(records);
}

}  // namespace

// Used from version 9 on. It goes through the paragraph's runs and splits each one by its own
// lines, so a record does not span a line break. It also gives each record the number of its
// paragraph line, which a later step needs to trim spaces at line ends.
void CPPTImporter::ImportParagraphRuns(IDispatch* paragraph, const ImportedParagraph& para, CPDDocument* document,
                                       ImportedShape* record, LONG orientation, std::vector<ImportedRun>* runs) {
    std::vector<TextLine> lines;
    TextDispatch all;
    if (CPPTAutomation::CallTextRangeByName(paragraph, "Lines", -1, -1, &all.p) && all.p) {
        const LONG count = std::clamp<LONG>(CPPTAutomation::GetCount(all.p), 0, 10000);
        for (LONG i = 1; i <= count; ++i) {
            TextDispatch line;
            // Stops at the first line that cannot be read. A gap would break both the adding up of
            // lengths in indexOf and the match between line number and place in the list.
            if (!CPPTAutomation::CallTextRangeByName(paragraph, "Lines", i, 1, &line.p) || !line.p) break;
            lines.push_back(textLine(line.p, orientation));
        }
    }
    std::vector<LONG> lengths;
    for (const TextLine& l : lines) lengths.push_back(l.length);
    const LONG firstStart = lines.empty() ? 0 : lines.front().start;
    auto indexOf = [&](LONG position) {
        return lines.empty() ? -1 : FindLineIndex(firstStart, lengths.data(), static_cast<int>(lengths.size()), position);
    };
    TextDispatch allRuns;
    if (!CPPTAutomation::CallTextRangeByName(paragraph, "Runs", -1, -1, &allRuns.p) || !allRuns.p) return;
    const LONG runCount = std::clamp<LONG>(CPPTAutomation::GetCount(allRuns.p), 0, 10000);
    // The paragraph's box, across which a line of a run must lie to belong to it.
    const float low = orientation == 4 ? para.left : para.top;
    // With a top of 100 and a height of 40 the box ends at 140. A line at 110 of height 20 ends at
    // 130 and is kept, while one at 130 ends at 150 and is passed over.
    const float high = low + (orientation == 4 ? para.width : para.height);
    for (LONG i = 1; i <= runCount; ++i) {
        TextDispatch run, runLines;
        if (!CPPTAutomation::CallTextRangeByName(paragraph, "Runs", i, 1, &run.p) || !run.p) break;
        // Lines of the run itself; a run whose lines cannot be read is read whole.
        LONG own = 0;
        if (CPPTAutomation::CallTextRangeByName(run.p, "Lines", -1, -1, &runLines.p) && runLines.p)
            own = std::clamp<LONG>(CPPTAutomation::GetCount(runLines.p), 0, 10000);
        const size_t before = runs->size();
        bool single = own <= 1;
        LONG lineIndex = -1;
        TextLine part;
        if (single) {
            lineIndex = indexOf(CPPTAutomation::GetStart(run.p));
            int made = 0;
            // The last record read so far in this paragraph is passed as the previous one. The
            // pointer goes into the vector, so it holds until textAppend adds to it, which happens
            // after the call has returned.
            ImportedRun* records = ImportRun(run.p, own == 1 ? 1 : -1, lineIndex, document, record, &made,
                                             runs->empty() ? nullptr : &runs->back());
            textAppend(records, made, runs);
        } else {
            for (LONG k = 1; k <= own; ++k) {
                TextDispatch line;
                if (!CPPTAutomation::CallTextRangeByName(run.p, "Lines", k, 1, &line.p) || !line.p) continue;
                const float at = orientation == 4 ? CPPTAutomation::GetBoundLeft(line.p) : CPPTAutomation::GetBoundTop(line.p);
                const float size =
                    orientation == 4 ? CPPTAutomation::GetBoundWidth(line.p) : CPPTAutomation::GetBoundHeight(line.p);
                if (at < low || at + size > high) continue;
                const TextLine mine = textLine(line.p, orientation);
                const LONG index = indexOf(mine.start);
                int made = 0;
                const size_t was = runs->size();
                ImportedRun* records =
                    ImportRun(run.p, k, index, document, record, &made, runs->empty() ? nullptr : &runs->back());
                textAppend(records, made, runs);
                // Remembers the last line that really gave records, since a later line may be
                // empty or lie outside the box. The trimming below must look at the line the last
                // record came from.
                if (runs->size() > was) {
                    lineIndex = index;
                    part = mine;
                }
            }
        }
        // A wrapped run's last part that ends its line, short of the paragraph's last line,
        // loses the spaces the program does not draw there.
        if (m_rightToLeft || !m_wrapsText || runs->size() == before) continue;
        ImportedRun& last = runs->back();
        if (last.length <= 0 || lineIndex < 1 || lineIndex >= static_cast<LONG>(lines.size())) continue;
        bool endsLine = false;
        // A run on a single line is at the line's end when its far edge lies within one unit of
        // it. A run over several lines is compared by character positions instead, using the line
        // it was read from.
        if (single) {
            const float edge = orientation == 4 ? last.top + last.height : last.left + last.width;
            endsLine = std::fabs(edge - lines[static_cast<size_t>(lineIndex - 1)].endEdge) <= 1.0f;
        } else {
            endsLine = last.start + last.length == part.start + part.length;
        }
        if (endsLine) TrimTrailingSpaces(&last, orientation);
    }
}

// Used for versions below 9. It goes the other way round from ImportParagraphRuns: lines outside,
// the runs of each line inside. The records carry a line index of -1 and no spaces are trimmed.
void CPPTImporter::ImportParagraphLines(IDispatch* paragraph, CPDDocument* document, ImportedShape* record,
                                        std::vector<ImportedRun>* runs) {
    TextDispatch all;
    if (!CPPTAutomation::CallTextRangeByName(paragraph, "Lines", -1, -1, &all.p) || !all.p) return;
    const LONG count = std::clamp<LONG>(CPPTAutomation::GetCount(all.p), 0, 10000);
    for (LONG i = 1; i <= count; ++i) {
        TextDispatch line, lineRuns;
        if (!CPPTAutomation::CallTextRangeByName(paragraph, "Lines", i, 1, &line.p) || !line.p) break;
        const TextLine l = textLine(line.p, 1);
        LONG placed = 0;  // characters of single records put on this line so far
        if (!CPPTAutomation::CallTextRangeByName(line.p, "Runs", -1, -1, &lineRuns.p) || !lineRuns.p) continue;
        const LONG runCount = std::clamp<LONG>(CPPTAutomation::GetCount(lineRuns.p), 0, 10000);
        for (LONG k = 1; k <= runCount; ++k) {
            TextDispatch run;
            if (!CPPTAutomation::CallTextRangeByName(line.p, "Runs", k, 1, &run.p) || !run.p) break;
            int made = 0;
            ImportedRun* records = ImportRun(run.p, -1, -1, document, record, &made);
            if (made == 1) {
                // The program of this version gives a run as it stands in the paragraph: it is
                // fitted to the line it was read for.
                ImportedRun& r = records[0];
                LONG from = 0;
                if (r.start < l.start) {
                    // The record then starts where its text now does.
                    from = l.start - r.start;
                    // For a record at 10 of length 12 and a line at 14 of length 6, from is 4. The
                    // record then starts at 14 and its length is the smaller of 8 and 6, so 6. Its
                    // box moves to the line's corner as well.
                    r.start = l.start;
                    r.left = l.left;
                    r.top = l.top;
                    r.length = std::min(r.length - from, l.length);
                } else {
                    r.start = l.start;
                    if (l.start == 0 && l.length < r.length) {
                        r.length = l.length - placed;
                    } else if (l.start > 0) {
                        r.left = l.left;
                        r.top = l.top;
                        r.length = std::min(r.length, l.length);
                    }
                }
                r.length = std::clamp<LONG>(r.length, 0, static_cast<LONG>(textLength(r.text)) - from);
                // The text moves down within its own buffer, so source and target can overlap and
                // memmove is needed. The terminator is written again afterwards because the length
                // may have changed.
                if (from > 0) std::memmove(r.text, r.text + from, static_cast<size_t>(r.length) * sizeof(WCHAR));
                r.text[r.length] = 0;
                placed += r.length;
            }
            textAppend(records, made, runs);
        }
    }
}

// Reads one paragraph, counted from 1. A length of 0 in the result tells ImportTextFrame to drop
// it; that happens when the paragraph cannot be reached and when it holds nothing but its end
// mark.
ImportedParagraph CPPTImporter::ImportParagraph(IDispatch* range, LONG number, CPDDocument* document,
                                                ImportedShape* record, LONG orientation) {
    ImportedParagraph para{};
    TextDispatch p;
    if (!CPPTAutomation::CallTextRangeByName(range, "Paragraphs", number, 1, &p.p) || !p.p) return para;
    para.height = CPPTAutomation::GetBoundHeight(p.p);
    para.left = CPPTAutomation::GetBoundLeft(p.p);
    para.top = CPPTAutomation::GetBoundTop(p.p);
    para.width = CPPTAutomation::GetBoundWidth(p.p);
    para.count = CPPTAutomation::GetCount(p.p);
    para.indentLevel = CPPTAutomation::GetIndentLevel(p.p);
    para.languageId = CPPTAutomation::GetLanguageID(p.p);
    para.length = CPPTAutomation::GetLength(p.p);
    BSTR text = CPPTAutomation::GetText(p.p);
    const size_t n = text ? SysStringLen(text) : 0;
    // Must come before the runs are read, because it sets m_rightToLeft for them.
    para.format = ImportParagraphFormat(p.p);
    if (para.length == 1 && n >= 1 && (text[0] == 13 || text[0] == 10)) {
        SysFreeString(text);
        // The format read above may already own bullet font names. Freeing the record releases
        // them and resets the length to 0, which marks the paragraph as dropped.
        FreeImportedParagraph(&para);
        return para;
    }
    std::vector<ImportedRun> runs;
    if (InstalledVersion() >= 9)
        ImportParagraphRuns(p.p, para, document, record, orientation, &runs);
    else
        ImportParagraphLines(p.p, document, record, &runs);
    if (!runs.empty()) {
        para.runs = static_cast<ImportedRun*>(PDAlloc(static_cast<unsigned>(runs.size() * sizeof(ImportedRun))));
        if (para.runs) {
            std::copy(runs.begin(), runs.end(), para.runs);
            para.runCount = static_cast<LONG>(runs.size());
        } else {
            // Without the array no one else would reach the strings of these runs. The paragraph
            // itself stays, with no runs.
            for (ImportedRun& r : runs) FreeImportedRun(&r);
        }
    }
    // The paragraph text keeps its end mark, whereas ImportRun takes it off the run texts.
    para.text = textCopy(text ? text : u"", n);
    if (text) SysFreeString(text);
    return para;
}

// Sets the shape's default properties while its bullets are switched off, then gives each bullet
// its former type. It clears m_final at the end, and ImportTextFrame calls it only while that flag
// is set, so it does not run for later shapes unless the flag is set again.
void CPPTImporter::ApplyShapeDefaultsOnce(IDispatch* shape, IDispatch* range, LONG paragraphs) {
    // Each paragraph's bullet, with the type it had where that was above 0 (then put to 0).
    std::vector<std::pair<IDispatch*, LONG>> bullets;
    for (LONG i = 1; i <= paragraphs; ++i) {
        TextDispatch paragraph, format, bullet;
        if (!CPPTAutomation::CallTextRangeByName(range, "Paragraphs", i, 1, &paragraph.p) || !paragraph.p ||
            !CPPTAutomation::GetParagraphFormat(paragraph.p, &format.p) || !format.p ||
            !CPPTAutomation::GetBullet(format.p, &bullet.p) || !bullet.p)
            continue;
        const LONG type = CPPTAutomation::GetType(bullet.p);
        if (type <= 0) continue;
        CPPTAutomation::PutType(bullet.p, 0);
        // The list takes over the reference. Clearing the guard's pointer on the next line keeps
        // it from releasing the bullet, and the last loop releases it once the type is back.
        bullets.emplace_back(bullet.p, type);
        bullet.p = nullptr;  // kept until its type is back
    }
    CPPTAutomation::CallSetShapesDefaultProperties(shape);
    for (auto& [bullet, type] : bullets) {
        CPPTAutomation::PutType(bullet, type);
        bullet->Release();
    }
    m_final = 0;
}

// Reads the frame's settings, then its ruler, then the paragraphs, and returns a record to be
// freed with FreeTextFrame. A frame or text range given in info is borrowed and not released here.
// Early returns hand back what was read so far; `present` stays 0 only when the shape has no text
// frame.
ImportedTextFrame CPPTImporter::ImportTextFrame(IDispatch* shape, CPDDocument* document, ImportedShape* record,
                                                ShapeImportInfo* info) {
    ImportedTextFrame tf{};
    m_droppedParagraphs.clear();
    TextDispatch own;
    IDispatch* frame = info && info->textFrame ? info->textFrame : nullptr;
    if (!frame) {
        if (!CPPTAutomation::GetTextFrame(shape, &own.p) || !own.p) return tf;
        frame = own.p;
    }
    tf.present = 1;
    // The value -360 marks text with no angle of its own. It is replaced only for shapes that are
    // flipped or turned by more than half a degree.
    tf.textAngle = -360.0f;
    if (record) {
        const float rotation = record->rotation;
        float angle = -rotation;
        if (record->verticalFlip || std::fabs(rotation) > 0.5f) {
            // The angle the program itself draws the text at; without a copy of the shape's
            // picture the turn read above stands for it.
            LONG tenths = 0;
            if (ReadTextEscapement(shape, &tenths)) angle = static_cast<float>(tenths) * 0.1f;
            // Brings a negative angle up by whole turns, based on the shape's rotation. A rotation
            // of 90 starts as -90 and gets one turn, giving 270; a rotation of 450 starts as -450
            // and gets two, giving 270 as well.
            if (angle < 0) angle += (std::floor(std::fabs(rotation) / 360.0f) + 1.0f) * 360.0f;
            tf.textAngle = angle;
        }
    }
    tf.marginBottom = CPPTAutomation::GetMarginBottom(frame);
    tf.marginLeft = CPPTAutomation::GetMarginLeft(frame);
    tf.marginRight = CPPTAutomation::GetMarginRight(frame);
    tf.marginTop = CPPTAutomation::GetMarginTop(frame);
    tf.horizontalAnchor = CPPTAutomation::GetHorizontalAnchor(frame);
    tf.orientation = CPPTAutomation::GetOrientation(frame);
    tf.verticalAnchor = CPPTAutomation::GetVerticalAnchor(frame);
    // The wrap setting in info is used when info also supplies the text range; otherwise the frame
    // is asked. m_wrapsText then decides whether ImportParagraphRuns trims spaces at line ends.
    tf.wordWrap = info && info->textRange ? info->wordWrap : CPPTAutomation::GetWordWrap(frame);
    m_wrapsText = tf.wordWrap != 0 ? 1 : 0;
    m_verticalText = tf.orientation == 4 ? 1 : 0;
    tf.autoSize = CPPTAutomation::GetAutoSize(frame);
    tf.ruler = ImportRuler(frame);
    // The runs read below look at the ruler; it is the caller's once this returns.
    struct RulerInUse {
        const ImportedRuler*& slot;
        ~RulerInUse() { slot = nullptr; }
    } rulerInUse{m_ruler};
    m_ruler = &tf.ruler;
    TextDispatch ownRange, paragraphs;
    IDispatch* range = info && info->textRange ? info->textRange : nullptr;
    if (!range) {
        if (!CPPTAutomation::GetTextRange(frame, &ownRange.p) || !ownRange.p) return tf;
        range = ownRange.p;
    }
    LONG count = 0;
    if (CPPTAutomation::CallTextRangeByName(range, "Paragraphs", -1, -1, &paragraphs.p) && paragraphs.p)
        count = std::clamp<LONG>(CPPTAutomation::GetCount(paragraphs.p), 0, 10000);
    if (count <= 0) return tf;
    const LONG animatedShapeId = m_timeline ? CPPTAutomation::GetId(shape) : -1;
    if (m_final) ApplyShapeDefaultsOnce(shape, range, count);
    // There is room for all the paragraphs, while paragraphCount rises only for those kept, so the
    // filled entries stand together at the front.
    tf.paragraphs = static_cast<ImportedParagraph*>(PDAlloc(static_cast<unsigned>(count * sizeof(ImportedParagraph))));
    if (!tf.paragraphs) return tf;
    for (LONG n = 1; n <= count; ++n) {
        ImportedParagraph para = ImportParagraph(range, n, document, record, tf.orientation);
        if (para.length == 0) {
            FreeImportedParagraph(&para);
            // The number counts the paragraphs kept so far, not those in the program. If the
            // second and fourth of five are empty, the list holds 2 and 3. ShiftParagraphIndexes
            // gets the same number, because the earlier drop has already moved the later
            // paragraphs down by one.
            m_droppedParagraphs.push_back(tf.paragraphCount + 1);
            // Effects on later paragraphs of the shape count one paragraph fewer.
            if (m_timeline) ShiftParagraphIndexes(m_timeline, animatedShapeId, tf.paragraphCount + 1);
            continue;
        }
        // Before version 10 the program places right-to-left runs where it does not draw them:
        // an English paragraph set to the right is adjusted from its last run, a paragraph
        // centred in its shape is left as it is.
        const bool rtl = para.format.textDirection == 2 || (para.runCount > 0 && para.runs[0].languageId == kTextHebrew);
        if (rtl && InstalledVersion() <= 9 && record) {
            const float centre = para.left + para.width / 2, shapeCentre = record->left + record->width / 2;
            if (para.languageId == kTextEnglish && para.format.alignment == kTextAlignRight) {
                for (LONG k = para.runCount - 1; k >= 0; --k) AdjustRtlRun(&para.runs[k], k, para, tf, *record);
            } else if (!(para.format.alignment == kTextAlignCentre && std::fabs(centre - shapeCentre) <= 2.0f)) {
                for (LONG k = 0; k < para.runCount; ++k) AdjustRtlRun(&para.runs[k], k, para, tf, *record);
            }
        }
        tf.paragraphs[tf.paragraphCount++] = para;
    }
    return tf;
}

// Releases the text, the fill picture and finally the record itself, so the pointer is invalid
// afterwards. The other Free methods here leave their struct to the caller.
void CPPTImporter::FreeShapeRecord(ImportedShape* record) {
    if (!record) return;
    FreeTextFrame(&record->text);
    PDFree(record->fill.image.data);
    PDFree(record);
}

namespace {

bool textHebrew(WCHAR c) { return c >= 0x590 && c <= 0x5FF; }

// Punctuation and symbols that follow the letters around them, judged by their byte in the
// Hebrew code page.
bool textNeutral(WCHAR c) {
    char bytes[4] = {};
    BOOL usedDefault = FALSE;
    int n = WideCharToMultiByte(1255, 0, &c, 1, bytes, sizeof bytes, nullptr, &usedDefault);
    if (n != 1 || usedDefault) return false;
    const unsigned b = static_cast<unsigned char>(bytes[0]);
    return (b >= 0x20 && b <= 0x2F) || (b >= 0x3A && b <= 0x3F) || (b >= 0x7B && b <= 0xDF);
}

// Collects the box around several stretches of a range. The first stretch measured sets the edges
// and later ones push them outwards. Starting from zero instead would pull the box towards the
// corner of the slide, hence the flag.
struct TextBox {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    // The start counts from 0 and is raised by one for the call. A stretch that cannot be read
    // leaves the box as it is.
    void widen(IDispatch* range, LONG start, LONG length) {
        TextDispatch part;
        if (!CPPTAutomation::CallTextRangeByName(range, "Characters", start + 1, length, &part.p) || !part.p) return;
        const float l = CPPTAutomation::GetBoundLeft(part.p), t = CPPTAutomation::GetBoundTop(part.p);
        const float r = l + CPPTAutomation::GetBoundWidth(part.p), b = t + CPPTAutomation::GetBoundHeight(part.p);
        if (!any) {
            left = l, top = t, right = r, bottom = b;
            any = true;
            return;
        }
        left = std::min(left, l), top = std::min(top, t), right = std::max(right, r), bottom = std::max(bottom, b);
    }
};

}  // namespace

// Sets the run's box again from the stretches of its text, with the spaces at its ends left out.
// ImportRun calls it for right-to-left runs from version 10 on, once it is settled that the run
// stays whole.
void CPPTImporter::MeasureRtlRun(IDispatch* range, ImportedRun* run, LONG orientation) {
    if (!run || !run->text || run->length <= 0) return;
    LONG lead = 0;
    while (lead < run->length && IsTextSpace(run->text[lead])) ++lead;
    LONG before = run->length;
    TrimTrailingSpaces(run, orientation);
    if (run->length != before) TrimTrailingSpaces(run, orientation);
    const LONG n = run->length;
    bool hebrew = false;
    for (LONG i = 0; i < n; ++i) hebrew = hebrew || textHebrew(run->text[i]);
    // A run with tabs but no Hebrew letters keeps the box it has, and its tabs turn into spaces in
    // the text.
    if (run->tabCount > 0 && !hebrew) {
        // The bounds stay as read: the tabs' own bounds already place the run.
        for (LONG i = 0; i < n; ++i)
            if (run->text[i] == 9 || run->text[i] == 11) run->text[i] = u' ';
        return;
    }
    // Stretches: Hebrew letters with the neutral characters that lead on to more of them, and
    // runs of anything else.
    std::vector<std::pair<LONG, LONG>> stretches;
    LONG start = -1;
    bool inHebrew = false;
    for (LONG i = lead; i < n; ++i) {
        const WCHAR c = run->text[i];
        // Direction marks neither open nor close a stretch. One in the middle is still counted in
        // the stretch's length.
        if (c == 0x200E || c == 0x200F) continue;
        bool joinsHebrew = textHebrew(c);
        // Take four Hebrew letters, a comma, a space and "abc". The comma is followed by a neutral
        // space and joins the Hebrew stretch, but the space is followed by a letter that is
        // neither Hebrew nor neutral, so it starts the next one. The stretches are (0, 5) and (5,
        // 4). A neutral character at the very end also starts its own stretch.
        if (!joinsHebrew && inHebrew && textNeutral(c) && i + 1 < n &&
            (textHebrew(run->text[i + 1]) || textNeutral(run->text[i + 1])))
            joinsHebrew = true;
        if (start >= 0 && joinsHebrew != inHebrew) {
            stretches.push_back({start, i - start});
            start = -1;
        }
        if (start < 0) {
            start = i;
            inHebrew = joinsHebrew;
        }
    }
    if (start >= 0) stretches.push_back({start, n - start});
    TextBox box;
    // A single stretch is measured character by character and the boxes are joined; several
    // stretches are each measured as a whole.
    if (stretches.size() == 1) {
        for (LONG i = 0; i < stretches[0].second; ++i) box.widen(range, stretches[0].first + i, 1);
    } else {
        for (const auto& s : stretches) box.widen(range, s.first, s.second);
    }
    // A box that could not be measured, or whose right or bottom edge is not above 0, is ignored
    // and the run keeps the bounds it had.
    if (box.any && box.right > 0 && box.bottom > 0) {
        run->left = box.left;
        run->top = box.top;
        run->width = box.right - box.left;
        run->height = box.bottom - box.top;
    }
    if (lead > 0) {
        std::memmove(run->text, run->text + lead, static_cast<size_t>(n - lead + 1) * sizeof(WCHAR));
        run->length = n - lead;
        run->start += lead;
    }
}
