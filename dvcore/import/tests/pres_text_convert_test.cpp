// Imported text frames made into text bodies, rulers, paragraph frames and text objects; the
// numbers of bullets, the fonts of runs and the markers of header and footer placeholders.
#include "pres_text_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../document/tests/document_fixture.h"
#include "../../objects/drawing_facade.h"
#include "import_font_dc.h"
#include "font_sets.h"
#include "freeform_path.h"
#include "page_resources.h"
#include "text_body.h"
#include "text_frame.h"
#include "text_object.h"

namespace {

// Checks the text import in two stages: helper functions are called directly with tables of inputs
// and expected texts, then whole frames go through ConvertImportedTextFrame on a test document.
// The key it returns leads to a CPDTextBody, whose item keys lead to text frames, whose run
// entries lead to text objects; these hold the keys of their string and format objects. The
// imported records hold raw pointers into vectors and buffers of the fixture, which have to stay
// in place until the conversion is done. The field tests put a fixed clock in place of the real
// one, so that the dates they expect do not change.
std::u16string textConvU16(const char16_t* s) { return std::u16string(s); }

TEST(ImportNumbers, StylesGiveTheirTexts) {
    struct Case {
        LONG style;
        LONG number;
        bool rtl;
        std::u16string want;
    };
    // Letters and numerals start at 1, so 26 is still one z, 28 is one full alphabet and the
    // second letter (bb), and 53 is two full alphabets and A (AAA). Style 18 has circled signs up
    // to 10 and writes 11 in plain digits. Style 16 writes ten without a leading one.
    // Right-to-left order swaps the parentheses, giving ")5(". The last row is a style outside the
    // table, which falls back to the round bullet.
    const Case cases[] = {
        {4, 3, false, u"(iii)"},
        {7, 1994, false, u"MCMXCIV."},
        {0, 28, false, u"bb."},
        {0, 26, false, u"z."},
        {1, 53, false, u"AAA."},
        {18, 10, false, u"\u2469"},
        {18, 11, false, u"11"},
        {16, 23, false, u"\u4E8C\u5341\u4E09"},
        {16, 10, false, u"\u5341"},
        {16, 11, false, u"\u5341\u4E00"},
        {21, 23, false, u"\u4E8C\u4E09"},
        {27, 305, false, u"\u4E09\u3007\u4E94."},
        {2, 5, false, u"5)"},
        {12, 5, false, u"(5)"},
        {12, 5, true, u")5("},
        {8, 2, false, u"(b)"},
        {19, 10, false, u"\u2789"},
        {20, 3, false, u"\u2778"},
        {24, 1, false, u"\u0623-"},
        {24, 29, false, u"\u0623\u0623-"},
        {29, 12, false, u" 1 2."},
        {14, 4, false, u"(IV)"},
        {40, 1, false, u"\u2022"},
    };
    for (const Case& c : cases) {
        // Value-initialising clears the whole record, so the text can depend only on the type,
        // style and number set here.
        ImportedBullet b{};
        b.type = 2;
        b.style = c.style;
        b.number = c.number;
        EXPECT_EQ(FormatBulletNumber(b, c.rtl), c.want) << c.style << " " << c.number;
    }
    // A type 1 bullet returns its own character. Its style and number stay zero here, and style 0
    // would otherwise ask for a letter with a full stop.
    ImportedBullet character{};
    character.type = 1;
    character.character = 0x2023;
    EXPECT_EQ(FormatBulletNumber(character, false), textConvU16(u"\u2023"));
}

TEST(ImportNumbers, BulletCharactersTurnToUnicodeByTheirSetsCodePage) {
    struct Case {
        WCHAR c;
        BYTE set;
        WCHAR want;
    };
    // The set chooses how a byte is read. Set 2 has no code page of letters: its byte moves to the
    // private range, 0xF000 + 0x6C = 0xF06C. An ASCII byte such as 0x41 keeps its value under the
    // Vietnamese set too. The last two rows hold the limit: at 0xFF and above the set no longer
    // matters.
    const Case cases[] = {
        {0x95, 0, 0x2022},    // Windows-1252
        {0x8E, 0, 0x008E},    // kept at its own value
        {0x6C, 2, 0xF06C},    // symbol fonts
        {0xE1, 161, 0x03B1},  // Greek
        {0xF5, 163, 0x01A1},  // Vietnamese: o with horn, not 1252's o with tilde
        {0xD0, 163, 0x0110},
        {0xE0, 177, 0x05D0},  // Hebrew
        {0xC7, 178, 0x0627},  // Arabic
        {0xC0, 204, 0x0410},  // Cyrillic
        {0xA1, 222, 0x0E01},  // Thai
        {0x41, 163, 0x0041},
        {0x2022, 163, 0x2022},  // 255 and above are already Unicode
        {0x00FF, 177, 0x00FF},
    };
    // The casts to int make a failure print codes and sets as numbers; a BYTE streamed as it is
    // would come out as a character.
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<int>(BulletCharToUnicode(c.c, c.set)), static_cast<int>(c.want)) << static_cast<int>(c.c) << " " << static_cast<int>(c.set);
}

TEST(ImportNumbers, RomanNumeralsAreSubtractive) {
    EXPECT_EQ(FormatRomanNumber(4, true), u"IV");
    // Each decimal place is written by itself, so 49 is xl for forty and ix for nine, not a single
    // subtraction from fifty.
    EXPECT_EQ(FormatRomanNumber(49, false), u"xlix");
    EXPECT_EQ(FormatRomanNumber(3999, true), u"MMMCMXCIX");
    EXPECT_EQ(FormatRomanNumber(2000, true), u"MM");
    // Zero has no Roman form and gives an empty text, not a digit.
    EXPECT_EQ(FormatRomanNumber(0, true), u"");
}

// Every place of a number whose digit is 5 to 8 takes the place's five sign before its ones, in
// both cases and in every Roman style.
TEST(ImportNumbers, RomanDigitsFiveToEightInEveryPlace) {
    struct Case {
        LONG number;
        const char16_t* upper;
    };
    // For example 785: the hundreds digit 7 gives D and CC, the tens digit 8 gives L and XXX, and
    // the units digit 5 gives V alone. 58 shows two such places side by side, L and then VIII.
    const Case cases[] = {
        {5, u"V"},        {6, u"VI"},        {7, u"VII"},        {8, u"VIII"},      {50, u"L"},
        {60, u"LX"},      {70, u"LXX"},      {80, u"LXXX"},      {500, u"D"},       {600, u"DC"},
        {700, u"DCC"},    {800, u"DCCC"},    {58, u"LVIII"},     {785, u"DCCLXXXV"}, {1876, u"MDCCCLXXVI"},
        {2567, u"MMDLXVII"}, {3888, u"MMMDCCCLXXXVIII"},
    };
    for (const Case& c : cases) {
        std::u16string upper = c.upper;
        std::u16string lower;
        // The lower-case text is derived by a fixed ASCII offset, which works because the table
        // holds nothing but the capitals I, V, X, L, C, D and M.
        for (char16_t ch : upper) lower += static_cast<char16_t>(ch - u'A' + u'a');
        ImportedBullet b{};
        b.type = 2;
        b.number = c.number;
        // The six styles share the same numerals and differ in case and punctuation: 4 to 6 are
        // lower case, 7, 14 and 15 upper case, each with both parentheses, a closing one or a full
        // stop.
        const struct {
            LONG style;
            std::u16string want;
        } styles[] = {{4, u"(" + lower + u")"}, {5, lower + u")"},          {6, lower + u"."},
                      {7, upper + u"."},        {14, u"(" + upper + u")"}, {15, upper + u")"}};
        for (const auto& s : styles) {
            b.style = s.style;
            EXPECT_EQ(FormatBulletNumber(b, false), s.want) << "style " << s.style << " number " << c.number;
        }
    }
}

