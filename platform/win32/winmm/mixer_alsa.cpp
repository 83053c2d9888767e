// ALSA simple-mixer elements as mixer lines: the first of "Master", "Speaker", "Headphone" is
// the speakers destination with "PCM" (wave out) and the playback "Mic" (monitor) under it;
// "Capture" is the wave-in destination with the capture "Mic" under it. Switches are mutes.
#include "mixer_alsa.h"

#include <windows.h>

#include <alsa/asoundlib.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Turns the first sound card's ALSA mixer elements into lines and controls and moves their values
// between the card and the 0 to 0xFFFF scale. The lines are built once, on the first request for
// the script, and reading, writing and watching work on the card handle opened then. One
// process-wide state with its own mutex holds everything, and a control is named by its index in
// it. A detached thread compares the card's values with those last seen and reports differences,
// while a write records its own result so that it is not reported.
struct AlsaMixerControl {
    snd_mixer_elem_t* element = nullptr;
    bool capture = false;
    bool mute = false;
};

// The indexes of controls, script.controls and, once watching starts, seen refer to the same
// control, so the three must keep the same order and length.
struct AlsaMixerState {
    std::mutex mutex;
    bool built = false;
    snd_mixer_t* handle = nullptr;
    PdNullMixerScript script;
    std::vector<AlsaMixerControl> controls;
    std::string cardName;
    std::vector<DWORD> seen;  // the values last read, to tell what others changed
    // Atomic because the watcher loads it after it has released the mutex.
    std::atomic<PdAlsaMixerChanged> changed{nullptr};
    bool watching = false;
};

// Lives for the process: the card stays open once its mixer was asked for.
AlsaMixerState& AlsaMixer() {
    static auto* state = new AlsaMixerState;
    return *state;
}

// Takes the place of ALSA's default error handler, which prints to stderr.
void AlsaMixerQuiet(const char*, int, const char*, int, const char*, ...) {}

// Only the element with index 0 is looked up; the result is null when the card has none of that
// name.
snd_mixer_elem_t* AlsaMixerFind(snd_mixer_t* handle, const char* name) {
    snd_mixer_selem_id_t* id = nullptr;
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_index(id, 0);
    snd_mixer_selem_id_set_name(id, name);
    return snd_mixer_find_selem(handle, id);
}

// Both lists grow together, so the returned index is valid in either. The script's value stays 0,
// as the real one is read from the card.
int AlsaMixerAdd(AlsaMixerState& m, snd_mixer_elem_t* element, bool capture, bool mute) {
    m.controls.push_back({element, capture, mute});
    m.script.controls.push_back(
        {mute ? MIXERCONTROL_CONTROLTYPE_MUTE : MIXERCONTROL_CONTROLTYPE_VOLUME, 0, {}, {}});
    return static_cast<int>(m.controls.size() - 1);
}

// A line of one element: its volume and, when it has a switch, its mute.
bool AlsaMixerLine(AlsaMixerState& m, snd_mixer_elem_t* element, bool capture, DWORD component, const char* name,
                   int destination) {
    if (!element) {
        return false;
    }
    // An element without a volume in this direction makes no line, even if it has a switch.
    const bool volume = capture ? snd_mixer_selem_has_capture_volume(element) != 0
                                : snd_mixer_selem_has_playback_volume(element) != 0;
    if (!volume) {
        return false;
    }
    PdNullMixerLine line;
    line.componentType = component;
    line.name = name;
    line.destination = destination;
    line.controls.push_back(AlsaMixerAdd(m, element, capture, false));
    const bool toggle = capture ? snd_mixer_selem_has_capture_switch(element) != 0
                                : snd_mixer_selem_has_playback_switch(element) != 0;
    if (toggle) {
        line.controls.push_back(AlsaMixerAdd(m, element, capture, true));
    }
    m.script.lines.push_back(line);
    return true;
}

