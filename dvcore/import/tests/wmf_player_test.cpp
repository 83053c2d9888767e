// The Windows-metafile player: headers and their failures, the mapping into twips, object
// indexes, clipping and its run rules, figures, regions, bitmaps, text and the text-run
// walk, and metafiles written by a third-party library.
#include "wmf_player.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <surface_dc.h>

#include "../../document/tests/document_fixture.h"
#include "dib_test_support.h"
#include "emf_test_support.h"
#include "font_sets.h"
#include "image.h"
#include "page_resources.h"
#include "shape_kinds.h"
#include "simple_objects.h"
#include "text_objects.h"
#include "wmf_test_support.h"

#ifdef PD_HAVE_UEMF
#include "uemf_test_support.h"
#endif

namespace {

// These are the values GetMode gives for the clip objects the player builds. The save and restore
// test compares two further modes, 5 and 6, as plain numbers.
constexpr BYTE kWmfTestClipReplace = 0;
constexpr BYTE kWmfTestClipExclude = 1;
constexpr BYTE kWmfTestClipIntersect = 3;

// Copies exactly pointCount points, so that comparing two lists also compares how many points the
// figure kept.
std::vector<POINT> WmfPointsOf(const CPDPathObject* p) {
    return std::vector<POINT>(p->GetPoints(), p->GetPoints() + p->GetRecord().pointCount);
}

// POINT has no equality operator, so the coordinates are compared one by one. The size check comes
// first because the loop indexes both lists by the length of a.
bool SamePoints(const std::vector<POINT>& a, const std::vector<POINT>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].x != b[i].x || a[i].y != b[i].y) {
            return false;
        }
    }
    return true;
}

std::string Describe(const std::vector<POINT>& v) {
    std::string s;
    for (const POINT& p : v) {
        s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    }
    return s;
}

// A 40-byte header and bits for a w x h DIB of bpp bits, rows of value fill.
std::vector<BYTE> SmallDib(int w, int h, int bpp, int colours, BYTE fill) {
    // The header goes in byte for byte, so tests may patch fields at their fixed offsets: width at
    // 4, height at 8, colours used at 32.
    BITMAPINFOHEADER b{};
    b.biSize = sizeof(b);
    b.biWidth = w;
    b.biHeight = h;
    b.biPlanes = 1;
    b.biBitCount = static_cast<WORD>(bpp);
    b.biClrUsed = static_cast<DWORD>(colours);
    std::vector<BYTE> out(reinterpret_cast<BYTE*>(&b), reinterpret_cast<BYTE*>(&b) + sizeof(b));
    // Each colour table entry is 4 bytes, all 0x11. Two colours add 8 bytes, so the bits then
    // start at offset 48.
    out.resize(out.size() + colours * 4, 0x11);
    // Rows are padded to 32 bits: 4 pixels of 8 bits give (32 + 31) / 32 = 1 unit, 4 bytes. A 4 x
    // 2 picture with two colours is thus 40 + 8 + 8 = 56 bytes.
    const size_t stride = ((bpp * w + 31) / 32) * 4;
    out.resize(out.size() + stride * h, fill);
    return out;
}

// The colour of a stored bitmap's first pixel; 0xFFFFFFFF when it cannot be read.
COLORREF WmfFirstPixel(CPDPage* page, DWORD key) {
    // Bitmap records name their DIB by a key on the page. The cast gives null both when the key
    // names nothing and when it names another kind of object.
    auto* dib = dynamic_cast<CPDDibObject*>(page->GetObjectByKey(static_cast<int>(key)));
    if (!dib) {
        return 0xFFFFFFFF;
    }
    const PDDibHeader& h = dib->GetHeader();
    std::vector<uint8_t> info, pixels;
    if (PDUnpackDib(h.width, h.height, h.bitCount, h.packing, dib->GetPalette(), dib->GetPaletteSize(), dib->GetData(),
                    dib->GetDataBytes(), info, pixels) != 1 || pixels.empty()) {
        return 0xFFFFFFFF;
    }
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(info.data());
    const uint8_t* bgr = pixels.data();
    // Up to 8 bits the pixel is an index into the table that follows the header. The whole first
    // byte is taken as that index, which fits the 8-bit pictures the callers store.
    if (header->biBitCount <= 8) {
        bgr = info.data() + header->biSize + pixels[0] * 4u;
    }
    // A DIB keeps blue first, so the bytes are swapped into the red-first order of RGB.
    return RGB(bgr[2], bgr[1], bgr[0]);
}

// Fixture that plays a metafile into a fresh table shape and looks at what was built. The drawn
// objects sit in m_target; the pens, bitmaps, strings and regions they refer to are looked up by
// key on m_page. Play replaces player and target each time, while document and page last for the
// whole test.
class WmfPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_page = m_doc.NewPage();
        m_doc.SetWorkingPage(m_page);
        ResetTarget();
    }

    void ResetTarget() {
        // The player goes first because it was given a pointer to the target that the next line
        // replaces.
        m_player.reset();
        m_target = std::make_unique<CPDTableShape>();
        m_target->SetDocument(&m_doc);
    }

    // The optional callback runs after the player is made and before it plays, the point at which
    // tests choose a mapping, page sizing or a clip run mode.
    bool Play(const std::vector<BYTE>& wmf, const std::function<void(CPDWmfPlayer&)>& before = nullptr) {
        ResetTarget();
        // The player gets a bare pointer and a size, and tests go on querying it after this call.
        // The bytes are copied into the fixture because the argument is often a temporary that
        // dies with the calling statement.
        m_bytes = wmf;
        m_player = std::make_unique<CPDWmfPlayer>(m_bytes.data(), static_cast<DWORD>(m_bytes.size()), &m_doc,
                                                  m_target.get());
        if (before) {
            before(*m_player);
        }
        return m_player->Play();
    }

    std::vector<CPDObject*> Drawn() { return DrawnObjects(*m_target); }

    // Filters the drawn objects by type and keeps their order, so index 0 is the first one of that
    // type. The pointers come from the current target: fetch them again after each Play.
    template <typename T>
    std::vector<T*> Of() {
        std::vector<T*> out;
        for (CPDObject* o : Drawn()) {
            if (auto* t = dynamic_cast<T*>(o)) {
                out.push_back(t);
            }
        }
        return out;
    }

    std::vector<BYTE> ClipModes() {
        std::vector<BYTE> modes;
        for (CPDClipObject* c : Of<CPDClipObject>()) {
            modes.push_back(c->GetMode());
        }
        return modes;
    }

    // Gives an empty list when the key names no region, so a test should check the size before it
    // indexes the result.
    std::vector<RECT> RegionRects(DWORD key) {
        auto* region = dynamic_cast<CPDRegionDataObject*>(m_page->GetObjectByKey(static_cast<int>(key)));
        if (!region) {
            return {};
        }
        return std::vector<RECT>(region->GetRects(), region->GetRects() + region->GetCount());
    }

    // The order of the members matters: the document is built from the address of m_app, and
    // members are destroyed in reverse, so the player goes before the target, and both go before
    // the document and the application.
    TestApp m_app;
    CPDDocument m_doc{&m_app};
    CPDPage* m_page = nullptr;
    std::unique_ptr<CPDTableShape> m_target;
    std::unique_ptr<CPDWmfPlayer> m_player;
    std::vector<BYTE> m_bytes;
};

// One twip per unit over a 1000 x 1000 box.
TestWmf TwipWmf() { return TestWmf(RECT{0, 0, 1000, 1000}, 1440); }

TEST_F(WmfPlayerTest, PlaceableUnitsMapIntoTwips) {
    struct Case {
        WORD inch;
        POINT expected;
    };
    // At 576 units per inch a unit is 1440 / 576 = 2.5 twips, so (720, 360) lands on (1800, 900).
    // At 1440 it stays as it is.
    for (const Case& c : {Case{1440, {720, 360}}, Case{576, {1800, 900}}}) {
        // Metafile records hold their parameters last one first, so {360, 720} is a line to x 720,
        // y 360. The same y-before-x order holds for the other position and size records in these
        // tests.
        auto wmf = TestWmf(RECT{0, 0, 1440, 720}, c.inch).Rec(0x0214, {0, 0}).Rec(0x0213, {360, 720}).Finish();
        ASSERT_TRUE(Play(wmf)) << c.inch;
        const POINT p = m_player->MapPoint(POINT{720, 360});
        EXPECT_EQ(p.x, c.expected.x) << c.inch;
        EXPECT_EQ(p.y, c.expected.y) << c.inch;
        // Checks the drawn line as well as MapPoint, so the figure code and the public mapping
        // must agree.
        auto paths = Of<CPDPathObject>();
        ASSERT_EQ(paths.size(), 1u) << c.inch;
        EXPECT_TRUE(SamePoints(WmfPointsOf(paths[0]), {{0, 0}, c.expected})) << Describe(WmfPointsOf(paths[0]));
    }
}

TEST_F(WmfPlayerTest, WindowExtentsScaleEachAxisOnItsOwn) {
    // The box's viewport stays; a window twice as wide halves only the x axis.
    ASSERT_TRUE(Play(TwipWmf().Rec(0x020C, {1000, 2000}).Rec(0x020B, {0, 0}).Finish()));
    // The extent record reads y 1000, x 2000. Its 2000 units across share the box's 1000 twips, so
    // x 2000 maps to 1000, while y keeps one twip a unit.
    const POINT p = m_player->MapPoint(POINT{2000, 1000});
    EXPECT_EQ(p.x, 1000);
    EXPECT_EQ(p.y, 1000);
    // A caller's own mapping stays when the file has a placeable header of its own.
    PDWmfPlaceable own;
    // A mapping of 1440 / 144 = 10 twips a unit. The file's own header would give 1, so the result
    // of 100 for 10 shows which of the two won.
    own.right = 100;
    own.bottom = 100;
    own.unitsPerInch = 144;
    ASSERT_TRUE(Play(TwipWmf().Finish(), [&](CPDWmfPlayer& player) { player.SetupMapping(own, true, PDWmfWindow{}); }));
    EXPECT_EQ(m_player->MapPoint(POINT{10, 10}).x, 100);
    // A default-made placeable header gives no usable mapping and is refused with false, even on a
    // player that has no data, document or target.
    EXPECT_FALSE(CPDWmfPlayer(nullptr, 0, nullptr, nullptr).SetupMapping(PDWmfPlaceable{}, true, PDWmfWindow{}));
}

