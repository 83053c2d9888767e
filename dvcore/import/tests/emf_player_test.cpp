// The enhanced-metafile player: header and record walking with its failures, page sizing,
// conversion into twips, object records, shapes, the path bracket, clips, and metafiles
// written by a third-party library and by the drawing layer's own recorder.
#include "emf_player.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <win32/resource_counts.h>

#include "../../document/tests/document_fixture.h"
#include "dib_test_support.h"
#include "emf_test_support.h"
#include "page_resources.h"
#include "shape_kinds.h"
#include "simple_objects.h"

#ifdef PD_HAVE_UEMF
#include "uemf_test_support.h"
#endif

// Found by argument lookup from the containers and matchers that compare points.
bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }
void PrintTo(const POINT& p, std::ostream* os) { *os << "(" << p.x << "," << p.y << ")"; }

namespace {

// Path operations as the page format numbers them.
constexpr BYTE kOpEllipse = 1;
constexpr BYTE kOpArc = 4;
constexpr BYTE kOpRectangle = 5;
constexpr BYTE kOpLine = 8;
constexpr BYTE kOpPolyline = 9;
[[maybe_unused]] constexpr BYTE kOpPolygon = 11;
constexpr BYTE kOpRecorded = 15;

class EmfPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_gdiObjects = GetGuiResources(nullptr, GR_GDIOBJECTS);
        m_page = m_doc.NewPage();
        m_doc.SetWorkingPage(m_page);
        ResetTarget();
    }
    // A played metafile leaves no GDI object behind (the path recorder above all).
    void TearDown() override {
        m_player.reset();
        EXPECT_EQ(GetGuiResources(nullptr, GR_GDIOBJECTS), m_gdiObjects);
    }

    void ResetTarget() {
        m_player.reset();
        m_target = std::make_unique<CPDTableShape>();
        m_target->SetDocument(&m_doc);
    }

    bool Play(const std::vector<BYTE>& emf, bool sizing = false) {
        m_player = std::make_unique<CPDEmfPlayer>(emf.data(), static_cast<DWORD>(emf.size()), &m_doc, m_target.get(),
                                                  RECT{0, 0, 0, 0});
        m_player->SetPageSizing(sizing);
        return m_player->Play();
    }

    std::vector<CPDObject*> Drawn() { return DrawnObjects(*m_target); }
    // The brush resource of the one figure drawn; null when there is not one figure.
    CPDBrushObject* OnlyFigureBrush() {
        auto paths = Paths();
        EXPECT_EQ(paths.size(), 1u);
        return paths.size() == 1 ? FigureBrush(m_page, paths[0]) : nullptr;
    }

    std::vector<CPDPathObject*> Paths() {
        std::vector<CPDPathObject*> out;
        for (CPDObject* o : Drawn()) {
            if (auto* p = dynamic_cast<CPDPathObject*>(o)) {
                out.push_back(p);
            }
        }
        return out;
    }

    static std::vector<POINT> PointsOf(const CPDPathObject* p) {
        return std::vector<POINT>(p->GetPoints(), p->GetPoints() + p->GetRecord().pointCount);
    }

    // A white 64-pixel canvas on which a page object draws at 15 twips a pixel.
    struct PageCanvas {
        static constexpr int kSide = 64;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateBitmap(kSide, kSide, 1, 32, nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        PageCanvas() { PatBlt(dc, 0, 0, kSide, kSide, WHITENESS); }
        ~PageCanvas() {
            SelectObject(dc, old);
            DeleteObject(bitmap);
            DeleteDC(dc);
        }
        bool Draw(CPDPathObject* path, CPDPage* page) {
            SetMapMode(dc, MM_ANISOTROPIC);
            SetWindowExtEx(dc, 15, 15, nullptr);
            SetViewportExtEx(dc, 1, 1, nullptr);
            const bool drawn = path->DrawOnPage(&dc, page);
            SetMapMode(dc, MM_TEXT);
            return drawn;
        }
        COLORREF At(int x, int y) const { return GetPixel(dc, x, y) & 0xFFFFFF; }
    };

    int PenWidth(const CPDPathObject* p) {
        auto* pen = dynamic_cast<CPDPenObject*>(m_page->GetObjectByKey(static_cast<int>(p->GetRecord().penKey)));
        return pen ? pen->GetRecord().width : -1;
    }

    DWORD m_gdiObjects = 0;
    TestApp m_app;
    CPDDocument m_doc{&m_app};
    CPDPage* m_page = nullptr;
    std::unique_ptr<CPDTableShape> m_target;
    std::unique_ptr<CPDEmfPlayer> m_player;
};


// Device 7200 px over 127 mm: one twip per pixel.
TestEmf TwipDevice() { return TestEmf({0, 0, 2540, 2540}, {7200, 7200}, {127, 127}, {0, 0, 7199, 7199}); }

TEST_F(EmfPlayerTest, BadDataFailsWithItsMessage) {
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        bool result;
        UINT message;
    };
    std::vector<BYTE> notHeader = TestEmf().Finish();
    notHeader[0] = EMR_EOF;
    std::vector<BYTE> longHeader = TestEmf().Finish();
    longHeader[4] = 0xF0;  // header size past the data
    std::vector<BYTE> cutShort = TestEmf().Rec(EMR_SETBKMODE, {TRANSPARENT}).Finish(false);
    const DWORD moreRecords = 9;
    std::memcpy(cutShort.data() + 52, &moreRecords, 4);
    std::vector<BYTE> tinyRecord = TestEmf().Rec(EMR_SAVEDC, {}).Rec(EMR_SAVEDC, {}).Finish();
    tinyRecord[88 + 4] = 4;  // the first record's size below its own head
    std::vector<BYTE> hugeRecord = TestEmf().Rec(EMR_SAVEDC, {}).Finish();
    std::memset(hugeRecord.data() + 88 + 4, 0xFF, 4);
    std::vector<BYTE> wrapRecord = TestEmf().Rec(EMR_SAVEDC, {}).Finish();
    const DWORD wraps = 0xFFFFFFF8;  // position + size wraps in 32 bits
    std::memcpy(wrapRecord.data() + 88 + 4, &wraps, 4);

    const Case cases[] = {
        {"fewer than 8 bytes", {1, 0, 0, 0}, false, kPDMsgEmfEmpty},
        {"first record not a header", notHeader, false, kPDMsgEmfBadHeader},
        {"header longer than the data", longHeader, false, kPDMsgEmfBadHeader},
        {"data end before the record count", cutShort, false, kPDMsgEmfBadRecord},
        {"record smaller than its head", tinyRecord, true, 0},
        {"record size 0xFFFFFFFF", hugeRecord, true, kPDMsgEmfBadRecord},  // a damaged record, said so
        {"record end wraps", wrapRecord, true, 0},
    };
    for (const Case& c : cases) {
        ResetTarget();
        EXPECT_EQ(Play(c.bytes), c.result) << c.what;
        EXPECT_EQ(m_player->GetLastMessage(), c.message) << c.what;
        EXPECT_TRUE(Drawn().empty()) << c.what;
    }
}

TEST_F(EmfPlayerTest, RecordsBeforeTheEndArePlayedAndTheCountStopsPlaying) {
    // The header counts 1 record: nothing is played.
    std::vector<BYTE> one = TestEmf().Rec(EMR_SAVEDC, {}).Finish();
    const DWORD count = 1;
    std::memcpy(one.data() + 52, &count, 4);
    EXPECT_TRUE(Play(one));
    EXPECT_TRUE(Drawn().empty());
    // Records after EMR_EOF are not played.
    std::vector<BYTE> tail = TestEmf().Rec(EMR_SAVEDC, {}).Rec(EMR_EOF, {0, 16, 20}).Rec(EMR_SAVEDC, {}).Finish(false);
    EXPECT_TRUE(Play(tail));
    EXPECT_EQ(Drawn().size(), 1u);
}

TEST_F(EmfPlayerTest, PageSizingGivesThePageTheFrameSize) {
    EXPECT_TRUE(Play(TestEmf({0, 0, 21000, 29700}).Finish(), true));
    EXPECT_EQ(m_page->GetWidth(), 11905);
    EXPECT_EQ(m_page->GetHeight(), 16837);
}

// A frame that does not start at the origin also gives the page the header's bounds in twips,
// each cut to 16 bits; a frame at the origin leaves them, and without page sizing nothing moves.
TEST_F(EmfPlayerTest, PageSizingKeepsTheBoundsOfAnOffsetFrame) {
    struct Case {
        RECT frame;
        bool sizing;
        LONG extent[2];
    } const cases[] = {
        {{100, 0, 2640, 2540}, true, {150 | (300 << 16), 4500 | ((75000 & 0xFFFF) << 16)}},
        {{0, 200, 2540, 2740}, true, {150 | (300 << 16), 4500 | ((75000 & 0xFFFF) << 16)}},
        {{0, 0, 2540, 2540}, true, {0, 0}},
        {{100, 100, 2640, 2640}, false, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame.left * 1000 + c.frame.top + (c.sizing ? 0 : 1));
        CPDPage* page = m_doc.NewPage();
        m_doc.SetWorkingPage(page);
        const int width = page->GetWidth();
        // 960 px over 254 mm: 15 twips a pixel.
        ASSERT_TRUE(Play(TestEmf(c.frame, {960, 960}, {254, 254}, {10, 20, 300, 5000}).Finish(), c.sizing));
        EXPECT_EQ(page->GetHeader()->m_extent[0], c.extent[0]);
        EXPECT_EQ(page->GetHeader()->m_extent[1], c.extent[1]);
        EXPECT_EQ(page->GetWidth(), c.sizing ? 1440 : width);
    }
}

TEST_F(EmfPlayerTest, PenWidthsKeepAtLeastOneDeviceUnit) {
    // 960 px over 254 mm: 15 twips per pixel; map mode 2 makes a unit 0.378 px.
    for (DWORD width : {1u, 0u}) {
        ResetTarget();
        auto emf = TestEmf()
                       .Rec(EMR_SETMAPMODE, {MM_LOMETRIC})
                       .Rec(EMR_CREATEPEN, {1, PS_SOLID, width, 0, 0x0000FF})
                       .Rec(EMR_SELECTOBJECT, {1})
                       .Rec(EMR_RECTANGLE, {0, 0, 100, 100})
                       .Finish();
        ASSERT_TRUE(Play(emf));
        ASSERT_EQ(Paths().size(), 1u);
        EXPECT_EQ(PenWidth(Paths()[0]), width == 1 ? 15 : 0);
        EXPECT_EQ(m_player->GetObjects().GetEntry(1)->record[4], width);  // the table keeps the metafile's value
    }
}

TEST_F(EmfPlayerTest, PointsMapThroughOriginsScaleAndRounding) {
    auto emf = TwipDevice()
                   .Rec(EMR_SETWINDOWORGEX, {100, 100})
                   .Rec(EMR_RECTANGLE, {100, 100, 200, 150})
                   .Rec(EMR_SETWINDOWORGEX, {0, 0})
                   .Rec(EMR_SETMAPMODE, {MM_ANISOTROPIC})
                   .Rec(EMR_SETWINDOWEXTEX, {10, 10})
                   .Rec(EMR_SETVIEWPORTEXTEX, {TestEmf::I(-17), 10})
                   .Rec(EMR_RECTANGLE, {1, 1, 2, 2})
                   .Finish();
    ASSERT_TRUE(Play(emf));
    auto paths = Paths();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0]->GetRecord().operation, kOpRectangle);
    EXPECT_EQ(PointsOf(paths[0]), (std::vector<POINT>{{0, 0}, {100, 50}}));
    // x scale −1.7: 1 → −1.7 → −1 (add 0.5, truncate toward zero); 2 → −3.4 → −2.
    EXPECT_EQ(PointsOf(paths[1]), (std::vector<POINT>{{-1, 1}, {-2, 2}}));
}

// Fitting, as the shape converter asks: the frame (in twips) goes onto the target rectangle
// (given in points), points, widths and sizes scaled by target ÷ frame and truncated.
TEST_F(EmfPlayerTest, FitMapsTheFrameOntoTheTargetRectangle) {
    // Frame (254, 508) wide and high 2540: (144, 288) and 1440 twips; the target 2160 × 720 twips
    // at (200, 400): 1.5 across and 0.5 down. One twip a device pixel.
    const std::vector<BYTE> emf = TestEmf({254, 508, 2794, 3048}, {7200, 7200}, {127, 127}, {0, 0, 7199, 7199})
                                      .Rec(EMR_CREATEPEN, {1, PS_SOLID, 3, 0, 0})
                                      .Rec(EMR_SELECTOBJECT, {1})
                                      .Rec(EMR_ROUNDRECT, {201, 401, 303, 505, 41, 41})
                                      .Finish();
    for (bool fit : {true, false}) {
        SCOPED_TRACE(fit);
        ResetTarget();
        m_player = std::make_unique<CPDEmfPlayer>(emf.data(), static_cast<DWORD>(emf.size()), &m_doc, m_target.get(),
                                                  RECT{10, 20, 118, 56});
        ASSERT_TRUE(m_player->PlayEx(fit));
        auto paths = Paths();
        ASSERT_EQ(paths.size(), 1u);
        const std::vector<POINT> points = PointsOf(paths[0]);
        ASSERT_GE(points.size(), 3u);
        if (fit) {
            // x: (201 − 144) × 1.5 + 200 = 285.5; y: (401 − 288) × 0.5 + 400 = 456.5; truncated.
            EXPECT_EQ(points[0], (POINT{285, 456}));
            EXPECT_EQ(points[1], (POINT{438, 508}));
            EXPECT_EQ(points[2], (POINT{61, 20}));  // the corner: 41 × 1.5 and 41 × 0.5
            EXPECT_EQ(PenWidth(paths[0]), 4);      // 3 × 1.5
        } else {
            EXPECT_EQ(points[0], (POINT{201, 401}));
            EXPECT_EQ(points[1], (POINT{303, 505}));
            EXPECT_EQ(points[2], (POINT{41, 41}));
            EXPECT_EQ(PenWidth(paths[0]), 3);
        }
    }
}

TEST_F(EmfPlayerTest, NullPenAndNullBrushTogetherDrawNoShape) {
    auto emf = TwipDevice()
                   .Rec(EMR_SELECTOBJECT, {0x80000008})
                   .Rec(EMR_SELECTOBJECT, {0x80000005})
                   .Rec(EMR_ELLIPSE, {0, 0, 10, 10})
                   .Rec(EMR_SELECTOBJECT, {0x80000000})
                   .Rec(EMR_ELLIPSE, {0, 0, 10, 10})
                   .Rec(EMR_RECTANGLE, {0, 0, 10, 0})  // empty box
                   .Finish();
    ASSERT_TRUE(Play(emf));
    ASSERT_EQ(Paths().size(), 1u);
    EXPECT_EQ(Paths()[0]->GetRecord().operation, kOpEllipse);
}

