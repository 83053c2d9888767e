// The sharing byte buffer and its helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "share_buffer.h"

namespace {

TEST(ShareBuffer, ResizeWithinCapacityKeepsTheBlockAndBeyondGrowsByBothLengths) {
    BYTE* buffer = PDBufAlloc(4);
    ASSERT_NE(buffer, nullptr);
    // A block asked for 4 bytes gets room for 8, so the later resize to 6 needs no new block.
    EXPECT_EQ(PDBufCapacity(buffer), 8u);
    std::memcpy(buffer, "abcd", 4);
    BYTE* same = PDBufResize(buffer, 6);
    EXPECT_EQ(same, buffer);
    EXPECT_EQ(PDBufLength(same), 6u);
    EXPECT_EQ(PDBufCapacity(same), 8u);
    // Old length 6 plus new length 20.
    BYTE* grown = PDBufResize(same, 20);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(PDBufCapacity(grown), 26u);
    // Growing carries the old bytes over. Only the returned pointer is used and freed from here
    // on.
    EXPECT_EQ(std::memcmp(grown, "abcd", 4), 0);
    PDBufFree(grown);

    BYTE* fresh = PDBufAlloc(4);
    BYTE* resized = PDBufResize(fresh, 20);
    // Growth adds to the old length, not the old capacity: 4 + 20 is 24, where 8 + 20 would give
    // 28.
    EXPECT_EQ(PDBufCapacity(resized), 24u);
    EXPECT_EQ(PDBufLength(resized), 20u);
    PDBufFree(resized);
}

TEST(ShareBuffer, NullIsTheEmptyBuffer) {
    EXPECT_EQ(PDBufLength(nullptr), 0u);
    EXPECT_EQ(PDBufEnd(nullptr), nullptr);
    PDBufErase(nullptr, 0, 4);
    BYTE* none = nullptr;
    PDBufRelease(&none);
    EXPECT_EQ(none, nullptr);
}

TEST(ShareBuffer, WriteAtEndAppendsAndInTheMiddleCutsOff) {
    BYTE* buffer = nullptr;
    // The pointer is passed by reference, so a write at 0 into the null buffer makes the block.
    ASSERT_TRUE(PDBufWriteAt(buffer, 0, "hello", 5));
    ASSERT_TRUE(PDBufWriteAt(buffer, 5, " world", 6));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), PDBufLength(buffer)), "hello world");
    // The write ends the data at 2 + 2 = 4, so everything after "LP" is dropped.
    ASSERT_TRUE(PDBufWriteAt(buffer, 2, "LP", 2));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), PDBufLength(buffer)), "heLP");
    ASSERT_TRUE(PDBufInsertAt(buffer, 2, "xy", 2));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), PDBufLength(buffer)), "hexyLP");
    // The end index is exclusive: 1 to 3 removes "ex" and keeps the "y" at 3.
    PDBufErase(buffer, 1, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), PDBufLength(buffer)), "hyLP");
    PDBufErase(buffer, 9, 12);  // outside the data: nothing
    EXPECT_EQ(PDBufLength(buffer), 4u);
    PDBufFree(buffer);
}

TEST(ShareBuffer, PeerLengthsCannotOverflowTheBlockSize) {
    // Twice 0x80000000 is 0 in 32 bits, so such a length must be refused, not wrapped to a tiny
    // block.
    EXPECT_EQ(PDBufAlloc(0x80000000u), nullptr);
    EXPECT_EQ(PDBufAlloc(0xFFFFFFFFu), nullptr);
    BYTE* buffer = PDBufAlloc(4);
    // A refused resize leaves the old block with the caller, who still frees it below; assigning
    // the result straight to the only pointer would lose it.
    EXPECT_EQ(PDBufResize(buffer, 0xFFFFFFF0u), nullptr);
    BYTE* kept = buffer;
    EXPECT_FALSE(PDBufWriteAt(kept, 0xFFFFFFF0u, "x", 1));
    EXPECT_EQ(kept, buffer);
    PDBufFree(buffer);
}

TEST(ShareBuffer, ListsAndLittleEndianHelpers) {
    BYTE* list = nullptr;
    for (DWORD v : {7u, 8u, 9u}) {
        ASSERT_TRUE(PDListAppend(list, v));
    }
    // Removal closes the gap, so 9 moves from index 2 to 1.
    PDListRemoveAt(list, 1);
    ASSERT_EQ(PDListCount(list), 2u);
    EXPECT_EQ(PDListAt(list, 0), 7u);
    EXPECT_EQ(PDListAt(list, 1), 9u);
    // An index past the end reads as 0, the same as a stored 0; only the count tells them apart.
    EXPECT_EQ(PDListAt(list, 5), 0u);
    PDBufFree(list);

    BYTE bytes[8];
    PDPutLE64(bytes, 0x0102030405060708ull);
    EXPECT_EQ(bytes[0], 0x08);
    EXPECT_EQ(bytes[4], 0x04);
    EXPECT_EQ(PDGetLE64(bytes), 0x0102030405060708ull);
    PDPutLE16(bytes, 0xABCD);
    EXPECT_EQ(bytes[0], 0xCD);
    EXPECT_EQ(PDGetLE16(bytes), 0xABCD);
}

TEST(ShareBuffer, OemTextRoundTrips) {
    const WCHAR text[] = u"Orvane 42";
    BYTE* oem = nullptr;
    ASSERT_TRUE(PDWideToOem(text, &oem));
    EXPECT_STREQ(reinterpret_cast<char*>(oem), "Orvane 42");
    BYTE* wide = nullptr;
    ASSERT_TRUE(PDOemToWide(reinterpret_cast<char*>(oem), &wide));
    EXPECT_EQ(std::u16string(reinterpret_cast<WCHAR*>(wide)), std::u16string(text));
    PDBufFree(oem);
    PDBufFree(wide);
}

TEST(ShareBuffer, UniqueFilesAreNewAndDistinct) {
    std::string pattern = ::testing::TempDir() + "/share_unique_%d.tmp";
    char first[512], second[512];
    ASSERT_TRUE(PDCreateUniqueFile(first, sizeof(first), pattern.c_str()));
    ASSERT_TRUE(PDCreateUniqueFile(second, sizeof(second), pattern.c_str()));
    EXPECT_STRNE(first, second);
    // The call creates the file itself, not just a free name.
    EXPECT_NE(GetFileAttributesA(first), INVALID_FILE_ATTRIBUTES);
    DeleteFileA(first);
    DeleteFileA(second);
    char tiny[4];
    EXPECT_FALSE(PDCreateUniqueFile(tiny, sizeof(tiny), pattern.c_str()));
    // The array starts uninitialized, so the empty string comes from the failed call.
    EXPECT_EQ(tiny[0], '\0');
}

}  // namespace
