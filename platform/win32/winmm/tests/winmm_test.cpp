/*
 * Drives the wave, mixer and RIFF calls through their public entry points and checks results,
 * flags and bytes. Most wave tests open the simulated card, queue prepared headers and then wait
 * for WHDR_DONE, using the PdNullCard calls to stall it, make it busy or take back what it played.
 * Those settings outlast a test, so a test that changes one puts it back before it ends. The RIFF
 * cases run over blocks of memory, and the last test talks to real hardware or skips itself.
 */
#include <windows.h>
#include <win32/winmm_null.h>

#include "../mixer_alsa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// These tests watch the null card, whatever the machine has.
const int g_winmmNullCard = setenv("PD_AUDIO_DEVICE", "null", 1);

// Mono 16-bit at 8000 Hz is 16000 bytes a second, so the 320-byte buffers used below last 20 ms
// each.
WAVEFORMATEX WinmmPcm8k() {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = 8000;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 2;
    f.nAvgBytesPerSec = 16000;
    return f;
}

TEST(WinmmNullCard, PlaybackKeepsTheClockAndKeepsTheBytes) {
    // Discards whatever earlier tests played, so the bytes taken at the end are this test's own.
    PdNullCardTakePlayed();
    WAVEFORMATEX f = WinmmPcm8k();
    HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HWAVEOUT out = nullptr;
    ASSERT_EQ(waveOutOpen(&out, 0, &f, reinterpret_cast<DWORD_PTR>(ev), 0, CALLBACK_EVENT), MMSYSERR_NOERROR);
    std::vector<char> a(1600), b(1600);  // 100 ms each
    for (size_t i = 0; i < a.size(); ++i) {
        // The two buffers get different patterns, so swapped or repeated buffers would fail the
        // comparison below.
        a[i] = static_cast<char>(i);
        b[i] = static_cast<char>(i * 7);
    }
    WAVEHDR ha{}, hb{};
    ha.lpData = a.data();
    ha.dwBufferLength = 1600;
    hb.lpData = b.data();
    hb.dwBufferLength = 1600;
    // A header must be prepared before it is written; this write is refused and queues nothing.
    EXPECT_EQ(waveOutWrite(out, &ha, sizeof ha), WAVERR_UNPREPARED);
    ASSERT_EQ(waveOutPrepareHeader(out, &ha, sizeof ha), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutPrepareHeader(out, &hb, sizeof hb), MMSYSERR_NOERROR);
    ULONGLONG start = GetTickCount64();
    ASSERT_EQ(waveOutWrite(out, &ha, sizeof ha), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &hb, sizeof hb), MMSYSERR_NOERROR);
    // Closing with buffers still queued is refused and leaves the device open, which the rest of
    // the test relies on.
    EXPECT_EQ(waveOutClose(out), WAVERR_STILLPLAYING);
    // The event resets itself and serves both buffers, so two completions may give a single wake.
    // The loop therefore trusts the flag of the last buffer and does not count wakes.
    while (!(hb.dwFlags & WHDR_DONE)) {
        ASSERT_EQ(WaitForSingleObject(ev, 2000), WAIT_OBJECT_0);
    }
    ULONGLONG took = GetTickCount64() - start;
    // Two 100 ms buffers need 200 ms; the lower bound allows 10 ms for the coarse tick count. A
    // card that finished buffers at once would fail here.
    EXPECT_GE(took, 190u);
    EXPECT_LT(took, 1500u);
    MMTIME t{};
    ASSERT_EQ(waveOutGetPosition(out, &t, sizeof t), MMSYSERR_NOERROR);
    // The position counts bytes over both buffers: 2 * 1600 = 3200.
    EXPECT_EQ(t.u.cb, 3200u);
    std::vector<BYTE> played = PdNullCardTakePlayed();
    ASSERT_EQ(played.size(), 3200u);
    EXPECT_EQ(std::memcmp(played.data(), a.data(), 1600), 0);
    EXPECT_EQ(std::memcmp(played.data() + 1600, b.data(), 1600), 0);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    CloseHandle(ev);
}