TEST_F(EmfPlayerTest, LineRecordsFollowTheCurrentPosition) {
    auto emf = TwipDevice()
                   .Rec(EMR_MOVETOEX, {10, 10})
                   .Rec(EMR_POLYLINETO, {0, 0, 0, 0, 1, 30, 40})
                   .Rec(EMR_LINETO, {30, 40})  // to itself: nothing
                   .Rec(EMR_POLYBEZIER, {0, 0, 0, 0, 3, 1, 1, 2, 2, 3, 3})  // too few points
                   .Rec(EMR_LINETO, {50, 40})
                   .Finish();
    ASSERT_TRUE(Play(emf));
    auto paths = Paths();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0]->GetRecord().operation, kOpPolyline);
    EXPECT_EQ(PointsOf(paths[0]), (std::vector<POINT>{{10, 10}, {30, 40}}));
    EXPECT_EQ(paths[1]->GetRecord().operation, kOpLine);
    EXPECT_EQ(PointsOf(paths[1]), (std::vector<POINT>{{30, 40}, {50, 40}}));
    EXPECT_EQ(m_player->GetState().current, (POINT{50, 40}));
}

// A poly-draw leaves the current position on its last point, or, when its last figure is
// closed or only moved to, on the last move; the next line starts there.
TEST_F(EmfPlayerTest, PolyDrawLeavesTheCurrentPositionWhereItsLastFigureEnds) {
    auto polyDraw = [](std::vector<POINT> points, std::vector<BYTE> types) {
        const auto n = static_cast<DWORD>(points.size());
        std::vector<BYTE> body(16 + 4 + n * 8 + n, 0);
        std::memcpy(body.data() + 16, &n, 4);
        std::memcpy(body.data() + 20, points.data(), n * 8);
        std::memcpy(body.data() + 20 + n * 8, types.data(), n);
        body.resize((body.size() + 3) / 4 * 4, 0);
        return body;
    };
    struct Case {
        const char* what;
        std::vector<BYTE> types;
        POINT current;
    } cases[] = {
        {"open figure", {PT_MOVETO, PT_LINETO, PT_LINETO}, {50, 50}},
        {"closed figure", {PT_MOVETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE}, {10, 10}},
        {"second figure closed", {PT_MOVETO, PT_MOVETO, PT_LINETO | PT_CLOSEFIGURE}, {50, 10}},
        {"ends on a move", {PT_MOVETO, PT_LINETO, PT_MOVETO}, {50, 50}},
        {"closed without a move", {PT_LINETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE}, {0, 0}},
    };
    const std::vector<POINT> points{{10, 10}, {50, 10}, {50, 50}};
    for (const Case& c : cases) {
        ResetTarget();
        auto emf = TwipDevice()
                       .Rec(EMR_MOVETOEX, {5, 5})
                       .Raw(EMR_POLYDRAW, polyDraw(points, c.types))
                       .Rec(EMR_LINETO, {200, 200})
                       .Finish();
        ASSERT_TRUE(Play(emf)) << c.what;
        EXPECT_EQ(m_player->GetState().current, (POINT{200, 200})) << c.what;
        auto paths = Paths();
        ASSERT_EQ(paths.size(), 2u) << c.what;
        EXPECT_EQ(PointsOf(paths[0]), points) << c.what;
        EXPECT_EQ(paths[1]->GetRecord().operation, kOpLine) << c.what;
        EXPECT_EQ(PointsOf(paths[1]), (std::vector<POINT>{c.current, {200, 200}})) << c.what;
    }
}

TEST_F(EmfPlayerTest, AngleArcDrawsALineAndAnArc) {
    auto emf = TwipDevice()
                   .Rec(EMR_ANGLEARC, {100, 100, 50, TestEmf::F(0.0f), TestEmf::F(90.0f)})
                   .Finish();
    ASSERT_TRUE(Play(emf));
    auto paths = Paths();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0]->GetRecord().operation, kOpLine);
    EXPECT_EQ(PointsOf(paths[0]), (std::vector<POINT>{{0, 0}, {150, 100}}));
    EXPECT_EQ(paths[1]->GetRecord().operation, kOpArc);
    const std::vector<POINT> arc = PointsOf(paths[1]);
    ASSERT_GE(arc.size(), 4u);
    EXPECT_EQ(arc[0], (POINT{50, 50}));
    EXPECT_EQ(arc[1], (POINT{150, 150}));
    EXPECT_EQ(arc[2], (POINT{150, 100}));
    EXPECT_EQ(arc[3], (POINT{99, 149}));
    EXPECT_EQ(m_player->GetState().current, (POINT{99, 149}));
}

TEST(EmfGeometry, EllipsePointTowardStopsInsideTheBox) {
    EXPECT_EQ(EllipsePointToward(0, 0, 100, 50, 200, 25), (POINT{99, 25}));
    EXPECT_EQ(EllipsePointToward(0, 0, 100, 50, 50, 200), (POINT{50, 49}));
    EXPECT_EQ(EllipsePointToward(0, 0, 100, 50, -10, 25), (POINT{0, 25}));
    RECT r;
    CircleBounds(100, 100, 50, &r);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.bottom, 150);
}

TEST_F(EmfPlayerTest, PathBracketBuildsOnePathForOneFill) {
    auto emf = TwipDevice()
                   .Rec(EMR_FILLPATH, {0, 0, 0, 0})  // no path yet
                   .Rec(EMR_BEGINPATH, {})
                   .Rec(EMR_MOVETOEX, {10, 10})
                   .Rec(EMR_LINETO, {100, 10})
                   .Rec(EMR_LINETO, {100, 80})
                   .Rec(EMR_CLOSEFIGURE, {})
                   .Rec(EMR_ENDPATH, {})
                   .Rec(EMR_FILLPATH, {0, 0, 0, 0})
                   .Rec(EMR_FILLPATH, {0, 0, 0, 0})
                   .Finish();
    ASSERT_TRUE(Play(emf));
    auto paths = Paths();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0]->GetRecord().operation, kOpRecorded);
    const auto pts = PointsOf(paths[0]);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_EQ(pts[0], (POINT{10, 10}));
    EXPECT_EQ(pts[2], (POINT{100, 80}));
    EXPECT_EQ(paths[0]->GetTypes()[0], PT_MOVETO);
    EXPECT_EQ(paths[0]->GetTypes()[2], PT_LINETO | PT_CLOSEFIGURE);
}

// A bracket the metafile never ends builds nothing, and its recorder goes with the player.
TEST_F(EmfPlayerTest, ABracketLeftOpenBuildsNothing) {
    auto emf = TwipDevice()
                   .Rec(EMR_BEGINPATH, {})
                   .Rec(EMR_BEGINPATH, {})  // a second one starts a new recorder
                   .Rec(EMR_MOVETOEX, {0, 0})
                   .Rec(EMR_LINETO, {50, 0})
                   .Rec(EMR_ABORTPATH, {})
                   .Rec(EMR_STROKEPATH, {0, 0, 0, 0})
                   .Finish();
    ASSERT_TRUE(Play(emf));
    EXPECT_TRUE(Paths().empty());
    EXPECT_EQ(m_player->GetState().current, (POINT{50, 0}));
}

// An empty ellipse or rectangle adds nothing to a path either: stroked, the path holds only
// the line drawn beside it.
TEST_F(EmfPlayerTest, EmptyBoxesAddNothingToAPath) {
    auto emf = TwipDevice()
                   .Rec(EMR_BEGINPATH, {})
                   .Rec(EMR_ELLIPSE, {10, 10, 100, 10})
                   .Rec(EMR_RECTANGLE, {20, 20, 20, 90})
                   .Rec(EMR_MOVETOEX, {0, 0})
                   .Rec(EMR_LINETO, {50, 0})
                   .Rec(EMR_ENDPATH, {})
                   .Rec(EMR_STROKEPATH, {0, 0, 0, 0})
                   .Finish();
    ASSERT_TRUE(Play(emf));
    auto paths = Paths();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(PointsOf(paths[0]), (std::vector<POINT>{{0, 0}, {50, 0}}));
}

TEST_F(EmfPlayerTest, ObjectRecordsAreBoundedAndReplacedInPlace) {
    auto emf = TwipDevice()
                   .Rec(EMR_CREATEPEN, {0x7FFFFFFF, PS_SOLID, 1, 0, 0})
                   .Rec(EMR_CREATEBRUSHINDIRECT, {3, BS_SOLID, 0xAA0000FF, 0})
                   .Rec(EMR_SELECTOBJECT, {3})
                   .Rec(EMR_CREATEPEN, {3, 9, 1, 0, 0x00FF00})  // style above 6 becomes solid
                   .Rec(EMR_SELECTOBJECT, {40})                // past the table: skipped
                   .Rec(EMR_CREATEBRUSHINDIRECT, {4, BS_SOLID})  // short record: dropped
                   .Finish();
    ASSERT_TRUE(Play(emf));
    const CPDMetaObjectTable& t = m_player->GetObjects();
    EXPECT_EQ(t.GetCount(), 4);
    EXPECT_EQ(t.GetKind(1), 0);
    EXPECT_EQ(t.GetKind(3), 1);
    LOGPEN pen;
    std::memcpy(&pen, t.GetEntry(3)->record.data(), sizeof(pen));
    EXPECT_EQ(pen.lopnStyle, static_cast<UINT>(PS_SOLID));
    EXPECT_EQ(m_player->GetState().brush, 3u);
}

TEST_F(EmfPlayerTest, SolidBrushLosesItsTopByte) {
    auto emf = TwipDevice().Rec(EMR_CREATEBRUSHINDIRECT, {1, BS_SOLID, 0xAA0000FF, 0}).Finish();
    ASSERT_TRUE(Play(emf));
    LOGBRUSH b;
    std::memcpy(&b, m_player->GetObjects().GetEntry(1)->record.data(), sizeof(b));
    EXPECT_EQ(b.lbColor, 0x000000FFu);
}

TEST_F(EmfPlayerTest, SaveAndRestoreAddClipObjectsAndRestoreTheState) {
    auto emf = TwipDevice()
                   .Rec(EMR_SETTEXTCOLOR, {1})
                   .Rec(EMR_SAVEDC, {})
                   .Rec(EMR_SETTEXTCOLOR, {2})
                   .Rec(EMR_SAVEDC, {})
                   .Rec(EMR_SETTEXTCOLOR, {3})
                   .Rec(EMR_RESTOREDC, {TestEmf::I(-3)})  // ignored
                   .Rec(EMR_RESTOREDC, {TestEmf::I(-1)})
                   .Finish();
    ASSERT_TRUE(Play(emf));
    EXPECT_EQ(m_player->GetState().textColor, 2u);
    std::vector<int> modes;
    for (CPDObject* o : Drawn()) {
        modes.push_back(dynamic_cast<CPDClipObject*>(o)->GetMode());
    }
    EXPECT_EQ(modes, (std::vector<int>{5, 5, 6}));
}

TEST_F(EmfPlayerTest, SelectClipRegionSkipsWholePageRegions) {
    auto region = [](LONG l, LONG t, LONG r, LONG b) {
        std::vector<BYTE> body(8 + 48, 0);
        const DWORD f[] = {48, RGN_COPY, 32, RDH_RECTANGLES, 1, 16};
        std::memcpy(body.data(), f, sizeof(f));
        const RECT rc[2] = {{l, t, r, b}, {l, t, r, b}};
        std::memcpy(body.data() + 24, rc, sizeof(rc));
        return body;
    };
    auto emf = TestEmf()
                   .Rec(EMR_EXTSELECTCLIPRGN, {0, RGN_COPY})
                   .Raw(EMR_EXTSELECTCLIPRGN, region(-5000, -5000, 5000, 5000))
                   .Raw(EMR_EXTSELECTCLIPRGN, region(-5000, -5000, 5000, 3000))
                   .Finish();
    ASSERT_TRUE(Play(emf));
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    auto* removed = dynamic_cast<CPDClipObject*>(drawn[0]);
    EXPECT_EQ(removed->GetMode(), 0);
    EXPECT_EQ(removed->GetRegionKey(), kPDNoKey);
    auto* added = dynamic_cast<CPDClipObject*>(drawn[1]);
    auto* data = dynamic_cast<CPDRegionDataObject*>(m_page->GetObjectByKey(static_cast<int>(added->GetRegionKey())));
    ASSERT_NE(data, nullptr);
}

// The fill mode is kept for 1 and 2 only; inside a path bracket it goes to the path recorder
// and leaves the figures after the bracket as they were.
TEST_F(EmfPlayerTest, FillModeOutsideAndInsideAPathBracket) {
    const std::initializer_list<DWORD> triangle{0, 0, 0, 0, 3, 10, 10, 50, 10, 30, 40};
    auto emf = TwipDevice()
                   .Rec(EMR_SETPOLYFILLMODE, {WINDING})
                   .Rec(EMR_POLYGON, triangle)
                   .Rec(EMR_SETPOLYFILLMODE, {3})  // no such mode: skipped
                   .Rec(EMR_POLYGON, triangle)
                   .Rec(EMR_BEGINPATH, {})
                   .Rec(EMR_SETPOLYFILLMODE, {ALTERNATE})
                   .Rec(EMR_ENDPATH, {})
                   .Rec(EMR_POLYGON, triangle)
                   .Rec(EMR_SETPOLYFILLMODE, {ALTERNATE})
                   .Rec(EMR_POLYGON, triangle)
                   .Finish();
    ASSERT_TRUE(Play(emf));
    std::vector<int> fills;
    for (CPDPathObject* p : Paths()) {
        fills.push_back(p->GetRecord().modes & 0x03);  // 0 alternate, 1 winding
    }
    EXPECT_EQ(fills, (std::vector<int>{1, 1, 1, 0}));
}

// Clip rectangles and offsets are mapped with the window origin; an intersected rectangle
// is cut to the header's bounds unless it lies wholly outside them.
TEST_F(EmfPlayerTest, ClipRecordsMapTheirRectangles) {
    auto emf = TwipDevice()
                   .Rec(EMR_SETWINDOWORGEX, {100, 100})
                   .Rec(EMR_EXCLUDECLIPRECT, {110, 120, 130, 140})
                   .Rec(EMR_OFFSETCLIPRGN, {150, 130})
                   .Rec(EMR_INTERSECTCLIPRECT, {50, 50, 200, 300})
                   .Rec(EMR_INTERSECTCLIPRECT, {9000, 9000, 9500, 9600})
                   .Finish();
    ASSERT_TRUE(Play(emf));
    struct Want {
        int mode;
        RECT rect;
    } const wants[] = {
        {1, {10, 20, 30, 40}},            // exclude
        {8, {50, 30, 50, 30}},            // offset
        {3, {0, 0, 100, 200}},            // intersect, cut to the bounds
        {3, {8900, 8900, 9400, 9500}},    // wholly outside: kept
    };
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), std::size(wants));
    for (size_t i = 0; i < drawn.size(); ++i) {
        auto* clip = dynamic_cast<CPDClipObject*>(drawn[i]);
        ASSERT_NE(clip, nullptr) << i;
        EXPECT_EQ(clip->GetMode(), wants[i].mode) << i;
        auto* data = dynamic_cast<CPDRegionDataObject*>(m_page->GetObjectByKey(static_cast<int>(clip->GetRegionKey())));
        ASSERT_NE(data, nullptr) << i;
        ASSERT_EQ(data->GetCount(), 1) << i;
        const RECT& got = data->GetRects()[0];
        EXPECT_EQ(std::vector<LONG>({got.left, got.top, got.right, got.bottom}),
                  std::vector<LONG>({wants[i].rect.left, wants[i].rect.top, wants[i].rect.right, wants[i].rect.bottom}))
            << i;
    }
}

