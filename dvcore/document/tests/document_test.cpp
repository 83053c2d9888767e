// The document: pages and their entries, titles, the working page and the page-data file.
#include "document.h"

#include <gtest/gtest.h>

#include <string>

#include "../../objects/text_object.h"
#include "document_fixture.h"
#include "page_data_store.h"
#include "archive.h"
#include "archive_patch.h"
#include "memory_block.h"
#include "stored_chain.h"

#include <algorithm>
#include <cstdio>

namespace {

// Drives a CPDDocument through its page entries, titles, stored pages and page-data file. The
// usual path is NewPage, AddObject, SaveWorkingPage, then LoadPage or a raw read of the file,
// comparing object keys, offsets or bytes with what was stored. The document is built on the
// fixture's app, so m_app has to stay declared before m_doc: members are destroyed in reverse
// order and the document must go first. PageTextTest adds two stored pages for the tests of field
// text and page controls.
class DocumentTest : public ::testing::Test {
protected:
    TestApp m_app;
    CPDDocument m_doc{&m_app};
};

TEST_F(DocumentTest, NewDocumentHasNoPagesAndABlankPageOnlyAfterReset) {
    EXPECT_EQ(m_doc.GetPageCount(), 0);
    EXPECT_EQ(m_doc.GetCurrentPage(), nullptr);
    EXPECT_EQ(m_doc.GetFormatVersion(), kPDLatestFormatVersion);
    EXPECT_FALSE(m_doc.PageFileExists());
    m_doc.ResetCurrentPage();
    ASSERT_NE(m_doc.GetCurrentPage(), nullptr);
    EXPECT_EQ(m_doc.GetCurrentPage()->GetPageNumber(), kPDBlankPageNumber);
    // The blank page is not an entry of the document, so asking for page 0 still finds nothing.
    EXPECT_EQ(m_doc.LoadPage(0, false), nullptr);
}

TEST_F(DocumentTest, PageSizeIsALetterPageWithoutPagesAndPlaceholdersAreOneUnitSquare) {
    RECT rect = {};
    m_doc.GetPageSizeRect(&rect);
    // Letter paper at 1440 units to the inch: 8.5 * 1440 = 12240 across and 11 * 1440 = 15840
    // down.
    EXPECT_EQ(rect.right, 12240);
    EXPECT_EQ(rect.bottom, 15840);
    auto* entry = new CPDPageEntry();
    entry->m_right = 1;
    entry->m_bottom = 1;
    // The document keeps this very pointer, not a copy: the write to m_right further down changes
    // its answer. The test does not delete the entry after handing it over.
    m_doc.AddPageEntry(entry);
    EXPECT_TRUE(m_doc.OnEvent(kPDEventDocumentReset, m_doc.GetDocumentId()));
    EXPECT_TRUE(m_doc.IsCurrentPagePlaceholder());
    // One side other than 1 is enough: a page of 2 by 1 no longer counts as a placeholder.
    entry->m_right = 2;
    EXPECT_FALSE(m_doc.IsCurrentPagePlaceholder());
}

TEST_F(DocumentTest, SavingTheSamePageTwiceAppendsAndTheEntryPointsToTheLatest) {
    CPDPage* page = m_doc.NewPage();
    page->AddObject(MakeStroke(3, 1), kTestPageKind, false);
    ASSERT_TRUE(m_doc.SaveWorkingPage());
    int first = m_doc.GetPageOffset(0);
    // The first page block starts at the very beginning of the file, so 0 is a valid offset and
    // not a sign of a missing page.
    EXPECT_EQ(first, 0);
    CPDPage* again = m_doc.LoadPage(0, true);
    ASSERT_NE(again, nullptr);
    again->AddObject(MakeStroke(4, 2), kTestPageKind, false);
    // Taken before the save, with both strokes on the page, so the reloaded page has to show the
    // second version and not the first.
    std::vector<DWORD> keys = PageObjectKeys(again);
    // SaveWorkingPage takes no page argument: the loaded page has to be made the working page
    // first. The changed mark is set by hand here, not left to AddObject.
    m_doc.SetWorkingPage(again);
    again->m_changed = 1;
    ASSERT_TRUE(m_doc.SaveWorkingPage());
    EXPECT_GT(m_doc.GetPageOffset(0), first);
    EXPECT_EQ(PageObjectKeys(m_doc.LoadPage(0, false)), keys);
    CPDPageHeader* header = m_doc.ReadPageHeader(0);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->m_pageNumber, 0);
    // ReadPageHeader hands out a header the caller owns.
    delete header;
}

