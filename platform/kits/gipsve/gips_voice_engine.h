// The voice-engine kit's interface as the audio client uses it: channels, codecs, the
// send transport, levels and sound devices. Every operation answers -1 on failure.
#pragma once

#include <windows.h>

constexpr int kGipsFailure = -1;

struct GIPS_CodecInst {
    int pltype = 0;
    char plname[32] = {};
    int plfreq = 0;
    int pacsize = 0;
    int channels = 0;
    int rate = 0;
};

// What the engine calls to send the packets of a send channel.
class IVoiceEngineTransport {
public:
    virtual int SendRtpPacket(int channel, const void* data, int length) = 0;
    virtual int SendRtcpPacket(int channel, const void* data, int length) = 0;
    virtual ~IVoiceEngineTransport() = default;
};

class GIPSVoiceEngine {
public:
    virtual int GIPSVE_Init(int a, int b, int c, int d, int e, int f) = 0;
    virtual int GIPSVE_Terminate() = 0;
    virtual int GIPSVE_GetNofCodecs() = 0;
    virtual int GIPSVE_GetCodec(int index, GIPS_CodecInst* codec) = 0;
    virtual int GIPSVE_SetSendCodec(int channel, const GIPS_CodecInst* codec) = 0;
    virtual int GIPSVE_CreateChannel() = 0;
    virtual int GIPSVE_DeleteChannel(int channel) = 0;
    virtual int GIPSVE_SetSendTransport(int channel, IVoiceEngineTransport* transport) = 0;
    virtual int GIPSVE_SetAGCStatus(int enable) = 0;
    virtual int GIPSVE_SetECStatus(int enable) = 0;
    virtual int GIPSVE_SetVADStatus(int channel, int enable, int mode, int disableDTX) = 0;
    virtual int GIPSVE_StartPlayout(int channel) = 0;
    virtual int GIPSVE_StopPlayout(int channel) = 0;
    virtual int GIPSVE_StartSend(int channel) = 0;
    virtual int GIPSVE_StopSend(int channel) = 0;
    virtual int GIPSVE_ReceivedRTPPacket(int channel, const void* data, int length) = 0;
    virtual int GIPSVE_GetInputLevel() = 0;
    virtual int GIPSVE_GetOutputLevel(int channel) = 0;
    virtual int GIPSVE_SetSoundDevices(int waveIn, int waveOut, int a, int b, int c) = 0;
    virtual int GIPSVE_GetLastError() = 0;
    virtual ~GIPSVoiceEngine() = default;
};

// The kit's module ("GIPSVoiceEngine.dll") exports its engine through this entry.
constexpr char kGipsEngineModule[] = "GIPSVoiceEngine.dll";
constexpr char kGipsEngineEntry[] = "GetGipsVoiceEngine";
using GetGipsVoiceEngineFn = GIPSVoiceEngine* (*)();
