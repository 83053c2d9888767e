// Microphone floor control: who may speak, passing and taking the floor, muting, the
// presenter role, and how the local engine and channels follow the local user's floor.
#include "audio_client_ctrl.h"

#include "module_services.h"

namespace {

// Decides who holds the microphone floor and carries the result to the session, the host and the
// engine. A pass or a grab sends a speaker list and marks the roster entry's speaker at once;
// confirmed follows when a list comes in through ReceiveSpeakerList and SpeakerChanged, after
// which speaker is set back to confirmed. m_speaker is the local user's own floor, and of these
// methods only SpeakerChanged writes it. SetRecord works out from m_speaker, m_muted and the
// push-to-talk fields whether the engine captures, so they must be set before it is called.
constexpr LONG kFloorFailed = -1;
constexpr DWORD kSpeakerEventAdded = 51;
constexpr DWORD kSpeakerEventGone = 52;
constexpr DWORD kMaxPassBackNodes = 9;
constexpr DWORD kMaxCurrentSpeakers = 7;

// Mode 0 gives one state and every other mode the same second one; the difference between muted by
// himself and muted by the host travels in the mute message.
BYTE SpeakerStateFor(LONG muteMode) { return MakeSpeakerState(TRUE, muteMode != 0); }

}  // namespace

// The pointer leads into the roster itself, so writing through it changes the entry. Null for an
// unknown user.
AudioUserEntry* CMMAudioClientCtrl::FindUser(DWORD userId) {
    auto it = m_roster.find(userId);
    return it == m_roster.end() ? nullptr : &it->second;
}

bool CMMAudioClientCtrl::SendMessage(const CAudioControlMsg& msg) {
    // Nothing leaves before the join or after a leave. Many callers ignore the result and set
    // their marks anyway; the next speaker list puts wrong speaker marks right.
    if (!m_session || !m_joined)
        return false;
    std::unique_ptr<CCmMessageBlock> block = EncodeAudioMsg(msg);
    if (!block)
        return false;
    // The encoded message can be a chain of blocks, while SendCommand wants one piece, so the
    // chain is copied into a flat buffer. A result of 0 from SendCommand counts as sent.
    std::vector<BYTE> bytes(block->GetChainedLength());
    block->Read(bytes.data(), static_cast<DWORD>(bytes.size()));
    return m_session->SendCommand(m_sessionId, kMmCommandChannel, static_cast<DWORD>(bytes.size()), bytes.data(), 0) ==
           0;
}

bool CMMAudioClientCtrl::SendSpeakerList(std::vector<AudioSpeakerEntry> entries) {
    CAudioControlMsg msg;
    msg.type = MMMSG_TYPE_AUDIO_SPEAKER;
    msg.body = AudioSpeakerList{std::move(entries), 0};
    return SendMessage(msg);
}

bool CMMAudioClientCtrl::SendMute(std::vector<AudioMuteEntry> entries) {
    CAudioControlMsg msg;
    msg.type = MMMSG_TYPE_AUDIO_MUTE_MIC;
    msg.body = AudioMuteMic{std::move(entries), 0};
    return SendMessage(msg);
}

void CMMAudioClientCtrl::PublishFlags(DWORD flags) {
    if (m_session)
        m_session->SetUserFlags(m_localUserId, flags);
}

LONG CMMAudioClientCtrl::MMGiveupMicrophone(LONG) {
    if (!m_session || !m_joined || m_localUserId == 0 || m_sessionId == 0)
        return kFloorFailed;
    // Does nothing without the floor. State 0 in the entry takes the floor away. Only the roster
    // mark falls here: m_speaker stays set, and the engine keeps capturing, until SpeakerChanged
    // handles the list that comes back.
    if (m_speaker) {
        SendSpeakerList({AudioSpeakerEntry{m_localUserId, 0, 0, 0}});
        FormatTraceMessage(kTraceInfo, "send speaker PDU GiveupMIc: userName %s, userID %u",
                           m_userInfo ? m_userInfo->userName.c_str() : "", m_localUserId);
        if (AudioUserEntry* local = FindUser(m_localUserId))
            local->speaker = FALSE;
    }
    return 0;
}

LONG CMMAudioClientCtrl::MMGrabMicrophone(LONG, LONG muteMode) {
    if (!m_session || !m_joined || m_localUserId == 0 || m_sessionId == 0)
        return kFloorFailed;
    // Anyone but the presenter goes through the ordinary pass to his own node, which checks the
    // speaker limit and may hand back another speaker. The presenter's request is sent directly,
    // without that check, and carries 1 in the last field.
    if (!m_presenter)
        return PassMicrophone_1(m_localNodeId, TRUE, muteMode);
    SendSpeakerList({AudioSpeakerEntry{m_localUserId, 0, SpeakerStateFor(muteMode), 1}});
    FormatTraceMessage(kTraceInfo, "send speaker PDU GrabMic:  userID %u userName %s", m_localUserId,
                       m_userInfo ? m_userInfo->userName.c_str() : "");
    if (AudioUserEntry* local = FindUser(m_localUserId))
        local->speaker = TRUE;
    return 0;
}

