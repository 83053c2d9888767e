// The path's point list: flag runs, nibble, byte and word coordinates, the inline stores,
// and point lists whose flags disagree with their count.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "record_test_support.h"
#include "simple_objects.h"

namespace {

// The document is declared before the path that is given its address, so it is built first and
// destroyed last.
struct Path {
    TestDocument doc;
    CPDPathObject path;
    Path() { path.SetDocument(&doc); }

    // The record goes in before the points because SetPoints is passed no count; the arrays must
    // hold as many entries as the record's pointCount says. The first point becomes a move
    // whatever type is asked for.
    void Set(const std::vector<POINT>& points, BYTE type = kPDPointLineTo) {
        PDPathRecord record;
        record.operation = 9;
        record.pointCount = static_cast<WORD>(points.size());
        path.SetRecord(record);
        std::vector<BYTE> types(points.size(), type);
        // An empty list has no element 0 to write to, and the zero-point test comes through here.
        if (!types.empty()) {
            types[0] = kPDPointMoveTo;
        }
        path.SetPoints(types.data(), points.data(), false);
    }
    Bytes Encoded() {
        CPDPathPoints list(&path);
        CPDMemArchive ar;
        list.Encode(ar);
        return ArchiveBytes(ar);
    }
};

// The decoder is told the exact body length, so a claim of more flags or coordinates than that can
// be noticed.
bool Decodes(const Bytes& body, CPDPathObject& into) {
    CPDPathPoints list(&into);
    BytesArchive ar(body);
    return list.Decode(ar, static_cast<int64_t>(body.size()));
}

}  // namespace

TEST(PathPoints, SmallDeltaIsOneNibblePairByte) {
    Path p;
    // 7 and -8 are the ends of the range one nibble holds. Each delta is stored plus 8, x in the
    // high nibble: 7 gives 15 and -8 gives 0, hence 0xF0.
    p.Set({{0, 0}, {7, -8}});
    // n, L, runs (1 x 0x06, 1 x 0xF2), point 0 as two words, point 1 as one byte.
    Bytes expected = {2, 0, 4, 0, 1, 0x06, 1, 0xF2, 0, 0, 0, 0, 0xF0};
    EXPECT_EQ(p.Encoded(), expected);
    // Two runs of two bytes each. Encoding also leaves that length in the path's record, so this
    // check has to follow Encoded().
    EXPECT_EQ(p.path.GetRecord().flagsLength, 4);
}

TEST(PathPoints, CoordinatesPreferAbsoluteBytesThenDeltasThenWords) {
    struct Case {
        POINT previous;
        POINT point;
        BYTE flagHigh;
        Bytes data;
    } cases[] = {
        {{292, 50}, {300, 50}, 0x20 | 0x40, {8, 50}},
        {{0, 0}, {1000, 1000}, 0x00, {0xE8, 0x03, 0xE8, 0x03}},
        {{3000, 0}, {100, -100}, 0x10 | 0x40, {100, 0x9C}},
        {{2000, 2000}, {1990, 2100}, 0x20 | 0x80, {0xF6, 100}},
    };
    // High flag bits pick the form of each axis: 0x10 and 0x40 an absolute signed byte for x and
    // y, 0x20 and 0x80 a byte delta, none a word. In the first case x moves by 8, one too many for
    // a nibble, so it is a delta byte, while y = 50 fits as it stands.
    for (const Case& c : cases) {
        Path p;
        p.Set({c.previous, c.point});
        Bytes bytes = p.Encoded();
        ASSERT_GE(bytes.size(), 12u);
        // Counts and lengths take 4 bytes, two runs another 4, and point 0 always two words here,
        // so the second flag is at 7 and the second point at 12.
        EXPECT_EQ(bytes[7], c.flagHigh | kPDPointLineTo) << c.point.x;
        EXPECT_EQ(Bytes(bytes.begin() + 12, bytes.end()), c.data) << c.point.x;
    }
}

TEST(PathPoints, LongFlagRunsSplitAt255) {
    Path p;
    std::vector<POINT> points(300, POINT{5, 5});
    p.Set(points);
    Bytes bytes = p.Encoded();
    // Point 0 has its own flag; the other 299 equal flags make runs of 255 and 44.
    Bytes runs(bytes.begin() + 4, bytes.begin() + 10);
    EXPECT_EQ(runs, (Bytes{1, 0x06, 255, 0xF2, 44, 0xF2}));

    // 300 equal flags in a row: moves far apart, each stored as two words.
    Bytes body = {0x2C, 0x01, 4, 0, 255, 0x06, 45, 0x06};
    for (int i = 0; i < 300; ++i) {
        // Neither 1000 nor the step of 2000 fits a signed byte, which forces words.
        WORD v = static_cast<WORD>(i % 2 ? -1000 : 1000);
        AppendWord(body, v);
        AppendWord(body, v);
    }
    CPDPathObject read;
    ASSERT_TRUE(Decodes(body, read));
    ASSERT_EQ(read.GetRecord().pointCount, 300);
    EXPECT_EQ(read.GetPoints()[299].x, -1000);
    EXPECT_EQ(read.GetTypes()[299], kPDPointMoveTo);
    Path again;
    again.path.SetRecord(read.GetRecord());
    again.path.SetPoints(read.GetTypes(), read.GetPoints(), false);
    // Encoding what was decoded must give back the same bytes, including the split of 300 into 255
    // and 45.
    EXPECT_EQ(again.Encoded(), body);
}

