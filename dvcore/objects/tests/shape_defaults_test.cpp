// Autoshapes stored without adjustment values: every type draws inside its
// frame with the type's ordinary proportions, and the types whose geometry
// needs a value draw as with their conventional one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drawing_facade.h"
#include "drawing_surface.h"
#include "file_header.h"

namespace {

DWORD PackShapeDefaults(int low, int high) { return DWORD(WORD(SHORT(low))) | (DWORD(WORD(SHORT(high))) << 16); }

// The frame every shape is drawn in, on a surface with room around it for what
// strays.
constexpr int kLeft = 100, kTop = 80, kWidth = 200, kHeight = 120;
constexpr int kSurfaceWidth = 400, kSurfaceHeight = 280;

struct Ink {
    int count = 0;
    RECT box{kSurfaceWidth, kSurfaceHeight, -1, -1};
};

Ink InkOf(const DrawingSurface& surface) {
    Ink ink;
    const std::vector<DWORD> pixels = surface.Pixels();
    for (int y = 0; y < kSurfaceHeight; ++y) {
        for (int x = 0; x < kSurfaceWidth; ++x) {
            if (pixels[size_t(y) * kSurfaceWidth + size_t(x)] == kWhite) {
                continue;
            }
            ++ink.count;
            ink.box = {std::min<LONG>(ink.box.left, x), std::min<LONG>(ink.box.top, y),
                       std::max<LONG>(ink.box.right, x + 1), std::max<LONG>(ink.box.bottom, y + 1)};
        }
    }
    return ink;
}

class ShapeDefaults : public ::testing::Test, public ShapePage {
protected:
    // The shape in plain pixels with a solid blue fill and a thin black line.
    void Draw(DrawingSurface& surface, BYTE type, BYTE count = 0, const LONG* adjust = nullptr) {
        if (!m_fill) {
            m_fill = static_cast<CPDFillFormat*>(m_page->GetObjectByKey(int(AddSolidFill(0, 0, 255))));
            m_line = static_cast<CPDLineFormat*>(m_page->GetObjectByKey(int(AddLine(1))));
        }
        ASSERT_EQ(DrawAutoShapeEntry(surface.Dc(), type, count, adjust, 0, PackShapeDefaults(kLeft + kWidth / 2, kTop + kHeight / 2),
                                     PackShapeDefaults(kLeft, kTop), PackShapeDefaults(kWidth, kHeight), 0, 0, m_fill, m_line, nullptr, nullptr,
                                     &m_doc, nullptr),
                  1);
    }

    CPDFillFormat* m_fill = nullptr;
    CPDLineFormat* m_line = nullptr;
};

// Types that draw nothing at all.
bool DrawsNothing(int type) { return type == 0 || (type >= 106 && type <= 108) || (type >= 137 && type <= 223); }

// Callouts whose leader or tail points outside the box by design: their
// defaults place the anchor below or beside the frame, as the drawing program
// places a new callout.
bool PointsOutside(int type) { return type == 105 || (type >= 109 && type <= 124) || type == 227 || type == 228; }

// The circular arrow's band runs along the frame's ellipse and its head is
// wider than the band, so the head's outer barb stands out by an eighth of the
// frame wherever the arc ends.
constexpr int kCircularArrow = 60;
// The extra kind that measures between two anchor points: with none stored they
// coincide, its geometry has no direction, and it draws nothing and says so.
constexpr int kAnchoredExtra = 226;

}  // namespace

