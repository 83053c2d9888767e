/*
 * Runs a child window that keeps two sliders and two mute boxes in step with the system mixer and
 * draws a level meter and an icon for each side. Create hands the object to the window procedure,
 * which keeps it as a window property and passes messages to OnMessage. A slider release is stored
 * and written to the mixer, and changes reported by the mixer come back through
 * OnMixerControlChange to move the slider or the speaker box. Levels arrive from outside through
 * the two level setters and fall to zero by timer when no more come. OnCreate must find and open
 * the mixers before it builds the controls, because the controls are then filled from the mixers
 * and last from stored volumes.
 */
#include "audio_ui_panel.h"

#include "audio_client_ctrl.h"
#include "module_services.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr char kPanelClass[] = "OrvAudioUIPanel";
constexpr char kPanelProperty[] = "OrvAudioUIPanelObject";
// Milliseconds without a new level after which OnTimer drops a meter to zero.
constexpr UINT kMeterLevelTimeout = 500;
constexpr UINT kHoverPeriod = 1000;
constexpr LONG kFullMeter = 9;
constexpr int kMeterLeft = 165;
constexpr int kMeterRightGap = 30;
constexpr int kMeterHeight = 12;
constexpr int kSpeakerMeterTop = 78;
constexpr int kMicrophoneMeterTop = 158;
constexpr int kSegmentStep = 3;
constexpr int kSegmentWidth = 2;
constexpr int kIconLeft = 20;
constexpr int kIconSize = 16;
constexpr int kSpeakerIconTop = 30;
constexpr int kMicrophoneIconTop = 110;
constexpr int kTrackbarRange = 100;
constexpr int kTrackbarTicks = 20;
constexpr DWORD kTrackbarStyle = 0x2009;
constexpr DWORD kMuteBoxStyle = 0x103;
constexpr UINT kMuteString = 25001;
constexpr UINT kMicrophoneString = 25055;
constexpr UINT kSpeakerString = 25056;
constexpr UINT kMicrophoneMutedString = 25057;
constexpr UINT kSpeakerMutedString = 25058;
constexpr WORD kIconMicrophone = 26402;
constexpr WORD kIconMicrophoneMuted = 26403;
constexpr WORD kIconSpeaker = 26404;
constexpr WORD kIconSpeakerMuted = 26405;
constexpr LANGID kJapanese = 1041;
constexpr BYTE kShiftJisCharset = 128;
constexpr DWORD kStoredRecordDevice = 101;
constexpr DWORD kStoredRecordVolume = 102;
constexpr DWORD kStoredPlayDevice = 201;
constexpr DWORD kStoredPlayVolume = 202;
// The top four bits of a mixer control type hold its class, so one masked comparison accepts a
// volume control and other faders alike.
constexpr DWORD kFaderClass = 0x50000000u;
constexpr DWORD kControlClassMask = 0xF0000000u;

// Falls back to the built-in English text when the string resource does not load. The size is that
// of the whole buffer, terminator included.
void PanelText(UINT id, const char* fallback, char* out, int size) {
    if (LoadResString(id, out, size) <= 0)
        CopyStringBounded(out, fallback, static_cast<size_t>(size));
}

void RegisterPanelClass(WNDPROC proc) {
    WNDCLASSA existing{};
    // The class outlives a single panel, so a later Create finds it registered and keeps it as it
    // is. No background brush is set below, which leaves erasing to OnMessage.
    if (GetClassInfoA(GetVoicemodModule(), kPanelClass, &existing))
        return;
    WNDCLASSA windowClass{};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = proc;
    windowClass.hInstance = GetVoicemodModule();
    windowClass.lpszClassName = kPanelClass;
    RegisterClassA(&windowClass);
}

// Accepts the wave-out source line besides the output destinations, since a change on either can
// concern playback. OnMixerControlChange also compares the mixer handle, because the component
// type alone does not tell which open mixer sent the change.
bool PanelPlayLine(DWORD component) {
    return component == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS || component == MIXERLINE_COMPONENTTYPE_DST_HEADPHONES ||
           component == MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
}

bool PanelRecordLine(DWORD component) {
    return component == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE || component == MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
}

}  // namespace

// Windows refuses to unregister a class while a window of it exists, so the panels must be
// destroyed first.
void CAudioUIPanel::UnregisterWindowClass() { UnregisterClassA(kPanelClass, GetVoicemodModule()); }

