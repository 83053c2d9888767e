// Answers of an HTTP server, delivered to the client channel in pieces: the channel takes
// a well-formed answer or refuses it, and never delivers more than it was told to.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "netkit/http_client_channel.h"
#include "netkit/message_block.h"
#include "netkit/result_codes.h"

namespace {

class CountingSink : public ICmTransportSink {
public:
    void OnReceive(CCmMessageBlock& data, ICmTransport*, CCmTransportParameter*) override {
        delivered += data.GetChainedLength();
        ++deliveries;
    }
    void OnSend(ICmTransport*, CCmTransportParameter*) override {}
    void OnDisconnect(int, ICmTransport*) override {}
    size_t delivered = 0;
    int deliveries = 0;
};

}  // namespace

struct HttpAnswerFuzz {
    // The first byte picks the options and where the answer is cut; the rest is the answer.
    static void Run(const uint8_t* data, size_t size) {
        if (size < 1)
            return;
        const uint8_t control = data[0];
        const std::string answer(reinterpret_cast<const char*>(data + 1), size - 1);
        CCmComAutoPtr<CCmHttpUrl> url(CCmHttpUrl::Parse("http://fuzz.test/"));
        CCmComAutoPtr<CCmChannelHttpClient> channel(new CCmChannelHttpClient(url.Get()));
        CountingSink sink;
        channel->OpenWithSink(&sink);
        DWORD streaming = control & 1;
        channel->SetOption(CM_OPT_CHANNEL_HTTP_STREAM, &streaming);
        DWORD limit = (control & 2) ? 64 : CCmChannelHttpClient::kDefaultReceiveLimit;
        channel->SetOption(CM_OPT_TRANSPORT_RCV_LIMIT, &limit);
        const size_t piece = 1 + (control >> 2);
        for (size_t at = 0; at < answer.size(); at += piece) {
            const size_t length = std::min(piece, answer.size() - at);
            if (channel->OnBytes(answer.data() + at, length) != CM_OK)
                break;
        }
        if (sink.delivered > answer.size())
            std::abort();
        if (!channel->m_streaming && (sink.deliveries > 1 || sink.delivered > limit))
            std::abort();
        if (channel->m_hasLength && channel->m_responseDone && sink.delivered != channel->m_contentLength)
            std::abort();
        LONG status = 0;
        channel->GetResponseStatus(status);
    }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HttpAnswerFuzz::Run(data, size);
    return 0;
}
