// Controls of the null sound card, for tests and tools.
#pragma once

#include "types.h"

#include <vector>

// Whether the machine has a sound card (the devices use it unless PD_AUDIO_DEVICE is "null").
bool PdSoundCardPresent();
// What the null card played since the last call, in order (at most the latest megabyte or so);
// the record is cleared.
std::vector<BYTE> PdNullCardTakePlayed();
// A stalled card keeps its queued playback buffers until released.
void PdNullCardStall(bool stalled);
// A busy card refuses to open its devices (MMSYSERR_ALLOCATED), as when another program
// holds them.
void PdNullCardBusy(bool busy);
// A busy microphone: only the recording device refuses to open, as when another program
// records. Plain linkage, so a host can reach the copy inside a loaded module by name.
extern "C" void PdNullCardRecordBusy(int busy);
// A silent microphone keeps its queued recording buffers: nothing comes back recorded.
void PdNullCardRecordStall(bool stalled);
// A microphone that completes out of order: while set, the recording device keeps the first
// buffer of its queue (neither done nor recorded) and records the ones queued after it; the
// kept buffer goes back to the head of the queue when the setting is cleared, and comes back
// done on a reset. Plain linkage, as above.
extern "C" void PdNullCardRecordHoldOne(int hold);
// A microphone that records only so many more buffers and then falls silent, as a device
// that stops part way; a negative count records without limit (the default).
void PdNullCardRecordLimit(int buffers);
// The null card's device name (its capabilities keep the first 31 characters) and the device
// descriptions the sound enumeration reports; an empty name restores "Null Card".
void PdNullCardSetNames(const char* name, const std::vector<const char*>& descriptions);
// The sample the null microphone yields at a given index of its stream.
SHORT PdNullCardRecordedSample(DWORD index);

// The null card's mixer, scriptable so callers meet linked or separate controls, missing
// controls and any labels. Controls are shared by index: two lines naming one volume
// control index have one linked control.
struct PdNullMixerControl {
    DWORD type = 0;  // MIXERCONTROL_CONTROLTYPE_*
    DWORD value = 0;
    std::vector<DWORD> itemLines;  // selectors: the line index each item stands for
    std::vector<LONG> selected;
};
struct PdNullMixerLine {
    DWORD componentType = 0;
    const char* name = "";
    int destination = -1;  // sources: index of their destination among the destinations
    std::vector<int> controls;  // indices into the script's controls
};
struct PdNullMixerScript {
    std::vector<PdNullMixerLine> lines;
    std::vector<PdNullMixerControl> controls;
};
// Replaces the mixer; an empty script leaves the card without one.
void PdNullMixerSet(const PdNullMixerScript& script);
// The card's usual mixer: speakers with wave out and a monitor microphone, wave input with a
// microphone and a selector.
PdNullMixerScript PdNullMixerDefault();
// The value of a control of the script (first item for selectors).
DWORD PdNullMixerValue(size_t control);
LONG PdNullMixerSelected(size_t control, size_t item);
