// Pages: stored header and body, packing, table chains, objects by key, thumbnails.
#include "page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "document_fixture.h"
#include "stored_chain.h"

namespace {

// Checks how a page is stored and read back, and how it finds its objects and its thumbnail file.
// The storage tests fill a page, write it to a memory archive, seek back to the start and then
// either read only the header through WritePage or load the archive into a second page. Where
// damaged input is needed, the bytes in the archive are built or patched by hand before reading.
// Pages hold a pointer to their document and the document one to the application, so the fixture
// keeps both alive for the whole test.
struct PageBytes {
    CPDPageHeader header;
    FileBytes body;
};

// Writes the page and reads its header back with the body bytes as stored.
void WritePage(CPDDocument& doc, CPDPage& page, BYTE mode, PageBytes& out) {
    CPDMemArchive ar;
    EXPECT_TRUE(page.Write(ar, mode));
    ar.Seek(kPDSeekBegin, 0);
    EXPECT_TRUE(out.header.Read(ar, &doc, mode));
    // A negative offset means that no body was stored, and out.body then stays as it was.
    // Otherwise the offset counts from the start of the archive, not from the end of the header,
    // so it can be added straight to GetData().
    if (out.header.m_bodyOffset >= 0) {
        const BYTE* body = ar.GetData() + out.header.m_bodyOffset;
        out.body.assign(body, body + out.header.m_bodySize);
    }
}

// Unpacks with the gzip program.
FileBytes Gunzip(const FileBytes& packed) {
    std::string path = TestPath("body.gz");
    WriteFileBytes(path, packed);
    FileBytes out;
    // gzip reads from standard input, so the file's suffix does not matter. The path stands in
    // single quotes for the shell and must not contain one itself. If the pipe cannot be opened
    // the result is empty, which the caller notices by comparing sizes.
    std::string command = "gzip -dc < '" + path + "'";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        BYTE piece[4096];
        size_t n = 0;
        while ((n = fread(piece, 1, sizeof piece, pipe)) > 0) {
            out.insert(out.end(), piece, piece + n);
        }
        pclose(pipe);
    }
    DeleteFileA(path.c_str());
    return out;
}

class PageTest : public ::testing::Test {
protected:
    // The order matters: m_doc receives the address of m_app, so the application must be built
    // first and destroyed last.
    TestApp m_app;
    CPDDocument m_doc{&m_app};
};

TEST_F(PageTest, NewPageIsALetterPageWithoutBody) {
    CPDPage page(&m_doc);
    // At 1440 units to the inch, 12240 is 8.5 inches and 15840 is 11 inches.
    EXPECT_EQ(page.GetWidth(), 12240);
    EXPECT_EQ(page.GetHeight(), 15840);
    EXPECT_EQ(page.GetPageNumber(), 0);
    EXPECT_EQ(page.GetTitle(), nullptr);
    PageBytes stored;
    WritePage(m_doc, page, kPDModeLatest, stored);
    EXPECT_EQ(stored.header.m_bodyOffset, -1);
    EXPECT_EQ(stored.header.m_bodySize, 0u);
}

TEST_F(PageTest, BodiesArePackedOnlyAboveTheThresholdAndWhenSmaller) {
    struct Case {
        int points;
        bool packed;
    };
    for (Case c : {Case{20, false}, Case{1500, true}}) {
        SCOPED_TRACE(c.points);
        CPDPage page(&m_doc);
        page.AddObject(MakeStroke(c.points, 3), kTestPageKind, false);
        PageBytes stored;
    WritePage(m_doc, page, kPDModeLatest, stored);
        EXPECT_EQ(stored.header.m_packed, c.packed ? 1 : 0);
        if (!c.packed) {
            EXPECT_LE(stored.header.m_unpackedSize, static_cast<DWORD>(kPDPackThreshold));
            EXPECT_EQ(stored.header.m_bodySize, stored.header.m_unpackedSize);
            // A plain body is no gzip stream, so the unpacking checks below apply only to the
            // packed case.
            continue;
        }
        EXPECT_GT(stored.header.m_unpackedSize, static_cast<DWORD>(kPDPackThreshold));
        EXPECT_LT(stored.header.m_bodySize, stored.header.m_unpackedSize);
        // Unpacking with an outside program shows that the stored bytes are a real gzip stream,
        // which a round trip through the page's own reader alone would not prove.
        FileBytes plain = Gunzip(stored.body);
        EXPECT_EQ(plain.size(), stored.header.m_unpackedSize);

        CPDMemArchive again;
        page.Write(again, kPDModeLatest);
        again.Seek(kPDSeekBegin, 0);
        CPDPage back(&m_doc);
        ASSERT_TRUE(back.Read(again, kPDModeLatest));
        EXPECT_EQ(PageTableBytes(&back, kPDModeLatest), PageTableBytes(&page, kPDModeLatest));
    }
}

