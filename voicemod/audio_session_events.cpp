// What the control does with the session library's callbacks: join and leave results,
// roster and channel changes, session status and quality, and received commands.
#include "audio_client_ctrl.h"

#include <cstring>

#include "module_services.h"

namespace {

// These two results pick the branch in OnJoinResult: the first ends the handling without telling
// the host anything, the second reports that a retry follows. OnLeaveResult tests the retry value
// too, to tell a lost session from other failed leaves.
constexpr DWORD kJoinPendingResult = MM_ERROR_SESSION_USER_JOIN_PENDING;
constexpr DWORD kJoinRetryResult = MM_ERROR_SESSION_RETRY;
// Event codes handed to the host sink: 49 and 50 go to OnRosterChanged, 52 goes to
// OnSpeakerChanged.
constexpr DWORD kRosterEventAdded = 49;
constexpr DWORD kRosterEventRemoved = 50;
constexpr DWORD kSpeakerEventRemoved = 52;
// The kind values of both OnRosterChanged and OnChannelChanged; other kinds are ignored there.
constexpr DWORD kChangeAdd = 1;
constexpr DWORD kChangeRemove = 2;
constexpr DWORD kChangeModify = 3;
constexpr char kSpeakerChannelName[] = "AUDIO_SPEAKER";
constexpr char kListenerChannelName[] = "AUDIO_LISTENER";

// The whole description must match: a longer one that starts the same does not count.
bool IsSpeakerChannel(const CMmChannelInfo& channel) { return channel.GetDescription() == kSpeakerChannelName; }
bool IsListenerChannel(const CMmChannelInfo& channel) { return channel.GetDescription() == kListenerChannelName; }

}  // namespace

// Success is handed on to JoinSucceeded. A failure clears m_joined and keeps the error code in
// m_lastError before anything is reported, so a sink that queries the control from its callback
// sees the failed state.
void CMMAudioClientCtrl::OnJoinResult(DWORD result, DWORD errorCode, DWORD sessionId, DWORD userId) {
    if (result == 0) {
        JoinSucceeded(sessionId, userId);
        return;
    }
    // JoinSucceeded writes the session id into m_sessionInfo and OnLeaveResult does not reset it.
    // A nonzero id therefore means an earlier join worked, and this failure is reported as a
    // failed rejoin instead of a failed first join.
    const bool rejoin = m_sessionInfo && m_sessionInfo->sessionId != 0;
    m_joined = FALSE;
    FormatTraceMessage(kTraceError, "join audio session failed, result : %u, errorcode :%u ", result, errorCode);
    m_lastError = static_cast<LONG>(errorCode);
    // A pending join is logged and remembered in m_lastError, but neither the sink nor a
    // notification reports it as a failure.
    if (result == kJoinPendingResult) {
        FormatTraceMessage(kTraceError, "join session failed error, MM_ERROR_SESSION_USER_JOIN_PENDING ");
        return;
    }
    if (m_hostSink)
        m_hostSink->OnJoinResult(MM_SINK_JOIN_FAILED, nullptr);
    // The second value of the join notifications tells the outcome: 0 from JoinSucceeded for
    // success, 2 here when the session retries, 1 below when it has stopped trying.
    if (result == kJoinRetryResult) {
        FormatTraceMessage(kTraceError, rejoin ? "reconnect session failed error, and session retry to connect"
                                               : "join session failed error, and session retry to connect ");
        Notify(rejoin ? MM_NOTIFY_REJOIN : MM_NOTIFY_FIRST_JOIN, 2);
        return;
    }
    FormatTraceMessage(kTraceError, rejoin ? "reconnect session failed error, and session stop to try"
                                           : "join session failed error, and session stop to try");
    Notify(rejoin ? MM_NOTIFY_REJOIN : MM_NOTIFY_FIRST_JOIN, 1);
}

