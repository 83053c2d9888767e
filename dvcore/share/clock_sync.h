// Synchronised time and the 9-byte stamp of time-stamped node messages: the accepted
// flag, then the sender's time in 100 ns units since 1601 plus its clock offset.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "node.h"

class CPDUSender;

inline constexpr DWORD kPDClockStampSize = 9;

// Where the system time comes from (tests set a fixed one); null restores the clock.
using PDTimeSource = uint64_t (*)();
void PDSetTimeSource(PDTimeSource source);

uint64_t PDGetSyncedTime();
void PDSetClockOffset(int64_t offset, bool accepted);
bool PDIsClockAccepted();
// Writes the stamp; 9.
DWORD PDWriteClockStamp(CPDUSender& writer);
// Milliseconds a stamped message was under way; 0 for an unaccepted stamp.
int PDGetStampDelay(BYTE flag, uint64_t sentTime);

// Estimates the server clock's offset from samples: the average of at least ten samples is
// accepted when it lies within a second of the reference offset.
class CPDClockSync : public CPDNodeBase {
public:
    explicit CPDClockSync(CPDNodeBase* parent) : CPDNodeBase(parent) {}
    // A node that goes with its parent ends the synchronisation.
    ~CPDClockSync() override;

    // Nothing unless both are positive; at most 100 samples. Clears every value and sample.
    void Configure(int samples, int seconds);
    // A sample source hands its offsets (100 ns units) here.
    void AddSample(int64_t offset);
    int64_t GetAverage();
    bool IsAccepted();
    int64_t GetOffset();
    int GetSampleTarget() const { return m_target; }
    int GetSampleCount();

private:
    int m_target = 0;
    int64_t m_span = 0;
    int64_t m_average = 0;
    bool m_averaged = false;
    int64_t m_reference = 0;
    std::mutex m_lock;
    std::vector<int64_t> m_samples;
};

// Starts a synchronisation node under parent with its 100 ms timer; false for no parent.
bool PDStartClockSync(CPDNodeBase* parent);
// False for a zero flag; else the node goes and the timer stops, the offset is kept.
bool PDStopClockSync(int flag);
// The timer's work: after 2 s of warm-up, waits for the samples or about 30 s, then takes
// the offset and ends.
void CALLBACK PDClockSyncTimer(HWND, UINT, UINT_PTR, DWORD);
// The running node, null when none.
CPDClockSync* PDGetClockSync();
