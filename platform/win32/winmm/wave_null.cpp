// One playback and one recording device: the machine's first sound card through ALSA (or the
// ALSA device that the setting PD_AUDIO_DEVICE names as "alsa:NAME"), else the null card, also
// used when the setting is "null". The null card keeps
// the pace of the clock from the format's byte rate, so callers see device time pass as on a card.
#include <windows.h>

#include <alsa/asoundlib.h>
#include <win32/winmm_null.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using WaveClock = std::chrono::steady_clock;

// Implements the waveOut and waveIn calls over a queue of caller-owned headers that one worker
// thread per open device works through. The exported functions turn the handle back into its
// device and share the same open, prepare, queue, flush and close helpers for both directions. A
// header is opened to use by preparing, then queued, then moved by the worker to an ALSA stream or
// timed on the clock, marked done and signalled through the caller's event. The device mutex
// guards the queue, while the global switches let a caller stall, limit, hold back or refuse the
// null card's work.
std::mutex g_playedMutex;
// Bytes the null card has finished playing, under g_playedMutex; playback through ALSA adds
// nothing here.
std::vector<BYTE> g_played;
std::atomic<bool> g_stalled{false};
std::atomic<bool> g_recordStalled{false};
std::atomic<bool> g_recordHoldOne{false};
std::atomic<int> g_recordLimit{-1};  // buffers the microphone still records; negative: no limit
std::atomic<bool> g_busy{false};
std::atomic<bool> g_recordBusy{false};
constexpr size_t kPlayedKept = 1u << 20;

// Created by WaveOpen and deleted by WaveClose; its address is the handle callers hold. The format
// fields, pcm and event are set before the worker starts and don't change afterwards, so they are
// read without the lock.
struct NullWaveDevice {
    snd_pcm_t* pcm = nullptr;  // null: the null card
    DWORD frameBytes = 2;
    std::mutex mutex;
    std::condition_variable wake;
    // The headers belong to the caller. The one in progress stays at the front until it completes,
    // so a reset can still find it and a close is refused meanwhile.
    std::deque<WAVEHDR*> queue;
    WAVEHDR* held = nullptr;  // waveIn only: a buffer kept back while later ones complete
    std::thread worker;
    HANDLE event = nullptr;
    DWORD bytesPerSecond = 16000;
    DWORD bytesDone = 0;
    // Runs on from buffer to buffer, so the recorded tone has no jump where one buffer ends and
    // the next begins.
    DWORD sampleIndex = 0;
    bool recording = false;  // waveIn only: started
    bool stop = false;
    bool input = false;
};

bool WaveFormatUsable(LPCWAVEFORMATEX f) {
    if (!f || f->wFormatTag != WAVE_FORMAT_PCM || f->nChannels < 1 || f->nChannels > 2) {
        return false;
    }
    if ((f->wBitsPerSample != 8 && f->wBitsPerSample != 16) || f->nSamplesPerSec < 1000 ||
        f->nSamplesPerSec > 192000) {
        return false;
    }
    // The derived fields must agree with the basic ones: 16-bit mono at 8000 Hz needs a block of 1
    // * 16 / 8 = 2 bytes and 16000 bytes a second. With the rate limit above, this also keeps the
    // byte rate from being zero when WaveDurationOf divides by it.
    return f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8 &&
           f->nAvgBytesPerSec == f->nBlockAlign * f->nSamplesPerSec;
}

WaveClock::duration WaveDurationOf(DWORD bytes, DWORD bytesPerSecond) {
    // Widened to 64 bits before multiplying, as the product soon exceeds 32 bits: 1600 bytes at
    // 16000 a second give 1600000000 / 16000 = 100000 microseconds, or 100 ms.
    return std::chrono::duration_cast<WaveClock::duration>(std::chrono::microseconds(
        static_cast<int64_t>(bytes) * 1000000 / static_cast<int64_t>(bytesPerSecond)));
}

void WaveSignal(NullWaveDevice* d) {
    if (d->event) {
        SetEvent(d->event);
    }
}

