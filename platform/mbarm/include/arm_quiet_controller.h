// A node controller that takes every call and does nothing with it: tests and benchmarks
// derive from it and override only the calls they watch.
#pragma once

#include "arm_node_controller.h"

// Answers each engine call at once with a fixed result and reports nothing back through a sink, so
// a client that waits for a confirm must get it from a derived class. Calls that hand out a
// handle, an id or a count still fill it in, since a caller reads it after a 0 result. The
// numbered slots not overridden here keep the base's kArmFailed.
class ArmQuietController : public IArmNodeController {
public:
    int Release() override { return 0; }
    int Enroll(IArmEnrollSink*, uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
    int Unenroll(IArmEnrollSink*, uint32_t) override { return 0; }
    int Control(int, uint32_t*) override { return 0; }
    int JoinConference(const char*, uint16_t, IArmConferenceSink*, uint32_t) override { return 0; }
    int LeaveConference(const char*, uint16_t, IArmConferenceSink*) override { return 0; }
    // Hands out handle 1 every time and needs a valid pointer; OnAttachConfirm is not called.
    int AttachSession(IArmAttachSink*, const char*, uint16_t, uint32_t* handle) override {
        *handle = 1;
        return 0;
    }
    int RegisterProperty(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const ArmPropertyRecord*, const void*,
                         uint32_t, uint32_t) override {
        return 0;
    }
    int SendData(uint32_t, uint32_t, uint32_t, const void*, uint32_t, uint32_t) override { return 0; }
    int DetachSession(uint32_t) override { return 0; }
    int RequestGlobalIds(uint32_t, uint32_t, IArmGlobalIdSink*) override { return 0; }
    // Each call gives id 1, so a test that needs distinct ids overrides this.
    int AllocGlobalId(uint32_t* id) override {
        *id = 1;
        return 0;
    }
    int FreeGlobalId(uint32_t) override { return 0; }
    int SendSharedData(uint32_t, uint32_t, MBMEMHANDLE, uint32_t) override { return 0; }
    int GetPendingCount(uint32_t, uint32_t* count) override {
        *count = 0;
        return 0;
    }
    int AnnounceData(uint32_t, uint32_t) override { return 0; }
    int DeleteSharedData(uint32_t, uint32_t) override { return 0; }
    int RemoveDocumentData(uint32_t, uint32_t) override { return 0; }
    int RequestSharedData(uint32_t, uint32_t, IArmSharedDataSink*) override { return 0; }
    int RequestData(uint32_t, uint32_t) override { return 0; }
    int CancelSharedData(uint32_t, uint32_t) override { return 0; }
    int ReleaseDocumentData(uint32_t, uint32_t) override { return 0; }
    // Fails rather than accepts: a 0 would send the caller to outSize and out, which stay
    // unwritten here.
    int Encode(uint32_t, uint32_t, const void*, uint32_t*, void**, uint32_t) override { return kArmFailed; }
    int Decode(uint32_t, uint32_t, const void*, uint32_t*, void**, uint32_t) override { return kArmFailed; }
    int FreeBuffer(void*) override { return 0; }
};
