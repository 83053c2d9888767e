// Resource tables: the fill table and the resource-table file, shared objects read on
// demand and cached, the object-table section and the stored index.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "document_fixture.h"
#include "page_node.h"
#include "../../fonts/font_sets.h"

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

namespace {

// The document's node as the sharing tree would carry it: what it was asked to publish.
class PublishingNode : public IPDDocumentNode {
public:
    IPDPageNode* FindPageNode(int) override { return nullptr; }
    bool PublishData(DWORD type, DWORD option, const BYTE* data, DWORD size) override {
        published.push_back({type, option, std::vector<BYTE>(data, data + (data ? size : 0))});
        return true;
    }
    struct Item {
        DWORD type;
        DWORD option;
        std::vector<BYTE> bytes;
    };
    std::vector<Item> published;
};

// Saving offline asks whether the tables held in memory go into the file: yes.
class TablesApp : public TestApp {
public:
    TablesApp() { GetContext().m_online = 0; }
    bool AskSaveOptions(HWND, bool* writeTables) override {
        *writeTables = true;
        return true;
    }
    void ShowSaveNotice(HWND, int) override {}
};

// The key lists of the tables held in memory: u16 count, u16 table id, count keys.
std::vector<BYTE> KeyListOf(std::initializer_list<std::pair<WORD, std::vector<DWORD>>> tables) {
    std::vector<BYTE> bytes;
    auto put16 = [&](WORD v) {
        bytes.push_back(static_cast<BYTE>(v));
        bytes.push_back(static_cast<BYTE>(v >> 8));
    };
    for (const auto& [id, keys] : tables) {
        put16(static_cast<WORD>(keys.size()));
        put16(id);
        for (DWORD key : keys) {
            for (int i = 0; i < 4; ++i) {
                bytes.push_back(static_cast<BYTE>(key >> (8 * i)));
            }
        }
    }
    return bytes;
}

}  // namespace

// A document file with tables in memory publishes their key lists when it is loaded; a
// peer's document reads them into its current table; a document that does not share its
// tables publishes nothing and announces itself with an empty notice instead.
TEST(ResourceTablePublishing, ALoadedFilePublishesItsKeyListsAndAPeerReadsThemIntoItsCurrentTable) {
    TablesApp app;
    const std::string path = TestPath("published_tables.kvf");
    DWORD first = 0;
    DWORD second = 0;
    DWORD third = 0;
    {
        CPDDocument writer(&app);
        CPDPage* page = writer.NewPage();
        first = static_cast<DWORD>(
            page->AddObject(MakeKeptObject(writer, kPDTypeTextFormat, 30, 1), kPDKindLoadedResource, true));
        writer.SetCurrentTable(nullptr);
        second = static_cast<DWORD>(
            page->AddObject(MakeKeptObject(writer, kPDTypeTextFormat, 31, 2), kPDKindLoadedResource, true));
        third = static_cast<DWORD>(
            page->AddObject(MakeKeptObject(writer, kPDTypeTextFormat, 32, 3), kPDKindLoadedResource, true));
        ASSERT_TRUE(writer.SaveWorkingPage());
        ASSERT_EQ(writer.GetLoadedTableCount(), 1);
        ASSERT_TRUE(writer.SaveFile(path.c_str(), 0));
    }

    CPDDocument loader(&app);
    PublishingNode node;
    loader.SetDocumentNode(&node);
    ASSERT_TRUE(loader.LoadFromPath(path.c_str()));
    ASSERT_EQ(node.published.size(), 1u);
    EXPECT_EQ(node.published[0].type, kPDPublicResourceTables);
    EXPECT_EQ(node.published[0].option, kPDPublicDocumentRoom);
    const WORD loadedId = loader.GetLoadedTable(0)->GetTableId();
    const WORD currentId = loader.GetCurrentTable()->GetTableId();
    EXPECT_EQ(node.published[0].bytes, KeyListOf({{loadedId, {first}}, {currentId, {second, third}}}));
    // A document that shares its tables sends no notice.
    EXPECT_FALSE(loader.PublishDocumentNotice());

    // The peer learns the keys, not the objects.
    CPDDocument peer(&app);
    const PDSharedItem item{0, node.published[0].bytes.data(), static_cast<DWORD>(node.published[0].bytes.size())};
    EXPECT_FALSE(peer.ReadSharedItems(kPDPublicDocumentNotice, &item, 1));
    EXPECT_EQ(peer.GetCurrentTable(), nullptr);
    ASSERT_TRUE(peer.ReadSharedItems(kPDPublicResourceTables, &item, 1));
    CPDObjectTable* table = peer.GetCurrentTable();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->GetObjectCount(), 3);
    EXPECT_EQ(table->GetTableId(), currentId);
    const DWORD expected[] = {first, second, third};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(table->GetEntry(i)->key, expected[i]);
        EXPECT_EQ(table->GetEntry(i)->offset, -1);
        EXPECT_EQ(table->GetEntry(i)->object, nullptr);
    }
    // A record cut short is refused, in its keys or in its count.
    for (DWORD size : {6u, 9u}) {
        const PDSharedItem cut{0, node.published[0].bytes.data(), size};
        EXPECT_FALSE(peer.ReadSharedItems(kPDPublicResourceTables, &cut, 1)) << size;
    }

    // Not sharing its tables: nothing is published; the notice goes while no table is current.
    CPDDocument quiet(&app);
    PublishingNode quietNode;
    quiet.SetDocumentNode(&quietNode);
    quiet.m_shareResourceTables = 0;
    ASSERT_TRUE(quiet.LoadFromPath(path.c_str()));
    EXPECT_TRUE(quietNode.published.empty());
    EXPECT_FALSE(quiet.PublishDocumentNotice());
    quiet.SetCurrentTable(nullptr);
    EXPECT_TRUE(quiet.PublishDocumentNotice());
    ASSERT_EQ(quietNode.published.size(), 1u);
    EXPECT_EQ(quietNode.published[0].type, kPDPublicDocumentNotice);
    EXPECT_TRUE(quietNode.published[0].bytes.empty());
    loader.SetDocumentNode(nullptr);
    quiet.SetDocumentNode(nullptr);
    DeleteFileA(path.c_str());
}

