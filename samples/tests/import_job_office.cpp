// The import job's comparison: its figure on pictures whose difference is known, then the sample
// presentation through LibreOffice, whose every imported page must stay within its limit while
// the same page with one shape dropped, or moved by 10 pixels, must not.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../../dvcore/app/dv_app.h"
#include "../../dvcore/document/document.h"
#include "../../dvcore/document/page.h"
#include "../../dvcore/anim/anim_effect.h"
#include "../../dvcore/anim/anim_effect_sequence.h"
#include "../../dvcore/anim/anim_motion.h"
#include "../../dvcore/anim/anim_node.h"
#include "../../dvcore/anim/anim_objects.h"
#include "../../dvcore/anim/anim_sequence.h"
#include "../../dvcore/fonts/font_site.h"
#include "../../dvcore/model/page_header.h"
#include "../../dvcore/objects/composite_object.h"
#include "../../dvcore/objects/fill_format.h"
#include "../../dvcore/objects/shape_objects.h"
#include "../import_job.h"

namespace {

constexpr uint32_t kJobWhite = 0xFFFFFF;
constexpr uint32_t kJobBlack = 0x000000;

ImportPicture JobBlank(int width, int height) {
    ImportPicture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), kJobWhite);
    return picture;
}

void JobFill(ImportPicture* picture, int left, int top, int width, int height, uint32_t colour) {
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            picture->pixels[static_cast<size_t>(y) * static_cast<size_t>(picture->width) + x] = colour;
        }
    }
}

TEST(ImportJobFigure, CountsWhatNoNearbyPixelMatches) {
    // A 200 x 100 box, halved to w x h = 100 x 50. Moved by s halved pixels along a side, the
    // box's pixels on the edge it leaves find no box pixel for s - r lines (r the radius), and
    // the page's pixels it comes to cover find no page pixel for s - r lines, less r at each
    // end of the line, where the page shows beyond the box's side: 2 (s - r) (2 L - 2 r) both
    // ways, L the length of the moved edge.
    const long r = kImportMatchRadius;
    struct Case {
        const char* what;
        int dx, dy;       // the box's move in pixels
        uint32_t colour;  // of the moved box
        long figure;
    } cases[] = {
        {"the same", 0, 0, kJobBlack, 0},
        {"within the radius", 2 * kImportMatchRadius, 0, kJobBlack, 0},
        {"a shade within the tolerance", 0, 0, 0x000000 + kImportMatchTolerance * 0x010101, 0},
        {"moved 10 pixels across", 10, 0, kJobBlack, 2 * (5 - r) * (2 * 50 - 2 * r)},
        {"moved 10 pixels down", 0, 10, kJobBlack, 2 * (5 - r) * (2 * 100 - 2 * r)},
        {"a shade beyond the tolerance", 0, 0, (kImportMatchTolerance + 1) * 0x010101, 2L * 100 * 50},
        // Every channel counts, each in its own place.
        {"red", 0, 0, 0xFF0000, 2L * 100 * 50},
        {"green", 0, 0, 0x00FF00, 2L * 100 * 50},
        {"blue", 0, 0, 0x0000FF, 2L * 100 * 50},
    };
    const ImportPicture reference = [] {
        ImportPicture p = JobBlank(800, 600);
        JobFill(&p, 200, 200, 200, 100, kJobBlack);
        return p;
    }();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportPicture other = JobBlank(800, 600);
        JobFill(&other, 200 + c.dx, 200 + c.dy, 200, 100, c.colour);
        EXPECT_EQ(ImportPageDifference(reference, other), c.figure);
        EXPECT_EQ(ImportPageDifference(other, reference), c.figure);
    }
    ImportPicture red = JobBlank(800, 600);
    ImportPicture blue = JobBlank(800, 600);
    JobFill(&red, 200, 200, 200, 100, 0xFF0000);
    JobFill(&blue, 200, 200, 200, 100, 0x0000FF);
    EXPECT_EQ(ImportPageDifference(red, blue), 2L * 100 * 50);
    // Dropped: every pixel of the box, and the page's pixels it covers but those within r of
    // its sides.
    EXPECT_EQ(ImportPageDifference(reference, JobBlank(800, 600)), 100 * 50 + (100 - 2 * r) * (50 - 2 * r));
    // Other sizes: what lies outside the common part counts, in halved pixels.
    EXPECT_EQ(ImportPageDifference(JobBlank(800, 600), JobBlank(800, 610)), 800L * 10 / 4);
}

