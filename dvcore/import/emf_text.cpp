// The enhanced-metafile player's font and text records: fonts become entries of the object
// table, are realised and registered once per text variant, and text records become text
// objects in twips.
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "emf_player.h"
#include "object_builders.h"
#include "raster_ops.h"
#include "text_builder.h"

namespace {

constexpr DWORD kLogFontNumeric = 28;  // height to pitch-and-family, alike in both forms
constexpr DWORD kLogFontW = 92;
constexpr DWORD kEmrText = 36;
constexpr DWORD kRtlReading = 0x100;
constexpr BYTE kSymbolCharset = SYMBOL_CHARSET;
constexpr BYTE kKeptCharsets[] = {0, 2, 128, 129, 134, 136, 161, 162, 163, 177, 178, 186, 204, 222, 238};
constexpr int kBoldSelection = 0x20;

struct MemoryDC {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = nullptr;
    HGDIOBJ old = nullptr;
    ~MemoryDC() { Release(); DeleteDC(dc); }
    void Select(const LOGFONTA& lf) {
        Release();
        font = CreateFontIndirectA(&lf);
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

bool HasOutline(HDC dc, OUTLINETEXTMETRICA* otm) {
    return GetOutlineTextMetricsA(dc, sizeof(*otm), otm) != 0;
}

// The fields a realised font takes back from the metafile's own record.
void RestoreFromRecord(LOGFONTA* lf, const LOGFONTA& record) {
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

}  // namespace

// Fonts named like a printer's temporary files are realised like any other: the player never
// searches, copies or registers font files of the shared temporary folder.
void CPDEmfPlayer::OnExtCreateFontIndirectW(const PDEmfRecord& r) {
    if (!r.Has(12, kLogFontW)) {
        return;
    }
    LOGFONTA record{};
    std::memcpy(&record, r.At(12), kLogFontNumeric);
    WCHAR face[LF_FACESIZE] = {};
    std::memcpy(face, r.At(12 + kLogFontNumeric), sizeof(face));
    face[LF_FACESIZE - 1] = 0;
    WideCharToMultiByte(CP_ACP, 0, face, -1, record.lfFaceName, LF_FACESIZE, nullptr, nullptr);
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
    if (index <= static_cast<DWORD>(kPDMaxMetaObjectIndex)) {
        m_objects.Create(static_cast<int>(index), std::move(entry));
    }
}

bool CPDEmfPlayer::RealizeFont(PDMetaFontRecord* font, int variant) {
    if (font->usage[variant] && font->formatKey[variant] != 0) {
        return SelectDocFont(m_doc, font->usage[variant], font->formatKey[variant]);
    }
    LOGFONTA lf = font->font;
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
    BYTE charSet = 0;
    for (BYTE kept : kKeptCharsets) {
        if (tm.tmCharSet == kept) {
            charSet = kept;
        }
    }
    OUTLINETEXTMETRICA otm{};
    const int weight = HasOutline(mem.dc, &otm) && (otm.otmfsSelection & kBoldSelection) ? FW_BOLD : FW_NORMAL;
    char face[LF_FACESIZE];
    std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
    if (variant == 0) {
        GetTextFaceA(mem.dc, LF_FACESIZE, face);
    }
    face[LF_FACESIZE - 1] = 0;

    const LOGFONTA& rec = font->font;
    POINT size = MapVector(POINT{rec.lfWidth, rec.lfHeight != 0 ? rec.lfHeight : tm.tmHeight});
    int escapement = rec.lfEscapement;
    // A transform that turns the height onto the x axis turns the text.
    if (rec.lfWidth == 0 && rec.lfHeight != 0 && size.x != 0 && size.y == 0) {
        const double h = rec.lfHeight, w = rec.lfWidth, mw = size.x;
        const double c = h * mw / (std::sqrt(h * h + w * w) * std::sqrt(mw * mw));
        if (std::fabs(c) > 0.01) {
            size.y = size.x;
            size.x = 0;
            escapement = c > 0 ? 900 : 2700;
        }
    }
    if (rec.lfHeight < 0 && size.y > 0) {
        size.y = -size.y;
    }
    const POINT metrics = MapVector(POINT{tm.tmAveCharWidth, tm.tmExternalLeading});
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
    const DWORD h = m_state->font;
    if (h & kPDStockHandleBit) {
        const DWORD n = h & ~kPDStockHandleBit;
        *stock = IsStockFont(n) ? NewStockFontRecord(n) : nullptr;
        return stock->get();
    }
    CPDMetaObjectEntry* e = h <= static_cast<DWORD>(kPDMaxMetaObjectIndex) ? m_objects.GetEntry(static_cast<int>(h))
                                                                          : nullptr;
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
    const RECT box = r.Get<RECT>(56);
    const DWORD offDx = r.Get<DWORD>(72);
    if (count == 0 || !r.HasArray(offString, count, sizeof(WCHAR))) {
        return;
    }
    std::vector<WCHAR> chars(count);
    std::memcpy(chars.data(), r.At(offString), count * sizeof(WCHAR));
    if (count == 1 && (chars[0] == 0x0020 || chars[0] == 0xF020)) {
        return;
    }
    const int variant = (options & ETO_GLYPH_INDEX) ? 1 : 0;
    DWORD align = m_state->textAlign;
    if (variant == 1) {
        align &= ~kRtlReading;
    } else {
        for (WCHAR& c : chars) {
            if (c < 0x20 || (c >= 0xE000 && c <= 0xE7FF)) {
                c = 0x20;
            }
        }
    }
    const POINT at = MapPoint((align & TA_UPDATECP) ? m_state->current : r.Get<POINT>(36));
    RECT mappedBox{};
    if (box.left != 0 || box.top != 0 || box.right != 0 || box.bottom != 0) {
        POINT c[2] = {{box.left, box.top}, {box.right, box.bottom}};
        MapPoints(c, 2);
        mappedBox = {c[0].x, c[0].y, c[1].x, c[1].y};
    }
    std::unique_ptr<PDMetaFontRecord> stock;
    if (PDMetaFontRecord* font = SelectedFont(&stock)) {
        RealizeFont(font, variant);
    }
    std::vector<LONG> advances;
    if (offDx != 0 && r.HasArray(offDx, count, sizeof(LONG))) {
        const POINT up = MapVector(POINT{0, 100});
        const bool vertical = up.x != 0 && up.y == 0;
        advances.resize(count);
        for (DWORD i = 0; i < count; ++i) {
            LONG dx = r.Get<LONG>(offDx + i * 4);
            if (dx == 0 && i + 1 == count && count > 1) {
                dx = r.Get<LONG>(offDx + (i - 1) * 4);
            }
            const POINT v = MapVector(POINT{dx, 0});
            advances[i] = vertical && v.y != 0 ? std::abs(v.y) : v.x;
        }
    }
    Attributes a;
    CollectBrush(m_state->brush, &a, false);
    PDTextRun run;
    run.x = at.x;
    run.y = at.y;
    run.count = count;
    run.chars = chars.data();
    run.options = options;
    run.box = mappedBox;
    run.advances = advances.empty() ? nullptr : advances.data();
    run.background = m_state->backgroundColor;
    run.text = m_state->textColor;
    run.align = align;
    run.backgroundMode = m_state->backgroundMode;
    run.rop3 = ConvertRopCode(static_cast<DWORD>(m_state->rop2), TRUE);
    run.brushKind = a.a.brushKind;
    run.brush = a.a.brush;
    run.brushBytes = a.a.brushBytes;
    BuildTextObject(run, m_doc, m_target);
}