void FillRecorded(NullWaveDevice* d, WAVEHDR* h) {
    DWORD samples = h->dwBufferLength / 2;
    for (DWORD i = 0; i < samples; ++i) {
        SHORT s = PdNullCardRecordedSample(d->sampleIndex++);
        std::memcpy(h->lpData + 2 * i, &s, 2);
    }
    h->dwBytesRecorded = samples * 2;
}

void WaveAlsaQuiet(const char*, int, const char*, int, const char*, ...) {}

// The first card's default device, or null when the machine has none or the setting says so.
snd_pcm_t* WaveAlsaOpen(LPCWAVEFORMATEX f, bool input) {
    const char* setting = std::getenv("PD_AUDIO_DEVICE");
    if (setting && std::strcmp(setting, "null") == 0) {
        return nullptr;
    }
    // Replaces ALSA's default handler, which prints to stderr, so that a failed open falls back to
    // the null card quietly.
    snd_lib_error_set_handler(&WaveAlsaQuiet);
    // "alsa:NAME" names an ALSA device outright, even on a machine without a card.
    const char* name = "default";
    // A bare "alsa:" with no name after it is treated like no setting and goes through the card
    // search.
    if (setting && std::strncmp(setting, "alsa:", 5) == 0 && setting[5]) {
        name = setting + 5;
    } else {
        // Starting from -1 asks for the first card; the value stays -1 when there is none.
        int card = -1;
        if (snd_card_next(&card) < 0 || card < 0) {
            return nullptr;
        }
    }
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, name, input ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, 0) < 0) {
        return nullptr;
    }
    // PCM wave data is unsigned at 8 bits and signed little-endian at 16 bits.
    snd_pcm_format_t format = f->wBitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    // The 1 lets ALSA resample if the hardware lacks the rate, and 200000 is the wanted latency in
    // microseconds.
    if (snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, f->nChannels, f->nSamplesPerSec, 1,
                           200000) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return pcm;
}

// Plays or records one buffer on the card, the lock released meanwhile; false when the
// header was taken back by a reset.
bool WaveAlsaTransfer(NullWaveDevice* d, WAVEHDR* h, std::unique_lock<std::mutex>& lock) {
    // The copy lets the transfer run without the lock and without touching the caller's memory,
    // which a reset may hand back at that time. The length is cut to whole frames: 1001 bytes of
    // 4-byte frames become 1000.
    std::vector<char> data(h->dwBufferLength / d->frameBytes * d->frameBytes);
    if (!d->input) {
        std::memcpy(data.data(), h->lpData, data.size());
    }
    lock.unlock();
    snd_pcm_uframes_t frames = data.size() / d->frameBytes;
    snd_pcm_uframes_t done = 0;
    while (done < frames) {
        char* at = data.data() + done * d->frameBytes;
        snd_pcm_sframes_t n = d->input ? snd_pcm_readi(d->pcm, at, frames - done)
                                       : snd_pcm_writei(d->pcm, at, frames - done);
        // An error that can be recovered from, such as an underrun, leaves the count unchanged, so
        // the same frames are tried again.
        if (n < 0 && snd_pcm_recover(d->pcm, static_cast<int>(n), 1) < 0) {
            break;
        }
        done += n > 0 ? static_cast<snd_pcm_uframes_t>(n) : 0;
    }
    lock.lock();
    // Only the pointer is compared here, because after a reset the caller may already have
    // released the header.
    if (d->queue.empty() || d->queue.front() != h) {
        return false;
    }
    if (d->input) {
        std::memcpy(h->lpData, data.data(), data.size());
        h->dwBytesRecorded = static_cast<DWORD>(data.size());
    }
    return true;
}