// Rebuilds the per-session state, sets up the audio adapter, tells the host, and then restores
// what the user had before a reconnect: own mute, floor and flags. The ids and the roster entry
// must be set first, because the later steps (FindUser, PassMicrophone_1, the prober) depend on
// them.
void CMMAudioClientCtrl::JoinSucceeded(DWORD sessionId, DWORD userId) {
    // A zero id is refused before any member changes, so the previous state stays as it was and
    // the host gets no join notice.
    if (sessionId == 0) {
        FormatTraceMessage(kTraceError, "join session parameter error, SessionID==0");
        return;
    }
    const CCmString localName = m_userInfo ? m_userInfo->userName : CCmString();
    FormatTraceMessage(kTraceInfo, "join session success, sessionID: %u, confID %u, userID: %u , userName %s",
                       sessionId, m_confId, userId, localName.c_str());
    m_joined = TRUE;
    m_sessionId = sessionId;
    m_localUserId = userId;
    m_optionReceived = FALSE;
    m_voipReady = FALSE;
    m_playbackTable.Clear();
    m_modemSpeakers = 0;
    m_receivedPackets = 0;

    // The roster restarts with the local user alone; the others come in through RosterAdd. That
    // method skips the local user id, so this entry has to be made here.
    m_roster.clear();
    AudioUserEntry local;
    local.nodeId = m_localNodeId;
    local.userId = userId;
    local.userName = localName;
    if (m_presenter) {
        FormatTraceMessage(kTraceInfo, "%u(%u) is presenter now", userId, m_localNodeId);
        local.role = 0;
    }
    m_roster[userId] = local;

    WriteDeviceSetting(300, " G.723 (default)");
    WriteDeviceSetting(303, " G.723 (default)");
    WriteDeviceSetting(302, "   8 KHz (default)");
    FormatTraceMessage(kTraceInfo, "write default codec for Record");

    // Echo cancellation stays off in listen mode whatever m_aec says. Playout is started first and
    // then stopped again if the speaker is switched off, so the adapter ends in the state
    // m_speakerOn asks for.
    if (m_adapter) {
        m_adapter->EchoCancellation(!m_listenMode && m_aec);
        m_adapter->SetAGCEnable(m_agc);
        m_adapter->SetSoundDevices(m_waveInId, m_waveOutId);
        m_adapter->StartPlayOut();
        if (!m_speakerOn)
            m_adapter->StopPlayOut();
    }

    BindRecorder();
    // A timer that cannot be created is only logged; the join carries on without OnCommandTick
    // being run by it.
    if (!m_commandTimer.Start(kCommandTimerPeriod, [this] { OnCommandTick(); }))
        FormatTraceMessage(kTraceError, "time get device caps erro , can not create timer");

    // Collects the flags the local user should have in the new session. They are applied further
    // down, once the host has been told of the join. A presenter who is not the host and not
    // muted, for example, ends up with kUserFlagPresenter alone.
    DWORD flags = 0;
    if (m_presenter)
        flags |= kUserFlagPresenter;
    if (m_host)
        flags |= kUserFlagHost;
    // Only a mute the user set himself is carried into the new session, with both mute bits set
    // and the microphone box checked to match. In the other two cases the bits are clear and the
    // box is unchecked.
    if (!m_muted) {
        flags &= ~(kUserFlagMuted | kUserFlagMutedBySelf);
        m_panel.CheckMicrophoneBox(FALSE);
    } else if (m_mutedBySelf) {
        flags |= kUserFlagMuted | kUserFlagMutedBySelf;
        m_panel.CheckMicrophoneBox(TRUE);
    } else {
        // A host mute does not survive a rejoin.
        m_muted = FALSE;
        flags &= ~(kUserFlagMuted | kUserFlagMutedBySelf);
        m_panel.CheckMicrophoneBox(FALSE);
    }

    // m_optionSent keeps a presenter from sending the speaker count and codec mode again on a
    // later join. OnLeaveResult clears it when a session ends with an error, so the options go out
    // again after a reconnect.
    if (!m_optionSent && m_presenter) {
        m_optionSent = TRUE;
        SendOptionMessage(m_speakNumber, m_codecMode);
    }

    // The session id starts at 0 here, which is what marks a first join in the test that follows.
    if (!m_sessionInfo)
        m_sessionInfo = std::make_unique<MMSessionInfo>(MMSessionInfo{1, 8, 0});
    // Has to be read before the new id is stored in the next statement; afterwards each join would
    // look like a rejoin.
    const bool firstJoin = m_sessionInfo->sessionId == 0;
    m_sessionInfo->sessionId = static_cast<WORD>(sessionId);
    m_sessionInfo->first = 1;
    m_sessionInfo->second = 8;
    // The sink gets a raw pointer to an object that m_sessionInfo still owns, so it must not
    // delete it.
    if (m_hostSink)
        m_hostSink->OnJoinResult(MM_SINK_JOINED, m_sessionInfo.get());
    Notify(firstJoin ? MM_NOTIFY_FIRST_JOIN : MM_NOTIFY_REJOIN, 0);
    Notify(MM_NOTIFY_USER_IN_SESSION, static_cast<LPARAM>(m_localNodeId));
    if (m_hostSink)
        m_hostSink->OnRosterChanged(&m_localNodeId, 1, kRosterEventAdded);

    AudioUserEntry* entry = FindUser(userId);
    // Flags are published only when some bit is set and they differ from the entry's. The entry is
    // updated first, and the old value is passed along so that ApplyFlagsChange can work out which
    // bits changed.
    if (entry && flags != 0 && flags != entry->flags) {
        const DWORD old = entry->flags;
        entry->flags = flags;
        PublishFlags(flags);
        ApplyFlagsChange(*entry, old, flags);
    }

    for (AudioChannelPair& pair : m_knownChannels)
        pair.inUse = FALSE;
    m_playbackTable.Clear();

    // OnLeaveResult saved here whether the user held the floor when the last session ended. Since
    // m_speaker was cleared at that point, the host is told that the local node is no longer a
    // speaker; the floor has to be given again.
    if (m_speakerConfirmed) {
        Notify(MM_NOTIFY_SPEAKER_RESTORED, static_cast<LPARAM>(m_localNodeId));
        if (m_hostSink) {
            m_hostSink->OnSpeakerChanged(m_localNodeId, kSpeakerEventRemoved);
            m_hostSink->OnSpeakerReset(m_localNodeId, 0);
        }
    }
    // After a reconnect the local user may have a new id while others still list the old one as
    // speaker. Leaving as user 7 and coming back as 9 sends a speaker entry {7, 0, 0, 0}, which
    // withdraws the floor from id 7.
    if (m_presenter && m_previousUserId != 0 && m_previousUserId != userId) {
        FormatTraceMessage(kTraceInfo, "passback old presenter's userID %u mic to new userID %u", m_previousUserId,
                           userId);
        SendSpeakerList({AudioSpeakerEntry{m_previousUserId, 0, 0, 0}});
    }
    // With several speaker places a presenter takes the floor on each join. With m_speakNumber at
    // 1 he takes it only if he held it when he last left, so joining alone does not claim the
    // single place.
    if (m_presenter && (m_speakNumber > 1 || (m_speakNumber == 1 && m_speakerConfirmed)))
        PassMicrophone_1(m_localNodeId, FALSE, 0);

    // Passes still waiting from before are dropped, so that they are not carried out in this
    // session.
    for (PendingPass& pass : m_pending)
        pass = PendingPass{};
    SendDueRecordingMessages();

    // Init takes the session and user ids, so it must come after both were assigned above, and
    // before Start. A control without a prober still counts as joined.
    if (m_prober) {
        m_prober->Init(this, m_confId, 8, m_sessionId, m_localUserId, localName, 10, 6);
        m_prober->Start();
        FormatTraceMessage(kTraceInfo, " prober start SUCCEED.");
    } else {
        FormatTraceMessage(kTraceError, "prober start failed:m_pJitterProber=%d", 0);
    }
}

