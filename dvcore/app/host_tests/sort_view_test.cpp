// The sorter's thumbnails as the host sees them: rendered once into a cached file an outside
// reader opens, then drawn from that file; a damaged file is rendered again.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../document/document.h"
#include "../document/page.h"
#include "dv_app.h"
#include "viewer_host_fixture.h"
#include "views.h"

namespace {

// Letter size in twips.
constexpr int kSortTestLetterWidth = 12240;
constexpr int kSortTestLetterHeight = 15840;

std::string SortTestRun(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) {
            out += buffer;
        }
        pclose(pipe);
    }
    return out;
}

class SortViewHost : public ViewerHost {
protected:
    // Thumbnail files are named by document and page: a folder of its own keeps other test
    // processes' viewers from writing or deleting the same names meanwhile.
    void SetUp() override {
        char folder[] = "/tmp/pd_sort_view_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_tempFolder = folder;
        if (const char* previous = std::getenv("TMPDIR")) {
            m_previousTemp = previous;
            m_hadTemp = true;
        }
        setenv("TMPDIR", folder, 1);
        ViewerHost::SetUp();
        ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
        m_app = PDGetDvApp();
        m_sorter = dynamic_cast<CDvWbSortView*>(static_cast<CDvViewBase*>(m_app->GetViews()[2]));
        ASSERT_NE(m_sorter, nullptr);
        m_document = m_app->CreateNamedDocument("", true, "tab", nullptr, true, 0, true);
        ASSERT_NE(m_document, nullptr);
        for (int i = 0; i < 2; ++i) {
            m_document->NewPage();
            m_document->SaveWorkingPage();
        }
        for (int i = 0; i < m_document->GetPageEntryCount(); ++i) {
            CPDPageEntry* entry = m_document->GetPageEntry(i);
            ASSERT_NE(entry, nullptr);
            entry->m_left = 0;
            entry->m_top = 0;
            entry->m_right = kSortTestLetterWidth;
            entry->m_bottom = kSortTestLetterHeight;
        }
        CPDPage* page = m_document->GetPage(0, 1);
        ASSERT_NE(page, nullptr);
        page->SetSize(kSortTestLetterWidth, kSortTestLetterHeight);
        m_sorter->m_document = m_document;
        m_screen = GetDC(nullptr);
        m_dc = CreateCompatibleDC(m_screen);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kSortTestSide, -kSortTestSide, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        m_surface = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_pixels), nullptr, 0);
        ASSERT_NE(m_surface, nullptr);
        m_old = SelectObject(m_dc, m_surface);
    }
    void TearDown() override {
        SelectObject(m_dc, m_old);
        DeleteObject(m_surface);
        DeleteDC(m_dc);
        ReleaseDC(nullptr, m_screen);
        m_document->DeleteThumbnailFiles();
        m_sorter->m_document = nullptr;
        ViewerHost::TearDown();
        if (m_hadTemp) {
            setenv("TMPDIR", m_previousTemp.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_tempFolder, ignored);
    }
    std::vector<DWORD> Pixels() {
        GdiFlush();
        return std::vector<DWORD>(m_pixels, m_pixels + kSortTestSide * kSortTestSide);
    }
    void Clear() {
        RECT all = {0, 0, kSortTestSide, kSortTestSide};
        FillRect(m_dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    }

    static constexpr int kSortTestSide = 200;
    std::string m_tempFolder;
    std::string m_previousTemp;
    bool m_hadTemp = false;
    CDvApp* m_app = nullptr;
    CDvWbSortView* m_sorter = nullptr;
    CPDDocument* m_document = nullptr;
    HDC m_screen = nullptr;
    HDC m_dc = nullptr;
    HBITMAP m_surface = nullptr;
    HGDIOBJ m_old = nullptr;
    DWORD* m_pixels = nullptr;
};

TEST_F(SortViewHost, ALetterThumbnailIsRenderedOnceIntoAFileAndThenReadFromIt) {
    m_sorter->SetThumbPercent(50);
    m_sorter->ComputeThumbSize();
    EXPECT_EQ(m_sorter->GetThumbWidth(), 120);
    EXPECT_EQ(m_sorter->GetThumbHeight(), 155);

    Clear();
    ASSERT_TRUE(m_sorter->DrawThumbnail(m_dc, 0, 10, 10));
    EXPECT_EQ(m_sorter->GetRenderedThumbs(), 1);
    EXPECT_EQ(m_sorter->GetCachedThumbs(), 0);
    const std::vector<DWORD> rendered = Pixels();
    // The black frame of the cell is drawn where it belongs: (x - 8 + 6, y - 8 + 6).
    EXPECT_EQ(rendered[8 * kSortTestSide + 8] & 0xFFFFFF, 0u);

    char path[MAX_PATH];
    ASSERT_TRUE(m_document->GetThumbnailFile(path, 0));
    EXPECT_EQ(std::filesystem::file_size(path), 54u + 408u * 183u);
    // An outside reader takes it as a 136 x 183 bitmap.
    EXPECT_EQ(SortTestRun(std::string("identify -format '%m %w %h' '") + path + "' 2>/dev/null"), "BMP3 136 183");

    Clear();
    ASSERT_TRUE(m_sorter->DrawThumbnail(m_dc, 0, 10, 10));
    EXPECT_EQ(m_sorter->GetRenderedThumbs(), 1);
    EXPECT_EQ(m_sorter->GetCachedThumbs(), 1);
    EXPECT_EQ(Pixels(), rendered);

    // A damaged file is rendered again, the same.
    std::filesystem::resize_file(path, 54 + 408);
    Clear();
    ASSERT_TRUE(m_sorter->DrawThumbnail(m_dc, 0, 10, 10));
    EXPECT_EQ(m_sorter->GetRenderedThumbs(), 2);
    EXPECT_EQ(Pixels(), rendered);
    EXPECT_EQ(std::filesystem::file_size(path), 54u + 408u * 183u);

    // A new thumbnail height discards the files.
    m_sorter->SetThumbPercent(100);
    m_sorter->ComputeThumbSize();
    EXPECT_EQ(m_sorter->GetThumbWidth(), 240);
    ASSERT_TRUE(m_sorter->DrawThumbnail(m_dc, 0, 10, 10));
    EXPECT_EQ(m_sorter->GetRenderedThumbs(), 3);
    EXPECT_EQ(m_sorter->GetCachedThumbs(), 1);
}

}  // namespace
