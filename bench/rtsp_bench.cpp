// Parsing of the RTSP responses that a streaming session receives, beside a plain loop that
// finds the end of the headers and each header line with memchr and picks out the same values.
#include <benchmark/benchmark.h>

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "rtsp_client_message.h"
#include "rtsp_transport.h"

namespace {

// Times the RTSP message decoder and the Transport list parser, each against a hand-written scan
// of the same text. The two answers are built once at start-up and handed by reference to a shared
// body, DecodeAnswer or PlainScan, so both sides read identical bytes. DecodeAnswer keeps one
// message object for its whole run, while PlainScan carries nothing from one round to the next.
// The Transport pair holds its own two-entry list and reports time without a byte rate.
const std::string kSetupAnswer =
    "RTSP/1.0 200 OK\r\nCSeq: 3\r\nDate: Mon, 14 Dec 2026 08:00:00 GMT\r\nSession: 12345;timeout=60\r\n"
    "Transport: RTP/AVP;unicast;destination=10.0.0.2;client_port=2000-2001;server_port=6970-6971\r\n\r\n";

const std::string kDescribeAnswer = [] {
    std::string sdp = "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=session\r\nt=0 0\r\nm=audio 0 RTP/AVP 4\r\n";
    // The length is taken from the body itself, so the two stay in step when the SDP is edited:
    // the five lines above come to 69 bytes, which gives "Content-Length: 69".
    return "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Type: application/sdp\r\nContent-Length: " +
           std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
}();

void DecodeAnswer(benchmark::State& state, const std::string& answer) {
    // Built outside the loop, so its construction is not timed and the same object decodes the
    // answer again in each round.
    CRtspClientMessage message("10.0.0.1", "ticket", 6);
    for (auto _ : state) {
        DWORD consumed = 0;
        benchmark::DoNotOptimize(message.DecodeResponse(answer.data(), static_cast<DWORD>(answer.size()), consumed));
    }
    // Counts the whole answer, body included. PlainScan counts the same way, which keeps the two
    // rates comparable.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}

void BM_DecodeSetupAnswer(benchmark::State& state) { DecodeAnswer(state, kSetupAnswer); }
void BM_DecodeDescribeAnswer(benchmark::State& state) { DecodeAnswer(state, kDescribeAnswer); }

// Baseline: the headers' end, each line, and the status, CSeq, Session and Content-Length
// values, with no checks beyond what a plain scan needs.
void PlainScan(benchmark::State& state, const std::string& answer) {
    for (auto _ : state) {
        const char* at = answer.data();
        const char* end = at + answer.size();
        // "RTSP/1.0 " is 9 characters long, so the number read here is the status, 200 in both
        // answers. The offset relies on the answer starting with exactly that text.
        long status = std::strtol(at + 9, nullptr, 10);
        long cseq = 0, contentLength = 0;
        const char* session = nullptr;
        while (at < end) {
            const char* eol = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
            if (!eol)
                break;
            // A line holding just "\r\n" has its "\n" one character in, and a bare "\n" has it at
            // zero, so both count as empty.
            if (eol - at <= 1) {
                at = eol + 1;
                break;  // the empty line ends the headers
            }
            // Names match in any letter case, and strtol skips the space after the colon. The
            // session is kept as a pointer into the answer, not copied or terminated, so it runs
            // on past "12345;timeout=60".
            if (strncasecmp(at, "CSeq:", 5) == 0)
                cseq = std::strtol(at + 5, nullptr, 10);
            else if (strncasecmp(at, "Session:", 8) == 0)
                session = at + 8;
            else if (strncasecmp(at, "Content-Length:", 15) == 0)
                contentLength = std::strtol(at + 15, nullptr, 10);
            at = eol + 1;
        }
        // Without these sinks the compiler could drop the scan, as nothing else uses its results.
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(cseq);
        benchmark::DoNotOptimize(session);
        benchmark::DoNotOptimize(contentLength);
        benchmark::DoNotOptimize(at);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}

void BM_PlainScanSetupAnswer(benchmark::State& state) { PlainScan(state, kSetupAnswer); }
void BM_PlainScanDescribeAnswer(benchmark::State& state) { PlainScan(state, kDescribeAnswer); }

void BM_ParseTransportList(benchmark::State& state) {
    const std::string value = "RTP/AVP/TCP;unicast;interleaved=0-1, RTP/AVP;unicast;client_port=4000-4001;"
                              "server_port=6970-6971\r\n";
    for (auto _ : state) {
        CRtspTransport* transport = CRtspTransport::ParseList(value.data(), value.data() + value.size(), 0);
        benchmark::DoNotOptimize(transport);
        // The loop gives back the reference it received, or each round would leave another
        // transport behind. A null result has nothing to release.
        if (transport)
            transport->ReleaseReference();
    }
}

// Baseline: the same list split at "," and ";" with the ports read by strtol.
void BM_PlainTransportSplit(benchmark::State& state) {
    const std::string value = "RTP/AVP/TCP;unicast;interleaved=0-1, RTP/AVP;unicast;client_port=4000-4001;"
                              "server_port=6970-6971\r\n";
    for (auto _ : state) {
        long ports[4] = {};
        int found = 0;
        const char* at = value.data();
        const char* end = at + value.size();
        while (at < end) {
            const char* stop = at;
            // A piece ends at a separator, at the "\r" or at the end of the text, so "RTP/AVP/TCP"
            // and "client_port=4000-4001" come out as separate pieces.
            while (stop < end && *stop != ';' && *stop != ',' && *stop != '\r')
                ++stop;
            // Both names are 12 characters long with their "=", and a longer piece is required so
            // that at least one character of value follows.
            if (stop - at > 12 && (std::strncmp(at, "client_port=", 12) == 0 || std::strncmp(at, "server_port=", 12) == 0)) {
                char* dash = nullptr;
                // Client ports land in slots 0 and 1 (4000, 4001) and server ports in 2 and 3
                // (6970, 6971). The mask keeps the index within the array: a third pair would
                // overwrite the first.
                ports[found & 3] = std::strtol(at + 12, &dash, 10);
                if (dash && *dash == '-')
                    ports[(found + 1) & 3] = std::strtol(dash + 1, nullptr, 10);
                found += 2;
            }
            at = stop + 1;
            while (at < end && *at == ' ')
                ++at;
        }
        benchmark::DoNotOptimize(ports);
    }
}

}  // namespace

BENCHMARK(BM_DecodeSetupAnswer);
BENCHMARK(BM_PlainScanSetupAnswer);
BENCHMARK(BM_DecodeDescribeAnswer);
BENCHMARK(BM_PlainScanDescribeAnswer);
BENCHMARK(BM_ParseTransportList);
BENCHMARK(BM_PlainTransportSplit);