void AlsaMixerBuild(AlsaMixerState& m) {
    // Set before anything can fail, so a card that can't be opened is not tried again on each
    // call.
    m.built = true;
    snd_lib_error_set_handler(&AlsaMixerQuiet);
    int card = -1;
    // Asking for the card after -1 gives the first one. It stays -1 when there is none.
    if (snd_card_next(&card) < 0 || card < 0) {
        return;
    }
    char* name = nullptr;
    if (snd_card_get_name(card, &name) == 0 && name) {
        m.cardName = name;
        std::free(name);
    }
    char device[32];
    std::snprintf(device, sizeof device, "hw:%d", card);
    if (snd_mixer_open(&m.handle, 0) < 0) {
        m.handle = nullptr;
        return;
    }
    if (snd_mixer_attach(m.handle, device) < 0 || snd_mixer_selem_register(m.handle, nullptr, nullptr) < 0 ||
        snd_mixer_load(m.handle) < 0) {
        // The handle goes back to null on failure, which is how the read, write and watch
        // functions know that there is no card to talk to.
        snd_mixer_close(m.handle);
        m.handle = nullptr;
        return;
    }
    // The number the next destination gets. With speakers the capture line is destination 1 and
    // its microphone points to 1; without them both use 0.
    int destinations = 0;
    bool speakers = false;
    // The first name that yields a line wins. A "Master" with no playback volume is passed over
    // and "Speaker" is tried.
    for (const char* master : {"Master", "Speaker", "Headphone"}) {
        if (AlsaMixerLine(m, AlsaMixerFind(m.handle, master), false, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS,
                          "Master Volume", -1)) {
            speakers = true;
            break;
        }
    }
    if (speakers) {
        AlsaMixerLine(m, AlsaMixerFind(m.handle, "PCM"), false, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, "Wave",
                      destinations);
        AlsaMixerLine(m, AlsaMixerFind(m.handle, "Mic"), false, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE,
                      "Mic Volume", destinations);
        ++destinations;
    }
    if (AlsaMixerLine(m, AlsaMixerFind(m.handle, "Capture"), true, MIXERLINE_COMPONENTTYPE_DST_WAVEIN,
                      "Recording Control", -1)) {
        AlsaMixerLine(m, AlsaMixerFind(m.handle, "Mic"), true, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, "Microphone",
                      destinations);
    }
}

bool AlsaMixerWanted() {
    const char* setting = std::getenv("PD_AUDIO_DEVICE");
    return !(setting && std::strcmp(setting, "null") == 0);
}

}  // namespace

// Half the divisor is added to round to the nearest step. In a range of 0 to 87, 0xC000 (49152)
// gives (49152 * 87 + 32767) / 65535 = 65. Values above 0xFFFF count as 0xFFFF, and an empty range
// gives its minimum.
long PdAlsaVolumeFromValue(DWORD value, long minimum, long maximum) {
    if (maximum <= minimum) {
        return minimum;
    }
    const long long span = static_cast<long long>(maximum) - minimum;
    const long long v = std::min<DWORD>(value, 0xFFFF);
    return static_cast<long>(minimum + (v * span + 0x7FFF) / 0xFFFF);
}

// The way back need not give the value that was set: 65 of 0 to 87 becomes (65 * 65535 + 43) / 87
// = 48963, not 49152. A volume outside the range is clamped first.
DWORD PdAlsaValueFromVolume(long volume, long minimum, long maximum) {
    if (maximum <= minimum) {
        return 0;
    }
    const long long span = static_cast<long long>(maximum) - minimum;
    const long long v = std::clamp<long long>(static_cast<long long>(volume) - minimum, 0, span);
    return static_cast<DWORD>((v * 0xFFFF + span / 2) / span);
}

PdNullMixerScript* PdAlsaMixerScript() {
    if (!AlsaMixerWanted() || !PdSoundCardPresent()) {
        return nullptr;
    }
    AlsaMixerState& m = AlsaMixer();
    std::lock_guard<std::mutex> lock(m.mutex);
    if (!m.built) {
        AlsaMixerBuild(m);
    }
    // The pointer stays valid after the lock is released, because the state is never deleted.
    return m.script.lines.empty() ? nullptr : &m.script;
}

// Does not build the mixer itself, so before PdAlsaMixerScript has done so it gives the general
// name.
const char* PdAlsaMixerCardName() {
    AlsaMixerState& m = AlsaMixer();
    std::lock_guard<std::mutex> lock(m.mutex);
    return m.cardName.empty() ? "Sound Card" : m.cardName.c_str();
}

