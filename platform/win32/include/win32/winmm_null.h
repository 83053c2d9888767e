// Controls of the null sound card, for tests and tools.
#pragma once

#include "types.h"

#include <vector>

// Everything played since the last call, in order; the record is cleared.
std::vector<BYTE> PdNullCardTakePlayed();
// A stalled card keeps its queued playback buffers until released.
void PdNullCardStall(bool stalled);
// The sample the null microphone yields at a given index of its stream.
SHORT PdNullCardRecordedSample(DWORD index);
