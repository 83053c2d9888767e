// Resource tables: the fill table and the resource-table file, shared objects read on
// demand and cached, the object-table section and the stored index.
#include <gtest/gtest.h>

#include "document_fixture.h"

namespace {

class ResourceTablesTest : public ::testing::Test {
protected:
    TestApp m_app;
    CPDDocument m_doc{&m_app};
};

TEST_F(ResourceTablesTest, FlushWithoutFillTableMakesNoFile) {
    EXPECT_TRUE(m_doc.FlushFillTable());
    EXPECT_FALSE(m_doc.ResourceFileExists());
    EXPECT_EQ(m_doc.GetSharedObject(0x1234), nullptr);
}

TEST_F(ResourceTablesTest, SharedObjectIsReadFromTheFileOnceAndThenCached) {
    CPDPage* page = m_doc.NewPage();
    int first = page->AddObject(MakeKeptObject(m_doc, kPDTypeBrush, 20, 1), kPDKindResource, true);
    int second = page->AddObject(MakeKeptObject(m_doc, kPDTypePen, 20, 2), kPDKindResource, true);
    ASSERT_TRUE(m_doc.SaveWorkingPage());
    ASSERT_EQ(m_doc.GetFillTable(), nullptr);
    ASSERT_EQ(m_doc.GetStoredTableCount(), 1);

    // A document that knows the file only by its index.
    CPDDocument reader(&m_app);
    reader.AdoptWorkingFiles(m_doc.GetPageDataPath(), m_doc.GetResourcePath());
    reader.GetFileHeader()->m_tableChainOffset = 0;
    CPDFileArchive file;
    ASSERT_TRUE(file.Open(m_doc.GetResourcePath(), kPDOpenExistingReadOnly, kPDAccessRead));
    ASSERT_EQ(reader.ReadTableIndex(file), 1);
    file.Close();
    EXPECT_EQ(reader.GetStoredTable(0)->GetEntry(0)->object, nullptr);

    CPDObject* brush = reader.GetSharedObject(first);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->GetType(), kPDTypeBrush);
    EXPECT_EQ(reader.GetStoredTable(0)->GetEntry(0)->object, brush);
    EXPECT_EQ(reader.GetSharedObject(first), brush);
    EXPECT_EQ(reader.GetSharedObject(second)->GetType(), kPDTypePen);
    std::string dummyPages;
    std::string dummyResources;
    reader.ReleaseWorkingFiles(&dummyPages, &dummyResources);
}

TEST_F(ResourceTablesTest, StoringTwoTablesOfOneIdKeepsTheFirst) {
    auto* a = new CPDObjectTable();
    a->SetTableId(4);
    a->SetKind(kPDTableKeyIndex);
    ASSERT_TRUE(m_doc.StoreTable(a));
    CPDObjectTable b;
    b.SetTableId(4);
    EXPECT_FALSE(m_doc.StoreTable(&b));
    EXPECT_EQ(m_doc.GetStoredTableCount(), 1);
}

TEST_F(ResourceTablesTest, TablesInMemoryWriteAndReadAsAChain) {
    CPDPage* page = m_doc.NewPage();
    int key = page->AddObject(MakeKeptObject(m_doc, kPDTypeTextFormat, 30, 1), kPDKindLoadedResource, true);
    m_doc.SetCurrentTable(nullptr);
    page->AddObject(MakeKeptObject(m_doc, kPDTypeTextFormat, 31, 2), kPDKindLoadedResource, true);
    ASSERT_EQ(m_doc.GetLoadedTableCount(), 1);
    CPDMemArchive ar;
    ASSERT_TRUE(m_doc.WriteObjectTables(ar));
    ar.Seek(kPDSeekBegin, 0);
    CPDDocument back(&m_app);
    ASSERT_TRUE(back.ReadObjectTables(ar));
    EXPECT_EQ(back.GetLoadedTableCount(), 1);
    ASSERT_NE(back.GetCurrentTable(), nullptr);
    CPDObject* found = back.GetSharedObject(key);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetType(), kPDTypeTextFormat);
}

TEST_F(ResourceTablesTest, HostileIndexCountsReadNoTables) {
    // A count whose index would be 2^32 bytes: n x 8 wraps to 0 in 32 bits.
    for (DWORD count : {0x20000000u, 0xFFFFFFFFu, 1000u}) {
        SCOPED_TRACE(count);
        CPDObjectTable table;
        table.SetKind(kPDTableKeyIndex);
        table.SetStoredCount(count);
        CPDMemArchive ar;
        table.WriteHeader(ar, kPDModeLatest);
        BYTE pair[8] = {};
        ar.Write(pair, sizeof pair);
        ar.Seek(kPDSeekBegin, 0);
        CPDDocument doc(&m_app);
        doc.GetFileHeader()->m_tableChainOffset = 0;
        EXPECT_EQ(doc.ReadTableIndex(ar), 0);
        EXPECT_EQ(doc.GetStoredTableCount(), 0);
    }
}

TEST_F(ResourceTablesTest, PageLoadsExactlyTheTablesItRefersTo) {
    CPDPage* page = m_doc.NewPage();
    page->AddObject(MakeKeptObject(m_doc, kPDTypeBrush, 20, 1), kPDKindResource, true);
    CPDPageHeader refs;
    refs.AddTableRef(page->GetHeader()->GetTableRef(0));
    ASSERT_TRUE(m_doc.SaveWorkingPage());
    std::vector<std::unique_ptr<CPDObjectTable>> tables;
    CPDPageHeader none;
    EXPECT_TRUE(m_doc.LoadTablesForPage(tables, &none));
    EXPECT_TRUE(tables.empty());
    EXPECT_TRUE(m_doc.LoadTablesForPage(tables, &refs));
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0]->GetObjectCount(), 1);
}

}  // namespace
