// Wave devices, mixers and RIFF files (winmm subset). Wave devices use the first sound card
// through ALSA, else a null card whose playback consumes buffers at the clock's pace and whose
// recording yields a fixed tone. The mixer is the card's through ALSA's simple mixer, else the
// null card's scripted one (winmm_null.h).
#pragma once

#include "types.h"

using MMRESULT = UINT;
using FOURCC = DWORD;
// A tag type whose pointer serves as the handle, so the compiler rejects mixing it with other
// handle types. Callers never look inside.
struct HMMIO__ {
    int unused;
};
using HMMIO = HMMIO__*;
using LPHWAVEOUT = HWAVEOUT*;
using LPHWAVEIN = HWAVEIN*;

#define MMSYSERR_NOERROR 0u
#define MMSYSERR_ERROR 1u
#define MMSYSERR_BADDEVICEID 2u
#define MMSYSERR_INVALHANDLE 5u
#define MMSYSERR_NODRIVER 6u
#define MMSYSERR_ALLOCATED 4u
#define MMSYSERR_NOMEM 7u
#define MMSYSERR_INVALFLAG 10u
#define MMSYSERR_INVALPARAM 11u
#define WAVERR_BADFORMAT 32u
#define WAVERR_STILLPLAYING 33u
#define WAVERR_UNPREPARED 34u

// All bits set, an ID no real device has; it asks for a suitable device to be chosen.
#define WAVE_MAPPER ((UINT)-1)
#define CALLBACK_NULL 0x00000000u
// Says that dwCallback of the open call holds an event handle, which is signalled as buffers
// finish. One signal may cover several buffers, so check WHDR_DONE on each.
#define CALLBACK_EVENT 0x00050000u
#define WAVE_FORMAT_PCM 1

// A buffer's life shows in these bits: preparing sets WHDR_PREPARED, queueing sets WHDR_INQUEUE,
// and completion clears that and sets WHDR_DONE.
#define WHDR_DONE 0x00000001u
#define WHDR_PREPARED 0x00000002u
#define WHDR_INQUEUE 0x00000010u

#define TIME_BYTES 0x0004u

#pragma pack(push, 1)
// Packed so that the fields take exactly 18 bytes; normal alignment would pad the size to 20 and
// no longer match the layout in a file's format chunk.
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    // For PCM this is nSamplesPerSec times nBlockAlign, and nBlockAlign is nChannels times
    // wBitsPerSample / 8. 16-bit stereo at 44100 Hz gives 4 and 176400.
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
using LPWAVEFORMATEX = WAVEFORMATEX*;
using LPCWAVEFORMATEX = const WAVEFORMATEX*;

// The caller owns both the header and its data, and must keep them in place while queued, since
// the device works on them after the queueing call has returned.
struct WAVEHDR {
    LPSTR lpData;
    DWORD dwBufferLength;
    // Filled in for recording, where a stopped device may return a buffer only partly full; read
    // this rather than dwBufferLength.
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};
using LPWAVEHDR = WAVEHDR*;

struct MMTIME {
    // Set to the wanted unit before the call and check it afterwards: a device that lacks that
    // unit may answer in another, and this says which union member is valid.
    UINT wType;
    union {
        DWORD ms;
        DWORD sample;
        DWORD cb;
    } u;
};
using LPMMTIME = MMTIME*;

UINT WINAPI waveOutGetNumDevs();
MMRESULT WINAPI waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback,
                            DWORD_PTR dwInstance, DWORD fdwOpen);
// Refused with WAVERR_STILLPLAYING while buffers are queued. Call waveOutReset first, then
// unprepare the headers, then close.
MMRESULT WINAPI waveOutClose(HWAVEOUT hwo);
MMRESULT WINAPI waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
MMRESULT WINAPI waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
MMRESULT WINAPI waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
// Stops playback, hands pending buffers back marked done and sets the position to zero.
MMRESULT WINAPI waveOutReset(HWAVEOUT hwo);
MMRESULT WINAPI waveOutGetPosition(HWAVEOUT hwo, LPMMTIME pmmt, UINT cbmmt);

