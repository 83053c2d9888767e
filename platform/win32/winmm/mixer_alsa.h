// The sound card's mixer through ALSA's simple mixer, in the shape of a null-card script: the
// lines and controls the card's elements stand for, whose values live on the card.
#pragma once

#include <win32/winmm_null.h>

// The card's lines, or null when the devices are the null card's (no card, or the setting
// PD_AUDIO_DEVICE is "null") or the card has none of the elements the lines stand for.
PdNullMixerScript* PdAlsaMixerScript();
// The card's name for the capabilities.
const char* PdAlsaMixerCardName();
// A control's value on the card: volumes 0 to 0xFFFF over the element's range, mutes 0 or 1.
DWORD PdAlsaMixerRead(size_t control);
bool PdAlsaMixerWrite(size_t control, DWORD value);
// Called on a thread of the card's with each control that another program changed.
using PdAlsaMixerChanged = void (*)(size_t control);
void PdAlsaMixerWatch(PdAlsaMixerChanged changed);

// How a volume maps between the element's range and 0 to 0xFFFF, rounded to the nearest.
long PdAlsaVolumeFromValue(DWORD value, long minimum, long maximum);
DWORD PdAlsaValueFromVolume(long volume, long minimum, long maximum);
