// The outside modules that supply a recording to the player engine: the provider, the
// recording reader and the session reader, as the engine calls them, and the user record
// that the reader hands over. The engine loads them by name; platform/rvpmods serves a
// recording file through them.
#pragma once

#include <windows.h>

struct RVPUserRecord {
    static constexpr DWORD kTextSize = 64;
    DWORD userId;
    DWORD flags;
    char name[kTextSize];  // zero-terminated
    char text[kTextSize];  // zero-terminated
    DWORD value1;
    DWORD value2;
    DWORD value3;
    DWORD extraAddress;  // address-table handle of the extra block, or 0
    DWORD extraLength;
};
static_assert(sizeof(RVPUserRecord) == 156);

// The join record handed to the provider.
struct JoinParams {
    const char* serverAddress;
    WORD port;
    BYTE kind;  // always 2
    const BYTE* buffer1;
    DWORD buffer1Length;
    const BYTE* buffer2;
    DWORD buffer2Length;
    DWORD valueA;
    DWORD valueB;
};

// The engine's callback object given to the provider.
class IRVPProviderSink {
public:
    virtual ~IRVPProviderSink() = default;
    virtual void OnJoin(int result) = 0;
    virtual void OnLeave(DWORD value) = 0;
    virtual void OnReserved(DWORD, DWORD) {}
    virtual void OnData(DWORD length, const BYTE* data) = 0;
    virtual void OnStatus(DWORD status) = 0;
    virtual void OnDownloadNotify(DWORD downloadId) = 0;
    virtual void OnPlayRequestEnd(DWORD requestId) = 0;
};

class IRVPProvider {
public:
    virtual int Join(const JoinParams* params, DWORD local) = 0;
    virtual int Leave(DWORD reason) = 0;
    virtual void Unused() {}
    virtual int DownloadRequest(const BYTE* buffer, DWORD length) = 0;
    virtual int PlayRequest(const BYTE* buffer, DWORD length) = 0;
    virtual int Option(DWORD value) = 0;
    virtual int DownloadComplete(DWORD code, DWORD value) = 0;
    virtual int Query(DWORD kind, DWORD* result) = 0;

protected:
    ~IRVPProvider() = default;
};

using RVPProxyNotifyProc = void (*)(DWORD code, DWORD value);
using CreateRVPProviderProc = int (*)(IRVPProviderSink* sink, IRVPProvider** provider);
using DestroyRVPProviderProc = int (*)(IRVPProvider* provider);
using RVPTpHeartBeatProc = void (*)();
using RVPTpCleanupProc = void (*)();
using RVPSetHttpProxyServerAddressProc = void (*)(DWORD, DWORD, DWORD);
using RVPSetHttpProxyUsernameAndPasswordProc = void (*)(const char*, const char*);
using RVPRegisterHttpProxyNotifactionProc = void (*)(RVPProxyNotifyProc);

// A named parameter of the recording reader's parameter calls.
struct RVPParameter {
    const char* name;
    DWORD valueType;
    const char* value;
    DWORD valueLength;
    WORD itemWord;
};

// The recording reader's callbacks into the engine.
class IRVPArmReaderSink {
public:
    virtual void* OnConferenceParameters(DWORD conferenceId, const char* name, const char* number,
                                         const char* thirdText, BYTE byteValue, DWORD value2, DWORD value3) = 0;
    virtual void OnReserved1() {}
    virtual void OnConferenceParameterChanged(DWORD unused, DWORD count, const RVPParameter* params) = 0;
    virtual void OnUserBlock(DWORD count, DWORD total, DWORD added, DWORD secondCount,
                             const RVPUserRecord* records, const BYTE* const* extras) = 0;
    virtual void OnUserJoined(DWORD userId) = 0;
    virtual void OnUserLeft(DWORD userId) = 0;
    virtual void OnReserved6() {}
    virtual void OnSessionStarted(DWORD sessionType) = 0;
    virtual void OnSessionEnded(DWORD sessionType) = 0;
    virtual void OnSessionParameterChanged(DWORD sessionId, DWORD count, const RVPParameter* params) = 0;
    virtual void OnSessionDataIndication(DWORD sessionId, DWORD reserved, const BYTE* data, DWORD length) = 0;
    virtual void OnSessionDataExIndication(DWORD sessionId, DWORD reserved, const BYTE* data, DWORD length,
                                           const BYTE* data2, DWORD length2) = 0;
    virtual void OnReserved12() {}
    virtual void OnCacheUpload(DWORD valueA, DWORD valueB, const BYTE* data, DWORD length) = 0;
    virtual void OnCCCacheIndication(DWORD sessionId, WORD itemWord, DWORD value1, DWORD value2, DWORD value3,
                                     const BYTE* data, DWORD length) = 0;

protected:
    ~IRVPArmReaderSink() = default;
};

struct RVPSessionKey {
    DWORD sessionType;
    DWORD reserved;
};

// What the reader's feed calls give for records they cannot parse.
constexpr int kRVPArmParseError = 200;

class IRVPArmReader {
public:
    virtual void Reserved0() {}
    virtual void RegisterSink(IRVPArmReaderSink* sink) = 0;
    virtual int FeedConference(const BYTE* data, DWORD length) = 0;
    virtual int FeedSession(RVPSessionKey key, const BYTE* data, DWORD length) = 0;
    virtual int FeedCache(const BYTE* data, DWORD length) = 0;

protected:
    ~IRVPArmReader() = default;
};

// The session reader's callbacks into the engine.
class IMmSessionReaderSink {
public:
    virtual void OnReceiveCommand(DWORD sessionId, const BYTE* data, DWORD length) = 0;
    virtual void OnReceiveData(DWORD sessionId, const BYTE* data, DWORD length) = 0;
    virtual ~IMmSessionReaderSink() = default;
};

class IMmSessionReader {
public:
    virtual void RegisterSink(IMmSessionReaderSink* sink) = 0;
    virtual int Feed(DWORD sessionType, const BYTE* data, DWORD length) = 0;

protected:
    ~IMmSessionReader() = default;
};

using CreateRVPARMInstProc = int (*)(IRVPArmReader** reader);
using DeleteRVPARMInstProc = int (*)(IRVPArmReader* reader);
using CreateMmSessionReaderProc = int (*)(IMmSessionReader** reader);
using DestroyMmSessionReaderProc = int (*)(IMmSessionReader** reader);
