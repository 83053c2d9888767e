/*
 * Checks CMixerLineControl and CMBMixer against a mixer that exists only as a script. A test hands
 * lines and controls to the null card, opens the mixers, calls the object and reads the control
 * values back from the card, so both the return code and the effect are seen. The script is shared
 * by the whole process and has to be set before a mixer is opened. Line ids are 0x100 plus the
 * line's place in the script, control ids 0x200 plus the control's place.
 */
#include "mixer_lines.h"

#include <win32/winmm_null.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// These tests script the null card's mixer, whatever the machine has.
const int g_mixerLinesNullCard = setenv("PD_AUDIO_DEVICE", "null", 1);

// Control indices of the card's usual mixer.
enum : size_t { kSpkVol, kSpkMute, kWaveVol, kWaveMute, kMonVol, kMonMute, kInVol, kInMux, kMicVol };

class MixerLinesTest : public ::testing::Test {
protected:
    // The script must go back to the default because DevicesAreMatchedToTheirMixer reads that
    // mixer without setting it first. Close also runs here on an object that a test has already
    // closed or never opened, so it has to bear that.
    void TearDown() override {
        lines.Close();
        PdNullMixerSet(PdNullMixerDefault());
    }
    // Opening finds the lines, so the script is set first. A failed ASSERT leaves only this
    // helper; the calling test still goes on with whatever was opened.
    void Open(const PdNullMixerScript& script) {
        PdNullMixerSet(script);
        ASSERT_EQ(lines.OpenPlayMixer(0, nullptr), 1);
        ASSERT_EQ(lines.OpenRecordMixer(0, nullptr), 1);
    }
    CMixerLineControl lines;
};

TEST_F(MixerLinesTest, FindsTheLinesAndInitialisesSeparateControls) {
    PdNullMixerScript s = PdNullMixerDefault();
    s.controls[kMicVol].value = 0x7000;  // unequal: the record pair is left alone
    Open(s);
    EXPECT_EQ(lines.m_speakerLine, 0x100);
    EXPECT_EQ(lines.m_waveOutLine, 0x101);
    EXPECT_EQ(lines.m_monitorMicLine, 0x102);
    EXPECT_EQ(lines.m_waveInLine, 0x103);
    EXPECT_EQ(lines.m_micLine, 0x105);
    // The play pair begins equal, both volumes at 0xC000 in the default script, and InitLines sets
    // it to 0x4000 for the speakers and 0x8000 for wave out. The record pair, 0x7000 against
    // 0x8000, keeps its values.
    EXPECT_EQ(lines.InitLines(), 1);
    EXPECT_EQ(lines.m_playLinked, 0);
    EXPECT_EQ(lines.m_recordLinked, 0);
    EXPECT_EQ(PdNullMixerValue(kSpkVol), 0x4000u);
    EXPECT_EQ(PdNullMixerValue(kWaveVol), 0x8000u);
    EXPECT_EQ(PdNullMixerValue(kMicVol), 0x7000u);
    EXPECT_EQ(PdNullMixerValue(kInVol), 0x8000u);
    EXPECT_EQ(PdNullMixerValue(kSpkMute), 0u);
    EXPECT_EQ(PdNullMixerValue(kWaveMute), 0u);  // was muted
    EXPECT_EQ(PdNullMixerValue(kMonVol), 0u);    // the local microphone is not heard
}

TEST_F(MixerLinesTest, SharedControlsAreLinkedAndTakeTheWholeVolume) {
    PdNullMixerScript s = PdNullMixerDefault();
    s.lines[1].controls = {static_cast<int>(kSpkVol), static_cast<int>(kWaveMute)};  // wave out shares the master
    s.lines[5].controls = {static_cast<int>(kInVol)};
    Open(s);
    ASSERT_EQ(lines.InitLines(), 1);
    EXPECT_EQ(lines.m_playLinked, 1);
    EXPECT_EQ(lines.m_recordLinked, 1);
    // The second argument is the range and the third the position in it: 50 of 100 gives 32768,
    // and 255 of 255 below gives 0xFFFF.
    EXPECT_EQ(lines.SetVolume(0, 100, 50), 1);
    EXPECT_EQ(PdNullMixerValue(kSpkVol), 32768u);
    EXPECT_EQ(lines.SetVolume(1, 255, 255), 1);
    EXPECT_EQ(PdNullMixerValue(kInVol), 0xFFFFu);
}

