// An imported text frame becomes a text body, a ruler, one paragraph frame a paragraph and the
// text objects that show each run where the presentation program laid it out.
#include "pres_text_convert.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "../document/document.h"
#include "../document/page.h"
#include "../model/memory.h"
#include "../objects/drawing_facade.h"
#include "color.h"
#include "font_sets.h"
#include "freeform_path.h"
#include "object_site.h"
#include "page_resources.h"
#include "pres_cmap.h"
#include "pres_importer.h"
#include "pres_text_dc.h"
#include "pres_text_layout.h"
#include "text_body.h"
#include "text_builder.h"
#include "text_frame.h"
#include "text_object.h"
#include "unit_convert.h"

namespace {

// Both kinds reach CPDPage::AddObject through convertAdd: the ruler, paragraph frames and text
// body use this one, the text objects of the runs use the next.
constexpr int kConvertKindShared = 1;
constexpr int kConvertKindText = 2;
// The horizontal and vertical values both contain the 0x10 bit named kConvertFlagLeft, so
// LayoutRun can turn either into its right-aligned form by clearing that bit and setting 0x20: 17
// becomes 33.
constexpr BYTE kConvertFlagsHorizontal = 17;
constexpr BYTE kConvertFlagsVertical = 25;
constexpr BYTE kConvertFlagLeft = 0x10;
constexpr BYTE kConvertFlagRight = 0x20;
constexpr BYTE kConvertOptionsPlain = 0x10;
constexpr BYTE kConvertOptionsGlyphs = 0x20;
constexpr BYTE kConvertOptionsAdvances = 0x40;
constexpr BYTE kConvertOptionsRightToLeft = 0x80;
constexpr LONG kConvertOrientationVertical = 4;
constexpr LONG kConvertDirectionRightToLeft = 2;
constexpr LONG kConvertTabRight = 3;
constexpr LONG kConvertShapeTextBox = 17;
constexpr BYTE kConvertSetAnsi = 0;
constexpr BYTE kConvertSetSymbol = 2;
constexpr BYTE kConvertSetHebrew = 177;
constexpr BYTE kConvertSetArabic = 178;
constexpr int kConvertBodyRulerKey = 16;
// This is 1 / 0.7, the inverse of the reduction SelectRunFont applies to subscripts and
// superscripts. Change one and the other must follow, or raised text lands at the wrong height.
constexpr double kConvertScriptFactor = 1.4285714285714286;
constexpr DWORD kConvertWindows9x = 0x80000000u;
constexpr LONG kConvertAlignLeft = 1;

// Code 11 counts as a tab as well as 9, so both end a segment in LayoutRun and both mark a
// paragraph as tabbed.
bool convertIsTab(WCHAR c) { return c == 9 || c == 11; }

bool convertArabic(const WCHAR* text, LONG length) { return text && length > 0 && HasArabicText(text, length); }

// Takes ownership of the object whatever happens: it is deleted on any failure, so a caller must
// not touch or free it after the call. The page signals failure with key 0, which becomes -1 here,
// so callers test for a negative key.
template <typename T>
int convertAdd(T* object, CPDDocument* doc, int kind, bool shared) {
    CPDPage* page = doc ? doc->GetWorkingPage() : nullptr;
    if (!object || !page) {
        delete object;
        return -1;
    }
    // The document is attached before the page receives the object, so AddObject gets one that
    // already knows its document.
    object->SetDocument(doc);
    object->AttachDocument(doc);
    const int key = page->AddObject(object, kind, shared);
    if (key == 0) {
        delete object;
        return -1;
    }
    return key;
}

// Stores the low 16 bits, low byte first, whatever the host byte order. Negative values keep their
// two's complement form: -20 is written as EC FF.
void convertPut16(BYTE* at, int offset, int value) {
    const auto v = static_cast<uint16_t>(value);
    at[offset] = static_cast<BYTE>(v);
    at[offset + 1] = static_cast<BYTE>(v >> 8);
}

// The recorded characters of a text object: every character once per font, in the page's and
// the document's current font entries.
void convertRecordChars(CPDDocument* doc, const WCHAR* text, int count, bool importing) {
    // Both entries are whatever font is current at this moment, so SelectRunFont must already have
    // selected the run's font. If either is absent nothing is recorded.
    CPDPageFonts* pageFonts = PDGetPageFonts(doc->GetWorkingPage());
    CPDDocFonts* docFonts = PDGetDocFonts(doc);
    CPDFontUsage* usage = pageFonts ? pageFonts->m_current : nullptr;
    CPDFontUsage* entry = docFonts ? docFonts->m_current : nullptr;
    if (!usage || !entry) return;
    auto record = [&](WCHAR c) {
        const WORD w = static_cast<WORD>(c);
        // The document entry decides. A code new to it is added there and, if missing, to the page
        // entry as well; a code the document already has but this page lacks goes to the page's
        // covered list instead of its code list.
        if (entry->GetCodes().Find(w) < 0) {
            CPDWordArray one;
            one.Add(w);
            if (usage->GetCodes().Find(w) < 0) usage->AddCodes(one);
            entry->AddCodes(one);
        } else if (usage->GetCodes().Find(w) < 0) {
            usage->CoveredCodes().Add(w, true);
        }
    };
    for (int i = 0; i < count; ++i) record(text[i]);
    // While importing, codes 32 to 126 and 160 to 255 are recorded too, 191 in all, whether or not
    // the text uses them.
    if (importing) {
        for (WCHAR c = 32; c <= 126; ++c) record(c);
        for (WCHAR c = 160; c <= 255; ++c) record(c);
    }
}

}  // namespace

