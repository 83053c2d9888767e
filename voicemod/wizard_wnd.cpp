/*
 * Runs a paged window in which the user picks sound devices, sets volumes, tries a sample, a
 * recording and its replay, and stores the choices. Messages reach WindowProc, go through
 * OnMessage to their handlers, and ShowPage shows the controls of the current page. Audio runs on
 * a record thread, a replay thread and a thread started for each sample. m_nStatus says which
 * activity is on, m_recordLock guards the recorded frames, and meter levels come back through
 * m_pendingMean and a posted message. The threads must be joined before the channels are freed.
 */
#include "wizard_wnd.h"

#include "audio_ui_panel.h"
#include "module_services.h"
#include "sample_voice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kWizardClass[] = "OrvAudioWizardWnd";
constexpr char kWizardProperty[] = "OrvAudioWizardObject";
constexpr UINT_PTR kDeviceTipTimer = 1;
constexpr UINT kDeviceTipPeriod = 300;
// A thread waiting for work wakes at least this often, in milliseconds, to look at m_quit.
constexpr DWORD kThreadPoll = 200;
// Each wait lasts up to kThreadPoll, so a replay gives the recorder at most about 10 * 200 ms = 2
// seconds to let go.
constexpr int kRecordWaits = 10;
// The read that brings the run of empty reads up to this number ends the recording; one good read
// starts the count again.
constexpr int kEmptyReadsAllowed = 4;
// Half the range of a 16-bit sample. A louder mean is cut to this and draws a full bar.
constexpr int kMeterMaxMean = 16384;
constexpr int kMeterDarkRun = 180;
constexpr int kMeterBlock = 5;
// One pixel more than a block, which leaves the gap between blocks. The 180 pixels of the dark run
// therefore hold 180 / 6 = 30 blocks.
constexpr int kMeterStep = 6;
constexpr COLORREF kMeterDark = RGB(0, 120, 0);
constexpr COLORREF kMeterBright = RGB(0, 255, 0);
constexpr COLORREF kMeterRed = RGB(255, 0, 0);
constexpr COLORREF kWizardGrey = RGB(0xE7, 0xE7, 0xE7);
// Posted by the worker threads so that the window's own thread draws the meter.
constexpr UINT kMeterMessage = WM_USER + 0x51;
constexpr LANGID kWizardJapanese = 1041;
constexpr UINT kTitleString = 25028;
constexpr WORD kWizardIcon = 25103;
constexpr WORD kWizardBitmaps[6] = {25050, 25051, 25052, 25053, 25054, 26201};
constexpr size_t kDeviceNameChars = 260;
// The caps structures hold 31 characters and a terminator, so a name this long may have been cut
// short.
constexpr size_t kLongCapsName = 30;
constexpr size_t kMaxDescriptions = 10;
constexpr int kSliderRange = 100;
// Bit 30 of a key message says the key was already down; bit 31 says it is being released.
constexpr LPARAM kHeldKeyBit = 0x40000000;
constexpr LPARAM kKeyUpBit = static_cast<LPARAM>(0x80000000u);

// A string resource and the English text used when that resource cannot be loaded.
struct PageText {
    UINT id;
    const char* fallback;
};

// Indexed by m_page, so the order here is the order of the pages. The control table below and the
// page numbers tested in ShowPage, OnClickNext and OnPaint must change together with it.
constexpr PageText kPageTexts[kWizardPages] = {
    {25004,
     "This wizard helps you to fine-tune your microphone and speaker settings, ensuring good audio quality during "
     "your Vavuduvevu ZuDE conference.\n\nBefore you begin, quit all other programs that play or record "
     "sound.\n\nClick Next to continue."},
    {25005,
     " Which of your computer's playback and recording devices do you want to use for Vavuduvevu ZuDE "
     "conferencing?\n\nNote: If you are unsure of which playback or recording device to use, you should use the "
     "default setting."},
    {25008,
     "To adjust your speaker volume, click the Play button to hear a sample sound and use the slider to adjust "
     "your playback volume.\n\nNote: If you cannot hear the sound, ensure that your speakers or headphones are "
     "connected and are working properly."},
    {25011,
     "Click the Record button and speak into the microphone for 10 seconds. Use the slider to adjust your "
     "microphone level so it remains just below the red range on the meter. Then click the Play button to hear the "
     "recording.  \n\nNote: If no microphone level appears on the meter, ensure that your microphone is connected "
     "and is working properly."},
    {25031, " What type of speaker setup are you using?"},
    {25060, "Advanced Options: Under normal conditions, do not change these settings."},
    {25013,
     "You have successfully adjusted your audio settings.\n\nNote: You can use either this wizard or the Volume "
     "control panel to adjust your audio settings at any time during an Vavuduvevu ZuDE conference.\n\nIf you are "
     "having difficulty hearing others, adjust your speaker volume. If others are having difficulty hearing you, "
     "adjust your microphone volume."},
};

struct MessageText {
    UINT id;
    const char* fallback;
};

// The ids also serve as result codes: LoadSampleVoice and PlaySampleVoice return one of them or 0,
// and the callers pass a nonzero result straight to ShowMessage.
constexpr MessageText kMessages[] = {
    {25019, "The device you selected can't work normally, pls select another!"},
    {25020, "The Program can't find the sample wave file!"},
    {25021, "Can't support the file format!"},
    {25022, "Insufficient memory available!"},
    {25023, "Read data error!"},
    {25024,
     "Another application is recording audio. Stop recording with this other application and then try to record "
     "with audio interface wizard again!"},
    {25025, "Record sound error!\nPlease make sure the audio device is alright."},
    {25026,
     "Another application is playing audio. You can either interrupt the application or wait until it is done. "
     "Then try to use audio interface wizard again!"},
    {25027, "Play sample sound error! \nPlease make sure the audio device is alright."},
    {25049, "No voice data could be played now; Please record first."},
};

// The controls of each page; the buttons are on every page.
struct PageControl {
    int page;
    int id;
};

// The first and last pages have no entry because they show only text. Back, Next and Cancel are
// left out because ShowPage hides every control listed here that is not on the current page.
constexpr PageControl kPageControls[] = {
    {1, kWizardPlaybackLabel},   {1, kWizardPlaybackCombo},  {1, kWizardRecordingLabel},
    {1, kWizardRecordingCombo},  {2, kWizardPlaySample},     {2, kWizardSpeakerSlider},
    {2, kWizardSpeakerLabel},    {3, kWizardRecord},         {3, kWizardPlayRecord},
    {3, kWizardMicrophoneSlider}, {3, kWizardMicrophoneLabel}, {4, kWizardSpeakersRadio},
    {4, kWizardHeadphonesRadio}, {4, kWizardSpeakersText},   {4, kWizardHeadphonesText},
    {5, kWizardAgcCheck},        {5, kWizardAecCheck},
};

// The one wizard the keyboard hook serves.
std::atomic<HWND> g_hookedWizard{nullptr};

