/*
 * Checks the record header by itself, comparing the exact bytes written and then reading them
 * back. The latest form starts with its own header length, which lets a reader step over bytes it
 * does not know; the early form has no such byte. A header is prepared by setting type and key,
 * calling UpdateLayout to derive flags and header length, and then writing. The document passed in
 * supplies the format version and, if it has one, the store that keeps unknown trailing bytes for
 * a later write.
 */
#include "record_header.h"

#include <gtest/gtest.h>

#include <vector>

#include "archive.h"
#include "archive_bytes.h"
#include "fake_record_document.h"

namespace {

// Stored order is header length, flags, type, record length, key, with the low byte first in the
// wider values.
struct LatestCase {
    const char* name;
    WORD type;
    int lengthWidth;
    DWORD recordLength;
    DWORD key;
    BYTE flags;
    BYTE headerLength;
    std::vector<BYTE> stored;
};

// The low two flag bits hold the length width less one, the next two the key width less one, and
// 0x10 marks a two-byte type. So 0x09 means a two-byte length and a three-byte key, and the header
// takes 1 + 1 + 1 + 2 + 3 = 8 bytes. A key of 0xFFFFFF still fits three bytes; 0x1000000 needs
// four.
TEST(RecordHeader, LatestFormLayoutWriteAndReadBack) {
    const LatestCase cases[] = {
        {"smallest", 5, 1, 0x20, 0x07, 0x00, 5, {0x05, 0x00, 0x05, 0x20, 0x07}},
        {"two-byte length, three-byte key", 81, 2, 0x0123, 0x12345, 0x09, 8,
         {0x08, 0x09, 0x51, 0x23, 0x01, 0x45, 0x23, 0x01}},
        {"large type", 300, 1, 0x10, 0, 0x10, 6, {0x06, 0x10, 0x2C, 0x01, 0x10, 0x00}},
        {"three-byte key limit", 1, 1, 0, 0xFFFFFF, 0x08, 7, {0x07, 0x08, 0x01, 0x00, 0xFF, 0xFF, 0xFF}},
        {"four-byte key", 1, 1, 0, 0x1000000, 0x0C, 8, {0x08, 0x0C, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01}},
        {"four-byte length", 2, 4, 0x01020304, 0x100, 0x07, 9,
         {0x09, 0x07, 0x02, 0x04, 0x03, 0x02, 0x01, 0x00, 0x01}},
        {"three-byte length", 2, 3, 0x0A0B0C, 1, 0x02, 7, {0x07, 0x02, 0x02, 0x0C, 0x0B, 0x0A, 0x01}},
    };
    for (const LatestCase& c : cases) {
        FakeRecordDocument doc;
        CPDRecordHeader header;
        header.m_type = c.type;
        header.m_key = c.key;
        // Type and key must be set before this call, which sizes the header from them. The length
        // width comes from the argument, not from m_recordLength.
        header.UpdateLayout(c.lengthWidth);
        header.m_recordLength = c.recordLength;
        EXPECT_EQ(header.m_flags, c.flags) << c.name;
        EXPECT_EQ(header.m_headerLength, c.headerLength) << c.name;

        CPDMemArchive ar;
        EXPECT_TRUE(header.Write(ar, &doc)) << c.name;
        EXPECT_EQ(ArchiveBytes(ar), c.stored) << c.name;

        ar.Seek(kPDSeekBegin, 0);
        CPDRecordHeader back;
        EXPECT_TRUE(back.ReadWithExtra(ar, &doc)) << c.name;
        EXPECT_EQ(back.m_type, c.type) << c.name;
        EXPECT_EQ(back.m_recordLength, c.recordLength) << c.name;
        EXPECT_EQ(back.m_key, c.key) << c.name;
        EXPECT_EQ(back.m_flags, c.flags) << c.name;
        EXPECT_EQ(back.m_extraCount, 0) << c.name;
        EXPECT_EQ(ar.GetPosition(), c.headerLength) << c.name;
    }
}

struct EarlyCase {
    const char* name;
    WORD type;
    BYTE flags;
    int lengthWidth;
    DWORD recordLength;
    DWORD key;
    std::vector<BYTE> stored;
    WORD typeBack;
};

// The early form stores type, flags, length and key. Its type has one byte, so 300 is written as 0
// and cannot be recovered. The writer sets the width bits itself, turning flags 0x00 into 0x09 in
// the second case, and leaves the upper bits 0xE0 as they were.
TEST(RecordHeader, EarlyFormWriteAndReadBack) {
    const EarlyCase cases[] = {
        {"smallest", 7, 0x00, 1, 0x10, 3, {0x07, 0x00, 0x10, 0x03}, 7},
        {"wide values", 81, 0x00, 2, 0x1234, 0x12345, {0x51, 0x09, 0x34, 0x12, 0x45, 0x23, 0x01}, 81},
        {"large type written as 0", 300, 0x00, 1, 0, 0, {0x00, 0x00, 0x00, 0x00}, 0},
        {"upper flag bits carried", 9, 0xE0, 1, 4, 0, {0x09, 0xE0, 0x04, 0x00}, 9},
    };
    for (const EarlyCase& c : cases) {
        CPDRecordHeader header;
        header.m_type = c.type;
        header.m_flags = c.flags;
        header.m_recordLength = c.recordLength;
        header.m_key = c.key;
        CPDMemArchive ar;
        EXPECT_EQ(header.WriteEarly(ar, c.lengthWidth), c.stored.size()) << c.name;
        EXPECT_EQ(ArchiveBytes(ar), c.stored) << c.name;

        ar.Seek(kPDSeekBegin, 0);
        // Version 13 makes a by-document read choose the early form.
        FakeRecordDocument early(13);
        CPDRecordHeader back;
        EXPECT_EQ(back.Read(ar, &early, kPDModeByDocument), c.stored.size()) << c.name;
        EXPECT_TRUE(back.IsComplete()) << c.name;
        EXPECT_EQ(back.m_type, c.typeBack) << c.name;
        EXPECT_EQ(back.m_recordLength, c.recordLength) << c.name;
        EXPECT_EQ(back.m_key, c.key) << c.name;
    }
}

struct ModeCase {
    BYTE version;
    BYTE mode;
    bool early;
};

// An explicit mode wins over the version, even early for version 20. Mode 9 is none of the named
// ones and falls to the latest form.
TEST(RecordHeader, ModeAndFormatVersionChooseTheForm) {
    const ModeCase cases[] = {
        {13, kPDModeByDocument, true}, {14, kPDModeByDocument, false}, {20, kPDModeEarly, true},
        {13, kPDModeLatest, false},    {13, 9, false},
    };
    for (const ModeCase& c : cases) {
        FakeRecordDocument doc(c.version);
        EXPECT_EQ(PDUsesEarlyForm(c.mode, &doc), c.early) << int(c.version) << " mode " << int(c.mode);
    }
}

TEST(RecordHeader, TrailingHeaderBytesArePreservedAndWrittenBack) {
    // The header-length byte says 12 while the fields take 8.
    std::vector<BYTE> stored = {0x0C, 0x09, 0x51, 0x40, 0x00, 0x45, 0x23, 0x01, 0xA1, 0xA2, 0xA3, 0xA4};
    FakeRecordDocument doc;
    CPDMemArchive in(stored.data(), static_cast<int>(stored.size()), false);
    CPDRecordHeader header;
    ASSERT_TRUE(header.ReadWithExtra(in, &doc));
    EXPECT_EQ(header.m_extraCount, 4);
    EXPECT_NE(header.GetExtraId(), kPDNoExtraBytes);
    EXPECT_EQ(in.GetPosition(), 12);

    // The layout has to count the 4 kept bytes on top of the 8 for the fields. A header length of
    // 8 here would make a reader take the kept bytes for the start of the body.
    header.UpdateLayout(2);
    EXPECT_EQ(header.m_headerLength, 12);
    CPDMemArchive out;
    ASSERT_TRUE(header.Write(out, &doc));
    EXPECT_EQ(ArchiveBytes(out), stored);
}

// The document's second argument turns its store off. The 5 trailing bytes cannot be kept, yet
// reading must still pass them and stop at 10, before 0xEE. What is written afterwards has to say
// 5, since a length of 10 would claim bytes that are gone.
TEST(RecordHeader, WithoutAStoreTrailingBytesAreSkippedAndTheLengthShrinks) {
    std::vector<BYTE> stored = {0x0A, 0x00, 0x05, 0x20, 0x07, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xEE};
    FakeRecordDocument doc(kPDLatestFormatVersion, false);
    CPDMemArchive in(stored.data(), static_cast<int>(stored.size()), false);
    CPDRecordHeader header;
    ASSERT_TRUE(header.ReadWithExtra(in, &doc));
    EXPECT_EQ(in.GetPosition(), 10);
    EXPECT_EQ(header.GetExtraId(), kPDNoExtraBytes);

    CPDMemArchive out;
    ASSERT_TRUE(header.Write(out, &doc));
    EXPECT_EQ(ArchiveBytes(out), (std::vector<BYTE>{0x05, 0x00, 0x05, 0x20, 0x07}));
}

// The fields take 5 of the 7 bytes. The result counts the 2 skipped bytes as well, so it tells how
// far the archive moved.
TEST(RecordHeader, ReadByModeSkipsTrailingBytes) {
    std::vector<BYTE> stored = {0x07, 0x00, 0x05, 0x20, 0x07, 0xB1, 0xB2, 0xEE};
    FakeRecordDocument doc;
    CPDMemArchive in(stored.data(), static_cast<int>(stored.size()), false);
    CPDRecordHeader header;
    EXPECT_EQ(header.Read(in, &doc, kPDModeLatest), 7);
    EXPECT_EQ(in.GetPosition(), 7);
}

// The cuts fall before the first byte, after the header length, inside a two-byte type, and after
// two bytes of a four-byte key. The empty case may also pass a null data pointer.
TEST(RecordHeader, HeaderCutShortByTheEndIsRefused) {
    const std::vector<BYTE> cuts[] = {{}, {0x05}, {0x05, 0x10, 0x01}, {0x08, 0x0C, 0x01, 0x00, 0x00, 0x00}};
    for (const auto& cut : cuts) {
        std::vector<BYTE> copy = cut;
        CPDMemArchive in(copy.data(), static_cast<int>(copy.size()), false);
        FakeRecordDocument doc;
        CPDRecordHeader header;
        EXPECT_FALSE(header.ReadWithExtra(in, &doc)) << cut.size() << " bytes";
        EXPECT_LE(in.GetPosition(), static_cast<int>(cut.size()));
    }
}

// The fields need 5 bytes but the header must still fill 9, so that a body starting at offset 9
// stays where it is. The archive keeps its 12 bytes because the write only covers old ones.
TEST(RecordHeader, RewritingInPlaceKeepsTheOldHeaderSize) {
    FakeRecordDocument doc;
    CPDRecordHeader header;
    header.m_type = 5;
    header.m_key = 1;
    header.UpdateLayout(1);
    header.m_headerLength = 9;  // the stored header was larger
    CPDMemArchive ar;
    std::vector<BYTE> old(12, 0xCC);
    ar.Write(old.data(), 12);
    ar.Seek(kPDSeekBegin, 0);
    ASSERT_TRUE(header.WritePadded(ar, &doc));
    EXPECT_EQ(ar.GetPosition(), 9);
    EXPECT_EQ(ar.GetLength(), 12);
}

// 0x100 needs two bytes and the layout gives it one. The check must come before the first byte
// goes out, or a partial header would remain in the archive.
TEST(RecordHeader, LengthThatDoesNotFitItsWidthIsRefused) {
    FakeRecordDocument doc;
    CPDRecordHeader header;
    header.m_type = 5;
    header.UpdateLayout(1);
    header.m_recordLength = 0x100;
    CPDMemArchive ar;
    EXPECT_FALSE(header.Write(ar, &doc));
    EXPECT_EQ(ar.GetLength(), 0);
}

}  // namespace