UINT WINAPI waveInGetNumDevs();
MMRESULT WINAPI waveInOpen(LPHWAVEIN phwi, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback,
                           DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT WINAPI waveInClose(HWAVEIN hwi);
MMRESULT WINAPI waveInPrepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh);
MMRESULT WINAPI waveInUnprepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh);
MMRESULT WINAPI waveInAddBuffer(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh);
MMRESULT WINAPI waveInStart(HWAVEIN hwi);
// Finishes the buffer being filled, even if partly full, but leaves the empty ones queued;
// waveInReset returns those as well.
MMRESULT WINAPI waveInStop(HWAVEIN hwi);
MMRESULT WINAPI waveInReset(HWAVEIN hwi);

// RIFF files.
#define mmioFOURCC(a, b, c, d) \
    ((FOURCC)(BYTE)(a) | ((FOURCC)(BYTE)(b) << 8) | ((FOURCC)(BYTE)(c) << 16) | ((FOURCC)(BYTE)(d) << 24))
// The first letter lands in the lowest byte, giving 0x46464952, so on a little-endian machine the
// value in memory reads as the file does. The BYTE casts keep a negative char from spilling into
// the higher bytes.
#define FOURCC_RIFF mmioFOURCC('R', 'I', 'F', 'F')
#define FOURCC_MEM mmioFOURCC('M', 'E', 'M', ' ')
#define MMIO_READ 0x00000000u
#define MMIO_ALLOCBUF 0x00010000u
// Searches for the chunk whose ckid the caller has filled in; MMIO_FINDRIFF matches a RIFF chunk
// by fccType instead.
#define MMIO_FINDCHUNK 0x0010u
#define MMIO_FINDRIFF 0x0020u
#define MMIOERR_CHUNKNOTFOUND 265u
#define MMIOERR_CANNOTOPEN 257u

struct MMIOINFO {
    DWORD dwFlags;
    FOURCC fccIOProc;
    void* pIOProc;
    UINT wErrorRet;
    void* htask;
    LONG cchBuffer;
    char* pchBuffer;
    char* pchNext;
    char* pchEndRead;
    char* pchEndWrite;
    LONG lBufOffset;
    LONG lDiskOffset;
    DWORD adwInfo[3];
    DWORD dwReserved1;
    DWORD dwReserved2;
    HMMIO hmmio;
};
using LPMMIOINFO = MMIOINFO*;

struct MMCKINFO {
    FOURCC ckid;
    // Size of the data without the eight bytes of ID and length. For a RIFF chunk it includes the
    // four-byte form type.
    DWORD cksize;
    FOURCC fccType;
    DWORD dwDataOffset;
    DWORD dwFlags;
};
using LPMMCKINFO = MMCKINFO*;
using LPCMMCKINFO = const MMCKINFO*;

// A memory file is opened with fccIOProc FOURCC_MEM and the bytes in pchBuffer/cchBuffer.
HMMIO WINAPI mmioOpenA(LPSTR pszFileName, LPMMIOINFO pmmioinfo, DWORD fdwOpen);
MMRESULT WINAPI mmioClose(HMMIO hmmio, UINT fuClose);
// Returns the bytes read, which can be fewer than asked near the end, 0 at the end and -1 on
// error.
LONG WINAPI mmioRead(HMMIO hmmio, char* pch, LONG cch);
// Searches forward from the current position and leaves it at the chunk's data. Call mmioAscend
// with the same MMCKINFO before looking for the next sibling.
MMRESULT WINAPI mmioDescend(HMMIO hmmio, LPMMCKINFO pmmcki, LPCMMCKINFO pmmckiParent, UINT fuDescend);
MMRESULT WINAPI mmioAscend(HMMIO hmmio, LPMMCKINFO pmmcki, UINT fuAscend);

// Mixers.
using LPHMIXER = HMIXER*;
struct HMIXEROBJ__ {
    int unused;
};
using HMIXEROBJ = HMIXEROBJ__*;