LONG CMMAudioClientCtrl::RequestMicrophone(LONG start) {
    if (!m_session)
        return kFloorFailed;
    // Push-to-talk: outside listen mode, or without the floor, the request changes nothing.
    // m_pttRequest is set before SetRecord because SetRecord reads it to decide.
    if (m_listenMode && m_speaker) {
        FormatTraceMessage(kTraceInfo, start ? "m_bCtrlRequest=TRUE" : "m_bCtrlRequest=FLASE");
        m_pttRequest = start != 0;
        SetRecord(m_pttRequest);
    }
    return 0;
}

// The host's pass: each node in turn, its new speaker's mute set by the mode.
LONG CMMAudioClientCtrl::MMPassMicrophone(const DWORD* nodeIds, LONG count, LONG muteMode) {
    if (!nodeIds || count <= 0)
        return 0;
    // The result is that of the last node alone; an earlier refusal does not stop the loop.
    LONG result = 0;
    for (LONG i = 0; i < count; ++i)
        result = PassMicrophone_1(nodeIds[i], TRUE, muteMode);
    return result;
}

LONG CMMAudioClientCtrl::PassMicrophone_1(DWORD nodeId, BOOL needMute, LONG muteMode) {
    FormatTraceMessage(kTraceInfo,
                       "CMMAudioClientCtrl::MMPassMicrophone_1(), nodeID %u, bNeedMute %d, MuteBeforeActive %d "
                       "sessionID %u",
                       nodeId, needMute, muteMode, m_sessionId);
    // A pass needs the joined session: after a leave the roster and the marks are the old
    // session's, and nothing may be sent through a session that is gone.
    if (!m_session || !m_joined)
        return kFloorFailed;
    // Until the first speaker list has arrived a pass that also sets the mute is kept for later
    // instead of sent. It is kept only if the node is in the roster and holds no floor.
    // ReceiveSpeakerList replays it.
    if (needMute && !m_voipReady) {
        FormatTraceMessage(kTraceInfo, "can not do auto pass mic to %u, VoIP not ready now", nodeId);
        bool exists = false;
        bool holds = false;
        for (const auto& [id, user] : m_roster) {
            if (user.nodeId == nodeId) {
                exists = true;
                holds |= user.speaker || user.confirmed;
            }
        }
        if (exists && !holds) {
            for (DWORD i = 0; i < kPendingPasses; ++i) {
                // Node 0 marks a free place. With every place taken the pass is dropped, and the
                // result is 0 as for a kept one.
                if (m_pending[i].nodeId == 0) {
                    m_pending[i] = PendingPass{nodeId, muteMode};
                    FormatTraceMessage(kTraceInfo, "needToSavePassInfo == TRUE ; save to %u", i);
                    break;
                }
            }
        }
        return 0;
    }
    AudioUserEntry* target = nullptr;
    for (auto& [id, user] : m_roster) {
        if (user.nodeId != nodeId)
            continue;
        // One node can have several user entries. If the loop meets one that already speaks, the
        // whole pass ends; otherwise the last entry of the node becomes the target.
        if (user.speaker) {
            FormatTraceMessage(kTraceInfo, "microphone for %u has been passed, so refuse this pass action", nodeId);
            FormatTraceMessage(kTraceInfo, "maybe the is 2 userID stand for a nodeID, one is speaker, refuse pass ");
            return 0;
        }
        FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::PassMicrophone_1, nodeID %u, userID %u, userName %s",
                           nodeId, id, user.userName.c_str());
        if (target)
            FormatTraceMessage(kTraceInfo, "multi userID find, send last one for speaker");
        target = &user;
    }
    if (!target)
        return 0;
    // The mute is sent ahead of the speaker list. For the local node DisableMicrophone also
    // changes the local mute state at once, unless a host mute has to stay.
    if (needMute) {
        DWORD node = nodeId;
        // Mode 0 starts unmuted, 2 muted by the host, any other muted by himself.
        DisableMicrophone(&node, 1, muteMode != 0, muteMode != 2);
    }
    const BYTE state = SpeakerStateFor(muteMode);
    // With a limit of one the floor changes hands in a single list: the present holder's entry
    // with state 0 first, then the target's. The rules in ChooseSpeakersToPassBack are not used,
    // so the presenter can lose the floor here.
    if (m_speakNumber == 1) {
        AudioUserEntry* holder = nullptr;
        for (auto& [id, user] : m_roster) {
            if (user.speaker && user.nodeId != nodeId)
                holder = &user;
        }
        if (holder) {
            SendSpeakerList({AudioSpeakerEntry{holder->userId, holder->channelSlot, 0, 0},
                             AudioSpeakerEntry{target->userId, 0, state, 0}});
            FormatTraceMessage(kTraceInfo, "send speaker PDU: passback nodeID %u, userID %u, userName %s, pass To %u",
                               holder->nodeId, holder->userId, holder->userName.c_str(), target->userId);
            holder->speaker = FALSE;
        } else {
            SendSpeakerList({AudioSpeakerEntry{target->userId, 0, state, 0}});
            FormatTraceMessage(kTraceInfo, "send speaker PDU: pass %u", target->userId);
        }
        target->speaker = TRUE;
        return 0;
    }
    std::vector<DWORD> chosen;
    // False means the target already speaks, so there is nothing to send. True with an empty list
    // means nobody is handed back, either because there is room or because nobody may be chosen.
    if (!DoPassbackMicrophone(target->userId, chosen))
        return 0;
    // The last field is 1 only when the presenter passes the floor to himself, the same value that
    // MMGrabMicrophone sends.
    const BYTE self = target->userId == m_localUserId && m_presenter ? 1 : 0;
    if (chosen.empty()) {
        SendSpeakerList({AudioSpeakerEntry{target->userId, 0, state, self}});
        FormatTraceMessage(kTraceInfo, "send speaker PDU: pass %u", target->userId);
    } else {
        // Removal and grant go in one message, the removal first, so the place is given up before
        // it is taken.
        SendSpeakerList({AudioSpeakerEntry{chosen[0], 0, 0, 0}, AudioSpeakerEntry{target->userId, 0, state, self}});
        FormatTraceMessage(kTraceInfo, "send speaker PDU: passback %u, pass %u", chosen[0], target->userId);
        if (AudioUserEntry* passedBack = FindUser(chosen[0]))
            passedBack->speaker = FALSE;
    }
    // Set ahead of the confirmation, so a second pass to the same node is refused in the meantime.
    // The end of ReceiveSpeakerList takes the mark back if no grant was confirmed.
    target->speaker = TRUE;
    return 0;
}