// Letters repeat once for every full alphabet: thirty repeats still stand, thirty-one wrap to
// one (the count is taken mod 30 only above 30).
TEST(ImportNumbers, LetterRepeatsWrapOnlyAboveThirty) {
    struct Case {
        LONG style;
        LONG number;
        std::u16string want;
    };
    // The wrap applies to the full alphabets, before the started one is added. 781 is 30 x 26 + 1:
    // 30 stays and the extra letter makes 31 A's. 807 is 31 x 26 + 1: 31 becomes 1 and the extra
    // letter makes two. 806 is exactly 31 x 26, so nothing is added and a single z is left.
    const Case cases[] = {
        {0, 779, std::u16string(30, u'y') + u"."},          // 29 full alphabets and y
        {0, 780, std::u16string(30, u'z') + u"."},          // 30 full alphabets, ending in z
        {1, 781, std::u16string(31, u'A') + u"."},          // 30 full alphabets and one more letter
        {8, 806, u"(z)"},                                  // 31 full alphabets: 31 mod 30
        {11, 807, u"AA)"},                                 // 31 and one: 1 + 1
        {23, 780, std::u16string(30, u'\u0628' + 26) + u"-"},
        {24, 840, std::u16string(30, u'\u0638') + u"-"},   // 30 full abjad alphabets of 28
        {24, 868, u"\u0638-"},                             // 31 of them
        {25, 781, std::u16string(31, u'\u2136') + u"-"},
    };
    for (const Case& c : cases) {
        ImportedBullet b{};
        b.type = 2;
        b.style = c.style;
        b.number = c.number;
        EXPECT_EQ(FormatBulletNumber(b, false), c.want) << c.style << " " << c.number;
    }
}

// The tens form runs to 99, the top of its range: tens digit, ten sign, units digit; past it the
// number is written digit by digit.
TEST(ImportNumbers, CjkTensFormAtTheTopOfItsRange) {
    struct Case {
        LONG style;
        LONG number;
        std::u16string want;
    };
    // Styles 16 and 17 leave out the tens digit when it is one (19 is ten, nine) and the units
    // digit when it is zero (90 is nine, ten). Style 17 is 16 with a full stop. Styles 21 and 22
    // write the digits one by one at 99 too, so they must not take the tens form.
    const Case cases[] = {
        {16, 99, u"\u4E5D\u5341\u4E5D"},
        {17, 99, u"\u4E5D\u5341\u4E5D."},
        {16, 98, u"\u4E5D\u5341\u516B"},
        {16, 90, u"\u4E5D\u5341"},
        {17, 20, u"\u4E8C\u5341."},
        {16, 19, u"\u5341\u4E5D"},
        {16, 100, u"\u4E00\u3007\u3007"},
        {17, 100, u"\u4E00\u3007\u3007."},
        {21, 99, u"\u4E5D\u4E5D"},
        {22, 99, u"\u4E5D\u4E5D."},
    };
    for (const Case& c : cases) {
        ImportedBullet b{};
        b.type = 2;
        b.style = c.style;
        b.number = c.number;
        EXPECT_EQ(FormatBulletNumber(b, false), c.want) << c.style << " " << c.number;
    }
}

TEST(ImportNumbers, FacesAndFoldingTables) {
    ImportedFont font{};
    ImportedFont fallback{};
    char ascii[] = "Liberation Serif";
    char farEast[] = "Noto Sans CJK";
    fallback.asciiName = ascii;
    // The bullet's font has no names here, so the name comes from the fallback font, and without a
    // fallback from a fixed default.
    EXPECT_STREQ(FaceForNumberStyle(&font, &fallback, 3), "Liberation Serif");
    EXPECT_STREQ(FaceForNumberStyle(&font, nullptr, 3), "Arial");
    // A far-east style takes the far-east name, not the ASCII one. The fallback has just an ASCII
    // name at this point, so the fixed far-east default is used until farEastName is set below.
    EXPECT_STREQ(FaceForNumberStyle(&font, &fallback, 16), "SIMSUN");
    fallback.farEastName = farEast;
    EXPECT_STREQ(FaceForNumberStyle(&font, &fallback, 26), "Noto Sans CJK");

    // A zero on the right means that the table has no entry. It is the answer for U+0041 as well,
    // so zero does not tell that the character lies outside ASCII.
    const std::pair<WCHAR, WCHAR> folds[] = {{0x2013, '-'}, {0xFF21, 'A'}, {0x2170, 'i'}, {0x216F, 'M'}, {0x00B7, 'E'},
                                             {0x2028, 0x0A}, {0x2217, '*'}, {0x00A0, ' '}, {0x2100, 0},  {0x0041, 0}};
    for (auto [from, to] : folds) EXPECT_EQ(MapBulletCharToAscii(from), to) << static_cast<int>(from);
    WCHAR dots[3] = {0x2219, 'x', 0x2027};
    // The folding works in place and brings both dot forms to U+00B7, leaving the x between them
    // alone.
    FoldBulletChars(dots, 3);
    EXPECT_EQ(dots[0], 0x00B7);
    EXPECT_EQ(dots[1], 'x');
    EXPECT_EQ(dots[2], 0x00B7);

    // The characters are tested as Unicode values: the euro sign counts by its code U+20AC, not by
    // its byte 0x80, which is refused just below. 0x8E counts at its own value, in line with
    // BulletCharToUnicode, which keeps it.
    const WCHAR euro[] = {'a', 0x20AC, 0x8E, 0xE9};
    EXPECT_TRUE(IsCodePage1252Text(euro, 4));
    const WCHAR control = 0x80;
    EXPECT_FALSE(IsCodePage1252Text(&control, 1));
    const WCHAR han = 0x4E00;
    EXPECT_FALSE(IsCodePage1252Text(&han, 1));
    // With a count of zero there is no character to refuse, so the answer is true and the null
    // pointer does no harm.
    EXPECT_TRUE(IsCodePage1252Text(nullptr, 0));

    // Languages map to the Windows character set of their script: Persian (1065) goes to the
    // Arabic set 178 and Polish (1045) to the East European set 238. An unknown language gives 1,
    // the default set, and not 0, which would mean Western text.
    EXPECT_EQ(LanguageToCharset(1033), 0);
    EXPECT_EQ(LanguageToCharset(1037), 177);
    EXPECT_EQ(LanguageToCharset(1065), 178);
    EXPECT_EQ(LanguageToCharset(1045), 238);
    EXPECT_EQ(LanguageToCharset(2052), 134);
    EXPECT_EQ(LanguageToCharset(9999), 1);
}

// Header and footer fields.

SYSTEMTIME g_textConvNow{};
// The clock is a plain function without state of its own, so the time it reports is handed over
// through the global.
void textConvClock(SYSTEMTIME* out) { *out = g_textConvNow; }

