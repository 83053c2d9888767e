// One speaker and one microphone volume with their mute switches over the mixer lines that
// serve the chosen devices; a volume is spread over a line and its paired line.
#pragma once

#include <windows.h>

class CMixerLineControl {
public:
    CMixerLineControl() = default;
    ~CMixerLineControl() { Close(); }
    CMixerLineControl(const CMixerLineControl&) = delete;
    CMixerLineControl& operator=(const CMixerLineControl&) = delete;

    int OpenPlayMixer(UINT mixerId, HWND window);
    int OpenRecordMixer(UINT mixerId, HWND window);
    int InitLines();
    int SetVolume(int which, int range, int value);  // which: 0 speaker, 1 microphone
    int SetMute(int kind, bool mute);
    int SelectSource(int kind, bool flag);
    int ReadControlChange(HMIXER mixer, DWORD controlId, DWORD* controlType, DWORD* componentType,
                          DWORD* value, long* pairedVolume);
    int FindControl(int kind, bool mute, HMIXER* mixer, DWORD* controlId);
    long GetLineVolume(HMIXER mixer, long line);
    int SetLineVolume(HMIXER mixer, long line, DWORD value);
    void Close();
    static void ComponentTypeName(const MIXERLINEA& line, char* text, size_t size);

    int m_waveOutId = 0;
    int m_waveInId = 0;
    HMIXER m_recordMixer = nullptr;
    HMIXER m_playMixer = nullptr;
    long m_speakerLine = -1;
    long m_waveOutLine = -1;
    long m_waveInLine = -1;
    long m_micLine = -1;
    long m_monitorMicLine = -1;
    DWORD m_reserved[2] = {0, 0};
    int m_recordLinked = 0;
    int m_playLinked = 0;

private:
    bool KindLine(int kind, HMIXER* mixer, long* line) const;
};

// A slider position (0 to maximum) for a line's volume v and its pair's volume p: v alone when
// the pair has none (-1) or shares the control, else the product of both.
int MixerTrackbarPosition(DWORD value, long paired, int linked, int maximum);

// Finds the mixer line that serves a wave device.
class CMBMixer {
public:
    // From the device index on: 0 with the matching device and line, 32931 or 32901.
    int FindPlayLines(UINT mixerId, int* deviceIndex, long* lineId);
    int FindRecordLines(UINT mixerId, int* deviceIndex, long* lineId);

    long m_waveInLine = -1;
    long m_speakerLine = -1;
    long m_micLine = -1;
    long m_waveOutLine = -1;
};