// Works out how many speakers must go before targetUserId can speak and fills chosen with them. A
// target of 0 stands for no new speaker, so only a surplus over the limit is counted.
bool CMMAudioClientCtrl::DoPassbackMicrophone(DWORD targetUserId, std::vector<DWORD>& chosen) {
    FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::DoPassbackMicrophone passUserID %u ", targetUserId);
    chosen.clear();
    DWORD count = 0;
    for (const auto& [id, user] : m_roster) {
        if (!user.speaker)
            continue;
        if (targetUserId != 0 && id == targetUserId) {
            FormatTraceMessage(kTraceInfo, "current pass user is a speaker");
            return false;
        }
        ++count;
    }
    // Leaving here when there is room also keeps the unsigned subtraction below from wrapping
    // round.
    if (count < m_speakNumber)
        return true;
    // With a limit of 4 and 4 speakers a new target gives 4 - 4 + 1 = 1 to hand back; with target
    // 0 the same numbers give 0.
    DWORD number = count - m_speakNumber + (targetUserId != 0 ? 1 : 0);
    if (targetUserId != 0 && number >= m_speakNumber)
        FormatTraceMessage(kTraceWarning, "want to take all speakers microphone, is impossible %u >= %u", number,
                           m_speakNumber);
    FormatTraceMessage(kTraceInfo, "begin to auto Microphone passback %u ", number);
    chosen = ChooseSpeakersToPassBack(number);
    return true;
}

// One per round, never the presenter: an unconfirmed speaker on slot 1, then a muted one,
// then one without a voice channel, then any.
std::vector<DWORD> CMMAudioClientCtrl::ChooseSpeakersToPassBack(DWORD number) {
    std::vector<DWORD> chosen;
    auto taken = [&](DWORD id) { return std::find(chosen.begin(), chosen.end(), id) != chosen.end(); };
    using Rule = bool (*)(CMMAudioClientCtrl&, const AudioUserEntry&);
    // Tried from the top for every pick, so a later rule counts only when no remaining speaker
    // fits an earlier one. Asked for two, with one muted speaker and one without a voice channel
    // and neither fitting the first rule, it picks the muted one, then the other.
    static constexpr Rule kRules[] = {
        [](CMMAudioClientCtrl&, const AudioUserEntry& u) { return u.channelSlot == 1 && !u.confirmed; },
        [](CMMAudioClientCtrl&, const AudioUserEntry& u) { return u.muteState != kMuteNone; },
        [](CMMAudioClientCtrl& c, const AudioUserEntry& u) { return !c.m_playbackTable.Contains(u.userId); },
        [](CMMAudioClientCtrl&, const AudioUserEntry&) { return true; },
    };
    while (chosen.size() < number) {
        DWORD pick = 0;
        for (Rule rule : kRules) {
            for (const auto& [id, user] : m_roster) {
                // Role 0 is the presenter and is passed over under every rule, the last one
                // included.
                if (user.speaker && user.role != 0 && !taken(id) && rule(*this, user)) {
                    pick = id;
                    break;
                }
            }
            if (pick)
                break;
        }
        // No speaker is left to choose, so the result can be shorter than the number asked for.
        // Without this the loop would never end.
        if (!pick)
            break;
        chosen.push_back(pick);
    }
    return chosen;
}

