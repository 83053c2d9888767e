// Numbered bullets' texts, the faces they are drawn in, and the ASCII stand-ins of bullet signs.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "pres_text_convert.h"

namespace {

// Builds the text of an imported bullet, picks the face for its numbering style and maps bullet
// signs to ASCII. FormatBulletNumber clamps the number, turns it into letters, Roman, decimal or
// CJK signs by style, and passes many of the results through numberWrap for brackets or a dot.
// FaceForNumberStyle switches on the same style codes, so a change to one switch has to be checked
// against the other. The two character functions at the end work alone, and nothing here keeps
// state between calls.
constexpr char16_t kCjkDigits[10] = {0x3007, 0x4E00, 0x4E8C, 0x4E09, 0x56DB, 0x4E94, 0x516D, 0x4E03, 0x516B, 0x4E5D};
constexpr char16_t kCjkTen = 0x5341;
constexpr char16_t kAbjadLetters[28] = {0x0623, 0x0628, 0x062C, 0x062F, 0x0665, 0x0648, 0x0632, 0x062D, 0x0637, 0x064A,
                                        0x0643, 0x0644, 0x0645, 0x0646, 0x0633, 0x0639, 0x0641, 0x0635, 0x0642, 0x0631,
                                        0x069E, 0x062A, 0x062B, 0x062E, 0x0630, 0x0636, 0x063A, 0x0638};
constexpr char16_t kBulletDot = 0x2022;
// Repeats above this wrap round.
constexpr unsigned kMaxLetterRepeat = 30;

// The letter of index n mod base (base when 0), n / base times (mod 30 above 30), once more
// when n mod base is not 0.
std::u16string numberRepeatedLetter(unsigned n, unsigned base, char16_t (*letter)(unsigned index)) {
    // With base 26, 27 gives index 1 and times 1, raised to 2, hence "aa"; 26 gives index 0 and
    // times 1, hence a single "z". The base must not be 0.
    unsigned index = n % base;
    unsigned times = n / base;
    if (times > kMaxLetterRepeat) times %= kMaxLetterRepeat;
    if (index != 0) ++times;
    // The callback sees 1 to base, not 0, because a remainder of 0 stands for the last letter. For
    // n = 0 it is still called, but times is 0 and the string comes out empty.
    const char16_t c = letter(index == 0 ? base : index);
    return std::u16string(times, c);
}

char16_t numberLowerLetter(unsigned i) { return static_cast<char16_t>(u'a' + i - 1); }
char16_t numberUpperLetter(unsigned i) { return static_cast<char16_t>(u'A' + i - 1); }
char16_t numberArabicLetter(unsigned i) { return static_cast<char16_t>(0x0628 + i); }
char16_t numberHebrewLetter(unsigned i) { return static_cast<char16_t>(0x2135 + i); }
// The table has 28 entries and is indexed from 1, so the base passed along with this function must
// not exceed 28.
char16_t numberAbjadLetter(unsigned i) { return kAbjadLetters[i - 1]; }

std::u16string numberDecimal(unsigned n) {
    std::u16string s;
    // The body runs before the test so that 0 yields "0" and not an empty string. Digits come out
    // lowest first, hence the insertion at the front: 305 yields 5, then 0, then 3.
    do {
        s.insert(s.begin(), static_cast<char16_t>(u'0' + n % 10));
        n /= 10;
    } while (n);
    return s;
}

std::u16string numberCjkDigits(unsigned n) {
    std::u16string s;
    // Digit by digit with no place signs: 12 becomes the signs for one and two, and a 0 becomes
    // 0x3007. numberDecimal yields just u'0' to u'9', which keeps the index within the table.
    for (char16_t d : numberDecimal(n)) s += kCjkDigits[d - u'0'];
    return s;
}

// Prefix and suffix; with the right-to-left flag they trade places.
std::u16string numberWrap(const std::u16string& body, const char16_t* prefix, const char16_t* suffix, bool rtl) {
    // An empty prefix blocks the swap, so "a." keeps its dot behind the letter in right-to-left
    // text, while "(a)" is stored as ")a(".
    if (rtl && prefix[0]) std::swap(prefix, suffix);
    return prefix + body + suffix;
}

// The search compares `from` alone, so a new entry must go in at its sorted place and must not
// repeat a code.
struct AsciiPair {
    WCHAR from;
    WCHAR to;
};

// Sorted for the binary search.
const AsciiPair kAsciiFolding[] = {
    {0x00A0, 0x20},   {0x00A1, 0x21},   {0x00B7, 'E'},    {0x00BF, '?'},    {0x00D7, '*'},    {0x00F7, '/'},
    {0x2000, 0x20},   {0x2001, 0x20},   {0x2002, 0x20},   {0x2003, 0x20},   {0x2004, 0x20},   {0x2005, 0x20},
    {0x2006, 0x20},   {0x2007, 0x20},   {0x2008, 0x20},   {0x2009, 0x20},   {0x200A, 0x20},   {0x2010, '-'},
    {0x2011, '-'},    {0x2012, '-'},    {0x2013, '-'},    {0x2014, '-'},    {0x2015, '-'},    {0x2018, '\''},
    {0x2019, '\''},   {0x201A, ','},    {0x201B, '\''},   {0x201C, '"'},    {0x201D, '"'},    {0x201E, '"'},
    {0x201F, '"'},    {0x2022, '-'},    {0x2023, '-'},    {0x2024, '-'},    {0x2027, '-'},    {0x2028, 0x0A},
    {0x2029, 0x0D},   {0x2032, '\''},   {0x2033, '"'},    {0x2035, '\''},   {0x2036, '"'},    {0x2039, '<'},
    {0x203A, '>'},    {0x2043, '-'},    {0x2044, '/'},    {0x2160, 'I'},    {0x2164, 'V'},    {0x2169, 'X'},
    {0x216C, 'L'},    {0x216D, 'C'},    {0x216E, 'D'},    {0x216F, 'M'},    {0x2170, 'i'},    {0x2174, 'v'},
    {0x2179, 'x'},    {0x217C, 'l'},    {0x217D, 'c'},    {0x217E, 'd'},    {0x217F, 'm'},    {0x2215, '/'},
    {0x2217, '*'},
};
// This range is mapped by arithmetic before the table is searched, so table entries inside it
// would not be reached.
constexpr WCHAR kFullWidthFirst = 0xFF00;
constexpr WCHAR kFullWidthLast = 0xFF5F;

bool hasFace(const char* face) { return face && face[0]; }

}  // namespace

