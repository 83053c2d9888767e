/*
 * Checks wave playing and recording, GSM 6.10 coding and the sample voice file, mostly against a
 * null sound card that the tests can stall, hold back and read. Coded frames of 33 bytes go
 * through the codec into a play channel's ring of slots and on to the card, whose played bytes are
 * then compared with libgsm's own output or a known pattern. A decoded frame is 160 samples, or
 * 320 bytes. The card's switches, its store of played bytes and the device variable belong to the
 * whole process, so a test that changes them has to put them back.
 */
#include "gsm_codec.h"
#include "sample_voice.h"

#include "../tools/sample_voice_image.h"
#include "second_process.h"

#include <win32/winmm_null.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// These tests watch the null card, whatever the machine has.
const int g_waveCodecNullCard = setenv("PD_AUDIO_DEVICE", "null", 1);

// The slot count is fixed for the process when the first channel is made: the old consumer
// family is met in a process of its own.
int CountSlotsOnTheConsumerFamily(const char*) {
    setenv("PD_WINDOWS_VERSION", "9x:4.10.2222 A", 1);
    CWavePlayChannel play;
    CWaveRecordChannel record;
    // The two channel kinds must agree. A mismatch gives 1, which can never equal the 64 that the
    // parent test expects.
    return play.SlotCount() == record.SlotCount() ? static_cast<int>(play.SlotCount()) : 1;
}

const second_process::Role kWaveRoles[] = {{"wave slots on the consumer family", CountSlotsOnTheConsumerFamily}};
// Initialisers in one file run in order, so the null card is already chosen when this one runs.
[[maybe_unused]] const bool g_waveInSecondProcess = second_process::RunIfAsked(kWaveRoles);

// What libgsm alone makes of the frames, one decoder state for the run as the codec keeps.
std::vector<BYTE> WaveCodecReference(const BYTE* frames, size_t count) {
    // The decoder carries state from frame to frame, so a new one for each frame would give other
    // samples from the second frame on. The result is 320 bytes for each frame, such as 6400 for
    // 20 frames.
    gsm g = gsm_create();
    std::vector<BYTE> pcm;
    for (size_t i = 0; i < count; ++i) {
        gsm_byte in[33];
        // libgsm takes its input through a pointer that is not const, so the frame is copied out
        // first.
        std::memcpy(in, frames + 33 * i, 33);
        gsm_signal out[160] = {};
        gsm_decode(g, in, out);
        const BYTE* p = reinterpret_cast<const BYTE*>(out);
        pcm.insert(pcm.end(), p, p + sizeof out);
    }
    gsm_destroy(g);
    return pcm;
}

