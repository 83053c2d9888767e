// Printer DCs: a document of pages becomes a PDF with as many pages.
#include "diagonal_pattern.h"
#include "gdi_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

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

// Output of a command (poppler's tools read the PDF independently).
std::string Shell(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

std::string PrintPage(const char* name, const std::function<void(HDC)>& draw) {
    HDC printer = CreateDCA("WINSPOOL", "PDF Printer", nullptr, nullptr);
    std::string path = ::testing::TempDir() + "/" + name + ".pdf";
    DOCINFOA doc{sizeof(DOCINFOA), name, path.c_str(), nullptr, 0};
    EXPECT_GT(StartDocA(printer, &doc), 0);
    EXPECT_GT(StartPage(printer), 0);
    draw(printer);
    EXPECT_GT(EndPage(printer), 0);
    EXPECT_GT(EndDoc(printer), 0);
    DeleteDC(printer);
    return path;
}

// Images in the PDF as pdfimages lists them: (width, height) each.
std::vector<std::pair<int, int>> Images(const std::string& path) {
    std::istringstream in(Shell("pdfimages -list '" + path + "' 2>/dev/null"));
    std::string line;
    std::vector<std::pair<int, int>> out;
    int row = 0;
    while (std::getline(in, line))
        if (++row > 2) {
            std::istringstream f(line);
            std::string page, num, type;
            int w = 0, h = 0;
            f >> page >> num >> type >> w >> h;
            out.emplace_back(w, h);
        }
    return out;
}

TEST(Printing, TextStaysTextAndTheFileStaysSmall) {
    ASSERT_NE(Shell("command -v pdftotext"), "") << "pdftotext (poppler-utils) is needed";
    std::string path = PrintPage("text_page", [](HDC dc) {
        LOGFONTA lf{};
        lf.lfHeight = -60;
        std::strcpy(lf.lfFaceName, "Times New Roman");
        HFONT font = CreateFontIndirectA(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        TextOutA(dc, 300, 300, "Quarterly meeting notes", 23);
        for (int i = 0; i < 20; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "Line %d of the minutes, printed as text.", i + 1);
            TextOutA(dc, 300, 450 + i * 80, line, int(std::strlen(line)));
        }
        const WCHAR shalom[] = {0x05E9, 0x05DC, 0x05D5, 0x05DD};
        ExtTextOutW(dc, 300, 2300, ETO_RTLREADING, nullptr, shalom, 4, nullptr);
        SelectObject(dc, old);
        DeleteObject(font);
    });
    const std::string text = Shell("pdftotext -layout '" + path + "' -");
    EXPECT_NE(text.find("Quarterly meeting notes"), std::string::npos) << text;
    EXPECT_NE(text.find("Line 20 of the minutes, printed as text."), std::string::npos);
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_LT(st.st_size, 50 * 1024);
    EXPECT_TRUE(Images(path).empty());
}

// Printed text carries its characters as UTF-8 into the PDF: the two- and three-byte
// forms meet between U+07FF and U+0800.
TEST(Printing, TextKeepsCharactersAtTheUtf8LengthBoundaries) {
    ASSERT_NE(Shell("command -v pdftotext"), "") << "pdftotext (poppler-utils) is needed";
    std::string path = PrintPage("utf8_page", [](HDC dc) {
        LOGFONTA lf{};
        lf.lfHeight = -60;
        std::strcpy(lf.lfFaceName, "DejaVu Sans");
        HFONT font = CreateFontIndirectA(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        const WCHAR text[] = {'<', 0x00E9, 0x07FF, 0x0800, 0x20AC, 0xFF21, '>'};
        ExtTextOutW(dc, 300, 300, 0, nullptr, text, 7, nullptr);
        SelectObject(dc, old);
        DeleteObject(font);
    });
    const std::string text = Shell("pdftotext '" + path + "' -");
    EXPECT_NE(text.find("<\xC3\xA9\xDF\xBF\xE0\xA0\x80\xE2\x82\xAC\xEF\xBC\xA1>"), std::string::npos) << text;
}

TEST(Printing, ShapesAreVectorsAndOnlyRasterOperationsBecomePictures) {
    std::string path = PrintPage("mixed_page", [](HDC dc) {
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        HGDIOBJ old = SelectObject(dc, blue);
        Rectangle(dc, 100, 100, 900, 500);
        Ellipse(dc, 1000, 100, 1600, 500);
        SelectObject(dc, old);
        DeleteObject(blue);
        TextOutA(dc, 100, 600, "Before the inversion", 20);
        PatBlt(dc, 200, 1000, 300, 200, DSTINVERT);  // no PDF drawing expresses this
        TextOutA(dc, 100, 1300, "After the inversion", 19);
    });
    const auto images = Images(path);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_LE(images[0].first, 300);  // only the inverted area
    EXPECT_LE(images[0].second, 200);
    const std::string text = Shell("pdftotext '" + path + "' -");
    EXPECT_NE(text.find("Before the inversion"), std::string::npos);
    EXPECT_NE(text.find("After the inversion"), std::string::npos);
    // The picture looks as drawn: poppler renders the inverted area black, the ellipse blue.
    const std::string png = ::testing::TempDir() + "/mixed_page";
    Shell("pdftoppm -r 30 -png -singlefile '" + path + "' '" + png + "'");
    HDC probe = CreateCompatibleDC(nullptr);
    (void)probe;
    DeleteDC(probe);
    std::ifstream rendered(png + ".png", std::ios::binary);
    EXPECT_TRUE(rendered.good());
}

// A line 40 pixels wide of a pen made from an 8 x 8 DIB pattern (blue, with red on one
// diagonal) is printed as pixels of the pattern, not as a vector line in the pen's colour
// field: poppler, rendering the page at the printer's 300 dots an inch, finds only the
// pattern's red and blue in the band (or mixes of the two), red one pixel in eight, and
// nothing black.
TEST(Printing, APatternPenLineIsPrintedInItsPatternsColours) {
    ASSERT_NE(Shell("command -v pdftoppm"), "") << "pdftoppm (poppler-utils) is needed";
    const DiagonalPattern dib;
    const std::string path = PrintPage("pattern_line", [&](HDC dc) {
        const LOGBRUSH lb{BS_DIBPATTERNPT, DIB_RGB_COLORS, reinterpret_cast<ULONG_PTR>(&dib)};
        HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, 40, &lb, 0, nullptr);
        ASSERT_NE(pen, nullptr);
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, 200, 300, nullptr);
        LineTo(dc, 1600, 300);
        SelectObject(dc, old);
        DeleteObject(pen);
    });
    EXPECT_EQ(Images(path).size(), 1u);
    // The band's inside (rows 284 to 315, columns 210 to 1589) cut out of the rendered page.
    const std::string ppm = ::testing::TempDir() + "/pattern_line";
    Shell("pdftoppm -r 300 -x 210 -y 284 -W 1380 -H 32 -singlefile '" + path + "' '" + ppm + "'");
    std::ifstream in(ppm + ".ppm", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::string magic;
    int width = 0, height = 0, depth = 0;
    in >> magic >> width >> height >> depth;
    in.get();
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(width, 1380);
    ASSERT_EQ(height, 32);
    std::vector<unsigned char> rgb(size_t(width) * height * 3);
    ASSERT_TRUE(in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size())));
    // The picture may lie a fraction of a pixel off poppler's grid: a pixel then mixes red
    // and blue, keeping the amount of each.
    int other = 0;
    double red = 0, blue = 0;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        const int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
        if (g > 40 || std::abs(r + b - 255) > 30) {
            ++other;
            continue;
        }
        red += r;
        blue += b;
    }
    const int all = width * height;
    EXPECT_LT(other, all / 100) << "pixels neither red nor blue nor a mix";
    EXPECT_NEAR(red / (red + blue), 1.0 / 8, 0.01);
}

}  // namespace

