/*
 * Finds the speaker, wave-out, microphone and wave-in lines of Windows mixers and drives their
 * volumes, mutes and source selectors. The Open methods walk a mixer's destinations and sources
 * and store line ids, with -1 for a missing line; later calls look up the control afresh from the
 * id. InitLines comes after opening, because its test decides whether SetVolume treats two volumes
 * as one control or as factors of a product. ReadControlChange and MixerTrackbarPosition go the
 * other way, from a changed control to a slider position. CMBMixer finds lines from wave devices
 * without opening a mixer.
 */
#include "mixer_lines.h"

#include "module_services.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Pairs with MIXER_OBJECTF_HMIXER, which tells the API to read the value as an open handle;
// MixerFindDevice passes a device number instead and needs a different flag.
HMIXEROBJ MixerObj(HMIXER h) { return reinterpret_cast<HMIXEROBJ>(h); }

// Rounds half away from zero; -1 for a zero divisor.
int MixerMulDiv(int a, int b, int c) {
    if (c == 0) {
        return -1;
    }
    // The product needs 64 bits: SetVolume multiplies by 0x0FFFFFFF, which overflows an int from a
    // value of 9 on.
    int64_t p = static_cast<int64_t>(a) * b;
    // Works on magnitudes and puts the sign back. 50 x 65535 / 100 gives (3276750 + 50) / 100 =
    // 32768; -5 x 1 / 2 gives -3.
    int64_t q = (p >= 0) == (c > 0) ? (std::llabs(p) + std::llabs(c) / 2) / std::llabs(c)
                                     : -((std::llabs(p) + std::llabs(c) / 2) / std::llabs(c));
    return static_cast<int>(q);
}