TEST_F(WmfPlayerTest, UnreadableHeadersFailAndBuildNothing) {
    std::vector<BYTE> shortPlaceable = TwipWmf().Finish();
    // A placeable header is 22 bytes and the standard one 18, so 20 and 17 bytes end inside the
    // header being read.
    shortPlaceable.resize(20);
    std::vector<BYTE> shortStandard = TestWmf().Finish();
    shortStandard.resize(17);
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    };
    // The three bytes are the start of the four-byte key that marks a placeable file, so even the
    // key cannot be read whole. The case with zero units per inch carries a rectangle, so that a
    // player which went on regardless would draw something.
    const Case cases[] = {
        {"three bytes", {0xD7, 0xCD, 0xC6}},
        {"placeable header cut short", shortPlaceable},
        {"zero units per inch", TestWmf(RECT{0, 0, 100, 100}, 0).Rec(0x041B, {10, 10, 0, 0}).Finish()},
        {"standard header cut short", shortStandard},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Play(c.bytes)) << c.what;
        EXPECT_TRUE(Drawn().empty()) << c.what;
    }
}

TEST_F(WmfPlayerTest, ZeroSizeRecordStopsWithFalseAndRunawayRecordWithTrue) {
    std::vector<BYTE> zero = TwipWmf().Rec(0x041B, {10, 10, 0, 0}).Rec(0x041B, {20, 20, 0, 0}).Finish();
    // Offset of the second rectangle: 22 bytes of placeable header, 18 of standard header, and a
    // first record of 14 bytes (4 of size, 2 of function, four parameters of 2).
    const size_t second = 22 + 18 + 14;
    // A record's size is its first four bytes. With a size of zero the walk could not move on, so
    // it has to stop rather than loop on the same record.
    std::memset(zero.data() + second, 0, 4);
    EXPECT_FALSE(Play(zero));
    EXPECT_EQ(Of<CPDPathObject>().size(), 1u);  // what was built stays

    std::vector<BYTE> runaway = TwipWmf().Rec(0x041B, {10, 10, 0, 0}).Rec(0x041B, {20, 20, 0, 0}).Finish();
    // Sizes count 16-bit words, so this one doubles to 0xFFFFFFFE bytes, far past the end of the
    // data and past a signed 32-bit number. Playing ends there as if the file had ended: the first
    // rectangle stays and the result is true.
    const DWORD huge = 0x7FFFFFFF;
    std::memcpy(runaway.data() + second, &huge, 4);
    EXPECT_TRUE(Play(runaway));
    EXPECT_EQ(Of<CPDPathObject>().size(), 1u);
}

TEST_F(WmfPlayerTest, WithoutPlaceableHeaderTheWindowOrThreeQuartersOfTheScreenAreUsed) {
    HDC screen = GetDC(nullptr);
    // The expected bounds depend on the display the test runs on, so its size is asked for rather
    // than written down.
    const int px = GetDeviceCaps(screen, HORZRES), py = GetDeviceCaps(screen, VERTRES);
    ReleaseDC(nullptr, screen);
    ASSERT_TRUE(Play(TestWmf().Finish(), [](CPDWmfPlayer& p) { p.SetPageSizing(true); }));
    const RECT b = m_player->GetOutputBounds();
    EXPECT_EQ(b.left, 0);
    // The steps match the player's order: three quarters in whole pixels first, then the factor,
    // then the fraction cut off. A screen 1366 wide gives 1366 * 3 / 4 = 1024, not 1024.5, before
    // scaling.
    EXPECT_EQ(b.right, static_cast<LONG>(px * 3 / 4 * static_cast<double>(m_player->GetFactorX())));
    EXPECT_EQ(b.bottom, static_cast<LONG>(py * 3 / 4 * static_cast<double>(m_player->GetFactorY())));
    // Page sizing was switched on in the callback, so the page takes the width of the output
    // bounds.
    EXPECT_EQ(m_page->GetWidth(), b.right);

    // Origin and extent records anywhere before drawing give the window.
    ASSERT_TRUE(Play(TestWmf().Rec(0x020C, {200, 400}).Rec(0x020B, {-10, 100}).Finish()));
    const RECT w = m_player->GetOutputBounds();
    // The origin record reads y -10, x 100 and the extent record y 200, x 400. The left edge comes
    // from the origin, while the right and bottom edges are the extents scaled, without the origin
    // added.
    EXPECT_EQ(w.left, static_cast<LONG>(100 * static_cast<double>(m_player->GetFactorX())));
    EXPECT_EQ(w.right, static_cast<LONG>(400 * static_cast<double>(m_player->GetFactorX())));
    EXPECT_EQ(w.bottom, static_cast<LONG>(200 * static_cast<double>(m_player->GetFactorY())));
}

TEST_F(WmfPlayerTest, ObjectsTakeTheLowestFreeIndex) {
    // Creation records carry no index, so file and player must count alike. After the brush leaves
    // index 1 the palette moves in there, not at 3, and deleting the unknown object 7 changes
    // nothing.
    auto wmf = TwipWmf()
                   .Rec(0x02FA, {PS_SOLID, 1, 0, 0xFF, 0})      // pen: 0
                   .Rec(0x02FC, {BS_SOLID, 0xFF00, 0, 0})       // brush: 1
                   .Rec(0x02FA, {PS_DASH, 2, 0, 0, 0})          // pen: 2
                   .Rec(0x01F0, {1})                            // delete the brush
                   .Rec(0x00F7, {0x300, 1, 0x0000FF, 0})        // palette takes 1
                   .Rec(0x01F0, {7})                            // no such object
                   .Finish();
    ASSERT_TRUE(Play(wmf));
    const CPDMetaObjectTable& t = m_player->GetObjects();
    EXPECT_EQ(t.GetKind(0), kPDPenKindLog);
    EXPECT_EQ(t.GetKind(1), kPDMetaKindPalette);
    EXPECT_EQ(t.GetKind(2), kPDPenKindLog);
    // Indexes 0, 1 and 2 are taken again by now, so the next object would get 3.
    EXPECT_EQ(m_player->FindFreeObjectIndex(), 3);
    // The table keeps the pen as raw LOGPEN bytes. Copying them into a local reads them without
    // relying on the alignment of the byte buffer.
    LOGPEN pen;
    std::memcpy(&pen, t.GetEntry(2)->record.data(), sizeof(pen));
    EXPECT_EQ(pen.lopnStyle, static_cast<UINT>(PS_DASH));
    EXPECT_EQ(pen.lopnWidth.x, 2);
}

// TRANSPARENT is 1 and OPAQUE is 2, so 0 names no mode. Storing it unchecked would leave the state
// with a mode that is neither.
TEST_F(WmfPlayerTest, BackgroundModeZeroLeavesTheModeAsItWas) {
    ASSERT_TRUE(Play(TwipWmf().Rec(0x0102, {TRANSPARENT}).Rec(0x0102, {0}).Finish()));
    EXPECT_EQ(m_player->GetState().backgroundMode, TRANSPARENT);
}

TEST_F(WmfPlayerTest, IntersectionUndoneAtOnceBuildsNoClip) {
    // An intersection followed directly by a clip reset has no effect on the drawing, so neither
    // of the two reaches the page, not even the replacement.
    ASSERT_TRUE(Play(TwipWmf().Rec(0x0416, {50, 60, 10, 20}).Rec(0x012C, {0}).Finish()));
    EXPECT_TRUE(ClipModes().empty());

    // With one other record between them the pair no longer cancels out: the intersection is
    // built, then the replacement that undoes it.
    ASSERT_TRUE(Play(TwipWmf().Rec(0x0416, {50, 60, 10, 20}).Rec(0x0102, {1}).Rec(0x012C, {0}).Finish()));
    EXPECT_EQ(ClipModes(), (std::vector<BYTE>{kWmfTestClipIntersect, kWmfTestClipReplace}));
    auto clips = Of<CPDClipObject>();
    const std::vector<RECT> rects = RegionRects(clips[0]->GetRegionKey());
    ASSERT_EQ(rects.size(), 1u);
    // The record holds bottom 50, right 60, top 10, left 20, in that order. A player that read it
    // the other way round would swap the corners.
    EXPECT_EQ(rects[0].left, 20);
    EXPECT_EQ(rects[0].top, 10);
    EXPECT_EQ(rects[0].right, 60);
    EXPECT_EQ(rects[0].bottom, 50);
}

// A run is a row of exclusion records with nothing else between them. With detection on, the first
// twenty exclusions of a run are kept and the rest dropped; an unrelated record ends the run.
TEST_F(WmfPlayerTest, LongClipRunsKeepTwentyExclusions) {
    TestWmf base = TwipWmf();
    base.Rec(0x012C, {0}).Rec(0x0416, {100, 100, 0, 0});
    // Exclusion i is the unit square whose left and top are i, so the left edge of a stored region
    // tells which record it came from.
    for (int i = 0; i < 25; ++i) {
        base.Rec(0x0415, {i + 1, i + 1, i, i});
    }
    // A background mode record draws nothing and clips nothing, but it ends the run, so the
    // exclusion after it counts from one again.
    base.Rec(0x0102, {1});
    base.Rec(0x0415, {5, 5, 0, 0});  // after the run ended: kept
    const std::vector<BYTE> wmf = base.Finish();
    struct Case {
        const char* what;
        int mode;  // -1: detection off
        size_t exclusions;
    };
    // The file holds 25 exclusions in the run and 1 after it. Detection off keeps 26, mode 0 keeps
    // 20 + 1 = 21, and mode 1 keeps none, not even the single one.
    for (const Case& c : {Case{"off", -1, 26}, Case{"detection", 0, 21}, Case{"skip every exclusion", 1, 0}}) {
        ASSERT_TRUE(Play(wmf, [&](CPDWmfPlayer& p) {
            if (c.mode >= 0) {
                p.SetClipRunMode(c.mode);
            }
        }));
        const std::vector<BYTE> modes = ClipModes();
        ASSERT_GE(modes.size(), 2u) << c.what;
        EXPECT_EQ(modes[0], kWmfTestClipReplace) << c.what;
        EXPECT_EQ(modes[1], kWmfTestClipIntersect) << c.what;
        EXPECT_EQ(static_cast<size_t>(std::count(modes.begin(), modes.end(), kWmfTestClipExclude)), c.exclusions)
            << c.what;
        // The replacement and the intersection are the two others. The total shows that no further
        // clip object stands in for the dropped exclusions.
        EXPECT_EQ(modes.size(), 2 + c.exclusions) << c.what;
    }
    // The twentieth exclusion of the run is the last one kept.
    ASSERT_TRUE(Play(wmf, [](CPDWmfPlayer& p) { p.SetClipRunMode(0); }));
    auto clips = Of<CPDClipObject>();
    // Clip 0 is the replacement, clip 1 the intersection and clips 2 to 21 the exclusions 0 to 19,
    // so clip 21 starts at 19.
    EXPECT_EQ(RegionRects(clips[21]->GetRegionKey())[0].left, 19);
}

