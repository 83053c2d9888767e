// The bundled sample: the committed file is what the generator writes, its pages render
// through the page renderer at the size and with the colours expected, the same before
// saving and after loading, its pictures and its text show where they stand, and the
// host program's PNG files show them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../../dvcore/app/dv_app.h"
#include "../../dvcore/document/document.h"
#include "../../dvcore/document/page.h"
#include "../../dvcore/model/measuring_dc.h"
#include "../../dvcore/objects/composite_object.h"
#include "../../dvcore/objects/record_object.h"
#include "../../dvcore/objects/shape.h"
#include "../../dvcore/objects/text_body.h"
#include "../../dvcore/objects/text_frame.h"
#include "../../dvcore/objects/text_object.h"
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

// The largest difference of one channel between two 0xRRGGBB colours.
int Distance(DWORD a, DWORD b) {
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    }
    return most;
}

// Objects on each page's list: composites only.
constexpr size_t kListed[kPDSamplePageCount] = {6, 60, 5, 5, 3};

// The page with its annotations, as the host program renders it.
std::vector<DWORD> Render(CPDDocument& doc, CPDPage* page) {
    PageCanvas canvas(page->GetWidth(), page->GetHeight());
    EXPECT_TRUE(canvas.Render(doc, *page));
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
    // The generator program in a process of its own, as the README runs it: the keys of
    // table shapes' records count on from the process's earlier ones.
    const std::string path = TempPath("written.kvf");
    int status = 0;
    const std::string out = RunCommand(std::string(PD_MAKE_SAMPLE) + " " + path, &status);
    ASSERT_EQ(status, 0) << out;
    const std::vector<char> written = ReadBytes(path);
    DeleteFileA(path.c_str());
    const std::vector<char> committed = ReadBytes(PD_SAMPLE_FILE);
    ASSERT_FALSE(committed.empty()) << PD_SAMPLE_FILE;
    EXPECT_TRUE(written == committed) << "the sample builder changed: run make_sample samples/sample.kvf";
}

TEST(Sample, EveryCompositeOfTheCommittedFileFindsItsShapes) {
    // A shape stored in a class the factory does not make for its type does not read back,
    // and its composite draws nothing.
    CDvApp app;
    CPDDocument doc(&app);
    ASSERT_TRUE(doc.LoadFromPath(PD_SAMPLE_FILE));
    for (int i = 0; i < kPDSamplePageCount; ++i) {
        CPDPage* page = doc.LoadPage(i, false);
        ASSERT_NE(page, nullptr);
        for (CPDCompositeObject* composite : page->GetObjectList()) {
            ASSERT_GT(composite->GetChildCount(), 0);
            for (WORD c = 0; c < composite->GetChildCount(); ++c) {
                const CPDCompositeChild* child = composite->GetChildAt(c);
                ASSERT_NE(child, nullptr);
                EXPECT_NE(dynamic_cast<CPDShape*>(child->object), nullptr) << "page " << i << " key " << child->key;
            }
        }
    }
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
            EXPECT_EQ(page->GetObjectList().size(), kListed[i]);
            before.push_back(Render(doc, page));
        }
        for (const PDSampleSpot* spot = PDSampleSpots(); spot->page >= 0; ++spot) {
            SCOPED_TRACE(testing::Message() << "page " << spot->page << " at " << spot->x << "," << spot->y);
            const POINT p = PixelOf(*spot, kPDDefaultPageWidth, kPDDefaultPageHeight);
            const DWORD shown = before[size_t(spot->page)][size_t(p.y) * CPDPage::kRenderWidth + size_t(p.x)];
            EXPECT_LE(Distance(shown & 0xFFFFFF, Rgb(spot->color)), spot->tolerance) << std::hex << shown;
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
        EXPECT_TRUE(Render(doc, page) == before[static_cast<size_t>(i)]);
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
            unsigned read = 0;
            ASSERT_EQ(std::sscanf(pixel.c_str(), "%6x", &read), 1) << pixel;
            EXPECT_LE(Distance(read, Rgb(spot->color)), spot->tolerance) << pixel << " at " << spot->x << "," << spot->y;
        }
    }
    std::filesystem::remove_all(folder);
}

namespace {

// The committed sample opened as the host program opens it.
class OpenedSample : public testing::Test {
protected:
    void SetUp() override {
        m_app.StartupHook();
        ASSERT_TRUE(m_doc.LoadFromPath(PD_SAMPLE_FILE));
    }
    // The page rendered as render_pages renders it.
    CPDPage* RenderPage(int index) {
        CPDPage* page = m_doc.LoadPage(index, false);
        if (!page) {
            return nullptr;
        }
        m_canvas = std::make_unique<PageCanvas>(page->GetWidth(), page->GetHeight());
        EXPECT_TRUE(m_canvas->Render(m_doc, *page));
        return page;
    }
    // The pixel rectangle that shows the page rectangle.
    RECT Pixels(const RECT& r, const CPDPage* page) const {
        const int w = page->GetWidth(), h = page->GetHeight(), lines = m_canvas->height();
        return RECT{r.left * CPDPage::kRenderWidth / w, r.top * lines / h, r.right * CPDPage::kRenderWidth / w,
                    r.bottom * lines / h};
    }