TEST(ImportJobFigure, ReadsLimitsAndRefusesMalformedLines) {
    const std::string path = ::testing::TempDir() + "limits.txt";
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"# limits\npage 1 10 11\n\npage 2 20 21  # second\n", true},
        {"page 1 10\n", false},
        {"page 1 10 11 12\n", false},
        {"slide 1 10 11\n", false},
        {"page 0 10 11\n", false},
        {"page 1 -1 11\n", false},
        {"page 1 10 -1\n", false},
        {"# nothing\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(c.text, file);
        std::fclose(file);
        std::map<int, long> limits;
        EXPECT_EQ(ImportReadThresholds(path, "odp", &limits), c.ok);
        if (c.ok) {
            EXPECT_EQ(limits, (std::map<int, long>{{1, 10}, {2, 20}}));
            EXPECT_TRUE(ImportReadThresholds(path, "pptx", &limits));
            EXPECT_EQ(limits, (std::map<int, long>{{1, 11}, {2, 21}}));
            EXPECT_FALSE(ImportReadThresholds(path, "ppt", &limits));
        }
    }
    std::map<int, long> limits;
    EXPECT_FALSE(ImportReadThresholds(path + ".absent", "odp", &limits));
    for (const char* twin : kImportTwins) {
        ASSERT_TRUE(ImportReadThresholds(PD_IMPORT_LIMITS, twin, &limits));
        EXPECT_EQ(limits.size(), 8u);
    }
}

// A page whose red box a click moves across by a motion of one second, written as a document
// file: what the viewer's player must show half way.
constexpr SHORT kJobBoxX = 600;
constexpr SHORT kJobBoxY = 600;
constexpr SHORT kJobBoxSize = 1200;
constexpr LONG kJobMotionBy = 1000;
constexpr LONG kJobPageWidth = 14400;
constexpr LONG kJobPageHeight = 10800;

// A composite of one filled square, put on the page with its shape and fill.
CPDCompositeObject* JobAddBox(CPDDocument& document, CPDPage& page, SHORT x, SHORT y, SHORT size, COLORREF colour,
                              DWORD placementKind) {
    auto* fill = new CPDFillFormat();
    BYTE record[kPDFillRecordSize] = {kPDFillSolid, 0, 0, 0, GetRValue(colour), GetGValue(colour), GetBValue(colour),
                                      0};
    fill->SetRecord(record);
    fill->SetDocument(&document);
    const DWORD fillKey = static_cast<DWORD>(page.AddObject(fill, 2, false));
    auto* shape = new CPDPlainAutoShape();
    BYTE type = 1;
    shape->SetShapeType(&type);
    shape->SetDocument(&document);
    shape->SetPosition(static_cast<DWORD>(MAKELONG(x, y)));
    shape->SetSize(static_cast<DWORD>(MAKELONG(size, size)));
    shape->SetFillKey(fillKey);
    const DWORD shapeKey = static_cast<DWORD>(page.AddObject(shape, 2, false));
    auto* composite = new CPDCompositeObject();
    CPDCompositePlacement placement;
    placement.x = x;
    placement.y = y;
    placement.width = size;
    placement.height = size;
    placement.storedChildCount = 1;
    placement.placementKind = placementKind;
    composite->SetPlacement(placement);
    CPDCompositeChild child{x, y, shape, shapeKey};
    composite->AddChild(&child);
    composite->SetDocument(&document);
    page.AddObject(composite, 4, false);
    return composite;
}

