// CMMAudioClientCtrl: the one object behind the exported audio interface. It owns the
// audio session of the session library, the voice-engine adapter binding, the
// playback-channel table and the recorder ring binding, and reports to the host.
#pragma once

#include <windows.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "arm_provider.h"
#include "audio_gips_channel.h"
#include "audio_message.h"
#include "channel_info.h"
#include "roster_info.h"
#include "multimedia_timer.h"
#include "mmlink/client_session.h"
#include "peercrypt/peer_crypt.h"
#include "playback_channel_table.h"
#include "prober.h"
#include "recording_map.h"
#include "speaker_info_manager.h"
#include "audio_ui_panel.h"
#include "volume_window_skin.h"
#include "voicemod/audio_client.h"

// WM_COMMAND codes posted to the host's notification window.
constexpr WORD MM_NOTIFY_SESSION_STATUS = 31015;
constexpr WORD MM_NOTIFY_FIRST_JOIN = 31016;
constexpr WORD MM_NOTIFY_REJOIN = 31017;
constexpr WORD MM_NOTIFY_USER_IN_SESSION = 31005;
constexpr WORD MM_NOTIFY_USER_LEFT = 31004;
constexpr WORD MM_NOTIFY_MUTED_BY_HOST = 31000;
constexpr WORD MM_NOTIFY_UNMUTED = 31001;
constexpr WORD MM_NOTIFY_SPEAKER_REMOVED = 31002;
constexpr WORD MM_NOTIFY_TALKING = 31003;
constexpr WORD MM_NOTIFY_MUTED_BY_SELF = 31007;
constexpr WORD MM_NOTIFY_SPEAKER_ADDED = 31008;
constexpr WORD MM_NOTIFY_LISTEN_MODE = 31009;
constexpr WORD MM_NOTIFY_QUALITY = 31014;
constexpr WORD MM_NOTIFY_RECORDING_STOPPED = 31018;
constexpr WORD MM_NOTIFY_RECORDING_STATUS = 31019;
constexpr WORD MM_NOTIFY_SPEAKER_RESTORED = 31020;
constexpr WORD MM_NOTIFY_SPEAKER_AGAIN = 31021;
constexpr WORD MM_NOTIFY_MIC_BOX = 31030;
// User-flags word bits.
constexpr DWORD kUserFlagHost = 0x80000000u;
// These are separate bits of one DWORD, so a user can carry several at once and each is tested
// with a mask, not with ==. A host who is muted, for example, has 0x80000000 | 0x00800000 =
// 0x80800000.
constexpr DWORD kUserFlagPresenter = 0x40000000u;
constexpr DWORD kUserFlagMuted = 0x00800000u;
constexpr DWORD kUserFlagMutedBySelf = 0x00400000u;
// Mute states of a user entry.
constexpr BYTE kMuteNone = 1;
// The states are 1, 2 and 4, so zero is none of them. A new AudioUserEntry starts at 1, which is
// kMuteNone. These values are unrelated to the mute bits of the flags word and must not be mixed
// with them.
constexpr BYTE kMuteSelf = 2;
constexpr BYTE kMuteHost = 4;
constexpr DWORD kPendingPasses = 8;
constexpr DWORD kKnownChannelSlots = 5;
// The control's fixed voice buffers: a built packet and a received one.
constexpr DWORD kVoiceBufferSize = 240;
constexpr DWORD kVoiceClearBytes = 13;
// Codes the timers post to the volume panel's window.
constexpr WORD MM_PANEL_TICK = 31051;
constexpr WORD MM_PANEL_RECORDER_STATE = 31052;
constexpr DWORD kCommandTimerPeriod = 120;
// In milliseconds, like the command period, so four silence periods fit into one command period (4
// * 30 = 120).
constexpr DWORD kSilenceTimerPeriod = 30;

// Longest server address: its length travels in one byte.
constexpr DWORD kMaxServerAddress = 255;
// A voice packet: flags, an RTP packet of 36 or 16 bytes, a second payload of 24 or 4.
constexpr DWORD kRtpHeaderSize = 12;
// A full RTP packet is the 12-byte header plus 24 payload bytes (36), a short one the header plus
// 4 (16). The second payload travels without a header, which is why its sizes are 24 and 4.
constexpr DWORD kFullFrameSize = 36;
constexpr DWORD kShortFrameSize = 16;
// The smallest packet is one flags byte, a short RTP packet and a short second payload: 1 + 16 + 4
// = 21. The largest is 1 + 36 + 24 = 61, well within kVoiceBufferSize.
constexpr DWORD kMinVoicePacket = 21;
constexpr DWORD kRtpFrameStep = 240;