std::vector<BYTE> WaveCodecFile(const char* path) {
    // A file that cannot be opened gives an empty vector, and the comparison in the test then
    // fails.
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<BYTE> WaveCodecSampleFrames() {
    std::vector<uint8_t> image = MakeSampleVoiceImage();
    // The image starts with a 20-byte header. The coded frames follow it without gaps, so frame i
    // begins at 33 * i of the result.
    return std::vector<BYTE>(image.begin() + 20, image.end());
}

void WaveCodecWaitIdle(CWavePlayChannel& play) {
    // Polls up to 200 times with 10 ms between, so it gives up after about two seconds. FAIL
    // leaves this helper only: the failure is recorded, but the calling test goes on to its next
    // line.
    for (int i = 0; i < 200; ++i) {
        bool busy = false;
        for (DWORD s = 0; s < play.SlotCount(); ++s) {
            busy = busy || !play.Slot(s)->IsDone();
        }
        if (!busy) {
            return;
        }
        Sleep(10);
    }
    FAIL() << "playback did not finish";
}

class WaveCodecTest : public ::testing::Test {
protected:
    void SetUp() override {
        PdNullCardStall(false);
        // Throws away what an earlier test left in the card, so that later takes hold this test's
        // bytes alone.
        PdNullCardTakePlayed();
        play.SetBufferLength(320);
        ASSERT_EQ(play.Open(0), MMSYSERR_NOERROR);
        ASSERT_EQ(codec.SetPlayChannel(&play), 0);
    }
    // Runs after a failed assertion too, so a stalled card is not handed on to the next test.
    void TearDown() override { PdNullCardStall(false); }
    // The codec is given a pointer to this channel. Members are destroyed in reverse order, so the
    // channel has to stay declared before the codec.
    CWavePlayChannel play;
    CMBGSM610Codec codec;
};

TEST_F(WaveCodecTest, ChannelsHaveThirtyTwoSlotsAndWritesAreCut) {
    EXPECT_EQ(play.SlotCount(), 32u);
    // Sixty-four on the old consumer family.
    EXPECT_EQ(second_process::Run("wave slots on the consumer family", second_process::UniqueName("slots")), 64);
    // The state is 2 while the channel is open with nothing written, 1 after a write and 0 once
    // closed.
    EXPECT_EQ(play.State(), 2);
    CWaveBuffer* b = play.TryGetFreeBuffer();
    ASSERT_NE(b, nullptr);
    // The ring moves on when the buffer is taken, before anything has been written.
    EXPECT_EQ(play.RingIndex(), 1u);
    for (DWORD i = 0; i < kWaveBufferBytes; ++i) {
        // As 13 is odd, the pattern repeats only after 256 bytes, so shifted or missing data would
        // show.
        b->data[i] = static_cast<BYTE>(i * 13);
    }
    // The 3000 bytes asked for are more than a slot holds. The write still succeeds, and the
    // header shows the length it was cut to.
    ASSERT_EQ(play.Write(b, 3000), kWaveOk);
    EXPECT_EQ(play.State(), 1);
    EXPECT_EQ(b->header.dwBufferLength, kWaveBufferBytes);
    WaveCodecWaitIdle(play);
    std::vector<BYTE> played = PdNullCardTakePlayed();
    ASSERT_EQ(played.size(), kWaveBufferBytes);
    EXPECT_EQ(std::memcmp(played.data(), b->data, kWaveBufferBytes), 0);
    SHORT last = 0;
    // The last sample is the one at the end of the cut data, not at the length asked for.
    std::memcpy(&last, b->data + kWaveBufferBytes - 2, 2);
    EXPECT_EQ(play.LastSample(), last);
    play.Close();
    EXPECT_EQ(play.State(), 0);
    EXPECT_EQ(play.DeviceId(), -1);
}

TEST_F(WaveCodecTest, SilenceMarkerPlaysOneFrameOfZeros) {
    BYTE marker[4] = {0x77, 0x27, 0x89, 0xCF};
    CWaveBuffer* first = play.Slot(0);
    // The slot is filled with another value first, so the zeros played must have been written for
    // the marker and cannot be what the slot happened to hold.
    std::memset(first->data, 0x55, sizeof first->data);
    EXPECT_EQ(codec.DecodeAndPlay(marker, 4, 0), 320);
    WaveCodecWaitIdle(play);
    EXPECT_EQ(PdNullCardTakePlayed(), std::vector<BYTE>(320, 0));
}

TEST_F(WaveCodecTest, NoiseMarkerRepeatsTheHighByteOfTheLastSample) {
    CWaveBuffer* b = play.TryGetFreeBuffer();
    // Samples are little-endian, so the high byte is the second one. The marker must fill its
    // frame with 0xA7 bytes, which makes each sample 0xA7A7 and not a copy of 0xA734.
    b->data[318] = 0x34;
    b->data[319] = 0xA7;  // last sample 0xA734
    ASSERT_EQ(play.Write(b, 320), kWaveOk);
    BYTE marker[4] = {0x77, 0x27, 0x89, 0xD0};
    EXPECT_EQ(codec.DecodeAndPlay(marker, 4, 0), 320);
    WaveCodecWaitIdle(play);
    std::vector<BYTE> played = PdNullCardTakePlayed();
    ASSERT_EQ(played.size(), 640u);
    // The first 320 bytes are the frame written above, and the marker's frame follows it.
    EXPECT_EQ(std::vector<BYTE>(played.begin() + 320, played.end()), std::vector<BYTE>(320, 0xA7));
}

TEST_F(WaveCodecTest, LengthsAndMarkersAreChecked) {
    std::vector<BYTE> frames = WaveCodecSampleFrames();
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
        int kind;
        int decodeAndPlay;
        int decodeFrame;
    };
    // Each row gives the bytes, their kind, then the results of DecodeAndPlay and DecodeFrame,
    // which differ for the same input. With 34 plain bytes the first refuses the length while the
    // second accepts them and returns 34. Three bytes count as noise and play a full frame, yet
    // DecodeFrame refuses them. The near silence row differs from the real marker in its last byte
    // only, so all four bytes must be compared.
    std::vector<Case> cases = {
        {"34 plain bytes", std::vector<BYTE>(frames.begin(), frames.begin() + 34), 0, kWaveBadLength, 34},
        {"32 plain bytes", std::vector<BYTE>(frames.begin(), frames.begin() + 32), 0, kWaveBadLength,
         kWaveBadLength},
        {"3 bytes", {1, 2, 3}, kFrameNoise, 320, kWaveBadLength},
        {"silence", {0x77, 0x27, 0x89, 0xCF}, kFrameSilence, 320, 4},
        {"noise", {0x77, 0x27, 0x89, 0xD0}, kFrameNoise, 320, 4},
        {"near silence", {0x77, 0x27, 0x89, 0xCE}, 0, kWaveBadLength, kWaveBadLength},
        {"two frames", std::vector<BYTE>(frames.begin(), frames.begin() + 66), 0, 480, 66},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codec.FrameKind(c.bytes.data(), static_cast<DWORD>(c.bytes.size())), c.kind) << c.name;
        EXPECT_EQ(codec.DecodeAndPlay(c.bytes.data(), static_cast<DWORD>(c.bytes.size()), 0), c.decodeAndPlay)
            << c.name;
        SHORT out[160];
        EXPECT_EQ(codec.DecodeFrame(c.bytes.data(), static_cast<DWORD>(c.bytes.size()), out), c.decodeFrame)
            << c.name;
    }
    // A null pointer is classed as noise, like input that is too short, but DecodeAndPlay turns it
    // down before any noise is played.
    EXPECT_EQ(codec.FrameKind(nullptr, 33), kFrameNoise);
    EXPECT_EQ(codec.DecodeAndPlay(nullptr, 33, 0), kWaveNoData);
    codec.DetachPlayChannel();
    // The frame itself is good here. The result comes from having no channel to play on.
    EXPECT_EQ(codec.DecodeAndPlay(frames.data(), 33, 0), kWaveNoData);
    EXPECT_EQ(codec.SetPlayChannel(nullptr), 1);
    EXPECT_EQ(codec.PacketBytes(), 33);
    EXPECT_EQ(codec.FrameBytes(), 320);
    // 160 samples at 8000 a second last 20 ms.
    EXPECT_EQ(codec.FrameMicroseconds(), 20000);
}