bool JobWriteMovingBox(CDvApp& app, const std::string& path) {
    CPDDocument document(&app);
    CPDPage* page = document.NewPage();
    page->SetSize(kJobPageWidth, kJobPageHeight);
    // The page's background (placement kind 2) comes first: the animation draws on it.
    JobAddBox(document, *page, 6000, 6000, 600, RGB(0, 0, 255), 2);
    CPDCompositeObject* composite = JobAddBox(document, *page, kJobBoxX, kJobBoxY, kJobBoxSize, RGB(255, 0, 0), 0);
    auto* sequence = new CPDAnimSequence();
    sequence->SetDocument(&document);
    auto* main = new CPDAnimEffectSequence(sequence);
    main->SetDocument(&document);
    auto* effect = new CPDAnimEffect(main);
    effect->SetDocument(&document);
    AnimEffectRecord effectRecord;
    effectRecord.target = composite->GetKey();
    effectRecord.timing.trigger = kAnimTriggerOnClick;
    effectRecord.timing.duration = kImportAnimatedDuration;
    effectRecord.effectType = 0;
    effectRecord.nodeCount = 1;
    effect->SetTiming(effectRecord);
    auto* node = new CPDAnimBehaviorNode(effect);
    node->SetDocument(&document);
    AnimNodeRecord nodeRecord;
    nodeRecord.kind = static_cast<BYTE>(kPDTypeAnimMotion - kAnimBehaviorTypeBase);
    nodeRecord.timing.duration = kImportAnimatedDuration;
    node->SetTiming(nodeRecord);
    auto* motion = new CPDAnimMotion();
    motion->SetDocument(&document);
    PDAnimMotionValues by;
    by.byX = kJobMotionBy * 10000 / kJobPageWidth;  // ten thousandths of the page's width
    motion->SetValues(by);
    node->SetBehavior(motion);
    effect->AddBehaviorNode(node);
    main->AddEffect(effect);
    main->SetEffectCount(1);
    sequence->SetMainSequence(main);
    if (page->AddObject(sequence, kPDKindAnimation, false) == 0) {
        return false;
    }
    page->LinkAnimationSequence();
    page->GetHeader()->m_flags |= kPDPageAnimated;
    document.SaveWorkingPage();
    return document.SaveFile(path.c_str(), 0);
}

TEST(ImportJobFigure, AViewerPlaysAMovingBoxHalfWayBetweenItsEnds) {
    char folder[] = "/tmp/import_job_play.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    setenv("PD_REGISTRY_DIR", folder, 1);
    const std::string path = std::string(folder) + "/moving.kvf";
    {
        CDvApp app;
        ASSERT_TRUE(JobWriteMovingBox(app, path));
    }
    // The box's place before it moves.
    const int area[4] = {kJobBoxX, kJobBoxY, kJobBoxX + kJobBoxSize, kJobBoxY + kJobBoxSize};
    ImportAnimationFrames frames;
    ASSERT_TRUE(ImportPlayAnimation(path, 0, area, kImportAnimatedDuration, &frames));
    unsetenv("PD_REGISTRY_DIR");
    EXPECT_EQ(std::system((std::string("rm -rf '") + folder + "'").c_str()), 0);
    ASSERT_LT(frames.left, frames.right);
    ASSERT_LT(frames.top, frames.bottom);
    const int inside = (frames.left + frames.right) / 2;
    EXPECT_EQ(frames.start.At(inside, (frames.top + frames.bottom) / 2), 0xFF0000u);
    const int fromStart = ImportAreaDifference(frames.half, frames.start, frames);
    const int fromEnd = ImportAreaDifference(frames.half, frames.end, frames);
    const int ends = ImportAreaDifference(frames.start, frames.end, frames);
    std::printf("half way: %d from the start, %d from the end; %d between the ends\n", fromStart, fromEnd, ends);
    // Of the green channel's 255: the box covers 7/12 of its first place half way (moved by 500 of
    // its 1,200 units) and 1/6 at the end: 255 (1 - 7/12) from the start, 255 (7/12 - 1/6) from
    // the end and 255 (1 - 1/6) between the ends, give or take the pixels of its edges.
    EXPECT_NEAR(fromStart, 106, 6);
    EXPECT_NEAR(fromEnd, 106, 6);
    EXPECT_NEAR(ends, 212, 6);
    EXPECT_GE(fromStart, kImportAnimatedChange);
    EXPECT_GE(fromEnd, kImportAnimatedChange);
}

// A shape an effect keeps hidden until it runs is drawn as the program's export draws it, and
// is hidden again after the drawing.
TEST(ImportJobFigure, AShapeHiddenUntilItsEffectIsDrawnAndStaysHidden) {
    CDvApp app;
    CPDDocument document(&app);
    CPDPage* made = document.NewPage();
    made->SetSize(kJobPageWidth, kJobPageHeight);
    JobAddBox(document, *made, kJobBoxX, kJobBoxY, kJobBoxSize, RGB(255, 0, 0), 0);
    document.SaveWorkingPage();
    CPDPage* page = document.LoadPage(0, false);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetObjectList().size(), 1u);
    CPDCompositeObject* composite = page->GetObjectList()[0];
    // The box's middle, in pixels of the picture.
    ImportPicture picture;
    const auto middle = [&] {
        const int x = (kJobBoxX + kJobBoxSize / 2) * picture.width / kJobPageWidth;
        const int y = (kJobBoxY + kJobBoxSize / 2) * picture.height / kJobPageHeight;
        return picture.At(x, y);
    };
    ASSERT_TRUE(ImportRenderPage(document, *page, &picture));
    EXPECT_EQ(middle(), 0xFF0000u);
    // Drawn once, the composite holds its shape.
    auto* shape = dynamic_cast<CPDShape*>(composite->GetChildAt(0)->object);
    ASSERT_NE(shape, nullptr);
    shape->SetVisible(false);
    ASSERT_TRUE(ImportRenderPage(document, *page, &picture));
    EXPECT_EQ(middle(), 0xFF0000u);
    EXPECT_FALSE(shape->IsVisible());
}