// Removes at most one trailing break, so "ab" followed by 13 and 10 still ends in 13. Other
// changes swap one character for one, which keeps indices into the result valid as offsets into
// the source run; LayoutRun relies on this for its entries.
std::u16string NormalizeRunText(const WCHAR* text, LONG length) {
    std::u16string s;
    if (!text || length <= 0) return s;
    s.assign(text, text + length);
    if (!s.empty() && (s.back() == 13 || s.back() == 10)) s.pop_back();
    for (char16_t& c : s)
        if (c == 0x00A0 || c == 0x3000) c = u' ';
    return s;
}

// Adds the same whole share to each advance so that a segment fills its box. With target 1000,
// measured 940 and 7 characters, 60 / 7 gives 8 each and the remaining 4 units are dropped. A box
// narrower than the text gives a negative share and tightens it.
bool ShareWidthDifference(LONG* advances, int count, int target, int measured) {
    if (!advances || count <= 0) return false;
    const LONG share = static_cast<LONG>((static_cast<long long>(target) - measured) / count);
    for (int i = 0; i < count; ++i) advances[i] += share;
    return true;
}

// The height passed in belongs to the already reduced font, so the factor restores the full-size
// height before the offset is applied. An offset of 0.3 and a height of 100 give 42 after
// truncation. A positive result raises horizontal text, since LayoutRun subtracts it from y.
int ScriptBaselineShift(const ImportedFont& font, int tmHeight) {
    if (!font.subscript && !font.superscript) return 0;
    return static_cast<int>(static_cast<double>(font.baselineOffset) * tmHeight * kConvertScriptFactor);
}

// Stores the characters, records them against the current fonts and adds one text object to the
// page, returning its key or -1. Null advances mean the object carries no advances of its own. The
// font is not a parameter: the object takes the format key that is current on the page.
int BuildTextObjectForRun(int x, int y, int count, const WCHAR* text, const LONG* advances, DWORD background,
                          DWORD color, BYTE flags, BYTE options, CPDDocument* doc, int line, BYTE meetingField,
                          bool importing) {
    if (!doc || !text || count <= 0) return -1;
    CPDPageFonts* pageFonts = PDGetPageFonts(doc->GetWorkingPage());
    // Without a selected font there is no format key for the record, so the call fails before any
    // string is stored.
    if (!pageFonts || pageFonts->m_currentFormatKey == kPDNoKey || !pageFonts->m_current) return -1;
    // Every code the record counts: a glyph 0 must not end the string.
    const int stringKey = AddStringChars(text, static_cast<DWORD>(count), 1, doc);
    if (stringKey < 0) return -1;
    convertRecordChars(doc, text, count, importing);
    PDTextRecord r;
    // Positions are kept as signed 16-bit values, so coordinates have to stay within -32768 to
    // 32767.
    r.x = static_cast<SHORT>(x);
    r.y = static_cast<SHORT>(y);
    SetColor24(r.background, background);
    SetColor24(r.text, color);
    // The advances bit is derived from the pointer, so a caller need not set it and the record
    // cannot disagree with the data attached below.
    r.flags = static_cast<BYTE>(options | (advances ? kConvertOptionsAdvances : 0));
    r.count = static_cast<DWORD>(count);
    r.stringKey = static_cast<DWORD>(stringKey);
    r.formatKey = pageFonts->m_currentFormatKey;
    r.reservedKey = 0;
    r.alignment = flags;
    r.lineKind = static_cast<BYTE>(std::clamp(line, 0, 255));
    auto* object = new (std::nothrow) CPDTextObject();
    if (!object) return -1;
    // The size is given in bytes, not in characters. Until convertAdd is called the object still
    // belongs to this function, which is why this failure path deletes it.
    if (advances && !object->SetCharAdvances(advances, static_cast<DWORD>(count) * sizeof(LONG))) {
        delete object;
        return -1;
    }
    object->SetRecord(r);
    const int key = convertAdd(object, doc, kConvertKindText, false);
    // A meeting field also needs an entry on the document linking its id to the stored string and
    // to the object, so this has to wait until the object's key is known.
    if (key >= 0 && meetingField) {
        CPDTextFieldRef entry;
        entry.m_fieldId = meetingField;
        entry.m_value = static_cast<DWORD>(stringKey);
        entry.m_key = static_cast<DWORD>(key);
        doc->AddUserEntry(entry);
    }
    return key;
}

// The converter of one frame.

PDTextConverter::PDTextConverter(const ImportedTextFrame& frame, const ImportedShape& shape, CPDDocument* doc,
                                 const PDTextConvertContext& context)
    : m_frame(frame), m_shape(shape), m_doc(doc), m_context(context) {
    m_vertical = frame.orientation == kConvertOrientationVertical;
    // An angle of -360 or below is taken as no rotation; other angles are converted to tenths for
    // MapImportFont.
    m_angle = frame.textAngle <= -360.0f ? 0 : ToTenths(frame.textAngle);
    m_placeholder = shape.info ? shape.info->placeholderType : 0;
}