LONG CMMAudioClientCtrl::PassBackMicrophone(const DWORD* nodeIds, LONG count) {
    // More than nine nodes is not cut short: nothing is sent at all, and the result is still 0.
    if (!nodeIds || count < 1 || static_cast<DWORD>(count) > kMaxPassBackNodes)
        return 0;
    std::vector<AudioSpeakerEntry> entries;
    std::vector<AudioUserEntry*> taken;
    for (LONG i = 0; i < count; ++i) {
        for (auto& [id, user] : m_roster) {
            // A presenter does not lose his own floor this way; entries of other users on the same
            // node still do.
            if (user.nodeId != nodeIds[i] || !user.speaker || (id == m_localUserId && m_presenter))
                continue;
            FormatTraceMessage(kTraceInfo, "find a microphone holder nodeID: %u", user.nodeId);
            entries.push_back(AudioSpeakerEntry{id, user.channelSlot, 0, 0});
            taken.push_back(&user);
        }
    }
    // The entries are gathered first and sent as one list. The marks are cleared only when joined,
    // since otherwise nothing was sent.
    if (!entries.empty() && m_joined) {
        FormatTraceMessage(kTraceInfo, "send passback PDU:  %u", static_cast<DWORD>(entries.size()));
        SendSpeakerList(std::move(entries));
        for (AudioUserEntry* user : taken)
            user->speaker = FALSE;
    }
    FormatTraceMessage(kTraceInfo, "PassBackMicrophone - Leave ....");
    return 0;
}

LONG CMMAudioClientCtrl::PassBackAndGrabMicrophone(DWORD nodeId, LONG muteMode) {
    FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::PassBackAndGrabMicrophone() lpassBackNodeID %u sessionID %u",
                       nodeId, m_sessionId);
    // Taking the floor back from oneself and grabbing it at once is refused. The test for 0 keeps
    // node 0, which means a plain grab, out of this case even while the local node is still 0.
    if (nodeId == m_localNodeId && nodeId != 0) {
        FormatTraceMessage(kTraceError, "erro :passback node id is current user");
        return kFloorFailed;
    }
    if (!m_session || !m_joined)
        return kFloorFailed;
    if (nodeId == 0) {
        FormatTraceMessage(kTraceInfo, "passback node id == 0, try to MMGrabMicrophone");
        return MMGrabMicrophone(0, muteMode);
    }
    for (auto& [id, user] : m_roster) {
        // The first speaking entry of the node is swapped with the local user in one list. If
        // nobody on the node speaks, the loop falls through to an ordinary grab.
        if (user.nodeId == nodeId && user.speaker) {
            SendSpeakerList({AudioSpeakerEntry{id, user.channelSlot, 0, 0},
                             AudioSpeakerEntry{m_localUserId, 0, SpeakerStateFor(muteMode), 1}});
            FormatTraceMessage(kTraceInfo, "send speaker PDU:  %u,%u", id, m_localUserId);
            user.speaker = FALSE;
            if (AudioUserEntry* local = FindUser(m_localUserId))
                local->speaker = TRUE;
            return 0;
        }
    }
    return MMGrabMicrophone(0, muteMode);
}

LONG CMMAudioClientCtrl::MMRaiseHander(LONG value) {
    FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::MMRaiseHander %d , is now disable", value);
    return 0;
}

LONG CMMAudioClientCtrl::MMDisableAllMicrophone(LONG mute) {
    FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::MMDisableAllMicrophone");
    if (!m_session)
        return kFloorFailed;
    std::vector<DWORD> nodes;
    for (const auto& [id, user] : m_roster) {
        // The speaker mark counts, not confirmed, so a user whose grant is still on its way is
        // muted too. With no speakers the count is 0 and DisableMicrophone sends nothing.
        if (user.speaker)
            nodes.push_back(user.nodeId);
    }
    return DisableMicrophone(nodes.data(), static_cast<LONG>(nodes.size()), mute != 0, FALSE);
}

LONG CMMAudioClientCtrl::MMDisableMicrophone(const DWORD* nodeIds, LONG count, LONG mute) {
    return DisableMicrophone(nodeIds, count, mute != 0, FALSE);
}