TEST(ImportJobFigure, WritesAndReadsPicturesUnchanged) {
    ImportPicture picture = JobBlank(7, 5);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        picture.pixels[i] = static_cast<uint32_t>(i * 0x030507);
    }
    const std::string path = ::testing::TempDir() + "picture.png";
    ASSERT_TRUE(ImportWritePng(path, picture));
    ImportPicture back;
    ASSERT_TRUE(ImportReadPng(path, &back));
    EXPECT_EQ(back.width, 7);
    EXPECT_EQ(back.height, 5);
    EXPECT_EQ(back.pixels, picture.pixels);
    EXPECT_FALSE(ImportReadPng(path + ".absent", &back));
}

// The whole job on one LibreOffice: the pages of both twins against the program's pictures.
class ImportJobOffice : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char folder[] = "/tmp/import_job.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        s_folder = folder;
        setenv("PD_REGISTRY_DIR", s_folder.c_str(), 1);
        s_office = new ImportOffice();
        ASSERT_TRUE(s_office->Start());
        const std::string source = s_folder + "/sample.fodp";
        ASSERT_EQ(std::system(("/usr/bin/python3 '" PD_MAKE_PRESENTATION "' '" + source + "'").c_str()), 0);
        ASSERT_TRUE(s_office->SaveCopies(source, s_folder + "/sample"));
        const int odp = ImportPdfPages(ImportTwinPdf(s_folder + "/sample", "odp"), s_folder + "/office-odp");
        const int pptx = ImportPdfPages(ImportTwinPdf(s_folder + "/sample", "pptx"), s_folder + "/office-pptx");
        // The program shows both twins with the same slides.
        s_pages = odp == pptx ? odp : -1;
    }
    static void TearDownTestSuite() {
        delete s_office;
        s_office = nullptr;
        unsetenv("PD_REGISTRY_DIR");
        if (!s_folder.empty()) {
            EXPECT_EQ(std::system(("rm -rf '" + s_folder + "'").c_str()), 0);
        }
    }

    // The figure of the rendered page against the program's picture of the twin's slide.
    static long Figure(CPDDocument& doc, CPDPage& page, int number, const char* twin) {
        ImportPicture ours;
        ImportPicture theirs;
        EXPECT_TRUE(ImportRenderPage(doc, page, &ours));
        EXPECT_TRUE(ImportReadPng(s_folder + "/office-" + twin + "/" + ImportPageName(number), &theirs));
        return ImportPageDifference(ours, theirs);
    }

    static inline std::string s_folder;
    static inline ImportOffice* s_office = nullptr;
    static inline int s_pages = 0;
};

TEST_F(ImportJobOffice, EveryPageOfBothTwinsKeepsWithinItsLimit) {
    ASSERT_EQ(s_pages, 8);
    for (const char* twin : kImportTwins) {
        SCOPED_TRACE(twin);
        std::map<int, long> limits;
        ASSERT_TRUE(ImportReadThresholds(PD_IMPORT_LIMITS, twin, &limits));
        CDvApp app;
        CPDDocument doc(&app);
        long took = 0;
        ASSERT_TRUE(ImportPresentationFile(s_folder + "/sample." + twin, &doc, &took));
        ASSERT_EQ(doc.GetPageCount(), s_pages);
        for (int i = 0; i < s_pages; ++i) {
            CPDPage* page = doc.LoadPage(i, false);
            ASSERT_NE(page, nullptr);
            // Drawn with every shape shown, the page keeps what its start hides.
            std::vector<bool> shown;
            for (CPDCompositeObject* composite : page->GetObjectList()) {
                shown.push_back(composite->IsTargetVisible(nullptr));
            }
            const long figure = Figure(doc, *page, i + 1, twin);
            std::printf("%s page %d: difference %ld (limit %ld)\n", twin, i + 1, figure, limits[i + 1]);
            EXPECT_LE(figure, limits[i + 1]) << "page " << i + 1;
            std::vector<bool> after;
            for (CPDCompositeObject* composite : page->GetObjectList()) {
                after.push_back(composite->IsTargetVisible(nullptr));
            }
            EXPECT_EQ(after, shown) << "page " << i + 1;
            if (i + 1 == kImportAnimatedPage) {
                EXPECT_EQ(std::count(shown.begin(), shown.end(), false), 1) << "the shape that fades in";
            }
        }
    }
}