// Runs for a leave that was asked for as well as for a session that broke off. The common part
// saves what a reconnect needs and clears the session state; then an error keeps the roster and
// recording state, while a normal leave clears them.
void CMMAudioClientCtrl::OnLeaveResult(DWORD result, DWORD errorCode, DWORD) {
    m_hasSpeakerChannel = FALSE;
    m_hasListenerChannel = FALSE;
    m_joined = FALSE;
    // Voice is ready again only at the first speaker list of the next join.
    m_voipReady = FALSE;
    // The order matters: the floor state must be copied before m_speaker is cleared. JoinSucceeded
    // uses this copy and the saved user id to bring the floor over to the next session.
    m_speakerConfirmed = m_speaker;
    m_speaker = FALSE;
    m_previousUserId = m_localUserId;

    if (m_prober) {
        m_prober->CancelTimer();
        FormatTraceMessage(kTraceInfo, "prober stop SUCCEED.");
    } else {
        FormatTraceMessage(kTraceError, "prober stop error:m_pJitterProber=%d", 0);
    }
    StopTimers();
    m_speakerTable.Reset();

    // The host is told of each remote user's departure, with the speaker notice ahead of the leave
    // notice. The local user is skipped here and is announced last, only after a normal leave.
    for (const auto& [id, user] : m_roster) {
        if (id == m_localUserId)
            continue;
        if (user.confirmed)
            Notify(MM_NOTIFY_SPEAKER_REMOVED, static_cast<LPARAM>(user.nodeId));
        Notify(MM_NOTIFY_USER_LEFT, static_cast<LPARAM>(user.nodeId));
    }

    if (result != 0) {
        FormatTraceMessage(kTraceError, "leave audio session failed, result code : %u ,errorcode :%u ", result,
                           errorCode);
        m_lastError = static_cast<LONG>(errorCode);
        // Lets a presenter send the session options again at the next join.
        m_optionSent = FALSE;
        if (m_adapter)
            m_adapter->StopPlayOut();
        // Only a session that had been joined before counts as lost. m_sessionInfo keeps its id,
        // so the result of the retry is later reported as a rejoin. Other errors end here with
        // just the log entry and m_lastError.
        if (result == kJoinRetryResult && m_sessionInfo && m_sessionInfo->sessionId != 0) {
            FormatTraceMessage(kTraceError, "leave session cause by NetWork error, maybe retry to connect");
            if (m_hostSink)
                m_hostSink->OnSessionLeft(MM_SINK_LOST);
            Notify(MM_NOTIFY_REJOIN, 2);
        }
        return;
    }
    FormatTraceMessage(kTraceInfo, "leave audio session successfully");
    if (m_hostSink)
        m_hostSink->OnSessionLeft(MM_SINK_LEFT);
    if (m_adapter)
        m_adapter->StopPlayOut();
    SetRecord(FALSE);
    m_roster.clear();
    Notify(MM_NOTIFY_USER_LEFT, static_cast<LPARAM>(m_localNodeId));
}

// A null array or a zero count is dropped here, so the three handlers can index entries without
// checking.
void CMMAudioClientCtrl::OnRosterChanged(DWORD kind, CMmRosterInfo* entries, DWORD count) {
    if (!entries || count == 0)
        return;
    switch (kind) {
    case kChangeAdd:
        RosterAdd(entries, count);
        break;
    case kChangeRemove:
        RosterRemove(entries, count);
        break;
    case kChangeModify:
        RosterModify(entries, count);
        break;
    default:
        break;
    }
}

