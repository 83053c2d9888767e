/*
 * Compares the character set, wide string, bit and allocation helpers with fixed values, then
 * checks that debug text is cut to one line buffer. Format turns plain arguments into the va_list
 * that PDFormatDebugText takes. The last test goes through PDDebugOutput and PDDebugString
 * instead, and captures what they send to stderr while PD_DEBUG_OUTPUT is set. Strings and blocks
 * obtained from the helpers are given back with PDFree.
 */
#include "memory.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>

#include "debug_trace.h"

namespace {

TEST(Memory, CharsetToCodePage) {
    const std::pair<BYTE, int> cases[] = {{0, 1252},   {128, 932},  {129, 949},  {134, 936}, {136, 950},
                                          {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256},
                                          {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}, {255, 0},
                                          {2, 0}};
    for (auto [charset, codePage] : cases) {
        EXPECT_EQ(PDCharsetToCodePage(charset), codePage) << int(charset);
    }
}

TEST(Memory, WideStrings) {
    const WCHAR src[] = u"hello";
    WCHAR dst[8] = {};
    // The copy functions return the number of characters copied, without the terminator, and not
    // the destination as the C functions do.
    EXPECT_EQ(pd_wcsncpy(dst, src, 3), 3);
    EXPECT_EQ(dst[3], 0);
    EXPECT_EQ(pd_wcscmp(dst, u"hel"), 0);
    EXPECT_LT(pd_wcscmp(u"abc", u"abd"), 0);
    EXPECT_EQ(pd_wcscpy(dst, u"ab"), 2);
    WCHAR* copy = pd_wcsdup(src);
    EXPECT_EQ(pd_wcslen(copy), 5);
    PDFree(copy);
    EXPECT_EQ(pd_wcsdup(nullptr), nullptr);
    EXPECT_EQ(pd_strdup(nullptr), nullptr);
}

TEST(Memory, ConvertedLengths) {
    EXPECT_EQ(PDGetConvertedLength(u"abc", true), 3);
    // The flag says whether the text is wide. The terminator is not counted in either form, and
    // null counts as empty.
    EXPECT_EQ(PDGetConvertedLength("abcd", false), 4);
    EXPECT_EQ(PDGetConvertedLength(u"", true), 0);
    EXPECT_EQ(PDGetConvertedLength(nullptr, false), 0);
}

TEST(Memory, BitsAndRealloc) {
    EXPECT_EQ(PDTestBit(0x80000000u, 31), 1);
    // The bit index wraps at 32: 33 means bit 1, which is set in 0x2.
    EXPECT_EQ(PDTestBit(0x2u, 33), 1);
    int v = 0;
    // 35 wraps to bit 3, so the value becomes 8; clearing bit 3 below undoes exactly this.
    PDSetBit(&v, 35, true);
    EXPECT_EQ(v, 8);
    PDSetBit(&v, 3, false);
    EXPECT_EQ(v, 0);
    void* block = PDRealloc(nullptr, 16);
    ASSERT_NE(block, nullptr);
    // The old block belongs to PDRealloc from here on, so only its result is freed.
    PDFree(PDRealloc(block, 64));
    PDFree(nullptr);
}

std::string Format(const char* prefix, const char* fmt, ...) {
    char line[kPDDebugLineSize];
    va_list args;
    va_start(args, fmt);
    size_t n = PDFormatDebugText(line, prefix, fmt, args);
    va_end(args);
    // Every use thus also checks that the returned length matches the text.
    EXPECT_EQ(n, std::strlen(line));
    return line;
}

TEST(DebugTrace, LinesAreBoundedAndEndInANewline) {
    EXPECT_EQ(Format("PDInfo, ", "x=%d", 5), "PDInfo, x=5\n");
    std::string longText(5000, 'a');
    std::string line = Format("PDInfo, ", "%s", longText.c_str());
    // The text gives way so that the newline still fits; only the terminating zero is left out of
    // the size.
    EXPECT_EQ(line.size(), kPDDebugLineSize - 1);
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.substr(0, 9), "PDInfo, a");
    EXPECT_EQ(Format("", "%s", longText.c_str()).size(), kPDDebugLineSize - 1);
}

}  // namespace

namespace {

TEST(DebugTrace, DebuggerReceivesOneBoundedLinePerCall) {
    setenv("PD_DEBUG_OUTPUT", "1", 1);
    std::string longText(3000, 'z');
    testing::internal::CaptureStderr();
    PDDebugOutput("n=%d", 3);
    PDDebugString("%s", longText.c_str());
    std::string out = testing::internal::GetCapturedStderr();
    unsetenv("PD_DEBUG_OUTPUT");
    // The first call yields 8 characters of prefix, 3 of text and a newline, 12 in all; what
    // follows belongs to the second call.
    ASSERT_EQ(out.substr(0, 12), "PDInfo, n=3\n");
    std::string second = out.substr(12);
    EXPECT_EQ(second.size(), kPDDebugLineSize - 1);
    EXPECT_EQ(second.back(), '\n');
}

}  // namespace
