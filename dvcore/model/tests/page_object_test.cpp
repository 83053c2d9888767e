/*
 * Checks that page objects survive a trip through a memory archive and that damaged records are
 * refused. BlobObject supplies a plain run of bytes as the body, so what gets exercised is the
 * work of the base class: choosing the stored form, settling the record length once the body is
 * out, and keeping body bytes its reader left behind. The usual path is SetDocument, SetKey,
 * Write, a Seek back to the start of the record, then Read into a second object that begins with
 * type 0. Key packing is checked apart from this, with no document or archive.
 */
#include "page_object.h"

#include <gtest/gtest.h>

#include <vector>

#include "archive.h"
#include "archive_bytes.h"
#include "fake_record_document.h"

namespace {

// A page object whose body is a run of bytes; its reader consumes a chosen count.
class BlobObject : public CPDObject {
public:
    BlobObject(WORD type, int lengthWidth) : m_lengthWidth(lengthWidth) { m_header.m_type = type; }

    bool ReadBody(CPDArchive& ar, IPDRecordDocument*, int length) override {
        int n = m_consume < 0 ? length : m_consume;
        m_body.assign(static_cast<size_t>(n), 0);
        // An empty body skips the archive, as data() of an empty vector may be null. A short read
        // counts as failure.
        return n == 0 || ar.Read(m_body.data(), n) == n;
    }
    bool WriteBody(CPDArchive& ar, IPDRecordDocument*) override {
        // The header has to come first although the record length is not final yet; Write puts the
        // real length in after the body is out.
        WriteHeaderOnly(ar, m_lengthWidth);
        ar.Write(m_body.data(), static_cast<int>(m_body.size()));
        return true;
    }

    // The early form: header (length in one byte) and body, written in one pass.
    bool ReadEarly(CPDArchive& ar) override {
        m_header.ReadEarly(ar);
        // The stored length counts the header too. A record claiming less than its own header
        // gives a negative value, which must stop here because ReadBody would turn it into a huge
        // size_t.
        int length = static_cast<int>(m_header.m_recordLength) - m_header.m_headerLength;
        return length >= 0 && ReadBody(ar, m_document, length);
    }
    bool WriteEarly(CPDArchive& ar) override {
        // Nothing goes back to mend the early header, so the length must be right before it is
        // written. The 3 stands for type, flags and one length byte: key 9 with three body bytes
        // gives 3 + 1 + 3 = 7.
        m_header.m_recordLength = static_cast<DWORD>(3 + PDIntegerWidth(m_header.m_key) + m_body.size());
        m_header.WriteEarly(ar, 1);
        ar.Write(m_body.data(), static_cast<int>(m_body.size()));
        return true;
    }

