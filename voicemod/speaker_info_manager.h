// The speaker table: which channel slot each speaker holds, and the nodes whose floor is
// restored after a rejoin.
#pragma once

#include <windows.h>

constexpr DWORD kSpeakerSlots = 29;
constexpr BYTE kNoSpeakerChannel = 0xFF;

struct SpeakerSlot {
    DWORD nodeId = 0;
    DWORD userId = 0;
    BYTE channel = kNoSpeakerChannel;
    DWORD value = 0;
    BOOL mutedByHost = FALSE;
};

class CSpeakerInfoManager {
public:
    void Update(DWORD userId, DWORD nodeId, BYTE channel, DWORD value);
    void FreeNode(DWORD nodeId);
    void FreeUser(DWORD userId);
    // Null when the node holds no entry.
    const SpeakerSlot* FindNode(DWORD nodeId) const;
    void Reset();
    // Every entry free.
    void Clear();
    void SetMutedByHost(DWORD nodeId, BOOL mutedByHost);
    // Answers the user's channel, or, becoming a speaker, the lowest free one; false when
    // all are taken.
    bool GetValidChannelID(DWORD userId, BOOL becomingSpeaker, LONG* channel);

    bool AddRestored(DWORD nodeId);
    bool IsRestored(DWORD nodeId) const;
    void RemoveRestored(DWORD nodeId);
    const SpeakerSlot& Slot(DWORD index) const { return m_slots[index]; }

private:
    SpeakerSlot m_slots[kSpeakerSlots];
    DWORD m_restored[kSpeakerSlots] = {};
};
