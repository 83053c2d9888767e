// CSSMConnector: asks the session manager, over HTTP or HTTPS, where the streaming server is.
#pragma once

#include <windows.h>

#include "netkit/channel.h"
#include "netkit/reference_control.h"

class CCmHttpUrl;
class IConnectorSink;

class CSSMConnector : public ICmChannelSink, public CCmReferenceControlSingleThread {
public:
    // The most bytes of an answer the channel takes.
    static constexpr DWORD kReceiveLimit = 0x100000;

    CSSMConnector(IConnectorSink* session, CCmChannelManager* channelManager);
    ~CSSMConnector() override;
    CSSMConnector(const CSSMConnector&) = delete;
    CSSMConnector& operator=(const CSSMConnector&) = delete;

    DWORD Connect(CCmHttpUrl* url);
    // The URL of the last connect.
    CCmHttpUrl* GetUrl() const { return m_url.Get(); }
    DWORD Disconnect();
    // Sends the GET; the ticket travels in the URL.
    DWORD SendData(const char* ticket, const DWORD* length);

    void OnReceive(CCmMessageBlock& data, ICmTransport* transport, CCmTransportParameter* param = nullptr) override;
    void OnSend(ICmTransport* transport, CCmTransportParameter* param = nullptr) override;
    void OnDisconnect(int reason, ICmTransport* transport) override;
    void OnConnect(int result, ICmChannel* channel) override;

private:
    IConnectorSink* m_session;
    CCmChannelManager* m_channelManager;
    CCmComAutoPtr<ICmChannelHttpClient> m_channel;
    CCmComAutoPtr<CCmHttpUrl> m_url;
};
