// CVoipRecordingMap: the writer's side of the shared ring through which the meeting
// recorder reads the audio client's voice.
#pragma once

#include <windows.h>

#include "voice_markers.h"

constexpr char kRecordingMapName[] = "Orvane Voip&Recording Share buffer";
constexpr char kRecordingEventName[] = "Orvane Voip&Recording Sync Event";

// Ring 0 takes WriteLocal's packets; WriteStream's caller picks the ring by index.
constexpr DWORD kRingCount = 6;
constexpr DWORD kRingSlots = 300;
// 11 bytes of slot fields and 480 of payload, packed without padding.
constexpr DWORD kSlotSize = 491;
constexpr DWORD kSlotPayload = 480;
constexpr DWORD kRingHeaderSize = 108;
constexpr DWORD kRingSize = kRingSlots * kSlotSize;
constexpr DWORD kRecordingMapSize = kRingHeaderSize + kRingCount * kRingSize;
// Both processes must agree on this layout, so a size changed by accident stops the build: 108 + 6
// * 147300 = 883908.
static_assert(kRecordingMapSize == 883908);

// Header field offsets.
constexpr DWORD kHdrVoipActive = 0;
// While this is zero Write stores nothing and empties the ring once.
constexpr DWORD kHdrRecorderAccepting = 4;
constexpr DWORD kHdrRecorderMode = 8;
constexpr DWORD kHdrVoipMode = 12;
constexpr DWORD kHdrConfigValue = 16;
constexpr DWORD kHdrReserved = 20;
constexpr DWORD kHdrRecorderDevice = 24;
constexpr DWORD kHdrVoipPresent = 28;
constexpr DWORD kHdrRecorderRunning = 32;
// This and the next two are arrays of one DWORD per ring, at 36 to 59, 60 to 83 and 84 to 107,
// which fill the header exactly to its 108 bytes. A nonzero mark here makes Write skip clearing
// the ring.
constexpr DWORD kHdrRingReset = 36;
constexpr DWORD kHdrRingWriteIndex = 60;
constexpr DWORD kHdrRingReaderIndex = 84;

// Slot field offsets.
constexpr DWORD kSlotFlag = 0;
constexpr DWORD kSlotLevel = 1;
constexpr DWORD kSlotCodec = 5;
// Two bytes wide, hence the limit of 0xFFFF on a packet's length.
constexpr DWORD kSlotLength = 9;
constexpr DWORD kSlotData = 11;


// Slot 2 of ring 1 lies at 108 + 302 * 491 = 148390. Nothing is range-checked here, so callers
// keep both arguments below their counts.
constexpr DWORD SlotOffset(DWORD ring, DWORD slot) { return kRingHeaderSize + (ring * kRingSlots + slot) * kSlotSize; }

class CVoipRecordingMap {
public:
    CVoipRecordingMap() : CVoipRecordingMap(DefaultMapName(), DefaultEventName()) {}
    CVoipRecordingMap(const char* mapName, const char* eventName);
    ~CVoipRecordingMap();
    // A copy would close the same handles and unmap the same view a second time.
    CVoipRecordingMap(const CVoipRecordingMap&) = delete;
    CVoipRecordingMap& operator=(const CVoipRecordingMap&) = delete;

    HANDLE Create();
    HANDLE Open();
    BYTE* Map(DWORD mode, DWORD value);
    void Close();

    void SetVoipActive(DWORD mode, DWORD value, DWORD extra);
    void SetRecorderActive(DWORD mode, DWORD value, DWORD extra);
    void SetRecorderMode(DWORD value);
    void SetVoipMode(DWORD value);
    void SetConfigValue(DWORD value);
    void SetVoipPresent(DWORD value);
    DWORD GetRecorderRunning() const;
    DWORD GetRecorderDevice() const;

    int WriteLocal(const BYTE* payload, DWORD level, DWORD codecKind, DWORD length);
    int WriteStream(const BYTE* payload, DWORD level, DWORD ringIndex, DWORD codecKind, DWORD length);

    // The names new rings take (tests give each run its own, as the names are system-wide).
    static void SetDefaultNames(const char* mapName, const char* eventName);
    static const char* DefaultMapName();
    static const char* DefaultEventName();

    HANDLE GetMapHandle() const { return m_mapping; }
    BYTE* GetView() const { return m_view; }

private:
    // WriteLocal folds the last two into 1, while WriteStream returns 2 for SlotFilled, so its
    // caller can tell a full ring from a dropped packet.
    enum class WriteResult { Written, Dropped, SlotFilled };
    WriteResult Write(DWORD ring, const BYTE* payload, DWORD level, DWORD codecKind, DWORD length);
    void ResetRing(DWORD ring);
    void SetActive(DWORD offset, DWORD mode, DWORD value, DWORD extra);
    DWORD ReadHeader(DWORD offset) const;
    void WriteHeader(DWORD offset, DWORD value);

    DWORD m_reserved = 0;
    char m_mapName[128];
    char m_eventName[128];
    HANDLE m_file = INVALID_HANDLE_VALUE;
    HANDLE m_mapping = nullptr;
    BYTE* m_view = nullptr;
    DWORD m_size = kRecordingMapSize;
    DWORD m_ringCount = kRingCount;
    // Set by Map together with m_view and cleared with it by Close.
    BYTE* m_header = nullptr;
    HANDLE m_event = nullptr;
};
