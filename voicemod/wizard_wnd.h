// CWizardWnd: the audio set-up wizard, seven pages in one window: devices, speaker volume with
// the sample voice, a recording of the user's voice with its replay, speakers or headphones,
// gain control and echo cancellation. Finish stores the choices for the client control.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gsm_codec.h"
#include "hover_tip.h"
#include "mixer_lines.h"
#include "wave_channel.h"

// m_nStatus values.
constexpr LONG STATUS_RECORDING = 1;
constexpr LONG STATUS_PLAYING_SAMPLE = 2;
constexpr LONG STATUS_STOPED = 4;
constexpr LONG STATUS_PLAYING_RECORD = 5;

// Child ids.
enum : int {
    kWizardBack = 1001,
    kWizardNext = 1002,
    kWizardCancel = 1003,
    kWizardPlaybackCombo = 1101,
    kWizardRecordingCombo = 1102,
    kWizardPlaybackLabel = 1103,
    kWizardRecordingLabel = 1104,
    kWizardPlaySample = 1201,
    kWizardSpeakerSlider = 1202,
    kWizardSpeakerLabel = 1203,
    kWizardRecord = 1301,
    kWizardPlayRecord = 1302,
    kWizardMicrophoneSlider = 1303,
    kWizardMicrophoneLabel = 1304,
    kWizardSpeakersRadio = 1401,
    kWizardHeadphonesRadio = 1402,
    kWizardSpeakersText = 1403,
    kWizardHeadphonesText = 1404,
    kWizardAgcCheck = 1501,
    kWizardAecCheck = 1502,
};

constexpr int kWizardPages = 7;
constexpr int kWizardX = 250;
constexpr int kWizardY = 100;
constexpr int kWizardWidth = 450;
constexpr int kWizardHeight = 325;
constexpr DWORD kWizardFrameBytes = 320;
constexpr DWORD kWizardMaxFrames = 300;
constexpr int kWizardMeterLeft = 168;
constexpr int kWizardMeterTop = 173;
constexpr int kWizardMeterBottom = 188;
constexpr int kWizardMeterRightGap = 65;

class CWizardWnd {
public:
    CWizardWnd();
    ~CWizardWnd();
    CWizardWnd(const CWizardWnd&) = delete;
    CWizardWnd& operator=(const CWizardWnd&) = delete;

    static BOOL RegisterWindowClass();
    // At unload: a copy of the library loaded later must not meet this copy's procedure.
    static void UnregisterWindowClass();
    // The wizard window, titled, at 250,100, 450 by 325, owned by the window.
    HWND Create(HWND owner);
    HWND Window() const { return m_window; }
    BOOL IsFinished() const { return m_finished; }
    int Page() const { return m_page; }
    LONG Status() const { return m_nStatus.load(); }
    // The priorities the record and replay threads run at (0 until they started).
    int RecordThreadPriority() const { return m_recordPriority.load(); }
    int ReplayThreadPriority() const { return m_replayPriority.load(); }
    // The mean the meter showed last (-1: cleared).
    int LastMeterMean() const { return m_lastMeterMean.load(); }
    HWND Child(int id) const { return m_window ? GetDlgItem(m_window, id) : nullptr; }
    int FocusedButton() const { return m_focusButton; }
    DWORD RecordedBytes();
    std::vector<BYTE> Recording();
    const std::string& PlaybackName() const { return m_playName; }
    const std::string& RecordingName() const { return m_recordName; }
    int PlaybackDevice() const { return m_playDeviceId; }
    int RecordingDevice() const { return m_recordDeviceId; }
    int SpeakerVolume() const { return m_speakerVolume; }
    int MicrophoneVolume() const { return m_microphoneVolume; }
    CMixerLineControl* MixerLines() { return m_mixerLines.get(); }
    CHoverTip& DeviceTip() { return m_deviceTip; }
    // Where the sample voice is read from (beside the module by default).
    void SetSampleVoicePath(const std::string& path) { m_samplePath = path; }

    // The meter of one 20 ms frame: its mean absolute amplitude as lit blocks; cleared without
    // samples. On the window's thread.
    void DrawLevelMeter(const SHORT* samples, DWORD count);
    void DrawMeterMean(int mean);

    void OnClickNext();
    void OnClickBack();
    void OnClickPlaySample();
    void OnClickRecord();
    void OnClickRecordPlay();
    void OnDeviceTipTimer();

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK WizardKeyboardHook(int code, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCreate();
    void OnDestroy();
    void OnPaint();
    void OnCommand(WORD id, WORD code);
    void OnKeyDown(WPARAM key);
    void OnSysCommand();
    void OnHScroll(WORD code, HWND slider);
    void OnControlChange(HMIXER mixer, DWORD controlId);
    void OnPlaybackDeviceChange();
    void OnRecordingDeviceChange();
    void CreateComponents();
    void GetDeviceName();
    void FillDeviceCombo(bool input);
    void ShowPage();
    void StopAudio();
    void EndSample();
    void StopThreads();
    void PressButton(int button);
    void ShowMessage(UINT id);
    void PostMeter(const SHORT* samples, DWORD count);
    void RecordThread();
    void ReplayThread();
    void RecordOnce();
    void ReplayOnce();
    void PlaySample();

    HWND m_window = nullptr;
    int m_page = 0;
    int m_focusButton = 1;
    std::atomic<LONG> m_nStatus{STATUS_STOPED};
    std::atomic<LONG> m_display{1};
    int m_playDeviceId = -1;
    int m_recordDeviceId = -1;
    std::string m_playName;
    std::string m_recordName;
    std::vector<int> m_playIds;
    std::vector<int> m_recordIds;
    int m_speakerVolume = 30;
    int m_microphoneVolume = 30;
    BOOL m_listenMode = FALSE;
    BOOL m_agc = TRUE;
    BOOL m_aec = TRUE;
    BOOL m_finished = FALSE;
    BOOL m_noPlayDevice = FALSE;
    BOOL m_noRecordDevice = FALSE;

    std::unique_ptr<CWavePlayChannel> m_pPlayChannel;
    std::unique_ptr<CWaveRecordChannel> m_pRecordChannel;
    std::unique_ptr<CMBGSM610Codec> m_pCodec;
    std::unique_ptr<CMixerLineControl> m_mixerLines;
    int m_playMixerId = -1;
    int m_recordMixerId = -1;

    std::mutex m_recordLock;
    std::vector<std::vector<BYTE>> m_frames;
    DWORD m_recordedBytes = 0;
    std::vector<BYTE> m_sample;
    std::string m_samplePath;

    std::thread m_recordThread;
    std::thread m_replayThread;
    std::thread m_sampleThread;
    HANDLE m_recordStart = nullptr;
    HANDLE m_replayStart = nullptr;
    HANDLE m_replayDone = nullptr;
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_recordRunning{false};
    std::atomic<bool> m_sampleStop{false};
    std::atomic<int> m_pendingMean{-1};

    std::vector<std::string> m_playDescriptions;
    std::vector<std::string> m_recordDescriptions;
    char m_title[128] = {};
    char m_playText[64] = {};
    char m_recordText[64] = {};
    char m_recordingText[64] = {};
    char m_meterText[64] = {};
    std::atomic<int> m_lastMeterMean{-1};
    std::atomic<int> m_recordPriority{0};
    std::atomic<int> m_replayPriority{0};
    HBITMAP m_bitmaps[6] = {};
    HICON m_icon = nullptr;
    HFONT m_font = nullptr;
    HBRUSH m_grey = nullptr;
    HHOOK m_hook = nullptr;
    CHoverTip m_deviceTip;
};