// Case-sensitive, which is why callers test both "Mic" and "mic".
bool MixerHas(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

bool MixerFindControl(HMIXER h, long line, DWORD type, MIXERCONTROLA* c) {
    // Accepting a null handle or a line of -1 as plain failure lets callers pass lines that were
    // not found without checking first.
    if (!h || line < 0) {
        return false;
    }
    MIXERLINECONTROLSA lc{};
    lc.cbStruct = sizeof lc;
    lc.dwLineID = static_cast<DWORD>(line);
    lc.dwControlType = type;
    lc.cControls = 1;
    lc.cbmxctrl = sizeof *c;
    lc.pamxctrl = c;
    return mixerGetLineControlsA(MixerObj(h), &lc, MIXER_GETLINECONTROLSF_ONEBYTYPE | MIXER_OBJECTF_HMIXER) ==
           MMSYSERR_NOERROR;
}

// One channel means the value applies to the line's channels uniformly. Items is 0 for volume and
// mute, where values points to one DWORD; for a selector it is the item count, and values must
// hold that many.
bool MixerDetails(HMIXER h, DWORD id, DWORD items, DWORD* values, bool set) {
    MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof d;
    d.dwControlID = id;
    d.cChannels = 1;
    d.cMultipleItems = items;
    d.cbDetails = sizeof(DWORD);
    d.paDetails = values;
    DWORD how = MIXER_OBJECTF_HMIXER;
    MMRESULT r = set ? mixerSetControlDetails(MixerObj(h), &d, how) : mixerGetControlDetailsA(MixerObj(h), &d, how);
    return r == MMSYSERR_NOERROR;
}

// The caller fills in the fields that the query needs (destination, source or line id) before the
// call; the driver's answer overwrites the struct.
bool MixerLine(HMIXER h, DWORD how, MIXERLINEA* line) {
    line->cbStruct = sizeof *line;
    return h && mixerGetLineInfoA(MixerObj(h), line, how | MIXER_OBJECTF_HMIXER) == MMSYSERR_NOERROR;
}

// The selector of a line (MUX, else MIXER) and the line id each of its items stands for.
bool MixerSelector(HMIXER h, long line, MIXERCONTROLA* c, std::vector<DWORD>* items) {
    if (!MixerFindControl(h, line, MIXERCONTROL_CONTROLTYPE_MUX, c) &&
        !MixerFindControl(h, line, MIXERCONTROL_CONTROLTYPE_MIXER, c)) {
        return false;
    }
    // The count comes from the driver and sizes the allocation below, so it is bounded to 1..256.
    if (c->cMultipleItems == 0 || c->cMultipleItems > 256) {
        return false;
    }
    std::vector<MIXERCONTROLDETAILS_LISTTEXTA> text(c->cMultipleItems);
    MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof d;
    d.dwControlID = c->dwControlID;
    d.cChannels = 1;
    d.cMultipleItems = c->cMultipleItems;
    d.cbDetails = sizeof text[0];
    d.paDetails = text.data();
    if (mixerGetControlDetailsA(MixerObj(h), &d, MIXER_GETCONTROLDETAILSF_LISTTEXT | MIXER_OBJECTF_HMIXER) !=
        MMSYSERR_NOERROR) {
        return false;
    }
    items->clear();
    // Keeps the driver's item order, because MixerSelect must send its values in that same order.
    for (const auto& t : text) {
        items->push_back(t.dwParam1);
    }
    return true;
}

bool MixerSelect(HMIXER h, const MIXERCONTROLA& c, const std::vector<DWORD>& selected) {
    // Copied because MixerDetails takes a non-const pointer, shared by its get and set paths.
    std::vector<DWORD> values(selected);
    return MixerDetails(h, c.dwControlID, static_cast<DWORD>(values.size()), values.data(), true);
}

// The microphone choice: the first, then one named "Mic", then one named "Microphone".
struct MixerMicChoice {
    long line = -1;
    char name[256] = {};
    bool named = false;
    // Offered "Line", "Mic Boost" and "Microphone" in turn, it takes the first for want of a
    // better one, then replaces it twice. A further "Microphone" changes nothing, so among equals
    // the earliest stays.
    void Offer(const MIXERLINEA& l) {
        bool mic = MixerHas(l.szName, "Mic") || MixerHas(l.szName, "mic");
        if (line < 0) {
            line = static_cast<long>(l.dwLineID);
            if (mic) {
                CopyStringBounded(name, l.szName, sizeof name);
                named = true;
            }
            return;
        }
        if (mic && (!named || (!MixerHas(name, "Microphone") && MixerHas(l.szName, "Microphone")))) {
            line = static_cast<long>(l.dwLineID);
            CopyStringBounded(name, l.szName, sizeof name);
            named = true;
        }
    }
};

// Tests a label from ComponentTypeName, not the driver's own line name; substring matching makes
// the padding in the label tables harmless.
bool MixerSpeakerLabel(const char* label) { return MixerHas(label, "Speakers") || MixerHas(label, "Headphones"); }

}  // namespace

// The Open methods search these labels for "Speakers", "Wave Out", "Wave Input" and "Microphone",
// so rewording an entry changes which lines they find. Types outside the tables give "NOT VALID",
// which matches none of them.
void CMixerLineControl::ComponentTypeName(const MIXERLINEA& line, char* text, size_t size) {
    static const char* const kDest[] = {"Undefined", "Digital", "Line Level", "Monitor", "Speakers    ",
                                        "Headphones", "Telephone", "Wave Input", "Voice Recognition"};
    static const char* const kSrc[] = {"Undefined", "Digital",    "Line Level", "Microphone",
                                       "Synthesizer", "Compact Disc", "Telephone", "PC Speaker",
                                       "Wave Out   ", "Auxiliary",  "Analog       "};
    const char* label = "NOT VALID";
    DWORD t = line.dwComponentType;
    // Source types count from 0x1000 and destination types from 0, so the flag picks the table:
    // source 0x1008 is entry 8, "Wave Out", while destination 7 is "Wave Input".
    if (line.fdwLine & MIXERLINE_LINEF_SOURCE) {
        if (t >= 0x1000 && t <= 0x100A) {
            label = kSrc[t - 0x1000];
        }
    } else if (t <= 8) {
        label = kDest[t];
    }
    CopyStringBounded(text, label, size);
}

