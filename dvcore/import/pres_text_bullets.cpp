// Bullets and automatic numbers of imported paragraphs, and the paragraphs of header and footer
// placeholders whose markers become real text, wrapped and aligned here.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../model/memory.h"
#include "../objects/drawing_facade.h"
#include "pres_text_convert.h"
#include "pres_text_dc.h"
#include "pres_text_layout.h"
#include "text_builder.h"
#include "font_sets.h"
#include "unit_convert.h"

namespace {

// Turns bullets and header or footer fields into page text. For bullets, ComputeBulletPosition
// finds a baseline point in twips, and ConvertBulletRun settles character, face and charset before
// building one text object. Header and footer paragraphs go through ConvertFieldParagraph: fields
// get their real text, WrapFieldRun cuts it into line fragments in points, AlignFieldFragments
// shifts whole lines, and the fragments are then converted in order while their text is gathered
// in m_fieldText. The converter's frame supplies the ruler for the bullets and the margins for the
// fields.
constexpr BYTE kBulletSetAnsi = 0;
constexpr BYTE kBulletSetDefault = 1;
constexpr BYTE kBulletSetSymbol = 2;
constexpr BYTE kBulletSetChinese = 134;
constexpr BYTE kBulletSetHebrew = 177;
constexpr BYTE kBulletFlagsHorizontal = 17;
constexpr BYTE kBulletFlagsVertical = 25;
constexpr BYTE kBulletOptions = 0x10;
constexpr WCHAR kBulletDot = 0x2022;
constexpr WCHAR kBulletSymbolDot = 0xF0B7;
constexpr float kBulletSymbolScale = 0.8f;
constexpr DWORD kBulletWindows9x = 0x80000000u;
constexpr int kBulletNoFace = 255;
// Field runs after the first start this far right of the last fragment made.
constexpr float kFieldGapPoints = 5.0f;
// A field run starting this near the line's left edge is broken where it must.
constexpr float kFieldNearLeftPoints = 10.0f;

bool bulletHas(const char* s) { return s && s[0]; }

}  // namespace

WCHAR BulletCharToUnicode(WCHAR c, BYTE set) {
    // Values from 255 up are taken as Unicode already. Below that, 0xB7 in the symbol set becomes
    // 0xF0B7, and 0x95 in the ANSI set becomes 0x2022.
    if (c >= 255) return c;
    if (set == kBulletSetAnsi) return PDCodePage1252ToUnicode(static_cast<BYTE>(c));
    if (set == kBulletSetSymbol) return static_cast<WCHAR>(0xF000 + c);
    // Any other set through its code page (the system's for a set without one).
    const char byte = static_cast<char>(c);
    WCHAR wide = 0;
    if (MultiByteToWideChar(static_cast<UINT>(PDCharsetToCodePage(set)), 0, &byte, 1, &wide, 1) == 1) return wide;
    return c;
}

// Finds the baseline point from the first run's box and the metrics of a reference font. Without
// runs it returns false and leaves *at alone.
bool PDTextConverter::ComputeBulletPosition(const ImportedParagraph& para, POINT* at) const {
    if (!at || para.runCount <= 0 || !para.runs) return false;
    const ImportedBullet& bullet = para.format.bullet;
    const ImportedRun& first = para.runs[0];
    ImportedFont reference = bullet.font;
    if (para.format.baseLineAlignment == 1) {
        reference = first.font;
        // With alignment 1 the largest run font is the one measured, and equal sizes keep the
        // earlier run: 12, 24 and 24 points pick the second.
        for (LONG i = 1; i < para.runCount; ++i)
            if (para.runs[i].font.size > reference.size) reference = para.runs[i].font;
    } else if (bullet.useTextFont) {
        reference = first.font;
    } else if (reference.size <= 0) {
        reference.size = first.font.size;
    }
    PDImportTextDc dc;
    dc.Select(PDImportLogFont(static_cast<int>(reference.size) * 20, reference.bold ? FW_BOLD : FW_NORMAL, false, false,
                              kBulletSetAnsi, reference.name));
    const TEXTMETRICA tm = dc.Metrics();
    const PDRunBox box = ComputeRunBox(para, first);
    const bool rtl = para.format.textDirection == 2;
    int firstMargin = 0;
    const ImportedRuler& r = m_frame.ruler;
    // Indent levels count from 1 and the ruler's array from 0; a level outside the ruler leaves
    // the margin 0. The margin is used for right-to-left text alone.
    if (r.levels && para.indentLevel >= 1 && para.indentLevel <= r.levelCount)
        firstMargin = PointsToTwips(r.levels[para.indentLevel - 1].firstMargin);
    const int low = m_vertical ? box.right : box.top;  // vertical lines stand from right to left
    const int high = m_vertical ? box.left : box.bottom;
    const int height = std::abs(high - low);
    int across = 0;
    // Spacing more than 0.1 away from 1 sets the baseline by the scaled descent and ignores the
    // alignment: bottom 1000, spacing 1.5 and descent 80 give 880.
    if (std::fabs(box.spacing - 1.0) > 0.1) {
        across = static_cast<int>(box.bottom - box.spacing * tm.tmDescent);
    } else {
        // With top 100, bottom 500, ascent 290, descent 70 and text height 360, alignment 2 gives
        // 390, alignment 3 gives 410 and the default 430.
        switch (para.format.baseLineAlignment) {
        case 2: across = box.top + tm.tmAscent; break;
        case 3: across = box.top + (height - tm.tmHeight) / 2 + tm.tmAscent; break;
        default: across = box.bottom - tm.tmDescent; break;
        }
    }
    if (m_vertical) {
        at->x = box.right - (across - box.top);
        at->y = rtl ? box.bottom - firstMargin : box.top;
    } else {
        at->x = rtl ? box.right - firstMargin : box.left;
        at->y = across;
    }
    return true;
}

