// The import job's comparison: its figure on pictures whose difference is known, then the sample
// presentation through LibreOffice, whose every imported page must stay within its limit while
// the same page with one shape dropped, or moved by 10 pixels, must not.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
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
#include "job_runner.h"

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

// The animated slide a limits file names: the sample's is its eighth, the shape's area and the
// effect's second; a file without the line names none; a malformed line or a second one is refused.
TEST(ImportJobFigure, ReadsTheAnimatedSlideOfALimitsFile) {
    ImportAnimationCheck check;
    ASSERT_TRUE(ImportReadAnimation(PD_IMPORT_LIMITS, &check));
    EXPECT_EQ(check.page, kImportAnimatedPage);
    EXPECT_EQ(std::vector<int>(check.area, check.area + 4),
              std::vector<int>(kImportAnimatedArea, kImportAnimatedArea + 4));
    EXPECT_EQ(check.duration, kImportAnimatedDuration);
    const std::string path = ::testing::TempDir() + "animation.txt";
    struct Case {
        const char* text;
        bool ok;
        int page;
    } cases[] = {
        {"page 1 10 11\n", true, 0},
        {"page 1 10 11\nanimation 2 10 20 30 40 500  # the box\n", true, 2},
        {"animation 0 10 20 30 40 500\n", false, 0},
        {"animation 2 10 20 30 40\n", false, 0},
        {"animation 2 10 20 30 40 500 7\n", false, 0},
        {"animation 2 30 20 10 40 500\n", false, 0},
        {"animation 2 10 20 30 40 0\n", false, 0},
        {"animation 2 10 20 30 40 500\nanimation 3 10 20 30 40 500\n", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(c.text, file);
        std::fclose(file);
        EXPECT_EQ(ImportReadAnimation(path, &check), c.ok);
        if (c.ok) {
            EXPECT_EQ(check.page, c.page);
        }
        std::map<int, long> limits;
        EXPECT_EQ(ImportReadThresholds(path, "odp", &limits), c.ok);
    }
    EXPECT_FALSE(ImportReadAnimation(path + ".absent", &check));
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

// The sixth slide's picture-filled frame (300 x 180 pt at (36, 290) pt, outlined one pixel wide
// in black) shows its outline on all four sides in both twins, at 1,728 pixels across.
TEST_F(ImportJobOffice, ThePictureFilledFramesOutlineShowsOnAllFourSides) {
    constexpr double kPixelsPerPoint = 1728.0 / 720;
    const int left = static_cast<int>(36 * kPixelsPerPoint), top = static_cast<int>(290 * kPixelsPerPoint);
    const int right = static_cast<int>(336 * kPixelsPerPoint), bottom = static_cast<int>(470 * kPixelsPerPoint);
    auto dark = [](uint32_t c) { return (c >> 16) < 0x50 && ((c >> 8) & 0xFF) < 0x50 && (c & 0xFF) < 0x50; };
    for (const char* twin : kImportTwins) {
        SCOPED_TRACE(twin);
        CDvApp app;
        CPDDocument doc(&app);
        ASSERT_TRUE(ImportPresentationFile(s_folder + "/sample." + twin, &doc, nullptr));
        CPDPage* page = doc.LoadPage(5, false);
        ASSERT_NE(page, nullptr);
        ImportPicture picture;
        ASSERT_TRUE(ImportRenderPage(doc, *page, &picture));
        ASSERT_EQ(picture.width, 1728);
        // Each side, along its middle half: a dark pixel within 4 pixels of where it stands.
        struct Side {
            const char* name;
            bool vertical;
            int at;
        } sides[] = {{"left", true, left}, {"right", true, right}, {"top", false, top}, {"bottom", false, bottom}};
        for (const Side& side : sides) {
            SCOPED_TRACE(side.name);
            const int from = side.vertical ? top + (bottom - top) / 4 : left + (right - left) / 4;
            const int to = side.vertical ? bottom - (bottom - top) / 4 : right - (right - left) / 4;
            int missing = 0;
            for (int along = from; along < to; ++along) {
                bool found = false;
                for (int across = side.at - 4; across <= side.at + 4 && !found; ++across) {
                    found = dark(side.vertical ? picture.At(across, along) : picture.At(along, across));
                }
                missing += found ? 0 : 1;
            }
            EXPECT_EQ(missing, 0);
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

namespace {

// A presentation of the user's: the sample's slides taken in turn up to the count (its animated
// slide only when the count reaches it), written by the sample's writer.
std::string JobPresentation(const std::string& path, int slides) {
    static const char* const kScript =
        "import importlib.machinery, re, sys\n"
        "mp = importlib.machinery.SourceFileLoader('mp', sys.argv[1]).load_module()\n"
        "doc = mp.document()\n"
        "head, rest = doc.split('<draw:page ', 1)\n"
        "pages = ['<draw:page ' + p for p in rest.split('<draw:page ')]\n"
        "tail = pages[-1][pages[-1].index('</draw:page>') + len('</draw:page>\\n'):]\n"
        "pages[-1] = pages[-1][:len(pages[-1]) - len(tail)]\n"
        "order = list(range(min(int(sys.argv[3]), len(pages))))\n"
        "order += [1 + i % (len(pages) - 2) for i in range(int(sys.argv[3]) - len(order))]\n"
        "chosen = [re.sub('draw:name=\"page[0-9]+\"', 'draw:name=\"page%d\"' % (n + 1), pages[i], count=1)"
        " for n, i in enumerate(order)]\n"
        "open(sys.argv[2], 'w', encoding='utf-8').write(head + ''.join(chosen) + tail)\n";
    const JobRun run = RunJob({"/usr/bin/python3", "-c", kScript, PD_MAKE_PRESENTATION, path, std::to_string(slides)});
    EXPECT_EQ(run.status, 0) << run.err;
    return path;
}

// What a whole run of the job leaves in its output folder for a presentation of so many slides.
std::set<std::string> JobOutputs(int slides) {
    std::set<std::string> names = {"presentation.fodp", "presentation.odp", "presentation.pptx",
                                   "presentation.odp.pdf", "presentation.pptx.pdf", "presentation.kvf",
                                   "office", "pptx", "pptx/office"};
    for (int i = 1; i <= slides; ++i) {
        for (const char* folder : {"", "office/", "pptx/", "pptx/office/"}) {
            names.insert(folder + ImportPageName(i));
        }
    }
    return names;
}

}  // namespace

// The import job on a presentation of the user's: every slide imported and rendered beside the
// program's picture with its difference reported, no limit or animated slide of the sample held
// against it; or the reason why not, with nothing written and no word of pictures.
TEST(ImportJob, ImportsAUsersPresentationOrSaysWhyNot) {
    const std::string raw = std::string("Folien f") + '\xFC' + "r Ann";
    enum class Out { kFolder, kUnderFile, kReadOnly, kFile };
    struct Case {
        std::string what;
        int slides;  // 0: no presentation at the input's place
        std::string outputName;
        Out output;
        int status;
        std::string message;
    } cases[] = {
        {"three slides into a folder of the user's", 3, "Folien für Ann", Out::kFolder, 0, ""},
        {"ten slides into a folder named with a raw byte", 10, raw, Out::kFolder, 0, ""},
        {"a read-only folder", 3, "read-only", Out::kReadOnly, 1, "import_pages: cannot write to {out}: Permission denied"},
        {"a folder under a file", 3, "notes.txt/slides", Out::kUnderFile, 1,
         "import_pages: cannot write to {out}: Not a directory"},
        {"a file in place of the folder", 3, "slides.png", Out::kFile, 1, "import_pages: cannot write to {out}: not a folder"},
        {"no presentation", 0, "slides", Out::kFolder, 1, "import_pages: cannot read {in}: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JobFolder folder;
        ASSERT_FALSE(folder.path().empty());
        const std::string input = folder.Make("Vorträge") + "/review.fodp";
        if (c.slides > 0) {
            JobPresentation(input, c.slides);
        }
        const std::string before = JobReadFile(input);
        const std::string output = folder.path() + "/" + c.outputName;
        if (c.output == Out::kFolder) {
            folder.Make(c.outputName, 0777);
        } else if (c.output == Out::kReadOnly) {
            folder.Make(c.outputName, 0555);
        } else if (c.output == Out::kFile) {
            ASSERT_TRUE(JobWriteFile(output, "the user's own file\n"));
        } else if (c.output == Out::kUnderFile) {
            ASSERT_TRUE(JobWriteFile(folder.path() + "/notes.txt", "the user's own file\n"));
        }
        // Root writes into any folder: the read-only one is tried without that power.
        const JobRun run = RunJob({"/bin/bash", PD_IMPORT_SCRIPT, input, output},
                                  {std::string("PD_IMPORT_BIN=") + PD_BIN_DIR}, c.output == Out::kReadOnly);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        if (c.status == 0) {
            EXPECT_EQ(JobListFolder(output), JobOutputs(c.slides));
            for (const char* twin : kImportTwins) {
                const std::string pictures = std::string(twin) == "odp" ? output : output + "/" + twin;
                EXPECT_NE(run.out.find("presentation." + std::string(twin) + ": " + std::to_string(c.slides) + " pages"),
                          std::string::npos)
                    << run.out;
                for (int i = 1; i <= c.slides; ++i) {
                    const std::string line = "page " + std::to_string(i) + ": " + pictures + "/" + ImportPageName(i) +
                                             " beside " + pictures + "/office/" + ImportPageName(i) + ", difference ";
                    const size_t at = run.out.find(line);
                    EXPECT_NE(at, std::string::npos) << line << "\n" << run.out;
                    if (at == std::string::npos) {
                        continue;
                    }
                    // A figure, and no limit of the sample's.
                    const std::string rest = run.out.substr(at + line.size(), run.out.find('\n', at) - at - line.size());
                    EXPECT_EQ(rest.find_first_not_of("0123456789"), std::string::npos) << rest;
                }
            }
            EXPECT_EQ(run.out.find("played"), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("Pages: " + output + "/page-NN.png"), std::string::npos) << run.out;
        } else {
            std::string message = c.message;
            for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{out}", output}, {"{in}", input}}) {
                if (const size_t at = message.find(mark); at != std::string::npos) {
                    message.replace(at, mark.size(), value);
                }
            }
            EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
            EXPECT_EQ(run.out.find("Pages:"), std::string::npos) << run.out;
            if (c.output == Out::kFile) {
                EXPECT_EQ(JobReadFile(output), "the user's own file\n");
            } else {
                EXPECT_EQ(JobListFolder(output), std::set<std::string>{});
            }
        }
        EXPECT_EQ(JobReadFile(input), before);
    }
}
