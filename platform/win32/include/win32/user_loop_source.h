#pragma once
// Work of an outside library that must run on the thread of a message loop (a GLib main
// context, say): the loop calls each source of its thread whenever it looks for messages,
// and an idle loop waits at most kPDLoopSourceWaitMs before calling them again.
#include "win32/types.h"

inline constexpr DWORD kPDLoopSourceWaitMs = 10;

using PDLoopSourceProc = void (*)(void* context);

extern "C" {
// For the calling thread; the same pair twice is kept once.
BOOL WINAPI PDAddLoopSource(PDLoopSourceProc proc, void* context);
BOOL WINAPI PDRemoveLoopSource(PDLoopSourceProc proc, void* context);
}
