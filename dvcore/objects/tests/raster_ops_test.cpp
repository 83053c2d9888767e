// The raster-operation tables against the boolean meaning of each operation.
#include "raster_ops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The operations in reverse Polish notation, by index (P pattern, S source, D destination;
// a and, o or, x xor, n not).
const char* const kNotation[256] = {
    "0", "DPSoon", "DPSona", "PSon", "SDPona", "DPon", "PDSxnon", "PDSaon",
    "SDPnaa", "PDSxon", "DPna", "PSDnaon", "SPna", "PDSnaon", "PDSonon", "Pn",
    "PDSona", "DSon", "SDPxnon", "SDPaon", "DPSxnon", "DPSaon", "PSDPSanaxx", "SSPxDSxaxn",
    "SPxPDxa", "SDPSanaxn", "PDSPaox", "SDPSxaxn", "PSDPaox", "DSPDxaxn", "PDSox", "PDSoan",
    "DPSnaa", "SDPxon", "DSna", "SPDnaon", "SPxDSxa", "PDSPanaxn", "SDPSaox", "SDPSxnox",
    "DPSxa", "PSDPSaoxxn", "DPSana", "SSPxPDxaxn", "SPDSoax", "PSDnox", "PSDPxox", "PSDnoan",
    "PSna", "SDPnaon", "SDPSoox", "Sn", "SPDSaox", "SPDSxnox", "SDPox", "SDPoan",
    "PSDPoax", "SPDnox", "SPDSxox", "SPDnoan", "PSx", "SPDSonox", "SPDSnaox", "PSan",
    "PSDnaa", "DPSxon", "SDxPDxa", "SPDSanaxn", "SDna", "DPSnaon", "DSPDaox", "PSDPxaxn",
    "SDPxa", "PDSPDaoxxn", "DPSDoax", "PDSnox", "SDPana", "SSPxDSxoxn", "PDSPxox", "PDSnoan",
    "PDna", "DSPnaon", "DPSDaox", "SPDSxaxn", "DPSonon", "Dn", "DPSox", "DPSoan",
    "PDSPoax", "DPSnox", "DPx", "DPSDonox", "DPSDxox", "DPSnoan", "DPSDnaox", "DPan",
    "PDSxa", "DSPDSaoxxn", "DSPDoax", "SDPnox", "SDPSoax", "DSPnox", "DSx", "SDPSonox",
    "DSPDSonoxxn", "PDSxxn", "DPSax", "PSDPSoaxxn", "SDPax", "PDSPDoaxxn", "SDPSnoax", "PDSxnan",
    "PDSana", "SSDxPDxaxn", "SDPSxox", "SDPnoan", "DSPDxox", "DSPnoan", "SDPSnaox", "DSan",
    "PDSax", "DSPDSoaxxn", "DPSDnoax", "SDPxnan", "SPDSnoax", "DPSxnan", "SPxDSxo", "DPSaan",
    "DPSaa", "SPxDSxon", "DPSxna", "SPDSnoaxn", "SDPxna", "PDSPnoaxn", "DSPDSoaxx", "PDSaxn",
    "DSa", "SDPSnaoxn", "DSPnoa", "DSPDxoxn", "SDPnoa", "SDPSxoxn", "SSDxPDxax", "PDSanan",
    "PDSxna", "SDPSnoaxn", "DPSDPoaxx", "SPDaxn", "PSDPSoaxx", "DPSaxn", "DPSxx", "PSDPSonoxx",
    "SDPSonoxn", "DSxn", "DPSnax", "SDPSoaxn", "SPDnax", "DSPDoaxn", "DSPDSaoxx", "PDSxan",
    "DPa", "PDSPnaoxn", "DPSnoa", "DPSDxoxn", "PDSPonoxn", "PDxn", "DSPnax", "PDSPoaxn",
    "DPSoa", "DPSoxn", "D", "DPSono", "SPDSxax", "DPSDaoxn", "DSPnao", "DPno",
    "PDSnoa", "PDSPxoxn", "SSPxDSxox", "SDPanan", "PSDnax", "DPSDoaxn", "DPSDPaoxx", "SDPxan",
    "PSDPxax", "DSPDaoxn", "DPSnao", "DSno", "SPDSanax", "SDxPDxan", "DPSxo", "DPSano",
    "PSa", "SPDSnaoxn", "SPDSonoxn", "PSxn", "SPDnoa", "SPDSxoxn", "SDPnax", "PSDPoaxn",
    "SDPoa", "SPDoxn", "DPSDxax", "SPDSaoxn", "S", "SDPono", "SDPnao", "SPno",
    "PSDnoa", "PSDPxoxn", "PDSnax", "SPDSoaxn", "SSPxPDxax", "DPSanan", "PSDPSaoxx", "DPSxan",
    "PDSPxax", "SDPSaoxn", "DPSDanax", "SPxDSxan", "SPDnao", "SDno", "SDPxo", "SDPano",
    "PDSoa", "PDSoxn", "DSPDxax", "PSDPaoxn", "SDPSxax", "PDSPaoxn", "SDPSanax", "SPxPDxan",
    "SSPxDSxax", "DSPDSanaxxn", "DPSao", "DPSxno", "SDPao", "SDPxno", "DSo", "SDPnoo",
    "P", "PDSono", "PDSnao", "PSno", "PSDnao", "PDno", "PDSxo", "PDSano",
    "PDSao", "PDSxno", "DPo", "DPSnoo", "PSo", "PSDnoo", "DPSoo", "1",
};

