// The one mixer device: the sound card's lines through ALSA (mixer_alsa.h), else the null card's
// scripted lines and controls.
#include <windows.h>
#include <win32/winmm_null.h>

#include "mixer_alsa.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

// Answers the Windows mixer, wave capability and DirectSound enumeration calls for a single
// device. Line and control data come from the card's script when there is one and from the
// scripted null card otherwise, and the choice is made anew on each access. Ids handed to callers
// are a fixed base plus an index into the script, so they hold only while that script keeps its
// order. One mutex guards the null card's script, its names and the listening handles. A change to
// a control gathers the listeners under that mutex and posts their messages after releasing it.
constexpr DWORD kMixerLineBase = 0x100;
constexpr DWORD kMixerControlBase = 0x200;
constexpr WORD kMixerMid = 0x7F01;
constexpr UINT kMixerDriver = 0x0103;

// Not recursive: the helpers that read the script expect the caller to hold it, and
// MixerDescriptions takes it itself. Where the card's own mutex is needed too, this one is taken
// first.
std::mutex g_mixerMutex;
PdNullMixerScript g_mixer = PdNullMixerDefault();
// The address of this object is the HMIXER the caller gets. A null window means that the handle is
// not told of changes.
struct MixerHandle {
    HWND window = nullptr;
};
std::set<MixerHandle*> g_mixerOpen;  // handles with a window to tell of changes
constexpr char kNullCardName[] = "Null Card";
std::string g_cardName = kNullCardName;
std::vector<std::string> g_cardDescriptions;

// The card's product name as the capabilities carry it.
// The card's mixer when the devices are the card's, else the null card's script.
PdNullMixerScript& MixerScript() {
    PdNullMixerScript* card = PdAlsaMixerScript();
    return card ? *card : g_mixer;
}

bool MixerOnCard() { return PdAlsaMixerScript() != nullptr; }

// The null card's name points into g_cardName, which PdNullCardSetNames can replace, so the caller
// must hold the lock while it copies the text.
const char* MixerCardName() { return MixerOnCard() ? PdAlsaMixerCardName() : g_cardName.c_str(); }

// A card's script carries no live values, so they are asked of the card. The index must already
// have been checked.
DWORD MixerRead(size_t control) {
    return MixerOnCard() ? PdAlsaMixerRead(control) : MixerScript().controls[control].value;
}

// Without the handle flag the object is taken as a device number, and only 0 is known, provided
// there are lines.
bool MixerKnown(HMIXEROBJ obj, DWORD flags) {
    if (flags & MIXER_OBJECTF_HMIXER) {
        return obj != nullptr;
    }
    return reinterpret_cast<UINT_PTR>(obj) == 0 && !MixerScript().lines.empty();
}

std::vector<size_t> MixerDestinations() {
    std::vector<size_t> d;
    for (size_t i = 0; i < MixerScript().lines.size(); ++i) {
        if (MixerScript().lines[i].destination < 0) {
            d.push_back(i);
        }
    }
    return d;
}

// Takes a destination number, not a line index. In the default script destination 1 has the
// sources {4, 5}.
std::vector<size_t> MixerSources(int destination) {
    std::vector<size_t> s;
    for (size_t i = 0; i < MixerScript().lines.size(); ++i) {
        if (MixerScript().lines[i].destination == destination) {
            s.push_back(i);
        }
    }
    return s;
}

// The last byte is always set to zero, because strncpy leaves a text that fills its limit
// unterminated. The size must be at least 1.
void MixerCopy(char* to, size_t size, const char* from) {
    std::strncpy(to, from ? from : "", size - 1);
    to[size - 1] = '\0';
}

