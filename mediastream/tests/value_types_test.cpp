/*
 * Pins the arithmetic and storage rules of three value types: time values, socket addresses and
 * the mutex-guarded counter. The cases concentrate on signs, carries and byte order, where a
 * changed implementation would still compile but give other numbers. The address tests expect the
 * byte order of a little-endian machine.
 */
#include "atomic_operation.h"
#include "inet_addr.h"
#include "time_value.h"

#include <gtest/gtest.h>

TEST(CCmTimeValue, MillisecondConversionsTruncateTowardZero) {
    CCmTimeValue t;
    // -1500 ms splits into -1 s and -500000 us: both parts carry the sign, and neither is rounded
    // down to -2 s.
    t.SetByTotalMsec(-1500);
    EXPECT_EQ(t.GetSec(), -1);
    EXPECT_EQ(t.GetUsec(), -500000);
    // 2 s and 999999 us are 2999.999 ms; the fraction is cut off, not rounded up to 3000.
    EXPECT_EQ(CCmTimeValue(2, 999999).GetTotalInMsec(), 2999);
    EXPECT_EQ(t.GetTotalInMsec(), -1500);
}

TEST(CCmTimeValue, NormalizesSumsDifferencesAndDoubles) {
    // Microseconds stay below one second in size and never oppose the sign of the seconds. (1,
    // 1500000) carries to 2 s and 500000 us; (-1, 1) totals -999999 us, so the seconds become 0
    // and the microseconds hold the sign.
    struct Case {
        CCmTimeValue value;
        LONG sec, usec;
    } cases[] = {
        {CCmTimeValue(1, 1500000), 2, 500000},
        {CCmTimeValue(1, -1), 0, 999999},
        {CCmTimeValue(-1, 1), 0, -999999},
        {CCmTimeValue(1, 600000) + CCmTimeValue(0, 600000), 2, 200000},
        {CCmTimeValue(1, 0) - CCmTimeValue(0, 250000), 0, 750000},
        {CCmTimeValue(2.75), 2, 750000},
        {CCmTimeValue(-1.5), -1, -500000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.GetSec(), c.sec);
        EXPECT_EQ(c.value.GetUsec(), c.usec);
    }
    EXPECT_EQ(CCmTimeValue(5).GetUsec(), 0);
    EXPECT_LT(CCmTimeValue(1, 5), CCmTimeValue(1, 6));
    EXPECT_GT(CCmTimeValue(2, 0), CCmTimeValue(1, 999999));
    EXPECT_LT(CCmTimeValue(-2, 0), CCmTimeValue(1, 0));
}

TEST(CCmInetAddr, ConvertsDottedTexts) {
    struct Case {
        const char* text;
        bool ok;
        DWORD bytes;
    } cases[] = {
        {"255.255.255.255", true, 0xFFFFFFFFu},
        {"1.2.3.256", false, 0xFFFFFFFFu},
        {"", true, 0},
        {nullptr, true, 0},
        {"10.0.0.1", true, 0x0100000Au},
    };
    for (const Case& c : cases) {
        DWORD out = 7;
        EXPECT_EQ(CCmInetAddr::IpAddrStringTo4Bytes(c.text, out), c.ok);
        EXPECT_EQ(out, c.bytes);
    }
}

TEST(CCmInetAddr, KeepsTheSocketLayoutAndComparesWithoutTheHostName) {
    CCmInetAddr a("10.0.0.1", 554);
    EXPECT_EQ(a.GetSize(), 16u);
    // The port lies at offset 2 with its high byte first: 554 is 0x022A, hence 0x02 and 0x2A. The
    // four address bytes follow from offset 4 in dotted order.
    const BYTE* raw = reinterpret_cast<const BYTE*>(a.GetPtr());
    EXPECT_EQ(raw[2], 0x02);
    EXPECT_EQ(raw[3], 0x2A);
    EXPECT_EQ(raw[4], 10);
    EXPECT_EQ(raw[7], 1);
    EXPECT_EQ(a.GetPort(), 554);
    EXPECT_EQ(a.GetIpDisplayName(), "10.0.0.1");
    EXPECT_TRUE(a.IsResolved());

    CCmInetAddr named("media.example", 554);
    EXPECT_FALSE(named.IsResolved());
    EXPECT_EQ(named.GetIpDisplayName(), "media.example");
    // With FALSE the number is taken in host order: 0x0A000001 becomes 10.0.0.1. The two objects
    // then compare equal although one was built from a name.
    named.SetIpAddrBy4Bytes(0x0A000001, FALSE);
    EXPECT_TRUE(named.IsResolved());
    EXPECT_TRUE(named == a);
    named.SetPortA(555);
    EXPECT_TRUE(a < named);
}

TEST(CCmInetAddr, OrdersByTheAddressThenThePortAsStored) {
    // Both in network byte order, read as numbers of this machine: 10.0.0.1 is stored as
    // 0x0100000A, 9.0.0.2 as 0x02000009; port 256 as 0x0001, port 1 as 0x0100.
    const struct {
        const char* a;
        WORD aPort;
        const char* b;
        WORD bPort;
    } cases[] = {
        {"10.0.0.1", 80, "9.0.0.2", 80},
        {"10.0.0.1", 9000, "9.0.0.2", 1},
        {"10.0.0.1", 256, "10.0.0.1", 1},
        {"0.0.0.1", 1, "0.0.0.2", 1},
    };
    for (const auto& c : cases) {
        const CCmInetAddr a(c.a, c.aPort), b(c.b, c.bPort);
        // Checking both directions also catches a comparison that treats the two as equal or calls
        // each less than the other.
        EXPECT_TRUE(a < b) << c.a << ":" << c.aPort << " " << c.b << ":" << c.bPort;
        EXPECT_FALSE(b < a) << c.a << ":" << c.aPort << " " << c.b << ":" << c.bPort;
    }
}

TEST(CCmAtomicOperation, PrefixAndPostfixReturnNewAndOldValues) {
    CCmAtomicOperationT<CCmMutexThread> counter(5);
    EXPECT_EQ(counter++, 5);
    EXPECT_EQ(counter.GetValue(), 6);
    EXPECT_EQ(++counter, 7);
    // The value runs 5, 6, 7, 4, 6, 5; compound assignments return the new value, as the prefix
    // forms do.
    EXPECT_EQ(counter -= 3, 4);
    EXPECT_EQ(counter += 2, 6);
    EXPECT_EQ(counter--, 6);
    EXPECT_TRUE(counter == 5);
    EXPECT_TRUE(counter < 6);
}