// Installs the fixed clock for one scope. The destructor takes it off again even when a failed
// ASSERT leaves the test early, so that later tests do not read this time.
struct TextConvClockScope {
    explicit TextConvClockScope(SYSTEMTIME t) {
        g_textConvNow = t;
        PDSetImportClock(textConvClock);
    }
    ~TextConvClockScope() { PDSetImportClock(nullptr); }
};

// The weekday is not worked out from the date, so the caller has to pass one that fits: SYSTEMTIME
// counts from 0 for Sunday, which makes 4 the Thursday of 7 May 2026. Milliseconds stay zero.
SYSTEMTIME textConvTime(int year, int month, int day, int weekday, int hour, int minute, int second) {
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    t.wDayOfWeek = static_cast<WORD>(weekday);
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(minute);
    t.wSecond = static_cast<WORD>(second);
    return t;
}

TEST(ImportFields, DateFormatsUseATwelveHourClockWhereTheySaySo) {
    struct Case {
        LONG format;
        int hour;
        const char16_t* want;
    };
    // Minute 4 and second 9 show that no leading zeros are written. On the twelve-hour clock hours
    // 0 and 12 both print as 12, with AM and PM, and 13 prints as 1. Formats 10 and 11 keep the
    // 24-hour value, so midnight is 0. Formats 0 and 14 lie just outside the table and give an
    // empty text.
    const Case cases[] = {
        {1, 9, u"5/7/2026"},
        {2, 9, u"Thursday,May 7,2026"},
        {3, 9, u"7 May 2026"},
        {8, 0, u"5/7/2026 12:4 AM"},
        {12, 0, u"12:4 AM"},
        {12, 11, u"11:4 AM"},
        {12, 12, u"12:4 PM"},
        {12, 13, u"1:4 PM"},
        {13, 23, u"11:4:9 PM"},
        {10, 23, u"23:4"},
        {11, 0, u"0:4:9"},
        {14, 9, u""},
        {0, 9, u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDateText(c.format, textConvTime(2026, 5, 7, 4, c.hour, 4, 9)), textConvU16(c.want))
            << c.format << " at " << c.hour;
    }
}

// Lends its own string to a run and reads the run back after a replacement. FormatDateTimeField
// may put a newly allocated buffer in run.text, and whoever holds the run then has to free it.
struct TextConvRunHolder {
    explicit TextConvRunHolder(const char16_t* s) : text(s) {
        run.text = reinterpret_cast<WCHAR*>(text.data());
        run.length = static_cast<LONG>(text.size());
    }
    // The length comes from the run and not from the member string, since a replacement changes
    // both pointer and length.
    std::u16string Replaced() const { return std::u16string(reinterpret_cast<const char16_t*>(run.text), run.length); }
    ~TextConvRunHolder() {
        // A pointer that differs from the string's own data marks a replaced buffer, which goes
        // back through PDFree. An untouched run still points into the string, and freeing that
        // would release memory the string owns.
        if (run.text != reinterpret_cast<WCHAR*>(text.data())) PDFree(run.text);
    }
    std::u16string text;
    ImportedRun run{};
};

TEST(ImportFields, MarkersBecomeTheSlidesTexts) {
    TextConvClockScope clock(textConvTime(2026, 5, 7, 4, 9, 30, 0));
    std::u16string footer = u"Quarterly";
    std::u16string header = u"Top";
    ImportedHeadersFooters s{};
    s.uiLanguage = 1041;
    // The entries stand in a fixed order of date, footer, header and slide number. The placeholder
    // types count the other way: 16 is the date, 15 the footer, 14 the header and 13 the slide
    // number. The date has no text of its own and uses format 1.
    s.items[0] = {1, 1, 1, nullptr};
    s.items[1] = {0, 1, 0, reinterpret_cast<WCHAR*>(footer.data())};
    s.items[2] = {0, 1, 0, reinterpret_cast<WCHAR*>(header.data())};
    s.items[3] = {0, 1, 0, nullptr};

    TextConvRunHolder date(u"on <\u65E5\u4ED8/\u6642\u523B>!");
    ASSERT_TRUE(HasFieldMarker(s, date.run.text, date.run.length));
    ASSERT_TRUE(FormatDateTimeField(16, s, 12, &date.run));
    // Just the marker is exchanged; the characters before and after it in the run stay.
    EXPECT_EQ(date.Replaced(), u"on 5/7/2026!");

    TextConvRunHolder number(u"<#>");
    ASSERT_TRUE(FormatDateTimeField(13, s, 12, &number.run));
    EXPECT_EQ(number.Replaced(), u"12");

    // Two kinds of marker in one run are both replaced in a single call, whatever the
    // placeholder's own type: the footer's text and the slide number 3.
    TextConvRunHolder both(u"<\u30D5\u30C3\u30BF\u30FC> - <#>");
    ASSERT_TRUE(FormatDateTimeField(15, s, 3, &both.run));
    EXPECT_EQ(both.Replaced(), u"Quarterly - 3");

    // The header type needs no marker: the run's whole text gives way to the header's text.
    TextConvRunHolder head(u"anything");
    ASSERT_TRUE(FormatDateTimeField(14, s, 3, &head.run));
    EXPECT_EQ(head.Replaced(), u"Top");

    // English markers use the single angle quotes; other words are not markers of 1033.
    s.uiLanguage = 1033;
    // The slide number marker in plain angle brackets, which was replaced under 1041 above, is now
    // left as text too, because the brackets belong to the language as much as the words do.
    TextConvRunHolder english(u"\u2039footer\u203A \u2039page\u203A <#>");
    ASSERT_TRUE(FormatDateTimeField(15, s, 3, &english.run));
    EXPECT_EQ(english.Replaced(), u"Quarterly \u2039page\u203A <#>");
    // A marker of 20 characters is plain text; one of 19 still counts.
    TextConvRunHolder longMarker(u"\u2039#12345678901234567\u203A");
    // The length counts both quotes: 1 + 1 + 17 digits + 1 = 20. The assertion guards the literal,
    // because the limit tested next depends on exactly this count.
    ASSERT_EQ(longMarker.run.length, 20);
    EXPECT_FALSE(HasFieldMarker(s, longMarker.run.text, longMarker.run.length));
    // A false return reports that nothing was replaced.
    EXPECT_FALSE(FormatDateTimeField(13, s, 3, &longMarker.run));
    TextConvRunHolder shorter(u"\u2039#1234567890123456\u203A");
    // The digits after the number sign do not stop the match: the whole marker of 19 characters
    // becomes the slide number.
    ASSERT_TRUE(FormatDateTimeField(13, s, 3, &shorter.run));
    EXPECT_EQ(shorter.Replaced(), u"3");

    // A date format the table lacks removes the marker.
    s.uiLanguage = 1031;
    s.items[0].format = 20;
    TextConvRunHolder unknown(u"[\u2039d/t\u203A]");
    // The call still returns true, since the text did change, although nothing was put in the
    // marker's place.
    ASSERT_TRUE(FormatDateTimeField(16, s, 3, &unknown.run));
    EXPECT_EQ(unknown.Replaced(), u"[]");
}

