/*
 * Pins down the growth steps, edge indexes and element order of the arrays, the stack, the linked
 * list and the byte buffer. Operations that can be refused return 1 when done and 0 when refused,
 * and a refusal must leave the contents as they were. Capacities are compared exactly, so a
 * changed growth step fails here even if the contents stay right.
 */
#include <gtest/gtest.h>

#include <vector>

#include "byte_buffer.h"
#include "ptr_array.h"
#include "ptr_list.h"
#include "ptr_stack.h"

namespace {

// Makes a distinct pointer value from a small number. The tests only compare such pointers and
// must never dereference them.
void* P(intptr_t v) {
    return reinterpret_cast<void*>(v);
}

TEST(PtrArray, GrowsBySixteen) {
    CPDPtrArray a;
    EXPECT_EQ(a.GetCapacity(), 0);
    struct Step {
        int adds;
        int capacity;
    };
    // The adds are running totals, not amounts per step: the third row adds one element to the
    // sixteen already there and so crosses into the next step of 16.
    const Step steps[] = {{1, 16}, {16, 16}, {17, 32}, {33, 48}};
    int added = 0;
    for (const Step& s : steps) {
        while (added < s.adds) {
            ASSERT_EQ(a.Add(P(++added)), 1);
        }
        EXPECT_EQ(a.GetCapacity(), s.capacity) << s.adds;
        EXPECT_EQ(a.GetSize(), s.adds);
    }
    for (int i = 0; i < added; ++i) {
        EXPECT_EQ(a[i], P(i + 1));
    }
}

TEST(PtrArray, UniqueAddKeepsTheArray) {
    CPDPtrArray a;
    a.Add(P(1));
    a.Add(P(2));
    // Duplicates are refused only when the unique flag is given; the same value goes in with
    // false.
    EXPECT_EQ(a.Add(P(2), true), 0);
    EXPECT_EQ(a.GetSize(), 2);
    EXPECT_EQ(a.Add(P(2), false), 1);
    EXPECT_EQ(a.GetSize(), 3);
}

struct RemoveCase {
    int index;
    int result;
    std::vector<intptr_t> after;
};

TEST(PtrArray, RemoveAtIndexes) {
    // Removal closes the gap and keeps the order: taking index 1 from 1, 2, 3 leaves 1, 3. Indexes
    // -1 and 3 lie just outside the array.
    const RemoveCase cases[] = {
        {0, 1, {2, 3}}, {2, 1, {1, 2}}, {1, 1, {1, 3}}, {-1, 0, {1, 2, 3}}, {3, 0, {1, 2, 3}},
    };
    for (const RemoveCase& c : cases) {
        CPDPtrArray a;
        a.Add(P(1));
        a.Add(P(2));
        a.Add(P(3));
        EXPECT_EQ(a.RemoveAt(c.index), c.result) << c.index;
        ASSERT_EQ(a.GetSize(), static_cast<int>(c.after.size()));
        for (size_t i = 0; i < c.after.size(); ++i) {
            EXPECT_EQ(a[static_cast<int>(i)], P(c.after[i]));
        }
    }
}

struct InsertCase {
    int index;
    intptr_t value;
    bool unique;
    int result;
    std::vector<intptr_t> after;
};

TEST(PtrArray, InsertAt) {
    // Index 2 equals the size and appends, while 3 is one too far. The last row has a valid index
    // but is refused because 2 is already stored.
    const InsertCase cases[] = {
        {0, 9, false, 1, {9, 1, 2}}, {2, 9, false, 1, {1, 2, 9}}, {1, 9, false, 1, {1, 9, 2}},
        {3, 9, false, 0, {1, 2}},    {-1, 9, false, 0, {1, 2}},   {0, 2, true, 0, {1, 2}},
    };
    for (const InsertCase& c : cases) {
        CPDPtrArray a;
        a.Add(P(1));
        a.Add(P(2));
        EXPECT_EQ(a.InsertAt(c.index, P(c.value), c.unique), c.result) << c.index;
        ASSERT_EQ(a.GetSize(), static_cast<int>(c.after.size()));
        for (size_t i = 0; i < c.after.size(); ++i) {
            EXPECT_EQ(a[static_cast<int>(i)], P(c.after[i]));
        }
    }
}

TEST(PtrArray, CopyTakesExactlyTheCount) {
    CPDPtrArray a;
    for (int i = 1; i <= 5; ++i) {
        a.Add(P(i));
    }
    CPDPtrArray b(a);
    EXPECT_EQ(b.GetSize(), 5);
    // A copy gets room for exactly its five elements, where the source had grown to 16.
    EXPECT_EQ(b.GetCapacity(), 5);
    EXPECT_EQ(b[4], P(5));
    EXPECT_EQ(b.Find(P(3)), 2);
    EXPECT_EQ(b.Remove(P(3)), 1);
    EXPECT_EQ(b.Find(P(3)), -1);
    EXPECT_EQ(b.Remove(P(3)), 0);

    CPDPtrArray empty;
    // Copying an empty array also drops the storage, so the data pointer becomes null.
    b.Copy(empty);
    EXPECT_EQ(b.GetSize(), 0);
    EXPECT_EQ(b.GetData(), nullptr);
}

TEST(WordArray, GrowsAndAssigns) {
    CPDWordArray w;
    for (WORD i = 0; i < 17; ++i) {
        EXPECT_EQ(w.Add(i), 1);
    }
    EXPECT_EQ(w.GetCapacity(), 32);
    EXPECT_EQ(w.Add(3, true), 0);
    EXPECT_EQ(w.InsertAt(0, 100), 1);
    EXPECT_EQ(w.Find(100), 0);
    CPDWordArray copy;
    copy.Assign(w);
    // The 17 values of the loop and the one inserted at the front make 18; the refused duplicate 3
    // does not count.
    EXPECT_EQ(copy.GetSize(), 18);
    EXPECT_EQ(copy.GetCapacity(), 18);
}

TEST(NodeEntryArray, CallersWriteAfterGrow) {
    CPDNodeEntryArray entries;
    for (DWORD i = 0; i < 20; ++i) {
        // The order matters: Grow makes room without changing the size, the caller fills the slot
        // at GetSize, and CommitEntry then counts it. Without Grow the write could land past the
        // buffer.
        ASSERT_EQ(entries.Grow(), 1);
        entries.GetData()[entries.GetSize()] = PDNodeEntry{{i, i + 1, i + 2, i + 3}};
        ASSERT_TRUE(entries.CommitEntry());
    }
    EXPECT_EQ(entries.GetCapacity(), 32);
    EXPECT_EQ(entries[19].values[3], 22u);
}

TEST(PtrStack, PushPopAndRemoveOldest) {
    CPDPtrStack s;
    void* out = P(77);
    EXPECT_EQ(s.Pop(&out), 0);
    // A pop from an empty stack must leave the caller's variable alone.
    EXPECT_EQ(out, P(77));
    for (int i = 1; i <= 11; ++i) {
        ASSERT_EQ(s.Push(P(i)), 1);
        EXPECT_EQ(s.GetCapacity(), i <= 10 ? 10 : 20);
    }
    // Index 0 is the oldest entry. Ten remain after its removal, at 0 to 9, so index 10 is
    // refused, and the pop still takes the newest, 11.
    EXPECT_EQ(s.RemoveAt(0), 1);
    EXPECT_EQ(s.RemoveAt(10), 0);
    EXPECT_EQ(s.GetAt(0), P(2));
    EXPECT_EQ(s.Pop(&out), 1);
    EXPECT_EQ(out, P(11));
    EXPECT_EQ(s.GetCount(), 9);
}

TEST(PtrList, NodesComeFromBlocksFreedWhenEmpty) {
    CPDPtrList list(10);
    for (int i = 1; i <= 10; ++i) {
        list.AddTail(P(i));
    }
    EXPECT_EQ(list.GetBlockCount(), 1);
    list.AddTail(P(11));
    EXPECT_EQ(list.GetBlockCount(), 2);
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(list.RemoveHead(), P(i));
        // A block is not freed when its own nodes are all unused: with only the eleventh value
        // left both blocks remain, and removing that last one frees them together.
        EXPECT_EQ(list.GetBlockCount(), 2);
    }
    EXPECT_EQ(list.RemoveTail(), P(11));
    EXPECT_EQ(list.GetBlockCount(), 0);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.RemoveHead(), nullptr);
}

