/*
 * Assigns a fixed set of playback channels to user ids. FindOrAllocate returns a user's channel or
 * takes over a free one, and AgeOut, called once per tick, gives back channels that no find has
 * renewed for too long. Finds and touches are stamped from one counter shared by all tables, so
 * stamps show order, not clock time. The methods take no lock, so calls on a table shared between
 * threads must be serialized.
 */
#include "playback_channel_table.h"

#include <atomic>

#include "module_services.h"

namespace {
// One counter for the module, stamping finds and touches.
std::atomic<DWORD> g_tableCounter{0};
}  // namespace

// Also sets the values to -1, which Clear alone leaves as they are.
void CPlaybackChannelTable::Reset() {
    Clear();
    for (LONG& value : m_values)
        value = -1;
}

void CPlaybackChannelTable::Clear() {
    for (PlaybackChannelEntry& entry : m_entries)
        entry = PlaybackChannelEntry{};
}

BOOL CPlaybackChannelTable::Contains(DWORD userId) const {
    for (const PlaybackChannelEntry& entry : m_entries) {
        if (entry.userID == userId)
            return TRUE;
    }
    return FALSE;
}

// On failure index and isNew are left untouched, so they count only when the result is TRUE. For a
// user already in the table, the locked argument is ignored.
BOOL CPlaybackChannelTable::FindOrAllocate(DWORD userId, DWORD locked, BOOL shared, BYTE* index, BOOL* isNew) {
    const DWORD counter = ++g_tableCounter;
    BYTE found = 0;
    BOOL fresh = TRUE;
    int candidate = -1;
    for (DWORD i = 0; i < kPlaybackChannels; ++i) {
        PlaybackChannelEntry& entry = m_entries[i];
        if (entry.userID == userId && userId != 0) {
            entry.dwLastPlaybackTime = counter;
            entry.dwPlaybackNum += 1;
            entry.timeOut = 0;
            if (!shared)
                entry.status = 3;
            else
                entry.status = (entry.status == 1 || entry.status == 2) ? 2 : 1;
            found = static_cast<BYTE>(i);
            fresh = FALSE;
            if (index)
                *index = found;
            if (isNew)
                *isNew = fresh;
            return TRUE;
        }
        // The first usable entry is only noted, since the user may still turn up further on;
        // taking it at once could give one user two channels. An unlocked entry in status 2 can be
        // taken from its present user.
        if (candidate < 0 && entry.locked == 0 && (entry.status == 0 || entry.status == 2))
            candidate = static_cast<int>(i);
    }
    if (candidate < 0) {
        FormatTraceMessage(kTraceDetail, "can not find valid channel now for %u", userId);
        return FALSE;
    }
    PlaybackChannelEntry& entry = m_entries[candidate];
    entry = PlaybackChannelEntry{};
    entry.userID = userId;
    entry.dwLastPlaybackTime = counter;
    entry.dwPlaybackNum = 1;
    entry.locked = locked;
    entry.status = 3;
    if (index)
        *index = static_cast<BYTE>(candidate);
    if (isNew)
        *isNew = fresh;
    FormatTraceMessage(kTraceDetail, "find a unused playback channel %d", candidate);
    Dump();
    return TRUE;
}

// Renews only the time stamp; timeOut keeps counting, so touching a channel does not hold off
// AgeOut.
BOOL CPlaybackChannelTable::Touch(DWORD userId, BYTE* index) {
    for (DWORD i = 0; i < kPlaybackChannels; ++i) {
        if (m_entries[i].userID == userId && userId != 0) {
            if (index)
                *index = static_cast<BYTE>(i);
            m_entries[i].dwLastPlaybackTime = g_tableCounter++;
            return TRUE;
        }
    }
    if (index)
        *index = kNoChannel;
    return FALSE;
}

// The indexes array needs room for kPlaybackChannels entries, as all of them can expire in one
// call. Locked entries age like the others.
BOOL CPlaybackChannelTable::AgeOut(BYTE* indexes, DWORD* count) {
    DWORD freed = 0;
    for (DWORD i = 0; i < kPlaybackChannels; ++i) {
        PlaybackChannelEntry& entry = m_entries[i];
        if (entry.userID == 0 || entry.status == 0)
            continue;
        // Stops at 255 so the count cannot run on.
        if (entry.timeOut < 255)
            ++entry.timeOut;
        if (entry.timeOut > kChannelTimeOutTicks) {
            entry = PlaybackChannelEntry{};
            if (indexes)
                indexes[freed] = static_cast<BYTE>(i);
            ++freed;
        }
    }
    if (count)
        *count = freed;
    return freed != 0;
}

void CPlaybackChannelTable::Dump() const {
    for (DWORD i = 0; i < kPlaybackChannels; ++i) {
        const PlaybackChannelEntry& entry = m_entries[i];
        if (entry.userID == 0)
            continue;
        FormatTraceMessage(kTraceDetail,
                           "Channel info: %u , userID %u, dwPlaybackNum %u, dwLastPlaybackTime %u locked %u, "
                           "status %d, timeOut %d",
                           i, entry.userID, entry.dwPlaybackNum, entry.dwLastPlaybackTime, entry.locked, entry.status,
                           entry.timeOut);
    }
}