// The play volume is made by the speaker control and the wave out control together. With wave out
// at 0xFFFF, a request of 25 of 100 puts 16384 on the speaker control and leaves wave out as it
// was; 1 of 100 gives 655. A request of 0 takes both to 0, even from a wave out of 0x8000.
TEST_F(MixerLinesTest, SeparateControlsShareTheProduct) {
    struct Case {
        DWORD wave;
        int value;
        DWORD speakerAfter;
        DWORD waveAfter;
    } cases[] = {
        {0xFFFF, 100, 0xFFFF, 65536},  // above full scale: the partner takes the rest
        {0xFFFF, 25, 16384, 0xFFFF},
        {0x8000, 0, 0, 0},
        {0, 100, 0xFFFF, 65536},       // a silent partner counts as 1
        {0xFFFF, 1, 655, 0xFFFF},
    };
    for (const Case& c : cases) {
        // Each row needs a fresh script, because SetVolume may move both controls and the row must
        // begin from its own wave value.
        PdNullMixerScript s = PdNullMixerDefault();
        s.controls[kWaveVol].value = c.wave;
        Open(s);
        EXPECT_EQ(lines.SetVolume(0, 100, c.value), 1) << c.value;
        EXPECT_EQ(PdNullMixerValue(kSpkVol), c.speakerAfter) << c.wave << " " << c.value;
        EXPECT_EQ(PdNullMixerValue(kWaveVol), c.waveAfter) << c.wave << " " << c.value;
        lines.Close();
    }
}