// Builds from the inside out, because the body record needs the keys of what it refers to: first
// the ruler, then the paragraphs in order, and last the body. A paragraph that yields no frame is
// left out, and the result is -1 when none yields one.
LONG PDTextConverter::Convert() {
    if (!m_doc || !m_doc->GetWorkingPage()) return -1;
    BYTE record[kPDTextBodyRecordSize] = {};
    convertPut16(record, 0, PointsToTwips(m_frame.marginLeft));
    convertPut16(record, 2, PointsToTwips(m_frame.marginTop));
    convertPut16(record, 4, PointsToTwips(m_frame.marginRight));
    convertPut16(record, 6, PointsToTwips(m_frame.marginBottom));
    record[8] = static_cast<BYTE>(m_frame.orientation);
    record[9] = static_cast<BYTE>(m_frame.wordWrap);
    record[10] = static_cast<BYTE>(m_frame.horizontalAnchor);
    record[11] = static_cast<BYTE>(m_frame.verticalAnchor);
    // A failed ruler does not stop the conversion; its -1 is then stored as the key.
    const int rulerKey = AddRuler();
    std::memcpy(record + kConvertBodyRulerKey, &rulerKey, sizeof rulerKey);
    if (m_frame.paragraphCount <= 0 || !m_frame.paragraphs) return -1;
    std::vector<DWORD> keys;
    for (LONG i = 0; i < m_frame.paragraphCount; ++i) {
        const int key = AddParagraph(m_frame.paragraphs[i]);
        if (key >= 0) keys.push_back(static_cast<DWORD>(key));
    }
    if (keys.empty()) return -1;
    // The count has to be taken here, before the key list is moved into the body below.
    convertPut16(record, kPDTextBodyCount, static_cast<int>(keys.size()));
    auto* body = new (std::nothrow) CPDTextBody();
    if (!body) return -1;
    body->SetRecord(record);
    body->SetItemKeys(std::move(keys));
    return convertAdd(body, m_doc, kConvertKindShared, false);
}

// Packs levels and tab stops into 4-byte entries and hands both lists to one path object. A level
// holds its first margin at byte 0 and its left margin at byte 2. A missing array counts as empty,
// and counts are held to 0 through 65535.
int PDTextConverter::AddRuler() {
    const ImportedRuler& ruler = m_frame.ruler;
    const LONG levels = ruler.levels ? std::clamp<LONG>(ruler.levelCount, 0, 0xFFFF) : 0;
    const LONG tabs = ruler.tabStops ? std::clamp<LONG>(ruler.tabStopCount, 0, 0xFFFF) : 0;
    std::vector<BYTE> points(static_cast<size_t>(levels) * 4);
    std::vector<BYTE> stops(static_cast<size_t>(tabs) * 4);
    for (LONG i = 0; i < levels; ++i) {
        convertPut16(points.data(), static_cast<int>(i * 4), PointsToTwips(ruler.levels[i].firstMargin));
        convertPut16(points.data(), static_cast<int>(i * 4 + 2), PointsToTwips(ruler.levels[i].leftMargin));
    }
    for (LONG i = 0; i < tabs; ++i) {
        // The type takes byte 0 of the entry, byte 1 stays zero and the position follows at byte
        // 2: for the third stop, the type is at byte 8 and the position at bytes 10 and 11.
        stops[static_cast<size_t>(i * 4)] = static_cast<BYTE>(ruler.tabStops[i].type);
        convertPut16(stops.data(), static_cast<int>(i * 4 + 2), PointsToTwips(ruler.tabStops[i].position));
    }
    auto* object = new (std::nothrow) CPDFreeformPath();
    if (!object) return -1;
    object->SetGeometry(points.data(), static_cast<int>(levels), stops.data(), static_cast<int>(tabs));
    return convertAdd(object, m_doc, kConvertKindShared, true);
}

// Indent levels count from 1, so level 1 reads element 0. A level of 0 or one beyond the ruler
// gives null, and the caller then skips its margin adjustment.
const ImportedRulerLevel* PDTextConverter::Level(const ImportedParagraph& para) const {
    const ImportedRuler& r = m_frame.ruler;
    if (!r.levels || para.indentLevel < 1 || para.indentLevel > r.levelCount) return nullptr;
    return &r.levels[para.indentLevel - 1];
}