TEST(ImportFields, SettingsShowOrHideThePlaceholders) {
    ImportedHeadersFooters s{};
    // With all settings zero a placeholder is hidden; being shown has to be asked for.
    EXPECT_FALSE(IsFieldPlaceholderShown(13, s));
    s.items[3].visible = 1;
    EXPECT_TRUE(IsFieldPlaceholderShown(13, s));
    s.items[0].visible = 1;
    // Visibility alone is enough for the footer and the slide number, but the date must also have
    // something to print. Setting useFormat satisfies that, even while the format number is still
    // 0.
    EXPECT_FALSE(IsFieldPlaceholderShown(16, s));  // neither a format nor a text
    s.items[0].useFormat = 1;
    EXPECT_TRUE(IsFieldPlaceholderShown(16, s));
    s.items[1].visible = 1;
    EXPECT_TRUE(IsFieldPlaceholderShown(15, s));
    EXPECT_FALSE(IsFieldPlaceholderShown(14, s));
    // Type 1 is not a header or footer placeholder, so no setting can show it here.
    EXPECT_FALSE(IsFieldPlaceholderShown(1, s));
}

TEST(ImportTextLayout, WidthAndBaselineArithmetic) {
    LONG advances[4] = {100, 110, 90, 100};
    // The difference of 420 - 400 = 20 is divided by four characters, and each advance grows by 5
    // whatever its own width.
    ASSERT_TRUE(ShareWidthDifference(advances, 4, 420, 400));
    EXPECT_EQ(std::vector<LONG>(advances, advances + 4), (std::vector<LONG>{105, 115, 95, 105}));
    LONG narrower[3] = {10, 10, 10};
    ASSERT_TRUE(ShareWidthDifference(narrower, 3, 22, 30));  // -8 / 3 truncates to -2
    // The rest of the division is left over and not handed to some characters: the three advances
    // add up to 24, not to the 22 asked for.
    EXPECT_EQ(std::vector<LONG>(narrower, narrower + 3), (std::vector<LONG>{8, 8, 8}));
    // No characters means nothing to divide by, so the call refuses instead of dividing by zero.
    EXPECT_FALSE(ShareWidthDifference(advances, 0, 100, 0));

    ImportedFont f{};
    f.superscript = 1;
    f.baselineOffset = 0.3f;
    // The offset is a part of the full-size height, while the height passed in is that of the
    // reduced script font, so it is first divided by 0.7: 280 / 0.7 = 400, and 0.3 of that is 120.
    // Positive values raise the text.
    EXPECT_EQ(ScriptBaselineShift(f, 280), 120);
    f.superscript = 0;
    f.subscript = 1;
    f.baselineOffset = -0.25f;
    EXPECT_EQ(ScriptBaselineShift(f, 280), -100);
    f.subscript = 0;
    // With neither flag set there is no shift, although baselineOffset still holds -0.25 from the
    // step before.
    EXPECT_EQ(ScriptBaselineShift(f, 280), 0);

    // The no-break space and the ideographic space become plain spaces, and the paragraph mark at
    // the end is dropped. A space that ends the text is kept.
    EXPECT_EQ(NormalizeRunText(reinterpret_cast<const WCHAR*>(u"a\u00A0b\u3000\r"), 5), u"a b ");
    EXPECT_EQ(NormalizeRunText(reinterpret_cast<const WCHAR*>(u"\n"), 1), u"");
}

// Whole frames.

class ImportTextFrameTest : public ::testing::Test {
protected:
    // Sets up a horizontal frame of plain settings, which a test changes before it calls Convert.
    // Sizes are in points and the conversion stores twips, 20 to the point, so the margins of 7.2
    // and 3.6 come out as 144 and 72.
    void SetUp() override {
        m_page = m_doc.NewPage();
        m_doc.SetWorkingPage(m_page);
        m_shape.left = 36;
        m_shape.top = 36;
        m_shape.width = 648;
        m_shape.height = 100;
        m_shape.shapeType = 1;
        m_frame.marginLeft = 7.2f;
        m_frame.marginRight = 7.2f;
        m_frame.marginTop = 3.6f;
        m_frame.marginBottom = 3.6f;
        m_frame.horizontalAnchor = 1;
        m_frame.verticalAnchor = 3;
        m_frame.orientation = 1;
        m_frame.wordWrap = 1;
        m_frame.textAngle = -360;
    }

    ImportedFont Font(float size) {
        ImportedFont f{};
        f.size = size;
        // Points at the fixture's buffer instead of copying the name, so a strcpy into m_face
        // changes the face of all runs made with it, earlier ones included.
        f.name = m_face;
        // Minus one means that the record gives no set, and the conversion then picks one from the
        // face and the text. Tests that need a certain set overwrite this.
        f.charset = -1;
        return f;
    }

    // A paragraph of runs laid side by side from x 100 pt on one line.
    ImportedParagraph& Paragraph(std::vector<std::u16string> texts, float size = 20) {
        m_texts.emplace_back();
        // This reference stays in use while the loop below appends to the same vector. That holds
        // only because the capacity was reserved beforehand; a reallocation would leave it
        // dangling.
        std::u16string& all = m_texts.back();
        for (auto& t : texts) all += t;
        m_runs.emplace_back();
        std::vector<ImportedRun>& runs = m_runs.back();
        float x = 100;
        // Starts count from 1 and run on through the paragraph, so after a first run of two
        // characters the second starts at 3.
        LONG start = 1;
        for (auto& t : texts) {
            m_texts.push_back(t);
            ImportedRun r{};
            r.start = start;
            r.length = static_cast<LONG>(t.size());
            r.lineIndex = 1;
            r.text = reinterpret_cast<WCHAR*>(m_texts.back().data());
            r.left = x;
            r.top = 50;
            // Each character is taken as 10 pt wide, or 200 twips. "Hi" therefore spans 100 to 120
            // pt, and the next run begins at 2400 twips.
            r.width = 10.0f * static_cast<float>(t.size());
            r.height = size * 1.2f;
            r.languageId = 1033;
            r.color = 0x0000FF;
            r.font = Font(size);
            runs.push_back(r);
            x += r.width;
            start += r.length;
        }
        ImportedParagraph p{};
        p.left = 100;
        p.top = 50;
        p.width = x - 100;
        p.height = size * 1.2f;
        p.indentLevel = 1;
        p.languageId = 1033;
        p.length = static_cast<LONG>(all.size());
        // The paragraph points at the joined text and each run at its own copy, so both have to
        // stay alive and unmoved until Convert is called.
        p.text = reinterpret_cast<WCHAR*>(all.data());
        p.runCount = static_cast<LONG>(runs.size());
        p.runs = runs.data();
        p.format.alignment = 1;
        p.format.baseLineAlignment = 2;
        p.format.spaceWithin = 1;
        p.format.lineRuleWithin = 1;
        m_paragraphs.push_back(p);
        // The reference is good until m_paragraphs is cleared or grows past its reserved capacity.
        // Tests use it to adjust the paragraph before converting.
        return m_paragraphs.back();
    }

    // Hooks the paragraphs into the frame at the moment of the call, so later changes to them are
    // still seen. Returns the key of the new text body, or -1 when nothing was made. It may be
    // called repeatedly in one test, and the page keeps what earlier calls added.
    LONG Convert(const PDTextConvertContext& context = {}) {
        m_frame.paragraphCount = static_cast<LONG>(m_paragraphs.size());
        m_frame.paragraphs = m_paragraphs.data();
        return ConvertImportedTextFrame(m_frame, m_shape, &m_doc, context);
    }

