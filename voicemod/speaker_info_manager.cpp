/*
 * Keeps a fixed table of speaker slots, each tying a user to a node and a channel, and a separate
 * fixed list of restored node ids. A user id of 0 marks a free slot, and a node id of 0 a free
 * list entry. GetValidChannelID only proposes a channel for a new speaker; Update records it, and
 * until then another call may propose the same number.
 */
#include "speaker_info_manager.h"

#include "module_services.h"

void CSpeakerInfoManager::Update(DWORD userId, DWORD nodeId, BYTE channel, DWORD value) {
    SpeakerSlot* target = nullptr;
    for (SpeakerSlot& slot : m_slots) {
        if (slot.userId == 0 || slot.userId == userId) {
            target = &slot;
            break;
        }
    }
    // The table is full of other users: the first slot with value 0 gives way, or slot 0 when
    // there is none.
    if (!target) {
        target = &m_slots[0];
        for (SpeakerSlot& slot : m_slots) {
            if (slot.value == 0) {
                target = &slot;
                break;
            }
        }
    }
    target->userId = userId;
    target->nodeId = nodeId;
    target->channel = channel;
    target->value = value;
    // A mute does not carry over; SetMutedByHost has to follow the update.
    target->mutedByHost = FALSE;
}

void CSpeakerInfoManager::FreeNode(DWORD nodeId) {
    for (SpeakerSlot& slot : m_slots) {
        if (slot.userId != 0 && slot.nodeId == nodeId)
            slot = SpeakerSlot{};
    }
}

void CSpeakerInfoManager::FreeUser(DWORD userId) {
    for (SpeakerSlot& slot : m_slots) {
        if (userId != 0 && slot.userId == userId)
            slot = SpeakerSlot{};
    }
}

const SpeakerSlot* CSpeakerInfoManager::FindNode(DWORD nodeId) const {
    for (const SpeakerSlot& slot : m_slots) {
        if (slot.userId != 0 && slot.nodeId == nodeId)
            return &slot;
    }
    return nullptr;
}

void CSpeakerInfoManager::Clear() {
    for (SpeakerSlot& slot : m_slots)
        slot = SpeakerSlot{};
}

// Unlike Clear, this keeps users, nodes and host mutes and drops only the channel and value.
void CSpeakerInfoManager::Reset() {
    for (SpeakerSlot& slot : m_slots) {
        slot.channel = kNoSpeakerChannel;
        slot.value = 0;
    }
}

void CSpeakerInfoManager::SetMutedByHost(DWORD nodeId, BOOL mutedByHost) {
    for (SpeakerSlot& slot : m_slots) {
        if (slot.userId != 0 && slot.nodeId == nodeId)
            slot.mutedByHost = mutedByHost;
    }
}

bool CSpeakerInfoManager::GetValidChannelID(DWORD userId, BOOL becomingSpeaker, LONG* channel) {
    // Lookup only: an unknown user leaves the output unwritten and still returns true, so the
    // caller must preset it.
    if (!becomingSpeaker) {
        for (const SpeakerSlot& slot : m_slots) {
            if (slot.userId != 0 && slot.userId == userId) {
                *channel = slot.channel;
                break;
            }
        }
        return true;
    }
    // The user's earlier slots are freed first, so his old channel is among the candidates again.
    for (SpeakerSlot& slot : m_slots) {
        if (slot.userId != 0 && slot.userId == userId) {
            FormatTraceMessage(kTraceInfo, "current is a failover user, userID: %u,channelID:%d", userId,
                               slot.channel);
            slot = SpeakerSlot{};
        }
    }
    // Takes the lowest number no occupied slot holds: with 0 and 2 taken, 1 is given.
    for (DWORD candidate = 0; candidate < kSpeakerSlots; ++candidate) {
        bool taken = false;
        for (const SpeakerSlot& slot : m_slots)
            taken |= slot.userId != 0 && slot.channel == candidate;
        if (!taken) {
            *channel = static_cast<LONG>(candidate);
            FormatTraceMessage(kTraceInfo, "generate a channelID for current user, userID: %u,channelID:%u", userId,
                               candidate);
            return true;
        }
    }
    *channel = -1;
    FormatTraceMessage(kTraceWarning, "CSpeakerInfoManager::GetValidChannelID return False");
    return false;
}

// A node added twice takes two entries, which RemoveRestored clears together. False means the list
// is full.
bool CSpeakerInfoManager::AddRestored(DWORD nodeId) {
    for (DWORD& node : m_restored) {
        if (node == 0) {
            node = nodeId;
            return true;
        }
    }
    return false;
}

bool CSpeakerInfoManager::IsRestored(DWORD nodeId) const {
    for (DWORD node : m_restored) {
        // Zero is excluded because it would match the free entries.
        if (nodeId != 0 && node == nodeId)
            return true;
    }
    return false;
}

void CSpeakerInfoManager::RemoveRestored(DWORD nodeId) {
    for (DWORD& node : m_restored) {
        if (node == nodeId)
            node = 0;
    }
}