// Converts the bullet and runs first, gathering entries in m_entries, then stores these with the
// text in a paragraph frame. Returns the frame's key, or -1 when the paragraph has no runs, is a
// hidden field or produced no text object.
int PDTextConverter::AddParagraph(const ImportedParagraph& para) {
    // Run entries name where their characters stand in the whole text of the frame, counted
    // from 1 as the program counts them: the notes' layout stacks paragraphs by them. A paragraph
    // starts where its first run does, else where the one before it ended.
    m_paragraphStart = para.runCount > 0 && para.runs && para.runs[0].start > 0 ? para.runs[0].start : m_nextChar;
    // This moves on before any early return, so a paragraph that gets no frame still uses up its
    // characters. One starting at 1 with length 12 puts the next at 13, unless that paragraph's
    // first run names its own start.
    m_nextChar = m_paragraphStart + std::max<LONG>(para.length, 0);
    if (para.runCount <= 0 || !para.runs) return -1;
    const ImportedParagraphFormat& f = para.format;
    CPDTextFrameInfo info;
    info.x = static_cast<SHORT>(PointsToTwips(para.left));
    info.y = static_cast<SHORT>(PointsToTwips(para.top));
    info.secondX = static_cast<SHORT>(PointsToTwips(para.width));
    info.secondY = static_cast<SHORT>(PointsToTwips(para.height));
    info.level = static_cast<BYTE>(para.indentLevel);
    info.secondByte = static_cast<BYTE>(para.languageId);
    info.alignment = static_cast<BYTE>(f.alignment);
    info.baselineAlignment = static_cast<BYTE>(f.baseLineAlignment);
    info.spaceAfterRule = static_cast<BYTE>(f.lineRuleAfter);
    // Spacing is scaled by 20 under either rule, and the rule byte beside it tells how to read it:
    // 6 points become 120, while 1.5 lines become 30.
    info.spaceAfter = static_cast<WORD>(RoundHalfAway(f.spaceAfter * 20));
    info.spaceBeforeRule = static_cast<BYTE>(f.lineRuleBefore);
    info.spaceBefore = static_cast<WORD>(RoundHalfAway(f.spaceBefore * 20));
    info.lineRule = static_cast<BYTE>(f.lineRuleWithin);
    info.lineSpacing = static_cast<WORD>(RoundHalfAway(f.spaceWithin * 20));
    info.direction = static_cast<BYTE>(f.textDirection);
    info.wordWrap = static_cast<BYTE>(f.wordWrap);
    info.farEastLineBreak = static_cast<BYTE>(f.farEastLineBreakControl);
    info.hangingPunctuation = static_cast<BYTE>(f.hangingPunctuation);
    info.bulletKind = static_cast<BYTE>(f.bullet.type);
    info.bulletStyle = static_cast<BYTE>(f.bullet.style);
    info.bulletChar = static_cast<WORD>(f.bullet.character);
    info.bulletStart = static_cast<WORD>(f.bullet.startValue);
    info.bulletNumber = static_cast<BYTE>(f.bullet.number);
    info.pictureBulletKey = kPDNoKey;
    info.bulletSize = static_cast<BYTE>(static_cast<int>(f.bullet.relativeSize));
    SetColor24(info.bulletColor, f.bullet.font.color);
    // The key stays unset unless the bullet is both positioned and converted below.
    info.bulletTextKey = kPDNoKey;

    const ImportedHeadersFooters* settings = m_context.headersFooters;
    // Of these four placeholder types, one that the header and footer settings do not show gives
    // no frame at all. Without settings nothing is hidden.
    const bool fieldType = m_placeholder >= 13 && m_placeholder <= 16;
    if (fieldType && settings && !IsFieldPlaceholderShown(m_placeholder, *settings)) return -1;
    // Both members are shared by all paragraphs of the frame, so they must be emptied before this
    // paragraph's runs are added; otherwise its frame would repeat the entries of the one before.
    m_entries.clear();
    m_fieldText.clear();
    if (f.bullet.type != 0) {
        POINT at{};
        DWORD bulletColor = f.bullet.font.color;
        if (ComputeBulletPosition(para, &at)) {
            // The color is passed by address so that the bullet's conversion can change it; the
            // record takes the result when a bullet object was made.
            const int key = ConvertBulletRun(para, at, &bulletColor);
            if (key >= 0) {
                info.bulletTextKey = static_cast<DWORD>(key);
                SetColor24(info.bulletColor, bulletColor);
            }
        }
    }
    // A placeholder alone is not enough: some run must contain a marker, else the paragraph is
    // converted as ordinary text. Type 17 is tested here although the visibility check above does
    // not cover it.
    const bool fieldParagraph = (fieldType || m_placeholder == 17) && settings && ParagraphHasMarker(para, *settings);
    if (fieldParagraph) {
        ConvertFieldParagraph(para, *settings);
    } else {
        // A run without a start of its own begins where the previous one ended. If a run starts at
        // 5 with length 4, the next is taken to start at 9. Empty runs are not laid out but still
        // pass through this count.
        LONG next = m_paragraphStart;
        for (LONG i = 0; i < para.runCount; ++i) {
            const ImportedRun& run = para.runs[i];
            const LONG at = run.start > 0 ? run.start : next;
            if (run.length > 0 && run.text) ConvertRun(para, run, at, i, nullptr);
            next = at + std::max<LONG>(run.length, 0);
        }
    }
    if (m_entries.empty()) return -1;
    const WCHAR* source = fieldParagraph ? reinterpret_cast<const WCHAR*>(m_fieldText.c_str()) : para.text;
    // The length is counted rather than taken from the paragraph: field text uses its own size,
    // other text runs to the first zero, at most one character past para.length.
    LONG length = 0;
    if (fieldParagraph) {
        length = static_cast<LONG>(m_fieldText.size());
    } else {
        while (para.text && length < para.length + 1 && para.text[length]) ++length;
    }
    // No entry holds more characters than the stored text, so that the frame reads back.
    for (PDTextRunRecord& e : m_entries) e.count = std::min<DWORD>(e.count, static_cast<DWORD>(length));
    info.textLength = static_cast<DWORD>(length);
    // SetItems below receives this same capped count, so the header and the item list agree even
    // above 65535 entries.
    info.runCount = static_cast<WORD>(std::min<size_t>(m_entries.size(), 0xFFFF));
    // At least one character is allocated, so an empty text never asks for zero bytes. In that
    // case the frame is given null and the buffer is freed here; otherwise the frame receives it
    // and it is not freed in this function.
    auto* text = static_cast<WCHAR*>(PDAlloc(static_cast<unsigned>(std::max<LONG>(length, 1) * sizeof(WCHAR))));
    if (!text) return -1;
    if (length) std::memcpy(text, source, static_cast<size_t>(length) * sizeof(WCHAR));
    auto* frame = new (std::nothrow) CPDTextFrame();
    if (!frame) {
        PDFree(text);
        return -1;
    }
    frame->SetDocument(m_doc);
    frame->AttachDocument(m_doc);
    frame->SetFrameInfo(info);
    frame->SetItems(m_entries.data(), static_cast<int>(info.runCount), length ? text : nullptr,
                    static_cast<DWORD>(length) * 2);
    if (!length) PDFree(text);
    return convertAdd(frame, m_doc, kConvertKindShared, false);
}

