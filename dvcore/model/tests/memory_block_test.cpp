// The shared-memory block holder and its length-prefixed blob.
#include "memory_block.h"

#include <gtest/gtest.h>

#include "test_document.h"

TEST(MemBlock, EmptyHolder) {
    CPDMemBlock holder;
    holder.m_blockId = 5;
    CPDMemArchive out;
    EXPECT_FALSE(holder.WriteTo(out));
    // A holder without a block reports failure but still writes a length word of zero, so a reader
    // finds the four bytes it expects.
    EXPECT_EQ(ArchiveBytes(out), Bytes(4, 0));
    EXPECT_EQ(holder.GetSize(), 0);
    EXPECT_EQ(holder.Read(0, nullptr, 1), 0);
    // Release answers 1 when there was no block to let go, against 0 in the attach test below, and
    // clears the id either way here.
    EXPECT_EQ(holder.Release(), 1);
    EXPECT_EQ(holder.m_blockId, 0u);
    EXPECT_FALSE(CPDMemBlock::HasData(&holder));
}

TEST(MemBlock, BlobRoundTripsIntoANewBlock) {
    CPDMemBlock holder(10);
    ASSERT_NE(holder.GetHandle(), 0u);
    const BYTE data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(holder.Write(0, data, 10), 10);
    CPDMemArchive out;
    ASSERT_TRUE(holder.WriteTo(out));
    // Four bytes of length plus ten of data.
    EXPECT_EQ(out.GetLength(), 14);

    out.Seek(kPDSeekBegin, 0);
    CPDMemBlock copy;
    ASSERT_TRUE(copy.ReadFrom(out));
    // A different handle shows that ReadFrom made a block of its own instead of attaching to the
    // first.
    EXPECT_NE(copy.GetHandle(), holder.GetHandle());
    BYTE back[10] = {};
    EXPECT_EQ(copy.Read(0, back, 10), 10);
    EXPECT_EQ(Bytes(back, back + 10), Bytes(data, data + 10));
    copy.m_blockId = 3;
    EXPECT_TRUE(CPDMemBlock::HasData(&copy));
}

TEST(MemBlock, AttachSharesTheBlockByReference) {
    CPDMemBlock first(4);
    CPDMemBlock second;
    EXPECT_EQ(second.Attach(first.GetHandle()), 0);
    // The first holder lets go, yet the block lives on through the second.
    EXPECT_EQ(first.Release(), 0);
    EXPECT_EQ(second.GetSize(), 4);
}

TEST(MemBlock, BlobsThatCannotBeHeldKeepTheArchiveInStep) {
    struct Case {
        const char* name;
        DWORD size;
        size_t bytes;
    } cases[] = {
        {"size 0", 0, 0},
        {"more than the archive holds", 1000, 10},
        {"beyond any block", 0xFFFFFFF0, 10},
    };
    for (const Case& c : cases) {
        Bytes blob;
        AppendDWord(blob, c.size);
        blob.resize(blob.size() + c.bytes, 0x33);
        Append(blob, {0x77});
        BytesArchive ar(blob);
        ar.Seek(kPDSeekBegin, 0);
        CPDMemBlock holder;
        EXPECT_FALSE(holder.ReadFrom(ar)) << c.name;
        EXPECT_EQ(holder.GetHandle(), 0u) << c.name;
        if (c.size != 0) {
            // Both oversized lengths claim more than the 11 bytes that follow the length word, so
            // the read must stop at the end, position 4 + 10 + 1 = 15, and not before or beyond
            // it.
            EXPECT_EQ(ar.GetPosition(), static_cast<int>(blob.size())) << c.name;
        }
    }
}