// Thousands are plain repeats without an upper limit, so the length grows with the number; 0 gives
// an empty string. 1994 goes M, then 9 hundreds as CM, 9 tens as XC and 4 units as IV: MCMXCIV.
std::u16string FormatRomanNumber(unsigned number, bool upper) {
    const char* signs = upper ? "IVXLCDM" : "ivxlcdm";
    std::u16string s(number / 1000, static_cast<char16_t>(signs[6]));
    unsigned rest = number % 1000;
    // Hundreds, tens, units: each with its one, five and ten signs.
    for (int place = 2; place >= 0; --place) {
        unsigned scale = place == 2 ? 100 : (place == 1 ? 10 : 1);
        unsigned d = rest / scale;
        rest %= scale;
        const char16_t one = static_cast<char16_t>(signs[place * 2]);
        const char16_t five = static_cast<char16_t>(signs[place * 2 + 1]);
        // For the hundreds this is index 6, the thousand sign, which is the last one in the
        // string; a further place would read past it.
        const char16_t ten = static_cast<char16_t>(signs[place * 2 + 2]);
        if (d == 9) {
            s += one;
            s += ten;
        } else if (d == 4) {
            s += one;
            s += five;
        } else {
            if (d >= 5) s += five;
            // The remainder after five covers 0 to 3 and 5 to 8 alike: 7 is the five sign plus two
            // ones, and 0 appends nothing.
            s.append(d % 5, one);
        }
    }
    return s;
}

std::u16string FormatCjkNumber(unsigned n, bool tensForm) {
    // Ten to nineteen take the ten sign whatever tensForm says; 10 itself is that sign alone.
    if (n >= 10 && n <= 19) {
        std::u16string s(1, kCjkTen);
        if (n != 10) s += kCjkDigits[n - 10];
        return s;
    }
    // With tensForm, 25 is two, ten, five and 30 is three, ten. Without it, 25 is just two, five.
    // From 100 on both forms spell out the digits.
    if (tensForm && n >= 20 && n <= 99) {
        std::u16string s;
        s += kCjkDigits[n / 10];
        s += kCjkTen;
        if (n % 10) s += kCjkDigits[n % 10];
        return s;
    }
    return numberCjkDigits(n);
}