// An empty or missing resource string counts as a failure and gives the fallback text.
void WizardText(UINT id, const char* fallback, char* out, size_t size) {
    if (LoadResString(id, out, static_cast<int>(size)) <= 0)
        CopyStringBounded(out, fallback, size);
}

// The text passes through a buffer of 1024 bytes, so a longer string would not come through whole.
std::string WizardString(UINT id, const char* fallback) {
    char text[1024];
    WizardText(id, fallback, text, sizeof text);
    return text;
}

// Called once for each sound device by the DirectSound enumeration. Returning FALSE ends the
// enumeration, here once ten descriptions are held; a null description is kept as an empty string.
BOOL CALLBACK CollectDescription(void*, LPCSTR description, LPCSTR, LPVOID context) {
    auto* list = static_cast<std::vector<std::string>*>(context);
    if (list->size() >= kMaxDescriptions)
        return FALSE;
    list->emplace_back(description ? description : "");
    return TRUE;
}

// A stored name is at most 259 characters.
std::string StoredName(const char* text) {
    char name[kDeviceNameChars];
    CopyStringBounded(name, text ? text : "", sizeof name);
    return name;
}

// The mean of the absolute sample values, at most kMeterMaxMean: samples 100 and -300 give 400 / 2
// = 200. Without samples the result is -1, which DrawMeterMean takes as the order to clear the
// meter.
int WizardMean(const SHORT* samples, DWORD count) {
    if (!samples || count == 0)
        return -1;
    // A 64-bit sum cannot overflow here, even with full-scale samples and the largest DWORD count.
    int64_t sum = 0;
    for (DWORD i = 0; i < count; ++i)
        sum += std::abs(static_cast<int>(samples[i]));
    return static_cast<int>(std::min<int64_t>(sum / count, kMeterMaxMean));
}

}  // namespace

// Prepares everything that needs no window: the channels, the codec, the bitmaps, the stored
// options, the events and the button texts. The fonts, the controls and the threads wait for
// OnCreate.
CWizardWnd::CWizardWnd() {
    m_pPlayChannel = std::make_unique<CWavePlayChannel>();
    m_pRecordChannel = std::make_unique<CWaveRecordChannel>();
    m_pCodec = std::make_unique<CMBGSM610Codec>();
    if (!m_pPlayChannel)
        FormatTraceMessage(kTraceError, "Create m_pPlayChannel failed!\n");
    if (!m_pRecordChannel)
        FormatTraceMessage(kTraceError, "Create m_pRecordChannel failed!\n");
    if (!m_pCodec)
        FormatTraceMessage(kTraceError, "Create m_pCodec failed!\n");
    m_pPlayChannel->SetFormat(1, 8000, 16);
    // Both channels use the wizard's frame size. RecordOnce asks GetRecorded for the same size,
    // and ReleaseRecorded moves on only when the two are equal.
    m_pPlayChannel->SetBufferLength(kWizardFrameBytes);
    m_pRecordChannel->SetFormat(1, 8000, 16);
    m_pRecordChannel->SetBufferLength(kWizardFrameBytes);
    m_pCodec->SetSilenceDetection(true);
    // The codec gets plain pointers to channels this object owns, so the destructor detaches them
    // before it frees the channels.
    m_pCodec->SetPlayChannel(m_pPlayChannel.get());
    m_pCodec->SetRecordChannel(m_pRecordChannel.get());
    for (int i = 0; i < 6; ++i)
        m_bitmaps[i] = LoadBitmapA(GetResourceInstance(), MAKEINTRESOURCEA(kWizardBitmaps[i]));
    m_listenMode = ReadRegInt(kGroupAudio, kValueListenMode, 0) != 0;
    m_agc = ReadRegInt(kGroupAudio, kValueAgc, 1) != 0;
    m_aec = ReadRegInt(kGroupAudio, kValueAec, 1) != 0;
    // These events reset themselves, so one SetEvent lets a single wait through, and a signal
    // given while the thread is busy is kept for its next wait.
    m_recordStart = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    m_replayStart = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    m_replayDone = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    WizardText(kTitleString, "Orvane Audio Setup Wizard", m_title, sizeof m_title);
    WizardText(25042, "Play", m_playText, sizeof m_playText);
    WizardText(25044, "Record", m_recordText, sizeof m_recordText);
    WizardText(25045, "Recording", m_recordingText, sizeof m_recordingText);
    WizardText(25046, "Level Meter", m_meterText, sizeof m_meterText);
    // The descriptions are gathered before any window exists, because FillDeviceCombo looks up the
    // full form of long device names in them while OnCreate runs.
    DirectSoundEnumerateA(&CollectDescription, &m_playDescriptions);
    DirectSoundCaptureEnumerateA(&CollectDescription, &m_recordDescriptions);
    m_samplePath = SampleVoicePath();
}

// The order matters. The threads use the channels, the window and the events, so they are joined
// first. The window goes next, while its mixer lines still exist for OnDestroy to close, and the
// codec is detached before the channels it points to are freed.
CWizardWnd::~CWizardWnd() {
    StopThreads();
    if (m_window && IsWindow(m_window))
        DestroyWindow(m_window);
    m_mixerLines.reset();
    if (m_pCodec)
        m_pCodec->DetachChannels();
    m_pPlayChannel.reset();
    m_pRecordChannel.reset();
    for (HBITMAP& bitmap : m_bitmaps) {
        if (bitmap)
            DeleteObject(bitmap);
        bitmap = nullptr;
    }
    for (HANDLE event : {m_recordStart, m_replayStart, m_replayDone}) {
        if (event)
            CloseHandle(event);
    }
}

// A class that is already registered counts as success, so each new wizard may call this. The
// class has no background brush, because WM_ERASEBKGND fills the client area itself.
BOOL CWizardWnd::RegisterWindowClass() {
    WNDCLASSA existing{};
    if (GetClassInfoA(GetVoicemodModule(), kWizardClass, &existing))
        return TRUE;
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &CWizardWnd::WindowProc;
    windowClass.hInstance = GetVoicemodModule();
    windowClass.lpszClassName = kWizardClass;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    return RegisterClassA(&windowClass) != 0;
}

void CWizardWnd::UnregisterWindowClass() { UnregisterClassA(kWizardClass, GetVoicemodModule()); }

// m_window is not set from the result of CreateWindowExA but by WindowProc during that call, and
// WM_NCDESTROY sets it back to null. A failed creation therefore returns null, and a second call
// returns the window that is already open.
HWND CWizardWnd::Create(HWND owner) {
    if (m_window)
        return m_window;
    RegisterWindowClass();
    CreateWindowExA(0, kWizardClass, m_title, WS_POPUPWINDOW | WS_VISIBLE | WS_DLGFRAME, kWizardX, kWizardY,
                    kWizardWidth, kWizardHeight, owner, nullptr, GetVoicemodModule(), this);
    return m_window;
}

