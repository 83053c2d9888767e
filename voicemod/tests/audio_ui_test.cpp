// The volume panel and the set-up wizard on the null card, driven through their windows.
#include "audio_client_ctrl.h"
#include "audio_ui_panel.h"
#include "module_services.h"
#include "registry_sandbox.h"
#include "sample_voice.h"
#include "wizard_wnd.h"

#include "gipsve/standin_engine.h"
#include "headless_driver.h"

#include <win32/winmm_null.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <gsm.h>

namespace {

using namespace std::chrono_literals;

// Static initialisation runs before main, so the null card is chosen before a test can open a
// device. The last argument, 1, replaces a value already in the environment. The stored result
// only gives the call a place at namespace scope.
const int g_audioUiNullCard = setenv("PD_AUDIO_DEVICE", "null", 1);

std::string AudioUiSetting(DWORD id) {
    // The zeroed buffer has one byte more than the longest setting, so the text stays terminated,
    // and if nothing is written the result is an empty string.
    char text[kMaxDeviceSetting + 1] = {};
    ReadDeviceSetting(id, text);
    return text;
}

std::string AudioUiValue(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Orvane\\ZazoraZivir", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<none>";
    char text[64] = {};
    DWORD size = sizeof text - 1;
    DWORD type = 0;
    const LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? std::string(text) : "<none>";
}

// The process id in the file name keeps test processes that run side by side from overwriting each
// other's pictures.
std::string AudioUiPng(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()) + ".png"))
        .string();
}