TEST_F(PageTest, ABodyOfExactlyTheThresholdStaysPlainAndOneByteMoreIsPacked) {
    for (int target : {kPDPackThreshold, kPDPackThreshold + 1}) {
        SCOPED_TRACE(target);
        // The kept object's size steers the body to the wanted length.
        bool found = false;
        // The overhead around the object is not assumed; the loop grows the object by one byte at
        // a time until the unpacked size hits the target. Payloads end at kPDPackThreshold - 1, so
        // the larger target is reached only if the overhead is at least 2 bytes. A length that is
        // skipped over leaves found false and fails the test.
        for (int bytes = 0; bytes < kPDPackThreshold && !found; ++bytes) {
            CPDPage page(&m_doc);
            page.AddObject(MakeKeptObject(m_doc, kPDTypeBrush, bytes, 5), kTestPageKind, false);
            PageBytes stored;
            WritePage(m_doc, page, kPDModeLatest, stored);
            if (stored.header.m_unpackedSize != static_cast<DWORD>(target)) {
                continue;
            }
            found = true;
            EXPECT_EQ(stored.header.m_packed, target > kPDPackThreshold ? 1 : 0);
            EXPECT_EQ(stored.header.m_bodySize < stored.header.m_unpackedSize, target > kPDPackThreshold);
        }
        EXPECT_TRUE(found);
    }
}

TEST_F(PageTest, TablesChainInBothFormsWithBackgroundTablesLast) {
    for (BYTE mode : {kPDModeLatest, kPDModeEarly}) {
        SCOPED_TRACE(mode);
        CPDPage page(&m_doc);
        // Kind 4 is added first but is expected back last, while the other two keep their order:
        // 4, kTestPageKind, 8 returns as kTestPageKind, 8, 4.
        page.AddObject(MakeStroke(4, 1), 4, false);
        page.AddObject(MakeStroke(5, 2), kTestPageKind, false);
        page.AddObject(MakeStroke(6, 3), 8, false);
        CPDMemArchive ar;
        ASSERT_TRUE(page.Write(ar, mode));
        ar.Seek(kPDSeekBegin, 0);
        CPDPage back(&m_doc);
        ASSERT_TRUE(back.Read(ar, mode));
        ASSERT_EQ(back.GetTableCount(), 3);
        EXPECT_EQ(back.GetTable(0)->GetKind(), static_cast<DWORD>(kTestPageKind));
        EXPECT_EQ(back.GetTable(1)->GetKind(), 8u);
        EXPECT_EQ(back.GetTable(2)->GetKind(), 4u);
    }
}

TEST_F(PageTest, AnimationSequenceTravelsInATableOrAfterTheEarlyTables) {
    for (BYTE mode : {kPDModeLatest, kPDModeEarly}) {
        SCOPED_TRACE(mode);
        CPDPage page(&m_doc);
        page.AddObject(MakeStroke(4, 1), kTestPageKind, false);
        CPDObject* sequence = CreateObjectByType(&m_doc, kPDTypeAnimSequence, 0, 0);
        ASSERT_NE(page.AddObject(sequence, kPDKindAnimation, false), 0);
        page.GetHeader()->m_flags |= kPDPageAnimated;
        CPDMemArchive ar;
        ASSERT_TRUE(page.Write(ar, mode));
        ar.Seek(kPDSeekBegin, 0);
        CPDPage back(&m_doc);
        ASSERT_TRUE(back.Read(ar, mode));
        ASSERT_NE(back.GetAnimSequence(), nullptr);
        EXPECT_EQ(back.GetAnimSequence()->GetType(), kPDTypeAnimSequence);
        EXPECT_EQ(back.m_animSequenceKey, static_cast<int>(back.GetAnimSequence()->GetKey()));
        // One table holds the stroke and one the sequence. The count is the same in both modes,
        // although the early form stores the sequence outside its tables.
        EXPECT_EQ(back.GetTableCount(), 2);
    }
}

