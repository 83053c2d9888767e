/*
 * Checks how message blocks account for their bytes, using sizes small enough to count by hand.
 * The tests move the read and write positions of one block, read and duplicate a chain of two, and
 * let two blocks share one data block. After refused calls they check that positions or lengths
 * are unchanged, since callers depend on an all-or-nothing result.
 */
#include "netkit/message_block.h"
#include "netkit/result_codes.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(CCmMessageBlock, AdvancesOnlyWithinItsBytes) {
    CCmMessageBlock mb(8, "abcdef", 6);
    ASSERT_TRUE(mb.IsValid());
    EXPECT_EQ(mb.GetTopLevelLength(), 6u);
    EXPECT_EQ(mb.GetTopLevelSpace(), 2u);
    char* read = mb.GetTopLevelReadPtr();
    EXPECT_EQ(mb.AdvanceTopLevelReadPtr(7), CM_ERROR_PARTIAL_DATA);
    EXPECT_EQ(mb.GetTopLevelReadPtr(), read);
    EXPECT_EQ(mb.AdvanceTopLevelWritePtr(3), CM_ERROR_PARTIAL_DATA);
    EXPECT_EQ(mb.AdvanceTopLevelReadPtr(6), CM_OK);
    EXPECT_EQ(mb.GetTopLevelLength(), 0u);
    // Six of the eight bytes are filled, so advancing by 3 was refused and advancing by 2 uses up
    // the rest.
    EXPECT_EQ(mb.AdvanceTopLevelWritePtr(2), CM_OK);
    EXPECT_EQ(mb.GetTopLevelSpace(), 0u);
}

TEST(CCmMessageBlock, ReadsAcrossAChainAllOrNothing) {
    auto* head = new CCmMessageBlock(3, "abc", 3);
    head->Append(new CCmMessageBlock(3, "def", 3));
    EXPECT_EQ(head->GetChainedLength(), 6u);
    char out[8] = {};
    EXPECT_EQ(head->Read(out, 7), CM_ERROR_PARTIAL_DATA);
    EXPECT_EQ(head->GetChainedLength(), 6u);
    // FALSE makes this a peek: the chain still holds 6 bytes afterwards, while the next read
    // consumes 5 and leaves only "f".
    EXPECT_EQ(head->Read(out, 2, nullptr, FALSE), CM_OK);
    EXPECT_EQ(head->GetChainedLength(), 6u);
    DWORD done = 0;
    EXPECT_EQ(head->Read(out, 5, &done), CM_OK);
    EXPECT_EQ(done, 5u);
    EXPECT_EQ(std::string(out, 5), "abcde");
    CCmMessageBlock* copy = head->DuplicateChained();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetChainedLength(), 1u);
    EXPECT_EQ(*copy->GetTopLevelReadPtr(), 'f');
    copy->DestroyChained();
    head->DestroyChained();
}

TEST(CCmMessageBlock, WritesOnlyWhatFitsAndSharesItsData) {
    CCmMessageBlock mb(4);
    EXPECT_EQ(mb.Write("abcde", 5), CM_ERROR_PARTIAL_DATA);
    EXPECT_EQ(mb.GetTopLevelLength(), 0u);
    EXPECT_EQ(mb.Write("abc", 3), CM_OK);
    mb.LockWriting();
    EXPECT_EQ(mb.Write("d", 1), CM_ERROR_PARTIAL_DATA);

    CCmMessageBlock other(1);
    CCmDataBlock* shared = mb.GetDataBlock();
    other.Reset_i(shared);
    // Positions belong to each block, not to the shared data: `mb` has written 3 bytes, yet
    // `other` starts at the base with the full capacity free.
    EXPECT_EQ(other.GetTopLevelReadPtr(), shared->GetBasePtr());
    EXPECT_EQ(other.GetTopLevelSpace(), shared->GetCapacity());
    // The third reference is this call's own, next to those of `mb` and `other`.
    EXPECT_EQ(shared->AddReference(), 3u);
    EXPECT_EQ(shared->ReleaseReference(), 2u);
}
