// The markers of header and footer placeholders: which are shown, and the date, footer and
// slide-number texts that replace them.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "../model/memory.h"
#include "pres_text_convert.h"

namespace {

// The kField values index ImportedHeadersFooters::items directly, so they must keep the order in
// which that array is filled.
enum : int { kFieldDate = 0, kFieldFooter = 1, kFieldHeader = 2, kFieldSlideNumber = 3 };
enum : LONG { kPlaceholderSlideNumber = 13, kPlaceholderHeader = 14, kPlaceholderFooter = 15, kPlaceholderDate = 16 };
constexpr LONG kJapanese = 1041;
constexpr LONG kEnglish = 1033;
constexpr LONG kChinese = 2052;
// A marker this long or longer is plain text.
constexpr int kFieldMarkerMax = 20;
// A date item with this format yields an empty date: its marker is still taken out of the text,
// with nothing put in its place.
constexpr LONG kFormatNotSet = -2;

const char* const kWeekdays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};

void fieldSystemClock(SYSTEMTIME* out) { GetSystemTime(out); }
// Never null, because PDSetImportClock turns null into the system clock; FormatDateTimeField
// therefore calls it unchecked.
PDImportClock g_fieldClock = fieldSystemClock;

enum class FieldKind { kNone, kDate, kSlideNumber, kFooter };

// A half-open range of the searched text. When nothing is found both ends equal the text's length,
// so copying up to `begin` takes the whole remainder.
struct FieldMarker {
    int begin;  // of the opening sign
    int end;    // past the closing sign
    FieldKind kind;
};

// Lengths are compared before the bytes, so memcmp never reads past `count`. The byte count relies
// on WCHAR and char16_t being the same size.
bool fieldEquals(const WCHAR* text, int count, const char16_t* want) {
    int n = 0;
    while (want[n]) ++n;
    return n == count && std::memcmp(text, want, static_cast<size_t>(n) * sizeof(WCHAR)) == 0;
}

// Whether the marker (signs included) counts for the language.
FieldKind fieldKindOf(LONG language, const WCHAR* m, int count) {
    // The count includes both signs, so at most 17 characters between them can still make a
    // marker.
    if (count >= kFieldMarkerMax) return FieldKind::kNone;
    bool date = false, number = false;
    for (int i = 1; i + 1 < count; ++i) {
        date = date || m[i] == u'/';
        number = number || m[i] == u'#';
    }
    // A '#' alone means the slide number in every language. With a '/' as well, the marker is
    // judged as a date.
    if (number && !date) return FieldKind::kSlideNumber;
    // The three listed languages accept only their exact date marker, so a pair around "1/2" stays
    // plain text in English but is a date under a language not listed.
    if (date) {
        switch (language) {
        case kEnglish: return fieldEquals(m, count, u"\u2039date/time\u203A") ? FieldKind::kDate : FieldKind::kNone;
        case kJapanese: return fieldEquals(m, count, u"<\u65E5\u4ED8/\u6642\u523B>") ? FieldKind::kDate : FieldKind::kNone;
        case kChinese: return fieldEquals(m, count, u"\u2039\u65E5\u671F/\u65F6\u95F4\u203A") ? FieldKind::kDate : FieldKind::kNone;
        default: return FieldKind::kDate;
        }
    }
    // Neither sign occurred, so only a footer remains. Under an unlisted language any short pair
    // counts, even one with nothing between its signs.
    switch (language) {
    case kEnglish: return fieldEquals(m, count, u"\u2039footer\u203A") ? FieldKind::kFooter : FieldKind::kNone;
    case kJapanese: return fieldEquals(m, count, u"<\u30D5\u30C3\u30BF\u30FC>") ? FieldKind::kFooter : FieldKind::kNone;
    case kChinese: return fieldEquals(m, count, u"\u2039\u9875\u811A\u203A") ? FieldKind::kFooter : FieldKind::kNone;
    default: return FieldKind::kFooter;
    }
}

// The next counting marker at or after `from`; kind kNone when there is none.
FieldMarker fieldNextMarker(LONG language, const WCHAR* text, int count, int from) {
    const WCHAR open = language == kJapanese ? u'<' : 0x2039;
    const WCHAR close = language == kJapanese ? u'>' : 0x203A;
    for (int i = from; i < count; ++i) {
        if (text[i] != open) continue;
        // A second opening sign abandons the first, and the outer loop later starts again from the
        // inner one: in "‹a‹#›" the marker found is 2 to 5.
        for (int j = i + 1; j < count; ++j) {
            if (text[j] == open) break;
            if (text[j] == close) {
                FieldKind kind = fieldKindOf(language, text + i, j + 1 - i);
                if (kind != FieldKind::kNone) return FieldMarker{i, j + 1, kind};
                break;
            }
        }
    }
    return FieldMarker{count, count, FieldKind::kNone};
}

// Widens byte by byte, which is right only for ASCII; the names, digits and signs formatted here
// are all ASCII.
std::u16string fieldWide(const char* s) { return std::u16string(s, s + std::strlen(s)); }

// Null gives an empty string, so absent header, footer or date texts need no check by the caller.
std::u16string fieldText(const WCHAR* s) {
    std::u16string out;
    for (int i = 0; s && s[i]; ++i) out += s[i];
    return out;
}

}  // namespace

void PDSetImportClock(PDImportClock clock) { g_fieldClock = clock ? clock : fieldSystemClock; }

bool IsFieldPlaceholderShown(LONG type, const ImportedHeadersFooters& s) {
    switch (type) {
    case kPlaceholderSlideNumber: return s.items[kFieldSlideNumber].visible != 0;
    // Being visible is not enough for a date: it also needs a format to compute from or a fixed
    // text to show.
    case kPlaceholderDate: {
        const ImportedHeaderFooterItem& d = s.items[kFieldDate];
        return d.visible != 0 && (d.useFormat != 0 || d.text != nullptr);
    }
    case kPlaceholderHeader: return s.items[kFieldHeader].visible != 0;
    case kPlaceholderFooter: return s.items[kFieldFooter].visible != 0;
    default: return false;
    }
}