void WaveRun(NullWaveDevice* d) {
    std::unique_lock<std::mutex> lock(d->mutex);
    WaveClock::time_point due = WaveClock::now();
    while (!d->stop) {
        if (d->input) {
            // A microphone driver that keeps one buffer back returns the later ones first.
            if (g_recordHoldOne.load() && !d->held && d->recording && !d->queue.empty()) {
                d->held = d->queue.front();
                d->queue.pop_front();
            } else if (!g_recordHoldOne.load() && d->held) {
                d->queue.push_front(d->held);
                d->held = nullptr;
            }
        }
        bool ready = !d->queue.empty() && (d->input ? d->recording && !g_recordStalled.load() && g_recordLimit.load() != 0
                                                    : !g_stalled.load());
        if (!ready) {
            // The switches change without a notify, so the wait ends after 5 ms at the latest and
            // they are looked at again.
            d->wake.wait_for(lock, std::chrono::milliseconds(5));
            // Idle time doesn't count towards the next buffer.
            due = WaveClock::now();
            continue;
        }
        WAVEHDR* h = d->queue.front();
        if (d->pcm) {
            // False means that a reset has already marked and returned the header, so it must not
            // be touched again.
            if (!WaveAlsaTransfer(d, h, lock)) {
                continue;
            }
            d->queue.pop_front();
            d->bytesDone += h->dwBufferLength;
            h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
            WaveSignal(d);
            continue;
        }
        // Counting starts no earlier than now, so a late worker never shortens the buffer it is
        // about to time.
        due = std::max(due, WaveClock::now()) + WaveDurationOf(h->dwBufferLength, d->bytesPerSecond);
        // The wait can end early, on a newly queued buffer or for no reason at all, hence the loop
        // back until the time is up or the header is gone.
        while (!d->stop && !d->queue.empty() && d->queue.front() == h && WaveClock::now() < due) {
            d->wake.wait_until(lock, due);
        }
        if (d->stop || d->queue.empty() || d->queue.front() != h) {
            continue;  // reset or closed meanwhile
        }
        // A stall that began while the buffer was timed leaves it at the front, and its full
        // duration is timed again when the stall ends.
        if (!d->input && g_stalled.load()) {
            continue;
        }
        d->queue.pop_front();
        if (d->input) {
            FillRecorded(d, h);
            // A limit of 2 fills two buffers and stops at 0, where the readiness test above fails;
            // a negative limit is never counted down.
            if (g_recordLimit.load() > 0) {
                --g_recordLimit;
            }
        } else {
            std::lock_guard<std::mutex> played(g_playedMutex);
            // Only the latest megabyte or so is kept, so a long session does not grow it.
            if (g_played.size() > kPlayedKept) {
                // Drops the older half before adding, so 1200000 bytes kept become 600000 plus the
                // new buffer.
                g_played.erase(g_played.begin(), g_played.begin() + static_cast<std::ptrdiff_t>(g_played.size() / 2));
            }
            g_played.insert(g_played.end(), h->lpData, h->lpData + h->dwBufferLength);
        }
        d->bytesDone += h->dwBufferLength;
        h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        WaveSignal(d);
    }
}

MMRESULT WaveOpen(NullWaveDevice** out, UINT id, LPCWAVEFORMATEX f, DWORD_PTR callback, DWORD flags,
                  bool input) {
    if (!out) {
        return MMSYSERR_INVALPARAM;
    }
    if (id != 0 && id != WAVE_MAPPER) {
        return MMSYSERR_BADDEVICEID;
    }
    // The flags are compared as a whole, so window, thread and function callbacks are refused, and
    // so is any extra bit such as WAVE_ALLOWSYNC.
    if (flags != CALLBACK_NULL && flags != CALLBACK_EVENT) {
        return MMSYSERR_INVALFLAG;
    }
    if (!WaveFormatUsable(f)) {
        return WAVERR_BADFORMAT;
    }
    // The recording switch blocks waveIn alone, the general one both directions.
    if (g_busy.load() || (input && g_recordBusy.load())) {
        return MMSYSERR_ALLOCATED;
    }
    auto* d = new NullWaveDevice;
    d->event = flags == CALLBACK_EVENT ? reinterpret_cast<HANDLE>(callback) : nullptr;
    d->bytesPerSecond = f->nAvgBytesPerSec;
    d->input = input;
    d->frameBytes = f->nBlockAlign;
    d->pcm = WaveAlsaOpen(f, input);
    // Started last, since the worker reads the fields set above without further checks.
    d->worker = std::thread(WaveRun, d);
    *out = d;
    return MMSYSERR_NOERROR;
}

