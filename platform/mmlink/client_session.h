// The multimedia session library's client session ("mmlink.dll"): the audio session
// object, the callbacks it makes, and the two entries that make and destroy sessions.
#pragma once

#include <windows.h>

// The session's channel of command messages.
constexpr DWORD kMmCommandChannel = 1;

// Incomplete types here: this header passes them by pointer with a count, and code that steps
// through the entries needs the full definitions.
class CMmRosterInfo;
class CMmChannelInfo;

// Callbacks of one client session, in slot order; all arrive on the caller's thread.
class IMmClientSessionSink {
public:
    // The client allocates the buffer with new[] and gives it up: the session releases it with
    // delete[]. Asked for before a successful join result, and again on a reconnect.
    virtual int OnJoinDataRequest(BYTE** buffer, DWORD* length) = 0;
    // Result 0 brings the ids to use from then on. A refused join, such as one with port 0,
    // reports 65003 here with both ids 0 while Join itself still returns kMmOk.
    virtual void OnJoinResult(DWORD result, DWORD errorCode, DWORD sessionId, DWORD userId) = 0;
    // After Leave it carries result 0 and the value given to Leave. A dropped connection reports
    // MM_ERROR_SESSION_RETRY instead, followed by a new join result with a new user id and the
    // same session id.
    virtual void OnLeaveResult(DWORD result, DWORD errorCode, DWORD value) = 0;
    virtual void OnRosterChanged(DWORD kind, CMmRosterInfo* entries, DWORD count) = 0;
    virtual void OnSessionEvent4(DWORD a, DWORD b) = 0;
    virtual void OnSessionEvent5(DWORD a, DWORD b) = 0;
    virtual void OnChannelChanged(DWORD kind, DWORD value, CMmChannelInfo* channels, DWORD count) = 0;
    virtual void OnChannelSubscribe(DWORD a, DWORD b) = 0;
    // The bytes are the sender's own buffer, so copy what must outlast the call.
    virtual void OnCommandReceived(DWORD value, DWORD length, const BYTE* bytes) = 0;
    virtual void OnReceiveVoipData(DWORD channelId, DWORD userId, DWORD a, DWORD b, DWORD length,
                                   const BYTE* data) = 0;
    virtual void OnSessionEvent10(DWORD a, DWORD b, DWORD c, DWORD d) = 0;
    virtual void OnSessionStatus(DWORD sessionId, DWORD status) = 0;
    virtual void OnNetworkQuality(DWORD value, DWORD a, DWORD b, DWORD c) = 0;
    virtual void OnPacketState(DWORD count) = 0;

protected:
    ~IMmClientSessionSink() = default;
};

// Joins, leaves and sends hold one recursive lock while they call sinks, so a callback may call
// back into a session on the same thread.
class IMmClientSession {
public:
    virtual int Join(const char* address, WORD port, BYTE encryption, const BYTE* ticket, DWORD ticketLength,
                     const BYTE* record, DWORD recordLength, const BYTE* random, DWORD randomLength,
                     DWORD meetingKey, DWORD siteId, DWORD confId) = 0;
    virtual int JoinBreakout(const char* address, WORD port, BYTE encryption, const BYTE* ticket,
                             DWORD ticketLength, const BYTE* record, DWORD recordLength, DWORD presenter,
                             DWORD breakoutSessionId, const BYTE* random, DWORD randomLength, DWORD meetingKey,
                             DWORD siteId, DWORD confId) = 0;
    // Takes the session id from the join result; a different id, or a session that has not joined,
    // gives kMmError and no callback.
    virtual int Leave(DWORD sessionId, DWORD value) = 0;
    virtual int JoinChannel(DWORD userId, DWORD channelId, DWORD flag) = 0;
    virtual int LeaveChannel(DWORD userId, DWORD channelId, DWORD flag) = 0;
    // Reaches other members of the meeting that joined channelId; the sender need not have joined
    // it. Null data or more than 64 KiB is refused.
    virtual int SendVoiceData(DWORD channelId, DWORD a, DWORD b, DWORD c, DWORD d, DWORD length, const BYTE* data,
                              BYTE recordingMarker, BYTE level) = 0;
    virtual int Reserved6() = 0;
    // Commands go on the command channel, kMmCommandChannel.
    virtual int SendCommand(DWORD sessionId, DWORD channel, DWORD length, const BYTE* data, DWORD b) = 0;
    virtual int SetUserFlags(DWORD userId, DWORD flags) = 0;
    virtual int SetOption(DWORD code, DWORD value) = 0;

protected:
    // Protected, so a session cannot be deleted through this interface; it ends through
    // MMDestroyClientSession, which also takes it out of its meeting.
    ~IMmClientSession() = default;
};

// Creating and destroying both compare for equality, so another version is refused with kMmError.
constexpr DWORD kMmSessionVersion = 8;
constexpr int kMmOk = 0;
constexpr int kMmError = 1;
// Join results the library reports.
constexpr DWORD MM_ERROR_SESSION_RETRY = 65002;
constexpr DWORD MM_ERROR_SESSION_USER_JOIN_PENDING = 65004;

using MMCreateClientSessionFn = int (*)(DWORD version, IMmClientSessionSink* sink, IMmClientSession** session);
using MMDestroyClientSessionFn = int (*)(DWORD version, IMmClientSession** session);
// The stand-in's test scripting entries.
using MMStandInRosterChangedFn = int (*)(const char* address, WORD port, DWORD kind, CMmRosterInfo* entries,
                                         DWORD count);
using MMStandInChannelChangedFn = int (*)(const char* address, WORD port, DWORD kind, CMmChannelInfo* channels,
                                          DWORD count);
using MMStandInMemberStateFn = int (*)(IMmClientSession* session, DWORD channelId, DWORD* flags);
using MMStandInTakeDeparturesFn = DWORD (*)(char* buffer, DWORD size);
using MMStandInReconnectFn = int (*)(const char* address, WORD port);
using MMStandInLastJoinRecordFn = DWORD (*)(BYTE* buffer, DWORD size);
