#include "fill_attributes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "fill_engine.h"

namespace {

// A record whose byte i holds i + 1, so that every slot shows where it came from.
std::vector<BYTE> Numbered(BYTE kind) {
    std::vector<BYTE> record(kPDFillRecordSize);
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = BYTE(i + 1);
    record[0] = kind;
    return record;
}

uint32_t U32(const std::vector<BYTE>& r, size_t at) {
    uint32_t v;
    std::memcpy(&v, &r[at], 4);
    return v;
}

TEST(FillAttr, SlotTablePerKind) {
    struct Case {
        BYTE kind;
        BYTE byte4;  // for kind 3 the colour type
        std::map<int, uint32_t> slots;   // every other slot must be 0
        std::map<int, float> fractions;  // float slots
    };
    const auto r = Numbered(0);
    const Case cases[] = {
        {1, 5, {{3, RGB(5, 6, 7)}}, {{4, 0.08f}}},
        {2, 5, {{1, 5}, {2, RGB(6, 7, 8)}, {3, RGB(9, 10, 11)}}, {}},
        {3, 1, {{1, 1}, {2, 6}, {3, 7}, {6, RGB(8, 9, 10)}}, {{7, 0.11f}}},
        {3, 2, {{1, 2}, {2, 6}, {3, 7}, {6, RGB(8, 9, 10)}, {9, RGB(11, 12, 13)}}, {}},
        {3, 3, {{1, 3}, {2, 6}, {3, 7}, {4, 8}}, {}},
        {7, 0xF0, {{1, uint32_t(-16)}, {2, RGB(6, 7, 8)}, {3, RGB(9, 10, 11)}, {4, 12}, {5, U32(r, 16)}, {6, U32(r, 20)}}, {}},
        {9, 5, {{1, 5}, {2, 6}, {3, 7}, {4, 8}, {7, RGB(9, 10, 11)}, {11, RGB(12, 13, 14)}, {14, U32(r, 20)},
                {15, U32(r, 24)}, {16, U32(r, 28)}, {17, U32(r, 32)}, {18, 17}},
         {{12, 0.15f}, {13, 0.16f}}},
        {11, 5, {{1, 5}, {2, RGB(6, 7, 8)}, {3, RGB(9, 10, 11)}, {5, 13}}, {{4, 0.12f}}},
    };
    for (const Case& c : cases) {
        auto record = Numbered(c.kind);
        record[4] = c.byte4;
        PDFillAttr fill;
        ASSERT_EQ(BuildFillAttrFromRecord(&fill, record.data(), record.size()), &fill);
        EXPECT_EQ(fill.Kind(), c.kind);
        for (int i = 1; i < 30; ++i) {
            if (c.fractions.count(i))
                EXPECT_FLOAT_EQ(fill.Float(i), c.fractions.at(i)) << int(c.kind) << " slot " << i;
            else
                EXPECT_EQ(fill.slots[size_t(i)], c.slots.count(i) ? c.slots.at(i) : 0u) << int(c.kind) << " slot " << i;
        }
    }
}

TEST(FillAttr, NoneForMissingShortAndSilentKinds) {
    PDFillAttr fill;
    EXPECT_EQ(BuildFillAttrFromRecord(&fill, nullptr, 0)->Kind(), kFillKindNone);
    const auto shortRecord = Numbered(1);
    EXPECT_EQ(BuildFillAttrFromRecord(&fill, shortRecord.data(), 55)->Kind(), kFillKindNone);
    for (BYTE kind : {0, 5, 8, 15, 255}) {
        const auto record = Numbered(kind);
        EXPECT_EQ(BuildFillAttrFromRecord(&fill, record.data(), record.size())->Kind(), kFillKindNone) << int(kind);
        for (int i = 1; i < 30; ++i)
            EXPECT_EQ(fill.slots[size_t(i)], 0u);
    }
}

}  // namespace