// Returns 1 once the mixer is open and its capabilities are read, even if no line was found;
// callers learn that from the ids. If only the capabilities fail, the handle stays held until the
// next open or Close.
int CMixerLineControl::OpenPlayMixer(UINT mixerId, HWND window) {
    if (m_playMixer) {
        mixerClose(m_playMixer);
        m_playMixer = nullptr;
    }
    // Line ids have meaning only within their own mixer, so those of the closed one are dropped
    // before anything can fail.
    m_speakerLine = m_waveOutLine = m_monitorMicLine = -1;
    // CALLBACK_WINDOW makes Windows post control changes to this window, with the mixer handle and
    // control id that ReadControlChange takes.
    if (mixerOpen(&m_playMixer, mixerId, reinterpret_cast<DWORD_PTR>(window), 0, CALLBACK_WINDOW) !=
        MMSYSERR_NOERROR) {
        m_playMixer = nullptr;
        return 0;
    }
    MIXERCAPSA caps{};
    if (mixerGetDevCapsA(mixerId, &caps, sizeof caps) != MMSYSERR_NOERROR) {
        return 0;
    }
    bool waveNamed = false;
    MixerMicChoice monitor;
    for (DWORD d = 0; d < caps.cDestinations; ++d) {
        MIXERLINEA dest{};
        dest.dwDestination = d;
        if (!MixerLine(m_playMixer, MIXER_GETLINEINFOF_DESTINATION, &dest)) {
            continue;
        }
        char label[32];
        ComponentTypeName(dest, label, sizeof label);
        bool speakers = MixerSpeakerLabel(label);
        // Only destination 0 can become the speaker line, yet the sources of other speaker or
        // headphone destinations are still searched below.
        if (d == 0 && speakers) {
            m_speakerLine = static_cast<long>(dest.dwLineID);
        }
        for (DWORD s = 0; s < dest.cConnections; ++s) {
            MIXERLINEA src{};
            src.dwDestination = d;
            src.dwSource = s;
            if (!MixerLine(m_playMixer, MIXER_GETLINEINFOF_SOURCE, &src)) {
                continue;
            }
            char srcLabel[32];
            ComponentTypeName(src, srcLabel, sizeof srcLabel);
            if (!speakers) {
                continue;
            }
            bool named = MixerHas(src.szName, "Wave") || MixerHas(src.szName, "wave");
            // The first wave-out source is taken, and a later one replaces it only if it is named
            // "Wave" and the current one isn't.
            if (MixerHas(srcLabel, "Wave Out") && (m_waveOutLine < 0 || (!waveNamed && named))) {
                m_waveOutLine = static_cast<long>(src.dwLineID);
                waveNamed = named;
            }
            // A microphone source below a speaker destination is the one heard through the
            // speakers, not the recording input.
            if (MixerHas(srcLabel, "Microphone")) {
                monitor.Offer(src);
            }
        }
    }
    m_monitorMicLine = monitor.line;
    return 1;
}

int CMixerLineControl::OpenRecordMixer(UINT mixerId, HWND window) {
    if (m_recordMixer) {
        mixerClose(m_recordMixer);
        m_recordMixer = nullptr;
    }
    m_waveInLine = m_micLine = -1;
    if (mixerOpen(&m_recordMixer, mixerId, reinterpret_cast<DWORD_PTR>(window), 0, CALLBACK_WINDOW) !=
        MMSYSERR_NOERROR) {
        m_recordMixer = nullptr;
        return 0;
    }
    MIXERCAPSA caps{};
    if (mixerGetDevCapsA(mixerId, &caps, sizeof caps) != MMSYSERR_NOERROR) {
        return 0;
    }
    bool recordNamed = false;
    MIXERLINEA chosen{};
    for (DWORD d = 0; d < caps.cDestinations; ++d) {
        MIXERLINEA dest{};
        dest.dwDestination = d;
        if (!MixerLine(m_recordMixer, MIXER_GETLINEINFOF_DESTINATION, &dest)) {
            continue;
        }
        char label[32];
        ComponentTypeName(dest, label, sizeof label);
        if (!MixerHas(label, "Wave Input")) {
            continue;
        }
        bool named = MixerHas(dest.szName, "Record") || MixerHas(dest.szName, "record");
        if (m_waveInLine < 0 || (!recordNamed && named)) {
            m_waveInLine = static_cast<long>(dest.dwLineID);
            recordNamed = named;
            // Keeps the destination number and connection count, so the microphone search can run
            // after the loop on the final choice alone.
            chosen = dest;
        }
    }
    if (m_waveInLine < 0) {
        // Without a wave-in line the mixer still counts as opened, and both record ids stay -1.
        return 1;
    }
    MixerMicChoice mic;
    for (DWORD s = 0; s < chosen.cConnections; ++s) {
        MIXERLINEA src{};
        src.dwDestination = chosen.dwDestination;
        src.dwSource = s;
        if (!MixerLine(m_recordMixer, MIXER_GETLINEINFOF_SOURCE, &src)) {
            continue;
        }
        char label[32];
        ComponentTypeName(src, label, sizeof label);
        if (MixerHas(label, "Microphone")) {
            mic.Offer(src);
        }
    }
    m_micLine = mic.line;
    return 1;
}