// While a window exists a second call returns TRUE and ignores both arguments. A given control
// overrides the ids from SetDeviceIds; with a null control those ids stay in force. The control is
// only borrowed and must outlive its use here.
BOOL CAudioUIPanel::Create(HWND parent, CMMAudioClientCtrl* control) {
    if (m_window)
        return TRUE;
    // Set before CreateWindowExA, because WM_CREATE arrives inside that call and OnCreate already
    // reads the control and both device ids.
    m_control = control;
    if (control) {
        m_waveInId = control->GetWaveInId();
        m_waveOutId = control->GetWaveOutId();
    }
    RegisterPanelClass(&CAudioUIPanel::WindowProc);
    m_window = CreateWindowExA(0, kPanelClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, kPanelWidth,
                               kPanelHeight, parent, nullptr, GetVoicemodModule(), this);
    return m_window != nullptr;
}

// DestroyWindow returns only after WM_DESTROY and WM_NCDESTROY have run, so OnDestroy has stored
// the volumes and freed the drawing objects by then. It has to be called on the thread that made
// the window. A repeated call finds m_window null and does nothing.
void CAudioUIPanel::Destroy() {
    if (m_window && IsWindow(m_window))
        DestroyWindow(m_window);
    m_window = nullptr;
}

LRESULT CALLBACK CAudioUIPanel::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The property is attached here so that WM_CREATE, which follows, already finds its panel.
    // m_window is filled in now as well, since OnCreate needs it before CreateWindowExA has
    // returned. Messages that come earlier have no property and get the default handling.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        auto* panel = static_cast<CAudioUIPanel*>(create->lpCreateParams);
        SetPropA(window, kPanelProperty, panel);
        panel->m_window = window;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    auto* panel = static_cast<CAudioUIPanel*>(GetPropA(window, kPanelProperty));
    if (!panel)
        return DefWindowProcA(window, message, wParam, lParam);
    // This is the last message a window receives. Clearing m_window makes later level calls skip
    // drawing and lets Create build a new window.
    if (message == WM_NCDESTROY) {
        RemovePropA(window, kPanelProperty);
        panel->m_window = nullptr;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    return panel->OnMessage(message, wParam, lParam);
}

// The mute boxes pass their double clicks to the panel instead of pressing themselves again.
LRESULT CALLBACK CAudioUIPanel::BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* panel = static_cast<CAudioUIPanel*>(GetPropA(box, kPanelProperty));
    if (!panel)
        return DefWindowProcA(box, message, wParam, lParam);
    // The first press of a double click has already gone through as an ordinary click, so the
    // handlers below work from the state it left. Returning here keeps the second press from the
    // button.
    if (message == WM_LBUTTONDBLCLK) {
        if (box == panel->m_speakerBox)
            panel->OnSpeakerDoubleClick();
        else
            panel->OnMicrophoneDoubleClick();
        return 0;
    }
    // The property goes while the local pointer is still good, so the original procedure below
    // still gets this message.
    if (message == WM_NCDESTROY)
        RemovePropA(box, kPanelProperty);
    return CallWindowProcA(panel->m_boxProc, box, message, wParam, lParam);
}

