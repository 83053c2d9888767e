// The bundled sample recording: users, chat in both recorded forms, questions and answers,
// a questionnaire and event texts, written through the system's own writers.
#pragma once

#include <windows.h>

#include <vector>

// Session types of the three replay plug-ins in the sample.
constexpr DWORD kSampleChatSession = 1;
constexpr DWORD kSampleQaSession = 3;
constexpr DWORD kSamplePollSession = 8;
// The recording's start, seconds since 1970 (2026-03-02 09:00:00 UTC).
constexpr DWORD kSampleStartTime = 1772442000;

// The bytes of samples/replay.rvr.
std::vector<BYTE> MakeSampleRecording();