// Gives the raw level, 0 to 0xFFFF. Zero is a valid level, so callers must test for a negative
// result to detect a missing control.
long CMixerLineControl::GetLineVolume(HMIXER mixer, long line) {
    MIXERCONTROLA c{};
    DWORD v = 0;
    if (!MixerFindControl(mixer, line, MIXERCONTROL_CONTROLTYPE_VOLUME, &c) ||
        !MixerDetails(mixer, c.dwControlID, 0, &v, false)) {
        return -1;
    }
    return static_cast<long>(v);
}

int CMixerLineControl::SetLineVolume(HMIXER mixer, long line, DWORD value) {
    MIXERCONTROLA c{};
    if (!MixerFindControl(mixer, line, MIXERCONTROL_CONTROLTYPE_VOLUME, &c)) {
        return 0;
    }
    return MixerDetails(mixer, c.dwControlID, 0, &value, true) ? 1 : 0;
}

// Changes real levels: when two lines start out equal, the test leaves its own levels on them, so
// volumes have to be set after this call.
int CMixerLineControl::InitLines() {
    SetMute(0, false);
    SetMute(2, false);
    SelectSource(0, false);
    m_reserved[0] = m_reserved[1] = 0;
    // Some drivers expose one control through two lines. Equal levels alone could be chance, so it
    // writes 0x4000 to one and 0x8000 to the other; if both still read the same, they are linked.
    // A missing line or unequal levels give 0 without writing.
    auto linkTest = [this](HMIXER h, long line, long partner) {
        long a = GetLineVolume(h, line);
        long b = GetLineVolume(h, partner);
        if (a < 0 || a != b) {
            return 0;
        }
        SetLineVolume(h, line, 0x4000);
        SetLineVolume(h, partner, 0x8000);
        return GetLineVolume(h, line) == GetLineVolume(h, partner) ? 1 : 0;
    };
    m_playLinked = linkTest(m_playMixer, m_speakerLine, m_waveOutLine);
    m_recordLinked = linkTest(m_recordMixer, m_micLine, m_waveInLine);
    // Silences the microphone's path to the speakers; if that line is missing, the call simply
    // fails.
    SetLineVolume(m_playMixer, m_monitorMicLine, 0);
    return 1;
}

