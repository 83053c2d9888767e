/*
 * Tests the splitting of a polyline into dashes without any drawing device. WalkDashedPolyline
 * sends its output to a DashSink, and the tests supply sinks that store the strokes and dots or
 * mark the pixels covered. Fixed cases compare exact strokes, while a long series of generated
 * lines is checked against a separate calculation of the pattern. The rest covers dots, unusable
 * patterns, refused input and the size of a dot's box.
 */
#include "dashed_polyline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "point_list_testing.h"

namespace {

// Records what a pen would draw: each stroke is a polyline; dots by centre and size.
class StrokeRecorder : public DashSink {
public:
    void MoveTo(LONG x, LONG y) override { current_ = {x, y}; }
    void LineTo(LONG x, LONG y) override {
        // Each LineTo becomes a stroke of its own, so the expected lists also fix which dashes
        // must arrive as one polyline, namely those that turn a corner.
        strokes.push_back({current_, {x, y}});
        current_ = {x, y};
    }
    void Polyline(const POINT* points, int count) override {
        strokes.emplace_back(points, points + count);
    }
    void Dot(LONG x, LONG y, LONG size) override { dots.push_back({x, y, size}); }

    struct DotMark {
        LONG x, y, size;
        // Lets EXPECT_EQ compare whole vectors of dots.
        bool operator==(const DotMark&) const = default;
    };
    std::vector<PointList> strokes;
    std::vector<DotMark> dots;

private:
    POINT current_{};
};

struct DashCase {
    const char* name;
    PointList points;
    std::vector<int> pattern;
    BYTE closed;
    std::vector<PointList> strokes;
};

// Round the corner, the first dash uses 6 pixels before the bend and its other 4 after it, ending
// at (6, 4); the gap lasts until (6, 9). In the closed square of perimeter 80 the last dash starts
// at 75, reaches the start after 5 pixels and runs on to (10, 0), where the first dash ends, so no
// break shows at the join.
TEST(WalkDashedPolyline, DrawsTheDashesOfThePattern) {
    const DashCase cases[] = {
        {"exact fit",
         {{0, 0}, {40, 0}},
         {10, 5},
         0,
         {{{0, 0}, {10, 0}}, {{15, 0}, {25, 0}}, {{30, 0}, {40, 0}}}},
        {"unfinished dash",
         {{0, 0}, {35, 0}},
         {10, 5},
         0,
         {{{0, 0}, {10, 0}}, {{15, 0}, {25, 0}}, {{30, 0}, {35, 0}}}},
        {"round the corner",
         {{0, 0}, {6, 0}, {6, 10}},
         {10, 5},
         0,
         {{{0, 0}, {6, 0}, {6, 4}}, {{6, 9}, {6, 10}}}},
        {"closed square",
         {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}},
         {10, 5},
         1,
         {{{0, 0}, {10, 0}},
          {{15, 0}, {20, 0}, {20, 5}},
          {{20, 10}, {20, 20}},
          {{15, 20}, {5, 20}},
          {{0, 20}, {0, 10}},
          {{0, 5}, {0, 0}, {10, 0}}}},
        {"closed, extension clamped to the first segment",
         {{0, 0}, {4, 0}, {4, 8}, {0, 0}},
         {20, 5},
         1,
         {{{0, 0}, {4, 0}, {4, 8}, {0, 0}, {4, 0}}}},
        {"four elements",
         {{0, 0}, {30, 0}},
         {6, 2, 2, 2},
         0,
         {{{0, 0}, {6, 0}},
          {{8, 0}, {10, 0}},
          {{12, 0}, {18, 0}},
          {{20, 0}, {22, 0}},
          {{24, 0}, {30, 0}}}},
        // A gap left in progress mid-pattern at a segment's end carries on into the next
        // segment: the pattern is not restarted there.
        {"four elements over short segments",
         {{0, 0}, {7, 0}, {10, 0}, {30, 0}},
         {6, 2, 2, 2},
         0,
         {{{0, 0}, {6, 0}},
          {{8, 0}, {10, 0}},
          {{12, 0}, {18, 0}},
          {{20, 0}, {22, 0}},
          {{24, 0}, {30, 0}}}},
    };
    for (const DashCase& c : cases) {
        StrokeRecorder rec;
        EXPECT_EQ(
            WalkDashedPolyline(c.points.data(), static_cast<int>(c.points.size()), c.pattern.data(),
                               static_cast<int>(c.pattern.size()), 0, c.closed, rec),
            1)
            << c.name;
        EXPECT_EQ(rec.strokes, c.strokes) << c.name;
        EXPECT_TRUE(rec.dots.empty()) << c.name;
    }
}