// A clip path takes the stored path with the region mode turned into the page's clip mode;
// an unknown mode builds nothing and leaves the path for the next fill.
TEST_F(EmfPlayerTest, ClipPathModesAndThePathTheyUse) {
    struct Case {
        DWORD mode;
        int clip;  // -1: none
    } const cases[] = {{RGN_AND, 2}, {RGN_OR, 1}, {RGN_XOR, 3}, {RGN_DIFF, 4}, {RGN_COPY, 0}, {0, -1}, {6, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ResetTarget();
        auto emf = TwipDevice()
                       .Rec(EMR_BEGINPATH, {})
                       .Rec(EMR_MOVETOEX, {10, 10})
                       .Rec(EMR_LINETO, {60, 10})
                       .Rec(EMR_LINETO, {60, 40})
                       .Rec(EMR_CLOSEFIGURE, {})
                       .Rec(EMR_ENDPATH, {})
                       .Rec(EMR_SELECTCLIPPATH, {c.mode})
                       .Rec(EMR_FILLPATH, {0, 0, 0, 0})
                       .Finish();
        ASSERT_TRUE(Play(emf));
        auto paths = Paths();
        ASSERT_EQ(paths.size(), 1u);  // the clip, or the fill that found the path still there
        EXPECT_EQ(PointsOf(paths[0]), (std::vector<POINT>{{10, 10}, {60, 10}, {60, 40}}));
        if (c.clip < 0) {
            EXPECT_NE(paths[0]->GetRecord().brushKey, kPDNoKey);  // the fill
        } else {
            EXPECT_EQ(paths[0]->GetRecord().mix, c.clip);
            EXPECT_EQ(paths[0]->GetRecord().brushKey, kPDNoKey);
        }
    }
}

// A 16-bit polygon whose brush handle has since become a pen is filled with the brush last
// selected; the 32-bit polygon finds no brush there.
TEST_F(EmfPlayerTest, SixteenBitPolygonKeepsTheBrushItsIndexLost) {
    const DWORD triangle16[] = {0, 0, 0, 0, 3, 10 | (10u << 16), 50 | (10u << 16), 30 | (40u << 16)};
    auto emf = TwipDevice()
                   .Rec(EMR_CREATEBRUSHINDIRECT, {1, BS_SOLID, 0x0000FF, 0})
                   .Rec(EMR_SELECTOBJECT, {1})
                   .Rec(EMR_CREATEPEN, {1, PS_SOLID, 0, 0, 0xFF0000})
                   .Rec(EMR_SELECTOBJECT, {1})
                   .Rec(EMR_POLYGON16, {triangle16[0], triangle16[1], triangle16[2], triangle16[3], triangle16[4],
                                        triangle16[5], triangle16[6], triangle16[7]})
                   .Rec(EMR_POLYGON, {0, 0, 0, 0, 3, 10, 10, 50, 10, 30, 40})
                   .Finish();
    ASSERT_TRUE(Play(emf));
    auto paths = Paths();
    ASSERT_EQ(paths.size(), 2u);
    for (CPDPathObject* p : paths) {
        EXPECT_EQ(PointsOf(p), (std::vector<POINT>{{10, 10}, {50, 10}, {30, 40}}));
        auto* pen = dynamic_cast<CPDPenObject*>(m_page->GetObjectByKey(static_cast<int>(p->GetRecord().penKey)));
        ASSERT_NE(pen, nullptr);
        EXPECT_EQ(pen->GetRecord().color[0] | pen->GetRecord().color[1] << 8 | pen->GetRecord().color[2] << 16,
                  0xFF0000);
    }
    EXPECT_EQ(paths[0]->GetRecord().brushKey, 0xFE0000FFu);
    EXPECT_EQ(paths[1]->GetRecord().brushKey, kPDNoKey);
}

// Region records: the rectangles are mapped, the fill and frame take the brush their record
// names, the paint the selected one; a region that is not of rectangles is refused.
TEST_F(EmfPlayerTest, RegionRecordsTakeTheirOwnBrushAndMappedRectangles) {
    // Bounds, then the record's own fields, then a one-rectangle region.
    auto region = [](std::vector<DWORD> fields, RECT rect, DWORD type = RDH_RECTANGLES) {
        std::vector<BYTE> body(16, 0);
        for (DWORD f : fields) {
            body.insert(body.end(), reinterpret_cast<BYTE*>(&f), reinterpret_cast<BYTE*>(&f) + 4);
        }
        const DWORD head[] = {32, type, 1, 16};
        body.insert(body.end(), reinterpret_cast<const BYTE*>(head), reinterpret_cast<const BYTE*>(head) + 16);
        for (int i = 0; i < 2; ++i) {  // bounding rectangle, then the rectangle
            body.insert(body.end(), reinterpret_cast<const BYTE*>(&rect), reinterpret_cast<const BYTE*>(&rect) + 16);
        }
        return body;
    };
    const RECT r{20, 30, 40, 50};
    auto emf = TwipDevice()
                   .Rec(EMR_SETWINDOWORGEX, {10, 10})
                   .Rec(EMR_CREATEBRUSHINDIRECT, {2, BS_SOLID, 0x00FF00, 0})
                   .Raw(EMR_FILLRGN, region({48, 2}, r))
                   .Raw(EMR_FRAMERGN, region({48, 2, 3, 4}, r))
                   .Raw(EMR_PAINTRGN, region({48}, r))
                   .Raw(EMR_FILLRGN, region({48, 2}, r, 2))  // not rectangles
                   .Finish();
    ASSERT_TRUE(Play(emf));
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 3u);
    const DWORD brushes[] = {0xFE00FF00u, 0xFE00FF00u, 0xFEFFFFFFu};  // the paint: the stock white brush
    for (size_t i = 0; i < drawn.size(); ++i) {
        auto* fill = dynamic_cast<CPDRegionFillObject*>(drawn[i]);
        ASSERT_NE(fill, nullptr) << i;
        EXPECT_EQ(fill->GetRecord().operation, i == 0 ? 0 : (i == 1 ? 1 : 3)) << i;
        EXPECT_EQ(fill->GetRecord().brushKey, brushes[i]) << i;
        auto* data =
            dynamic_cast<CPDRegionDataObject*>(m_page->GetObjectByKey(static_cast<int>(fill->GetRecord().regionKey)));
        ASSERT_NE(data, nullptr) << i;
        const RECT& got = data->GetRects()[0];
        EXPECT_EQ(std::vector<LONG>({got.left, got.top, got.right, got.bottom}), (std::vector<LONG>{10, 20, 30, 40}))
            << i;
    }
    EXPECT_EQ(dynamic_cast<CPDRegionFillObject*>(drawn[1])->GetRecord().frameWidth, 3);
    EXPECT_EQ(dynamic_cast<CPDRegionFillObject*>(drawn[1])->GetRecord().frameHeight, 4);
}

// Extended pens: a geometric pen's width and user dashes scale with the mapping; a cosmetic
// pen's are device units and only take the device's twips per pixel.
TEST_F(EmfPlayerTest, GeometricPensScaleWithTheMappingCosmeticPensDoNot) {
    constexpr DWORD kGeometric = 0x10000;
    // 960 px over 254 mm: 15 twips a pixel; window 10 over viewport 20: two pixels a unit.
    auto emf = TestEmf()
                   .Rec(EMR_SETMAPMODE, {MM_ANISOTROPIC})
                   .Rec(EMR_SETWINDOWEXTEX, {10, 10})
                   .Rec(EMR_SETVIEWPORTEXTEX, {20, 20})
                   // index, four bitmap fields, then the pen: style, width, brush style, colour,
                   // hatch, two dashes.
                   .Rec(EMR_EXTCREATEPEN, {1, 0, 0, 0, 0, kGeometric | PS_USERSTYLE, 3, BS_SOLID, 0, 0, 2, 2, 4})
                   .Rec(EMR_EXTCREATEPEN, {2, 0, 0, 0, 0, PS_USERSTYLE, 1, BS_SOLID, 0, 0, 2, 2, 4})
                   .Rec(EMR_SELECTOBJECT, {1})
                   .Rec(EMR_LINETO, {10, 10})
                   .Rec(EMR_SELECTOBJECT, {2})
                   .Rec(EMR_LINETO, {20, 20})
                   .Finish();
    ASSERT_TRUE(Play(emf));
    auto paths = Paths();
    ASSERT_EQ(paths.size(), 2u);
    struct Want {
        int width;
        std::vector<DWORD> dashes;
    } const wants[] = {{90, {60, 120}}, {15, {30, 60}}};
    for (size_t i = 0; i < 2; ++i) {
        auto* pen = dynamic_cast<CPDPenObject*>(m_page->GetObjectByKey(static_cast<int>(paths[i]->GetRecord().penKey)));
        ASSERT_NE(pen, nullptr) << i;
        EXPECT_EQ(pen->GetRecord().width, wants[i].width) << i;
        ASSERT_EQ(pen->GetStyleArraySize(), 8u) << i;
        EXPECT_EQ(std::vector<DWORD>(pen->GetStyleArray(), pen->GetStyleArray() + 2), wants[i].dashes) << i;
    }
    // The table keeps the metafile's values.
    EXPECT_EQ(m_player->GetObjects().GetEntry(1)->record[4], 3);
}

// A small monochrome brush of DIB_PAL_MONO colours gets room for two colours, the text colour
// then the background colour; a large one is kept as a pattern brush as it stands.
TEST_F(EmfPlayerTest, SmallMonochromeBrushesTakeTheTextAndBackgroundColours) {
    auto monoBrush = [](LONG size) {
        // index, usage, header offset and size, bits offset and size; then the header and bits.
        const DWORD rows = static_cast<DWORD>(size) * 4;
        const DWORD fields[] = {1, 2 /* DIB_PAL_MONO */, 32, 40, 72, rows};
        std::vector<BYTE> body(reinterpret_cast<const BYTE*>(fields), reinterpret_cast<const BYTE*>(fields) + 24);
        BITMAPINFOHEADER h{};
        h.biSize = 40;
        h.biWidth = size;
        h.biHeight = size;
        h.biPlanes = 1;
        h.biBitCount = 1;
        body.insert(body.end(), reinterpret_cast<BYTE*>(&h), reinterpret_cast<BYTE*>(&h) + 40);
        for (DWORD i = 0; i < rows; ++i) {
            body.push_back(static_cast<BYTE>(i % 2 ? 0x55 : 0xAA));
        }
        return body;
    };
    for (LONG size : {8, 9}) {
        SCOPED_TRACE(size);
        ResetTarget();
        const std::vector<BYTE> body = monoBrush(size);
        auto emf = TwipDevice()
                       .Rec(EMR_SETTEXTCOLOR, {0x112233})
                       .Rec(EMR_SETBKCOLOR, {0x445566})
                       .Raw(EMR_CREATEMONOBRUSH, body)
                       .Finish();
        ASSERT_TRUE(Play(emf));
        const CPDMetaObjectEntry* made = m_player->GetObjects().GetEntry(1);
        ASSERT_NE(made, nullptr);
        std::vector<BYTE> expected(body.begin() + 24, body.begin() + 64);  // the header
        if (size == 8) {
            EXPECT_EQ(made->kind, kPDBrushKindDib);
            // COLORREF 0x00BBGGRR as the table's blue, green, red, 0.
            expected.insert(expected.end(), {0x11, 0x22, 0x33, 0, 0x44, 0x55, 0x66, 0});
        } else {
            EXPECT_EQ(made->kind, kPDBrushKindDibPacked);
        }
        expected.insert(expected.end(), body.begin() + 64, body.end());
        EXPECT_EQ(made->record, expected);
    }
}

// A small monochrome brush whose header is one of the longer forms fills with the text and
// background colours, as one with the 40-byte header does.
TEST_F(EmfPlayerTest, SmallMonochromeBrushesWithLongerHeadersFillInTheTextAndBackgroundColours) {
    for (DWORD headerBytes : {40u, 124u}) {
        SCOPED_TRACE(headerBytes);
        constexpr DWORD kRows = 8 * 4;
        const DWORD fields[] = {1, 2 /* DIB_PAL_MONO */, 32, headerBytes, 32 + headerBytes, kRows};
        std::vector<BYTE> body(reinterpret_cast<const BYTE*>(fields), reinterpret_cast<const BYTE*>(fields) + 24);
        std::vector<BYTE> header(headerBytes, 0);
        BITMAPINFOHEADER h{};
        h.biSize = headerBytes;
        h.biWidth = 8;
        h.biHeight = 8;
        h.biPlanes = 1;
        h.biBitCount = 1;
        std::memcpy(header.data(), &h, sizeof(h));
        body.insert(body.end(), header.begin(), header.end());
        for (DWORD i = 0; i < kRows; ++i) {
            body.push_back(static_cast<BYTE>(i % 4 == 0 ? 0xAA : 0));  // each row: 1, 0, 1, 0 ...
        }
        ResetTarget();
        ASSERT_TRUE(Play(TwipDevice()
                             .Rec(EMR_SETTEXTCOLOR, {0x112233})
                             .Rec(EMR_SETBKCOLOR, {0x445566})
                             .Raw(EMR_CREATEMONOBRUSH, body)
                             .Rec(EMR_SELECTOBJECT, {1})
                             .Rec(EMR_RECTANGLE, {0, 0, 30, 20})
                             .Finish()));
        CPDBrushObject* brush = OnlyFigureBrush();
        ASSERT_NE(brush, nullptr);
        const COLORREF text = 0x112233, back = 0x445566;
        std::vector<COLORREF> expected;
        for (int i = 0; i < 64; ++i) {
            expected.push_back(i % 2 ? text : back);
        }
        EXPECT_EQ(StoredDibColours(m_page, brush->GetRecord().value), expected);
    }
}