// Treats the audible level as line volume times partner volume. It moves the line alone where that
// can reach the target, and the partner too where it can't. A nonzero which selects the record
// side, and value is measured against range.
int CMixerLineControl::SetVolume(int which, int range, int value) {
    if (range <= 0) {
        return 0;
    }
    HMIXER h = which ? m_recordMixer : m_playMixer;
    long line = which ? m_micLine : m_speakerLine;
    long partner = which ? m_waveInLine : m_waveOutLine;
    int full = MixerMulDiv(value, 0xFFFF, range);
    if (GetLineVolume(h, line) < 0) {
        // Only the microphone has a stand-in: the wave-in destination it feeds.
        if (which && GetLineVolume(h, m_waveInLine) >= 0) {
            return SetLineVolume(h, m_waveInLine, static_cast<DWORD>(full));
        }
        return 0;
    }
    long w = GetLineVolume(h, partner);
    int linked = which ? m_recordLinked : m_playLinked;
    // With no partner, or with both lines on one control, there is no product to balance, so the
    // scaled value is written directly.
    if (w < 0 || linked) {
        return SetLineVolume(h, line, static_cast<DWORD>(full));
    }
    // Avoids dividing by zero below; the quotient then normally exceeds 0xFFFF, which raises the
    // partner from silence.
    if (w == 0) {
        w = 1;
    }
    // Handled apart because the division path never sets the line below 1.
    if (value == 0) {
        SetLineVolume(h, partner, 0);
        return SetLineVolume(h, line, 0);
    }
    // The target product on a 32-bit scale; 0x0FFFFFFF x 16 still fits in 32 bits. For 50 of 100,
    // t is 2147483648. With the partner at 0xC000 the line gets t / 49152 = 43690.
    uint32_t t = static_cast<uint32_t>(MixerMulDiv(value, 0x0FFFFFFF, range)) * 16u;
    uint32_t g = t / static_cast<uint32_t>(w);
    // The partner is too low even with the line at full. With t at 2147483648 and the partner at
    // 0x4000, g is 131072, so the line goes to 65535 and the partner to 32768.
    if (g > 0xFFFF) {
        SetLineVolume(h, partner, t / 65535u);
        return SetLineVolume(h, line, 0xFFFF);
    }
    // The line is held at 1, so the product equals the partner's level and the partner takes t.
    if (g <= 1) {
        SetLineVolume(h, partner, t);
        return SetLineVolume(h, line, 1);
    }
    return SetLineVolume(h, line, g);
}

// True means only that the kind exists; the mixer may still be null and the line -1, so callers or
// the helpers they use must check both.
bool CMixerLineControl::KindLine(int kind, HMIXER* mixer, long* line) const {
    switch (kind) {
        case 0: *mixer = m_playMixer; *line = m_speakerLine; return true;
        case 1: *mixer = m_recordMixer; *line = m_waveInLine; return true;
        case 2: *mixer = m_playMixer; *line = m_waveOutLine; return true;
        case 3: *mixer = m_recordMixer; *line = m_micLine; return true;
        case 4: *mixer = m_playMixer; *line = m_monitorMicLine; return true;
        default: return false;
    }
}

// Tries three ways in order: the line's own mute control, its source selector, then the mute of
// the first microphone source under the line's destination.
int CMixerLineControl::SetMute(int kind, bool mute) {
    HMIXER h = nullptr;
    long line = -1;
    if (!KindLine(kind, &h, &line) || !h || line < 0) {
        return 0;
    }
    MIXERCONTROLA c{};
    if (MixerFindControl(h, line, MIXERCONTROL_CONTROLTYPE_MUTE, &c)) {
        DWORD v = mute ? 1 : 0;
        return MixerDetails(h, c.dwControlID, 0, &v, true) ? 1 : 0;
    }
    // The fallbacks below work through the microphone, so the speaker line stops here.
    if (kind == 0) {
        return 0;
    }
    std::vector<DWORD> items;
    if (MixerSelector(h, line, &c, &items)) {
        std::vector<DWORD> sel(items.size(), 0);
        if (mute) {
            // A selector has no mute, so another input is chosen: the last item, or the first if
            // the last is the microphone. For items line-in, CD, microphone that is line-in.
            sel[items.back() == static_cast<DWORD>(m_micLine) ? 0 : items.size() - 1] = 1;
        } else {
            for (size_t i = 0; i < items.size(); ++i) {
                // Unmuting selects the microphone and deselects the other items.
                sel[i] = items[i] == static_cast<DWORD>(m_micLine) ? 1 : 0;
            }
        }
        return MixerSelect(h, c, sel) ? 1 : 0;
    }
    MIXERLINEA l{};
    l.dwLineID = static_cast<DWORD>(line);
    if (!MixerLine(h, MIXER_GETLINEINFOF_LINEID, &l)) {
        return 0;
    }
    for (DWORD s = 0; s < l.cConnections; ++s) {
        MIXERLINEA src{};
        src.dwDestination = l.dwDestination;
        src.dwSource = s;
        if (MixerLine(h, MIXER_GETLINEINFOF_SOURCE, &src) &&
            src.dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE) {
            // The first microphone source decides the result; later ones aren't tried if it has no
            // mute control.
            if (!MixerFindControl(h, static_cast<long>(src.dwLineID), MIXERCONTROL_CONTROLTYPE_MUTE, &c)) {
                return 0;
            }
            DWORD v = mute ? 1 : 0;
            return MixerDetails(h, c.dwControlID, 0, &v, true) ? 1 : 0;
        }
    }
    return 0;
}

