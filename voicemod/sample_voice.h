// The sample voice file: GSM frames in a RIFF form, read whole and played frame by frame.
#pragma once

#include "gsm_codec.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

enum : int {
    kSampleVoiceMissing = 25020,
    kSampleVoiceBadFormat = 25021,
    kSampleVoiceNoMemory = 25022,
    kSampleVoiceReadError = 25023,
    kSampleVoiceNoDevice = 25026,
    kSampleVoicePlayError = 25027,
};

constexpr const char* kSampleVoiceFile = "Audio.gsm";

// The sample voice's path: beside the module "MBTP.DLL" when the host has loaded it, else
// beside the audio client's library when it lies there, else beside the process's
// executable. Empty when no path can be had.
std::string SampleVoicePath();

// Reads the frames of the form's "data" chunk; 0 or the message id of the failure.
// With mmioInfo set, the bytes come from memory as the info describes.
int LoadSampleVoice(const char* path, std::vector<BYTE>& frames, MMIOINFO* mmioInfo = nullptr);

// Plays whole frames on the device, reporting the meter level after each; 0 or a message id.
int PlaySampleVoice(CWavePlayChannel& channel, CMBGSM610Codec& codec, const std::vector<BYTE>& frames,
                    int deviceId, const std::atomic<bool>* stop, const std::function<void(int)>& level);
