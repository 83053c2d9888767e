// The stored page header: both forms, title and notes, table references, kept bytes and
// hostile sizes.
#include "page_header.h"

#include <gtest/gtest.h>

#include <cstring>

#include "headless_driver.h"
#include "test_document.h"

namespace {

// The ten bytes between the two forms lie in the transition, which takes 24 bytes in the latest
// form and 14 in the early one.
constexpr size_t kLatestFixedBytes = 85;
constexpr size_t kEarlyFixedBytes = 75;
constexpr size_t kTransitionAt = 24;
// Comes to 65 and holds for the latest form only. The word here is the number of table references,
// and the word after it is their offset from the header's start.
constexpr size_t kRefCountAt = kTransitionAt + 24 + 4 + 8 + 5;

// Writes into an empty archive, so offsets stored in the header are also indexes into the returned
// bytes. Write updates the header's m_headerSize along the way.
Bytes WriteHeader(CPDPageHeader& header, CPDDocBase* doc, BYTE mode = kPDModeLatest) {
    CPDMemArchive ar;
    header.Write(ar, doc, mode);
    return ArchiveBytes(ar);
}

// Copies bytes because the position may be odd, as kRefCountAt is.
void PutWord(Bytes& bytes, size_t at, WORD value) {
    std::memcpy(bytes.data() + at, &value, 2);
}

}  // namespace

TEST(PageHeader, FixedPartByForm) {
    TestDocument doc;
    CPDPageHeader latest;
    EXPECT_EQ(WriteHeader(latest, &doc).size(), kLatestFixedBytes);
    EXPECT_EQ(latest.m_headerSize, kLatestFixedBytes);
    CPDPageHeader early;
    Bytes bytes = WriteHeader(early, &doc, kPDModeEarly);
    EXPECT_EQ(bytes.size(), kEarlyFixedBytes);
    // No title or notes: both offsets are 0xFFFF.
    EXPECT_EQ(bytes[kTransitionAt + 14 + 6], 0xFF);
    EXPECT_EQ(bytes[kTransitionAt + 14 + 10], 0xFF);
}

TEST(PageHeader, RoundTripsEveryFieldInBothForms) {
    for (BYTE mode : {kPDModeLatest, kPDModeEarly}) {
        TestDocument doc;
        CPDPageHeader header;
        header.m_pageNumber = 4;
        header.m_left = -10;
        header.m_right = 9600;
        header.m_bottom = 7200;
        header.m_extent[0] = 0x12345678;
        header.m_nextHeaderOffset = 400;
        header.m_bodyOffset = 90;
        header.Transition().effect = 513;
        header.Transition().soundRef = 0xFFFFFFFF;
        header.SetTitle(u"Agenda");
        header.SetNotes(u"speak slowly", 12);
        // References are kept sorted and without duplicates: 7, 3, 9, 3 becomes 3, 7, 9.
        for (WORD id : {7, 3, 9, 3}) {
            header.AddTableRef(id);
        }
        header.SetRotation(180);
        Bytes bytes = WriteHeader(header, &doc, mode);

        BytesArchive ar(bytes);
        CPDPageHeader read;
        ASSERT_TRUE(read.Read(ar, &doc, mode)) << int(mode);
        EXPECT_EQ(ar.GetPosition(), static_cast<int>(bytes.size()));
        EXPECT_EQ(read.m_pageNumber, 4);
        // Right minus left, 9600 - (-10).
        EXPECT_EQ(read.GetWidth(), 9610);
        EXPECT_EQ(read.m_extent[0], 0x12345678);
        EXPECT_EQ(read.m_nextHeaderOffset, 400);
        EXPECT_EQ(read.Transition().effect, 513);
        EXPECT_EQ(read.Transition().soundRef, 0xFFFFFFFFu);
        EXPECT_EQ(read.GetTitle(), u"Agenda");
        EXPECT_EQ(read.GetNotes(), u"speak slowly");
        ASSERT_EQ(read.GetTableRefCount(), 3);
        EXPECT_EQ(read.GetTableRef(0), 3);
        EXPECT_EQ(read.GetTableRef(2), 9);
        // An index past the last reference gives 0xFFFF instead of failing.
        EXPECT_EQ(read.GetTableRef(3), 0xFFFF);
        EXPECT_EQ(read.GetRotation(), 180);
        // Writing back what was read must give the same bytes, which also covers the fields not
        // compared one by one above.
        EXPECT_EQ(WriteHeader(read, &doc, mode), bytes);
    }
}

