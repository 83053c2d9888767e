// Event-driven play and record channels over the wave devices, with a ring of buffers.
#pragma once

#include <windows.h>

#include <vector>

// The results of Write, AddBuffer and Start, where 0 is success. Of these codes the three return
// only kWaveOk and kWaveNoBuffer; WaitRecorded goes the other way, with 1 for success.
enum : int {
    kWaveOk = 0,
    kWaveBadLength = 32897,
    kWaveNoBuffer = 32898,
    kWaveNotSupported = 32899,
    kWaveNoData = 32900,
    kWaveNoMatch = 32901,
    kWaveMixerFailed = 32931,
};

// The most one slot holds: 1323 samples of 16 bits, or about 165 ms of mono sound at 8000 Hz.
constexpr DWORD kWaveBufferBytes = 2646;

class CWaveFormat {
public:
    CWaveFormat() { Set(1, 8000, 16); }
    void Set(WORD channels, DWORD rate, WORD bits);
    const WAVEFORMATEX* Get() const { return &m_format; }
    DWORD Bytes() const { return m_size; }

private:
    DWORD m_size = sizeof(WAVEFORMATEX);
    WAVEFORMATEX m_format{};
};

// A slot starts out done, which means free to use. The waveOut and waveIn handles name the device
// the header was prepared on and are null when there is nothing to unprepare. The driver holds the
// header's address while it is queued, so a slot must not move.
struct CWaveBuffer {
    CWaveBuffer() { header.dwFlags = WHDR_DONE; }
    HWAVEOUT waveOut = nullptr;
    HWAVEIN waveIn = nullptr;
    WAVEHDR header{};
    BYTE data[kWaveBufferBytes] = {};
    DWORD length = kWaveBufferBytes;
    bool IsDone() const { return (header.dwFlags & WHDR_DONE) != 0; }
};

// The slots of every channel: 64 on the old consumer family, 32 on NT.
DWORD WaveSlotCount();

class CWaveChannel {
public:
    CWaveChannel();
    virtual ~CWaveChannel() = default;
    CWaveChannel(const CWaveChannel&) = delete;
    CWaveChannel& operator=(const CWaveChannel&) = delete;

    void SetFormat(WORD channels, DWORD rate, WORD bits) { m_format.Set(channels, rate, bits); }
    void SetBufferLength(DWORD bytes);
    int State() const { return m_state; }
    int DeviceId() const { return m_deviceId; }
    DWORD RingIndex() const { return m_ring; }
    DWORD SlotCount() const { return static_cast<DWORD>(m_buffers.size()); }
    CWaveBuffer* Slot(DWORD i) { return i < m_buffers.size() ? &m_buffers[i] : nullptr; }

protected:
    void Advance() { m_ring = (m_ring + 1) % SlotCount(); }

    int m_state = 0;  // 0 closed, 2 open, 1 running
    CWaveFormat m_format;
    int m_deviceId = -1;
    // The next slot to hand out for playing or to read from recording.
    DWORD m_ring = 0;
    std::vector<CWaveBuffer> m_buffers;
};

class CWavePlayChannel : public CWaveChannel {
public:
    CWavePlayChannel();
    ~CWavePlayChannel() override;

    MMRESULT Open(int deviceId);
    void Close();
    void Reset();
    CWaveBuffer* TryGetFreeBuffer();
    CWaveBuffer* WaitFreeBuffer();
    int Write(CWaveBuffer* buffer, DWORD length, DWORD_PTR user = 0);
    SHORT LastSample() const;
    HWAVEOUT Device() const { return m_device; }

private:
    HWAVEOUT m_device = nullptr;
    HANDLE m_event = nullptr;
    // Points into m_buffers; null until the first successful Write and again after Close.
    const CWaveBuffer* m_lastWritten = nullptr;
};

class CWaveRecordChannel : public CWaveChannel {
public:
    CWaveRecordChannel();
    ~CWaveRecordChannel() override;

    MMRESULT Open(int deviceId);
    void Close();
    void Reset();
    int AddBuffer(CWaveBuffer* buffer);
    int Start();
    int WaitRecorded();
    // The data of the slot at the ring index once recorded; null for length 0 or failure.
    const BYTE* GetRecorded(DWORD length);
    void ReleaseRecorded();

private:
    void ReAddBuffers();

    // The length of the GetRecorded call still to be released; 0 when no slot is out.
    DWORD m_requested = 0;
    HWAVEIN m_device = nullptr;
    HANDLE m_event = nullptr;
};