// Adds remote users and repairs the floor when a node comes back. Each entry replaces an older one
// of the same user id, then takes over the floor of another id on the same node, then regains what
// the speaker table kept for that node. Only the presenter sends floor changes; the other clients
// just update their roster and host.
void CMMAudioClientCtrl::RosterAdd(CMmRosterInfo* entries, DWORD count) {
    for (DWORD i = 0; i < count; ++i) {
        const CMmRosterInfo& info = entries[i];
        const DWORD userId = info.GetUserId();
        const DWORD nodeId = info.GetNodeId();
        // The local user's entry was made in JoinSucceeded and must not be replaced by the
        // server's copy.
        if (userId == m_localUserId)
            continue;
        // The local node under a foreign user id is left out, so the user does not appear as a
        // second participant.
        if (nodeId == m_localNodeId) {
            FormatTraceMessage(kTraceWarning, "same node Id ADD, maybe failover, or config Error");
            continue;
        }
        AudioUserEntry entry;
        entry.nodeId = nodeId;
        entry.userId = userId;
        // GetRole carries the mute, presenter and host bits here, the same bits RosterModify
        // compares later.
        entry.flags = info.GetRole();
        entry.userName = info.GetUserNameA();
        // The user id is already listed, so a leave notice goes out before the entry is replaced;
        // the host then sees a departure followed by the arrival below, not two arrivals in a row.
        if (m_roster.count(userId)) {
            Notify(MM_NOTIFY_USER_LEFT, static_cast<LPARAM>(nodeId));
            m_roster.erase(userId);
        }
        FormatTraceMessage(kTraceInfo, "add Roster info, userID:%u, nodeID:%u,userName : %s", userId, nodeId,
                           entry.userName.c_str());
        m_roster[userId] = entry;

        // The node still has a saved speaker slot from earlier. The host's view is put back to not
        // speaking first; if the local user is presenter, the floor is passed again further down.
        const SpeakerSlot* slot = m_speakerTable.FindNode(nodeId);
        if (slot) {
            Notify(MM_NOTIFY_SPEAKER_REMOVED, static_cast<LPARAM>(nodeId));
            if (m_hostSink) {
                m_hostSink->OnSpeakerChanged(nodeId, kSpeakerEventRemoved);
                m_hostSink->OnSpeakerReset(nodeId, 0);
            }
        }

        // Two user ids for one node: the newer one takes over the older one's floor.
        AudioUserEntry* older = nullptr;
        // Looks for a different user id on the same node. The new entry is already in the roster,
        // so its own id has to be excluded. If there are several, the last one visited is used.
        for (auto& [id, user] : m_roster) {
            if (id != userId && user.nodeId == nodeId)
                older = &user;
        }
        if (older && m_presenter) {
            FormatTraceMessage(kTraceInfo, "find 2 user id stand for %u nodeID , %u and %u ", nodeId, older->userId,
                               userId);
            FormatTraceMessage(kTraceInfo, "find 2 valid userInfo ");
            AudioUserEntry& newer = m_roster[userId];
            // One list carries both changes, the withdrawal first. If node 5 was user 100 with the
            // floor and returns as 101, the list is 100 with its channel slot and inactive, then
            // 101 with AUDIO_SPEAKER_ACTIVE. The local entries are switched at once so they agree
            // with what was sent.
            if (older->speaker) {
                FormatTraceMessage(kTraceInfo, "grab old userID mic to new userID");
                SendSpeakerList({AudioSpeakerEntry{older->userId, older->channelSlot, 0, 0},
                                 AudioSpeakerEntry{userId, 0, AUDIO_SPEAKER_ACTIVE, 0}});
                FormatTraceMessage(kTraceInfo, "send speaker PDU: passback %u, pass %u", older->userId, userId);
                older->speaker = FALSE;
                newer.speaker = TRUE;
            } else {
                FormatTraceMessage(kTraceInfo, "passback old userID's microphone, maybe is a invalide PDU");
                SendSpeakerList({AudioSpeakerEntry{older->userId, 0, 0, 0}});
                FormatTraceMessage(kTraceInfo, "send speaker PDU: passback %u, ", older->userId);
            }
        }

        // Searched again instead of reusing the earlier pointer, because notifications and
        // SendSpeakerList have run in between.
        slot = m_speakerTable.FindNode(nodeId);
        if (slot && m_presenter) {
            // A copy, since the calls below may change the speaker table while saved.userId and
            // saved.mutedByHost are still needed.
            const SpeakerSlot saved = *slot;
            // The slot was saved under another user id, so that id loses the floor before the node
            // gets it back.
            if (saved.userId != userId) {
                FormatTraceMessage(kTraceInfo, "passback old userID %u mic ", saved.userId);
                SendSpeakerList({AudioSpeakerEntry{saved.userId, 0, 0, 0}});
            }
            PassMicrophone_1(nodeId, FALSE, 0);
            // The host's mute comes back as the host's: the user cannot undo it himself.
            DWORD node = nodeId;
            // Four cases for the mute state. A slot muted by the host is muted again with TRUE.
            // Otherwise a roster entry with kUserFlagMuted alone leads to the call with FALSE.
            // With neither mute bit set the node goes on the restored list. With
            // kUserFlagMutedBySelf set nothing is done, so the user's own mute stands.
            if (saved.mutedByHost)
                MMDisableMicrophone(&node, 1, TRUE);
            else if ((entry.flags & (kUserFlagMuted | kUserFlagMutedBySelf)) == kUserFlagMuted)
                MMDisableMicrophone(&node, 1, FALSE);
            else if (!(entry.flags & kUserFlagMutedBySelf))
                m_speakerTable.AddRestored(nodeId);
            // The saved state has been used up; leaving the slot would make the next add of this
            // node restore it again.
            m_speakerTable.FreeNode(nodeId);
        }

        Notify(MM_NOTIFY_USER_IN_SESSION, static_cast<LPARAM>(nodeId));
        DWORD node = nodeId;
        if (m_hostSink)
            m_hostSink->OnRosterChanged(&node, 1, kRosterEventAdded);
        // Passing 0 as the old value makes each set flag count as a change, so a newcomer's mute
        // or presenter state takes effect. It comes after the arrival notices, when the host
        // already knows the node.
        if (AudioUserEntry* added = FindUser(userId))
            ApplyFlagsChange(*added, 0, added->flags);
    }
}

