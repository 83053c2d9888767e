/*
 * Checks the handle table through a kernel object that counts how often it is closed and
 * destroyed. Each test inserts such an object, keeps the handle value, and then compares the
 * counters with what lookups and closes returned. Closing and destruction are counted apart
 * because the table shares ownership: a close drops the table's reference, while the object lives
 * until the last reference goes. The final test repeats insertion and closing from several threads
 * at once.
 */
#include "handle_table.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// The counters belong to the test and are reached through raw pointers, so they must outlive the
// object, whose destructor still writes to one of them.
class CountingObject : public win32::KernelObject {
public:
    CountingObject(win32::HandleKind kind, int* closes, int* destroyed)
        : KernelObject(kind), m_closes(closes), m_destroyed(destroyed) {}
    ~CountingObject() override { ++*m_destroyed; }
    BOOL OnHandleClosed() override {
        ++*m_closes;
        return TRUE;
    }

private:
    int* m_closes;
    int* m_destroyed;
};

TEST(HandleTable, CloseHandleDispatchesToTheObjectAndForgetsTheHandle) {
    int closes = 0, destroyed = 0;
    HANDLE h = win32::InsertHandle(std::make_shared<CountingObject>(win32::HandleKind::Event, &closes, &destroyed));
    ASSERT_NE(h, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    // Win32 handle values are multiples of four, which leaves the two low bits clear.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % 4, 0u);
    EXPECT_NE(win32::LookupHandleOf<CountingObject>(h, win32::HandleKind::Event), nullptr);

    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(destroyed, 1);
    // Clearing the last error first proves that the code checked below was set by the second
    // close.
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(HandleTable, ObjectOutlivesItsHandleWhileStillReferenced) {
    int closes = 0, destroyed = 0;
    HANDLE h = win32::InsertHandle(std::make_shared<CountingObject>(win32::HandleKind::Mutex, &closes, &destroyed));
    // This second reference keeps the object alive after CloseHandle drops the table's, so
    // destroyed stays 0 until held is reset.
    std::shared_ptr<win32::KernelObject> held = win32::LookupHandle(h);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(destroyed, 0);
    held.reset();
    EXPECT_EQ(destroyed, 1);
}

TEST(HandleTable, LookupOfWrongKindFails) {
    int closes = 0, destroyed = 0;
    HANDLE h = win32::InsertHandle(std::make_shared<CountingObject>(win32::HandleKind::Thread, &closes, &destroyed));
    SetLastError(0);
    EXPECT_EQ(win32::LookupHandleOf<CountingObject>(h, win32::HandleKind::File), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The close still succeeds, which shows that a lookup of the wrong kind leaves the entry in
    // place.
    EXPECT_TRUE(CloseHandle(h));
}

TEST(HandleTable, CloseHandleRejectsFindHandlesAndBogusValues) {
    int closes = 0, destroyed = 0;
    HANDLE h = win32::InsertHandle(std::make_shared<CountingObject>(win32::HandleKind::Find, &closes, &destroyed));
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(closes, 0);
    // The refused CloseHandle left the entry untouched, so a close whose predicate accepts the
    // Find kind can still reach it, and closes goes from 0 to 1.
    EXPECT_TRUE(win32::CloseKernelHandle(h, [](win32::HandleKind kind) { return kind == win32::HandleKind::Find; }));
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

}  // namespace

namespace {

TEST(HandleTable, ThreadsGetDistinctHandles) {
    constexpr int kThreads = 4;
    constexpr int kHandlesPerThread = 500;
    // Sized before any thread starts, so each thread appends only to its own inner vector and the
    // outer one never reallocates.
    std::vector<std::vector<HANDLE>> made(kThreads);
    std::vector<std::thread> threads;
    int closes = 0, destroyed = 0;
    std::mutex countMutex;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Counting locally keeps the objects' unsynchronised increments within one thread;
            // only the final sums need the mutex.
            int localCloses = 0, localDestroyed = 0;
            for (int i = 0; i < kHandlesPerThread; ++i) {
                made[t].push_back(win32::InsertHandle(
                    std::make_shared<CountingObject>(win32::HandleKind::Event, &localCloses, &localDestroyed)));
            }
            for (HANDLE h : made[t]) {
                EXPECT_TRUE(CloseHandle(h));
            }
            std::lock_guard lock(countMutex);
            closes += localCloses;
            destroyed += localDestroyed;
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::set<HANDLE> distinct;
    for (const auto& handles : made) {
        distinct.insert(handles.begin(), handles.end());
    }
    // The set also holds handles already closed, so reaching 4 * 500 = 2000 requires that no value
    // is reissued during the run, even when one thread finishes before another starts.
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kHandlesPerThread));
    EXPECT_EQ(closes, kThreads * kHandlesPerThread);
    EXPECT_EQ(destroyed, kThreads * kHandlesPerThread);
}

}  // namespace