// ArcTo draws a line from the current position to where the arc starts on the ellipse, then
// the arc; the position ends where the arc ends, in a path bracket too.
TEST_F(EmfPlayerTest, ArcToStartsWithALineAndEndsOnTheEllipse) {
    auto emf = TwipDevice()
                   .Rec(EMR_ARCTO, {0, 0, 100, 50, 200, 25, 50, 200})
                   .Finish();
    ASSERT_TRUE(Play(emf));
    auto paths = Paths();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0]->GetRecord().operation, kOpLine);
    EXPECT_EQ(PointsOf(paths[0]), (std::vector<POINT>{{0, 0}, {99, 25}}));
    EXPECT_EQ(paths[1]->GetRecord().operation, kOpArc);
    EXPECT_EQ(PointsOf(paths[1]), (std::vector<POINT>{{0, 0}, {100, 50}, {200, 25}, {50, 200}}));
    EXPECT_EQ(m_player->GetState().current, (POINT{50, 49}));

    ResetTarget();
    ASSERT_TRUE(Play(TwipDevice()
                         .Rec(EMR_BEGINPATH, {})
                         .Rec(EMR_ARCTO, {0, 0, 100, 50, 200, 25, 50, 200})
                         .Rec(EMR_ENDPATH, {})
                         .Finish()));
    EXPECT_TRUE(Paths().empty());
    EXPECT_EQ(m_player->GetState().current, (POINT{50, 49}));
}

// Inside a path bracket a world transform goes to the path recorder alone: what is drawn
// under it and ended under another keeps it (the path is read back in the recorder's logical
// units at its end), and the figures after the bracket do not see it.
TEST_F(EmfPlayerTest, TransformsInsideAPathBracketStayInThePath) {
    const DWORD twice[] = {TestEmf::F(2), 0, 0, TestEmf::F(2), 0, 0};
    for (bool modify : {false, true}) {
        SCOPED_TRACE(modify);
        ResetTarget();
        TestEmf emf = TwipDevice();
        emf.Rec(EMR_BEGINPATH, {});
        const DWORD one = TestEmf::F(1);
        if (modify) {
            emf.Rec(EMR_MODIFYWORLDTRANSFORM, {twice[0], twice[1], twice[2], twice[3], twice[4], twice[5], MWT_LEFTMULTIPLY});
        } else {
            emf.Rec(EMR_SETWORLDTRANSFORM, {twice[0], twice[1], twice[2], twice[3], twice[4], twice[5]});
        }
        emf.Rec(EMR_MOVETOEX, {10, 10}).Rec(EMR_LINETO, {20, 10});
        if (modify) {
            emf.Rec(EMR_MODIFYWORLDTRANSFORM, {0, 0, 0, 0, 0, 0, MWT_IDENTITY});
        } else {
            emf.Rec(EMR_SETWORLDTRANSFORM, {one, 0, 0, one, 0, 0});
        }
        emf.Rec(EMR_ENDPATH, {})
            .Rec(EMR_STROKEPATH, {0, 0, 0, 0})
            .Rec(EMR_RECTANGLE, {10, 10, 20, 20});
        ASSERT_TRUE(Play(emf.Finish()));
        auto paths = Paths();
        ASSERT_EQ(paths.size(), 2u);
        EXPECT_EQ(PointsOf(paths[0]), (std::vector<POINT>{{20, 20}, {40, 20}}));
        EXPECT_EQ(PointsOf(paths[1]), (std::vector<POINT>{{10, 10}, {20, 20}}));
        EXPECT_FALSE(m_player->GetState().IsTransformActive());
    }
}

// A pattern brush whose colour table holds palette indexes takes the colours of the
// selected palette, red, green and blue turned into the table's blue, green, red order.
TEST_F(EmfPlayerTest, PaletteIndexedPatternBrushTakesThePaletteColours) {
    std::vector<BYTE> palette(8 + 3 * 4, 0);
    const DWORD paletteHead[] = {2, 0x0300 | (3u << 16)};
    std::memcpy(palette.data(), paletteHead, sizeof(paletteHead));
    const BYTE entries[] = {0x11, 0x22, 0x33, 0, 0x44, 0x55, 0x66, 0, 0x77, 0x88, 0x99, 0};
    std::memcpy(palette.data() + 8, entries, sizeof(entries));

    // 8 x 8 at 4 bits with three colours given as palette indexes 2, 0 and 7 (past the palette).
    constexpr DWORD kBmi = 32, kBmiBytes = 40 + 6, kBits = 80, kBitsBytes = 32;
    std::vector<BYTE> brush(kBits - 8 + kBitsBytes, 0);
    const DWORD fields[] = {1, DIB_PAL_COLORS, kBmi, kBmiBytes, kBits, kBitsBytes};
    std::memcpy(brush.data(), fields, sizeof(fields));
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = 8;
    h.biHeight = 8;
    h.biPlanes = 1;
    h.biBitCount = 4;
    h.biClrUsed = 3;
    std::memcpy(brush.data() + kBmi - 8, &h, sizeof(h));
    const WORD indexes[] = {2, 0, 7};
    std::memcpy(brush.data() + kBmi - 8 + 40, indexes, sizeof(indexes));
    for (DWORD i = 0; i < kBitsBytes; ++i) {
        brush[kBits - 8 + i] = static_cast<BYTE>(i % 3 * 0x11);
    }

    auto emf = TwipDevice()
                   .Raw(EMR_CREATEPALETTE, palette)
                   .Rec(EMR_SELECTPALETTE, {2})
                   .Raw(EMR_CREATEDIBPATTERNBRUSHPT, brush)
                   .Finish();
    ASSERT_TRUE(Play(emf));
    const CPDMetaObjectEntry* made = m_player->GetObjects().GetEntry(1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->kind, kPDBrushKindDibPacked);
    std::vector<BYTE> expected(40 + 3 * 4 + kBitsBytes, 0);
    std::memcpy(expected.data(), &h, sizeof(h));
    const BYTE table[] = {0x99, 0x88, 0x77, 0, 0x33, 0x22, 0x11, 0, 0, 0, 0, 0};
    std::memcpy(expected.data() + 40, table, sizeof(table));
    std::memcpy(expected.data() + 52, brush.data() + kBits - 8, kBitsBytes);
    EXPECT_EQ(made->record, expected);

    // A table shorter than its colour count makes no brush.
    std::vector<BYTE> shortTable = brush;
    h.biClrUsed = 4;
    std::memcpy(shortTable.data() + kBmi - 8, &h, sizeof(h));
    ResetTarget();
    ASSERT_TRUE(Play(TwipDevice()
                         .Raw(EMR_CREATEPALETTE, palette)
                         .Rec(EMR_SELECTPALETTE, {2})
                         .Raw(EMR_CREATEDIBPATTERNBRUSHPT, shortTable)
                         .Finish()));
    EXPECT_EQ(m_player->GetObjects().GetEntry(1), nullptr);

    // Without a selected palette no brush is made.
    ResetTarget();
    ASSERT_TRUE(Play(TwipDevice().Raw(EMR_CREATEPALETTE, palette).Raw(EMR_CREATEDIBPATTERNBRUSHPT, brush).Finish()));
    EXPECT_EQ(m_player->GetObjects().GetEntry(1), nullptr);
}

// A pattern brush's DIB is kept as it stands in its record, header form and all; the
// rectangle it fills names a pattern of the picture's own pixels, whether the header has
// 40 bytes or is one of the longer forms (which hold a bit-field bitmap's masks).
TEST_F(EmfPlayerTest, PatternBrushesInEveryHeaderFormFillWithTheirPixels) {
    const DWORD masks565[3] = {0xF800, 0x07E0, 0x001F};
    const DibTestForm kinds[] = {DibForm(0, 8), DibForm(0, 16, BI_BITFIELDS, masks565),
                                 DibForm(0, 32, BI_RGB, nullptr, true), DibForm(0, 32, BI_RGB, nullptr, false, 2)};
    for (DWORD headerBytes : {40u, 108u, 124u}) {
        for (DibTestForm f : kinds) {
            f.headerBytes = headerBytes;
            SCOPED_TRACE(DescribeDibForm(f));
            ResetTarget();
            ASSERT_TRUE(Play(TwipDevice()
                                 .Raw(EMR_CREATEDIBPATTERNBRUSHPT, DibPatternBrushBody(MakeDibTestPicture(f)))
                                 .Rec(EMR_SELECTOBJECT, {1})
                                 .Rec(EMR_RECTANGLE, {0, 0, 30, 20})
                                 .Finish()));
            CPDBrushObject* brush = OnlyFigureBrush();
            ASSERT_NE(brush, nullptr);
            EXPECT_EQ(brush->GetRecord().style, kPDBrushDibPattern);
            EXPECT_EQ(StoredDibColours(m_page, brush->GetRecord().value), DibTestColours());
        }
    }
}

// A region's rectangle count is checked against the bytes its record gives the region.
TEST_F(EmfPlayerTest, RegionCountingMoreRectanglesThanItsBytesIsDropped) {
    auto region = [](DWORD count) {
        constexpr DWORD kRects = 2;
        std::vector<BYTE> body(8 + 32 + kRects * 16, 0);
        const DWORD f[] = {32 + kRects * 16, RGN_COPY, 32, RDH_RECTANGLES, count, count * 16};
        std::memcpy(body.data(), f, sizeof(f));
        const RECT rc[1 + kRects] = {{0, 0, 96, 96}, {0, 0, 48, 48}, {48, 48, 96, 96}};
        std::memcpy(body.data() + 24, rc, sizeof(rc));
        return body;
    };
    struct Case {
        DWORD count;
        std::vector<RECT> rects;
    } cases[] = {
        {3, {}},
        {2, {{0, 0, 720, 720}, {720, 720, 1440, 1440}}},
        {1, {{0, 0, 720, 720}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        ResetTarget();
        ASSERT_TRUE(Play(TestEmf().Raw(EMR_EXTSELECTCLIPRGN, region(c.count)).Finish()));
        auto drawn = Drawn();
        ASSERT_EQ(drawn.size(), c.rects.empty() ? 0u : 1u);
        if (c.rects.empty()) {
            continue;
        }
        auto* clip = dynamic_cast<CPDClipObject*>(drawn[0]);
        ASSERT_NE(clip, nullptr);
        auto* data = dynamic_cast<CPDRegionDataObject*>(m_page->GetObjectByKey(static_cast<int>(clip->GetRegionKey())));
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(data->GetCount(), c.rects.size());
        for (size_t i = 0; i < c.rects.size(); ++i) {
            const RECT& got = data->GetRects()[i];
            EXPECT_EQ(std::vector<LONG>({got.left, got.top, got.right, got.bottom}),
                      std::vector<LONG>({c.rects[i].left, c.rects[i].top, c.rects[i].right, c.rects[i].bottom}))
                << i;
        }
    }
}

// A filled region of more rectangles than a 16-bit count holds is thinned to fit, its first
// and last rectangles kept, never cut to the count's low 16 bits.
TEST_F(EmfPlayerTest, AFilledRegionPastTheSixteenBitCountIsThinnedNotCut) {
    constexpr DWORD kRects = 65537;
    const DWORD dataBytes = 32 + kRects * 16;
    std::vector<BYTE> body(24 + dataBytes, 0);
    const DWORD bounds[4] = {0, 0, kRects, 1};
    std::memcpy(body.data(), bounds, sizeof bounds);
    const DWORD f[] = {dataBytes, 0x80000000 | BLACK_BRUSH, 32, RDH_RECTANGLES, kRects, kRects * 16, 0, 0, kRects, 1};
    std::memcpy(body.data() + 16, f, sizeof f);
    for (DWORD i = 0; i < kRects; ++i) {
        const RECT rc{static_cast<LONG>(i), 0, static_cast<LONG>(i + 1), 1};
        std::memcpy(body.data() + 56 + i * 16, &rc, 16);
    }
    ASSERT_TRUE(Play(TestEmf().Raw(EMR_FILLRGN, body).Finish()));  // 15 twips per pixel
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    auto* fill = dynamic_cast<CPDRegionFillObject*>(drawn[0]);
    ASSERT_NE(fill, nullptr);
    auto* data = dynamic_cast<CPDRegionDataObject*>(m_page->GetObjectByKey(static_cast<int>(fill->GetRecord().regionKey)));
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->GetCount(), 32768);  // every second rectangle
    auto edges = [](const RECT& r) { return std::vector<LONG>{r.left, r.top, r.right, r.bottom}; };
    EXPECT_EQ(edges(data->GetRects()[0]), (std::vector<LONG>{0, 0, 15, 15}));
    EXPECT_EQ(edges(data->GetRects()[1]), (std::vector<LONG>{30, 0, 45, 15}));
    EXPECT_EQ(edges(data->GetRects()[32767]), (std::vector<LONG>{65536 * 15, 0, 65537 * 15, 15}));
}

// Pictures recorded through the drawing layer come back as the same figures in twips.
TEST_F(EmfPlayerTest, PlaysWhatTheDrawingLayerRecorded) {
    const RECT frame{0, 0, 5000, 5000};
    HDC rec = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    ASSERT_NE(rec, nullptr);
    Rectangle(rec, 10, 20, 110, 70);
    Ellipse(rec, 0, 0, 40, 30);
    const POINT line[3] = {{5, 5}, {50, 5}, {50, 60}};
    Polyline(rec, line, 3);
    MoveToEx(rec, 0, 0, nullptr);
    AngleArc(rec, 100, 100, 50, 0.0f, 90.0f);
    const std::vector<BYTE> bytes = CloseAndTakeBits(rec);
    ASSERT_FALSE(bytes.empty());

    ASSERT_TRUE(Play(bytes));
    const double kx = m_player->GetTwipsPerPixelX(), ky = m_player->GetTwipsPerPixelY();
    auto tw = [&](int x, int y) {
        return POINT{static_cast<LONG>(x * kx + 0.5), static_cast<LONG>(y * ky + 0.5)};
    };
    std::vector<BYTE> ops;
    for (CPDPathObject* p : Paths()) {
        ops.push_back(p->GetRecord().operation);
    }
    EXPECT_EQ(ops, (std::vector<BYTE>{kOpRectangle, kOpEllipse, kOpPolyline, kOpLine, kOpArc}));
    auto paths = Paths();
    ASSERT_EQ(paths.size(), 5u);
    EXPECT_EQ(PointsOf(paths[0]), (std::vector<POINT>{tw(10, 20), tw(110, 70)}));
    EXPECT_EQ(PointsOf(paths[2]), (std::vector<POINT>{tw(5, 5), tw(50, 5), tw(50, 60)}));
    EXPECT_EQ(PointsOf(paths[3])[1], tw(150, 100));
    EXPECT_EQ(PointsOf(paths[4])[3], tw(99, 149));
}

#ifdef PD_HAVE_UEMF
// Pictures written by a third-party EMF library (libUEMF).
TEST_F(EmfPlayerTest, PlaysWhatAnotherWriterWrote) {
    // 1920 px over 508 mm: 15 twips per pixel across; 1080 px over 286 mm: 15.013 down.
    UemfEmfFile emf("s31_uemf_player.emf", rectl_set(pointl_set(0, 0), pointl_set(63, 63)),
                    rectl_set(pointl_set(0, 0), pointl_set(1693, 1693)), sizel_set(1920, 1080), sizel_set(508, 286));
    EMFHANDLES* eht = emf.Handles();
    auto put = [&](char* rec) { emf.Put(rec); };
    uint32_t brush = 0, pen = 0;
    put(createbrushindirect_set(&brush, eht, logbrush_set(U_BS_SOLID, colorref3_set(255, 0, 0), U_HS_SOLIDCLR)));
    put(selectobject_set(brush, eht));
    put(createpen_set(&pen, eht, logpen_set(U_PS_SOLID, point_set(2, 2), colorref3_set(0, 0, 255))));
    put(selectobject_set(pen, eht));
    put(U_EMRRECTANGLE_set(rectl_set(pointl_set(4, 4), pointl_set(30, 30))));
    U_POINT16 tri[3] = {point16_set(34, 30), point16_set(62, 30), point16_set(48, 4)};
    put(U_EMRPOLYGON16_set(rectl_set(pointl_set(34, 4), pointl_set(62, 30)), 3, tri));
    put(U_EMRELLIPSE_set(rectl_set(pointl_set(10, 40), pointl_set(54, 60))));
    put(U_EMRMOVETOEX_set(pointl_set(0, 0)));
    put(U_EMRANGLEARC_set(pointl_set(100, 100), 50, 0.0f, 90.0f));
    const std::vector<BYTE> bytes = emf.Finish();
    ASSERT_FALSE(bytes.empty());  // every step of the writer succeeded
    ASSERT_TRUE(Play(bytes));
    auto paths = Paths();
    ASSERT_EQ(paths.size(), 5u);
    EXPECT_EQ(paths[0]->GetRecord().operation, kOpRectangle);
    EXPECT_EQ(PointsOf(paths[0]), (std::vector<POINT>{{60, 60}, {450, 450}}));  // 450.4 rounds down
    EXPECT_EQ(PenWidth(paths[0]), 30);
    EXPECT_EQ(paths[1]->GetRecord().operation, kOpPolygon);
    EXPECT_EQ(PointsOf(paths[1]), (std::vector<POINT>{{510, 450}, {930, 450}, {720, 60}}));
    EXPECT_EQ(paths[2]->GetRecord().operation, kOpEllipse);
    EXPECT_EQ(PointsOf(paths[2]), (std::vector<POINT>{{150, 601}, {810, 901}}));
    EXPECT_EQ(PointsOf(paths[3]), (std::vector<POINT>{{0, 0}, {2250, 1501}}));
    EXPECT_EQ(PointsOf(paths[4])[3], (POINT{1485, 2237}));
    auto* brushObject = m_page->GetObjectByKey(static_cast<int>(paths[0]->GetRecord().brushKey));
    EXPECT_EQ(brushObject, nullptr);  // a solid brush is carried in its key
    EXPECT_EQ(paths[0]->GetRecord().brushKey, 0xFE0000FFu);
}
#endif

}  // namespace