// One received voice packet split back into its two RTP packets.
struct SplitVoice {
    // Neither byte array is initialised. Only the first firstLength or secondLength bytes hold
    // data, and both lengths start at 0, so read them before the arrays.
    BYTE first[kFullFrameSize];
    DWORD firstLength = 0;
    // This needs the full 36 bytes although at most 24 arrive for it: the second RTP packet also
    // has a 12-byte header, which the wire format leaves out.
    BYTE second[kFullFrameSize];
    DWORD secondLength = 0;
    DWORD senderId = 0;
};
// False for a packet too short for the frames its flags announce.
bool SplitVoicePacket(const BYTE* packet, DWORD length, SplitVoice& out);

// One participant, known by two different numbers. The host interface names people by node id,
// while FindUser and the received voice callback take a user id. Both are plain DWORDs, so the
// compiler does not notice when one is passed in place of the other.
struct AudioUserEntry {
    DWORD nodeId = 0;
    DWORD userId = 0;
    DWORD flags = 0;
    BYTE role = 3;
    // The two booleans can differ for a while: once a grant is sent, speaker is TRUE while
    // confirmed stays FALSE until a speaker list arrives. Code that needs the announced state has
    // to look at confirmed.
    BOOL speaker = FALSE;    // granted: set by the sender of a grant
    BOOL confirmed = FALSE;  // set and cleared only by received speaker lists
    BYTE muteState = 1;
    // The initial value is 255 and not 0, so a new entry does not look as if it held slot 0.
    BYTE channelSlot = 0xFF;
    CCmString userName;
};

// A speaker channel and a listener channel that are kept together. The control stores these in a
// fixed array without a count, so inUse is what tells a filled slot from an empty one.
struct AudioChannelPair {
    CMmChannelInfo speaker;
    CMmChannelInfo listener;
    BOOL inUse = FALSE;
};