// With flag set it selects an item other than the last one if that is our microphone or wave-out
// line, else the last; with flag clear it selects only our own source. Kind 4 has no selector
// handling and is refused.
int CMixerLineControl::SelectSource(int kind, bool flag) {
    HMIXER h = nullptr;
    long line = -1;
    MIXERCONTROLA c{};
    std::vector<DWORD> items;
    if (kind > 3 || !KindLine(kind, &h, &line) || !MixerSelector(h, line, &c, &items)) {
        return 0;
    }
    std::vector<DWORD> sel(items.size(), 0);
    if (flag) {
        DWORD last = items.back();
        bool lastIsOurs = last == static_cast<DWORD>(m_micLine) || last == static_cast<DWORD>(m_waveOutLine);
        sel[lastIsOurs ? 0 : items.size() - 1] = 1;
    } else {
        long keep = line == m_waveInLine ? m_micLine : m_waveOutLine;
        for (size_t i = 0; i < items.size(); ++i) {
            // The keep test matters: -1 cast to DWORD is 0xFFFFFFFF and could otherwise match an
            // item's id.
            sel[i] = keep >= 0 && items[i] == static_cast<DWORD>(keep) ? 1 : 0;
        }
    }
    return MixerSelect(h, c, sel) ? 1 : 0;
}

int CMixerLineControl::FindControl(int kind, bool mute, HMIXER* mixer, DWORD* controlId) {
    // Kinds 1 and 3 are swapped against SetMute: here 1 means the microphone and 3 wave-in. The
    // range check below must run before this table is indexed.
    static const int kLineOf[] = {0, 3, 2, 1};  // the FindControl column of the kind table
    HMIXER h = nullptr;
    long line = -1;
    if (kind < 0 || kind > 3 || !mixer || !controlId || !KindLine(kLineOf[kind], &h, &line)) {
        return 0;
    }
    MIXERCONTROLA c{};
    if (!MixerFindControl(h, line, mute ? MIXERCONTROL_CONTROLTYPE_MUTE : MIXERCONTROL_CONTROLTYPE_VOLUME, &c)) {
        return 0;
    }
    *mixer = h;
    *controlId = c.dwControlID;
    return 1;
}

