// The timing record that every effect and behaviour node carries, its stored form, and
// the calculator that turns it into durations, eased times and progress.
#pragma once

#include <windows.h>

#include "page_object.h"

class CPDArchive;
class IPDRecordDocument;

// A duration this long never ends.
inline constexpr DWORD kAnimIndefiniteDuration = 1048575000;
// The active duration of an endless repeat when an endless answer is wanted.
inline constexpr DWORD kAnimEndlessDuration = 2147483647;
inline constexpr int kAnimTimingBodySize = 34;

inline constexpr BYTE kAnimTriggerOnClick = 1;
inline constexpr BYTE kAnimTriggerWithPrevious = 2;
inline constexpr BYTE kAnimTriggerAfterPrevious = 3;
inline constexpr BYTE kAnimTriggerOnShapeClick = 4;

struct AnimTiming {
    DWORD duration = 0;
    BYTE trigger = 0;
    DWORD delay = 0;
    LONG triggerShape = -1;
    // -1 and -2 repeat without end.
    LONG repeatCount = 1;
    // 0 for no limit on all passes together.
    DWORD repeatDuration = 0;
    // Thousandths; 0 makes every duration 0.
    DWORD speed = 1000;
    // Percent of a pass.
    WORD accelerate = 0;
    WORD decelerate = 0;
    BYTE autoReverse = 0;
    BYTE carried1 = 0;
    BYTE carried2 = 0;
    BYTE rewindAtEnd = 0;
    BYTE restart = 0;
};

// The body in its 34 little-endian bytes.
void AnimTimingEncode(const AnimTiming& timing, BYTE out[kAnimTimingBodySize]);
void AnimTimingDecode(const BYTE in[kAnimTimingBodySize], AnimTiming& timing);

// A view over a record owned by an effect or node, so that it reads and writes through
// the object machinery: an embedded record in the latest form, the bare body in the early.
class CPDAnimTimingRecord : public CPDObject {
public:
    explicit CPDAnimTimingRecord(AnimTiming* timing) : m_timing(timing) {}

    int GetDataSize() override;
    bool AttachDocument(IPDRecordDocument* doc) override;
    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;

private:
    // False, leaving the record as it was, when the archive ends first.
    bool ReadTimingBody(CPDArchive& ar);
    bool WriteTimingBody(CPDArchive& ar);

    AnimTiming* m_timing;
};

// Built on the stack wherever a duration or progress is needed.
class CPDAnimTimingCalc : public CPDBase {
public:
    explicit CPDAnimTimingCalc(const AnimTiming& timing);
    // Text animated by word or letter: unitDelay is a percent of one duration between units.
    CPDAnimTimingCalc(const AnimTiming& timing, DWORD unitCount, DWORD unitDelay);

    DWORD GetOnePassDuration() const;
    // All passes; an endless repeat gives kAnimEndlessDuration unless finite is asked for,
    // when it counts a single pass (two with auto-reverse).
    DWORD GetActiveDuration(bool finite) const;
    // Bends elapsed ms by acceleration and deceleration; reverse runs the pass backwards.
    void Ease(LONG& elapsed, bool reverse) const;
    // Eases tick - start and stores start plus the result in tick.
    DWORD EaseFrom(DWORD start, DWORD& tick, bool reverse) const;
    double GetProgress(LONG elapsed, bool reverse) const;

private:
    // One pass before speed, text units included.
    DWORD UnitsDuration() const;

    AnimTiming m_timing;
    DWORD m_unitCount = 1;
    DWORD m_unitDelay = 0;
};

// Passes that fit the active duration, the last partial one counted.
DWORD AnimPassCount(DWORD onePass, DWORD active);

// What a play-time estimate needs of one effect of a sequence.
struct AnimPlanEntry {
    BYTE trigger = 0;
    DWORD delay = 0;
    // All passes, an endless repeat counted once.
    DWORD finiteActive = 0;
};

// Estimated ms to play a sequence from effect first on: click and after-previous effects
// count their delay and passes, a wait of 2000 ms leads to each later click, and 6000 ms
// follow the last effect. Sums that do not fit saturate.
DWORD AnimEstimatePlayTime(const AnimPlanEntry* entries, int count, int first);