TEST_F(ShapeDefaults, EveryTypeWithoutAdjustmentsStaysInItsFrameAndIsNotDegenerate) {
    // The line is a pixel wide and centred on the outline; curves flatten to
    // points that may round a pixel out.
    constexpr int kSlack = 2;
    // Documents of both shape format versions: the folded corner and the braces
    // have an early and a newer form.
    for (DWORD level : {0u, 110u}) {
        m_doc.GetFileHeader()->m_level = level;
        for (int type = 1; type <= 228; ++type) {
            if (DrawsNothing(type)) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << "type " << type << " level " << level);
            DrawingSurface surface(kSurfaceWidth, kSurfaceHeight);
            if (type == kAnchoredExtra) {
                EXPECT_EQ(DrawAutoShapeEntry(surface.Dc(), BYTE(type), 0, nullptr, 0, PackShapeDefaults(kLeft, kTop),
                                             PackShapeDefaults(kLeft, kTop), PackShapeDefaults(kWidth, kHeight), 0, 0, nullptr, nullptr, nullptr,
                                             nullptr, &m_doc, nullptr),
                          0);
                EXPECT_EQ(InkOf(surface).count, 0);
                continue;
            }
            Draw(surface, BYTE(type));
            const Ink ink = InkOf(surface);
            ASSERT_GT(ink.count, 0);
            if (!PointsOutside(type)) {
                const int reach = kSlack + (type == kCircularArrow ? kWidth / 8 : 0);
                EXPECT_GE(ink.box.left, kLeft - kSlack);
                EXPECT_GE(ink.box.top, kTop - kSlack);
                EXPECT_LE(ink.box.right, kLeft + kWidth + reach);
                EXPECT_LE(ink.box.bottom, kTop + kHeight + kSlack);
            } else {
                // A leader reaches no further than half the box beyond it.
                EXPECT_GE(ink.box.left, kLeft - kWidth / 2);
                EXPECT_GE(ink.box.top, kTop - kHeight / 2);
                EXPECT_LE(ink.box.right, kLeft + kWidth + kWidth / 2);
                EXPECT_LE(ink.box.bottom, kTop + kHeight + kHeight / 2);
            }
            // A shape in its ordinary proportions reaches across most of its frame
            // both ways; a value of 0 where the geometry needs one collapses a side
            // or the whole figure.
            EXPECT_GE(ink.box.right - ink.box.left, kWidth / 2);
            EXPECT_GE(ink.box.bottom - ink.box.top, kHeight / 2);
        }
    }
}

TEST_F(ShapeDefaults, AbsentValuesDrawAsTheConventionalOnes) {
    // Adjustments are stored as fractions times 10^7, angles as degrees times
    // 10^7.
    struct Case {
        BYTE type;
        std::vector<LONG> conventional;
    } cases[] = {
        {16, {8750000}},              // folded corner: the fold at seven eighths
        {20, {1800000000, 2500000}},  // block arc: the upper half, inner radius half the outer
        {23, {2500000}},              // sun: the disc inset a quarter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        DrawingSurface absent(kSurfaceWidth, kSurfaceHeight), stored(kSurfaceWidth, kSurfaceHeight);
        Draw(absent, c.type);
        Draw(stored, c.type, BYTE(c.conventional.size()), c.conventional.data());
        EXPECT_TRUE(absent.Pixels() == stored.Pixels());
    }
}

TEST_F(ShapeDefaults, FoldedCornerWithoutAdjustmentsIsAPageWithItsCornerFolded) {
    DrawingSurface surface(kSurfaceWidth, kSurfaceHeight);
    Draw(surface, 16);
    // The body fills the frame but for an eighth of it at the bottom right
    // corner, where the fold is shaded darker than the fill.
    EXPECT_EQ(surface.At(kLeft + kWidth - 40, kTop + kHeight - 5), kBlue);
    EXPECT_EQ(surface.At(kLeft + kWidth - 5, kTop + kHeight - 30), kBlue);
    EXPECT_EQ(surface.At(kLeft + kWidth * 3 / 4, kTop + kHeight * 3 / 4), kBlue);
    EXPECT_EQ(surface.At(kLeft + kWidth - 2, kTop + kHeight - 2), kWhite);
    int shaded = 0;
    for (int y = kTop + kHeight - kHeight / 8; y < kTop + kHeight; ++y) {
        for (int x = kLeft + kWidth - kWidth / 8; x < kLeft + kWidth; ++x) {
            const DWORD c = surface.At(x, y);
            shaded += c != kBlue && c != kWhite && c != kBlack;
        }
    }
    EXPECT_GT(shaded, 20);
}

TEST_F(ShapeDefaults, SunWithoutAdjustmentsHasItsRaysOutsideItsDisc) {
    DrawingSurface surface(kSurfaceWidth, kSurfaceHeight);
    Draw(surface, 23);
    const int cx = kLeft + kWidth / 2, cy = kTop + kHeight / 2;
    // The disc, a quarter in from each side: filled at its centre, white between
    // it and the rays along the diagonals; the top ray reaches the frame's top
    // edge.
    EXPECT_EQ(surface.At(cx, cy), kBlue);
    EXPECT_EQ(surface.At(cx + kWidth / 5, cy), kBlue);
    EXPECT_EQ(surface.At(cx + kWidth * 35 / 100, cy + kHeight * 14 / 100), kWhite);
    EXPECT_NE(surface.At(cx, kTop + 3), kWhite);
    EXPECT_NE(surface.At(kLeft + 3, cy), kWhite);
}