TEST_F(DocumentTest, FileHeaderAccessorsReachTheHeader) {
    EXPECT_FALSE(m_doc.HasObjectTables());
    m_doc.SetFileTag("ppt");
    ASSERT_NE(m_doc.GetFileTag(), nullptr);
    // The tag comes back in upper case and padded with a zero byte. Both strings are built with an
    // explicit length, since otherwise the comparison would end before that zero.
    EXPECT_EQ(std::string(m_doc.GetFileTag(), kPDFileHeaderTagSize), std::string("PPT\0", 4));
    m_doc.SetFileHeaderFlags(0x04);
    m_doc.SetFileHeaderFlags(0x10);
    // Flags add up over calls instead of replacing each other: 0x04 | 0x10 = 0x14.
    EXPECT_EQ(m_doc.GetLevel(), 0x14);
    m_doc.SetDataOffset(100);
    m_doc.SetTableChainOffset(200);
    m_doc.SetResourceSectionOffset(300);
    EXPECT_EQ(m_doc.GetDataOffset(), 100);
    EXPECT_EQ(m_doc.GetTableChainOffset(), 200);
    EXPECT_EQ(m_doc.GetResourceSectionOffset(), 300);
    EXPECT_EQ(m_doc.GetFileHeader()->m_dataOffset, 100);
    EXPECT_EQ(m_doc.GetFileHeader()->m_tableChainOffset, 200);
    EXPECT_EQ(m_doc.GetFileHeader()->m_resourceSectionOffset, 300);
    EXPECT_TRUE(m_doc.HasObjectTables());
    // With no header the accessors fall back to fixed answers: a null tag, offset -1 and no object
    // tables.
    m_doc.ReplaceFileHeader(nullptr);
    EXPECT_EQ(m_doc.GetFileTag(), nullptr);
    EXPECT_EQ(m_doc.GetDataOffset(), -1);
    EXPECT_FALSE(m_doc.HasObjectTables());
}

TEST_F(DocumentTest, TheCurrentPagesStoreAnswersForTheCurrentPage) {
    EXPECT_EQ(m_doc.GetCurrentPageObjectStore(), nullptr);
    EXPECT_FALSE(m_doc.QueryPageStore(0));
    for (int i = 0; i < 2; ++i) {
        m_doc.NewPage()->AddObject(MakeStroke(3, i), kTestPageKind, false);
    }
    ASSERT_TRUE(m_doc.SaveWorkingPage());
    ASSERT_NE(m_doc.LoadPage(1, false), nullptr);
    CPDPageObjectStore* store = m_doc.GetCurrentPageObjectStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store, m_doc.FindPageObjectStore(1));
    // The strokes added above are objects of the page, not of its store, so the store exists and
    // the query is still false.
    EXPECT_FALSE(m_doc.QueryPageStore(0));
    auto* mine = MakeStroke(2, 9);
    mine->SetOwnerId(m_doc.GetLocalUser());
    // AddLooseObject returns the new object's key, or 0 when it fails.
    ASSERT_NE(store->AddLooseObject(mine), 0u);
    EXPECT_TRUE(m_doc.QueryPageStore(0));
    // The count serves as a truth value: 0 shows that the stroke went to page 1's store and left
    // page 0's alone.
    EXPECT_FALSE(m_doc.FindPageObjectStore(0)->GetLooseCount());
}

// Two stored pages, each with a text object and a stroke; the display page is 0.
class PageTextTest : public DocumentTest {
protected:
    void SetUp() override {
        for (int i = 0; i < 2; ++i) {
            CPDPage* page = m_doc.NewPage();
            auto* text = static_cast<CPDTextObject*>(CreateObjectByType(&m_doc, kPDTypeText, 0, 0));
            ASSERT_NE(text, nullptr);
            ASSERT_TRUE(text->SetText(u"old", 3));
            // The keys are kept by page number because the tests address the objects by key after
            // the pages have been stored and read again.
            m_textKeys[i] = static_cast<DWORD>(page->AddObject(text, kTestPageKind, false));
            m_strokeKeys[i] = static_cast<DWORD>(page->AddObject(MakeStroke(3, i), kTestPageKind, false));
        }
        ASSERT_TRUE(m_doc.SaveWorkingPage());
        // The reset event makes page 0 the shown page; until then the last page created was the
        // one being worked on.
        ASSERT_TRUE(m_doc.OnEvent(kPDEventDocumentReset, m_doc.GetDocumentId()));
        ASSERT_NE(m_doc.GetDisplayPage(), nullptr);
        ASSERT_EQ(m_doc.GetCurrentPage()->GetPageNumber(), 0);
    }

