// The fonts that shared tables bring, as the sharing view hands their blocks to the document
// waiting for them: the page shown draws the characters a table adds as soon as it arrives.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../../document/tests/embedded_font_page.h"
#include "../../model/memory_block.h"
#include "../../model/page_header.h"
#include "remote_view.h"
#include "share_globals.h"

namespace {

constexpr LONG kRfPageWidth = 7200;
constexpr LONG kRfPageHeight = 5400;
constexpr DWORD kRfPageBlock = 700;
constexpr DWORD kRfTableBlock = 710;

// The boxes along the middle row of the ink of the page's text.
int BoxesAlongTheRun(CPDPage& page) {
    EfPagePicture picture(kRfPageWidth, kRfPageHeight);
    if (!picture.Render(page)) {
        return -1;
    }
    const std::vector<DWORD> pixels = picture.Pixels();
    const EfInk ink = EfInkOf(pixels, picture.Width());
    if (!ink.Any()) {
        return 0;
    }
    const int row = (ink.box.top + ink.box.bottom) / 2;
    int boxes = 0;
    bool before = false;
    for (int x = ink.box.left; x < ink.box.right; ++x) {
        const bool inked = EfInked(pixels[static_cast<size_t>(row) * picture.Width() + x]);
        boxes += inked && !before;
        before = inked;
    }
    return boxes;
}

// The presenter's pages: the first two bring the letters of the face, A and B, then X and Y;
// the third draws all four and refers to both tables.
TEST(ReceivedFonts, TheShownPageDrawsTheLettersATableAddsAsItArrives) {
    CPDDocument presenter(nullptr);
    const std::u16string letters[] = {u"AB", u"XY"};
    for (const std::u16string& codes : letters) {
        CPDPage* page = presenter.NewPage();
        page->SetSize(kRfPageWidth, kRfPageHeight);
        EfAddEmbeddedFont(presenter, *page, EfBoxFont("Test Sans", codes));
        ASSERT_TRUE(presenter.SaveWorkingPage());
    }
    CPDPage* shown = presenter.NewPage();
    shown->SetSize(kRfPageWidth, kRfPageHeight);
    EfRun run;
    run.text = u"AXBY";
    EfAddTextShape(presenter, *shown, run);
    ASSERT_EQ(presenter.GetStoredTableCount(), 2);
    for (int i = 0; i < presenter.GetStoredTableCount(); ++i) {
        shown->GetHeader()->AddTableRef(presenter.GetStoredTable(i)->GetTableId());
    }
    ASSERT_TRUE(presenter.SaveWorkingPage());
    std::unique_ptr<CPDPageHeader> header(presenter.ReadPageHeader(2));
    ASSERT_NE(header, nullptr);
    std::vector<std::unique_ptr<CPDMemBlock>> tables;
    std::vector<WORD> ids;
    ASSERT_TRUE(presenter.BuildPageTableBlocks(tables, ids, header.get()));
    ASSERT_EQ(tables.size(), 2u);
    std::unique_ptr<CPDMemBlock> pageBlock(presenter.ReadPageBlock(2));
    ASSERT_NE(pageBlock, nullptr);

    // The attendee has heard of the page and of its tables.
    CPDDocument attendee(nullptr);
    attendee.SetPageCount(3);
    auto* entry = new CPDPageEntry;
    entry->m_pageNumber = 2;
    entry->m_blockId = static_cast<int>(kRfPageBlock);
    entry->m_receivedHeader = presenter.ReadPageHeader(2);
    ASSERT_TRUE(attendee.AddPageEntry(entry));
    for (size_t i = 0; i < tables.size(); ++i) {
        ASSERT_TRUE(attendee.AddPendingTable(new PDPendingTable{ids[i], static_cast<DWORD>(kRfTableBlock + i), 0}));
    }
    CDvRemoteView view(nullptr);
    view.m_document = &attendee;
    PDSetSharingView(&view);
    // The page and the first table arrive: the page is shown with A and B.
    view.SharedDataReceived(0, kRfPageBlock, pageBlock->GetHandle(), 0);
    view.SharedDataReceived(0, kRfTableBlock, tables[0]->GetHandle(), 0);
    CPDPage* page = attendee.LoadPage(2, false);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(BoxesAlongTheRun(*page), 2);
    // The second table brings X and Y: the page shown draws them without being loaded again.
    view.SharedDataReceived(0, kRfTableBlock + 1, tables[1]->GetHandle(), 0);
    ASSERT_EQ(attendee.GetPage(2, 0), page);
    EXPECT_EQ(BoxesAlongTheRun(*page), 4);
    view.m_document = nullptr;
    PDSetSharingView(nullptr);
}

}  // namespace