TEST(WinmmNullCard, StalledCardKeepsBuffersUntilReset) {
    PdNullCardTakePlayed();
    WAVEFORMATEX f = WinmmPcm8k();
    HWAVEOUT out = nullptr;
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    std::vector<char> a(320);
    WAVEHDR h{};
    h.lpData = a.data();
    h.dwBufferLength = 320;
    waveOutPrepareHeader(out, &h, sizeof h);
    // The card is stalled before the write, so the 20 ms buffer cannot finish before the checks.
    PdNullCardStall(true);
    ASSERT_EQ(waveOutWrite(out, &h, sizeof h), MMSYSERR_NOERROR);
    Sleep(100);
    EXPECT_FALSE(h.dwFlags & WHDR_DONE);
    // A queued header still belongs to the device, so it cannot be unprepared yet.
    EXPECT_EQ(waveOutUnprepareHeader(out, &h, sizeof h), WAVERR_STILLPLAYING);
    // The reset comes while the card is still stalled. Lifting the stall first could let the
    // buffer play, and the test could not tell a returned buffer from a played one.
    EXPECT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
    PdNullCardStall(false);
    EXPECT_TRUE(h.dwFlags & WHDR_DONE);
    EXPECT_TRUE(PdNullCardTakePlayed().empty());
    EXPECT_EQ(waveOutUnprepareHeader(out, &h, sizeof h), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

TEST(WinmmNullCard, RecordingYieldsTheToneInOrder) {
    WAVEFORMATEX f = WinmmPcm8k();
    HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HWAVEIN in = nullptr;
    ASSERT_EQ(waveInOpen(&in, 0, &f, reinterpret_cast<DWORD_PTR>(ev), 0, CALLBACK_EVENT), MMSYSERR_NOERROR);
    std::vector<char> a(320), b(320);
    WAVEHDR ha{}, hb{};
    ha.lpData = a.data();
    ha.dwBufferLength = 320;
    hb.lpData = b.data();
    hb.dwBufferLength = 320;
    waveInPrepareHeader(in, &ha, sizeof ha);
    waveInPrepareHeader(in, &hb, sizeof hb);
    waveInAddBuffer(in, &ha, sizeof ha);
    waveInAddBuffer(in, &hb, sizeof hb);
    // Both buffers together hold 40 ms, so a device that recorded before waveInStart would have
    // filled them by now.
    Sleep(60);
    EXPECT_FALSE(ha.dwFlags & WHDR_DONE);  // not started
    ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    while (!(hb.dwFlags & WHDR_DONE)) {
        ASSERT_EQ(WaitForSingleObject(ev, 2000), WAIT_OBJECT_0);
    }
    EXPECT_EQ(hb.dwBytesRecorded, 320u);
    SHORT s = 0;
    // The first buffer took samples 0 to 159, so the second must carry on at 160. A lost or
    // repeated sample at the join shifts every comparison.
    for (DWORD i = 0; i < 160; ++i) {
        std::memcpy(&s, b.data() + 2 * i, 2);
        EXPECT_EQ(s, PdNullCardRecordedSample(160 + i)) << i;
    }
    // Pins two samples to fixed values, because the loop above would also pass if both the
    // recording and the expected tone were silent.
    EXPECT_EQ(PdNullCardRecordedSample(4), 8000);
    EXPECT_EQ(PdNullCardRecordedSample(12), -8000);
    EXPECT_EQ(waveInReset(in), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
    CloseHandle(ev);
}

TEST(WinmmNullCard, OpenRefusesBadDevicesAndFormats) {
    WAVEFORMATEX f = WinmmPcm8k();
    HWAVEOUT out = nullptr;
    // There is one device, numbered 0, so 1 is the first number out of range.
    EXPECT_EQ(waveOutOpen(&out, 1, &f, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    // The rate must equal samples per second times block align, 8000 * 2 = 16000; halving it makes
    // the format contradict itself.
    f.nAvgBytesPerSec = 8000;
    EXPECT_EQ(waveOutOpen(&out, 0, &f, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
    EXPECT_EQ(waveOutGetNumDevs(), 1u);
}

// Builds one chunk: four id bytes, the body's length with its low byte first, the body, and a zero
// to make an odd body even. The length leaves the padding out, so "abc" gives size 3 in a chunk of
// 12 bytes. Nested calls build a RIFF with its children.
std::string WinmmChunk(const char* id, const std::string& body) {
    std::string s(id, 4);
    uint32_t n = static_cast<uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) {
        s.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    }
    s += body;
    if (body.size() & 1) {
        s.push_back('\0');
    }
    return s;
}

// riff and data are the results expected from the two descents. form and data are checked only
// when riff is 0, and dataSize only when data is 0 as well.
struct MmioCase {
    const char* name;
    std::string bytes;
    MMRESULT riff;
    FOURCC form;
    MMRESULT data;
    DWORD dataSize;
};

TEST(WinmmMmio, FindsFormAndChunkWithinBounds) {
    // The RIFF body is 4 + 12 + 18 = 34 bytes. The junk header sits at 12 and the data header at
    // 24, so the ten digits fill bytes 32 to 41 and finding them depends on skipping the padding
    // after "abc".
    std::string good = WinmmChunk("RIFF", "ORVN" + WinmmChunk("junk", "abc") + WinmmChunk("data", "0123456789"));
    std::string lying = WinmmChunk("RIFF", "ORVN" + WinmmChunk("junk", "abc"));
    // Offset 16 is junk's size field, after the RIFF id, its size, the form type and junk's id.
    // The step past junk then lands far beyond the parent's end at 24, and the search stops.
    lying.replace(4 + 4 + 4 + 4, 4, std::string("\xff\xff\xff\x7f", 4));  // junk claims 2 GB
    // The LIST case shows that a form type alone is not enough, as MMIO_FINDRIFF also wants the
    // RIFF id. The case without a form claims 2 bytes, too few for a form type; its length of 10
    // is spelled out because the literal holds zero bytes.
    std::vector<MmioCase> cases = {
        {"good", good, 0, mmioFOURCC('O', 'R', 'V', 'N'), 0, 10},
        {"empty", "", MMIOERR_CHUNKNOTFOUND, 0, 0, 0},
        {"no riff", WinmmChunk("LIST", "ORVN"), MMIOERR_CHUNKNOTFOUND, 0, 0, 0},
        {"riff without form", std::string("RIFF\x02\0\0\0OR", 10), MMIOERR_CHUNKNOTFOUND, 0, 0, 0},
        {"chunk past end", lying, 0, mmioFOURCC('O', 'R', 'V', 'N'), MMIOERR_CHUNKNOTFOUND, 0},
    };
    for (const MmioCase& c : cases) {
        MMIOINFO info{};
        info.fccIOProc = FOURCC_MEM;
        // The handle reads straight from the case's string, which stays alive until mmioClose at
        // the end of the loop body.
        info.pchBuffer = const_cast<char*>(c.bytes.data());
        info.cchBuffer = static_cast<LONG>(c.bytes.size());
        HMMIO h = mmioOpenA(nullptr, &info, MMIO_READ);
        ASSERT_NE(h, nullptr) << c.name;
        MMCKINFO riff{};
        EXPECT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), c.riff) << c.name;
        if (c.riff == 0) {
            EXPECT_EQ(riff.fccType, c.form) << c.name;
            MMCKINFO data{};
            data.ckid = mmioFOURCC('d', 'a', 't', 'a');
            // Passing the RIFF as parent bounds the search to its body, and it starts just after
            // the form type, where the first descent left the position.
            EXPECT_EQ(mmioDescend(h, &data, &riff, MMIO_FINDCHUNK), c.data) << c.name;
            if (c.data == 0) {
                EXPECT_EQ(data.cksize, c.dataSize);
                char buf[16] = {};
                EXPECT_EQ(mmioRead(h, buf, 10), 10);
                EXPECT_EQ(std::string(buf, 10), "0123456789");
                // The first read used up the last ten bytes of the source, so the next returns 0,
                // which is the end and not an error.
                EXPECT_EQ(mmioRead(h, buf, 16), 0);
            }
        }
        mmioClose(h, 0);
    }
    // A failed open must also cope with a null info, having nowhere to store the error.
    EXPECT_EQ(mmioOpenA(const_cast<char*>("/nonexistent/Audio.gsm"), nullptr, MMIO_READ), nullptr);
}

// The context is the vector that receives the descriptions. Returning TRUE keeps the enumeration
// going, so an unexpected extra device would show up in the comparison.
BOOL CALLBACK WinmmCollect(void*, LPCSTR description, LPCSTR, LPVOID context) {
    static_cast<std::vector<std::string>*>(context)->emplace_back(description);
    return TRUE;
}

TEST(WinmmNullCard, NamesAreCutInTheCapabilitiesAndWholeInTheDescriptions) {
    const char* name = "A Sound Device Whose Name Runs Past Thirty-One Characters";
    PdNullCardSetNames(name, {"Speakers (A Sound Device Whose Name Runs Past Thirty-One Characters)"});
    WAVEOUTCAPSA out{};
    ASSERT_EQ(waveOutGetDevCapsA(0, &out, sizeof out), MMSYSERR_NOERROR);
    // szPname holds 32 characters with its terminator, so 31 of the name remain.
    EXPECT_EQ(std::string(out.szPname), std::string(name, 31));
    WAVEINCAPSA in{};
    ASSERT_EQ(waveInGetDevCapsA(0, &in, sizeof in), MMSYSERR_NOERROR);
    EXPECT_EQ(std::string(in.szPname), std::string(name, 31));
    std::vector<std::string> play;
    std::vector<std::string> capture;
    EXPECT_EQ(DirectSoundEnumerateA(&WinmmCollect, &play), S_OK);
    EXPECT_EQ(DirectSoundCaptureEnumerateA(&WinmmCollect, &capture), S_OK);
    EXPECT_EQ(play, std::vector<std::string>{"Speakers (A Sound Device Whose Name Runs Past Thirty-One Characters)"});
    EXPECT_EQ(capture, play);
    // Without a callback there is nobody to report to, and the call is refused.
    EXPECT_EQ(DirectSoundEnumerateA(nullptr, nullptr), E_INVALIDARG);
    // The mixer still finds the lines of the renamed device.
    MIXERLINEA line{};
    line.cbStruct = sizeof line;
    line.Target.dwType = MIXERLINE_TARGETTYPE_WAVEOUT;
    // Looks the line up by the shortened name, the form in which a program gets it from the
    // capabilities.
    std::memcpy(line.Target.szPname, out.szPname, sizeof line.Target.szPname);
    EXPECT_EQ(mixerGetLineInfoA(nullptr, &line, MIXER_GETLINEINFOF_TARGETTYPE), MMSYSERR_NOERROR);
    EXPECT_EQ(line.dwComponentType, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
    // A null name and an empty list bring back the default names, which the check below confirms.
    PdNullCardSetNames(nullptr, {});
    ASSERT_EQ(waveOutGetDevCapsA(0, &out, sizeof out), MMSYSERR_NOERROR);
    EXPECT_STREQ(out.szPname, "Null Card");
}

TEST(WinmmNullCard, ABusyCardRefusesAndASilentMicrophoneRecordsNothing) {
    WAVEFORMATEX f = WinmmPcm8k();
    PdNullCardBusy(true);
    HWAVEOUT out = nullptr;
    HWAVEIN in = nullptr;
    // Busy is reported as MMSYSERR_ALLOCATED for both directions, distinct from a bad device
    // number or format.
    EXPECT_EQ(waveOutOpen(&out, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    EXPECT_EQ(waveInOpen(&in, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    PdNullCardBusy(false);
    ASSERT_EQ(waveInOpen(&in, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    std::vector<char> data(320);
    WAVEHDR h{};
    h.lpData = data.data();
    h.dwBufferLength = 320;
    ASSERT_EQ(waveInPrepareHeader(in, &h, sizeof h), MMSYSERR_NOERROR);
    // Stalled before the start, so no sample can reach the buffer early.
    PdNullCardRecordStall(true);
    ASSERT_EQ(waveInAddBuffer(in, &h, sizeof h), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    Sleep(100);  // five buffers' time
    EXPECT_FALSE(h.dwFlags & WHDR_DONE);
    PdNullCardRecordStall(false);
    // There is no event with CALLBACK_NULL, so the flag is polled, for at least 500 ms before
    // giving up. The loop leaves early once the buffer is done.
    for (int i = 0; i < 100 && !(h.dwFlags & WHDR_DONE); ++i) {
        Sleep(5);
    }
    EXPECT_TRUE(h.dwFlags & WHDR_DONE);
    EXPECT_EQ(h.dwBytesRecorded, 320u);
    waveInReset(in);
    waveInUnprepareHeader(in, &h, sizeof h);
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

// A microphone that keeps one buffer back completes the later ones first; the kept one comes
// back recorded once the setting is cleared, or done on a reset.
TEST(WinmmNullCard, AMicrophoneHoldingOneBufferCompletesTheLaterOnesFirst) {
    WAVEFORMATEX f = WinmmPcm8k();
    HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HWAVEIN in = nullptr;
    ASSERT_EQ(waveInOpen(&in, 0, &f, reinterpret_cast<DWORD_PTR>(ev), 0, CALLBACK_EVENT), MMSYSERR_NOERROR);
    std::vector<std::vector<char>> data(3, std::vector<char>(320));
    WAVEHDR h[3] = {};
    for (int i = 0; i < 3; ++i) {
        h[i].lpData = data[i].data();
        h[i].dwBufferLength = 320;
        ASSERT_EQ(waveInPrepareHeader(in, &h[i], sizeof h[i]), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInAddBuffer(in, &h[i], sizeof h[i]), MMSYSERR_NOERROR);
    }
    // Set before the start, so that it is the first queued buffer that is kept back.
    PdNullCardRecordHoldOne(1);
    ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    // Bounded at 100 waits of 50 ms, about 5 seconds. The waits' results are ignored, since the
    // flags checked next decide.
    for (int i = 0; i < 100 && !(h[2].dwFlags & WHDR_DONE); ++i)
        WaitForSingleObject(ev, 50);
    ASSERT_TRUE(h[1].dwFlags & WHDR_DONE);
    ASSERT_TRUE(h[2].dwFlags & WHDR_DONE);
    Sleep(60);  // three buffers' time: the first stays kept
    EXPECT_FALSE(h[0].dwFlags & WHDR_DONE);
    EXPECT_TRUE(h[0].dwFlags & WHDR_INQUEUE);
    // A buffer kept back is still queued, so adding it again is refused and it cannot enter the
    // queue twice.
    EXPECT_EQ(waveInAddBuffer(in, &h[0], sizeof h[0]), WAVERR_STILLPLAYING);
    // The later buffers hold the stream's first samples.
    SHORT s = 0;
    // Byte 8 is sample 4, which is 8000 and so differs from the zeros the buffer began with. The
    // buffer kept back used up no samples, and the second one starts at sample 0.
    std::memcpy(&s, data[1].data() + 8, 2);
    EXPECT_EQ(s, PdNullCardRecordedSample(4));
    PdNullCardRecordHoldOne(0);
    for (int i = 0; i < 100 && !(h[0].dwFlags & WHDR_DONE); ++i)
        WaitForSingleObject(ev, 50);
    EXPECT_TRUE(h[0].dwFlags & WHDR_DONE);
    EXPECT_EQ(h[0].dwBytesRecorded, 320u);

    // Kept when the device is reset: it comes back done and the device closes.
    PdNullCardRecordHoldOne(1);
    // The header can be queued again without a new prepare, because completion leaves it prepared.
    ASSERT_EQ(waveInAddBuffer(in, &h[0], sizeof h[0]), MMSYSERR_NOERROR);
    Sleep(60);
    EXPECT_FALSE(h[0].dwFlags & WHDR_DONE);
    // The reset comes before the setting is cleared, so it must be the reset that returns the
    // buffer.
    EXPECT_EQ(waveInReset(in), MMSYSERR_NOERROR);
    PdNullCardRecordHoldOne(0);
    EXPECT_TRUE(h[0].dwFlags & WHDR_DONE);
    EXPECT_FALSE(h[0].dwFlags & WHDR_INQUEUE);
    // Unprepare succeeds only for headers that are no longer queued, so this confirms that all
    // three came back.
    for (WAVEHDR& w : h)
        EXPECT_EQ(waveInUnprepareHeader(in, &w, sizeof w), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
    CloseHandle(ev);
}

TEST(WinmmNullCard, TheOneMixerServesDeviceZero) {
    PdNullMixerSet(PdNullMixerDefault());
    // Starts at a number no device has, so the check for 0 proves that the call wrote it.
    UINT id = 99;
    EXPECT_EQ(mixerGetID(nullptr, &id, MIXER_OBJECTF_WAVEOUT), MMSYSERR_NOERROR);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(mixerGetID(nullptr, &id, MIXER_OBJECTF_WAVEIN), MMSYSERR_NOERROR);
    // With MIXER_OBJECTF_WAVEOUT the first argument is a device number dressed as a handle; here
    // it is device 3, which does not exist.
    EXPECT_EQ(mixerGetID(reinterpret_cast<HMIXEROBJ>(static_cast<UINT_PTR>(3)), &id, MIXER_OBJECTF_WAVEOUT),
              MMSYSERR_NODRIVER);
    EXPECT_EQ(mixerGetID(nullptr, nullptr, MIXER_OBJECTF_WAVEOUT), MMSYSERR_INVALPARAM);
    // An empty mixer setting stands for a card without one, and the default is put back below for
    // later tests.
    PdNullMixerSet({});
    EXPECT_EQ(mixerGetID(nullptr, &id, MIXER_OBJECTF_WAVEOUT), MMSYSERR_NODRIVER);
    PdNullMixerSet(PdNullMixerDefault());
}

TEST(WinmmAlsaMixer, VolumesMapOntoTheElementsRangeAndBack) {
    struct Case {
        long minimum;
        long maximum;
        DWORD value;
        long volume;
    };
    // The middle value rounds to the nearest step: 32768 * 31 / 65535 is just over 15.5 and gives
    // 16. 0x10000 is above the scale and counts as 0xFFFF. A range of 5 to 5 has one possible
    // volume.
    const Case cases[] = {
        {0, 31, 0, 0}, {0, 31, 0xFFFF, 31}, {0, 31, 0x8000, 16}, {0, 31, 0x10000, 31},
        {-6000, 0, 0, -6000}, {-6000, 0, 0xFFFF, 0}, {-6000, 0, 0x8000, -3000}, {5, 5, 0x8000, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PdAlsaVolumeFromValue(c.value, c.minimum, c.maximum), c.volume) << c.minimum << " " << c.value;
        // A range without width has no step size, and the division below would be by zero.
        if (c.maximum > c.minimum) {
            // Back to within half a step of the card's.
            const DWORD back = PdAlsaValueFromVolume(c.volume, c.minimum, c.maximum);
            const double step = 65535.0 / static_cast<double>(c.maximum - c.minimum);
            // Rounding to a step loses up to half of one, and the extra 1 covers rounding to a
            // whole number. For 0 to 31 a step is about 2114: 0x8000 becomes 16, which maps back
            // to about 33824, some 1056 away.
            EXPECT_LE(std::abs(static_cast<double>(back) - std::min<double>(c.value, 0xFFFF)), step / 2 + 1)
                << c.minimum << " " << c.value;
        }
    }
    // Volumes outside the element's range are held to the ends of the scale.
    EXPECT_EQ(PdAlsaValueFromVolume(40, 0, 31), 0xFFFFu);
    EXPECT_EQ(PdAlsaValueFromVolume(-1, 0, 31), 0u);
}

// Restores the null card for the other tests.
struct WinmmCardSetting {
    // Done by constructor and destructor so that the setting also comes back when a failed ASSERT
    // or a skip returns from the test early.
    WinmmCardSetting() { unsetenv("PD_AUDIO_DEVICE"); }
    ~WinmmCardSetting() { setenv("PD_AUDIO_DEVICE", "null", 1); }
};

TEST(WinmmAlsaMixer, TheCardsSpeakerVolumeReadsBackWhatWasSet) {
    WinmmCardSetting card;
    if (!PdSoundCardPresent() || !PdAlsaMixerScript()) {
        GTEST_SKIP() << "no sound card with a mixer";
    }
    HMIXER mixer = nullptr;
    ASSERT_EQ(mixerOpen(&mixer, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    auto obj = reinterpret_cast<HMIXEROBJ>(mixer);
    MIXERLINEA speakers{};
    speakers.cbStruct = sizeof speakers;
    speakers.dwDestination = 0;
    // MIXER_OBJECTF_HMIXER says that obj is an open mixer handle, not a device number.
    ASSERT_EQ(mixerGetLineInfoA(obj, &speakers, MIXER_GETLINEINFOF_DESTINATION | MIXER_OBJECTF_HMIXER),
              MMSYSERR_NOERROR);
    MIXERCONTROLA volume{};
    MIXERLINECONTROLSA lc{};
    lc.cbStruct = sizeof lc;
    lc.dwLineID = speakers.dwLineID;
    lc.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    lc.cControls = 1;
    lc.cbmxctrl = sizeof volume;
    lc.pamxctrl = &volume;
    // Asks for the single volume control of the line found above; its dwControlID is what the
    // reads and writes below address.
    ASSERT_EQ(mixerGetLineControlsA(obj, &lc, MIXER_GETLINECONTROLSF_ONEBYTYPE | MIXER_OBJECTF_HMIXER),
              MMSYSERR_NOERROR);
    // One DWORD with cChannels set to 1 treats the line as a whole, so the same value holds for
    // all its channels.
    auto details = [&](DWORD* value, bool set) {
        MIXERCONTROLDETAILS d{};
        d.cbStruct = sizeof d;
        d.dwControlID = volume.dwControlID;
        d.cChannels = 1;
        d.cbDetails = sizeof(DWORD);
        d.paDetails = value;
        return set ? mixerSetControlDetails(obj, &d, MIXER_OBJECTF_HMIXER)
                   : mixerGetControlDetailsA(obj, &d, MIXER_OBJECTF_HMIXER);
    };
    // The machine's own volume is kept here, to be put back once the loop is through.
    DWORD before = 0;
    ASSERT_EQ(details(&before, false), MMSYSERR_NOERROR);
    // Two values far apart, so a control stuck at one volume cannot pass both.
    for (DWORD wanted : {0x2000u, 0xC000u}) {
        DWORD value = wanted;
        ASSERT_EQ(details(&value, true), MMSYSERR_NOERROR);
        DWORD read = 0;
        ASSERT_EQ(details(&read, false), MMSYSERR_NOERROR);
        // The card rounds to its own steps. With 31 of them a reading can be about 1057 off, well
        // inside the 4096 allowed.
        EXPECT_NEAR(static_cast<double>(read), static_cast<double>(wanted), 0x1000) << wanted;
    }
    details(&before, true);
    mixerClose(mixer);
}

}  // namespace