    template <typename T>
    T* At(DWORD key) {
        // An object of another type comes back as null, so one null check covers both a missing
        // object and a wrong one.
        return dynamic_cast<T*>(m_page->GetObjectByKey(static_cast<int>(key)));
    }

    std::u16string StringOf(const CPDTextObject* text) {
        auto* s = At<CPDStringObject>(text->GetRecord().stringKey);
        // Kind 1 marks a string of 16-bit characters. Anything else gives a text that matches no
        // expected value, so a comparison fails instead of reading bytes as characters.
        if (!s || s->GetKind() != 1) return u"<none>";
        const auto* c = static_cast<const char16_t*>(s->GetText());
        return std::u16string(c, c + s->GetCount());
    }

    CPDTextFrame* OnlyFrame(LONG bodyKey) {
        auto* body = At<CPDTextBody>(static_cast<DWORD>(bodyKey));
        // A body with more than one frame also gives null, which makes the calling test fail
        // rather than look at the wrong frame.
        if (!body || body->GetItemKeys().size() != 1) return nullptr;
        return At<CPDTextFrame>(body->GetItemKeys()[0]);
    }

    // The bullet of the body's only frame, or null.
    CPDTextObject* OnlyBullet(LONG bodyKey) {
        CPDTextFrame* frame = OnlyFrame(bodyKey);
        return frame ? At<CPDTextObject>(frame->GetFrameInfo()->bulletTextKey) : nullptr;
    }

    // The paragraph's bullet of the kind, drawn in the text's own font, size and colour.
    static ImportedBullet& TextBullet(ImportedParagraph& p, LONG type) {
        ImportedBullet& bullet = p.format.bullet;
        bullet.type = type;
        bullet.relativeSize = 1;
        bullet.useTextFont = 1;
        bullet.useTextColor = 1;
        return bullet;
    }

    // The text objects of the frame's entries, in order.
    std::vector<CPDTextObject*> Objects(CPDTextFrame* frame) {
        std::vector<CPDTextObject*> out;
        // A null frame gives an empty vector. A key that leads to no text object leaves a null in
        // its place, so the size still equals the number of runs and the indices still match.
        for (int i = 0; frame && i < frame->GetRunCount(); ++i) out.push_back(At<CPDTextObject>(frame->GetRun(i)->m_key));
        return out;
    }

    // The document is given a pointer to the application object, so this member has to stand
    // first: it is then built before the document and destroyed after it.
    TestApp m_app;
    CPDDocument m_doc{&m_app};
    CPDPage* m_page = nullptr;
    ImportedShape m_shape{};
    ImportedTextFrame m_frame{};
    // A name copied in here must fit in 31 characters and the closing zero.
    char m_face[32] = "Liberation Sans";
    std::vector<std::u16string> m_texts = std::vector<std::u16string>();
    std::vector<std::vector<ImportedRun>> m_runs;
    std::vector<ImportedParagraph> m_paragraphs;

    // Reserves the room that the raw pointers in the records depend on. Moving a short string
    // would also move its characters, so one test must stay within 64 strings, 16 run lists and 16
    // paragraphs. Clearing m_paragraphs gives back none of the strings or run lists.
    void SetUpContainers() {
        m_texts.reserve(64);
        m_runs.reserve(16);
        m_paragraphs.reserve(16);
    }

public:
    ImportTextFrameTest() { SetUpContainers(); }
};

TEST_F(ImportTextFrameTest, BodyRulerFrameAndTextObjectsHoldTheRecordsFields) {
    // The ruler is stored as a freeform path: a level becomes a point and a tab stop a segment.
    // The second level, 36 and 54.5 pt, gives the point 720, 1090, and the tab at 144 pt gives a
    // segment of type 3 with the count 2880.
    ImportedRulerLevel levels[2] = {{0, 18}, {36, 54.5f}};
    ImportedTabStop stops[1] = {{3, 144}};
    m_frame.ruler.levelCount = 2;
    m_frame.ruler.levels = levels;
    m_frame.ruler.tabStopCount = 1;
    m_frame.ruler.tabStops = stops;
    ImportedParagraph& p = Paragraph({u"Hi", u"You"});
    p.format.spaceAfter = 6;
    p.format.spaceBefore = 1.5f;
    p.format.lineRuleBefore = 1;
    const LONG key = Convert();
    ASSERT_GE(key, 0);
    auto* body = At<CPDTextBody>(static_cast<DWORD>(key));
    ASSERT_NE(body, nullptr);
    const BYTE* r = body->GetRecord();
    // The record is a raw byte block; its margins are two-byte values in twips with the low byte
    // first.
    EXPECT_EQ(r[0] | r[1] << 8, 144);  // 7.2 pt
    EXPECT_EQ(r[2] | r[3] << 8, 72);
    EXPECT_EQ(r[4] | r[5] << 8, 144);
    EXPECT_EQ(r[6] | r[7] << 8, 72);
    EXPECT_EQ(std::vector<BYTE>(r + 8, r + 12), (std::vector<BYTE>{1, 1, 1, 3}));
    EXPECT_EQ(body->GetItemCount(), 1);
    DWORD rulerKey = 0;
    // The ruler's key lies at byte 16. Copying its four bytes avoids reading a DWORD through a
    // byte pointer.
    std::memcpy(&rulerKey, r + 16, 4);
    auto* ruler = At<CPDFreeformPath>(rulerKey);
    ASSERT_NE(ruler, nullptr);
    ASSERT_EQ(ruler->GetPointCount(), 2);
    ASSERT_EQ(ruler->GetSegmentCount(), 1);
    EXPECT_EQ(ruler->GetPoints()[1]->x, 720);
    EXPECT_EQ(ruler->GetPoints()[1]->y, 1090);
    EXPECT_EQ(ruler->GetSegments()[0]->type, 3);
    EXPECT_EQ(ruler->GetSegments()[0]->count, 2880);

    CPDTextFrame* frame = OnlyFrame(key);
    ASSERT_NE(frame, nullptr);
    const CPDTextFrameInfo& info = *frame->GetFrameInfo();
    EXPECT_EQ(info.x, 2000);
    EXPECT_EQ(info.y, 1000);
    EXPECT_EQ(info.secondX, 1000);
    EXPECT_EQ(info.level, 1);
    // The field holds one byte, so just the low byte of the language is kept: 1033 is 0x0409,
    // which leaves 9.
    EXPECT_EQ(info.secondByte, 1033 & 0xFF);
    EXPECT_EQ(info.alignment, 1);
    // Distances in points become twips, 6 pt giving 120. Distances counted in lines use the same
    // factor, so 1.5 lines before is stored as 30 and a line spacing of 1 as 20, and the rule
    // field beside the value tells which unit is meant.
    EXPECT_EQ(info.spaceAfter, 120);
    EXPECT_EQ(info.spaceBefore, 30);
    EXPECT_EQ(info.spaceBeforeRule, 1);
    EXPECT_EQ(info.lineSpacing, 20);
    EXPECT_EQ(info.pictureBulletKey, kPDNoKey);
    EXPECT_EQ(info.bulletTextKey, kPDNoKey);
    EXPECT_EQ(info.textLength, 5u);
    ASSERT_EQ(info.runCount, 2);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(frame->GetText()), 5), u"HiYou");

    const std::u16string want[2] = {u"Hi", u"You"};
    const DWORD first[2] = {1, 3};  // where the runs stand in the frame's text, from 1
    const int left[2] = {2000, 2400};
    const int width[2] = {400, 600};
    auto objects = Objects(frame);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const CPDTextRun* run = frame->GetRun(i);
        EXPECT_EQ(run->m_first, first[i]);
        EXPECT_EQ(run->m_count, want[i].size());
        EXPECT_EQ(run->m_color[0], 0xFF);  // red, as the run's colour gives it
        ASSERT_NE(objects[static_cast<size_t>(i)], nullptr);
        const PDTextRecord& t = objects[static_cast<size_t>(i)]->GetRecord();
        EXPECT_EQ(StringOf(objects[static_cast<size_t>(i)]), want[i]);
        EXPECT_EQ(t.x, left[i]);
        EXPECT_EQ(t.alignment, 17);
        EXPECT_EQ(t.flags, kPDTextWideChars | kPDTextHasAdvances);
        EXPECT_EQ(t.count, want[i].size());
        EXPECT_EQ(t.text[0], 0xFF);
        EXPECT_EQ(t.lineKind, 1);
        // The characters fill their box: the advances add up to its width less what the
        // equal share truncated.
        const LONG* a = objects[static_cast<size_t>(i)]->GetCharAdvances();
        ASSERT_NE(a, nullptr);
        long sum = 0;
        for (size_t k = 0; k < want[i].size(); ++k) sum += a[k];
        // Sharing the difference drops less than one twip for each character, so the number of
        // characters bounds the error.
        EXPECT_LE(std::abs(sum - width[i]), static_cast<long>(want[i].size()));
    }
    // Space before in lines moves the text down by 1.5 font heights from the box's top.
    EXPECT_GT(objects[0]->GetRecord().y, 1000 + 400);
    // The font went into the page's and the document's font sets with the characters.
    CPDPageFonts* fonts = PDGetPageFonts(m_page);
    ASSERT_NE(fonts, nullptr);
    ASSERT_GE(fonts->GetCount(), 1);
    const CPDWordArray& codes = fonts->GetAt(0)->GetCodes();
    for (char16_t c : std::u16string(u"HiYou")) EXPECT_GE(codes.Find(static_cast<WORD>(c)), 0) << static_cast<int>(c);
    EXPECT_LT(codes.Find(static_cast<WORD>('Z')), 0);  // not importing: only what is drawn
}

