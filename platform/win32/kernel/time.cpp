// Tick counts, wall-clock time and the conversions between FILETIME and SYSTEMTIME.
#include "file_info.h"

#include <ctime>

namespace win32 {
namespace {

// Answers the Windows clock calls from the POSIX clocks and converts between FILETIME ticks and
// calendar fields with its own integer arithmetic. Elapsed-time calls read CLOCK_MONOTONIC, so
// setting the wall clock does not move them; date calls read CLOCK_REALTIME. Both conversions go
// through a day count: ticks are split into days and seconds of the day, and the civil-date
// helpers turn days into year, month and day or back. The functions share constants but keep no
// state between calls.
constexpr ULONGLONG kMillisecondsPerSecond = 1000;
constexpr ULONGLONG kNanosecondsPerMillisecond = 1'000'000;
constexpr ULONGLONG kPerformanceFrequency = 10'000'000;
constexpr ULONGLONG kTicksPerMillisecond = kFileTimeTicksPerSecond / kMillisecondsPerSecond;
constexpr int64_t kSecondsPerDay = 86400;
constexpr WORD kFirstYear = 1601;
constexpr WORD kLastYear = 30827;
// Days from 0000-03-01 (proleptic Gregorian) to 1601-01-01.
constexpr int64_t kDaysTo1601 = 584694;

timespec Now(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return now;
}

// Seconds are widened to 64 bits before the multiplication, so the sum does not wrap here; callers
// that return a DWORD cut it down themselves.
ULONGLONG MonotonicMilliseconds() {
    timespec now = Now(CLOCK_MONOTONIC);
    return static_cast<ULONGLONG>(now.tv_sec) * kMillisecondsPerSecond +
           static_cast<ULONGLONG>(now.tv_nsec) / kNanosecondsPerMillisecond;
}

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// month must be 1 to 12, as it indexes the table; SystemTimeToFileTime checks the month before it
// calls this.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Civil date <-> days since 0000-03-01, the proleptic Gregorian calendar in 400-year eras.
int64_t DaysFromCivil(int64_t year, int month, int day) {
    // Years run from March here, so January and February belong to the year before and a leap day
    // is the last day of its year.
    year -= month <= 2;
    int64_t era = year / 400;
    int64_t yearOfEra = year - era * 400;
    // March to July make 153 days and August to December repeat the same pattern, so the fraction
    // gives the days before a month: March 0, April 31, May 61.
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 2000-02-29 falls in March-based year 1999: era 4, year 399 of it, day 365, which makes day
    // 146096, the last of the era.
    return era * 146097 + dayOfEra;
}

void CivilFromDays(int64_t days, int64_t& year, int& month, int& day) {
    int64_t era = days / 146097;
    int64_t dayOfEra = days - era * 146097;
    // The corrections take out the leap days before the division by 365, so the last day of a leap
    // year does not spill into the next year. Day 146096 gives (146096 - 100 + 4 - 1) / 365 = 399.
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = yearOfEra + era * 400 + (month <= 2);
}

SYSTEMTIME FromBrokenDown(const tm& parts, long nanoseconds) {
    SYSTEMTIME out{};
    // tm counts years from 1900 and months from 0; weekdays start at Sunday = 0 in both
    // structures.
    out.wYear = static_cast<WORD>(parts.tm_year + 1900);
    out.wMonth = static_cast<WORD>(parts.tm_mon + 1);
    out.wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    out.wDay = static_cast<WORD>(parts.tm_mday);
    out.wHour = static_cast<WORD>(parts.tm_hour);
    out.wMinute = static_cast<WORD>(parts.tm_min);
    // A leap second shows as the last second of its minute.
    out.wSecond = static_cast<WORD>(parts.tm_sec > 59 ? 59 : parts.tm_sec);
    out.wMilliseconds = static_cast<WORD>(nanoseconds / static_cast<long>(kNanosecondsPerMillisecond));
    return out;
}

}  // namespace
}  // namespace win32

// The cast keeps the low 32 bits, so the count starts again from 0 after 2^32 ms, about 49.7 days.
// Unsigned subtraction of two readings stays right across one such wrap.
extern "C" DWORD WINAPI GetTickCount() {
    return static_cast<DWORD>(win32::MonotonicMilliseconds());
}

extern "C" ULONGLONG WINAPI GetTickCount64() {
    return win32::MonotonicMilliseconds();
}

extern "C" DWORD WINAPI timeGetTime() {
    return static_cast<DWORD>(win32::MonotonicMilliseconds());
}

