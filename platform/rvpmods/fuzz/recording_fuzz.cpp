// The recording file and the conference records in it, as the stand-in modules read them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "recording.h"

namespace {

// Receives the player's callbacks and reads a little of what some of them pass, so that a bad
// pointer or count can surface as a memory error during the run.
class RecordingSinkCount : public IRVPArmReaderSink {
public:
    void* OnConferenceParameters(DWORD, const char*, const char*, const char*, BYTE, DWORD, DWORD) override {
        return nullptr;
    }
    void OnConferenceParameterChanged(DWORD, DWORD count, const RVPParameter* params) override {
        // Adds up lengths instead of counting calls, which makes it read each parameter entry up
        // to the given count.
        for (DWORD i = 0; i < count; ++i)
            calls += params[i].valueLength;
    }
    void OnUserBlock(DWORD, DWORD, DWORD, DWORD, const RVPUserRecord* records, const BYTE* const*) override {
        // Dereferences the first record, so the player must supply at least one.
        calls += records->name[0];
    }
    void OnUserJoined(DWORD) override { ++calls; }
    void OnUserLeft(DWORD) override { ++calls; }
    void OnSessionStarted(DWORD) override { ++calls; }
    void OnSessionEnded(DWORD) override { ++calls; }
    void OnSessionParameterChanged(DWORD, DWORD, const RVPParameter*) override {}
    void OnSessionDataIndication(DWORD, DWORD, const BYTE*, DWORD) override {}
    void OnSessionDataExIndication(DWORD, DWORD, const BYTE*, DWORD, const BYTE*, DWORD) override {}
    void OnCacheUpload(DWORD, DWORD, const BYTE*, DWORD) override {}
    void OnCCCacheIndication(DWORD, WORD, DWORD, DWORD, DWORD, const BYTE*, DWORD) override {}
    size_t calls = 0;
};

}  // namespace

// Tries the same input in two ways, as a whole recording file and as bare conference records; one
// sink serves all the playback.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RVPRecording recording;
    std::string error;
    // The result is ignored: rejected input is an ordinary outcome here, and any blocks in the
    // recording are still played below.
    RVPReadRecording(std::vector<BYTE>(data, data + size), recording, error);
    RecordingSinkCount sink;
    // Playing the raw bytes directly lets the fuzzer reach the record parser without first forming
    // a valid file around them.
    RVPPlayConference(data, static_cast<DWORD>(size), sink);
    for (const auto& block : recording.blocks)
        RVPPlayConference(block.data(), static_cast<DWORD>(block.size()), sink);
    return 0;
}