TEST_F(WaveCodecTest, DecodedFramesEqualLibgsmAndSetTheLevel) {
    std::vector<BYTE> frames = WaveCodecSampleFrames();
    const size_t count = 20;
    // The codec gets the frames one call at a time and the reference decodes them in one run, so
    // they match only if the codec keeps its decoder state between calls.
    std::vector<BYTE> expected = WaveCodecReference(frames.data(), count);
    for (size_t i = 0; i < count; ++i) {
        ASSERT_EQ(codec.DecodeAndPlay(frames.data() + 33 * i, 33, i), 320) << i;
    }
    WaveCodecWaitIdle(play);
    EXPECT_EQ(PdNullCardTakePlayed(), expected);
    // The level is the mean of the absolute samples of the last frame alone, so the sum covers the
    // final 320 bytes. A sample of -32768 counts as 0, since its absolute value does not fit a
    // SHORT.
    int64_t sum = 0;
    for (size_t i = 0; i < 160; ++i) {
        SHORT s = 0;
        std::memcpy(&s, expected.data() + expected.size() - 320 + 2 * i, 2);
        sum += s == -32768 ? 0 : std::abs(s);
    }
    EXPECT_EQ(codec.OutputLevel(), static_cast<int>(sum / 160));
    EXPECT_GT(codec.OutputLevel(), 100);

    // A fresh codec is needed: the decoder of the first has already moved on by 20 frames and
    // would not match the reference from its start.
    CMBGSM610Codec other;
    std::vector<SHORT> pcm(160 * count);
    EXPECT_EQ(other.DecodeFrames(frames.data(), count, pcm.data()), 0);
    EXPECT_EQ(std::memcmp(pcm.data(), expected.data(), expected.size()), 0);
}

