// IConnectorSink: the session as its connectors see it. The connectors and the media endpoint
// report through it, so they need no knowledge of the session that owns them.
#pragma once

#include <windows.h>

class CAudioStreamAcceptor;
class CCmMessageBlock;
class COSSConnector;
class CRTCPConnector;
class CRTSPClient;
class CSSMConnector;

class IConnectorSink {
public:
    virtual void OnConnect(CSSMConnector* connector, DWORD result) = 0;
    virtual void OnConnect(COSSConnector* connector, DWORD result) = 0;
    virtual void OnConnect(CRTCPConnector* connector, DWORD result) = 0;
    virtual void OnDisconnect(CSSMConnector* connector, DWORD reason) = 0;
    virtual void OnDisconnect(COSSConnector* connector, DWORD reason) = 0;
    virtual void OnDisconnect(CRTCPConnector* connector, DWORD reason) = 0;
    virtual void OnResend(CSSMConnector* connector) = 0;
    virtual void OnResend(COSSConnector* connector) = 0;
    virtual void OnResend(CRTCPConnector* connector) = 0;
    virtual void OnReceiveFromSSM(DWORD status, CCmMessageBlock* body) = 0;
    virtual void OnReceiveOSSResponse(CCmMessageBlock* data) = 0;
    // The HTTP status of the tunnel's GET channel.
    virtual void OnReceiveOSSResponseStatus(DWORD status) = 0;
    virtual void OnReceiveAudioData(CCmMessageBlock* data) = 0;
    virtual void OnReceiveRTCPCmd(CCmMessageBlock* data) = 0;
    virtual void OnReceiveDatagram(CCmMessageBlock* data) = 0;
    // True while an interleaved frame is cut short and its rest is awaited.
    virtual bool IsMediaFrameOpen() const = 0;
    // Media endpoint callbacks.
    virtual void OnStartListen(CAudioStreamAcceptor* endpoint) = 0;
    virtual void OnDisconnect(CAudioStreamAcceptor* endpoint, DWORD reason) = 0;
    virtual void OnListenTimeOut() = 0;
    // The RTSP client whose dialogue the media endpoint's connection carries.
    virtual CRTSPClient* GetRTSPClient() const = 0;

protected:
    ~IConnectorSink() = default;
};