// Takes users off the roster, frees the floor they held and stops their playback. The host gets
// one notification per user as it goes, but a single OnRosterChanged for the whole batch at the
// end.
void CMMAudioClientCtrl::RosterRemove(CMmRosterInfo* entries, DWORD count) {
    FormatTraceMessage(kTraceInfo, "Roster remove");
    std::vector<DWORD> removedNodes;
    for (DWORD i = 0; i < count; ++i) {
        const DWORD userId = entries[i].GetUserId();
        AudioUserEntry* user = FindUser(userId);
        // Unknown ids are ignored, and the local user is never removed this way; his entry goes
        // with the session.
        if (!user || userId == m_localUserId)
            continue;
        const DWORD nodeId = user->nodeId;
        FormatTraceMessage(kTraceInfo, "remove Roster info, userID:%u, nodeID:%u, userName:%s", userId, nodeId,
                           user->userName.c_str());
        const BOOL wasSpeaker = user->confirmed;
        if (wasSpeaker) {
            FormatTraceMessage(kTraceInfo, "this user is a speaker, %u", userId);
            // All clients free the slot locally, but only the presenter withdraws the floor for
            // the session, since the departed user did not give it back himself.
            if (m_presenter) {
                FormatTraceMessage(kTraceInfo, "passback userID's %u microphone, user is not leave session normal",
                                   userId);
                SendSpeakerList({AudioSpeakerEntry{userId, user->channelSlot, 0, 0}});
            }
            m_speakerTable.FreeUser(userId);
            Notify(MM_NOTIFY_SPEAKER_REMOVED, static_cast<LPARAM>(nodeId));
        }
        // The count includes the user being removed, so 1 means this is the node's last id. If
        // node 5 is listed as users 100 and 101, removing 100 counts 2 and gives no leave notice;
        // removing 101 afterwards counts 1 and does.
        DWORD idsOfNode = 0;
        for (const auto& [id, other] : m_roster)
            idsOfNode += other.nodeId == nodeId;
        if (idsOfNode <= 1)
            Notify(MM_NOTIFY_USER_LEFT, static_cast<LPARAM>(nodeId));
        else
            FormatTraceMessage(kTraceInfo, "%u has two userID, do not remove this user", nodeId);
        // With a single speaker place, a departing speaker leaves nobody on the floor, so the
        // presenter takes the microphone back. The m_lastRemovedSpeaker test covers a user whose
        // confirmed flag was already cleared before he left the roster.
        if (m_presenter && m_speakNumber == 1 && (wasSpeaker || userId == m_lastRemovedSpeaker))
            MMGrabMicrophone(0, 1);
        // The departed user may still have a playback channel. The number goes to the adapter only
        // if it was found and lies below kPlaybackChannels.
        BYTE channel = kNoChannel;
        if (m_playbackTable.Touch(userId, &channel) && channel < kPlaybackChannels && m_adapter)
            m_adapter->StopPlayBack(channel);
        // Must come last: user points into the roster and is used up to here.
        m_roster.erase(userId);
        removedNodes.push_back(nodeId);
    }
    if (m_hostSink && !removedNodes.empty())
        m_hostSink->OnRosterChanged(removedNodes.data(), static_cast<DWORD>(removedNodes.size()),
                                    kRosterEventRemoved);
}