// Returns the result of BuildTextObjectForRun, or -1 when the font or the text is missing. The
// colour is written on the way, so its pointer must be valid. Changes are made to local copies of
// font and bullet, and the paragraph's records stay as imported.
int PDTextConverter::ConvertBulletRun(const ImportedParagraph& para, POINT at, DWORD* color) {
    if (!m_doc || para.runCount <= 0 || !para.runs) return -1;
    const ImportedBullet& bullet = para.format.bullet;
    const ImportedRun& first = para.runs[0];
    ImportedFont font = bullet.useTextFont ? first.font : bullet.font;
    if (!bulletHas(font.name) && !bulletHas(font.asciiName)) return -1;
    // Sized from the first run, not from the bullet's font: 20 points at 0.75 give 15.
    font.size = first.font.size * bullet.relativeSize;
    WCHAR c = static_cast<WCHAR>(bullet.character);
    BYTE set = static_cast<BYTE>(font.charset >= 0 ? font.charset : kBulletSetDefault);
    std::string face = bulletHas(font.name) ? font.name : font.asciiName;
    if (bullet.type == 1 && bullet.useTextFont) {
        set = kBulletSetAnsi;
        face = bulletHas(font.asciiName) ? font.asciiName : face;
        if ((GetVersion() & kBulletWindows9x) && c == kBulletDot) {
            // Windows 9x draws the round bullet from the Symbol font, a little smaller.
            c = kBulletSymbolDot;
            face = "Symbol";
            set = kBulletSetSymbol;
            font.size *= kBulletSymbolScale;
        } else {
            // The far-east face takes characters outside code page 1252. If the face still lacks
            // the glyph, the bullet becomes a round dot in Times New Roman; that last test is
            // skipped on Windows 9x.
            if (!IsCodePage1252Text(&c, 1) && bulletHas(font.farEastName)) face = font.farEastName;
            if (!(GetVersion() & kBulletWindows9x) && !FontHasGlyphs(face.c_str(), kBulletSetDefault, &c, 1)) {
                c = kBulletDot;
                face = "Times New Roman";
            }
        }
    } else if (bullet.type == 1) {
        // A bullet with its own font depends on what is installed. If ResolveInstalledFace
        // succeeds, its charset is used; if not, a character from 256 up is replaced by its ASCII
        // counterpart where one exists, and otherwise the face names decide between ANSI and
        // symbol.
        LONG resolved = set;
        if (ResolveInstalledFace(font, &resolved)) {
            set = static_cast<BYTE>(PDImportFaceCharset(face.c_str(), static_cast<int>(resolved)));
        } else if (c >= 256 && MapBulletCharToAscii(c)) {
            c = MapBulletCharToAscii(c);
            set = kBulletSetAnsi;
        } else if (bulletHas(font.asciiName)) {
            set = face == font.asciiName || face == "9999999" ? kBulletSetAnsi : kBulletSetSymbol;
        }
    } else if (bullet.type == 2) {
        face = FaceForNumberStyle(&bullet.font, &first.font, bullet.style);
    }
    if (bullet.useTextColor) {
        // The colour of a lone leading space is not seen, so the next run's is taken: a space
        // followed by red text gives a red bullet.
        const bool space = first.length == 1 && first.text && first.text[0] == u' ';
        *color = (space && para.runCount > 1 ? para.runs[1] : first).color;
    } else {
        *color = bullet.font.color;
    }
    font.underline = 0;
    if (bullet.type != 2) font.bold = font.italic = 0;
    if (font.subscript && font.superscript) font.subscript = font.superscript = 0;
    if (set == kBulletSetSymbol && c < 255) c = static_cast<WCHAR>(0xF000 + c);
    ImportedBullet shown = bullet;
    shown.character = c;
    std::u16string text = FormatBulletNumber(shown, false);
    const WCHAR* chars = reinterpret_cast<const WCHAR*>(text.c_str());
    const int count = static_cast<int>(text.size());
    // The chosen set is kept if the face draws the text in it. Failing that, the Chinese set is
    // tried, then the set of the other-script face, and last the default.
    if (!FontHasGlyphs(face.c_str(), set, chars, count)) {
        if (FontHasGlyphs(face.c_str(), kBulletSetChinese, chars, count)) {
            set = kBulletSetChinese;
        } else {
            // Then the set of the other-script face, when the bullet's face draws the text in it.
            const char* other = bulletHas(font.otherName) ? font.otherName : first.font.otherName;
            const int otherSet = bulletHas(other) ? PDImportFaceCharset(other, kBulletSetDefault) : kBulletNoFace;
            set = otherSet != kBulletNoFace && FontHasGlyphs(face.c_str(), static_cast<BYTE>(otherSet), chars, count)
                      ? static_cast<BYTE>(otherSet)
                      : kBulletSetDefault;
        }
    }
    // The face chosen above, whatever the record's own names say.
    ImportedFont chosen = font;
    // Points into the local string, so face must stay alive and unchanged while chosen is in use.
    chosen.name = face.data();
    chosen.charset = set;
    CPDFontUsage* usage = nullptr;
    const DWORD key = MapImportFont(m_doc, &usage, chosen, set, m_angle, m_vertical, false);
    if (key == 0xFFFFFFFF || !usage) return -1;
    SelectDocFont(m_doc, usage, key);

    // The bullet's text, laid out before the paragraph's first character.
    const bool rtl = para.format.textDirection == 2 || set == kBulletSetHebrew;
    // Formatted again because the charset may have changed since the glyph test, and the
    // character's Unicode value depends on it.
    shown.character = BulletCharToUnicode(c, set);
    text = FormatBulletNumber(shown, rtl);
    std::u16string clean = NormalizeRunText(reinterpret_cast<const WCHAR*>(text.c_str()), static_cast<LONG>(text.size()));
    FoldBulletChars(reinterpret_cast<WCHAR*>(clean.data()), static_cast<int>(clean.size()));
    if (clean.empty()) return -1;
    PDImportTextDc dc;
    const int height = static_cast<int>(chosen.size) * 20;
    if (!dc.Select(PDImportLogFont(height, usage->GetFontRecord().weight, false, false, set, usage->GetFaceName().c_str())))
        return -1;
    const TEXTMETRICA tm = dc.Metrics();
    const int w = MeasureTextExtent(dc.Dc(), reinterpret_cast<const WCHAR*>(clean.data()), static_cast<int>(clean.size()),
                                    set, nullptr);
    int indent = 0;
    const ImportedRuler& r = m_frame.ruler;
    if (r.levels && para.indentLevel >= 1 && para.indentLevel <= r.levelCount) {
        const ImportedRulerLevel& level = r.levels[para.indentLevel - 1];
        // The hanging distance: margins of 36 and 18 points give 360 twips. The absolute value
        // covers a first line that starts right of the others.
        indent = std::abs(PointsToTwips(level.leftMargin) - PointsToTwips(level.firstMargin));
    }
    // A bullet wider than the indent grows outwards rather than into the text. With at.x 1800 and
    // indent 360, a width of 150 gives x 1440 and a width of 400 gives 1400.
    const int m = std::max(w, indent);
    int x = 0, y = 0;
    if (m_vertical) {
        y = at.y + (rtl ? w : -m);
        x = at.x + tm.tmAscent;
    } else {
        x = at.x - (rtl ? w : m);
        // Goes from the baseline up to the top of the character cell.
        y = at.y - tm.tmAscent;
    }
    return BuildTextObjectForRun(x, y, static_cast<int>(clean.size()), reinterpret_cast<const WCHAR*>(clean.data()),
                                 nullptr, first.backgroundColor, *color,
                                 m_vertical ? kBulletFlagsVertical : kBulletFlagsHorizontal, kBulletOptions, m_doc,
                                 first.lineIndex, 0, m_context.importing);
}