// Expects the run array to exist, which AddParagraph has checked before calling.
bool PDTextConverter::ParagraphHasMarker(const ImportedParagraph& para, const ImportedHeadersFooters& s) const {
    for (LONG i = 0; i < para.runCount; ++i)
        if (HasFieldMarker(s, para.runs[i].text, para.runs[i].length)) return true;
    return false;
}

// Decides the character set from the strongest evidence down: a set named by the font, Arabic
// characters in the text, then the face together with the language, and last the language alone. A
// set of 0 counts as named; a negative one means unknown. fromFace tells the caller that the third
// case applied.
BYTE PDTextConverter::RunCharset(const ImportedParagraph& para, const ImportedRun& run, bool* fromFace) const {
    *fromFace = false;
    if (run.font.charset >= 0) return static_cast<BYTE>(run.font.charset);
    if (convertArabic(run.text, run.length)) return kConvertSetArabic;
    // A run language of 0 falls back to the paragraph's language.
    const BYTE language = LanguageToCharset(run.languageId ? run.languageId : para.languageId);
    if (run.font.name && run.font.name[0]) {
        *fromFace = true;
        // A Hebrew run keeps its set in a face that serves it among others (whose first set is
        // Western): that set lays it right to left, as the text import keeps it.
        if (language == kConvertSetHebrew && PDImportFaceServes(run.font.name, kConvertSetHebrew)) return language;
        return static_cast<BYTE>(PDImportFaceCharset(run.font.name, language));
    }
    return language;
}

// Makes the mapped font current for the document, which later calls to BuildTextObjectForRun
// depend on, and describes the same font for measuring. On failure it returns before touching the
// selection or the description.
bool PDTextConverter::SelectRunFont(const ImportedFont& font, BYTE set, bool arabic, LOGFONTA* measured) {
    CPDFontUsage* usage = nullptr;
    const DWORD key = MapImportFont(m_doc, &usage, font, set, m_angle, m_vertical, arabic);
    if (key == 0xFFFFFFFF || !usage) return false;
    SelectDocFont(m_doc, usage, key);
    const bool script = font.subscript || font.superscript;
    // The size is cut to whole points before scaling by 20, so 10.5 points measure as 200. A
    // 24-point superscript becomes 16.8, then 16 points, and measures as 320.
    const int points = script ? static_cast<int>(font.size * 0.7f) : static_cast<int>(font.size);
    *measured = PDImportLogFont(points * 20, usage->GetFontRecord().weight, font.italic != 0, font.underline != 0, set,
                                usage->GetFaceName().c_str());
    return true;
}

void PDTextConverter::ConvertRun(const ImportedParagraph& para, const ImportedRun& source, LONG offset, LONG index,
                                 const PDFieldFragment* fragment) {
    // Changes are made to a copy, leaving the imported run untouched. Its text pointer is
    // redirected to a local string, so it is valid until this function returns and LayoutRun must
    // not keep it.
    ImportedRun run = source;
    std::u16string text(source.text, source.text + source.length);
    bool fromFace = false;
    const BYTE set = RunCharset(para, run, &fromFace);
    // When the set came from the face, the private-use bullet code in Verdana text is replaced by
    // the standard bullet character. It is one character for one, so run.length remains correct.
    if (fromFace && run.font.name && strcasecmp(run.font.name, "Verdana") == 0)
        std::replace(text.begin(), text.end(), u'\uF0B7', u'\u2022');
    run.text = reinterpret_cast<WCHAR*>(text.data());
    // A lone tab is drawn as a stretched space; dropping the underline before the font is selected
    // keeps a line from running across the gap.
    if (text.size() == 1 && convertIsTab(text[0])) run.font.underline = 0;
    const bool arabic = convertArabic(run.text, run.length);
    // Complex is the wider of the two tests: Hebrew, or any run in a right-to-left paragraph, is
    // laid out at its measured width, while shaped text must also be Arabic and may be stored as
    // glyphs.
    const bool complex = para.format.textDirection == kConvertDirectionRightToLeft || set == kConvertSetHebrew || set == kConvertSetArabic ||
                         arabic;
    const bool shaped = set == kConvertSetArabic || arabic;
    LOGFONTA lf{};
    // If the font cannot be mapped, the run is still laid out, measured with its own face, weight
    // and full size.
    if (!SelectRunFont(run.font, set, shaped, &lf)) {
        lf = PDImportLogFont(static_cast<int>(run.font.size) * 20, run.font.bold ? FW_BOLD : FW_NORMAL,
                             run.font.italic != 0, run.font.underline != 0, set, run.font.name);
    }
    PDRunLayout layout;
    layout.para = &para;
    layout.run = &run;
    // The whole paragraph is searched, not just this run, because the Windows 9x edge rule in
    // LayoutSegment excludes any paragraph containing a tab.
    for (LONG i = 0; para.text && i < para.length && para.text[i]; ++i)
        layout.tabbed = layout.tabbed || convertIsTab(para.text[i]);
    layout.offset = offset;
    layout.index = index;
    layout.set = set;
    layout.font = lf;
    layout.complex = complex;
    layout.shaped = shaped;
    layout.fragment = fragment;
    LayoutRun(layout);
}