void CMMAudioClientCtrl::RosterModify(CMmRosterInfo* entries, DWORD count) {
    FormatTraceMessage(kTraceInfo, "Roster modify");
    for (DWORD i = 0; i < count; ++i) {
        AudioUserEntry* user = FindUser(entries[i].GetUserId());
        if (!user)
            continue;
        const DWORD flags = entries[i].GetRole();
        // Only real changes are applied. The entry gets the new flags before ApplyFlagsChange
        // runs, so that code reading the roster from there sees the new state, and the old value
        // travels as an argument.
        if (flags != user->flags) {
            const DWORD old = user->flags;
            user->flags = flags;
            ApplyFlagsChange(*user, old, flags);
        }
        if (m_speakerTable.IsRestored(user->nodeId) &&
            (flags & (kUserFlagMuted | kUserFlagMutedBySelf)) == kUserFlagMuted) {
            m_speakerTable.RemoveRestored(user->nodeId);
            return;
        }
    }
}

void CMMAudioClientCtrl::OnChannelChanged(DWORD kind, DWORD, CMmChannelInfo* channels, DWORD count) {
    if (!channels || count == 0)
        return;
    switch (kind) {
    case kChangeAdd:
        ChannelAdd(channels, count);
        break;
    case kChangeRemove:
        ChannelRemove(channels, count);
        break;
    case kChangeModify:
        ChannelModify(channels, count);
        break;
    default:
        break;
    }
}

// Records the new channels and moves the local user onto the one that fits his role: speaker
// channel while m_speaker is set, listener channel otherwise.
void CMMAudioClientCtrl::ChannelAdd(CMmChannelInfo* channels, DWORD count) {
    FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::OnChannelChanged() sessionID %u confID %u", m_sessionId,
                       m_confId);
    // Takes the first free slot, or slot 0 again when all are in use. A speaker and a listener
    // channel from the same call share that one pair.
    AudioChannelPair* pair = &m_knownChannels[0];
    for (AudioChannelPair& candidate : m_knownChannels) {
        if (!candidate.inUse) {
            pair = &candidate;
            break;
        }
    }
    pair->inUse = TRUE;
    // Must be read before the loop, which sets both flags. They tell afterwards whether there is
    // an older channel to leave.
    const BOOL speakerKnownBefore = m_hasSpeakerChannel;
    const BOOL listenerKnownBefore = m_hasListenerChannel;
    for (DWORD i = 0; i < count; ++i) {
        const CMmChannelInfo& channel = channels[i];
        if (IsSpeakerChannel(channel)) {
            FormatTraceMessage(kTraceInfo, "speaker channel ADD %u", static_cast<DWORD>(channel.GetChannalId()));
            // The channel in use is kept aside before it is overwritten, because its id is needed
            // for LeaveChannel below.
            m_previousSpeakerChannel = m_speakerChannel;
            m_speakerChannel = channel;
            pair->speaker = channel;
            m_hasSpeakerChannel = TRUE;
        } else if (IsListenerChannel(channel)) {
            FormatTraceMessage(kTraceInfo, "listener channel ADD %u", static_cast<DWORD>(channel.GetChannalId()));
            m_previousListenerChannel = m_listenerChannel;
            m_listenerChannel = channel;
            pair->listener = channel;
            m_hasListenerChannel = TRUE;
        }
    }
    // Without a session object the channels are still remembered, but nothing is joined.
    if (!m_session)
        return;
    if (m_speaker && m_hasSpeakerChannel) {
        if (speakerKnownBefore) {
            FormatTraceMessage(kTraceInfo, "leave old speaker channel : %u  ",
                               static_cast<DWORD>(m_previousSpeakerChannel.GetChannalId()));
            m_session->LeaveChannel(m_localUserId, m_previousSpeakerChannel.GetChannalId(), 0);
        }
        FormatTraceMessage(kTraceInfo, "join speaker channel : %u  ",
                           static_cast<DWORD>(m_speakerChannel.GetChannalId()));
        m_session->JoinChannel(m_localUserId, m_speakerChannel.GetChannalId(), 0);
    } else if (!m_speaker && m_hasListenerChannel) {
        // Leaves the old channel before joining the new one. A listener on channel 11 who is sent
        // a listener channel 21 leaves 11 and then joins 21; on the first add there is nothing to
        // leave.
        if (listenerKnownBefore) {
            FormatTraceMessage(kTraceInfo, "leave old listener channel : %u  ",
                               static_cast<DWORD>(m_previousListenerChannel.GetChannalId()));
            m_session->LeaveChannel(m_localUserId, m_previousListenerChannel.GetChannalId(), 0);
        }
        FormatTraceMessage(kTraceInfo, "join listener channel : %u  ",
                           static_cast<DWORD>(m_listenerChannel.GetChannalId()));
        m_session->JoinChannel(m_localUserId, m_listenerChannel.GetChannalId(), 0);
    }
}