TEST_F(WaveCodecTest, StalledPlaybackFreesItsSlotAfterASecond) {
    PdNullCardStall(true);
    std::vector<SHORT> pcm(160, 1000);
    // With the card stalled no slot comes back, so this takes all of them and the next write has
    // to wait.
    for (DWORD i = 0; i < play.SlotCount(); ++i) {
        ASSERT_EQ(codec.PlayPcm(pcm.data(), 320), 0) << i;
    }
    // The ring now points at the slot that the next write needs, which is the one the codec will
    // wait for.
    DWORD stalled = play.RingIndex();
    auto start = std::chrono::steady_clock::now();
    BYTE marker[4] = {0x77, 0x27, 0x89, 0xCF};
    EXPECT_EQ(codec.DecodeAndPlay(marker, 4, 0), kWaveNoBuffer);
    auto waited = std::chrono::steady_clock::now() - start;
    // A second's wait; the ceiling is for a wait that never ends.
    EXPECT_GE(waited, std::chrono::milliseconds(990));
    EXPECT_LT(waited, std::chrono::seconds(10));
    // Giving up marks the slot as done although the card never played it, so the ring can be used
    // again.
    EXPECT_TRUE(play.Slot(stalled)->IsDone());
    PdNullCardStall(false);
    play.Close();
    // How many frames got out is left open, but none may be cut in the middle.
    EXPECT_EQ(PdNullCardTakePlayed().size() % 320, 0u);
}

TEST(WaveCodecRecord, RecordsTheToneEncodesAndReleasesBySize) {
    CWaveRecordChannel rec;
    rec.SetBufferLength(320);
    ASSERT_EQ(rec.Open(0), MMSYSERR_NOERROR);
    CMBGSM610Codec codec;
    BYTE out[33];
    DWORD length = 0;
    BYTE raw[320];
    // Without a record channel there is nothing to read, and the call says so instead of waiting.
    EXPECT_EQ(codec.RecordAndEncode(out, &length, raw), kWaveNoData);
    ASSERT_EQ(codec.SetRecordChannel(&rec), 0);
    ASSERT_EQ(codec.RecordAndEncode(out, &length, raw), 0);
    EXPECT_EQ(length, 33u);
    EXPECT_EQ(rec.RingIndex(), 1u);
    for (DWORD s = 0; s < rec.SlotCount(); ++s) {
        EXPECT_EQ(rec.Slot(s)->length, 320u) << s;  // clearing a slot stays within its data
    }
    for (DWORD i = 0; i < 160; ++i) {
        SHORT s = 0;
        std::memcpy(&s, raw + 2 * i, 2);
        // The card's samples are numbered from the start of the stream, so the first slot must
        // hold numbers 0 to 159.
        ASSERT_EQ(s, PdNullCardRecordedSample(i)) << i;
    }
    // A new encoder is a fair reference because this is the first frame the codec has encoded.
    // Encoder state carries over, so a later frame would not match.
    gsm g = gsm_create();
    gsm_signal pcm[160];
    std::memcpy(pcm, raw, sizeof pcm);
    gsm_byte expect[33];
    gsm_encode(g, pcm, expect);
    gsm_destroy(g);
    EXPECT_EQ(std::memcmp(out, expect, 33), 0);
    EXPECT_GT(codec.InputLevel(), 4000);

    // Asked for another length than the slots hold, the slot is not given back.
    const BYTE* data = rec.GetRecorded(480);
    ASSERT_NE(data, nullptr);
    rec.ReleaseRecorded();
    EXPECT_EQ(rec.RingIndex(), 1u);
    EXPECT_TRUE(rec.Slot(1)->IsDone());
    // A length of zero gives no data, even though the slot at the ring's position is ready.
    EXPECT_EQ(rec.GetRecorded(0), nullptr);
    rec.Close();
    EXPECT_EQ(rec.State(), 0);
}

