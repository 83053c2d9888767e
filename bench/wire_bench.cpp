// Encoding and decoding a mixed stream of audio control messages and of player messages.
#include <benchmark/benchmark.h>

#include "audio_message.h"
#include "player_pdu.h"

namespace {

// Times full round trips, encoding a message to bytes and decoding those bytes again, for two
// separate message families. Each family has a builder that returns a fixed mix with different
// body shapes and sizes, called once before timing starts. The loops then walk the mix in order,
// adding up encoded lengths so that both message and byte rates can be reported. Audio messages
// are decoded into a returned value, while player messages are decoded into an object created
// beforehand for the expected kind.
std::vector<CAudioControlMsg> AudioMix() {
    std::vector<CAudioControlMsg> mix;
    mix.push_back({MMMSG_TYPE_AUDIO_MUTE_MIC, AudioMuteMic{{{5, 1, 1}, {6, 0, 0}}, 0}});
    mix.push_back({MMMSG_TYPE_AUDIO_SET_PRESENTER, AudioSetPresenter{5, 1, 0}});
    mix.push_back({MMMSG_TYPE_AUDIO_SPEAKER, AudioSpeakerList{{{4, 1, 0, 0}, {5, 1, 0x11, 0}}, 0}});
    mix.push_back({MMMSG_TYPE_AUDIO_OPTION_V2, AudioOptionChange{{{2, 3}, {3, 1}}, 0}});
    mix.push_back({MMMSG_TYPE_RECORDER_SPEAKERS, AudioRecorderSpeakers{{{5, 9, 1}, {6, 10, 0}}, CMmSID(1, 2, 3)}});
    mix.push_back({MMMSG_TYPE_PROBE_PING, PingInfo{0, 8, 1, 2, 1000, 7, {}}});
    mix.push_back({171, AudioHostOrder{1, 2, 3, "speaker", {{1, 2, 3}}}});
    mix.push_back({MMMSG_TYPE_NET_RECORD_START, AudioNetRecordStart{CMmSID(1, 2, 3), 9, "host:80", "/rec", 1}});
    return mix;
}

std::vector<std::unique_ptr<CRVPPdu>> PlayerMix() {
    // Static storage keeps these bytes valid for as long as the returned messages live. The first
    // three are set and the other 253 are zero; the messages use prefixes of 16 to 256 bytes.
    static const BYTE data[256] = {1, 2, 3};
    std::vector<std::unique_ptr<CRVPPdu>> mix;
    auto raw = std::make_unique<CRVPRawPdu>();
    raw->m_sessionId = 3;
    raw->m_data.Set(data, sizeof data);
    mix.push_back(std::move(raw));
    auto position = std::make_unique<CRVPPositionPdu>();
    position->m_position = 5000;
    mix.push_back(std::move(position));
    auto cache = std::make_unique<CRVPCachePdu>();
    cache->m_data.Set(data, 64);
    mix.push_back(std::move(cache));
    auto ex = std::make_unique<CRVPRawExPdu>();
    ex->m_data.Set(data, 32);
    ex->m_data2.Set(data, 16);
    mix.push_back(std::move(ex));
    auto init = std::make_unique<CRVPInitDataPdu>();
    init->m_data.Set(data, 128);
    mix.push_back(std::move(init));
    return mix;
}

void BM_AudioControlMessages(benchmark::State& state) {
    const std::vector<CAudioControlMsg> mix = AudioMix();
    size_t bytes = 0;
    for (auto _ : state) {
        for (const CAudioControlMsg& msg : mix) {
            auto mb = EncodeAudioMsg(msg);
            bytes += mb->GetTopLevelLength();
            CAudioControlMsg back = DecodeAudioMsg(*mb);
            benchmark::DoNotOptimize(back.type);
        }
    }
    // One iteration handles the whole mix of 8 messages, so 1,000 iterations count as 8,000 items.
    // The byte total needs no such factor, as it was summed inside the loop.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * mix.size()));
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_AudioControlMessages);

void BM_PlayerMessages(benchmark::State& state) {
    const std::vector<std::unique_ptr<CRVPPdu>> mix = PlayerMix();
    // Must list the kinds in the order PlayerMix adds its messages, because kinds[i] chooses the
    // object that mix[i] is decoded into. A message added there needs its kind at the same place
    // here.
    std::vector<DWORD> kinds = {RVP_PDU_RAW, RVP_PDU_POSITION, RVP_PDU_CACHE, RVP_PDU_RAW_EX, RVP_PDU_INIT_DATA};
    size_t bytes = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < mix.size(); ++i) {
            std::vector<BYTE> wire = EncodePdu(*mix[i]);
            bytes += wire.size();
            // Creating the empty target is part of the timed work, so its cost is included in the
            // decoding side.
            std::unique_ptr<CRVPPdu> back = CreatePdu(kinds[i]);
            // The decoder's result is passed on so that the compiler cannot drop it as unused.
            benchmark::DoNotOptimize(DecodePdu(*back, wire.data(), static_cast<DWORD>(wire.size())));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * mix.size()));
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_PlayerMessages);

}  // namespace
