// CSession: the streaming session behind IStreamingSessionInterface.
#pragma once

#include <windows.h>

#include <memory>

#include "media_conf_encrypt.h"
#include "netkit/channel.h"
#include "netkit/connection_manager.h"
#include "netkit/http_url.h"
#include "netkit/inet_addr.h"
#include "netkit/time_value.h"
#include "netkit/timer_wrapper.h"
#include "connector_sink.h"
#include "interleaved_frames.h"
#include "session_constants.h"
#include "streaming_session.h"

// Carries one streaming session from its ticket to its media and reports results, events and media
// data to the caller's IStreamingSessionSink. It is the common sink of its connectors and its
// media endpoint, so the flow moves on through their callbacks. The callbacks are overloaded on
// the connector type: the type of the pointer passed selects the handler. The session manager's
// answer comes in through OnReceiveFromSSM, and GetOssAddr takes the streaming server's address
// from such an answer. Interleaved media and commands come back through the privately inherited
// frame sink.
class CSession : public IStreamingSessionInterface,
                 public CCmTimerWrapperIDSink,
                 public IConnectorSink,
                 private IInterleavedFrameSink {
public:
    static constexpr DWORD kUseSslEncryption = 2;
    static constexpr DWORD kConnectRefusedByProxy = 20019;
    static constexpr DWORD kConnectProxyAuthFailed = 20020;
    static constexpr DWORD kDisconnectNeedSsl = 20017;
    static constexpr WORD kRedirectPort = 80;
    static constexpr WORD kRedirectSslPort = 443;
    static constexpr DWORD kStatusOk = 200;
    static constexpr DWORD kStatusOtherManager = 600;

    // Construction allocates the 16384-byte receive buffer and lets std::bad_alloc out;
    // CreateStreamingSessionInstance turns that into a result code.
    explicit CSession(IStreamingSessionSink* sink);

    DWORD Initialize(const char* ticket, DWORD ticketLength, DWORD a, DWORD b, DWORD c, DWORD d, DWORD confId,
                     BYTE encryptionType) override;
    DWORD JoinSession(const char* serverAddress, DWORD port) override;
    DWORD LeaveSession() override;
    DWORD StreamingEvent(DWORD type, char* buffer) override;
    // A caller can't delete a session, because the destructors are protected here and in the
    // interface; it gives the session up through this call. The call must also succeed on a
    // session that was never initialized or joined.
    DWORD Destroy() override;

    void OnTimer(CCmTimerWrapperID* id) override;

    // Connector callbacks.
    void OnConnect(CSSMConnector* connector, DWORD result) override;
    void OnConnect(COSSConnector* connector, DWORD result) override;
    void OnConnect(CRTCPConnector* connector, DWORD result) override;
    // CSSMConnector passes CM_ERROR_FAILURE whatever reason its channel gave, so `reason` can't
    // tell the causes apart here.
    void OnDisconnect(CSSMConnector* connector, DWORD reason) override;
    void OnDisconnect(COSSConnector* connector, DWORD reason) override;
    void OnDisconnect(CRTCPConnector* connector, DWORD reason) override;
    // Called from CSSMConnector::OnSend once the channel reports a send; it is not a request to
    // send the data again.
    void OnResend(CSSMConnector* connector) override;
    void OnResend(COSSConnector* connector) override;
    void OnResend(CRTCPConnector* connector) override;
    // `status` is the channel's response status, or 0 when the channel is gone or can't tell it,
    // so an unreadable status never equals kStatusOk. `body` is lent for the call and is not null
    // when it comes from CSSMConnector.
    void OnReceiveFromSSM(DWORD status, CCmMessageBlock* body) override;
    void OnReceiveOSSResponse(CCmMessageBlock* data) override;
    void OnReceiveOSSResponseStatus(DWORD status) override;
    void OnReceiveAudioData(CCmMessageBlock* data) override;
    void OnReceiveRTCPCmd(CCmMessageBlock* data) override;
    void OnReceiveDatagram(CCmMessageBlock* data) override;
    bool IsMediaFrameOpen() const override { return m_frames.IsFrameOpen(); }
    void OnStartListen(CAudioStreamAcceptor* endpoint) override;
    void OnDisconnect(CAudioStreamAcceptor* endpoint, DWORD reason) override;

    DWORD Disconnect();
    void OnListenTimeOut() override;
    // Reads the streaming server's address and port from the session manager's answer.
    DWORD GetOssAddr(CCmMessageBlock* body, WORD& port);

    // State the tests and the flow read.
    bool IsInitialized() const { return m_initialized != 0; }
    bool IsUseSsl() const { return m_useSsl != 0; }
    CCmHttpUrl* GetSsmUrl() const { return m_ssmUrl.Get(); }
    const char* GetServerAddress() const { return m_serverAddress.get(); }
    WORD GetServerPort() const { return m_serverPort; }
    DWORD GetReconnectCount() const { return m_reconnectCount; }
    CRTSPClient* GetRTSPClient() const override { return m_rtspClient.get(); }
    // The timer getters return references to the members themselves, so a caller can compare
    // addresses with the id that OnTimer receives.
    CCmTimerWrapperID& GetSsmTimer() { return m_ssmTimer; }
    CCmTimerWrapperID& GetStreamdownTimer() { return m_streamdownTimer; }
    CCmTimerWrapperID& GetKeepAliveTimer() { return m_keepAliveTimer; }
    CCmTimerWrapperID& GetListenTimer() { return m_listenTimer; }
    CAudioStreamAcceptor* GetEndpoint() const { return m_endpoint.get(); }
    COSSConnector* GetOSSConnector() const { return m_oss.get(); }
    CSSMConnector* GetSSMConnector() const { return m_ssm.get(); }
    WORD GetMediaPort() const { return m_mediaPort; }

protected:
    ~CSession() override;

private:
    // Being const, it can't replace m_ssmUrl itself; the URL it makes goes out through `url`.
    DWORD MakeSsmUrl(const char* scheme, const CCmString& host, CCmComAutoPtr<CCmHttpUrl>& url) const;
    DWORD GetLocalAddr(ICmTransport* transport);
    DWORD SendNextRequest(const char* failureTrace);
    DWORD GetRandomInterval(DWORD base, DWORD range);
    void ScheduleSsmRetry();
    // Traces a connect result; true (and join result 1 reported) when a proxy refused it.
    bool IsRefusedByProxy(DWORD result);
    // Disconnects, reports the reconnect and leaves a retry on the timer.
    void DropAndRetry();
    void ReconnectSsm();
    void CancelTimers();
    void ResetReassembly();
    // The common first steps of both media paths: playing has begun, the transport kind is reported.
    bool BeginMedia(bool interleaved);
    void RestartListenTimer();
    // Acts on a server command's text; true when it ended the connection.
    bool HandleServerCommand(const char* text, DWORD length);
    void OnMediaPacket(const char* data, DWORD length) override;
    void OnCommandFrame(const char* data, DWORD length) override;
    void Trace(BYTE level, const char* text) const;

    std::unique_ptr<CMediaConfEncrypt> m_encrypt;
    std::unique_ptr<CRTSPClient> m_rtspClient;
    // The connector keeps a plain pointer back to this session as its sink. Owning it here ensures
    // that it is gone before the session's base classes are.
    std::unique_ptr<CSSMConnector> m_ssm;
    std::unique_ptr<COSSConnector> m_oss;
    std::unique_ptr<CRTCPConnector> m_rtcp;
    std::unique_ptr<CAudioStreamAcceptor> m_endpoint;
    // Belongs to the caller and must outlive its use by the session; its protected destructor
    // keeps the session from deleting it.
    IStreamingSessionSink* m_sink;
    CCmTimerWrapperID m_ssmTimer;
    CCmTimerWrapperID m_streamdownTimer;
    CCmTimerWrapperID m_keepAliveTimer;
    CCmTimerWrapperID m_listenTimer;
    CCmConnectionManager* m_connectionManager;
    CCmChannelManager* m_channelManager;
    std::unique_ptr<char[]> m_buffer;
    CInterleavedFrames m_frames;
    bool m_commandEnded = false;
    CCmTimeValue m_t0, m_t1, m_t2, m_t3;
    // The DWORD flags count as set for any nonzero value, so test them against 0 and not against
    // 1.
    DWORD m_initialized = 0;
    DWORD m_transportReported = 0;
    DWORD m_useSsl = 0;
    DWORD m_ssmConnected = 0;
    DWORD m_ossConnected = 0;
    DWORD m_answerReceived = 0;
    std::unique_ptr<char[]> m_ticket;
    DWORD m_ticketLength = 0;
    DWORD m_confId = 0;
    DWORD m_decrypt = 0;
    CCmInetAddr m_localAddr;
    CCmComAutoPtr<CCmHttpUrl> m_ssmUrl;
    std::unique_ptr<char[]> m_serverAddress;
    WORD m_serverPort = 0;
    WORD m_mediaPort = 0;
    DWORD m_reconnectCount = 0;
};
