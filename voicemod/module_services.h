// The audio client's module services: its trace line, files beside the module, the
// resource module, environment checks and its registry settings.
#pragma once

#include <windows.h>

#include <cstdarg>

// Levels of the trace lines in use.
constexpr int kTraceError = 0;
constexpr int kTraceWarning = 1;
constexpr int kTraceInfo = 2;
constexpr int kTraceDetail = 3;
constexpr int kTraceVerbose = 20;

// Longest trace line with its prefix; longer lines are cut.
constexpr size_t kMaxTraceLine = 2048;

void FormatTraceMessage(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SetTraceLevel(int level);
int GetTraceLevel();
// Where lines for the debugger go (OutputDebugStringA unless replaced, for tests).
using TraceDebugOutput = void (*)(const char* line);
void SetTraceDebugOutput(TraceDebugOutput output);

constexpr DWORD kMaxModulePath = 260;
// The path of a file beside this module: its folder with the given name and extension.
int GetModuleFilePath(const char* name, const char* extension, char* path, DWORD size = kMaxModulePath);
// This module's own handle.
HMODULE GetVoicemodModule();

HINSTANCE LoadResourceModule(HINSTANCE moduleInstance);
void FreeResourceModule();
HINSTANCE GetResourceInstance();
int LoadResString(UINT id, char* buffer, int size);

int GetOSVersionClass();
int IsModemOnlyConnection();

// TAPI bound at run time; a missing library or entry answers LINEERR_OPERATIONUNAVAIL.
LONG TapiGetProc(const char* name, FARPROC* entry);
// The rate in bit/s of the first modem line: its negotiated rate, else its port's.
int DetectModemRate(DWORD* rate);
// A modem's device configuration (header, COMMCONFIG, modem settings) read for its rate:
// 0 with the rate, -1 when the bytes do not hold it (the rate is then left alone).
int ModemRateFromConfig(const BYTE* bytes, DWORD size, DWORD* rate);

// Registry groups under "Software\Orvane\".
constexpr char kGroupAudio[] = "ZazoraZivir";
constexpr char kGroupRecorder[] = "RecorderPlayback";

constexpr char kValueTrace[] = "trace";
constexpr char kValueWizard[] = "Audio_Wizard";
constexpr char kValueMicNumber[] = "Audio_Option_Mic_Number";
constexpr char kValueListenMode[] = "Audio_Wizard_LISTEN_MODE";
constexpr char kValueJitter[] = "Audio_Wizard_JITTER";
constexpr char kValueAgc[] = "Audio_AGC";
constexpr char kValueAec[] = "Audio_AEC";
constexpr char kValueCodecMode[] = "Audio_Wizard_CODEC_MODE";

LONG WriteRegString(const char* group, const char* name, const char* text);
LONG ReadRegInt(const char* group, const char* name, LONG defaultValue);

// Device settings by id (100-102, 200-202, 300-303).
constexpr DWORD kMaxDeviceSetting = 260;
int ReadDeviceSetting(DWORD id, char* buffer);
int WriteDeviceSetting(DWORD id, const char* text);

size_t CopyStringBounded(char* destination, const char* source, size_t size);
size_t AppendStringBounded(char* destination, const char* source, size_t size);

BYTE MakeSpeakerState(BOOL active, BOOL flag);
inline BYTE SpeakerStateHighBits(BYTE state) { return static_cast<BYTE>(state & 0xF0); }