// Outputs are written only when the whole lookup succeeds, so on 0 the caller's variables are
// unchanged. The paired volume may still be -1, which MixerTrackbarPosition accepts as having no
// partner.
int CMixerLineControl::ReadControlChange(HMIXER mixer, DWORD controlId, DWORD* controlType, DWORD* componentType,
                                         DWORD* value, long* pairedVolume) {
    if (!mixer || !controlType || !componentType || !value || !pairedVolume) {
        return 0;
    }
    MIXERCONTROLA c{};
    MIXERLINECONTROLSA lc{};
    lc.cbStruct = sizeof lc;
    lc.dwControlID = controlId;
    lc.cControls = 1;
    lc.cbmxctrl = sizeof c;
    lc.pamxctrl = &c;
    // Looking up by control id also fills in lc.dwLineID, which is how the changed line becomes
    // known.
    if (mixerGetLineControlsA(MixerObj(mixer), &lc, MIXER_GETLINECONTROLSF_ONEBYID | MIXER_OBJECTF_HMIXER) !=
        MMSYSERR_NOERROR) {
        return 0;
    }
    if (c.dwControlType != MIXERCONTROL_CONTROLTYPE_VOLUME && c.dwControlType != MIXERCONTROL_CONTROLTYPE_MUTE) {
        return 0;
    }
    long line = static_cast<long>(lc.dwLineID);
    long partner = -1;
    // Both handle and id must match, since play and record mixers can use equal line ids. The
    // monitored microphone is not in either pair, so its changes return 0.
    if (mixer == m_playMixer && line >= 0 && (line == m_speakerLine || line == m_waveOutLine)) {
        partner = line == m_speakerLine ? m_waveOutLine : m_speakerLine;
    } else if (mixer == m_recordMixer && line >= 0 && (line == m_micLine || line == m_waveInLine)) {
        partner = line == m_micLine ? m_waveInLine : m_micLine;
    } else {
        return 0;
    }
    MIXERLINEA l{};
    l.dwLineID = static_cast<DWORD>(line);
    DWORD v = 0;
    if (!MixerLine(mixer, MIXER_GETLINEINFOF_LINEID, &l) || !MixerDetails(mixer, controlId, 0, &v, false)) {
        return 0;
    }
    *controlType = c.dwControlType;
    *componentType = l.dwComponentType;
    *value = v;
    *pairedVolume = GetLineVolume(mixer, partner);
    return 1;
}

// Line ids keep their old values, but later calls fail on the null handles, and reopening resets
// the ids.
void CMixerLineControl::Close() {
    if (m_recordMixer) {
        mixerClose(m_recordMixer);
        m_recordMixer = nullptr;
    }
    if (m_playMixer) {
        mixerClose(m_playMixer);
        m_playMixer = nullptr;
    }
}

// Turns levels back into a slider position, the reverse of SetVolume, and must follow the same
// choice between a single level and a product.
int MixerTrackbarPosition(DWORD value, long paired, int linked, int maximum) {
    if (maximum <= 0) {
        return 0;
    }
    if (paired < 0 || linked) {
        // Rounds to nearest: a level of 32768 with a maximum of 100 gives 3309567 / 65535 = 50.
        return static_cast<int>((static_cast<int64_t>(maximum) * value + 0xFFFF / 2) / 0xFFFF);
    }
    if (value == 0xFFFF && paired == 0xFFFF) {
        return 100;
    }
    // p x v x max exceeds 32 bits for every volume above a quarter.
    const uint64_t product = static_cast<uint64_t>(paired) * value * static_cast<uint64_t>(maximum);
    // Adding half of 2^32 before the shift rounds to nearest. A paired level of 32768, a value of
    // 65535 and a maximum of 100 give 49.999, hence 50.
    return static_cast<int>((product + (1ull << 31)) >> 32);
}