// The animated slide's fade-in is aimed at its box, not at its title (whose shape, like the box's,
// has no name in the program), in both twins; the page shows both as the program's export does.
TEST_F(ImportJobOffice, TheAnimatedSlidesEffectIsAimedAtItsBoxAndThePageShowsBoth) {
    for (const char* twin : kImportTwins) {
        SCOPED_TRACE(twin);
        CDvApp app;
        CPDDocument doc(&app);
        ASSERT_TRUE(ImportPresentationFile(s_folder + "/sample." + twin, &doc, nullptr));
        // Turned to in order, as the job does: turning to the page hides what its effects bring in.
        CPDPage* page = nullptr;
        for (int i = 0; i < kImportAnimatedPage; ++i) {
            page = doc.LoadPage(i, false);
            ASSERT_NE(page, nullptr);
        }
        CPDCompositeObject* box = nullptr;
        for (CPDCompositeObject* composite : page->GetObjectList()) {
            const CPDCompositePlacement* p = composite->GetPlacement();
            if (std::abs(p->x - kImportAnimatedArea[0]) <= 20 && std::abs(p->y - kImportAnimatedArea[1]) <= 20) {
                box = composite;
            }
        }
        ASSERT_NE(box, nullptr) << "the animated box was not imported";
        CPDAnimSequence* sequence = page->GetAnimationSequence();
        ASSERT_NE(sequence, nullptr);
        ASSERT_NE(sequence->GetMainSequence(), nullptr);
        const CPDAnimEffect* effect = sequence->GetMainSequence()->GetEffect(0);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->GetTiming().target, static_cast<DWORD>(box->GetKey()));
        // The title and the box: a page without either is far over this.
        EXPECT_LE(Figure(doc, *page, kImportAnimatedPage, twin), 10000);
    }
}

// The fifth slide's placed Windows metafile (a triangle and an ellipse, 160 pt square at
// (500, 290) pt) is drawn from its records in both twins, outlined as its width-0 pen draws:
// one black pixel wide at the triangle's left side, at 1,728 pixels across.
TEST_F(ImportJobOffice, ThePlacedMetafilesOutlinesAreOnePixelWideInBothTwins) {
    constexpr double kPixelsPerPoint = 1728.0 / 720;
    const int left = static_cast<int>(500 * kPixelsPerPoint), top = static_cast<int>(290 * kPixelsPerPoint);
    const int side = static_cast<int>(160 * kPixelsPerPoint);
    for (const char* twin : kImportTwins) {
        SCOPED_TRACE(twin);
        CDvApp app;
        CPDDocument doc(&app);
        ASSERT_TRUE(ImportPresentationFile(s_folder + "/sample." + twin, &doc, nullptr));
        CPDPage* page = doc.LoadPage(4, false);
        ASSERT_NE(page, nullptr);
        ImportPicture picture;
        ASSERT_TRUE(ImportRenderPage(doc, *page, &picture));
        ASSERT_EQ(picture.width, 1728);
        auto black = [](uint32_t c) { return (c >> 16) < 0x50 && ((c >> 8) & 0xFF) < 0x50 && (c & 0xFF) < 0x50; };
        // Rows through the triangle below the ellipse.
        for (int y = top + side * 80 / 100; y < top + side * 90 / 100; ++y) {
            int x = left;
            while (x < left + side && picture.At(x, y) == 0xFFFFFF) {
                ++x;
            }
            ASSERT_LT(x, left + side / 2) << "row " << y;
            int dark = 0;
            for (int i = x; i < x + 4; ++i) {
                dark += black(picture.At(i, y)) ? 1 : 0;
            }
            EXPECT_EQ(dark, 1) << "row " << y << " from x " << x;
        }
    }
}