void MixerFillLine(size_t i, MIXERLINEA* out) {
    const PdNullMixerLine& l = MixerScript().lines[i];
    std::vector<size_t> dests = MixerDestinations();
    bool source = l.destination >= 0;
    out->dwLineID = kMixerLineBase + static_cast<DWORD>(i);
    out->fdwLine = MIXERLINE_LINEF_ACTIVE | (source ? MIXERLINE_LINEF_SOURCE : 0);
    out->dwComponentType = l.componentType;
    out->cChannels = 1;
    out->cControls = static_cast<DWORD>(l.controls.size());
    if (source) {
        out->dwDestination = static_cast<DWORD>(l.destination);
        std::vector<size_t> s = MixerSources(l.destination);
        out->dwSource = static_cast<DWORD>(std::find(s.begin(), s.end(), i) - s.begin());
        out->cConnections = 0;
    } else {
        out->dwDestination = static_cast<DWORD>(std::find(dests.begin(), dests.end(), i) - dests.begin());
        out->dwSource = 0;
        out->cConnections = static_cast<DWORD>(MixerSources(static_cast<int>(out->dwDestination)).size());
    }
    MixerCopy(out->szName, sizeof out->szName, l.name);
    MixerCopy(out->szShortName, sizeof out->szShortName, l.name);
    bool waveOut = l.componentType == MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    bool waveIn = l.componentType == MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
    out->Target = {};
    // The target carries the same name and product ids as the wave capabilities, so a program can
    // go from a wave device to its line by comparing them.
    if (waveOut || waveIn) {
        out->Target.dwType = waveOut ? MIXERLINE_TARGETTYPE_WAVEOUT : MIXERLINE_TARGETTYPE_WAVEIN;
        out->Target.wMid = kMixerMid;
        out->Target.wPid = waveOut ? 1 : 2;
        out->Target.vDriverVersion = kMixerDriver;
        MixerCopy(out->Target.szPname, sizeof out->Target.szPname, MixerCardName());
    }
}

void MixerFillControl(size_t c, MIXERCONTROLA* out) {
    const PdNullMixerControl& k = MixerScript().controls[c];
    std::memset(out, 0, sizeof *out);
    out->cbStruct = sizeof *out;
    out->dwControlID = kMixerControlBase + static_cast<DWORD>(c);
    out->dwControlType = k.type;
    // A control with item lines is a list, such as a mux, and holds one value for each item. The
    // others hold a single value.
    bool list = !k.itemLines.empty();
    out->fdwControl = MIXERCONTROL_CONTROLF_UNIFORM | (list ? MIXERCONTROL_CONTROLF_MULTIPLE : 0);
    out->cMultipleItems = static_cast<DWORD>(k.itemLines.size());
    // The minimum stays 0 from the memset. A control that isn't a volume is on or off.
    out->Bounds.dwMaximum = k.type == MIXERCONTROL_CONTROLTYPE_VOLUME ? 0xFFFF : 1;
    MixerCopy(out->szName, sizeof out->szName, "Control");
}

// The control index of an id, or -1.
long MixerControlIndex(DWORD id) {
    // The lower bound is tested first, because the unsigned subtraction would wrap round for a
    // smaller id.
    if (id < kMixerControlBase || id - kMixerControlBase >= MixerScript().controls.size()) {
        return -1;
    }
    return static_cast<long>(id - kMixerControlBase);
}

}  // namespace

// Controls are added first because the lines refer to them by index. It uses no other global, so
// g_mixer can be initialized from it.
PdNullMixerScript PdNullMixerDefault() {
    PdNullMixerScript s;
    auto control = [&s](DWORD type, DWORD value) {
        s.controls.push_back({type, value, {}, {}});
        return static_cast<int>(s.controls.size() - 1);
    };
    int spkVol = control(MIXERCONTROL_CONTROLTYPE_VOLUME, 0xC000);
    int spkMute = control(MIXERCONTROL_CONTROLTYPE_MUTE, 0);
    int waveVol = control(MIXERCONTROL_CONTROLTYPE_VOLUME, 0xC000);
    int waveMute = control(MIXERCONTROL_CONTROLTYPE_MUTE, 1);
    int monVol = control(MIXERCONTROL_CONTROLTYPE_VOLUME, 0x8000);
    int monMute = control(MIXERCONTROL_CONTROLTYPE_MUTE, 0);
    int inVol = control(MIXERCONTROL_CONTROLTYPE_VOLUME, 0x8000);
    int inMux = control(MIXERCONTROL_CONTROLTYPE_MUX, 0);
    int micVol = control(MIXERCONTROL_CONTROLTYPE_VOLUME, 0x8000);
    // The order matters: a source names its destination by number, counted over the entries with
    // -1. "Recording Control" is the second of those, hence the 1 in the two lines after it.
    s.lines = {
        {MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, "Master Volume", -1, {spkVol, spkMute}},
        {MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, "Wave", 0, {waveVol, waveMute}},
        {MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, "Mic Volume", 0, {monVol, monMute}},
        {MIXERLINE_COMPONENTTYPE_DST_WAVEIN, "Recording Control", -1, {inVol, inMux}},
        {MIXERLINE_COMPONENTTYPE_SRC_LINE, "Line In", 1, {}},
        {MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, "Microphone", 1, {micVol}},
    };
    // The items are line indexes, 4 for "Line In" and 5 for "Microphone". The selection that
    // follows runs parallel to them and starts with "Line In" chosen.
    s.controls[static_cast<size_t>(inMux)].itemLines = {4, 5};
    s.controls[static_cast<size_t>(inMux)].selected = {1, 0};
    return s;
}