// Returns every queued header, marked done.
void WaveFlush(NullWaveDevice* d) {
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        // A held buffer is older than those in the queue, and it has to go back too or WaveClose
        // would keep refusing.
        if (d->held) {
            d->queue.push_front(d->held);
            d->held = nullptr;
        }
        for (WAVEHDR* h : d->queue) {
            h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        }
        d->queue.clear();
        d->recording = false;
    }
    // Wakes a worker that is timing a buffer, which then sees that its header is no longer at the
    // front.
    d->wake.notify_all();
    WaveSignal(d);
}

MMRESULT WaveClose(NullWaveDevice* d) {
    if (!d) {
        return MMSYSERR_INVALHANDLE;
    }
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        // The caller must get its headers back first, by letting them finish or by a reset.
        if (!d->queue.empty() || d->held) {
            return WAVERR_STILLPLAYING;
        }
        d->stop = true;
    }
    d->wake.notify_all();
    // The worker uses both the stream and the device, so it has to end before either is released.
    d->worker.join();
    if (d->pcm) {
        snd_pcm_close(d->pcm);
    }
    delete d;
    return MMSYSERR_NOERROR;
}

MMRESULT WavePrepare(NullWaveDevice* d, LPWAVEHDR h, UINT size) {
    if (!d) {
        return MMSYSERR_INVALHANDLE;
    }
    if (!h || size < sizeof(WAVEHDR) || !h->lpData) {
        return MMSYSERR_INVALPARAM;
    }
    h->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveUnprepare(NullWaveDevice* d, LPWAVEHDR h, UINT size) {
    if (!d) {
        return MMSYSERR_INVALHANDLE;
    }
    if (!h || size < sizeof(WAVEHDR)) {
        return MMSYSERR_INVALPARAM;
    }
    if (h->dwFlags & WHDR_INQUEUE) {
        return WAVERR_STILLPLAYING;
    }
    h->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveQueue(NullWaveDevice* d, LPWAVEHDR h, UINT size) {
    if (!d) {
        return MMSYSERR_INVALHANDLE;
    }
    if (!h || size < sizeof(WAVEHDR)) {
        return MMSYSERR_INVALPARAM;
    }
    if (!(h->dwFlags & WHDR_PREPARED)) {
        return WAVERR_UNPREPARED;
    }
    // Keeps one header from standing in the queue twice.
    if (h->dwFlags & WHDR_INQUEUE) {
        return WAVERR_STILLPLAYING;
    }
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        h->dwFlags = (h->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        h->dwBytesRecorded = 0;
        d->queue.push_back(h);
    }
    d->wake.notify_all();
    return MMSYSERR_NOERROR;
}

NullWaveDevice* WaveOf(HWAVEOUT h) { return reinterpret_cast<NullWaveDevice*>(h); }
NullWaveDevice* WaveOf(HWAVEIN h) { return reinterpret_cast<NullWaveDevice*>(h); }

}  // namespace

std::vector<BYTE> PdNullCardTakePlayed() {
    std::lock_guard<std::mutex> lock(g_playedMutex);
    std::vector<BYTE> out;
    // The swap leaves the store empty, so each call returns just what was played since the one
    // before.
    out.swap(g_played);
    return out;
}

void PdNullCardStall(bool stalled) { g_stalled.store(stalled); }
void PdNullCardRecordStall(bool stalled) { g_recordStalled.store(stalled); }
void PdNullCardRecordLimit(int buffers) { g_recordLimit.store(buffers); }
extern "C" void PdNullCardRecordHoldOne(int hold) { g_recordHoldOne.store(hold != 0); }
void PdNullCardBusy(bool busy) { g_busy.store(busy); }
extern "C" void PdNullCardRecordBusy(int busy) { g_recordBusy.store(busy != 0); }

// Looks at the hardware alone and ignores PD_AUDIO_DEVICE.
bool PdSoundCardPresent() {
    snd_lib_error_set_handler(&WaveAlsaQuiet);
    int card = -1;
    return snd_card_next(&card) == 0 && card >= 0;
}

// Index 0 gives 0, index 4 the peak of 8000 and index 12 the trough of -8000. As 16 divides the
// range of a DWORD, the tone runs on smoothly when the index wraps.
SHORT PdNullCardRecordedSample(DWORD index) {
    // A 500 Hz tone at 8000 samples a second: 16 samples a period.
    return static_cast<SHORT>(std::lround(8000.0 * std::sin(2.0 * 3.14159265358979323846 * (index % 16) / 16.0)));
}

UINT WINAPI waveOutGetNumDevs() { return 1; }

MMRESULT WINAPI waveOutOpen(LPHWAVEOUT phwo, UINT id, LPCWAVEFORMATEX f, DWORD_PTR cb, DWORD_PTR, DWORD flags) {
    NullWaveDevice* d = nullptr;
    MMRESULT r = WaveOpen(&d, id, f, cb, flags, false);
    if (r == MMSYSERR_NOERROR) {
        *phwo = reinterpret_cast<HWAVEOUT>(d);
    }
    return r;
}
MMRESULT WINAPI waveOutClose(HWAVEOUT h) { return WaveClose(WaveOf(h)); }
MMRESULT WINAPI waveOutPrepareHeader(HWAVEOUT h, LPWAVEHDR w, UINT n) { return WavePrepare(WaveOf(h), w, n); }
MMRESULT WINAPI waveOutUnprepareHeader(HWAVEOUT h, LPWAVEHDR w, UINT n) { return WaveUnprepare(WaveOf(h), w, n); }
MMRESULT WINAPI waveOutWrite(HWAVEOUT h, LPWAVEHDR w, UINT n) { return WaveQueue(WaveOf(h), w, n); }
MMRESULT WINAPI waveOutReset(HWAVEOUT h) {
    if (!h) {
        return MMSYSERR_INVALHANDLE;
    }
    WaveFlush(WaveOf(h));
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI waveOutGetPosition(HWAVEOUT h, LPMMTIME t, UINT n) {
    if (!h) {
        return MMSYSERR_INVALHANDLE;
    }
    if (!t || n < sizeof(MMTIME)) {
        return MMSYSERR_INVALPARAM;
    }
    NullWaveDevice* d = WaveOf(h);
    std::lock_guard<std::mutex> lock(d->mutex);
    // The answer is in bytes whatever unit the caller asked for, and wType tells it so. The count
    // moves on when a buffer completes, not during it.
    t->wType = TIME_BYTES;
    t->u.cb = d->bytesDone;
    return MMSYSERR_NOERROR;
}

UINT WINAPI waveInGetNumDevs() { return 1; }

MMRESULT WINAPI waveInOpen(LPHWAVEIN phwi, UINT id, LPCWAVEFORMATEX f, DWORD_PTR cb, DWORD_PTR, DWORD flags) {
    NullWaveDevice* d = nullptr;
    MMRESULT r = WaveOpen(&d, id, f, cb, flags, true);
    if (r == MMSYSERR_NOERROR) {
        *phwi = reinterpret_cast<HWAVEIN>(d);
    }
    return r;
}
MMRESULT WINAPI waveInClose(HWAVEIN h) { return WaveClose(WaveOf(h)); }
MMRESULT WINAPI waveInPrepareHeader(HWAVEIN h, LPWAVEHDR w, UINT n) { return WavePrepare(WaveOf(h), w, n); }
MMRESULT WINAPI waveInUnprepareHeader(HWAVEIN h, LPWAVEHDR w, UINT n) { return WaveUnprepare(WaveOf(h), w, n); }
MMRESULT WINAPI waveInAddBuffer(HWAVEIN h, LPWAVEHDR w, UINT n) { return WaveQueue(WaveOf(h), w, n); }
MMRESULT WINAPI waveInStart(HWAVEIN h) {
    if (!h) {
        return MMSYSERR_INVALHANDLE;
    }
    NullWaveDevice* d = WaveOf(h);
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->recording = true;
    }
    d->wake.notify_all();
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI waveInStop(HWAVEIN h) {
    if (!h) {
        return MMSYSERR_INVALHANDLE;
    }
    NullWaveDevice* d = WaveOf(h);
    std::lock_guard<std::mutex> lock(d->mutex);
    // Queued buffers stay queued for the next start. The worker tests this flag only before it
    // begins a buffer, so one already under way still completes.
    d->recording = false;
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI waveInReset(HWAVEIN h) {
    if (!h) {
        return MMSYSERR_INVALHANDLE;
    }
    WaveFlush(WaveOf(h));
    return MMSYSERR_NOERROR;
}