namespace {

TEST_F(EmfPlayerTest, ManyFiguresAllArrive) {
    const RECT frame{0, 0, 21000, 29700};
    HDC rec = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    ASSERT_NE(rec, nullptr);
    constexpr int kFigures = 400;
    for (int i = 0; i < kFigures; ++i) {
        HBRUSH brush = CreateSolidBrush(RGB(i % 256, 0, 0));
        HGDIOBJ old = SelectObject(rec, brush);
        Rectangle(rec, i, i, i + 80, i + 60);
        SelectObject(rec, old);
        DeleteObject(brush);
    }
    const std::vector<BYTE> bytes = CloseAndTakeBits(rec);
    ASSERT_TRUE(Play(bytes));
    auto paths = Paths();
    ASSERT_EQ(paths.size(), static_cast<size_t>(kFigures));
    EXPECT_EQ(PointsOf(paths[kFigures - 1])[0].x, static_cast<LONG>((kFigures - 1) * m_player->GetTwipsPerPixelX() + 0.5));
}

}  // namespace

#include "font_sets.h"
#include "text_object.h"

namespace {

std::vector<BYTE> FontRecordBody(DWORD index, LONG height, const char16_t* face) {
    std::vector<BYTE> body(4 + 92 + 228, 0);  // index, LOGFONTW, the rest of ENUMLOGFONTEXDV
    std::memcpy(body.data(), &index, 4);
    std::memcpy(body.data() + 4, &height, 4);
    const LONG weight = FW_NORMAL;
    std::memcpy(body.data() + 4 + 16, &weight, 4);
    std::memcpy(body.data() + 4 + 28, face, std::char_traits<char16_t>::length(face) * 2);
    return body;
}

std::vector<BYTE> TextRecordBody(POINT at, const std::u16string& text, const std::vector<LONG>& dx) {
    const DWORD offString = 76, offDx = offString + static_cast<DWORD>((text.size() * 2 + 3) / 4 * 4);
    std::vector<BYTE> body(offDx - 8 + dx.size() * 4, 0);
    auto put = [&](DWORD at8, DWORD v) { std::memcpy(body.data() + at8 - 8, &v, 4); };
    put(24, GM_COMPATIBLE);
    put(36, static_cast<DWORD>(at.x));
    put(40, static_cast<DWORD>(at.y));
    put(44, static_cast<DWORD>(text.size()));
    put(48, offString);
    put(72, dx.empty() ? 0 : offDx);
    std::memcpy(body.data() + offString - 8, text.data(), text.size() * 2);
    if (!dx.empty()) {
        std::memcpy(body.data() + offDx - 8, dx.data(), dx.size() * 4);
    }
    return body;
}

TEST_F(EmfPlayerTest, TextRecordsBecomeTextObjectsInOneFormat) {
    auto emf = TwipDevice()
                   .Raw(EMR_EXTCREATEFONTINDIRECTW, FontRecordBody(1, -200, u"DejaVu Sans"))
                   .Rec(EMR_SELECTOBJECT, {1})
                   .Rec(EMR_SETTEXTCOLOR, {0x0000FF})
                   .Raw(EMR_EXTTEXTOUTW, TextRecordBody({100, 200}, u"abc", {10, 10, 0}))
                   .Raw(EMR_EXTTEXTOUTW, TextRecordBody({100, 400}, u"b\u2219", {}))
                   .Raw(EMR_EXTTEXTOUTW, TextRecordBody({100, 600}, u" ", {}))  // a lone space: nothing
                   .Finish();
    ASSERT_TRUE(Play(emf));
    std::vector<CPDTextObject*> texts;
    for (CPDObject* o : Drawn()) {
        if (auto* t = dynamic_cast<CPDTextObject*>(o)) {
            texts.push_back(t);
        }
    }
    ASSERT_EQ(texts.size(), 2u);
    const PDTextRecord& first = texts[0]->GetRecord();
    EXPECT_EQ(first.x, 100);
    EXPECT_EQ(first.y, 200);
    EXPECT_EQ(first.count, 3u);
    EXPECT_EQ(std::vector<LONG>(texts[0]->GetCharAdvances(), texts[0]->GetCharAdvances() + 3),
              (std::vector<LONG>{10, 10, 10}));
    EXPECT_EQ(texts[1]->GetRecord().formatKey, first.formatKey);
    auto* string = dynamic_cast<CPDStringObject*>(m_page->GetObjectByKey(static_cast<int>(texts[1]->GetRecord().stringKey)));
    ASSERT_NE(string, nullptr);
    const auto* chars = static_cast<const char16_t*>(string->GetText());
    EXPECT_EQ(std::u16string(chars, chars + string->GetCount()), u"b\u00B7");
    auto* format = dynamic_cast<CPDTextFormatObject*>(m_page->GetObjectByKey(static_cast<int>(first.formatKey)));
    ASSERT_NE(format, nullptr);
    // 0.99999 twips per pixel: −199.99 rounds as the players round (add 0.5, truncate toward zero).
    EXPECT_EQ(format->GetRecord().height, -199);
    CPDPageFonts* fonts = PDGetPageFonts(m_page);
    ASSERT_EQ(fonts->GetCount(), 1);
    EXPECT_EQ(fonts->GetAt(0)->GetFaceName(), "DejaVu Sans");
}

TEST_F(EmfPlayerTest, TextFromTheDrawingLayersRecorder) {
    const RECT frame{0, 0, 5000, 5000};
    HDC rec = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    ASSERT_NE(rec, nullptr);
    HFONT font = CreateFontA(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "DejaVu Sans");
    HGDIOBJ old = SelectObject(rec, font);
    TextOutW(rec, 10, 20, reinterpret_cast<LPCWSTR>(u"Hello"), 5);
    SelectObject(rec, old);
    DeleteObject(font);
    const std::vector<BYTE> bytes = CloseAndTakeBits(rec);
    ASSERT_TRUE(Play(bytes));
    std::vector<CPDTextObject*> texts;
    for (CPDObject* o : Drawn()) {
        if (auto* t = dynamic_cast<CPDTextObject*>(o)) {
            texts.push_back(t);
        }
    }
    ASSERT_EQ(texts.size(), 1u);
    const double kx = m_player->GetTwipsPerPixelX(), ky = m_player->GetTwipsPerPixelY();
    EXPECT_EQ(texts[0]->GetRecord().x, static_cast<SHORT>(10 * kx + 0.5));
    EXPECT_EQ(texts[0]->GetRecord().y, static_cast<SHORT>(20 * ky + 0.5));
    auto* string = dynamic_cast<CPDStringObject*>(m_page->GetObjectByKey(static_cast<int>(texts[0]->GetRecord().stringKey)));
    ASSERT_NE(string, nullptr);
    const auto* chars = static_cast<const char16_t*>(string->GetText());
    EXPECT_EQ(std::u16string(chars, chars + string->GetCount()), u"Hello");
}

}  // namespace

#include <surface_dc.h>

#include "text_primitive.h"

namespace {

// The page objects a metafile makes draw as the metafile drew: a red-filled rectangle comes
// out red at its centre when the page's path object is drawn (the simple objects' drawing).
TEST_F(EmfPlayerTest, PlayedRectangleDrawsRedOnThePage) {
    auto emf = TestEmf()  // 15 twips per pixel
                   .Rec(EMR_CREATEBRUSHINDIRECT, {1, BS_SOLID, 0x000000FF, 0})
                   .Rec(EMR_SELECTOBJECT, {1})
                   .Rec(EMR_RECTANGLE, {10, 10, 50, 40})
                   .Finish();
    ASSERT_TRUE(Play(emf));
    auto paths = Paths();
    ASSERT_EQ(paths.size(), 1u);

    PageCanvas canvas;
    EXPECT_TRUE(canvas.Draw(paths[0], m_page));
    const std::string png = ::testing::TempDir() + "/dvcore_import_played_rectangle.png";
    EXPECT_TRUE(PdSaveDcPng(canvas.dc, png.c_str()));
    EXPECT_EQ(canvas.At(30, 25), RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(5, 5), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(10, 25), RGB(0, 0, 0));  // the stock black pen's edge
}

// A geometric pen's end cap and join draw as the metafile gave them: a thick line with flat
// ends stops at its end points, where round or square ends would reach half its width past
// them; its middle is drawn.
TEST_F(EmfPlayerTest, AGeometricPensEndsDrawAsTheMetafileGaveThem) {
    struct Case {
        const char* what;
        DWORD capJoin;  // PS_ENDCAP_* | PS_JOIN_*
        bool pastTheEnds;
    };
    const Case cases[] = {
        {"flat ends, round joins", PS_ENDCAP_FLAT | PS_JOIN_ROUND, false},
        {"flat ends, bevel joins", PS_ENDCAP_FLAT | PS_JOIN_BEVEL, false},
        {"square ends, miter joins", PS_ENDCAP_SQUARE | PS_JOIN_MITER, true},
        {"round ends, bevel joins", PS_ENDCAP_ROUND | PS_JOIN_BEVEL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetTarget();
        auto emf = TestEmf()  // 15 twips per pixel
                       .Rec(EMR_EXTCREATEPEN, {1, 0, 0, 0, 0, PS_GEOMETRIC | PS_SOLID | c.capJoin, 16, BS_SOLID,
                                               0x000000FF, 0, 0})
                       .Rec(EMR_SELECTOBJECT, {1})
                       .Rec(EMR_MOVETOEX, {20, 32})
                       .Rec(EMR_LINETO, {44, 32})
                       .Finish();
        ASSERT_TRUE(Play(emf));
        auto paths = Paths();
        ASSERT_EQ(paths.size(), 1u);
        PageCanvas canvas;
        EXPECT_TRUE(canvas.Draw(paths[0], m_page));
        EXPECT_EQ(canvas.At(32, 32), RGB(255, 0, 0));
        // Four pixels before the start and past the end, on the line: inside half the width.
        const COLORREF beyond = c.pastTheEnds ? RGB(255, 0, 0) : RGB(255, 255, 255);
        EXPECT_EQ(canvas.At(16, 32), beyond);
        EXPECT_EQ(canvas.At(48, 32), beyond);
    }
}

// Text in a named font draws in that font where the metafile put it: the imported format
// names the font's face, and the imported text, drawn on its page, inks it around its anchor.
TEST_F(EmfPlayerTest, ImportedTextDrawsInItsFontWhereItStands) {
    constexpr int kX = 100, kY = 50, kHeight = 40;
    auto emf = TestEmf()  // 15 twips per pixel
                   .Raw(EMR_EXTCREATEFONTINDIRECTW, FontRecordBody(1, -kHeight, u"Liberation Sans"))
                   .Rec(EMR_SELECTOBJECT, {1})
                   .Rec(EMR_SETTEXTCOLOR, {0x0000FF})
                   .Raw(EMR_EXTTEXTOUTW, TextRecordBody({kX, kY}, u"HHH", {}))
                   .Finish();
    ASSERT_TRUE(Play(emf));
    CPDTextObject* text = nullptr;
    for (CPDObject* o : Drawn()) {
        text = text ? text : dynamic_cast<CPDTextObject*>(o);
    }
    ASSERT_NE(text, nullptr);
    const int formatKey = static_cast<int>(text->GetRecord().formatKey);
    auto* format = dynamic_cast<CPDTextFormatObject*>(m_page->GetObjectByKey(formatKey));
    ASSERT_NE(format, nullptr);
    std::string face;
    EXPECT_TRUE(PDFormatFaceName(format, m_page, &face));
    EXPECT_EQ(face, "Liberation Sans");

    constexpr int kSide = 320;
    struct Ink {
        RECT box{kSide, kSide, -1, -1};
        int red = 0;
        int other = 0;
    };
    // Draws on a white bitmap and finds the ink.
    auto inkOf = [](const std::function<void(HDC)>& draw, const char* name) {
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateBitmap(kSide, kSide, 1, 32, nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        PatBlt(dc, 0, 0, kSide, kSide, WHITENESS);
        SaveDC(dc);
        draw(dc);
        RestoreDC(dc, -1);
        PdSaveDcPng(dc, (::testing::TempDir() + name).c_str());
        Ink ink;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const COLORREF c = GetPixel(dc, x, y) & 0xFFFFFF;
                if (c == RGB(255, 255, 255)) {
                    continue;
                }
                (c == RGB(255, 0, 0) ? ink.red : ink.other) += 1;
                ink.box = RECT{std::min<LONG>(ink.box.left, x), std::min<LONG>(ink.box.top, y),
                               std::max<LONG>(ink.box.right, x + 1), std::max<LONG>(ink.box.bottom, y + 1)};
            }
        }
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        return ink;
    };
    m_doc.BindTextRenderer();
    const Ink imported = inkOf(
        [&](HDC dc) {
            SetMapMode(dc, MM_ANISOTROPIC);
            SetWindowExtEx(dc, 15, 15, nullptr);
            SetViewportExtEx(dc, 1, 1, nullptr);
            text->DrawOnPage(&dc, m_page);
        },
        "/dvcore_import_imported_text.png");
    // The same metafile drawn by the system's own metafile playback.
    const Ink played = inkOf(
        [&](HDC dc) {
            HENHMETAFILE meta = SetEnhMetaFileBits(static_cast<UINT>(emf.size()), emf.data());
            const RECT all{0, 0, 96, 96};  // the frame, one inch at the reference device
            PlayEnhMetaFile(dc, meta, &all);
            DeleteEnhMetaFile(meta);
        },
        "/dvcore_import_system_text.png");
    EXPECT_GT(imported.red, 200);
    EXPECT_GT(imported.red, imported.other);  // anti-aliased edges aside, the ink is the text colour
    // Three capitals right of and below a top-left anchor, where the metafile itself puts them.
    EXPECT_GE(imported.box.left, kX);
    EXPECT_GE(imported.box.top, kY);
    EXPECT_GE(imported.box.right - imported.box.left, kHeight);
    EXPECT_NEAR(imported.box.left, played.box.left, 1);
    EXPECT_NEAR(imported.box.top, played.box.top, 1);
    EXPECT_NEAR(imported.box.right, played.box.right, 2);
    EXPECT_NEAR(imported.box.bottom, played.box.bottom, 1);
}

}  // namespace