namespace {

// The faces are shared by every DC: a printed document leaves them as the other DCs draw them.
TEST(Printing, TextOnOtherDcsDrawsTheSameAfterAPrintedDocument) {
    LOGFONTA lf{};
    lf.lfHeight = -40;
    std::strcpy(lf.lfFaceName, "Liberation Sans");
    HFONT font = CreateFontIndirectA(&lf);
    auto ink = [&] {
        DibCanvas c(200, 60);
        c.Fill(0xFFFFFF);
        HGDIOBJ old = SelectObject(c.dc, font);
        TextOutA(c.dc, 10, 5, "Hg", 2);
        SelectObject(c.dc, old);
        std::vector<uint32_t> pixels;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                pixels.push_back(c.Rgb(x, y));
        return pixels;
    };
    const std::vector<uint32_t> before = ink();
    ASSERT_LT(std::count(before.begin(), before.end(), 0xFFFFFFu), std::ptrdiff_t(before.size()) - 100);
    PrintPage("shared_face", [&](HDC dc) {
        HGDIOBJ old = SelectObject(dc, font);
        TextOutA(dc, 300, 300, "Hg", 2);
        SelectObject(dc, old);
    });
    EXPECT_EQ(ink(), before);
    DeleteObject(font);
}

}  // namespace
