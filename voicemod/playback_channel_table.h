// CPlaybackChannelTable: which remote speaker plays on which of the four receive channels.
#pragma once

#include <windows.h>

constexpr DWORD kPlaybackChannels = 4;
constexpr BYTE kNoChannel = 255;
// Ticks of the 120 ms timer without a packet after which a speaker loses his channel.
constexpr BYTE kChannelTimeOutTicks = 40;

struct PlaybackChannelEntry {
    DWORD userID = 0;
    DWORD dwPlaybackNum = 0;
    DWORD dwLastPlaybackTime = 0;
    DWORD locked = 0;
    BYTE status = 0;
    BYTE timeOut = 0;
};

class CPlaybackChannelTable {
public:
    CPlaybackChannelTable() { Reset(); }

    void Reset();
    void Clear();
    BOOL Contains(DWORD userId) const;
    BOOL FindOrAllocate(DWORD userId, DWORD locked, BOOL shared, BYTE* index, BOOL* isNew);
    BOOL Touch(DWORD userId, BYTE* index);
    // Frees entries silent too long; their indexes go to indexes (room for four).
    BOOL AgeOut(BYTE* indexes, DWORD* count);
    void Dump() const;

    const PlaybackChannelEntry& Entry(DWORD index) const { return m_entries[index]; }
    LONG m_values[3];

private:
    PlaybackChannelEntry m_entries[kPlaybackChannels];
};
