// CAudioUIPanel: the volume panel. What the client control drives of it: the microphone
// mute box and the two level meters (0 to 9).
#pragma once

#include <windows.h>

class CAudioUIPanel {
public:
    // Checked: the local microphone is muted.
    void CheckMicrophoneBox(BOOL checked) { m_microphoneMuted = checked ? TRUE : FALSE; }
    BOOL IsMicrophoneBoxChecked() const { return m_microphoneMuted; }
    void SetMicrophoneLevel(LONG level) { m_microphoneLevel = Meter(level); }
    void SetSpeakerLevel(LONG level) { m_speakerLevel = Meter(level); }
    LONG GetMicrophoneLevel() const { return m_microphoneLevel; }
    LONG GetSpeakerLevel() const { return m_speakerLevel; }

private:
    static LONG Meter(LONG level) { return level < 0 ? 0 : level > 9 ? 9 : level; }

    BOOL m_microphoneMuted = FALSE;
    LONG m_microphoneLevel = 0;
    LONG m_speakerLevel = 0;
};
