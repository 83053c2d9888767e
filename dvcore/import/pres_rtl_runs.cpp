// Right-to-left runs read from programs before version 10: their reported bounds are replaced
// by the viewer's own measure, placed by the run's position in its line and the alignment.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "../objects/drawing_facade.h"
#include "pres_importer.h"

namespace {

constexpr LONG kRtlHebrew = 1037;
constexpr LONG kRtlMixed = -2;
constexpr LONG kRtlEnglish = 1033;
constexpr LONG kRtlVertical = 4;

bool rtlBidirectional(const ImportedRun& run) {
    for (LONG i = 0; i < run.length; ++i)
        if (run.text[i] >= 0x590 && run.text[i] <= 0x6FF) return true;
    return false;
}

}  // namespace

float CPPTImporter::MeasureRtlWidth(const ImportedRun& run, LONG languageId) {
    if (!run.text || run.length <= 0) return 0;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return 0;
    SetMapMode(dc, MM_ANISOTROPIC);
    LOGFONTA lf{};
    lf.lfHeight = static_cast<LONG>(run.font.size * 20);
    lf.lfWeight = run.font.bold ? 700 : 400;
    const LONG charset = languageId == kRtlHebrew || languageId == kRtlMixed ? 177 : CharsetForLanguage(languageId);
    lf.lfCharSet = static_cast<BYTE>(charset);
    lf.lfItalic = run.font.italic ? 1 : 0;
    lf.lfUnderline = run.font.underline ? 1 : 0;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    if (run.font.name) std::strncpy(lf.lfFaceName, run.font.name, sizeof lf.lfFaceName - 1);
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SetTextCharacterExtra(dc, std::abs(static_cast<int>(lf.lfHeight)) / 20);
    float width = 0;
    if (run.tabCount <= 0) {
        width = static_cast<float>(MeasureTextExtent(dc, run.text, static_cast<int>(run.length), static_cast<BYTE>(charset),
                                                     nullptr) / 20);
    } else {
        long long sum = 0;
        for (LONG i = 0; i < run.length; ++i)
            if (run.text[i] != 9 && run.text[i] != 11)
                sum += MeasureTextExtent(dc, run.text + i, 1, static_cast<BYTE>(charset), nullptr);
        width = static_cast<float>(static_cast<double>(sum) * 0.05);
    }
    if (old) SelectObject(dc, old);
    if (font) DeleteObject(font);
    DeleteDC(dc);
    return width;
}

void CPPTImporter::AdjustRtlRun(ImportedRun* run, LONG position, const ImportedParagraph& para,
                                const ImportedTextFrame& frame, const ImportedShape& shape) {
    if (!run || !run->text || run->length <= 0 || position < 0 || position >= para.runCount || !para.runs) return;
    const LONG alignment = para.format.alignment;
    const LONG count = para.runCount;
    // A centred single run already in the middle of its shape is where it is drawn.
    if (alignment == 2 && count == 1 &&
        std::fabs(run->left + run->width / 2 - (shape.left + shape.width / 2)) <= 2)
        return;
    const float w = MeasureRtlWidth(*run, para.languageId);
    const bool bidi = rtlBidirectional(*run);
    float indent = 0;
    if (para.indentLevel >= 1 && para.indentLevel <= frame.ruler.levelCount && frame.ruler.levels)
        indent = std::fabs(frame.ruler.levels[para.indentLevel - 1].leftMargin);
    const bool bullet = para.format.bullet.type != 0;
    // Its place in the line.
    bool first = true;
    for (LONG j = 0; j < position; ++j)
        if (para.runs[j].lineIndex == run->lineIndex) first = false;
    const bool lastOfParagraph = position == count - 1;
    const bool later = count > 1 && !first && position > 0;
    const bool last = count == 1 || (first && lastOfParagraph) ||
                      (later && ((position + 1 < count && para.runs[position + 1].lineIndex > run->lineIndex) ||
                                 lastOfParagraph));
    bool joined = false;
    if (later) {
        const ImportedRun& before = para.runs[position - 1];
        const float right = run->left + run->width;
        joined = before.lineIndex == run->lineIndex &&
                 (std::fabs(before.left - right) <= 30 || std::fabs(right - w - (before.left + before.width)) <= 10);
    }
    const bool vertical = frame.orientation == kRtlVertical;
    float& along = vertical ? run->top : run->left;
    if (para.languageId == kRtlEnglish && alignment == 3) {
        if (last || joined) {
            run->left = run->left + run->width - w;
            along -= frame.marginRight;
        }
        run->width = w;
        return;
    }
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
            if (first && indent < w / static_cast<float>(run->length)) indent = w / static_cast<float>(run->length);
            run->left -= indent;
        }
        return;
    }
    if (alignment == 1) {
        if (std::fabs(run->left - shape.width) >= 2 || std::fabs(run->width - shape.left) >= 2) {
            run->width = w;
        } else {
            const float l = run->left;
            run->left = run->width;
            run->width = l;
        }
    } else if (alignment == 2) {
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
    if ((alignment == 1 && last) || first) along -= frame.marginRight;
}