    std::vector<BYTE> m_body;
    // Negative takes the whole length passed in. A smaller count leaves bytes unread, a larger one
    // runs past the record.
    int m_consume = -1;
    int m_lengthWidth;
};

// Gives 1, 8, 15 and so on, wrapping at 256. Since 7 is odd, values repeat only after 256 bytes,
// so a lost or shifted byte shows in a comparison.
std::vector<BYTE> Body(size_t n) {
    std::vector<BYTE> body(n);
    for (size_t i = 0; i < n; ++i) {
        body[i] = static_cast<BYTE>(i * 7 + 1);
    }
    return body;
}

struct WriteCase {
    const char* name;
    WORD type;
    int lengthWidth;
    DWORD key;
    size_t bodySize;
    // Header length byte, flags byte, type (two bytes above 255), length and key. The second case
    // adds up to 1 + 1 + 1 + 2 + 3 = 8.
    int headerSize;
};

TEST(PageObject, PlaceholderThenRewriteGivesTheFinalLength) {
    const WriteCase cases[] = {
        {"smallest header", 5, 1, 9, 10, 5},
        {"two-byte length", 81, 2, 0x12345, 300, 8},
        {"large type", 300, 2, 0, 40, 7},
        {"four-byte length and key", 92, 4, 0x80040001, 70000, 11},
    };
    for (const WriteCase& c : cases) {
        FakeRecordDocument doc;
        BlobObject obj(c.type, c.lengthWidth);
        obj.SetDocument(&doc);
        obj.SetKey(c.key);
        obj.m_body = Body(c.bodySize);
        CPDMemArchive ar;
        ar.WriteByte(0xAA);  // records need not start at 0
        ASSERT_TRUE(obj.Write(ar, kPDModeLatest)) << c.name;
        EXPECT_EQ(obj.Header().m_recordLength, c.bodySize + static_cast<size_t>(c.headerSize)) << c.name;
        EXPECT_EQ(obj.Header().m_headerLength, c.headerSize) << c.name;
        // Going back to rewrite the header must not leave the position there, or the next record
        // would overwrite this body.
        EXPECT_EQ(ar.GetPosition(), ar.GetLength()) << c.name;

        ar.Seek(kPDSeekBegin, 1);
        // Starts with type 0 and no key set, so the values compared below can only come from the
        // stored bytes.
        BlobObject back(0, 1);
        back.SetDocument(&doc);
        ASSERT_TRUE(back.Read(ar, kPDModeByDocument)) << c.name;
        EXPECT_EQ(back.GetType(), c.type) << c.name;
        EXPECT_EQ(back.GetKey(), c.key) << c.name;
        EXPECT_EQ(back.m_body, obj.m_body) << c.name;
        EXPECT_EQ(back.GetExtraId(), kPDNoExtraBytes) << c.name;
        EXPECT_EQ(ar.GetPosition(), ar.GetLength()) << c.name;
    }
}

// A stored record of type 81 with a 14-byte body, and a reader of it.
class StoredRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        BlobObject source(81, 1);
        source.SetDocument(&m_doc);
        source.m_body = Body(14);
        ASSERT_TRUE(source.Write(m_stored, kPDModeLatest));
        m_recordLength = source.Header().m_recordLength;
        // Rewound so that a Read in the test body starts at the header.
        m_stored.Seek(kPDSeekBegin, 0);
        m_reader.SetDocument(&m_doc);
    }

    // Declared before m_reader and so destroyed after it, because the reader is handed a pointer
    // to this document.
    FakeRecordDocument m_doc;
    CPDMemArchive m_stored;
    DWORD m_recordLength = 0;
    BlobObject m_reader{0, 1};
};

// The reader takes 10 of 14 bytes; the other 4 are kept under the extra id. Writing puts them
// after the body, so both the length and the bytes match the stored record.
TEST_F(StoredRecordTest, UnreadBodyBytesArePreservedAndWrittenBackAfterTheBody) {
    m_reader.m_consume = 10;
    ASSERT_TRUE(m_reader.Read(m_stored, kPDModeLatest));
    EXPECT_NE(m_reader.GetExtraId(), kPDNoExtraBytes);
    EXPECT_EQ(m_stored.GetPosition(), m_stored.GetLength());

    CPDMemArchive saved;
    ASSERT_TRUE(m_reader.Write(saved, kPDModeLatest));
    EXPECT_EQ(m_reader.Header().m_recordLength, m_recordLength);
    EXPECT_EQ(ArchiveBytes(saved), ArchiveBytes(m_stored));
}

// The body has 14 bytes and the reader asks for 20, which would take 6 from the following record.
// Those bytes exist in the archive, so the record's own length has to be the limit. The position
// must still end at the record's end, where reading can go on.
TEST_F(StoredRecordTest, BodyReaderThatOverrunsItsRecordFailsAtTheRecordsEnd) {
    m_stored.Seek(kPDSeekEnd, 0);
    m_stored.Write(Body(30).data(), 30);  // the next record
    m_stored.Seek(kPDSeekBegin, 0);
    m_reader.m_consume = 20;
    EXPECT_FALSE(m_reader.Read(m_stored, kPDModeLatest));
    EXPECT_EQ(m_stored.GetPosition(), static_cast<int>(m_recordLength));
}

struct FormCase {
    BYTE version;
    BYTE mode;
    std::vector<BYTE> stored;
};

