// Right-to-left runs read from programs before version 10: their reported bounds are replaced
// by the viewer's own measure, placed by the run's position in its line and the alignment.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../model/memory.h"
#include "../objects/drawing_facade.h"
#include "pres_importer.h"

namespace {

constexpr LONG kRtlHebrew = 1037;
constexpr LONG kRtlMixed = -2;
constexpr LONG kRtlEnglish = 1033;
constexpr LONG kRtlVertical = 4;

// Tells right-to-left text by its characters: one code unit from 0x590 to 0x6FF, the Hebrew and
// Arabic blocks, is enough. The text is read without a null check, so callers test it first, as
// AdjustRtlRun does.
bool rtlBidirectional(const ImportedRun& run) {
    for (LONG i = 0; i < run.length; ++i)
        if (run.text[i] >= 0x590 && run.text[i] <= 0x6FF) return true;
    return false;
}

}  // namespace

// Returns the width in points, working in twentieths of a point: a font size of 18 gives a height
// of -360 units, and the total is divided by 20 at the end. Null or empty text and a failed device
// context give 0. With oneByOne each character is measured alone, so that tabs can be left out of
// the sum.
float CPPTImporter::MeasureTextWidth(const ImportedFont& f, const WCHAR* text, LONG length, BYTE charset,
                                     bool oneByOne) {
    if (!text || length <= 0) return 0;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return 0;
    SetMapMode(dc, MM_ANISOTROPIC);
    LOGFONTA lf{};
    // The em the page draws the run at, nothing between characters (see PDImportLogFont and
    // PDImportTextDc::Select).
    lf.lfHeight = -static_cast<LONG>(f.size * 20);
    lf.lfWeight = f.bold ? 700 : 400;
    lf.lfCharSet = charset;
    lf.lfItalic = f.italic ? 1 : 0;
    lf.lfUnderline = f.underline ? 1 : 0;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    // The structure starts zeroed and one byte fewer than the field is copied, so a long face name
    // is cut and still ends in a null.
    if (f.name) std::strncpy(lf.lfFaceName, f.name, sizeof lf.lfFaceName - 1);
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    float width = 0;
    if (!oneByOne) {
        width = static_cast<float>(MeasureTextExtent(dc, text, static_cast<int>(length), charset, nullptr) / 20);
    } else {
        long long sum = 0;
        // Tabs (9) and vertical tabs (11) have no width of their own here; the gap they make
        // belongs to the layout and not to the font.
        for (LONG i = 0; i < length; ++i)
            if (text[i] != 9 && text[i] != 11) sum += MeasureTextExtent(dc, text + i, 1, charset, nullptr);
        width = static_cast<float>(static_cast<double>(sum) * 0.05);
    }
    // The old font goes back first, because GDI does not delete a font that is still selected into
    // a device context.
    if (old) SelectObject(dc, old);
    if (font) DeleteObject(font);
    DeleteDC(dc);
    return width;
}

// Hebrew and mixed-language text is measured with the Hebrew character set, 177; other languages
// get theirs from CharsetForLanguage. A run holding tabs is measured character by character so
// that the tabs add nothing.
float CPPTImporter::MeasureRtlWidth(const ImportedRun& run, LONG languageId) {
    const LONG charset = languageId == kRtlHebrew || languageId == kRtlMixed ? 177 : CharsetForLanguage(languageId);
    return MeasureTextWidth(run.font, run.text, run.length, static_cast<BYTE>(charset), run.tabCount > 0);
}