// Header and footer paragraphs.

void PDTextConverter::ConvertFieldParagraph(const ImportedParagraph& para, const ImportedHeadersFooters& settings) {
    std::vector<PDFieldFragment> fragments;
    int lineBase = 0;
    for (LONG i = 0; i < para.runCount; ++i) {
        ImportedRun run = para.runs[i];
        if (!run.text || run.length <= 0) continue;
        const bool replaced = FormatDateTimeField(m_placeholder, settings, m_context.slideNumber, &run);
        if (replaced) {
            // The new text picks the first face that knows its set, or none.
            const char* faces[4] = {run.font.name, run.font.asciiName, run.font.farEastName, run.font.otherName};
            for (const char* face : faces) {
                if (!bulletHas(face)) continue;
                const int set = PDImportFaceCharset(face, kBulletSetDefault);
                if (set == kBulletNoFace) continue;
                // The search ends at the first face with a known set, even when that face lacks
                // the glyphs; 255 then marks the charset.
                run.font.charset = FontHasGlyphs(face, static_cast<BYTE>(set), run.text, run.length) ? set : kBulletNoFace;
                run.font.name = const_cast<char*>(face);
                break;
            }
        }
        if (para.runCount == 1) {
            run.left = m_shape.left + m_frame.marginLeft;
            run.width = m_shape.width;
        }
        if (!fragments.empty()) {
            const PDFieldFragment& last = fragments.back();
            run.left = last.left + last.width + kFieldGapPoints;
            run.top = last.top;
            lineBase = last.line - 1;
        }
        const size_t before = fragments.size();
        WrapFieldRun(run, lineBase, &fragments);
        for (size_t k = before; k < fragments.size(); ++k) fragments[k].runIndex = i;
        // The fragments hold their own copies of the text; the freed pointer left in f.run is
        // replaced before ConvertRun gets it.
        if (replaced) PDFree(run.text);
    }
    AlignFieldFragments(para, &fragments);
    for (PDFieldFragment& f : fragments) {
        if (f.text.empty()) continue;
        // Taken before the text is appended: with a paragraph start of 40, the fragments "Page "
        // and "7" get offsets 40 and 45.
        const LONG offset = m_paragraphStart + static_cast<LONG>(m_fieldText.size());
        m_fieldText += f.text;
        f.run.text = reinterpret_cast<WCHAR*>(f.text.data());
        f.run.length = static_cast<LONG>(f.text.size());
        f.run.left = f.left;
        f.run.top = f.top;
        f.run.width = f.width;
        f.run.lineIndex = f.line;
        f.run.tabs = nullptr;
        f.run.tabCount = 0;
        ConvertRun(para, f.run, offset, f.runIndex, &f);
    }
}

