// The interfaces between the player engine, the player framework that hosts it and the
// replay plug-ins; every time that crosses them is absolute unless said otherwise.
#pragma once

#include <windows.h>

// Framework codes: statuses, events and infos.
constexpr DWORD RVP_STATUS_JOINING = 3001;
constexpr DWORD RVP_STATUS_JOINED = 3002;
constexpr DWORD RVP_STATUS_FAILED = 3003;
constexpr DWORD RVP_EVENT_JOINED = 4001;
constexpr DWORD RVP_EVENT_READY = 4002;
constexpr DWORD RVP_EVENT_BUFFERING = 4003;
constexpr DWORD RVP_EVENT_DOWNLOADED = 4004;

// Play commands of the framework and the data-indication commands of the plug-ins.
constexpr DWORD RVP_CMD_PLAY = 2001;
constexpr DWORD RVP_CMD_PAUSE = 2002;
constexpr DWORD RVP_CMD_RESUME = 2003;
constexpr DWORD RVP_CMD_STOP = 2004;
constexpr DWORD RVP_CMD_SKIP = 2005;
constexpr DWORD RVP_CMD_CLOSE = 2006;

constexpr DWORD RVP_DATA_SKIP = 2001;
constexpr DWORD RVP_DATA_BUFFER_END = 2002;
constexpr DWORD RVP_DATA_PLAY = 2003;
constexpr DWORD RVP_DATA_LOADED = 2005;
constexpr DWORD RVP_DATA_LOADED_LAST = 2006;

// A plug-in's data interface (the engine calls slots 1 and 2).
class IRVPCCDataSink {
public:
    virtual ~IRVPCCDataSink() = default;
    virtual int OnRequestData(DWORD requestId, DWORD sessionType, DWORD start, DWORD end, DWORD download) = 0;
    virtual int OnDataIndication(DWORD sessionId, DWORD command, DWORD kind, DWORD length, const BYTE* data) = 0;
    virtual void SetCurPlayTime(DWORD playTime) = 0;
    virtual void ParseMesage() = 0;
    virtual void ClearAll() = 0;
    virtual int RequestData() = 0;
};

// The replay plug-ins' side towards the player framework.
// The block a plug-in hands its host to ask for the data of a range of time stamps.
struct RVPDataRequest {
    WORD kind;
    DWORD size;
    DWORD count;
    DWORD sessionType;
    DWORD rangeSize;
    const DWORD* range;  // rangeSize bytes
};

// The recording player framework's side of a plug-in (slot 0 is never called).
class IRVPCCHost {
public:
    virtual void Reserved() {}
    virtual int OnDataRequest(DWORD flag, const RVPDataRequest* request) = 0;
    // Non-zero when the host accepts the exported transcript.
    virtual int OnExport(DWORD kind, DWORD length, const BYTE* data) = 0;

protected:
    ~IRVPCCHost() = default;
};

class IRVPCCPlayCtrl {
public:
    virtual ~IRVPCCPlayCtrl() = default;
    virtual int HandlePlayCmd(DWORD type, DWORD time) = 0;
    virtual int HandleCtlInfo(DWORD a, DWORD b, DWORD c, DWORD d) = 0;
    virtual int HandleEditCmd(DWORD command, DWORD a, DWORD b, DWORD c) = 0;
};

struct RVPSessionPair {
    DWORD sessionType;
    IRVPCCDataSink* sink;
};

// A telephony segment as the telephony plug-in hands it over (20 bytes).
struct RVPTeleSegment {
    DWORD start;
    DWORD end;
    DWORD value1;
    DWORD value2;
    WORD step;
    WORD chunkSize;
};
static_assert(sizeof(RVPTeleSegment) == 20);

// The player interface that the framework calls.
class IRVPPSEInterface {
public:
    virtual ~IRVPPSEInterface() = default;
    virtual int LoadSession(DWORD count, const RVPSessionPair* pairs) = 0;
    virtual int UnloadSession(DWORD count, const RVPSessionPair* pairs) = 0;
    virtual int Open(const void* params, DWORD local) = 0;
    virtual int Close(DWORD reason) = 0;
    virtual int ProviderOption(DWORD option, DWORD ignored, DWORD* value) = 0;
    virtual int PlayCmd(DWORD command, DWORD time) = 0;
    virtual DWORD GetCurrentPlayTime() = 0;
    virtual void SetHttpProxy(DWORD value1, DWORD value2, DWORD value3) = 0;
    virtual void SetHttpProxyUserPassword(const char* user, const char* password) = 0;
};

// The sink that the replay plug-ins call back into.
class IRVPCCSink {
public:
    virtual ~IRVPCCSink() = default;
    virtual int OnDataRequest(DWORD requestId, DWORD sessionType, DWORD start, DWORD end, DWORD kind, DWORD length,
                              const BYTE* payload) = 0;
    virtual int OnPlayReady(DWORD sessionType) = 0;
    virtual DWORD QueryPlayTime() = 0;
    virtual int NeedBuffer(DWORD sessionType) = 0;
    virtual DWORD NewRequestId() = 0;
    virtual void GetSessionData(DWORD count, const RVPTeleSegment* segments) = 0;
    virtual void OnNetworkEvent(DWORD kind, DWORD value, DWORD extra) = 0;
};

// The framework's callback interface (slot 0 is never called).
class IRVPPSESink {
public:
    virtual void Reserved() {}
    virtual void OnEvent(DWORD code, DWORD value) = 0;
    virtual void OnPlayTime(DWORD playTime) = 0;
    virtual void OnStatus(DWORD code) = 0;
    virtual int OnInfo(DWORD category, DWORD kind, DWORD length, const BYTE* data) = 0;
    virtual void OnHttpProxyNotify(DWORD code, DWORD value) = 0;
    virtual void OnProviderStatus(DWORD code) = 0;

protected:
    ~IRVPPSESink() = default;
};

// The parameter block of IRVPPSEInterface::Open, 32-bit fields on the original platform.
struct RVPOpenParams {
    DWORD reserved;
    const char* serverAddress;
    DWORD port;
    DWORD buffer1Length;
    const BYTE* buffer1;
    DWORD buffer2Length;
    const BYTE* buffer2;
    DWORD valueA;
    DWORD valueB;
    DWORD indexLength;
    const BYTE* indexData;
};

class CRVPPSECtrl;

extern "C" {
CRVPPSECtrl* RVPNewInstance(DWORD ignored, DWORD runMode);
void RVPDeleteInstance(CRVPPSECtrl* instance);
int RVPSetPSEInterface(CRVPPSECtrl* instance, IRVPPSESink* sink, IRVPPSEInterface** player, IRVPCCSink** ccSink);
}