// Changes only the run's bounds. The position is the run's 0-based index in the paragraph, and
// unusable input leaves the run as it was. The cases are tried in a fixed order and the first
// match returns: English right-aligned, vertical text, Hebrew, mixed or right-to-left characters,
// then the plain alignments.
void CPPTImporter::AdjustRtlRun(ImportedRun* run, LONG position, const ImportedParagraph& para,
                                const ImportedTextFrame& frame, const ImportedShape& shape) {
    if (!run || !run->text || run->length <= 0 || position < 0 || position >= para.runCount || !para.runs) return;
    const LONG alignment = para.format.alignment;
    const LONG count = para.runCount;
    // A centred single run already in the middle of its shape is where it is drawn.
    if (alignment == 2 && count == 1 &&
        std::fabs(run->left + run->width / 2 - (shape.left + shape.width / 2)) <= 2)
        return;
    // Most branches put this width in place of the reported one. Where the right edge has to stay,
    // left moves by the difference: left 100, width 80 and a measure of 60 give left 120, and the
    // edge stays at 180.
    const float w = MeasureRtlWidth(*run, para.languageId);
    const bool bidi = rtlBidirectional(*run);
    // Indent levels count from 1 and the array from 0, so level 1 reads levels[0]. A level outside
    // the ruler leaves the indent at 0.
    float indent = 0;
    if (para.indentLevel >= 1 && para.indentLevel <= frame.ruler.levelCount && frame.ruler.levels)
        indent = std::fabs(frame.ruler.levels[para.indentLevel - 1].leftMargin);
    const bool bullet = para.format.bullet.type != 0;
    // Its place in the line.
    bool first = true;
    // First means that no earlier run of the paragraph shares this run's line, so a paragraph has
    // one first run for each line.
    for (LONG j = 0; j < position; ++j)
        if (para.runs[j].lineIndex == run->lineIndex) first = false;
    const bool lastOfParagraph = position == count - 1;
    const bool later = count > 1 && !first && position > 0;
    // For line indexes 1, 1, 2 the run at position 1 is last on its line, because the next run has
    // a higher index. A single run is both first and last.
    const bool last = count == 1 || (first && lastOfParagraph) ||
                      (later && ((position + 1 < count && para.runs[position + 1].lineIndex > run->lineIndex) ||
                                 lastOfParagraph));
    // A joined run touches the one before it on the same line, in either reading order. Its right
    // edge lies within 30 points of the other's left, or its measured left edge within 10 points
    // of the other's right. With the other's left at 200, a run at 120 that is 75 wide ends at 195
    // and is joined.
    bool joined = false;
    if (later) {
        const ImportedRun& before = para.runs[position - 1];
        const float right = run->left + run->width;
        joined = before.lineIndex == run->lineIndex &&
                 (std::fabs(before.left - right) <= 30 || std::fabs(right - w - (before.left + before.width)) <= 10);
    }
    const bool vertical = frame.orientation == kRtlVertical;
    // The margin shifts below go through this reference, so in vertical orientation they move the
    // run up instead of to the left.
    float& along = vertical ? run->top : run->left;
    if (para.languageId == kRtlEnglish && alignment == 3) {
        if (last || joined) {
            run->left = run->left + run->width - w;
            along -= frame.marginRight;
        }
        run->width = w;
        return;
    }
    // In vertical text the measured length becomes the height, and the first run of a line keeps
    // its bottom edge. Top 50, height 100 and a measure of 70 give top 80; a bullet with an indent
    // of 20 then gives top 60 and height 90, still ending at 150.
    if (m_verticalText) {
        if (first) run->top = run->top + run->height - w;
        if (bullet) {
            run->height = indent + w;
            run->top -= indent;
        } else {
            run->height = w;
        }
        return;
    }
    if (para.languageId == kRtlHebrew || para.languageId == kRtlMixed || bidi) {
        if (first || joined) run->left = run->left + run->width - w;
        if (!bullet || position > 0) {
            run->width = w;
        } else {
            run->width = indent + w;
            // The shift for the bullet is at least one average character: 60 points over 6
            // characters raise an indent of 4 to 10. The length cannot be 0 here, since empty runs
            // returned at the top.
            if (first && indent < w / static_cast<float>(run->length)) indent = w / static_cast<float>(run->length);
            run->left -= indent;
        }
        return;
    }
    if (alignment == 1) {
        // A run whose left is within 2 points of the shape's width, and whose width is within 2
        // points of the shape's left, has the two exchanged. In a shape at 40 that is 300 wide,
        // left 301 and width 39 become left 39 and width 301.
        if (std::fabs(run->left - shape.width) >= 2 || std::fabs(run->width - shape.left) >= 2) {
            run->width = w;
        } else {
            const float l = run->left;
            run->left = run->width;
            run->width = l;
        }
    } else if (alignment == 2) {
        // The first of several centred runs keeps its left edge; the others, and a single run,
        // keep their right edge.
        if (count > 1 && first) {
            run->width = w;
        } else {
            run->left = run->left + run->width - w;
            run->width = w;
        }
    } else if (!(count > 1 && first && run->left > 0)) {
        if (joined) run->left = run->left + run->width - w;
        run->width = w;
        run->left -= indent;
    } else {
        run->width = w;
    }
    // Only the plain alignments get here, as the earlier cases have returned.
    if ((alignment == 1 && last) || first) along -= frame.marginRight;
}

