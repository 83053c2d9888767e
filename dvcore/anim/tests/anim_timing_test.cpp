// Timing records: durations, easing and progress, and the stored body in both forms.
#include "anim_timing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../../model/tests/fake_record_document.h"
#include "archive.h"

namespace {

// Builds a record from the fields the duration rules depend on. The defaults mean normal speed
// (1000, so 2000 plays twice as fast), no reversing and no repeat limit; the fields not set here
// keep what AnimTiming gives them.
AnimTiming TimingOf(DWORD duration, LONG repeat, DWORD speed = 1000, BYTE autoReverse = 0,
                    DWORD repeatDuration = 0) {
    AnimTiming t;
    t.duration = duration;
    t.repeatCount = repeat;
    t.speed = speed;
    t.autoReverse = autoReverse;
    t.repeatDuration = repeatDuration;
    return t;
}

struct TimingDurationCase {
    const char* name;
    AnimTiming timing;
    // Number of text units sharing the pass. Each unit after the first starts unitDelay percent of
    // the duration later, so 5 units at 10 on 1000 ms last 1000 + 4 x 100 = 1400.
    DWORD unitCount;
    DWORD unitDelay;
    // One pass is already scaled by speed and stretched by the text units, but takes in neither
    // the reverse leg nor the repeats.
    DWORD onePass;
    // Expected from GetActiveDuration(false), where a negative repeat count gives
    // kAnimEndlessDuration.
    DWORD endless;
    // Expected from GetActiveDuration(true), where a negative repeat count counts as one play:
    // 1000, or 2000 when the pass also reverses.
    DWORD finite;
};

TEST(AnimTimingCalc, DurationsByRecord) {
    // The total is one pass, doubled for auto-reverse, times the repeat count, then cut by a
    // non-zero repeat duration: 1000 x 2 x 3 = 6000, which a limit of 4000 cuts and one of 7000
    // leaves alone. A repeat count of zero runs up to the limit if there is one and otherwise
    // plays once. Speed zero gives no duration at all, even for an endless record.
    const TimingDurationCase cases[] = {
        {"double speed", TimingOf(1000, 1, 2000), 1, 0, 500, 500, 500},
        {"third speed rounds", TimingOf(1000, 1, 3000), 1, 0, 333, 333, 333},
        {"rounds half up", TimingOf(500, 1, 3000), 1, 0, 167, 167, 167},
        {"repeat auto-reverse", TimingOf(1000, 3, 1000, 1), 1, 0, 1000, 6000, 6000},
        {"repeat duration cuts", TimingOf(1000, 3, 1000, 1, 4000), 1, 0, 1000, 4000, 4000},
        {"repeat duration above total", TimingOf(1000, 3, 1000, 1, 7000), 1, 0, 1000, 6000, 6000},
        {"endless -1", TimingOf(1000, -1), 1, 0, 1000, kAnimEndlessDuration, 1000},
        {"endless -2 reversing", TimingOf(1000, -2, 1000, 1), 1, 0, 1000, kAnimEndlessDuration, 2000},
        {"zero repeat with limit", TimingOf(1000, 0, 1000, 0, 2500), 1, 0, 1000, 2500, 2500},
        {"zero repeat reversing", TimingOf(1000, 0, 1000, 1), 1, 0, 1000, 2000, 2000},
        {"speed zero", TimingOf(1000, 3, 0), 1, 0, 0, 0, 0},
        {"speed zero endless", TimingOf(1000, -1, 0), 1, 0, 0, 0, 0},
        {"text units", TimingOf(1000, 1), 5, 10, 1400, 1400, 1400},
        {"text units at double speed", TimingOf(1000, 2, 2000), 5, 10, 700, 1400, 1400},
        {"zero units count as one", TimingOf(1000, 1), 0, 10, 1000, 1000, 1000},
        // 5 x 1e9 wraps to 705032704 in 32 bits: a long total must not turn short.
        {"long total saturates", TimingOf(1000000000, 5), 1, 0, 1000000000, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPDAnimTimingCalc calc(c.timing, c.unitCount, c.unitDelay);
        EXPECT_EQ(calc.GetOnePassDuration(), c.onePass);
        EXPECT_EQ(calc.GetActiveDuration(false), c.endless);
        EXPECT_EQ(calc.GetActiveDuration(true), c.finite);
    }
}

struct TimingEaseCase {
    const char* name;
    DWORD duration;
    // Accelerate and decelerate are percentages of the pass, spent speeding up at its start and
    // slowing down at its end.
    WORD accelerate;
    WORD decelerate;
    bool reverse;
    LONG in;
    LONG out;
};

TEST(AnimTimingCalc, EaseBendsElapsedTime) {
    // With shares a and d of a pass T, the top speed is v = 1 / (1 - a/2 - d/2). Speeding up
    // covers v x t x t / (2aT), so 50/50 at 250 gives 2 x 62500 / 1000 = 125. Slowing down mirrors
    // this from the end: 750 gives 1000 - 125 = 875. With 20 percent acceleration alone v is 1.11,
    // so 100 gives 28 and 900 gives 1000 - 111 = 889. Reversing swaps the two ends, so 100 becomes
    // 1000 - 889 = 111.
    const TimingEaseCase cases[] = {
        {"accel phase", 1000, 50, 50, false, 250, 125},
        {"middle", 1000, 50, 50, false, 500, 500},
        {"decel phase", 1000, 50, 50, false, 750, 875},
        {"accel 20 early", 1000, 20, 0, false, 100, 28},
        {"accel 20 late", 1000, 20, 0, false, 900, 889},
        {"accel 20 reversed early", 1000, 20, 0, true, 100, 111},
        {"accel 20 reversed late", 1000, 20, 0, true, 900, 972},
        {"negative clamps", 1000, 50, 50, false, -40, 0},
        {"past the pass unchanged", 1000, 50, 50, false, 1200, 1200},
        {"no easing unchanged", 1000, 0, 0, false, -40, -40},
        // 80000 squared does not fit 32 bits.
        {"long phase", 200000, 50, 50, false, 80000, 64000},
        {"long phase end", 200000, 50, 50, false, 150000, 175000},
        // More than a whole pass: speeding up takes the pass, slowing down gives way.
        {"oversized percents", 1000, 150, 90, false, 250, 63},
        {"oversized percents late", 1000, 60, 90, false, 900, 975},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnimTiming t = TimingOf(c.duration, 1);
        t.accelerate = c.accelerate;
        t.decelerate = c.decelerate;
        CPDAnimTimingCalc calc(t);
        LONG elapsed = c.in;
        // Ease rewrites its argument in place, so the input has to be copied out of the const case
        // first.
        calc.Ease(elapsed, c.reverse);
        EXPECT_EQ(elapsed, c.out);
    }
}

TEST(AnimTimingCalc, EaseFromAcrossTickWrap) {
    AnimTiming t = TimingOf(1000, 1);
    t.accelerate = 50;
    t.decelerate = 50;
    CPDAnimTimingCalc calc(t);
    DWORD start = 0xFFFFFF00;
    DWORD tick = start + 250;
    // EaseFrom measures the elapsed time from start, eases it and adds start again. It both
    // returns the new tick and stores it in the argument, so 250 elapsed has to come out as 125 in
    // both places.
    EXPECT_EQ(calc.EaseFrom(start, tick, false), start + 125);
    EXPECT_EQ(tick, start + 125);
}

struct TimingProgressCase {
    LONG elapsed;
    bool reverse;
    double progress;
};

TEST(AnimTimingCalc, ProgressWithinPass) {
    // Elapsed time is clamped to the pass before it is mirrored: 1200 of 1000 gives 1.0 forward
    // and 0.0 in reverse.
    const TimingProgressCase cases[] = {
        {500, false, 0.5}, {1200, false, 1.0}, {-5, false, 0.0}, {1000, false, 1.0},
        {250, true, 0.75}, {1200, true, 0.0}, {0, true, 1.0},
    };
    CPDAnimTimingCalc calc(TimingOf(1000, 1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elapsed);
        EXPECT_DOUBLE_EQ(calc.GetProgress(c.elapsed, c.reverse), c.progress);
    }
    // Speed zero leaves a pass of length zero. Progress then counts as complete, with no division
    // by the duration.
    CPDAnimTimingCalc stopped(TimingOf(1000, 1, 0));
    EXPECT_DOUBLE_EQ(stopped.GetProgress(0, false), 1.0);
}

// A part of a pass counts as a whole one, so 4001 over passes of 1000 needs 5. A pass of length
// zero yields no passes instead of dividing by zero.
TEST(AnimTimingCalc, PassCountRoundsUp) {
    EXPECT_EQ(AnimPassCount(0, 4000), 0u);
    EXPECT_EQ(AnimPassCount(1000, 4000), 4u);
    EXPECT_EQ(AnimPassCount(1000, 4001), 5u);
    EXPECT_EQ(AnimPassCount(1000, 999), 1u);
}

struct TimingPlanCase {
    const char* name;
    std::vector<AnimPlanEntry> entries;
    // Index of the entry to start from. A negative index means the beginning, and an index equal
    // to the number of entries means nothing is left to play.
    int first;
    DWORD expected;
};

TEST(AnimTimingPlan, EstimatePlayTime) {
    const std::vector<AnimPlanEntry> mixed = {
        {kAnimTriggerOnClick, 0, 1000},
        {kAnimTriggerWithPrevious, 0, 500},
        {kAnimTriggerAfterPrevious, 0, 700},
        {kAnimTriggerOnClick, 0, 300},
    };
    // On-click and after-previous entries add their delay and duration, every click after the
    // starting entry adds 2000, and the end adds 6000. The with-previous entry of 500 adds
    // nothing, even when the estimate starts at it: 700 + 2000 + 300 + 6000. When no entries
    // remain the result is 0, without the closing 6000.
    const TimingPlanCase cases[] = {
        {"from the start", mixed, 0, 1000 + 700 + 2000 + 300 + 6000},
        {"fresh index", mixed, -1, 10000},
        {"from the second", mixed, 1, 700 + 2000 + 300 + 6000},
        {"from the last", mixed, 3, 300 + 6000},
        {"played through", mixed, 4, 0},
        {"empty", {}, 0, 0},
        {"delay counts", {{kAnimTriggerOnClick, 250, 1000}, {kAnimTriggerOnClick, 0, 0}}, 0, 1250 + 2000 + 6000},
        {"no rule of its own", {{0, 0, 1000}}, 0, 6000},
        {"huge sums saturate",
         {{kAnimTriggerOnClick, 0xFFFFFFF0, 0xFFFFFFF0}, {kAnimTriggerAfterPrevious, 0, 0xFFFFFFF0}}, 0, 0xFFFFFFFF},
        // Wrapped in 32 bits this would read 6000.
        {"sum of two halves", {{kAnimTriggerOnClick, 0x80000000, 0x80000000}}, 0, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnimEstimatePlayTime(c.entries.data(), static_cast<int>(c.entries.size()), c.first), c.expected);
    }
}

// The multi-byte values mostly have differing bytes and the signed fields are negative, so a
// swapped byte order, a wrong width or a lost sign shows up in the stored body. The values test
// storage only: 0x1234 is no sensible percentage.
AnimTiming TimingFullRecord() {
    AnimTiming t;
    t.duration = 0x01020304;
    t.trigger = 3;
    t.delay = 0x0A0B0C0D;
    t.triggerShape = -1;
    t.repeatCount = -2;
    t.repeatDuration = 4000;
    t.speed = 2000;
    t.accelerate = 0x1234;
    t.decelerate = 30;
    t.autoReverse = 1;
    t.carried1 = 0x77;
    t.carried2 = 0x88;
    t.rewindAtEnd = 1;
    t.restart = 2;
    return t;
}

// Comparing field by field makes a failure name the field that differs. A field added to
// AnimTiming needs a line here as well, or the round-trip tests will not notice its loss.
void ExpectTimingEqual(const AnimTiming& a, const AnimTiming& b) {
    EXPECT_EQ(a.duration, b.duration);
    EXPECT_EQ(a.trigger, b.trigger);
    EXPECT_EQ(a.delay, b.delay);
    EXPECT_EQ(a.triggerShape, b.triggerShape);
    EXPECT_EQ(a.repeatCount, b.repeatCount);
    EXPECT_EQ(a.repeatDuration, b.repeatDuration);
    EXPECT_EQ(a.speed, b.speed);
    EXPECT_EQ(a.accelerate, b.accelerate);
    EXPECT_EQ(a.decelerate, b.decelerate);
    EXPECT_EQ(a.autoReverse, b.autoReverse);
    EXPECT_EQ(a.carried1, b.carried1);
    EXPECT_EQ(a.carried2, b.carried2);
    EXPECT_EQ(a.rewindAtEnd, b.rewindAtEnd);
    EXPECT_EQ(a.restart, b.restart);
}

std::vector<BYTE> TimingArchiveBytes(CPDMemArchive& ar) {
    return std::vector<BYTE>(ar.GetData(), ar.GetData() + ar.GetLength());
}

TEST(AnimTimingRecord, BodyLayout) {
    // The fields lie in the order TimingFullRecord sets them, low byte first and without padding:
    // 34 bytes in all.
    const BYTE expected[kAnimTimingBodySize] = {
        0x04, 0x03, 0x02, 0x01, 3, 0x0D, 0x0C, 0x0B, 0x0A, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xA0, 0x0F, 0, 0, 0xD0, 0x07, 0,
        0,    0x34, 0x12, 30,   0,    1,    0x77, 0x88, 1, 2,
    };
    AnimTiming timing = TimingFullRecord();
    CPDAnimTimingRecord record(&timing);
    CPDMemArchive ar;
    ASSERT_TRUE(record.WriteEarly(ar));
    std::vector<BYTE> bytes = TimingArchiveBytes(ar);
    ASSERT_EQ(bytes.size(), sizeof(expected));
    EXPECT_EQ(0, std::memcmp(bytes.data(), expected, sizeof(expected)));
    // The reported size is 12 more than the 34 bytes that WriteEarly puts out, so it cannot be
    // used as the length of this early form.
    EXPECT_EQ(record.GetDataSize(), 46);

    AnimTiming back;
    CPDAnimTimingRecord reader(&back);
    // Writing left the position at the end of the archive, so it has to go back before the same
    // archive can be read.
    ar.Seek(kPDSeekBegin, 0);
    ASSERT_TRUE(reader.ReadEarly(ar));
    ExpectTimingEqual(back, timing);
}

TEST(AnimTimingRecord, CutBodyLeavesRecord) {
    AnimTiming timing = TimingFullRecord();
    BYTE body[kAnimTimingBodySize];
    AnimTimingEncode(timing, body);
    CPDMemArchive ar(body, kAnimTimingBodySize - 1, false);
    // The target starts with recognisable values. A failed read must leave them as they are, so no
    // field may be stored before the whole body has been read.
    AnimTiming back = TimingOf(7, 1);
    CPDAnimTimingRecord reader(&back);
    EXPECT_FALSE(reader.ReadEarly(ar));
    ExpectTimingEqual(back, TimingOf(7, 1));
}

TEST(AnimTimingRecord, EmbeddedRecordRoundTrip) {
    FakeRecordDocument doc;
    AnimTiming timing = TimingFullRecord();
    CPDAnimTimingRecord record(&timing);
    ASSERT_TRUE(record.AttachDocument(&doc));
    CPDMemArchive ar;
    ASSERT_TRUE(record.Write(ar, kPDModeLatest));
    std::vector<BYTE> first = TimingArchiveBytes(ar);
    // Also guards the pointer arithmetic below, which steps back one body length from the end.
    ASSERT_GT(first.size(), static_cast<size_t>(kAnimTimingBodySize));
    BYTE body[kAnimTimingBodySize];
    AnimTimingEncode(timing, body);
    // The body closes the record, behind the header.
    EXPECT_EQ(0, std::memcmp(first.data() + first.size() - kAnimTimingBodySize, body, kAnimTimingBodySize));

    AnimTiming back;
    CPDAnimTimingRecord reader(&back);
    reader.AttachDocument(&doc);
    ar.Seek(kPDSeekBegin, 0);
    ASSERT_TRUE(reader.Read(ar, kPDModeLatest));
    // The reader must stop exactly at the end of the record, or whatever follows it in a stream
    // would be read from the wrong place.
    EXPECT_EQ(ar.GetPosition(), static_cast<int>(first.size()));
    ExpectTimingEqual(back, timing);
    EXPECT_EQ(reader.GetType(), 0);

    CPDMemArchive again;
    ASSERT_TRUE(reader.Write(again, kPDModeLatest));
    // Writing what was read must reproduce every byte, which covers the header as well as the
    // fields compared above.
    EXPECT_EQ(TimingArchiveBytes(again), first);

    // A record whose header claims less than a whole body is refused.
    for (size_t cut = 1; cut <= 2; ++cut) {
        // Only the tail is dropped; the header bytes stay as they were written.
        std::vector<BYTE> shorter(first.begin(), first.end() - static_cast<long>(cut));
        CPDMemArchive in(shorter.data(), static_cast<int>(shorter.size()), false);
        AnimTiming none = TimingOf(9, 1);
        CPDAnimTimingRecord cutReader(&none);
        cutReader.AttachDocument(&doc);
        EXPECT_FALSE(cutReader.Read(in, kPDModeLatest));
    }
}

}  // namespace