#define MAXPNAMELEN 32
#define MIXER_SHORT_NAME_CHARS 16
#define MIXER_LONG_NAME_CHARS 64
// Says that dwCallback of mixerOpen holds a window, which then receives MM_MIXM_CONTROL_CHANGE
// with the mixer handle in wParam and the control ID in lParam.
#define CALLBACK_WINDOW 0x00010000u
#define MM_MIXM_CONTROL_CHANGE 0x3D1
#define MIXERR_INVALLINE 1024u
#define MIXERR_INVALCONTROL 1025u
// These bits say what the hmxobj argument really is, a device ID or a handle. They sit above the
// query bits, so both are combined in one flags argument.
#define MIXER_OBJECTF_MIXER 0x00000000u
#define MIXER_OBJECTF_HMIXER 0x80000000u
#define MIXER_OBJECTF_WAVEOUT 0x10000000u
#define MIXER_OBJECTF_WAVEIN 0x20000000u
#define MIXER_GETLINEINFOF_DESTINATION 0x00000000u
#define MIXER_GETLINEINFOF_SOURCE 0x00000001u
#define MIXER_GETLINEINFOF_LINEID 0x00000002u
#define MIXER_GETLINEINFOF_COMPONENTTYPE 0x00000003u
#define MIXER_GETLINEINFOF_TARGETTYPE 0x00000004u
#define MIXER_GETLINEINFOF_QUERYMASK 0x0000000Fu
#define MIXER_GETLINECONTROLSF_ALL 0x00000000u
#define MIXER_GETLINECONTROLSF_ONEBYID 0x00000001u
#define MIXER_GETLINECONTROLSF_ONEBYTYPE 0x00000002u
#define MIXER_GETCONTROLDETAILSF_VALUE 0x00000000u
#define MIXER_GETCONTROLDETAILSF_LISTTEXT 0x00000001u
#define MIXER_SETCONTROLDETAILSF_VALUE 0x00000000u
#define MIXERLINE_LINEF_ACTIVE 0x00000001u
#define MIXERLINE_LINEF_SOURCE 0x80000000u
#define MIXERLINE_TARGETTYPE_WAVEOUT 1u
#define MIXERLINE_TARGETTYPE_WAVEIN 2u
#define MIXERLINE_COMPONENTTYPE_DST_FIRST 0x00000000u
#define MIXERLINE_COMPONENTTYPE_DST_SPEAKERS 0x00000004u
#define MIXERLINE_COMPONENTTYPE_DST_HEADPHONES 0x00000005u
#define MIXERLINE_COMPONENTTYPE_DST_WAVEIN 0x00000007u
#define MIXERLINE_COMPONENTTYPE_DST_LAST 0x00000008u
#define MIXERLINE_COMPONENTTYPE_SRC_FIRST 0x00001000u
#define MIXERLINE_COMPONENTTYPE_SRC_LINE 0x00001002u
#define MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE 0x00001003u
#define MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT 0x00001008u
#define MIXERLINE_COMPONENTTYPE_SRC_LAST 0x0000100Au
// One setting serves the whole line, so its details are passed with cChannels set to 1.
#define MIXERCONTROL_CONTROLF_UNIFORM 0x00000001u
#define MIXERCONTROL_CONTROLF_MULTIPLE 0x00000002u
#define MIXERCONTROL_CONTROLTYPE_MUTE 0x20010002u
#define MIXERCONTROL_CONTROLTYPE_MIXER 0x71010001u
#define MIXERCONTROL_CONTROLTYPE_MUX 0x70010001u
#define MIXERCONTROL_CONTROLTYPE_VOLUME 0x50030001u

struct MIXERCAPSA {
    WORD wMid;
    WORD wPid;
    UINT vDriverVersion;
    CHAR szPname[MAXPNAMELEN];
    DWORD fdwSupport;
    DWORD cDestinations;
};

struct MIXERLINEA {
    // Set to the structure's size before the call. The query flag decides which other fields are
    // input, such as dwLineID for MIXER_GETLINEINFOF_LINEID.
    DWORD cbStruct;
    DWORD dwDestination;
    DWORD dwSource;
    DWORD dwLineID;
    DWORD fdwLine;
    DWORD_PTR dwUser;
    DWORD dwComponentType;
    DWORD cChannels;
    DWORD cConnections;
    DWORD cControls;
    CHAR szShortName[MIXER_SHORT_NAME_CHARS];
    CHAR szName[MIXER_LONG_NAME_CHARS];
    struct {
        DWORD dwType;
        DWORD dwDeviceID;
        WORD wMid;
        WORD wPid;
        UINT vDriverVersion;
        CHAR szPname[MAXPNAMELEN];
    } Target;
};

struct MIXERCONTROLA {
    DWORD cbStruct;
    DWORD dwControlID;
    DWORD dwControlType;
    DWORD fdwControl;
    DWORD cMultipleItems;
    CHAR szShortName[MIXER_SHORT_NAME_CHARS];
    CHAR szName[MIXER_LONG_NAME_CHARS];
    struct {
        DWORD dwMinimum;
        DWORD dwMaximum;
        DWORD dwReserved[4];
    } Bounds;
    struct {
        DWORD cSteps;
        DWORD dwReserved[5];
    } Metrics;
};