// Evaluates a notation with P = 0xF0, S = 0xCC, D = 0xAA: the result is the index itself.
int Evaluate(const std::string& rpn) {
    // The operand bytes together list all eight input combinations: at bit n, P is bit 2 of n, S
    // is bit 1 and D is bit 0. One pass over whole bytes therefore computes the full truth table,
    // which is the operation's index. "DPna" pushes 0xAA and 0xF0, inverts the top to 0x0F and
    // ands them to 0x0A, its place in the table.
    std::vector<int> stack;
    for (char c : rpn) {
        switch (c) {
        case 'P': stack.push_back(0xF0); break;
        case 'S': stack.push_back(0xCC); break;
        case 'D': stack.push_back(0xAA); break;
        case '0': stack.push_back(0x00); break;
        case '1': stack.push_back(0xFF); break;
        // Inverting an int also sets the bits above the low byte, so without the mask "Pn" would
        // give a negative number instead of 0x0F.
        case 'n': stack.back() = ~stack.back() & 0xFF; break;
        default: {
            // The top is copied before the pop destroys it. An operator needs two operands on the
            // stack, since back() on an empty vector is undefined.
            int b = stack.back();
            stack.pop_back();
            // The reference is taken after the pop, so the result overwrites the remaining operand
            // in place. Operand order does not matter because and, or and xor are commutative.
            int& a = stack.back();
            a = c == 'a' ? (a & b) : c == 'o' ? (a | b) : (a ^ b);
        }
        }
    }
    // Leftover operands or an empty stack yield -1, which equals no index from 0 to 255, so a
    // malformed notation fails the comparison.
    return stack.size() == 1 ? stack[0] : -1;
}

TEST(RasterOps, TableHoldsEachIndexInItsHighWordAndMeansIt) {
    for (DWORD index = 0; index < 256; ++index) {
        DWORD code = RopFromIndex(index);
        EXPECT_EQ(RopIndex(code), index);
        EXPECT_EQ(Evaluate(kNotation[index]), int(index)) << kNotation[index];
        // Source: any result bit changes with the source bit. Pattern: judged where source
        // and destination are equal (results 0 and 3 against 4 and 7), as callers expect.
        bool reads_pattern = false, reads_source = false;
        // Flipping bit 2 of n toggles the pattern and flipping bit 1 toggles the source, with the
        // other inputs held. Index 0xCA shows the narrower pattern rule: its results 1 and 5
        // differ, but 0 equals 4 and 3 equals 7, so it counts as not reading the pattern.
        for (int n = 0; n < 8; ++n) {
            bool bit = (index >> n) & 1;
            if (n == 0 || n == 3)
                reads_pattern |= bit != bool((index >> (n ^ 4)) & 1);
            // For 0xCC, result 0 is clear and result 2 is set, so the source counts as read.
            reads_source |= bit != bool((index >> (n ^ 2)) & 1);
        }
        EXPECT_EQ(RopUsesPattern(index), reads_pattern) << index;
        EXPECT_EQ(RopUsesSource(index), reads_source) << index;
    }
    EXPECT_EQ(RopFromIndex(0x1CC), SRCCOPY);  // only the low byte selects
}

// The loop over all indexes compares only high words, so these literal codes are what pin the low
// words as well.
TEST(RasterOps, KnownCodesSitAtTheirIndexes) {
    struct Case {
        DWORD index, code;
    } cases[] = {{0x00, BLACKNESS}, {0x01, 0x00010289}, {0x02, 0x00020C89}, {0x03, 0x000300AA},
                 {0xCC, SRCCOPY},   {0xF0, PATCOPY},    {0xFF, WHITENESS},  {0x22, 0x00220326},
                 {0x88, SRCAND},    {0xEE, SRCPAINT},   {0x66, SRCINVERT},  {0x55, DSTINVERT}};
    for (const Case& c : cases)
        EXPECT_EQ(RopFromIndex(c.index), c.code) << c.index;
}

TEST(RasterOps, MixModesConvertBothWays) {
    EXPECT_EQ(ConvertRopCode(R2_XORPEN, TRUE), 0x005A0049u);
    EXPECT_EQ(ConvertRopCode(SRCCOPY, FALSE), DWORD(R2_COPYPEN));  // no binary counterpart
    // 99 lies outside the mix modes, 1 to 16, and falls back to the pattern copy, the ternary form
    // of R2_COPYPEN.
    EXPECT_EQ(ConvertRopCode(99, TRUE), PATCOPY);
    for (int mix = R2_BLACK; mix <= R2_WHITE; ++mix) {
        DWORD ternary = ConvertRopCode(DWORD(mix), TRUE);
        // Coming back to the same mode for all sixteen also proves that no two modes share a
        // ternary code.
        EXPECT_EQ(ConvertRopCode(ternary, FALSE), DWORD(mix));
        EXPECT_EQ(RopFromIndex(RopIndex(ternary)), ternary);
        // A mix mode combines only pen and destination, with the pen in the pattern's place, so
        // its ternary form must not need a source.
        EXPECT_FALSE(RopUsesSource(RopIndex(ternary)));
    }
    EXPECT_FALSE(RopUsesSource(0xF0));
    EXPECT_FALSE(RopUsesSource(0x55));
    EXPECT_TRUE(RopUsesSource(0xCC));
    EXPECT_TRUE(RopUsesPattern(0xF0));
    EXPECT_FALSE(RopUsesPattern(0xCC));
    EXPECT_EQ(MixModeByte(0x10D), 0x0D);
    EXPECT_EQ(RopLowByte(0x00CC0020), 0x20);
    // The whole high word comes back, not just its low byte, so the result can exceed 255;
    // RopFromIndex does its own reduction to a byte.
    EXPECT_EQ(RopIndex(0x12CC0020), 0x12CCu);
}

}  // namespace