// A device that stalls gives nothing; one that went on past the awaited slot gets its slots
// queued again and the awaited slot is given as it stands (the silence it was cleared to).
// The device took a few slots past the awaited one and then stopped before it came round to
// the slot before it: a stall, not a lost buffer, so the read is empty.
TEST(WaveCodecRecord, ADeviceThatStopsBeforeComingRoundIsAStall) {
    struct HoldEnd {
        // A destructor puts the card back even when an ASSERT leaves the test early. This object
        // is declared before the channel and so destroyed after it, which keeps the settings in
        // force until the channel is gone.
        ~HoldEnd() {
            PdNullCardRecordHoldOne(0);
            PdNullCardRecordLimit(-1);
        }
    } holdEnd;
    CWaveRecordChannel rec;
    rec.SetBufferLength(320);
    // The slots after the held one come back, three of them, far fewer than the ring's 31 others.
    PdNullCardRecordHoldOne(1);
    PdNullCardRecordLimit(3);
    ASSERT_EQ(rec.Open(0), MMSYSERR_NOERROR);
    EXPECT_EQ(rec.GetRecorded(320), nullptr);
    EXPECT_TRUE(rec.Slot(1)->IsDone());
    // The last slot comes just before slot 0 in the ring. While it is not done, the device has not
    // come round, and that marks a stall even though slot 1 is back.
    EXPECT_FALSE(rec.Slot(rec.SlotCount() - 1)->IsDone());
    // An empty read leaves the ring where it was, so the next read would wait for the same slot.
    EXPECT_EQ(rec.RingIndex(), 0u);
    rec.Close();
}

TEST(WaveCodecRecord, AStallPastWhichTheDeviceWentOnGivesTheSlotAsSilence) {
    struct HoldEnd {
        ~HoldEnd() {
            PdNullCardRecordHoldOne(0);
            PdNullCardRecordStall(false);
        }
    } holdEnd;
    CWaveRecordChannel rec;
    rec.SetBufferLength(320);
    ASSERT_EQ(rec.Open(0), MMSYSERR_NOERROR);
    // Nothing comes back at all: an empty read after a second's wait.
    PdNullCardRecordStall(true);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rec.GetRecorded(320), nullptr);
    // Kept as a measure for later: a read that need not wait is compared with this time, not with
    // a fixed limit.
    const auto stallWait = std::chrono::steady_clock::now() - start;
    EXPECT_GE(stallWait, std::chrono::milliseconds(990));
    EXPECT_EQ(rec.RingIndex(), 0u);
    rec.Close();

    // The hold is set while the card is still stalled, and the stall ends only after Open. No slot
    // can therefore come back before the hold is in place.
    PdNullCardRecordHoldOne(1);
    ASSERT_EQ(rec.Open(0), MMSYSERR_NOERROR);
    PdNullCardRecordStall(false);
    start = std::chrono::steady_clock::now();
    const BYTE* data = rec.GetRecorded(320);
    ASSERT_NE(data, nullptr);
    // Every later slot came back (31 × 20 ms), then a second passed without the first.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(data, rec.Slot(0)->data);
    // The slot's data is handed out although the device has not returned the slot.
    EXPECT_FALSE(rec.Slot(0)->IsDone());
    EXPECT_EQ(std::count(data, data + 320, 0), 320);
    for (DWORD s = 1; s < rec.SlotCount(); ++s)
        EXPECT_TRUE(rec.Slot(s)->IsDone()) << s;
    rec.ReleaseRecorded();
    EXPECT_EQ(rec.RingIndex(), 1u);
    // The next slots were recorded meanwhile and follow at once, the stream's start first:
    // nothing like the stall's wait.
    start = std::chrono::steady_clock::now();
    data = rec.GetRecorded(320);
    ASSERT_NE(data, nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, stallWait / 2);
    // Slot 1 starts at sample 0, not 160, because the held slot took nothing from the stream.
    for (DWORD i = 0; i < 160; ++i) {
        SHORT s = 0;
        std::memcpy(&s, data + 2 * i, 2);
        ASSERT_EQ(s, PdNullCardRecordedSample(i)) << i;
    }
    rec.ReleaseRecorded();
    rec.Close();
    EXPECT_EQ(rec.State(), 0);
    // Close brings back even the slot that the device was still holding.
    EXPECT_TRUE(rec.Slot(0)->IsDone());
}

