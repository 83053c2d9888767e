/*
 * Turns font requests and runs of text into objects of the document being built.
 * AddFontUsageObject makes a text-format resource for a font and finds or adds its entries in the
 * page's and the document's font sets; SelectDocFont then makes that font current. BuildTextObject
 * depends on this selection: it changes the run's characters in place, stores them as a string
 * resource, notes the codes in the current font entries and appends a text object to the target
 * shape. A run without text can still leave a pattern fill for its opaque box.
 */
#include "text_builder.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "color.h"
#include "../document/document.h"
#include "font_sets.h"
#include "object_builders.h"
#include "../document/page.h"
#include "page_resources.h"
#include "shape_kinds.h"
#include "simple_objects.h"
#include "text_object.h"
#include "unit_convert.h"

namespace {

constexpr WCHAR kBulletOperator = 0x2219;
constexpr WCHAR kHyphenationPoint = 0x2027;
constexpr WCHAR kMiddleDot = 0x00B7;
constexpr UINT kHebrewCodePage = 1255;
constexpr DWORD kRtlReadingTextBuilder = 0x100;

bool IsRightToLeft(WCHAR c) { return c >= 0x0590 && c <= 0x06FF; }

// These are byte values of code page 1255. Digits, '@', Latin letters and the marks from 0x5B to
// 0x60 fall outside the ranges and so count as left-to-right text; the last range ends just before
// the Hebrew letters, which start at 0xE0.
bool InNeutralByteRange(unsigned v) {
    return (v >= 0x20 && v <= 0x2F) || (v >= 0x3A && v <= 0x3F) || (v >= 0x7B && v <= 0xDF);
}

// Neutral means that the character converts to one byte of the Hebrew code page and that byte lies
// in the ranges above. The lossy test matters: a character replaced by the default '?' would
// otherwise pass, since 0x3F is in range.
bool IsNeutral(WCHAR c) {
    char out[4];
    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(kHebrewCodePage, 0, &c, 1, out, sizeof(out), nullptr, &lossy);
    return n == 1 && !lossy && InNeutralByteRange(static_cast<BYTE>(out[0]));
}

// Takes ownership of object: every failing path deletes it, so a caller must not touch it after
// false. A key of 0 means that the page did not take the object.
template <typename T>
bool AttachAndAdd(T* object, CPDDocument* doc, int* key) {
    CPDPage* page = doc ? doc->GetWorkingPage() : nullptr;
    if (!object || !page) {
        delete object;
        return false;
    }
    object->SetDocument(doc);
    object->AttachDocument(doc);
    *key = page->AddObject(object, kPDKindResource, false);
    if (*key == 0) {
        delete object;
        return false;
    }
    return true;
}

// The caller owns the result until a font set takes it. The page's set and the document's set get
// separate usages, so codes recorded in one do not appear in the other.
CPDFontUsage* NewUsage(const PDFontRequest& f, CPDDocument* doc) {
    auto* usage = new (std::nothrow) CPDFontUsage();
    if (!usage) {
        return nullptr;
    }
    PDFontRecord r;
    r.weight = f.weight;
    r.charSet = f.charSet;
    r.glyphIndex = f.variant;
    usage->SetFontRecord(r);
    usage->SetDocument(doc);
    usage->AttachDocument(doc);
    usage->SetFaceName(f.face);
    return usage;
}

bool Holds(const CPDWordArray& list, WCHAR c) { return list.Find(static_cast<WORD>(c)) >= 0; }

void AddCode(CPDFontUsage* usage, WCHAR c) {
    CPDWordArray one;
    one.Add(static_cast<WORD>(c));
    usage->AddCodes(one);
}

// The high digit holds the horizontal alignment (0x10 left, 0x20 right, 0x40 centre), the low
// digit the vertical one (1 top, 2 baseline, 4 bottom), and TA_UPDATECP adds 0x80. TA_CENTER |
// TA_BASELINE is 0x1E and gives 0x40 + 2 = 0x42.
BYTE AlignmentByte(DWORD align) {
    BYTE b = (align & 6) == 2 ? 0x20 : ((align & 6) == 6 ? 0x40 : 0x10);
    b += (align & 0x18) == 0x18 ? 2 : ((align & 0x18) == 8 ? 4 : 1);
    if (align & TA_UPDATECP) {
        b += 0x80;
    }
    return b;
}

// Used for a run that has no text. It returns true when no box is asked for or the box has no
// area, and false when a box is due but the run carries no brush.
bool BuildOpaqueBox(const PDTextRun& run, CPDDocument* doc, CPDTableShape* target) {
    if (!(run.options & ETO_OPAQUE) && run.backgroundMode != OPAQUE) {
        return true;
    }
    if (run.box.left == run.box.right || run.box.top == run.box.bottom) {
        return true;
    }
    if (!run.brush) {
        return false;
    }
    DWORD key;
    // The box is filled in the run's background colour, whatever colour the logical brush has.
    // Working on a copy leaves the caller's brush as it was; a brush of another kind is passed on
    // unchanged.
    if (run.brushKind == kPDBrushKindLog && run.brushBytes >= sizeof(LOGBRUSH)) {
        LOGBRUSH b;
        std::memcpy(&b, run.brush, sizeof(b));
        b.lbColor = run.background;
        key = AddCurrentBrushResource(run.brushKind, &b, sizeof(b), doc);
    } else {
        key = AddCurrentBrushResource(run.brushKind, run.brush, run.brushBytes, doc);
    }
    PDPatBltRecord r;
    r.left = static_cast<SHORT>(run.box.left);
    r.top = static_cast<SHORT>(run.box.top);
    // The 64-bit subtraction cannot overflow even for extreme edges; the record then keeps the low
    // 16 bits. Edges 100 and 400 give a width of 300.
    r.width = static_cast<SHORT>(static_cast<int64_t>(run.box.right) - run.box.left);
    r.height = static_cast<SHORT>(static_cast<int64_t>(run.box.bottom) - run.box.top);
    SetColor24(r.background, run.background);
    SetColor24(r.text, run.text);
    // Only the byte that indexes the raster operation is stored: PATCOPY, 0x00F00021, becomes
    // 0xF0.
    r.rop = static_cast<BYTE>(run.rop3 >> 16);
    r.brushKey = key;
    auto* fill = new (std::nothrow) CPDPatBltObject();
    if (!fill) {
        return true;
    }
    fill->SetDocument(doc);
    fill->AttachDocument(doc);
    fill->SetRecord(r);
    if (target->AddObject(fill) == 0) {
        delete fill;
    }
    return true;
}

// The enumeration's sought face and result.
const char* g_soughtFace = nullptr;
// Carries the answer from the callback back to FontFamilyInstalled, which resets it before each
// enumeration.
bool g_faceFound = false;

// Returning 0 ends the enumeration at the first match; returning 1 asks for the next font.
int CALLBACK FamilyProc(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM) {
    if (std::strcmp(font->lfFaceName, g_soughtFace) == 0) {
        g_faceFound = true;
        return 0;
    }
    return 1;
}

}  // namespace

