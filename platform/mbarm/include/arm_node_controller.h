// The meeting's shared-data engine as its clients see it: the node controller and the
// sink interfaces through which it reports back. The virtual slot order is the
// interface: clients reach each operation by its position.
#pragma once

#include <cstdint>

#include <mbmemmgr.h>

// Engine results besides 0 (accepted).
inline constexpr int kArmAlreadyJoined = 1201;
inline constexpr int kArmAlreadyEnrolled = 1215;
inline constexpr int kArmFailed = 1;
inline constexpr int kArmNotAttached = 2;
inline constexpr int kArmBadArgument = 3;
inline constexpr int kArmNoServer = 4;

// Control codes: -230 asks the session's data flags, -211/-212 switch encoding.
inline constexpr int kArmControlQueryFlags = -230;
inline constexpr int kArmControlEncodingOn = -211;
inline constexpr int kArmControlEncodingOff = -212;
inline constexpr uint32_t kArmFlagEncoded = 4;

// The host node's fixed address: the engine delivers it to the conference's host.
inline constexpr uint32_t kArmHostTarget = 0xFFFF;
// The conference channel: everyone but the sender.
inline constexpr uint32_t kArmConferenceChannel = 1;
// A conference keeps this many of its newest messages. A late joiner starts after them;
// a participant that falls further behind has its session closed (reason
// kArmClosedOverrun) and attached again at the end.
inline constexpr uint32_t kArmStreamLimit = 8192;
// Reasons of the session-closed call (slot 15). After either the engine attaches the same
// node again with a fresh handle (OnAttachConfirm) once it can, and the session goes on
// when the viewer registers as at first.
inline constexpr uint32_t kArmClosedServerLost = 1;
inline constexpr uint32_t kArmClosedOverrun = 2;

class IArmEnrollSink {
public:
    virtual int OnEnrollConfirm(uint16_t status, uint32_t enrollId) = 0;
    virtual int EnrollSlot1() { return 0; }
    virtual int OnTraffic(uint16_t kind, uint32_t amount) = 0;

protected:
    ~IArmEnrollSink() = default;
};

class IArmConferenceSink {
public:
    virtual int OnJoinConfirm(uint16_t conferenceId, const char* name, uint16_t status,
                              uint32_t value) = 0;
    virtual int ConferenceSlot1() { return 0; }
    virtual int ConferenceSlot2() { return 0; }
    virtual int ConferenceSlot3() { return 0; }
    virtual int ConferenceSlot4() { return 0; }
    virtual int ConferenceSlot5() { return 0; }

protected:
    ~IArmConferenceSink() = default;
};

// A participant's registered record, as the roster slot reports it, with the conference key
// it was registered under.
struct ArmParticipant {
    uint32_t node;
    const void* record;
    uint32_t size;
    uint32_t conferenceKey = 0;
};

class IArmAttachSink {
public:
    virtual int OnAttachConfirm(uint32_t handle, uint16_t status, uint32_t ownNode) = 0;
    // The record: 16-bit 1, 16-bit 0, 32-bit count, 32-bit 0, 32-bit default destination.
    virtual int OnRegisterConfirm(uint32_t value, uint16_t status, uint16_t count,
                                  const void* record) = 0;
    virtual int OnSessionData(uint32_t value, uint32_t sender, uint32_t value2, uint32_t priority,
                              const void* data, uint32_t size) = 0;
    virtual int AttachSlot3() { return 0; }
    virtual int AttachSlot4() { return 0; }
    virtual int AttachSlot5() { return 0; }
    virtual int AttachSlot6() { return 0; }
    virtual int AttachSlot7() { return 0; }
    virtual int AttachSlot8() { return 0; }
    virtual int AttachSlot9() { return 0; }
    virtual int AttachSlot10() { return 0; }
    virtual int AttachSlot11() { return 0; }
    virtual int AttachSlot12() { return 0; }
    virtual int AttachSlot13() { return 0; }
    // Participants that registered (added) or left.
    virtual int OnParticipants(uint16_t added, const ArmParticipant* addedList, uint16_t removed,
                               const uint32_t* removedNodes) {
        (void)added, (void)addedList, (void)removed, (void)removedNodes;
        return 0;
    }
    virtual int OnSessionClosed(uint32_t value, uint32_t reason) = 0;
    virtual int AttachSlot16() { return 0; }
    virtual int AttachSlot17() { return 0; }

protected:
    ~IArmAttachSink() = default;
};

class IArmSharedDataSink {
public:
    // The block is the engine's: a sink that keeps it adds a reference.
    virtual int SharedDataReceived(uint32_t apeHandle, uint32_t globalId, MBMEMHANDLE block,
                                   uint32_t result) = 0;
    virtual int SharedDataSlot1(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
        return 0;
    }

protected:
    ~IArmSharedDataSink() = default;
};

class IArmGlobalIdSink {
public:
    virtual int OnGlobalIds(uint32_t value, uint32_t count, uint32_t value2, uint32_t firstId) = 0;
    virtual int GlobalIdSlot1(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }

protected:
    ~IArmGlobalIdSink() = default;
};

