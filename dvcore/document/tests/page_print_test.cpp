// Pages placed on printer paper, read back from the printed PDF by poppler's pdftoppm; the
// capture printer's names.
#include "page_print.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct PrintedGray {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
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
    if (*mapped) {
        RECT page = {0, 0, pageWidth, pageHeight};
        FillRect(printer, &page, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    EXPECT_GT(EndPage(printer), 0);
    EXPECT_GT(EndDoc(printer), 0);
    DeleteDC(printer);
    std::string cmd = "pdftoppm -r 30 -gray -singlefile " + pdf + " " + pgm;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    PrintedGray out;
    std::ifstream in(pgm + ".pgm", std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> out.width >> out.height >> maxValue;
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
        int below = g.height - 1 - bottom;
        int before = left;
        int after = g.width - 1 - right;
        EXPECT_NEAR(above, below, 1) << c.name;
        EXPECT_NEAR(before, after, 1) << c.name;
        // The page keeps its proportions and fills the paper along one axis but the margins.
        double shown = static_cast<double>(right - left + 1) / (bottom - top + 1);
        EXPECT_NEAR(shown, static_cast<double>(c.width) / c.height, 0.05) << c.name;
        EXPECT_TRUE(above <= 12 || before <= 12) << c.name;
    }
}

TEST(PagePrint, PageWithoutSizePrintsBlank) {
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