TEST_F(ImportJobOffice, APageWithAShapeDroppedOrMovedTenPixelsIsOverItsLimit) {
    std::map<int, long> limits;
    ASSERT_TRUE(ImportReadThresholds(PD_IMPORT_LIMITS, "odp", &limits));
    CDvApp app;
    CPDDocument doc(&app);
    ASSERT_TRUE(ImportPresentationFile(s_folder + "/sample.odp", &doc, nullptr));
    // The second slide's red box: 100 x 50 pt at (72, 36) pt, in twips.
    constexpr int kPage = 2;
    CPDPage* page = doc.LoadPage(kPage - 1, false);
    ASSERT_NE(page, nullptr);
    CPDCompositeObject* box = nullptr;
    for (CPDCompositeObject* composite : page->GetObjectList()) {
        const CPDCompositePlacement* p = composite->GetPlacement();
        if (std::abs(p->x - 1440) <= 20 && std::abs(p->y - 720) <= 20 && std::abs(p->width - 2000) <= 40 &&
            std::abs(p->height - 1000) <= 40) {
            box = composite;
        }
    }
    ASSERT_NE(box, nullptr) << "the red box was not imported";
    ASSERT_LE(Figure(doc, *page, kPage, "odp"), limits[kPage]);

    // 10 pixels of the 1,728 across the page's width, in page units, rounded up.
    const int dx = (10 * page->GetWidth() + CPDPage::kRenderWidth - 1) / CPDPage::kRenderWidth;
    box->MoveChildrenBy(static_cast<DWORD>(MAKELONG(dx, 0)));
    box->GetPlacement()->x = static_cast<SHORT>(box->GetPlacement()->x + dx);
    const long moved = Figure(doc, *page, kPage, "odp");
    std::printf("page %d with the box moved by %d units: difference %ld\n", kPage, dx, moved);
    EXPECT_GT(moved, limits[kPage]);
    box->MoveChildrenBy(static_cast<DWORD>(MAKELONG(-dx, 0)));
    box->GetPlacement()->x = static_cast<SHORT>(box->GetPlacement()->x - dx);
    EXPECT_LE(Figure(doc, *page, kPage, "odp"), limits[kPage]);

    ASSERT_TRUE(box->RemoveAllChildren());
    const long dropped = Figure(doc, *page, kPage, "odp");
    std::printf("page %d with the box dropped: difference %ld\n", kPage, dropped);
    EXPECT_GT(dropped, limits[kPage]);
}

}  // namespace

namespace {

TEST_F(ImportJobOffice, TheAnimatedSlidePlaysInAViewerHalfWayBetweenItsEnds) {
    CDvApp app;
    CPDDocument doc(&app);
    ASSERT_TRUE(ImportPresentationFile(s_folder + "/sample.odp", &doc, nullptr));
    const std::string saved = s_folder + "/animated.kvf";
    ASSERT_TRUE(doc.SaveFile(saved.c_str(), 0));
    ImportAnimationFrames frames;
    ASSERT_TRUE(ImportPlayAnimation(saved, kImportAnimatedPage - 1, kImportAnimatedArea, kImportAnimatedDuration,
                                    &frames));
    ASSERT_LT(frames.left, frames.right);
    ASSERT_LT(frames.top, frames.bottom);
    EXPECT_TRUE(ImportWritePng(s_folder + "/half.png", frames.half));
    const int fromStart = ImportAreaDifference(frames.half, frames.start, frames);
    const int fromEnd = ImportAreaDifference(frames.half, frames.end, frames);
    const int ends = ImportAreaDifference(frames.start, frames.end, frames);
    std::printf("half way the shape's area differs from the start by %d, from the end by %d; %d between the ends\n",
                fromStart, fromEnd, ends);
    EXPECT_GE(fromStart, kImportAnimatedChange);
    EXPECT_GE(fromEnd, kImportAnimatedChange);
    // The title above the shape shows in every frame: dark pixels above the shape's area.
    const auto titleInk = [&frames](const ImportPicture& picture) {
        int ink = 0;
        for (int y = 0; y < frames.top; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                const uint32_t c = picture.At(x, y);
                ink += ((c >> 16) & 0xFF) < 64 && ((c >> 8) & 0xFF) < 64 && (c & 0xFF) < 64 ? 1 : 0;
            }
        }
        return ink;
    };
    EXPECT_GT(titleInk(frames.start), 500);
    EXPECT_GT(titleInk(frames.half), 500);
    EXPECT_GT(titleInk(frames.end), 500);
    // The shape has faded in by the end, and half way it is half of the way there.
    EXPECT_GE(ends, 8 * kImportAnimatedChange);
    EXPECT_NEAR(fromStart, ends / 2, 4);
    EXPECT_NEAR(fromEnd, ends / 2, 4);
}

}  // namespace