    // Reads the text back from the current page. A missing key, an object of another class or a
    // string without text gives "(none)", so a failure shows up as a plain mismatch. The length
    // comes from the text record's count, not from a terminator, so a replacement that left the
    // old count in place would be noticed.
    std::u16string TextOnPage(DWORD key) {
        CPDPage* page = m_doc.GetCurrentPage();
        auto* text = dynamic_cast<CPDTextObject*>(page->GetObjectByKey(static_cast<int>(key)));
        // A text read from the page-data file names its string object by key.
        CPDStringObject* string = text ? text->GetStringObject(page) : nullptr;
        if (!string || !string->GetText()) {
            return u"(none)";
        }
        return std::u16string(static_cast<const char16_t*>(string->GetText()), text->GetRecord().count);
    }

    DWORD m_textKeys[2] = {};
    DWORD m_strokeKeys[2] = {};
};

TEST_F(PageTextTest, FieldTextReplacesTheBoundTextOnlyOnItsOwnPage) {
    // An entry ties a field id to an object key on a page: {2, 0, m_textKeys[1], 1} is field 2,
    // bound to the text of page 1.
    m_doc.AddUserEntry({1, 0, m_textKeys[0], 0});
    m_doc.AddUserEntry({2, 0, m_textKeys[1], 1});
    m_doc.AddUserEntry({3, 0, m_strokeKeys[0], 0});
    m_doc.AddUserEntry({1, 0, m_strokeKeys[0], 0});  // the first entry of an id wins
    // The cases share one document and run in order, so "after" is the text standing once the call
    // returns. The refused ones repeat "whole", left by the second case.
    struct Case {
        const char* name;
        BYTE id;
        const char16_t* text;
        // Counts characters, -1 meaning up to the terminator: 3 of "new text" leaves "new".
        int length;
        bool replaced;
        std::u16string after;
    };
    const Case cases[] = {
        {"bound on this page", 1, u"new text", 3, true, u"new"},
        {"length up to the terminator", 1, u"whole", -1, true, u"whole"},
        {"bound on another page", 2, u"elsewhere", -1, false, u"whole"},
        {"bound to an object without text", 3, u"none", -1, false, u"whole"},
        {"unknown field", 9, u"none", -1, false, u"whole"},
        {"no text", 1, nullptr, 4, false, u"whole"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_doc.SetPageText(c.id, c.text, c.length), c.replaced) << c.name;
        EXPECT_EQ(TextOnPage(m_textKeys[0]), c.after) << c.name;
    }
}

TEST_F(PageTextTest, AutoAdvanceIsSwitchedOnTheDisplayPage) {
    CPDPage* page = m_doc.GetCurrentPage();
    page->ArmAutoAdvance(true, 100);
    EXPECT_FALSE(page->IsAutoAdvanceArmed());  // only while auto-advance is on
    // Seen from the page, this call is what switches auto-advance on; arming before it had no
    // effect.
    m_doc.ForwardToCurrentPage(nullptr, 0, false);
    EXPECT_TRUE(page->IsAutoAdvanceOn());
    page->ArmAutoAdvance(true, 100);
    EXPECT_TRUE(page->IsAutoAdvanceArmed());
    EXPECT_EQ(page->GetArmedTick(), 100u);
    EXPECT_EQ(m_doc.CurrentPageQuery(0), 0);
    // Committing switches auto-advance off and disarms it as well, so a tick armed earlier does
    // not survive.
    m_doc.CurrentPageCommit();
    EXPECT_FALSE(page->IsAutoAdvanceOn());
    EXPECT_FALSE(page->IsAutoAdvanceArmed());
    m_doc.ForwardToPage(0);
    // Preset to a value other than 0, so that a failed read that still wrote to it would show.
    DWORD_PTR out = 7;
    EXPECT_FALSE(m_doc.SetPageControlProperty(1, "1", 0, 1));
    EXPECT_FALSE(m_doc.GetPageControlProperty(0, "1", 0, &out));
    EXPECT_EQ(out, 7);
}

