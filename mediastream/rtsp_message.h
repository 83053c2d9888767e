// RTSP messages: a start line, the header text with an index of known headers, and a body.
#pragma once

#include <windows.h>

#include "netkit/cm_string.h"
#include "netkit/reference_control.h"
#include "rtsp_transport.h"

// Method ids (index into the method table).
enum RtspMethodId : DWORD {
    RTSP_METHOD_ANNOUNCE = 1,
    RTSP_METHOD_DESCRIBE = 2,
    RTSP_METHOD_PLAY = 3,
    RTSP_METHOD_RECORD = 4,
    RTSP_METHOD_SETUP = 5,
    RTSP_METHOD_TEARDOWN = 6,
    RTSP_METHOD_PAUSE = 7,
    RTSP_METHOD_GET_PARAMETER = 8,
    RTSP_METHOD_OPTIONS = 9,
    RTSP_METHOD_REDIRECT = 10,
    RTSP_METHOD_SET_PARAMETER = 11,
    RTSP_METHOD_UNKNOWN = 12,
};

// Header ids (index into the header table).
enum RtspHeaderId : DWORD {
    RTSP_HEADER_ACCEPT = 0,
    RTSP_HEADER_CSEQ = 1,
    RTSP_HEADER_SESSION = 3,
    RTSP_HEADER_TRANSPORT = 4,
    RTSP_HEADER_CONTENT_LENGTH = 7,
    RTSP_HEADER_COUNT = 44,  // also the id of an unknown name
};

extern const char kRtspVersion[];
DWORD RtspLookupMethod(const char* begin, const char* end);
DWORD RtspLookupHeader(const char* begin, const char* end);
const char* RtspMethodName(DWORD id);

class RtspMsgParser;

class CRtspMessage : public CCmReferenceControlSingleThread {
public:
    static constexpr DWORD kAbsent = 0xFFFFFFFF;
    enum Stage : DWORD { kStartLine = 0, kHeaders = 1, kBody = 2, kComplete = 3 };
    enum TextMode { kWholeLine, kFirstWord };

    CRtspMessage();
    ~CRtspMessage() override = default;

    virtual bool IsRequest() const;
    bool IsResponse() const { return !IsRequest(); }
    virtual void Encode(CCmString& out);

    DWORD GetContentLength();
    DWORD GetHeaderNumber(DWORD id);
    CCmString GetHeaderText(DWORD id, TextMode mode);
    CCmString GetSession();
    CCmString GetCSeq();
    // Kind 0 or 1 of CRtspTransport::ParseList; null when absent or not acceptable.
    CRtspTransport* GetTransport(DWORD kind);

    void SetCSeq(DWORD cseq);
    // The session id as the server gave it.
    void SetSession(const CCmString& session);
    void SetAccept(const char* text);
    // Adds the transport to the transport line; AddTransport then writes the line.
    void PlaceTransport(const CRtspTransport& transport);
    void AddTransport(const CRtspTransport& transport);
    void SetSdpBody(const CCmString& text);

    DWORD GetStage() const { return m_stage; }
    bool IsUnknownStart() const { return m_unknownStart != 0; }
    const CCmString& GetStartLine() const { return m_startLine; }
    const CCmString& GetHeaderTextBlock() const { return m_headerText; }
    const CCmString& GetBody() const { return m_body; }
    DWORD GetHeaderLineCount() const { return m_headerLineCount; }

protected:
    friend class RtspMsgParser;
    struct IndexEntry {
        DWORD offset;
        DWORD length;
    };
    // The value range of a header, or false when absent.
    bool GetValueRange(DWORD id, const char*& begin, const char*& end) const;
    void Trace(BYTE level, const char* text) const;

    CCmString m_startLine;
    CCmString m_headerText;
    DWORD m_headerLineCount = 0;
    IndexEntry m_index[RTSP_HEADER_COUNT];
    DWORD m_contentLength = 0;
    DWORD m_hasBody = 0;
    CCmString m_body;
    DWORD m_stage = kStartLine;
    CCmString m_pendingLine;
    DWORD m_unknownStart = 0;
    CCmString m_session;
    CCmString m_cseq;
    CCmComAutoPtr<CRtspTransport> m_transport[2];
    CCmString m_transportLine;
};

class CRtspRequest : public CRtspMessage {
public:
    void Encode(CCmString& out) override;
    // The method id of a received start line; also fills host and path.
    virtual DWORD GetMethod();
    virtual DWORD GetMethodId() const { return m_method; }

    void SetUrl(const CCmString& host, const CCmString& path) {
        m_host = host;
        m_path = path;
    }
    const CCmString& GetHost() const { return m_host; }
    const CCmString& GetPath() const { return m_path; }

protected:
    DWORD m_method = 0;
    CCmString m_host;
    CCmString m_path;
};

// The request classes with a method of their own.
template <DWORD Id>
class CRtspMethodRequest : public CRtspRequest {
public:
    DWORD GetMethodId() const override { return Id; }
};
using CRtspAnnounceRequest = CRtspMethodRequest<RTSP_METHOD_ANNOUNCE>;
using CRtspDescribeRequest = CRtspMethodRequest<RTSP_METHOD_DESCRIBE>;
using CRtspPlayRequest = CRtspMethodRequest<RTSP_METHOD_PLAY>;
using CRtspRecordRequest = CRtspMethodRequest<RTSP_METHOD_RECORD>;
using CRtspSetupRequest = CRtspMethodRequest<RTSP_METHOD_SETUP>;
using CRtspTeardownRequest = CRtspMethodRequest<RTSP_METHOD_TEARDOWN>;
using CRtspPauseRequest = CRtspMethodRequest<RTSP_METHOD_PAUSE>;
using CRtspOptionsRequest = CRtspMethodRequest<RTSP_METHOD_OPTIONS>;
using CRtspSetParameterRequest = CRtspMethodRequest<RTSP_METHOD_SET_PARAMETER>;

class CRtspResponse : public CRtspMessage {
public:
    bool IsRequest() const override { return false; }
    DWORD GetStatusCode();

private:
    DWORD m_statusCode = 0;
};
