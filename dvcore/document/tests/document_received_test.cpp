// Received data blocks: resource tables and pages announced by the presenter, stored as
// their bytes arrive, and pages read back as blocks for sending.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../../objects/tests/drawing_surface.h"
#include "archive_patch.h"
#include "document.h"
#include "memory_block.h"
#include "object_table.h"
#include "page.h"
#include "page_composites.h"
#include "page_header.h"
#include "stored_chain.h"

namespace {

constexpr int kRecvPageBlock = 77;
constexpr int kRecvTableBlock = 5;
constexpr WORD kRecvTableId = 9;

std::unique_ptr<CPDMemBlock> RecvBlockOf(const std::vector<BYTE>& bytes) {
    auto block = std::make_unique<CPDMemBlock>();
    EXPECT_EQ(block->Alloc(static_cast<int>(bytes.size())), 0);
    EXPECT_EQ(block->Write(0, bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
    return block;
}

std::vector<BYTE> RecvBlockBytes(CPDMemBlock& block) {
    std::vector<BYTE> bytes(static_cast<size_t>(block.GetSize()));
    block.Read(0, bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

void RecvAddEntry(CPDDocument& document, int page, int block) {
    auto* entry = new CPDPageEntry;
    entry->m_pageNumber = static_cast<WORD>(page);
    entry->m_blockId = block;
    document.AddPageEntry(entry);
}

// A document that hears of pages announced by the presenter, with no page data yet.
class RecvReceiver {
public:
    explicit RecvReceiver(int pages) {
        auto* header = new CPDFileHeader;
        header->m_pageCount = static_cast<DWORD>(pages);
        m_doc.ReplaceFileHeader(header);
    }

    TestApp m_app;
    CPDDocument m_doc{&m_app};
};

class ReceivedPages : public ::testing::Test, public ShapePage {
protected:
    // Page 0 of the sending document: two blue rectangles on white.
    void SetUp() override {
        m_page->SetSize(300, 200);
        const DWORD fill = AddSolidFill(0, 0, 255);
        AddRectComposite(*this, {20, 20, 120, 100}, 1, fill, nullptr);
        AddRectComposite(*this, {150, 60, 280, 190}, 2, fill, nullptr);
        ASSERT_TRUE(m_doc.SaveWorkingPage());
    }

    static std::vector<DWORD> Render(CPDDocument& document, int page) {
        CPDPage* loaded = document.LoadPage(page, false);
        EXPECT_NE(loaded, nullptr);
        if (!loaded) {
            return {};
        }
        loaded->RebuildObjectLists();
        DrawingSurface surface(300, 200);
        loaded->DrawWhole(surface.Dc());
        EXPECT_EQ(surface.At(70, 60), kBlue);
        EXPECT_EQ(surface.At(200, 30), kWhite);
        return surface.Pixels();
    }
};

TEST_F(ReceivedPages, APageBlockStoredInAnotherDocumentDrawsTheSame) {
    const std::vector<DWORD> sent = Render(m_doc, 0);
    std::unique_ptr<CPDMemBlock> block(m_doc.ReadPageBlock(0));
    ASSERT_NE(block, nullptr);

    RecvReceiver receiver(1);
    CPDDocument& other = receiver.m_doc;
    RecvAddEntry(other, 0, kRecvPageBlock);
    EXPECT_EQ(other.OnBlockDataReceived(kRecvPageBlock + 1, block->GetHandle()), 0);
    EXPECT_EQ(other.OnBlockDataReceived(kRecvPageBlock, block->GetHandle()), kPDBlockStored);
    EXPECT_TRUE(other.IsPageEntryReceived(kRecvPageBlock));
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

TEST_F(ReceivedPages, ABlockOfASecondPageIsChainedAfterTheFirst) {
    std::unique_ptr<CPDMemBlock> block(m_doc.ReadPageBlock(0));
    ASSERT_NE(block, nullptr);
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
    PDWalkPageChain(chain, other.GetFormatVersion(), 0, [&](int at, const CPDPageHeader& header, int) {
        if (at == 0) {
            linked = header.m_nextHeaderOffset;
        }
        return true;
    });
    EXPECT_EQ(linked, size);
}

TEST_F(ReceivedPages, PageBlocksAreNotReadForUnknownPagesOrMissingData) {
    EXPECT_EQ(m_doc.ReadPageBlock(1), nullptr);
    EXPECT_EQ(m_doc.ReadPageBlock(-1), nullptr);
    RecvReceiver receiver(2);
    EXPECT_EQ(receiver.m_doc.ReadPageBlock(0), nullptr);  // no page data yet
    // A page entry whose offset lies past the end of the file.
    m_doc.SetPageCount(2);
    RecvAddEntry(m_doc, 1, 0);
    m_doc.SetPageOffset(1, 1 << 20);
    EXPECT_EQ(m_doc.ReadPageBlock(1), nullptr);
}

TEST_F(ReceivedPages, ASelfLinkedChainStoresNothingAndEnds) {
    std::unique_ptr<CPDMemBlock> block(m_doc.ReadPageBlock(0));
    ASSERT_NE(block, nullptr);
    // The page-data file's only header links to itself.
    int slot = -1;
    {
        CPDFileReader chain;
        ASSERT_TRUE(chain.Open(m_doc.GetPageDataPath()));
        PDWalkPageChain(chain, m_doc.GetFormatVersion(), 0, [&](int at, const CPDPageHeader& header, int) {
            slot = at + header.m_nextSlot;
            return true;
        });
    }
    ASSERT_GT(slot, 0);
    {
        CPDFileArchive file;
        ASSERT_TRUE(file.Open(m_doc.GetPageDataPath(), kPDOpenAlways, kPDAccessReadWrite));
        PDPatchAt(file, slot, static_cast<DWORD>(0));
    }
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
    return std::vector<BYTE>(ar.GetData(), ar.GetData() + ar.GetLength());
}

std::vector<DWORD> RecvTableKeys(CPDObjectTable* table) {
    std::vector<DWORD> keys;
    for (int i = 0; table && i < table->GetObjectCount(); ++i) {
        keys.push_back(table->GetEntry(i)->key);
    }
    return keys;
}

TEST(ReceivedTables, ABlockOfATableAndAPageServesOnlyTheTableAndOnlyOnce) {
    RecvReceiver receiver(1);
    CPDDocument& document = receiver.m_doc;
    std::vector<DWORD> keys;
    std::unique_ptr<CPDMemBlock> block = RecvBlockOf(RecvTableBytes(document, &keys));
    RecvAddEntry(document, 0, kRecvTableBlock);
    ASSERT_TRUE(document.AddPendingTable(new PDPendingTable{kRecvTableId, kRecvTableBlock, 0}));
    EXPECT_FALSE(document.AddPendingTable(nullptr));

    EXPECT_EQ(document.OnBlockDataReceived(kRecvTableBlock, block->GetHandle()), kPDBlockStored);
    EXPECT_TRUE(document.IsPendingTableReceived(kRecvTableId));
    EXPECT_FALSE(document.IsPageEntryReceived(kRecvTableBlock));
    EXPECT_TRUE(document.IsPageFileEmpty());
    ASSERT_EQ(document.GetStoredTableCount(), 1);
    EXPECT_EQ(document.GetStoredTable(0)->GetTableId(), kRecvTableId);
    EXPECT_EQ(RecvTableKeys(document.GetStoredTable(0)), keys);
    const std::vector<BYTE> resources = ReadFileBytes(document.GetResourcePath());
    EXPECT_FALSE(resources.empty());

    // Again: the table has it, and the page's entry is not served by a table's block.
    EXPECT_EQ(document.OnBlockDataReceived(kRecvTableBlock, block->GetHandle()), 0);
    EXPECT_EQ(document.GetStoredTableCount(), 1);
    EXPECT_EQ(ReadFileBytes(document.GetResourcePath()), resources);
}

TEST(ReceivedTables, UnreadableTableBytesLeaveTheTableWaitingAndTheRecordingOnlyMarksIt) {
    RecvReceiver receiver(1);
    CPDDocument& document = receiver.m_doc;
    std::unique_ptr<CPDMemBlock> junk = RecvBlockOf({1, 2, 3});
    document.AddPendingTable(new PDPendingTable{kRecvTableId, kRecvTableBlock, 0});
    EXPECT_EQ(document.OnBlockDataReceived(kRecvTableBlock, junk->GetHandle()), 0);
    EXPECT_FALSE(document.IsPendingTableReceived(kRecvTableId));
    EXPECT_EQ(document.GetStoredTableCount(), 0);

    // Recording only the headers: the table counts as stored without its bytes being read.
    receiver.m_app.m_serverSideRecordingStatus = kDvRecordingHeadersOnly;
    EXPECT_EQ(document.OnBlockDataReceived(kRecvTableBlock, junk->GetHandle()), kPDBlockStored);
    EXPECT_TRUE(document.IsPendingTableReceived(kRecvTableId));
    EXPECT_EQ(document.GetStoredTableCount(), 0);
}

TEST(ReceivedTables, PendingTablesAreFoundByIdAndBlock) {
    RecvReceiver receiver(1);
    CPDDocument& document = receiver.m_doc;
    document.AddPendingTable(new PDPendingTable{3, 30, 0});
    document.AddPendingTable(new PDPendingTable{4, 40, 1});
    document.AddPendingTable(new PDPendingTable{3, 31, 1});
    EXPECT_EQ(document.GetPendingTableCount(), 3);
    EXPECT_EQ(document.FindPendingTable(3), document.GetPendingTable(0));
    EXPECT_EQ(document.FindPendingTable(5), nullptr);
    EXPECT_EQ(document.GetPendingTable(3), nullptr);
    EXPECT_EQ(document.GetPendingTable(-1), nullptr);
    EXPECT_EQ(document.GetPendingTableBlock(3), 30u);
    EXPECT_EQ(document.GetPendingTableBlock(5), 0u);
    EXPECT_TRUE(document.IsPendingTableReceived(3));
    EXPECT_FALSE(document.IsPendingTableComplete(3, 30));
    EXPECT_TRUE(document.IsPendingTableComplete(3, 31));
    EXPECT_TRUE(document.HasPendingTable(4, 40));
    EXPECT_FALSE(document.HasPendingTable(4, 30));
    RecvAddEntry(document, 0, 50);
    EXPECT_TRUE(document.HasPageEntryForBlock(0, 50));
    EXPECT_FALSE(document.HasPageEntryForBlock(1, 50));
    EXPECT_FALSE(document.HasPageEntryForBlock(0, 30));
    document.RemoveAllPendingTables();
    EXPECT_EQ(document.GetPendingTableCount(), 0);
}

}  // namespace
