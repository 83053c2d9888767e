/*
 * Exercises the handle-based memory block calls through their C interface alone. The fixture gives
 * its tests one 16-byte block, and the tests check its contents, the cutting of transfers, refused
 * arguments and the reference count. The remaining tests allocate their own blocks, to compare
 * handles and to run threads against the count and the last release. Sizes are passed by pointer
 * and overwritten with the count moved, so a test sets its size variable again before the next
 * transfer.
 */
#include <mbmemmgr.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Holds one reference to a fresh block for the length of a test. A test that drops this reference
// itself must set m_handle to 0.
class MemoryBlock : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(MBMemoryAlloc(kSize, &m_handle), MBMEMORY_OK); }
    void TearDown() override {
        if (m_handle) {
            MBMemoryRelease(m_handle);
        }
    }

    static constexpr int kSize = 16;
    MBMEMHANDLE m_handle = 0;
};

TEST_F(MemoryBlock, StartsZeroedAndReadsBackWhatWasWritten) {
    int size = 0;
    ASSERT_EQ(MBMemoryGetSize(m_handle, &size), MBMEMORY_OK);
    EXPECT_EQ(size, kSize);

    std::array<unsigned char, kSize> bytes;
    // A non-zero fill shows that the zeros compared below were copied out of the block and were
    // not in the array before.
    bytes.fill(0xEE);
    size = kSize;
    ASSERT_EQ(MBMemoryRead(m_handle, 0, bytes.data(), &size), MBMEMORY_OK);
    EXPECT_EQ(size, kSize);
    EXPECT_EQ(bytes, decltype(bytes){});

    const char text[] = "abcd";
    // Four bytes leave the terminator out; the fifth byte of back, zero from the start, ends the
    // string for the comparison.
    size = 4;
    ASSERT_EQ(MBMemoryWrite(m_handle, 6, text, &size), MBMEMORY_OK);
    EXPECT_EQ(size, 4);
    char back[5] = {};
    size = 4;
    ASSERT_EQ(MBMemoryRead(m_handle, 6, back, &size), MBMEMORY_OK);
    EXPECT_STREQ(back, "abcd");
}

TEST_F(MemoryBlock, TransfersAreCutAtTheEndOfTheBlock) {
    // An offset equal to the block's size is valid and moves nothing. Asking for 100 bytes at
    // offset 10 moves 16 - 10 = 6.
    struct Case {
        int offset;
        int size;
        int moved;
    } cases[] = {{0, kSize, kSize}, {10, 100, kSize - 10}, {kSize, 5, 0}, {0, 0, 0}};
    // Larger than the longest request of 100 bytes, so the buffer would hold even an uncut
    // transfer.
    std::vector<unsigned char> buffer(200, 0x5A);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " size " << c.size);
        int size = c.size;
        EXPECT_EQ(MBMemoryWrite(m_handle, c.offset, buffer.data(), &size), MBMEMORY_OK);
        EXPECT_EQ(size, c.moved);
        size = c.size;
        EXPECT_EQ(MBMemoryRead(m_handle, c.offset, buffer.data(), &size), MBMEMORY_OK);
        EXPECT_EQ(size, c.moved);
    }
}

TEST_F(MemoryBlock, RefusesBadArgumentsAndMovesNothing) {
    unsigned char buffer[4] = {};
    // Each case has one bad argument. kSize + 1 is the first offset refused, since kSize itself
    // still counts as the block's end.
    struct Case {
        int offset;
        int size;
        void* bytes;
    } cases[] = {{-1, 4, buffer}, {kSize + 1, 4, buffer}, {0, -4, buffer}, {0, 4, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " size " << c.size);
        int size = c.size;
        EXPECT_EQ(MBMemoryRead(m_handle, c.offset, c.bytes, &size), MBMEMORY_ERROR_PARAMETER);
        EXPECT_EQ(size, 0);
        size = c.size;
        EXPECT_EQ(MBMemoryWrite(m_handle, c.offset, c.bytes, &size), MBMEMORY_ERROR_PARAMETER);
        EXPECT_EQ(size, 0);
    }
    EXPECT_EQ(MBMemoryRead(m_handle, 0, buffer, nullptr), MBMEMORY_ERROR_PARAMETER);
    EXPECT_EQ(MBMemoryGetSize(m_handle, nullptr), MBMEMORY_ERROR_PARAMETER);

    MBMEMHANDLE other = 123;
    EXPECT_EQ(MBMemoryAlloc(-1, &other), MBMEMORY_ERROR_PARAMETER);
    EXPECT_EQ(MBMemoryAlloc(4, nullptr), MBMEMORY_ERROR_PARAMETER);
}

