// The package buffer: big-endian appends, growth one byte early, pokes and reset.
#include "package_buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
std::vector<BYTE> Contents(const CPDPackageBuffer& b) {
    return std::vector<BYTE>(b.GetData(), b.GetData() + b.GetPosition());
}
}  // namespace

TEST(PackageBuffer, AppendsMostSignificantByteFirst) {
    CPDPackageBuffer b(16, 16);
    ASSERT_TRUE(b.PutU24(0x123456));
    ASSERT_TRUE(b.PutU16(0x1234));
    ASSERT_TRUE(b.PutU8(0x1FF));
    ASSERT_TRUE(b.PutU32(0xA1B2C3D4));
    EXPECT_EQ(Contents(b), (std::vector<BYTE>{0x12, 0x34, 0x56, 0x12, 0x34, 0xFF, 0xA1, 0xB2, 0xC3, 0xD4}));
}

TEST(PackageBuffer, GrowsOnTheByteThatFillsIt) {
    CPDPackageBuffer b(32, 32);
    for (int i = 0; i < 31; ++i) {
        ASSERT_TRUE(b.PutU8(i));
    }
    EXPECT_EQ(b.GetCapacity(), 32);
    ASSERT_TRUE(b.PutU8(31));
    EXPECT_EQ(b.GetCapacity(), 64);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(b.GetData()[i], i);
    }
    // The grown part is zero-filled.
    EXPECT_EQ(b.GetData()[63], 0);
}

TEST(PackageBuffer, PokesOverwriteAndResetStartsAgain) {
    CPDPackageBuffer b(8, 8);
    b.PutU32(0);
    b.PutU16(0);
    b.PokeU24(1, 0xABCDEF);
    b.PokeU16(4, 0x0102);
    b.PokeU8(0, 0x77);
    EXPECT_EQ(Contents(b), (std::vector<BYTE>{0x77, 0xAB, 0xCD, 0xEF, 0x01, 0x02}));
    // A poke past the capacity is ignored rather than written out of bounds.
    b.PokeU24(b.GetCapacity() - 1, 0xFFFFFF);
    for (int i = 0; i < 20; ++i) {
        b.PutU8(1);
    }
    ASSERT_TRUE(b.Reset());
    EXPECT_EQ(b.GetPosition(), 0);
    EXPECT_EQ(b.GetCapacity(), 8);
    EXPECT_TRUE(b.PutBytes(nullptr, 0));
    EXPECT_FALSE(b.Reserve(-1));
}