// Replaces one character by one, so the count and the advances that go with the run stay valid.
void SubstituteBulletChars(WCHAR* chars, DWORD count) {
    for (DWORD i = 0; chars && i < count; ++i) {
        if (chars[i] == kBulletOperator || chars[i] == kHyphenationPoint) {
            chars[i] = kMiddleDot;
        }
    }
}

// Collects the line in w in right-to-left reading order and writes it out backwards at the end,
// which gives the order from left to right. rtl is where the next right-to-left character goes,
// ltr where the current left-to-right phrase begins. With x and y standing for Hebrew letters, the
// logical line "xy AB" is collected as "xy BA" and comes out as "AB yx".
bool ReorderRightToLeftRun(WCHAR* chars, DWORD count, LONG* companions, bool lookAhead) {
    if (!chars || count < 2) {
        return false;
    }
    std::vector<WCHAR> w;
    std::vector<LONG> d;
    w.reserve(count);
    size_t rtl = 0, ltr = 0;
    bool prev = false;
    // Characters and companions go in at the same position, so an advance stays with its
    // character.
    auto insert = [&](size_t at, DWORD i, WCHAR c) {
        w.insert(w.begin() + static_cast<std::ptrdiff_t>(at), c);
        if (companions) {
            d.insert(d.begin() + static_cast<std::ptrdiff_t>(at), companions[i]);
        }
    };
    for (DWORD i = 0; i < count; ++i) {
        WCHAR c = chars[i];
        if (IsRightToLeft(c)) {
            insert(rtl, i, c);
            // ltr moves along with rtl so that a phrase which follows starts behind this
            // character.
            rtl = rtl + 1;
            ltr = rtl;
            prev = true;
            continue;
        }
        bool resolvedRtl = false;
        if (IsNeutral(c)) {
            // A neutral joins right-to-left text that comes before it. Brackets and question marks
            // are taken as right-to-left whatever precedes them.
            if (prev || c == '(' || c == ')' || c == '?') {
                resolvedRtl = true;
            } else if (lookAhead && i + 1 < count) {
                // A neutral before right-to-left text joins it; one before a space (punctuation
                // inside a left-to-right phrase) stays with the phrase.
                const WCHAR next = chars[i + 1];
                resolvedRtl = IsRightToLeft(next) || (InNeutralByteRange(next) && next != ' ');
            }
        }
        if (resolvedRtl) {
            // Brackets are swapped here because the final reversal changes their sides: the
            // logical "(x)" with a Hebrew x is collected as ")x(" and comes out as "(x)".
            if (c == '(') {
                c = ')';
            } else if (c == ')') {
                c = '(';
            }
            insert(w.size(), i, c);
            rtl = w.size();
            ltr = rtl;
            prev = true;
        } else {
            // ltr is not advanced, so a phrase piles up backwards, A then B being held as "BA",
            // and the final reversal turns it forwards again.
            insert(ltr, i, c);
            prev = false;
        }
    }
    // Each input character was inserted exactly once, so w holds count entries, as does d when
    // there are companions.
    for (DWORD j = 0; j < count; ++j) {
        chars[j] = w[count - 1 - j];
        if (companions) {
            companions[j] = d[count - 1 - j];
        }
    }
    return true;
}