TEST_F(ImportTextFrameTest, TabsMakeSpacesAsWideAsTheirBoxesAndEmptyStretchesNothing) {
    ImportedParagraph& p = Paragraph({u"a\t\tb"});
    ImportedRun& run = m_runs.back()[0];
    // The run spans 100 to 200 pt and the tabs 110 to 140 and 140 to 180. That leaves a from 100
    // to 110 and b from 180 to 200. The tabs touch, so the stretch between them is empty, and four
    // objects come out instead of five.
    ImportedBounds tabs[2] = {{110, 50, 30, 24}, {140, 50, 40, 24}};
    run.tabs = tabs;
    run.tabCount = 2;
    run.width = 100;  // to 200 pt
    (void)p;
    const LONG key = Convert();
    CPDTextFrame* frame = OnlyFrame(key);
    ASSERT_NE(frame, nullptr);
    auto objects = Objects(frame);
    ASSERT_EQ(objects.size(), 4u);
    const std::u16string want[4] = {u"a", u" ", u" ", u"b"};
    const int x[4] = {2000, 2200, 2800, 3600};
    const DWORD first[4] = {1, 2, 3, 4};
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_NE(objects[i], nullptr);
        EXPECT_EQ(StringOf(objects[i]), want[i]) << i;
        EXPECT_EQ(objects[i]->GetRecord().x, x[i]) << i;
        // A tab still counts as one character of the frame's text, so b stands at position 4.
        EXPECT_EQ(frame->GetRun(static_cast<int>(i))->m_first, first[i]) << i;
    }
    EXPECT_EQ(objects[1]->GetCharAdvances()[0], 600);
    EXPECT_EQ(objects[2]->GetCharAdvances()[0], 800);
    // The last stretch runs from the second tab's end to the run's right edge.
    EXPECT_EQ(objects[3]->GetCharAdvances()[0], 4000 - 3600);
}

TEST_F(ImportTextFrameTest, RaisedAndLoweredRunsMoveByTheirOffsets) {
    ImportedParagraph& p = Paragraph({u"x", u"2", u"y"}, 20);
    (void)p;
    std::vector<ImportedRun>& runs = m_runs.back();
    runs[1].font.superscript = 1;
    // 20 pt at 0.7 is a 14-pt em: Liberation Sans is 312 twips high there (ascent 253, descent
    // 59), so 0.3 raises 0.3 x 312 / 0.7 = 133 and -0.25 lowers 111.
    runs[1].font.baselineOffset = 0.3f;
    runs[2].font.subscript = 1;
    runs[2].font.baselineOffset = -0.25f;
    const LONG key = Convert();
    auto objects = Objects(OnlyFrame(key));
    ASSERT_EQ(objects.size(), 3u);
    // Top-aligned: the plain run stands at its box's top.
    EXPECT_EQ(objects[0]->GetRecord().y, 1000);
    // Coordinates grow downward, so raising the text subtracts from the top. The shift of 133.7 is
    // cut to 133, not rounded.
    EXPECT_EQ(objects[1]->GetRecord().y, 1000 - 133);
    EXPECT_EQ(objects[2]->GetRecord().y, 1000 + 111);
}

