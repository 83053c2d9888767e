// Text in the fonts a document embeds, as a meeting client shows and prints it: documents
// opened, switched between, closed and printed through the host's entry, each page drawn by
// the page's own renderer or rasterised from the printed file by an independent reader.
#include "viewer_host_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../../document/tests/embedded_font_page.h"
#include "../../anim/anim_effect_sequence.h"
#include "../../anim/anim_sequence.h"
#include "../../model/page_header.h"
#include "dv_app.h"
#include "system_dialogs.h"

namespace {

constexpr LONG kEfPageWidth = 7200;
constexpr LONG kEfPageHeight = 5400;

// The characters of the test faces: letters, digits, the space and the tab.
const std::u16string kEfCodes = u" \tABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// A page of the document: the fonts it embeds and the runs it shows.
struct EfPage {
    std::vector<pdtest::PackageRecipe> fonts;
    std::vector<EfRun> runs;
    // With an animation sequence (of no effects), as an animated slide has.
    bool animated = false;
};

// What a file's header says beside its pages.
struct EfHeader {
    const char* tag = nullptr;
    BYTE version = 0;  // 0: the current one
    BYTE level = 0;
};

// The user at the print dialog prints every page into the file g_efPrintOutput.
std::string g_efPrintOutput;

BOOL EfPrintEverything(HWND, PRINTDLGA& record) {
    HostPrintChoice choice;
    choice.output = g_efPrintOutput;
    return HostAnswerPrintDialog(record, choice);
}

// The first page of a printed file rasterised by poppler at the resolution, as rows of
// 0xRRGGBB pixels; empty when it cannot be read.
struct EfRaster {
    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels;
};

EfRaster EfRasterise(const std::string& pdf, int dpi) {
    EfRaster raster;
    const std::string stem = pdf + ".raster";
    const std::string command =
        "pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile '" + pdf + "' '" + stem + "'";
    if (std::system(command.c_str()) != 0) {
        return raster;
    }
    std::ifstream in(stem + ".ppm", std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> raster.width >> raster.height >> maxValue;
    in.get();
    if (magic != "P6" || raster.width <= 0 || raster.height <= 0) {
        return {};
    }
    std::vector<unsigned char> rgb(static_cast<size_t>(raster.width) * raster.height * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        raster.pixels.push_back(static_cast<DWORD>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]));
    }
    return raster;
}

class EmbeddedFonts : public ViewerAppHost {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ViewerAppHost::SetUp());
        m_app->GetContext().m_online = 0;
    }
    void TearDown() override {
        pd::user::setPrintDialogHandler(nullptr);
        CPDMod::IsRemotePrinting(false);
        ViewerAppHost::TearDown();
    }

    // A document file of the pages, written by the document model.
    std::string Write(const std::string& name, const std::vector<EfPage>& pages, const EfHeader& header = {}) {
        const std::string path = m_folder + "/" + name;
        CPDDocument document(m_app);
        if (header.version) {
            document.GetFileHeader()->m_version = header.version;
        }
        if (header.tag) {
            document.SetFileTag(header.tag);
        }
        if (header.level) {
            document.SetFileHeaderFlags(header.level);
        }
        for (const EfPage& spec : pages) {
            CPDPage* page = document.NewPage();
            page->SetSize(kEfPageWidth, kEfPageHeight);
            for (const pdtest::PackageRecipe& font : spec.fonts) {
                EfAddEmbeddedFont(document, *page, font);
            }
            for (const EfRun& run : spec.runs) {
                EfAddTextShape(document, *page, run);
            }
            if (spec.animated) {
                auto* sequence = new CPDAnimSequence();
                sequence->SetDocument(&document);
                auto* main = new CPDAnimEffectSequence(sequence);
                main->SetDocument(&document);
                sequence->SetMainSequence(main);
                EXPECT_NE(page->AddObject(sequence, kPDKindAnimation, false), 0);
                page->LinkAnimationSequence();
                page->GetHeader()->m_flags |= kPDPageAnimated;
            }
            EXPECT_TRUE(document.SaveWorkingPage());
        }
        EXPECT_TRUE(document.SaveFile(path.c_str(), 0));
        return path;
    }
    // Opens the file through the host's entry: the document it became, now the active one.
    CPDDocument* Open(const std::string& path) {
        EXPECT_EQ(m_mod->GetApp().OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 1);
        auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
        EXPECT_NE(document, nullptr);
        return document;
    }
    // The page the document shows, drawn by its own renderer.
    std::vector<DWORD> Render(CPDDocument& document) {
        CPDPage* page = document.GetPage(static_cast<unsigned>(std::max(document.GetCurrentPageNumber(), 0)), 0);
        EfPagePicture picture(kEfPageWidth, kEfPageHeight);
        if (!page || !picture.Render(*page)) {
            ADD_FAILURE() << "the page does not render";
            return {};
        }
        return picture.Pixels();
    }
    // One page of the run alone in a fresh file, opened and drawn; the ink of its text.
    EfInk InkOf(const std::string& name, const EfRun& run, const EfHeader& header = {},
                std::vector<DWORD>* pixels = nullptr) {
        CPDDocument* document = Open(Write(name, {{{EfBoxFont("Test Sans", kEfCodes)}, {run}}}, header));
        std::vector<DWORD> drawn = document ? Render(*document) : std::vector<DWORD>();
        if (pixels) {
            *pixels = drawn;
        }
        return drawn.empty() ? EfInk{} : EfInkOf(drawn, CPDPage::kRenderWidth);
    }
    // The pixel of a page coordinate.
    static int Px(LONG units) { return static_cast<int>(units * CPDPage::kRenderWidth / kEfPageWidth); }
};