namespace {

// Bytes of a record body, written at record offsets (the head's 8 bytes not included).
class Body {
public:
    explicit Body(size_t recordSize) : m_bytes(recordSize - 8, 0) {}
    Body& Put(DWORD at, DWORD v) {
        std::memcpy(m_bytes.data() + at - 8, &v, 4);
        return *this;
    }
    Body& Bytes(DWORD at, const void* p, size_t n) {
        std::memcpy(m_bytes.data() + at - 8, p, n);
        return *this;
    }
    std::vector<BYTE> Take() const { return m_bytes; }

private:
    std::vector<BYTE> m_bytes;
};

// One EMRTEXT at 36 of count characters with its options, their bytes at 76 and the advances
// after them.
std::vector<BYTE> TextBody(POINT at, const std::string& bytes, DWORD count, DWORD options,
                           const std::vector<LONG>& dx) {
    const DWORD offString = 76, offDx = offString + static_cast<DWORD>((bytes.size() + 3) / 4 * 4);
    Body b(offDx + dx.size() * 4);
    b.Put(24, GM_COMPATIBLE).Put(36, static_cast<DWORD>(at.x)).Put(40, static_cast<DWORD>(at.y));
    b.Put(44, count).Put(48, offString).Put(52, options).Put(72, dx.empty() ? 0 : offDx);
    b.Bytes(offString, bytes.data(), bytes.size());
    if (!dx.empty()) {
        b.Bytes(offDx, dx.data(), dx.size() * 4);
    }
    return b.Take();
}

// One 8-bit EMRTEXT at 36, its bytes at 76 and its advances after them.
std::vector<BYTE> NarrowTextBody(POINT at, const std::string& text, const std::vector<LONG>& dx) {
    return TextBody(at, text, static_cast<DWORD>(text.size()), 0, dx);
}

struct PolyString {
    POINT at;
    std::string bytes;  // UTF-16 units as little-endian byte pairs for the wide record
    DWORD count;
    std::vector<LONG> dx;
    DWORD options = 0;
};

std::vector<BYTE> PolyTextBody(const std::vector<PolyString>& strings) {
    DWORD end = 40 + static_cast<DWORD>(strings.size()) * 40;
    std::vector<DWORD> offsets;
    for (const PolyString& s : strings) {
        offsets.push_back(end);
        end += static_cast<DWORD>((s.bytes.size() + 3) / 4 * 4 + s.dx.size() * 4);
    }
    Body b(end);
    b.Put(24, GM_COMPATIBLE).Put(36, static_cast<DWORD>(strings.size()));
    for (size_t i = 0; i < strings.size(); ++i) {
        const PolyString& s = strings[i];
        const DWORD base = 40 + static_cast<DWORD>(i) * 40;
        const DWORD offDx = offsets[i] + static_cast<DWORD>((s.bytes.size() + 3) / 4 * 4);
        b.Put(base, static_cast<DWORD>(s.at.x)).Put(base + 4, static_cast<DWORD>(s.at.y)).Put(base + 8, s.count);
        b.Put(base + 12, offsets[i]).Put(base + 16, s.options).Put(base + 36, s.dx.empty() ? 0 : offDx);
        b.Bytes(offsets[i], s.bytes.data(), s.bytes.size());
        if (!s.dx.empty()) {
            b.Bytes(offDx, s.dx.data(), s.dx.size() * 4);
        }
    }
    return b.Take();
}

// The reference point, count and options, the box unless ETO_NO_RECT, then the characters.
std::vector<BYTE> SmallTextBody(POINT at, DWORD options, RECT box, const std::string& chars, DWORD count) {
    const bool hasBox = (options & 0x100) == 0;
    const DWORD offString = hasBox ? 52 : 36;
    Body b(offString + (chars.size() + 3) / 4 * 4);
    b.Put(8, static_cast<DWORD>(at.x)).Put(12, static_cast<DWORD>(at.y)).Put(16, count).Put(20, options);
    b.Put(24, GM_COMPATIBLE);
    if (hasBox) {
        b.Bytes(36, &box, sizeof(box));
    }
    b.Bytes(offString, chars.data(), chars.size());
    return b.Take();
}

std::string Wide(const std::u16string& s) {
    return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}

TEST(NarrowText, ConvertsByCharacterSetWithItsAdvances) {
    constexpr BYTE kCyrillic = 204, kShiftJis = 128;
    struct Case {
        const char* what;
        BYTE charSet;
        std::string bytes;
        std::vector<LONG> dx;
        std::u16string chars;
        std::vector<LONG> advances;
    };
    const Case cases[] = {
        {"Latin set, the single-byte table", ANSI_CHARSET, "A\x80\x8E\x81\x9F", {1, 2, 3, 4, 5},
         u"A\u20AC\u008E\u0081\u0178", {1, 2, 3, 4, 5}},
        {"symbol set", SYMBOL_CHARSET, "A\xB7", {}, u"\uF041\uF0B7", {}},
        {"Cyrillic code page", kCyrillic, "\xC0\xFF", {7, 8}, u"\u0410\u044F", {7, 8}},
        {"double-byte pair takes one advance", kShiftJis, "A\x82\xA0" "B", {10, 20, 0, 10},
         u"A\u3042B", {10, 20, 10}},
        {"double-byte pair with both advances set", kShiftJis, "\x82\xA0" "B", {12, 8, 10},
         u"\u3042B", {20, 10}},
        {"double-byte pair whose advances overflow", kShiftJis, "\x82\xA0", {0x7FFFFFFF, 0x7FFFFFFF}, u"\u3042",
         {0x7FFFFFFF}},
    };
    for (const Case& c : cases) {
        std::vector<WCHAR> chars;
        std::vector<LONG> advances;
        const bool ok = ConvertNarrowText(reinterpret_cast<const BYTE*>(c.bytes.data()), static_cast<DWORD>(c.bytes.size()),
                                          c.charSet, c.dx.empty() ? nullptr : c.dx.data(), &chars, &advances);
        ASSERT_TRUE(ok) << c.what;
        EXPECT_EQ(std::u16string(chars.begin(), chars.end()), c.chars) << c.what;
        EXPECT_EQ(advances, c.advances) << c.what;
    }
    std::vector<WCHAR> chars;
    std::vector<LONG> advances;
    EXPECT_FALSE(ConvertNarrowText(reinterpret_cast<const BYTE*>("x"), 0, 0, nullptr, &chars, &advances));
    // A lead byte cut off at the end converts as the code page decides, one advance per character.
    const LONG dx[2] = {10, 10};
    if (ConvertNarrowText(reinterpret_cast<const BYTE*>("B\x82"), 2, kShiftJis, dx, &chars, &advances)) {
        EXPECT_EQ(advances.size(), chars.size());
        EXPECT_EQ(advances[0], 10);
    }
}

class EmfTextRecordTest : public EmfPlayerTest {
protected:
    // Plays the records after a selected font; the text objects it made.
    std::vector<CPDTextObject*> PlayText(const std::function<void(TestEmf&)>& records) {
        ResetTarget();
        TestEmf emf = TwipDevice();
        emf.Raw(EMR_EXTCREATEFONTINDIRECTW, FontRecordBody(1, -200, u"DejaVu Sans")).Rec(EMR_SELECTOBJECT, {1});
        records(emf);
        EXPECT_TRUE(Play(emf.Finish()));
        std::vector<CPDTextObject*> texts;
        for (CPDObject* o : Drawn()) {
            if (auto* t = dynamic_cast<CPDTextObject*>(o)) {
                texts.push_back(t);
            }
        }
        return texts;
    }
    std::u16string Chars(CPDTextObject* t) {
        auto* s = dynamic_cast<CPDStringObject*>(m_page->GetObjectByKey(static_cast<int>(t->GetRecord().stringKey)));
        if (!s) {
            return u"<none>";
        }
        const auto* c = static_cast<const char16_t*>(s->GetText());
        return std::u16string(c, c + s->GetCount());
    }
    static std::vector<LONG> Advances(CPDTextObject* t) {
        const LONG* a = t->GetCharAdvances();
        return a ? std::vector<LONG>(a, a + t->GetRecord().count) : std::vector<LONG>{};
    }
};

TEST_F(EmfTextRecordTest, NarrowPolyAndSmallRecordsBuildTheirText) {
    struct Expected {
        POINT at;
        std::u16string chars;
        std::vector<LONG> advances;
    };
    struct Case {
        const char* what;
        std::function<void(TestEmf&)> records;
        std::vector<Expected> texts;
    };
    const RECT box{10, 20, 300, 80};
    const Case cases[] = {
        {"8-bit text in a Latin set, with advances",
         [](TestEmf& e) { e.Raw(EMR_EXTTEXTOUTA, NarrowTextBody({100, 200}, "A\x80\x8E", {10, 11, 12})); },
         {{{100, 200}, u"A\u20AC\u008E", {10, 11, 12}}}},
        {"8-bit lone space builds nothing; two spaces build text",
         [](TestEmf& e) {
             e.Raw(EMR_EXTTEXTOUTA, NarrowTextBody({1, 1}, " ", {}));
             e.Raw(EMR_EXTTEXTOUTA, NarrowTextBody({100, 300}, "  ", {}));
         },
         {{{100, 300}, u"  ", {}}}},
        {"8-bit poly text, two strings with their own advances",
         [](TestEmf& e) {
             e.Raw(EMR_POLYTEXTOUTA, PolyTextBody({{{100, 200}, "ab", 2, {5, 6}}, {{100, 400}, "xyz", 3, {7, 8, 9}}}));
         },
         {{{100, 200}, u"ab", {5, 6}}, {{100, 400}, u"xyz", {7, 8, 9}}}},
        {"wide poly text, two strings copied as they stand",
         [](TestEmf& e) {
             e.Raw(EMR_POLYTEXTOUTW,
                   PolyTextBody({{{100, 200}, Wide(u"\u05D0b"), 2, {}}, {{50, 60}, Wide(u"c\u0001"), 2, {4, 4}}}));
         },
         {{{100, 200}, u"\u05D0b", {}}, {{50, 60}, u"c\u0001", {4, 4}}}},
        {"poly text with an empty string between two others",
         [](TestEmf& e) {
             e.Raw(EMR_POLYTEXTOUTW, PolyTextBody({{{1, 2}, Wide(u"a"), 1, {}}, {{3, 4}, "", 0, {}}, {{5, 6}, Wide(u"b"), 1, {}}}));
             e.Raw(EMR_POLYTEXTOUTA, PolyTextBody({{{1, 2}, "c", 1, {}}, {{3, 4}, "", 0, {}}, {{5, 6}, "d", 1, {}}}));
         },
         {{{1, 2}, u"a", {}}, {{5, 6}, u"b", {}}, {{1, 2}, u"c", {}}, {{5, 6}, u"d", {}}}},
        {"small text of bytes without a box",
         [](TestEmf& e) { e.Raw(EMR_SMALLTEXTOUT, SmallTextBody({30, 40}, 0x100 | 0x200, {}, "Hi\x80", 3)); },
         {{{30, 40}, u"Hi\u20AC", {}}}},
        {"small text of glyph indices with a box",
         [box](TestEmf& e) { e.Raw(EMR_SMALLTEXTOUT, SmallTextBody({30, 40}, ETO_GLYPH_INDEX, box, Wide(u"\u0024\u0030"), 2)); },
         {{{30, 40}, u"\u0024\u0030", {}}}},
    };
    for (const Case& c : cases) {
        const std::vector<CPDTextObject*> texts = PlayText(c.records);
        ASSERT_EQ(texts.size(), c.texts.size()) << c.what;
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i]->GetRecord().x, c.texts[i].at.x) << c.what;
            EXPECT_EQ(texts[i]->GetRecord().y, c.texts[i].at.y) << c.what;
            EXPECT_EQ(Chars(texts[i]), c.texts[i].chars) << c.what;
            EXPECT_EQ(Advances(texts[i]), c.texts[i].advances) << c.what;
        }
    }
}

// A font record in the symbol set, of an outline face, keeps face and set: its bytes become
// the symbol area's characters.
TEST_F(EmfTextRecordTest, ASymbolFontKeepsItsFaceAndSetAndItsBytesMapToTheSymbolArea) {
    std::vector<BYTE> font = FontRecordBody(2, -200, u"DejaVu Sans");
    font[4 + 23] = SYMBOL_CHARSET;  // the LOGFONTW's character set
    const std::vector<CPDTextObject*> texts = PlayText([&](TestEmf& e) {
        e.Raw(EMR_EXTCREATEFONTINDIRECTW, font).Rec(EMR_SELECTOBJECT, {2});
        e.Raw(EMR_EXTTEXTOUTA, NarrowTextBody({100, 200}, "A\xB7", {}));
    });
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(Chars(texts[0]), u"\uF041\uF0B7");
    auto* format = dynamic_cast<CPDTextFormatObject*>(m_page->GetObjectByKey(static_cast<int>(texts[0]->GetRecord().formatKey)));
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->GetRecord().charset, SYMBOL_CHARSET);
    CPDPageFonts* fonts = PDGetPageFonts(m_page);
    ASSERT_NE(fonts, nullptr);
    ASSERT_NE(fonts->m_current, nullptr);
    EXPECT_EQ(fonts->m_current->GetFaceName(), "DejaVu Sans");
    EXPECT_EQ(fonts->m_current->GetFontRecord().charSet, SYMBOL_CHARSET);
}

