// CCmChannelHttpClient: one HTTP/1.1 request and its response over TCP or TLS.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "netkit/channel.h"
#include "netkit/http_url.h"
#include "netkit/stream_connection.h"
#include "netkit/transport_base.h"

class CCmChannelHttpClient final : public CCmCounted<ICmChannelHttpClient> {
public:
    static constexpr DWORD kDefaultReceiveLimit = 0x100000;
    static constexpr size_t kMaxHeaderBytes = 16384;

    explicit CCmChannelHttpClient(CCmHttpUrl* url);
    ~CCmChannelHttpClient() override;

    int AsyncOpen(ICmChannelSink* sink) override;
    int GetUrl(CCmHttpUrl*& url) override;
    int SetRequestMethod(const CCmString& method) override;
    int SetOrAddRequestHeader(const CCmString& name, const CCmString& value) override;
    int GetResponseStatus(LONG& status) override;

    int OpenWithSink(ICmTransportSink* sink) override;
    ICmTransportSink* GetSink() override { return m_sink; }
    // The first call sends the request line and headers, with the bytes as the body's start;
    // later calls send more body bytes.
    int SendData(CCmMessageBlock& data, CCmTransportParameter* param = nullptr) override;
    int SetOption(DWORD option, void* arg) override;
    int GetOption(DWORD option, void* arg) override;
    int Disconnect(int reason) override;

private:
    // Feeds answers to OnBytes without a connection.
    friend struct HttpAnswerFuzz;

    void ReadNext();
    // 0, or the network result of a response that broke a rule (the channel is then closed).
    int OnBytes(const char* data, size_t length);
    int ParseHeaders();
    void Deliver(const std::string& bytes);
    void Close(int reason);

    CCmComAutoPtr<CCmHttpUrl> m_url;
    std::unique_ptr<CCmStreamConnection> m_connection;
    ICmTransportSink* m_sink = nullptr;
    ICmChannelSink* m_channelSink = nullptr;
    CCmString m_method = "GET";
    std::vector<std::pair<CCmString, CCmString>> m_headers;
    bool m_connected = false;
    bool m_requestSent = false;
    bool m_streaming = false;
    DWORD m_receiveLimit = kDefaultReceiveLimit;
    // Response state.
    std::string m_headerText;
    bool m_headersDone = false;
    bool m_responseDone = false;
    bool m_hasLength = false;
    LONG m_status = -1;
    size_t m_contentLength = 0;
    std::string m_body;
};