// The caller supplies the array at pamxctrl, with cControls elements of cbmxctrl bytes each. Take
// the count from MIXERLINEA::cControls when asking for all controls.
struct MIXERLINECONTROLSA {
    DWORD cbStruct;
    DWORD dwLineID;
    // The flags choose the member: the ID for ONEBYID, the type for ONEBYTYPE. Both occupy the
    // same bytes, so setting one overwrites the other.
    union {
        DWORD dwControlID;
        DWORD dwControlType;
    };
    DWORD cControls;
    DWORD cbmxctrl;
    MIXERCONTROLA* pamxctrl;
};

struct MIXERCONTROLDETAILS {
    DWORD cbStruct;
    DWORD dwControlID;
    DWORD cChannels;
    union {
        HWND hwndOwner;
        DWORD cMultipleItems;
    };
    // Size of one element, not of the array. paDetails needs cChannels times cMultipleItems
    // elements, counting 0 items as 1: two channels of three 72-byte list texts take 432 bytes.
    DWORD cbDetails;
    LPVOID paDetails;
};

struct MIXERCONTROLDETAILS_UNSIGNED {
    DWORD dwValue;
};
struct MIXERCONTROLDETAILS_BOOLEAN {
    LONG fValue;
};
struct MIXERCONTROLDETAILS_LISTTEXTA {
    DWORD dwParam1;
    DWORD dwParam2;
    CHAR szName[MIXER_LONG_NAME_CHARS];
};

struct WAVEOUTCAPSA {
    WORD wMid;
    WORD wPid;
    UINT vDriverVersion;
    CHAR szPname[MAXPNAMELEN];
    DWORD dwFormats;
    WORD wChannels;
    WORD wReserved1;
    DWORD dwSupport;
};
struct WAVEINCAPSA {
    WORD wMid;
    WORD wPid;
    UINT vDriverVersion;
    CHAR szPname[MAXPNAMELEN];
    DWORD dwFormats;
    WORD wChannels;
    WORD wReserved1;
};

MMRESULT WINAPI waveOutGetDevCapsA(UINT_PTR uDeviceID, WAVEOUTCAPSA* pwoc, UINT cbwoc);
MMRESULT WINAPI waveInGetDevCapsA(UINT_PTR uDeviceID, WAVEINCAPSA* pwic, UINT cbwic);
UINT WINAPI mixerGetNumDevs();
MMRESULT WINAPI mixerOpen(LPHMIXER phmx, UINT uMxId, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT WINAPI mixerClose(HMIXER hmx);
// The mixer that serves a wave device (given by id with MIXER_OBJECTF_WAVEOUT or _WAVEIN).
MMRESULT WINAPI mixerGetID(HMIXEROBJ hmxobj, UINT* puMxId, DWORD fdwId);
MMRESULT WINAPI mixerGetDevCapsA(UINT_PTR uMxId, MIXERCAPSA* pmxcaps, UINT cbmxcaps);
MMRESULT WINAPI mixerGetLineInfoA(HMIXEROBJ hmxobj, MIXERLINEA* pmxl, DWORD fdwInfo);
MMRESULT WINAPI mixerGetLineControlsA(HMIXEROBJ hmxobj, MIXERLINECONTROLSA* pmxlc, DWORD fdwControls);
MMRESULT WINAPI mixerGetControlDetailsA(HMIXEROBJ hmxobj, MIXERCONTROLDETAILS* pmxcd, DWORD fdwDetails);
MMRESULT WINAPI mixerSetControlDetails(HMIXEROBJ hmxobj, MIXERCONTROLDETAILS* pmxcd, DWORD fdwDetails);

// Sound device descriptions (the DirectSound enumeration subset): the full names of the
// playback and capture devices, longer than the 31 characters the wave capabilities keep.
using LPDSENUMCALLBACKA = BOOL(CALLBACK*)(void* guid, LPCSTR description, LPCSTR module, LPVOID context);
// The callback returns TRUE to go on to the next device and FALSE to stop. The context pointer is
// for the caller's own data.
HRESULT WINAPI DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context);
HRESULT WINAPI DirectSoundCaptureEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context);
