// The timing record, its stored body and the timing calculator.
#include "anim_timing.h"

#include <cmath>
#include <cstring>

#include "archive.h"

namespace {

// Stores timing values as a fixed run of bytes and works out from them how long an effect lasts
// and how far along it is. The record's two ways of reading and writing share one encoder and
// decoder, whose offsets must agree. The calculator starts from the duration over all units,
// applies repeats and reversal, and scales by speed last; easing bends the time within one pass,
// which progress then turns into a fraction. Totals are formed wide and saturate at the largest
// DWORD.
DWORD TimingRoundToDword(double value) {
    // Written as a negated test so that NaN also ends up as 0.
    if (!(value > 0.0)) {
        return 0;
    }
    if (value >= 4294967295.0) {
        return 0xFFFFFFFF;
    }
    return static_cast<DWORD>(std::llround(value));
}

// Speed is in thousandths: at 2000 a duration of 3000 becomes 1500. It must not be 0, which the
// callers rule out first.
DWORD TimingScaleBySpeed(DWORD d, DWORD speed) {
    if (speed == 1000) {
        return d;
    }
    return TimingRoundToDword(static_cast<double>(d) * 1000.0 / static_cast<double>(speed));
}

DWORD TimingSaturate(unsigned long long value) {
    return value > 0xFFFFFFFFULL ? 0xFFFFFFFF : static_cast<DWORD>(value);
}

// Bytes go out lowest first whatever the machine's order: 500 in two bytes is 0xF4, 0x01.
void TimingPut(BYTE* at, DWORD value, int size) {
    for (int i = 0; i < size; ++i) {
        at[i] = static_cast<BYTE>(value >> (8 * i));
    }
}

DWORD TimingGet(const BYTE* at, int size) {
    DWORD value = 0;
    for (int i = 0; i < size; ++i) {
        value |= static_cast<DWORD>(at[i]) << (8 * i);
    }
    return value;
}

}  // namespace

// The fields are packed without padding into offsets 0 to 33. Moving one means changing
// AnimTimingDecode too, and stored records would no longer read correctly.
void AnimTimingEncode(const AnimTiming& timing, BYTE out[kAnimTimingBodySize]) {
    TimingPut(out + 0, timing.duration, 4);
    out[4] = timing.trigger;
    TimingPut(out + 5, timing.delay, 4);
    TimingPut(out + 9, static_cast<DWORD>(timing.triggerShape), 4);
    TimingPut(out + 13, static_cast<DWORD>(timing.repeatCount), 4);
    TimingPut(out + 17, timing.repeatDuration, 4);
    TimingPut(out + 21, timing.speed, 4);
    TimingPut(out + 25, timing.accelerate, 2);
    TimingPut(out + 27, timing.decelerate, 2);
    out[29] = timing.autoReverse;
    out[30] = timing.carried1;
    out[31] = timing.carried2;
    out[32] = timing.rewindAtEnd;
    out[33] = timing.restart;
}

// Values are taken as stored, without a range check; the calculator copes with a zero speed and
// with too large easing shares.
void AnimTimingDecode(const BYTE in[kAnimTimingBodySize], AnimTiming& timing) {
    timing.duration = TimingGet(in + 0, 4);
    timing.trigger = in[4];
    timing.delay = TimingGet(in + 5, 4);
    timing.triggerShape = static_cast<LONG>(TimingGet(in + 9, 4));
    timing.repeatCount = static_cast<LONG>(TimingGet(in + 13, 4));
    timing.repeatDuration = TimingGet(in + 17, 4);
    timing.speed = TimingGet(in + 21, 4);
    timing.accelerate = static_cast<WORD>(TimingGet(in + 25, 2));
    timing.decelerate = static_cast<WORD>(TimingGet(in + 27, 2));
    timing.autoReverse = in[29];
    timing.carried1 = in[30];
    timing.carried2 = in[31];
    timing.rewindAtEnd = in[32];
    timing.restart = in[33];
}

int CPDAnimTimingRecord::GetDataSize() {
    // The 34 body bytes and 12 more; it must follow any change to the body layout.
    return 46;
}

bool CPDAnimTimingRecord::AttachDocument(IPDRecordDocument* doc) {
    m_document = doc;
    return true;
}

