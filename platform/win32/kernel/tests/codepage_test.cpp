/*
 * Converts text between UTF-16 and code pages in both directions and compares the results with
 * fixed bytes, substitutions, error codes and lead-byte answers. ToBytes and ToWide wrap the usual
 * pair of calls, one to measure and one to fill, and the tables of cases run through them or call
 * the API directly where flags, buffer sizes or failures matter. The ANSI code page and the
 * keyboard layout name are state shared by the whole process. The last test changes both and has
 * to put them back, because other tests expect CP_ACP to mean 1252.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Calls the conversion twice: with no buffer to learn the size, then with a string of just that
// size. Both calls get the same default character and flag pointer, so the flag the caller sees
// comes from the filling call.
std::string ToBytes(UINT codePage, std::u16string_view text, BOOL* usedDefault = nullptr,
                    LPCSTR defaultChar = nullptr) {
    const int size = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         defaultChar, usedDefault);
    std::string bytes(static_cast<size_t>(size), '\0');
    const int written = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                                            size, defaultChar, usedDefault);
    // Measuring and filling have to agree, or callers that allocate by the first answer would get
    // a wrong length.
    EXPECT_EQ(written, size);
    return bytes;
}

// The counterpart of ToBytes, measuring and then filling. The same flags go to both calls, so a
// strict conversion is strict while measuring too.
std::u16string ToWide(UINT codePage, std::string_view bytes, DWORD flags = 0) {
    const int size = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::u16string text(static_cast<size_t>(size), u'\0');
    const int written =
        MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), text.data(), size);
    EXPECT_EQ(written, size);
    return text;
}

struct RoundTrip {
    UINT codePage;
    std::u16string_view text;
    std::string_view bytes;
};

// Literals are split where a letter after a hex escape would be read as another hex digit: "\xF3"
// "d" is two bytes, while "\xF3d" would be one oversized escape. The thread test takes the first
// four rows, so those have to stay short enough for its 32-element buffers.
const RoundTrip kRoundTrips[] = {
    {1255, u"שלום", "\xF9\xEC\xE5\xED"},
    {1251, u"Привет", "\xCF\xF0\xE8\xE2\xE5\xF2"},
    {932, u"日本語ｱ", "\x93\xFA\x96\x7B\x8C\xEA\xB1"},
    {1256, u"مرحبا", "\xE3\xD1\xCD\xC8\xC7"},
    {1252, u"Café€", "Caf\xE9\x80"},
    {CP_ACP, u"Café€", "Caf\xE9\x80"},
    {936, u"中文", "\xD6\xD0\xCE\xC4"},
    {949, u"한국", "\xC7\xD1\xB1\xB9"},
    {950, u"中文", "\xA4\xA4\xA4\xE5"},
    {874, u"ไทย", "\xE4\xB7\xC2"},
    {1250, u"Łódź", "\xA3\xF3" "d\x9F"},
    {1253, u"Ωμέγα", "\xD9\xEC\xDD\xE3\xE1"},
    {1254, u"İğş", "\xDD\xF0\xFE"},
    {1257, u"Ąžė", "\xC0\xFE\xEB"},
    {1258, u"Vi\u00EA\u0323t", "Vi\xEA\xF2t"},
    {CP_UTF8, u"€😀", "\xE2\x82\xAC\xF0\x9F\x98\x80"},
    // Hebrew points stay characters of their own, as on Windows.
    {1255, u"\u05E9\u05C1", "\xF9\xD1"},
    // Bytes a Western page leaves unassigned keep their value both ways.
    {1252, u"\u0081\u008D", "\x81\x8D"},
};

TEST(CodePage, RoundTripsTextOfEachCodePage) {
    for (const RoundTrip& c : kRoundTrips) {
        SCOPED_TRACE(c.codePage);
        BOOL usedDefault = TRUE;
        // UTF-8 refuses a used-default pointer, so that row passes null.
        EXPECT_EQ(ToBytes(c.codePage, c.text, c.codePage == CP_UTF8 ? nullptr : &usedDefault), c.bytes);
        // The flag starts TRUE, so a code page row passes only if the call clears it. For UTF-8
        // nothing touches it and it stays TRUE.
        EXPECT_EQ(usedDefault, c.codePage == CP_UTF8 ? TRUE : FALSE);
        EXPECT_EQ(ToWide(c.codePage, c.bytes), c.text);
    }
}

TEST(CodePage, ActiveCodePagesAreWesternAndUsOem) {
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(GetOEMCP(), 437u);
    EXPECT_EQ(ToWide(CP_OEMCP, "\x80\xE1"), u"Çß");
}

struct Unmappable {
    UINT codePage;
    std::u16string_view text;
    // Null leaves the choice to the page, which puts '?' in these rows.
    const char* defaultChar;
    std::string_view bytes;
};

// In the row with \xD800 a lone surrogate stands for a character that cannot be converted. It
// becomes one '?', and the 'b' after it survives.
const Unmappable kUnmappables[] = {
    {1252, u"שלום", nullptr, "????"},
    {1252, u"aשb", "*", "a*b"},
    {1251, u"Ωx", nullptr, "?x"},
    // A character outside the BMP is one character, replaced once.
    {932, u"a😀b", nullptr, "a?b"},
    {1255, u"😀", "#", "#"},
    {932, u"a\xD800" u"b", nullptr, "a?b"},
    {936, u"ไ", nullptr, "?"},
    // A double-byte default character stays whole.
    {932, u"a😀b", "\x81\x48", "a\x81\x48" "b"},
    {936, u"ไ", "\xA3\xBF", "\xA3\xBF"},
};

TEST(CodePage, ReplacesCharactersThePageCannotHold) {
    for (const Unmappable& c : kUnmappables) {
        SCOPED_TRACE(c.bytes);
        BOOL usedDefault = FALSE;
        EXPECT_EQ(ToBytes(c.codePage, c.text, &usedDefault, c.defaultChar), c.bytes);
        EXPECT_EQ(usedDefault, TRUE);
    }
}

struct Substitution {
    UINT codePage;
    DWORD flags;
    std::u16string_view text;
    std::string_view bytes;
    BOOL usedDefault;
};

// Best fits only when allowed, decompositions only when asked for, as Windows does.
const Substitution kSubstitutions[] = {
    {932, 0, u"C:\u00A5x", "C:\\x", FALSE},
    {932, WC_NO_BEST_FIT_CHARS, u"C:\u00A5x", "C:?x", TRUE},
    {932, 0, u"\u203E", "~", FALSE},
    {932, WC_NO_BEST_FIT_CHARS, u"\u203E", "?", TRUE},
    {932, WC_NO_BEST_FIT_CHARS, u"日本\\ｱ", "\x93\xFA\x96\x7B\\\xB1", FALSE},
    {932, WC_NO_BEST_FIT_CHARS, u"\u00A5😀", "??", TRUE},
    {1258, 0, u"\u1EC7", "?", TRUE},
    {1258, WC_COMPOSITECHECK, u"\u1EC7", "\xEA\xF2", FALSE},
    {1258, WC_COMPOSITECHECK | WC_NO_BEST_FIT_CHARS, u"a\u1EC7", "a\xEA\xF2", FALSE},
    {1258, 0, u"Vi\u00EA\u0323t", "Vi\xEA\xF2t", FALSE},
    {1255, 0, u"\uFB2A", "?", TRUE},
    {1255, WC_COMPOSITECHECK, u"\uFB2A", "\xF9\xD1", FALSE},
    {1255, 0, u"\u05E9\u05C1", "\xF9\xD1", FALSE},
    // The single bytes of 932 past the lead ranges.
    {932, 0, u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3", "\x80\xA0\xFD\xFE\xFF", FALSE},
    {932, WC_NO_BEST_FIT_CHARS, u"\u0080\uF8F0\uF8F3", "\x80\xA0\xFF", FALSE},
};

TEST(CodePage, SubstitutesOnlyWhatTheFlagsAllow) {
    for (const Substitution& c : kSubstitutions) {
        SCOPED_TRACE(testing::Message() << c.codePage << " flags " << c.flags << " " << c.bytes);
        char bytes[32] = {};
        // Starts as the opposite of the expected answer, so a call that never writes the flag
        // fails the row.
        BOOL usedDefault = !c.usedDefault;
        const int n = WideCharToMultiByte(c.codePage, c.flags, c.text.data(), static_cast<int>(c.text.size()), bytes,
                                          sizeof bytes, nullptr, &usedDefault);
        // A failed call answers 0, which turns into an empty view here and shows up as a mismatch
        // in the bytes.
        EXPECT_EQ(std::string_view(bytes, static_cast<size_t>(n > 0 ? n : 0)), c.bytes);
        EXPECT_EQ(usedDefault, c.usedDefault);
    }
}

TEST(CodePage, ReadsTheSingleBytesWindowsMapsIn932) {
    EXPECT_EQ(ToWide(932, "\x80\xA0\xFD\xFE\xFF", MB_ERR_INVALID_CHARS), u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3");
    // The same byte 0xA0 has two readings: alone it is a single-byte character, after the lead
    // byte 0x82 it completes U+3042.
    EXPECT_EQ(ToWide(932, "a\xA0\x82\xA0"), u"a\uF8F0\u3042");
    WCHAR wide[4];
    SetLastError(0);
    // 0x81 is a lead byte with nothing after it, which the strict flag refuses.
    EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "a\x81", 2, wide, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CodePage, LengthMinusOneCountsTheTerminator) {
    // Two letters and the terminator make 3.
    EXPECT_EQ(MultiByteToWideChar(1251, 0, "\xCF\xF0", -1, nullptr, 0), 3);
    WCHAR wide[3] = {u'x', u'x', u'x'};
    EXPECT_EQ(MultiByteToWideChar(1251, 0, "\xCF\xF0", -1, wide, 3), 3);
    // The views get an explicit length, because one built from the bare literal would stop at the
    // first zero and miss the terminator under test.
    EXPECT_EQ(std::u16string_view(wide, 3), std::u16string_view(u"Пр\0", 3));

    // Two characters of two bytes each and the terminator make 5.
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"日本", -1, nullptr, 0, nullptr, nullptr), 5);
    char bytes[5] = {'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"日本", -1, bytes, 5, nullptr, nullptr), 5);
    EXPECT_EQ(std::string_view(bytes, 5), std::string_view("\x93\xFA\x96\x7B\0", 5));
}

// Each buffer is one element short: three letters for two wide characters, and four bytes for
// three. The call answers 0 rather than a partial count.
TEST(CodePage, ShortBufferFailsWithInsufficientBuffer) {
    WCHAR wide[2];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(1255, 0, "\xF9\xEC\xE5", 3, wide, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    char bytes[3];
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"日本", 2, bytes, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(CodePage, RejectsBadArguments) {
    WCHAR wide[4];
    char bytes[4];
    BOOL used = FALSE;
    // Each call is stored as a lambda so that the loop can clear the last error just before
    // running it. The lambdas refer to the local buffers, so they must not outlive the test.
    struct Case {
        const char* what;
        std::function<int()> call;
        DWORD error;
    };
    const Case cases[] = {
        {"empty input", [&] { return MultiByteToWideChar(1252, 0, "a", 0, wide, 4); }, ERROR_INVALID_PARAMETER},
        {"unknown page", [&] { return MultiByteToWideChar(12345, 0, "a", 1, wide, 4); }, ERROR_INVALID_PARAMETER},
        {"null input", [&] { return MultiByteToWideChar(1252, 0, nullptr, 1, wide, 4); }, ERROR_INVALID_PARAMETER},
        {"null output", [&] { return MultiByteToWideChar(1252, 0, "a", 1, nullptr, 4); }, ERROR_INVALID_PARAMETER},
        {"flags for UTF-8", [&] { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", 1, wide, 4); },
         ERROR_INVALID_FLAGS},
        {"empty wide input", [&] { return WideCharToMultiByte(1252, 0, u"a", 0, bytes, 4, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"used-default flag for UTF-8",
         [&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, bytes, 4, nullptr, &used); },
         ERROR_INVALID_PARAMETER},
        {"strict flag for 1252",
         [&] { return WideCharToMultiByte(1252, WC_ERR_INVALID_CHARS, u"a", 1, bytes, 4, nullptr, nullptr); },
         ERROR_INVALID_FLAGS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

// Without a strict flag bad input turns into U+FFFD, which is EF BF BD in UTF-8. With
// MB_ERR_INVALID_CHARS or WC_ERR_INVALID_CHARS the whole call fails instead.
TEST(CodePage, InvalidInputIsReplacedOrRefused) {
    EXPECT_EQ(ToWide(CP_UTF8, "a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(ToWide(932, "a\x81"), u"a\uFFFD");
    EXPECT_EQ(ToBytes(CP_UTF8, u"a\xDC00"), "a\xEF\xBF\xBD");

    WCHAR wide[4];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, wide, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    char bytes[8];
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"a\xD800", 2, bytes, 8, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    // 0xD9 is not a letter of 1255.
    EXPECT_EQ(MultiByteToWideChar(1255, MB_ERR_INVALID_CHARS, "\xD9", 1, wide, 4), 0);
    EXPECT_EQ(ToWide(1255, "\xD9"), u"\uFFFD");
}

TEST(CodePage, KnowsLeadBytesOfDoubleBytePages) {
    EXPECT_TRUE(IsDBCSLeadByteEx(932, 0x82));
    EXPECT_TRUE(IsDBCSLeadByteEx(932, 0xE0));
    EXPECT_FALSE(IsDBCSLeadByteEx(932, 0xA1));  // half-width katakana
    EXPECT_TRUE(IsDBCSLeadByteEx(936, 0xFE));
    EXPECT_FALSE(IsDBCSLeadByteEx(949, 0x41));
    EXPECT_FALSE(IsDBCSLeadByteEx(1252, 0x82));
    // Depends on the ANSI page being 1252 at this point, a page without lead bytes.
    EXPECT_FALSE(IsDBCSLeadByteEx(CP_ACP, 0x82));
}

TEST(CodePage, ConvertsFromManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    // Sized before the threads start and never resized, so each thread can count in its own
    // element without a lock.
    std::vector<int> failures(4, 0);
    for (size_t t = 0; t < failures.size(); ++t) {
        // The index is captured by value, since the loop variable changes while the threads run.
        threads.emplace_back([&, t] {
            const RoundTrip& c = kRoundTrips[t % 4];
            for (int i = 0; i < 200; ++i) {
                char bytes[32];
                WCHAR wide[32];
                const int n = WideCharToMultiByte(c.codePage, 0, c.text.data(), static_cast<int>(c.text.size()), bytes,
                                                  sizeof bytes, nullptr, nullptr);
                const int m = MultiByteToWideChar(c.codePage, 0, bytes, n, wide, 32);
                if (std::string_view(bytes, static_cast<size_t>(n)) != c.bytes ||
                    std::u16string_view(wide, static_cast<size_t>(m)) != c.text) {
                    ++failures[t];
                }
            }
        });
    }
    // The counts are read only after the joins, when no thread can still be writing them.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(CodePage, ComparesAnsiTextIgnoringCase) {
    EXPECT_EQ(lstrcmpiA("Next Slide", "NEXT slide"), 0);
    // 0xE9 and 0xC9 are é and É in 1252, so case is ignored beyond ASCII.
    EXPECT_EQ(lstrcmpiA("Caf\xE9", "CAF\xC9"), 0);
    // By byte value 'B' comes before 'a', so this holds only if case is folded before ordering.
    EXPECT_LT(lstrcmpiA("apple", "Banana"), 0);
    EXPECT_GT(lstrcmpiA("b", "A"), 0);
    EXPECT_LT(lstrcmpiA("ab", "abc"), 0);
    // Null equals null and sorts before any text.
    EXPECT_EQ(lstrcmpiA(nullptr, nullptr), 0);
    EXPECT_LT(lstrcmpiA(nullptr, "a"), 0);
}

// Switches the process to page 932 and another layout name, checks that the functions relying on
// the ANSI page follow, then switches back.
TEST(CodePage, StandsInForAnotherSystemsAnsiPageAndLayout) {
    char layout[KL_NAMELENGTH] = {};
    ASSERT_TRUE(GetKeyboardLayoutNameA(layout));
    EXPECT_STREQ(layout, "00000409");
    EXPECT_FALSE(IsDBCSLeadByte(0x82));
    ASSERT_TRUE(pd::kernel::setAnsiCodePage(932));
    pd::kernel::setKeyboardLayoutName("e0010411");
    EXPECT_EQ(GetACP(), 932u);
    EXPECT_TRUE(IsDBCSLeadByte(0x82));
    EXPECT_FALSE(IsDBCSLeadByte(0xB1));
    WCHAR wide[2] = {};
    // In 932 the byte 0xB1 is the half-width katakana U+FF71, while in 1252 it would be a
    // plus-minus sign, so the result shows which page CP_ACP used.
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xB1", 1, wide, 2), 1);
    EXPECT_EQ(wide[0], 0xFF71);
    ASSERT_TRUE(GetKeyboardLayoutNameA(layout));
    EXPECT_STREQ(layout, "e0010411");
    EXPECT_FALSE(GetKeyboardLayoutNameA(nullptr));
    // Only real pages may stand in.
    EXPECT_FALSE(pd::kernel::setAnsiCodePage(CP_UTF8));
    EXPECT_FALSE(pd::kernel::setAnsiCodePage(12345));
    // The two refused pages have left 932 in force.
    EXPECT_EQ(GetACP(), 932u);
    ASSERT_TRUE(pd::kernel::setAnsiCodePage(1252));
    // Null brings back the default layout name, as the last check shows.
    pd::kernel::setKeyboardLayoutName(nullptr);
    EXPECT_EQ(GetACP(), 1252u);
    ASSERT_TRUE(GetKeyboardLayoutNameA(layout));
    EXPECT_STREQ(layout, "00000409");
}

}  // namespace
