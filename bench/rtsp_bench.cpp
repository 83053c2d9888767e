// Parsing of the RTSP responses that a streaming session receives.
#include <benchmark/benchmark.h>

#include <string>

#include "rtsp_client_message.h"
#include "rtsp_transport.h"

namespace {

const std::string kSetupAnswer =
    "RTSP/1.0 200 OK\r\nCSeq: 3\r\nDate: Mon, 14 Dec 2026 08:00:00 GMT\r\nSession: 12345;timeout=60\r\n"
    "Transport: RTP/AVP;unicast;destination=10.0.0.2;client_port=2000-2001;server_port=6970-6971\r\n\r\n";

const std::string kDescribeAnswer = [] {
    std::string sdp = "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=session\r\nt=0 0\r\nm=audio 0 RTP/AVP 4\r\n";
    return "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Type: application/sdp\r\nContent-Length: " +
           std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
}();

void DecodeAnswer(benchmark::State& state, const std::string& answer) {
    CRtspClientMessage message("10.0.0.1", "ticket", 6);
    for (auto _ : state) {
        DWORD consumed = 0;
        benchmark::DoNotOptimize(message.DecodeResponse(answer.data(), static_cast<DWORD>(answer.size()), consumed));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}

void BM_DecodeSetupAnswer(benchmark::State& state) { DecodeAnswer(state, kSetupAnswer); }
void BM_DecodeDescribeAnswer(benchmark::State& state) { DecodeAnswer(state, kDescribeAnswer); }

void BM_ParseTransportList(benchmark::State& state) {
    const std::string value = "RTP/AVP/TCP;unicast;interleaved=0-1, RTP/AVP;unicast;client_port=4000-4001;"
                              "server_port=6970-6971\r\n";
    for (auto _ : state) {
        CRtspTransport* transport = CRtspTransport::ParseList(value.data(), value.data() + value.size(), 0);
        benchmark::DoNotOptimize(transport);
        if (transport)
            transport->ReleaseReference();
    }
}

}  // namespace

BENCHMARK(BM_DecodeSetupAnswer);
BENCHMARK(BM_DecodeDescribeAnswer);
BENCHMARK(BM_ParseTransportList);
