// The conference engine's provider: per conference, an instance through which a client
// reads and sets the conference's data bandwidth (kbit/s), as the audio client does on
// modem lines to leave room for voice.
#pragma once

#include <cstdint>

// Codes of the instance's control call.
inline constexpr int32_t kArmReadBandwidth = -61;
inline constexpr int32_t kArmSetBandwidth = -60;
// A conference's data bandwidth before anyone lowers it, and the value a client gives
// back when it goes.
inline constexpr int32_t kArmFullBandwidth = 2400;

// What the provider tells the owner of an instance.
class IArmProviderSink {
public:
    // The provider and the instance are gone: forget both.
    virtual void OnProviderGone() = 0;

protected:
    ~IArmProviderSink() = default;
};

class IArmProviderInstance {
public:
    // Gives the instance back; it is not used again.
    virtual void Release() = 0;
    // kArmReadBandwidth: answers the data bandwidth (value unused); kArmSetBandwidth: sets
    // it to the value (at least 1) and answers it; other codes answer -1.
    virtual int32_t Control(int32_t code, int32_t value) = 0;

protected:
    ~IArmProviderInstance() = default;
};

class IArmProvider {
public:
    // A new instance for the conference; 0, or kArmBadArgument without sink or out pointer.
    virtual int CreateInstance(uint32_t conferenceId, IArmProviderSink* sink, IArmProviderInstance** out) = 0;

protected:
    ~IArmProvider() = default;
};

// The process's provider (entry "gcc_create_provider" of the engine's module); 0 with
// the provider, else kArmBadArgument.
using GccCreateProviderFn = int (*)(IArmProvider** out);
// The engine's current data bandwidth of a conference (entry "MBArmDataBandwidth").
using MBArmDataBandwidthFn = int32_t (*)(uint32_t conferenceId);