// The length argument is ignored and the text is measured here, so chars must end with a zero.
// Text with zeros inside has to go through AddStringChars.
int AddStringObject(const void* chars, int /*length*/, int kind, CPDDocument* doc) {
    if (!chars || (kind != 0 && kind != 1)) {
        return -1;
    }
    DWORD count = 0;
    if (kind == 0) {
        count = static_cast<DWORD>(std::strlen(static_cast<const char*>(chars)));
    } else {
        for (const auto* w = static_cast<const WCHAR*>(chars); w[count] != 0; ++count) {
        }
    }
    return AddStringChars(chars, count, kind, doc);
}

// Returns the resource key or -1. Once AttachAndAdd has been called the string no longer belongs
// to this function, whichever way that call ends.
int AddStringChars(const void* chars, DWORD count, int kind, CPDDocument* doc) {
    if (!chars || (kind != 0 && kind != 1)) {
        return -1;
    }
    auto* string = new (std::nothrow) CPDStringObject();
    if (!string) {
        return -1;
    }
    string->SetHeader(static_cast<BYTE>(kind), count);
    if (!string->SetText(chars, kind == 1, count)) {
        delete string;
        return -1;
    }
    int key = 0;
    return AttachAndAdd(string, doc, &key) ? key : -1;
}

int AddWideStringObject(const WCHAR* text, CPDDocument* doc) {
    if (!text) return -1;
    int length = 0;
    while (text[length] != 0) ++length;
    return AddStringObject(text, length, 1, doc);
}

int AddAnsiStringObject(const char* text, CPDDocument* doc) {
    if (!text) return -1;
    return AddStringObject(text, static_cast<int>(std::strlen(text)), 0, doc);
}

