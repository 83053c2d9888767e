/*
 * Checks the tick counters, the performance counter and the conversions between SYSTEMTIME and
 * FILETIME. Ticks and FromTicks turn a FILETIME into one 64-bit count of 100 ns units and back, so
 * times can be compared and subtracted. The clock tests sleep briefly and accept a wide upper
 * limit, since a busy machine may wake late. The conversion tests use fixed instants and do not
 * depend on the current time.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// The high half is widened before the shift; as a 32-bit value it could not be shifted by 32.
ULONGLONG Ticks(const FILETIME& time) {
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The first cast keeps the low 32 bits, matching the field order low, high.
FILETIME FromTicks(ULONGLONG ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

TEST(TickCount, RunsForwardAtMillisecondPace) {
    DWORD tick = GetTickCount();
    DWORD mmTime = timeGetTime();
    ULONGLONG tick64 = GetTickCount64();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    DWORD tickElapsed = GetTickCount() - tick;  // unsigned difference survives a wrap
    DWORD mmElapsed = timeGetTime() - mmTime;
    ULONGLONG elapsed64 = GetTickCount64() - tick64;
    for (ULONGLONG elapsed : {static_cast<ULONGLONG>(tickElapsed), static_cast<ULONGLONG>(mmElapsed), elapsed64}) {
        // One millisecond of slack below the 30 slept; the upper limit only catches a wrong unit
        // or rate.
        EXPECT_GE(elapsed, 29u);
        EXPECT_LT(elapsed, 5000u);
    }
    DWORD low64 = static_cast<DWORD>(GetTickCount64());
    // low64 is read first, so this difference is 0 or 1 on a shared clock. Reading them the other
    // way round could wrap it to a huge value.
    EXPECT_LE(GetTickCount() - low64, 1u) << "same clock, low 32 bits";
}

TEST(TickCount, NeverGoesBack) {
    DWORD last = GetTickCount();
    LARGE_INTEGER lastCount;
    ASSERT_TRUE(QueryPerformanceCounter(&lastCount));
    for (int i = 0; i < 10000; ++i) {
        DWORD now = GetTickCount();
        LARGE_INTEGER count;
        QueryPerformanceCounter(&count);
        // A step back wraps in unsigned arithmetic, 5 - 6 giving 4294967295, so this one limit
        // catches both backward steps and large jumps.
        ASSERT_LE(now - last, 1000u);
        ASSERT_GE(count.QuadPart, lastCount.QuadPart);
        last = now;
        lastCount = count;
    }
}

TEST(PerformanceCounter, CountsAtItsStatedFrequency) {
    LARGE_INTEGER frequency, before, after;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 10'000'000);
    ASSERT_TRUE(QueryPerformanceCounter(&before));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(QueryPerformanceCounter(&after));
    // Multiplying first keeps the fraction: 200,000 counts * 1000 / 10,000,000 is 20 ms.
    LONGLONG elapsedMs = (after.QuadPart - before.QuadPart) * 1000 / frequency.QuadPart;
    EXPECT_GE(elapsedMs, 19);
    EXPECT_LT(elapsedMs, 5000);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

// The fields are unsigned, so those that start at 0 need only an upper limit. The weekday runs
// from 0 for Sunday to 6.
void ExpectSane(const SYSTEMTIME& t) {
    EXPECT_GE(t.wYear, 2020);
    EXPECT_GE(t.wMonth, 1);
    EXPECT_LE(t.wMonth, 12);
    EXPECT_GE(t.wDay, 1);
    EXPECT_LE(t.wDay, 31);
    EXPECT_LE(t.wDayOfWeek, 6);
    EXPECT_LT(t.wHour, 24);
    EXPECT_LT(t.wMinute, 60);
    EXPECT_LT(t.wSecond, 60);
    EXPECT_LT(t.wMilliseconds, 1000);
}

TEST(SystemTime, NowIsSaneAndAgreesWithTheFileTimeClock) {
    SYSTEMTIME utc, local;
    FILETIME now;
    GetSystemTime(&utc);
    GetLocalTime(&local);
    GetSystemTimeAsFileTime(&now);
    ExpectSane(utc);
    ExpectSane(local);

    FILETIME fromSystem;
    ASSERT_TRUE(SystemTimeToFileTime(&utc, &fromSystem));
    // utc was read before now and holds whole milliseconds, so the difference is normally small
    // and positive. If the two clocks disagreed the other way, it would wrap and fail the limit.
    ULONGLONG difference = Ticks(now) - Ticks(fromSystem);
    EXPECT_LT(difference, 2 * 10'000'000ULL) << "within two seconds";

    // The day of the week follows from the date.
    SYSTEMTIME roundTrip;
    ASSERT_TRUE(FileTimeToSystemTime(&fromSystem, &roundTrip));
    EXPECT_EQ(roundTrip.wDayOfWeek, utc.wDayOfWeek);
}

// ticks counts 100 ns units from the start of 1601, and time is the same instant split into
// fields.
struct Instant {
    ULONGLONG ticks;
    SYSTEMTIME time;
};

TEST(SystemTime, ConvertsKnownInstantsBothWays) {
    // The third field is the weekday, before the day of the month. 1970 starts 134,774 days after
    // Monday 1 January 1601; that is 3 more than a multiple of 7, hence Thursday, 4. The last
    // entry takes 5807 from the largest accepted count to reach a whole millisecond, as SYSTEMTIME
    // holds nothing finer.
    const Instant cases[] = {
        {0, {1601, 1, 1, 1, 0, 0, 0, 0}},                                      // a Monday
        {116'444'736'000'000'000ULL, {1970, 1, 4, 1, 0, 0, 0, 0}},             // Thursday
        {125'911'584'000'000'000ULL, {2000, 1, 6, 1, 0, 0, 0, 0}},             // Saturday
        {125'963'012'967'890'000ULL, {2000, 2, 2, 29, 12, 34, 56, 789}},       // leap day, Tuesday
        {130'644'576'000'000'000ULL, {2014, 12, 3, 31, 0, 0, 0, 0}},           // Wednesday
        {157'520'159'999'990'000ULL, {2100, 2, 0, 28, 23, 59, 59, 999}},       // no leap day in 2100
        {0x7FFF'FFFF'FFFF'FFFFULL - 5807, {30828, 9, 4, 14, 2, 48, 5, 477}},   // the last instant
    };
    for (const Instant& c : cases) {
        SCOPED_TRACE(c.time.wYear);
        FILETIME file = FromTicks(c.ticks);
        SYSTEMTIME system{};
        ASSERT_TRUE(FileTimeToSystemTime(&file, &system));
        EXPECT_EQ(system.wYear, c.time.wYear);
        EXPECT_EQ(system.wMonth, c.time.wMonth);
        EXPECT_EQ(system.wDayOfWeek, c.time.wDayOfWeek);
        EXPECT_EQ(system.wDay, c.time.wDay);
        EXPECT_EQ(system.wHour, c.time.wHour);
        EXPECT_EQ(system.wMinute, c.time.wMinute);
        EXPECT_EQ(system.wSecond, c.time.wSecond);
        EXPECT_EQ(system.wMilliseconds, c.time.wMilliseconds);
        // The way back stops at the end of year 30827, while a FILETIME reaches into 30828, so the
        // last case is checked in one direction only.
        if (c.time.wYear <= 30827) {
            FILETIME back;
            ASSERT_TRUE(SystemTimeToFileTime(&c.time, &back));
            EXPECT_EQ(Ticks(back), c.ticks);
        }
    }
}

TEST(SystemTime, RefusesImpossibleTimes) {
    // Each entry breaks one limit: month 13 or 0, a day its month lacks, hour 24, minute or second
    // 60, millisecond 1000, or a year outside 1601 to 30827. 1900 is divisible by 100 but not by
    // 400, so it has no 29 February.
    const SYSTEMTIME bad[] = {
        {2000, 13, 0, 1, 0, 0, 0, 0},  {2000, 0, 0, 1, 0, 0, 0, 0},    {1900, 2, 0, 29, 0, 0, 0, 0},
        {2001, 2, 0, 29, 0, 0, 0, 0},  {2000, 4, 0, 31, 0, 0, 0, 0},   {2000, 1, 0, 0, 0, 0, 0, 0},
        {2000, 1, 0, 1, 24, 0, 0, 0},  {2000, 1, 0, 1, 0, 60, 0, 0},   {2000, 1, 0, 1, 0, 0, 60, 0},
        {2000, 1, 0, 1, 0, 0, 0, 1000}, {1600, 12, 0, 31, 0, 0, 0, 0}, {30828, 1, 0, 1, 0, 0, 0, 0},
    };
    for (const SYSTEMTIME& t : bad) {
        SCOPED_TRACE(testing::Message() << t.wYear << "-" << t.wMonth << "-" << t.wDay << " " << t.wHour << ":"
                                        << t.wMinute << ":" << t.wSecond << "." << t.wMilliseconds);
        // The marker values show whether a refused call wrote to its output.
        FILETIME file{1, 2};
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&t, &file));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_EQ(file.dwLowDateTime, 1u);
    }
    // The first count with the top bit set, one past the largest that converts.
    FILETIME tooLate = FromTicks(0x8000'0000'0000'0000ULL);
    SYSTEMTIME out;
    EXPECT_FALSE(FileTimeToSystemTime(&tooLate, &out));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