TEST(PathPoints, NinePointsUseTheInlineStoresTenTheHeap) {
    for (int n : {0, 1, 9, 10, 33}) {
        Path p;
        std::vector<POINT> points;
        for (int i = 0; i < n; ++i) {
            points.push_back({i * 37 - 100, -i * 300});
        }
        p.Set(points, kPDPointMoveTo);
        Bytes bytes = p.Encoded();
        CPDPathObject read;
        ASSERT_TRUE(Decodes(bytes, read)) << n;
        ASSERT_EQ(read.GetRecord().pointCount, n);
        if (n == 0) {
            EXPECT_EQ(bytes, (Bytes{0, 0, 0, 0}));
            // A list of no points decodes successfully but leaves no array, so nothing below may
            // index it.
            EXPECT_EQ(read.GetPoints(), nullptr);
            continue;
        }
        EXPECT_EQ(read.UsesInlineStores(), n <= 9) << n;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(read.GetPoints()[i].x, points[i].x);
            EXPECT_EQ(read.GetPoints()[i].y, points[i].y);
        }
    }
}

TEST(PathPoints, RandomListsRoundTripInSixteenBits) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(18);
    std::uniform_int_distribution<int> spread(-40000, 40000);
    std::uniform_int_distribution<int> near(-9, 9);
    for (int round = 0; round < 50; ++round) {
        std::vector<POINT> points;
        std::vector<BYTE> types;
        POINT at{0, 0};
        for (int i = 0; i < 200; ++i) {
            // Odd rounds walk in steps of up to 9, crossing the nibble limits of -8 and 7; even
            // rounds jump anywhere, beyond 16 bits too.
            at = round % 2 ? POINT{at.x + near(random), at.y + near(random)} : POINT{spread(random), spread(random)};
            points.push_back(at);
            types.push_back(static_cast<BYTE>(i % 3 == 0 ? kPDPointMoveTo : kPDPointBezierTo | (i % 2)));
        }
        Path p;
        PDPathRecord record;
        record.pointCount = 200;
        p.path.SetRecord(record);
        p.path.SetPoints(types.data(), points.data(), false);
        CPDPathObject read;
        ASSERT_TRUE(Decodes(p.Encoded(), read));
        for (int i = 0; i < 200; ++i) {
            // Only the low 16 bits survive the round trip: 40000 comes back as -25536.
            EXPECT_EQ(read.GetPoints()[i].x, static_cast<SHORT>(points[i].x)) << round << "/" << i;
            EXPECT_EQ(read.GetPoints()[i].y, static_cast<SHORT>(points[i].y)) << round << "/" << i;
            EXPECT_EQ(read.GetTypes()[i], types[i]);
        }
    }
}

// Bodies are a point count, a length in bytes for the runs, the runs as count and flag pairs, then
// coordinates. In the first case one run covers 2 of 3 points.
TEST(PathPoints, FlagsThatDisagreeWithTheCountAreRefused) {
    struct Case {
        const char* name;
        Bytes body;
    } cases[] = {
        {"runs short of the count", {3, 0, 2, 0, 2, 0x06, 1, 0, 2, 0, 3, 0}},
        {"runs past the count", {2, 0, 2, 0, 3, 0x06, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0}},
        {"flags longer than two per point", {1, 0, 4, 0, 1, 0x06, 0, 0x06, 1, 0, 2, 0}},
        {"odd flags length", {1, 0, 1, 0, 1}},
        {"empty run", {2, 0, 4, 0, 0, 0x06, 2, 0x06}},
        {"flags for no points", {0, 0, 2, 0, 1, 0x06}},
        {"point bytes past the end", {2, 0, 2, 0, 2, 0x06, 1, 0, 2, 0}},
        {"flags past the end", {0xFF, 0xFF, 0xFE, 0xFF, 1, 0x06}},
    };
    for (const Case& c : cases) {
        CPDPathObject read;
        EXPECT_FALSE(Decodes(c.body, read)) << c.name;
        // A refusal must also leave the path without points, not with a half-read list.
        EXPECT_EQ(read.GetPoints(), nullptr) << c.name;
    }
}