extern "C" void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime) {
    timespec now = win32::Now(CLOCK_REALTIME);
    tm parts{};
    gmtime_r(&now.tv_sec, &parts);
    *lpSystemTime = win32::FromBrokenDown(parts, now.tv_nsec);
}

extern "C" void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) {
    timespec now = win32::Now(CLOCK_REALTIME);
    tm parts{};
    localtime_r(&now.tv_sec, &parts);
    *lpSystemTime = win32::FromBrokenDown(parts, now.tv_nsec);
}

extern "C" void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
    *lpSystemTimeAsFileTime = win32::FileTimeFromUnix(win32::Now(CLOCK_REALTIME));
}

extern "C" BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
    if (!lpFileTime || !lpSystemTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ULONGLONG ticks = (static_cast<ULONGLONG>(lpFileTime->dwHighDateTime) << 32) | lpFileTime->dwLowDateTime;
    // The original refuses times with the top bit set (past the year 30827).
    if (ticks >> 63) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Anything finer than a millisecond is dropped, so a FILETIME taken to SYSTEMTIME and back can
    // lose up to 9,999 ticks.
    ULONGLONG milliseconds = ticks / win32::kTicksPerMillisecond;
    auto totalSeconds = static_cast<int64_t>(milliseconds / win32::kMillisecondsPerSecond);
    int64_t days = totalSeconds / win32::kSecondsPerDay;
    int64_t secondOfDay = totalSeconds % win32::kSecondsPerDay;
    int64_t year = 0;
    int month = 0, day = 0;
    win32::CivilFromDays(days + win32::kDaysTo1601, year, month, day);

    SYSTEMTIME out{};
    out.wYear = static_cast<WORD>(year);
    out.wMonth = static_cast<WORD>(month);
    // 1601-01-01 was a Monday.
    out.wDayOfWeek = static_cast<WORD>((days + 1) % 7);
    out.wDay = static_cast<WORD>(day);
    out.wHour = static_cast<WORD>(secondOfDay / 3600);
    out.wMinute = static_cast<WORD>(secondOfDay / 60 % 60);
    out.wSecond = static_cast<WORD>(secondOfDay % 60);
    out.wMilliseconds = static_cast<WORD>(milliseconds % win32::kMillisecondsPerSecond);
    *lpSystemTime = out;
    return TRUE;
}

extern "C" BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) {
    if (!lpSystemTime || !lpFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const SYSTEMTIME& st = *lpSystemTime;
    // The month test must come before DaysInMonth, which indexes by it. The first year keeps the
    // day count from going negative before the unsigned cast below, and the last keeps the ticks
    // under 2^63, which FileTimeToSystemTime accepts. wDayOfWeek is ignored.
    bool valid = st.wYear >= win32::kFirstYear && st.wYear <= win32::kLastYear && st.wMonth >= 1 && st.wMonth <= 12 &&
                 st.wDay >= 1 && st.wDay <= win32::DaysInMonth(st.wYear, st.wMonth) && st.wHour < 24 &&
                 st.wMinute < 60 && st.wSecond < 60 && st.wMilliseconds < 1000;
    if (!valid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t days = win32::DaysFromCivil(st.wYear, st.wMonth, st.wDay) - win32::kDaysTo1601;
    int64_t seconds = days * win32::kSecondsPerDay + st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
    ULONGLONG ticks = static_cast<ULONGLONG>(seconds) * win32::kFileTimeTicksPerSecond +
                      st.wMilliseconds * win32::kTicksPerMillisecond;
    lpFileTime->dwLowDateTime = static_cast<DWORD>(ticks);
    lpFileTime->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return TRUE;
}

extern "C" BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
    if (!lpPerformanceCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    timespec now = win32::Now(CLOCK_MONOTONIC);
    // One count is 100 ns, so 2 s and 500 ns read as 20,000,005. The frequency has to divide a
    // billion evenly, or the counts drift from what QueryPerformanceFrequency reports.
    constexpr long kNanosecondsPerCount = 1'000'000'000 / static_cast<long>(win32::kPerformanceFrequency);
    lpPerformanceCount->QuadPart = static_cast<LONGLONG>(now.tv_sec) * static_cast<LONGLONG>(win32::kPerformanceFrequency) +
                                   now.tv_nsec / kNanosecondsPerCount;
    return TRUE;
}

extern "C" BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
    if (!lpFrequency) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    lpFrequency->QuadPart = static_cast<LONGLONG>(win32::kPerformanceFrequency);
    return TRUE;
}
