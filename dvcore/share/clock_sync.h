// Synchronised time and the 9-byte stamp of time-stamped node messages: the accepted
// flag, then the sender's time in 100 ns units since 1601 plus its clock offset.
#pragma once

#include <windows.h>

#include <cstdint>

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