TEST(PtrList, LinksInOrder) {
    CPDPtrList list(3);
    PDPOSITION two = list.AddTail(P(2));
    list.AddTail(P(4));
    list.AddHead(P(1));
    list.InsertBefore(two, P(15));
    // A null position inserts at the head.
    list.InsertBefore(nullptr, P(0));
    std::vector<void*> seen;
    for (PDPOSITION pos = list.GetHeadPosition(); pos;) {
        // Returns the value and moves the position on, which becomes null after the tail and ends
        // the loop.
        seen.push_back(list.GetNextValue(pos));
    }
    EXPECT_EQ(seen, (std::vector<void*>{P(0), P(1), P(15), P(2), P(4)}));
    EXPECT_EQ(list.GetTail(), P(4));
    EXPECT_EQ(list.PopTail(), P(4));
    EXPECT_EQ(list.GetTail(), P(2));
    EXPECT_EQ(list.GetCount(), 4);
    // Removed nodes are reused before a new block is taken.
    int blocks = list.GetBlockCount();
    list.AddTail(P(5));
    EXPECT_EQ(list.GetBlockCount(), blocks);
}

TEST(ByteBuffer, ReserveGrowsExactlyAndZeroFills) {
    CPDByteBuffer b;
    ASSERT_EQ(b.Reserve(4), 1);
    b.Data()[0] = 0x42;
    ASSERT_EQ(b.Reserve(10), 1);
    // The buffer grows to exactly the size asked for, with no rounding. Old bytes are kept, new
    // ones are zero, and a smaller request never shrinks it.
    EXPECT_EQ(b.Capacity(), 10u);
    EXPECT_EQ(b.Data()[0], 0x42);
    EXPECT_EQ(b.Data()[9], 0);
    EXPECT_EQ(b.Reserve(2), 1);
    EXPECT_EQ(b.Capacity(), 10u);
}

}  // namespace