// Glyph indices register the font a second time, under the second variant and the face the
// record names; characters register it under the face the font mapper chose.
TEST_F(EmfTextRecordTest, GlyphIndicesRegisterTheFontAgainUnderTheRecordsFace) {
    constexpr char kAsked[] = "No Such Face At All";
    char chosen[LF_FACESIZE] = {};
    {
        HDC dc = CreateCompatibleDC(nullptr);
        HFONT f = CreateFontA(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, kAsked);
        HGDIOBJ old = SelectObject(dc, f);
        GetTextFaceA(dc, LF_FACESIZE, chosen);
        SelectObject(dc, old);
        DeleteObject(f);
        DeleteDC(dc);
    }
    ASSERT_STRNE(chosen, kAsked);  // the mapper substitutes, or the faces could not tell the variants apart
    const std::vector<CPDTextObject*> texts = PlayText([&](TestEmf& e) {
        e.Raw(EMR_EXTCREATEFONTINDIRECTW, FontRecordBody(2, -200, u"No Such Face At All")).Rec(EMR_SELECTOBJECT, {2});
        e.Raw(EMR_EXTTEXTOUTW, TextRecordBody({100, 200}, u"ab", {}));
        std::vector<BYTE> glyphs = TextRecordBody({100, 400}, u"\u0024\u0030", {});
        const DWORD options = ETO_GLYPH_INDEX;
        std::memcpy(glyphs.data() + 52 - 8, &options, 4);
        e.Raw(EMR_EXTTEXTOUTW, glyphs);
        e.Raw(EMR_EXTTEXTOUTW, TextRecordBody({100, 600}, u"cd", {}));  // the first variant's cache
    });
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[0]->GetRecord().formatKey, texts[1]->GetRecord().formatKey);
    EXPECT_EQ(texts[0]->GetRecord().formatKey, texts[2]->GetRecord().formatKey);
    CPDPageFonts* fonts = PDGetPageFonts(m_page);
    ASSERT_NE(fonts, nullptr);
    std::vector<std::pair<std::string, int>> registered;
    for (int i = 0; i < fonts->GetCount(); ++i) {
        registered.emplace_back(fonts->GetAt(i)->GetFaceName(), fonts->GetAt(i)->GetFontRecord().glyphIndex);
    }
    EXPECT_EQ(registered, (std::vector<std::pair<std::string, int>>{{chosen, 0}, {kAsked, 1}}));
}

// Glyph-index text in a face whose characters the page also draws keeps a format of its own:
// the drawing reads from the format whether the codes are glyphs or characters.
TEST_F(EmfTextRecordTest, GlyphIndicesAndCharactersOfOneFaceKeepFormatsOfTheirOwn) {
    const std::vector<CPDTextObject*> texts = PlayText([&](TestEmf& e) {
        e.Raw(EMR_EXTTEXTOUTW, TextRecordBody({100, 200}, u"ab", {}));
        std::vector<BYTE> glyphs = TextRecordBody({100, 400}, u"\u0044\u0045", {});
        const DWORD options = ETO_GLYPH_INDEX;
        std::memcpy(glyphs.data() + 52 - 8, &options, 4);
        e.Raw(EMR_EXTTEXTOUTW, glyphs);
        e.Raw(EMR_EXTTEXTOUTW, TextRecordBody({100, 600}, u"cd", {}));
    });
    ASSERT_EQ(texts.size(), 3u);
    std::vector<int> variants;
    for (CPDTextObject* t : texts) {
        CPDTextFormatObject* format = t->GetFormatObject(m_page);
        ASSERT_NE(format, nullptr);
        variants.push_back(format->GetTrailingValue());
    }
    EXPECT_EQ(variants, (std::vector<int>{0, 1, 0}));
    EXPECT_NE(texts[0]->GetRecord().formatKey, texts[1]->GetRecord().formatKey);
    EXPECT_EQ(texts[0]->GetRecord().formatKey, texts[2]->GetRecord().formatKey);
}

// Glyph 0 (a font's missing glyph) is a code like any other: the text's string holds every
// code the record counts, else the drawing would read the count past the string's end.
TEST_F(EmfTextRecordTest, AGlyphZeroKeepsTheGlyphsAfterIt) {
    const std::vector<CPDTextObject*> texts = PlayText([&](TestEmf& e) {
        std::vector<BYTE> glyphs = TextRecordBody({100, 400}, std::u16string(u"\u0044\u0000\u0045", 3), {});
        const DWORD options = ETO_GLYPH_INDEX;
        std::memcpy(glyphs.data() + 52 - 8, &options, 4);
        e.Raw(EMR_EXTTEXTOUTW, glyphs);
    });
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->GetRecord().count, 3u);
    EXPECT_EQ(Chars(texts[0]), std::u16string(u"\u0044\u0000\u0045", 3));
}

// A world transform that turns the text a quarter turn puts a zero-width font's height on the
// x axis: the recorded height is that mapped width, the width 0, and the text turns by 90 or
// 270 degrees; an unturned font keeps its height.
TEST_F(EmfTextRecordTest, AQuarterTurnOfTheWorldTurnsTheRecordedFont) {
    struct Case {
        const char* what;
        float m12, m21;  // eM11 = eM22 = 0 for the turns
        bool turned;
        int height, width, escapement;
        std::vector<LONG> advances;  // of 10 units each: along y for turned text, unsigned
    };
    const Case cases[] = {
        {"unturned", 0, 0, false, -199, 0, 0, {10, 10}},
        {"turned one way", 1, -1, true, -200, 0, 2700, {10, 10}},
        // The transform's own rounding (add 0.5, truncate) takes the height to 199 first, and
        // an advance to 9.
        {"turned the other way", -1, 1, true, -198, 0, 900, {8, 8}},
    };
    for (const Case& c : cases) {
        const std::vector<CPDTextObject*> texts = PlayText([&](TestEmf& e) {
            if (c.turned) {
                e.Rec(EMR_SETWORLDTRANSFORM, {TestEmf::F(0), TestEmf::F(c.m12), TestEmf::F(c.m21), TestEmf::F(0),
                                              TestEmf::F(0), TestEmf::F(0)});
            }
            e.Raw(EMR_EXTTEXTOUTW, TextRecordBody({100, 200}, u"ab", {10, 10}));
        });
        ASSERT_EQ(texts.size(), 1u) << c.what;
        EXPECT_EQ(Advances(texts[0]), c.advances) << c.what;
        auto* format =
            dynamic_cast<CPDTextFormatObject*>(m_page->GetObjectByKey(static_cast<int>(texts[0]->GetRecord().formatKey)));
        ASSERT_NE(format, nullptr) << c.what;
        EXPECT_EQ(format->GetRecord().height, c.height) << c.what;
        EXPECT_EQ(format->GetRecord().width, c.width) << c.what;
        EXPECT_EQ(format->GetRecord().escapement, c.escapement) << c.what;
    }
}

// A face named like a printer's temporary font file is realised as any face the system lacks:
// the metafile never makes the player copy or register files of the temporary folder.
TEST_F(EmfTextRecordTest, AFaceNamedLikeATemporaryFontFileInstallsNothing) {
    std::string folder = ::testing::TempDir() + "/emf_tmp_fonts_XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const char* previous = getenv("TMPDIR");
    const std::string kept = previous ? previous : "";
    setenv("TMPDIR", folder.c_str(), 1);
    {
        std::ofstream font(folder + "/TTR0001.TMP", std::ios::binary);
        font << "not a font";
    }
    const std::vector<CPDTextObject*> texts = PlayText([&](TestEmf& e) {
        e.Raw(EMR_EXTCREATEFONTINDIRECTW, FontRecordBody(2, -200, u"TTR0001.TMP")).Rec(EMR_SELECTOBJECT, {2});
        e.Raw(EMR_EXTTEXTOUTW, TextRecordBody({100, 200}, u"ab", {}));
    });
    previous ? setenv("TMPDIR", kept.c_str(), 1) : unsetenv("TMPDIR");
    ASSERT_EQ(texts.size(), 1u);
    CPDPageFonts* fonts = PDGetPageFonts(m_page);
    ASSERT_NE(fonts, nullptr);
    ASSERT_NE(fonts->m_current, nullptr);
    EXPECT_NE(fonts->m_current->GetFaceName(), "TTR0001.TMP");  // the face the mapper chose
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* entry = readdir(d)) {
            if (entry->d_name[0] != '.') {
                names.emplace_back(entry->d_name);
            }
        }
        closedir(d);
    }
    EXPECT_EQ(names, std::vector<std::string>{"TTR0001.TMP"});
    std::remove((folder + "/TTR0001.TMP").c_str());
    rmdir(folder.c_str());
}

// Inside a path bracket 8-bit extended text is drawn into the path (its glyphs' outlines, no
// text object); the wide record still builds its text object there.
TEST_F(EmfTextRecordTest, NarrowTextInsideABracketBecomesPartOfThePath) {
    const std::vector<CPDTextObject*> texts = PlayText([](TestEmf& e) {
        e.Rec(EMR_BEGINPATH, {})
            .Raw(EMR_EXTTEXTOUTA, NarrowTextBody({100, 200}, "H", {}))
            .Raw(EMR_EXTTEXTOUTW, TextRecordBody({100, 600}, u"W", {}))
            .Rec(EMR_ENDPATH, {})
            .Rec(EMR_FILLPATH, {0, 0, 0, 0});
    });
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(Chars(texts[0]), u"W");
    auto paths = Paths();
    ASSERT_EQ(paths.size(), 1u);
    const std::vector<POINT> points = PointsOf(paths[0]);
    // An H is one closed outline of twelve corners.
    ASSERT_EQ(points.size(), 12u);
    const BYTE* types = paths[0]->GetTypes();
    EXPECT_EQ(types[0], PT_MOVETO);
    EXPECT_EQ(types[11], PT_LINETO | PT_CLOSEFIGURE);
    LONG left = points[0].x, right = left, top = points[0].y, bottom = top;
    for (const POINT& p : points) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // The letter stands right of its reference point, its foot on the baseline below the
    // cell's top (the text aligns by the top), about three quarters of the 200-unit height tall.
    EXPECT_GT(left, 100);
    EXPECT_LT(right, 100 + 200);
    EXPECT_GT(top, 200);
    EXPECT_GT(bottom - top, 120);
    EXPECT_LT(bottom - top, 160);
}

// 8-bit text in a double-byte set: a character's two bytes and their advances count once,
// the advance of the pair being both together, whether the writer put it all on the lead
// byte or split it over the two.
TEST_F(EmfTextRecordTest, DoubleByteCharactersTakeBothTheirBytesAdvances) {
    constexpr BYTE kChinese = 134;  // GB2312, code page 936
    std::vector<BYTE> font = FontRecordBody(2, -200, u"WenQuanYi Zen Hei");
    font[4 + 23] = kChinese;
    struct Case {
        const char* what;
        std::vector<LONG> dx;
        std::vector<LONG> advances;
    };
    const Case cases[] = {
        {"the pair's advance on its lead byte", {10, 20, 0, 10}, {10, 20, 10}},
        {"the pair's advance split over its bytes", {10, 12, 8, 10}, {10, 20, 10}},
    };
    for (const Case& c : cases) {
        const std::vector<CPDTextObject*> texts = PlayText([&](TestEmf& e) {
            e.Raw(EMR_EXTCREATEFONTINDIRECTW, font).Rec(EMR_SELECTOBJECT, {2});
            e.Raw(EMR_EXTTEXTOUTA, NarrowTextBody({100, 200}, "A\xD6\xD0" "B", c.dx));
        });
        ASSERT_EQ(texts.size(), 1u) << c.what;
        auto* format =
            dynamic_cast<CPDTextFormatObject*>(m_page->GetObjectByKey(static_cast<int>(texts[0]->GetRecord().formatKey)));
        ASSERT_NE(format, nullptr) << c.what;
        // WenQuanYi Zen Hei (fonts-wqy-zenhei, scripts/packages.txt) draws the set.
        ASSERT_EQ(format->GetRecord().charset, kChinese) << c.what;
        EXPECT_EQ(Chars(texts[0]), u"A\u4E2DB") << c.what;
        EXPECT_EQ(Advances(texts[0]), c.advances) << c.what;
    }
}