// Turns the run's bounds into twips, removes paragraph spacing from them and finds the baseline.
// Taking the metrics from the line's largest font gives runs of different sizes on one line a
// common baseline.
PDRunBox PDTextConverter::ComputeRunBox(const ImportedParagraph& para, const ImportedRun& run) const {
    PDRunBox box;
    box.left = PointsToTwips(run.left);
    box.top = PointsToTwips(run.top);
    box.right = PointsToTwips(run.left + run.width);
    box.bottom = PointsToTwips(run.top + run.height);
    // The largest font on the run's line gives the metrics.
    const ImportedFont* largest = &run.font;
    for (LONG i = 0; i < para.runCount; ++i) {
        const ImportedRun& other = para.runs[i];
        // Equal sizes do not replace the current choice, so a run that is itself among the largest
        // keeps its own face.
        if (other.lineIndex == run.lineIndex && other.font.size > largest->size) largest = &other.font;
    }
    PDImportTextDc dc;
    dc.Select(PDImportLogFont(static_cast<int>(largest->size) * 20, largest->bold ? FW_BOLD : FW_NORMAL, false, false,
                              kConvertSetAnsi, largest->name));
    box.tm = dc.Metrics();
    const ImportedParagraphFormat& f = para.format;
    // Space before lies inside the bounds of the paragraph's first line, so the top is moved down
    // past it. By lines, 0.5 at a height of 400 is 200 twips; by points, 6 is 120.
    if (run.top <= para.top && f.spaceBefore != 0) {
        box.top += f.lineRuleBefore ? static_cast<int>(f.spaceBefore * box.tm.tmHeight)
                                    : RoundHalfAway(f.spaceBefore * 20);
    }
    // The last line is treated likewise at its lower edge, which also moves the baseline computed
    // from it.
    if (run.top + run.height >= para.top + para.height && f.spaceAfter != 0) {
        box.bottom -= f.lineRuleAfter ? static_cast<int>(f.spaceAfter * box.tm.tmHeight)
                                      : RoundHalfAway(f.spaceAfter * 20);
    }
    // In a right-to-left paragraph the bullet stands on the right, so the text's right edge is
    // drawn in by the level's left margin.
    if (f.textDirection == kConvertDirectionRightToLeft && f.bullet.type != 0) {
        if (const ImportedRulerLevel* level = Level(para)) box.right -= PointsToTwips(level->leftMargin);
    }
    // A height of zero is replaced by 1 to keep the division below defined.
    const double height = box.tm.tmHeight > 0 ? box.tm.tmHeight : 1;
    // Spacing given in lines is used as it stands; otherwise it is the box height over the font
    // height, so 480 over 400 gives 1.2.
    const double spacing = f.lineRuleWithin ? f.spaceWithin : (box.bottom - box.top) / height;
    box.spacing = spacing;
    // The descent grows with the spacing: with a bottom of 480, a descent of 80 and spacing 1.2,
    // the baseline is 480 - 96 = 384. Spacing within 0.001 of single uses the plain descent, since
    // truncating 0.9995 * 80 would give 79.
    box.baseline = std::fabs(spacing - 1.0) > 0.001 ? box.bottom - static_cast<int>(spacing * box.tm.tmDescent)
                                                    : box.bottom - box.tm.tmDescent;
    return box;
}

// Tells whether the run follows a right-aligned tab, judged by the last tab of the run before it
// on the same line. The first run never does.
bool PDTextConverter::IsRightTabAt(const ImportedParagraph& para, LONG index) const {
    if (index <= 0) return false;
    const ImportedRun& prev = para.runs[index - 1];
    const ImportedRun& run = para.runs[index];
    if (prev.lineIndex != run.lineIndex || !prev.tabs || prev.tabCount <= 0) return false;
    const ImportedBounds& tab = prev.tabs[prev.tabCount - 1];
    // Tab boxes share the shape's origin while ruler stops count from the shape's left edge, hence
    // the subtraction. The first stop at or beyond the tab decides: a tab at 300 in a shape at 100
    // gives 200, so with stops at 150 and 400 the one at 400 is used. This needs stops in rising
    // order.
    const float lastTab = tab.left - m_shape.left;
    const ImportedRuler& r = m_frame.ruler;
    for (LONG i = 0; r.tabStops && i < r.tabStopCount; ++i) {
        if (r.tabStops[i].position >= lastTab) return r.tabStops[i].type == kConvertTabRight;
    }
    return false;
}

// Where the text stands across its line (y in horizontal text, x in vertical).
int PDTextConverter::BaselinePosition(const ImportedParagraph& para, const PDRunBox& box, const TEXTMETRICA& tm) const {
    const int low = m_vertical ? box.left : box.top;
    const int high = m_vertical ? box.right : box.bottom;
    switch (para.format.baseLineAlignment) {
    case 2: return low;
    case 3: return (low + high - tm.tmHeight) / 2;
    case 4: return high - tm.tmHeight;
    // Vertical text carries the distance from bottom to baseline over to the right edge: with
    // right 900, bottom 480 and baseline 384, the baseline stands at x = 804 before the ascent is
    // subtracted.
    default: return (m_vertical ? box.right - (box.bottom - box.baseline) : box.baseline) - tm.tmAscent;
    }
}