TEST_F(ImportTextFrameTest, HebrewRunsAreStoredInVisualOrder) {
    ImportedParagraph& p = Paragraph({u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"});
    p.languageId = 1037;
    m_runs.back()[0].font.charset = 177;
    m_runs.back()[0].width = 300;  // 2000 to 8000 twips, far wider than the text
    const LONG key = Convert();
    auto objects = Objects(OnlyFrame(key));
    ASSERT_EQ(objects.size(), 1u);
    ASSERT_NE(objects[0], nullptr);
    // The whole text is reversed, not each word by itself: the second word now comes first.
    EXPECT_EQ(StringOf(objects[0]), u"\u05DD\u05DC\u05D5\u05E2 \u05DD\u05D5\u05DC\u05E9");
    // Set against the box's right edge, the text still ends inside it.
    EXPECT_GT(objects[0]->GetRecord().x, 5000);
    EXPECT_LT(objects[0]->GetRecord().x, 8000 - 1000);
    EXPECT_EQ(objects[0]->GetRecord().flags & 0x20, 0);  // characters, not glyph indices
}

// A Hebrew run that came without a set of its own (a piece of a split run) in a left-to-right
// paragraph: a face that serves Hebrew among other sets keeps the Hebrew set, which stores the
// word as it is seen; a face without Hebrew takes its own set.
TEST_F(ImportTextFrameTest, AHebrewRunWithoutASetKeepsHebrewInAFaceThatServesIt) {
    const struct {
        const char* face;
        std::u16string stored;
        int set;
    } cases[] = {
        {"DejaVu Sans", u"\u05DD\u05D5\u05DC\u05E9", 177},
        {"Liberation Sans", u"\u05E9\u05DC\u05D5\u05DD", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        m_paragraphs.clear();
        std::strcpy(m_face, c.face);
        // The helper leaves the run's set at -1, so both faces start from the same unknown set,
        // and the result depends on the face alone.
        ImportedParagraph& p = Paragraph({u"\u05E9\u05DC\u05D5\u05DD"});
        m_runs.back()[0].languageId = 1037;
        p.languageId = 1037;
        const LONG key = Convert();
        auto objects = Objects(OnlyFrame(key));
        ASSERT_EQ(objects.size(), 1u);
        ASSERT_NE(objects[0], nullptr);
        EXPECT_EQ(StringOf(objects[0]), c.stored);
        CPDTextFormatObject* format = At<CPDTextFormatObject>(objects[0]->GetRecord().formatKey);
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->GetRecord().charset, c.set);
    }
}

TEST_F(ImportTextFrameTest, ParagraphsWithoutCharactersMakeNoFrameAndNoBody) {
    // The paragraph mark is dropped when the text is normalised, which leaves no characters, so no
    // frame is made. A body without frames is not made either, and the result is -1.
    Paragraph({u"\r"});
    EXPECT_EQ(Convert(), -1);
    m_paragraphs.clear();
    Paragraph({u"ok"});
    Paragraph({u"\n"});
    const LONG key = Convert();
    auto* body = At<CPDTextBody>(static_cast<DWORD>(key));
    ASSERT_NE(body, nullptr);
    // The empty second paragraph adds neither a key nor a count, so the two numbers stay in step.
    EXPECT_EQ(body->GetItemKeys().size(), 1u);
    EXPECT_EQ(body->GetItemCount(), 1);
}

TEST_F(ImportTextFrameTest, HiddenFooterMakesNothingAndShownSlideNumberPrintsTheSlide) {
    ShapeImportInfo info{};
    info.placeholderType = 15;
    m_shape.info = &info;
    ImportedHeadersFooters settings{};
    settings.uiLanguage = 1033;
    Paragraph({u"\u2039#\u203A"});
    PDTextConvertContext context;
    context.headersFooters = &settings;
    context.slideNumber = 12;
    // The footer's entry is all zero and therefore hidden. The frame is left out before its font
    // is recorded, so the page's font set stays empty.
    EXPECT_EQ(Convert(context), -1);
    EXPECT_EQ(PDGetPageFonts(m_page) ? PDGetPageFonts(m_page)->GetCount() : 0, 0);

    // The shape holds a pointer to info, so the next conversion sees the new type without further
    // setting up.
    info.placeholderType = 13;
    settings.items[3].visible = 1;
    const LONG key = Convert(context);
    CPDTextFrame* frame = OnlyFrame(key);
    ASSERT_NE(frame, nullptr);
    auto objects = Objects(frame);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(StringOf(objects[0]), u"12");
    // The frame's own text follows the replacement: the marker had three characters and the number
    // has two, and a length left at 3 would no longer fit.
    EXPECT_EQ(frame->GetFrameInfo()->textLength, 2u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(frame->GetText()), 2), u"12");
    // Left-aligned on the shape's left edge plus its margin.
    EXPECT_EQ(objects[0]->GetRecord().x, (36 * 20) + 144);
}

// A field's new text takes the set of its face: a far-east face's own set, not the Western one.
TEST_F(ImportTextFrameTest, AFieldsNewTextTakesItsFacesSet) {
    ShapeImportInfo info{};
    info.placeholderType = 13;
    m_shape.info = &info;
    ImportedHeadersFooters settings{};
    settings.uiLanguage = 1033;
    settings.items[3].visible = 1;
    PDTextConvertContext context;
    context.headersFooters = &settings;
    context.slideNumber = 7;
    const struct {
        const char* face;
        BYTE set;
    } cases[] = {{"WenQuanYi Zen Hei", 134}, {"Liberation Sans", 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.face);
        std::strcpy(m_face, k.face);
        m_paragraphs.clear();
        Paragraph({u"\u2039#\u203A"});
        auto objects = Objects(OnlyFrame(Convert(context)));
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(StringOf(objects[0]), u"7");
        auto* format = At<CPDTextFormatObject>(objects[0]->GetRecord().formatKey);
        ASSERT_NE(format, nullptr);
        // The digit 7 is the same character in both sets, so the stored string cannot tell them
        // apart and the format's set has to be checked.
        EXPECT_EQ(int(format->GetRecord().charset), int(k.set));
    }
    m_shape.info = nullptr;
}

TEST_F(ImportTextFrameTest, NumberedBulletStandsBeforeTheText) {
    // The bullet starts at 0 and the text at 45 pt, which puts them 900 twips apart.
    ImportedRulerLevel levels[1] = {{0, 45}};
    m_frame.ruler.levelCount = 1;
    m_frame.ruler.levels = levels;
    ImportedBullet& numbered = TextBullet(Paragraph({u"Item"}), 2);
    numbered.style = 4;
    numbered.number = 3;
    const LONG key = Convert();
    CPDTextFrame* frame = OnlyFrame(key);
    ASSERT_NE(frame, nullptr);
    const CPDTextFrameInfo& info = *frame->GetFrameInfo();
    EXPECT_EQ(info.bulletKind, 2);
    EXPECT_EQ(info.bulletStyle, 4);
    EXPECT_EQ(info.bulletNumber, 3);
    // The bullet takes the text's colour because TextBullet sets useTextColor; this is the run's
    // red.
    EXPECT_EQ(info.bulletColor[0], 0xFF);
    auto* bullet = At<CPDTextObject>(info.bulletTextKey);
    ASSERT_NE(bullet, nullptr);
    EXPECT_EQ(StringOf(bullet), u"(iii)");
    // The indent (45 pt) is wider than "(iii)": the bullet stands that far left of the text.
    EXPECT_EQ(bullet->GetRecord().x, 2000 - 900);
    // Top-aligned in the text's own font: the bullet's top is the text's.
    EXPECT_EQ(bullet->GetRecord().y, 1000);
    // The bullet is drawn at its natural widths and carries no list of advances, unlike the text
    // runs, which are fitted to their boxes.
    EXPECT_EQ(bullet->GetRecord().flags, kPDTextWideChars);
}

// On Windows 9x the round bullet of the text's font is drawn as U+F0B7 of Symbol at 80 per cent.
TEST_F(ImportTextFrameTest, OnWindows9xTheRoundBulletIsTheSymbolFontsAtFourFifths) {
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older);
        m_paragraphs.clear();
        TextBullet(Paragraph({u"Item"}), 1).character = 0x2022;
        if (older) setenv("PD_WINDOWS_VERSION", "9x:4.10.2222 A", 1);
        const LONG key = Convert();
        // The variable is removed straight after the conversion and before any assertion can leave
        // the test, so that later tests do not run as the older system.
        unsetenv("PD_WINDOWS_VERSION");
        CPDTextObject* bullet = OnlyBullet(key);
        ASSERT_NE(bullet, nullptr);
        EXPECT_EQ(StringOf(bullet), older ? u"\uF0B7" : u"\u2022");
        auto* format = At<CPDTextFormatObject>(bullet->GetRecord().formatKey);
        ASSERT_NE(format, nullptr);
        // Four fifths of 20 pt is 16 pt, stored as 320 twips instead of 400.
        EXPECT_EQ(format->GetRecord().height, older ? 16 * 20 : 20 * 20);
    }
}

