// One voice packet of two frames sent by one audio client and received by another through
// the session library's stand-in, counting the heap allocations on the way.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include "audio_client_ctrl.h"
#include "gipsve/standin_engine.h"

namespace {

// Drives voice frames from a sending client to a receiving one and checks that each frame reaches
// the engine. Both clients join, learn of each other, and receive the same channel list and
// speaker grant before the loop starts. A counting engine stands in for playback, and the replaced
// global operator new counts allocations only while the flag is set. The setup must be finished
// before the counters are reset, or its traffic and allocations would be measured too.
std::atomic<bool> g_countAllocations{false};
std::atomic<long> g_allocations{0};

// Plays nothing: only counts what it is handed.
class CountingEngine final : public CGipsStandInEngine {
public:
    // Null data or a negative length is refused and not counted, so such a call shows up as a
    // missing frame in the final check.
    int GIPSVE_ReceivedRTPPacket(int, const void* data, int length) override {
        if (!data || length < 0)
            return kGipsFailure;
        ++packets;
        return 0;
    }
    long packets = 0;
};

std::vector<BYTE> BenchFrame(WORD sequence, DWORD timeStamp) {
    std::vector<BYTE> frame(kFullFrameSize, 0x33);
    frame[0] = 0x80;
    // The multi-byte fields are big-endian, as RTP has them: a time stamp of 240 becomes 00 00 00
    // F0 in bytes 4 to 7. Bytes from 8 on keep the 0x33 filler.
    frame[1] = 4;
    frame[2] = static_cast<BYTE>(sequence >> 8);
    frame[3] = static_cast<BYTE>(sequence);
    for (int i = 0; i < 4; ++i)
        frame[4 + i] = static_cast<BYTE>(timeStamp >> (24 - 8 * i));
    return frame;
}

void BenchJoin(CMMAudioClientCtrl& control, DWORD node) {
    MMHostUserInfo user{"bench", node, 0, 0, nullptr, nullptr};
    control.MMInitAudio(nullptr, nullptr, nullptr, 0, &user, 0, nullptr, 0, 0, 0, 0);
    static const char server[] = "10.0.0.1";
    // The length leaves out the terminating zero that sizeof counts.
    control.MMStartAudio(server, sizeof server - 1, 7000, FALSE);
}

void BM_VoicePacketThroughTwoClients(benchmark::State& state) {
    CountingEngine engine;
    SetAudioEngineAdapterForTest(&engine);
    // The process id keeps the names of two benchmark processes running at once apart.
    const std::string ring = "voice bench ring " + std::to_string(getpid());
    CVoipRecordingMap::SetDefaultNames(ring.c_str(), (ring + " event").c_str());
    {
        // The inner block ends the clients' lives before the adapter is cleared and the engine
        // goes out of scope.
        CMMAudioClientCtrl sender(nullptr);
        CMMAudioClientCtrl receiver(nullptr);
        BenchJoin(sender, 1);
        BenchJoin(receiver, 2);
        CMMAudioClientCtrl* both[] = {&sender, &receiver};
        const DWORD ids[] = {sender.GetLocalUserId(), receiver.GetLocalUserId()};
        CMmChannelInfo channels[] = {CMmChannelInfo(1, 9, 0, "AUDIO_SPEAKER", 0),
                                     CMmChannelInfo(1, 10, 0, "AUDIO_LISTENER", 0)};
        CAudioControlMsg grant;
        grant.type = MMMSG_TYPE_AUDIO_SPEAKER;
        grant.body = AudioSpeakerList{{{ids[0], 1, 1, 0}, {ids[1], 1, 1, 0}}, 0};
        auto block = EncodeAudioMsg(grant);
        // The encoded message may be a chain of blocks, so it is copied into one contiguous buffer
        // that both clients can be given.
        std::vector<BYTE> grantBytes(block->GetChainedLength());
        block->Read(grantBytes.data(), static_cast<DWORD>(grantBytes.size()));
        for (int i = 0; i < 2; ++i) {
            // Each client is told about the other one: for i = 0 the sender gets node 2 with
            // ids[1], for i = 1 the receiver gets node 1 with ids[0].
            CMmRosterInfo other(static_cast<DWORD>(2 - i), 0, 0, "other", 0);
            other.SetUserId(ids[1 - i]);
            both[i]->OnRosterChanged(1, &other, 1);
            both[i]->OnChannelChanged(1, 0, channels, 2);
            both[i]->OnCommandReceived(1, static_cast<DWORD>(grantBytes.size()), grantBytes.data());
        }
        WORD sequence = 0;
        DWORD timeStamp = 0;
        std::vector<BYTE> first = BenchFrame(sequence, timeStamp);
        std::vector<BYTE> second = BenchFrame(static_cast<WORD>(sequence + 1), timeStamp + 240);
        const long before = engine.packets;
        g_allocations = 0;
        g_countAllocations = true;
        for (auto _ : state) {
            // The two frames are patched in place, so the loop body itself allocates nothing and
            // the count belongs to the calls below. The first pass sends 0 and 1, the next 2 and
            // 3.
            first[3] = static_cast<BYTE>(sequence);
            second[3] = static_cast<BYTE>(sequence + 1);
            sender.OnSendVoice(first.data(), kFullFrameSize, kCodecKindG723, 5);
            sender.OnSendVoice(second.data(), kFullFrameSize, kCodecKindG723, 5);
            sequence = static_cast<WORD>(sequence + 2);
        }
        // Counting stops before the results are stored, because adding counters allocates as well.
        g_countAllocations = false;
        const long played = engine.packets - before;
        // One iteration is two frames, so 1,000 iterations must play exactly 2,000; a lost or
        // repeated frame fails the run.
        if (played != 2 * static_cast<long>(state.iterations()))
            state.SkipWithError("not every frame was played");
        state.counters["allocations"] = static_cast<double>(g_allocations.load());
        state.counters["frames_played"] = static_cast<double>(played);
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
        sender.Release(0);
        receiver.Release(0);
    }
    // The adapter was given the address of a local engine, so it is cleared before this function
    // returns.
    SetAudioEngineAdapterForTest(nullptr);
    CVoipRecordingMap::SetDefaultNames(nullptr, nullptr);
}
BENCHMARK(BM_VoicePacketThroughTwoClients);

}  // namespace

// The replaced operators pair malloc with free themselves; gcc cannot see that through them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Replaces the operator for the whole program, so allocations on any thread are counted while the
// flag is set, and new[] is included because its default form calls this one. A size of zero asks
// for one byte, since malloc(0) may return null and that would be taken for a failure.
void* operator new(std::size_t size) {
    if (g_countAllocations)
        ++g_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Both forms use free to match the malloc above; the sized one has no use for the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