TEST(WaveCodecSampleVoice, TheShippedFileIsWhatTheToolWrites) {
    std::vector<uint8_t> image = MakeSampleVoiceImage();
    // A header of 20 bytes and 100 frames of 33 bytes.
    EXPECT_EQ(image.size(), 20u + 3300u);
    EXPECT_EQ(WaveCodecFile(PD_SAMPLE_VOICE_FILE), std::vector<BYTE>(image.begin(), image.end()));
    std::vector<BYTE> frames;
    // Loading strips the header and gives the frames alone.
    ASSERT_EQ(LoadSampleVoice(PD_SAMPLE_VOICE_FILE, frames), 0);
    EXPECT_EQ(frames, WaveCodecSampleFrames());
}

TEST(WaveCodecSampleVoice, IsLookedForBesideTheProgramWithoutItsSibling) {
    char self[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    ASSERT_GT(n, 0u);
    std::string exe(self, n);
    // Keeping everything up to and including the last slash turns "/a/b/test" into
    // "/a/b/Audio.gsm".
    EXPECT_EQ(SampleVoicePath(), exe.substr(0, exe.find_last_of('/') + 1) + "Audio.gsm");
}

TEST(WaveCodecSampleVoice, BadFilesGiveTheirMessages) {
    std::vector<uint8_t> good = MakeSampleVoiceImage();
    std::vector<uint8_t> abcd = good;
    // Bytes 8 to 11 name the form. The rest stays good, so only this name can cause the refusal.
    std::memcpy(abcd.data() + 8, "ABCD", 4);
    // One byte is cut from the end while the size in the chunk's header stays, so the chunk claims
    // more than the file holds.
    std::vector<uint8_t> shortChunk(good.begin(), good.end() - 1);
    std::vector<uint8_t> huge = good;
    // The chunk size is little-endian at bytes 16 to 19, so these four make 0x7FFFFFFF, just under
    // 2 GB. The loader must report a read error for it.
    huge[16] = huge[17] = huge[18] = 0xFF;
    huge[19] = 0x7F;
    std::vector<uint8_t> noData = good;
    std::memcpy(noData.data() + 12, "date", 4);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int message;
    } cases[] = {{"ABCD form", abcd, kSampleVoiceBadFormat},
                 {"short chunk", shortChunk, kSampleVoiceReadError},
                 {"chunk claims 2 GB", huge, kSampleVoiceReadError},
                 {"no data chunk", noData, kSampleVoiceReadError},
                 {"not riff", {'J', 'U', 'N', 'K', 0, 0, 0, 0}, kSampleVoiceBadFormat}};
    std::string path = testing::TempDir() + "wave_codec_sample.gsm";
    for (const Case& c : cases) {
        {
            // The inner block closes the file, and so writes it out, before the loader opens it.
            std::ofstream f(path, std::ios::binary | std::ios::trunc);
            f.write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        }
        // Filled beforehand to show that a failed load empties the caller's vector and leaves no
        // old frames in it.
        std::vector<BYTE> frames{1, 2, 3};
        EXPECT_EQ(LoadSampleVoice(path.c_str(), frames), c.message) << c.name;
        EXPECT_TRUE(frames.empty()) << c.name;
    }
    std::remove(path.c_str());
    std::vector<BYTE> frames;
    EXPECT_EQ(LoadSampleVoice((path + ".missing").c_str(), frames), kSampleVoiceMissing);
}