// Applies a mute to the local user at once, and to others only by message. Their roster muteState
// changes later, in MuteChanged.
LONG CMMAudioClientCtrl::DisableMicrophone(const DWORD* nodeIds, LONG count, BOOL mute, BOOL bySelf) {
    FormatTraceMessage(kTraceInfo,
                       "CMMAudioClientCtrl::MMDisableMicrophone() id %u lNum %d  bMute %d BySelf %d sessionID %u",
                       nodeIds && count > 0 ? nodeIds[0] : 0, count, mute, bySelf, m_sessionId);
    if (!m_session)
        return kFloorFailed;
    if (!nodeIds || count <= 0)
        return 0;
    std::vector<AudioMuteEntry> entries;
    for (LONG i = 0; i < count; ++i) {
        const DWORD nodeId = nodeIds[i];
        if (nodeId == m_localNodeId) {
            // A host mute stays unless the local user may undo it.
            if (m_muted && !m_mutedBySelf && !m_presenter && !m_canUnmuteSelf) {
                // The user may just have cleared the box, so it is checked again. The continue
                // also leaves this node out of the message.
                m_panel.CheckMicrophoneBox(TRUE);
                continue;
            }
            // Both fields take the same value: a mute set here counts as the user's own, which he
            // can undo, and an unmute clears both. They are set before SetRecord, which reads
            // m_muted.
            m_muted = mute;
            m_mutedBySelf = mute;
            SetRecord(!mute);
            Notify(mute ? MM_NOTIFY_MUTED_BY_SELF : MM_NOTIFY_UNMUTED, static_cast<LPARAM>(nodeId));
            if (m_hostSink)
                m_hostSink->OnMuteChanged(nodeId, mute, TRUE);
            m_panel.CheckMicrophoneBox(mute);
        }
        for (const auto& [id, user] : m_roster) {
            // Every user entry of the node gets a mute entry. The last byte is 1 for the local
            // user whatever bySelf says, so a mute of everyone by the presenter still marks his
            // own as made by himself.
            if (user.nodeId == nodeId)
                entries.push_back(AudioMuteEntry{id, static_cast<BYTE>(mute ? 1 : 0),
                                                 static_cast<BYTE>(id == m_localUserId || bySelf ? 1 : 0)});
        }
    }
    if (!entries.empty() && m_joined)
        SendMute(std::move(entries));
    return 0;
}

// Despite the TRUE, SetRecord starts the engine only if the present state allows it.
void CMMAudioClientCtrl::RestartSending() { SetRecord(TRUE); }

void CMMAudioClientCtrl::DisableLocalMicrophone(BOOL mute) {
    DWORD node = m_localNodeId;
    DisableMicrophone(&node, 1, mute, TRUE);
}

void CMMAudioClientCtrl::OnMicrophoneBox(BOOL checked) {
    Notify(MM_NOTIFY_MIC_BOX, checked ? 1 : 0);
    // Set before DisableMicrophone, which may check the box again when a host mute has to stay. In
    // the other order the box would show unmuted while the microphone is still muted.
    m_panel.CheckMicrophoneBox(checked);
    DWORD node = m_localNodeId;
    DisableMicrophone(&node, 1, checked, TRUE);
}

// On entry *count is the room in nodeIds, on return the number filled in. Only confirmed speakers
// count, so a pass just sent does not show yet.
LONG CMMAudioClientCtrl::MMGetCurrentSpeaker(DWORD* nodeIds, LONG* count) {
    if (!nodeIds || !count || *count < 1)
        return 0;
    LONG found = 0;
    for (const auto& [id, user] : m_roster) {
        if (!user.confirmed || found >= *count)
            continue;
        FormatTraceMessage(kTraceDetail,
                           "GetCurrentSpeaker: sessionID %u confID %u speaker NodeID %u, userID %u userName %s ",
                           m_sessionId, m_confId, user.nodeId, id, user.userName.c_str());
        nodeIds[found++] = user.nodeId;
    }
    // The fill needs the caller's *count, so it comes before that is overwritten. It happens only
    // when nobody speaks; otherwise places past the result keep their old content.
    if (found == 0)
        std::fill(nodeIds, nodeIds + *count, 0);
    *count = found;
    return 0;
}

LONG CMMAudioClientCtrl::MMSetPresenter(LONG presenter) {
    FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::MMSetPresenter() bIsPresent %d", presenter);
    // Kept even when the call then fails because there is no joined session.
    m_presenter = presenter != 0;
    // Before the join the flag only waits for it: the join record and the join carry it.
    if (!m_session || !m_joined)
        return kFloorFailed;
    AudioUserEntry* local = FindUser(m_localUserId);
    CAudioControlMsg msg;
    msg.type = MMMSG_TYPE_AUDIO_SET_PRESENTER;
    if (m_presenter) {
        // Every other presenter is lowered first, so that after the next step the local user is
        // the only entry with role 0.
        for (auto& [id, user] : m_roster) {
            if (user.role == 0)
                user.role = 3;
        }
        if (local) {
            local->role = 0;
            local->muteState = kMuteNone;
        }
        Notify(MM_NOTIFY_UNMUTED, static_cast<LPARAM>(m_localNodeId));
        if (m_hostSink)
            m_hostSink->OnMuteChanged(m_localNodeId, FALSE, FALSE);
        // Becoming presenter lifts any mute, one by the host included. The fields are cleared
        // before SetRecord, which would otherwise still find the microphone muted.
        m_muted = FALSE;
        m_mutedBySelf = FALSE;
        if (m_speaker)
            SetRecord(TRUE);
        m_panel.CheckMicrophoneBox(FALSE);
        msg.body = AudioSetPresenter{m_localUserId, 1, 0};
        SendMessage(msg);
        // With more than one place the new presenter takes the floor unmuted. m_presenter is
        // already set, so the grab goes out directly. With a single place the present speaker
        // keeps it.
        if (m_speakNumber > 1)
            MMGrabMicrophone(0, 0);
        SendDueRecordingMessages();
    } else {
        if (local)
            local->role = 3;
        msg.body = AudioSetPresenter{m_localUserId, 0, 0};
        SendMessage(msg);
    }
    return 0;
}