TEST_F(DocumentTest, PageForwardersDoNothingWithoutALoadedPage) {
    m_doc.ForwardToCurrentPage(nullptr, 0, false);
    m_doc.CurrentPageCommit();
    m_doc.ForwardToPage(0);
    EXPECT_EQ(m_doc.CurrentPageQuery(0), 0);
    EXPECT_FALSE(m_doc.SetPageText(1, u"text", -1));
    DWORD_PTR out = 0;
    // Below the range, the first page number and one far beyond; with no pages in the document,
    // each of them is refused.
    for (int page : {-1, 0, 5}) {
        EXPECT_FALSE(m_doc.SetPageControlProperty(page, "1", 0, 1)) << page;
        EXPECT_FALSE(m_doc.GetPageControlProperty(page, "1", 0, &out)) << page;
    }
}

TEST_F(DocumentTest, ReleasingCachesKeepsThePreservedBytesAndTheFontEngineComesBack) {
    CPDPageStore* store = m_doc.GetPageStore();
    ASSERT_NE(store, nullptr);
    FileBytes kept = {1, 2, 3, 4, 5, 6, 7};
    CPDMemArchive source(kept.data(), static_cast<int>(kept.size()), false);
    int offset = store->AddRecord(source, static_cast<int>(kept.size()));
    ASSERT_GE(offset, 0);
    ASSERT_TRUE(m_doc.FontRendererState());
    m_doc.ReleaseCaches();
    // The window in memory is empty and the spill file exists, so GetRecord below has to bring the
    // bytes back from disk under the same offset.
    EXPECT_TRUE(store->GetWindowFlags() & kPDWindowEmpty);
    EXPECT_TRUE(store->SpillFileExists());
    DWORD size = 0;
    const BYTE* back = store->GetRecord(offset, &size);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(FileBytes(back, back + size), kept);
    EXPECT_TRUE(m_doc.FontRendererState());
}

TEST(Page, HeaderExtentIsSetOnTheHeader) {
    TestApp app;
    CPDDocument doc(&app);
    CPDPage page(&doc);
    // The first value needs more than 16 bits, so a narrower field would fail here.
    page.SetHeaderExtent(0x12345678, -5);
    EXPECT_EQ(page.GetHeader()->m_extent[0], 0x12345678);
    EXPECT_EQ(page.GetHeader()->m_extent[1], -5);
}

TEST_F(DocumentTest, NewPageTakesItsTitleAfterTheColon) {
    struct Case {
        const char* stored;
        std::u16string title;
    };
    // The character after the colon is skipped, normally a blank, and the rest is the title. In
    // "Colon and one:x" the skipped character is the x, which leaves nothing.
    const Case cases[] = {
        {"Slide 1: Welcome", u"Welcome"},
        {"No colon here", u""},
        {"Ends in a colon:", u""},
        {"Colon and one:x", u""},
    };
    int page = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // The title has to be there before NewPage, which picks it up while creating the page of
        // that number.
        m_doc.AddPageTitle(page++, c.stored);
        CPDPage* created = m_doc.NewPage();
        // GetTitle may return null, from which a string must not be constructed; null counts as an
        // empty title.
        EXPECT_EQ(std::u16string(created->GetTitle() ? created->GetTitle() : u""), c.title);
    }
}

TEST_F(DocumentTest, PageTitlesReplaceTheFirstVerticalTab) {
    m_doc.AddPageTitle(2, "a\vb\vc");
    EXPECT_STREQ(m_doc.FindPageTitle(2), "a-b\vc");
    EXPECT_EQ(m_doc.FindPageTitle(-1), nullptr);
    EXPECT_EQ(m_doc.FindPageTitle(3), nullptr);
}

