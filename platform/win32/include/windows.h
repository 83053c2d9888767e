// The Win32 subset the system is written against; each area has a header of its own.
#pragma once

#include "win32/types.h"

#if __has_include("win32/kernel.h")
#include "win32/kernel.h"
#endif
#if __has_include("win32/codepage.h")
#include "win32/codepage.h"
#endif
#if __has_include("win32/registry.h")
#include "win32/registry.h"
#endif
#if __has_include("win32/gdi.h")
#include "win32/gdi.h"
#endif
#if __has_include("win32/user.h")
#include "win32/user.h"
#endif
