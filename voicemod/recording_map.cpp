/*
 * Writes voice packets into a named shared memory section for a reader in another process. Create
 * or Open obtains the section, Map makes it addressable and optionally initialises it, and Close
 * releases it; without a view the header setters do nothing and packets are dropped. Write puts a
 * packet into the next slot of its ring, where a flag byte marks the slot as filled. Header fields
 * carry the modes and activity of both sides.
 */
#include "recording_map.h"

#include <atomic>
#include <cstring>

#include "module_services.h"

namespace {

// Header fields and slot flags are shared with another process: reads and writes of
// them are single aligned 32-bit or byte accesses, ordered around the slot's data.
DWORD LoadU32(const BYTE* at) {
    // Copied by memcpy because a slot is 491 bytes long and its fields can fall on odd addresses,
    // where a DWORD pointer would be misaligned.
    DWORD value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void StoreU32(BYTE* at, DWORD value) { std::memcpy(at, &value, sizeof value); }

char g_defaultMapName[128] = "Orvane Voip&Recording Share buffer";
char g_defaultEventName[128] = "Orvane Voip&Recording Sync Event";

}  // namespace

// Null restores the built-in name. Objects already constructed keep the names they were given.
void CVoipRecordingMap::SetDefaultNames(const char* mapName, const char* eventName) {
    CopyStringBounded(g_defaultMapName, mapName ? mapName : kRecordingMapName, sizeof g_defaultMapName);
    CopyStringBounded(g_defaultEventName, eventName ? eventName : kRecordingEventName, sizeof g_defaultEventName);
}

const char* CVoipRecordingMap::DefaultMapName() { return g_defaultMapName; }
const char* CVoipRecordingMap::DefaultEventName() { return g_defaultEventName; }

CVoipRecordingMap::CVoipRecordingMap(const char* mapName, const char* eventName) {
    CopyStringBounded(m_mapName, mapName, sizeof m_mapName);
    CopyStringBounded(m_eventName, eventName, sizeof m_eventName);
    // Auto-reset and initially unsignalled; if the name exists already, this opens the same event.
    // Signals set before a wait merge into one wake.
    m_event = CreateEventA(nullptr, FALSE, FALSE, m_eventName);
}

CVoipRecordingMap::~CVoipRecordingMap() {
    if (m_view || m_mapping)
        Close();
    if (m_event)
        CloseHandle(m_event);
}

HANDLE CVoipRecordingMap::Create() {
    // With m_file invalid the memory is backed by the paging file; an existing section of this
    // name is opened as it is, contents included.
    if (!m_mapping)
        m_mapping = CreateFileMappingA(m_file, nullptr, PAGE_READWRITE, 0, m_size, m_mapName);
    return m_mapping;
}

HANDLE CVoipRecordingMap::Open() {
    if (!m_mapping)
        m_mapping = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, TRUE, m_mapName);
    return m_mapping;
}

