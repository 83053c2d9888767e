// CRTSPClient: the RTSP dialogue of one streaming session (OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN).
#pragma once

#include <windows.h>

#include <memory>

#include "media_conf_encrypt.h"
#include "rtsp_client_message.h"
#include "session_constants.h"

class CCmConnectionManager;
class CCmMessageBlock;
class COSSConnector;
class CSession;
class ICmTransport;

class CRTSPClient {
public:
    // The request to send next.
    enum Status : DWORD {
        CMRGC_Option = 65,
        CMRGC_Describes = 66,
        CMRGC_Setup = 67,
        CMRGC_Play = 68,
        CMRGC_Teardown = 69,
        CMRGC_Last = 70,
    };
    enum Round : DWORD { CMRGR_Initial = 49, CMRGR_Rounded = 50, CMRGR_NotRounded = 51 };
    // The fixed client ports written into a UDP SETUP.
    static constexpr DWORD kUdpClientPort = 2000;

    CRTSPClient(CSession* session, CCmConnectionManager* connectionManager, COSSConnector* connector);
    ~CRTSPClient();
    CRTSPClient(const CRTSPClient&) = delete;
    CRTSPClient& operator=(const CRTSPClient&) = delete;

    DWORD InitRTSPClientMsg(const char* serverAddress, const char* ticket, const DWORD* ticketLength);
    // The buffer lent by the session holds kSessionBufferSize bytes.
    DWORD SendRTSPRequest(char** buffer, ICmTransport* transport, const char* localAddress);
    DWORD SendOptionRequest(char** buffer, ICmTransport* transport);
    DWORD Reject(char** buffer, ICmTransport* transport);
    DWORD RecvRTSPResponse(CCmMessageBlock& data, char** buffer, DWORD* consumed, DWORD* serverPort);
    DWORD ResetRTSPStatus();
    DWORD SwitchRTSPClientStatus();
    DWORD SwitchListenType();
    DWORD SwitchListenTypeFrom(const DWORD* listenType);
    DWORD GetRTSPStatus(DWORD* status) const;
    DWORD GetListenType(DWORD* listenType) const;

    // The numeric session id (the UDP greeting carries it); the text is what requests echo.
    DWORD GetSessionId() const { return m_sessionId; }
    const CCmString& GetSessionText() const { return m_sessionText; }
    DWORD GetCSeq() const { return m_cseq; }
    DWORD GetRoundState() const { return m_round; }
    DWORD GetBufferedLength() const { return m_buffered; }
    // True while the buffered bytes hold the start of a response and no complete one.
    bool IsResponseIncomplete() const { return m_round == CMRGR_NotRounded && m_lastStatus == 0; }

private:
    // Reads the transport type and sends the text in the buffer (Base64 on a tunnel).
    DWORD SendText(char* buffer, DWORD length, ICmTransport* transport, DWORD transportType, DWORD base64Failure);
    DWORD ReadTransportType(ICmTransport* transport, DWORD& type) const;

    std::unique_ptr<CRtspClientMessage> m_message;
    DWORD m_buffered = 0;
    DWORD m_round = CMRGR_Initial;
    DWORD m_rcStatus = CMRGC_Option;
    DWORD m_sessionId = 0;
    CCmString m_sessionText;
    DWORD m_cseq = 1;
    DWORD m_listenType = CMRGT_UDP;
    DWORD m_lastStatus = 0;
    // Kept as given; the client's operations do not call them.
    [[maybe_unused]] CSession* m_session;
    [[maybe_unused]] CCmConnectionManager* m_connectionManager;
    [[maybe_unused]] COSSConnector* m_connector;
    CMediaConfEncrypt m_base64;
};