// Splits the run at its tabs and lays out each stretch through LayoutSegment, with a wide space
// object for each tab that has a box. Entries are added in text order. A failure ends the run but
// keeps the entries already made.
void PDTextConverter::LayoutRun(const PDRunLayout& l) {
    const ImportedRun& run = *l.run;
    std::u16string text = NormalizeRunText(run.text, run.length);
    if (text.empty()) return;
    PDImportTextDc dc;
    if (!dc.Select(l.font)) return;
    const TEXTMETRICA tm = dc.Metrics();
    const bool rtl = l.para->format.textDirection == kConvertDirectionRightToLeft || l.set == kConvertSetHebrew;
    if (l.set == kConvertSetAnsi) {
        // Only the full-width forms of ASCII have counterparts 0xFEE0 below; the forms after
        // them (brackets, half-width katakana, signs) would become other characters.
        for (char16_t& c : text)
            if (c >= 0xFF01 && c <= 0xFF5E) c = static_cast<char16_t>(c - 0xFEE0);
    } else if (l.set == kConvertSetSymbol) {
        // Symbol fonts keep their characters in the private range from 0xF000, so 0xB7 becomes
        // 0xF0B7. Codes above 255 are left alone, which avoids shifting one twice.
        for (char16_t& c : text)
            if (c <= 255) c = static_cast<char16_t>(0xF000 + c);
    }
    BYTE flags = m_vertical ? kConvertFlagsVertical : kConvertFlagsHorizontal;
    if (run.meetingField && IsRightTabAt(*l.para, l.index)) flags = static_cast<BYTE>((flags & ~kConvertFlagLeft) | kConvertFlagRight);
    BYTE options = kConvertOptionsPlain;
    if (l.fragment && l.para->format.textDirection == kConvertDirectionRightToLeft && l.set == kConvertSetHebrew)
        options = kConvertOptionsPlain | kConvertOptionsRightToLeft;

    PDRunBox box = ComputeRunBox(*l.para, run);
    // A field fragment covers part of its run, so it supplies the horizontal extent while the
    // vertical edges and baseline still come from the run.
    if (l.fragment) {
        box.left = PointsToTwips(l.fragment->left);
        box.right = PointsToTwips(l.fragment->left + l.fragment->width);
    }
    int across = BaselinePosition(*l.para, box, tm);
    const int shift = ScriptBaselineShift(run.font, tm.tmHeight);
    // Raising text means a smaller y in horizontal text but a larger x in vertical text, hence the
    // opposite signs.
    across = m_vertical ? across + shift : across - shift;

    // Segments between tabs; each tab is a space as wide as the tab's box.
    int along = m_vertical ? box.top : box.left;
    const int end = m_vertical ? box.bottom : box.right;
    LONG tabIndex = 0;
    size_t start = 0;
    const int shapeRight = PointsToTwips(m_shape.left + m_shape.width) - PointsToTwips(m_frame.marginRight);
    // The limit applies to frames that size themselves without wrapping, in horizontal,
    // practically unrotated shapes other than text boxes. Truncation makes a rotation under one
    // degree count as none.
    const bool clampRight = m_frame.autoSize && !m_frame.wordWrap && static_cast<int>(m_shape.rotation) == 0 &&
                            m_shape.shapeType != kConvertShapeTextBox && !m_vertical;
    const DWORD color = l.fragment ? l.fragment->color : run.color;
    const int line = run.lineIndex;
    // The loop goes one step past the last character so that the stretch after the final tab, or
    // the whole text when there is none, is laid out too.
    for (size_t i = 0; i <= text.size(); ++i) {
        const bool tab = i < text.size() && convertIsTab(text[i]);
        if (i < text.size() && !tab) continue;
        int segmentEnd = end;
        const ImportedBounds* tabBox = nullptr;
        if (tab && run.tabs && tabIndex < run.tabCount) {
            tabBox = &run.tabs[tabIndex];
            segmentEnd = PointsToTwips(m_vertical ? tabBox->top : tabBox->left);
        }
        // An empty stretch between tabs has no characters to share its width among.
        if (i > start) {
            int left = along;
            // A tab box that begins before the current position gives a width of zero instead of a
            // negative one.
            int right = std::max(segmentEnd, left);
            // The stretch is moved left by its overrun and keeps its width: 1000 to 3100 with a
            // limit of 3000 becomes 900 to 3000.
            if (clampRight && right > shapeRight) {
                left -= right - shapeRight;
                right = shapeRight;
            }
            if (!LayoutSegment(l, text.data() + start, static_cast<int>(i - start), static_cast<LONG>(start), left, right,
                               across, flags, options, color, line, dc.Dc(), rtl))
                return;
        }
        if (!tab) break;
        if (tabBox) {
            const int tabStart = PointsToTwips(m_vertical ? tabBox->top : tabBox->left);
            const int tabWidth = PointsToTwips(m_vertical ? tabBox->height : tabBox->width);
            LONG advance = tabWidth;
            const WCHAR space = u' ';
            const int x = m_vertical ? across : tabStart;
            const int y = m_vertical ? tabStart : across;
            // The single advance gives the space the full extent of the tab box. The meeting field
            // is passed as 0, so tabs add no field entry.
            const int key = BuildTextObjectForRun(x, y, 1, &space, &advance, run.backgroundColor, color, flags,
                                                  kConvertOptionsPlain, m_doc, line, 0, m_context.importing);
            if (key < 0) return;
            AddEntry(l.offset + static_cast<LONG>(i), 1, color, key);
            // The next stretch starts at the far edge of the tab box, wherever the text before the
            // tab ended.
            along = tabStart + tabWidth;
            ++tabIndex;
        }
        start = i + 1;
    }
}

