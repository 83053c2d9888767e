/*
 * Plays and records PCM audio through the waveOut and waveIn devices, using a ring of buffers
 * whose headers the driver marks as done. Each device signals its channel's event, and the waiting
 * methods sleep on that event and then look at the slot at the ring index. For playing, a caller
 * takes a free slot, fills its data and hands it to Write. For recording, GetRecorded starts the
 * device on first use and ReleaseRecorded queues the slot again. The ring index and the state are
 * kept without a lock.
 */
#include "wave_channel.h"

#include <algorithm>
#include <cstring>

void CWaveFormat::Set(WORD channels, DWORD rate, WORD bits) {
    m_format.wFormatTag = WAVE_FORMAT_PCM;
    m_format.nChannels = channels;
    m_format.nSamplesPerSec = rate;
    m_format.wBitsPerSample = bits;
    // Bits are rounded up to whole bytes: one channel of 16 bits gives 1 * (23 / 8) = 2 bytes a
    // block, and 8000 blocks a second then make 16000 bytes a second.
    m_format.nBlockAlign = static_cast<WORD>(channels * ((bits + 7) / 8));
    m_format.nAvgBytesPerSec = m_format.nBlockAlign * rate;
    m_format.cbSize = 0;
}

DWORD WaveSlotCount() {
    static const DWORD count = (GetVersion() & 0x80000000u) ? 64 : 32;
    return count;
}

CWaveChannel::CWaveChannel() : m_buffers(WaveSlotCount()) {}

// Sets how much of each slot the recorder queues, capped at the size of the data array. Write
// takes its own length, while ReleaseRecorded accepts only a request equal to this value.
void CWaveChannel::SetBufferLength(DWORD bytes) {
    for (CWaveBuffer& b : m_buffers) {
        b.length = std::min(bytes, kWaveBufferBytes);
    }
}

CWavePlayChannel::CWavePlayChannel() { m_event = CreateEventA(nullptr, FALSE, FALSE, nullptr); }

CWavePlayChannel::~CWavePlayChannel() {
    Close();
    CloseHandle(m_event);
}

MMRESULT CWavePlayChannel::Open(int deviceId) {
    Close();
    // An id of -1 becomes WAVE_MAPPER, which lets the system pick the device. On failure the state
    // stays 0, so Close has nothing to undo.
    MMRESULT r = waveOutOpen(&m_device, static_cast<UINT>(deviceId), m_format.Get(),
                             reinterpret_cast<DWORD_PTR>(m_event), 0, CALLBACK_EVENT);
    if (r != MMSYSERR_NOERROR) {
        m_device = nullptr;
        return r;
    }
    m_state = 2;
    m_deviceId = deviceId;
    return r;
}

void CWavePlayChannel::Close() {
    if (m_state == 0) {
        return;
    }
    Reset();
    waveOutReset(m_device);  // a slot given up by a timed-out wait may still be queued
    for (CWaveBuffer& b : m_buffers) {
        // The driver refuses to unprepare a queued header, so this comes after the reset, and it
        // needs the device still open.
        if (b.waveOut) {
            waveOutUnprepareHeader(b.waveOut, &b.header, sizeof b.header);
            b.waveOut = nullptr;
        }
        b.header.dwFlags = WHDR_DONE;
    }
    waveOutClose(m_device);
    m_device = nullptr;
    m_lastWritten = nullptr;
    m_deviceId = -1;
    m_state = 0;
}

// Drops whatever is queued but keeps the device open. Setting the event wakes a wait in
// WaitFreeBuffer so that it looks at its slot again.
void CWavePlayChannel::Reset() {
    if (m_state != 1) {
        return;
    }
    waveOutReset(m_device);
    m_state = 2;
    SetEvent(m_event);
    m_ring = 0;
}

CWaveBuffer* CWavePlayChannel::TryGetFreeBuffer() {
    CWaveBuffer* b = &m_buffers[m_ring];
    if (!b->IsDone()) {
        return nullptr;
    }
    Advance();
    return b;
}

// Blocks until the slot at the ring index is free. The event may have been set for another slot,
// so the flag is checked after each wake. After a second without a signal the result is null and
// the ring does not move, so the next call takes this same slot.
CWaveBuffer* CWavePlayChannel::WaitFreeBuffer() {
    CWaveBuffer* b = &m_buffers[m_ring];
    while (!b->IsDone()) {
        if (WaitForSingleObject(m_event, 1000) == WAIT_TIMEOUT) {
            // The device stalled: give the slot up so the next call can go on.
            b->header.dwFlags |= WHDR_DONE;
            return nullptr;
        }
    }
    Advance();
    return b;
}

int CWavePlayChannel::Write(CWaveBuffer* b, DWORD length, DWORD_PTR user) {
    if (!b || !m_device) {
        return kWaveNoBuffer;
    }
    if (b->waveOut && b->waveOut != m_device) {
        waveOutUnprepareHeader(b->waveOut, &b->header, sizeof b->header);
    }
    b->header.lpData = reinterpret_cast<LPSTR>(b->data);
    b->header.dwBufferLength = std::min(length, kWaveBufferBytes);
    b->header.dwUser = user;
    // The flag goes off before the device gets the buffer, so IsDone stays false while it plays.
    // Both failure paths turn it on again, or the slot would look busy until a wait timed out.
    b->header.dwFlags &= ~WHDR_DONE;
    if (waveOutPrepareHeader(m_device, &b->header, sizeof b->header) != MMSYSERR_NOERROR) {
        b->header.dwFlags |= WHDR_DONE;
        return kWaveNoBuffer;
    }
    b->waveOut = m_device;
    m_state = 1;
    if (waveOutWrite(m_device, &b->header, sizeof b->header) != MMSYSERR_NOERROR) {
        b->header.dwFlags |= WHDR_DONE;
        return kWaveNoBuffer;
    }
    m_lastWritten = b;
    return kWaveOk;
}