// With ETO_PDY a text record gives an (x, y) pair per character: each character advances by
// the x of its pair. A record too short for the pairs gives no advances.
TEST_F(EmfTextRecordTest, PairedAdvancesGiveEachCharacterTheXOfItsPair) {
    struct Case {
        const char* what;
        std::function<void(TestEmf&)> records;
        std::u16string chars;
        std::vector<LONG> advances;
    };
    const std::vector<LONG> pairs = {10, 1, 20, -2, 30, 3};
    const Case cases[] = {
        {"wide text",
         [&](TestEmf& e) { e.Raw(EMR_EXTTEXTOUTW, TextBody({100, 200}, Wide(u"abc"), 3, ETO_PDY, pairs)); },
         u"abc", {10, 20, 30}},
        {"wide text whose last x is 0 takes the one before",
         [&](TestEmf& e) { e.Raw(EMR_EXTTEXTOUTW, TextBody({100, 200}, Wide(u"ab"), 2, ETO_PDY, {10, 5, 0, 5})); },
         u"ab", {10, 10}},
        {"8-bit text", [&](TestEmf& e) { e.Raw(EMR_EXTTEXTOUTA, TextBody({100, 200}, "abc", 3, ETO_PDY, pairs)); },
         u"abc", {10, 20, 30}},
        {"wide poly text",
         [&](TestEmf& e) {
             e.Raw(EMR_POLYTEXTOUTW, PolyTextBody({{{100, 200}, Wide(u"abc"), 3, pairs, ETO_PDY}}));
         },
         u"abc", {10, 20, 30}},
        {"8-bit poly text",
         [&](TestEmf& e) { e.Raw(EMR_POLYTEXTOUTA, PolyTextBody({{{100, 200}, "abc", 3, pairs, ETO_PDY}})); },
         u"abc", {10, 20, 30}},
        {"without the option, one advance each",
         [&](TestEmf& e) { e.Raw(EMR_EXTTEXTOUTW, TextBody({100, 200}, Wide(u"abc"), 3, 0, pairs)); },
         u"abc", {10, 1, 20}},
        {"room for one advance each only",
         [&](TestEmf& e) { e.Raw(EMR_EXTTEXTOUTW, TextBody({100, 200}, Wide(u"abc"), 3, ETO_PDY, {10, 20, 30})); },
         u"abc", {}},
        {"8-bit, room for one advance each only",
         [&](TestEmf& e) { e.Raw(EMR_EXTTEXTOUTA, TextBody({100, 200}, "abc", 3, ETO_PDY, {10, 20, 30})); },
         u"abc", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<CPDTextObject*> texts = PlayText(c.records);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(Chars(texts[0]), c.chars);
        EXPECT_EQ(Advances(texts[0]), c.advances);
        EXPECT_EQ(texts[0]->GetRecord().x, 100);
        EXPECT_EQ(texts[0]->GetRecord().y, 200);
    }
}

TEST_F(EmfTextRecordTest, HostileCountsAndOffsetsBuildNothing) {
    struct Case {
        const char* what;
        std::function<void(TestEmf&)> records;
    };
    auto narrow = [](DWORD at, DWORD v) {
        std::vector<BYTE> b = NarrowTextBody({100, 200}, "abcd", {1, 2, 3, 4});
        std::memcpy(b.data() + at - 8, &v, 4);
        return b;
    };
    auto poly = [](DWORD at, DWORD v) {
        std::vector<BYTE> b = PolyTextBody({{{1, 2}, "ab", 2, {}}});
        std::memcpy(b.data() + at - 8, &v, 4);
        return b;
    };
    const Case cases[] = {
        {"8-bit count 0xFFFFFFFF", [&](TestEmf& e) { e.Raw(EMR_EXTTEXTOUTA, narrow(44, 0xFFFFFFFF)); }},
        {"8-bit string offset past the end", [&](TestEmf& e) { e.Raw(EMR_EXTTEXTOUTA, narrow(48, 0xFFFFFFF0)); }},
        {"8-bit record cut before its text", [](TestEmf& e) { e.Raw(EMR_EXTTEXTOUTA, std::vector<BYTE>(40, 0)); }},
        {"poly string count 0x7FFFFFFF", [&](TestEmf& e) { e.Raw(EMR_POLYTEXTOUTA, poly(36, 0x7FFFFFFF)); }},
        {"poly string count 0", [&](TestEmf& e) { e.Raw(EMR_POLYTEXTOUTW, poly(36, 0)); }},
        {"poly string offset past the end", [&](TestEmf& e) { e.Raw(EMR_POLYTEXTOUTW, poly(52, 0xFFFFFFFE)); }},
        {"poly character count 0x80000000", [&](TestEmf& e) { e.Raw(EMR_POLYTEXTOUTA, poly(48, 0x80000000)); }},
        {"small text count 0xFFFFFFFF",
         [](TestEmf& e) { e.Raw(EMR_SMALLTEXTOUT, SmallTextBody({1, 1}, 0x100, {}, Wide(u"ab"), 0xFFFFFFFF)); }},
        {"small text whose box leaves no room for its characters",
         [](TestEmf& e) { e.Raw(EMR_SMALLTEXTOUT, std::vector<BYTE>(44, 0x01)); }},
        {"small text count 0", [](TestEmf& e) { e.Raw(EMR_SMALLTEXTOUT, SmallTextBody({1, 1}, 0x300, {}, "ab", 0)); }},
        {"8-bit text inside a path bracket",
         [](TestEmf& e) {
             e.Rec(EMR_BEGINPATH, {});
             e.Raw(EMR_EXTTEXTOUTA, NarrowTextBody({100, 200}, "abc", {}));
             e.Rec(EMR_ENDPATH, {});
         }},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(PlayText(c.records).empty()) << c.what;
    }
}

#ifdef PD_HAVE_UEMF
// A metafile that deletes the pen, brush or font in use, and draws on, draws with the deleted
// object as Windows does: a state keeps what it selects until it selects something else, now
// or once restored. The object that a writer then creates at the freed index is another one.
TEST_F(EmfPlayerTest, ADeletedObjectAStateStillSelectsDrawsOnWithIt) {
    // What a rectangle was drawn with: pen colour and width in twips, fill colour (of a solid
    // brush, or of a pattern brush of one colour).
    struct Figure {
        COLORREF pen;
        int penWidth;
        COLORREF fill;
        bool solid = true;
    };
    struct Text {
        const char* face;
        int height;  // twips; 14.99999 twips a pixel: −20 pixels are −299.99, which rounds to −299
    };
    struct Case {
        const char* what;
        std::function<void(UemfEmfFile&)> records;
        std::vector<Figure> figures;
        std::vector<Text> texts;
    };
    constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255),
                       kYellow = RGB(255, 255, 0), kBlack = RGB(0, 0, 0);
    auto colour = [](COLORREF c) { return colorref3_set(GetRValue(c), GetGValue(c), GetBValue(c)); };
    auto pen = [&](UemfEmfFile& f, COLORREF c, int width) {
        uint32_t ih = 0;
        f.Put(createpen_set(&ih, f.Handles(), logpen_set(U_PS_SOLID, point_set(width, width), colour(c))));
        return ih;
    };
    auto brush = [&](UemfEmfFile& f, COLORREF c) {
        uint32_t ih = 0;
        f.Put(createbrushindirect_set(&ih, f.Handles(), logbrush_set(U_BS_SOLID, colour(c), U_HS_SOLIDCLR)));
        return ih;
    };
    auto font = [](UemfEmfFile& f, const char* face, int height) {
        uint16_t* face16 = U_Utf8ToUtf16le(face, 0, nullptr);
        U_LOGFONT lf = logfont_set(height, 0, 0, 0, U_FW_NORMAL, 0, 0, 0, U_ANSI_CHARSET, U_OUT_DEFAULT_PRECIS,
                                   U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH, face16);
        free(face16);
        uint32_t ih = 0;
        f.Put(extcreatefontindirectw_set(&ih, f.Handles(), reinterpret_cast<const char*>(&lf), nullptr));
        return ih;
    };
    // A palette of one grey entry (alike in every byte, whichever order a writer puts them in).
    auto palette = [](UemfEmfFile& f, BYTE grey) {
        uint32_t ih = 0;
        const U_LOGPALETTE lp{U_LP_VERSION, 1, {logpltntry_set(grey, grey, grey, grey)}};
        f.Put(createpalette_set(&ih, f.Handles(), lp));
        return ih;
    };
    // An 8 x 8 pattern brush, every pixel entry 0 of the selected palette.
    auto paletteBrush = [](UemfEmfFile& f) {
        U_RGBQUAD indexes[2] = {};  // two 16-bit indexes 0, and room to spare
        PU_BITMAPINFO bmi = bitmapinfo_set(bitmapinfoheader_set(8, 8, 1, 1, U_BI_RGB, 0, 0, 0, 2, 0), indexes);
        char bits[32] = {};
        uint32_t ih = 0;
        f.Put(createdibpatternbrushpt_set(&ih, f.Handles(), U_DIB_PAL_COLORS, bmi, sizeof(bits), bits));
        free(bmi);
        return ih;
    };
    auto select = [](UemfEmfFile& f, uint32_t ih) { f.Put(selectobject_set(ih, f.Handles())); };
    // Frees the index in the writer's table, for its next object.
    auto remove = [](UemfEmfFile& f, uint32_t ih) { f.Put(deleteobject_set(&ih, f.Handles())); };
    auto rectangle = [](UemfEmfFile& f) { f.Put(U_EMRRECTANGLE_set(rectl_set(pointl_set(8, 8), pointl_set(40, 40)))); };
    auto text = [](UemfEmfFile& f) {
        const uint16_t chars[2] = {'A', 'B'};
        uint32_t dx[2] = {10, 10};
        char* run = emrtext_set(pointl_set(10, 50), 2, 2, const_cast<uint16_t*>(chars), U_ETO_NONE,
                                rectl_set(pointl_set(0, 0), pointl_set(-1, -1)), dx);
        f.Put(U_EMREXTTEXTOUTW_set(rectl_set(pointl_set(0, 0), pointl_set(-1, -1)), U_GM_COMPATIBLE, 1.0f, 1.0f,
                                   reinterpret_cast<PU_EMRTEXT>(run)));
        free(run);
    };
    // A red pen two units wide and a green brush, selected.
    auto redOnGreen = [&](UemfEmfFile& f) {
        select(f, pen(f, kRed, 2));
        select(f, brush(f, kGreen));
    };
    const Case cases[] = {
        {"a pen deleted while selected",
         [&](UemfEmfFile& f) {
             const uint32_t red = pen(f, kRed, 2);
             select(f, red);
             select(f, brush(f, kGreen));
             remove(f, red);
             const uint32_t blue = pen(f, kBlue, 1);
             EXPECT_EQ(blue, red);  // the writer reuses the index
             rectangle(f);
             select(f, blue);
             rectangle(f);
         },
         {{kRed, 30, kGreen}, {kBlue, 15, kGreen}},
         {}},
        {"a brush deleted while selected",
         [&](UemfEmfFile& f) {
             select(f, pen(f, kRed, 2));
             const uint32_t green = brush(f, kGreen);
             select(f, green);
             remove(f, green);
             const uint32_t yellow = brush(f, kYellow);
             rectangle(f);
             select(f, yellow);
             rectangle(f);
         },
         {{kRed, 30, kGreen}, {kRed, 30, kYellow}},
         {}},
        {"a pen deleted while only a saved state selects it",
         [&](UemfEmfFile& f) {
             const uint32_t red = pen(f, kRed, 2);
             select(f, red);
             select(f, brush(f, kGreen));
             f.Put(U_EMRSAVEDC_set());
             select(f, U_BLACK_PEN);
             remove(f, red);
             select(f, pen(f, kBlue, 1));
             rectangle(f);
             f.Put(U_EMRRESTOREDC_set(-1));
             rectangle(f);
         },
         {{kBlue, 15, kGreen}, {kRed, 30, kGreen}},
         {}},
        {"a brush deleted while only a saved state selects it",
         [&](UemfEmfFile& f) {
             select(f, pen(f, kRed, 2));
             const uint32_t green = brush(f, kGreen);
             select(f, green);
             f.Put(U_EMRSAVEDC_set());
             select(f, U_WHITE_BRUSH);
             remove(f, green);
             select(f, brush(f, kYellow));
             rectangle(f);
             f.Put(U_EMRRESTOREDC_set(-1));
             rectangle(f);
         },
         {{kRed, 30, kYellow}, {kRed, 30, kGreen}},
         {}},
        {"a font deleted while selected",
         [&](UemfEmfFile& f) {
             const uint32_t sans = font(f, "DejaVu Sans", -20);
             select(f, sans);
             remove(f, sans);
             const uint32_t serif = font(f, "Liberation Serif", -40);
             text(f);
             select(f, serif);
             text(f);
         },
         {},
         {{"DejaVu Sans", -299}, {"Liberation Serif", -599}}},
        {"a font deleted while only a saved state selects it",
         [&](UemfEmfFile& f) {
             const uint32_t sans = font(f, "DejaVu Sans", -20);
             select(f, sans);
             f.Put(U_EMRSAVEDC_set());
             select(f, U_SYSTEM_FONT);
             remove(f, sans);
             select(f, font(f, "Liberation Serif", -40));
             text(f);
             f.Put(U_EMRRESTOREDC_set(-1));
             text(f);
         },
         {},
         {{"Liberation Serif", -599}, {"DejaVu Sans", -299}}},
        {"a palette deleted while selected",
         [&](UemfEmfFile& f) {
             select(f, pen(f, kRed, 2));
             const uint32_t dark = palette(f, 0x40);
             f.Put(U_EMRSELECTPALETTE_set(dark));
             remove(f, dark);
             const uint32_t light = palette(f, 0xC0);
             select(f, paletteBrush(f));
             rectangle(f);
             f.Put(U_EMRSELECTPALETTE_set(light));
             select(f, paletteBrush(f));
             rectangle(f);
         },
         {{kRed, 30, RGB(0x40, 0x40, 0x40), false}, {kRed, 30, RGB(0xC0, 0xC0, 0xC0), false}},
         {}},
        {"deleting a stock object or an index that holds nothing changes nothing",
         [&](UemfEmfFile& f) {
             redOnGreen(f);
             for (uint32_t ih : {U_BLACK_PEN, U_WHITE_BRUSH, U_SYSTEM_FONT, 0u, 77u, 0xFFFFFFFFu}) {
                 f.Put(U_EMRDELETEOBJECT_set(ih));
             }
             rectangle(f);
         },
         {{kRed, 30, kGreen}},
         {}},
        {"a record cannot name a deleted object",
         [&](UemfEmfFile& f) {
             const uint32_t red = pen(f, kRed, 2);
             select(f, red);
             select(f, brush(f, kGreen));
             remove(f, red);
             select(f, U_BLACK_PEN);
             // The first deleted object's handle inside the player.
             f.Put(U_EMRSELECTOBJECT_set(kPDRetiredHandleBit));
             f.Put(U_EMRDELETEOBJECT_set(kPDRetiredHandleBit));
             rectangle(f);
         },
         {{kBlack, 0, kGreen}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetTarget();
        // 960 px over 254 mm: 15 twips a pixel, as the canvas draws.
        UemfEmfFile emf("s95_uemf_deleted.emf", rectl_set(pointl_set(0, 0), pointl_set(63, 63)),
                        rectl_set(pointl_set(0, 0), pointl_set(1693, 1693)), sizel_set(960, 960),
                        sizel_set(254, 254));
        c.records(emf);
        const std::vector<BYTE> bytes = emf.Finish();
        ASSERT_FALSE(bytes.empty());  // every step of the writer succeeded
        ASSERT_TRUE(Play(bytes));

        auto paths = Paths();
        ASSERT_EQ(paths.size(), c.figures.size());
        for (size_t i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE("rectangle " + std::to_string(i));
            const Figure& want = c.figures[i];
            auto* penObject =
                dynamic_cast<CPDPenObject*>(m_page->GetObjectByKey(static_cast<int>(paths[i]->GetRecord().penKey)));
            ASSERT_NE(penObject, nullptr);
            const BYTE* rgb = penObject->GetRecord().color;
            EXPECT_EQ(RGB(rgb[0], rgb[1], rgb[2]), want.pen);
            EXPECT_EQ(penObject->GetRecord().width, want.penWidth);
            if (want.solid) {
                EXPECT_EQ(paths[i]->GetRecord().brushKey, 0xFE000000u | want.fill);  // a solid brush rides in its key
            }
            PageCanvas canvas;
            EXPECT_TRUE(canvas.Draw(paths[i], m_page));
            EXPECT_EQ(canvas.At(24, 24), want.fill);
            EXPECT_EQ(canvas.At(8, 24), want.pen);
            EXPECT_EQ(canvas.At(4, 24), RGB(255, 255, 255));
        }

        std::vector<CPDTextObject*> texts;
        for (CPDObject* o : Drawn()) {
            if (auto* t = dynamic_cast<CPDTextObject*>(o)) {
                texts.push_back(t);
            }
        }
        ASSERT_EQ(texts.size(), c.texts.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE("text " + std::to_string(i));
            const int formatKey = static_cast<int>(texts[i]->GetRecord().formatKey);
            auto* format = dynamic_cast<CPDTextFormatObject*>(m_page->GetObjectByKey(formatKey));
            ASSERT_NE(format, nullptr);
            std::string face;
            EXPECT_TRUE(PDFormatFaceName(format, m_page, &face));
            EXPECT_EQ(face, c.texts[i].face);
            EXPECT_EQ(format->GetRecord().height, c.texts[i].height);
        }
    }
}
#endif

}  // namespace
