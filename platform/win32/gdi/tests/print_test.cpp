// Printer DCs: a document of pages becomes a PDF with as many pages.
#include "gdi_fixture.h"

#include <fstream>
#include <sstream>

namespace {

int CountPdfPages(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string pdf = ss.str();
    int pages = 0;
    for (size_t pos = pdf.find("/Type /Page"); pos != std::string::npos; pos = pdf.find("/Type /Page", pos + 1))
        pages += pdf.compare(pos, 12, "/Type /Pages") != 0;
    return pdf.rfind("%PDF", 0) == 0 ? pages : -1;
}

TEST(Printing, DocumentBecomesAPdfWithItsPages) {
    HDC printer = CreateDCA("WINSPOOL", "PDF Printer", nullptr, nullptr);
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(GetDeviceCaps(printer, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(GetDeviceCaps(printer, LOGPIXELSX), 300);
    EXPECT_EQ(GetDeviceCaps(printer, HORZRES), 2550);
    std::string path = ::testing::TempDir() + "/printed.pdf";
    DOCINFOA doc{sizeof(DOCINFOA), "Test document", path.c_str(), nullptr, 0};
    EXPECT_EQ(StartPage(printer), SP_ERROR);  // no document yet
    ASSERT_GT(StartDocA(printer, &doc), 0);
    for (int page = 0; page < 3; ++page) {
        ASSERT_GT(StartPage(printer), 0);
        Rectangle(printer, 100, 100, 1000 + page * 100, 600);
        TextOutA(printer, 100, 700, "Page", 4);
        ASSERT_GT(EndPage(printer), 0);
    }
    ASSERT_GT(EndDoc(printer), 0);
    EXPECT_EQ(CountPdfPages(path), 3);
    EXPECT_EQ(EndDoc(printer), SP_ERROR);
    DeleteDC(printer);
}

TEST(Printing, AbortedDocumentLeavesNoFile) {
    HDC printer = CreateDCA("WINSPOOL", "PDF Printer", nullptr, nullptr);
    std::string path = ::testing::TempDir() + "/aborted.pdf";
    DOCINFOA doc{sizeof(DOCINFOA), "Aborted", path.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(printer, &doc), 0);
    StartPage(printer);
    EXPECT_GT(AbortDoc(printer), 0);
    EXPECT_FALSE(std::ifstream(path).good());
    DeleteDC(printer);
}

}  // namespace