// The registered property: {1, "c_session_id", 1, 0} for the participant record.
struct ArmPropertyRecord {
    uint16_t kind;
    const char* name;
    uint32_t value1;
    uint32_t value2;
};

class IArmNodeController {
public:
    virtual int Release() = 0;                                                        // 0
    virtual int Enroll(IArmEnrollSink* sink, uint32_t, uint32_t, uint32_t, uint32_t) = 0;  // 1
    virtual int Unenroll(IArmEnrollSink* sink, uint32_t mode) = 0;                    // 2
    virtual int Control(int code, uint32_t pair[2]) = 0;                              // 3
    virtual int JoinConference(const char* name, uint16_t conferenceId, IArmConferenceSink* sink,
                               uint32_t mode) = 0;                                    // 4
    virtual int LeaveConference(const char* name, uint16_t conferenceId,
                                IArmConferenceSink* sink) = 0;                        // 5
    virtual int AttachSession(IArmAttachSink* sink, const char* name, uint16_t conferenceId,
                              uint32_t* handle) = 0;                                  // 6
    virtual int RegisterProperty(uint32_t handle, uint32_t code, uint32_t conferenceKey,
                                 uint32_t zero, uint32_t one, const ArmPropertyRecord* property,
                                 const void* data, uint32_t size, uint32_t rosterState) = 0;  // 7
    virtual int SendData(uint32_t handle, uint32_t target, uint32_t priority, const void* data,
                         uint32_t length, uint32_t zero) = 0;                         // 8
    virtual int Slot9() { return kArmFailed; }
    virtual int Slot10() { return kArmFailed; }
    virtual int Slot11() { return kArmFailed; }
    virtual int Slot12() { return kArmFailed; }
    virtual int Slot13() { return kArmFailed; }
    virtual int Slot14() { return kArmFailed; }
    virtual int Slot15() { return kArmFailed; }
    virtual int Slot16() { return kArmFailed; }
    virtual int DetachSession(uint32_t handle) = 0;                                   // 17
    virtual int Slot18() { return kArmFailed; }
    virtual int RequestGlobalIds(uint32_t handle, uint32_t count, IArmGlobalIdSink* sink) = 0;  // 19
    virtual int AllocGlobalId(uint32_t* id) = 0;                                      // 20
    virtual int FreeGlobalId(uint32_t id) = 0;                                        // 21
    virtual int SendSharedData(uint32_t handle, uint32_t globalId, MBMEMHANDLE block,
                               uint32_t value) = 0;                                   // 22
    virtual int GetPendingCount(uint32_t handle, uint32_t* count) = 0;                // 23
    virtual int Slot24() { return kArmFailed; }
    virtual int Slot25() { return kArmFailed; }
    virtual int AnnounceData(uint32_t handle, uint32_t globalId) = 0;                 // 26
    virtual int DeleteSharedData(uint32_t handle, uint32_t globalId) = 0;             // 27
    virtual int RemoveDocumentData(uint32_t handle, uint32_t documentId) = 0;         // 28
    virtual int RequestSharedData(uint32_t handle, uint32_t globalId,
                                  IArmSharedDataSink* sink) = 0;                      // 29
    virtual int RequestData(uint32_t handle, uint32_t globalId) = 0;                  // 30
    virtual int CancelSharedData(uint32_t handle, uint32_t globalId) = 0;             // 31
    virtual int ReleaseDocumentData(uint32_t handle, uint32_t documentId) = 0;        // 32
    virtual int Slot33() { return kArmFailed; }
    virtual int Slot34() { return kArmFailed; }
    virtual int Slot35() { return kArmFailed; }
    virtual int Encode(uint32_t handle, uint32_t size, const void* data, uint32_t* outSize,
                       void** out, uint32_t zero) = 0;                                // 36
    virtual int Decode(uint32_t handle, uint32_t size, const void* data, uint32_t* outSize,
                       void** out, uint32_t zero) = 0;                                // 37
    virtual int FreeBuffer(void* buffer) = 0;                                         // 38

protected:
    ~IArmNodeController() = default;
};

// Exports of the engine module ("MBCARMCL.DLL").
using PFN_MBGetArmNodeController = int (*)(uint32_t key, IArmNodeController** out);
// Delivers what arrived for this controller; waits up to timeoutMs for the first event.
// Returns the number of callbacks made.
using PFN_MBArmPump = int (*)(IArmNodeController* controller, int timeoutMs);
// Called from a thread of the engine's own whenever something is appended to the
// controller's conference, so that the client pumps the engine at once rather than at its
// next turn; it must not call the engine itself. Export "MBArmSetWake": a null wake stops
// the calls, which have ended when it returns; 0, or kArmBadArgument without controller.
using MBArmWakeFn = void (*)(void* context);
using PFN_MBArmSetWake = int (*)(IArmNodeController* controller, MBArmWakeFn wake, void* context);
// The controller's call log, one call a line ("Enroll", "JoinConference(name,3)", ...).
using PFN_MBArmCallLog = const char* (*)(IArmNodeController* controller);
using PFN_MBArmClearCallLog = void (*)(IArmNodeController* controller);
// The number of messages the controller's conference stream holds now.
using PFN_MBArmStreamLength = uint32_t (*)(IArmNodeController* controller);
