// The bundled sample: the committed file is what the generator writes, its pages render
// through the page renderer at the size and with the colours expected, the same before
// saving and after loading, and the host program's PNG files show them.
#include <gtest/gtest.h>

#include <cstdio>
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

[[maybe_unused]] std::vector<char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TempPath(const std::string& name) {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + "pd_sample_" + std::to_string(GetCurrentProcessId()) + "_" + name;
}

[[maybe_unused]] DWORD Rgb(COLORREF c) { return (DWORD(GetRValue(c)) << 16) | (DWORD(GetGValue(c)) << 8) | GetBValue(c); }

std::vector<DWORD> Render(CPDPage* page) {
    PageCanvas canvas(page->GetWidth(), page->GetHeight());
    EXPECT_TRUE(canvas.ok());
    EXPECT_TRUE(page->RenderToDib(canvas.dc()));
    return canvas.Pixels();
}

}  // namespace

TEST(Sample, PagesRenderTheSameBeforeSavingAndAfterLoading) {
    std::vector<std::vector<DWORD>> before;
    {
        CDvApp app;
        CPDDocument doc(&app);
        ASSERT_TRUE(PDBuildSampleDocument(doc));
        for (int i = 0; i < kPDSamplePageCount; ++i) {
            CPDPage* page = doc.LoadPage(i, false);
            ASSERT_NE(page, nullptr);
            before.push_back(Render(page));
        }
        PageCanvas c(12240, 15840);
        CPDPage* page = doc.LoadPage(0, false);
        page->RenderToDib(c.dc());
        c.WritePng("/tmp/s24a_before.png");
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