// By document, version 13 gives the early form and 14 the latest; an explicit mode overrides the
// version. With a one-byte key and three body bytes the early record takes 4 + 3 = 7 bytes, and
// the latest 5 + 3 = 8, because it also stores its header length.
TEST(PageObject, FormatVersionAndModeChooseTheStoredForm) {
    const FormCase cases[] = {
        {13, kPDModeByDocument, {0x51, 0x00, 0x07, 0x09, 0xA1, 0xA2, 0xA3}},
        {14, kPDModeEarly, {0x51, 0x00, 0x07, 0x09, 0xA1, 0xA2, 0xA3}},
        {14, kPDModeByDocument, {0x05, 0x00, 0x51, 0x08, 0x09, 0xA1, 0xA2, 0xA3}},
        {13, kPDModeLatest, {0x05, 0x00, 0x51, 0x08, 0x09, 0xA1, 0xA2, 0xA3}},
    };
    for (const FormCase& c : cases) {
        FakeRecordDocument doc(c.version);
        BlobObject obj(81, 1);
        obj.SetDocument(&doc);
        obj.SetKey(9);
        obj.m_body = {0xA1, 0xA2, 0xA3};
        CPDMemArchive ar;
        ASSERT_TRUE(obj.Write(ar, c.mode));
        EXPECT_EQ(ArchiveBytes(ar), c.stored) << int(c.version) << " mode " << int(c.mode);

        ar.Seek(kPDSeekBegin, 0);
        BlobObject back(0, 1);
        back.SetDocument(&doc);
        ASSERT_TRUE(back.Read(ar, c.mode));
        EXPECT_EQ(back.GetType(), 81);
        EXPECT_EQ(back.GetKey(), 9u);
        EXPECT_EQ(back.m_body, obj.m_body);
    }
}

struct BadRecordCase {
    const char* name;
    std::vector<BYTE> stored;
};

// In order: a length of 3 against a 5-byte header, a length of 64 with 8 bytes present, a length
// of 0xFFFFFFFF that would be negative as a signed int, and a header that ends after one of its
// four length bytes.
TEST(PageObject, RecordsWhoseLengthsLieAreRefused) {
    const BadRecordCase cases[] = {
        {"length smaller than the header", {0x05, 0x00, 0x05, 0x03, 0x00}},
        {"length past the end", {0x05, 0x00, 0x05, 0x40, 0x00, 1, 2, 3}},
        {"huge four-byte length", {0x08, 0x03, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}},
        {"cut header", {0x08, 0x03, 0x05, 0xFF}},
    };
    for (const BadRecordCase& c : cases) {
        std::vector<BYTE> copy = c.stored;
        CPDMemArchive ar(copy.data(), static_cast<int>(copy.size()), false);
        FakeRecordDocument doc;
        BlobObject obj(0, 1);
        obj.SetDocument(&doc);
        EXPECT_FALSE(obj.Read(ar, kPDModeLatest)) << c.name;
        // A false length must not make the archive grow to reach it.
        EXPECT_LE(ar.GetLength(), static_cast<int>(copy.size())) << c.name;
    }
}

TEST(PageObject, WithoutADocumentNothingIsReadOrWritten) {
    BlobObject obj(5, 1);
    CPDMemArchive ar;
    EXPECT_FALSE(obj.Write(ar, kPDModeLatest));
    EXPECT_FALSE(obj.Read(ar, kPDModeLatest));
    EXPECT_EQ(ar.GetLength(), 0);
}

