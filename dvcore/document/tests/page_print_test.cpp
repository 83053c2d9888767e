// Pages placed on printer paper, read back from the printed PDF by poppler's pdftoppm; the
// capture printer's names.
#include "page_print.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Grey picture of a printed page, one byte a pixel, rows stored without padding, so pixel (x, y)
// lies at y * width + x. PrintFilledPage reads it from the rendered file and DarkExtent scans it.
struct PrintedGray {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
    // Indexes without a bounds check, so x and y must lie inside the picture. Values 0 to 127
    // count as dark.
    bool Dark(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] < 128; }
};

// One page holding a black page-sized rectangle, printed and rendered at 30 dots per inch.
PrintedGray PrintFilledPage(const std::string& name, int pageWidth, int pageHeight, bool* mapped) {
    std::string pdf = ::testing::TempDir() + "/" + name + ".pdf";
    std::string pgm = ::testing::TempDir() + "/" + name;
    HDC printer = CreateDCA("WINSPOOL", "PDF Printer", nullptr, nullptr);
    EXPECT_NE(printer, nullptr);
    DOCINFOA doc{sizeof(DOCINFOA), name.c_str(), pdf.c_str(), nullptr, 0};
    EXPECT_GT(StartDocA(printer, &doc), 0);
    EXPECT_GT(StartPage(printer), 0);
    *mapped = PDMapPageToPrinter(printer, pageWidth, pageHeight);
    // A refused mapping skips the fill but not the page's end, so the PDF still holds one blank
    // page to render.
    if (*mapped) {
        // The rectangle is in page units; the mapping just set scales and places it on the paper.
        RECT page = {0, 0, pageWidth, pageHeight};
        FillRect(printer, &page, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    EXPECT_GT(EndPage(printer), 0);
    EXPECT_GT(EndDoc(printer), 0);
    DeleteDC(printer);
    // With -singlefile pdftoppm adds only .pgm to the name, no page number, and the read below
    // relies on that.
    std::string cmd = "pdftoppm -r 30 -gray -singlefile " + pdf + " " + pgm;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    PrintedGray out;
    std::ifstream in(pgm + ".pgm", std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> out.width >> out.height >> maxValue;
    // Exactly one whitespace byte parts the header from the pixels. Skipping whitespace in general
    // would also swallow leading pixels of value 10 or 32.
    in.get();
    out.pixels.assign(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(magic, "P5");
    EXPECT_EQ(out.pixels.size(), static_cast<size_t>(out.width) * out.height);
    return out;
}

// The first and last dark row and column, -1 when nothing is dark.
void DarkExtent(const PrintedGray& g, int& top, int& bottom, int& left, int& right) {
    top = bottom = left = right = -1;
    for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) {
            if (g.Dark(x, y)) {
                // Rows come in rising order, so the first dark one stays top and the latest
                // becomes bottom. Columns start over in each row, so left and right need a real
                // minimum and maximum.
                top = top < 0 ? y : top;
                bottom = y;
                left = left < 0 || x < left ? x : left;
                right = x > right ? x : right;
            }
        }
    }
}

}  // namespace

TEST(PagePrint, PageIsCentredBetweenEqualBands) {
    struct Case {
        const char* name;
        int width;
        int height;
    } cases[] = {{"wide_page", 960, 540}, {"tall_page", 300, 900}, {"square_page", 500, 500}};
    for (const Case& c : cases) {
        bool mapped = false;
        PrintedGray g = PrintFilledPage(c.name, c.width, c.height, &mapped);
        ASSERT_TRUE(mapped);
        ASSERT_GT(g.width, 0);
        int top, bottom, left, right;
        DarkExtent(g, top, bottom, left, right);
        ASSERT_GE(top, 0) << c.name;
        int above = top;
        // bottom is the last dark row itself, hence the 1: in a picture 330 high with bottom at
        // 299, 30 rows lie below.
        int below = g.height - 1 - bottom;
        int before = left;
        int after = g.width - 1 - right;
        EXPECT_NEAR(above, below, 1) << c.name;
        EXPECT_NEAR(before, after, 1) << c.name;
        // The page keeps its proportions and fills the paper along one axis but the margins.
        double shown = static_cast<double>(right - left + 1) / (bottom - top + 1);
        EXPECT_NEAR(shown, static_cast<double>(c.width) / c.height, 0.05) << c.name;
        // At 30 dots per inch 12 pixels are 0.4 inch. Only one pair of bands has to be that
        // narrow, since the other axis takes up the difference in proportions.
        EXPECT_TRUE(above <= 12 || before <= 12) << c.name;
    }
}

TEST(PagePrint, PageWithoutSizePrintsBlank) {
    // 0 gives a page of 0 x 300, 1 gives 400 x 0. mapped starts out true, so the false expected
    // below has to come from the call.
    for (int zero : {0, 1}) {
        bool mapped = true;
        PrintedGray g = PrintFilledPage(zero ? "no_height" : "no_width", zero ? 400 : 0, zero ? 0 : 300, &mapped);
        EXPECT_FALSE(mapped);
        int top, bottom, left, right;
        DarkExtent(g, top, bottom, left, right);
        EXPECT_EQ(top, -1);
    }
}

TEST(PagePrint, CapturePrinterNames) {
    struct Case {
        const char* name;
        bool capture;
    } cases[] = {
        {"Orvane Document Loader", true},
        {"orvane document loader 2", true},
        {"MARROWBY DOCUMENT LOADER", true},
        {"Marrowby Document Loader (copy)", true},
        {"Orvane Document Loade", false},
        {"PDF Printer", false},
        {"My Orvane Document Loader", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PDIsCapturePrinter(c.name), c.capture) << (c.name ? c.name : "null");
    }
    // Only the bytes within the limit count.
    EXPECT_FALSE(PDIsCapturePrinter("Orvane Document Loader", 10));
}

namespace {

// Pages that print their number; Cancel is pressed while one given page is drawn.
class NumberedPages : public IPDPagePrinter {
public:
    // Pages count from 0 here. The number is kept even for a page that is refused, so m_loaded
    // still at -1 means no page was ever asked for.
    bool LoadPage(int page) override {
        m_loaded = page;
        return page != m_unloadable;
    }
    void DrawPage(HDC dc) override {
        PDMapPageToPrinter(dc, 400, 300);
        std::string text = "Page " + std::to_string(m_loaded + 1);
        TextOutA(dc, 20, 20, text.c_str(), static_cast<int>(text.size()));
        // The flag is raised after the page's text is out, so the page being drawn still appears
        // in the PDF and the ones after it do not.
        if (m_loaded == m_cancelAt) {
            m_abort->store(1);
        }
        // Counted before the sleep, so a thread that sees the count rise finds the job still busy
        // with this page.
        m_drawn.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(m_drawMs));
    }
    void ShowMessage(UINT id, UINT flags) override { m_messages.push_back({id, flags}); }

    // Must be set before a page equal to m_cancelAt is drawn; with m_cancelAt at -1 it is not used
    // and may stay null.
    std::atomic<int>* m_abort = nullptr;
    int m_cancelAt = -1;
    int m_unloadable = -1;
    int m_loaded = -1;
    int m_drawMs = 0;
    std::atomic<int> m_drawn{0};
    std::vector<std::pair<UINT, UINT>> m_messages;
};

// The text of each page of the PDF, as pdftotext reads it.
std::vector<std::string> PrintedPageTexts(const std::string& pdf) {
    std::string txt = pdf + ".txt";
    std::string cmd = "pdftotext -layout " + pdf + " " + txt;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(txt, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> pages;
    std::stringstream split(all);
    // pdftotext ends each page with a form feed. A blank page becomes an empty string, so the
    // pages after it keep their positions.
    for (std::string page; std::getline(split, page, '\f');) {
        size_t a = page.find_first_not_of(" \n");
        size_t b = page.find_last_not_of(" \n");
        pages.push_back(a == std::string::npos ? "" : page.substr(a, b - a + 1));
    }
    while (!pages.empty() && pages.back().empty()) {
        pages.pop_back();
    }
    return pages;
}

}  // namespace

TEST(PagePrint, CopiesOfARangeCancelAndSkippedPages) {
    struct Case {
        const char* name;
        // Copies, whole document or not, first page, last page, printer. Pages count from 1 and
        // copies are collated: {2, false, 3, 5} gives 3, 4, 5, 3, 4, 5. With true the range is
        // ignored, so 9 to 9 still prints all six.
        PDPrintChoice choice;
        // Counts from 0, as does unloadable: 3 cancels during "Page 4", which drops the rest of
        // that copy and the whole second one.
        int cancelAt;
        int unloadable;
        std::vector<std::string> printed;
    } cases[] = {
        {"range_copies", {2, false, 3, 5, "PDF Printer"}, -1, -1,
         {"Page 3", "Page 4", "Page 5", "Page 3", "Page 4", "Page 5"}},
        {"cancel_on_4", {2, false, 3, 5, "PDF Printer"}, 3, -1, {"Page 3", "Page 4"}},
        {"all_pages", {1, true, 9, 9, "PDF Printer"}, -1, -1, {"Page 1", "Page 2", "Page 3", "Page 4", "Page 5", "Page 6"}},
        {"skip_unloadable", {1, false, 1, 3, "PDF Printer"}, -1, 1, {"Page 1", "Page 3"}},
        {"range_past_the_end", {1, false, 5, 40, "PDF Printer"}, -1, -1, {"Page 5", "Page 6"}},
    };
    for (const Case& c : cases) {
        std::string pdf = ::testing::TempDir() + "/" + c.name + ".pdf";
        // A PDF left by an earlier run must not pass for this one's output.
        std::remove(pdf.c_str());
        HDC printer = CreateDCA("WINSPOOL", "PDF Printer", pdf.c_str(), nullptr);
        ASSERT_NE(printer, nullptr);
        std::atomic<int> abort{0};
        NumberedPages pages;
        pages.m_abort = &abort;
        pages.m_cancelAt = c.cancelAt;
        pages.m_unloadable = c.unloadable;
        ASSERT_TRUE(PDMayPrint(6, c.choice, pages)) << c.name;
        // A cancelled job and one with a skipped page count as printed too, and neither shows a
        // message.
        EXPECT_TRUE(PDPrintPages(printer, c.name, 6, c.choice, pages, abort)) << c.name;
        // Read before the context goes: a readable PDF means the document was ended.
        EXPECT_EQ(PrintedPageTexts(pdf), c.printed) << c.name;
        DeleteDC(printer);
        EXPECT_TRUE(pages.m_messages.empty()) << c.name;
    }
}

TEST(PagePrint, RefusedJobsTellWhy) {
    NumberedPages pages;
    PDPrintChoice choice{1, true, 1, 1, "PDF Printer"};
    EXPECT_FALSE(PDMayPrint(0, choice, pages));
    PDPrintChoice capture{1, true, 1, 1, "orvane document loader 2"};
    EXPECT_FALSE(PDMayPrint(3, capture, pages));
    // The folder does not exist, so the context is created but the document cannot be started.
    HDC printer = CreateDCA("WINSPOOL", "PDF Printer", "/nonexistent-folder/out.pdf", nullptr);
    ASSERT_NE(printer, nullptr);
    std::atomic<int> abort{0};
    EXPECT_FALSE(PDPrintPages(printer, "refused", 3, choice, pages, abort));
    DeleteDC(printer);
    std::vector<std::pair<UINT, UINT>> expected = {
        {kPDMsgNoPagesToPrint, 0}, {kPDMsgCapturePrinter, MB_ICONEXCLAMATION}, {kPDMsgPrinterRefused, 0}};
    EXPECT_EQ(pages.m_messages, expected);
    // The refusal came before any page was loaded.
    EXPECT_EQ(pages.m_loaded, -1);
}

TEST(PagePrint, DestroyingAPrintingJobStopsItAndEndsTheDocument) {
    std::string pdf = ::testing::TempDir() + "/stopped_job.pdf";
    std::remove(pdf.c_str());
    HDC printer = CreateDCA("WINSPOOL", "PDF Printer", pdf.c_str(), nullptr);
    ASSERT_NE(printer, nullptr);
    NumberedPages pages;
    // Eighteen pages at 100 ms each take at least 1.8 seconds, so the job is still printing when
    // it is destroyed.
    pages.m_drawMs = 100;
    PDPrintChoice choice{3, true, 1, 1, "PDF Printer"};
    // Declared outside the block, like the printer and the pages, because the job's thread uses
    // them by reference until the destructor has waited for it.
    std::atomic<bool> ended{false};
    {
        CPDPrintThread job;
        ASSERT_TRUE(job.Start([&](const std::atomic<int>& abort) {
            PDPrintPages(printer, "stopped", 6, choice, pages, abort);
            ended.store(true);
        }));
        // A job that is already running refuses a second start.
        EXPECT_FALSE(job.Start([](const std::atomic<int>&) {}));
        // Without a finished drawing the stop could come before the first page and leave no text
        // to check.
        while (pages.m_drawn.load() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(job.IsRunning());
    }
    // The job was waited for, not cut off: its document is whole.
    EXPECT_TRUE(ended.load());
    std::vector<std::string> printed = PrintedPageTexts(pdf);
    ASSERT_FALSE(printed.empty());
    // Three copies of six pages would be 18; fewer shows that the job was stopped early.
    EXPECT_LT(printed.size(), 18u);
    for (size_t i = 0; i < printed.size(); ++i) {
        // The seventh page, index 6, starts the second copy: 6 % 6 + 1 is "Page 1" again.
        EXPECT_EQ(printed[i], "Page " + std::to_string(i % 6 + 1));
    }
    DeleteDC(printer);
}