// A stored key is any number, -1 too: the sequence still belongs to its table alone, and a
// page that lets its tables go holds no pointer to it.
TEST_F(PageTest, ASequenceStoredWithKeyMinusOneBelongsToItsTable) {
    CPDPage page(&m_doc);
    CPDObject* sequence = CreateObjectByType(&m_doc, kPDTypeAnimSequence, 0, 0);
    ASSERT_NE(page.AddObject(sequence, kPDKindAnimation, false), 0);
    // The key is replaced after AddObject, so the table already owns the sequence and -1 is simply
    // what gets written. As a signed number it equals a usual "no key" marker, so ownership cannot
    // be judged from the key.
    sequence->SetKey(0xFFFFFFFF);
    page.GetHeader()->m_flags |= kPDPageAnimated;
    CPDMemArchive ar;
    ASSERT_TRUE(page.Write(ar, kPDModeLatest));
    // Both passes read the same bytes. The first destroys the page with its tables still in place,
    // the second drops the tables beforehand; a second delete of the sequence would show up in
    // either.
    for (bool dropTables : {false, true}) {
        SCOPED_TRACE(dropTables);
        ar.Seek(kPDSeekBegin, 0);
        auto back = std::make_unique<CPDPage>(&m_doc);
        ASSERT_TRUE(back->Read(ar, kPDModeLatest));
        ASSERT_NE(back->GetAnimSequence(), nullptr);
        EXPECT_EQ(back->GetAnimSequence()->GetKey(), 0xFFFFFFFFu);
        if (dropTables) {
            back->DeleteAllTables();
            EXPECT_EQ(back->GetAnimSequence(), nullptr);
        }
        back.reset();  // the sequence is deleted once, by its table
    }
}

TEST_F(PageTest, PackedSizesFromTheFileAreChecked) {
    struct Case {
        DWORD unpacked;
        DWORD bodySize;
    };
    // Unpacked 0, more than a pack can make, a body past the data.
    for (Case c : {Case{0, 16}, Case{0x7FFFFFFF, 16}, Case{100, 0x7FFFFF00}}) {
        SCOPED_TRACE(c.unpacked);
        CPDPageHeader header;
        header.m_packed = 1;
        // The header is written twice. The first write only measures its length, and the second
        // overwrites it with an offset pointing just behind it, where the junk goes. This works
        // only while both writes take the same number of bytes.
        header.m_bodyOffset = 0;
        CPDMemArchive ar;
        header.Write(ar, &m_doc, kPDModeLatest);
        header.m_bodyOffset = ar.GetPosition();
        header.m_unpackedSize = c.unpacked;
        header.m_bodySize = c.bodySize;
        ar.Seek(kPDSeekBegin, 0);
        header.Write(ar, &m_doc, kPDModeLatest);
        // The first two bytes are the gzip signature and the rest are zero, so the data begins
        // like a packed body but holds no usable stream.
        BYTE junk[16] = {0x1F, 0x8B};
        ar.Write(junk, sizeof junk);
        ar.Seek(kPDSeekBegin, 0);
        CPDPage page(&m_doc);
        EXPECT_FALSE(page.Read(ar, kPDModeLatest));
        EXPECT_EQ(page.GetTableCount(), 0);
    }
}

TEST_F(PageTest, ATableLinkFarBeforeTheBodyEndsTheChain) {
    CPDPage page(&m_doc);
    page.AddObject(MakeStroke(4, 1), kTestPageKind, false);
    page.AddObject(MakeStroke(5, 2), 8, false);
    CPDMemArchive ar;
    ASSERT_TRUE(page.Write(ar, kPDModeLatest));
    ar.Seek(kPDSeekBegin, 0);
    CPDPage plain(&m_doc);
    ASSERT_TRUE(plain.Read(ar, kPDModeLatest));
    ASSERT_EQ(plain.GetTableCount(), 2);
    // The link is patched directly in the stored bytes, which is possible only while the body is
    // not packed.
    ASSERT_FALSE(plain.GetHeader()->m_packed);
    // The first table's link to the second, made the lowest offset there is.
    DWORD link = static_cast<DWORD>(plain.GetTable(0)->GetNextOffset());
    BYTE* body = ar.GetData() + plain.GetHeader()->m_bodyOffset;
    BYTE* end = body + plain.GetHeader()->m_bodySize;
    // The link is located by its value, as four bytes in memory order, and the first match is
    // taken. An equal run of bytes earlier in the body would be patched instead, so changing the
    // strokes can upset this test.
    BYTE* at = std::search(body, end, reinterpret_cast<BYTE*>(&link), reinterpret_cast<BYTE*>(&link) + 4);
    ASSERT_NE(at, end);
    // Read as a signed 32-bit offset this is -2147483648. The page must still load, keeping the
    // table read before the bad link.
    DWORD lowest = 0x80000000u;
    std::memcpy(at, &lowest, 4);
    ar.Seek(kPDSeekBegin, 0);
    CPDPage back(&m_doc);
    ASSERT_TRUE(back.Read(ar, kPDModeLatest));
    ASSERT_EQ(back.GetTableCount(), 1);
    EXPECT_EQ(back.GetTable(0)->GetKind(), static_cast<DWORD>(kTestPageKind));
}

