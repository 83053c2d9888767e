// Text import: fonts, paragraph formats, bullets and the ruler of a text frame, and the cuts that
// make each run drawable as the presentation program draws it (hyperlinks, symbol characters).
#include <algorithm>
#include <cstring>

#include "../model/memory.h"
#include "pres_importer.h"

namespace {

struct TextDispatch {
    IDispatch* p = nullptr;
    ~TextDispatch() {
        if (p) p->Release();
    }
};

constexpr int kTextHyperlinkAccent = 6;  // accent 2 in the scheme's colours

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

LONG textBool(LONG v) { return v ? 1 : 0; }

bool textPrivateUse(WCHAR c) { return c >= 0xE001 && c <= 0xF8FF; }

// One piece of `run`: characters [offset, offset + length) of its text, with its own copy of
// the text and the bounds of those characters when the range gives them.
ImportedRun textPiece(IDispatch* range, const ImportedRun& run, LONG offset, LONG length) {
    ImportedRun piece = CPPTImporter::CopyRun(run);
    PDFree(piece.text);
    PDFree(piece.tabs);
    piece.tabs = nullptr;
    piece.tabCount = 0;
    piece.start = run.start + offset;
    piece.length = length;
    piece.text = textCopy(run.text + offset, static_cast<size_t>(length));
    TextDispatch part;
    if (range && CPPTAutomation::CallTextRangeByName(range, "Characters", offset + 1, length, &part.p) && part.p) {
        piece.left = CPPTAutomation::GetBoundLeft(part.p);
        piece.top = CPPTAutomation::GetBoundTop(part.p);
        piece.width = CPPTAutomation::GetBoundWidth(part.p);
        piece.height = CPPTAutomation::GetBoundHeight(part.p);
    }
    return piece;
}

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

bool CPPTImporter::IsTextSpace(WCHAR c) { return c == 9 || c == 11 || c == 32 || c == 0xA0 || c == 0x3000; }

LONG CPPTImporter::FindLineIndex(LONG firstStart, const LONG* lengths, int count, LONG position) {
    LONG start = firstStart;
    for (int i = 0; i < count; ++i) {
        if (position >= start && position < start + lengths[i]) return i + 1;
        start += lengths[i];
    }
    return -1;
}

void CPPTImporter::TrimTrailingSpaces(ImportedRun* run, LONG orientation) {
    if (!run || !run->text) return;
    while (run->length > 1 && IsTextSpace(run->text[run->length - 1])) {
        WCHAR dropped = run->text[run->length - 1];
        run->text[--run->length] = 0;
        if ((dropped == 9 || dropped == 11) && run->tabs && run->tabCount > 0) {
            const ImportedBounds& tab = run->tabs[--run->tabCount];
            if (orientation == 4)
                run->height = std::max(0.0f, tab.top - run->top);
            else
                run->width = std::max(0.0f, tab.left - run->left);
        }
    }
}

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
                    ruler.levels[i] = {};
                    if (CPPTAutomation::CallLevelsItem(static_cast<int>(i + 1), levels.p, &level.p) && level.p)
                        ruler.levels[i] = {CPPTAutomation::GetFirstMargin(level.p), CPPTAutomation::GetLeftMargin(level.p)};
                }
            }
        }
    }
    if (CPPTAutomation::GetTabStops(r.p, &stops.p) && stops.p) {
        ruler.defaultSpacing = CPPTAutomation::GetDefaultSpacing(stops.p);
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

void CPPTImporter::FreeFont(ImportedFont* font) {
    if (!font) return;
    for (char** name : {&font->name, &font->asciiName, &font->complexScriptName, &font->farEastName, &font->otherName}) {
        PDFree(*name);
        *name = nullptr;
    }
}

ImportedBullet CPPTImporter::ImportBulletFormat(IDispatch* paragraphFormat) {
    ImportedBullet bullet{};
    TextDispatch b;
    if (!CPPTAutomation::GetBullet(paragraphFormat, &b.p) || !b.p || !CPPTAutomation::GetVisible(b.p)) return bullet;
    LONG type = InstalledVersion() == 8 ? 1 : CPPTAutomation::GetType(b.p);
    if (type != 1 && type != 2 && type != 3) return bullet;
    bullet.font = ImportFontFormat(b.p);
    if (type == 3) {  // a picture bullet is drawn as a plain one
        bullet.type = 1;
        bullet.useTextColor = 1;
        bullet.useTextFont = 1;
        bullet.character = 0x2022;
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

ImportedParagraphFormat CPPTImporter::ImportParagraphFormat(IDispatch* range) {
    ImportedParagraphFormat format{};
    TextDispatch f;
    if (!CPPTAutomation::GetParagraphFormat(range, &f.p) || !f.p) {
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

void CPPTImporter::FreeImportedRun(ImportedRun* run) {
    if (!run) return;
    PDFree(run->text);
    PDFree(run->tabs);
    FreeFont(&run->font);
    *run = ImportedRun{};
}

void CPPTImporter::FreeImportedParagraph(ImportedParagraph* paragraph) {
    if (!paragraph) return;
    for (LONG i = 0; paragraph->runs && i < paragraph->runCount; ++i) FreeImportedRun(&paragraph->runs[i]);
    PDFree(paragraph->runs);
    PDFree(paragraph->text);
    FreeFont(&paragraph->format.bullet.font);
    *paragraph = ImportedParagraph{};
}

void CPPTImporter::FreeTextFrame(ImportedTextFrame* frame) {
    if (!frame) return;
    for (LONG i = 0; frame->paragraphs && i < frame->paragraphCount; ++i) FreeImportedParagraph(&frame->paragraphs[i]);
    PDFree(frame->paragraphs);
    FreeRuler(&frame->ruler);
    *frame = ImportedTextFrame{};
}

void CPPTImporter::SetHyperlinkRanges(const ImportedHyperlinkRange* ranges, int count) {
    for (auto& r : m_hyperlinks) PDFree(r.shapeName);
    m_hyperlinks.clear();
    for (int i = 0; ranges && i < count; ++i)
        m_hyperlinks.push_back({ranges[i].shapeName ? textCopy(ranges[i].shapeName, textLength(ranges[i].shapeName)) : nullptr,
                                ranges[i].start, ranges[i].length});
}

void CPPTImporter::SetCurrentShapeName(const WCHAR* name) { m_currentShapeName = name ? name : u""; }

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

ImportedRun* CPPTImporter::SplitRunByHyperlinks(IDispatch* range, const ImportedRun& run, int* count) {
    *count = 0;
    if (!run.text || run.length <= 0) return nullptr;
    const LONG start = run.start, end = run.start + run.length;
    std::vector<LONG> cuts{start, end};
    bool touched = false;
    for (const auto& r : m_hyperlinks) {
        if (!r.shapeName || m_currentShapeName != r.shapeName) continue;
        const LONG rs = r.start, re = r.start + r.length;
        if (!(start < re && rs < end)) continue;
        touched = true;
        if (rs > start) cuts.push_back(rs);
        if (re < end) cuts.push_back(re);
    }
    if (!touched) return nullptr;
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<ImportedRun> pieces;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        ImportedRun piece = textPiece(range, run, cuts[i] - start, cuts[i + 1] - cuts[i]);
        if (RunOverlapsHyperlink(m_currentShapeName.c_str(), cuts[i], cuts[i + 1] - cuts[i], false)) {
            piece.font.underline = 1;
            piece.color = m_schemes[0].colors[kTextHyperlinkAccent];
            piece.font.color = piece.color;
        }
        pieces.push_back(piece);
    }
    return textPieces(pieces, count);
}

ImportedRun* CPPTImporter::SplitRunByPrivateUse(IDispatch* range, const ImportedRun& run, int* count) {
    *count = 0;
    if (!run.text || run.length <= 0) return nullptr;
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