namespace {

// The kind is passed to GetMeetingText and stored in the run's meetingField. It must not be 0,
// which the search uses for "nothing found".
struct MeetingPlaceholder {
    const char16_t* text;
    int kind;
};
constexpr LONG kMeetingTabRight = 3;  // the ruler's right tab stop
// Searched in this order; the first found is replaced.
constexpr MeetingPlaceholder kMeetingPlaceholders[] = {
    {u"[meeting name]", 1}, {u"[meeting number]", 5}, {u"[host name]", 3},
    {u"[host key]", 6},     {u"[teleconference info]", 4}, {u"[attendee id]", 7},
    {u"[password]", 2},     {u"[agenda]", 8},          {u"[itfn link]", 9},
};

// Releases its reference at the end of the scope, so it must not be copied: both copies would
// release the same object.
struct MeetingDispatch {
    IDispatch* p = nullptr;
    ~MeetingDispatch() {
        if (p) p->Release();
    }
};

// Allocated with PDAlloc, terminator included, because the text of a run is freed with PDFree.
// Null when the allocation fails.
WCHAR* meetingCopy(const std::u16string& text) {
    auto* out = static_cast<WCHAR*>(PDAlloc(static_cast<unsigned>((text.size() + 1) * sizeof(WCHAR))));
    if (out) std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return out;
}

}  // namespace