SHORT CWavePlayChannel::LastSample() const {
    if (!m_lastWritten || m_lastWritten->header.dwBufferLength < 2) {
        return 0;
    }
    SHORT s = 0;
    // An odd length is rounded down to whole samples: 321 bytes become 320, and the sample is read
    // at offset 318.
    std::memcpy(&s, m_lastWritten->data + (m_lastWritten->header.dwBufferLength & ~1u) - 2, 2);
    return s;
}

CWaveRecordChannel::CWaveRecordChannel() { m_event = CreateEventA(nullptr, FALSE, FALSE, nullptr); }

CWaveRecordChannel::~CWaveRecordChannel() {
    Close();
    CloseHandle(m_event);
}

MMRESULT CWaveRecordChannel::Open(int deviceId) {
    Close();
    MMRESULT r = waveInOpen(&m_device, static_cast<UINT>(deviceId), m_format.Get(),
                            reinterpret_cast<DWORD_PTR>(m_event), 0, CALLBACK_EVENT);
    if (r != MMSYSERR_NOERROR) {
        m_device = nullptr;
        return r;
    }
    m_state = 2;
    m_deviceId = deviceId;
    return r;
}

void CWaveRecordChannel::Close() {
    if (m_state == 0) {
        return;
    }
    Reset();
    waveInReset(m_device);
    for (CWaveBuffer& b : m_buffers) {
        if (b.waveIn) {
            waveInUnprepareHeader(b.waveIn, &b.header, sizeof b.header);
            b.waveIn = nullptr;
        }
        b.header.dwFlags = WHDR_DONE;
    }
    waveInClose(m_device);
    m_device = nullptr;
    m_deviceId = -1;
    m_state = 0;
}

void CWaveRecordChannel::Reset() {
    if (m_state != 1) {
        return;
    }
    waveInReset(m_device);
    m_state = 2;
    SetEvent(m_event);
    m_ring = 0;
}

int CWaveRecordChannel::AddBuffer(CWaveBuffer* b) {
    if (!b || !m_device) {
        return kWaveNoBuffer;
    }
    b->header.lpData = reinterpret_cast<LPSTR>(b->data);
    b->header.dwBufferLength = b->length;
    if (waveInPrepareHeader(m_device, &b->header, sizeof b->header) != MMSYSERR_NOERROR) {
        return kWaveNoBuffer;
    }
    b->waveIn = m_device;
    std::memset(b->data, 0, sizeof b->data);  // the data area only
    // Drops signals from before this buffer was queued. WaitRecorded looks at the flag before it
    // sleeps, so a slot that is already done is not missed.
    ResetEvent(m_event);
    if (waveInAddBuffer(m_device, &b->header, sizeof b->header) != MMSYSERR_NOERROR) {
        return kWaveNoBuffer;
    }
    return kWaveOk;
}

int CWaveRecordChannel::Start() {
    if (m_state == 1) {
        return kWaveOk;
    }
    if (!m_device) {
        return kWaveNoBuffer;
    }
    m_state = 1;
    m_ring = 0;
    // Slots are queued in index order, so the device fills them in the order the ring reads them.
    for (CWaveBuffer& b : m_buffers) {
        if (AddBuffer(&b) != kWaveOk) {
            return kWaveNoBuffer;
        }
    }
    m_requested = 0;
    return waveInStart(m_device) == MMSYSERR_NOERROR ? kWaveOk : kWaveNoBuffer;
}

void CWaveRecordChannel::ReAddBuffers() {
    // Stops at the first recorded slot and skips those the driver still holds, since a queued
    // header must not be added twice.
    for (DWORD i = m_ring; i < SlotCount() && !m_buffers[i].IsDone(); ++i) {
        if (!(m_buffers[i].header.dwFlags & WHDR_INQUEUE)) {
            AddBuffer(&m_buffers[i]);
        }
    }
}

int CWaveRecordChannel::WaitRecorded() {
    if (m_state != 1) {
        return 0;
    }
    while (!m_buffers[m_ring].IsDone()) {
        if (WaitForSingleObject(m_event, 1000) == WAIT_TIMEOUT) {
            // The device went on past this slot: queue the slots again and go on with this one
            // (it holds the silence it was cleared to), so a lost buffer does not stop recording.
            DWORD before = (m_ring + SlotCount() - 1) % SlotCount();
            // ReleaseRecorded queued the slot behind the ring index again, so if that one is done
            // the device has gone round past this slot. For index 0 of 32 slots the one before is
            // (0 + 31) % 32 = 31. If it is not done, nothing is arriving and the result is 0.
            if (m_buffers[before].IsDone()) {
                ReAddBuffers();
                return 1;
            }
            return 0;
        }
    }
    return 1;
}

// The pointer goes into the slot itself and holds good until ReleaseRecorded, which clears the
// data. The length is only remembered, to be matched there.
const BYTE* CWaveRecordChannel::GetRecorded(DWORD length) {
    if (length == 0 || Start() != kWaveOk || !WaitRecorded()) {
        return nullptr;
    }
    m_requested = length;
    return m_buffers[m_ring].data;
}

void CWaveRecordChannel::ReleaseRecorded() {
    CWaveBuffer& b = m_buffers[m_ring];
    // A length other than the one set by SetBufferLength leaves the slot unreleased and the ring
    // in place.
    if (m_requested == 0 || b.length != m_requested) {
        return;
    }
    AddBuffer(&b);
    m_requested = 0;
    Advance();
}