TEST(WaveCodecSampleVoice, PlaysAHundredFramesInTwoSecondsOfDeviceTime) {
    PdNullCardStall(false);
    PdNullCardTakePlayed();
    std::vector<BYTE> frames;
    ASSERT_EQ(LoadSampleVoice(PD_SAMPLE_VOICE_FILE, frames), 0);
    ASSERT_EQ(frames.size(), 3300u);
    // That makes 3305 bytes: 100 whole frames and 5 bytes over.
    frames.insert(frames.end(), {9, 9, 9, 9, 9});  // a partial frame at the end is not played
    CWavePlayChannel play;
    play.SetBufferLength(320);
    CMBGSM610Codec codec;
    int meters = 0;
    int lastLevel = -1;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(PlaySampleVoice(play, codec, frames, 0, nullptr,
                              [&](int level) {
                                  ++meters;
                                  lastLevel = level;
                              }),
              0);
    auto took = std::chrono::steady_clock::now() - start;
    std::vector<BYTE> played = PdNullCardTakePlayed();
    EXPECT_EQ(meters, 100);
    EXPECT_EQ(played.size(), 32000u);  // 100 frames: 2 s at 16000 bytes a second
    EXPECT_EQ(played, WaveCodecReference(frames.data(), 100));
    // The meter is handed four times the codec's output level.
    EXPECT_EQ(lastLevel, codec.OutputLevel() * 4);
    // Two seconds of device time and the closing pause: of that order, on a loaded machine too.
    EXPECT_GE(took, std::chrono::milliseconds(2000 - 20));
    EXPECT_LT(took, 4 * std::chrono::milliseconds(2000 + 650));
    // The channel is closed again by the time the call returns, so the caller need not do it.
    EXPECT_EQ(play.State(), 0);

    CWavePlayChannel other;
    // Device 7 cannot be opened here, and that has its own result, apart from a playing error.
    EXPECT_EQ(PlaySampleVoice(other, codec, frames, 7, nullptr, nullptr), kSampleVoiceNoDevice);
    std::vector<BYTE> bad(frames.begin(), frames.begin() + 66);
    std::memset(bad.data() + 33, 0, 4);  // not a marker: a plain 33-byte frame still plays
    EXPECT_EQ(PlaySampleVoice(other, codec, bad, 0, nullptr, nullptr), 0);
    PdNullCardTakePlayed();
}