TEST(PageHeader, TableReferencesAreWrittenAscendingAtTheHeadersEnd) {
    for (BYTE mode : {kPDModeLatest, kPDModeEarly}) {
        SCOPED_TRACE(int(mode));
        TestDocument doc;
        CPDPageHeader header;
        for (WORD id : {0x0207, 0x0003, 0x0109}) {
            header.AddTableRef(id);
        }
        Bytes bytes = WriteHeader(header, &doc, mode);
        ASSERT_GE(bytes.size(), 6u);
        // Three references of two bytes each, low byte first, so 0x0109 appears as 09 01.
        const Bytes refs(bytes.end() - 6, bytes.end());
        EXPECT_EQ(refs, (Bytes{0x03, 0x00, 0x09, 0x01, 0x07, 0x02}));
    }
}

TEST(PageHeader, TitleKeepsFiftyCharacters) {
    CPDPageHeader header;
    std::u16string title(60, u't');
    header.SetTitle(title.c_str());
    EXPECT_EQ(header.GetTitle().size(), 50u);
}

TEST(PageHeader, RotationFlags) {
    CPDPageHeader header;
    // These two flag bits together stand for 90 degrees. An angle that is not supported, such as
    // 45, clears them and so means no rotation.
    header.m_flags = 0x6;
    EXPECT_EQ(header.GetRotation(), 90);
    header.SetRotation(45);
    EXPECT_EQ(header.GetRotation(), 0);
    EXPECT_EQ(header.m_flags, 0u);
}

TEST(PageHeader, BytesOfANewerFormatAreKeptAheadOfTheTableReferences) {
    TestDocument doc;
    CPDPageHeader header;
    header.SetTitle(u"T");
    header.AddTableRef(5);
    Bytes bytes = WriteHeader(header, &doc);
    // A newer writer put two bytes between the title and the references.
    Bytes newer(bytes.begin(), bytes.end() - 2);
    Append(newer, {0xAB, 0xCD});
    newer.insert(newer.end(), bytes.end() - 2, bytes.end());
    // The size word at 0 and the reference offset both have to account for the added bytes. The
    // single reference fills the last two bytes, so it starts at size - 2.
    PutWord(newer, 0, static_cast<WORD>(newer.size()));
    PutWord(newer, kRefCountAt + 2, static_cast<WORD>(newer.size() - 2));

    BytesArchive ar(newer);
    CPDPageHeader read;
    ASSERT_TRUE(read.Read(ar, &doc, kPDModeLatest));
    EXPECT_EQ(WriteHeader(read, &doc), newer);
}

TEST(PageHeader, TrailingBytesWithoutReferencesAreKept) {
    TestDocument doc;
    CPDPageHeader header;
    Bytes bytes = WriteHeader(header, &doc);
    Append(bytes, {1, 2});
    // The size word must take in the two bytes, or they would count as the body after the header.
    PutWord(bytes, 0, static_cast<WORD>(bytes.size()));
    BytesArchive ar(bytes);
    CPDPageHeader read;
    ASSERT_TRUE(read.Read(ar, &doc, kPDModeLatest));
    EXPECT_EQ(WriteHeader(read, &doc), bytes);
}

