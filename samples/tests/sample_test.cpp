// The bundled sample: the committed file is what the generator writes, its pages render
// through the page renderer at the size and with the colours expected, the same before
// saving and after loading, and the host program's PNG files show them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../dvcore/app/dv_app.h"
#include "../../dvcore/model/document.h"
#include "../../dvcore/model/page.h"
#include "../page_canvas.h"
#include "../sample_document.h"

namespace {

std::vector<char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TempPath(const std::string& name) {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + "pd_sample_" + std::to_string(GetCurrentProcessId()) + "_" + name;
}

DWORD Rgb(COLORREF c) { return (DWORD(GetRValue(c)) << 16) | (DWORD(GetGValue(c)) << 8) | GetBValue(c); }

std::vector<DWORD> Render(CPDPage* page) {
    PageCanvas canvas(page->GetWidth(), page->GetHeight());
    EXPECT_TRUE(canvas.ok());
    EXPECT_TRUE(page->RenderToDib(canvas.dc()));
    return canvas.Pixels();
}

// The pixel of a rendered page that shows the page point.
POINT PixelOf(const PDSampleSpot& spot, int pageWidth, int pageHeight) {
    const int lines = CPDPage::GetRenderHeight(pageWidth, pageHeight);
    return POINT{spot.x * CPDPage::kRenderWidth / pageWidth, spot.y * lines / pageHeight};
}

// Runs the command; its standard output.
std::string RunCommand(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        *status = -1;
        return out;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        out += buffer;
    }
    *status = pclose(pipe);
    return out;
}

}  // namespace

TEST(Sample, CommittedFileIsWhatTheGeneratorWrites) {
    const std::string path = TempPath("written.kvf");
    ASSERT_TRUE(PDWriteSampleFile(path.c_str()));
    const std::vector<char> written = ReadBytes(path);
    DeleteFileA(path.c_str());
    const std::vector<char> committed = ReadBytes(PD_SAMPLE_FILE);
    ASSERT_FALSE(committed.empty()) << PD_SAMPLE_FILE;
    EXPECT_TRUE(written == committed) << "the sample builder changed: run make_sample samples/sample.kvf";
}

TEST(Sample, PagesRenderTheSameBeforeSavingAndAfterLoading) {
    std::vector<std::vector<DWORD>> before;
    {
        CDvApp app;
        CPDDocument doc(&app);
        ASSERT_TRUE(PDBuildSampleDocument(doc));
        for (int i = 0; i < kPDSamplePageCount; ++i) {
            CPDPage* page = doc.LoadPage(i, false);
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->GetObjectList().size(), i == kPDSampleBusiestPage ? 60u : 6u - i);
            before.push_back(Render(page));
        }
        for (const PDSampleSpot* spot = PDSampleSpots(); spot->page >= 0; ++spot) {
            SCOPED_TRACE(testing::Message() << "page " << spot->page << " at " << spot->x << "," << spot->y);
            const POINT p = PixelOf(*spot, kPDDefaultPageWidth, kPDDefaultPageHeight);
            EXPECT_EQ(before[size_t(spot->page)][size_t(p.y) * CPDPage::kRenderWidth + size_t(p.x)] & 0xFFFFFF,
                      Rgb(spot->color));
        }
    }
    const std::string path = TempPath("roundtrip.kvf");
    ASSERT_TRUE(PDWriteSampleFile(path.c_str()));
    CDvApp app;
    CPDDocument doc(&app);
    ASSERT_TRUE(doc.LoadFromPath(path.c_str()));
    ASSERT_EQ(doc.GetPageCount(), kPDSamplePageCount);
    for (int i = 0; i < kPDSamplePageCount; ++i) {
        SCOPED_TRACE(i);
        CPDPage* page = doc.LoadPage(i, false);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(Render(page) == before[static_cast<size_t>(i)]);
    }
    DeleteFileA(path.c_str());
}

// The host program, as the README's command runs it: one PNG a page, read back by
// ImageMagick, of the rendered size and with the sample's colours at the known spots.
TEST(Sample, HostProgramWritesOnePngPerPageThatShowsIt) {
    const std::string folder = TempPath("pictures");
    int status = 0;
    const std::string out = RunCommand(std::string(PD_RENDER_PAGES) + " " + PD_SAMPLE_FILE + " " + folder, &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("viewer library: "), std::string::npos) << out;
    for (int i = 0; i < kPDSamplePageCount; ++i) {
        SCOPED_TRACE(i);
        char name[32];
        std::snprintf(name, sizeof name, "/page-%02d.png", i + 1);
        const std::string png = folder + name;
        EXPECT_NE(out.find(png), std::string::npos) << out;
        // Size and the number of colours: a blank page has one.
        const std::string info = RunCommand("identify -format '%w %h %k' '" + png + "'", &status);
        ASSERT_EQ(status, 0) << png;
        int width = 0, height = 0, colours = 0;
        ASSERT_EQ(std::sscanf(info.c_str(), "%d %d %d", &width, &height, &colours), 3) << info;
        EXPECT_EQ(width, 1728);
        EXPECT_EQ(height, 2236);
        EXPECT_GT(colours, 2);
        for (const PDSampleSpot* spot = PDSampleSpots(); spot->page >= 0; ++spot) {
            if (spot->page != i) {
                continue;
            }
            const POINT p = PixelOf(*spot, kPDDefaultPageWidth, kPDDefaultPageHeight);
            const std::string pixel = RunCommand("convert '" + png + "' -format '%[hex:p{" + std::to_string(p.x) + "," +
                                              std::to_string(p.y) + "}]' info:",
                                          &status);
            char expected[8];
            std::snprintf(expected, sizeof expected, "%06X", unsigned(Rgb(spot->color)));
            EXPECT_EQ(pixel.substr(0, 6), expected) << spot->x << "," << spot->y;
        }
    }
    std::filesystem::remove_all(folder);
}