TEST_F(PageTest, ObjectsAreFoundByKeyOnlyInTheirTable) {
    CPDPage page(&m_doc);
    int first = page.AddObject(MakeStroke(3, 1), kTestPageKind, false);
    int second = page.AddObject(MakeStroke(3, 2), 8, false);
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    EXPECT_EQ(page.GetObjectByKey(first)->GetKey(), static_cast<DWORD>(first));
    EXPECT_EQ(page.GetObjectByKey(second)->GetKey(), static_cast<DWORD>(second));
    EXPECT_EQ(page.GetObjectByKey(-1), nullptr);
    // Keeps the low part of the first key but puts 7 in the table bits. A lookup that compared low
    // parts alone would wrongly return the first stroke.
    int otherTable = static_cast<int>((static_cast<DWORD>(KeyLowPart(static_cast<DWORD>(first)))) | (7u << kPDKeyTableShift));
    EXPECT_EQ(page.GetObjectByKey(otherTable), nullptr);
}

TEST_F(PageTest, SharedObjectsGoToTheFillTableAndThePageRecordsIt) {
    CPDPage page(&m_doc);
    // Passing true shares the object: its key carries a flag, it lives in the document's fill
    // table, and the page keeps only a reference to that table in its header. The page can still
    // resolve the key.
    int key = page.AddObject(MakeKeptObject(m_doc, kPDTypeBrush, 12, 1), kPDKindResource, true);
    ASSERT_TRUE(KeyHasFlag(static_cast<DWORD>(key)));
    ASSERT_NE(m_doc.GetFillTable(), nullptr);
    EXPECT_TRUE(page.GetHeader()->HasTableRef(m_doc.GetFillTable()->GetTableId()));
    EXPECT_EQ(page.GetObjectByKey(key)->GetType(), kPDTypeBrush);
}

TEST_F(PageTest, ThumbnailNamesOfTwoDocumentsDoNotCollide) {
    CPDDocument one(&m_app);
    CPDDocument twelve(&m_app);
    // The numbers are chosen so that document and page run together as 123 in both names, 1 with
    // 23 and 12 with 3. Only the separator, as in 1_23, keeps the files apart.
    one.SetDocumentId(1);
    twelve.SetDocumentId(12);
    CPDPage a(&one);
    CPDPage b(&twelve);
    a.SetPageNumber(23);
    b.SetPageNumber(3);
    std::string nameA = a.GetThumbnailFileName();
    std::string nameB = b.GetThumbnailFileName();
    EXPECT_NE(nameA, nameB);
    EXPECT_NE(nameA.find("~orvpdtbn1_23.tmp"), std::string::npos);
}

TEST_F(PageTest, ThumbnailFileIsABitmapFile) {
    CPDPage page(&m_doc);
    page.SetPageNumber(5);
    // A 40-byte bitmap info header with its own size in the first byte and the image size at
    // offset 20. Width and height stay zero, so the 8 pixel bytes can be known only from that size
    // field.
    BYTE info[40] = {40};
    DWORD imageSize = 8;
    std::memcpy(info + 20, &imageSize, 4);
    BYTE bits[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(page.WriteThumbnailFile(info, bits));
    EXPECT_TRUE(page.ThumbnailFileExists());
    FileBytes file = ReadFileBytes(page.GetThumbnailFileName());
    // 14 bytes of file header, 40 of info header and 8 of pixels make 62. The file header repeats
    // that total at offset 2 and gives the start of the pixels, 14 + 40 = 54, at offset 10.
    ASSERT_EQ(file.size(), 62u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(file[2], 62);
    EXPECT_EQ(file[10], 54);
    EXPECT_EQ(file[61], 8);
    EXPECT_TRUE(page.DeleteThumbnailFile());
    EXPECT_FALSE(page.ThumbnailFileExists());
}

}  // namespace