    CDvApp m_app;
    CPDDocument m_doc{&m_app};
    std::unique_ptr<PageCanvas> m_canvas;
};

struct TextShapeRuns {
    RECT frame;                // the shape, page units
    std::vector<RECT> runs;    // each run's box, page units
};

// Every shape of the page with text, and the run boxes of its paragraphs and bullets, as
// the page's own objects report them.
std::vector<TextShapeRuns> TextRuns(CPDPage* page, CPDDocument* doc) {
    std::vector<TextShapeRuns> out;
    for (CPDCompositeObject* composite : page->GetObjectList()) {
        for (WORD i = 0; i < composite->GetChildCount(); ++i) {
            auto* shape = dynamic_cast<CPDShape*>(composite->GetChildAt(i)->object);
            CPDTextBody* body = shape ? shape->GetTextBody(page) : nullptr;
            if (!body) {
                continue;
            }
            const CPDCompositePlacement& at = *composite->GetPlacement();
            TextShapeRuns shown{{at.x, at.y, at.x + at.width, at.y + at.height}, {}};
            for (DWORD key : body->GetItemKeys()) {
                auto* frame = dynamic_cast<CPDTextFrame*>(PDFindObjectByKey(key, page, doc));
                if (!frame) {
                    continue;
                }
                std::vector<CPDTextObject*> texts = frame->GetTextObjects();
                if (frame->GetBulletTextObject()) {
                    texts.push_back(frame->GetBulletTextObject());
                }
                for (CPDTextObject* text : texts) {
                    RECT box{};
                    text->GetRunBounds(&box);
                    shown.runs.push_back(box);
                }
            }
            out.push_back(shown);
        }
    }
    return out;
}

}  // namespace

// Each run of the text page is drawn inside the box its text object reports (the system's
// fonts stand in for the fonts the document does not carry), and no ink lies outside
// them in the shapes.
TEST_F(OpenedSample, TextPageInksEachRunBoxAndNothingOutside) {
    CPDPage* page = RenderPage(kPDSampleTextPage);
    ASSERT_NE(page, nullptr);
    const std::vector<TextShapeRuns> shapes = TextRuns(page, &m_doc);
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0].runs.size(), 1u);  // the title
    EXPECT_EQ(shapes[1].runs.size(), 6u);  // two paragraphs of five runs, and a bullet
    for (const TextShapeRuns& shape : shapes) {
        const RECT area = Pixels(shape.frame, page);
        // The shape's own fill, where no text stands.
        const DWORD paper = m_canvas->At(area.left + 3, area.top + 3);
        auto ink = [&](int x, int y) { return Distance(m_canvas->At(x, y), paper) > 48; };
        std::vector<RECT> boxes;
        for (const RECT& run : shape.runs) {
            SCOPED_TRACE(testing::Message() << "run at " << run.left << "," << run.top);
            const RECT box = Pixels(run, page);
            ASSERT_GT(box.right - box.left, 4);
            int inked = 0;
            for (int y = box.top; y < box.bottom; ++y) {
                for (int x = box.left; x < box.right; ++x) {
                    inked += ink(x, y);
                }
            }
            // A glyph's worth of ink at the least for every character the box holds.
            EXPECT_GT(inked, (box.right - box.left) * (box.bottom - box.top) / 20);
            const int slack = (box.bottom - box.top) / 8 + 1;
            boxes.push_back({box.left - slack, box.top - slack, box.right + slack, box.bottom + slack});
        }
        int stray = 0;
        for (int y = area.top + 2; y < area.bottom - 2; ++y) {
            for (int x = area.left + 2; x < area.right - 2; ++x) {
                const bool inBox = std::any_of(boxes.begin(), boxes.end(), [&](const RECT& b) {
                    return x >= b.left && x < b.right && y >= b.top && y < b.bottom;
                });
                stray += !inBox && ink(x, y);
            }
        }
        EXPECT_EQ(stray, 0);
    }
}

// The tiled rectangle repeats both colours of its tile all over; the picture shapes and
// the picture-filled heart are checked at the sample's spots.
TEST_F(OpenedSample, TexturedRectangleRepeatsItsTile) {
    CPDPage* page = RenderPage(kPDSamplePicturePage);
    ASSERT_NE(page, nullptr);
    const RECT area = Pixels(kPDSampleTextured, page);
    // Each quarter of the rectangle left of the small picture over its corner.
    for (int q = 0; q < 4; ++q) {
        SCOPED_TRACE(q);
        const int left = area.left + 4, top = area.top + 4, w = (area.right - area.left) / 2 - 8,
                  h = (area.bottom - area.top) / 3 - 8;
        const int x0 = left + (q % 2) * w, y0 = top + (q / 2) * h;
        int dark = 0, light = 0;
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + w; ++x) {
                dark += Distance(m_canvas->At(x, y), Rgb(kPDSampleTileDark)) <= 4;
                light += Distance(m_canvas->At(x, y), Rgb(kPDSampleTileLight)) <= 4;
            }
        }
        EXPECT_GT(dark, w * h / 4);
        EXPECT_GT(light, w * h / 4);
    }
}