LRESULT CAudioUIPanel::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // The user-interface library paints the backgrounds first; what it leaves, the panel does.
    if (m_skin && (message == WM_ERASEBKGND || message == WM_CTLCOLORBTN || message == WM_CTLCOLORSTATIC)) {
        LRESULT result = 0;
        // Process says by its return value whether it dealt with the message. If not, the switch
        // below paints the plain grey instead.
        if (m_skin->Process(m_window, message, wParam, lParam, result))
            return result;
    }
    switch (message) {
    case WM_CREATE:
        OnCreate();
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_ERASEBKGND: {
        RECT client{};
        GetClientRect(m_window, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, m_grey);
        // A nonzero answer tells Windows that the background is done; the class has no brush to do
        // it with.
        return 1;
    }
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
        SetBkColor(reinterpret_cast<HDC>(wParam), kPanelGrey);
        // The control paints its background with the returned brush. The panel keeps ownership, so
        // one brush serves both sliders and both boxes until OnDestroy deletes it.
        return reinterpret_cast<LRESULT>(m_grey);
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WM_HSCROLL:
        OnHScroll(LOWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case MM_MIXM_CONTROL_CHANGE:
        OnMixerControlChange(reinterpret_cast<HMIXER>(wParam), static_cast<DWORD>(lParam));
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        // This command and the next are told apart by the low word alone. They carry no control
        // notification, unlike the box commands, which act only on BN_CLICKED.
        case MM_PANEL_TICK:
            if (m_control)
                m_control->ResetUnusedChannels();
            return 0;
        case MM_PANEL_RECORDER_STATE:
            if (m_control)
                m_control->SetVoiceToRecorder(lParam != 0);
            return 0;
        case kPanelSpeakerBox:
            if (HIWORD(wParam) == BN_CLICKED)
                OnSpeakerMute();
            return 0;
        case kPanelMicrophoneBox:
            if (HIWORD(wParam) == BN_CLICKED)
                OnMicrophoneMute();
            return 0;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return DefWindowProcA(m_window, message, wParam, lParam);
}

// The font and brush come before CreateControls, which gives the font to the boxes, and the mixers
// are opened before it so that SyncFromMixer can fill the finished controls. The stored volumes
// are applied last and so win over what the mixer reported.
void CAudioUIPanel::OnCreate() {
    m_skin = std::make_unique<CVolumeWindowSkin>(false);
    const bool japanese = GetSystemDefaultLangID() == kJapanese;
    m_font = CreateFontA(japanese ? 10 : 16, 0, 0, 0, FW_BOLD, 0, 0, 0, japanese ? kShiftJisCharset : ANSI_CHARSET, 0,
                         0, 0, 0, "Arial");
    m_grey = CreateSolidBrush(kPanelGrey);
    m_mixer.m_waveInId = m_waveInId;
    m_mixer.m_waveOutId = m_waveOutId;
    PanelText(kMicrophoneString, "VOIP Microphone", m_microphoneText, sizeof m_microphoneText);
    PanelText(kSpeakerString, "VOIP Speaker", m_speakerText, sizeof m_speakerText);
    PanelText(kMicrophoneMutedString, "VOIP Microphone Muted", m_microphoneMutedText, sizeof m_microphoneMutedText);
    PanelText(kSpeakerMutedString, "VOIP Speaker Muted", m_speakerMutedText, sizeof m_speakerMutedText);
    // DrawIcons indexes m_icons by this order: 0 and 1 for the speaker, 2 and 3 for the
    // microphone, the muted icon second in each pair.
    const WORD iconIds[4] = {kIconSpeaker, kIconSpeakerMuted, kIconMicrophone, kIconMicrophoneMuted};
    for (int i = 0; i < 4; ++i)
        m_icons[i] = static_cast<HICON>(
            LoadImageA(GetResourceInstance(), MAKEINTRESOURCEA(iconIds[i]), IMAGE_ICON, kIconSize, kIconSize, 0));

    // Sets both mixer ids. An id of -1 leaves that side's mixer unopened, and the loop below then
    // disables its slider.
    SaveMixerSettings();
    if (m_recordMixerId >= 0)
        m_mixer.OpenRecordMixer(static_cast<UINT>(m_recordMixerId), m_window);
    if (m_playMixerId >= 0)
        m_mixer.OpenPlayMixer(static_cast<UINT>(m_playMixerId), m_window);
    m_mixer.InitLines();
    // Copied before SyncFromMixer, because OnMixerControlChange reads these copies when it turns
    // mixer values into slider positions.
    m_recordLinked = m_mixer.m_recordLinked;
    m_playLinked = m_mixer.m_playLinked;
    CreateControls();
    const int osClass = GetOSVersionClass();
    if (osClass != 2 && osClass != 3) {
        m_speakerTip.Create(m_window);
        m_microphoneTip.Create(m_window);
    }
    // Needs the sliders and boxes to exist already. It also gives a side without a stored volume
    // the position that is read back below.
    SyncFromMixer();

    // A stored volume is brought into the slider's range before it reaches the mixer; without
    // one the slider keeps what the mixer has.
    struct Side {
        BOOL record;
        HMIXER mixer;
        HWND trackbar;
        int* volume;
    };
    const Side sides[] = {{TRUE, m_mixer.m_recordMixer, m_microphoneTrackbar, &m_microphoneVolume},
                          {FALSE, m_mixer.m_playMixer, m_speakerTrackbar, &m_speakerVolume}};
    for (const Side& side : sides) {
        const int id = side.record ? kPanelMicrophoneTrackbar : kPanelSpeakerTrackbar;
        // Without a mixer the slider shows 30 and cannot be moved. OnDestroy leaves the stored
        // volume of such a side alone.
        if (!side.mixer) {
            SetTrackbarPosition(id, kPanelDefaultVolume);
            EnableWindow(side.trackbar, FALSE);
            continue;
        }
        // A result of -1 means nothing is stored, and then the mixer is not written. A stored 0
        // stays 0 for the speaker but becomes 1 for the microphone, whose slider starts at 1.
        const int stored = ReadStoredVolume(side.record);
        if (stored < 0) {
            *side.volume = TrackbarPosition(id);
            continue;
        }
        *side.volume = std::clamp(stored, side.record ? 1 : 0, kTrackbarRange);
        SetTrackbarPosition(id, *side.volume);
        m_mixer.SetVolume(side.record ? 1 : 0, kTrackbarRange, *side.volume);
    }
    SetTimer(m_window, kPanelHoverTimer, kHoverPeriod, nullptr);
}

// A mixer id and a wave device id are numbered separately, so each mixer is asked which device it
// serves. The first one that names the wanted device and can be opened wins, once for playback and
// once for recording.
void CAudioUIPanel::SaveMixerSettings() {
    const UINT count = mixerGetNumDevs();
    auto find = [&](bool play, int device) {
        for (UINT id = 0; id < count; ++id) {
            // Goes in as the wanted device and may come back changed, so both the result code and
            // the returned device have to match.
            int found = device;
            long line = -1;
            const int result =
                play ? m_lookup.FindPlayLines(id, &found, &line) : m_lookup.FindRecordLines(id, &found, &line);
            if (result != 0 || found != device)
                continue;
            HMIXER probe = nullptr;
            // Opened only to prove that it can be; the lasting handles are opened later in
            // OnCreate with the panel as their window.
            if (mixerOpen(&probe, id, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
                continue;
            mixerClose(probe);
            return static_cast<int>(id);
        }
        // Windows 6 has no mixer per device: its device id addresses the mixer.
        if (GetOSVersionClass() == 6)
            return device;
        FormatTraceMessage(kTraceError, "CAudioUIPanel::SaveMixerSettings() no mixer for %s device %d",
                           play ? "play" : "record", device);
        return -1;
    };
    m_playMixerId = find(true, m_waveOutId);
    m_recordMixerId = find(false, m_waveInId);
}

void CAudioUIPanel::CreateControls() {
    RECT client{};
    GetClientRect(m_window, &client);
    const DWORD trackbarStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | kTrackbarStyle;
    // Left edge 40 and a width of the client width less 60 leave 20 pixels free on the right: 278
    // wide gives a bar from 40 to 258.
    auto trackbar = [&](int top, int id) {
        HWND bar = CreateWindowExA(0, TRACKBAR_CLASSA, "", trackbarStyle, 40, top, client.right - 20 - 40, 50,
                                   m_window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetVoicemodModule(),
                                   nullptr);
        SendMessageA(bar, TBM_SETRANGE, TRUE, MAKELONG(0, kTrackbarRange));
        SendMessageA(bar, TBM_SETTICFREQ, kTrackbarTicks, 0);
        return bar;
    };
    m_speakerTrackbar = trackbar(20, kPanelSpeakerTrackbar);
    m_microphoneTrackbar = trackbar(100, kPanelMicrophoneTrackbar);
    // Keeps the user from dragging the microphone to 0, in line with OnMixerControlChange, which
    // raises a mixer value of 0 to 1.
    SendMessageA(m_microphoneTrackbar, TBM_SETRANGEMIN, TRUE, 1);

    char mute[64];
    PanelText(kMuteString, "Mute", mute, sizeof mute);
    auto box = [&](int left, int top, int id) {
        HWND b = CreateWindowExA(0, "BUTTON", mute, WS_CHILD | WS_VISIBLE | kMuteBoxStyle, left, top, 110, 30,
                                 m_window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetVoicemodModule(),
                                 nullptr);
        SendMessageA(b, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
        // Must be set before the procedure is replaced. BoxProc without a property sends messages
        // to DefWindowProcA, and the button would miss its own handling of them.
        SetPropA(b, kPanelProperty, this);
        // Both boxes are of the BUTTON class and have the same original procedure, so one
        // m_boxProc is enough for the two calls.
        m_boxProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(b, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CAudioUIPanel::BoxProc)));
        return b;
    };
    m_speakerBox = box(50, client.top + 70, kPanelSpeakerBox);
    m_microphoneBox = box(client.left + 50, client.top + 150, kPanelMicrophoneBox);
    // The mute flags outlast the window and can be set before it exists, so new boxes take their
    // state from them.
    SendMessageA(m_speakerBox, BM_SETCHECK, m_speakerMuted ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageA(m_microphoneBox, BM_SETCHECK, m_microphoneMuted ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Every volume and mute control is read once as if it had just changed.
void CAudioUIPanel::SyncFromMixer() {
    // Going through OnMixerControlChange applies the same filters and conversions as a live
    // change. A speaker that is already muted in the mixer therefore checks the box at start.
    // Controls that FindControl does not find are skipped.
    for (int kind = 0; kind < 4; ++kind) {
        for (bool mute : {false, true}) {
            HMIXER mixer = nullptr;
            DWORD id = 0;
            if (m_mixer.FindControl(kind, mute, &mixer, &id))
                OnMixerControlChange(mixer, id);
        }
    }
}

void CAudioUIPanel::OnDestroy() {
    // Released first; colour messages that still arrive during the teardown skip the skin.
    m_skin.reset();
    if (!m_microphoneTimerIdle)
        KillTimer(m_window, kPanelMicrophoneMeterTimer);
    if (!m_speakerTimerIdle)
        KillTimer(m_window, kPanelSpeakerMeterTimer);
    m_microphoneTimerIdle = m_speakerTimerIdle = TRUE;
    KillTimer(m_window, kPanelHoverTimer);
    m_speakerTip.Destroy();
    m_microphoneTip.Destroy();
    // A side without a mixer showed a stand-in position: its stored volume stays.
    const bool recordMixer = m_mixer.m_recordMixer != nullptr;
    // Both are noted before Close, which gives the mixers up; afterwards the handles could not
    // tell whether a side had one.
    const bool playMixer = m_mixer.m_playMixer != nullptr;
    m_mixer.Close();
    // The parent gets WM_DESTROY before its children are destroyed, so the sliders still answer
    // with their positions here.
    if (recordMixer)
        StoreVolume(TRUE, TrackbarPosition(kPanelMicrophoneTrackbar));
    if (playMixer)
        StoreVolume(FALSE, TrackbarPosition(kPanelSpeakerTrackbar));
    // LoadImageA was called without the shared flag, so each icon belongs to the panel and must be
    // destroyed by it.
    for (HICON& icon : m_icons) {
        if (icon)
            DestroyIcon(icon);
        icon = nullptr;
    }
    if (m_font)
        DeleteObject(m_font);
    if (m_grey)
        DeleteObject(m_grey);
    m_font = nullptr;
    m_grey = nullptr;
    // Windows destroys the child windows itself right after this message. Only the handles are
    // dropped, which makes the slider helpers and SetMicrophoneBox skip them.
    m_speakerBox = m_microphoneBox = m_speakerTrackbar = m_microphoneTrackbar = nullptr;
    m_microphoneDrawn = m_speakerDrawn = -1;
}

// Gives 30 without a control, -1 when this side has no stored volume, and otherwise 0 to 100. Text
// that is not a number reads as 0, and "250" becomes 100.
int CAudioUIPanel::ReadStoredVolume(BOOL record) const {
    if (!m_control)
        return kPanelDefaultVolume;
    char device[kMaxDeviceSetting + 1] = {};
    char volume[kMaxDeviceSetting + 1] = {};
    // A volume counts only if a device is stored for the same side too. The device is tested for
    // being present, not compared with the current one.
    if (!ReadDeviceSetting(record ? kStoredRecordDevice : kStoredPlayDevice, device) || !device[0] ||
        !ReadDeviceSetting(record ? kStoredRecordVolume : kStoredPlayVolume, volume) || !volume[0])
        return -1;
    const long value = std::strtol(volume, nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, 0, kTrackbarRange));
}

void CAudioUIPanel::StoreVolume(BOOL record, int volume) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", volume);
    WriteDeviceSetting(record ? kStoredRecordVolume : kStoredPlayVolume, text);
}

// An id other than the microphone's selects the speaker. Without a slider the answer is 0, which
// looks like a real position, so callers must know that the slider exists.
int CAudioUIPanel::TrackbarPosition(int id) const {
    HWND bar = id == kPanelMicrophoneTrackbar ? m_microphoneTrackbar : m_speakerTrackbar;
    return bar ? static_cast<int>(SendMessageA(bar, TBM_GETPOS, 0, 0)) : 0;
}

void CAudioUIPanel::SetTrackbarPosition(int id, int position) {
    HWND bar = id == kPanelMicrophoneTrackbar ? m_microphoneTrackbar : m_speakerTrackbar;
    if (bar)
        SendMessageA(bar, TBM_SETPOS, TRUE, position);
}

void CAudioUIPanel::OnHScroll(WORD code, HWND trackbar) {
    // Acts when the movement ends and not on each step, so one drag causes one stored value and
    // one mixer write.
    if (code != TB_ENDTRACK || !trackbar || (trackbar != m_speakerTrackbar && trackbar != m_microphoneTrackbar))
        return;
    const BOOL record = trackbar == m_microphoneTrackbar;
    const int maximum = static_cast<int>(SendMessageA(trackbar, TBM_GETRANGEMAX, 0, 0));
    const int position = std::min(static_cast<int>(SendMessageA(trackbar, TBM_GETPOS, 0, 0)), maximum);
    SendMessageA(trackbar, TBM_SETPOS, TRUE, position);
    // Stored as well as written to the mixer, so the next OnCreate restores the position even if
    // another program changes the mixer meanwhile.
    StoreVolume(record, position);
    (record ? m_microphoneVolume : m_speakerVolume) = position;
    m_mixer.SetVolume(record ? 1 : 0, maximum, position);
}

// Shared by a click, a double click and a mixer change. It does not touch the check mark, so a
// caller that is not reacting to a click on the box must set that first.
void CAudioUIPanel::ApplySpeakerBox(BOOL checked) {
    m_speakerMuted = checked;
    if (m_control)
        m_control->SetSpeakerOn(!checked);
    // Checking the box only switches the speaker off in the control and leaves the mixer's mutes
    // alone. Unchecking clears both playback mutes, since either one left on would keep the sound
    // off.
    if (!checked) {
        m_mixer.SetMute(0, false);
        m_mixer.SetMute(2, false);
        m_mutedByMixer = FALSE;
    }
    if (m_window)
        InvalidateRect(m_window, nullptr, FALSE);
}

void CAudioUIPanel::OnSpeakerMute() {
    ApplySpeakerBox(SendMessageA(m_speakerBox, BM_GETCHECK, 0, 0) == BST_CHECKED);
}

void CAudioUIPanel::OnMicrophoneMute() {
    const BOOL checked = SendMessageA(m_microphoneBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
    // Updates the panel only and does not report back, so the control can call SetMicrophoneBox
    // itself without being called in return. That is why the control is told separately here.
    SetMicrophoneBox(checked);
    if (m_control)
        m_control->OnMicrophoneBox(checked);
}

void CAudioUIPanel::OnSpeakerDoubleClick() {
    const BOOL checked = !m_speakerMuted;
    SendMessageA(m_speakerBox, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    ApplySpeakerBox(checked);
}

void CAudioUIPanel::OnMicrophoneDoubleClick() {
    // Saved first because SetMicrophoneBox overwrites the flag, and the old state is needed both
    // before and after that call. Sending is restarted only on the way from muted to unmuted.
    const BOOL was = m_microphoneMuted;
    if (was && m_control)
        m_control->RestartSending();
    SetMicrophoneBox(!was);
    if (m_control)
        m_control->DisableLocalMicrophone(!was);
}

void CAudioUIPanel::SetMicrophoneBox(BOOL checked) {
    // Reduced to TRUE or FALSE, as the getter returns this value. The flag is kept even without a
    // window, and CreateControls shows it later.
    m_microphoneMuted = checked ? TRUE : FALSE;
    if (m_microphoneBox)
        SendMessageA(m_microphoneBox, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    if (m_window)
        InvalidateRect(m_window, nullptr, FALSE);
}

void CAudioUIPanel::OnMixerControlChange(HMIXER mixer, DWORD controlId) {
    DWORD type = 0;
    DWORD component = 0;
    DWORD value = 0;
    long paired = -1;
    if (!m_mixer.ReadControlChange(mixer, controlId, &type, &component, &value, &paired))
        return;
    // A change counts for a side only if it comes from that side's mixer and from a line of the
    // matching kind.
    const bool playSide = mixer == m_mixer.m_playMixer && PanelPlayLine(component);
    const bool recordSide = mixer == m_mixer.m_recordMixer && PanelRecordLine(component);
    // Mute changes matter for playback only. A mute from the mixer checks the box and is
    // remembered, and only such a mute is undone when the mixer clears it. If the user checked the
    // box first, m_mutedByMixer stays FALSE, and a mixer mute that comes and goes leaves the box
    // checked.
    if (type == MIXERCONTROL_CONTROLTYPE_MUTE) {
        if (!playSide)
            return;
        if (value && !m_speakerMuted) {
            SendMessageA(m_speakerBox, BM_SETCHECK, BST_CHECKED, 0);
            ApplySpeakerBox(TRUE);
            m_mutedByMixer = TRUE;
        } else if (!value && m_speakerMuted && m_mutedByMixer) {
            SendMessageA(m_speakerBox, BM_SETCHECK, BST_UNCHECKED, 0);
            ApplySpeakerBox(FALSE);
        }
        return;
    }
    if ((type & kControlClassMask) != kFaderClass)
        return;
    if (playSide) {
        const int maximum = static_cast<int>(SendMessageA(m_speakerTrackbar, TBM_GETRANGEMAX, 0, 0));
        // The slider is moved without calling SetVolume, so following the mixer does not write
        // back to it.
        SetTrackbarPosition(kPanelSpeakerTrackbar, MixerTrackbarPosition(value, paired, m_playLinked, maximum));
        return;
    }
    if (!recordSide)
        return;
    // The smallest step, 1 of 100, is written back and the slider is left alone; a later nonzero
    // change report can move it.
    if (value == 0) {
        // The microphone never goes silent through the mixer.
        m_mixer.SetVolume(1, kTrackbarRange, 1);
        return;
    }
    // With linked recording lines, a change on the wave-in destination while the microphone is
    // muted would move the slider away from the user's setting.
    if (m_recordLinked && component == MIXERLINE_COMPONENTTYPE_DST_WAVEIN && m_microphoneMuted)
        return;
    const int maximum = static_cast<int>(SendMessageA(m_microphoneTrackbar, TBM_GETRANGEMAX, 0, 0));
    SetTrackbarPosition(kPanelMicrophoneTrackbar, MixerTrackbarPosition(value, paired, m_recordLinked, maximum));
}

void CAudioUIPanel::SetSpeakerLevel(LONG level) {
    // Gives 0 to 9: a level of 12 shows as 9, 8 stays 8 and -3 becomes 0. The meter is redrawn
    // only on a change, but the timer below restarts on every call, so a steady level does not go
    // dark.
    const LONG shown = level > 8 ? kFullMeter : std::max<LONG>(level, 0);
    if (shown != m_speakerLevel) {
        m_speakerLevel = shown;
        ShowSpeakerVolume();
    }
    RestartMeterTimer(kPanelSpeakerMeterTimer);
}

void CAudioUIPanel::SetMicrophoneLevel(LONG level) {
    const LONG shown = level > 8 ? kFullMeter : std::max<LONG>(level, 0);
    if (shown != m_microphoneLevel) {
        m_microphoneLevel = shown;
        ShowMicrophoneVolume();
    }
    RestartMeterTimer(kPanelMicrophoneMeterTimer);
}

void CAudioUIPanel::RestartMeterTimer(UINT_PTR id) {
    if (!m_window)
        return;
    // SetTimer with an id already in use starts the countdown again, so the timer runs out only
    // after 500 ms without a level.
    SetTimer(m_window, id, kMeterLevelTimeout, nullptr);
    (id == kPanelSpeakerMeterTimer ? m_speakerTimerIdle : m_microphoneTimerIdle) = FALSE;
}

void CAudioUIPanel::OnTimer(UINT_PTR id) {
    if (id == kPanelHoverTimer) {
        OnHoverTimer();
        return;
    }
    if (id != kPanelSpeakerMeterTimer && id != kPanelMicrophoneMeterTimer)
        return;
    // Windows timers repeat, so this one is stopped after its first tick and starts again with the
    // next level.
    KillTimer(m_window, id);
    if (id == kPanelSpeakerMeterTimer) {
        m_speakerTimerIdle = TRUE;
        m_speakerLevel = 0;
        ShowSpeakerVolume();
    } else {
        m_microphoneTimerIdle = TRUE;
        m_microphoneLevel = 0;
        ShowMicrophoneVolume();
    }
}

void CAudioUIPanel::ShowSpeakerVolume() {
    // Levels can arrive before the window is made or after it is gone. The level is already stored
    // by then, and only the drawing is left out.
    if (!m_window || !IsWindow(m_window)) {
        FormatTraceMessage(kTraceDetail, "CAudioUIPanel::ShowSpeakerVolume %d IsNotWindow", m_speakerLevel);
        return;
    }
    HDC dc = GetDC(m_window);
    DrawMeter(dc, kSpeakerMeterTop, m_speakerLevel);
    ReleaseDC(m_window, dc);
    m_speakerDrawn = m_speakerLevel;
}

void CAudioUIPanel::ShowMicrophoneVolume() {
    if (!m_window || !IsWindow(m_window)) {
        FormatTraceMessage(kTraceDetail, "CAudioUIPanel::ShowMicrophoneVolume %d IsNotWindow", m_microphoneLevel);
        return;
    }
    HDC dc = GetDC(m_window);
    DrawMeter(dc, kMicrophoneMeterTop, m_microphoneLevel);
    ReleaseDC(m_window, dc);
    m_microphoneDrawn = m_microphoneLevel;
}

// A black bar with a segment every 3 pixels; the segments up to the level's share are lit.
void CAudioUIPanel::DrawMeter(HDC dc, int top, LONG level) {
    RECT client{};
    GetClientRect(m_window, &client);
    const RECT frame{client.left + kMeterLeft, top, client.right - kMeterRightGap, top + kMeterHeight};
    FillRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // At 278 pixels the bar runs from 165 to 248. Level 4 gives 165 + 83 * 4 / 9 = 201, which
    // lights the segments from 167 to 200, 12 of 27. Level 0 gives 165 and lights none, because
    // the first segment starts 2 pixels further in.
    const int lit = frame.left + static_cast<int>((frame.right - frame.left) * level / kFullMeter);
    HBRUSH on = CreateSolidBrush(kMeterOn);
    HBRUSH off = CreateSolidBrush(kMeterOff);
    for (int x = frame.left + 2; x + kSegmentWidth <= frame.right; x += kSegmentStep) {
        const RECT segment{x, top + 1, x + kSegmentWidth, top + kMeterHeight - 2};
        FillRect(dc, &segment, x <= lit ? on : off);
    }
    DeleteObject(on);
    DeleteObject(off);
}

void CAudioUIPanel::DrawIcons(HDC dc) {
    RECT client{};
    GetClientRect(m_window, &client);
    const RECT speaker{client.left + kIconLeft, kSpeakerIconTop, client.left + kIconLeft + kIconSize,
                       kSpeakerIconTop + kIconSize};
    const RECT microphone{client.left + kIconLeft, kMicrophoneIconTop, client.left + kIconLeft + kIconSize,
                          kMicrophoneIconTop + kIconSize};
    // The mute handlers invalidate without erasing, so the old icon would show through the
    // transparent parts of the new one if the square were not filled first.
    FillRect(dc, &speaker, m_grey);
    FillRect(dc, &microphone, m_grey);
    if (HICON icon = m_icons[m_speakerMuted ? 1 : 0])
        DrawIconEx(dc, speaker.left, speaker.top, icon, kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
    if (HICON icon = m_icons[m_microphoneMuted ? 3 : 2])
        DrawIconEx(dc, microphone.left, microphone.top, icon, kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
}

void CAudioUIPanel::OnPaint() {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(m_window, &paint);
    // Everything is redrawn from the stored flags and levels, so it does not matter what caused
    // the paint.
    DrawIcons(dc);
    DrawMeter(dc, kSpeakerMeterTop, m_speakerLevel);
    DrawMeter(dc, kMicrophoneMeterTop, m_microphoneLevel);
    m_speakerDrawn = m_speakerLevel;
    m_microphoneDrawn = m_microphoneLevel;
    EndPaint(m_window, &paint);
}

// Polls the cursor once a second instead of following mouse messages, so a tip can appear or
// vanish up to a second late. The text is chosen again on each tick and follows a mute change
// while the cursor rests on the icon.
void CAudioUIPanel::OnHoverTimer() {
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(m_window, &cursor);
    RECT client{};
    GetClientRect(m_window, &client);
    if (!IsWindowVisible(m_window) || !PtInRect(&client, cursor)) {
        m_speakerTip.Hide();
        m_microphoneTip.Hide();
        return;
    }
    const bool column = cursor.x >= client.left + kIconLeft && cursor.x < client.left + kIconLeft + kIconSize;
    // The top is included and the bottom is not, so the speaker icon covers y from 30 to 45 and
    // the microphone icon 110 to 125, both with x from 20 to 35.
    auto within = [&](int top) { return column && cursor.y >= top && cursor.y < top + kIconSize; };
    if (within(kSpeakerIconTop)) {
        m_speakerTip.SetText(m_speakerMuted ? m_speakerMutedText : m_speakerText);
        m_speakerTip.ShowAtCursor();
    } else {
        m_speakerTip.Hide();
    }
    if (within(kMicrophoneIconTop)) {
        m_microphoneTip.SetText(m_microphoneMuted ? m_microphoneMutedText : m_microphoneText);
        m_microphoneTip.ShowAtCursor();
    } else {
        m_microphoneTip.Hide();
    }
}