LONG CMMAudioClientCtrl::MMSetHost(LONG host) {
    if (!m_session)
        return kFloorFailed;
    FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::MMSetHost() bIsHoster=%d", host);
    // Compares and traces only. Of the methods here it is ApplyFlagsChange that raises m_host,
    // when the local user's host flag comes on.
    if ((host != 0) == (m_host != 0))
        FormatTraceMessage(kTraceInfo, "host status is same");
    return 0;
}

LONG CMMAudioClientCtrl::MMActiveSpeaker(LONG active) {
    FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::MMActiveSpeaker %d sessionID %u", active, m_sessionId);
    // Works on the mute, not on the floor: active 0 mutes the local microphone and any other value
    // unmutes it. Returns 1 if it was tried and 0 without the floor.
    if (!m_speaker)
        return 0;
    DWORD node = m_localNodeId;
    DisableMicrophone(&node, 1, active == 0, TRUE);
    return 1;
}

void CMMAudioClientCtrl::ApplyFlagsChange(AudioUserEntry& user, DWORD oldFlags, DWORD newFlags) {
    // The exclusive or leaves only the bits that differ, so a flag that is merely repeated
    // triggers nothing.
    const DWORD changed = oldFlags ^ newFlags;
    if ((changed & kUserFlagHost) && (newFlags & kUserFlagHost) && user.userId == m_localUserId)
        m_host = TRUE;
    // The presenter comes before the mute. PresenterChanged may rewrite user.flags, but the mute
    // test uses the values passed in and is not affected.
    if (changed & kUserFlagPresenter)
        PresenterChanged(user, (newFlags & kUserFlagPresenter) != 0);
    if (changed & kUserFlagMuted)
        MuteChanged(user, (newFlags & kUserFlagMuted) != 0, (newFlags & kUserFlagMutedBySelf) != 0);
}

void CMMAudioClientCtrl::PresenterChanged(AudioUserEntry& user, BOOL flag) {
    FormatTraceMessage(kTraceInfo, "OnChanged_Presenter userID %u, %d", user.userId, flag);
    const bool local = user.userId == m_localUserId;
    if (!flag) {
        if (local && m_joined) {
            const DWORD flags = user.flags & ~kUserFlagPresenter;
            // Published only if something really changes, so a set of flags that is already right
            // does not cause another update.
            if (flags != user.flags) {
                user.flags = flags;
                PublishFlags(flags);
            }
        }
        user.role = 3;
        return;
    }
    if (local) {
        if (m_joined) {
            // A presenter is never left muted, so his own two mute flags go in the same update
            // that sets the presenter flag.
            const DWORD flags = (user.flags | kUserFlagPresenter) & ~(kUserFlagMuted | kUserFlagMutedBySelf);
            if (flags != user.flags) {
                user.flags = flags;
                PublishFlags(flags);
            }
        }
        SendDueRecordingMessages();
    }
    // Comes before the role is set below; after it, the loop could lower the new presenter
    // himself. If he already had role 0 he is lowered here and raised again.
    for (auto& [id, other] : m_roster) {
        if (other.role == 0) {
            other.role = 3;
            break;
        }
    }
    user.role = 0;
}

void CMMAudioClientCtrl::MuteChanged(AudioUserEntry& user, BOOL mute, BOOL bySelf) {
    if (m_hostSink)
        m_hostSink->OnMuteChanged(user.nodeId, mute, bySelf);
    if (user.userId == m_localUserId) {
        // Stored before SetRecord, which stops or starts the engine by m_muted. Without the floor
        // the fields are only remembered, and they count when the floor is granted.
        m_muted = mute;
        m_mutedBySelf = bySelf;
        if (m_speaker)
            SetRecord(!mute);
        m_panel.CheckMicrophoneBox(mute);
        if (mute && m_speaker)
            SendSilentPackets();
        if (m_joined) {
            // Both mute flags are cleared first, then set to match: a host mute gives
            // kUserFlagMuted alone, a mute by himself gives both, an unmute neither. Published
            // only on a difference.
            DWORD flags = user.flags & ~(kUserFlagMuted | kUserFlagMutedBySelf);
            if (mute)
                flags |= bySelf ? (kUserFlagMuted | kUserFlagMutedBySelf) : kUserFlagMuted;
            if (flags != user.flags) {
                user.flags = flags;
                PublishFlags(flags);
            }
        }
    }
    if (mute) {
        FormatTraceMessage(kTraceInfo,
                           bySelf ? "mute microphone by self %s, NodeID: %u , userID %u"
                                  : "mute microphone by host %s, NodeID: %u , userID %u",
                           user.userName.c_str(), user.nodeId, user.userId);
        Notify(bySelf ? MM_NOTIFY_MUTED_BY_SELF : MM_NOTIFY_MUTED_BY_HOST, static_cast<LPARAM>(user.nodeId));
        user.muteState = bySelf ? kMuteSelf : kMuteHost;
        BYTE channel = kNoChannel;
        // Stops playing what is left of the muted user's voice, provided he has a playback
        // channel.
        if (m_playbackTable.Touch(user.userId, &channel) && channel < kPlaybackChannels && m_adapter)
            m_adapter->StopPlayBack(channel);
    } else {
        FormatTraceMessage(kTraceInfo, "UnMute microphone %s, NodeID: %u , userID %u", user.userName.c_str(),
                           user.nodeId, user.userId);
        Notify(MM_NOTIFY_UNMUTED, static_cast<LPARAM>(user.nodeId));
        user.muteState = kMuteNone;
    }
    // Set only for a mute by the host; a mute by himself or an unmute clears it.
    m_speakerTable.SetMutedByHost(user.nodeId, mute && !bySelf);
}