bool CPDAnimTimingRecord::ReadTimingBody(CPDArchive& ar) {
    BYTE body[kAnimTimingBodySize];
    // The whole body is read into a local buffer first, so a short read leaves the timing as it
    // was.
    if (!m_timing || ar.Read(body, kAnimTimingBodySize) != kAnimTimingBodySize) {
        return false;
    }
    AnimTimingDecode(body, *m_timing);
    return true;
}

bool CPDAnimTimingRecord::WriteTimingBody(CPDArchive& ar) {
    if (!m_timing) {
        return false;
    }
    BYTE body[kAnimTimingBodySize];
    AnimTimingEncode(*m_timing, body);
    return ar.Write(body, kAnimTimingBodySize) == kAnimTimingBodySize;
}

bool CPDAnimTimingRecord::ReadBody(CPDArchive& ar, IPDRecordDocument*, int length) {
    // A shorter record would borrow the bytes of whatever follows it.
    if (length < kAnimTimingBodySize) {
        return false;
    }
    return ReadTimingBody(ar);
}

bool CPDAnimTimingRecord::WriteBody(CPDArchive& ar, IPDRecordDocument*) {
    WriteHeaderOnly(ar, 1);
    return WriteTimingBody(ar);
}

bool CPDAnimTimingRecord::ReadEarly(CPDArchive& ar) {
    return ReadTimingBody(ar);
}

bool CPDAnimTimingRecord::WriteEarly(CPDArchive& ar) {
    return WriteTimingBody(ar);
}

CPDAnimTimingCalc::CPDAnimTimingCalc(const AnimTiming& timing) : m_timing(timing) {}

// A unit count of 0 is raised to 1, which keeps the count minus one from wrapping.
CPDAnimTimingCalc::CPDAnimTimingCalc(const AnimTiming& timing, DWORD unitCount, DWORD unitDelay)
    : m_timing(timing), m_unitCount(unitCount < 1 ? 1 : unitCount), m_unitDelay(unitDelay) {}

DWORD CPDAnimTimingCalc::UnitsDuration() const {
    DWORD d = m_timing.duration;
    if (m_unitCount > 1) {
        // Each unit after the first starts later by a percentage of the duration: 1000 with 5
        // units and a delay of 10 adds 10% four times, giving 1400.
        double extra = static_cast<double>(m_unitDelay) * 0.01 * static_cast<double>(d) *
                       static_cast<double>(m_unitCount - 1);
        return TimingSaturate(static_cast<unsigned long long>(d) + TimingRoundToDword(extra));
    }
    return d;
}

DWORD CPDAnimTimingCalc::GetOnePassDuration() const {
    // Speed 0 gives a zero duration, which GetProgress treats as already finished.
    if (m_timing.speed == 0) {
        return 0;
    }
    return TimingScaleBySpeed(UnitsDuration(), m_timing.speed);
}

// With duration 1000, a repeat count of 3 and auto-reverse the total is 6000; a repeat duration of
// 4000 cuts it to 4000, and speed 2000 then halves that to 2000.
DWORD CPDAnimTimingCalc::GetActiveDuration(bool finite) const {
    if (m_timing.speed == 0) {
        return 0;
    }
    unsigned long long d = UnitsDuration();
    LONG r = m_timing.repeatCount;
    int a = m_timing.autoReverse ? 1 : 0;
    if (r > 0) {
        // Formed wide: many long passes saturate rather than wrap to a short total.
        unsigned long long t = (static_cast<unsigned long long>(r) * d) << a;
        // For a counted repeat the repeat duration can only shorten the total, never stretch it.
        if (m_timing.repeatDuration != 0 && t >= m_timing.repeatDuration) {
            d = m_timing.repeatDuration;
        } else {
            d = t;
        }
    } else if (r == 0) {
        // A count of 0 means a single run, unless a repeat duration sets the length.
        d = m_timing.repeatDuration != 0 ? m_timing.repeatDuration : d << a;
    } else {
        // A negative count repeats without end. Callers that need a real number ask for finite and
        // get one run; the repeat duration is not used in either case.
        if (!finite) {
            return kAnimEndlessDuration;
        }
        d <<= a;
    }
    return TimingScaleBySpeed(TimingSaturate(d), m_timing.speed);
}

