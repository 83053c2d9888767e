// The document file header: layout by version, strings, preserved bytes and hostile input.
#include "file_header.h"

#include <gtest/gtest.h>

#include <cstring>

#include "test_document.h"

namespace {

// The time of writing takes bytes 18 to 24 of the header. Comparisons blank them out, since two
// writes of the same header may differ there.
constexpr int kWriteStampAt = 18;
constexpr int kWriteStampBytes = 7;

// Write also updates m_headerSize and m_dataOffset in the header it is given, which is why the
// header is not const and tests can look at those fields afterwards.
Bytes WriteHeader(CPDFileHeader& header, CPDDocBase* doc, BYTE mode = kPDModeLatest) {
    CPDMemArchive ar;
    header.Write(ar, doc, mode);
    return ArchiveBytes(ar);
}

DWORD DWordAt(const Bytes& bytes, size_t at) {
    DWORD v = 0;
    // memcpy reads from offsets that are not multiples of four, such as 37, 49 and 65, where a
    // cast pointer would be misaligned.
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// The time of writing changes at every write.
Bytes WithoutWriteStamp(Bytes bytes) {
    std::memset(bytes.data() + kWriteStampAt, 0, kWriteStampBytes);
    return bytes;
}

}  // namespace

TEST(FileHeader, SizeByVersionWithoutStrings) {
    struct Case {
        BYTE version;
        size_t size;
    } cases[] = {{14, 83}, {8, 83}, {7, 79}, {5, 75}};
    // The mode is the same for each case, so the difference in size comes from m_version alone: 75
    // bytes at version 5, four more at 7 and another four at 8, with 14 no larger than 8.
    for (const Case& c : cases) {
        TestDocument doc;
        CPDFileHeader header;
        header.m_version = c.version;
        Bytes bytes = WriteHeader(header, &doc, kPDModeEarly);
        EXPECT_EQ(bytes.size(), c.size) << int(c.version);
        EXPECT_EQ(header.m_headerSize, c.size);
        EXPECT_EQ(header.m_dataOffset, static_cast<int>(c.size));
        EXPECT_EQ(DWordAt(bytes, 0), kPDFileMagic);
    }
}

TEST(FileHeader, EarlyVersionStoresNoResourceOffset) {
    TestDocument doc;
    CPDFileHeader header;
    header.m_version = 10;
    header.m_resourceSectionOffset = 500;
    Bytes bytes = WriteHeader(header, &doc);
    // The field still takes its four bytes at offset 49 but holds all ones instead of the 500 that
    // was set.
    EXPECT_EQ(DWordAt(bytes, 49), 0xFFFFFFFFu);
    BytesArchive ar(bytes);
    CPDFileHeader read;
    // A value that is neither 0 nor all ones shows that Read leaves the field alone, rather than
    // clearing it or copying the stored mark.
    read.m_resourceSectionOffset = 77;
    ASSERT_TRUE(read.Read(ar, &doc));
    EXPECT_EQ(read.m_resourceSectionOffset, 77);
}

TEST(FileHeader, StringsFollowTheFixedPartAtAbsoluteOffsets) {
    TestDocument doc;
    CPDFileHeader header;
    const WCHAR title[] = u"Hello";
    header.SetString2(title, 5);
    Bytes bytes = WriteHeader(header, &doc);
    // Five characters of two bytes follow the 83 fixed bytes: 83 + 10 = 93. The offset stored at
    // 65 counts from the start of the file, so it is 83.
    EXPECT_EQ(bytes.size(), 93u);
    EXPECT_EQ(DWordAt(bytes, 65), 83u);

    BytesArchive ar(bytes);
    CPDFileHeader read;
    ASSERT_TRUE(read.Read(ar, &doc));
    // The getters count from 0, so the string set by SetString2 is number 1.
    EXPECT_EQ(read.GetStringLength(1), 5);
    EXPECT_EQ(std::u16string(read.GetString(1)), u"Hello");
    EXPECT_EQ(ar.GetPosition(), 93);
}

TEST(FileHeader, TrailingBytesOfANewerFormatAreWrittenBack) {
    TestDocument doc;
    CPDFileHeader header;
    const WCHAR name[] = u"ab";
    header.SetString1(name, 2);
    header.m_pageCount = 9;
    Bytes bytes = WriteHeader(header, &doc);
    // A newer writer put six more bytes into the header.
    Bytes newer = bytes;
    Append(newer, {1, 2, 3, 4, 5, 6});
    // Byte 5 is the low byte of the header size. The header had 83 + 4 = 87 bytes and now has 93,
    // which still fits in that one byte.
    newer[5] = static_cast<BYTE>(newer.size());
    // This byte lies behind the header. Read must stop in front of it, and it must not turn up
    // among the bytes written back.
    Append(newer, {0xEE});

    BytesArchive ar(newer);
    CPDFileHeader read;
    ASSERT_TRUE(read.Read(ar, &doc));
    EXPECT_EQ(ar.GetPosition(), static_cast<int>(newer.size()) - 1);
    Bytes again = WriteHeader(read, &doc);
    ASSERT_EQ(again.size(), newer.size() - 1);
    EXPECT_EQ(read.m_dataOffset, static_cast<int>(again.size()));
    Bytes expected(newer.begin(), newer.end() - 1);
    // The data offset now points past the kept bytes.
    std::memcpy(expected.data() + 37, &read.m_dataOffset, 4);
    EXPECT_EQ(WithoutWriteStamp(again), WithoutWriteStamp(expected));
}

TEST(FileHeader, TagIsUpperCaseAndAtMostFourCharacters) {
    CPDFileHeader header;
    char four[] = "pptx";
    header.SetTag(four);
    EXPECT_EQ(std::memcmp(header.m_tag, "PPTX", 4), 0);
    char three[] = "ppt";
    // The shorter tag follows a longer one on purpose: the old fourth character must be replaced
    // by a zero, not left as PPTX.
    header.SetTag(three);
    EXPECT_EQ(std::memcmp(header.m_tag, "PPT\0", 4), 0);
}

TEST(FileHeader, CloneCopiesFieldsAndStrings) {
    CPDFileHeader header;
    header.m_pageCount = 4;
    header.SetString3(u"xyz", 3);
    std::unique_ptr<CPDFileHeader> copy(header.Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_pageCount, 4u);
    EXPECT_EQ(std::u16string(copy->GetString(2)), u"xyz");
    // The copy has its own characters, so either header can change or be destroyed without
    // touching the other's strings.
    EXPECT_NE(copy->GetString(2), header.GetString(2));
}

TEST(FileHeader, HostileHeadersFailCleanly) {
    TestDocument doc;
    CPDFileHeader good;
    good.SetString1(u"abc", 3);
    Bytes bytes = WriteHeader(good, &doc);

    // 40 bytes end inside the fixed part, which takes 83.
    Bytes cut(bytes.begin(), bytes.begin() + 40);
    BytesArchive cutAr(cut);
    CPDFileHeader fromCut;
    EXPECT_FALSE(fromCut.Read(cutAr, &doc));

    // A string that claims more characters than the file holds is not read.
    Bytes longString = bytes;
    // Bytes 57 and 58 hold the length of the first string, so it now claims 65535 characters where
    // three are stored. Only that string is dropped; the header as a whole still reads.
    longString[57] = 0xFF;
    longString[58] = 0xFF;
    BytesArchive longAr(longString);
    CPDFileHeader fromLong;
    EXPECT_TRUE(fromLong.Read(longAr, &doc));
    EXPECT_EQ(fromLong.GetString(0), nullptr);
    EXPECT_EQ(fromLong.GetStringLength(0), 0);

    // A header size beyond the file leaves the archive at the file's end.
    Bytes bigSize = bytes;
    // The header size at bytes 5 and 6 becomes 65535, while the file has 83 + 6 = 89 bytes.
    bigSize[5] = 0xFF;
    bigSize[6] = 0xFF;
    BytesArchive bigAr(bigSize);
    CPDFileHeader fromBig;
    EXPECT_TRUE(fromBig.Read(bigAr, &doc));
    EXPECT_EQ(bigAr.GetPosition(), static_cast<int>(bigSize.size()));
}

TEST(FileHeader, LongStringsStayWithinTheSixteenBitHeader) {
    TestDocument doc;
    CPDFileHeader header;
    // Three strings of 30000 characters would need 180,000 bytes, but a 16-bit header size ends at
    // 65535. The strings are therefore cut to kPDFileStringMax, and the stored size must still
    // equal the bytes written, which it would not if it had wrapped around.
    std::u16string text(30000, u's');
    header.SetString1(text.c_str(), 30000);
    header.SetString2(text.c_str(), 30000);
    header.SetString3(text.c_str(), 30000);
    Bytes bytes = WriteHeader(header, &doc);
    EXPECT_EQ(header.m_headerSize, bytes.size());
    BytesArchive ar(bytes);
    CPDFileHeader read;
    ASSERT_TRUE(read.Read(ar, &doc));
    EXPECT_EQ(read.GetStringLength(2), kPDFileStringMax);
    EXPECT_EQ(ar.GetPosition(), static_cast<int>(bytes.size()));
}