// A presentation's underline is half the font's line thickness, at least a pixel; another
// document's is the whole. The box font's line is 100 of 2048 units: at 480 page units (115
// pixels) that is 5.6, drawn 6 pixels thick, and 3 in a presentation.
TEST_F(EmbeddedFonts, APresentationsUnderlinesAreHalfTheFontsLineThickness) {
    EfRun run;
    run.text = u"HHHH";
    run.style = kPDStyleUnderline;
    struct Case {
        const char* name;
        const char* tag;
        int rows;
    } cases[] = {{"plain.kvf", nullptr, 6}, {"slides.kvf", "PPT", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EfHeader header;
        header.tag = c.tag;
        std::vector<DWORD> pixels;
        const EfInk ink = InkOf(c.name, run, header, &pixels);
        ASSERT_TRUE(ink.Any());
        // Between the first two letters only the line is inked.
        const int between = Px(run.at.x) + (Px(run.height) * 960 + 1024) / 2048;
        int rows = 0;
        for (int y = ink.box.top; y < ink.box.bottom; ++y) {
            rows += EfInked(pixels[static_cast<size_t>(y) * CPDPage::kRenderWidth + between]);
        }
        EXPECT_EQ(rows, c.rows);
    }
}

// Advances far from the font's own are taken as given in documents of format version 10 and
// later; older documents refit them, spreading the run's width evenly over its letters. The
// letters' advances are 3, 1, 1 and 3 half-ems of 480 units: the second letter starts 720
// units after the first as given, 480 refitted.
TEST_F(EmbeddedFonts, AdvancesOfOlderDocumentsAreRefittedToTheRunsWidth) {
    EfRun run;
    run.text = u"HHHH";
    run.advances = {720, 240, 240, 720};
    struct Case {
        const char* name;
        BYTE version;
        LONG second;
    } cases[] = {{"current.kvf", 0, 720}, {"version9.kvf", 9, 480}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EfHeader header;
        header.version = c.version;
        std::vector<DWORD> pixels;
        const EfInk ink = InkOf(c.name, run, header, &pixels);
        ASSERT_TRUE(ink.Any());
        // The letters' left edges along a row through their middle.
        const int row = (ink.box.top + ink.box.bottom) / 2;
        std::vector<int> starts;
        for (int x = ink.box.left; x < ink.box.right; ++x) {
            const bool inked = EfInked(pixels[static_cast<size_t>(row) * CPDPage::kRenderWidth + x]);
            const bool before = EfInked(pixels[static_cast<size_t>(row) * CPDPage::kRenderWidth + x - 1]);
            if (inked && !before) {
                starts.push_back(x);
            }
        }
        ASSERT_EQ(starts.size(), 4u);
        EXPECT_NEAR(starts[1] - starts[0], Px(c.second), 1);
        // The run's width is the advances' whole either way.
        EXPECT_NEAR(starts[3] - starts[0], Px(c.version ? 1440 : 1200), 1);
    }
}

// In documents of kind 100 and more a tab with an advance draws nothing and only moves on; in
// others the font's glyph for it is drawn.
TEST_F(EmbeddedFonts, TabsOfNewerDocumentsOnlyMoveTheRunOn) {
    EfRun run;
    run.text = u"H\tH";
    run.advances = {240, 480, 240};
    struct Case {
        const char* name;
        BYTE level;
        bool tabInked;
    } cases[] = {{"older.kvf", 0, true}, {"newer.kvf", 100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EfHeader header;
        header.level = c.level;
        std::vector<DWORD> pixels;
        const EfInk ink = InkOf(c.name, run, header, &pixels);
        ASSERT_TRUE(ink.Any());
        // The tab's cell lies from 240 to 720 units along the run.
        const RECT tab{Px(run.at.x + 250), ink.box.top, Px(run.at.x + 710), ink.box.bottom};
        EXPECT_EQ(EfInkOf(pixels, CPDPage::kRenderWidth, tab).Any(), c.tabInked);
        // The letter after the tab is drawn where the tab's advance puts it.
        EXPECT_GE(ink.box.right, Px(run.at.x + 720 + 200));
    }
}

// Each document's text draws with its own fonts whichever document was shown or closed last,
// on screen and on paper: two documents embed faces the system does not have, and the first
// one's page draws the same after the second was opened, shown, printed from and closed.
TEST_F(EmbeddedFonts, EachDocumentDrawsAndPrintsWithItsOwnFonts) {
    const auto file = [&](const std::string& name, const std::string& face, int glyphWidth) {
        pdtest::PackageRecipe font = EfBoxFont(face, kEfCodes);
        for (pdtest::CharRecipe& c : font.chars) {
            c.x1 = c.x0 + glyphWidth;
        }
        EfRun run;
        run.text = u"Tested";
        run.face = face;
        return Write(name, {{{font}, {run}}});
    };
    const std::string first = file("first.kvf", "Test Sans A", 300);
    const std::string second = file("second.kvf", "Test Sans B", 900);
    pd::user::setPrintDialogHandler(EfPrintEverything);
    // Printed as for a participant who asked for it, the page painted on the printer itself.
    CPDMod::IsRemotePrinting(true);
    const auto print = [&](CPDDocument& document, const std::string& name) {
        g_efPrintOutput = m_folder + "/" + name;
        m_mod->GetApp().FilePrint(static_cast<unsigned long>(document.GetDocumentId()));
        return EfRasterise(g_efPrintOutput, 100);
    };

    CPDDocument* a = Open(first);
    ASSERT_NE(a, nullptr);
    const DWORD aId = static_cast<DWORD>(a->GetDocumentId());
    const std::vector<DWORD> shown = Render(*a);
    ASSERT_FALSE(shown.empty());
    const EfInk ink = EfInkOf(shown, CPDPage::kRenderWidth);
    ASSERT_TRUE(ink.Any());
    // The run is the embedded face's: six thin boxes along its middle row.
    std::vector<int> widths;
    const int row = (ink.box.top + ink.box.bottom) / 2;
    bool before = false;
    for (int x = ink.box.left; x < ink.box.right; ++x) {
        const bool inked = EfInked(shown[static_cast<size_t>(row) * CPDPage::kRenderWidth + x]);
        if (inked && !before) {
            widths.push_back(0);
        }
        if (inked) {
            ++widths.back();
        }
        before = inked;
    }
    EXPECT_EQ(widths.size(), 6u);
    for (int w : widths) {
        EXPECT_NEAR(w, Px(480) * 300 / 2048, 2);
    }
    const EfRaster printed = print(*a, "first.pdf");
    ASSERT_TRUE(EfInkOf(printed.pixels, printed.width).Any());

    CPDDocument* b = Open(second);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b, a);
    const DWORD bId = static_cast<DWORD>(b->GetDocumentId());
    EXPECT_FALSE(EfSamePixels(Render(*b), shown));
    m_mod->GetApp().SwitchDocument(aId, 0);
    ASSERT_EQ(m_app->GetActiveDocument(), a);
    EXPECT_TRUE(EfSamePixels(Render(*a), shown)) << "shown again after the other document";
    // Printed while the other document is shown.
    m_mod->GetApp().SwitchDocument(bId, 0);
    ASSERT_EQ(m_app->GetActiveDocument(), b);
    EXPECT_TRUE(EfSamePixels(print(*a, "first_again.pdf").pixels, printed.pixels)) << "printed while the other is shown";
    // The other closed while this one is shown.
    m_mod->GetApp().SwitchDocument(aId, 0);
    EXPECT_EQ(m_mod->GetApp().ClearCurrentDocument(bId, 0), 1);
    ASSERT_EQ(m_app->FindDocument(bId), nullptr);
    ASSERT_EQ(m_app->GetActiveDocument(), a);
    EXPECT_TRUE(EfSamePixels(Render(*a), shown)) << "after the other document closed";
}

// A run with an opaque background printed in an embedded font fills its box with the
// background colour on paper too. The page is painted on the printer itself, as a document
// printed for a remote participant is.
TEST_F(EmbeddedFonts, AnOpaqueRunPrintedFillsItsBoxWithItsBackground) {
    EfRun run;
    run.text = u"HHHH";
    run.opaque = true;
    run.background = RGB(255, 255, 0);
    CPDDocument* document = Open(Write("opaque.kvf", {{{EfBoxFont("Test Sans", kEfCodes)}, {run}}}));
    ASSERT_NE(document, nullptr);
    CPDMod::IsRemotePrinting(true);
    pd::user::setPrintDialogHandler(EfPrintEverything);
    g_efPrintOutput = m_folder + "/opaque.pdf";
    m_mod->GetApp().FilePrint(static_cast<unsigned long>(document->GetDocumentId()));
    const EfRaster raster = EfRasterise(g_efPrintOutput, 100);
    ASSERT_FALSE(raster.pixels.empty());
    const EfInk ink = EfInkOf(raster.pixels, raster.width);
    ASSERT_TRUE(ink.Any());
    int yellow = 0;
    RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (int y = 0; y < raster.height; ++y) {
        for (int x = 0; x < raster.width; ++x) {
            const DWORD p = raster.pixels[static_cast<size_t>(y) * raster.width + x];
            if ((p >> 16) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) < 60) {
                ++yellow;
                box = {std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
                       std::max<LONG>(box.bottom, y + 1)};
            }
        }
    }
    ASSERT_GT(yellow, 0) << "the run's box is filled";
    const EfInk black = [&] {
        std::vector<DWORD> dark(raster.pixels.size(), 0xFFFFFF);
        for (size_t i = 0; i < dark.size(); ++i) {
            if (raster.pixels[i] < 0x404040) dark[i] = 0;
        }
        return EfInkOf(dark, raster.width);
    }();
    ASSERT_TRUE(black.Any());
    // The box is the run's cell around its letters: as high as the font's ascent and descent
    // (2200 units of 2048 to the em; a letter is 1400 high) and four half-em advances wide.
    const double em = black.Height() * 2048.0 / 1400.0;
    EXPECT_NEAR(box.bottom - box.top, em * 2200 / 2048, 2 + em / 20);
    EXPECT_NEAR(box.right - box.left, em * 2, 2 + em / 20);
    EXPECT_GE(black.box.left, box.left);
    EXPECT_LE(black.box.right, box.right);
    EXPECT_GE(black.box.top, box.top);
    EXPECT_LE(black.box.bottom, box.bottom);
}

// A run written top to bottom goes down the page from where it starts, in the embedded font
// as in a face the system draws.
TEST_F(EmbeddedFonts, AVerticalRunGoesDownThePageAsTheSystemsDoes) {
    EfRun run;
    run.text = u"HHHHHH";
    run.alignment = 0x11 | 0x08;
    const EfInk embedded = InkOf("vertical.kvf", run);
    run.face = "DejaVu Sans";
    const EfInk system = InkOf("vertical_system.kvf", run);
    ASSERT_TRUE(system.Any());
    ASSERT_TRUE(embedded.Any());
    EXPECT_GT(embedded.Height(), 3 * embedded.Width());
    // Six half-em advances of 480 units.
    EXPECT_NEAR(embedded.Height(), Px(5 * 240) + Px(480) * 768 / 2048, 3);
    EXPECT_NEAR(embedded.box.top, system.box.top, Px(run.height) / 4);
    EXPECT_NEAR(embedded.box.left, system.box.left, Px(run.height) / 4);
    EXPECT_NEAR(embedded.box.right, system.box.right, Px(run.height) / 4);
}

}  // namespace