void PdNullMixerSet(const PdNullMixerScript& script) {
    std::lock_guard<std::mutex> lock(g_mixerMutex);
    g_mixer = script;
    for (PdNullMixerControl& c : g_mixer.controls) {
        // Each item needs a selection entry, since the detail functions index it by item. Missing
        // ones become 0 and surplus ones are dropped.
        c.selected.resize(c.itemLines.size(), 0);
    }
}

// Reads the null card's script even when the calls are served by a real card. An index out of
// range gives 0.
DWORD PdNullMixerValue(size_t control) {
    std::lock_guard<std::mutex> lock(g_mixerMutex);
    return control < g_mixer.controls.size() ? g_mixer.controls[control].value : 0;
}

// Returns -1 when there is no such control or item, which sets it apart from an unselected 0.
LONG PdNullMixerSelected(size_t control, size_t item) {
    std::lock_guard<std::mutex> lock(g_mixerMutex);
    if (control >= g_mixer.controls.size() || item >= g_mixer.controls[control].selected.size()) {
        return -1;
    }
    return g_mixer.controls[control].selected[item];
}

// A null description is kept as an empty text, so the list has as many entries as were passed in.
void PdNullCardSetNames(const char* name, const std::vector<const char*>& descriptions) {
    std::lock_guard<std::mutex> lock(g_mixerMutex);
    g_cardName = name && *name ? name : kNullCardName;
    g_cardDescriptions.clear();
    for (const char* d : descriptions) {
        g_cardDescriptions.emplace_back(d ? d : "");
    }
}

namespace {

void MixerHintsQuiet(const char*, int, const char*, int, const char*, ...) {}

// The descriptions of the machine's ALSA devices of one direction, from the device hints;
// the null card's scripted ones when the devices are the null card's.
std::vector<std::string> MixerDescriptions(bool capture) {
    const char* setting = std::getenv("PD_AUDIO_DEVICE");
    bool null = (setting && std::strcmp(setting, "null") == 0) || !PdSoundCardPresent();
    if (null) {
        // Returns a copy made under the lock, so the enumeration can call back without holding it.
        std::lock_guard<std::mutex> lock(g_mixerMutex);
        return g_cardDescriptions;
    }
    std::vector<std::string> out;
    snd_lib_error_set_handler(&MixerHintsQuiet);
    void** hints = nullptr;
    // Card -1 asks for the PCM hints of all cards. A failure gives an empty list, and the
    // enumeration then succeeds without a callback.
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints) {
        return out;
    }
    for (void** h = hints; *h; ++h) {
        char* desc = snd_device_name_get_hint(*h, "DESC");
        char* io = snd_device_name_get_hint(*h, "IOID");
        // No IOID: the device serves both directions.
        bool fits = !io || std::strcmp(io, capture ? "Input" : "Output") == 0;
        if (desc && fits) {
            std::string d(desc);
            // ALSA descriptions can span several lines, and here they become one.
            std::replace(d.begin(), d.end(), '\n', ' ');
            out.push_back(d);
        }
        // The hint strings are allocated for the caller. Either may be null, which free accepts.
        std::free(desc);
        std::free(io);
    }
    snd_device_name_free_hint(hints);
    return out;
}

// The callback gets a null GUID and an empty module name with each description. When it returns
// false the walk stops, and the result is still S_OK.
HRESULT MixerEnumerate(bool capture, LPDSENUMCALLBACKA callback, LPVOID context) {
    if (!callback) {
        return E_INVALIDARG;
    }
    for (const std::string& d : MixerDescriptions(capture)) {
        if (!callback(nullptr, d.c_str(), "", context)) {
            break;
        }
    }
    return S_OK;
}

}  // namespace