LRESULT CALLBACK CWizardWnd::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        // The object arrives as the last argument of CreateWindowExA. It is kept as a window
        // property, where the later messages find it.
        auto* wizard = static_cast<CWizardWnd*>(reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams);
        SetPropA(window, kWizardProperty, wizard);
        wizard->m_window = window;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    auto* wizard = static_cast<CWizardWnd*>(GetPropA(window, kWizardProperty));
    // Some messages come before WM_NCCREATE has stored the property, and these get the default
    // handling.
    if (!wizard)
        return DefWindowProcA(window, message, wParam, lParam);
    // The last message of the window: after it the handle is dead, so both links between window
    // and object are cut here.
    if (message == WM_NCDESTROY) {
        RemovePropA(window, kWizardProperty);
        wizard->m_window = nullptr;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    return wizard->OnMessage(message, wParam, lParam);
}

// Held keys reach the wizard even when a child has the focus.
LRESULT CALLBACK CWizardWnd::WizardKeyboardHook(int code, WPARAM wParam, LPARAM lParam) {
    HWND wizard = g_hookedWizard.load();
    // The forwarded key goes without its held bit: its own retrieval passes this hook again.
    if (code == HC_ACTION && wizard && !(lParam & kKeyUpBit) && (lParam & kHeldKeyBit))
        PostMessageA(wizard, WM_KEYDOWN, wParam, lParam & ~kHeldKeyBit);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CWizardWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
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
        return 1;
    }
    // The returned brush paints the control's background, and the text background gets the same
    // grey, so the labels blend into the page.
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
        SetBkColor(reinterpret_cast<HDC>(wParam), kWizardGrey);
        return reinterpret_cast<LRESULT>(m_grey);
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_HSCROLL:
        OnHScroll(LOWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_KEYDOWN:
        OnKeyDown(wParam);
        return 0;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of the command for itself, so they are masked off
        // before the comparison.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            OnSysCommand();
            return 0;
        }
        break;
    case WM_TIMER:
        if (wParam == kDeviceTipTimer)
            OnDeviceTipTimer();
        return 0;
    case MM_MIXM_CONTROL_CHANGE:
        OnControlChange(reinterpret_cast<HMIXER>(wParam), static_cast<DWORD>(lParam));
        return 0;
    case kMeterMessage: {
        // Taking the value leaves -2 behind, which means nothing new. If several levels were
        // stored before the window got round to this message, the newest is drawn once and the
        // remaining messages find -2. A value of -1 is real and clears the meter.
        const int mean = m_pendingMean.exchange(-2);
        if (mean != -2)
            DrawMeterMean(mean);
        // The worker threads never touch the button. Their last meter message comes after the
        // status has changed, and that is when the label goes back from the recording text.
        if (m_nStatus.load() != STATUS_RECORDING)
            SetWindowTextA(Child(kWizardRecord), m_recordText);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcA(m_window, message, wParam, lParam);
}