namespace {

// The page's text drew these codes in the face.
void UseFont(CPDPage* page, const char* face, std::initializer_list<WORD> codes) {
    auto* usage = new CPDFontUsage();
    PDFontRecord record;
    record.weight = 400;
    usage->SetFontRecord(record);
    usage->SetFaceName(face);
    CPDWordArray list;
    for (WORD code : codes) {
        list.Add(code);
    }
    usage->SetCodes(list);
    PDGetPageFonts(page)->AddFont(usage);
}

}  // namespace

// A page's fonts are recorded as shared references; a page that draws codes an earlier
// page's reference already holds refers to that reference's table too, so that loading or
// sending the page brings the font along. A page of other codes does not.
TEST_F(ResourceTablesTest, RefreshedPageFontsReferToTheTablesThatAlreadyDrawTheirCodes) {
    CPDPage* first = m_doc.NewPage();
    UseFont(first, "DejaVu Sans", {'A', 'B', 'C'});
    first->RefreshFonts();
    ASSERT_EQ(first->GetFontKeys().GetSize(), 1);
    ASSERT_TRUE(m_doc.SaveWorkingPage());
    ASSERT_EQ(m_doc.GetStoredTableCount(), 1);
    const WORD earlier = m_doc.GetStoredTable(0)->GetTableId();

    struct Case {
        const char* name;
        std::initializer_list<WORD> codes;
        bool refers;
    } cases[] = {
        {"shares_B", {'B', 'Z'}, true},
        {"other_codes", {'x', 'y'}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPDPage* page = m_doc.NewPage();
        ASSERT_FALSE(page->GetHeader()->HasTableRef(earlier));
        UseFont(page, "DejaVu Sans", c.codes);
        page->RefreshFonts();
        EXPECT_EQ(page->GetFontKeys().GetSize(), 1);
        EXPECT_EQ(page->GetHeader()->HasTableRef(earlier), c.refers);
        // Its own new reference lives in the fill table, which it refers to as well.
        ASSERT_NE(m_doc.GetFillTable(), nullptr);
        EXPECT_TRUE(page->GetHeader()->HasTableRef(m_doc.GetFillTable()->GetTableId()));
        ASSERT_TRUE(m_doc.SaveWorkingPage());
    }
}

// The fonts that a metafile installed from the temporary folder go with the document: every
// installation is undone and the file deleted; other files stay.
TEST(TemporaryFonts, ADocumentTakesTheInstalledTemporaryFontsAwayWhenItGoes) {
    // A temporary folder of this test's own: documents of other test processes clean theirs.
    const char* previous = std::getenv("TMPDIR");
    const std::string restore = previous ? previous : "";
    const std::string own = ::testing::TempDir() + "pd_temp_fonts_" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryA(own.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    setenv("TMPDIR", own.c_str(), 1);
    struct Restore {
        const char* previous;
        std::string value;
        std::string own;
        ~Restore() {
            if (previous) {
                setenv("TMPDIR", value.c_str(), 1);
            } else {
                unsetenv("TMPDIR");
            }
            RemoveDirectoryA(own.c_str());
        }
    } restoreOnExit{previous, restore, own};
    char folder[MAX_PATH] = {};
    ASSERT_GT(GetTempPathA(MAX_PATH, folder), 0u);
    ASSERT_NE(std::string(folder).find("pd_temp_fonts_"), std::string::npos) << folder;
    const std::string stem = std::string(folder) + "TTR" + std::to_string(GetCurrentProcessId());
    const std::string font = stem + ".TTF";
    const std::string other = stem + ".TMP";
    const char* source = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_TRUE(CopyFileA(source, font.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(source, other.c_str(), FALSE));
    ASSERT_GT(AddFontResourceA(font.c_str()), 0);
    ASSERT_GT(AddFontResourceA(font.c_str()), 0);
    {
        TestApp app;
        CPDDocument document(&app);
        EXPECT_TRUE(document.RemoveTempFonts());
        EXPECT_EQ(GetFileAttributesA(font.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_FALSE(RemoveFontResourceA(font.c_str()));
        // Installed again while the document lives: its end takes it away.
        ASSERT_TRUE(CopyFileA(source, font.c_str(), FALSE));
        ASSERT_GT(AddFontResourceA(font.c_str()), 0);
    }
    EXPECT_EQ(GetFileAttributesA(font.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(RemoveFontResourceA(font.c_str()));
    EXPECT_NE(GetFileAttributesA(other.c_str()), INVALID_FILE_ATTRIBUTES);
    DeleteFileA(other.c_str());
}
