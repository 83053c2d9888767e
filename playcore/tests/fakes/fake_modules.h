// What the tests see of the fake outside modules: each exports its state under
// "FakeState" so a test can drive the engine's callbacks and read what the engine sent.
#pragma once

#include <windows.h>

#include <vector>

#include "provider_interfaces.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

struct FakeRequest {
    DWORD kind;  // 1 play request, 0 download request
    std::vector<BYTE> bytes;
};

struct FakeProviderState {
    IRVPProviderSink* sink = nullptr;
    RVPProxyNotifyProc proxyNotify = nullptr;
    int createResult = 0;
    int joinResult = 0;
    int joins = 0;
    DWORD joinLocal = 0;
    std::vector<BYTE> joinBuffer1;
    DWORD joinPort = 0;
    int leaves = 0;
    int heartBeats = 0;
    int downloadCompletes = 0;
    int destroyed = 0;
    int cleanups = 0;
    DWORD tokenTime = 4242;
    DWORD lastOption = 0;
    DWORD proxy[3] = {};
    std::vector<FakeRequest> requests;
};

// Conference records fed to the fake recording reader are scripts of 5-byte steps.
enum FakeConferenceOp : BYTE {
    kFakeConferenceParams = 1,
    kFakeUserJoined = 2,
    kFakeUserLeft = 3,
    kFakeSessionStarted = 4,
    kFakeSessionEnded = 5,
    kFakeUserBlock = 6,
    kFakeRecordVersion = 7,  // argument: the version times ten
    kFakeReaderResult = 8,   // argument: the result of this feed
};

struct FakeReaderState {
    IRVPArmReaderSink* sink = nullptr;
    IMmSessionReaderSink* sessionSink = nullptr;
    int conferenceFeeds = 0;
    int sessionFeeds = 0;
    int cacheFeeds = 0;
    int deleted = 0;
};

using FakeStateProc = void* (*)();