// Builds the window's contents in order of need: the brush and font before the controls, the
// stored device names before the lists that select them, and the device ids before the threads
// that open them. ShowPage comes last, when every control exists.
void CWizardWnd::OnCreate() {
    m_icon = static_cast<HICON>(LoadImageA(GetResourceInstance(), MAKEINTRESOURCEA(kWizardIcon), IMAGE_ICON, 0, 0, 0));
    if (m_icon)
        SendMessageA(m_window, WM_SETICON, 1, reinterpret_cast<LPARAM>(m_icon));
    m_grey = CreateSolidBrush(kWizardGrey);
    const bool japanese = GetSystemDefaultLangID() == kWizardJapanese;
    m_font = CreateFontA(japanese ? 15 : 14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");

    char name[kMaxDeviceSetting + 1] = {};
    // Setting 101 is the name this wizard stores on finishing; setting 100 is read when 101 is
    // missing or empty. Playback does the same with 201 and 200.
    if (!ReadDeviceSetting(101, name) || !name[0])
        ReadDeviceSetting(100, name);
    m_recordName = StoredName(name);
    name[0] = 0;
    if (!ReadDeviceSetting(201, name) || !name[0])
        ReadDeviceSetting(200, name);
    m_playName = StoredName(name);
    // A missing or empty setting gives 30. Otherwise the number is held between the lower limit
    // and 100: a stored 250 becomes 100, and text that is not a number reads as 0, which becomes 1
    // for the microphone and stays 0 for the speaker.
    auto volume = [](DWORD id, int low) {
        char text[kMaxDeviceSetting + 1] = {};
        if (!ReadDeviceSetting(id, text) || !text[0])
            return 30;
        return static_cast<int>(std::clamp<long>(std::strtol(text, nullptr, 10), low, kSliderRange));
    };
    m_microphoneVolume = volume(102, 1);
    m_speakerVolume = volume(202, 0);

    CreateComponents();
    GetDeviceName();
    m_recordThread = std::thread(&CWizardWnd::RecordThread, this);
    m_replayThread = std::thread(&CWizardWnd::ReplayThread, this);
    g_hookedWizard.store(m_window);
    // Tied to this thread alone, so only keys taken from its own message queue reach the hook. The
    // window is stored just before, so the hook has a target from its first call.
    m_hook = SetWindowsHookExA(WH_KEYBOARD, &CWizardWnd::WizardKeyboardHook, nullptr, GetCurrentThreadId());
    m_deviceTip.Create(m_window);
    SetTimer(m_window, kDeviceTipTimer, kDeviceTipPeriod, nullptr);
    ShowPage();
}

// Creates the controls of all pages at once, so that changing pages only shows and hides them.
// Only the three bottom buttons are created visible; the rest wait for ShowPage. Controls of
// different pages may share a place, as the two sliders do.
void CWizardWnd::CreateComponents() {
    RECT client{};
    GetClientRect(m_window, &client);
    HINSTANCE instance = GetVoicemodModule();
    auto make = [&](const char* cls, const std::string& text, DWORD style, int x, int y, int w, int h, int id) {
        HWND child = CreateWindowExA(0, cls, text.c_str(), WS_CHILD | style, x, y, w, h, m_window,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
        return child;
    };
    const int buttonsTop = client.bottom - 35;
    make("BUTTON", WizardString(25015, "< Back"), WS_VISIBLE | BS_PUSHBUTTON, client.right - 255, buttonsTop, 75, 25,
         kWizardBack);
    make("BUTTON", WizardString(25016, "Next >"), WS_VISIBLE | BS_PUSHBUTTON, client.right - 175, buttonsTop, 75, 25,
         kWizardNext);
    make("BUTTON", WizardString(25017, "Cancel"), WS_VISIBLE | BS_PUSHBUTTON, client.right - 90, buttonsTop, 75, 25,
         kWizardCancel);
    const int left = kWizardMeterLeft;
    const int width = client.right - left - 15;
    make("STATIC", WizardString(25007, "Preferred playback device:"), 0, left, 120, width, 16, kWizardPlaybackLabel);
    // The height of 120 includes the list that drops down, not just the closed box.
    make("COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, left, 138, width, 120, kWizardPlaybackCombo);
    make("STATIC", WizardString(25006, "Preferred recording device:"), 0, left, 170, width, 16,
         kWizardRecordingLabel);
    make("COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, left, 188, width, 120, kWizardRecordingCombo);
    make("BUTTON", m_playText, BS_PUSHBUTTON, 20, 165, 60, 26, kWizardPlaySample);
    make("STATIC", WizardString(25010, "Playback volume"), 0, left, 200, width, 16, kWizardSpeakerLabel);
    make(TRACKBAR_CLASSA, "", TBS_AUTOTICKS | WS_TABSTOP, left, 218, width, 28, kWizardSpeakerSlider);
    make("BUTTON", m_recordText, BS_PUSHBUTTON, 20, 150, 70, 26, kWizardRecord);
    make("BUTTON", m_playText, BS_PUSHBUTTON, 20, 180, 70, 26, kWizardPlayRecord);
    make("STATIC", WizardString(25012, "Microphone level"), 0, left, 200, width, 16, kWizardMicrophoneLabel);
    make(TRACKBAR_CLASSA, "", TBS_AUTOTICKS | WS_TABSTOP, left, 218, width, 28, kWizardMicrophoneSlider);
    // WS_GROUP starts the radio group, and the headphones button below, created without it,
    // belongs to the same group, so checking one clears the other.
    make("BUTTON", WizardString(25047, "Desktop or Laptop Speakers"), BS_AUTORADIOBUTTON | WS_GROUP, left, 110, width,
         18, kWizardSpeakersRadio);
    make("STATIC",
         WizardString(25032, "The sound from your speakers is muted when you speak into your microphone. This "
                             "prevents audio echoing in your Vavuduvevu ZuDE session."),
         0, left + 16, 130, width - 16, 45, kWizardSpeakersText);
    make("BUTTON", WizardString(25048, "Headphones"), BS_AUTORADIOBUTTON, left, 180, width, 18,
         kWizardHeadphonesRadio);
    make("STATIC",
         WizardString(25041, "The sound from your headphones is not muted when you speak into your microphone."), 0,
         left + 16, 200, width - 16, 35, kWizardHeadphonesText);
    make("BUTTON", WizardString(25061, "Automatic Gain Control"), BS_AUTOCHECKBOX, left, 130, width, 18,
         kWizardAgcCheck);
    make("BUTTON", WizardString(26062, "Acoustic Echo Cancellation"), BS_AUTOCHECKBOX, left, 160, width, 18,
         kWizardAecCheck);
    for (int id : {kWizardSpeakerSlider, kWizardMicrophoneSlider}) {
        // The sliders run from 0 to 100, the same scale as the stored volumes and the maximum that
        // ShowPage passes to SetVolume.
        SendMessageA(Child(id), TBM_SETRANGE, TRUE, MAKELONG(0, kSliderRange));
        SendMessageA(Child(id), TBM_SETTICFREQ, 10, 0);
    }
    SendMessageA(Child(kWizardAgcCheck), BM_SETCHECK, m_agc ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageA(Child(kWizardAecCheck), BM_SETCHECK, m_aec ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CWizardWnd::GetDeviceName() {
    FillDeviceCombo(true);
    FillDeviceCombo(false);
}

// The devices of a direction, long names completed from the sound descriptions; the stored
// device selected, else the first, and the stored name follows what the list shows.
void CWizardWnd::FillDeviceCombo(bool input) {
    HWND combo = Child(input ? kWizardRecordingCombo : kWizardPlaybackCombo);
    std::vector<int>& ids = input ? m_recordIds : m_playIds;
    const std::vector<std::string>& descriptions = input ? m_recordDescriptions : m_playDescriptions;
    std::string& stored = input ? m_recordName : m_playName;
    // The ids and the list are emptied together and filled together, so that a position in the
    // list is also a position in ids. The device change handlers depend on this.
    ids.clear();
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    const UINT count = input ? waveInGetNumDevs() : waveOutGetNumDevs();
    int chosen = -1;
    for (UINT id = 0; id < count; ++id) {
        char name[MAXPNAMELEN] = {};
        if (input) {
            WAVEINCAPSA caps{};
            // A device that cannot be asked is left out, so a list position can differ from the
            // device id. With device 0 skipped, device 1 is at position 0, which is why the id is
            // stored with each entry.
            if (waveInGetDevCapsA(id, &caps, sizeof caps) != MMSYSERR_NOERROR)
                continue;
            CopyStringBounded(name, caps.szPname, sizeof name);
        } else {
            WAVEOUTCAPSA caps{};
            if (waveOutGetDevCapsA(id, &caps, sizeof caps) != MMSYSERR_NOERROR)
                continue;
            CopyStringBounded(name, caps.szPname, sizeof name);
        }
        std::string shown = name;
        if (shown.size() >= kLongCapsName) {
            for (const std::string& d : descriptions) {
                // The first description that contains the possibly shortened name replaces it.
                // Without a match the short name stays.
                if (d.find(shown) != std::string::npos) {
                    shown = d;
                    break;
                }
            }
        }
        const LRESULT index = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
        if (index < 0)
            continue;
        SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(id));
        ids.push_back(static_cast<int>(id));
        // The first entry with the stored name wins when two devices are called the same.
        if (chosen < 0 && !stored.empty() && shown == stored)
            chosen = static_cast<int>(index);
    }
    // With no usable device the stored name is kept and the flag is set. ShowPage then disables
    // the buttons that need the device.
    if (ids.empty()) {
        (input ? m_noRecordDevice : m_noPlayDevice) = TRUE;
        return;
    }
    if (chosen < 0)
        chosen = 0;
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
    (input ? m_recordDeviceId : m_playDeviceId) =
        static_cast<int>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(chosen), 0));
    char text[kDeviceNameChars * 2] = {};
    SendMessageA(combo, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    if (stored != text)
        stored = StoredName(text);
}

// Brings the window into line with m_page: it shows that page's controls, loads their values and
// repaints. The sliders and the mixer are set from the members here, so m_page must be changed
// before the call.
void CWizardWnd::ShowPage() {
    for (const PageControl& control : kPageControls)
        ShowWindow(Child(control.id), control.page == m_page ? SW_SHOW : SW_HIDE);
    EnableWindow(Child(kWizardBack), m_page > 0);
    const bool audio = !m_noPlayDevice;
    switch (m_page) {
    case 2: {
        HWND slider = Child(kWizardSpeakerSlider);
        SendMessageA(slider, TBM_SETPOS, TRUE, m_speakerVolume);
        if (m_mixerLines)
            m_mixerLines->SetVolume(0, kSliderRange, m_speakerVolume);
        // The slider works only when a mixer was opened for the playback device; without one it
        // would move nothing.
        EnableWindow(slider, m_mixerLines && m_mixerLines->m_playMixer);
        EnableWindow(Child(kWizardPlaySample), audio);
        break;
    }
    case 3: {
        HWND slider = Child(kWizardMicrophoneSlider);
        SendMessageA(slider, TBM_SETPOS, TRUE, m_microphoneVolume);
        if (m_mixerLines)
            m_mixerLines->SetVolume(1, kSliderRange, m_microphoneVolume);
        EnableWindow(slider, m_mixerLines && m_mixerLines->m_recordMixer);
        EnableWindow(Child(kWizardRecord), !m_noRecordDevice);
        EnableWindow(Child(kWizardPlayRecord), audio);
        break;
    }
    case 4:
        // A nonzero m_listenMode means speakers, and zero means headphones.
        SendMessageA(Child(kWizardHeadphonesRadio), BM_SETCHECK, m_listenMode ? BST_UNCHECKED : BST_CHECKED, 0);
        SendMessageA(Child(kWizardSpeakersRadio), BM_SETCHECK, m_listenMode ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
    default:
        break;
    }
    // The page text is painted on the window itself rather than held in a control, so a new page
    // needs the whole client area erased and drawn again.
    InvalidateRect(m_window, nullptr, TRUE);
}

// Only raises flags and does not wait. The record and replay loops end when they see that the
// status is no longer theirs, and the sample ends through m_sampleStop.
void CWizardWnd::StopAudio() {
    m_nStatus.store(STATUS_STOPED);
    m_sampleStop.store(true);
}

// The sample's thread lets the play channel go before anything else opens it.
void CWizardWnd::EndSample() {
    m_sampleStop.store(true);
    if (m_sampleThread.joinable())
        m_sampleThread.join();
}

// Leaving a page stops its sound first. On the last page the choices are stored and the window is
// asked to close; on the others the page number goes up, and entering page 2 opens the mixers.
void CWizardWnd::OnClickNext() {
    StopAudio();
    EndSample();
    if (m_page == kWizardPages - 1) {
        // Nothing is stored before this point, so closing the wizard earlier leaves the device
        // names, volumes and options as they were. OnCreate reads back the same setting numbers.
        WriteDeviceSetting(101, m_recordName.c_str());
        WriteDeviceSetting(201, m_playName.c_str());
        char text[16];
        std::snprintf(text, sizeof text, "%d", m_microphoneVolume);
        WriteDeviceSetting(102, text);
        std::snprintf(text, sizeof text, "%d", m_speakerVolume);
        WriteDeviceSetting(202, text);
        const bool headphones = SendMessageA(Child(kWizardHeadphonesRadio), BM_GETCHECK, 0, 0) == BST_CHECKED;
        m_listenMode = headphones ? FALSE : TRUE;
        WriteRegString(kGroupAudio, kValueListenMode, m_listenMode ? "1" : "0");
        const bool agc = SendMessageA(Child(kWizardAgcCheck), BM_GETCHECK, 0, 0) == BST_CHECKED;
        const bool aec = SendMessageA(Child(kWizardAecCheck), BM_GETCHECK, 0, 0) == BST_CHECKED;
        WriteRegString(kGroupAudio, kValueAgc, agc ? "1" : "0");
        WriteRegString(kGroupAudio, kValueAec, aec ? "1" : "0");
        // Set only on this path, so it tells a finished wizard from a cancelled one.
        m_finished = TRUE;
        PostMessageA(m_window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    }
    ++m_page;
    // The mixers belong to the devices chosen on page 1, so they are looked up again each time
    // Next leads here, in case the choice has changed.
    if (m_page == 2) {
        UINT count = mixerGetNumDevs();
        // Valid mixer ids run from 0 to count - 1, so count + 1 names none: with 2 mixers the
        // value is 3. It stays in use when mixerGetID finds no mixer for the device.
        UINT play = count + 1;
        UINT record = count + 1;
        if (mixerGetID(reinterpret_cast<HMIXEROBJ>(static_cast<UINT_PTR>(static_cast<UINT>(m_playDeviceId))), &play,
                       MIXER_OBJECTF_WAVEOUT) != MMSYSERR_NOERROR)
            play = count + 1;
        if (mixerGetID(reinterpret_cast<HMIXEROBJ>(static_cast<UINT_PTR>(static_cast<UINT>(m_recordDeviceId))), &record,
                       MIXER_OBJECTF_WAVEIN) != MMSYSERR_NOERROR)
            record = count + 1;
        m_playMixerId = static_cast<int>(play);
        m_recordMixerId = static_cast<int>(record);
        m_mixerLines = std::make_unique<CMixerLineControl>();
        m_mixerLines->m_waveOutId = m_playDeviceId;
        m_mixerLines->m_waveInId = m_recordDeviceId;
        m_mixerLines->OpenPlayMixer(play, m_window);
        // Both mixers are opened before InitLines, and m_window is passed to both. The window
        // handles MM_MIXM_CONTROL_CHANGE in OnControlChange.
        m_mixerLines->OpenRecordMixer(record, m_window);
        m_mixerLines->InitLines();
        m_mixerLines->SetVolume(0, kSliderRange, m_speakerVolume);
    }
    if (m_page == kWizardPages - 1)
        SetWindowTextA(Child(kWizardNext), WizardString(25018, "Finish").c_str());
    ShowPage();
}

void CWizardWnd::OnClickBack() {
    StopAudio();
    EndSample();
    if (m_page == 0)
        return;
    // OnClickNext renamed the button on reaching the last page, so its name must be put back
    // before the page number goes down.
    if (m_page == kWizardPages - 1)
        SetWindowTextA(Child(kWizardNext), WizardString(25016, "Next >").c_str());
    --m_page;
    ShowPage();
}

// The buttons act on any notification code, while the two lists act only on a changed selection,
// since a list also reports being opened, closed or focused.
void CWizardWnd::OnCommand(WORD id, WORD code) {
    switch (id) {
    case kWizardBack: OnClickBack(); break;
    case kWizardNext: OnClickNext(); break;
    case kWizardCancel: PostMessageA(m_window, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    case kWizardPlaySample: OnClickPlaySample(); break;
    case kWizardRecord: OnClickRecord(); break;
    case kWizardPlayRecord: OnClickRecordPlay(); break;
    case kWizardPlaybackCombo:
        if (code == CBN_SELCHANGE)
            OnPlaybackDeviceChange();
        break;
    case kWizardRecordingCombo:
        if (code == CBN_SELCHANGE)
            OnRecordingDeviceChange();
        break;
    default: break;
    }
}

// Takes over the new device and tries it by opening and closing the play channel. If the device
// does not open, the user is told to pick another, but the choice stays as made.
void CWizardWnd::OnPlaybackDeviceChange() {
    HWND combo = Child(kWizardPlaybackCombo);
    const LRESULT index = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (index < 0 || static_cast<size_t>(index) >= m_playIds.size())
        return;
    m_playDeviceId = m_playIds[static_cast<size_t>(index)];
    WAVEOUTCAPSA caps{};
    if (waveOutGetDevCapsA(static_cast<UINT>(m_playDeviceId), &caps, sizeof caps) == MMSYSERR_NOERROR)
        m_playName = StoredName(caps.szPname);
    if (m_pPlayChannel->Open(m_playDeviceId) != MMSYSERR_NOERROR) {
        ShowMessage(25019);
        return;
    }
    m_pPlayChannel->Close();
}

// Works as OnPlaybackDeviceChange does, with the record channel. Opening it does not start
// recording, since the device starts only in GetRecorded.
void CWizardWnd::OnRecordingDeviceChange() {
    HWND combo = Child(kWizardRecordingCombo);
    const LRESULT index = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (index < 0 || static_cast<size_t>(index) >= m_recordIds.size())
        return;
    m_recordDeviceId = m_recordIds[static_cast<size_t>(index)];
    WAVEINCAPSA caps{};
    if (waveInGetDevCapsA(static_cast<UINT>(m_recordDeviceId), &caps, sizeof caps) == MMSYSERR_NOERROR)
        m_recordName = StoredName(caps.szPname);
    if (m_pRecordChannel->Open(m_recordDeviceId) != MMSYSERR_NOERROR) {
        ShowMessage(25019);
        return;
    }
    m_pRecordChannel->Close();
}

void CWizardWnd::OnHScroll(WORD code, HWND slider) {
    // TB_THUMBTRACK follows the thumb while it is dragged, and TB_ENDTRACK comes at the end of any
    // move, including one made by key or by a click on the bar. The other codes would only repeat
    // these.
    if (code != TB_THUMBTRACK && code != TB_ENDTRACK)
        return;
    const bool microphone = slider == Child(kWizardMicrophoneSlider);
    if (!microphone && slider != Child(kWizardSpeakerSlider))
        return;
    const int maximum = static_cast<int>(SendMessageA(slider, TBM_GETRANGEMAX, 0, 0));
    // The position is read from the slider itself, because TB_ENDTRACK carries none in the
    // message.
    const int value = static_cast<int>(SendMessageA(slider, TBM_GETPOS, 0, 0));
    (microphone ? m_microphoneVolume : m_speakerVolume) = value;
    if (m_mixerLines)
        m_mixerLines->SetVolume(microphone ? 1 : 0, maximum, value);
}

// Runs when a mixer control changes, whoever changed it, and moves the matching slider. Controls
// other than volume are ignored. TBM_SETPOS sends no WM_HSCROLL, so moving the slider here does
// not set the volume again.
void CWizardWnd::OnControlChange(HMIXER mixer, DWORD controlId) {
    if (!m_mixerLines)
        return;
    DWORD type = 0;
    DWORD component = 0;
    DWORD value = 0;
    long paired = -1;
    if (!m_mixerLines->ReadControlChange(mixer, controlId, &type, &component, &value, &paired) ||
        type != MIXERCONTROL_CONTROLTYPE_VOLUME)
        return;
    const bool play = mixer == m_mixerLines->m_playMixer;
    HWND slider = Child(play ? kWizardSpeakerSlider : kWizardMicrophoneSlider);
    const int maximum = static_cast<int>(SendMessageA(slider, TBM_GETRANGEMAX, 0, 0));
    const int linked = play ? m_mixerLines->m_playLinked : m_mixerLines->m_recordLinked;
    SendMessageA(slider, TBM_SETPOS, TRUE, MixerTrackbarPosition(value, paired, linked, maximum));
}

// Presses Back, Next or Cancel, numbered 0 to 2, for the keyboard. A disabled button is not
// pressed, just as it could not be clicked.
void CWizardWnd::PressButton(int button) {
    static constexpr int kButtons[] = {kWizardBack, kWizardNext, kWizardCancel};
    if (button >= 0 && button < 3 && IsWindowEnabled(Child(kButtons[button])))
        OnCommand(static_cast<WORD>(kButtons[button]), BN_CLICKED);
}

void CWizardWnd::OnKeyDown(WPARAM key) {
    switch (key) {
    case VK_ESCAPE: {
        HWND focus = GetFocus();
        // Escape closes the wizard only while it, or one of its controls, has the focus or it is
        // the active window, because the keyboard hook can also forward keys from other windows of
        // the thread.
        if (focus == m_window || IsChild(m_window, focus) || GetActiveWindow() == m_window)
            PostMessageA(m_window, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
    case VK_LEFT:
        // Back is disabled on page 0, so the mark stays on Next there.
        if (m_focusButton == 1 && m_page > 0)
            m_focusButton = 0;
        else if (m_focusButton == 2)
            m_focusButton = 1;
        break;
    case VK_RIGHT:
        if (m_focusButton < 2)
            ++m_focusButton;
        break;
    case VK_RETURN:
        PressButton(m_focusButton);
        break;
    default:
        break;
    }
}

// Closes the wizard. Boxes it owns are ended first: a worker thread can be inside ShowMessage, and
// StopThreads would wait for that thread as long as its box stayed open.
void CWizardWnd::OnSysCommand() {
    // A dialog the wizard holds open ends first.
    EnumWindows(
        [](HWND window, LPARAM self) -> BOOL {
            const auto* wizard = reinterpret_cast<const CWizardWnd*>(self);
            // The tip window is passed over here because OnDestroy removes it. EndDialog fails for
            // a window that is not a dialog, and such a window is asked to close by message
            // instead.
            if (GetWindow(window, GW_OWNER) == wizard->m_window && window != wizard->m_deviceTip.Window() &&
                IsWindowVisible(window) && !EndDialog(window, IDCANCEL))
                PostMessageA(window, WM_CLOSE, 0, 0);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(this));
    StopThreads();
    DestroyWindow(m_window);
}

// Threads are told to stop and joined; none is ever cut off holding the devices or the list.
void CWizardWnd::StopThreads() {
    // The flag must be up before the events are set, since a thread that wakes looks at it to
    // choose between leaving and starting work.
    m_quit.store(true);
    StopAudio();
    for (HANDLE event : {m_recordStart, m_replayStart, m_replayDone}) {
        if (event)
            SetEvent(event);
    }
    for (std::thread* thread : {&m_recordThread, &m_replayThread, &m_sampleThread}) {
        if (thread->joinable())
            thread->join();
    }
}

void CWizardWnd::OnDestroy() {
    KillTimer(m_window, kDeviceTipTimer);
    StopThreads();
    m_deviceTip.Destroy();
    if (m_hook)
        UnhookWindowsHookEx(m_hook);
    m_hook = nullptr;
    HWND self = m_window;
    // Clears the global only if it still names this window, so a wizard opened later keeps its
    // hook target.
    g_hookedWizard.compare_exchange_strong(self, nullptr);
    if (m_mixerLines)
        m_mixerLines->Close();
    if (m_icon)
        DestroyIcon(m_icon);
    m_icon = nullptr;
    if (m_font)
        DeleteObject(m_font);
    m_font = nullptr;
    if (m_grey)
        DeleteObject(m_grey);
    m_grey = nullptr;
}

// Blocks the calling thread until the box is closed. The worker threads call it too, so they stand
// still while their message shows. An id outside kMessages has an empty fallback text.
void CWizardWnd::ShowMessage(UINT id) {
    const char* fallback = "";
    for (const MessageText& message : kMessages) {
        if (message.id == id)
            fallback = message.fallback;
    }
    const std::string text = WizardString(id, fallback);
    MessageBoxA(m_window, text.c_str(), m_title, MB_OK | MB_ICONWARNING);
}

void CWizardWnd::OnClickPlaySample() {
    if (m_nStatus.load() != STATUS_STOPED || m_noPlayDevice)
        return;
    // The last sample's thread may have ended without being joined, and giving a new thread to a
    // joinable std::thread ends the program.
    EndSample();
    const int result = LoadSampleVoice(m_samplePath.c_str(), m_sample);
    if (result != 0) {
        ShowMessage(static_cast<UINT>(result));
        return;
    }
    // The flag may still be up from EndSample or StopAudio, so it has to go down before the new
    // thread starts, or the sample would stop at once.
    m_sampleStop.store(false);
    m_nStatus.store(STATUS_PLAYING_SAMPLE);
    m_display.store(2);
    m_sampleThread = std::thread(&CWizardWnd::PlaySample, this);
}

// Runs on m_sampleThread. The level callback stores the newest mean, cut to the meter's limit, and
// posts a message, so the drawing stays with the window's thread.
void CWizardWnd::PlaySample() {
    const int result = PlaySampleVoice(*m_pPlayChannel, *m_pCodec, m_sample, m_playDeviceId, &m_sampleStop,
                                       [this](int level) {
                                           m_pendingMean.store(std::min(level, kMeterMaxMean));
                                           PostMessageA(m_window, kMeterMessage, 0, 0);
                                       });
    if (result != 0 && !m_quit.load())
        ShowMessage(static_cast<UINT>(result));
    LONG expected = STATUS_PLAYING_SAMPLE;
    // Gives back only its own status: if StopAudio has changed it already, the exchange does
    // nothing.
    m_nStatus.compare_exchange_strong(expected, STATUS_STOPED);
    m_pendingMean.store(-1);
    PostMessageA(m_window, kMeterMessage, 0, 0);
}

void CWizardWnd::OnClickRecord() {
    LONG expected = STATUS_STOPED;
    // The exchange checks for the stopped status and takes it in one step, so a click during a
    // recording, a replay or a sample does nothing.
    if (m_noRecordDevice || !m_nStatus.compare_exchange_strong(expected, STATUS_RECORDING))
        return;
    m_display.store(5);
    SetWindowTextA(Child(kWizardRecord), m_recordingText);
    SetEvent(m_recordStart);
}

// Replays the recording, and may be clicked while recording still runs. Changing the status to
// STATUS_PLAYING_RECORD ends the loop in RecordOnce, and ReplayOnce then waits for the recorder to
// finish.
void CWizardWnd::OnClickRecordPlay() {
    {
        std::lock_guard<std::mutex> lock(m_recordLock);
        if (m_recordedBytes == 0) {
            ShowMessage(25049);
            return;
        }
    }
    LONG status = m_nStatus.load();
    if (status != STATUS_STOPED && status != STATUS_RECORDING)
        return;
    EndSample();
    // The status must still be the one checked above. If the recorder stopped by itself in
    // between, the exchange fails and the click is dropped.
    if (!m_nStatus.compare_exchange_strong(status, STATUS_PLAYING_RECORD))
        return;
    m_display.store(6);
    SetEvent(m_replayStart);
}

// Sleeps until OnClickRecord sets the event, makes one recording and sleeps again. The wait has a
// time limit so that m_quit is seen even without a signal.
void CWizardWnd::RecordThread() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    m_recordPriority.store(GetThreadPriority(GetCurrentThread()));
    while (!m_quit.load()) {
        if (WaitForSingleObject(m_recordStart, kThreadPoll) != WAIT_OBJECT_0 || m_quit.load())
            continue;
        // Stays up until RecordOnce has closed the device, so ReplayOnce can tell whether the
        // recorder is still at work.
        m_recordRunning.store(true);
        RecordOnce();
        m_recordRunning.store(false);
        // Wakes ReplayOnce, which waits on this event for the recorder to end.
        SetEvent(m_replayDone);
    }
}

// The value is stored before the message is posted, so the window finds it when the message
// arrives. Calling with null and 0 stores -1 and clears the meter.
void CWizardWnd::PostMeter(const SHORT* samples, DWORD count) {
    m_pendingMean.store(WizardMean(samples, count));
    PostMessageA(m_window, kMeterMessage, 0, 0);
}

// Makes one recording on the record thread, replacing the last one. It ends when the status
// changes, the wizard quits, kWizardMaxFrames is reached or the device delivers nothing.
void CWizardWnd::RecordOnce() {
    {
        std::lock_guard<std::mutex> lock(m_recordLock);
        m_frames.clear();
        m_recordedBytes = 0;
    }
    if (m_pRecordChannel->Open(m_recordDeviceId) != MMSYSERR_NOERROR) {
        ShowMessage(25024);
        LONG expected = STATUS_RECORDING;
        m_nStatus.compare_exchange_strong(expected, STATUS_STOPED);
        return;
    }
    int empty = 0;
    DWORD frames = 0;
    while (m_nStatus.load() == STATUS_RECORDING && !m_quit.load() && frames < kWizardMaxFrames) {
        const BYTE* data = m_pRecordChannel->GetRecorded(kWizardFrameBytes);
        if (!data) {
            // GetRecorded returns null after about a second without data, so a silent device is
            // reported after some 4 seconds rather than at the first gap.
            if (++empty >= kEmptyReadsAllowed) {
                ShowMessage(25025);
                break;
            }
            continue;
        }
        empty = 0;
        // The frame is copied before the release, because ReleaseRecorded clears the slot and
        // hands it back to the device.
        std::vector<BYTE> frame(data, data + kWizardFrameBytes);
        m_pRecordChannel->ReleaseRecorded();
        {
            // The lock covers only the append, so the window and the replay thread do not wait
            // while the device records.
            std::lock_guard<std::mutex> lock(m_recordLock);
            m_frames.push_back(frame);
            m_recordedBytes += kWizardFrameBytes;
        }
        ++frames;
        PostMeter(reinterpret_cast<const SHORT*>(frame.data()), kWizardFrameBytes / 2);
    }
    m_pRecordChannel->Close();
    // A replay asked for meanwhile keeps its status.
    LONG expected = STATUS_RECORDING;
    m_nStatus.compare_exchange_strong(expected, STATUS_STOPED);
    // Posted after the status, so the window shows "Record" again with the cleared meter.
    PostMeter(nullptr, 0);
}

void CWizardWnd::ReplayThread() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    m_replayPriority.store(GetThreadPriority(GetCurrentThread()));
    while (!m_quit.load()) {
        if (WaitForSingleObject(m_replayStart, kThreadPoll) != WAIT_OBJECT_0 || m_quit.load())
            continue;
        ReplayOnce();
    }
}

// Plays the recording once on the replay thread. It first gives the recorder up to about 2 seconds
// to finish, then writes the frames, lets the device play them out and gives the status back.
void CWizardWnd::ReplayOnce() {
    for (int i = 0; i < kRecordWaits && m_recordRunning.load() && !m_quit.load(); ++i)
        WaitForSingleObject(m_replayDone, kThreadPoll);
    auto playing = [this] { return m_nStatus.load() == STATUS_PLAYING_RECORD && !m_quit.load(); };
    if (m_pPlayChannel->Open(m_playDeviceId) != MMSYSERR_NOERROR) {
        ShowMessage(25026);
        LONG expected = STATUS_PLAYING_RECORD;
        m_nStatus.compare_exchange_strong(expected, STATUS_STOPED);
        return;
    }
    size_t played = 0;
    while (playing()) {
        std::vector<BYTE> frame;
        {
            // The frame is copied under the lock and played without it, since WaitFreeBuffer can
            // block for a second.
            std::lock_guard<std::mutex> lock(m_recordLock);
            if (played >= m_frames.size())
                break;
            frame = m_frames[played];
        }
        CWaveBuffer* buffer = m_pPlayChannel->WaitFreeBuffer();
        // No slot came free in time. The count has not moved, so the same frame is tried again,
        // once the loop has checked that the replay is still wanted.
        if (!buffer)
            continue;
        std::memcpy(buffer->data, frame.data(), frame.size());
        m_pPlayChannel->Write(buffer, static_cast<DWORD>(frame.size()));
        PostMeter(reinterpret_cast<const SHORT*>(frame.data()), static_cast<DWORD>(frame.size() / 2));
        ++played;
    }
    // The device plays out what it holds before the channel closes.
    for (int i = 0; i < 200 && playing(); ++i) {
        bool busy = false;
        for (DWORD s = 0; s < m_pPlayChannel->SlotCount(); ++s)
            busy = busy || !m_pPlayChannel->Slot(s)->IsDone();
        if (!busy)
            break;
        Sleep(10);
    }
    m_pPlayChannel->Close();
    PostMeter(nullptr, 0);
    LONG expected = STATUS_PLAYING_RECORD;
    m_nStatus.compare_exchange_strong(expected, STATUS_STOPED);
}

DWORD CWizardWnd::RecordedBytes() {
    std::lock_guard<std::mutex> lock(m_recordLock);
    return m_recordedBytes;
}

// Joins the frames into one block of samples. The result is a copy made under the lock, so it
// stays whole if a new recording clears the frames.
std::vector<BYTE> CWizardWnd::Recording() {
    std::lock_guard<std::mutex> lock(m_recordLock);
    std::vector<BYTE> out;
    for (const std::vector<BYTE>& frame : m_frames)
        out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

void CWizardWnd::DrawLevelMeter(const SHORT* samples, DWORD count) { DrawMeterMean(WizardMean(samples, count)); }

// Blocks of 5 pixels every 6 in a white-framed bar: dark green for the first 180 pixels, red
// after, then bright green up to the mean's share of the bar. A negative mean clears it.
void CWizardWnd::DrawMeterMean(int mean) {
    m_lastMeterMean.store(mean < 0 ? -1 : std::min(mean, kMeterMaxMean));
    if (!m_window)
        return;
    RECT client{};
    GetClientRect(m_window, &client);
    const RECT bar{kWizardMeterLeft, kWizardMeterTop, client.right - kWizardMeterRightGap, kWizardMeterBottom};
    HDC dc = GetDC(m_window);
    const RECT frame{bar.left - 1, bar.top - 1, bar.right + 1, bar.bottom + 1};
    // The whole bar is wiped first, so blocks lit by an earlier, louder level do not stay behind.
    FillRect(dc, &frame, m_grey);
    if (mean >= 0) {
        FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        HBRUSH dark = CreateSolidBrush(kMeterDark);
        HBRUSH red = CreateSolidBrush(kMeterRed);
        HBRUSH bright = CreateSolidBrush(kMeterBright);
        // The lit width is the mean's share of the bar: on a bar 300 pixels wide a mean of 8192
        // gives 300 * 8192 / 16384 = 150 pixels, which lights the 25 blocks that start at 0 to
        // 144.
        const int lit = bar.left + static_cast<int>(static_cast<int64_t>(bar.right - bar.left) *
                                                      std::min(mean, kMeterMaxMean) / kMeterMaxMean);
        for (int x = bar.left; x + kMeterBlock <= bar.right; x += kMeterStep) {
            const RECT block{x, bar.top, x + kMeterBlock, bar.bottom};
            // Bright green is tested first, so a loud level also covers the red part. A block
            // lights only when all of it lies within the lit width.
            HBRUSH brush = x + kMeterBlock <= lit ? bright : x - bar.left < kMeterDarkRun ? dark : red;
            FillRect(dc, &block, brush);
        }
        DeleteObject(dark);
        DeleteObject(red);
        DeleteObject(bright);
    }
    ReleaseDC(m_window, dc);
}

void CWizardWnd::OnPaint() {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(m_window, &paint);
    RECT client{};
    GetClientRect(m_window, &client);
    if (HBITMAP picture = m_bitmaps[5]) {
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, picture);
        BitBlt(dc, 20, 20, 100, 60, memory, 0, 0, SRCCOPY);
        // The old bitmap is put back before the memory context is deleted, so the picture is free
        // again for the next paint and for DeleteObject in the destructor.
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    const PageText& page = kPageTexts[std::clamp(m_page, 0, kWizardPages - 1)];
    const std::string text = WizardString(page.id, page.fallback);
    // Pages 0 and 6 have no controls of their own, so their text may run down to just above the
    // buttons. On the other pages it must end at 105, because the highest control in this column
    // starts at 110.
    RECT area{kWizardMeterLeft, 12, client.right - 15, m_page == 0 || m_page == 6 ? client.bottom - 50 : 105};
    HGDIOBJ old = SelectObject(dc, m_font);
    SetBkMode(dc, TRANSPARENT);
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &area, DT_WORDBREAK);
    if (m_page == 2 || m_page == 3)
        TextOutA(dc, kWizardMeterLeft, kWizardMeterTop - 18, m_meterText, static_cast<int>(std::strlen(m_meterText)));
    SelectObject(dc, old);
    EndPaint(m_window, &paint);
}

// The device lists show their full device names; the Play and Record buttons their names.
void CWizardWnd::OnDeviceTipTimer() {
    POINT cursor{};
    GetCursorPos(&cursor);
    const struct {
        int id;
        const char* text;  // null: the list's own text
    } tips[] = {{kWizardPlaybackCombo, nullptr},
                {kWizardRecordingCombo, nullptr},
                {kWizardPlaySample, m_playText},
                {kWizardPlayRecord, m_playText},
                {kWizardRecord, m_recordText}};
    for (const auto& tip : tips) {
        HWND control = Child(tip.id);
        RECT r{};
        if (!control || !IsWindowVisible(control) || !GetWindowRect(control, &r) || !PtInRect(&r, cursor))
            continue;
        char text[kDeviceNameChars * 2] = {};
        if (tip.text)
            CopyStringBounded(text, tip.text, sizeof text);
        else
            SendMessageA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
        m_deviceTip.SetText(text);
        m_deviceTip.ShowAtCursor();
        return;
    }
    // Reached only when the cursor is over none of the controls, so the tip goes away within about
    // one timer period of 300 ms.
    m_deviceTip.Hide();
}