TEST_F(WmfPlayerTest, FiguresOutsideTheSixteenBitRangeOrTheWindowAreDropped) {
    // 40000 twips: outside the page's 16-bit coordinates.
    ASSERT_TRUE(Play(TestWmf(RECT{0, 0, 1000, 1000}, 36).Rec(0x0324, {3, 0, 0, 10, 0, 1000, 10}).Finish()));
    // At 36 units per inch a unit is 40 twips, so x 1000 becomes 40000, above the limit of 32767.
    // The whole polygon goes, since one point out of range would distort its shape.
    EXPECT_TRUE(Of<CPDPathObject>().empty());
    // The same polygon at one twip a unit stays in range and is drawn, which pins the drop above
    // on the size and not on the record.
    ASSERT_TRUE(Play(TwipWmf().Rec(0x0324, {3, 0, 0, 10, 0, 1000, 10}).Finish()));
    EXPECT_EQ(Of<CPDPathObject>().size(), 1u);

    // Of the four points, (2000, 10) lies right of the 1000-unit window and (30, -5) above it.
    // Polylines lose such points one by one, so the line joins the remaining two.
    ASSERT_TRUE(Play(TwipWmf().Rec(0x0325, {4, 10, 10, 2000, 10, 20, 20, 30, -5}).Finish()));
    auto paths = Of<CPDPathObject>();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_TRUE(SamePoints(WmfPointsOf(paths[0]), {{10, 10}, {20, 20}})) << Describe(WmfPointsOf(paths[0]));

    // Here both points lie outside the window; with nothing left to join, no path is built.
    ASSERT_TRUE(Play(TwipWmf().Rec(0x0325, {2, 2000, 10, 3000, 10}).Finish()));
    EXPECT_TRUE(Of<CPDPathObject>().empty());
    // A line that leaves the 16-bit range is not drawn, but moves the position.
    ASSERT_TRUE(Play(TestWmf(RECT{0, 0, 1000, 1000}, 36).Rec(0x0213, {0, 1000}).Rec(0x0213, {0, 0}).Finish()));
    // The first line runs to x 1000, which is 40000 twips. Had the position stayed at the origin,
    // the second line would lie within range and could be drawn; because it moved, the second line
    // starts out of range and is dropped too.
    EXPECT_TRUE(Of<CPDPathObject>().empty());
}

TEST_F(WmfPlayerTest, PointCountsAreCheckedAgainstTheRecord) {
    struct Case {
        const char* what;
        std::vector<BYTE> wmf;
    };
    // Each count promises more than the record holds: 40 points with 2 present, 65535 with 1, a
    // second polygon of 65535 points, and 32767 polygons with a single count. Reading on trust
    // would run past the end of the record.
    const Case cases[] = {
        {"polygon", TwipWmf().Rec(0x0324, {40, 0, 0, 10, 0}).Finish()},
        {"polyline", TwipWmf().Rec(0x0325, {0xFFFF, 0, 0}).Finish()},
        {"poly-polygon counts", TwipWmf().Rec(0x0538, {2, 3, 0xFFFF, 0, 0, 1, 1, 2, 2}).Finish()},
        {"poly-polygon list", TwipWmf().Rec(0x0538, {0x7FFF, 3}).Finish()},
    };
    for (const Case& c : cases) {
        // A bad count costs only its own record; the walk goes on to the end and still returns
        // true.
        EXPECT_TRUE(Play(c.wmf)) << c.what;
        EXPECT_TRUE(Drawn().empty()) << c.what;
    }
    // The well-formed counterpart: two polygons of three points each. They end up in one path
    // object whose points run on, 3 + 3 = 6.
    ASSERT_TRUE(Play(TwipWmf().Rec(0x0538, {2, 3, 3, 0, 0, 10, 0, 10, 10, 50, 50, 60, 50, 60, 60}).Finish()));
    auto paths = Of<CPDPathObject>();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0]->GetRecord().pointCount, 6);
}

// Ellipse and rectangle are drawn with the same null pen selected. The ellipse carries no pen key,
// while the rectangle still names a pen object on the page.
TEST_F(WmfPlayerTest, NullPenIsNoPenForEllipsesAndPolygonsOnly) {
    auto wmf = TwipWmf()
                   .Rec(0x02FA, {PS_NULL, 0, 0, 0, 0})
                   .Rec(0x012D, {0})
                   .Rec(0x0418, {50, 50, 0, 0})
                   .Rec(0x041B, {50, 50, 0, 0})
                   .Finish();
    ASSERT_TRUE(Play(wmf));
    auto paths = Of<CPDPathObject>();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0]->GetRecord().penKey, kPDNoKey);
    EXPECT_NE(paths[1]->GetRecord().penKey, kPDNoKey);
}

// A region of two scans: the first with two intervals, the second with one.
std::vector<BYTE> RegionBody(WORD scans, bool cutShort) {
    // Writes the parameters of a region record. The caller sets the scan count on its own, so with
    // cutShort the header still announces two scans while the data ends after the first.
    std::vector<BYTE> b;
    TestWmf::Put16(&b, 0);      // next in chain
    TestWmf::Put16(&b, 6);      // object type
    TestWmf::Put32(&b, 0);      // object count
    TestWmf::Put16(&b, 0);      // region size
    TestWmf::Put16(&b, scans);  // scan count
    TestWmf::Put16(&b, 0);      // largest scan
    // The region's bounding box: left 0, top 0, right 100, bottom 60.
    for (int v : {0, 0, 100, 60}) {
        TestWmf::Put16(&b, v);
    }
    // A scan is its number of x values, top, bottom, the left and right pairs, then the number
    // again. Here 4 values between y 0 and 20 give the intervals 10 to 30 and 50 to 70.
    for (int v : {4, 0, 20, 10, 30, 50, 70, 4}) {
        TestWmf::Put16(&b, v);
    }
    if (!cutShort) {
        // The second scan has a single interval, 5 to 95, between y 20 and 60.
        for (int v : {2, 20, 60, 5, 95, 2}) {
            TestWmf::Put16(&b, v);
        }
    }
    return b;
}

TEST_F(WmfPlayerTest, RegionsGiveOneRectanglePerIntervalAndFillTwiceAlike) {
    // The region takes index 0 and the brush index 1, so {0, 1} in the fill records is region
    // first, brush second. The frame record adds its height, 4, and then its width, 6.
    auto wmf = TwipWmf()
                   .Raw(0x06FF, RegionBody(2, false))
                   .Rec(0x02FC, {BS_SOLID, 0xFF, 0, 0})
                   .Rec(0x0228, {0, 1})
                   .Rec(0x0228, {0, 1})
                   .Rec(0x0429, {0, 1, 4, 6})
                   .Finish();
    ASSERT_TRUE(Play(wmf));
    auto fills = Of<CPDRegionFillObject>();
    ASSERT_EQ(fills.size(), 3u);
    const std::vector<RECT> first = RegionRects(fills[0]->GetRecord().regionKey);
    const std::vector<RECT> second = RegionRects(fills[1]->GetRecord().regionKey);
    ASSERT_EQ(first.size(), 3u);
    // One rectangle per interval, top scan first: two from the first scan, then the single one of
    // the second.
    const RECT expected[3] = {{10, 0, 30, 20}, {50, 0, 70, 20}, {5, 20, 95, 60}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(first[i].left, expected[i].left) << i;
        EXPECT_EQ(first[i].top, expected[i].top) << i;
        EXPECT_EQ(first[i].right, expected[i].right) << i;
        EXPECT_EQ(first[i].bottom, expected[i].bottom) << i;
        // The second fill must repeat the first one exactly. If filling changed the region held in
        // the object table, the two would differ.
        EXPECT_EQ(second[i].left, first[i].left) << i;
        EXPECT_EQ(second[i].bottom, first[i].bottom) << i;
    }
    // A solid brush needs no object on the page. Its key is the colour itself with 0xFE in the top
    // byte, here red as 0x0000FF; the same form appears further on with blue as 0xFEFF0000.
    EXPECT_EQ(fills[0]->GetRecord().brushKey, 0xFE0000FFu);
    EXPECT_EQ(fills[2]->GetRecord().frameWidth, 6);
    EXPECT_EQ(fills[2]->GetRecord().frameHeight, 4);

    // A scan count past the record's end makes no region: the fill names nothing.
    ASSERT_TRUE(Play(TwipWmf().Raw(0x06FF, RegionBody(2, true)).Rec(0x02FC, {BS_SOLID, 0, 0, 0}).Rec(0x0228, {0, 1}).Finish()));
    // The cut region takes no index, so the brush moves down to 0. The fill asks for region 0 and
    // brush 1, finds a brush and an empty place, and draws nothing.
    EXPECT_TRUE(Drawn().empty());
    EXPECT_EQ(m_player->GetObjects().GetKind(0), kPDBrushKindLog);  // the brush took the free index 0
}

