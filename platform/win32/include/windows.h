// The Win32 subset the system is written against; each area has a header of its own.
#pragma once

#include "win32/types.h"
#include "win32/kernel.h"

#if __has_include("win32/file.h")
#include "win32/file.h"
#endif
#if __has_include("win32/time.h")
#include "win32/time.h"
#endif
#if __has_include("win32/thread.h")
#include "win32/thread.h"
#endif
#if __has_include("win32/process.h")
#include "win32/process.h"
#endif
#if __has_include("win32/module.h")
#include "win32/module.h"
#endif
#if __has_include("win32/codepage.h")
#include "win32/codepage.h"
#endif
#if __has_include("win32/registry.h")
#include "win32/registry.h"
#endif
#if __has_include("win32/sysinfo.h")
#include "win32/sysinfo.h"
#endif
#if __has_include("win32/gdi.h")
#include "win32/gdi.h"
#endif
#if __has_include("win32/user.h")
#include "win32/user.h"
#endif
#if __has_include("win32/winmm.h")
#include "win32/winmm.h"
#endif