// The width written is large enough for the whole record, header included, and no smaller than the
// width read. A 250-byte body with a 5-byte header makes 255, the most one byte holds; 300 bytes
// need two, and 70000 exceed the 65535 that two can hold.
TEST(PageObject, LengthWidthGrowsWithTheRecordAndNeverNarrowsBelowTheWidthRead) {
    struct Case {
        const char* name;
        int placeholderWidth;
        int readWidth;  // 0: a new object
        size_t bodySize;
        int writtenWidth;
    };
    const Case cases[] = {
        {"new, fits its placeholder", 1, 0, 250, 1},
        {"new, outgrows one byte", 1, 0, 300, 2},
        {"new, outgrows two bytes", 2, 0, 70000, 3},
        {"read with four bytes, small body", 1, 4, 3, 4},
        {"read with two bytes, body outgrows them", 1, 2, 70000, 3},
    };
    for (const Case& c : cases) {
        FakeRecordDocument doc;
        BlobObject obj(5, c.placeholderWidth);
        obj.SetDocument(&doc);
        obj.SetKey(9);
        obj.m_body = Body(c.bodySize);
        if (c.readWidth > 0) {
            BlobObject stored(5, c.readWidth);
            stored.SetDocument(&doc);
            stored.SetKey(9);
            stored.m_body = Body(3);
            CPDMemArchive source;
            ASSERT_TRUE(stored.Write(source, kPDModeLatest)) << c.name;
            source.Seek(kPDSeekBegin, 0);
            ASSERT_TRUE(obj.Read(source, kPDModeLatest)) << c.name;
            // Read replaced the body with the three stored bytes, so the wanted one is set again.
            // The header keeps the width it read.
            obj.m_body = Body(c.bodySize);
        }
        CPDMemArchive ar;
        ar.WriteByte(0xAA);  // records need not start at 0
        ASSERT_TRUE(obj.Write(ar, kPDModeLatest)) << c.name;
        EXPECT_EQ(obj.Header().LengthWidth(), c.writtenWidth) << c.name;
        // Four bytes are fixed here: header length, flags, a one-byte type and a one-byte key.
        int headerSize = 4 + c.writtenWidth;
        EXPECT_EQ(ar.GetLength(), 1 + headerSize + static_cast<int>(c.bodySize)) << c.name;
        EXPECT_EQ(obj.Header().m_recordLength, static_cast<DWORD>(headerSize + c.bodySize)) << c.name;

        ar.Seek(kPDSeekBegin, 1);
        BlobObject back(0, 1);
        back.SetDocument(&doc);
        ASSERT_TRUE(back.Read(ar, kPDModeLatest)) << c.name;
        EXPECT_EQ(back.m_body, obj.m_body) << c.name;
        EXPECT_EQ(ar.GetPosition(), ar.GetLength()) << c.name;
    }
}

// The number fills the low 18 bits and the table id starts at bit 18. Bit 31 marks a shared key
// and bit 30 a loaded one.
struct KeyCase {
    const char* name;
    int tableId;
    int number;
    bool shared;
    bool loaded;
    DWORD key;
    int highBack;
    int lowBack;
    bool flag;
    bool bothFlags;
};

// Bit 30 has two uses. In an unshared key it is the top bit of a 13-bit table id, so 0x1FFF comes
// back whole. In a shared key it is the loaded flag, so table 0x1005 loses its bit 12 to it and
// comes back as 5, loaded. Shared table ids therefore need to stay below 0x1000.
TEST(ObjectKey, MakeAndSplit) {
    const KeyCase cases[] = {
        {"page object", 3, 17, false, false, (3u << 18) | 17, 3, 17, false, false},
        {"shared", 5, 5, true, false, 0x80000000u | (5u << 18) | 5, 5, 5, true, false},
        {"shared loaded", 5, 5, true, true, 0xC0000000u | (5u << 18) | 5, 5, 5, true, true},
        {"shared table 0x1005 reads back as loaded", 0x1005, 1, true, false, 0xC0000000u | (5u << 18) | 1, 5, 1, true,
         true},
        {"largest number", 0, 0x3FFFF, false, false, 0x3FFFF, 0, 0x3FFFF, false, false},
        {"13-bit table unshared loses bit 31", 0x1FFF, 0, false, false, 0x7FFC0000u, 0x1FFF, 0, false, false},
    };
    for (const KeyCase& c : cases) {
        CPDObject obj;
        auto key = static_cast<DWORD>(obj.MakeKey(c.tableId, c.number, c.shared, c.loaded));
        EXPECT_EQ(key, c.key) << c.name;
        EXPECT_EQ(KeyHighPart(key), c.highBack) << c.name;
        EXPECT_EQ(KeyLowPart(key), c.lowBack) << c.name;
        EXPECT_EQ(KeyHasFlag(key), c.flag) << c.name;
        EXPECT_EQ(KeyHasBothFlags(key), c.bothFlags) << c.name;
    }
}

}  // namespace
