// The reveal builds: their frame rectangles in the long and short forms, random picks that
// show every cell or line once whatever the generator, the fade rising to the whole object,
// flash once leaving the screen as it was, and every family ending once with the object on
// the screen where it stands.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <set>
#include <tuple>
#include <vector>

#include "../../objects/composite_object.h"
#include "../../objects/effect_formats.h"
#include "../../objects/tests/composite_settings.h"
#include "../../objects/text_body.h"
#include "build_effect.h"
#include "build_fixture.h"

// Rectangles compare and print by their edges (found by lookup in RECT's namespace).
static bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

static std::ostream& operator<<(std::ostream& out, const RECT& r) {
    return out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace {

// The page is 2000 x 1000 units shown on 400 x 200 pixels: five units a pixel.
constexpr int kPageWidth = 2000;
constexpr int kPageHeight = 1000;
constexpr int kScreenWidth = 400;
constexpr int kScreenHeight = 200;
constexpr COLORREF kPageColour = RGB(200, 200, 200);
// The same grey as kPageColour, since 200 is 0xC8, written as the pixel value that the screen and
// BufferPixel give.
constexpr DWORD kPagePixel = 0xC8C8C8;
// The tests tell frames apart by their flags: 16 marks a step of the reveal, 22 the closing frame,
// and 30 the closing frame of the uncover family.
constexpr int kShowFlags = 16;
constexpr int kEndFlags = 22;
constexpr int kEndUnshownFlags = 30;

using Frame = BuildFrame;

// Read by CountSteps whenever a text build asks for its number of sub-steps. The value carries
// over from one test to the next, so a test that adds text sets it first. More than one sub-step
// puts the families in their short form.
int g_subSteps = 1;

// Two generators stuck at the ends of a 15-bit range. A random pick that merely drew again after
// hitting a used cell would never finish with them, so they prove that a pick always finds
// something not yet shown.
int AlwaysZero() { return 0; }
int AlwaysTop() { return 0x7FFF; }

int CountSteps(CPDTextBody*, CPDShape*, int, const BYTE*) { return g_subSteps; }

// The casts through SHORT and WORD keep a negative low half from spreading its sign into the high
// half: Pack(-1, 2) gives 0x0002FFFF.
DWORD Pack(int low, int high) { return DWORD(WORD(SHORT(low))) | (DWORD(WORD(SHORT(high))) << 16); }

// The shared build page at 2000 x 1000 units on a 400 x 200 screen, grey before the build,
// and text that builds in g_subSteps sub-steps.
class RevealBuilds : public BuildFixture {
protected:
    // The hook for counting steps is installed after the base set-up, so each test in this class
    // starts with text builds that take their count from g_subSteps.
    void SetUp() override {
        BuildFixture::SetUp();
        SetUpScaledPage(kPageWidth, kPageHeight, kScreenWidth, kScreenHeight, kPageColour);
        PDTextBuildOps ops;
        ops.countBuildSteps = CountSteps;
        PDSetTextBuildOps(ops);
    }

    // Starts the frame log and the clock over. Tests that count frames or compare clock values
    // over several builds call this before each one, or they would measure earlier builds too.
    void ResetBuffers() { ResetPage(); }

    HDC Buffer() { return *m_page->GetRenderDC(); }

    // A composite placed at the rectangle holding one blue rectangle without outline; with a
    // build record linked; with text that builds in g_subSteps sub-steps when asked.
    CPDCompositeObject* AddComposite(POINTS position, POINTS size, WORD entryEffect = 0, bool text = false) {
        CPDPlainAutoShape* shape = AddAutoShape(1, Pack(size.x, size.y), AddSolidFill(0, 0, 255), kPDShapeNoKey);
        if (text) {
            shape->SetTextKey(Add(new CPDTextBody()));
            shape->GetTextBody(m_page);
        }
        auto* composite = new CPDCompositeObject();
        CPDCompositePlacement p;
        p.x = position.x;
        p.y = position.y;
        p.width = size.x;
        p.height = size.y;
        PDBuildRecord build;
        build.entryEffect = entryEffect;
        build.textBuild[0] = text ? 1 : 16;
        // The build record is linked through the placement, so this comes before the composite is
        // given that placement.
        LinkCompositeSettings(p, m_doc, *m_page, &build, nullptr);
        composite->SetPlacement(p);
        // The child stands at the composite's own corner and has its full size, so the object's
        // rectangle and the composite's are the same in these tests.
        CPDCompositeChild child{position.x, position.y, shape, shape->GetKey()};
        composite->AddChild(&child);
        Add(composite);
        return composite;
    }

    // A pixel of the buffer, in device units whatever its mapping.
    DWORD BufferPixel(int x, int y) {
        // GetPixel takes logical coordinates and the buffer is normally mapped to page units.
        // Changing the map mode does not clear the origins, so both are set to zero as well.
        // Restoring the saved state matters because probes call this in the middle of a build,
        // which must go on drawing with its own mapping.
        HDC buffer = Buffer();
        SaveDC(buffer);
        SetMapMode(buffer, MM_TEXT);
        SetWindowOrgEx(buffer, 0, 0, nullptr);
        SetViewportOrgEx(buffer, 0, 0, nullptr);
        const COLORREF c = GetPixel(buffer, x, y);
        RestoreDC(buffer, -1);
        // A COLORREF keeps red in its low byte, so the channels are swapped round to red, green,
        // blue from the top: RGB(1, 2, 3) becomes 0x010203.
        return DWORD(GetRValue(c)) << 16 | DWORD(GetGValue(c)) << 8 | GetBValue(c);
    }

    // Lists the rectangles of the reveal's steps in the order they were shown. The closing frame
    // is left out because its flags differ; Ends collects that one.
    std::vector<RECT> Shows() const {
        std::vector<RECT> out;
        for (const Frame& f : Frames()) {
            if (f.operation == kPDFrameRender && f.flags == kShowFlags) {
                out.push_back(f.rect);
            }
        }
        return out;
    }

    // Goes by the flags alone, so a closing frame of either kind counts and a family that ended
    // twice would give two entries.
    std::vector<Frame> Ends() const {
        std::vector<Frame> out;
        for (const Frame& f : Frames()) {
            if (f.flags == kEndFlags || f.flags == kEndUnshownFlags) {
                out.push_back(f);
            }
        }
        return out;
    }

    // The object's device rectangle, for a position and size in page units.
    static RECT DeviceRect(POINTS position, POINTS size) {
        // Five page units make a pixel. The division drops remainders, so positions and sizes
        // should be multiples of 5: (300, 200) with 600 x 300 gives 60, 40, 180, 100 exactly.
        return {position.x / 5, position.y / 5, (position.x + size.x) / 5, (position.y + size.y) / 5};
    }

};

struct FamilyCode {
    const char* name;
    PDBuildFamily family;
    int code;
};

// Every code of every reveal family except flash once, which leaves the object hidden.
std::vector<FamilyCode> AllRevealCodes() {
    // The lambda takes an inclusive range of codes, so a single code is passed as both first and
    // last. The ranges below come to 45 builds.
    std::vector<FamilyCode> out;
    auto add = [&](const char* name, PDBuildFamily family, int first, int last) {
        for (int code = first; code <= last; ++code) {
            out.push_back({name, family, code});
        }
    };
    add("appear", BuildAppearEffect, 0x0101, 0x0102);
    // This code shares its high byte with the flash once codes but belongs to appear;
    // BuildFlashOnceEffect refuses it in the test of bad codes.
    add("appear", BuildAppearEffect, 0x0F04, 0x0F04);
    add("blinds", BuildBlindsEffect, 0x0301, 0x0302);
    add("box", BuildBoxEffect, 0x0C01, 0x0C02);
    add("checkerboard", BuildCheckerboardEffect, 0x0401, 0x0402);
    add("cover", BuildCoverEffect, 0x0501, 0x0508);
    add("dissolve", BuildDissolveEffect, 0x0601, 0x0601);
    add("fade", BuildFadeEffect, 0x0701, 0x0701);
    add("random bars", BuildRandomBarsEffect, 0x0901, 0x0902);
    add("split", BuildSplitEffect, 0x0E01, 0x0E04);
    add("strips", BuildStripsEffect, 0x0A01, 0x0A08);
    add("uncover", BuildUncoverEffect, 0x0801, 0x0808);
    add("wipe", BuildWipeEffect, 0x0B01, 0x0B04);
    return out;
}

}  // namespace

// One composite serves all the codes, which works because none of these families leaves it hidden.
// Each build starts from a fresh grey page, so blue pixels can only come from the build under
// test.
TEST_F(RevealBuilds, EveryFamilyEndsOnceWithTheObjectOnTheScreenWhereItStands) {
    const POINTS position = {300, 200};
    const POINTS size = {600, 300};
    CPDCompositeObject* composite = AddComposite(position, size);
    const RECT object = DeviceRect(position, size);
    for (const FamilyCode& c : AllRevealCodes()) {
        SCOPED_TRACE(testing::Message() << c.name << " 0x" << std::hex << c.code);
        ResetBuffers();
        ASSERT_TRUE(c.family(composite, m_page, nullptr, c.code, m_page->GetRenderDC(), position, size));
        const std::vector<Frame> ends = Ends();
        ASSERT_EQ(ends.size(), 1u);
        // Uncover closes with its own flags; the other families share the usual ones.
        EXPECT_EQ(ends[0].flags, c.family == BuildUncoverEffect ? kEndUnshownFlags : kEndFlags);
        EXPECT_EQ(Frames().back().flags, ends[0].flags) << "the end is the last frame";
        // The object stands on the screen as in the buffer; the page around it is untouched.
        for (int y = object.top; y < object.bottom; ++y) {
            for (int x = object.left; x < object.right; ++x) {
                ASSERT_EQ(m_screen->At(x, y), kBlue) << x << "," << y;
            }
        }
        // The object covers pixels 60 to 179 across and 40 to 99 down. The probes are at (59, 39),
        // just outside the near corner, and at (181, 101), one pixel clear of the far edges, since
        // right and bottom are themselves already outside.
        EXPECT_EQ(m_screen->At(object.left - 1, object.top - 1), kPagePixel);
        EXPECT_EQ(m_screen->At(object.right + 1, object.bottom + 1), kPagePixel);
        EXPECT_EQ(m_screen->At(0, 0), kPagePixel);
        // The buffer is back in page units.
        HDC buffer = Buffer();
        // A family may change the mapping to work in device pixels. The next drawing into the
        // shared buffer expects 2000 x 1000 units on 400 x 200 pixels, so the mapping must be back
        // once the build returns.
        SIZE window{};
        SIZE viewport{};
        GetWindowExtEx(buffer, &window);
        GetViewportExtEx(buffer, &viewport);
        EXPECT_EQ(GetMapMode(buffer), MM_ANISOTROPIC);
        EXPECT_EQ(window.cx, kPageWidth);
        EXPECT_EQ(viewport.cy, kScreenHeight);
    }
}

TEST_F(RevealBuilds, CodesOutsideAFamilysSetAndBadSizesShowNothing) {
    const POINTS position = {300, 200};
    const POINTS size = {600, 300};
    CPDCompositeObject* composite = AddComposite(position, size);
    struct Case {
        PDBuildFamily family;
        int code;
        POINTS size;
    };
    // The bad codes lie just past a family's last one, just below its first, or in another
    // family's range. The last four cases use good codes with a negative width or height, so there
    // it is the size alone that has to be refused.
    const Case cases[] = {
        {BuildAppearEffect, 0x0103, size},      {BuildAppearEffect, 0x0201, size},
        {BuildBlindsEffect, 0x0303, size},      {BuildBoxEffect, 0x0C03, size},
        {BuildCheckerboardEffect, 0x0400, size}, {BuildCoverEffect, 0x0509, size},
        {BuildDissolveEffect, 0x0602, size},    {BuildFadeEffect, 0x0702, size},
        {BuildFlashOnceEffect, 0x0F04, size},   {BuildFlashOnceEffect, 0x0F00, size},
        {BuildRandomBarsEffect, 0x0903, size},  {BuildSplitEffect, 0x0E05, size},
        {BuildStripsEffect, 0x0A09, size},      {BuildStripsEffect, 0x0A00, size},
        {BuildUncoverEffect, 0x0800, size},     {BuildWipeEffect, 0x0B05, size},
        {BuildDissolveEffect, 0x0601, {-800, 300}}, {BuildRandomBarsEffect, 0x0901, {600, -1}},
        {BuildStripsEffect, 0x0A01, {-900, -900}},  {BuildCoverEffect, 0x0501, {600, -300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "0x" << std::hex << c.code << std::dec << " " << c.size.x << "x"
                                        << c.size.y);
        ResetBuffers();
        EXPECT_FALSE(c.family(composite, m_page, nullptr, c.code, m_page->GetRenderDC(), position, c.size));
        EXPECT_TRUE(Frames().empty());
        // A refusal must leave the buffer's map mode as it was, just as a finished build does.
        EXPECT_EQ(GetMapMode(Buffer()), MM_ANISOTROPIC);
    }
    // Nothing to draw with or into.
    EXPECT_FALSE(BuildWipeEffect(nullptr, m_page, nullptr, 0x0B01, m_page->GetRenderDC(), position, size));
    EXPECT_FALSE(BuildWipeEffect(composite, nullptr, nullptr, 0x0B01, m_page->GetRenderDC(), position, size));
    EXPECT_FALSE(BuildWipeEffect(composite, m_page, nullptr, 0x0B01, nullptr, position, size));
}

// Compares chosen rectangles, the number of shows and the total wait with values worked out by
// hand. The plain composite has one step and takes the long form; the text one has three sub-steps
// and takes the short form, with fewer and thicker pieces.
TEST_F(RevealBuilds, BandsSlatsBoxesCellsAndSquaresFollowTheirFormulas) {
    const POINTS position = {100, 50};
    const POINTS size = {600, 300};
    CPDCompositeObject* plain = AddComposite(position, size);
    g_subSteps = 3;
    CPDCompositeObject* text = AddComposite(position, size, 0, true);
    text->SetBuildStep(1);
    ASSERT_EQ(plain->GetBuildStepCount(), 1);
    ASSERT_EQ(text->GetBuildStepCount(), 3);
    struct Case {
        const char* name;
        PDBuildFamily family;
        int code;
        bool shortForm;
        size_t shows;
        // Each pair is an index into the list of shows and the rectangle expected there, so a case
        // can check the start of a frame without listing hundreds of rectangles.
        std::vector<std::pair<size_t, RECT>> expected;
        DWORD waited;  // frames x the wait after each
    };
    // Several shows make up a frame. Blinds show 6 slats in each of 9 frames, 54 in all, so index
    // 6 opens the second frame, one slat thickness further down. The checkerboard across shows 17
    // x 6 = 102 cells a frame, so index 16 * 102 opens the last one, where a cell has grown from 1
    // unit wide to 79. A wipe's band is 600 / 20 + 1 = 31 units in the long form and 600 / 10 + 1
    // = 61 in the short. Short strips use squares of 900 / 10 + 1 = 91.
    const Case cases[] = {
        // Slats of nearest(300 / 54) + 1 = 7 at sixths of the height; 12.5 rounds up to 13.
        {"blinds across", BuildBlindsEffect, 0x0301, false, 54,
         {{0, {100, 50, 701, 57}}, {5, {100, 300, 701, 307}}, {6, {100, 57, 701, 64}}}, 9 * 61},
        {"blinds across short", BuildBlindsEffect, 0x0301, true, 24,
         {{0, {100, 50, 701, 64}}, {6, {100, 64, 701, 78}}}, 4 * 61},
        {"blinds down", BuildBlindsEffect, 0x0302, false, 54,
         {{0, {100, 50, 112, 351}}, {1, {200, 50, 212, 351}}}, 9 * 61},
        {"box out", BuildBoxEffect, 0x0C01, false, 14, {{0, {378, 189, 422, 211}}, {1, {356, 178, 444, 222}}}, 14 * 31},
        {"box out short", BuildBoxEffect, 0x0C01, true, 7, {{0, {357, 178, 443, 222}}}, 7 * 31},
        {"box in", BuildBoxEffect, 0x0C02, false, 56,
         {{0, {100, 50, 122, 350}},
          {1, {678, 50, 700, 350}},
          {2, {100, 50, 700, 61}},
          {3, {100, 339, 700, 350}},
          {4, {122, 50, 144, 350}},
          {6, {100, 61, 700, 72}}}, 14 * 31},
        {"checkerboard across", BuildCheckerboardEffect, 0x0401, false, 17 * 17 * 6,
         {{0, {61, 50, 62, 78}}, {1, {61, 106, 62, 134}}, {6, {100, 78, 101, 106}}, {16 * 102, {61, 50, 140, 78}}},
         17 * 16},
        {"checkerboard across short", BuildCheckerboardEffect, 0x0401, true, 17 * 5 * 6,
         {{0, {-51, 50, -50, 151}}, {6, {100, 151, 101, 252}}}, 17 * 16},
        {"checkerboard down", BuildCheckerboardEffect, 0x0402, false, 17 * 6 * 16,
         {{0, {100, 50, 139, 51}}, {1, {139, 22, 178, 23}}, {96, {100, 50, 139, 54}}}, 17 * 16},
        {"split horizontal out", BuildSplitEffect, 0x0E01, false, 52,
         {{0, {100, 193, 701, 200}}, {1, {100, 200, 701, 207}}, {2, {100, 186, 701, 193}}, {3, {100, 207, 701, 214}}},
         26 * 16},
        {"split horizontal out short", BuildSplitEffect, 0x0E01, true, 26, {{0, {100, 187, 701, 200}}}, 13 * 16},
        {"split horizontal in", BuildSplitEffect, 0x0E02, false, 52,
         {{0, {100, 50, 701, 57}}, {1, {100, 343, 701, 350}}}, 26 * 16},
        {"split vertical out", BuildSplitEffect, 0x0E03, false, 52,
         {{0, {387, 50, 400, 351}}, {1, {400, 50, 413, 351}}}, 26 * 16},
        {"split vertical in", BuildSplitEffect, 0x0E04, false, 52,
         {{0, {100, 50, 113, 351}}, {1, {687, 50, 700, 351}}, {3, {674, 50, 687, 351}}}, 26 * 16},
        {"wipe left", BuildWipeEffect, 0x0B01, false, 20,
         {{0, {669, 50, 700, 351}}, {1, {638, 50, 669, 351}}}, 20 * 14},
        {"wipe left short", BuildWipeEffect, 0x0B01, true, 10, {{0, {639, 50, 700, 351}}}, 10 * 14},
        {"wipe up", BuildWipeEffect, 0x0B02, false, 20, {{0, {100, 334, 701, 350}}}, 20 * 14},
        {"wipe right", BuildWipeEffect, 0x0B03, false, 20,
         {{0, {100, 50, 131, 351}}, {1, {131, 50, 162, 351}}}, 20 * 14},
        {"wipe down", BuildWipeEffect, 0x0B04, false, 20, {{0, {100, 50, 701, 66}}}, 20 * 14},
        // Squares of 900 / 20 + 1 = 46, seven to a diagonal, 21 diagonals.
        {"strips up-left", BuildStripsEffect, 0x0A01, false, 21 * 7,
         {{0, {700, 304, 746, 350}}, {1, {746, 258, 792, 304}}, {7, {654, 304, 700, 350}}}, 21 * 16},
        {"strips up-left short", BuildStripsEffect, 0x0A01, true, 11 * 4, {{0, {700, 259, 791, 350}}}, 11 * 16},
        {"strips up-right", BuildStripsEffect, 0x0A02, false, 21 * 7,
         {{0, {100, 304, 146, 350}}, {1, {54, 258, 100, 304}}}, 21 * 16},
        {"strips down-left", BuildStripsEffect, 0x0A03, false, 21 * 7,
         {{0, {700, 50, 746, 96}}, {1, {746, 96, 792, 142}}}, 21 * 16},
        {"strips down-right", BuildStripsEffect, 0x0A04, false, 21 * 7,
         {{0, {100, 50, 146, 96}}, {7, {146, 50, 192, 96}}, {8, {100, 96, 146, 142}}}, 21 * 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetBuffers();
        CPDCompositeObject* composite = c.shortForm ? text : plain;
        ASSERT_TRUE(c.family(composite, m_page, nullptr, c.code, m_page->GetRenderDC(), position, size));
        const std::vector<RECT> shows = Shows();
        // The count is asserted before the loop because the expected indices are used on the list
        // without a bounds check.
        ASSERT_EQ(shows.size(), c.shows);
        for (const auto& [index, rect] : c.expected) {
            EXPECT_EQ(shows[index], rect) << "show " << index;
        }
        ASSERT_EQ(Ends().size(), 1u);
        // The extra parentheses keep the macro from splitting the braced rectangle at its commas.
        // Whatever thickness the pieces had, the closing frame covers the object's exact rectangle
        // in page units.
        EXPECT_EQ(Ends()[0].rect, (RECT{100, 50, 700, 350}));
        EXPECT_GE(Ends()[0].clock, c.waited);
        // The upper bound catches a wait placed after each show instead of after each frame.
        // Blinds across wait 9 * 61 = 549 and may reach 613, but a wait for each of the 54 shows
        // would take 3294.
        EXPECT_LE(Ends()[0].clock, c.waited + c.waited / 10 + 10) << "no more waits than frames";
    }
}

// Takes the codes in pairs, 0x0A01 with 0x0A05 up to 0x0A04 with 0x0A08, and expects the same
// rectangles in the same order.
TEST_F(RevealBuilds, StripsOfTheSecondFourDrawAsTheFirstFour) {
    const POINTS position = {100, 50};
    const POINTS size = {600, 300};
    CPDCompositeObject* composite = AddComposite(position, size);
    for (int code = 0x0A01; code <= 0x0A04; ++code) {
        ResetBuffers();
        ASSERT_TRUE(BuildStripsEffect(composite, m_page, nullptr, code, m_page->GetRenderDC(), position, size));
        // Kept as a copy because the reset before the second build clears the log.
        const std::vector<RECT> first = Shows();
        ResetBuffers();
        ASSERT_TRUE(BuildStripsEffect(composite, m_page, nullptr, code + 4, m_page->GetRenderDC(), position, size));
        EXPECT_EQ(Shows(), first) << std::hex << code;
    }
}

// The grid overshoots the object where a side is no multiple of the cell: 1440 / 28 is 51.4 and
// 720 / 28 is 25.7, so 52 x 26 = 1352 cells are needed to cover it.
TEST_F(RevealBuilds, DissolveShowsEveryCellOnceWhateverTheGenerator) {
    // Cells of 720 / 40 + 10 = 28 units, 52 to a row, 26 rows.
    const POINTS position = {100, 100};
    const POINTS size = {1440, 720};
    CPDCompositeObject* composite = AddComposite(position, size);
    for (PDEffectRandomSource random : {&BuildFixture::SeededRandom, AlwaysZero, AlwaysTop}) {
        ResetBuffers();
        PDSetEffectRandom(random);
        ASSERT_TRUE(BuildDissolveEffect(composite, m_page, nullptr, 0x0601, m_page->GetRenderDC(), position, size));
        const std::vector<RECT> shows = Shows();
        ASSERT_EQ(shows.size(), 1352u);
        std::set<std::pair<int, int>> cells;
        for (const RECT& r : shows) {
            ASSERT_EQ(r.right - r.left, 28);
            ASSERT_EQ(r.bottom - r.top, 28);
            // Checks that a cell lies on the grid counted from the object's corner; the two checks
            // after it keep its column and row in range.
            ASSERT_EQ((r.left - 100) % 28, 0);
            ASSERT_EQ((r.top - 100) % 28, 0);
            ASSERT_LT((r.left - 100) / 28, 52);
            ASSERT_LT((r.top - 100) / 28, 26);
            // The set drops repeats. With 1352 shows, all of them on the grid, 1352 distinct
            // corners mean that no cell was missed and none was shown twice.
            cells.insert({r.left, r.top});
        }
        EXPECT_EQ(cells.size(), 1352u);
        EXPECT_EQ(Ends().size(), 1u);
    }
}

// Code 0x0901 shows lines across, one for each of the 997 units of height, and 0x0902 shows lines
// down, one for each of the 1999 units of width.
TEST_F(RevealBuilds, RandomBarsShowEveryLineOnceWhateverTheGenerator) {
    const POINTS position = {0, 0};
    const POINTS size = {1999, 997};
    CPDCompositeObject* composite = AddComposite(position, size);
    for (PDEffectRandomSource random : {&BuildFixture::SeededRandom, AlwaysZero, AlwaysTop}) {
        for (int code : {0x0901, 0x0902}) {
            ResetBuffers();
            PDSetEffectRandom(random);
            ASSERT_TRUE(
                BuildRandomBarsEffect(composite, m_page, nullptr, code, m_page->GetRenderDC(), position, size));
            const std::vector<RECT> shows = Shows();
            const bool lines = code == 0x0901;
            ASSERT_EQ(shows.size(), lines ? 997u : 1999u);
            std::set<int> seen;
            for (const RECT& r : shows) {
                // Only the line's own coordinate is taken from the frame. The full length and the
                // thickness of one unit are fixed here, so a line that is cut short or too thick
                // fails.
                const RECT expected =
                    lines ? RECT{0, r.top, 1999, r.top + 1} : RECT{r.left, 0, r.left + 1, 997};
                ASSERT_EQ(r, expected);
                seen.insert(lines ? r.top : r.left);
            }
            EXPECT_EQ(seen.size(), shows.size());
            // As many distinct numbers as shows, with 0 the lowest and the count less one the
            // highest, leave no gap: every line has been shown.
            EXPECT_EQ(*seen.begin(), 0);
            EXPECT_EQ(*seen.rbegin(), int(shows.size()) - 1);
            // Order is checked for the seeded generator alone, as a constant one may well give the
            // lines in sequence. One of top and left is 0 in each rectangle, so their sum is the
            // line's number in both directions.
            if (random == &BuildFixture::SeededRandom) {
                EXPECT_FALSE(std::is_sorted(shows.begin(), shows.end(), [](const RECT& a, const RECT& b) {
                    return a.top + a.left < b.top + b.left;
                })) << "picked in random order";
            }
        }
    }
}

// Looks into the buffer while the build runs, because the finished picture says nothing about the
// steps that led to it. The count of black pixels must fall strictly from frame to frame and end
// at zero.
TEST_F(RevealBuilds, FadeBringsTheObjectInFromBlackToFull) {
    const POINTS position = {300, 200};
    const POINTS size = {600, 300};
    CPDCompositeObject* composite = AddComposite(position, size);
    const RECT object = DeviceRect(position, size);
    std::vector<int> black;
    Probe() = [&](const Frame& f) {
        // The closing frame calls the probe too; without this test it would add a twelfth count,
        // and the fall from the last step would no longer be strict.
        if (f.flags != kShowFlags) {
            return;
        }
        int count = 0;
        for (int y = object.top; y < object.bottom; ++y) {
            for (int x = object.left; x < object.right; ++x) {
                const DWORD p = BufferPixel(x, y);
                // Darkening works by blacking out whole pixels, so no mixed shade of blue may
                // appear in any step.
                EXPECT_TRUE(p == kBlack || p == kBlue) << x << "," << y;
                count += p == kBlack;
            }
        }
        black.push_back(count);
        // Each frame shows the object's device rectangle.
        EXPECT_EQ(f.rect, object);
    };
    ASSERT_TRUE(BuildFadeEffect(composite, m_page, nullptr, 0x0701, m_page->GetRenderDC(), position, size));
    ASSERT_EQ(black.size(), 11u);
    // The object is 120 x 60 pixels, an area of 7200, so the first frame must have more than 3600
    // black ones.
    const int area = (object.right - object.left) * (object.bottom - object.top);
    EXPECT_GT(black.front(), area / 2) << "starts mostly black";
    for (size_t i = 1; i < black.size(); ++i) {
        EXPECT_LT(black[i], black[i - 1]) << "frame " << i << " shows more of the object";
    }
    EXPECT_EQ(black.back(), 0);
    EXPECT_EQ(m_screen->At((object.left + object.right) / 2, (object.top + object.bottom) / 2), kBlue);
}

// The first of eleven frames darkens at 1/11: the old Windows family dithers (level 6
// rounded, 58 of each 8 x 8 cell black), the NT family masks (level 5 truncated, 59 black).
TEST_F(RevealBuilds, FadeDarkensByTheWindowsFamilysMethod) {
    const POINTS position = {300, 200};
    const POINTS size = {600, 300};
    CPDCompositeObject* composite = AddComposite(position, size);
    const RECT object = DeviceRect(position, size);
    // One eleventh of the 64 pixels in a cell is 5.8. Rounded, that lights 6 and leaves 58 black;
    // cut down, it lights 5 and leaves 59. The version string in each pair selects the method.
    const std::pair<const char*, int> cases[] = {{"9x:4.10.2222", 58}, {"nt:5.1.2600", 59}};
    for (const auto& [version, black] : cases) {
        SCOPED_TRACE(version);
        ResetBuffers();
        std::vector<int> counts;
        Probe() = [&](const Frame& f) {
            // Only the first step is counted, since the two methods are told apart by their level
            // there.
            if (f.flags != kShowFlags || !counts.empty()) {
                return;
            }
            int count = 0;
            // Eight by eight pixels at the object's corner are enough, wherever the pattern
            // starts, because any such window over a pattern that repeats every 8 pixels holds
            // each of its pixels once.
            for (int y = object.top; y < object.top + 8; ++y) {
                for (int x = object.left; x < object.left + 8; ++x) {
                    count += BufferPixel(x, y) == kBlack;
                }
            }
            counts.push_back(count);
        };
        setenv("PD_WINDOWS_VERSION", version, 1);
        // The result is kept and checked only after the variable has been removed. An ASSERT at
        // this point would return from the test on failure and leave the version set for the tests
        // that follow.
        const bool built = BuildFadeEffect(composite, m_page, nullptr, 0x0701, m_page->GetRenderDC(), position, size);
        unsetenv("PD_WINDOWS_VERSION");
        ASSERT_TRUE(built);
        ASSERT_EQ(Shows().size(), 11u);
        ASSERT_EQ(counts.size(), 1u);
        EXPECT_EQ(counts[0], black);
    }
}

TEST_F(RevealBuilds, FadeInTheShortFormTakesFiveFrames) {
    const POINTS position = {300, 200};
    const POINTS size = {600, 300};
    g_subSteps = 2;
    CPDCompositeObject* composite = AddComposite(position, size, 0, true);
    composite->SetBuildStep(1);
    ASSERT_EQ(composite->GetBuildStepCount(), 2);
    ASSERT_TRUE(BuildFadeEffect(composite, m_page, nullptr, 0x0701, m_page->GetRenderDC(), position, size));
    EXPECT_EQ(Shows().size(), 5u);
    // 41 ms after each frame.
    EXPECT_GE(Ends()[0].clock - Frames().front().clock, 4u * 41u);
}

// Both families slide in device pixels, so the rectangles here are in pixels, unlike those of the
// band families. The plain composite takes 40 frames of 3 pixels each.
TEST_F(RevealBuilds, CoverSlidesTheObjectInAndUncoverSlidesThePageAway) {
    const POINTS position = {100, 50};
    const POINTS size = {600, 300};
    CPDCompositeObject* composite = AddComposite(position, size);
    // Device rectangle (20, 10) 120 x 60; the first frame k = 39: 117 of 120 slid away.
    ResetBuffers();
    ASSERT_TRUE(BuildCoverEffect(composite, m_page, nullptr, 0x0501, m_page->GetRenderDC(), position, size));
    std::vector<RECT> shows = Shows();
    ASSERT_EQ(shows.size(), 40u);
    // With 117 of 120 pixels still to go, only a strip of 3 shows, from 20 + 117 = 137 to 140. The
    // closing rectangle reaches one pixel further right and down than the last step.
    EXPECT_EQ(shows.front(), (RECT{137, 10, 140, 70}));
    EXPECT_EQ(shows.back(), (RECT{20, 10, 140, 70}));
    EXPECT_EQ(Ends()[0].rect, (RECT{20, 10, 141, 71}));

    // Uncover Left: the old picture's right part stays at the left while the new one shows
    // beside it.
    ResetBuffers();
    std::vector<std::pair<DWORD, DWORD>> firstFrame;
    Probe() = [&](const Frame& f) {
        // Both pixels are read at the very first show, before the second rectangle of that frame
        // appears. The frame must therefore be composed in full in the buffer before any part of
        // it is shown. Columns 21 and 138 lie on either side of the split at 137.
        if (firstFrame.empty() && f.flags == kShowFlags) {
            firstFrame.push_back({BufferPixel(21, 11), BufferPixel(138, 11)});
        }
    };
    ASSERT_TRUE(BuildUncoverEffect(composite, m_page, nullptr, 0x0801, m_page->GetRenderDC(), position, size));
    shows = Shows();
    // Uncover shows two rectangles in each of its 40 frames: what is left of the old picture and
    // the strip of the new one.
    ASSERT_EQ(shows.size(), 80u);
    EXPECT_EQ(shows[0], (RECT{20, 10, 137, 70}));
    EXPECT_EQ(shows[1], (RECT{137, 10, 140, 70}));
    ASSERT_EQ(firstFrame.size(), 1u);
    EXPECT_EQ(firstFrame[0].first, kPagePixel);
    EXPECT_EQ(firstFrame[0].second, kBlue);
    EXPECT_EQ(Ends()[0].rect, (RECT{20, 10, 141, 71}));

    // A text build slides in 20 frames; the corner codes compose and show one rectangle each.
    g_subSteps = 2;
    CPDCompositeObject* text = AddComposite(position, size, 0, true);
    text->SetBuildStep(1);
    ASSERT_EQ(text->GetBuildStepCount(), 2);
    for (auto [family, code] : {std::pair{&BuildCoverEffect, 0x0508}, std::pair{&BuildUncoverEffect, 0x0805}}) {
        ResetBuffers();
        ASSERT_TRUE(family(text, m_page, nullptr, code, m_page->GetRenderDC(), position, size));
        shows = Shows();
        ASSERT_EQ(shows.size(), 20u) << std::hex << code;
        EXPECT_EQ(shows.back(), (RECT{20, 10, 140, 70}));
        // The two families wait for different times: at least 20 x 9 = 180 for cover and 20 x 6 =
        // 120 for uncover.
        EXPECT_GE(Ends()[0].clock, code == 0x0508 ? 20u * 9u : 20u * 6u);
    }
}

// The opposite of the other reveals: the object appears once, stays for the time its code sets,
// and is gone again at the end.
TEST_F(RevealBuilds, FlashOnceLeavesTheScreenAsBeforeAndTheObjectHidden) {
    const POINTS position = {300, 200};
    const POINTS size = {600, 300};
    const RECT object = DeviceRect(position, size);
    const struct {
        int code;
        DWORD wait;
    } cases[] = {{0x0F01, 201}, {0x0F02, 601}, {0x0F03, 1001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // A new composite for each code, because the flash before it has left its shape hidden.
        CPDCompositeObject* composite = AddComposite(position, size, WORD(c.code));
        auto* shape = dynamic_cast<CPDShape*>(composite->GetChildAt(0)->object);
        ResetBuffers();
        // Taken before the build so that the whole screen, and not just the object's area, can be
        // compared afterwards.
        const std::vector<DWORD> before = m_screen->Pixels();
        DWORD shownAt = 0;
        Probe() = [&](const Frame& f) {
            if (f.flags == kShowFlags) {
                shownAt = f.clock;
                EXPECT_EQ(BufferPixel(object.left + 1, object.top + 1), kBlue) << "the object flashes";
            }
        };
        ASSERT_TRUE(
            BuildFlashOnceEffect(composite, m_page, nullptr, c.code, m_page->GetRenderDC(), position, size));
        ASSERT_EQ(Shows().size(), 1u);
        // The rectangle is in page units and reaches past the object's far corner at (900, 500),
        // by 20 units across and 10 down. The closing frame must use the same one, so that
        // whatever the flash covered is put back.
        EXPECT_EQ(Shows()[0], (RECT{300, 200, 920, 510}));
        ASSERT_EQ(Ends().size(), 1u);
        EXPECT_EQ(Ends()[0].rect, (RECT{300, 200, 920, 510}));
        // Measured from the moment the object was shown, so time spent before the flash does not
        // count towards the wait.
        EXPECT_GE(Ends()[0].clock - shownAt, c.wait);
        EXPECT_EQ(m_screen->Pixels(), before);
        EXPECT_TRUE(shape->IsHiddenByEffect());
        EXPECT_EQ(GetMapMode(Buffer()), MM_ANISOTROPIC);
    }
}

// Appear has no steps, so its closing frame is the only one. The clock on that frame therefore
// tells whether a wait came before it: under 101 for the plain composite, at least 101 for text
// with three sub-steps.
TEST_F(RevealBuilds, AppearWaitsBeforeShowingOnlyInTheShortForm) {
    const POINTS position = {300, 200};
    const POINTS size = {600, 300};
    CPDCompositeObject* plain = AddComposite(position, size);
    ASSERT_TRUE(BuildAppearEffect(plain, m_page, nullptr, 0x0F04, m_page->GetRenderDC(), position, size));
    ASSERT_EQ(Frames().size(), 1u);
    EXPECT_LT(Frames()[0].clock, 101u);

    g_subSteps = 3;
    CPDCompositeObject* text = AddComposite(position, size, 0, true);
    text->SetBuildStep(1);
    ASSERT_EQ(text->GetBuildStepCount(), 3);
    ResetBuffers();
    ASSERT_TRUE(BuildAppearEffect(text, m_page, nullptr, 0x0101, m_page->GetRenderDC(), position, size));
    ASSERT_EQ(Frames().size(), 1u);
    EXPECT_GE(Frames()[0].clock, 101u);
    EXPECT_EQ(Frames()[0].flags, kEndFlags);
}

TEST_F(RevealBuilds, FamiliesThatCannotCopyTheObjectFailWithoutShowingAndKeepTheMapping) {
    // A mirrored buffer gives the object a negative device width: no picture can be made.
    const POINTS position = {300, 200};
    const POINTS size = {600, 300};
    CPDCompositeObject* composite = AddComposite(position, size, 0x0F01);
    // These families work from a picture of the object, so they must give up when it cannot be
    // made.
    const FamilyCode cases[] = {{"cover", BuildCoverEffect, 0x0505},
                                {"fade", BuildFadeEffect, 0x0701},
                                {"flash once", BuildFlashOnceEffect, 0x0F01},
                                {"uncover", BuildUncoverEffect, 0x0808}};
    for (const FamilyCode& c : cases) {
        SCOPED_TRACE(c.name);
        ResetBuffers();
        HDC buffer = Buffer();
        // The negative extent turns x round: 300 maps to about pixel 341 and 900 to about 221, so
        // the right edge comes out left of the left one.
        SetViewportExtEx(buffer, -kScreenWidth, kScreenHeight, nullptr);
        // The origins of 3 and 7 are odd on purpose for the checks below: code that put back a
        // standard mapping instead of the saved one would leave 0 there and fail.
        SetViewportOrgEx(buffer, kScreenWidth, 3, nullptr);
        SetWindowOrgEx(buffer, 7, 0, nullptr);
        const std::vector<DWORD> before = m_screen->Pixels();
        EXPECT_FALSE(c.family(composite, m_page, nullptr, c.code, m_page->GetRenderDC(), position, size));
        EXPECT_TRUE(Frames().empty());
        // Failing has to leave no trace on the screen either, not even a partial first frame.
        EXPECT_EQ(m_screen->Pixels(), before);
        SIZE viewport{};
        POINT viewportOrg{};
        POINT windowOrg{};
        GetViewportExtEx(buffer, &viewport);
        GetViewportOrgEx(buffer, &viewportOrg);
        GetWindowOrgEx(buffer, &windowOrg);
        EXPECT_EQ(GetMapMode(buffer), MM_ANISOTROPIC);
        EXPECT_EQ(viewport.cx, -kScreenWidth);
        EXPECT_EQ(viewportOrg.x, kScreenWidth);
        EXPECT_EQ(viewportOrg.y, 3);
        EXPECT_EQ(windowOrg.x, 7);
    }
    // The composite carries a flash once code in its build record, yet the flag must stay clear,
    // or an object whose effect failed would vanish from the page.
    auto* shape = dynamic_cast<CPDShape*>(composite->GetChildAt(0)->object);
    EXPECT_FALSE(shape->IsHiddenByEffect()) << "a flash that did not run hides nothing";
}