HRESULT WINAPI DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context) {
    return MixerEnumerate(false, callback, context);
}

HRESULT WINAPI DirectSoundCaptureEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context) {
    return MixerEnumerate(true, callback, context);
}

// Device 0 and the wave mapper both describe the one card. The caller's size must cover the whole
// structure, as all of it is cleared and filled.
MMRESULT WINAPI waveOutGetDevCapsA(UINT_PTR id, WAVEOUTCAPSA* caps, UINT size) {
    if (id != 0 && id != WAVE_MAPPER) {
        return MMSYSERR_BADDEVICEID;
    }
    if (!caps || size < sizeof *caps) {
        return MMSYSERR_INVALPARAM;
    }
    std::memset(caps, 0, sizeof *caps);
    caps->wMid = kMixerMid;
    caps->wPid = 1;
    caps->vDriverVersion = kMixerDriver;
    {
        // Held for the copy, because the name may point into g_cardName.
        std::lock_guard<std::mutex> lock(g_mixerMutex);
        MixerCopy(caps->szPname, sizeof caps->szPname, MixerCardName());
    }
    caps->wChannels = 2;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveInGetDevCapsA(UINT_PTR id, WAVEINCAPSA* caps, UINT size) {
    if (id != 0 && id != WAVE_MAPPER) {
        return MMSYSERR_BADDEVICEID;
    }
    if (!caps || size < sizeof *caps) {
        return MMSYSERR_INVALPARAM;
    }
    std::memset(caps, 0, sizeof *caps);
    caps->wMid = kMixerMid;
    caps->wPid = 2;
    caps->vDriverVersion = kMixerDriver;
    {
        std::lock_guard<std::mutex> lock(g_mixerMutex);
        MixerCopy(caps->szPname, sizeof caps->szPname, MixerCardName());
    }
    caps->wChannels = 1;
    return MMSYSERR_NOERROR;
}

UINT WINAPI mixerGetNumDevs() {
    std::lock_guard<std::mutex> lock(g_mixerMutex);
    return MixerScript().lines.empty() ? 0 : 1;
}

namespace {

// Another program changed a control on the card: every window that listens is told.
void MixerCardChanged(size_t control) {
    // The list is copied so that no message is posted while the lock is held.
    std::vector<std::pair<HWND, HMIXER>> notify;
    {
        std::lock_guard<std::mutex> lock(g_mixerMutex);
        for (MixerHandle* h : g_mixerOpen) {
            notify.emplace_back(h->window, reinterpret_cast<HMIXER>(h));
        }
    }
    for (const auto& [window, mixer] : notify) {
        PostMessageA(window, MM_MIXM_CONTROL_CHANGE, reinterpret_cast<WPARAM>(mixer),
                     static_cast<LPARAM>(kMixerControlBase + control));
    }
}

}  // namespace

MMRESULT WINAPI mixerOpen(LPHMIXER out, UINT id, DWORD_PTR callback, DWORD_PTR, DWORD flags) {
    // Done before the lock is taken, for any request that asks for window messages. Further opens
    // store the same callback again and start no second watcher.
    if (flags == CALLBACK_WINDOW && MixerOnCard()) {
        PdAlsaMixerWatch(&MixerCardChanged);
    }
    std::lock_guard<std::mutex> lock(g_mixerMutex);
    if (!out) {
        return MMSYSERR_INVALPARAM;
    }
    if (id != 0 || MixerScript().lines.empty()) {
        return MMSYSERR_BADDEVICEID;
    }
    if (flags != CALLBACK_NULL && flags != CALLBACK_WINDOW) {
        return MMSYSERR_INVALFLAG;
    }
    auto* h = new MixerHandle;
    // The callback argument is a window only with CALLBACK_WINDOW. A null window is accepted, but
    // the handle then isn't entered among the listeners.
    h->window = flags == CALLBACK_WINDOW ? reinterpret_cast<HWND>(callback) : nullptr;
    if (h->window) {
        g_mixerOpen.insert(h);
    }
    *out = reinterpret_cast<HMIXER>(h);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mixerClose(HMIXER hmx) {
    std::lock_guard<std::mutex> lock(g_mixerMutex);
    auto* h = reinterpret_cast<MixerHandle*>(hmx);
    if (!h) {
        return MMSYSERR_INVALHANDLE;
    }
    // The handle leaves the set before it is deleted, as the notifying loops read the window
    // through it. A message posted earlier can still arrive with the closed handle in it.
    if (h->window) {
        g_mixerOpen.erase(h);
    }
    delete h;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mixerGetID(HMIXEROBJ obj, UINT* id, DWORD flags) {
    if (!id) {
        return MMSYSERR_INVALPARAM;
    }
    const UINT_PTR device = reinterpret_cast<UINT_PTR>(obj);
    // The top four bits say what kind of object is passed. Only device numbers are accepted here,
    // so the handle forms end in MMSYSERR_INVALFLAG.
    const DWORD kind = flags & 0xF0000000u;
    if (kind != MIXER_OBJECTF_WAVEOUT && kind != MIXER_OBJECTF_WAVEIN && kind != MIXER_OBJECTF_MIXER) {
        return MMSYSERR_INVALFLAG;
    }
    std::lock_guard<std::mutex> lock(g_mixerMutex);
    // The one card serves device 0 (and the mapper) through its one mixer.
    if ((device != 0 && device != static_cast<UINT_PTR>(WAVE_MAPPER) && device != 0xFFFFFFFFu) ||
        MixerScript().lines.empty()) {
        return MMSYSERR_NODRIVER;
    }
    *id = 0;
    return MMSYSERR_NOERROR;
}

// The device is checked before the buffer, so a wrong id is reported as such even when the pointer
// is null.
MMRESULT WINAPI mixerGetDevCapsA(UINT_PTR id, MIXERCAPSA* caps, UINT size) {
    std::lock_guard<std::mutex> lock(g_mixerMutex);
    if (id != 0 || MixerScript().lines.empty()) {
        return MMSYSERR_BADDEVICEID;
    }
    if (!caps || size < sizeof *caps) {
        return MMSYSERR_INVALPARAM;
    }
    std::memset(caps, 0, sizeof *caps);
    caps->wMid = kMixerMid;
    caps->wPid = 3;
    caps->vDriverVersion = kMixerDriver;
    MixerCopy(caps->szPname, sizeof caps->szPname, "Null Mixer");
    caps->cDestinations = static_cast<DWORD>(MixerDestinations().size());
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mixerGetLineInfoA(HMIXEROBJ obj, MIXERLINEA* line, DWORD flags) {
    std::lock_guard<std::mutex> lock(g_mixerMutex);
    if (!MixerKnown(obj, flags)) {
        return MMSYSERR_INVALHANDLE;
    }
    if (!line || line->cbStruct < sizeof *line) {
        return MMSYSERR_INVALPARAM;
    }
    std::vector<size_t> dests = MixerDestinations();
    // The number of lines stands for "not found", as no valid index can equal it.
    size_t found = MixerScript().lines.size();
    switch (flags & MIXER_GETLINEINFOF_QUERYMASK) {
        case MIXER_GETLINEINFOF_DESTINATION:
            if (line->dwDestination < dests.size()) {
                found = dests[line->dwDestination];
            }
            break;
        case MIXER_GETLINEINFOF_SOURCE: {
            // The limit keeps the cast from going negative. A destination of 0xFFFFFFFF would
            // become -1 and pick out the destination lines themselves.
            std::vector<size_t> s = MixerSources(static_cast<int>(std::min<DWORD>(line->dwDestination, 0x7FFFFFFF)));
            if (line->dwDestination < dests.size() && line->dwSource < s.size()) {
                found = s[line->dwSource];
            }
            break;
        }
        case MIXER_GETLINEINFOF_LINEID:
            if (line->dwLineID >= kMixerLineBase && line->dwLineID - kMixerLineBase < MixerScript().lines.size()) {
                found = line->dwLineID - kMixerLineBase;
            }
            break;
        case MIXER_GETLINEINFOF_COMPONENTTYPE:
            for (size_t i = 0; i < MixerScript().lines.size() && found == MixerScript().lines.size(); ++i) {
                if (MixerScript().lines[i].componentType == line->dwComponentType) {
                    found = i;
                }
            }
            break;
        case MIXER_GETLINEINFOF_TARGETTYPE:
            for (size_t i = 0; i < MixerScript().lines.size() && found == MixerScript().lines.size(); ++i) {
                // Each line is filled into a scratch structure, so its target is compared just as
                // a caller would see it. Lines with target type 0 are passed over.
                MIXERLINEA probe{};
                MixerFillLine(i, &probe);
                if (probe.Target.dwType != 0 && probe.Target.dwType == line->Target.dwType &&
                    std::strncmp(probe.Target.szPname, line->Target.szPname, MAXPNAMELEN) == 0) {
                    found = i;
                }
            }
            break;
        default:
            return MMSYSERR_INVALFLAG;
    }
    if (found == MixerScript().lines.size()) {
        return MIXERR_INVALLINE;
    }
    // The search fields in the caller's structure are overwritten only now, after they have been
    // used.
    MixerFillLine(found, line);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mixerGetLineControlsA(HMIXEROBJ obj, MIXERLINECONTROLSA* lc, DWORD flags) {
    std::lock_guard<std::mutex> lock(g_mixerMutex);
    if (!MixerKnown(obj, flags)) {
        return MMSYSERR_INVALHANDLE;
    }
    if (!lc || !lc->pamxctrl || lc->cbmxctrl < sizeof(MIXERCONTROLA)) {
        return MMSYSERR_INVALPARAM;
    }
    DWORD query = flags & 0xF;
    // A control id is enough here: the line id passed in is ignored and replaced with that of the
    // line holding the control.
    if (query == MIXER_GETLINECONTROLSF_ONEBYID) {
        long c = MixerControlIndex(lc->dwControlID);
        if (c < 0) {
            return MIXERR_INVALCONTROL;
        }
        for (size_t i = 0; i < MixerScript().lines.size(); ++i) {
            const std::vector<int>& cs = MixerScript().lines[i].controls;
            if (std::find(cs.begin(), cs.end(), c) != cs.end()) {
                lc->dwLineID = kMixerLineBase + static_cast<DWORD>(i);
                break;
            }
        }
        MixerFillControl(static_cast<size_t>(c), lc->pamxctrl);
        return MMSYSERR_NOERROR;
    }
    if (lc->dwLineID < kMixerLineBase || lc->dwLineID - kMixerLineBase >= MixerScript().lines.size()) {
        return MIXERR_INVALLINE;
    }
    const PdNullMixerLine& l = MixerScript().lines[lc->dwLineID - kMixerLineBase];
    if (query == MIXER_GETLINECONTROLSF_ONEBYTYPE) {
        // If a line has several controls of this type, the first one is returned.
        for (int c : l.controls) {
            if (MixerScript().controls[static_cast<size_t>(c)].type == lc->dwControlType) {
                MixerFillControl(static_cast<size_t>(c), lc->pamxctrl);
                return MMSYSERR_NOERROR;
            }
        }
        return MIXERR_INVALCONTROL;
    }
    if (query != MIXER_GETLINECONTROLSF_ALL) {
        return MMSYSERR_INVALFLAG;
    }
    // The caller's array must hold all of the line's controls; nothing is written when it is too
    // short. A line without controls succeeds with nothing filled in.
    if (lc->cControls < l.controls.size()) {
        return MMSYSERR_INVALPARAM;
    }
    for (size_t i = 0; i < l.controls.size(); ++i) {
        MixerFillControl(static_cast<size_t>(l.controls[i]), lc->pamxctrl + i);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mixerGetControlDetailsA(HMIXEROBJ obj, MIXERCONTROLDETAILS* d, DWORD flags) {
    std::lock_guard<std::mutex> lock(g_mixerMutex);
    if (!MixerKnown(obj, flags)) {
        return MMSYSERR_INVALHANDLE;
    }
    if (!d || !d->paDetails) {
        return MMSYSERR_INVALPARAM;
    }
    long c = MixerControlIndex(d->dwControlID);
    if (c < 0) {
        return MIXERR_INVALCONTROL;
    }
    const PdNullMixerControl& k = MixerScript().controls[static_cast<size_t>(c)];
    // A plain control counts as one item, so the size check below can treat both kinds alike.
    size_t items = std::max<size_t>(1, k.itemLines.size());
    // Item texts exist only for list controls. For the default mux they are "Line In" with the id
    // 0x104 and "Microphone" with 0x105.
    if ((flags & 0xF) == MIXER_GETCONTROLDETAILSF_LISTTEXT) {
        if (k.itemLines.empty() || d->cbDetails < sizeof(MIXERCONTROLDETAILS_LISTTEXTA) ||
            d->cMultipleItems < k.itemLines.size()) {
            return MMSYSERR_INVALPARAM;
        }
        auto* out = static_cast<MIXERCONTROLDETAILS_LISTTEXTA*>(d->paDetails);
        for (size_t i = 0; i < k.itemLines.size(); ++i) {
            out[i].dwParam1 = kMixerLineBase + k.itemLines[i];
            // An item index past the last line is held to the last line, so the lookup stays
            // inside the list.
            out[i].dwParam2 = MixerScript().lines[std::min<size_t>(k.itemLines[i], MixerScript().lines.size() - 1)].componentType;
            MixerCopy(out[i].szName, sizeof out[i].szName,
                      MixerScript().lines[std::min<size_t>(k.itemLines[i], MixerScript().lines.size() - 1)].name);
        }
        return MMSYSERR_NOERROR;
    }
    if (d->cbDetails < sizeof(DWORD) || (items > 1 && d->cMultipleItems < items)) {
        return MMSYSERR_INVALPARAM;
    }
    auto* out = static_cast<DWORD*>(d->paDetails);
    // A plain control returns one value whatever number of channels the caller names, in line with
    // the uniform flag in its description.
    if (k.itemLines.empty()) {
        out[0] = MixerRead(static_cast<size_t>(c));
    } else {
        for (size_t i = 0; i < items; ++i) {
            out[i] = static_cast<DWORD>(k.selected[i]);
        }
    }
    return MMSYSERR_NOERROR;
}

// Checks and stores under the lock, then tells the listeners. An error returns before any handle
// is gathered, so no message goes out for a change that failed.
MMRESULT WINAPI mixerSetControlDetails(HMIXEROBJ obj, MIXERCONTROLDETAILS* d, DWORD flags) {
    std::vector<std::pair<HWND, HMIXER>> notify;
    long c = -1;
    {
        std::lock_guard<std::mutex> lock(g_mixerMutex);
        if (!MixerKnown(obj, flags)) {
            return MMSYSERR_INVALHANDLE;
        }
        if (!d || !d->paDetails || d->cbDetails < sizeof(DWORD)) {
            return MMSYSERR_INVALPARAM;
        }
        c = MixerControlIndex(d->dwControlID);
        if (c < 0) {
            return MIXERR_INVALCONTROL;
        }
        PdNullMixerControl& k = MixerScript().controls[static_cast<size_t>(c)];
        const auto* in = static_cast<const DWORD*>(d->paDetails);
        if (k.itemLines.empty()) {
            // On the card the value goes to the element and the script is left alone. A refused
            // write becomes MMSYSERR_ERROR.
            if (MixerOnCard()) {
                if (!PdAlsaMixerWrite(static_cast<size_t>(c), in[0])) {
                    return MMSYSERR_ERROR;
                }
            } else {
                k.value = in[0];
            }
        } else {
            // A list is set as a whole, so the caller must pass a value for each item. Any nonzero
            // value is stored as 1.
            if (d->cMultipleItems < k.itemLines.size()) {
                return MMSYSERR_INVALPARAM;
            }
            for (size_t i = 0; i < k.itemLines.size(); ++i) {
                k.selected[i] = in[i] ? 1 : 0;
            }
        }
        // Includes the handle that made the change, if it has a window. For a card the watcher has
        // the new value noted already and doesn't announce it again.
        for (MixerHandle* h : g_mixerOpen) {
            notify.emplace_back(h->window, reinterpret_cast<HMIXER>(h));
        }
    }
    // Works on the copied handles and windows, so a mixerClose on another thread can't pull an
    // entry away during the loop.
    for (const auto& [window, mixer] : notify) {
        PostMessageA(window, MM_MIXM_CONTROL_CHANGE, reinterpret_cast<WPARAM>(mixer),
                     static_cast<LPARAM>(kMixerControlBase + c));
    }
    return MMSYSERR_NOERROR;
}