// Each base class is one direction of traffic: the host calls in through IMMAudioClient, the
// session library reports joins, roster, channels, commands and voice, the voice channel hands
// over encoded packets and levels, and the prober and bandwidth provider call back through their
// own sinks. They all work on the same members, so a change to the roster or to the floor state
// made for one caller is seen by the others.
class CMMAudioClientCtrl final : public IMmClientSessionSink,
                                 public IMMAudioClient,
                                 public IAudioChannelOwner,
                                 public IAudioJitterProberSink,
                                 public IArmProviderSink {
public:
    explicit CMMAudioClientCtrl(IMMAudioClientSink* hostSink);
    ~CMMAudioClientCtrl();
    // The object holds window handles, library handles and raw interface pointers. A copy would
    // hold the same ones, and both objects would then try to release them.
    CMMAudioClientCtrl(const CMMAudioClientCtrl&) = delete;
    CMMAudioClientCtrl& operator=(const CMMAudioClientCtrl&) = delete;

    // This only replaces the raw pointer. The old sink gets no call and is not released, so its
    // lifetime stays with whoever created it.
    void SetHostSink(IMMAudioClientSink* sink) { m_hostSink = sink; }

    // IMMAudioClient.
    LONG Release(LONG value) override;
    LONG MMIsAudioEquipmentNormal() override;
    LONG MMInitAudio(HWND parent, HWND notifyWindow, const BYTE* ticket, DWORD ticketLength,
                     const MMHostUserInfo* userInfo, BYTE encryption, const BYTE* random, DWORD randomLength,
                     DWORD meetingKey, DWORD siteId, DWORD confId) override;
    // The address comes with an explicit length, which may not pass kMaxServerAddress: 255 is the
    // largest value that fits the one byte it travels in, and 256 would wrap to 0.
    LONG MMStartAudio(const char* address, DWORD addressLength, WORD port, BOOL breakout) override;
    LONG MMGiveupMicrophone(LONG value) override;
    LONG MMGrabMicrophone(LONG value, LONG muteMode) override;
    LONG RequestMicrophone(LONG value) override;
    LONG MMPassMicrophone(const DWORD* nodeIds, LONG count, LONG muteMode) override;
    LONG PassBackMicrophone(const DWORD* nodeIds, LONG count) override;
    LONG MMRaiseHander(LONG value) override;
    LONG MMDisableAllMicrophone(LONG mute) override;
    LONG MMDisableMicrophone(const DWORD* nodeIds, LONG count, LONG mute) override;
    LONG MMGetCurrentSpeaker(DWORD* nodeIds, LONG* count) override;
    LONG MMSetPresenter(LONG presenter) override;
    LONG MMShowVolumePanel(LONG show) override;
    LONG MMDestroyPanelWhenEndConf() override;
    LONG MMSetOption(DWORD type, LONG* value) override;
    LONG MMGetOption(DWORD type, LONG* value) override;

    // This variant takes an application encryption flag and a session key instead of the random
    // block. It overrides nothing, so it can be called only through the concrete class. The flag
    // alone does not turn encryption on, because E2EOn also needs a key that is not empty.
    LONG MMInitAudioEx(HWND parent, HWND notifyWindow, const BYTE* ticket, DWORD ticketLength,
                       const MMHostUserInfo* userInfo, BYTE encryption, DWORD meetingKey, DWORD siteId, DWORD confId,
                       BYTE appEncryption, const BYTE* sessionKey, DWORD keyLength);
    LONG PassBackAndGrabMicrophone(DWORD nodeId, LONG muteMode);
    LONG MMSetHost(LONG host);
    LONG MMActiveSpeaker(LONG active);
    LONG MMRequestUserInfo(DWORD nodeId);
    LONG MMGetLastError();
    // The pointer is borrowed from a unique_ptr and is null as long as no session info has been
    // created. It must not be deleted, nor kept past the life of that object.
    const MMSessionInfo* GetSessionInfo() const { return m_sessionInfo.get(); }
    HANDLE GetMapHandle() const;
    LONG SetSessionConnectOption(LONG value);
    void SetCanUnMuteSelfAnyTime(BOOL flag) { m_canUnmuteSelf = flag; }
    void ReadOptions();

    // IMmClientSessionSink.
    int OnJoinDataRequest(BYTE** buffer, DWORD* length) override;
    void OnJoinResult(DWORD result, DWORD errorCode, DWORD sessionId, DWORD userId) override;
    void OnLeaveResult(DWORD result, DWORD errorCode, DWORD value) override;
    void OnRosterChanged(DWORD kind, CMmRosterInfo* entries, DWORD count) override;
    // This and the other two numbered events have empty bodies: the session may raise them, but
    // they change nothing in the control.
    void OnSessionEvent4(DWORD, DWORD) override {}
    void OnSessionEvent5(DWORD, DWORD) override {}
    void OnChannelChanged(DWORD kind, DWORD value, CMmChannelInfo* channels, DWORD count) override;
    void OnChannelSubscribe(DWORD a, DWORD b) override;
    void OnCommandReceived(DWORD value, DWORD length, const BYTE* bytes) override;
    void OnReceiveVoipData(DWORD channelId, DWORD userId, DWORD a, DWORD b, DWORD length,
                           const BYTE* data) override;
    void OnSessionEvent10(DWORD, DWORD, DWORD, DWORD) override {}
    void OnSessionStatus(DWORD sessionId, DWORD status) override;
    void OnNetworkQuality(DWORD value, DWORD a, DWORD b, DWORD c) override;
    void OnPacketState(DWORD count) override;

    // IAudioChannelOwner.
    void OnSendVoice(const BYTE* packet, DWORD length, WORD codecKind, LONG level) override;
    void OnMicrophoneLevel(LONG level) override;
    void OnSpeakerLevel(LONG level) override;

    // IAudioJitterProberSink.
    int Ping(PingInfo* ping) override;
    int Report(JitterInfo* report) override;

    // IArmProviderSink.
    void OnProviderGone() override;

    // Floor operations beyond the host interface.
    // The panel's microphone box was clicked.
    void OnMicrophoneBox(BOOL checked);
    // The panel's microphone box was double-clicked: sending starts again, and the local user
    // is muted or unmuted.
    void RestartSending();
    void DisableLocalMicrophone(BOOL mute);
    // The panel's speaker box: received voice is played or not.
    void SetSpeakerOn(BOOL on);
    BOOL IsSpeakerOn() const { return m_speakerOn; }
    // Null until an adapter is bound, so callers have to check it before use.
    CAudioGIPSChannel* GetAdapter() const { return m_adapter; }
    int GetWaveInId() const { return m_waveInId; }
    int GetWaveOutId() const { return m_waveOutId; }
    LONG MMStartRVP(DWORD timeStamp, const char* address, BYTE flag, const char* location, BOOL locationGiven);
    LONG MMStopRVP(DWORD value);

    HWND GetOwnWindow() const { return m_window; }
    BOOL IsInitialised() const { return m_initialised; }

    // The recorder started (on) or stopped recording: voice goes to its ring or not.
    void SetVoiceToRecorder(BOOL on);
    BOOL IsVoiceToRecorder() const { return m_voiceToRecorder; }
    bool IsCommandTimerRunning() const { return m_commandTimer.IsRunning(); }

    // The 120 ms tick: frees the voice channels of speakers gone silent.
    void ResetUnusedChannels();

    // State the tests and the later parts read.
    DWORD GetSpeakNumber() const { return m_speakNumber; }
    DWORD GetCodecMode() const { return m_codecMode; }
    DWORD GetJitter() const { return m_jitter; }
    BOOL GetListenMode() const { return m_listenMode; }
    BOOL IsJoined() const { return m_joined; }
    DWORD GetLocalUserId() const { return m_localUserId; }
    IMmClientSession* GetSession() const { return m_session; }
    // A reference to the live table, not a snapshot: what the caller changes here takes effect in
    // the control at once.
    CPlaybackChannelTable& GetPlaybackTable() { return m_playbackTable; }
    CVoipRecordingMap* GetRecordingMap() const { return m_recordingMap.get(); }
    const CAudioControlMsg& GetLastCommand() const { return m_lastCommand; }
    DWORD GetReceivedPackets() const { return m_receivedPackets; }
    DWORD GetDroppedPackets() const { return m_droppedPackets; }
    std::map<DWORD, AudioUserEntry>& Roster() { return m_roster; }
    CSpeakerInfoManager& SpeakerTable() { return m_speakerTable; }
    Prober* GetProber() { return m_prober.get(); }
    CAudioUIPanel& Panel() { return m_panel; }
    BOOL IsPresenter() const { return m_presenter; }
    BOOL IsLocalSpeaker() const { return m_speaker; }
    BOOL IsMuted() const { return m_muted; }
    BOOL IsVoipReady() const { return m_voipReady; }
    DWORD GetRecordingState() const { return m_rvpState; }
    DWORD GetRecordingRequest() const { return m_rvpRequest; }
    // m_speakerChannel exists at all times and cannot itself say whether it is current, so the
    // flag decides and null stands for no channel. The pointer leads into the control, so its
    // contents can change with the next channel switch. The listener getter works the same way.
    const CMmChannelInfo* CurrentSpeakerChannel() const { return m_hasSpeakerChannel ? &m_speakerChannel : nullptr; }
    const CMmChannelInfo* CurrentListenerChannel() const {
        return m_hasListenerChannel ? &m_listenerChannel : nullptr;
    }
    IArmProviderInstance* GetArmInstance() const { return m_armInstance; }
    BOOL IsModem() const { return m_modem; }
    float GetModemBandwidth() const { return m_modemBandwidth; }
    // The crypto entries as a loaded library gives them.
    void SetCryptoForTest(CryptoDataExFn crypt, CryptoFreeFn release) {
        m_cryptoData = crypt;
        m_cryptoFree = release;
    }
    // The key bytes are copied, so the caller may free its buffer afterwards. With a length of 0
    // the stored key is empty and E2EOn stays false even when on is 1.
    void SetAppEncryptionForTest(BYTE on, const BYTE* key, DWORD length) {
        m_appEncryption = on;
        m_sessionKey.assign(key, key + length);
    }

private:
    void AudioDeviceInfo();
    static bool IsRecorderRunning();
    int GetWaveInDeviceID();
    int GetWaveOutDeviceID();
    void CreateOwnWindow(HWND parent);
    void DestroyOwnWindow();
    void UnhookParent(HWND parent, bool parentGoing);
    void ForgetParentWindow();
    LRESULT OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnParentMessage(HWND parent, UINT message, WPARAM wParam, LPARAM lParam);
    // Windows calls a window procedure as a plain function without an object, so this one and
    // ParentProc must be static. The member functions OnWindowMessage and OnParentMessage are
    // their counterparts with access to the control's state.
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ParentProc(HWND parent, UINT message, WPARAM wParam, LPARAM lParam);
    BOOL CreateSessionInstance();
    void DestroySessionInstance();
    void UnInitialize(LONG value);
    // Posted messages are handled after this call has returned, so the value must be a plain
    // number or something that lives on. A pointer to a local variable would be dangling by the
    // time the host reads it.
    void Notify(WORD code, LPARAM value);
    void BindRecorder();
    void EndRecorder();
    // Takes one RTP packet, not a received voice packet. A voice packet splits into two of them,
    // so it needs two deliveries, in order.
    void DeliverRtp(const AudioUserEntry& user, const BYTE* packet, DWORD length, BYTE channel);
    void HandleAudioMessage(const CAudioControlMsg& msg);
    void ReceiveVoice(const BYTE* data, DWORD length);
    void SendSilentPackets();
    void Talking(DWORD nodeId);
    // Three things must hold: the flag is set, the crypto function is present and there is a key.
    // With the flag at 1 and a 16-byte key but no library loaded, the result is still false. A
    // function pointer left set after the library is unloaded would make this true and lead to a
    // call into unmapped code.
    bool E2EOn() const { return m_appEncryption && m_cryptoData && !m_sessionKey.empty(); }
    void LoadCrypto();
    void FreeCrypto();

    // Session events.
    void JoinSucceeded(DWORD sessionId, DWORD userId);
    void RosterAdd(CMmRosterInfo* entries, DWORD count);
    void RosterRemove(CMmRosterInfo* entries, DWORD count);
    void RosterModify(CMmRosterInfo* entries, DWORD count);
    void ChannelAdd(CMmChannelInfo* channels, DWORD count);
    void ChannelRemove(CMmChannelInfo* channels, DWORD count);
    void ChannelModify(CMmChannelInfo* channels, DWORD count);

    // Floor control.
    AudioUserEntry* FindUser(DWORD userId);
    // windows.h defines SendMessage as a macro, so this member is really named SendMessageA or
    // SendMessageW. Callers get the same replacement because this header includes windows.h.
    // Inside the class the name hides the Win32 function, which must be written ::SendMessage
    // there.
    bool SendMessage(const CAudioControlMsg& msg);
    // The list is taken by value, so it can be reordered or trimmed without touching the caller's
    // copy, and a caller that is done with its list can move it in.
    bool SendSpeakerList(std::vector<AudioSpeakerEntry> entries);
    bool SendMute(std::vector<AudioMuteEntry> entries);
    void PublishFlags(DWORD flags);
    LONG PassMicrophone_1(DWORD nodeId, BOOL needMute, LONG muteMode);
    // The speakers to pass back for a pass to the target (0: none); false when the target
    // already holds the floor.
    bool DoPassbackMicrophone(DWORD targetUserId, std::vector<DWORD>& chosen);
    std::vector<DWORD> ChooseSpeakersToPassBack(DWORD number);
    LONG DisableMicrophone(const DWORD* nodeIds, LONG count, BOOL mute, BOOL bySelf);
    // Both words are needed to tell a flag that has just changed from one that was already set.
    // Going from 0x00800000 to 0x40800000 changes only the presenter bit, although the muted bit
    // is set in the new word too.
    void ApplyFlagsChange(AudioUserEntry& user, DWORD oldFlags, DWORD newFlags);
    void PresenterChanged(AudioUserEntry& user, BOOL flag);
    void MuteChanged(AudioUserEntry& user, BOOL mute, BOOL bySelf);
    void SpeakerChanged(AudioUserEntry& user, BYTE state, LONG channel, BYTE flags);
    void ReceiveSpeakerList(const AudioSpeakerList& list);
    void ChangeChannel(BOOL toSpeaker);
    void SetRecord(BOOL on);
    void SetEngineSpeakerSettings(BOOL speaker);

    // Options, recording, modem.
    void SendOptionMessage(DWORD speakers, DWORD codecMode);
    void ReceiveOption(const AudioOptionChange& change);
    void SendRecordStart();
    void SendRecordStop();
    void SendDueRecordingMessages();
    void ReceiveAppStatus(const AudioSidValue& report);
    void ReceiveAppInfo(const AudioAppInfo& info);
    void SendRecorderSpeakers();
    void AdjustModemBandwidth();
    void CreateArmInstance();
    void DestroyArmInstance();
    void OnCommandTick();
    void OnSilenceTick();
    void StopTimers();

    // The only pointer member here without a default value, so the constructor has to set it.
    IMMAudioClientSink* m_hostSink;
    HWND m_notifyWindow = nullptr;
    BOOL m_postNotifications = TRUE;
    HWND m_volumeWindow = nullptr;
    HWND m_window = nullptr;
    CFollowParentWindow m_follow;
    // The parent's own window procedure while ParentProc stands in for it. It is needed to pass
    // messages on and to put the parent back as it was; if it were lost, the parent window could
    // no longer work normally.
    WNDPROC m_parentProc = nullptr;
    std::unique_ptr<CVolumeWindowSkin> m_skin;

    HMODULE m_sessionLibrary = nullptr;
    // The object's code lives in m_sessionLibrary, so it must be released before that library is
    // freed. The other way round, the release call would jump into unmapped memory.
    IMmClientSession* m_session = nullptr;
    std::string m_serverAddress;
    WORD m_serverPort = 0;
    BOOL m_breakout = FALSE;
    std::vector<BYTE> m_ticket;
    std::vector<BYTE> m_random;
    BYTE m_encryption = 0;
    DWORD m_meetingKey = 0;
    DWORD m_siteId = 0;
    DWORD m_confId = 0;
    std::unique_ptr<AudioJoinUserInfo> m_userInfo;
    std::unique_ptr<MMSessionInfo> m_sessionInfo;
    BOOL m_joined = FALSE;
    DWORD m_sessionId = 0;
    DWORD m_localUserId = 0;
    DWORD m_previousUserId = 0;
    DWORD m_localNodeId = 0;
    LONG m_lastError = 0;

    // A std::map keeps its entries in place when others are added or removed, so a pointer from
    // FindUser stays valid until that very entry is erased. Do not hold one across a roster
    // removal.
    std::map<DWORD, AudioUserEntry> m_roster;
    BOOL m_presenter = FALSE;
    BOOL m_host = FALSE;
    BOOL m_speaker = FALSE;
    BOOL m_canUnmuteSelf = FALSE;
    BOOL m_speakerConfirmed = FALSE;
    BOOL m_muted = FALSE;
    // Tells who muted the local user, so it has a meaning only together with m_muted.
    BOOL m_mutedBySelf = FALSE;
    BOOL m_pttRequest = FALSE;
    BOOL m_voipReady = FALSE;
    BOOL m_attendeeIdle = FALSE;
    BOOL m_optionReceived = FALSE;
    BOOL m_optionSent = FALSE;
    DWORD m_lastRemovedSpeaker = 0;
    // A pass that is waiting. There is room for kPendingPasses of them and no separate count, so
    // whether a slot is taken has to be read from the slot itself.
    struct PendingPass {
        DWORD nodeId = 0;
        LONG mode = 0;
    };
    PendingPass m_pending[kPendingPasses];
    CSpeakerInfoManager m_speakerTable;
    CAudioUIPanel m_panel;

    CMmChannelInfo m_speakerChannel;
    CMmChannelInfo m_previousSpeakerChannel;
    CMmChannelInfo m_listenerChannel;
    CMmChannelInfo m_previousListenerChannel;
    BOOL m_hasSpeakerChannel = FALSE;
    BOOL m_hasListenerChannel = FALSE;
    AudioChannelPair m_knownChannels[kKnownChannelSlots];

    // Network recording.
    DWORD m_rvpState = 2;
    // Kept apart from m_rvpState because what was asked for and what the recording is doing can
    // differ for a time. Both start at 2, so a new control has no open difference between them.
    DWORD m_rvpRequest = 2;
    DWORD m_rvpStopValue = 0;
    DWORD m_rvpTimeStamp = 0;
    CCmString m_rvpAddress;
    BYTE m_rvpFlag = 0;
    CCmString m_rvpLocation;
    std::vector<AudioRecorderSpeaker> m_lastRecorderSpeakers;

    // Modem bandwidth control.
    HMODULE m_armLibrary = nullptr;
    IArmProvider* m_armProvider = nullptr;
    // The library, the provider and this instance build on one another, so they are taken down in
    // the opposite order: instance, provider, library.
    IArmProviderInstance* m_armInstance = nullptr;
    BOOL m_armProviderCreated = FALSE;
    BOOL m_armInstanceCreated = FALSE;
    BOOL m_modem = FALSE;
    float m_modemBandwidth = 0;
    // No real speaker count is -1, so the starting value cannot be confused with a count of 0.
    LONG m_modemSpeakers = -1;

    std::unique_ptr<Prober> m_prober;
    DWORD m_speakNumber = 7;
    BOOL m_listenMode = FALSE;
    DWORD m_jitter = 5;
    BOOL m_agc = TRUE;
    BOOL m_aec = TRUE;
    DWORD m_codecMode = 1;

    BOOL m_playbackPresent = FALSE;
    BOOL m_recordPresent = FALSE;
    // The voice engine would not open its channels at initialisation: no voice either way.
    BOOL m_engineFailed = FALSE;
    // Windows numbers its wave devices from 0, so 0 is a real device and a missing one shows as a
    // negative id.
    int m_waveInId = -1;
    int m_waveOutId = -1;
    BOOL m_speakerOn = TRUE;

    CAudioGIPSChannel* m_adapter = nullptr;
    CPlaybackChannelTable m_playbackTable;
    DWORD m_sentPackets = 0;
    DWORD m_sendCount = 0;
    DWORD m_talkCount = 0;
    // A voice packet carries two frames, but frames come from the encoder one at a time, so the
    // first waits here for its partner. A length of 0 means that none is waiting; the bytes
    // themselves are not initialised.
    BYTE m_pendingFrame[kVoiceBufferSize];
    DWORD m_pendingLength = 0;
    LONG m_pendingLevel = 0;
    BYTE m_sendBuffer[kVoiceBufferSize];
    // Separate from the send buffer, so a packet that arrives does not overwrite one that is being
    // built.
    BYTE m_receiveBuffer[kVoiceBufferSize];
    DWORD m_lastTimeStamp = 0;
    // RTP sequence numbers have 16 bits and wrap: after 65535 comes 0. WORD wraps the same way
    // when the sum is stored back, but a plain greater-than comparison fails at that point.
    WORD m_lastSequence = 0;
    DWORD m_receivedPackets = 0;
    DWORD m_droppedPackets = 0;
    BOOL m_silence = TRUE;

    std::unique_ptr<CVoipRecordingMap> m_recordingMap;
    // Starts FALSE, so a bound recorder ring alone gets no voice until SetVoiceToRecorder turns it
    // on.
    BOOL m_voiceToRecorder = FALSE;
    // A std::mutex is not recursive: a method that holds it must not call another one that takes
    // it.
    std::mutex m_ringLock;
    // Where the timers post: the volume panel's window (the control's own window).
    std::atomic<HWND> m_panelWindow{nullptr};
    // Members are destroyed in reverse order, so both timers go before the window handle they post
    // to, the ring lock and the recording map. Moving them above those members would let a timer
    // outlive what its tick relies on.
    CMultimediaTimer m_commandTimer;
    CMultimediaTimer m_silenceTimer;

    BYTE m_appEncryption = 0;
    std::vector<BYTE> m_sessionKey;
    HMODULE m_cryptoLibrary = nullptr;
    // Points into m_cryptoLibrary and is valid only while that is loaded. The same holds for
    // m_cryptoFree, so both belong to the library's lifetime.
    CryptoDataExFn m_cryptoData = nullptr;
    CryptoFreeFn m_cryptoFree = nullptr;
    BOOL m_initialised = FALSE;
    CAudioControlMsg m_lastCommand;
};