TEST_F(WmfPlayerTest, SelectedRegionReplacesTheClipInTwips) {
    // Selecting a region with the ordinary select record makes it the clip, so a single clip
    // object in replace mode is expected.
    ASSERT_TRUE(Play(TestWmf(RECT{0, 0, 1000, 1000}, 720).Raw(0x06FF, RegionBody(2, false)).Rec(0x012D, {0}).Finish()));
    auto clips = Of<CPDClipObject>();
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0]->GetMode(), kWmfTestClipReplace);
    const std::vector<RECT> rects = RegionRects(clips[0]->GetRegionKey());
    ASSERT_EQ(rects.size(), 3u);
    // At 720 units per inch a unit is 2 twips, so the right edge of 95 becomes 190.
    EXPECT_EQ(rects[2].right, 190);
    // The table keeps metafile units: a second selection maps the same way.
    EXPECT_EQ(m_player->GetObjects().GetKind(0), 9);
}

TEST_F(WmfPlayerTest, SaveAndRestoreAddClipObjects) {
    // Save and restore show up as clip modes 5 and 6. The second restore has no saved state left,
    // so it adds no object, and the text colour is back at the black it had before the save.
    ASSERT_TRUE(Play(TwipWmf().Rec(0x001E, {}).Rec(0x0209, {0xFF, 0}).Rec(0x0127, {-1}).Rec(0x0127, {-1}).Finish()));
    EXPECT_EQ(ClipModes(), (std::vector<BYTE>{5, 6}));
    EXPECT_EQ(m_player->GetState().textColor, 0u);
}

// Windows keeps a deleted object that a state still selects: the state draws on with it, while
// its index goes to the next object created.
TEST_F(WmfPlayerTest, ADeletedObjectAStateStillSelectsDrawsOnWithIt) {
    constexpr WORD kCreatePen = 0x02FA, kCreateBrush = 0x02FC, kSelect = 0x012D, kDelete = 0x01F0;
    constexpr WORD kSave = 0x001E, kRestore = 0x0127, kPolyline = 0x0325;
    // What is expected of a drawn line's pen. Width and the red part are enough to tell the pens
    // here apart: red is 3 wide, green 7 wide.
    struct Pen {
        int width;
        int red;  // 255 red, 0 green
    };
    struct Case {
        const char* what;
        std::function<void(TestWmf&)> records;
        std::vector<Pen> lines;  // the pen of each line drawn, in order
    };
    // Pen 0: red, 3 wide, selected.
    auto redPen = [&](TestWmf& w) {
        // The pen is the first object in each file and so gets index 0, the index that the cases
        // then free and hand out again.
        w.Rec(kCreatePen, {PS_SOLID, 3, 0, 0xFF, 0}).Rec(kSelect, {0});
    };
    auto line = [&](TestWmf& w) { w.Rec(kPolyline, {2, 10, 10, 90, 10}); };
    const Case cases[] = {
        {"deleted while saved, then restored",
         [&](TestWmf& w) {
             redPen(w);
             // The saved state refers to pen 0. The null pen takes index 1 and replaces it in the
             // current state, after which index 0 is deleted and given to a brush.
             w.Rec(kSave, {}).Rec(kCreatePen, {PS_NULL, 0, 0, 0, 0}).Rec(kSelect, {1}).Rec(kDelete, {0});
             // The restored state still names index 0, which now holds a brush. Looking the index
             // up again would lose the pen, so the line must come out with the pen that was there
             // at the time of the save.
             w.Rec(kCreateBrush, {BS_SOLID, 0xFF, 0, 0}).Rec(kSelect, {0}).Rec(kRestore, {-1});
             line(w);
         },
         {{3, 255}}},
        {"deleted while selected",
         [&](TestWmf& w) {
             redPen(w);
             // Nothing is saved here: the current state itself selects the deleted pen, and the
             // brush that takes its index must not disturb it.
             w.Rec(kDelete, {0}).Rec(kCreateBrush, {BS_SOLID, 0xFF, 0, 0});
             line(w);
         },
         {{3, 255}}},
        {"each saved state gets the pen it saved",
         [&](TestWmf& w) {
             redPen(w);
             // The outer save holds the red pen. Its index is freed by the delete, ready for the
             // green pen in the next record.
             w.Rec(kSave, {}).Rec(kCreatePen, {PS_NULL, 0, 0, 0, 0}).Rec(kSelect, {1}).Rec(kDelete, {0});
             // The green pen now sits at index 0 and is saved in the inner state, so two saved
             // states name the same index and mean different pens.
             w.Rec(kCreatePen, {PS_SOLID, 7, 0, 0xFF00, 0}).Rec(kSelect, {0}).Rec(kSave, {});
             w.Rec(kSelect, {1}).Rec(kDelete, {0}).Rec(kCreateBrush, {BS_SOLID, 0xFF, 0, 0});
             // The inner state comes back first and gives the green pen, 7 wide; the outer one
             // then gives the red pen, 3 wide. One kept object per index would not be enough to
             // tell them apart.
             w.Rec(kRestore, {-1});
             line(w);
             w.Rec(kRestore, {-1});
             line(w);
         },
         {{7, 0}, {3, 255}}},
        {"a state saved after the index took a new pen",
         [&](TestWmf& w) {
             redPen(w);
             // The red pen is deleted with no state selecting it any more, so nothing has to be
             // kept for it.
             w.Rec(kCreatePen, {PS_NULL, 0, 0, 0, 0}).Rec(kSelect, {1}).Rec(kDelete, {0});
             w.Rec(kCreatePen, {PS_SOLID, 7, 0, 0xFF00, 0}).Rec(kSelect, {0}).Rec(kSave, {});
             // The save happened after the green pen took index 0. The restore must bring back
             // that one, not the red pen that used the index before.
             w.Rec(kSelect, {1}).Rec(kRestore, {-1});
             line(w);
         },
         {{7, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWmf w = TwipWmf();
        c.records(w);
        ASSERT_TRUE(Play(w.Finish()));
        auto paths = Of<CPDPathObject>();
        // Guards the loop below, which indexes the expected lines by the number of paths.
        ASSERT_EQ(paths.size(), c.lines.size());
        for (size_t i = 0; i < paths.size(); ++i) {
            // A path names its pen by key, so the pen is looked up on the page. This shows what
            // the line is drawn with, whatever the object table holds by now.
            auto* pen =
                dynamic_cast<CPDPenObject*>(m_page->GetObjectByKey(static_cast<int>(paths[i]->GetRecord().penKey)));
            ASSERT_NE(pen, nullptr) << "line " << i;
            EXPECT_EQ(pen->GetRecord().style, PS_SOLID) << "line " << i;
            EXPECT_EQ(pen->GetRecord().width, c.lines[i].width) << "line " << i;
            // Colour part 0 is red. The green pen, 0xFF00, has 0 there.
            EXPECT_EQ(pen->GetRecord().color[0], c.lines[i].red) << "line " << i;
        }
    }
    // The deleted pen's index went to the next object, and later records name that one.
    EXPECT_EQ(m_player->GetObjects().GetKind(0), kPDPenKindLog);
    // The last case left its player in place: its restored state names index 0, which is the green
    // pen that took over the red one's place.
    EXPECT_EQ(m_player->GetState().pen, 0u);
}

// The picture LibreOffice hands the importer for a placed metafile (a triangle and an ellipse,
// each filled under a null pen, then outlined by a line under the black pen it saved, deleted and
// restored): both outlines keep that pen, one pixel wide however the page is scaled.
TEST_F(WmfPlayerTest, TheOfficesPictureKeepsItsHairlineOutlines) {
    std::ifstream in(std::string(PD_IMPORT_TEST_DATA) + "/office_picture_outlines.wmf", std::ios::binary);
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened reads as no bytes, so the size check reports a missing or
    // changed picture before it is played.
    ASSERT_EQ(bytes.size(), 3042u);
    ASSERT_TRUE(Play(bytes));
    auto paths = Of<CPDPathObject>();
    ASSERT_EQ(paths.size(), 4u);  // fill, outline, fill, outline
    auto penOf = [&](const CPDPathObject* p) {
        return dynamic_cast<CPDPenObject*>(m_page->GetObjectByKey(static_cast<int>(p->GetRecord().penKey)));
    };
    // Fills and outlines alternate, so the outlines are paths 1 and 3.
    for (size_t i : {1u, 3u}) {
        SCOPED_TRACE(i);
        const CPDPenObject* pen = penOf(paths[i]);
        ASSERT_NE(pen, nullptr);
        EXPECT_EQ(pen->GetRecord().style, PS_SOLID);
        // A GDI pen of width 0 is drawn one pixel wide at any scale. A width of one or more would
        // grow and shrink with the mapping.
        EXPECT_EQ(pen->GetRecord().width, 0);
        // Joining the three colour parts with a bitwise or gives 0 only if each of them is 0,
        // which means black.
        EXPECT_EQ(pen->GetRecord().color[0] | pen->GetRecord().color[1] | pen->GetRecord().color[2], 0);
    }

    // Drawn at 15 twips a pixel (the picture is 3207 twips across) and at a tenth of that, each
    // row through the triangle's left side meets one black pixel at the edge of the blue fill.
    for (int twipsPerPixel : {15, 150}) {
        SCOPED_TRACE(twipsPerPixel);
        // 3300 twips leave a small margin around the picture: 220 pixels a side at 15 twips a
        // pixel, and 22 at 150.
        const int side = 3300 / twipsPerPixel;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateBitmap(side, side, 1, 32, nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        PatBlt(dc, 0, 0, side, side, WHITENESS);
        // The mode has to be set before the extents, because GDI ignores them in the fixed mapping
        // modes. The extents then make twipsPerPixel logical units cover one pixel.
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, twipsPerPixel, twipsPerPixel, nullptr);
        SetViewportExtEx(dc, 1, 1, nullptr);
        // Draws only the path objects, in file order, so that each outline goes over its own fill.
        for (CPDPathObject* p : paths) {
            EXPECT_TRUE(p->DrawOnPage(&dc, m_page));
        }
        // Back to one unit a pixel, because GetPixel takes logical coordinates and the loops below
        // count in pixels.
        SetMapMode(dc, MM_TEXT);
        const std::string png =
            ::testing::TempDir() + "/dvcore_import_office_wmf_" + std::to_string(twipsPerPixel) + ".png";
        EXPECT_TRUE(PdSaveDcPng(dc, png.c_str()));
        // Rows through the triangle below the ellipse (its apex at y 269 of 5657 units, its base
        // at 5351).
        for (int y = side * 80 / 100; y < side * 90 / 100; ++y) {
            int x = 0;
            // Finds the first pixel that is not white, which is where the triangle's left side
            // crosses this row. The mask drops the top byte of the colour so that only red, green
            // and blue are compared.
            while (x < side && (GetPixel(dc, x, y) & 0xFFFFFF) == RGB(255, 255, 255)) {
                ++x;
            }
            // Stops before the next loop can look beyond the row, which also catches a row where
            // nothing was drawn.
            ASSERT_LT(x + 4, side) << "row " << y;
            // The fill may reach a pixel past the line, which steps the other way.
            int black = 0;
            // Four pixels from the edge inwards: a lost outline leaves no black among them, and a
            // pen that scaled would leave several. Colours other than the line's black and the
            // fill's blue fail at once.
            for (int i = x; i < x + 4; ++i) {
                const COLORREF c = GetPixel(dc, i, y) & 0xFFFFFF;
                EXPECT_TRUE(c == RGB(0, 0, 0) || c == RGB(0x30, 0x90, 0xF0)) << "row " << y << " x " << i;
                black += c == RGB(0, 0, 0) ? 1 : 0;
            }
            EXPECT_EQ(black, 1) << "row " << y;
        }
        // The old bitmap is put back first because GDI does not delete a bitmap that is still
        // selected into a device context.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
}

// Bitmaps.

std::vector<BYTE> DibBitBltBody(DWORD rop, const std::vector<BYTE>& dib) {
    // Parameters of the DIB blit record: the raster operation as 32 bits, six 16-bit values, then
    // the packed DIB.
    std::vector<BYTE> b;
    TestWmf::Put32(&b, rop);
    for (int v : {0, 1, 20, 30, 40, 50}) {  // ySrc, xSrc, height, width, yDest, xDest
        TestWmf::Put16(&b, v);
    }
    b.insert(b.end(), dib.begin(), dib.end());
    return b;
}

TEST_F(WmfPlayerTest, BitmapRecordsBuildBitmapsAndPatternFills) {
    // The pattern fill's operation is split into two words, low one first: 0x0021 and 0x00F0 make
    // 0x00F00021. Its numbers are height 10, width 20, y 30 and x 40.
    auto wmf = TwipWmf()
                   .Raw(0x0940, DibBitBltBody(SRCCOPY, SmallDib(4, 2, 8, 2, 1)))
                   .Rec(0x02FC, {BS_SOLID, 0x00FF, 0, 0})
                   .Rec(0x012D, {0})
                   .Rec(0x061D, {0x0021, 0x00F0, 10, 20, 30, 40})  // PATCOPY
                   .Finish();
    ASSERT_TRUE(Play(wmf));
    auto bitmaps = Of<CPDBitmapObject>();
    ASSERT_EQ(bitmaps.size(), 1u);
    const PDBitmapRecord& r = bitmaps[0]->GetRecord();
    EXPECT_EQ(r.coords.destX, 50);
    EXPECT_EQ(r.coords.destY, 40);
    EXPECT_EQ(r.coords.destWidth, 30);
    EXPECT_EQ(r.coords.destHeight, 20);
    EXPECT_EQ(r.coords.srcX, 1);
    // The record gives a single size, 30 x 20, which is used for the destination. The source size
    // is the DIB's own, 4 x 2.
    EXPECT_EQ(r.coords.srcWidth, 4);
    EXPECT_EQ(r.coords.srcHeight, 2);
    auto* dib = dynamic_cast<CPDDibObject*>(m_page->GetObjectByKey(static_cast<int>(r.dibKey)));
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib->GetHeader().width, 4);
    auto fills = Of<CPDPatBltObject>();
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0]->GetRecord().left, 40);
    EXPECT_EQ(fills[0]->GetRecord().width, 20);
    EXPECT_EQ(fills[0]->GetRecord().brushKey, 0xFE0000FFu);
}

TEST_F(WmfPlayerTest, DibSizesAreCheckedAgainstTheRecord) {
    // Three DIBs whose headers and data disagree. In each case the bitmap object is still built,
    // but without a stored picture: its key is kPDNoKey.
    std::vector<BYTE> shortBits = SmallDib(4, 2, 8, 2, 1);
    shortBits.resize(shortBits.size() - 2);  // a whole word short: records are padded to words
    std::vector<BYTE> hugeTable = SmallDib(4, 2, 8, 2, 1);
    const DWORD colours = 300;  // more than 8 bits can index
    // Offset 32 is the number of colours used. 300 entries would take 1200 bytes, where the table
    // has 8.
    std::memcpy(hugeTable.data() + 32, &colours, 4);
    std::vector<BYTE> wrapping = SmallDib(4, 2, 32, 0, 1);
    const LONG wide = 0x40000000, high = 0x40;  // stride × height wraps 32 bits
    // At 32 bits a row of 0x40000000 pixels is 0x100000000 bytes, which is 0 in 32-bit arithmetic.
    // A check done in 32 bits would find that no data is needed and accept the DIB.
    std::memcpy(wrapping.data() + 4, &wide, 4);
    std::memcpy(wrapping.data() + 8, &high, 4);
    const std::vector<BYTE>* dibs[] = {&shortBits, &hugeTable, &wrapping};
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(Play(TwipWmf().Raw(0x0940, DibBitBltBody(SRCCOPY, *dibs[i])).Finish()));
        auto bitmaps = Of<CPDBitmapObject>();
        ASSERT_EQ(bitmaps.size(), 1u) << i;
        EXPECT_EQ(bitmaps[0]->GetRecord().dibKey, kPDNoKey) << i;
    }
}

