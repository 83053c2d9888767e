// Animation formulas: units, signs, grouping, functions and limits; motion path texts.
#include "formula_context.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Evaluates animation formulas and parses motion path texts, then compares the value, the unit
// flag or the packed points with fixed expectations. A context first receives its geometry through
// SetValues and, for scaled formulas, its scale through SetFactors; Evaluate and
// CPDMotionPath::Parse then work from that state. Parse hands back two arrays that the caller must
// free, and nothing when it fails.
struct FormulaCase {
    const char* text;
    float scale;
    float ppt_x;
    float ppt_w;
    float ppt_h;
    float original_x;
    float expected;
    BYTE unit;
    // With convert set, a plain 0.5 at scale 12000 becomes 6000 and the unit 1; without it the
    // result stays 0.5 and the unit becomes 0.
    bool convert;
};

TEST(AnimFormulas, EvaluatesAgainstTheGeometryAndTheScale) {
    // Lengths carry the scale once: ppt_w*ppt_h is 100 x 100 / 10 = 1000, and ppt_x / ppt_x is the
    // ratio 1 times 10. A leading minus covers the whole sum, so -1+2 gives -3, while 5-2+1 runs
    // left to right to 4.
    const FormulaCase cases[] = {
        {"#ppt_x+0.5", 12000, 0, 0, 0, 1000, 7000, 1, true},
        {"0.5", 12000, 0, 0, 0, 0, 6000, 1, true},
        {"0.5", 12000, 0, 0, 0, 0, 0.5f, 0, false},
        {"ppt_w*ppt_h", 10, 0, 100, 100, 0, 1000, 1, true},
        {"10/0", 1, 0, 0, 0, 0, 100, 1, true},
        {"-1+2", 1, 0, 0, 0, 0, -3, 1, true},
        {"2*-3", 1, 0, 0, 0, 0, -6, 1, true},
        {"5-2+1", 1, 0, 0, 0, 0, 4, 1, true},
        {"5-2-1", 1, 0, 0, 0, 0, 2, 1, true},
        {"min(ppt_x,0.5)", 12000, 3000, 0, 0, 0, 3000, 1, true},
        {"max(ppt_x,0.5)", 12000, 3000, 0, 0, 0, 6000, 1, true},
        {"min(1,2,3)", 1, 0, 0, 0, 0, 1, 1, true},
        {"sqrt(ppt_w)", 12000, 0, 400, 0, 0, 20, 1, true},
        {"sin(ppt_w)", 12000, 0, 0, 0, 0, 0, 1, true},
        {"PPT_X", 12000, 5, 0, 0, 0, 5, 1, true},
        {"@ppt_x", 12000, 0, 0, 0, 0, 0, 1, true},
        {"", 12000, 0, 0, 0, 0, 12000, 1, true},
        {"ppt_x / ppt_x", 10, 50, 0, 0, 0, 10, 1, true},
        {"(1+1)*3", 1, 0, 0, 0, 0, 6, 1, true},
        {"99999999999999", 1, 0, 0, 0, 0, 2147483647.0f, 1, true},
        {"1e999999.", 1, 0, 0, 0, 0, 3.4028235e38f, 1, true},
    };
    for (const FormulaCase& c : cases) {
        SCOPED_TRACE(c.text);
        CPDFormulaContext context;
        context.SetValues(c.original_x, 0, 0, 0, c.ppt_x, 0, c.ppt_w, c.ppt_h, 0, 0, 0, 0);
        context.SetFactors(c.scale, 1.0f);
        // Neither 0 nor 1, so the check below fails if Evaluate leaves the flag unwritten.
        BYTE unit = 7;
        EXPECT_FLOAT_EQ(context.Evaluate(c.text, &unit, nullptr, 1, c.convert), c.expected);
        EXPECT_EQ(unit, c.unit);
    }
}

TEST(AnimFormulas, LongTextsAndNullGiveZeroAndLeaveTheFlag) {
    CPDFormulaContext context;
    context.SetFactors(12000, 1);
    BYTE unit = 5;
    // One character over the limit: the result is 0 and the flag keeps its 5.
    EXPECT_EQ(context.Evaluate(std::string(127, '1').c_str(), &unit, nullptr, 1, true), 0.0f);
    EXPECT_EQ(unit, 5);
    EXPECT_EQ(context.Evaluate(nullptr, &unit, nullptr, 1, true), 0.0f);
    EXPECT_EQ(unit, 5);
    // 126 characters still count.
    std::string edge = "1" + std::string(125, ' ');
    EXPECT_EQ(context.Evaluate(edge.c_str(), &unit, nullptr, 1, true), 12000.0f);
}

