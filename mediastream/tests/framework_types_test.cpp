/*
 * Checks small helper types one by one: header names that ignore case, the copying of proxy
 * settings, and the counter, mutex and stop flag that deal with threads. Each test builds its own
 * objects, so no state passes between them.
 */
#include "http_atom.h"
#include "proxy_info.h"
#include "thread_checks.h"

#include <gtest/gtest.h>

#include <thread>

TEST(CCmHttpAtom, OrdersNamesWithoutRegardToCase) {
    EXPECT_TRUE(CCmHttpAtom("Accept") < CCmHttpAtom("content-length"));
    // Neither spelling sorts before the other, so the ordering treats them as the same name.
    EXPECT_FALSE(CCmHttpAtom("CSeq") < CCmHttpAtom("cseq"));
    EXPECT_FALSE(CCmHttpAtom("cseq") < CCmHttpAtom("CSeq"));
    CCmHttpAtomList list;
    EXPECT_TRUE(list.Add("Session"));
    EXPECT_FALSE(list.Add("SESSION"));
    EXPECT_TRUE(list.Contains("session"));
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(CCmHttpAtom().get(), nullptr);
}

TEST(CCmHttpProxyInfo, CopiesEveryFieldAndClearsTheFirstTryFlag) {
    CCmHttpProxyInfo proxy("proxy.local", 8080, PROXY_TYPE_HTTP);
    proxy.SetUserName("u");
    proxy.SetPasswd("p");
    EXPECT_EQ(proxy.IsFirstTryWithoutUserName(), 1u);
    proxy.SetFirstTryedWithoutUserName();
    CCmHttpProxyInfo copy(proxy);
    EXPECT_EQ(copy.GetUserNameA(), "u");
    EXPECT_EQ(copy.GetPasswd(), "p");
    EXPECT_EQ(copy.GetHostName(), "proxy.local");
    EXPECT_EQ(copy.GetPort(), 8080);
    EXPECT_EQ(copy.GetProxyType(), PROXY_TYPE_HTTP);
    // The flag read 1 at first and was cleared before the copy was made, so the copy must show 0.
    EXPECT_EQ(copy.IsFirstTryWithoutUserName(), 0u);
}

TEST(CCmSingleThreadCounter, CountsAndNoticesOtherThreads) {
    CCmAtomicOperationT<CCmMutexNullSingleThread> counter(5);
    EXPECT_EQ(counter++, 5);
    EXPECT_EQ(counter.GetValue(), 6);
    EXPECT_EQ(--counter, 5);
    EXPECT_TRUE(counter.IsSingleThreaded());
    // The join comes before the next reads, so the two threads never touch the counter at once.
    // The foreign increment still counts, from 5 to 6, but it ends the single-thread state.
    std::thread([&counter] { ++counter; }).join();
    EXPECT_FALSE(counter.IsSingleThreaded());
    EXPECT_EQ(counter.GetValue(), 6);
}

TEST(CCmThreadChecks, MutexAndStopFlagKeepTheirOwner) {
    CCmMutexNullSingleThread mutex;
    EXPECT_EQ(mutex.Lock(), 0);
    EXPECT_EQ(mutex.UnLock(), 0);
    bool otherIsOwner = true;
    std::thread([&] { otherIsOwner = mutex.IsOwnerThread(); }).join();
    EXPECT_FALSE(otherIsOwner);
    EXPECT_TRUE(CCmThreadManager::IsEqualCurrentThread(CCmThreadManager::GetThreadSelfId()));
    CCmStopFlag flag;
    EXPECT_EQ(flag.IsFlagStopped(), 1);
    EXPECT_EQ(CCmTransportParameter().GetPriority(), 2u);
}