namespace {

// The front left channel stands for the whole element. Writes set all channels alike, so it
// matches them.
DWORD AlsaMixerValue(const AlsaMixerControl& c) {
    if (c.mute) {
        int on = 1;
        if (c.capture) {
            snd_mixer_selem_get_capture_switch(c.element, SND_MIXER_SCHN_FRONT_LEFT, &on);
        } else {
            snd_mixer_selem_get_playback_switch(c.element, SND_MIXER_SCHN_FRONT_LEFT, &on);
        }
        // An ALSA switch is 1 when sound passes and a mute is 1 when it doesn't, so the value is
        // turned round.
        return on ? 0 : 1;
    }
    long minimum = 0;
    long maximum = 0;
    long volume = 0;
    if (c.capture) {
        snd_mixer_selem_get_capture_volume_range(c.element, &minimum, &maximum);
        snd_mixer_selem_get_capture_volume(c.element, SND_MIXER_SCHN_FRONT_LEFT, &volume);
    } else {
        snd_mixer_selem_get_playback_volume_range(c.element, &minimum, &maximum);
        snd_mixer_selem_get_playback_volume(c.element, SND_MIXER_SCHN_FRONT_LEFT, &volume);
    }
    return PdAlsaValueFromVolume(volume, minimum, maximum);
}

// Waits for the card's events and reports the controls whose values moved.
void AlsaMixerWatchLoop(AlsaMixerState& m) {
    std::vector<pollfd> fds;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        const int count = snd_mixer_poll_descriptors_count(m.handle);
        if (count <= 0) {
            return;
        }
        fds.resize(static_cast<size_t>(count));
        if (snd_mixer_poll_descriptors(m.handle, fds.data(), static_cast<unsigned>(count)) < 0) {
            return;
        }
    }
    for (;;) {
        // The wait ends after 500 milliseconds even without an event, so the values are compared
        // at least about twice a second.
        if (poll(fds.data(), fds.size(), 500) < 0) {
            return;
        }
        std::vector<size_t> moved;
        {
            std::lock_guard<std::mutex> lock(m.mutex);
            snd_mixer_handle_events(m.handle);
            for (size_t i = 0; i < m.controls.size(); ++i) {
                const DWORD now = AlsaMixerValue(m.controls[i]);
                if (now != m.seen[i]) {
                    m.seen[i] = now;
                    moved.push_back(i);
                }
            }
        }
        // Reported with the mutex released. The mixer functions take their own lock before this
        // one, and the callback takes theirs, so calling it from inside could deadlock.
        if (PdAlsaMixerChanged report = m.changed.load()) {
            for (size_t i : moved) {
                report(i);
            }
        }
    }
}

}  // namespace

DWORD PdAlsaMixerRead(size_t control) {
    AlsaMixerState& m = AlsaMixer();
    std::lock_guard<std::mutex> lock(m.mutex);
    if (!m.handle || control >= m.controls.size()) {
        return 0;
    }
    snd_mixer_handle_events(m.handle);  // what other programs changed meanwhile
    return AlsaMixerValue(m.controls[control]);
}

void PdAlsaMixerWatch(PdAlsaMixerChanged changed) {
    AlsaMixerState& m = AlsaMixer();
    std::lock_guard<std::mutex> lock(m.mutex);
    // A later call only swaps the callback; the thread already running picks it up on its next
    // pass.
    m.changed.store(changed);
    if (m.watching || !m.handle) {
        return;
    }
    // The present values are the baseline, so the watcher's first pass reports only what moved
    // since.
    m.seen.clear();
    for (const AlsaMixerControl& c : m.controls) {
        m.seen.push_back(AlsaMixerValue(c));
    }
    m.watching = true;
    // The card stays open for the process; so does its watcher.
    std::thread(AlsaMixerWatchLoop, std::ref(m)).detach();
}

bool PdAlsaMixerWrite(size_t control, DWORD value) {
    AlsaMixerState& m = AlsaMixer();
    std::lock_guard<std::mutex> lock(m.mutex);
    if (!m.handle || control >= m.controls.size()) {
        return false;
    }
    const AlsaMixerControl& c = m.controls[control];
    bool done = false;
    if (c.mute) {
        const int on = value ? 0 : 1;
        done = (c.capture ? snd_mixer_selem_set_capture_switch_all(c.element, on)
                          : snd_mixer_selem_set_playback_switch_all(c.element, on)) >= 0;
    } else {
        long minimum = 0;
        long maximum = 0;
        if (c.capture) {
            snd_mixer_selem_get_capture_volume_range(c.element, &minimum, &maximum);
            done = snd_mixer_selem_set_capture_volume_all(c.element, PdAlsaVolumeFromValue(value, minimum, maximum)) >= 0;
        } else {
            snd_mixer_selem_get_playback_volume_range(c.element, &minimum, &maximum);
            done =
                snd_mixer_selem_set_playback_volume_all(c.element, PdAlsaVolumeFromValue(value, minimum, maximum)) >= 0;
        }
    }
    // Our own change is told by the caller, not again by the watcher.
    if (done && control < m.seen.size()) {
        // Read back rather than copied from the argument, since the card's steps may round it.
        // Storing 49152 where the card reads 48963 would look like a change made elsewhere.
        m.seen[control] = AlsaMixerValue(c);
    }
    return done;
}