TEST(PageHeader, InconsistentSizesFail) {
    TestDocument doc;
    CPDPageHeader header;
    header.AddTableRef(1);
    header.AddTableRef(2);
    header.AddTableRef(3);
    Bytes good = WriteHeader(header, &doc);

    Bytes small = WriteHeader(*std::make_unique<CPDPageHeader>(), &doc);
    // A header that claims to be smaller than its own fixed part.
    PutWord(small, 0, kLatestFixedBytes - 2);
    // References that leave 8 bytes to the header's end, not 6.
    Bytes refs = good;
    PutWord(refs, kRefCountAt + 2, static_cast<WORD>(good.size() - 8));
    // Ends inside the fixed part.
    Bytes cut(good.begin(), good.begin() + 50);
    Bytes title = WriteHeader(*std::make_unique<CPDPageHeader>(), &doc);
    // The title claims 0x4000 at offset 80, although the whole header has 85 bytes.
    PutWord(title, kTransitionAt + 24 + 4, 0x4000);
    PutWord(title, kTransitionAt + 24 + 6, 80);

    // Drops boxes left by earlier tests, since the number is checked for each case.
    pd::user::takeMessageBoxRecords();
    for (const Bytes* bytes : {&small, &refs, &cut, &title}) {
        BytesArchive ar(*bytes);
        CPDPageHeader read;
        EXPECT_FALSE(read.Read(ar, &doc, kPDModeLatest));
        // Only the misplaced references are shown to the user, with the exclamation icon.
        const auto boxes = pd::user::takeMessageBoxRecords();
        ASSERT_EQ(boxes.size(), bytes == &refs ? 1u : 0u);
        if (bytes == &refs) {
            EXPECT_EQ(boxes[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
        }
    }
}

TEST(PageHeader, LongNotesStayWithinTheSixteenBitHeader) {
    TestDocument doc;
    CPDPageHeader header;
    // 40000 characters take 80000 bytes, more than the 16-bit size word can express. The notes
    // must be cut so that the size and the reference offset behind them stay correct.
    std::u16string notes(40000, u'n');
    header.SetNotes(notes.c_str(), static_cast<int>(notes.size()));
    header.AddTableRef(4);
    Bytes bytes = WriteHeader(header, &doc);
    EXPECT_EQ(header.m_headerSize, bytes.size());
    BytesArchive ar(bytes);
    CPDPageHeader read;
    ASSERT_TRUE(read.Read(ar, &doc, kPDModeLatest));
    EXPECT_EQ(read.GetNotes().size(), static_cast<size_t>(kPDHeaderTextMax));
    EXPECT_EQ(read.GetTableRef(0), 4);
}

// A rewrite changes fields in a header that is already stored and must keep its size, because the
// page body follows directly and is not moved.
TEST(PageHeader, RewriteInPlaceKeepsTheStoredLayout) {
    TestDocument doc;
    CPDPageHeader header;
    header.SetTitle(u"Page");
    header.AddTableRef(2);
    Bytes bytes = WriteHeader(header, &doc);
    Append(bytes, {0x77, 0x78});  // the body that follows the header

    CPDMemArchive ar;
    ar.Write(bytes.data(), static_cast<int>(bytes.size()));
    ar.Seek(kPDSeekBegin, 0);
    CPDPageHeader read;
    ASSERT_TRUE(read.Read(ar, &doc, kPDModeLatest));
    read.m_nextHeaderOffset = 1234;
    read.SetRotation(270);
    // Read left the position behind the header, so without this the rewrite would run over the
    // body.
    ar.Seek(kPDSeekBegin, 0);
    ASSERT_TRUE(read.Write(ar, &doc, kPDModeRewrite));
    // The position stops right after the header, two bytes before the end, and the archive has not
    // grown.
    EXPECT_EQ(ar.GetPosition(), static_cast<int>(bytes.size()) - 2);
    EXPECT_EQ(ar.GetLength(), static_cast<int>(bytes.size()));

    ar.Seek(kPDSeekBegin, 0);
    CPDPageHeader again;
    ASSERT_TRUE(again.Read(ar, &doc, kPDModeLatest));
    EXPECT_EQ(again.m_nextHeaderOffset, 1234);
    EXPECT_EQ(again.GetRotation(), 270);
    EXPECT_EQ(again.GetTitle(), u"Page");
    // The last byte of the body is still in place.
    EXPECT_EQ(ArchiveBytes(ar).back(), 0x78);
}