// Each successful call makes a new format resource, while font usages are looked up first and
// reused. On true both outputs are written, so neither pointer may be null; on false neither is
// touched.
bool AddFontUsageObject(const PDFontRequest& f, CPDDocument* doc, CPDFontUsage** usageOut, DWORD* keyOut) {
    CPDPage* page = doc ? doc->GetWorkingPage() : nullptr;
    CPDPageFonts* pageFonts = PDGetPageFonts(page);
    CPDDocFonts* docFonts = PDGetDocFonts(doc);
    if (!pageFonts || !docFonts || !f.face) {
        return false;
    }
    // The sets hold the face as a usage object stores it (cut to its longest name), so a longer
    // face is looked up by that cut too: otherwise every run of it would add another usage.
    const std::string face(f.face, strnlen(f.face, kPDMaxFaceNameLength));
    const int faceKey = AddStringObject(f.face, 0, 0, doc);
    auto* format = new (std::nothrow) CPDTextFormatObject();
    if (!format) {
        return false;
    }
    PDTextFormatRecord r;
    r.first = 0;
    r.second = 0;
    r.height = static_cast<SHORT>(f.height);
    r.charset = f.charSet;
    r.third = static_cast<SHORT>(f.externalLeading);
    r.width = static_cast<SHORT>(f.width);
    r.fourth = static_cast<SHORT>(f.averageWidth);
    r.fifth = 0;
    r.weight = static_cast<SHORT>(f.weight);
    r.styleFlags = static_cast<BYTE>((f.italic ? kPDStyleItalic : 0) | (f.strikeOut ? kPDStyleStrikeOut : 0) |
                                     (f.underline ? kPDStyleUnderline : 0) | (f.styleFlag6 ? 0x40 : 0) |
                                     (f.styleFlag7 ? 0x80 : 0));
    r.escapement = static_cast<SHORT>(f.escapement);
    // A face name that could not be stored does not stop the format: its key becomes kPDNoKey.
    r.fontKey = faceKey < 0 ? kPDNoKey : static_cast<DWORD>(faceKey);
    r.secondKey = 0;
    format->SetRecord(r);
    format->SetTrailingValue(f.variant);

    // Face, weight, character set and variant identify a usage. Height, italic and underline are
    // not compared, so two sizes of one font share a usage but have a format each.
    CPDFontUsage* usage = pageFonts->FindFont(face.c_str(), f.weight, f.charSet, f.variant);
    if (!usage) {
        usage = NewUsage(f, doc);
        if (!usage) {
            delete format;
            return false;
        }
        pageFonts->AddFont(usage);
    }
    format->SetFontObject(usage);
    // A document entry that cannot be made does not fail the call. SelectDocFont then finds none,
    // and BuildTextObject records no codes for the font.
    if (!docFonts->FindFont(face.c_str(), f.weight, f.charSet, f.variant)) {
        if (CPDFontUsage* entry = NewUsage(f, doc)) {
            docFonts->AddFont(entry);
        }
    }
    int key = 0;
    // The format is already deleted when this fails, so there is no delete here.
    if (!AttachAndAdd(format, doc, &key)) {
        return false;
    }
    *usageOut = usage;
    *keyOut = static_cast<DWORD>(key);
    return true;
}

// Sets the fields that BuildTextObject reads: the page's format key and usage, and the document's
// matching entry. The entry is found through the usage's own face name and record, and is null
// when usage is null or the document lists no such font.
bool SelectDocFont(CPDDocument* doc, CPDFontUsage* usage, DWORD formatKey) {
    CPDPageFonts* pageFonts = PDGetPageFonts(doc ? doc->GetWorkingPage() : nullptr);
    CPDDocFonts* docFonts = PDGetDocFonts(doc);
    if (!pageFonts || !docFonts) {
        return false;
    }
    pageFonts->m_currentFormatKey = formatKey;
    pageFonts->m_current = usage;
    docFonts->m_current = nullptr;
    if (usage) {
        const PDFontRecord& r = usage->GetFontRecord();
        docFonts->m_current = docFonts->FindFont(usage->GetFaceName().c_str(), r.weight, r.charSet, r.glyphIndex);
    }
    return true;
}