// The count goes 1, 2, 1, 0: the block must outlive the first release and be gone after the
// second, when each call on the old handle reports a handle error.
TEST_F(MemoryBlock, GoesWithTheLastReference) {
    ASSERT_EQ(MBMemoryAddRef(m_handle), MBMEMORY_OK);
    ASSERT_EQ(MBMemoryRelease(m_handle), MBMEMORY_OK);
    int size = 0;
    EXPECT_EQ(MBMemoryGetSize(m_handle, &size), MBMEMORY_OK);

    ASSERT_EQ(MBMemoryRelease(m_handle), MBMEMORY_OK);
    EXPECT_EQ(MBMemoryGetSize(m_handle, &size), MBMEMORY_ERROR_HANDLE);
    unsigned char byte = 0;
    size = 1;
    EXPECT_EQ(MBMemoryRead(m_handle, 0, &byte, &size), MBMEMORY_ERROR_HANDLE);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(MBMemoryAddRef(m_handle), MBMEMORY_ERROR_HANDLE);
    EXPECT_EQ(MBMemoryRelease(m_handle), MBMEMORY_ERROR_HANDLE);
    // Keeps TearDown from releasing a handle that is already gone.
    m_handle = 0;
}

// Blocks of size 0 are allowed and still get handles of their own. Zero is kept free to mean "no
// block", as the fixture uses it.
TEST(MemoryBlockHandles, AreDistinctAndNeverZero) {
    MBMEMHANDLE a = 0, b = 0;
    ASSERT_EQ(MBMemoryAlloc(0, &a), MBMEMORY_OK);
    ASSERT_EQ(MBMemoryAlloc(0, &b), MBMEMORY_OK);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    MBMemoryRelease(a);
    MBMemoryRelease(b);
}

// Threads add and drop references while others read: the block must stay whole until
// the last reference, and go exactly then.
TEST(MemoryBlockThreads, CountReferencesExactly) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    MBMEMHANDLE handle = 0;
    ASSERT_EQ(MBMemoryAlloc(64, &handle), MBMEMORY_OK);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            unsigned char bytes[64];
            std::memset(bytes, t, sizeof bytes);
            for (int i = 0; i < kRounds; ++i) {
                int size = sizeof bytes;
                if (MBMemoryAddRef(handle) != MBMEMORY_OK || MBMemoryWrite(handle, 0, bytes, &size) != MBMEMORY_OK ||
                    size != 64 || MBMemoryRelease(handle) != MBMEMORY_OK) {
                    // Failures are only counted on the threads and checked once all have been
                    // joined.
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, 0);
    // With the threads' pairs balanced, only the reference from the allocation is left, so this
    // one release must end the block.
    EXPECT_EQ(MBMemoryRelease(handle), MBMEMORY_OK);
    EXPECT_EQ(MBMemoryAddRef(handle), MBMEMORY_ERROR_HANDLE);
}

// The last release on one thread while another still copies out of the block.
TEST(MemoryBlockThreads, LastReleaseDuringAReadIsSafe) {
    // Many short rounds let the release fall at different points of the reader's loop.
    for (int round = 0; round < 200; ++round) {
        MBMEMHANDLE handle = 0;
        ASSERT_EQ(MBMemoryAlloc(4096, &handle), MBMEMORY_OK);
        std::thread reader([handle] {
            std::vector<unsigned char> buffer(4096);
            for (int i = 0; i < 20; ++i) {
                int size = 4096;
                // A read that found the block before the release completes from its own reference;
                // a later one gets a handle error and ends the loop. Both outcomes are accepted.
                if (MBMemoryRead(handle, 0, buffer.data(), &size) != MBMEMORY_OK) {
                    break;
                }
            }
        });
        MBMemoryRelease(handle);
        reader.join();
    }
}

}  // namespace