std::vector<BYTE> StretchDibBody(WORD usage, const std::vector<BYTE>& dib) {
    // Differs from the plain blit record by a usage word after the operation, which says whether
    // the colour table holds colours or palette indexes. Then come source height 2, width 4, y and
    // x 0, and destination height 20, width 40, y and x 10.
    std::vector<BYTE> b;
    TestWmf::Put32(&b, SRCCOPY);
    TestWmf::Put16(&b, usage);
    for (int v : {2, 4, 0, 0, 20, 40, 10, 10}) {
        TestWmf::Put16(&b, v);
    }
    b.insert(b.end(), dib.begin(), dib.end());
    return b;
}

TEST_F(WmfPlayerTest, PaletteIndexesResolveThroughTheSelectedPalette) {
    // Two 16-bit indexes where the colour table stands, the bits right after them: palette
    // entry 1, then one past the palette.
    auto withIndexes = [](BYTE fill) {
        std::vector<BYTE> dib = SmallDib(4, 2, 8, 2, fill);
        const WORD indexes[2] = {1, 9};
        // Takes out the two colour entries, 8 bytes, and puts in two indexes, 4 bytes. The bits
        // thus start at offset 44; a reader that assumed 4-byte entries would find them in the
        // wrong place.
        dib.erase(dib.begin() + 40, dib.begin() + 40 + 8);
        dib.insert(dib.begin() + 40, reinterpret_cast<const BYTE*>(indexes), reinterpret_cast<const BYTE*>(indexes) + 4);
        return dib;
    };
    ASSERT_TRUE(Play(TwipWmf().Raw(0x0F43, StretchDibBody(DIB_PAL_COLORS, withIndexes(0))).Finish()));
    EXPECT_TRUE(Drawn().empty());  // no palette selected

    // A palette entry is four bytes, red first, written here as two words: 0xC0B0 and 0x00A0 are
    // the bytes B0 C0 A0 00. The entry before it, 10 20 30, is the one that must not be picked.
    auto wmf = TwipWmf()
                   .Rec(0x00F7, {0x300, 2, 0x2010, 0x0030, 0xC0B0, 0x00A0})
                   .Rec(0x0234, {0})
                   .Raw(0x0F43, StretchDibBody(DIB_PAL_COLORS, withIndexes(0)))
                   .Raw(0x0F43, StretchDibBody(DIB_PAL_COLORS, withIndexes(1)))
                   .Finish();
    ASSERT_TRUE(Play(wmf));
    auto bitmaps = Of<CPDBitmapObject>();
    ASSERT_EQ(bitmaps.size(), 2u);
    // Palette entry 1 is red B0, green C0, blue A0; the index past the palette is black.
    EXPECT_EQ(WmfFirstPixel(m_page, bitmaps[0]->GetRecord().dibKey), RGB(0xB0, 0xC0, 0xA0));
    // Fill 1 makes each pixel use the second index, 9. The palette has only two entries, so there
    // is no colour to read for it.
    EXPECT_EQ(WmfFirstPixel(m_page, bitmaps[1]->GetRecord().dibKey), RGB(0, 0, 0));
}

// The three DIB records with the whole 3 x 2 picture as their source.
std::vector<BYTE> WmfDibRecordBody(WORD function, const std::vector<BYTE>& dib) {
    std::vector<BYTE> b;
    TestWmf::Put32(&b, SRCCOPY);
    // Of the three records only this one has a usage word. Writing it for the others would shift
    // the fields after it.
    if (function == 0x0F43) {
        TestWmf::Put16(&b, DIB_RGB_COLORS);
    }
    // The plain blit gives one size, so it is set to the picture's own 3 x 2; the two stretching
    // records give source and destination sizes apart, and enlarge the picture to 30 x 20.
    const std::vector<int> blit = {0, 0, 2, 3, 0, 0};                // ySrc, xSrc, height, width, yDest, xDest
    const std::vector<int> stretch = {2, 3, 0, 0, 20, 30, 0, 0};  // source h, w, y, x; destination h, w, y, x
    for (int v : function == 0x0940 ? blit : stretch) {
        TestWmf::Put16(&b, v);
    }
    b.insert(b.end(), dib.begin(), dib.end());
    return b;
}