void CMMAudioClientCtrl::SpeakerChanged(AudioUserEntry& user, BYTE state, LONG channel, BYTE) {
    FormatTraceMessage(kTraceInfo, "Onchanged_Speaker: userID: %u, changed: %d , mutebeforeActive: %d ", user.userId,
                       state, state >> 4);
    const bool local = user.userId == m_localUserId;
    const bool grant = state != 0;
    // For the local user a repeated grant or removal ends here, before the tables, the notices and
    // the channels are touched. For others a repeat is recognised by confirmed further down.
    if (local && grant && m_speaker) {
        FormatTraceMessage(kTraceInfo, "current user is already be a speaker, this PDU is duplicated, Refuse it");
        return;
    }
    if (local && !grant && !m_speaker) {
        FormatTraceMessage(kTraceInfo, "current user is not be a speaker, this PDU is duplicated, Refuse it");
        return;
    }
    const BYTE slot = static_cast<BYTE>(channel);
    if (grant) {
        FormatTraceMessage(kTraceInfo, "add new speaker %s NodeId: %u UserID: %u, channel id: %d",
                           user.userName.c_str(), user.nodeId, user.userId, static_cast<int>(channel));
        m_speakerTable.Update(user.userId, user.nodeId, slot, 1);
        // Read before confirmed is overwritten. A repeated grant still refreshes the slot and the
        // speaker table and is reported to the host sink, but the notification is not sent again.
        const bool duplicate = user.confirmed;
        if (duplicate)
            FormatTraceMessage(kTraceInfo, "duplicated speaker PDU send out by MCS");
        user.channelSlot = slot;
        user.speaker = TRUE;
        user.confirmed = TRUE;
        if (!duplicate)
            Notify(local && m_speakerConfirmed ? MM_NOTIFY_SPEAKER_AGAIN : MM_NOTIFY_SPEAKER_ADDED,
                   static_cast<LPARAM>(user.nodeId));
        if (m_hostSink)
            m_hostSink->OnSpeakerChanged(user.nodeId, kSpeakerEventAdded);
    } else {
        FormatTraceMessage(kTraceInfo, "remove speaker %s nodeId: %u userID: %u, channel id: %d",
                           user.userName.c_str(), user.nodeId, user.userId, static_cast<int>(channel));
        m_speakerTable.FreeNode(user.nodeId);
        // For a removal a repeat silences both the notification and the host sink; the tables and
        // marks are brought up to date all the same.
        const bool duplicate = !user.confirmed;
        if (duplicate)
            FormatTraceMessage(kTraceInfo, "duplicated speaker PDU send out by MCS");
        user.speaker = FALSE;
        user.confirmed = FALSE;
        m_lastRemovedSpeaker = user.userId;
        if (!duplicate) {
            Notify(MM_NOTIFY_SPEAKER_REMOVED, static_cast<LPARAM>(user.nodeId));
            if (m_hostSink)
                m_hostSink->OnSpeakerChanged(user.nodeId, kSpeakerEventGone);
        }
        BYTE index = kNoChannel;
        if (m_playbackTable.Touch(user.userId, &index) && index < kPlaybackChannels && m_adapter)
            m_adapter->StopPlayBack(index);
    }
    if (!local)
        return;
    if (grant) {
        // m_speaker is set before SetRecord, which would otherwise see no floor. The echo and gain
        // settings are made before capturing starts.
        if (!m_speaker) {
            m_speaker = TRUE;
            ChangeChannel(TRUE);
        }
        SetEngineSpeakerSettings(TRUE);
        // A user granted the floor while muted holds it without capturing; the later unmute starts
        // the engine through MuteChanged or DisableMicrophone.
        if (!m_muted)
            SetRecord(TRUE);
        m_speakerConfirmed = TRUE;
    } else {
        if (m_speaker) {
            m_speaker = FALSE;
            ChangeChannel(FALSE);
        }
        SetEngineSpeakerSettings(FALSE);
        // No longer a speaker: the engine stops capturing whether muted or not.
        SetRecord(FALSE);
        m_speakerConfirmed = FALSE;
    }
}

void CMMAudioClientCtrl::SetEngineSpeakerSettings(BOOL speaker) {
    if (!m_adapter)
        return;
    // Echo cancellation needs all three: the floor, no listen mode and the m_aec setting. Losing
    // the floor always turns it off, while the gain control is left as it was.
    m_adapter->EchoCancellation(speaker && !m_listenMode && m_aec);
    if (speaker)
        m_adapter->SetAGCEnable(m_agc);
}