std::u16string FormatBulletNumber(const ImportedBullet& bullet, bool rtl) {
    if (bullet.type == 1) return std::u16string(1, static_cast<char16_t>(bullet.character));
    // The clamp comes before the cast, since -1 cast to unsigned would be about four thousand
    // million and the Roman form would then ask for millions of signs. At 0 the letter and Roman
    // styles keep just their punctuation.
    const unsigned n = static_cast<unsigned>(std::max<LONG>(bullet.number, 0));
    auto lower = [n] { return numberRepeatedLetter(n, 26, numberLowerLetter); };
    auto upper = [n] { return numberRepeatedLetter(n, 26, numberUpperLetter); };
    switch (bullet.style) {
    case 0: return numberWrap(lower(), u"", u".", rtl);
    case 1: return numberWrap(upper(), u"", u".", rtl);
    case 2: return numberWrap(numberDecimal(n), u"", u")", rtl);
    case 3: return numberWrap(numberDecimal(n), u"", u".", rtl);
    case 4: return numberWrap(FormatRomanNumber(n, false), u"(", u")", rtl);
    case 5: return numberWrap(FormatRomanNumber(n, false), u"", u")", rtl);
    case 6: return numberWrap(FormatRomanNumber(n, false), u"", u".", rtl);
    case 7: return numberWrap(FormatRomanNumber(n, true), u"", u".", rtl);
    case 8: return numberWrap(lower(), u"(", u")", rtl);
    case 9: return numberWrap(lower(), u"", u")", rtl);
    case 10: return numberWrap(upper(), u"(", u")", rtl);
    case 11: return numberWrap(upper(), u"", u")", rtl);
    case 12: return numberWrap(numberDecimal(n), u"(", u")", rtl);
    case 13: return numberDecimal(n);
    case 14: return numberWrap(FormatRomanNumber(n, true), u"(", u")", rtl);
    case 15: return numberWrap(FormatRomanNumber(n, true), u"", u")", rtl);
    case 16: return FormatCjkNumber(n, true);
    case 17: return FormatCjkNumber(n, true) + u".";
    case 18:
        // Circled numbers are used for 1 to 10, so 3 gives 0x2462; 0 and everything from 11 up
        // fall back to plain decimals.
        if (n >= 1 && n <= 10) return std::u16string(1, static_cast<char16_t>(0x2460 + n - 1));
        return numberDecimal(n);
    // One sign shows the last digit alone: 13 gives 0x2782, the same as 3. Multiples of ten, 0
    // included, take the sign of ten.
    case 19: return std::u16string(1, static_cast<char16_t>(n % 10 ? 0x2780 + n % 10 - 1 : 0x2789));
    case 20: return std::u16string(1, static_cast<char16_t>(n % 10 ? 0x2776 + n % 10 - 1 : 0x277F));
    case 21: return FormatCjkNumber(n, false);
    case 22: return FormatCjkNumber(n, false) + u".";
    case 23: return numberRepeatedLetter(n, 26, numberArabicLetter) + u"-";
    case 24: return numberRepeatedLetter(n, 28, numberAbjadLetter) + u"-";
    case 25: return numberRepeatedLetter(n, 26, numberHebrewLetter) + u"-";
    case 26: return numberCjkDigits(n);
    case 27: return numberCjkDigits(n) + u".";
    case 28:
    // A space precedes each digit, the first one too: 12 becomes " 1 2", and style 29 adds a dot
    // at the end.
    case 29: {
        std::u16string s;
        for (char16_t d : numberDecimal(n)) {
            s += u' ';
            s += d;
        }
        return bullet.style == 29 ? s + u"." : s;
    }
    default: return std::u16string(1, kBulletDot);
    }
}

// The result is a literal or the pointer held by one of the font records, not a copy, so the
// caller must not free it.
const char* FaceForNumberStyle(const ImportedFont* font, const ImportedFont* fallback, LONG style) {
    switch (style) {
    case 16:
    case 17:
    case 21:
    case 22:
    case 26:
    case 27:
        if (font && hasFace(font->farEastName)) return font->farEastName;
        if (fallback && hasFace(fallback->farEastName)) return fallback->farEastName;
        return "SIMSUN";
    case 24:
    // No fallback font is consulted here; a missing name gives an empty string, not null.
    case 25: return font && font->complexScriptName ? font->complexScriptName : "";
    default: break;
    }
    // This test must stay ahead of the lookups below, or styles from 30 up would pick up the
    // fallback font or Arial.
    if (style >= 30) return font && font->asciiName ? font->asciiName : "";
    if (font && hasFace(font->asciiName)) return font->asciiName;
    if (fallback && hasFace(fallback->asciiName)) return fallback->asciiName;
    return "Arial";
}

WCHAR MapBulletCharToAscii(WCHAR c) {
    if (c >= kFullWidthFirst && c <= kFullWidthLast) return static_cast<WCHAR>(c - kFullWidthFirst + 0x20);
    auto it = std::lower_bound(std::begin(kAsciiFolding), std::end(kAsciiFolding), c,
                               [](const AsciiPair& p, WCHAR v) { return p.from < v; });
    // lower_bound stops at the first entry not below c, so equality must still be checked: 0x2025
    // lands on 0x2027 and yields 0.
    return it != std::end(kAsciiFolding) && it->from == c ? it->to : 0;
}

// Works in place and keeps the length; a null text or a count of 0 or less changes nothing.
void FoldBulletChars(WCHAR* text, int count) {
    for (int i = 0; text && i < count; ++i)
        if (text[i] == 0x2219 || text[i] == 0x2027) text[i] = 0x00B7;
}