// Red, green and blue masks in that order: 5, 6 and 5 bits of a 16-bit pixel, then the two ways of
// laying out a 32-bit pixel.
const DWORD kWmfMasks565[3] = {0xF800, 0x07E0, 0x001F};
const DWORD kWmfMasksBgr[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
// Red and blue change places compared with the usual layout, so a reader that ignores the masks
// shows the colours swapped.
const DWORD kWmfMasksRgb[3] = {0x000000FF, 0x0000FF00, 0x00FF0000};  // red in the first byte

std::vector<DibTestForm> WmfDibForms() {
    const DibTestForm kinds[] = {
        DibForm(0, 8),
        DibForm(0, 16),
        DibForm(0, 16, BI_BITFIELDS, kWmfMasks565),
        DibForm(0, 16, BI_BITFIELDS, kWmfMasks565, true),
        DibForm(0, 16, BI_BITFIELDS, kWmfMasks565, false, 2),
        DibForm(0, 32, BI_RGB, nullptr, true),
        DibForm(0, 32, BI_RGB, nullptr, false, 3),
        DibForm(0, 32, BI_BITFIELDS, kWmfMasksBgr),
        DibForm(0, 32, BI_BITFIELDS, kWmfMasksRgb),
        DibForm(0, 32, BI_BITFIELDS, kWmfMasksRgb, true),
    };
    std::vector<DibTestForm> forms;
    // The header sizes of the three Windows DIB headers: the basic one and its fourth and fifth
    // versions. Ten kinds in three sizes make 30 forms; each kind is copied by value before its
    // header size is set.
    for (DWORD headerBytes : {40u, 108u, 124u}) {
        for (DibTestForm f : kinds) {
            f.headerBytes = headerBytes;
            forms.push_back(f);
        }
    }
    return forms;
}

// Every header form (40 bytes, and the longer ones that hold a bit-field bitmap's masks
// among their own fields) gives the same pixels from each DIB record; a DIB cut short by
// a word (records hold whole words) gives no bitmap.
TEST_F(WmfPlayerTest, DibsInEveryHeaderFormKeepTheirPixels) {
    for (const DibTestForm& f : WmfDibForms()) {
        const std::vector<BYTE> dib = MakeDibTestPicture(f).Packed();
        // The trace below names both the form and the record, since one failure among 30 x 3
        // combinations would otherwise be hard to find.
        for (WORD function : {WORD{0x0940}, WORD{0x0B41}, WORD{0x0F43}}) {
            SCOPED_TRACE(DescribeDibForm(f) + ", record " + std::to_string(function));
            ASSERT_TRUE(Play(TwipWmf().Raw(function, WmfDibRecordBody(function, dib)).Finish()));
            auto bitmaps = Of<CPDBitmapObject>();
            ASSERT_EQ(bitmaps.size(), 1u);
            // The stored picture is compared as colours rather than bytes, because the stored form
            // need not match the form it came in.
            EXPECT_EQ(StoredDibColours(m_page, bitmaps[0]->GetRecord().dibKey), DibTestColours());

            const std::vector<BYTE> cut(dib.begin(), dib.end() - 2);
            ASSERT_TRUE(Play(TwipWmf().Raw(function, WmfDibRecordBody(function, cut)).Finish()));
            // Cut short, the record may leave no bitmap object at all or one without a picture;
            // the loop accepts both.
            for (CPDBitmapObject* b : Of<CPDBitmapObject>()) {
                EXPECT_EQ(b->GetRecord().dibKey, kPDNoKey);
            }
        }
    }
}

// A pattern brush keeps its DIB in the 40-byte form whatever the header it came in: the
// rectangle it fills names a pattern of the picture's own pixels.
TEST_F(WmfPlayerTest, PatternBrushesInEveryHeaderFormFillWithTheirPixels) {
    for (const DibTestForm& f : WmfDibForms()) {
        SCOPED_TRACE(DescribeDibForm(f));
        // A pattern brush record is the brush style, the usage of the colour table and then the
        // packed DIB.
        std::vector<BYTE> body;
        TestWmf::Put16(&body, BS_DIBPATTERN);
        TestWmf::Put16(&body, DIB_RGB_COLORS);
        const std::vector<BYTE> dib = MakeDibTestPicture(f).Packed();
        body.insert(body.end(), dib.begin(), dib.end());
        // The brush is the only object in the file, so it has index 0. The rectangle is there to
        // make the player resolve the selected brush into one stored on the page.
        ASSERT_TRUE(Play(TwipWmf().Raw(0x0142, body).Rec(0x012D, {0}).Rec(0x041B, {20, 30, 0, 0}).Finish()));
        auto paths = Of<CPDPathObject>();
        ASSERT_EQ(paths.size(), 1u);
        auto* brush = FigureBrush(m_page, paths[0]);
        ASSERT_NE(brush, nullptr);
        EXPECT_EQ(brush->GetRecord().style, kPDBrushDibPattern);
        // For a pattern brush the value field is the key of its DIB on the page.
        EXPECT_EQ(StoredDibColours(m_page, brush->GetRecord().value), DibTestColours());

        // Cut short, the record makes no brush: the rectangle takes the stock white brush.
        body.resize(body.size() - 2);
        ASSERT_TRUE(Play(TwipWmf().Raw(0x0142, body).Rec(0x012D, {0}).Rec(0x041B, {20, 30, 0, 0}).Finish()));
        // The selection of index 0 finds no object there, because the failed brush took no place
        // in the table.
        EXPECT_EQ(m_player->GetObjects().GetEntry(0), nullptr);
    }
}

// A pattern brush whose table holds 16-bit palette indexes takes the selected palette's
// colours, its bits right after the indexes; without a palette selected, the default
// palette's; a BS_PATTERN brush's table is colours whatever its usage says.
TEST_F(WmfPlayerTest, PaletteIndexedPatternBrushTakesThePaletteColours) {
    std::vector<BYTE> dib = SmallDib(4, 2, 8, 2, 0);
    const WORD indexes[2] = {1, 9};  // palette entry 1, then one past the palette
    dib.erase(dib.begin() + 40, dib.begin() + 40 + 8);
    dib.insert(dib.begin() + 40, reinterpret_cast<const BYTE*>(indexes), reinterpret_cast<const BYTE*>(indexes) + 4);
    // The bits now start at 40 + 4 = 44. Pixels 0 1 0 1 in both rows use the two indexes in turn,
    // so each is checked, and rows read from a wrong offset would show.
    for (int row = 0; row < 2; ++row) {
        const BYTE pixels[4] = {0, 1, 0, 1};
        std::memcpy(dib.data() + 44 + row * 4, pixels, 4);
    }
    auto body = [&](WORD style) {
        std::vector<BYTE> b;
        TestWmf::Put16(&b, style);
        TestWmf::Put16(&b, DIB_PAL_COLORS);
        b.insert(b.end(), dib.begin(), dib.end());
        return b;
    };
    // The palette takes index 0, so the brush gets 1. The palette is selected before the brush is
    // created, because the colours are looked up for the brush at that point.
    auto wmf = TwipWmf()
                   .Rec(0x00F7, {0x300, 2, 0x2010, 0x0030, 0xC0B0, 0x00A0})
                   .Rec(0x0234, {0})
                   .Raw(0x0142, body(BS_DIBPATTERN))
                   .Rec(0x012D, {1})
                   .Rec(0x041B, {20, 30, 0, 0})
                   .Finish();
    ASSERT_TRUE(Play(wmf));
    auto paths = Of<CPDPathObject>();
    ASSERT_EQ(paths.size(), 1u);
    auto* brush = FigureBrush(m_page, paths[0]);
    ASSERT_NE(brush, nullptr);
    const COLORREF one = RGB(0xB0, 0xC0, 0xA0), past = RGB(0, 0, 0);
    // Pixel 0 goes through index 1 to the second palette entry; pixel 1 goes through index 9 past
    // the end and comes out black.
    EXPECT_EQ(StoredDibColours(m_page, brush->GetRecord().value),
              (std::vector<COLORREF>{one, past, one, past, one, past, one, past}));

    // The default palette's entry 1 is dark red, its entry 9 sky blue.
    ASSERT_TRUE(Play(TwipWmf().Raw(0x0142, body(BS_DIBPATTERN)).Rec(0x012D, {0}).Rec(0x041B, {20, 30, 0, 0}).Finish()));
    // Without a palette record the brush is object 0. Index 9 now has an entry in the default
    // palette, so it gives a colour instead of black.
    paths = Of<CPDPathObject>();
    ASSERT_EQ(paths.size(), 1u);
    brush = FigureBrush(m_page, paths[0]);
    ASSERT_NE(brush, nullptr);
    const COLORREF red = RGB(128, 0, 0), sky = RGB(166, 202, 240);
    EXPECT_EQ(StoredDibColours(m_page, brush->GetRecord().value),
              (std::vector<COLORREF>{red, sky, red, sky, red, sky, red, sky}));

    // BS_PATTERN, a palette selected: the four bytes are one colour entry of a two-colour table
    // that is cut short.
    ASSERT_TRUE(Play(TwipWmf()
                         .Rec(0x00F7, {0x300, 2, 0x2010, 0x0030, 0xC0B0, 0x00A0})
                         .Rec(0x0234, {0})
                         .Raw(0x0142, body(BS_PATTERN))
                         .Finish()));
    // Read as colours, the table needs 8 bytes and the bits another 8, 16 after the header, where
    // only 4 + 8 = 12 are present. Index 0 is the palette's, so an accepted brush would stand at
    // 1.
    EXPECT_EQ(m_player->GetObjects().GetEntry(1), nullptr);
}

// The older pattern brush of a device bitmap: the bitmap's fields, 4 unused bytes, 18 reserved
// bytes, then rows from the top, each a whole number of 16-bit words.
std::vector<BYTE> BitmapPatternBody(int width, int height, int bitsPixel, const std::vector<BYTE>& rows) {
    std::vector<BYTE> b;
    // Type, width, height and bytes per row. Rows are rounded up to 16 bits, not 32 as in a DIB: 3
    // pixels take 2 bytes at 1 or 4 bits, 10 at 24 bits and 12 at 32 bits.
    for (int v : {0, width, height, ((width * bitsPixel + 15) >> 4) << 1}) {
        TestWmf::Put16(&b, v);
    }
    // Planes and bits per pixel are single bytes, unlike the fields before them.
    b.push_back(1);
    b.push_back(static_cast<BYTE>(bitsPixel));
    b.resize(b.size() + 4 + 18, 0);
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

// A device-bitmap pattern brush takes the lowest free index, as the brush Windows makes of it
// does: the brush created after it keeps the next one. A monochrome pattern draws its 0 bits in
// the text colour and its 1 bits in the background colour; 24- and 32-bit rows are colours;
// other depths (the device's palette) make a hollow brush; a record cut short makes nothing.
TEST_F(WmfPlayerTest, DeviceBitmapPatternBrushesTakeTheirIndex) {
    const COLORREF text = RGB(0x10, 0x20, 0x30), back = RGB(0xC0, 0xB0, 0xA0);
    std::vector<BYTE> rows24, rows32;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const COLORREF c = DibTestColour(x, y);
            // Device rows hold blue first, as DIB rows do. At 32 bits a fourth byte fills up the
            // pixel.
            rows24.insert(rows24.end(), {GetBValue(c), GetGValue(c), GetRValue(c)});
            rows32.insert(rows32.end(), {GetBValue(c), GetGValue(c), GetRValue(c), 0});
        }
        // Three pixels of 3 bytes make 9, and one more brings the row to the 10 bytes announced in
        // the header.
        rows24.push_back(0);  // to a whole word
    }
    std::vector<BYTE> cut = BitmapPatternBody(3, 2, 1, {0x80, 0, 0x60, 0});
    cut.resize(cut.size() - 2);
    struct Case {
        const char* what;
        std::vector<BYTE> body;
        std::vector<COLORREF> pattern;  // empty: a hollow brush
        // In the monochrome rows 0x80 starts with the bits 1 0 0 and 0x60 with 0 1 1. With 1 as
        // background and 0 as text colour that gives back, text, text, then text, back, back.
        bool made;
    } const cases[] = {
        {"monochrome", BitmapPatternBody(3, 2, 1, {0x80, 0, 0x60, 0}), {back, text, text, text, back, back}, true},
        {"24 bits", BitmapPatternBody(3, 2, 24, rows24), DibTestColours(), true},
        {"32 bits", BitmapPatternBody(3, 2, 32, rows32), DibTestColours(), true},
        {"4 bits", BitmapPatternBody(3, 2, 4, {0x12, 0x30, 0x45, 0x60}), {}, true},
        {"cut short", cut, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both colours are set before the brush is created, low word first. The solid brush
        // created after the pattern shows which index the pattern took: the first rectangle uses
        // object 0, the second object 1.
        auto wmf = TwipWmf()
                       .Rec(0x0209, {static_cast<int>(text & 0xFFFF), static_cast<int>(text >> 16)})
                       .Rec(0x0201, {static_cast<int>(back & 0xFFFF), static_cast<int>(back >> 16)})
                       .Raw(0x01F9, c.body)
                       .Rec(0x02FC, {BS_SOLID, 0x00FF, 0, 0})
                       .Rec(0x012D, {0})
                       .Rec(0x041B, {20, 30, 0, 0})
                       .Rec(0x012D, {1})
                       .Rec(0x041B, {20, 30, 0, 0})
                       .Finish();
        ASSERT_TRUE(Play(wmf));
        auto paths = Of<CPDPathObject>();
        ASSERT_EQ(paths.size(), 2u);
        // If the pattern were counted even though it was not made, the first rectangle would find
        // no solid brush at index 0.
        if (!c.made) {
            // The solid brush took index 0; index 1 names nothing, so the second figure keeps it.
            EXPECT_EQ(paths[0]->GetRecord().brushKey, 0xFE0000FFu);
            EXPECT_EQ(paths[1]->GetRecord().brushKey, 0xFE0000FFu);
            continue;
        }
        // The solid brush at index 1 proves that the pattern holds index 0, even where it can only
        // be shown as a hollow brush.
        EXPECT_EQ(paths[1]->GetRecord().brushKey, 0xFE0000FFu);
        auto* brush = FigureBrush(m_page, paths[0]);
        ASSERT_NE(brush, nullptr);
        if (c.pattern.empty()) {
            // 4-bit pixels are indexes into a palette that the record does not carry, so there are
            // no colours to store; an empty expected pattern marks this case.
            EXPECT_EQ(brush->GetRecord().style, kPDBrushHollow);
        } else {
            EXPECT_EQ(brush->GetRecord().style, kPDBrushDibPattern);
            EXPECT_EQ(StoredDibColours(m_page, brush->GetRecord().value), c.pattern);
        }
    }
}

// Text.

std::vector<BYTE> FontBody(int height, BYTE charSet, const char* face) {
    // The font record: height, width, escapement, orientation and weight as words, then eight
    // single bytes of which the fourth is the character set, then the face name with its closing
    // zero.
    std::vector<BYTE> b;
    for (int v : {height, 0, 0, 0, FW_NORMAL}) {
        TestWmf::Put16(&b, v);
    }
    for (BYTE v : {BYTE{0}, BYTE{0}, BYTE{0}, charSet, BYTE{0}, BYTE{0}, BYTE{0}, BYTE{0}}) {
        b.push_back(v);
    }
    b.insert(b.end(), face, face + std::strlen(face) + 1);
    return b;
}

std::vector<BYTE> TextOutBody(const std::string& text, int x, int y) {
    // The older text record puts the position after the string, so a reader has to pass the text
    // and its padding to find it.
    std::vector<BYTE> b;
    TestWmf::Put16(&b, static_cast<int>(text.size()));
    b.insert(b.end(), text.begin(), text.end());
    // An odd number of characters gets a filler byte that the count leaves out, so that what
    // follows starts on a whole word.
    if (text.size() % 2) {
        b.push_back(0);
    }
    TestWmf::Put16(&b, y);
    TestWmf::Put16(&b, x);
    return b;
}

std::vector<BYTE> ExtTextOutBody(const std::string& text, int x, int y, WORD options, const std::vector<int>& dx) {
    // Here the position comes first, then count and options. The character advances stand last and
    // may be missing altogether.
    std::vector<BYTE> b;
    TestWmf::Put16(&b, y);
    TestWmf::Put16(&b, x);
    TestWmf::Put16(&b, static_cast<int>(text.size()));
    TestWmf::Put16(&b, options);
    // The box is in the record only if one of these two options is set. A reader that expects it
    // regardless would take the first eight bytes of text for it.
    if (options & (ETO_OPAQUE | ETO_CLIPPED)) {
        for (int v : {1, 2, 300, 40}) {
            TestWmf::Put16(&b, v);
        }
    }
    b.insert(b.end(), text.begin(), text.end());
    if (text.size() % 2) {
        b.push_back(0);
    }
    for (int v : dx) {
        TestWmf::Put16(&b, v);
    }
    return b;
}

std::u16string TextOf(CPDPage* page, const CPDTextObject* t) {
    // A text object holds only the key of its string. If the key finds no string, a marker text
    // comes back, so the comparison fails with something readable rather than on a null pointer.
    auto* string = dynamic_cast<CPDStringObject*>(page->GetObjectByKey(static_cast<int>(t->GetRecord().stringKey)));
    if (!string) {
        return u"<none>";
    }
    const auto* chars = static_cast<const char16_t*>(string->GetText());
    return std::u16string(chars, chars + string->GetCount());
}

TEST_F(WmfPlayerTest, TextTakesTheFontsCharacterSet) {
    struct Case {
        const char* what;
        BYTE charSet;
        const char* face;
        std::string bytes;
        std::u16string chars;
    };
    // A symbol font's byte 0x41 is moved into the private range, 0xF000 + 0x41 = 0xF041. In the
    // Latin set byte 0x80 is the euro sign of the Windows code page, U+20AC, not the control
    // character U+0080.
    const Case cases[] = {
        {"symbol set", SYMBOL_CHARSET, "DejaVu Sans", "A", u"\uF041"},
        {"Latin set", ANSI_CHARSET, "DejaVu Sans", "A\x80", u"A\u20AC"},
    };
    for (const Case& c : cases) {
        auto wmf = TwipWmf()
                       .Raw(0x02FB, FontBody(-200, c.charSet, c.face))
                       .Rec(0x012D, {0})
                       .Raw(0x0521, TextOutBody(c.bytes, 100, 200))
                       .Finish();
        ASSERT_TRUE(Play(wmf)) << c.what;
        auto texts = Of<CPDTextObject>();
        ASSERT_EQ(texts.size(), 1u) << c.what;
        EXPECT_EQ(texts[0]->GetRecord().x, 100) << c.what;
        EXPECT_EQ(texts[0]->GetRecord().y, 200) << c.what;
        EXPECT_EQ(TextOf(m_page, texts[0]), c.chars) << c.what;
    }
}

TEST_F(WmfPlayerTest, ExtendedTextMapsItsBoxAndAdvances) {
    // 720 units per inch make 2 twips a unit, so the position (10, 20) should come out as (20, 40)
    // and the advances 5, 6, 7 as 10, 12, 14.
    auto wmf = TestWmf(RECT{0, 0, 1000, 1000}, 720)
                   .Raw(0x02FB, FontBody(-100, ANSI_CHARSET, "DejaVu Sans"))
                   .Rec(0x012D, {0})
                   .Raw(0x0A32, ExtTextOutBody("abc", 10, 20, ETO_OPAQUE, {5, 6, 7}))
                   .Raw(0x0A32, ExtTextOutBody("de", 10, 20, 0, {}))
                   .Raw(0x0A32, ExtTextOutBody("x", 10, 20, ETO_CLIPPED, {}))  // box cut off below
                   .Finish();
    // Cut the last record's box short: its size no longer holds it.
    ASSERT_TRUE(Play(wmf));
    auto texts = Of<CPDTextObject>();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0]->GetRecord().x, 20);
    EXPECT_EQ(texts[0]->GetRecord().y, 40);
    EXPECT_EQ(std::vector<LONG>(texts[0]->GetCharAdvances(), texts[0]->GetCharAdvances() + 3),
              (std::vector<LONG>{10, 12, 14}));
    EXPECT_EQ(TextOf(m_page, texts[1]), u"de");
    // A text record without advances leaves the pointer null rather than pointing to zeros, so
    // code that reads advances has to check it.
    EXPECT_EQ(texts[1]->GetCharAdvances(), nullptr);
}