// Lays out one tab-free stretch as a single text object and adds its entry. Right-to-left text
// outside fields keeps its measured width; other text has its advances adjusted to fill the
// stretch from left to right.
bool PDTextConverter::LayoutSegment(const PDRunLayout& l, const WCHAR* chars, int count, LONG at, int left, int right,
                                    int across, BYTE flags, BYTE options, DWORD color, int line, HDC dc, bool rtl) {
    // The characters are copied because substitution and reordering rewrite them in place, while
    // the caller still needs its string for the stretches that follow.
    std::vector<WCHAR> text(chars, chars + count);
    std::vector<INT> widths(static_cast<size_t>(count), 0);
    const int measured = MeasureTextExtent(dc, text.data(), count, l.set, widths.data());
    const int target = right - left;
    const int x = m_vertical ? across : left;
    const int y = m_vertical ? left : across;
    const LONG offset = l.offset + at;
    int key = -1;
    if (l.complex && !l.fragment) {
        // Right-to-left text is stored in the order it is seen (the substitution step puts it
        // there), at its measured width against its box's far edge. It keeps its glyphs' own
        // advances rather than one advance of the box's width: a text object stores an advance
        // per character, and the system text output, which draws runs in fonts the document does
        // not carry, would draw every character after the first at one place.
        int outCount = 0;
        const BYTE glyphFlag = l.shaped ? 1 : 0;
        ApplyRunSubstitutions(dc, text.data(), count, &outCount, glyphFlag);
        int stored = count;
        BYTE opts = options;
        if (l.shaped && outCount > 0) {
            opts |= kConvertOptionsGlyphs;
            // Shaping may change the number of glyphs. What is stored is held to the original
            // count, the size of the buffer.
            stored = std::min(outCount, count);
        }
        // Right-to-left text ends at the right edge: right 2000 and measured 600 give a start of
        // 1400. Text wider than its box starts at the left edge instead of before it.
        int start = rtl ? std::max(left, right - measured) : left;
        // Windows 9x lays a right-to-left paragraph's segment that misses its box by more than a
        // tenth against the edge its alignment names: the left one when left aligned.
        if ((GetVersion() & kConvertWindows9x) && l.para->format.textDirection == kConvertDirectionRightToLeft &&
            !l.tabbed && l.para->format.alignment == kConvertAlignLeft &&
            std::abs(static_cast<long long>(target) - measured) * 10 > std::abs(static_cast<long long>(target)))
            start = left;
        key = BuildTextObjectForRun(m_vertical ? across : start, m_vertical ? start : across, stored, text.data(), nullptr,
                                    l.run->backgroundColor, color, flags, opts, m_doc, line, l.run->meetingField,
                                    m_context.importing);
    } else {
        std::vector<LONG> advances(widths.begin(), widths.end());
        ShareWidthDifference(advances.data(), count, target, measured);
        // Fragments bypass the substitution branch, so they are put into visual order here. The
        // advances go along so that each stays with its character.
        if (rtl && l.fragment) ReorderRightToLeftRun(text.data(), static_cast<DWORD>(count), advances.data(), true);
        key = BuildTextObjectForRun(x, y, count, text.data(), advances.data(), l.run->backgroundColor, color, flags,
                                    options, m_doc, line, l.run->meetingField, m_context.importing);
    }
    if (key < 0) return false;
    // The entry counts source characters even when fewer glyphs were stored, because it refers to
    // the paragraph's text and not to the object's string.
    AddEntry(offset, count, color, key);
    return true;
}

// Start is a position in the whole frame's text, held to 0 or more. The mask drops the color's top
// byte, so 0x01FF8040 is kept as 0xFF8040.
void PDTextConverter::AddEntry(LONG start, LONG count, DWORD color, int key) {
    PDTextRunRecord r;
    r.first = static_cast<DWORD>(std::max<LONG>(start, 0));
    r.count = static_cast<DWORD>(count);
    r.color = color & 0xFFFFFF;
    r.key = static_cast<DWORD>(key);
    m_entries.push_back(r);
}

// A new converter is made for each frame because it carries the running character position and the
// current entries, which must not leak from one frame into another.
LONG ConvertImportedTextFrame(const ImportedTextFrame& frame, const ImportedShape& shape, CPDDocument* document,
                              const PDTextConvertContext& context) {
    PDTextConverter converter(frame, shape, document, context);
    return converter.Convert();
}

// Gathers the settings around a frame and converts it; a missing frame, shape or document gives
// -1.
LONG CPPTImporter::ConvertTextFrame(ImportedTextFrame* frame, ImportedShape* shape, CPDDocument* document) {
    if (!frame || !shape || !document) return -1;
    PDTextConvertContext context;
    // Header and footer settings belonging to the shape take precedence over the importer's own,
    // so the settings pointer is never null on this path.
    context.headersFooters = shape->info && shape->info->headersFooters ? shape->info->headersFooters : &m_headersFooters;
    context.slideNumber = PPTReportCurrentSlide();
    // A file opened for another viewer instance has its meeting texts replaced per user later:
    // its fonts then carry every printable character.
    IPDImportHost* host = PDGetImportHost();
    // Without a host the import flag is false, and the fonts record just the characters the text
    // uses.
    context.importing = host && host->IsImporting();
    return ConvertImportedTextFrame(*frame, *shape, document, context);
}