// Another program setting a mixer control, as the panel sees it.
void AudioUiExternalSet(DWORD controlIndex, DWORD value) {
    HMIXER mixer = nullptr;
    // In a helper, ASSERT leaves only the helper: a failed open is recorded, but the calling test
    // goes on.
    ASSERT_EQ(mixerOpen(&mixer, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    MIXERCONTROLDETAILS details{};
    details.cbStruct = sizeof details;
    // The null card's control ids start at 0x200 in script order, so index 8, the microphone
    // volume, is id 0x208.
    details.dwControlID = 0x200 + controlIndex;
    // One channel with one DWORD sets the control as a whole, not left and right apart.
    details.cChannels = 1;
    details.cbDetails = sizeof(DWORD);
    details.paDetails = &value;
    EXPECT_EQ(mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(mixer), &details, MIXER_OBJECTF_HMIXER),
              MMSYSERR_NOERROR);
    mixerClose(mixer);
    // The panel hears of the change through its message queue. Pumping here lets it react before
    // the helper returns, so callers can check positions and boxes on the next line.
    pd::user::runMessageLoop(30ms);
}

// The default script's controls by index.
constexpr DWORD kUiSpkVol = 0, kUiSpkMute = 1, kUiWaveVol = 2, kUiInVol = 6, kUiMicVol = 8;

// The usual card with one line's volume shared: the pair (a, b) names the lines whose
// volumes become one control.
PdNullMixerScript AudioUiLinked(size_t a, size_t b) {
    // Control 0 of a line is its volume. Giving line b the control of line a makes one control
    // serve both: (0, 1) joins speaker and wave out under kUiSpkVol, (3, 5) joins wave input and
    // microphone under kUiInVol.
    PdNullMixerScript s = PdNullMixerDefault();
    s.lines[b].controls[0] = s.lines[a].controls[0];
    return s;
}

class AudioUiHost : public testing::Test {
protected:
    void SetUp() override {
        SetAudioEngineAdapterForTest(&m_engine);
        PdNullMixerSet(PdNullMixerDefault());
        PdNullCardSetNames(nullptr, {});
        unsetenv("PD_WINDOWS_VERSION");
    }
    void TearDown() override {
        // The control goes before the window that hosts it. After a TearDown called inside a test,
        // m_host can hold an old handle when the framework calls TearDown again, so IsWindow is
        // asked before destroying it.
        m_control.reset();
        if (m_host && IsWindow(m_host))
            DestroyWindow(m_host);
        SetAudioEngineAdapterForTest(nullptr);
        PdNullMixerSet(PdNullMixerDefault());
        // The environment belongs to the whole process, so a version set by one test would
        // otherwise reach the next.
        unsetenv("PD_WINDOWS_VERSION");
        // Taking the records empties the list, so boxes shown in this test are not counted in a
        // later one.
        pd::user::takeMessageBoxRecords();
    }
    // The control with its volume window, as a meeting client starts it.
    CAudioUIPanel& Start() {
        // A window class is registered once per process, while the fixture is built anew for each
        // test, so the flag is static.
        static bool registered = false;
        if (!registered) {
            WNDCLASSA windowClass{};
            windowClass.lpfnWndProc = &DefWindowProcA;
            windowClass.lpszClassName = "AudioUiTestHost";
            RegisterClassA(&windowClass);
            registered = true;
        }
        m_host = CreateWindowExA(0, "AudioUiTestHost", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 330,
                                 nullptr, nullptr, nullptr, nullptr);
        m_control = std::make_unique<CMMAudioClientCtrl>(nullptr);
        MMHostUserInfo user{"Ada", 1, 0, 0, nullptr, nullptr};
        m_control->MMInitAudio(m_host, nullptr, nullptr, 0, &user, 0, nullptr, 0, 0, 0, 0);
        // Lets messages posted during the start be handled before the test looks at the panel. The
        // returned reference holds until m_control is reset.
        pd::user::runMessageLoop(30ms);
        return m_control->Panel();
    }
    // Finds a child of the panel by its id. It goes through m_control, so it may be used only
    // after Start.
    HWND Item(int id) { return GetDlgItem(m_control->Panel().Window(), id); }
    int Position(int id) { return static_cast<int>(SendMessageA(Item(id), TBM_GETPOS, 0, 0)); }

    RegistrySandbox m_registry;
    CGipsStandInEngine m_engine;
    HWND m_host = nullptr;
    std::unique_ptr<CMMAudioClientCtrl> m_control;
};

TEST_F(AudioUiHost, PanelStandsInTheControlsWindowWithItsControls) {
    CAudioUIPanel& panel = Start();
    ASSERT_NE(panel.Window(), nullptr);
    EXPECT_EQ(GetParent(panel.Window()), m_control->GetOwnWindow());
    RECT r{};
    GetClientRect(panel.Window(), &r);
    EXPECT_EQ(r.right, kPanelWidth);
    EXPECT_EQ(r.bottom, kPanelHeight);
    for (int id : {kPanelSpeakerTrackbar, kPanelMicrophoneTrackbar})
        EXPECT_EQ(SendMessageA(Item(id), TBM_GETRANGEMAX, 0, 0), 100) << id;
    EXPECT_EQ(SendMessageA(Item(kPanelSpeakerTrackbar), TBM_GETRANGEMIN, 0, 0), 0);
    // The microphone's range starts at 1 where the speaker's starts at 0, so its slider has no
    // silent position.
    EXPECT_EQ(SendMessageA(Item(kPanelMicrophoneTrackbar), TBM_GETRANGEMIN, 0, 0), 1);
    for (int id : {kPanelSpeakerBox, kPanelMicrophoneBox}) {
        char text[16] = {};
        GetWindowTextA(Item(id), text, sizeof text);
        EXPECT_STREQ(text, "Mute") << id;
    }
    EXPECT_EQ(panel.GetPlayMixerId(), 0);
    EXPECT_EQ(panel.GetRecordMixerId(), 0);
    // The relayed tick reaches the control (its channels are aged out without a crash).
    PostMessageA(panel.Window(), WM_COMMAND, MM_PANEL_TICK, 0);
    pd::user::runMessageLoop(20ms);
}

TEST_F(AudioUiHost, MetersDrawTheLevelAndFallBackAfterHalfASecond) {
    CAudioUIPanel& panel = Start();
    HWND w = panel.Window();
    pd::user::runMessageLoop(50ms);
    EXPECT_EQ(pd::user::windowPixel(w, 5, 5), kPanelGrey);
    EXPECT_EQ(pd::user::windowPixel(w, 270, 150), kPanelGrey);
    // The meter has levels 0 to 9, and a higher one is cut: 12 is kept as 9.
    panel.SetSpeakerLevel(12);
    EXPECT_EQ(panel.GetSpeakerLevel(), 9);
    pd::user::runMessageLoop(20ms);
    // At full level each sampled point from 167 to 245 must be lit, while x = 166 just outside is
    // still black.
    for (int x = 167; x <= 245; x += 3)
        ASSERT_EQ(pd::user::windowPixel(w, x, 83), kMeterOn) << x;
    EXPECT_EQ(pd::user::windowPixel(w, 166, 83), RGB(0, 0, 0));
    EXPECT_TRUE(pd::user::saveWindowPng(m_host, AudioUiPng("volume-panel").c_str()));
    panel.SetSpeakerLevel(8);
    EXPECT_EQ(panel.GetSpeakerLevel(), 8);
    pd::user::runMessageLoop(20ms);
    // Level 8 leaves the last step dark: 236 is still lit and 245 no longer is.
    EXPECT_EQ(pd::user::windowPixel(w, 236, 83), kMeterOn);
    EXPECT_EQ(pd::user::windowPixel(w, 245, 83), kMeterOff);
    panel.SetMicrophoneLevel(4);
    pd::user::runMessageLoop(20ms);
    EXPECT_EQ(pd::user::windowPixel(w, 167, 163), kMeterOn);
    EXPECT_EQ(pd::user::windowPixel(w, 245, 163), kMeterOff);
    // The clock starts about 40 ms of pumping after the speaker level was last set, so the half
    // second is checked with a lower bound of 400 ms.
    const auto start = std::chrono::steady_clock::now();
    // The meter falls back only while messages are handled, so the wait pumps them. The level is
    // not set again meanwhile, as a new one would hold the meter up.
    ASSERT_TRUE(pd::user::runMessageLoopUntil([&] { return panel.GetSpeakerLevel() == 0; }, 2s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);
    EXPECT_EQ(pd::user::windowPixel(w, 167, 83), kMeterOff);
}

// One case for the speaker slider: the sets are applied in their order, and speakerPosition is
// where the slider must stand after the last one.
struct MixerMove {
    const char* name;
    bool linkedSpeaker;
    std::vector<std::pair<DWORD, DWORD>> sets;  // control index, value
    int speakerPosition;
};

TEST_F(AudioUiHost, SpeakerSliderFollowsTheMixer) {
    // With separate controls the slider shows the product of the two volumes: 0x8000 is about half
    // of 0xFFFF, and half of half gives 25. A linked control counts once, so 32768 gives 50.
    const MixerMove cases[] = {
        {"linked half", true, {{kUiSpkVol, 32768}}, 50},
        {"both full", false, {{kUiWaveVol, 0xFFFF}, {kUiSpkVol, 0xFFFF}}, 100},
        {"half of half", false, {{kUiWaveVol, 0x8000}, {kUiSpkVol, 0x8000}}, 25},
    };
    for (const MixerMove& c : cases) {
        SCOPED_TRACE(c.name);
        PdNullMixerSet(c.linkedSpeaker ? AudioUiLinked(0, 1) : PdNullMixerDefault());
        Start();
        for (const auto& [control, value] : c.sets)
            AudioUiExternalSet(control, value);
        EXPECT_EQ(Position(kPanelSpeakerTrackbar), c.speakerPosition);
        // Each case needs a control started on its own mixer script. The closing SetUp leaves the
        // fixture ready for the next case and for the framework's own TearDown.
        TearDown();
        SetUp();
    }
}

TEST_F(AudioUiHost, MicrophoneNeverGoesSilentAndLinkedWaveInWaitsWhileMuted) {
    Start();
    AudioUiExternalSet(kUiMicVol, 0);
    // The test sets the volume to 0 and finds it above 0 after the pump, so the control has
    // answered the notice by raising it again.
    EXPECT_GT(PdNullMixerValue(kUiMicVol), 0u);
    TearDown();
    SetUp();
    // Wave input (listed first) and the microphone share one control.
    PdNullMixerSet(AudioUiLinked(3, 5));
    CAudioUIPanel& panel = Start();
    panel.SetMicrophoneBox(TRUE);
    // The position is noted after muting, so a move caused by the mute itself would not count as
    // following the mixer.
    const int before = Position(kPanelMicrophoneTrackbar);
    AudioUiExternalSet(kUiInVol, 0xFFFF);
    EXPECT_EQ(Position(kPanelMicrophoneTrackbar), before);
    panel.SetMicrophoneBox(FALSE);
    // The control already stands at 0xFFFF from the muted step. It is set again so that a fresh
    // notice arrives once the box is clear, and only then does the slider go to 100.
    AudioUiExternalSet(kUiInVol, 0xFFFF);
    EXPECT_EQ(Position(kPanelMicrophoneTrackbar), 100);
}

TEST_F(AudioUiHost, MixerMuteChecksTheSpeakerBoxUnlessTheUserDid) {
    CAudioUIPanel& panel = Start();
    AudioUiExternalSet(kUiSpkMute, 1);
    // One mixer notice must change four things together: the panel's state, the box as drawn, the
    // control's speaker flag and the engine's play-out.
    EXPECT_TRUE(panel.IsSpeakerBoxChecked());
    EXPECT_EQ(SendMessageA(Item(kPanelSpeakerBox), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_FALSE(m_control->IsSpeakerOn());
    EXPECT_TRUE(m_control->GetAdapter()->IsPlayOutStopped());
    AudioUiExternalSet(kUiSpkMute, 0);
    EXPECT_FALSE(panel.IsSpeakerBoxChecked());
    EXPECT_TRUE(m_control->IsSpeakerOn());
    EXPECT_FALSE(m_control->GetAdapter()->IsPlayOutStopped());

    // The user's own mute stays through the mixer's unmute.
    SendMessageA(Item(kPanelSpeakerBox), BM_CLICK, 0, 0);
    pd::user::runMessageLoop(20ms);
    ASSERT_TRUE(panel.IsSpeakerBoxChecked());
    // The mixer is muted and unmuted while the user's own check stands. Had the box been checked
    // by the mixer, the second call would clear it, as it did above.
    AudioUiExternalSet(kUiSpkMute, 1);
    AudioUiExternalSet(kUiSpkMute, 0);
    EXPECT_TRUE(panel.IsSpeakerBoxChecked());
    EXPECT_FALSE(m_control->IsSpeakerOn());
    // A double click toggles it back and unmutes the mixer.
    SendMessageA(Item(kPanelSpeakerBox), WM_LBUTTONDBLCLK, 0, 0);
    EXPECT_FALSE(panel.IsSpeakerBoxChecked());
    EXPECT_TRUE(m_control->IsSpeakerOn());
    // The microphone box toggles on a double click as well, box and state alike.
    SendMessageA(Item(kPanelMicrophoneBox), WM_LBUTTONDBLCLK, 0, 0);
    EXPECT_TRUE(panel.IsMicrophoneBoxChecked());
    EXPECT_EQ(SendMessageA(Item(kPanelMicrophoneBox), BM_GETCHECK, 0, 0), BST_CHECKED);
    SendMessageA(Item(kPanelMicrophoneBox), WM_LBUTTONDBLCLK, 0, 0);
    EXPECT_FALSE(panel.IsMicrophoneBoxChecked());
    EXPECT_EQ(SendMessageA(Item(kPanelMicrophoneBox), BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(AudioUiHost, SlidersStoreTheirEndPositionWithinRange) {
    Start();
    HWND mic = Item(kPanelMicrophoneTrackbar);
    // Position 0 lies below the slider's minimum and becomes 1, the value stored below. TBM_SETPOS
    // sends no scroll message, so the test sends WM_HSCROLL itself.
    SendMessageA(mic, TBM_SETPOS, TRUE, 0);
    SendMessageA(m_control->Panel().Window(), WM_HSCROLL, MAKELONG(TB_THUMBTRACK, 0), reinterpret_cast<LPARAM>(mic));
    // While the thumb is still dragged nothing is stored. The setting is written at TB_ENDTRACK,
    // when the move ends.
    EXPECT_EQ(AudioUiSetting(102), "");
    SendMessageA(m_control->Panel().Window(), WM_HSCROLL, MAKELONG(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(mic));
    EXPECT_EQ(AudioUiSetting(102), "1");
    TearDown();
    SetUp();
    // A stored value past the range is brought in before it reaches the mixer.
    WriteDeviceSetting(201, "Null Card");
    WriteDeviceSetting(202, "250");
    Start();
    EXPECT_EQ(Position(kPanelSpeakerTrackbar), 100);
    // What 100 of 100 gives over separate controls: the speaker full, wave out the rest.
    EXPECT_EQ(PdNullMixerValue(kUiSpkVol), 0xFFFFu);
    EXPECT_EQ(PdNullMixerValue(kUiWaveVol), 65536u);
}

TEST_F(AudioUiHost, SideWithoutMixerShowsThirtyDisabledAndKeepsItsStoredVolume) {
    PdNullMixerScript s = PdNullMixerDefault();
    s.lines.resize(3);  // speakers only: no wave input
    PdNullMixerSet(s);
    WriteDeviceSetting(101, "Null Card");
    WriteDeviceSetting(102, "77");
    Start();
    EXPECT_EQ(m_control->Panel().GetRecordMixerId(), -1);
    EXPECT_EQ(Position(kPanelMicrophoneTrackbar), 30);
    EXPECT_FALSE(IsWindowEnabled(Item(kPanelMicrophoneTrackbar)));
    // Ending the conference must not write back the 30 that the disabled slider shows. The stored
    // 77 has to survive for a start with a working mixer.
    m_control->MMDestroyPanelWhenEndConf();
    EXPECT_EQ(AudioUiSetting(102), "77");
}

TEST_F(AudioUiHost, WithoutAnyMixerOnlyWindowsSixTakesTheDeviceId) {
    // Version 6.0 falls back to device id 0 and version 5.1 reports -1. In both cases the slider
    // is disabled, since there is no mixer to move.
    const std::pair<const char*, int> cases[] = {{"nt:6.0.6000", 0}, {"nt:5.1.2600", -1}};
    for (const auto& [version, expected] : cases) {
        SCOPED_TRACE(version);
        PdNullMixerSet({});
        setenv("PD_WINDOWS_VERSION", version, 1);
        Start();
        EXPECT_EQ(m_control->Panel().GetPlayMixerId(), expected);
        EXPECT_FALSE(IsWindowEnabled(Item(kPanelSpeakerTrackbar)));
        TearDown();
        SetUp();
    }
}

TEST_F(AudioUiHost, IconTipsShowOverTheIconsOnly) {
    CAudioUIPanel& panel = Start();
    // Panel coordinates over the speaker icon. The cursor is set in screen coordinates, so each
    // point is converted first.
    POINT at{25, 35};
    ClientToScreen(panel.Window(), &at);
    SetCursorPos(at.x, at.y);
    // Called directly, so the test need not wait for the timer to look at the cursor.
    panel.OnHoverTimer();
    EXPECT_TRUE(panel.SpeakerTip().IsShown());
    EXPECT_EQ(panel.SpeakerTip().GetText(), "VOIP Speaker");
    EXPECT_FALSE(panel.MicrophoneTip().IsShown());
    SendMessageA(Item(kPanelSpeakerBox), BM_CLICK, 0, 0);
    panel.OnHoverTimer();
    // The text is chosen anew at each tick, so muting changes the tip although the cursor has not
    // moved.
    EXPECT_EQ(panel.SpeakerTip().GetText(), "VOIP Speaker Muted");
    // Eleven pixels to the right of the first point, at the same height, is already off the icon,
    // and the tip goes at the next tick.
    POINT edge{36, 35};
    ClientToScreen(panel.Window(), &edge);
    SetCursorPos(edge.x, edge.y);
    panel.OnHoverTimer();
    EXPECT_FALSE(panel.SpeakerTip().IsShown());
    POINT mic{20, 125};
    ClientToScreen(panel.Window(), &mic);
    SetCursorPos(mic.x, mic.y);
    panel.OnHoverTimer();
    EXPECT_TRUE(panel.MicrophoneTip().IsShown());
    EXPECT_EQ(panel.MicrophoneTip().GetText(), "VOIP Microphone");
}

TEST(AudioUiTip, OpensAboveTheCursorNearTheScreensBottom) {
    CHoverTip tip;
    ASSERT_TRUE(tip.Create(nullptr));
    tip.SetText("VOIP Speaker");
    const int screen = GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        int y;
        bool above;
    };
    // Below the cursor the tip starts 16 pixels down: y = 100 gives a top of 116. At 10 pixels
    // from the bottom that would be 6 pixels past the screen, so it goes above and ends 16 pixels
    // over the cursor.
    for (const Case c : {Case{100, false}, Case{screen - 10, true}}) {
        SetCursorPos(50, c.y);
        tip.ShowAtCursor();
        RECT r{};
        GetWindowRect(tip.Window(), &r);
        const int height = r.bottom - r.top;
        EXPECT_GT(height, 4);
        EXPECT_EQ(r.top, c.above ? c.y - height - 16 : c.y + 16) << c.y;
        EXPECT_EQ(r.left, 50);
    }
    // Three pixels from the right edge there is no room for the tip, so it is moved left until its
    // right side meets the screen's.
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 3, 100);
    tip.ShowAtCursor();
    RECT r{};
    GetWindowRect(tip.Window(), &r);
    EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
}

// The wizard window on its own, as the export runs it.
class AudioUiWizard : public testing::Test {
protected:
    // The card's names and its busy and stall switches are shared by the whole process, so they
    // are reset here as well as in TearDown. Old message boxes are dropped, because tests compare
    // the full list.
    void SetUp() override {
        PdNullMixerSet(PdNullMixerDefault());
        PdNullCardSetNames(nullptr, {});
        PdNullCardBusy(false);
        PdNullCardRecordStall(false);
        pd::user::takeMessageBoxRecords();
    }
    void TearDown() override {
        m_wizard.reset();
        PdNullCardBusy(false);
        PdNullCardRecordStall(false);
        PdNullCardSetNames(nullptr, {});
    }
    // Creates a fresh wizard on its first page. The reference is good until the next Open or a
    // reset of m_wizard.
    CWizardWnd& Open() {
        m_wizard = std::make_unique<CWizardWnd>();
        EXPECT_NE(m_wizard->Create(nullptr), nullptr);
        return *m_wizard;
    }
    // Goes forward only, by pressing Next as a user would. A page already reached or passed is
    // left as it is. The target may be at most 6, because Next on page 6 is Finish.
    void GoTo(int page) {
        while (m_wizard->Page() < page)
            m_wizard->OnClickNext();
    }
    // Pumps messages while it waits, as the wizard needs them to go on, and returns false when the
    // limit passes first.
    bool WaitStopped(std::chrono::milliseconds limit) {
        return pd::user::runMessageLoopUntil([&] { return m_wizard->Status() == STATUS_STOPED; }, limit);
    }
    // Each call also empties the records, so a test sees only the boxes shown since its last call.
    std::vector<std::string> Messages() {
        std::vector<std::string> out;
        for (const pd::user::MessageBoxRecord& r : pd::user::takeMessageBoxRecords())
            out.push_back(r.text);
        return out;
    }
    std::string Text(int id) {
        char text[64] = {};
        GetWindowTextA(m_wizard->Child(id), text, sizeof text);
        return text;
    }

    // Declared before the wizard and so destroyed after it: whatever the wizard writes on its way
    // out still lands in the sandbox.
    RegistrySandbox m_registry;
    std::unique_ptr<CWizardWnd> m_wizard;
};

TEST_F(AudioUiWizard, FinishStoresTheChoicesAndCancelStoresNothing) {
    struct Case {
        int radio;
        const char* listenMode;
    };
    for (const Case c : {Case{kWizardHeadphonesRadio, "0"}, Case{kWizardSpeakersRadio, "1"}}) {
        SCOPED_TRACE(c.listenMode);
        CWizardWnd& w = Open();
        // The handle is taken now so that IsWindow can tell later when the window has closed.
        HWND window = w.Window();
        EXPECT_FALSE(IsWindowEnabled(w.Child(kWizardBack)));
        GoTo(4);
        EXPECT_EQ(SendMessageA(w.Child(kWizardHeadphonesRadio), BM_GETCHECK, 0, 0), BST_CHECKED);
        // BM_SETCHECK does not clear the other buttons of a radio group, so the default choice is
        // cleared by hand before the wanted one is checked.
        SendMessageA(w.Child(kWizardHeadphonesRadio), BM_SETCHECK, BST_UNCHECKED, 0);
        SendMessageA(w.Child(c.radio), BM_SETCHECK, BST_CHECKED, 0);
        GoTo(6);
        EXPECT_EQ(Text(kWizardNext), "Finish");
        // Going back and forward again shows that the button's text follows the page in both
        // directions.
        w.OnClickBack();
        EXPECT_EQ(Text(kWizardNext), "Next >");
        GoTo(6);
        // Only echo cancelling is changed, so Audio_AEC must be stored as "0" while the untouched
        // Audio_AGC keeps its default "1".
        SendMessageA(w.Child(kWizardAecCheck), BM_SETCHECK, BST_UNCHECKED, 0);
        w.OnClickNext();
        ASSERT_TRUE(pd::user::runMessageLoopUntil([&] { return !IsWindow(window); }, 2s));
        EXPECT_TRUE(w.IsFinished());
        EXPECT_EQ(AudioUiValue("Audio_Wizard_LISTEN_MODE"), c.listenMode);
        EXPECT_EQ(AudioUiValue("Audio_AGC"), "1");
        EXPECT_EQ(AudioUiValue("Audio_AEC"), "0");
        EXPECT_EQ(AudioUiSetting(101), "Null Card");
        EXPECT_EQ(AudioUiSetting(201), "Null Card");
        EXPECT_EQ(AudioUiSetting(102), "30");
        EXPECT_EQ(AudioUiSetting(202), "30");
        m_wizard.reset();
    }
    RegistrySandbox fresh;
    CWizardWnd& w = Open();
    HWND window = w.Window();
    GoTo(6);
    SendMessageA(window, WM_COMMAND, kWizardCancel, 0);
    ASSERT_TRUE(pd::user::runMessageLoopUntil([&] { return !IsWindow(window); }, 2s));
    EXPECT_FALSE(w.IsFinished());
    for (const char* name : {"Audio_Wizard_LISTEN_MODE", "Audio_AGC", "Audio_AEC", "Record.Device", "Audio_Wizard"})
        EXPECT_EQ(AudioUiValue(name), "<none>") << name;
}

TEST_F(AudioUiWizard, RecordsSixSecondsOnceAndReplaysThemWhole) {
    CWizardWnd& w = Open();
    GoTo(3);
    w.OnClickRecordPlay();
    EXPECT_EQ(Messages(), std::vector<std::string>{"No voice data could be played now; Please record first."});
    w.OnClickRecord();
    EXPECT_EQ(w.Status(), STATUS_RECORDING);
    EXPECT_EQ(Text(kWizardRecord), "Recording");
    pd::user::runMessageLoop(300ms);
    const DWORD early = w.RecordedBytes();
    EXPECT_GT(early, 0u);
    w.OnClickRecord();  // nothing: already recording
    ASSERT_TRUE(WaitStopped(10s));
    // The extra 400 ms of pumping would show a recording that started again by itself.
    pd::user::runMessageLoop(400ms);
    EXPECT_EQ(w.Status(), STATUS_STOPED);
    EXPECT_EQ(Text(kWizardRecord), "Record");
    // 96000 bytes are 48000 samples of 16 bits, six seconds at 8000 samples a second.
    ASSERT_EQ(w.RecordedBytes(), kWizardMaxFrames * kWizardFrameBytes);
    const std::vector<BYTE> recorded = w.Recording();
    ASSERT_EQ(recorded.size(), 96000u);
    // A step of 997 picks 49 samples spread over the recording. Each must equal the card's sample
    // of the same number, so a lost, doubled or swapped frame shows as a shift.
    for (DWORD i = 0; i < 48000; i += 997) {
        SHORT s = 0;
        // The samples lie in a byte vector, so they are copied out rather than read through a cast
        // pointer.
        std::memcpy(&s, recorded.data() + 2 * i, 2);
        ASSERT_EQ(s, PdNullCardRecordedSample(i)) << i;
    }
    // Empties what the card has kept so far, so that the later take holds the replay alone.
    PdNullCardTakePlayed();
    const auto start = std::chrono::steady_clock::now();
    w.OnClickRecordPlay();
    EXPECT_EQ(w.Status(), STATUS_PLAYING_RECORD);
    ASSERT_TRUE(WaitStopped(10s));
    const auto took = std::chrono::steady_clock::now() - start;
    const std::vector<BYTE> played = PdNullCardTakePlayed();
    EXPECT_EQ(played, recorded);
    // Six seconds less one frame of 20 ms as leeway. A replay that only hands over the data
    // without waiting for it to play would end sooner.
    EXPECT_GE(took, 5980ms);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(AudioUiWizard, DeviceProblemsAreReportedAndLeaveTheWizardUsable) {
    CWizardWnd& w = Open();
    GoTo(3);
    // A busy card refuses to open, which gives a different message from a card that opens and then
    // delivers nothing, as below.
    PdNullCardBusy(true);
    w.OnClickRecord();
    ASSERT_TRUE(WaitStopped(3s));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Another application is recording audio. Stop recording with this "
                                                   "other application and then try to record with audio interface "
                                                   "wizard again!"});
    PdNullCardBusy(false);
    PdNullCardRecordStall(true);
    const auto start = std::chrono::steady_clock::now();
    w.OnClickRecord();
    ASSERT_TRUE(WaitStopped(8s));
    // Four reads of a second each come back empty.
    const auto took = std::chrono::steady_clock::now() - start;
    // Four waits of one second make about four seconds. The upper bound of 4.9 s rules out a fifth
    // wait.
    EXPECT_GE(took, 3800ms);
    EXPECT_LT(took, 4900ms);
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Record sound error!\nPlease make sure the audio device is alright."});
    EXPECT_EQ(w.RecordedBytes(), 0u);
}

// A microphone that keeps one buffer back while it records the later ones: the wizard waits a
// second for it, takes it as one frame of silence and records on, without an error.
TEST_F(AudioUiWizard, AMicrophoneThatCompletesOutOfOrderCostsOneSilentFrame) {
    // Ends the hold even when an ASSERT leaves the test early. The fixture's TearDown resets the
    // busy and stall switches but not this one.
    struct HoldEnd {
        ~HoldEnd() { PdNullCardRecordHoldOne(0); }
    } holdEnd;
    CWizardWnd& w = Open();
    GoTo(3);
    PdNullCardRecordHoldOne(1);
    w.OnClickRecord();
    // Past the first wait: the silent frame and the 31 frames recorded meanwhile.
    ASSERT_TRUE(pd::user::runMessageLoopUntil([&] { return w.RecordedBytes() >= 32 * kWizardFrameBytes; }, 6s));
    PdNullCardRecordHoldOne(0);
    ASSERT_TRUE(WaitStopped(10s));
    EXPECT_TRUE(Messages().empty());
    const std::vector<BYTE> recorded = w.Recording();
    ASSERT_EQ(recorded.size(), kWizardMaxFrames * kWizardFrameBytes);
    // All 320 bytes of the first frame must be zero.
    EXPECT_EQ(std::count(recorded.begin(), recorded.begin() + kWizardFrameBytes, 0), 320);
    // Then the microphone's stream whole and in order.
    for (DWORD i = 0; i < (recorded.size() - kWizardFrameBytes) / 2; i += 331) {
        SHORT s = 0;
        std::memcpy(&s, recorded.data() + kWizardFrameBytes + 2 * i, 2);
        ASSERT_EQ(s, PdNullCardRecordedSample(i)) << i;
    }
}

TEST_F(AudioUiWizard, SpeakerPagePlaysTheSampleVoice) {
    CWizardWnd& w = Open();
    GoTo(2);
    // With a path that does not exist the wizard reports the missing file and stays stopped, so
    // the next press can play.
    w.SetSampleVoicePath("/nonexistent/Audio.gsm");
    w.OnClickPlaySample();
    EXPECT_EQ(Messages(), std::vector<std::string>{"The Program can't find the sample wave file!"});
    EXPECT_EQ(w.Status(), STATUS_STOPED);
    w.SetSampleVoicePath(PD_SAMPLE_VOICE_FILE);
    PdNullCardTakePlayed();
    w.OnClickPlaySample();
    EXPECT_EQ(w.Status(), STATUS_PLAYING_SAMPLE);
    ASSERT_TRUE(WaitStopped(6s));
    // 100 frames of 160 samples at 2 bytes each: 32000 bytes, two seconds of sound at 8000 samples
    // a second.
    EXPECT_EQ(PdNullCardTakePlayed().size(), 100u * 320u);
    EXPECT_TRUE(Messages().empty());
}

// The sample voice's meter shows four times each decoded frame's mean amplitude.
TEST_F(AudioUiWizard, TheSampleVoiceMeterShowsFourTimesTheFramesLevel) {
    // The loudest frame of the sample, decoded here with libgsm itself.
    std::vector<BYTE> bytes;
    ASSERT_EQ(LoadSampleVoice(PD_SAMPLE_VOICE_FILE, bytes), 0);
    // GSM decoding carries state from frame to frame, so a single decoder takes all frames in
    // order.
    gsm decoder = gsm_create();
    int loudest = 0;
    int full = 0;  // frames whose fourfold level fills the meter
    // A GSM frame is 33 bytes and decodes to 160 samples. The condition leaves out an incomplete
    // frame at the end.
    for (size_t at = 0; at + 33 <= bytes.size(); at += 33) {
        gsm_signal pcm[160];
        if (gsm_decode(decoder, bytes.data() + at, pcm) != 0)
            continue;
        int64_t sum = 0;
        for (gsm_signal s : pcm)
            sum += s == -32768 ? 0 : std::abs(static_cast<int>(s));
        const int mean = static_cast<int>(sum / 160);
        loudest = std::max(loudest, mean);
        // The meter is full at 16384, so a frame counts from a mean of 4096 upward.
        full += mean * 4 >= 16384;
    }
    gsm_destroy(decoder);
    // These two checks make the test meaningful: without the factor of four no frame could reach
    // even half the meter, and with it at least ten frames fill it, enough for the polling below
    // to catch one.
    ASSERT_LT(loudest, 16384 / 2);
    ASSERT_GE(full, 10);

    CWizardWnd& w = Open();
    GoTo(2);
    w.SetSampleVoicePath(PD_SAMPLE_VOICE_FILE);
    w.OnClickPlaySample();
    int shown = 0;
    pd::user::runMessageLoopUntil(
        [&] {
            // The wizard keeps only the latest level, so the condition, run again and again while
            // waiting, gathers the highest one seen.
            shown = std::max(shown, w.LastMeterMean());
            return w.Status() == STATUS_STOPED;
        },
        6s);
    // The loud frames fill the meter; a level not multiplied would stay below half of it.
    EXPECT_EQ(shown, 16384);
}

TEST_F(AudioUiWizard, PlayAndRecordButtonsShowTheirNamesAsTipsAndTheThreadsRunHigh) {
    CWizardWnd& w = Open();
    // Puts the cursor on the middle of a control and runs one timer step by hand. "<hidden>"
    // stands for no tip, which differs from a tip with empty text.
    const auto tipOver = [&](int id) {
        RECT r{};
        GetWindowRect(w.Child(id), &r);
        SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        w.OnDeviceTipTimer();
        return w.DeviceTip().IsShown() ? w.DeviceTip().GetText() : std::string("<hidden>");
    };
    GoTo(2);
    EXPECT_EQ(tipOver(kWizardPlaySample), "Play");
    GoTo(3);
    EXPECT_EQ(tipOver(kWizardRecord), "Record");
    EXPECT_EQ(tipOver(kWizardPlayRecord), "Play");
    // The page's other controls have none.
    EXPECT_EQ(tipOver(kWizardMicrophoneSlider), "<hidden>");
    // The priorities read 0 until the threads have set them, so the test waits for both before
    // comparing.
    pd::user::runMessageLoopUntil([&] { return w.RecordThreadPriority() != 0 && w.ReplayThreadPriority() != 0; }, 2s);
    EXPECT_EQ(w.RecordThreadPriority(), THREAD_PRIORITY_HIGHEST);
    EXPECT_EQ(w.ReplayThreadPriority(), THREAD_PRIORITY_HIGHEST);
}

TEST_F(AudioUiWizard, LevelMeterLightsTheMeansShare) {
    CWizardWnd& w = Open();
    GoTo(3);
    pd::user::runMessageLoop(30ms);
    HWND window = w.Window();
    RECT client{};
    GetClientRect(window, &client);
    const int right = client.right - kWizardMeterRightGap;
    // Blocks are 6 pixels apart from x = 168, and the colour is read 2 pixels into the block:
    // block 3 is read at x = 188.
    auto blockColour = [&](int block) { return pd::user::windowPixel(window, 168 + 6 * block + 2, 180); };
    // Counts whole blocks only. If right were 467, the 300 pixels from 168 on would hold 50
    // blocks.
    const int blocks = (right - 168 + 1) / 6;
    std::vector<SHORT> frame(160, 0);
    w.DrawLevelMeter(frame.data(), 160);
    // With silence the blocks show their unlit colours: blocks 0 to 29 start within the first 180
    // pixels and are dark green, those from 30 on are red.
    for (int b = 0; b < blocks; ++b)
        ASSERT_EQ(blockColour(b), 6 * b < 180 ? RGB(0, 120, 0) : RGB(255, 0, 0)) << b;
    EXPECT_EQ(pd::user::windowPixel(window, 168 + 5, 180), RGB(0xE7, 0xE7, 0xE7));  // the gap between blocks
    EXPECT_TRUE(pd::user::saveWindowPng(window, AudioUiPng("wizard-meter").c_str()));
    frame.assign(160, -32768);
    w.DrawLevelMeter(frame.data(), 160);
    for (int b = 0; b < blocks; ++b)
        ASSERT_EQ(blockColour(b), RGB(0, 255, 0)) << b;
    // 8192 is half of the full level 16384, so the lit part ends near the middle. The blocks at
    // two fifths and three fifths lie clearly on either side of it.
    frame.assign(160, 8192);
    w.DrawLevelMeter(frame.data(), 160);
    EXPECT_EQ(blockColour(blocks * 2 / 5), RGB(0, 255, 0));
    EXPECT_NE(blockColour(blocks * 3 / 5), RGB(0, 255, 0));
    // No frame is not the same as a silent one: the blocks themselves disappear and the background
    // shows.
    w.DrawLevelMeter(nullptr, 0);
    EXPECT_EQ(blockColour(0), RGB(0xE7, 0xE7, 0xE7));
}

TEST_F(AudioUiWizard, LongDeviceNamesTakeTheDescriptionHoldingThem) {
    const char* name = "Realtek High Definition Audio Device Output";
    // The capabilities structure holds at most 31 characters of a device name, so this one arrives
    // cut. The wizard looks for a description that contains it, passes over the first and takes
    // the second.
    PdNullCardSetNames(name, {"Monitor Speakers", "Speakers (Realtek High Definition Audio Device Output)"});
    CWizardWnd& w = Open();
    EXPECT_EQ(w.PlaybackName(), "Speakers (Realtek High Definition Audio Device Output)");
    char text[128] = {};
    GetWindowTextA(w.Child(kWizardPlaybackCombo), text, sizeof text);
    EXPECT_STREQ(text, "Speakers (Realtek High Definition Audio Device Output)");
    EXPECT_EQ(w.PlaybackDevice(), 0);
}

TEST_F(AudioUiWizard, KeysMoveAmongTheButtonsAndPressThem) {
    CWizardWnd& w = Open();
    HWND window = w.Window();
    // The buttons are numbered 0 for Back, 1 for Next and 2 for Cancel, and the wizard starts on
    // Next.
    EXPECT_EQ(w.FocusedButton(), 1);
    SendMessageA(window, WM_KEYDOWN, VK_LEFT, 0);  // no Back on the first page
    EXPECT_EQ(w.FocusedButton(), 1);
    SendMessageA(window, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(w.Page(), 1);
    SendMessageA(window, WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(w.FocusedButton(), 0);
    SendMessageA(window, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(w.Page(), 0);
    // Two steps to the right reach Cancel, and Return then closes the window without finishing.
    SendMessageA(window, WM_KEYDOWN, VK_RIGHT, 0);
    SendMessageA(window, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(w.FocusedButton(), 2);
    SendMessageA(window, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(pd::user::runMessageLoopUntil([&] { return !IsWindow(window); }, 2s));
    EXPECT_FALSE(w.IsFinished());
}

TEST_F(AudioUiWizard, DeviceNamesAreStoredCutAndDeviceTipsShowThemWhole) {
    // The text is 359 characters long, over both limits tested here: 259 for the name the wizard
    // keeps and stores, 255 for the tip.
    const std::string description = "Speakers (A Very Long Device Name Beyond The Capabilities) " + std::string(300, 'x');
    PdNullCardSetNames("A Very Long Device Name Beyond The Capabilities", {description.c_str()});
    CWizardWnd& w = Open();
    EXPECT_EQ(w.PlaybackName(), description.substr(0, 259));
    GoTo(1);
    RECT r{};
    GetWindowRect(w.Child(kWizardPlaybackCombo), &r);
    SetCursorPos(r.left + 5, r.top + 5);
    w.OnDeviceTipTimer();
    EXPECT_TRUE(w.DeviceTip().IsShown());
    EXPECT_EQ(w.DeviceTip().GetText(), description.substr(0, 255));
    // Twenty pixels left of the box is outside it, so the next timer step hides the tip.
    SetCursorPos(r.left - 20, r.top + 5);
    w.OnDeviceTipTimer();
    EXPECT_FALSE(w.DeviceTip().IsShown());
    GoTo(6);
    HWND window = w.Window();
    w.OnClickNext();
    ASSERT_TRUE(pd::user::runMessageLoopUntil([&] { return !IsWindow(window); }, 2s));
    EXPECT_EQ(AudioUiSetting(201), description.substr(0, 259));
}

TEST_F(AudioUiWizard, ADeviceThatCannotOpenIsReported) {
    CWizardWnd& w = Open();
    GoTo(1);
    PdNullCardBusy(true);
    // Sends the notice a combo box gives after a choice. The wizard then tries to open the device,
    // which the busy card refuses.
    SendMessageA(w.Window(), WM_COMMAND, MAKELONG(kWizardPlaybackCombo, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(w.Child(kWizardPlaybackCombo)));
    EXPECT_EQ(Messages(), std::vector<std::string>{"The device you selected can't work normally, pls select another!"});
    PdNullCardBusy(false);
    SendMessageA(w.Window(), WM_COMMAND, MAKELONG(kWizardRecordingCombo, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(w.Child(kWizardRecordingCombo)));
    // With the card free again the same kind of choice passes without a message, so the earlier
    // failure has not stuck.
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(w.RecordingDevice(), 0);
}

TEST_F(AudioUiWizard, SlidersSetTheMixerAndFollowIt) {
    CWizardWnd& w = Open();
    GoTo(2);
    ASSERT_NE(w.MixerLines(), nullptr);
    HWND slider = w.Child(kWizardSpeakerSlider);
    EXPECT_TRUE(IsWindowEnabled(slider));
    EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 30);
    SendMessageA(slider, TBM_SETPOS, TRUE, 80);
    // Setting the position by message does not notify the parent, so the scroll message is sent by
    // hand. The volume follows while the thumb is still dragged.
    SendMessageA(w.Window(), WM_HSCROLL, MAKELONG(TB_THUMBTRACK, 0), reinterpret_cast<LPARAM>(slider));
    EXPECT_EQ(w.SpeakerVolume(), 80);
    // The product of the speaker and wave-out volumes is 80 % of full.
    const uint64_t product = uint64_t{PdNullMixerValue(kUiSpkVol)} * PdNullMixerValue(kUiWaveVol);
    EXPECT_NEAR(static_cast<double>(product) / (65535.0 * 65535.0), 0.8, 0.01);
    // Lets the notices of the wizard's own mixer changes pass first, so they cannot move the
    // slider after the outside ones.
    pd::user::runMessageLoop(30ms);
    AudioUiExternalSet(kUiWaveVol, 0xFFFF);
    AudioUiExternalSet(kUiSpkVol, 0xFFFF);
    EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 100);
}

TEST_F(AudioUiWizard, HeldKeysReachTheWizardThroughItsHook) {
    CWizardWnd& w = Open();
    // With the focus on a child, key messages go to that child and not to the wizard's window,
    // which is the case the hook is for.
    SetFocus(w.Child(kWizardCancel));
    pd::user::injectKey(VK_RIGHT, true);
    pd::user::runMessageLoop(30ms);
    EXPECT_EQ(w.FocusedButton(), 1);  // a first press stays with the focused child
    pd::user::injectKey(VK_RIGHT, true);  // held: the key repeats
    pd::user::runMessageLoop(30ms);
    EXPECT_EQ(w.FocusedButton(), 2);
    // Letting the key go must not move the focus a further step.
    pd::user::injectKey(VK_RIGHT, false);
    pd::user::runMessageLoop(30ms);
    EXPECT_EQ(w.FocusedButton(), 2);
}

}  // namespace