void CMMAudioClientCtrl::ChannelRemove(CMmChannelInfo* channels, DWORD count) {
    for (DWORD i = 0; i < count; ++i) {
        const CMmChannelInfo& channel = channels[i];
        const DWORD id = channel.GetChannalId();
        if (IsSpeakerChannel(channel)) {
            // The pair is freed before the search below, so a removed channel cannot be picked as
            // its own replacement.
            for (DWORD slot = 0; slot < kKnownChannelSlots; ++slot) {
                AudioChannelPair& pair = m_knownChannels[slot];
                if (pair.inUse && static_cast<DWORD>(pair.speaker.GetChannalId()) == id) {
                    FormatTraceMessage(kTraceInfo, "channel is now removed , channel index:%u", slot);
                    pair.inUse = FALSE;
                }
            }
            // Losing a channel other than the current one needs no move; only the bookkeeping
            // above applies.
            if (m_hasSpeakerChannel && static_cast<DWORD>(m_speakerChannel.GetChannalId()) == id) {
                FormatTraceMessage(kTraceInfo, "speaker channel remove %u, try to find a valid speaker Channel ", id);
                // Runs from the highest slot down to 0. The test comes before the decrement, so
                // the unsigned index does not wrap inside the loop body. A speaker joins the first
                // pair in use that it meets: with pairs 0 and 1 known and the channel of pair 1
                // removed, that is pair 0.
                for (DWORD slot = kKnownChannelSlots; slot-- > 0;) {
                    AudioChannelPair& pair = m_knownChannels[slot];
                    if (!pair.inUse)
                        continue;
                    m_speakerChannel = pair.speaker;
                    FormatTraceMessage(kTraceInfo, "find one valid speaker channel %u",
                                       static_cast<DWORD>(m_speakerChannel.GetChannalId()));
                    if (m_speaker && m_session) {
                        FormatTraceMessage(kTraceInfo, "join new speaker channel %u",
                                           static_cast<DWORD>(m_speakerChannel.GetChannalId()));
                        m_session->JoinChannel(m_localUserId, m_speakerChannel.GetChannalId(), 1);
                        break;
                    }
                }
            }
        } else if (IsListenerChannel(channel) && m_hasListenerChannel &&
                   static_cast<DWORD>(m_listenerChannel.GetChannalId()) == id) {
            FormatTraceMessage(kTraceInfo, "listener channel remove %u, try to find a valid speaker Channel ", id);
            // The same downward search for the listener half; the join happens only while the user
            // does not hold the floor.
            for (DWORD slot = kKnownChannelSlots; slot-- > 0;) {
                AudioChannelPair& pair = m_knownChannels[slot];
                if (!pair.inUse)
                    continue;
                m_listenerChannel = pair.listener;
                FormatTraceMessage(kTraceInfo, "find one valid listener channel %u",
                                   static_cast<DWORD>(m_listenerChannel.GetChannalId()));
                if (!m_speaker && m_session) {
                    FormatTraceMessage(kTraceInfo, "join new lisenter channel %u",
                                       static_cast<DWORD>(m_listenerChannel.GetChannalId()));
                    m_session->JoinChannel(m_localUserId, m_listenerChannel.GetChannalId(), 1);
                    break;
                }
            }
        }
    }
}

// Joins and remembers a modified channel only if it fits the user's current role; a change to the
// other kind is ignored. Unlike ChannelAdd, this neither leaves a previous channel nor touches
// m_knownChannels.
void CMMAudioClientCtrl::ChannelModify(CMmChannelInfo* channels, DWORD count) {
    for (DWORD i = 0; i < count; ++i) {
        const CMmChannelInfo& channel = channels[i];
        if (IsSpeakerChannel(channel) && m_speaker) {
            if (m_session)
                m_session->JoinChannel(m_localUserId, channel.GetChannalId(), 1);
            m_speakerChannel = channel;
            m_hasSpeakerChannel = TRUE;
        } else if (IsListenerChannel(channel) && !m_speaker) {
            if (m_session)
                m_session->JoinChannel(m_localUserId, channel.GetChannalId(), 0);
            m_listenerChannel = channel;
            m_hasListenerChannel = TRUE;
        }
    }
}

void CMMAudioClientCtrl::OnChannelSubscribe(DWORD, DWORD) {
    FormatTraceMessage(kTraceDetail, "CMMAudioClientCtrl::OnChannelSubscribe");
}

void CMMAudioClientCtrl::OnCommandReceived(DWORD, DWORD length, const BYTE* bytes) {
    if (!bytes || length == 0)
        return;
    // The decoded message is kept in a member and handled by reference, so pointers into its body
    // hold until the next command replaces it.
    m_lastCommand = DecodeAudioMsg(bytes, length);
    HandleAudioMessage(m_lastCommand);
}