TEST_F(DocumentTest, WorkingFilesAreRemovedWithTheDocument) {
    std::string pages;
    {
        CPDDocument doc(&m_app);
        AddTestPage(doc, 0, false);
        // Copied into a string outside the block, because the path is needed after the document is
        // gone.
        pages = doc.GetPageDataPath();
        EXPECT_TRUE(doc.PageFileExists());
        EXPECT_NE(pages.find("~p"), std::string::npos);
    }
    EXPECT_EQ(GetFileAttributesA(pages.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace

namespace {

// Reads a whole file in binary mode, so that no line-end translation alters the bytes. A file that
// cannot be opened gives an empty vector, the same as an empty file.
std::vector<BYTE> DocRecvFileBytes(const char* path) {
    std::vector<BYTE> bytes;
    if (FILE* f = std::fopen(path, "rb")) {
        // An int, not a BYTE: EOF must stay distinct from a stored 0xFF.
        int c;
        while ((c = std::fgetc(f)) != EOF) {
            bytes.push_back(static_cast<BYTE>(c));
        }
        std::fclose(f);
    }
    return bytes;
}

}  // namespace

TEST_F(DocumentTest, StoredPageBlockIsLinkedAfterTheLastHeaderAndACutChainStoresNothing) {
    m_doc.NewPage()->AddObject(MakeStroke(3, 1), kTestPageKind, false);
    ASSERT_TRUE(m_doc.SaveWorkingPage());
    m_doc.NewPage()->AddObject(MakeStroke(3, 2), kTestPageKind, false);
    ASSERT_TRUE(m_doc.SaveWorkingPage());
    const std::vector<BYTE> before = DocRecvFileBytes(m_doc.GetPageDataPath());
    const int second = m_doc.GetPageOffset(1);
    ASSERT_GT(second, 0);
    // The second page's bytes, stored again as page 1's received block.
    std::vector<BYTE> body(before.begin() + second, before.end());
    CPDMemBlock block(static_cast<int>(body.size()));
    ASSERT_EQ(block.Write(0, body.data(), static_cast<int>(body.size())), static_cast<int>(body.size()));
    std::vector<DWORD> keys = PageObjectKeys(m_doc.LoadPage(1, false));
    ASSERT_TRUE(m_doc.StorePageBlock(&block, 1));
    // The block is appended at the old end of the file, and the entry moves on to it.
    EXPECT_EQ(m_doc.GetPageOffset(1), static_cast<int>(before.size()));
    const std::vector<BYTE> after = DocRecvFileBytes(m_doc.GetPageDataPath());
    ASSERT_EQ(after.size(), before.size() + body.size());
    // Just the appended part is compared with the body: linking the block writes into a header
    // that lies before it.
    EXPECT_TRUE(std::equal(body.begin(), body.end(), after.begin() + static_cast<std::ptrdiff_t>(before.size())));
    EXPECT_EQ(PageObjectKeys(m_doc.LoadPage(1, false)), keys);

    // The last header's link pointed back at the first: the walk stops and nothing is stored.
    int lastSlot = -1;
    {
        CPDFileReader chain;
        ASSERT_TRUE(chain.Open(m_doc.GetPageDataPath()));
        PDWalkPageChain(chain, m_doc.GetFormatVersion(), 0, [&](int at, const CPDPageHeader& header, int) {
            // Overwritten at each header, so the last one's value remains. m_nextSlot counts from
            // the header's own start, hence the addition of its position.
            lastSlot = at + header.m_nextSlot;
            return true;
        });
    }
    ASSERT_GT(lastSlot, 0);
    {
        CPDFileArchive file;
        ASSERT_TRUE(file.Open(m_doc.GetPageDataPath(), kPDOpenAlways, kPDAccessReadWrite));
        // Offset 0 is where the first header lies, so the chain now runs in a circle.
        PDPatchAt(file, lastSlot, static_cast<DWORD>(0));
    }
    // Read after the patch, which itself changed the file; the refused store is measured against
    // this state.
    const std::vector<BYTE> cut = DocRecvFileBytes(m_doc.GetPageDataPath());
    const int offset = m_doc.GetPageOffset(1);
    EXPECT_FALSE(m_doc.StorePageBlock(&block, 1));
    EXPECT_EQ(DocRecvFileBytes(m_doc.GetPageDataPath()), cut);
    EXPECT_EQ(m_doc.GetPageOffset(1), offset);
    EXPECT_FALSE(m_doc.StorePageBlock(nullptr, 1));
}