BYTE* CVoipRecordingMap::Map(DWORD mode, DWORD value) {
    if (!m_view && m_mapping)
        m_view = static_cast<BYTE*>(MapViewOfFile(m_mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
    m_header = m_view;
    // Mode 0 attaches without touching the contents, and a value of 0 leaves the recorder's mode
    // as found.
    if (m_view && mode != 0) {
        std::memset(m_view + SlotOffset(0, 0), 0, kRingSize);
        for (DWORD ring = 0; ring < m_ringCount; ++ring)
            WriteHeader(kHdrRingReset + 4 * ring, 1);
        WriteHeader(kHdrVoipMode, mode);
        if (value != 0)
            WriteHeader(kHdrRecorderMode, value);
    }
    return m_view;
}

void CVoipRecordingMap::Close() {
    // Wakes a waiter before the view goes. The event stays open until destruction, so the object
    // can be created and mapped again.
    if (m_event)
        SetEvent(m_event);
    if (m_view)
        UnmapViewOfFile(m_view);
    m_view = nullptr;
    m_header = nullptr;
    if (m_mapping)
        CloseHandle(m_mapping);
    m_mapping = nullptr;
}

DWORD CVoipRecordingMap::ReadHeader(DWORD offset) const {
    // Without a view the answer is 0, which callers read as a recorder that is not running.
    return m_header ? LoadU32(m_header + offset) : 0;
}

void CVoipRecordingMap::WriteHeader(DWORD offset, DWORD value) {
    if (m_header)
        StoreU32(m_header + offset, value);
}

// The caller must have checked the view, since the memset does not. The mark set last tells Write
// that the ring is already empty.
void CVoipRecordingMap::ResetRing(DWORD ring) {
    WriteHeader(kHdrRingWriteIndex + 4 * ring, 0);
    WriteHeader(kHdrRingReaderIndex + 4 * ring, 0);
    std::memset(m_view + SlotOffset(ring, 0), 0, kRingSize);
    WriteHeader(kHdrRingReset + 4 * ring, 1);
}

void CVoipRecordingMap::SetActive(DWORD offset, DWORD mode, DWORD value, DWORD extra) {
    if (!m_header)
        return;
    if (value != 0) {
        // Ring 0 is emptied before the activity field is written, so that a new run does not begin
        // among old slots.
        ResetRing(0);
        if (mode == 1)
            WriteHeader(kHdrReserved, extra);
    }
    WriteHeader(offset, value);
}

void CVoipRecordingMap::SetVoipActive(DWORD mode, DWORD value, DWORD extra) {
    SetActive(kHdrVoipActive, mode, value, extra);
}

void CVoipRecordingMap::SetRecorderActive(DWORD mode, DWORD value, DWORD extra) {
    SetActive(kHdrRecorderAccepting, mode, value, extra);
}

void CVoipRecordingMap::SetRecorderMode(DWORD value) {
    if (value <= 2)
        WriteHeader(kHdrRecorderMode, value);
}

void CVoipRecordingMap::SetVoipMode(DWORD value) {
    if (value <= 2)
        WriteHeader(kHdrVoipMode, value);
}

void CVoipRecordingMap::SetConfigValue(DWORD value) { WriteHeader(kHdrConfigValue, value); }
void CVoipRecordingMap::SetVoipPresent(DWORD value) { WriteHeader(kHdrVoipPresent, value); }
DWORD CVoipRecordingMap::GetRecorderRunning() const { return ReadHeader(kHdrRecorderRunning); }
DWORD CVoipRecordingMap::GetRecorderDevice() const { return ReadHeader(kHdrRecorderDevice); }

CVoipRecordingMap::WriteResult CVoipRecordingMap::Write(DWORD ring, const BYTE* payload, DWORD level,
                                                        DWORD codecKind, DWORD length) {
    if (!m_view || ring >= m_ringCount || !payload)
        return WriteResult::Dropped;
    if (ReadHeader(kHdrRecorderAccepting) == 0) {
        // The mark makes the clearing happen once; without it each packet dropped here would zero
        // 147300 bytes again.
        if (ReadHeader(kHdrRingReset + 4 * ring) == 0)
            ResetRing(ring);
        return WriteResult::Dropped;
    }
    // The index comes from shared memory the recorder may also write: a value out of
    // range starts the ring over instead of writing past it.
    DWORD index = ReadHeader(kHdrRingWriteIndex + 4 * ring);
    if (index >= kRingSlots)
        index = 0;
    BYTE* slot = m_view + SlotOffset(ring, index);
    std::atomic_ref<BYTE> flag(slot[kSlotFlag]);
    // A slot still marked filled is refused rather than overwritten, and the index stays where it
    // is for the next try.
    if (flag.load(std::memory_order_acquire) != 0)
        return WriteResult::SlotFilled;
    // A silent packet stores only its marker but keeps its full length in the slot, so it may be
    // longer than 480 bytes; a voice packet of 481 is dropped.
    const bool silence = length >= kSilenceMarkerLength && LoadU32(payload) == kSilenceMarker;
    const DWORD stored = silence ? kSilenceMarkerLength : length;
    if (stored > kSlotPayload || length > 0xFFFF)
        return WriteResult::Dropped;
    StoreU32(slot + kSlotLevel, level);
    StoreU32(slot + kSlotCodec, codecKind);
    const WORD length16 = static_cast<WORD>(length);
    std::memcpy(slot + kSlotLength, &length16, sizeof length16);
    std::memcpy(slot + kSlotData, payload, stored);
    // Set after the data with release order, so a reader that acquires the 1 also sees the
    // complete slot.
    flag.store(1, std::memory_order_release);
    // Slot 299 is followed by slot 0.
    WriteHeader(kHdrRingWriteIndex + 4 * ring, (index + 1) % kRingSlots);
    WriteHeader(kHdrRingReset + 4 * ring, 0);
    return WriteResult::Written;
}

int CVoipRecordingMap::WriteLocal(const BYTE* payload, DWORD level, DWORD codecKind, DWORD length) {
    if (Write(0, payload, level, codecKind, length) != WriteResult::Written)
        return 1;
    // Only a stored packet signals; WriteStream stores without signalling.
    SetEvent(m_event);
    return 0;
}

int CVoipRecordingMap::WriteStream(const BYTE* payload, DWORD level, DWORD ringIndex, DWORD codecKind,
                                   DWORD length) {
    switch (Write(ringIndex, payload, level, codecKind, length)) {
    case WriteResult::Written:
        return 0;
    case WriteResult::SlotFilled:
        return 2;
    default:
        return 1;
    }
}