TEST(WaveCodecSampleVoice, StopsWhenAskedAndWhenTheDeviceStalls) {
    PdNullCardStall(false);
    PdNullCardTakePlayed();
    std::vector<BYTE> frames;
    ASSERT_EQ(LoadSampleVoice(PD_SAMPLE_VOICE_FILE, frames), 0);
    CWavePlayChannel play;
    play.SetBufferLength(320);
    CMBGSM610Codec codec;
    using Clock = std::chrono::steady_clock;
    // Ten frames played to their end: the closing pause follows the last.
    const std::vector<BYTE> ten(frames.begin(), frames.begin() + 10 * 33);
    int meters = 0;
    Clock::time_point last;
    EXPECT_EQ(PlaySampleVoice(play, codec, ten, 0, nullptr,
                              [&](int) {
                                  ++meters;
                                  last = Clock::now();
                              }),
              0);
    // The time from the last meter call to the return. It covers the closing pause and is the
    // measure for the stopped run below.
    const auto playedTail = Clock::now() - last;
    EXPECT_EQ(meters, 10);
    EXPECT_GE(playedTail, std::chrono::milliseconds(650));
    PdNullCardTakePlayed();
    // Stopped after ten: no closing pause, so the end comes in much less than the played
    // run's tail.
    std::atomic<bool> stop{false};
    meters = 0;
    EXPECT_EQ(PlaySampleVoice(play, codec, frames, 0, &stop,
                              [&](int) {
                                  // The flag is set inside the tenth meter call. The count must
                                  // then stay at 10, so the flag has to be looked at before
                                  // another frame is metered.
                                  if (++meters == 10) {
                                      stop = true;
                                      last = Clock::now();
                                  }
                              }),
              0);
    EXPECT_EQ(meters, 10);
    // Half of the tail measured above, not a fixed time, so a slow machine stretches both sides.
    EXPECT_LT(Clock::now() - last, playedTail / 2);
    // Ten frames are 3200 bytes at most. Fewer may have been played, as a stop does not wait for
    // the rest.
    EXPECT_LE(PdNullCardTakePlayed().size(), 3200u);

    PdNullCardStall(true);
    meters = 0;
    EXPECT_EQ(PlaySampleVoice(play, codec, frames, 0, nullptr, [&](int) { ++meters; }), kSampleVoicePlayError);
    PdNullCardStall(false);
    EXPECT_EQ(meters, 32);  // every slot filled, then the wait for the next one gave up
    EXPECT_EQ(play.State(), 0);
    // Frames queued on the stalled card are dropped, not played once the stall ends.
    EXPECT_TRUE(PdNullCardTakePlayed().empty());
}

TEST(WaveCodecSampleVoice, PlaysThroughAnAlsaDevice) {
    // ALSA's own null device: the frames go through the ALSA path, not the null card.
    PdNullCardTakePlayed();
    setenv("PD_AUDIO_DEVICE", "alsa:null", 1);
    std::vector<BYTE> frames;
    ASSERT_EQ(LoadSampleVoice(PD_SAMPLE_VOICE_FILE, frames), 0);
    CWavePlayChannel play;
    play.SetBufferLength(320);
    CMBGSM610Codec codec;
    int meters = 0;
    int r = PlaySampleVoice(play, codec, frames, 0, nullptr, [&](int) { ++meters; });
    CWaveRecordChannel rec;
    rec.SetBufferLength(320);
    MMRESULT opened = rec.Open(0);
    // After Close the pointer is only compared with null and not read through, since the channel
    // no longer keeps the data for it.
    const BYTE* recorded = opened == MMSYSERR_NOERROR ? rec.GetRecorded(320) : nullptr;
    rec.Close();
    // The null card is chosen again before the results are checked, so a failed check cannot leave
    // the later tests on ALSA.
    setenv("PD_AUDIO_DEVICE", "null", 1);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(meters, 100);
    EXPECT_TRUE(PdNullCardTakePlayed().empty());
    EXPECT_EQ(opened, MMSYSERR_NOERROR);
    EXPECT_NE(recorded, nullptr);
}

TEST(WaveCodecSampleVoice, PlaysOnTheSoundCard) {
    // A machine without a card skips the test, so it does not count as a failure there.
    if (!PdSoundCardPresent()) {
        GTEST_SKIP() << "no sound card";
    }
    unsetenv("PD_AUDIO_DEVICE");
    std::vector<BYTE> frames;
    ASSERT_EQ(LoadSampleVoice(PD_SAMPLE_VOICE_FILE, frames), 0);
    CWavePlayChannel play;
    play.SetBufferLength(320);
    CMBGSM610Codec codec;
    int meters = 0;
    auto start = std::chrono::steady_clock::now();
    int r = PlaySampleVoice(play, codec, frames, 0, nullptr, [&](int) { ++meters; });
    auto took = std::chrono::steady_clock::now() - start;
    setenv("PD_AUDIO_DEVICE", "null", 1);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(meters, 100);
    // A little under the two seconds of sound, to leave room for differences in the card's timing.
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_TRUE(PdNullCardTakePlayed().empty());  // it went to the card
}

}  // namespace