TEST_F(MixerLinesTest, LabelsDecideWhichLinesExist) {
    PdNullMixerScript s = PdNullMixerDefault();
    s.lines[0].componentType = 2;  // "Line Level"
    // Headphones as a later destination: its wave out counts, but only destination 0 is the speaker line.
    s.lines.push_back({MIXERLINE_COMPONENTTYPE_DST_HEADPHONES, "Headphones", -1, {static_cast<int>(kSpkMute)}});
    // The default script has six lines, so the headphones get place 6 and this wave out place 7,
    // hence the id 0x107 below. The third field is the destination's number, and the headphones
    // are destination 2.
    s.lines.push_back({MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, "PCM", 2, {}});
    Open(s);
    EXPECT_EQ(lines.m_speakerLine, -1);
    EXPECT_EQ(lines.m_waveOutLine, 0x107);
    EXPECT_EQ(lines.SetVolume(0, 100, 50), 0);
    EXPECT_EQ(PdNullMixerValue(kInVol), 0x8000u);  // nothing else moved
    EXPECT_EQ(lines.SetMute(0, true), 0);

    // Two microphones: the one named "Microphone" wins over "Mic In".
    PdNullMixerScript two = PdNullMixerDefault();
    two.lines.push_back({MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, "Mic In", 1, {}});
    two.lines[5].name = "Front Microphone";
    // After the swap "Mic In" is at place 5 and "Front Microphone" at 6. A search that stopped at
    // the first microphone would answer 0x105, not 0x106.
    std::swap(two.lines[5], two.lines[6]);
    two.controls[kInMux].itemLines = {4, 6};
    lines.Close();
    Open(two);
    EXPECT_EQ(lines.m_micLine, 0x106);

    char text[32];
    MIXERLINEA l{};
    struct Label {
        DWORD flags;
        DWORD type;
        const char* text;
    } labels[] = {{0, 4, "Speakers    "},
                  {0, 8, "Voice Recognition"},
                  {0, 9, "NOT VALID"},
                  {MIXERLINE_LINEF_SOURCE, 0x1008, "Wave Out   "},
                  {MIXERLINE_LINEF_SOURCE, 0x100A, "Analog       "},
                  {MIXERLINE_LINEF_SOURCE, 0x100B, "NOT VALID"},
                  {MIXERLINE_LINEF_SOURCE, 4, "NOT VALID"}};
    // The source flag chooses which range of types is valid. Destinations end at 8 and sources at
    // 0x100A, so 9 and 0x100B are refused, and so is type 4 once the flag is set. The trailing
    // blanks belong to the labels.
    for (const Label& c : labels) {
        l.fdwLine = c.flags;
        l.dwComponentType = c.type;
        CMixerLineControl::ComponentTypeName(l, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
    // The structure still holds the last row, which is not valid. A size of 4 leaves room for
    // three characters and the terminator.
    CMixerLineControl::ComponentTypeName(l, text, 4);
    EXPECT_STREQ(text, "NOT");
}

TEST_F(MixerLinesTest, MicrophoneWithoutVolumeGoesThroughWaveIn) {
    PdNullMixerScript s = PdNullMixerDefault();
    s.lines[5].controls = {};
    Open(s);
    EXPECT_EQ(lines.GetLineVolume(lines.m_recordMixer, lines.m_micLine), -1);
    EXPECT_EQ(lines.SetVolume(1, 100, 50), 1);
    EXPECT_EQ(PdNullMixerValue(kInVol), 32768u);
}

TEST_F(MixerLinesTest, MuteWithoutMuteControlUsesTheSelector) {
    Open(PdNullMixerDefault());
    EXPECT_EQ(lines.SetMute(1, true), 1);  // the last item is the microphone: the first is chosen
    EXPECT_EQ(PdNullMixerSelected(kInMux, 0), 1);
    EXPECT_EQ(PdNullMixerSelected(kInMux, 1), 0);
    EXPECT_EQ(lines.SetMute(1, false), 1);
    EXPECT_EQ(PdNullMixerSelected(kInMux, 0), 0);
    EXPECT_EQ(PdNullMixerSelected(kInMux, 1), 1);
    EXPECT_EQ(lines.SelectSource(1, true), 1);
    EXPECT_EQ(PdNullMixerSelected(kInMux, 0), 1);
    EXPECT_EQ(lines.SelectSource(1, false), 1);
    EXPECT_EQ(PdNullMixerSelected(kInMux, 1), 1);
    EXPECT_EQ(PdNullMixerSelected(kInMux, 0), 0);
    EXPECT_EQ(lines.SelectSource(0, false), 0);  // the speakers have no selector
    // Target 4 is the monitor microphone, which has a mute control of its own, so no selector is
    // involved.
    EXPECT_EQ(lines.SetMute(4, true), 1);
    EXPECT_EQ(PdNullMixerValue(kMonMute), 1u);
}

TEST_F(MixerLinesTest, ControlChangesReportTheLineAndItsPair) {
    Open(PdNullMixerDefault());
    HMIXER m = nullptr;
    DWORD id = 0;
    ASSERT_EQ(lines.FindControl(0, false, &m, &id), 1);
    EXPECT_EQ(m, lines.m_playMixer);
    ASSERT_EQ(lines.SetLineVolume(m, lines.m_speakerLine, 0x1234), 1);
    DWORD type = 0, component = 0, value = 0;
    long paired = 0;
    // The id is traced back to its line; paired is the volume of the other line of the pair, here
    // wave out at its default 0xC000.
    ASSERT_EQ(lines.ReadControlChange(m, id, &type, &component, &value, &paired), 1);
    EXPECT_EQ(type, MIXERCONTROL_CONTROLTYPE_VOLUME);
    EXPECT_EQ(component, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
    EXPECT_EQ(value, 0x1234u);
    EXPECT_EQ(paired, 0xC000);
    ASSERT_EQ(lines.FindControl(1, false, &m, &id), 1);  // the microphone's volume on the record mixer
    EXPECT_EQ(m, lines.m_recordMixer);
    ASSERT_EQ(lines.ReadControlChange(m, id, &type, &component, &value, &paired), 1);
    EXPECT_EQ(component, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE);
    EXPECT_EQ(paired, 0x8000);
    ASSERT_EQ(lines.FindControl(3, true, &m, &id), 0);  // wave in has no mute control
    // The monitor microphone is none of the four lines.
    ASSERT_EQ(lines.FindControl(2, false, &m, &id), 1);
    EXPECT_EQ(lines.ReadControlChange(m, 0x200 + kMonVol, &type, &component, &value, &paired), 0);
    // An id counts only with the handle it came from: asked through the record mixer it gives 0.
    EXPECT_EQ(lines.ReadControlChange(lines.m_recordMixer, id, &type, &component, &value, &paired), 0);
}

TEST_F(MixerLinesTest, ChangesArriveAtTheCallbackWindow) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &DefWindowProcA;
    windowClass.lpszClassName = "MixerLinesNotify";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "MixerLinesNotify", "mixer", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    PdNullMixerSet(PdNullMixerDefault());
    ASSERT_EQ(lines.OpenPlayMixer(0, window), 1);
    MSG msg{};
    // Empties the queue, so the message read next comes from the volume change that follows.
    while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) {
    }
    ASSERT_EQ(lines.SetLineVolume(lines.m_playMixer, lines.m_waveOutLine, 0x2222), 1);
    ASSERT_TRUE(PeekMessageA(&msg, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(MM_MIXM_CONTROL_CHANGE));
    EXPECT_EQ(msg.wParam, reinterpret_cast<WPARAM>(lines.m_playMixer));
    DWORD type = 0, component = 0, value = 0;
    long paired = 0;
    // wParam carries the mixer handle and lParam the control id, the two values ReadControlChange
    // starts from.
    ASSERT_EQ(lines.ReadControlChange(reinterpret_cast<HMIXER>(msg.wParam), static_cast<DWORD>(msg.lParam), &type,
                                      &component, &value, &paired),
              1);
    EXPECT_EQ(component, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
    EXPECT_EQ(value, 0x2222u);
    EXPECT_EQ(paired, 0xC000);  // the speaker's volume
    lines.Close();
    ASSERT_EQ(lines.OpenPlayMixer(0, nullptr), 1);
    lines.SetLineVolume(lines.m_playMixer, lines.m_waveOutLine, 0x3333);
    EXPECT_FALSE(PeekMessageA(&msg, window, 0, 0, PM_REMOVE));  // the closed handle's window hears nothing
    DestroyWindow(window);
}

TEST_F(MixerLinesTest, DevicesAreMatchedToTheirMixer) {
    CMBMixer mixer;
    int device = 0;
    long line = -1;
    EXPECT_EQ(mixer.FindPlayLines(0, &device, &line), 0);
    EXPECT_EQ(device, 0);
    EXPECT_EQ(line, 0x101);
    EXPECT_EQ(mixer.m_waveOutLine, 0x101);
    EXPECT_EQ(mixer.m_speakerLine, 0x100);
    EXPECT_EQ(mixer.FindRecordLines(0, &device, &line), 0);
    EXPECT_EQ(line, 0x103);
    EXPECT_EQ(mixer.m_micLine, 0x105);
    // Device numbers run from 0, so the count itself is the first number with no device.
    device = static_cast<int>(waveOutGetNumDevs());
    EXPECT_EQ(mixer.FindPlayLines(0, &device, &line), 32901);
    device = 0;
    EXPECT_EQ(mixer.FindPlayLines(1, &device, &line), 32931);
    PdNullMixerSet(PdNullMixerScript{});
    EXPECT_EQ(mixer.FindPlayLines(0, &device, &line), 32931);
    CMixerLineControl none;
    EXPECT_EQ(none.OpenPlayMixer(0, nullptr), 0);
    EXPECT_EQ(none.m_playMixer, nullptr);
    EXPECT_EQ(none.SetVolume(0, 100, 50), 0);
}

}  // namespace
