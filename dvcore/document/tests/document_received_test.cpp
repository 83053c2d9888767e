// Received data blocks: resource tables and pages announced by the presenter, stored as
// their bytes arrive, and pages read back as blocks for sending.
#include <gtest/gtest.h>
#include <mborvui6.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../../fonts/font_objects.h"
#include "../../fonts/font_renderer.h"
#include "../../fonts/font_sets.h"
#include "../../fonts/tests/package_builder.h"
#include "../../objects/tests/drawing_surface.h"
#include "archive_patch.h"
#include "document.h"
#include "memory_block.h"
#include "object_table.h"
#include "page.h"
#include "page_composites.h"
#include "page_header.h"
#include "page_node.h"
#include "page_publisher.h"
#include "sharing_state.h"
#include "stored_chain.h"
#include "../../document/view_base.h"

namespace {

// Block ids are chosen unlike the page numbers 0 and 1, so an entry found by block id cannot be
// mistaken for one found by page. The id one higher serves as an unknown block in some tests and
// as the second page's block in another.
constexpr int kRecvPageBlock = 77;
constexpr int kRecvTableBlock = 5;
constexpr WORD kRecvTableId = 9;

// The caller owns the block. Tests lend its handle to OnBlockDataReceived, sometimes more than
// once, and read the block afterwards, so they depend on the document leaving it intact. Alloc
// reports success as 0, while Write reports the number of bytes written.
std::unique_ptr<CPDMemBlock> RecvBlockOf(const std::vector<BYTE>& bytes) {
    auto block = std::make_unique<CPDMemBlock>();
    EXPECT_EQ(block->Alloc(static_cast<int>(bytes.size())), 0);
    EXPECT_EQ(block->Write(0, bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
    return block;
}

// Copies the whole block by its reported size, so comparing two results also compares their
// lengths.
std::vector<BYTE> RecvBlockBytes(CPDMemBlock& block) {
    std::vector<BYTE> bytes(static_cast<size_t>(block.GetSize()));
    block.Read(0, bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

// Puts a page on the waiting list under the block id that will bring its data. The entry is handed
// to the document and is not deleted here.
void RecvAddEntry(CPDDocument& document, int page, int block) {
    auto* entry = new CPDPageEntry;
    entry->m_pageNumber = static_cast<WORD>(page);
    entry->m_blockId = block;
    document.AddPageEntry(entry);
}

// A document that hears of pages announced by the presenter, with no page data yet.
class RecvReceiver {
public:
    // The page count has to be in place for page numbers to count as known. The header is handed
    // over to the document.
    explicit RecvReceiver(int pages) {
        auto* header = new CPDFileHeader;
        header->m_pageCount = static_cast<DWORD>(pages);
        m_doc.ReplaceFileHeader(header);
    }

    // Declared before the document, which is constructed with its address and must be destroyed
    // first.
    TestApp m_app;
    CPDDocument m_doc{&m_app};
};

// Adds a saved page with known pixels to ShapePage, which supplies the sending document m_doc and
// its working page.
class ReceivedPages : public ::testing::Test, public ShapePage {
protected:
    // Page 0 of the sending document: two blue rectangles on white.
    void SetUp() override {
        // The size matches the surface used in Render, so the whole page is compared.
        m_page->SetSize(300, 200);
        const DWORD fill = AddSolidFill(0, 0, 255);
        AddRectComposite(*this, {20, 20, 120, 100}, 1, fill, nullptr);
        AddRectComposite(*this, {150, 60, 280, 190}, 2, fill, nullptr);
        // Saving puts the page into the page-data file, which is where ReadPageBlock and LoadPage
        // get it from.
        ASSERT_TRUE(m_doc.SaveWorkingPage());
    }

    // Draws a stored page and returns every pixel, so that two documents can be compared exactly.
    // A page that fails to load gives an empty list after the failure is recorded, which lets the
    // test go on without touching null.
    static std::vector<DWORD> Render(CPDDocument& document, int page) {
        CPDPage* loaded = document.LoadPage(page, false);
        EXPECT_NE(loaded, nullptr);
        if (!loaded) {
            return {};
        }
        loaded->RebuildObjectLists();
        DrawingSurface surface(300, 200);
        loaded->DrawWhole(surface.Dc());
        // Point (70, 60) lies inside the first rectangle, 20..120 by 20..100. Point (200, 30) is
        // right of it and above the second, which starts at y 60. Without these checks two equally
        // blank drawings would compare as the same.
        EXPECT_EQ(surface.At(70, 60), kBlue);
        EXPECT_EQ(surface.At(200, 30), kWhite);
        return surface.Pixels();
    }
};

// Follows one page from the sender's file through a block into an empty receiver, then back out as
// a block.
TEST_F(ReceivedPages, APageBlockStoredInAnotherDocumentDrawsTheSame) {
    const std::vector<DWORD> sent = Render(m_doc, 0);
    std::unique_ptr<CPDMemBlock> block(m_doc.ReadPageBlock(0));
    ASSERT_NE(block, nullptr);

    RecvReceiver receiver(1);
    CPDDocument& other = receiver.m_doc;
    RecvAddEntry(other, 0, kRecvPageBlock);
    // No entry waits for this id, so the result is 0. The offset of 0 checked below also shows
    // that this call appended nothing.
    EXPECT_EQ(other.OnBlockDataReceived(kRecvPageBlock + 1, block->GetHandle()), 0);
    EXPECT_EQ(other.OnBlockDataReceived(kRecvPageBlock, block->GetHandle()), kPDBlockStored);
    EXPECT_TRUE(other.IsPageEntryReceived(kRecvPageBlock));
    // The receiver's file was empty, so the page lands at its very start and the file then equals
    // the block byte for byte.
    EXPECT_EQ(other.GetPageOffset(0), 0);
    const std::vector<BYTE> stored = ReadFileBytes(other.GetPageDataPath());
    EXPECT_EQ(stored, RecvBlockBytes(*block));
    EXPECT_EQ(Render(other, 0), sent);

    // The same block again: the entry was served, nothing is appended.
    EXPECT_EQ(other.OnBlockDataReceived(kRecvPageBlock, block->GetHandle()), 0);
    EXPECT_EQ(ReadFileBytes(other.GetPageDataPath()), stored);

    // A block read back from the receiver is the block it was given: its link cut, its body
    // right behind the header.
    std::unique_ptr<CPDMemBlock> again(other.ReadPageBlock(0));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(RecvBlockBytes(*again), RecvBlockBytes(*block));
}

// Checks both sides of the link between page headers: it is cut when a block is read for sending
// and made anew when the block is appended to a receiver's file.
TEST_F(ReceivedPages, ABlockOfASecondPageIsChainedAfterTheFirst) {
    // The sender's first page links to a second one; its block does not.
    m_doc.NewPage()->AddObject(MakeStroke(4, 1), kTestPageKind, false);
    ASSERT_TRUE(m_doc.SaveWorkingPage());
    std::unique_ptr<CPDMemBlock> block(m_doc.ReadPageBlock(0));
    ASSERT_NE(block, nullptr);
    {
        std::vector<BYTE> bytes = RecvBlockBytes(*block);
        CPDMemArchive ar(bytes.data(), static_cast<int>(bytes.size()), false);
        CPDPageHeader header;
        ASSERT_TRUE(header.Read(ar, &m_doc, kPDModeByDocument));
        EXPECT_EQ(header.m_nextHeaderOffset, kPDChainEnd);
        // The body ends exactly at the end of the block, so no bytes of the second page came
        // along.
        EXPECT_EQ(header.m_bodyOffset + static_cast<int>(header.m_bodySize), static_cast<int>(bytes.size()));
    }
    RecvReceiver receiver(2);
    CPDDocument& other = receiver.m_doc;
    RecvAddEntry(other, 0, kRecvPageBlock);
    RecvAddEntry(other, 1, kRecvPageBlock + 1);
    // The page-1 entry's block arrives first; the page number inside is the sender's.
    ASSERT_EQ(other.OnBlockDataReceived(kRecvPageBlock + 1, block->GetHandle()), kPDBlockStored);
    ASSERT_EQ(other.OnBlockDataReceived(kRecvPageBlock, block->GetHandle()), kPDBlockStored);
    const int size = block->GetSize();
    EXPECT_EQ(other.GetPageOffset(1), 0);
    EXPECT_EQ(other.GetPageOffset(0), size);
    // The first stored header now links to the second.
    int linked = -1;
    CPDFileReader chain;
    ASSERT_TRUE(chain.Open(other.GetPageDataPath()));
    // Only the header at offset 0 is of interest. Its link was the end mark on arrival and must
    // have been patched when the second block was stored.
    PDWalkPageChain(chain, other.GetFormatVersion(), 0, [&](int at, const CPDPageHeader& header, int) {
        if (at == 0) {
            linked = header.m_nextHeaderOffset;
        }
        return true;
    });
    EXPECT_EQ(linked, size);
}

// Goes through the reasons for getting a null block: a page number out of range on either side, a
// document without page data, and an offset outside the file.
TEST_F(ReceivedPages, PageBlocksAreNotReadForUnknownPagesOrMissingData) {
    EXPECT_EQ(m_doc.ReadPageBlock(1), nullptr);
    EXPECT_EQ(m_doc.ReadPageBlock(-1), nullptr);
    RecvReceiver receiver(2);
    EXPECT_EQ(receiver.m_doc.ReadPageBlock(0), nullptr);  // no page data yet
    // A page entry whose offset lies past the end of the file.
    m_doc.SetPageCount(2);
    RecvAddEntry(m_doc, 1, 0);
    // 1 << 20 is 1048576, far beyond the few bytes this small page takes up.
    m_doc.SetPageOffset(1, 1 << 20);
    EXPECT_EQ(m_doc.ReadPageBlock(1), nullptr);
}

// Appending needs the last header of the chain, and a header that links to itself has no last one.
// The document must give up, report 0 and leave both the file and the waiting entry as they were.
TEST_F(ReceivedPages, ASelfLinkedChainStoresNothingAndEnds) {
    std::unique_ptr<CPDMemBlock> block(m_doc.ReadPageBlock(0));
    ASSERT_NE(block, nullptr);
    // The page-data file's only header links to itself.
    int slot = -1;
    {
        CPDFileReader chain;
        ASSERT_TRUE(chain.Open(m_doc.GetPageDataPath()));
        PDWalkPageChain(chain, m_doc.GetFormatVersion(), 0, [&](int at, const CPDPageHeader& header, int) {
            // The visitor gets the header's offset in the file, and m_nextSlot counts from the
            // header's start, so the sum is the file position of the link itself.
            slot = at + header.m_nextSlot;
            return true;
        });
    }
    ASSERT_GT(slot, 0);
    {
        // The inner blocks end the reader's life before the file is opened for writing, and the
        // writer's before its bytes are read back.
        CPDFileArchive file;
        ASSERT_TRUE(file.Open(m_doc.GetPageDataPath(), kPDOpenAlways, kPDAccessReadWrite));
        // The only header sits at offset 0, so a link of 0 points back to it.
        PDPatchAt(file, slot, static_cast<DWORD>(0));
    }
    // Taken after the patch, so the comparison at the end covers only what the received block
    // might have changed.
    const std::vector<BYTE> before = ReadFileBytes(m_doc.GetPageDataPath());
    m_doc.SetPageCount(2);
    RecvAddEntry(m_doc, 1, kRecvPageBlock);
    EXPECT_EQ(m_doc.OnBlockDataReceived(kRecvPageBlock, block->GetHandle()), 0);
    EXPECT_FALSE(m_doc.IsPageEntryReceived(kRecvPageBlock));
    EXPECT_EQ(ReadFileBytes(m_doc.GetPageDataPath()), before);
}

// A resource table in its stored form, as the presenter publishes it.
std::vector<BYTE> RecvTableBytes(CPDDocument& document, std::vector<DWORD>* keys) {
    CPDObjectTable table;
    table.SetDocument(&document);
    table.SetTableId(kRecvTableId);
    table.SetKind(kPDTableLoadedResources);
    for (int seed = 1; seed <= 2; ++seed) {
        PDObjectTableEntry* entry = table.AddObject(MakeKeptObject(document, kPDTypeBrush, 24, seed));
        EXPECT_NE(entry, nullptr);
        if (entry) {
            keys->push_back(entry->key);
        }
    }
    CPDMemArchive ar;
    table.Write(ar, kPDModeByDocument);
    // Copied out because the archive holding the bytes ends with this function.
    return std::vector<BYTE>(ar.GetData(), ar.GetData() + ar.GetLength());
}

// A null table gives an empty list, so a table that was not stored shows up as a failed comparison
// instead of a crash.
std::vector<DWORD> RecvTableKeys(CPDObjectTable* table) {
    std::vector<DWORD> keys;
    for (int i = 0; table && i < table->GetObjectCount(); ++i) {
        keys.push_back(table->GetEntry(i)->key);
    }
    return keys;
}

// A resource table holding one font's usage and its package of these characters.
std::vector<BYTE> RecvFontTableBytes(CPDDocument& document, WORD id, const std::u16string& codes, DWORD* refKey) {
    CPDObjectTable table;
    table.SetDocument(&document);
    table.SetTableId(id);
    table.SetKind(kPDTableKeyIndex);
    auto* usage = new CPDFontUsage;
    PDFontRecord record;
    record.weight = 400;
    usage->SetFontRecord(record);
    usage->SetFaceName("Test Sans");
    CPDWordArray list;
    for (char16_t c : codes) {
        list.Add(c);
    }
    usage->SetCodes(list);
    // Shared keys: the table's id above the object's number.
    const DWORD base = kPDKeySharedFlag | (static_cast<DWORD>(id) << kPDKeyTableShift);
    usage->SetKey(base | 1);
    usage->SetDocument(&document);
    PDObjectTableEntry* used = table.AddObject(usage);
    EXPECT_NE(used, nullptr);
    // The package holds glyphs for just these characters, so what can be drawn shows which
    // packages have been taken in.
    pdtest::PackageRecipe recipe;
    recipe.chars = pdtest::Boxes(codes);
    const pdtest::PackageBytes package = pdtest::BuildPackage(recipe);
    auto* ref = new CPDFontRef;
    // The link to the usage is its key as the table returned it. It falls back to 0 if adding the
    // usage failed, which has already been recorded.
    ref->SetRecord(static_cast<DWORD>(package.size()), used ? used->key : 0);
    EXPECT_TRUE(ref->SetData(package.data(), static_cast<int>(package.size())));
    ref->SetKey(base | 2);
    ref->SetDocument(&document);
    PDObjectTableEntry* entry = table.AddObject(ref);
    EXPECT_NE(entry, nullptr);
    *refKey = entry ? entry->key : 0;
    CPDMemArchive ar;
    table.Write(ar, kPDModeByDocument);
    return std::vector<BYTE>(ar.GetData(), ar.GetData() + ar.GetLength());
}

// Measures the text "AZ" in the embedded font, or returns -1 if there is no renderer or the font
// cannot be selected. A comes from the first package and Z from the second, so the width tells
// whether both have been merged.
int RecvMeasureAZ(CPDDocument& document) {
    PDRunDescription run;
    // The face name has to match the one set in RecvFontTableBytes for the run to select that
    // font.
    run.SetFaceName("Test Sans");
    run.ySize = -20;
    CPDFontRenderer* renderer = document.GetFontRenderer();
    if (!renderer || renderer->SelectFontInstance(run) != kPDRendererOk) {
        return -1;
    }
    const WORD codes[] = {'A', 'Z'};
    return renderer->MeasureText(codes, 2, nullptr);
}

// Two tables bring parts of the same face. They must end as one font entry with the characters of
// both, usable before any page has been stored.
TEST_F(ReceivedPages, FontsOfArrivedTablesAreTakenAndTheirAddedCharactersBuiltAsTheyArrive) {
    std::unique_ptr<CPDMemBlock> page(m_doc.ReadPageBlock(0));
    ASSERT_NE(page, nullptr);
    RecvReceiver receiver(1);
    CPDDocument& other = receiver.m_doc;
    RecvAddEntry(other, 0, kRecvPageBlock);
    DWORD first = 0;
    DWORD second = 0;
    std::unique_ptr<CPDMemBlock> abc = RecvBlockOf(RecvFontTableBytes(other, 9, u"ABC", &first));
    std::unique_ptr<CPDMemBlock> xyz = RecvBlockOf(RecvFontTableBytes(other, 10, u"XYZ", &second));
    // The three values are table id, block id and received flag. The flag starts at 0, which makes
    // the table wait for its block.
    ASSERT_TRUE(other.AddPendingTable(new PDPendingTable{9, 5, 0}));
    ASSERT_TRUE(other.AddPendingTable(new PDPendingTable{10, 6, 0}));
    CPDDocFonts* fonts = other.GetEmbeddedFonts();
    ASSERT_NE(fonts, nullptr);

    // The first table brings the font: its characters draw at once, Z not among them.
    EXPECT_EQ(other.OnBlockDataReceived(5, abc->GetHandle()), kPDBlockStored);
    // The key listed is the reference's, not the usage's, although both objects came in the same
    // table.
    EXPECT_EQ(other.GetFontKeys(), std::vector<DWORD>{first});
    ASSERT_EQ(fonts->GetEntryCount(), 1);
    EXPECT_FALSE(fonts->GetEntry(0).pending);
    const int before = RecvMeasureAZ(other);
    // The width with both glyphs is 20. Z is not there yet, so it must differ.
    EXPECT_NE(before, 20);
    // The second adds characters to it, drawn as soon as it arrives (a page shown does not
    // wait for another page to land); the package parsed for the merge is let go again.
    EXPECT_EQ(other.OnBlockDataReceived(6, xyz->GetHandle()), kPDBlockStored);
    EXPECT_EQ(other.GetFontKeys(), (std::vector<DWORD>{first, second}));
    // The second table has the same face, so it extends the existing entry instead of adding one,
    // while its own reference key is still listed.
    ASSERT_EQ(fonts->GetEntryCount(), 1);
    EXPECT_FALSE(fonts->GetEntry(0).pending);
    EXPECT_EQ(fonts->GetEntry(0).model, nullptr);
    EXPECT_EQ(RecvMeasureAZ(other), 20);
    // A block nobody waits for and then the real page block: neither may set the font back to
    // pending or change the measured width.
    EXPECT_EQ(other.OnBlockDataReceived(kRecvPageBlock + 1, page->GetHandle()), 0);

    EXPECT_EQ(other.OnBlockDataReceived(kRecvPageBlock, page->GetHandle()), kPDBlockStored);
    EXPECT_FALSE(fonts->GetEntry(0).pending);
    EXPECT_EQ(RecvMeasureAZ(other), 20);

    // A key whose object is no font reference is not kept.
    other.AddFontKey(static_cast<int>(first + 0x100));
    EXPECT_EQ(other.GetFontKeys(), (std::vector<DWORD>{first, second}));
}

// One block id is put on both waiting lists. The table takes the block, and the page entry must
// stay unserved, because a page stored from table bytes could not be read.
TEST(ReceivedTables, ABlockOfATableAndAPageServesOnlyTheTableAndOnlyOnce) {
    RecvReceiver receiver(1);
    CPDDocument& document = receiver.m_doc;
    std::vector<DWORD> keys;
    std::unique_ptr<CPDMemBlock> block = RecvBlockOf(RecvTableBytes(document, &keys));
    RecvAddEntry(document, 0, kRecvTableBlock);
    ASSERT_TRUE(document.AddPendingTable(new PDPendingTable{kRecvTableId, kRecvTableBlock, 0}));
    // A null table is refused with false and adds nothing to the list.
    EXPECT_FALSE(document.AddPendingTable(nullptr));

    EXPECT_EQ(document.OnBlockDataReceived(kRecvTableBlock, block->GetHandle()), kPDBlockStored);
    EXPECT_TRUE(document.IsPendingTableReceived(kRecvTableId));
    EXPECT_FALSE(document.IsPageEntryReceived(kRecvTableBlock));
    EXPECT_TRUE(document.IsPageFileEmpty());
    ASSERT_EQ(document.GetStoredTableCount(), 1);
    EXPECT_EQ(document.GetStoredTable(0)->GetTableId(), kRecvTableId);
    // The stored table must give the same keys in the same order, since pages refer to resources
    // by key.
    EXPECT_EQ(RecvTableKeys(document.GetStoredTable(0)), keys);
    const std::vector<BYTE> resources = ReadFileBytes(document.GetResourcePath());
    EXPECT_FALSE(resources.empty());

    // Again: the table has it, and the page's entry is not served by a table's block.
    EXPECT_EQ(document.OnBlockDataReceived(kRecvTableBlock, block->GetHandle()), 0);
    EXPECT_EQ(document.GetStoredTableCount(), 1);
    EXPECT_EQ(ReadFileBytes(document.GetResourcePath()), resources);
}

// The same three junk bytes are delivered twice, and only the recording status differs between the
// calls.
TEST(ReceivedTables, UnreadableTableBytesLeaveTheTableWaitingAndTheRecordingOnlyMarksIt) {
    RecvReceiver receiver(1);
    CPDDocument& document = receiver.m_doc;
    std::unique_ptr<CPDMemBlock> junk = RecvBlockOf({1, 2, 3});
    document.AddPendingTable(new PDPendingTable{kRecvTableId, kRecvTableBlock, 0});
    EXPECT_EQ(document.OnBlockDataReceived(kRecvTableBlock, junk->GetHandle()), 0);
    // After a failed read the table still counts as waiting, so a later block with the same id can
    // serve it.
    EXPECT_FALSE(document.IsPendingTableReceived(kRecvTableId));
    EXPECT_EQ(document.GetStoredTableCount(), 0);

    // Recording only the headers: the table counts as stored without its bytes being read.
    receiver.m_app.m_serverSideRecordingStatus = kDvRecordingHeadersOnly;
    // Bytes that failed a moment ago now give the stored result, which is possible only if they
    // are not parsed. No table object is created, so the stored count stays at 0.
    EXPECT_EQ(document.OnBlockDataReceived(kRecvTableBlock, junk->GetHandle()), kPDBlockStored);
    EXPECT_TRUE(document.IsPendingTableReceived(kRecvTableId));
    EXPECT_EQ(document.GetStoredTableCount(), 0);
}

// Table id 3 is listed twice, first waiting for block 30 and then already received as block 31.
// This separates the lookups that go by id alone from those that need id and block together.
TEST(ReceivedTables, PendingTablesAreFoundByIdAndBlock) {
    RecvReceiver receiver(1);
    CPDDocument& document = receiver.m_doc;
    document.AddPendingTable(new PDPendingTable{3, 30, 0});
    document.AddPendingTable(new PDPendingTable{4, 40, 1});
    document.AddPendingTable(new PDPendingTable{3, 31, 1});
    EXPECT_EQ(document.GetPendingTableCount(), 3);
    // With a repeated id the first entry added is found, and its block 30 is the one reported
    // below.
    EXPECT_EQ(document.FindPendingTable(3), document.GetPendingTable(0));
    EXPECT_EQ(document.FindPendingTable(5), nullptr);
    EXPECT_EQ(document.GetPendingTable(3), nullptr);
    EXPECT_EQ(document.GetPendingTable(-1), nullptr);
    EXPECT_EQ(document.GetPendingTableBlock(3), 30u);
    // An id that is not listed gives block 0 instead of an error.
    EXPECT_EQ(document.GetPendingTableBlock(5), 0u);
    // One received entry is enough for the id, here the second one. IsPendingTableComplete looks
    // at the exact pair, so block 30 is still incomplete while 31 is complete.
    EXPECT_TRUE(document.IsPendingTableReceived(3));
    EXPECT_FALSE(document.IsPendingTableComplete(3, 30));
    EXPECT_TRUE(document.IsPendingTableComplete(3, 31));
    EXPECT_TRUE(document.HasPendingTable(4, 40));
    // Both numbers are in the list, but in different entries, so the pair does not match.
    EXPECT_FALSE(document.HasPendingTable(4, 30));
    RecvAddEntry(document, 0, 50);
    EXPECT_TRUE(document.HasPageEntryForBlock(0, 50));
    EXPECT_FALSE(document.HasPageEntryForBlock(1, 50));
    EXPECT_FALSE(document.HasPageEntryForBlock(0, 30));
    document.RemoveAllPendingTables();
    EXPECT_EQ(document.GetPendingTableCount(), 0);
}

// Page nodes of the sharing tree that log what the document asks of them.
class RecvPageNode : public IPDPageNode {
public:
    RecvPageNode(DWORD page, std::vector<std::string>* log) : m_page(page), m_log(log) {}
    DWORD GetNodeID() override { return m_page; }
    void OnActive() override { m_log->push_back("active " + std::to_string(m_page)); }
    void OnInactive() override { m_log->push_back("inactive " + std::to_string(m_page)); }
    void OnFlush() override { m_log->push_back("flush " + std::to_string(m_page)); }
    // Hands out whatever sizes the test has set, including impossible ones, for UpdatePageProgress
    // to turn into progress.
    void OnDownloadSize(double& downloaded, double& total) override {
        downloaded = m_downloaded;
        total = m_total;
    }

    double m_downloaded = 0;
    double m_total = 0;

private:
    DWORD m_page;
    std::vector<std::string>* m_log;
};

// Finds nodes by page number and returns null for a page that has none. It only borrows the nodes,
// which the tests keep as local variables.
class RecvDocumentNode : public IPDDocumentNode {
public:
    IPDPageNode* FindPageNode(int page) override {
        for (RecvPageNode* node : m_pages) {
            if (static_cast<int>(node->GetNodeID()) == page) {
                return node;
            }
        }
        return nullptr;
    }
    std::vector<RecvPageNode*> m_pages;
};

// Copies the three values of each record: document id, page number and percent, as the checks in
// the test show.
class RecvProgressApp : public TestApp {
public:
    void NotifyPageChanged(const DWORD* record) override {
        m_reports.push_back({record[0], record[1], record[2]});
    }
    std::vector<std::vector<DWORD>> m_reports;
};

// Progress is kept in quarters from 0 to 4. A change is reported only for the current page of the
// active document, as quarters times 25.
TEST(ReceivedProgress, DownloadSizesBecomeQuartersAndTheShownPageIsReportedInPercent) {
    RecvProgressApp app;
    CPDDocument document(&app);
    document.SetDocumentId(0x20007);
    auto* header = new CPDFileHeader;
    header->m_pageCount = 3;
    document.ReplaceFileHeader(header);
    // Pages 0 and 1 get entries. Page 2 is within the page count but has none, for the check near
    // the end.
    RecvAddEntry(document, 0, 1);
    RecvAddEntry(document, 1, 2);
    app.m_activeDocument = &document;
    document.GoToPageEx(1);
    std::vector<std::string> log;
    RecvPageNode node(1, &log);
    struct Case {
        double downloaded;
        double total;
        WORD progress;
        bool reported;
    };
    // The order matters, as every row starts from the progress the row before left. 30 of 100
    // gives 1.2, kept as 1; 49 gives 1.96, still 1 and so not reported; 75 gives 3; 500 would give
    // 20 and is held at 4. A total of zero or less counts as complete.
    const Case cases[] = {
        {0, 100, 0, false},     // unchanged from 0
        {30, 100, 1, true},     {49, 100, 1, false},  // truncated, unchanged
        {75, 100, 3, true},     {500, 100, 4, true},  // capped
        {-5, 100, 0, true},     {0, 0, 4, true},      // no size: complete
        {10, -1, 4, false},
    };
    for (const Case& c : cases) {
        node.m_downloaded = c.downloaded;
        node.m_total = c.total;
        const size_t before = app.m_reports.size();
        document.UpdatePageProgress(&node);
        EXPECT_EQ(document.FindPageEntry(1)->m_progress, c.progress) << c.downloaded << "/" << c.total;
        EXPECT_EQ(app.m_reports.size(), before + (c.reported ? 1 : 0)) << c.downloaded << "/" << c.total;
    }
    ASSERT_FALSE(app.m_reports.empty());
    EXPECT_EQ(app.m_reports.back(), (std::vector<DWORD>{0x20007, 1, 100}));
    // The second report is the step from 1 to 3 quarters, 3 * 25 = 75. The first was 25, from the
    // 30 of 100 row.
    EXPECT_EQ(app.m_reports[1], (std::vector<DWORD>{0x20007, 1, 75}));

    // Another page than the current one takes its progress quietly; a page without entry
    // and a null node change nothing.
    RecvPageNode other(0, &log);
    other.m_downloaded = 50;
    other.m_total = 100;
    const size_t reports = app.m_reports.size();
    document.UpdatePageProgress(&other);
    EXPECT_EQ(document.FindPageEntry(0)->m_progress, 2);
    RecvPageNode missing(2, &log);
    document.UpdatePageProgress(&missing);
    document.UpdatePageProgress(nullptr);
    EXPECT_EQ(app.m_reports.size(), reports);
    // The document is destroyed before the app, so the app must not keep its address.
    app.m_activeDocument = nullptr;
}

// Adds one condition at a time, and the entry's two fields show how far ActivateCurrentPageNode
// got: m_requested once activation is allowed at all, m_nodeFlag once a node was found. OnActive
// also needs the document to be the active one.
TEST(ReceivedProgress, TheCurrentPagesNodeIsActivatedOnlyAfterAnOpenWithAFrameAndForTheActiveDocument) {
    TestApp app;
    // An offline open that found no frame shown keeps the nodes still.
    app.GetContext().m_online = 0;
    app.m_openedWithoutFrame = true;
    CPDDocument document(&app);
    CPDPage* page = document.NewPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(document.SaveWorkingPage());
    RecvAddEntry(document, 0, 1);
    CPDPageEntry* entry = document.FindPageEntry(0);
    // Loading makes page 0 the current page, the one whose node is looked up below.
    ASSERT_NE(document.LoadPage(0, false), nullptr);
    std::vector<std::string> log;
    RecvPageNode node(0, &log);
    RecvDocumentNode tree;
    document.SetDocumentNode(&tree);

    document.ActivateCurrentPageNode();  // opened without a frame
    EXPECT_EQ(entry->m_requested, 0);
    // Online, the same open counts as one with a frame.
    app.GetContext().m_online = 1;
    // The tree is still empty, so the request is noted but no node is flagged.
    document.ActivateCurrentPageNode();  // no node for the page
    EXPECT_EQ(entry->m_requested, 1);
    EXPECT_EQ(entry->m_nodeFlag, 0);
    tree.m_pages.push_back(&node);
    document.ActivateCurrentPageNode();  // not the active document: flagged, not activated
    EXPECT_EQ(entry->m_nodeFlag, 1);
    EXPECT_TRUE(log.empty());
    app.m_activeDocument = &document;
    document.ActivateCurrentPageNode();
    document.DeactivatePageNode(document.GetCurrentPage());
    // A null page is ignored. The log then holds exactly one activation and one deactivation, so
    // the earlier calls reached no node.
    document.DeactivatePageNode(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"active 0", "inactive 0"}));
    app.m_activeDocument = nullptr;
}

// A page node that notes, as it is let go, how many times the user-interface library's page
// hook had been called by then.
class HookedPageNode : public RecvPageNode {
public:
    HookedPageNode(DWORD page, std::vector<std::string>* log, mbui::TakeCalls take)
        : RecvPageNode(page, log), m_take(take), m_log(log) {}
    // Taking the calls also empties the library's list, so every note counts only the hook calls
    // made since the list was last taken.
    void OnInactive() override {
        mbui::Call calls[64];
        const int taken = m_take(calls, 64);
        int hooks = 0;
        for (int i = 0; i < taken; ++i) {
            // The comparison adds 1 for a hook call and 0 for any other.
            hooks += calls[i].ordinal == mbui::kPageNodeHook;
        }
        m_log->push_back("inactive " + std::to_string(GetNodeID()) + " after " + std::to_string(hooks) + " hook");
    }

private:
    mbui::TakeCalls m_take;
    std::vector<std::string>* m_log;
};

// The hook must be called before OnInactive, and only when the page being left has a node. Pages 0
// and 1 have nodes here and page 2 has none.
TEST(ReceivedProgress, TheUserInterfaceLibraryHearsBeforeAPagesNodeIsLetGo) {
    HMODULE ui = LoadLibraryA(mbui::kLibraryName);
    ASSERT_NE(ui, nullptr);
    // Going through a plain function pointer type avoids a direct cast between two unlike function
    // types, which compilers warn about.
    auto take = reinterpret_cast<mbui::TakeCalls>(reinterpret_cast<void (*)()>(GetProcAddress(ui, mbui::kTakeCallsName)));
    ASSERT_NE(take, nullptr);
    TestApp app;
    app.GetContext().m_online = 1;
    CPDDocument document(&app);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(document.NewPage(), nullptr);
        ASSERT_TRUE(document.SaveWorkingPage());
    }
    app.m_activeDocument = &document;
    std::vector<std::string> log;
    HookedPageNode first(0, &log, take);
    HookedPageNode second(1, &log, take);
    RecvDocumentNode tree;
    tree.m_pages = {&first, &second};
    document.SetDocumentNode(&tree);
    ASSERT_NE(document.LoadPage(0, false), nullptr);
    mbui::Call drained[256];
    // Empties the list of calls made while the pages were created and loaded, so the counts below
    // start at zero.
    while (take(drained, 256) > 0) {
    }
    // Turning from a page with a node to one with a node, then to one without.
    ASSERT_NE(document.LoadPage(1, false), nullptr);
    ASSERT_NE(document.LoadPage(2, false), nullptr);
    // Each departure shows exactly one hook call, already made when the node was let go, and the
    // next page's node becomes active only after that.
    EXPECT_EQ(log, (std::vector<std::string>{"active 0", "inactive 0 after 1 hook", "active 1",
                                             "inactive 1 after 1 hook"}));
    // A page without a node calls nothing.
    ASSERT_NE(document.LoadPage(0, false), nullptr);
    int hooks = 0;
    const int taken = take(drained, 256);
    for (int i = 0; i < taken; ++i) {
        hooks += drained[i].ordinal == mbui::kPageNodeHook;
    }
    EXPECT_EQ(hooks, 0);
    // The tree is declared after the document and so destroyed before it, hence it is detached
    // first.
    document.SetDocumentNode(nullptr);
    app.m_activeDocument = nullptr;
    FreeLibrary(ui);
}

// Scroll bars of a frame that log what is hidden; both start shown unless told otherwise.
class RecvScrollBars : public CDvFrameScrollBars {
public:
    RecvScrollBars(const char* name, std::vector<std::string>* log) : m_name(name), m_log(log) {}
    BOOL GetScrollRange(int, int*, int*) override { return FALSE; }
    int GetScrollPos(int) override { return 0; }
    int GetScrollPage(int) override { return 0; }
    int SetScrollRange(int, int, int, bool) override { return 0; }
    int SetScrollPos(int, int, bool) override { return 0; }
    int SetScrollPage(int, int, bool) override { return 0; }
    BOOL GetScrollInfo(int, SCROLLINFO*) override { return FALSE; }
    int ShowScrollBar(int bar, bool show) override {
        m_log->push_back(m_name + (show ? " show " : " hide ") + std::to_string(bar));
        // The state follows the call, so a bar that has been hidden also reads as hidden
        // afterwards.
        m_shown[bar] = show;
        return 1;
    }
    bool IsScrollBarShown(int bar) override { return m_shown[bar]; }
    void EnableScrollBar(int, bool) override {}
    bool IsScrollBarEnabled(int) override { return true; }

    bool m_shown[2] = {true, true};

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

// Whether bars are hidden depends on the page being a placeholder, whose bars depends on which
// view is shown, and a bar already hidden is left alone. The single log checks that hiding comes
// before the node is activated.
TEST(ReceivedProgress, APlaceholderPageHidesTheShownViewsScrollBarsBeforeItsNodeIsActivated) {
    struct Case {
        const char* name;
        bool placeholder;
        bool fullScreenShown;
        bool verticalShown;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"page view hides both", true, false, true, {"page hide 0", "page hide 1", "active 0"}},
        {"only the bar shown is hidden", true, false, false, {"page hide 0", "active 0"}},
        {"a shown full-screen view takes the place of the page view", true, true, true,
         {"full hide 0", "full hide 1", "active 0"}},
        {"a received page keeps its bars", false, false, true, {"active 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        // Zeroed storage with the frame's size and alignment, on which no constructor is run. It
        // gives the app a main frame pointer that is not null.
        alignas(CDvFrame) unsigned char frame[sizeof(CDvFrame)] = {};
        app.m_mainFrame = reinterpret_cast<CDvFrame*>(frame);
        CPDDocument document(&app);
        ASSERT_NE(document.NewPage(), nullptr);
        ASSERT_TRUE(document.SaveWorkingPage());
        ASSERT_NE(document.LoadPage(0, false), nullptr);
        CPDPageEntry* entry = document.FindPageEntry(0);
        ASSERT_NE(entry, nullptr);
        // An extent of 0, 0, 1, 1 marks the entry as a placeholder. In the last case the entry
        // keeps the extent of the saved page, and no bar is touched.
        if (c.placeholder) {
            entry->m_left = 0;
            entry->m_top = 0;
            entry->m_right = 1;
            entry->m_bottom = 1;
        }
        std::vector<std::string> log;
        RecvScrollBars pageBars("page", &log);
        RecvScrollBars fullBars("full", &log);
        // Only the vertical bar varies. The horizontal one starts shown in every case, which is
        // why "hide 0" appears for each placeholder.
        pageBars.m_shown[1] = c.verticalShown;
        fullBars.m_shown[1] = c.verticalShown;
        CDvViewBase pageView;
        pageView.m_viewKind = kDvPageViewKind;
        pageView.m_scrollBars = &pageBars;
        CDvViewBase fullView;
        fullView.m_viewKind = kDvFullScreenViewKind;
        fullView.m_scrollBars = &fullBars;
        // A real window is needed, since being shown is a property of the window. WS_VISIBLE is
        // set only in the case where the full-screen view is to take over from the page view.
        fullView.m_hWnd = CreateWindowExA(0, "STATIC", "full", WS_POPUP | (c.fullScreenShown ? WS_VISIBLE : 0), 0, 0,
                                          20, 20, nullptr, nullptr, nullptr, nullptr);
        app.SetViewList({&pageView, &fullView});
        RecvPageNode node(0, &log);
        RecvDocumentNode tree;
        tree.m_pages.push_back(&node);
        // The tree is attached after the page was loaded, so the log holds only what the explicit
        // activation below causes.
        document.SetDocumentNode(&tree);
        app.m_activeDocument = &document;

        document.ActivateCurrentPageNode();
        EXPECT_EQ(log, c.expected);
        // The app is cleared of every pointer to this round's local objects before they go out of
        // scope.
        app.m_activeDocument = nullptr;
        app.m_mainFrame = nullptr;
        app.SetViewList({});
        DestroyWindow(fullView.m_hWnd);
    }
}

// A sharing view that logs how the document leaves the session.
class RecvSessionView : public IPDSharingState {
public:
    bool AreBuildsOff() const override { return false; }
    bool AreAnimationsAllowed() const override { return true; }
    bool IsRecordingChannelOn() const override { return m_recording; }
    int ReleaseDocumentData(DWORD id) override {
        m_log.push_back("release " + std::to_string(id));
        return 0;
    }
    int RemoveDocumentData(DWORD id) override {
        m_log.push_back("remove " + std::to_string(id));
        return 0;
    }
    bool m_recording = false;
    std::vector<std::string> m_log;
};

// Two separate conditions: data is released only when the tables are not shared, and removed only
// when the recording channel is off. With sharing on and recording on nothing is called. The id
// 0x20007 is 2 * 65536 + 7 = 131079.
TEST(ReceivedProgress, ALeavingDocumentReleasesAndRemovesItsSessionDataAsItsFlagsSay) {
    struct Case {
        BYTE shareTables;
        bool recording;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0, false, {"release 131079", "remove 131079"}},
        {1, false, {"remove 131079"}},
        {0, true, {"release 131079"}},
        {1, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.shareTables) + (c.recording ? " recorded" : " plain"));
        RecvReceiver receiver(1);
        receiver.m_doc.SetDocumentId(0x20007);
        EXPECT_EQ(receiver.m_doc.m_shareResourceTables, 1);  // a new document shares its tables
        receiver.m_doc.m_shareResourceTables = c.shareTables;
        receiver.m_doc.ReleaseSessionData();  // no sharing view: nothing to tell
        RecvSessionView view;
        view.m_recording = c.recording;
        receiver.m_doc.SetSharingState(&view);
        receiver.m_doc.ReleaseSessionData();
        EXPECT_EQ(view.m_log, c.expected);
        // The view is destroyed before the receiver, so the document must let go of it here.
        receiver.m_doc.SetSharingState(nullptr);
    }
}

// A sharing view that logs what the document hands it; page 2 fails to publish.
class RecvPublisher : public IPDPagePublisher {
public:
    bool SendDocumentInfo(CPDDocument*, bool) override {
        m_log.push_back("info");
        return true;
    }
    bool PublishPage(CPDDocument*, int page, int mode) override {
        m_log.push_back("page " + std::to_string(page) + " mode " + std::to_string(mode));
        return page != 2;
    }
    std::vector<std::string> m_log;
};

// Sent and published are separate marks: sent records that the view took the page, published that
// it needs no flush of its node. The test sets them apart and checks which calls each one saves.
TEST(ReceivedProgress, PagesAreSentOnceAndAFullySentDocumentSendsNothing) {
    RecvReceiver receiver(3);
    CPDDocument& document = receiver.m_doc;
    for (int page = 0; page < 3; ++page) {
        RecvAddEntry(document, page, page + 1);
    }
    RecvPublisher view;
    // With every page marked as sent, the call succeeds at once without even sending the document
    // info.
    document.SetAllPagesSent(true);
    EXPECT_TRUE(document.SendAllPages(&view, 1));
    EXPECT_TRUE(view.m_log.empty());

    std::vector<std::string> nodes;
    RecvPageNode node(1, &nodes);
    RecvDocumentNode tree;
    tree.m_pages.push_back(&node);
    document.SetDocumentNode(&tree);
    document.SetAllPagesSent(false);
    document.SetAllPagesPublished(false);
    // Page 0 is already published but not yet sent, so it still goes to the view, only without a
    // flush.
    document.SetPagePublished(0, true);
    // The result is true although page 2 fails. The failure shows only in that page's own sent
    // mark.
    EXPECT_TRUE(document.SendAllPages(&view, 1));
    EXPECT_EQ(view.m_log, (std::vector<std::string>{"info", "page 0 mode 1", "page 1 mode 1", "page 2 mode 1"}));
    EXPECT_TRUE(document.IsSent());
    EXPECT_EQ(nodes, std::vector<std::string>{"flush 1"});
    EXPECT_TRUE(document.IsPagePublished(1));
    EXPECT_FALSE(document.IsPagePublished(2));  // no node to flush
    EXPECT_TRUE(document.IsPageSent(0));
    EXPECT_TRUE(document.IsPageSent(1));
    EXPECT_FALSE(document.IsPageSent(2));  // the view could not publish it

    // Only what did not go is tried again; the header is not sent twice.
    view.m_log.clear();
    // Pages 0 and 1 are marked as sent and the info has gone, so page 2 is the only call in mode
    // 2. Sending page 1 by itself and passing a null page both return true without reaching the
    // view.
    EXPECT_TRUE(document.SendAllPages(&view, 2));
    EXPECT_TRUE(document.SendPage(&view, 1, 2));
    EXPECT_TRUE(document.PublishPageIfNeeded(nullptr, &view, 2));
    EXPECT_EQ(view.m_log, std::vector<std::string>{"page 2 mode 2"});
    EXPECT_EQ(nodes.size(), 1u);
}

// Carries the resource tables of one page from sender to receiver as blocks and compares them by
// id and keys with the tables the sender loads for the same page.
TEST(ReceivedTables, APagesTableBlocksStoredByAnotherDocumentGiveItTheSameTables) {
    TestApp app;
    CPDDocument sender(&app);
    sender.SetDocumentId(0x20003);
    AddTestPage(sender, 3, false);
    std::unique_ptr<CPDPageHeader> header(sender.ReadPageHeader(0));
    ASSERT_NE(header, nullptr);
    ASSERT_GT(header->GetTableRefCount(), 0);
    std::vector<std::unique_ptr<CPDObjectTable>> tables;
    ASSERT_TRUE(sender.LoadTablesForPage(tables, header.get()));
    ASSERT_FALSE(tables.empty());

    std::vector<std::unique_ptr<CPDMemBlock>> blocks;
    std::vector<WORD> ids;
    ASSERT_TRUE(sender.BuildPageTableBlocks(blocks, ids, header.get()));
    // Blocks, ids and loaded tables run in parallel, so one index i stands for the same table in
    // all three.
    ASSERT_EQ(blocks.size(), tables.size());
    ASSERT_EQ(ids.size(), tables.size());

    RecvReceiver receiver(1);
    CPDDocument& other = receiver.m_doc;
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i]->m_documentId, 0x20003u);
        EXPECT_EQ(ids[i], tables[i]->GetTableId());
        // The receiver must be waiting for each table before its block arrives. The block ids 100
        // + i are made up here and only have to match those used for delivery below.
        other.AddPendingTable(new PDPendingTable{ids[i], static_cast<DWORD>(100 + i), 0});
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(other.OnBlockDataReceived(static_cast<int>(100 + i), blocks[i]->GetHandle()), kPDBlockStored);
    }
    ASSERT_EQ(other.GetStoredTableCount(), tables.size());
    for (size_t i = 0; i < tables.size(); ++i) {
        EXPECT_EQ(other.GetStoredTable(static_cast<int>(i))->GetTableId(), tables[i]->GetTableId());
        EXPECT_EQ(RecvTableKeys(other.GetStoredTable(static_cast<int>(i))), RecvTableKeys(tables[i].get()));
    }

    // A table the participants have is not built again; a page without tables builds none.
    sender.AddPendingTable(new PDPendingTable{ids[0], 1, 1});
    std::vector<std::unique_ptr<CPDMemBlock>> again;
    std::vector<WORD> againIds;
    EXPECT_TRUE(sender.BuildPageTableBlocks(again, againIds, header.get()));
    EXPECT_EQ(againIds.size(), ids.size() - 1);
    EXPECT_EQ(std::count(againIds.begin(), againIds.end(), ids[0]), 0);
    CPDPageHeader bare;
    // A new header refers to no tables, and the result is false even though the lists still hold
    // the blocks from the call before.
    EXPECT_FALSE(sender.BuildPageTableBlocks(again, againIds, &bare));
}

}  // namespace