// The printed records' hatched bar shows its brush's lines and the fill's background
// between them, and nothing else.
TEST_F(OpenedSample, HatchedRecordShowsBothOfItsColours) {
    CPDPage* page = RenderPage(kPDSampleRecordsPage);
    ASSERT_NE(page, nullptr);
    // The bar's right end, clear of the stroke annotation over its other part.
    RECT bar = kPDSampleHatchedBar;
    bar.left = 10400;
    const RECT area = Pixels(bar, page);
    int ink = 0, paper = 0, other = 0, all = 0;
    for (int y = area.top + 1; y < area.bottom - 1; ++y) {
        for (int x = area.left + 1; x < area.right - 1; ++x) {
            const DWORD c = m_canvas->At(x, y);
            ++all;
            ink += c == Rgb(kPDSampleHatchInk);
            paper += c == Rgb(kPDSampleHatchPaper);
            other += c != Rgb(kPDSampleHatchInk) && c != Rgb(kPDSampleHatchPaper);
        }
    }
    EXPECT_GT(ink, all / 8);
    EXPECT_GT(paper, all / 2);
    EXPECT_EQ(other, 0);
}

namespace {

// The page drawn on a bitmap of its own, read out and copied onto the canvas, step by
// step as the renderer is meant to do it.
std::vector<DWORD> RenderByCopy(CPDPage& page) {
    PageCanvas canvas(page.GetWidth(), page.GetHeight());
    const int lines = canvas.height();
    HDC measuring = PDAcquireMemoryDC();
    HDC memory = CreateCompatibleDC(measuring);
    HBITMAP bitmap = CreateCompatibleBitmap(measuring, CPDPage::kRenderWidth, lines);
    HGDIOBJ old = SelectObject(memory, bitmap);
    PatBlt(memory, 0, 0, CPDPage::kRenderWidth, lines, WHITENESS);
    SetMapMode(memory, MM_ANISOTROPIC);
    SetViewportExtEx(memory, CPDPage::kRenderWidth, lines, nullptr);
    SetWindowExtEx(memory, page.GetWidth(), page.GetHeight(), nullptr);
    page.DrawWhole(&memory);
    SelectObject(memory, old);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), CPDPage::kRenderWidth, lines, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<DWORD> bits(size_t(CPDPage::kRenderWidth) * size_t(lines));
    EXPECT_EQ(GetDIBits(memory, bitmap, 0, UINT(lines), bits.data(), &info, DIB_RGB_COLORS), lines);
    EXPECT_NE(StretchDIBits(*canvas.dc(), 0, 0, page.GetWidth(), page.GetHeight(), 0, 0, CPDPage::kRenderWidth,
                            lines, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY),
              0);
    DeleteObject(bitmap);
    DeleteDC(memory);
    PDReleaseMemoryDC();
    GdiFlush();
    return canvas.Pixels();
}

// Drawing state a caller may leave in its DC; none of it reaches the rendered page.
void UnsettleDrawingState(HDC dc) {
    SetROP2(dc, R2_NOTXORPEN);
    SetBkMode(dc, TRANSPARENT);
    SetBkColor(dc, RGB(255, 0, 0));
    SetTextColor(dc, RGB(0, 255, 0));
    SetTextAlign(dc, TA_BOTTOM | TA_RIGHT);
    SetTextCharacterExtra(dc, 7);
    SetArcDirection(dc, AD_CLOCKWISE);
    SetPolyFillMode(dc, WINDING);
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 3, 5, nullptr);
    MoveToEx(dc, 200, 300, nullptr);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    SelectObject(dc, GetStockObject(WHITE_PEN));
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
}

}  // namespace

// Every page rendered onto the caller's picture, bare or with drawing state of the
// caller's own, or onto a clipped one (all of it inside the clip), holds to the last
// byte what the page drawn on a bitmap of its own and copied over holds.
TEST_F(OpenedSample, PagesRenderAsTheirCopyFromABitmapOfTheirOwn) {
    for (int i = 0; i < kPDSamplePageCount; ++i) {
        SCOPED_TRACE(i);
        CPDPage* page = m_doc.LoadPage(i, false);
        ASSERT_NE(page, nullptr);
        const std::vector<DWORD> copied = RenderByCopy(*page);
        for (int variant = 0; variant < 3; ++variant) {
            SCOPED_TRACE(variant);
            PageCanvas canvas(page->GetWidth(), page->GetHeight());
            if (variant == 1) {
                UnsettleDrawingState(*canvas.dc());
            } else if (variant == 2) {
                HRGN all = CreateRectRgn(0, 0, canvas.width(), canvas.height());
                SelectClipRgn(*canvas.dc(), all);
                DeleteObject(all);
            }
            ASSERT_TRUE(page->RenderToDib(canvas.dc()));
            GdiFlush();
            EXPECT_TRUE(canvas.Pixels() == copied);
        }
    }
}