// Uses the same search as FormatDateTimeField, so both agree on what counts as a marker.
bool HasFieldMarker(const ImportedHeadersFooters& s, const WCHAR* text, int count) {
    return text && count > 0 && fieldNextMarker(s.uiLanguage, text, count, 0).kind != FieldKind::kNone;
}

std::u16string FormatDateText(LONG format, const SYSTEMTIME& t) {
    // Hours on a 12-hour clock: 0 is 12 AM, 12 is 12 PM, 13-23 are 1-11 PM.
    const int hour12 = t.wHour % 12 == 0 ? 12 : t.wHour % 12;
    const char* half = t.wHour >= 12 ? "PM" : "AM";
    // Month and weekday are checked before they index the tables; a value out of range gives an
    // empty name.
    const char* month = t.wMonth >= 1 && t.wMonth <= 12 ? kMonths[t.wMonth - 1] : "";
    const char* weekday = t.wDayOfWeek <= 6 ? kWeekdays[t.wDayOfWeek] : "";
    // Starts zeroed, so a format outside 1 to 13 leaves an empty string.
    char out[96] = {};
    switch (format) {
    case 1: std::snprintf(out, sizeof out, "%d/%d/%d", t.wMonth, t.wDay, t.wYear); break;
    case 2: std::snprintf(out, sizeof out, "%s,%s %d,%d", weekday, month, t.wDay, t.wYear); break;
    case 3: std::snprintf(out, sizeof out, "%d %s %d", t.wDay, month, t.wYear); break;
    case 4: std::snprintf(out, sizeof out, "%s %d,%d", month, t.wDay, t.wYear); break;
    // The widths here are minimums and cut nothing: 5 March 2024 gives "5-March-2024".
    case 5: std::snprintf(out, sizeof out, "%d-%3s-%2d", t.wDay, month, t.wYear); break;
    case 6: std::snprintf(out, sizeof out, "%s %2d", month, t.wYear); break;
    case 7: std::snprintf(out, sizeof out, "%2s-%2d", month, t.wYear); break;
    case 8: std::snprintf(out, sizeof out, "%d/%d/%d %d:%d %s", t.wMonth, t.wDay, t.wYear, hour12, t.wMinute, half); break;
    case 9:
        std::snprintf(out, sizeof out, "%d/%d/%d %d:%d:%d %s", t.wMonth, t.wDay, t.wYear, hour12, t.wMinute,
                      t.wSecond, half);
        break;
    case 10: std::snprintf(out, sizeof out, "%d:%d", t.wHour, t.wMinute); break;
    case 11: std::snprintf(out, sizeof out, "%d:%d:%d", t.wHour, t.wMinute, t.wSecond); break;
    case 12: std::snprintf(out, sizeof out, "%d:%d %s", hour12, t.wMinute, half); break;
    case 13: std::snprintf(out, sizeof out, "%d:%d:%d %s", hour12, t.wMinute, t.wSecond, half); break;
    default: break;
    }
    return fieldWide(out);
}

// Header text replaces the whole run without a search for markers. For any other type, every date,
// footer and slide-number marker in the run is replaced, whichever placeholder the run belongs to.
// On false the run is untouched.
bool FormatDateTimeField(LONG type, const ImportedHeadersFooters& s, int slideNumber, ImportedRun* run) {
    if (!run || !run->text) return false;
    std::u16string result;
    bool replaced = false;
    // Counted up to the terminator; run->length is not consulted.
    const int count = static_cast<int>(fieldText(run->text).size());
    if (type == kPlaceholderHeader) {
        result = fieldText(s.items[kFieldHeader].text);
        replaced = true;
    } else {
        const ImportedHeaderFooterItem& d = s.items[kFieldDate];
        std::u16string date;
        // Worked out once before the loop, so all date markers of a run show the same moment.
        if (d.format != kFormatNotSet) {
            if (d.useFormat) {
                SYSTEMTIME now{};
                g_fieldClock(&now);
                date = FormatDateText(d.format, now);
            } else {
                date = fieldText(d.text);
            }
        }
        const std::u16string footer = fieldText(s.items[kFieldFooter].text);
        char number[16];
        std::snprintf(number, sizeof number, "%d", slideNumber);
        const std::u16string numberText = fieldWide(number);
        int at = 0;
        // Copies the text between markers and puts in the replacements, which are not searched
        // again. With slide 7, "Page ‹#›!" has its marker at 5 to 8: "Page " and "7" are appended,
        // then the next search finds nothing and "!" follows.
        for (;;) {
            FieldMarker m = fieldNextMarker(s.uiLanguage, run->text, count, at);
            result.append(run->text + at, run->text + m.begin);
            // Tested after the append above, so the text behind the last marker is kept.
            if (m.kind == FieldKind::kNone) break;
            result += m.kind == FieldKind::kDate ? date : (m.kind == FieldKind::kFooter ? footer : numberText);
            replaced = true;
            at = m.end;
        }
    }
    if (!replaced) return false;
    // One extra character for the terminator, which run->length below leaves out.
    auto* text = static_cast<WCHAR*>(PDAlloc(static_cast<unsigned>((result.size() + 1) * sizeof(WCHAR))));
    if (!text) return false;
    std::memcpy(text, result.data(), result.size() * sizeof(WCHAR));
    text[result.size()] = 0;
    run->text = text;  // the caller keeps the text it had and puts it back
    run->length = static_cast<LONG>(result.size());
    return true;
}