void CMMAudioClientCtrl::ReceiveSpeakerList(const AudioSpeakerList& list) {
    for (const AudioSpeakerEntry& entry : list.entries) {
        AudioUserEntry* user = FindUser(entry.userId);
        if (!user) {
            FormatTraceMessage(kTraceWarning,
                               "speaker user %u Info == NULL, beSpeaker %d, can not accept such speaker PDU ",
                               entry.userId, entry.state);
            // A grant to someone who is not in the roster would hold a place that nobody here can
            // account for, so the presenter sends it back. Other clients only skip the entry.
            if (entry.state != 0 && m_presenter) {
                SendSpeakerList({AudioSpeakerEntry{entry.userId, 0, 0, 0}});
                FormatTraceMessage(kTraceInfo, "send speaker PDU: passback %u, ", entry.userId);
            }
            continue;
        }
        // The message counts channels from 1: 3 becomes 2, and 0 becomes -1. GetValidChannelID
        // gets the address and may put another number there; if it refuses, the entry is skipped.
        LONG channel = static_cast<LONG>(entry.channel) - 1;
        if (m_speakerTable.GetValidChannelID(entry.userId, entry.state != 0, &channel))
            SpeakerChanged(*user, entry.state, channel, entry.Flags());
    }
    // Marks set ahead by a pass, a grab or a hand-back last only until here; from now on confirmed
    // decides.
    for (auto& [id, user] : m_roster)
        user.speaker = user.confirmed;
    if (m_rvpState == 0)
        SendRecorderSpeakers();
    if (m_modem)
        AdjustModemBandwidth();
    // Must be set before the kept passes are replayed below, or PassMicrophone_1 would put them
    // away again.
    m_voipReady = TRUE;

    DWORD current[kMaxCurrentSpeakers] = {};
    LONG currentCount = kMaxCurrentSpeakers;
    MMGetCurrentSpeaker(current, &currentCount);
    // The kept passes may only fill free places: with a limit of 4 and 2 confirmed speakers, two
    // are replayed and a third is dropped. With no room none is sent.
    const LONG room = static_cast<LONG>(m_speakNumber) - currentCount;
    LONG passed = 0;
    PendingPass pending[kPendingPasses];
    std::copy(std::begin(m_pending), std::end(m_pending), pending);
    // Emptied before the replay, so that a kept pass is tried once at most and is not repeated
    // with the next list.
    for (PendingPass& pass : m_pending)
        pass = PendingPass{};
    for (const PendingPass& pass : pending) {
        if (pass.nodeId == 0 || passed >= room)
            continue;
        if (std::find(current, current + currentCount, pass.nodeId) != current + currentCount)
            continue;
        FormatTraceMessage(kTraceInfo, "VoIP ready , auto pass mic to %u", pass.nodeId);
        MMPassMicrophone(&pass.nodeId, 1, pass.mode);
        ++passed;
    }
}

void CMMAudioClientCtrl::ChangeChannel(BOOL toSpeaker) {
    FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::ChangeChannel(%d)", toSpeaker);
    // Without both channels nothing changes, so the user does not leave one without having the
    // other to join.
    if (!m_session || !m_joined || !m_hasSpeakerChannel || !m_hasListenerChannel)
        return;
    const DWORD speaker = m_speakerChannel.GetChannalId();
    const DWORD listener = m_listenerChannel.GetChannalId();
    if (toSpeaker) {
        // The old channel is left before the new one is joined. The last argument of JoinChannel
        // is 1 for the speaker channel and 0 for the listener channel.
        m_session->LeaveChannel(m_localUserId, listener, 0);
        m_session->JoinChannel(m_localUserId, speaker, 1);
        FormatTraceMessage(kTraceInfo, "userID: %u , leave listener channel %u, Join speaker channel %u",
                           m_localUserId, listener, speaker);
    } else {
        m_session->LeaveChannel(m_localUserId, speaker, 0);
        m_session->JoinChannel(m_localUserId, listener, 0);
        FormatTraceMessage(kTraceInfo, "userID: %u ,leave speaker channel %u, Join listener channel %u",
                           m_localUserId, speaker, listener);
    }
}

void CMMAudioClientCtrl::SetRecord(BOOL on) {
    FormatTraceMessage(kTraceDetail, "CMMAudioClientCtrl::SetRecord() %d ", on);
    if (!m_adapter)
        return;
    // The state decides, not the argument: the floor, no mute and, in listen mode, a push-to-talk
    // request. With the floor held, no mute and listen mode on, the engine captures only while
    // m_pttRequest is set.
    const bool active = m_speaker && !m_muted && (!m_listenMode || m_pttRequest);
    // m_voiceToRecorder keeps the engine capturing even when muted or without the floor. In every
    // other case that is not active it is stopped, even if on is TRUE.
    if (active || m_voiceToRecorder)
        m_adapter->StartRecord();
    else if (!on || !active)
        m_adapter->StopRecord();
}