TEST(AnimFormulas, ATermKeepsOnlyItsFirstSixtyOneFactors) {
    CPDFormulaContext context;
    std::string text;
    // 69 ones and the closing 2 make 70 factors; the 2 falls past the limit, so the product stays
    // 1.
    for (int i = 0; i < 69; ++i) {
        text += "1*";
    }
    text += "2";
    BYTE unit = 1;
    EXPECT_EQ(context.EvaluateTerm(text.c_str(), &unit), 1.0f);
    EXPECT_EQ(unit, 0);
    std::string sixty = "";
    for (int i = 0; i < 60; ++i) {
        sixty += "1*";
    }
    sixty += "2";
    EXPECT_EQ(context.EvaluateTerm(sixty.c_str(), &unit), 2.0f);
    // The sixty-second factor is the first one left out.
    EXPECT_EQ(context.EvaluateTerm(("1*" + sixty).c_str(), &unit), 1.0f);
}

TEST(AnimFormulas, DeepNestingEndsWithinTheTextLimit) {
    CPDFormulaContext context;
    BYTE unit = 0;
    std::string nested(60, '(');
    nested += "2";
    nested += std::string(60, ')');
    EXPECT_EQ(context.Evaluate(nested.c_str(), &unit, nullptr, 1, false), 2.0f);
    // The longest text accepted, with no bracket closed: the nesting can go no deeper than the
    // text is long, and the result is 0.
    std::string open(126, '(');
    EXPECT_EQ(context.Evaluate(open.c_str(), &unit, nullptr, 1, false), 0.0f);
}

struct PathCase {
    const char* text;
    bool ok;
    int count;
    SHORT x0, y0;
    BYTE kind0;
    SHORT x1, y1;
    BYTE kind1;
};

TEST(AnimMotionPaths, ParsesPointsAndCommandsOrFailsWhole) {
    CPDFormulaContext context;
    // 100, 200 is the origin and 1000, 500 the size of one path unit: the point 1 1 lands on 100 +
    // 1000 = 1100 and 200 + 500 = 700.
    context.SetValues(100, 200, 0, 0, 0, 0, 0, 0, 1000, 500, 0, 0);
    const PathCase cases[] = {
        {"M 0 0 L 1 1 E", true, 2, 100, 200, kPathMove, 1100, 700, kPathLine},
        {"M 0 0 L 1", false, 0, 0, 0, 0, 0, 0, 0},
        {"M 0 0L 1 1", false, 0, 0, 0, 0, 0, 0, 0},
        {"0 0", true, 1, 100, 200, kPathNoCommand, 0, 0, 0},
        {"M -0.5 0", true, 1, -399, 200, kPathMove, 0, 0, 0},
        {"C 1e-3 0 Z 0 0", true, 2, 101, 200, kPathCurve, 100, 200, kPathCurve},
        {"M 1e10 -1e10", true, 1, -1, 0, kPathMove, 0, 0, 0},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at 9 so that a failed parse has to write the 0 itself.
        WORD count = 9;
        DWORD* points = nullptr;
        BYTE* kinds = nullptr;
        EXPECT_EQ(CPDMotionPath::Parse(context, c.text, &count, &points, &kinds), c.ok);
        ASSERT_EQ(count, c.count);
        if (!c.ok) {
            EXPECT_EQ(points, nullptr);
            EXPECT_EQ(kinds, nullptr);
            continue;
        }
        // x sits in the low word and y in the high one; the SHORT cast brings back the sign, so
        // 0xFE71 reads as -399.
        EXPECT_EQ(static_cast<SHORT>(LOWORD(points[0])), c.x0);
        EXPECT_EQ(static_cast<SHORT>(HIWORD(points[0])), c.y0);
        EXPECT_EQ(kinds[0], c.kind0);
        if (c.count > 1) {
            EXPECT_EQ(static_cast<SHORT>(LOWORD(points[1])), c.x1);
            EXPECT_EQ(static_cast<SHORT>(HIWORD(points[1])), c.y1);
            EXPECT_EQ(kinds[1], c.kind1);
        }
        // The arrays are released with free, so Parse must allocate them to match.
        std::free(points);
        std::free(kinds);
    }
}

TEST(AnimMotionPaths, MoreThanSixtyFiveThousandPointsFail) {
    CPDFormulaContext context;
    std::string text;
    for (int i = 0; i < 65535; ++i) {
        text += "0 0 ";
    }
    WORD count = 0;
    DWORD* points = nullptr;
    BYTE* kinds = nullptr;
    ASSERT_TRUE(CPDMotionPath::Parse(context, text.c_str(), &count, &points, &kinds));
    EXPECT_EQ(count, 65535);
    std::free(points);
    std::free(kinds);
    // This makes point 65536, which a WORD count cannot hold: it would wrap to 0.
    text += "0 0";
    EXPECT_FALSE(CPDMotionPath::Parse(context, text.c_str(), &count, &points, &kinds));
    EXPECT_EQ(count, 0);
    // The pointer still held the freed address of the first call, so the failing call must set it
    // to null.
    EXPECT_EQ(points, nullptr);
}

}  // namespace