// Counts the leading characters that fit into the available width, in the device context's units,
// and gives their width in *extent. When nothing fits, both are 0.
int MeasureTextFit(HDC dc, const WCHAR* text, int count, BYTE charset, int available, int* extent) {
    if (extent) *extent = 0;
    if (!dc || !text || count <= 0) return 0;
    if (!(GetVersion() & kBulletWindows9x)) {
        int fit = 0;
        SIZE size{};
        if (!GetTextExtentExPointW(dc, text, count, available, &fit, nullptr, &size)) return 0;
        fit = std::clamp(fit, 0, count);
        // Measured afresh, as size covers the whole text and not just the part that fits.
        if (extent && GetTextExtentPoint32W(dc, text, fit, &size)) *extent = size.cx;
        return fit;
    }
    // The set's bytes, each character's own count of them kept to take it off whole.
    const UINT page = static_cast<UINT>(PDCharsetToCodePage(charset));
    std::string bytes;
    std::vector<int> lengths;
    for (int i = 0; i < count; ++i) {
        char one[2] = {};
        int n = WideCharToMultiByte(page, 0, text + i, 1, one, 2, nullptr, nullptr);
        if (n <= 0) {
            one[0] = '?';
            n = 1;
        }
        bytes.append(one, static_cast<size_t>(n));
        lengths.push_back(n);
    }
    int fit = count;
    SIZE size{};
    // Takes characters off the end until the rest fits. Byte counts of 1, 2 and 1 shrink the
    // string from 4 bytes to 3 and then to 1, so a double-byte character is not cut in half.
    while (fit > 0) {
        if (GetTextExtentPoint32A(dc, bytes.data(), static_cast<int>(bytes.size()), &size) && size.cx <= available) break;
        bytes.resize(bytes.size() - static_cast<size_t>(lengths[static_cast<size_t>(fit - 1)]));
        --fit;
    }
    if (extent) *extent = fit > 0 ? size.cx : 0;
    return fit;
}

