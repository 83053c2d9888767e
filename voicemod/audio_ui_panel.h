// CAudioUIPanel: the volume panel inside the client control's window: speaker and microphone
// sliders over the system mixer, their mute boxes, level meters and icons with hover tips. It
// also relays the control's two periodic commands, which its timers may only post.
#pragma once

#include <windows.h>

#include <memory>

#include "hover_tip.h"
#include "mixer_lines.h"
#include "volume_window_skin.h"

class CMMAudioClientCtrl;

// Child ids and timers of the panel.
constexpr int kPanelSpeakerTrackbar = 73;
constexpr int kPanelMicrophoneTrackbar = 77;
constexpr int kPanelSpeakerBox = 81;
constexpr int kPanelMicrophoneBox = 85;
constexpr UINT_PTR kPanelMicrophoneMeterTimer = 13;
constexpr UINT_PTR kPanelSpeakerMeterTimer = 14;
constexpr UINT_PTR kPanelHoverTimer = 15;
constexpr int kPanelWidth = 278;
constexpr int kPanelHeight = 290;
constexpr COLORREF kPanelGrey = RGB(0xE7, 0xE7, 0xE7);
constexpr COLORREF kMeterOff = RGB(0, 120, 0);
constexpr COLORREF kMeterOn = RGB(0, 255, 0);
// The volume a side shows without a stored value or without a mixer.
constexpr int kPanelDefaultVolume = 30;

class CAudioUIPanel {
public:
    CAudioUIPanel() = default;
    ~CAudioUIPanel() { Destroy(); }
    CAudioUIPanel(const CAudioUIPanel&) = delete;
    CAudioUIPanel& operator=(const CAudioUIPanel&) = delete;
    // At unload: a copy of the library loaded later must not meet this copy's procedure.
    static void UnregisterWindowClass();

    // The devices whose mixers the panel drives when it has no control to ask.
    void SetDeviceIds(int waveInId, int waveOutId) {
        m_waveInId = waveInId;
        m_waveOutId = waveOutId;
    }
    // A visible child of the window at 0,0, 278 by 290.
    BOOL Create(HWND parent, CMMAudioClientCtrl* control);
    void Destroy();
    HWND Window() const { return m_window; }

    // From the control: the voice engine's levels (above 8 is a full meter), the mute box.
    void SetSpeakerLevel(LONG level);
    void SetMicrophoneLevel(LONG level);
    void SetMicrophoneBox(BOOL checked);
    void CheckMicrophoneBox(BOOL checked) { SetMicrophoneBox(checked); }
    BOOL IsMicrophoneBoxChecked() const { return m_microphoneMuted; }
    BOOL IsSpeakerBoxChecked() const { return m_speakerMuted; }
    BOOL IsMutedByMixer() const { return m_mutedByMixer; }
    LONG GetMicrophoneLevel() const { return m_microphoneLevel; }
    LONG GetSpeakerLevel() const { return m_speakerLevel; }
    int GetPlayMixerId() const { return m_playMixerId; }
    int GetRecordMixerId() const { return m_recordMixerId; }
    CMixerLineControl& Mixer() { return m_mixer; }
    CHoverTip& SpeakerTip() { return m_speakerTip; }
    CHoverTip& MicrophoneTip() { return m_microphoneTip; }

    // Handlers, reached through the window.
    void OnHoverTimer();
    void OnMixerControlChange(HMIXER mixer, DWORD controlId);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCreate();
    void OnDestroy();
    void OnPaint();
    void OnTimer(UINT_PTR id);
    void OnHScroll(WORD code, HWND trackbar);
    void OnSpeakerMute();
    void OnMicrophoneMute();
    void OnSpeakerDoubleClick();
    void OnMicrophoneDoubleClick();
    void ApplySpeakerBox(BOOL checked);
    void SaveMixerSettings();
    void CreateControls();
    void SyncFromMixer();
    void ShowSpeakerVolume();
    void ShowMicrophoneVolume();
    void DrawMeter(HDC dc, int top, LONG level);
    void DrawIcons(HDC dc);
    void RestartMeterTimer(UINT_PTR id);
    int TrackbarPosition(int id) const;
    void SetTrackbarPosition(int id, int position);
    int ReadStoredVolume(BOOL record) const;
    void StoreVolume(BOOL record, int volume);

    CMixerLineControl m_mixer;
    // The library's background and control-colour helpers, while the window exists.
    std::unique_ptr<CVolumeWindowSkin> m_skin;
    CMMAudioClientCtrl* m_control = nullptr;
    HWND m_window = nullptr;
    HWND m_speakerBox = nullptr;
    HWND m_microphoneBox = nullptr;
    HWND m_speakerTrackbar = nullptr;
    HWND m_microphoneTrackbar = nullptr;
    WNDPROC m_boxProc = nullptr;
    CHoverTip m_speakerTip;
    CHoverTip m_microphoneTip;
    BOOL m_microphoneMuted = FALSE;
    BOOL m_speakerMuted = FALSE;
    int m_recordLinked = 0;
    int m_playLinked = 0;
    BOOL m_microphoneTimerIdle = TRUE;
    BOOL m_speakerTimerIdle = TRUE;
    LONG m_microphoneLevel = 0;
    LONG m_speakerLevel = 0;
    LONG m_microphoneDrawn = -1;
    LONG m_speakerDrawn = -1;
    int m_microphoneVolume = kPanelDefaultVolume;
    int m_speakerVolume = kPanelDefaultVolume;
    CMBMixer m_lookup;
    int m_playMixerId = -1;
    int m_recordMixerId = -1;
    int m_waveInId = -1;
    int m_waveOutId = -1;
    HFONT m_font = nullptr;
    HBRUSH m_grey = nullptr;
    HICON m_icons[4] = {};
    char m_microphoneText[64] = {};
    char m_speakerText[64] = {};
    char m_microphoneMutedText[64] = {};
    char m_speakerMutedText[64] = {};
    BOOL m_mutedByMixer = FALSE;
};
