// The streaming session's interface to its caller, the caller's callback object and the export.
#pragma once

#include <windows.h>

#define MEDIASTREAM_EXPORT __attribute__((visibility("default")))

class MEDIASTREAM_EXPORT IStreamingSessionInterface {
public:
    IStreamingSessionInterface(const IStreamingSessionInterface&) {}
    IStreamingSessionInterface& operator=(const IStreamingSessionInterface&) { return *this; }

    // `a` to `d` carry nothing the session uses.
    virtual DWORD Initialize(const char* ticket, DWORD ticketLength, DWORD a, DWORD b, DWORD c, DWORD d,
                             DWORD confId, BYTE encryptionType) = 0;
    virtual DWORD JoinSession(const char* serverAddress, DWORD port) = 0;
    virtual DWORD LeaveSession() = 0;
    // Copies the streaming server's address into `buffer`, which must hold its length + 1 bytes.
    virtual DWORD StreamingEvent(DWORD type, char* buffer) = 0;
    virtual DWORD Destroy() = 0;

protected:
    IStreamingSessionInterface() = default;
    virtual ~IStreamingSessionInterface() = default;
};

class IStreamingSessionSink {
public:
    virtual DWORD OnJoinResult(DWORD result) = 0;
    virtual DWORD OnLeaveResult(DWORD result) = 0;
    virtual DWORD OnSessionEvent(DWORD event) = 0;
    virtual DWORD OnMediaData(const char* data, DWORD length) = 0;
    virtual DWORD OnTransportType(DWORD kind) = 0;

protected:
    virtual ~IStreamingSessionSink() = default;
};

// Session events.
enum : DWORD {
    STREAMING_EVENT_RECONNECTING = 19,
    STREAMING_EVENT_JOIN_FAILED = 22,
    STREAMING_EVENT_SESSION_CLOSED = 36,
    STREAMING_EVENT_SESSION_CANCELLED = 37,
};

// 0 with a new session in `*session`; 10008 when `*session` already holds one; 10005 without
// a sink; 10007 when the session could not be made (`*session` is then null).
extern "C" MEDIASTREAM_EXPORT DWORD CreateStreamingSessionInstance(IStreamingSessionSink* sink,
                                                                   IStreamingSessionInterface** session);