namespace {

// Searches from *deviceIndex upwards for the first wave device that belongs to this mixer, so a
// caller can resume at the found index plus one. Returns 0 on a match, 32931 for null pointers or
// unreadable capabilities and 32901 when no device matches; on failure both outputs are untouched.
int MixerFindDevice(UINT mixerId, int* deviceIndex, long* lineId, bool play, CMBMixer* self) {
    MIXERCAPSA caps{};
    if (!deviceIndex || !lineId || mixerGetDevCapsA(mixerId, &caps, sizeof caps) != MMSYSERR_NOERROR) {
        return 32931;
    }
    UINT count = play ? waveOutGetNumDevs() : waveInGetNumDevs();
    // A device number, not a handle, so the queries below use MIXER_OBJECTF_MIXER and need no open
    // mixer.
    HMIXEROBJ obj = reinterpret_cast<HMIXEROBJ>(static_cast<UINT_PTR>(mixerId));
    for (UINT dev = *deviceIndex < 0 ? 0u : static_cast<UINT>(*deviceIndex); dev < count; ++dev) {
        MIXERLINEA ml{};
        ml.cbStruct = sizeof ml;
        if (play) {
            WAVEOUTCAPSA wc{};
            if (waveOutGetDevCapsA(dev, &wc, sizeof wc) != MMSYSERR_NOERROR) {
                continue;
            }
            // A target query matches on the wave device's identity, so maker, product, driver
            // version and name must all be filled in from its capabilities.
            ml.Target.wMid = wc.wMid;
            ml.Target.wPid = wc.wPid;
            ml.Target.vDriverVersion = wc.vDriverVersion;
            CopyStringBounded(ml.Target.szPname, wc.szPname, sizeof ml.Target.szPname);
        } else {
            WAVEINCAPSA wc{};
            if (waveInGetDevCapsA(dev, &wc, sizeof wc) != MMSYSERR_NOERROR) {
                continue;
            }
            ml.Target.wMid = wc.wMid;
            ml.Target.wPid = wc.wPid;
            ml.Target.vDriverVersion = wc.vDriverVersion;
            CopyStringBounded(ml.Target.szPname, wc.szPname, sizeof ml.Target.szPname);
        }
        // Saved first because the query overwrites ml; the answer is then compared with what was
        // asked for.
        WORD mid = ml.Target.wMid;
        UINT version = ml.Target.vDriverVersion;
        ml.Target.dwType = play ? MIXERLINE_TARGETTYPE_WAVEOUT : MIXERLINE_TARGETTYPE_WAVEIN;
        if (mixerGetLineInfoA(obj, &ml, MIXER_GETLINEINFOF_TARGETTYPE | MIXER_OBJECTF_MIXER) != MMSYSERR_NOERROR ||
            ml.Target.wMid != mid || ml.Target.vDriverVersion != version) {
            continue;
        }
        *deviceIndex = static_cast<int>(dev);
        *lineId = static_cast<long>(ml.dwLineID);
        // The device and line outputs are already set; the object's own ids change only when the
        // line has the expected type.
        if (play && ml.dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT) {
            self->m_waveOutLine = *lineId;
            MIXERLINEA dest{};
            dest.cbStruct = sizeof dest;
            dest.dwDestination = ml.dwDestination;
            // A wave-out line is a source, so its destination needs a second query, and it becomes
            // the speaker line only if it is speakers or headphones.
            if (mixerGetLineInfoA(obj, &dest, MIXER_GETLINEINFOF_DESTINATION | MIXER_OBJECTF_MIXER) ==
                    MMSYSERR_NOERROR &&
                (dest.dwComponentType == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS ||
                 dest.dwComponentType == MIXERLINE_COMPONENTTYPE_DST_HEADPHONES)) {
                self->m_speakerLine = static_cast<long>(dest.dwLineID);
            }
        } else if (!play && ml.dwComponentType == MIXERLINE_COMPONENTTYPE_DST_WAVEIN) {
            // A wave-in line is itself a destination, so its microphone is found among its own
            // sources, and the first one wins.
            self->m_waveInLine = *lineId;
            for (DWORD s = 0; s < ml.cConnections; ++s) {
                MIXERLINEA src{};
                src.cbStruct = sizeof src;
                src.dwDestination = ml.dwDestination;
                src.dwSource = s;
                if (mixerGetLineInfoA(obj, &src, MIXER_GETLINEINFOF_SOURCE | MIXER_OBJECTF_MIXER) ==
                        MMSYSERR_NOERROR &&
                    src.dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE) {
                    self->m_micLine = static_cast<long>(src.dwLineID);
                    break;
                }
            }
        }
        return 0;
    }
    return 32901;
}

}  // namespace

// On a match this may also store the wave-out and speaker ids in the object, besides filling the
// caller's outputs.
int CMBMixer::FindPlayLines(UINT mixerId, int* deviceIndex, long* lineId) {
    return MixerFindDevice(mixerId, deviceIndex, lineId, true, this);
}

// The record counterpart may store the wave-in and microphone ids; a failed search leaves them as
// they were.
int CMBMixer::FindRecordLines(UINT mixerId, int* deviceIndex, long* lineId) {
    return MixerFindDevice(mixerId, deviceIndex, lineId, false, this);
}