// Replaces elapsed with the eased time inside the same pass. Times at or past the end of the pass
// stay unchanged, so a repeated effect must pass in the time within its current pass.
void CPDAnimTimingCalc::Ease(LONG& elapsed, bool reverse) const {
    // A stored record may claim more than a whole pass of speeding up and slowing down;
    // the slowing down gives way, as the importer does it.
    DWORD accel = m_timing.accelerate > 100 ? 100 : m_timing.accelerate;
    DWORD decel = m_timing.decelerate > 100 - accel ? 100 - accel : m_timing.decelerate;
    if (accel == 0 && decel == 0) {
        return;
    }
    DWORD D = GetOnePassDuration();
    if (elapsed <= 0) {
        elapsed = 0;
    }
    DWORD t = static_cast<DWORD>(elapsed);
    if (t >= D) {
        return;
    }
    float Df = static_cast<float>(D);
    double A = std::trunc(static_cast<double>(Df) * accel * 0.01);
    double B = std::trunc(static_cast<double>(Df) * decel * 0.01);
    // A backward pass begins at the effect's end, so the slowing-down share applies first.
    if (reverse) {
        double swap = A;
        A = B;
        B = swap;
    }
    double Dd = static_cast<double>(D);
    // Top speed is chosen so that the eased pass still covers exactly D. With D 1000 and shares of
    // 20 and 20, A and B are 200 and v is 1.25: time 100 becomes 31, 500 stays 500 and 900 becomes
    // 969. The shares never exceed the pass together, so the divisor stays positive.
    double v = static_cast<double>(Df) / ((A + B) * 0.5 + (Dd - B - A));
    double td = static_cast<double>(t);
    double r;
    // The squares are formed in floating point: a 32-bit product wraps from 65536 ms on.
    if (td < A) {
        r = v * (td * td) / (2.0 * A);
    } else if (td <= Dd - B) {
        r = v * (td - A * 0.5);
    } else {
        double rest = Dd - td;
        r = static_cast<double>(Df) - v * (rest * rest) / (2.0 * B);
    }
    elapsed = static_cast<LONG>(std::llround(r));
}

DWORD CPDAnimTimingCalc::EaseFrom(DWORD start, DWORD& tick, bool reverse) const {
    // Unsigned subtraction gives the right elapsed time even when the tick counter has wrapped
    // past zero.
    LONG t = static_cast<LONG>(tick - start);
    Ease(t, reverse);
    tick = start + static_cast<DWORD>(t);
    return tick;
}

double CPDAnimTimingCalc::GetProgress(LONG elapsed, bool reverse) const {
    DWORD D = GetOnePassDuration();
    // A pass without length is complete at once, in either direction.
    if (D == 0) {
        return 1.0;
    }
    // Widened because D may exceed the range of a LONG. In reverse, 250 of 1000 gives 0.75.
    long long t = elapsed;
    if (reverse) {
        t = static_cast<long long>(D) - t;
    }
    if (t < 0) {
        return 0.0;
    }
    if (t > static_cast<long long>(D)) {
        return 1.0;
    }
    return static_cast<double>(t) / static_cast<double>(D);
}

DWORD AnimPassCount(DWORD onePass, DWORD active) {
    if (onePass == 0) {
        return 0;
    }
    // Counts a started pass as a whole one: 2500 over 1000 gives 3. Adding the remainder test
    // avoids the overflow that rounding up by addition could cause.
    return active / onePass + (active % onePass != 0 ? 1 : 0);
}

DWORD AnimEstimatePlayTime(const AnimPlanEntry* entries, int count, int first) {
    if (!entries || count <= 0) {
        return 0;
    }
    unsigned long long total = 0;
    for (int i = first < 0 ? 0 : first; i < count; ++i) {
        const AnimPlanEntry& e = entries[i];
        // Entries with other triggers add no time of their own.
        if (e.trigger == kAnimTriggerOnClick || e.trigger == kAnimTriggerAfterPrevious) {
            total += static_cast<unsigned long long>(e.delay) + e.finiteActive;
        }
        if (i + 1 < count) {
            if (entries[i + 1].trigger == kAnimTriggerOnClick) {
                // Each click still to come adds 2000 and the end of the list 6000. Two click
                // entries without delay, lasting 1000 and 500, give 1000 + 2000 + 500 + 6000 =
                // 9500.
                total += 2000;
            }
        } else {
            total += 6000;
        }
    }
    return TimingSaturate(total);
}