// Cuts a run into one fragment per line, numbered from lineBase + 1. Without word wrap the whole
// text stays one fragment, even if wider than the shape.
void PDTextConverter::WrapFieldRun(const ImportedRun& run, int lineBase, std::vector<PDFieldFragment>* out) const {
    const BYTE set = static_cast<BYTE>(run.font.charset >= 0 ? run.font.charset : kBulletSetDefault);
    PDImportTextDc dc;
    dc.Select(PDImportLogFont(static_cast<int>(run.font.size * 20), run.font.bold ? FW_BOLD : FW_NORMAL,
                              run.font.italic != 0, run.font.underline != 0, set, run.font.name));
    const std::u16string text = NormalizeRunText(run.text, run.length);
    auto extent = [&](size_t from, size_t count) {
        SIZE size{};
        GetTextExtentPoint32W(dc.Dc(), reinterpret_cast<LPCWSTR>(text.data() + from), static_cast<int>(count), &size);
        return static_cast<float>(size.cx) * 0.05f;
    };
    PDFieldFragment f;
    f.run = run;
    f.color = run.color;
    f.top = run.top;
    f.height = run.height;
    if (!m_frame.wordWrap) {
        f.text = text;
        f.left = run.left;
        f.width = extent(0, text.size());
        f.line = lineBase + 1;
        out->push_back(f);
        return;
    }
    const float lineLeft = m_shape.left + m_frame.marginLeft;
    const float lineRight = m_shape.left + m_shape.width - m_frame.marginRight;
    float left = run.left;
    int number = 1;
    size_t at = 0;
    bool movedOnce = false;
    while (at < text.size()) {
        // Converts points to twips; a start beyond the right margin gives 0 and not a negative
        // width.
        const int available = std::max(0, static_cast<int>((lineRight - left) * 20));
        const int fit = MeasureTextFit(dc.Dc(), reinterpret_cast<const WCHAR*>(text.data() + at),
                                       static_cast<int>(text.size() - at), set, available, nullptr);
        size_t take = std::clamp<size_t>(static_cast<size_t>(std::max(fit, 0)), 0, text.size() - at);
        if (take < text.size() - at) {
            // The search begins one character past the fit, so a space just beyond the edge still
            // ends the line. "Annual report" with a fit of 9 finds the space at 6 and takes 7
            // characters. A space at the very start is no break.
            size_t space = text.rfind(u' ', at + take);
            if (space != std::u16string::npos && space >= at && space < at + take + 1 && space > at) {
                take = space - at + 1;
            } else if (!movedOnce && number == 1 && left - lineLeft > kFieldNearLeftPoints) {
                // The whole run goes to the next line.
                movedOnce = true;
                // Done once at most. The text is then measured again with the full line's room,
                // and a word still too long is cut where the fit ends.
                left = lineLeft;
                ++number;
                continue;
            }
        }
        // At least one character goes on a line, or the loop would not end in a shape narrower
        // than a glyph.
        if (take == 0) take = 1;
        f.text = text.substr(at, take);
        f.left = left;
        f.width = extent(at, take);
        f.line = lineBase + number;
        f.top = run.top + static_cast<float>(number - 1) * run.height;
        out->push_back(f);
        at += take;
        left = lineLeft;
        ++number;
    }
}

// Shifts each line as a block, so the gaps between its fragments stay. Fragments of one line must
// be neighbours in the list.
void PDTextConverter::AlignFieldFragments(const ImportedParagraph& para, std::vector<PDFieldFragment>* fragments) const {
    const float lineLeft = m_shape.left + m_frame.marginLeft;
    const float lineRight = m_shape.left + m_shape.width - m_frame.marginRight;
    for (size_t i = 0; i < fragments->size();) {
        size_t j = i;
        float first = (*fragments)[i].left, lo = first, hi = first;
        while (j < fragments->size() && (*fragments)[j].line == (*fragments)[i].line) {
            lo = std::min(lo, (*fragments)[j].left);
            hi = std::max(hi, (*fragments)[j].left + (*fragments)[j].width);
            ++j;
        }
        float offset = 0;
        // Between 50 and 450, a line spanning 50 to 250 moves right by 100 when centred and by 200
        // when right-aligned. Values other than 1, 2 and 3 leave it in place.
        switch (para.format.alignment) {
        case 1: offset = lineLeft - first; break;
        case 2: offset = (lineLeft + lineRight) / 2 - (lo + hi) / 2; break;
        case 3: offset = lineRight - hi; break;
        default: break;
        }
        for (size_t k = i; k < j; ++k) (*fragments)[k].left += offset;
        i = j;
    }
}