// Returns how many runs now stand for the old one, 0 when no replacement was made. The range must
// begin where the run begins, since offsets in the run's text are used as character positions in
// it; extra needs room for two records. "Join [password] now" gives 3: "Join " stays in the run,
// the meeting text goes to extra[0] and " now" to extra[1].
int CPPTImporter::ReplaceMeetingPlaceholders(IDispatch* range, ImportedRun* run, ImportedRun* extra,
                                             IPDImportHost* host, const ImportedRun* previous,
                                             const ImportedRuler* ruler, float shapeLeft) {
    if (!run || !run->text || run->length <= 0 || !host) return 0;
    // Where the run ends as read: a text right-aligned at a tab stop ends there too.
    const float readEnd = run->left + run->width;
    bool rightTab = false;
    if (previous && ruler && previous->lineIndex == run->lineIndex && previous->tabs && previous->tabCount > 0) {
        // Tab bounds are measured from the slide and tab stops from the shape, hence the
        // subtraction. The first stop at or beyond the last tab of the previous run decides the
        // alignment.
        const float lastTab = previous->tabs[previous->tabCount - 1].left - shapeLeft;
        for (LONG i = 0; ruler->tabStops && i < ruler->tabStopCount; ++i) {
            if (ruler->tabStops[i].position >= lastTab) {
                rightTab = ruler->tabStops[i].type == kMeetingTabRight;
                break;
            }
        }
    }
    const std::u16string text(run->text, static_cast<size_t>(run->length));
    size_t at = std::u16string::npos;
    size_t placeholderLength = 0;
    int kind = 0;
    // The table's order decides, not the text's: in "[password] [host name]" the host name is
    // replaced.
    for (const MeetingPlaceholder& p : kMeetingPlaceholders) {
        at = text.find(p.text);
        if (at != std::u16string::npos) {
            kind = p.kind;
            placeholderLength = std::char_traits<char16_t>::length(p.text);
            break;
        }
    }
    if (!kind) return 0;
    const char* meeting = host->GetMeetingText(kind);
    if (!meeting || !meeting[0]) return 0;
    const int wide = MultiByteToWideChar(CP_ACP, 0, meeting, -1, nullptr, 0);
    // The count includes the terminator, so 1 is an empty text and 0 a failed conversion. "abc"
    // gives 4, and the resize below drops the terminator again.
    if (wide <= 1) return 0;
    std::u16string value(static_cast<size_t>(wide), u'\0');
    MultiByteToWideChar(CP_ACP, 0, meeting, -1, reinterpret_cast<LPWSTR>(&value[0]), wide);
    value.resize(static_cast<size_t>(wide - 1));
    // The words after the placeholder stay, in a record of their own after the meeting text.
    const size_t restAt = at + placeholderLength;
    const auto restLength = static_cast<LONG>(text.size() - restAt);
    const int made = 1 + (at > 0 ? 1 : 0) + (restLength > 0 ? 1 : 0);
    if (made > 1 && !extra) return 0;
    WCHAR* copy = meetingCopy(value);
    if (!copy) return 0;
    ImportedRun rest{};
    if (restLength > 0) {
        rest = CopyRun(*run);
        // The copy brings its own text and tab bounds, which are given up here because the words
        // after the placeholder get theirs below. The font names stay with the new record.
        PDFree(rest.text);
        PDFree(rest.tabs);
        rest.tabs = nullptr;
        rest.tabCount = 0;
        rest.text = meetingCopy(text.substr(restAt));
        if (!rest.text) {
            FreeImportedRun(&rest);
            PDFree(copy);
            return 0;
        }
        rest.start = run->start + static_cast<LONG>(restAt);
        rest.length = restLength;
        rest.meetingField = 0;
        MeetingDispatch after;
        // Characters counts from 1, so offset 15 is asked for as 16. If the call fails, the record
        // keeps the bounds copied from the whole run.
        if (CPPTAutomation::CallTextRangeByName(range, "Characters", static_cast<int>(restAt) + 1,
                                                static_cast<int>(restLength), &after.p) &&
            after.p) {
            rest.left = CPPTAutomation::GetBoundLeft(after.p);
            rest.top = CPPTAutomation::GetBoundTop(after.p);
            rest.width = CPPTAutomation::GetBoundWidth(after.p);
            rest.height = CPPTAutomation::GetBoundHeight(after.p);
        }
        // The run's tab bounds are shared in order: those before the placeholder stay the
        // run's, those of the words after go with them.
        LONG tabsBefore = 0, tabsAfter = 0;
        for (size_t i = 0; i < at; ++i) tabsBefore += (text[i] == 9 || text[i] == 11) ? 1 : 0;
        for (size_t i = restAt; i < text.size(); ++i) tabsAfter += (text[i] == 9 || text[i] == 11) ? 1 : 0;
        // When the run has fewer tab bounds than its text has tabs, nothing is copied, as the copy
        // would read past the array.
        if (tabsAfter > 0 && run->tabs && tabsBefore + tabsAfter <= run->tabCount) {
            rest.tabs =
                static_cast<ImportedBounds*>(PDAlloc(static_cast<unsigned>(tabsAfter * sizeof(ImportedBounds))));
            if (rest.tabs) {
                std::memcpy(rest.tabs, run->tabs + tabsBefore,
                            static_cast<size_t>(tabsAfter) * sizeof(ImportedBounds));
                rest.tabCount = tabsAfter;
            }
        }
        run->tabCount = std::min(run->tabCount, tabsBefore);
    }
    const float width =
        MeasureTextWidth(run->font, copy, static_cast<LONG>(value.size()), 0 /* ANSI */, false);
    // Right-aligned at a tab stop, the meeting text and the words after it end where the run
    // ended as read.
    const float restWidth = restLength > 0 ? rest.width : 0.0f;
    // With nothing before the placeholder the run itself becomes the meeting text, and only the
    // words after it need a record. At a right tab ending at 500, a rest of 40 and a text of 60
    // put the run at 400 and the rest at 460.
    if (at == 0) {
        PDFree(run->text);
        run->text = copy;
        run->length = static_cast<LONG>(value.size());
        run->width = width;
        run->meetingField = static_cast<BYTE>(kind);
        if (rightTab) run->left = readEnd - restWidth - width;
        if (restLength > 0) {
            rest.left = run->left + width;
            extra[0] = rest;
        }
        return made;
    }
    // The words before stay the run's; the meeting text follows where the placeholder began.
    ImportedRun& second = extra[0];
    second = CopyRun(*run);
    PDFree(second.text);
    PDFree(second.tabs);
    second.tabs = nullptr;
    second.tabCount = 0;
    second.text = copy;
    second.start = run->start + static_cast<LONG>(at);
    second.length = static_cast<LONG>(value.size());
    second.width = width;
    second.meetingField = static_cast<BYTE>(kind);
    MeetingDispatch before, mark;
    if (CPPTAutomation::CallTextRangeByName(range, "Characters", 1, static_cast<int>(at), &before.p) && before.p) {
        run->left = CPPTAutomation::GetBoundLeft(before.p);
        run->top = CPPTAutomation::GetBoundTop(before.p);
        run->width = CPPTAutomation::GetBoundWidth(before.p);
        run->height = CPPTAutomation::GetBoundHeight(before.p);
    }
    // Only the placeholder's first character is asked for, to find where the meeting text begins.
    // Its width is not taken, because the measured one is already set.
    if (CPPTAutomation::CallTextRangeByName(range, "Characters", static_cast<int>(at) + 1, 1, &mark.p) && mark.p) {
        second.left = CPPTAutomation::GetBoundLeft(mark.p);
        second.top = CPPTAutomation::GetBoundTop(mark.p);
        second.height = CPPTAutomation::GetBoundHeight(mark.p);
    }
    if (rightTab) second.left = readEnd - restWidth - width;
    // The run keeps its buffer and is cut in place, with the terminator written over the
    // placeholder's first character.
    run->text[at] = 0;
    run->length = static_cast<LONG>(at);
    if (restLength > 0) {
        rest.left = second.left + width;
        extra[1] = rest;
    }
    return made;
}