TEST_F(WmfPlayerTest, TextLengthsBeyondTheRecordBuildNothing) {
    std::vector<BYTE> longText = TextOutBody("abcd", 0, 0);
    // Overwrites the low byte of the count; the high byte is 0 already.
    longText[0] = 0xFF;  // 255 bytes announced, 4 present
    std::vector<BYTE> longExt = ExtTextOutBody("ab", 0, 0, 0, {});
    // The count follows y and x, at offset 4. It now announces 64 characters where the record
    // holds 2.
    longExt[4] = 0x40;
    auto wmf = TwipWmf()
                   .Raw(0x02FB, FontBody(-200, ANSI_CHARSET, "DejaVu Sans"))
                   .Rec(0x012D, {0})
                   .Raw(0x0521, longText)
                   .Raw(0x0A32, longExt)
                   .Finish();
    // Playing still succeeds, as with the point counts: a text that does not fit its record is
    // passed over.
    ASSERT_TRUE(Play(wmf));
    EXPECT_TRUE(Of<CPDTextObject>().empty());
}

// The scan walks the records on its own, without Play. It counts the extended text records only,
// so the plain text at the end is not a run. No record selects the font, yet both runs are
// expected to report it.
TEST_F(WmfPlayerTest, TextRunsAreListedWithoutBuilding) {
    auto wmf = TwipWmf()
                   .Raw(0x02FB, FontBody(-200, ANSI_CHARSET, "DejaVu Sans"))
                   .Rec(0x0209, {0x00FF, 0})
                   .Raw(0x0A32, ExtTextOutBody("  ab", 0, 0, 0, {}))
                   .Rec(0x0209, {0x0000, 0})
                   .Raw(0x0A32, ExtTextOutBody("xyz", 0, 0, ETO_OPAQUE, {}))
                   .Raw(0x0521, TextOutBody("not a run", 0, 0))
                   .Finish();
    m_bytes = wmf;
    CPDWmfPlayer player(m_bytes.data(), static_cast<DWORD>(m_bytes.size()), &m_doc, m_target.get());
    // Null arrays ask for the number alone, so a caller can size its arrays and then call again.
    EXPECT_EQ(player.ScanTextRuns(nullptr, nullptr, 0, 0), 2);
    LOGFONTA fonts[2] = {};
    int lengths[2] = {};
    // The colour passed in is the one to compare with: a run in any other text colour is marked
    // through the underline field of its font.
    ASSERT_EQ(player.ScanTextRuns(fonts, lengths, RGB(0, 0, 0), 2), 2);
    // The two leading spaces are not counted, so the four characters give a length of 2.
    EXPECT_EQ(lengths[0], 2);
    EXPECT_EQ(lengths[1], 3);
    EXPECT_EQ(fonts[0].lfUnderline, 1);  // drawn red, not black
    EXPECT_EQ(fonts[1].lfUnderline, 0);
    EXPECT_EQ(fonts[0].lfHeight, -200);
    EXPECT_STREQ(fonts[0].lfFaceName, "DejaVu Sans");
    EXPECT_EQ(player.ScanTextRuns(fonts, lengths, 0, 1), 1);  // never past the arrays
    // The player had the fixture's target all along; that it is still empty shows the scan draws
    // nothing.
    EXPECT_TRUE(Drawn().empty());
}