// Sends each command to its handler. The type and the body must agree: std::get_if gives null when
// the variant holds something else, and the message is then logged as unknown, just like an
// unlisted type.
void CMMAudioClientCtrl::HandleAudioMessage(const CAudioControlMsg& msg) {
    switch (msg.type) {
    case MMMSG_TYPE_RVP_APP_STATUS_REPORT:
        if (const auto* report = std::get_if<AudioSidValue>(&msg.body)) {
            FormatTraceMessage(kTraceInfo, "Receive Command: MMMSG_TYPE_RVP_APP_STATUS_REPORT ");
            ReceiveAppStatus(*report);
            return;
        }
        break;
    case MMMSG_TYPE_RVP_APP_INFO:
        if (const auto* info = std::get_if<AudioAppInfo>(&msg.body)) {
            FormatTraceMessage(kTraceInfo, "Receive Command: MMMSG_TYPE_RVP_APP_INFO ");
            ReceiveAppInfo(*info);
            return;
        }
        break;
    case MMMSG_TYPE_AUDIO_MUTE_MIC:
        if (const auto* mute = std::get_if<AudioMuteMic>(&msg.body)) {
            FormatTraceMessage(kTraceInfo, "Receive Command: MMMSG_TYPE_AUDIO_MUTE_MIC ");
            // Entries for users not on the roster are skipped. The recorder list and the modem
            // bandwidth are brought up to date once, after the whole list has been applied.
            for (const AudioMuteEntry& entry : mute->entries) {
                if (AudioUserEntry* user = FindUser(entry.userId))
                    MuteChanged(*user, entry.mute != 0, entry.bySelf != 0);
            }
            if (m_rvpState == 0)
                SendRecorderSpeakers();
            if (m_modem)
                AdjustModemBandwidth();
            return;
        }
        break;
    case MMMSG_TYPE_AUDIO_SET_PRESENTER:
        if (const auto* presenter = std::get_if<AudioSetPresenter>(&msg.body)) {
            FormatTraceMessage(kTraceInfo, "Receive Command: MMMSG_TYPE_AUDIO_SET_PRESENTER ");
            if (AudioUserEntry* user = FindUser(presenter->userId))
                PresenterChanged(*user, presenter->presenter != 0);
            return;
        }
        break;
    case MMMSG_TYPE_AUDIO_SPEAKER:
        if (const auto* list = std::get_if<AudioSpeakerList>(&msg.body)) {
            FormatTraceMessage(kTraceInfo, "Receive Command: MMMSG_TYPE_AUDIO_SPEAKER %u ",
                               static_cast<DWORD>(list->entries.size()));
            ReceiveSpeakerList(*list);
            return;
        }
        break;
    case MMMSG_TYPE_AUDIO_OPTION_V2:
        if (const auto* option = std::get_if<AudioOptionChange>(&msg.body)) {
            FormatTraceMessage(kTraceInfo, "Receive Command: MMMSG_TYPE_AUDIO_OPTION_V2 ");
            ReceiveOption(*option);
            return;
        }
        break;
    case MMMSG_TYPE_PROBE_PING:
        if (const auto* ping = std::get_if<PingInfo>(&msg.body)) {
            // A ping without a prober is logged as an error but still counts as handled, so it is
            // not reported as an unknown type as well.
            if (m_prober)
                m_prober->OnReceive(ping);
            else
                FormatTraceMessage(kTraceError, "OnReceiveCommand error:m_pJitterProber = 0");
            return;
        }
        break;
    default:
        break;
    }
    FormatTraceMessage(kTraceDetail, "Receive Command: unknow type %d", msg.type);
}

void CMMAudioClientCtrl::OnSessionStatus(DWORD sessionId, DWORD status) {
    FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::OnSessionStatus sessionID:%u, sessionStatus:%u", sessionId,
                       status);
    if (m_hostSink)
        m_hostSink->OnSessionStatus(status);
    Notify(MM_NOTIFY_SESSION_STATUS, static_cast<LPARAM>(status));
}

// Reports the share of b in the total as a fraction to the sink and as a whole percentage in the
// notification. With a = 2, b = 1 and c = 0 the ratio is 0.333 and the notification carries 33, as
// the cast drops the fraction.
void CMMAudioClientCtrl::OnNetworkQuality(DWORD, DWORD a, DWORD b, DWORD c) {
    // Added up as double, so large counts do not wrap as a DWORD sum would. A zero sum gives ratio
    // 0, which avoids the division; the notification still goes out with 0, but the sink is not
    // called.
    const double sum = static_cast<double>(a) + b + c;
    const double ratio = sum != 0 ? b / sum : 0.0;
    if (sum != 0 && m_presenter && m_hostSink)
        m_hostSink->OnNetworkQuality(ratio);
    Notify(MM_NOTIFY_QUALITY, static_cast<LPARAM>(ratio * 100));
}

void CMMAudioClientCtrl::OnPacketState(DWORD count) {
    FormatTraceMessage(kTraceDetail, "current package state: %u/%u", m_receivedPackets, count);
}

// Replays what is known of a node to the host: presence, floor and flags, the latter with an old
// value of 0 so each set bit is reported. A node listed under two user ids is replayed for both.
// An unknown node yields a leave notice instead, and the return value is 1 either way.
LONG CMMAudioClientCtrl::MMRequestUserInfo(DWORD nodeId) {
    bool found = false;
    for (auto& [id, user] : m_roster) {
        if (user.nodeId != nodeId)
            continue;
        found = true;
        Notify(MM_NOTIFY_USER_IN_SESSION, static_cast<LPARAM>(nodeId));
        if (user.confirmed)
            Notify(MM_NOTIFY_SPEAKER_ADDED, static_cast<LPARAM>(nodeId));
        ApplyFlagsChange(user, 0, user.flags);
    }
    if (!found)
        Notify(MM_NOTIFY_USER_LEFT, static_cast<LPARAM>(nodeId));
    return 1;
}
