/*
 * Pins down the edge cases of the byte buffer and of the text conversions that the replay plug-ins
 * share. The buffer tests take one object through setting and freeing and check its kind, length
 * and text along the way. The escaping and code-page tests compare whole output strings, so a
 * changed order of replacements shows up as a mismatch.
 */
#include "byte_buffer.h"
#include "text_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(CRVPByteBuffer, TextCountsItsTerminator) {
    CRVPByteBuffer buffer;
    EXPECT_EQ(buffer.GetKind(), CRVPByteBuffer::kEmpty);
    EXPECT_EQ(buffer.SetText("abc"), 1);
    EXPECT_EQ(buffer.GetKind(), CRVPByteBuffer::kText);
    EXPECT_EQ(buffer.GetLength(), 4u);
    EXPECT_EQ(buffer.ToString(), ORVString("abc"));
    EXPECT_EQ(buffer.SetText(""), 1);
    EXPECT_EQ(buffer.GetKind(), CRVPByteBuffer::kText);
    // An empty text is still of kind kText but holds no storage, so Free below answers 0.
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetLength(), 0u);
    EXPECT_EQ(buffer.ToString(), ORVString());
    EXPECT_EQ(buffer.Free(), 0);
}

TEST(CRVPByteBuffer, BytesConvertWithTheirZeros) {
    CRVPByteBuffer buffer("a\0b", 3);
    EXPECT_EQ(buffer.GetKind(), CRVPByteBuffer::kBytes);
    EXPECT_EQ(buffer.ToString().GetLength(), 3u);
    EXPECT_EQ(buffer.Free(), 1);
    EXPECT_EQ(buffer.GetKind(), CRVPByteBuffer::kEmpty);
    CRVPByteBuffer none(nullptr, 5);
    EXPECT_EQ(none.GetKind(), CRVPByteBuffer::kEmpty);
}

TEST(TranscriptEscaping, AmpersandsFirstThenLessThan) {
    ORVString text("a<b&c");
    RVPEscapeMarkup(text);
    EXPECT_EQ(text, ORVString("a&amp;lt;b&amp;amp;c"));
    ORVString lines("1\r\n2\n3\r4");
    RVPEscapeLineBreaks(lines);
    EXPECT_EQ(lines, ORVString("1&lt;br&gt;2&lt;br&gt;3&lt;br&gt;4"));
}

TEST(CodePageConversion, RoundTripsThroughUtf8) {
    const char ansi[] = "caf\xE9 \x80";  // e acute, euro sign
    // Seven bytes with the terminator give 24 bytes of room; the UTF-8 text needs nine and its
    // terminator.
    std::vector<char> utf8(3 * sizeof ansi + 3, 0);
    RVPAnsiToUtf8(ansi, utf8.data(), static_cast<DWORD>(utf8.size()));
    EXPECT_STREQ(utf8.data(), "caf\xC3\xA9 \xE2\x82\xAC");
    const DWORD length = static_cast<DWORD>(std::strlen(utf8.data()));
    std::vector<char> back(2 * length + 1, 0);
    RVPUtf8ToAnsi(utf8.data(), length, back.data(), static_cast<DWORD>(back.size()));
    EXPECT_STREQ(back.data(), ansi);
}

TEST(CodePageConversion, StaysWithinTheCallersBuffer) {
    std::vector<char> small(4, 0);
    // Three characters need six bytes. Three would fit, but the cut moves back to two so that the
    // second character is not split.
    RVPAnsiToUtf8("\xE9\xE9\xE9", small.data(), static_cast<DWORD>(small.size()));
    EXPECT_EQ(small[3], 0);
    EXPECT_STREQ(small.data(), "\xC3\xA9");
    RVPAnsiToUtf8(nullptr, small.data(), 4);
    RVPUtf8ToAnsi("\xFF\xFE", 2, small.data(), 0);
}