#ifdef PD_HAVE_UEMF
// A metafile written by a third-party WMF library (libUEMF).
TEST_F(WmfPlayerTest, PlaysWhatAnotherWriterWrote) {
    UemfFile wmf("i55_uemf_player.wmf");
    // The writer's handle table fills in these indexes as objects are created, and the select
    // calls pass them back. The index numbers in the file are therefore the library's own, which
    // the player's counting has to match.
    uint32_t pen = 0, brush = 0, pen2 = 0;
    wmf.Put(wcreatepenindirect_set(&pen, wmf.Handles(), U_PEN_set(U_PS_SOLID, 3, colorref3_set(255, 0, 0))));
    wmf.Put(wselectobject_set(pen, wmf.Handles()));
    wmf.Put(wcreatebrushindirect_set(&brush, wmf.Handles(), U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(0, 0, 255), 0)));
    wmf.Put(wselectobject_set(brush, wmf.Handles()));
    wmf.Put(U_WMRRECTANGLE_set(U_RECT16_set(point16_set(10, 20), point16_set(110, 70))));
    // The pen is deleted while still selected, which frees its index in both tables for the pen
    // created next.
    wmf.Put(wdeleteobject_set(&pen, wmf.Handles()));
    wmf.Put(wcreatepenindirect_set(&pen2, wmf.Handles(), U_PEN_set(U_PS_SOLID, 5, colorref3_set(0, 255, 0))));
    wmf.Put(wselectobject_set(pen2, wmf.Handles()));
    U_POINT16 tri[3] = {point16_set(200, 300), point16_set(400, 300), point16_set(300, 100)};
    wmf.Put(U_WMRPOLYGON_set(3, tri));
    wmf.Put(U_WMRELLIPSE_set(U_RECT16_set(point16_set(500, 500), point16_set(600, 550))));
    // Finish appends the end record and closes the file. It gives no bytes if one of the steps
    // before it failed, so a single check covers the whole chain of calls.
    const std::vector<BYTE> bytes = wmf.Finish();
    ASSERT_FALSE(bytes.empty());  // every step of the writer succeeded
    ASSERT_TRUE(Play(bytes));
    // The second pen took the first one's freed index.
    EXPECT_EQ(m_player->GetObjects().GetKind(0), kPDPenKindLog);
    // The brush was never deleted and keeps index 1 beside the new pen.
    EXPECT_EQ(m_player->GetObjects().GetKind(1), kPDBrushKindLog);
    auto paths = Of<CPDPathObject>();
    ASSERT_EQ(paths.size(), 3u);
    // The file is written at 1440 units per inch, so the coordinates arrive in twips unchanged.
    EXPECT_TRUE(SamePoints(WmfPointsOf(paths[0]), {{10, 20}, {110, 70}})) << Describe(WmfPointsOf(paths[0]));
    // Blue is the highest of the three colour bytes, hence FF right after the 0xFE mark of a solid
    // brush.
    EXPECT_EQ(paths[0]->GetRecord().brushKey, 0xFEFF0000u);
    auto penOf = [&](const CPDPathObject* p) {
        return dynamic_cast<CPDPenObject*>(m_page->GetObjectByKey(static_cast<int>(p->GetRecord().penKey)));
    };
    ASSERT_NE(penOf(paths[0]), nullptr);
    // The rectangle was drawn before the delete, so it has to keep the first pen although index 0
    // now holds the second.
    EXPECT_EQ(penOf(paths[0])->GetRecord().width, 3);
    EXPECT_EQ(penOf(paths[0])->GetRecord().color[0], 255);
    EXPECT_TRUE(SamePoints(WmfPointsOf(paths[1]), {{200, 300}, {400, 300}, {300, 100}}))
        << Describe(WmfPointsOf(paths[1]));
    ASSERT_NE(penOf(paths[1]), nullptr);
    EXPECT_EQ(penOf(paths[1])->GetRecord().width, 5);
    // Colour part 1 is green, the colour of the second pen.
    EXPECT_EQ(penOf(paths[1])->GetRecord().color[1], 255);
    EXPECT_TRUE(SamePoints(WmfPointsOf(paths[2]), {{500, 500}, {600, 550}})) << Describe(WmfPointsOf(paths[2]));
}

// The device-bitmap pattern brush as libUEMF writes it, with its handle table: the record's
// layout and the index it takes agree with the player's.
TEST_F(WmfPlayerTest, ADeviceBitmapPatternAnotherWriterWroteTakesItsIndex) {
    UemfFile wmf("i55_uemf_pattern.wmf");
    wmf.Put(U_WMRSETTEXTCOLOR_set(colorref3_set(0x10, 0x20, 0x30)));
    wmf.Put(U_WMRSETBKCOLOR_set(colorref3_set(0xC0, 0xB0, 0xA0)));
    // The same two monochrome rows as in the hand-made record. The cast is needed where char is
    // signed, since 0x80 does not fit it and a braced list does not allow narrowing.
    char rows[4] = {static_cast<char>(0x80), 0, 0x60, 0};
    U_BITMAP16* bitmap = U_BITMAP16_set(0, 3, 2, 2, 1, rows);
    ASSERT_NE(bitmap, nullptr);
    uint32_t pattern = 0, solid = 0;
    wmf.Put(wcreatepatternbrush_set(&pattern, wmf.Handles(), bitmap, rows));
    // Put frees the records given to it, but the bitmap header is the test's own and is freed
    // here, once the record has been made from it.
    free(bitmap);
    wmf.Put(wcreatebrushindirect_set(&solid, wmf.Handles(), U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(255, 0, 0), 0)));
    wmf.Put(wselectobject_set(pattern, wmf.Handles()));
    wmf.Put(U_WMRRECTANGLE_set(U_RECT16_set(point16_set(0, 0), point16_set(30, 20))));
    wmf.Put(wselectobject_set(solid, wmf.Handles()));
    wmf.Put(U_WMRRECTANGLE_set(U_RECT16_set(point16_set(0, 0), point16_set(30, 20))));
    const std::vector<BYTE> bytes = wmf.Finish();
    ASSERT_FALSE(bytes.empty());  // every step of the writer succeeded
    ASSERT_TRUE(Play(bytes));
    auto paths = Of<CPDPathObject>();
    ASSERT_EQ(paths.size(), 2u);
    // The solid brush was created second, so finding it on the second rectangle shows that library
    // and player gave the pattern the same index.
    EXPECT_EQ(paths[1]->GetRecord().brushKey, 0xFE0000FFu);
    auto* brush = FigureBrush(m_page, paths[0]);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->GetRecord().style, kPDBrushDibPattern);
    const COLORREF text = RGB(0x10, 0x20, 0x30), back = RGB(0xC0, 0xB0, 0xA0);
    // Equal to the result expected of the hand-made monochrome pattern, so both writers' records
    // are read alike.
    EXPECT_EQ(StoredDibColours(m_page, brush->GetRecord().value),
              (std::vector<COLORREF>{back, text, text, text, back, back}));
}
#endif

}  // namespace
