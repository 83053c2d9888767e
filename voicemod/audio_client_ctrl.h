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

#include "audio_gips_channel.h"
#include "audio_message.h"
#include "multimedia_timer.h"
#include "mmlink/client_session.h"
#include "playback_channel_table.h"
#include "recording_map.h"
#include "voicemod/audio_client.h"

// WM_COMMAND codes posted to the host's notification window.
constexpr WORD MM_NOTIFY_SESSION_STATUS = 31015;
constexpr WORD MM_NOTIFY_FIRST_JOIN = 31016;
constexpr WORD MM_NOTIFY_REJOIN = 31017;
constexpr WORD MM_NOTIFY_USER_IN_SESSION = 31005;
constexpr WORD MM_NOTIFY_USER_LEFT = 31004;
// Codes the timers post to the volume panel's window.
constexpr WORD MM_PANEL_TICK = 31051;
constexpr WORD MM_PANEL_RECORDER_STATE = 31052;
constexpr DWORD kCommandTimerPeriod = 120;
constexpr DWORD kSilenceTimerPeriod = 30;

// Longest server address: its length travels in one byte.
constexpr DWORD kMaxServerAddress = 255;
// A voice packet: flags, an RTP packet of 36 or 16 bytes, a second payload of 24 or 4.
constexpr DWORD kRtpHeaderSize = 12;
constexpr DWORD kFullFrameSize = 36;
constexpr DWORD kShortFrameSize = 16;
constexpr DWORD kMinVoicePacket = 21;
constexpr DWORD kRtpFrameStep = 240;

// One received voice packet split back into its two RTP packets.
struct SplitVoice {
    BYTE first[kFullFrameSize];
    DWORD firstLength = 0;
    BYTE second[kFullFrameSize];
    DWORD secondLength = 0;
    DWORD senderId = 0;
};
// False for a packet too short for the frames its flags announce.
bool SplitVoicePacket(const BYTE* packet, DWORD length, SplitVoice& out);

struct AudioUserEntry {
    DWORD nodeId = 0;
    DWORD userId = 0;
    DWORD flags = 0;
    BYTE role = 3;
    BOOL speaker = FALSE;
    BOOL confirmed = FALSE;
    BYTE muteState = 1;
    BYTE channelSlot = 0xFF;
    CCmString userName;
};

class CMMAudioClientCtrl final : public IMmClientSessionSink, public IMMAudioClient, public IAudioChannelOwner {
public:
    explicit CMMAudioClientCtrl(IMMAudioClientSink* hostSink);
    ~CMMAudioClientCtrl();
    CMMAudioClientCtrl(const CMMAudioClientCtrl&) = delete;
    CMMAudioClientCtrl& operator=(const CMMAudioClientCtrl&) = delete;

    void SetHostSink(IMMAudioClientSink* sink) { m_hostSink = sink; }

    // IMMAudioClient.
    LONG Release(LONG value) override;
    LONG MMIsAudioEquipmentNormal() override;
    LONG MMInitAudio(HWND parent, HWND notifyWindow, const BYTE* ticket, DWORD ticketLength,
                     const MMHostUserInfo* userInfo, BYTE encryption, const BYTE* random, DWORD randomLength,
                     DWORD meetingKey, DWORD siteId, DWORD confId) override;
    LONG MMStartAudio(const char* address, DWORD addressLength, WORD port, BOOL breakout) override;
    LONG MMGiveupMicrophone(LONG value) override;
    LONG MMGrabMicrophone(LONG value, LONG muteMode) override;
    LONG RequestMicrophone(LONG value) override;
    LONG MMPassMicrophone(DWORD nodeId, LONG needMute, LONG muteMode) override;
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

    LONG MMInitAudioEx(HWND parent, HWND notifyWindow, const BYTE* ticket, DWORD ticketLength,
                       const MMHostUserInfo* userInfo, BYTE encryption, DWORD meetingKey, DWORD siteId, DWORD confId,
                       BYTE appEncryption, const BYTE* sessionKey, DWORD keyLength);
    LONG PassBackAndGrabMicrophone(DWORD nodeId, LONG muteMode);
    LONG MMSetHost(LONG host);
    LONG MMActiveSpeaker(LONG active);
    LONG MMRequestUserInfo(DWORD nodeId);
    LONG MMGetLastError();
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
    CPlaybackChannelTable& GetPlaybackTable() { return m_playbackTable; }
    CVoipRecordingMap* GetRecordingMap() const { return m_recordingMap.get(); }
    const CAudioControlMsg& GetLastCommand() const { return m_lastCommand; }
    DWORD GetReceivedPackets() const { return m_receivedPackets; }
    DWORD GetDroppedPackets() const { return m_droppedPackets; }
    std::map<DWORD, AudioUserEntry>& Roster() { return m_roster; }

private:
    void AudioDeviceInfo();
    void CreateOwnWindow(HWND parent);
    void DestroyOwnWindow();
    LRESULT OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnParentMessage(HWND parent, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ParentProc(HWND parent, UINT message, WPARAM wParam, LPARAM lParam);
    BOOL CreateSessionInstance();
    void DestroySessionInstance();
    void UnInitialize(LONG value);
    void Notify(WORD code, LPARAM value);
    void BindRecorder();
    void EndRecorder();
    void DeliverRtp(const AudioUserEntry& user, const BYTE* packet, DWORD length, BYTE channel);
    void HandleAudioMessage(const CAudioControlMsg& msg);
    void OnCommandTick();
    void OnSilenceTick();
    void StopTimers();

    IMMAudioClientSink* m_hostSink;
    HWND m_notifyWindow = nullptr;
    BOOL m_postNotifications = TRUE;
    HWND m_volumeWindow = nullptr;
    HWND m_window = nullptr;
    WNDPROC m_parentProc = nullptr;

    HMODULE m_sessionLibrary = nullptr;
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

    std::map<DWORD, AudioUserEntry> m_roster;
    BOOL m_presenter = FALSE;
    BOOL m_host = FALSE;
    BOOL m_speaker = FALSE;
    BOOL m_canUnmuteSelf = FALSE;

    DWORD m_speakNumber = 7;
    BOOL m_listenMode = FALSE;
    DWORD m_jitter = 5;
    BOOL m_agc = TRUE;
    BOOL m_aec = TRUE;
    DWORD m_codecMode = 1;

    BOOL m_playbackPresent = FALSE;
    BOOL m_recordPresent = FALSE;
    int m_waveInId = -1;
    int m_waveOutId = -1;
    BOOL m_speakerOn = TRUE;

    CAudioGIPSChannel* m_adapter = nullptr;
    CPlaybackChannelTable m_playbackTable;
    DWORD m_sentPackets = 0;
    DWORD m_receivedPackets = 0;
    DWORD m_droppedPackets = 0;
    BOOL m_silence = TRUE;

    std::unique_ptr<CVoipRecordingMap> m_recordingMap;
    BOOL m_voiceToRecorder = FALSE;
    std::mutex m_ringLock;
    // Where the timers post: the volume panel's window (the control's own window).
    std::atomic<HWND> m_panelWindow{nullptr};
    CMultimediaTimer m_commandTimer;
    CMultimediaTimer m_silenceTimer;

    BYTE m_appEncryption = 0;
    std::vector<BYTE> m_sessionKey;
    BOOL m_initialised = FALSE;
    CAudioControlMsg m_lastCommand;
};
