/*
 * Exercises the base string, pointer array, module and mutex classes directly, mostly at their
 * edges: empty patterns, embedded zeros, indexes out of range and missing libraries. The module
 * test needs a loadable MBPACK.DLL.
 */
#include "orvbase/module.h"
#include "orvbase/mutex.h"
#include "orvbase/orv_string.h"
#include "orvbase/ptr_arr.h"

#include <gtest/gtest.h>

TEST(ORVString, ReplaceDoesNotRescanWhatItInserted) {
    ORVString text("a&b&&c");
    EXPECT_EQ(text.Replace("&", "&amp;"), 3);
    EXPECT_EQ(text, ORVString("a&amp;b&amp;&amp;c"));
    EXPECT_EQ(text.Replace("", "x"), 0);
    // The explicit length keeps the embedded zero; the one-argument constructor would stop after
    // "a".
    ORVString bytes("a\0b", 3);
    EXPECT_EQ(bytes.GetLength(), 3u);
}

TEST(ORVPtrArr, KeepsOrderAndIgnoresBadIndexes) {
    int a = 0, b = 0, c = 0;
    ORVPtrArr arr;
    arr.Add(&a);
    arr.Add(&c);
    arr.InsertAt(1, &b);
    ASSERT_EQ(arr.GetSize(), 3);
    EXPECT_EQ(arr[1], &b);
    EXPECT_EQ(arr.GetAt(3), nullptr);
    // Index 7 is out of range and removes nothing, so the next call takes &a away and &b moves to
    // the front.
    arr.RemoveAt(7);
    arr.RemoveAt(0);
    EXPECT_EQ(arr.GetAt(0), &b);
}

TEST(ORVModule, LoadsByWindowsNameAndReportsMissingModules) {
    ORVModule module;
    EXPECT_FALSE(module.Load("surely_not_here.dll"));
    EXPECT_FALSE(module.IsLoaded());
    EXPECT_EQ(module.GetProcAddress("x"), nullptr);
    ASSERT_TRUE(module.Load("MBPACK.DLL"));
    EXPECT_NE(module.GetProcAddress("Compress"), nullptr);
    EXPECT_EQ(module.GetProcAddress("surely_not_a_function"), nullptr);
    module.Unload();
    EXPECT_FALSE(module.IsLoaded());
}

TEST(ORVMutex, IsRecursive) {
    ORVMutex mutex;
    ORVMutexLock outer(mutex);
    // The outer lock already belongs to this thread, so only a recursive mutex grants this; the
    // extra level needs its own Unlock.
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();
}