// Along straight runs of whole-pixel segments every pixel the walk draws is one the
// repeating pattern puts in a dash, and every such pixel is drawn, however the segments
// cut the pattern.
TEST(WalkDashedPolyline, StraightRunsFollowThePatternAcrossSegmentEnds) {
    // Marks the unit cells along x that the strokes cover.
    class CellRecorder : public DashSink {
    public:
        // Cell k stands for the stretch from k to k + 1, so a line of this length has exactly this
        // many cells.
        explicit CellRecorder(LONG length) : cells(size_t(length), false) {}
        void MoveTo(LONG x, LONG) override { x_ = x; }
        void LineTo(LONG x, LONG) override {
            Mark(x_, x);
            x_ = x;
        }
        void Polyline(const POINT* points, int count) override {
            for (int i = 0; i + 1 < count; ++i)
                Mark(points[i].x, points[i + 1].x);
        }
        void Dot(LONG, LONG, LONG) override {}
        std::vector<bool> cells;

    private:
        void Mark(LONG a, LONG b) {
            // The end is excluded, so a stroke from 0 to 10 marks cells 0 to 9 in either
            // direction. The checked at() throws if the walk draws past the end of the line.
            for (LONG k = std::min(a, b); k < std::max(a, b); ++k)
                cells.at(size_t(k)) = true;
        }
        LONG x_ = 0;
    };
    // A fixed seed repeats the same 3000 lines on each run, so a reported run number can be found
    // again.
    unsigned seed = 12345;
    const auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        // Uses the upper bits, as the low bits of such a generator repeat after short cycles.
        return (seed >> 16) % n;
    };
    for (int run = 0; run < 3000; ++run) {
        // Has 2, 4 or 6 elements, an even number, so dashes and gaps keep alternating when the
        // pattern repeats.
        std::vector<int> pattern(2 + 2 * next(3));
        int sum = 0;
        for (int& l : pattern)
            sum += l = 1 + int(next(9));
        PointList points{{0, 0}};
        // One to five segments of 1 to 40 whole pixels, so no rounding blurs the comparison.
        for (unsigned s = 0, n = 1 + next(5); s < n; ++s)
            points.push_back({points.back().x + LONG(1 + next(40)), 0});
        CellRecorder rec(points.back().x);
        ASSERT_EQ(WalkDashedPolyline(points.data(), int(points.size()), pattern.data(), int(pattern.size()), 0, 0, rec),
                  1);
        for (LONG k = 0; k < points.back().x; ++k) {
            // Finds the element holding pixel k without using the walk. With {6, 2, 2, 2} and k =
            // 21, the phase is 21 % 12 = 9; taking off 6 and 2 leaves 1 in element 2, and even
            // elements are dashes.
            int phase = int(k % sum), element = 0;
            while (phase >= pattern[size_t(element)])
                phase -= pattern[size_t(element++)];
            ASSERT_EQ(rec.cells[size_t(k)], element % 2 == 0) << "run " << run << " pixel " << k;
        }
    }
}

TEST(WalkDashedPolyline, DotsModeMarksEveryDashStartAndDrawsNoLines) {
    const POINT pts[] = {{0, 0}, {30, 0}};
    const int pattern[] = {4, 6};
    StrokeRecorder rec;
    EXPECT_EQ(WalkDashedPolyline(pts, 2, pattern, 2, 1, 0, rec), 1);
    EXPECT_TRUE(rec.strokes.empty());
    // The period is 10, so a dash would also begin exactly at the end, x = 30, and it gets its
    // dot. The size is the dash length.
    EXPECT_EQ(rec.dots, (std::vector<StrokeRecorder::DotMark>{
                            {0, 0, 4}, {10, 0, 4}, {20, 0, 4}, {30, 0, 4}}));
}

TEST(WalkDashedPolyline, UnusablePatternsDrawThePlainPolyline) {
    const POINT pts[] = {{0, 0}, {30, 0}, {30, 30}};
    // A single element, no length at all, a negative gap and an empty dash. Each falls back to one
    // unbroken polyline and still reports success.
    const std::vector<int> patterns[] = {{5}, {0, 0}, {5, -1}, {0, 4}};
    for (const std::vector<int>& pattern : patterns) {
        StrokeRecorder rec;
        EXPECT_EQ(
            WalkDashedPolyline(pts, 3, pattern.data(), static_cast<int>(pattern.size()), 0, 0, rec),
            1);
        EXPECT_EQ(rec.strokes, (std::vector<PointList>{{{0, 0}, {30, 0}, {30, 30}}}));
    }
}

TEST(WalkDashedPolyline, RefusesMissingInputAndRunawayWalks) {
    // With a period of 2 this line would need a billion dashes, yet its coordinates still fit in a
    // LONG.
    const POINT pts[] = {{0, 0}, {2000000000, 0}};
    const int pattern[] = {1, 1};
    StrokeRecorder rec;
    EXPECT_EQ(WalkDashedPolyline(nullptr, 2, pattern, 2, 0, 0, rec), 0);
    EXPECT_EQ(WalkDashedPolyline(pts, 2, nullptr, 2, 0, 0, rec), 0);
    EXPECT_EQ(WalkDashedPolyline(pts, 2, pattern, 2, 0, 0, rec), 0);
    // The refusal comes before any output, so nothing is left half drawn.
    EXPECT_TRUE(rec.strokes.empty());
}

// The halving drops the remainder, so sizes 4 and 5 both give radius 2. Size 1 would give 0 and is
// raised to 1, which keeps the box from being empty.
TEST(DotBox, RadiusIsHalfTheSizeAndAtLeastOne) {
    EXPECT_EQ(DotBox(10, 20, 4), (RECT{8, 18, 12, 22}));
    EXPECT_EQ(DotBox(10, 20, 5), (RECT{8, 18, 12, 22}));
    EXPECT_EQ(DotBox(10, 20, 1), (RECT{9, 19, 11, 21}));
}

}  // namespace