TEST_F(ImportTextFrameTest, CharacterBulletOfAVietnameseFontIsReadInItsCodePage) {
    ImportedParagraph& p = Paragraph({u"Item"});
    char face[] = "VnTime Bullets";  // not installed: the bullet keeps the record's set
    p.format.bullet.type = 1;
    p.format.bullet.character = 0xF5;
    p.format.bullet.relativeSize = 1;
    // With useTextFont left at zero the bullet uses this font of its own, so the set 163 given
    // below decides how 0xF5 is read. From the run's font it would have got no set at all.
    p.format.bullet.font = Font(20);
    p.format.bullet.font.name = face;
    p.format.bullet.font.charset = 163;
    CPDTextObject* bullet = OnlyBullet(Convert());
    ASSERT_NE(bullet, nullptr);
    EXPECT_EQ(StringOf(bullet), u"\u01A1");
}

TEST_F(ImportTextFrameTest, FontsFollowTheRunsFaceSetAndOrientation) {
    std::strcpy(m_face, "MS Sans Serif");
    Paragraph({u"a"});
    ASSERT_GE(Convert(), 0);
    CPDPageFonts* fonts = PDGetPageFonts(m_page);
    ASSERT_NE(fonts, nullptr);
    ASSERT_EQ(fonts->GetCount(), 1);
    // This face is replaced by another before it is recorded, so the page's font set never shows
    // the name the run asked for.
    EXPECT_EQ(fonts->GetAt(0)->GetFaceName(), "Tahoma");

    // Vertical Japanese text asks for the at-sign face and stands on the vertical flags.
    m_paragraphs.clear();
    std::strcpy(m_face, "Noto Sans CJK JP");
    m_frame.orientation = 4;
    Paragraph({u"\u65E5"});
    m_runs.back()[0].font.charset = 128;
    const LONG key = Convert();
    auto objects = Objects(OnlyFrame(key));
    ASSERT_EQ(objects.size(), 1u);
    // Vertical text has 25 where horizontal text has 17, a difference of 8.
    EXPECT_EQ(objects[0]->GetRecord().alignment, 25);
    // The first half of the test already left Tahoma at index 0 of the page's fonts, so the new
    // face is read through m_current.
    EXPECT_EQ(PDGetPageFonts(m_page)->m_current->GetFaceName(), "@Noto Sans CJK JP");
}

TEST_F(ImportTextFrameTest, CharactersNarrowerThanTheirBoxShareTheDifference) {
    // The four characters as the platform measures them in the run's font (a 20-pt em).
    INT widths[4] = {};
    int measured = 0;
    {
        // The inner block ends the use of the device context before the conversion starts; the
        // widths and the total outlive it.
        ImportTestFontDc dc(m_face);
        measured = MeasureTextExtent(dc.Dc(), reinterpret_cast<const WCHAR*>(u"abcd"), 4, 0, widths);
    }
    ASSERT_GT(measured, 0);

    Paragraph({u"abcd"});
    m_runs.back()[0].font.charset = 0;
    // The box is made 20 twips wider than the measured text and turned into points. Shared by four
    // characters this is exactly 5 each, with nothing lost to truncation.
    m_runs.back()[0].width = static_cast<float>(measured + 20) / 20.0f;
    auto objects = Objects(OnlyFrame(Convert()));
    ASSERT_EQ(objects.size(), 1u);
    const LONG* a = objects[0]->GetCharAdvances();
    ASSERT_NE(a, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a[i], widths[i] + 5) << i;
}

TEST_F(ImportTextFrameTest, MeetingTextIsListedAndImportsRecordPrintableRanges) {
    Paragraph({u"Agenda"});
    m_runs.back()[0].meetingField = 8;
    PDTextConvertContext context;
    // An import records whole ranges of characters for the font, while other conversions record
    // what they draw.
    context.importing = true;
    auto objects = Objects(OnlyFrame(Convert(context)));
    ASSERT_EQ(objects.size(), 1u);
    const CPDTextFieldRef* entry = m_doc.FindUserEntry(8);
    ASSERT_NE(entry, nullptr);
    // The entry keeps two keys, one to the string with the value and one to the text object that
    // shows it. It is found again by the run's meetingField number.
    EXPECT_EQ(entry->m_value, objects[0]->GetRecord().stringKey);
    EXPECT_EQ(At<CPDTextObject>(entry->m_key), objects[0]);
    EXPECT_EQ(entry->m_pageNumber, 0);
    const CPDWordArray& codes = PDGetPageFonts(m_page)->GetAt(0)->GetCodes();
    // Apart from A, none of these occur in "Agenda", so they can only come from the recorded
    // ranges. The codes 0x7F and 0x100 below mark their limits: the control codes between the
    // ranges and all beyond Latin-1 stay out.
    for (WORD c : {WORD('A'), WORD('Z'), WORD('~'), WORD(0xA0), WORD(0xFF)}) EXPECT_GE(codes.Find(c), 0) << c;
    EXPECT_LT(codes.Find(WORD(0x7F)), 0);
    EXPECT_LT(codes.Find(WORD(0x100)), 0);
}

TEST_F(ImportTextFrameTest, ALoneTabIsNeverUnderlined) {
    Paragraph({u"\t"});
    // The tab's box is 30 pt wide, so the space that stands for it gets an advance of 600 twips.
    ImportedBounds tab{120, 50, 30, 24};
    m_runs.back()[0].tabs = &tab;
    m_runs.back()[0].tabCount = 1;
    m_runs.back()[0].font.underline = 1;
    auto objects = Objects(OnlyFrame(Convert()));
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(StringOf(objects[0]), u" ");
    EXPECT_EQ(objects[0]->GetCharAdvances()[0], 600);
    auto* format = At<CPDTextFormatObject>(objects[0]->GetRecord().formatKey);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->GetRecord().styleFlags & kPDStyleUnderline, 0);
    // Underlined text keeps its underline.
    m_paragraphs.clear();
    Paragraph({u"u"});
    m_runs.back()[0].font.underline = 1;
    auto underlined = Objects(OnlyFrame(Convert()));
    ASSERT_EQ(underlined.size(), 1u);
    auto* kept = At<CPDTextFormatObject>(underlined[0]->GetRecord().formatKey);
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept->GetRecord().styleFlags & kPDStyleUnderline, 0);
}

TEST_F(ImportTextFrameTest, VerdanaPrivateBulletsBecomeRealBullets) {
    // The name is in lower case on purpose: the face is recognised whatever its case.
    std::strcpy(m_face, "verdana");
    // The helper leaves the run without a set, which the exchange needs. Both private characters
    // are exchanged, at the start and at the end, and the x between them stays.
    Paragraph({u"\uF0B7x\uF0B7"});
    auto objects = Objects(OnlyFrame(Convert()));
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(StringOf(objects[0]), u"\u2022x\u2022");
    // A set given by the run keeps its characters.
    m_paragraphs.clear();
    Paragraph({u"\uF0B7"});
    m_runs.back()[0].font.charset = 0;
    auto kept = Objects(OnlyFrame(Convert()));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(StringOf(kept[0]), u"\uF0B7");
}

}  // namespace