// Although run is const, the buffers it points to are changed: afterwards the caller's characters
// and advances are in drawing order.
bool BuildTextObject(const PDTextRun& run, CPDDocument* doc, CPDTableShape* target) {
    CPDPage* page = doc ? doc->GetWorkingPage() : nullptr;
    if (!page || !target) {
        return false;
    }
    CPDPageFonts* pageFonts = PDGetPageFonts(page);
    // In a font of the glyph variant the codes are glyph indexes, not characters: none of them
    // is a bullet, and a glyph 0 (the font's missing glyph) does not make the text empty.
    const bool glyphs = pageFonts && pageFonts->m_current && pageFonts->m_current->GetFontRecord().glyphIndex != 0;
    if (!glyphs) {
        SubstituteBulletChars(run.chars, run.count);
    }
    // This comes before the check for a current font because an empty run needs none to draw its
    // box.
    if (run.count == 0 || !run.chars || (!glyphs && run.chars[0] == 0)) {
        return BuildOpaqueBox(run, doc, target);
    }
    CPDDocFonts* docFonts = PDGetDocFonts(doc);
    if (!pageFonts || pageFonts->m_currentFormatKey == kPDNoKey || !pageFonts->m_current) {
        return false;
    }
    DWORD align = run.align;
    if (align & kRtlReadingTextBuilder) {
        // The advances go along as companions, so each width stays with its character. A run of
        // one character needs no reordering and is left as it is.
        ReorderRightToLeftRun(run.chars, run.count, run.advances, true);
        align &= ~kRtlReadingTextBuilder;
    }
    // Every code the record counts, zeros too: glyph 0 is a font's missing glyph.
    const int stringKey = AddStringChars(run.chars, run.count, 1, doc);
    if (stringKey < 0) {
        return false;
    }
    CPDFontUsage* usage = pageFonts->m_current;
    CPDFontUsage* entry = docFonts ? docFonts->m_current : nullptr;
    // A code new to the document's entry is added there and, if missing, to the page's usage. A
    // code that the document already has but the page's usage lacks goes into the usage's covered
    // codes instead. Without a document entry nothing is recorded.
    for (DWORD i = 0; i < run.count; ++i) {
        const WCHAR c = run.chars[i];
        if (!entry) {
            break;
        }
        if (!Holds(entry->GetCodes(), c)) {
            if (!Holds(usage->GetCodes(), c)) {
                AddCode(usage, c);
            }
            AddCode(entry, c);
        } else if (!Holds(usage->GetCodes(), c)) {
            usage->CoveredCodes().Add(static_cast<WORD>(c), true);
        }
    }
    PDTextRecord r;
    r.x = static_cast<SHORT>(run.x);
    r.y = static_cast<SHORT>(run.y);
    SetColor24(r.background, run.background);
    SetColor24(r.text, run.text);
    r.flags = static_cast<BYTE>(kPDTextWideChars | (run.advances ? kPDTextHasAdvances : 0) |
                                (run.backgroundMode == OPAQUE ? kPDTextOpaque : 0));
    r.options = run.extra;
    r.count = run.count;
    r.stringKey = static_cast<DWORD>(stringKey);
    r.formatKey = pageFonts->m_currentFormatKey;
    r.reservedKey = 0;
    r.alignment = AlignmentByte(align);
    auto* object = new (std::nothrow) CPDTextObject();
    if (!object) {
        return false;
    }
    if (run.advances && !object->SetCharAdvances(run.advances, run.count * sizeof(LONG))) {
        delete object;
        return false;
    }
    object->SetRecord(r);
    object->SetDocument(doc);
    object->AttachDocument(doc);
    // target owns the object only after a non-zero result; until then it has to be deleted here.
    if (target->AddObject(object) == 0) {
        delete object;
        return false;
    }
    return true;
}

bool FontFamilyInstalled(HDC dc, const char* face) {
    if (!face) {
        return false;
    }
    // DEFAULT_CHARSET with an empty face name makes the enumeration cover the families of all
    // character sets.
    LOGFONTA all{};
    all.lfCharSet = DEFAULT_CHARSET;
    g_soughtFace = face;
    g_faceFound = false;
    EnumFontFamiliesExA(dc, &all, FamilyProc, 0, 0);
    const bool found = g_faceFound;
    // face belongs to the caller and may not outlive this call, so the global does not keep it.
    g_soughtFace = nullptr;
    return found;
}
