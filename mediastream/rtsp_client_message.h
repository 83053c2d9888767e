// CRtspClientMessage: writes the client's requests for one server and ticket, and reads responses.
#pragma once

#include <windows.h>

#include "netkit/cm_string.h"

class CRtspClientMessage {
public:
    CRtspClientMessage(const char* serverAddress, const char* ticket, DWORD ticketLength);
    CRtspClientMessage(const CRtspClientMessage&) = default;
    CRtspClientMessage& operator=(const CRtspClientMessage&) = default;
    ~CRtspClientMessage() = default;

    // Each encoder writes the request into `buffer` (room for `capacity` bytes), NUL-terminated,
    // sets `length` (without the NUL) and returns 0; 10001 when the text is empty or does not fit.
    int EncodeOptions(char* buffer, DWORD capacity, DWORD& length, DWORD cseq, const char* uri) const;
    int EncodeDescribe(char* buffer, DWORD capacity, DWORD& length, DWORD cseq, const char* sdp,
                       const char* path) const;
    // 10008 when neither a UDP client port nor the TCP flag is given.
    int EncodeSetup(char* buffer, DWORD capacity, DWORD& length, DWORD cseq, DWORD udpClientPort,
                    const char* destination, const char* path, BOOL tcp, DWORD tcpClientPort) const;
    // `session` is the session id text as the server handed it out.
    int EncodePlay(char* buffer, DWORD capacity, DWORD& length, DWORD cseq, const CCmString& session,
                   const char* path) const;
    int EncodeTeardown(char* buffer, DWORD capacity, DWORD& length, DWORD cseq, const CCmString& session) const;

    // The status of the complete response at the start of the bytes; 0 when there is none.
    DWORD DecodeResponse(const char* data, DWORD length, DWORD& consumed);

    DWORD GetServerPort() const { return m_serverPort; }
    // The number at the start of the session id (0 when it starts otherwise), for the UDP greeting.
    DWORD GetSessionId() const { return m_sessionId; }
    // The session id exactly as received, without its parameters; empty when absent or unusable.
    const CCmString& GetSessionText() const { return m_sessionText; }
    DWORD GetResponseCSeq() const { return m_responseCSeq; }
    DWORD IsTransportPresent() const { return m_transportPresent; }
    const CCmString& GetServerAddress() const { return m_serverAddress; }
    const CCmString& GetTicket() const { return m_ticket; }

private:
    CCmString PathOr(const char* path) const { return path ? CCmString(path) : m_ticket; }

    CCmString m_serverAddress;
    CCmString m_ticket;
    [[maybe_unused]] DWORD m_reserved = 0;
    DWORD m_serverPort = 0;
    DWORD m_sessionId = 0;
    CCmString m_sessionText;
    DWORD m_responseCSeq = 0;
    DWORD m_transportPresent = 1;
};
