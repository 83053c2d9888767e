// System settings programs read and change (SystemParametersInfoA).
#pragma once

#include <windows.h>

// SystemParametersInfoA: the keyboard's auto-repeat settings (delay 0..3 in steps of 250 ms
// after the first 250 ms; speed 0..31, about 2.5 to 30 repeats a second).
#define SPI_GETKEYBOARDSPEED 0x000Au
#define SPI_SETKEYBOARDSPEED 0x000Bu
#define SPI_GETKEYBOARDDELAY 0x0016u
#define SPI_SETKEYBOARDDELAY 0x0017u
// The work area: the part of the screen that windows may take (a RECT); the whole screen
// until a program sets another, and again when it sets none.
#define SPI_SETWORKAREA 0x002Fu
#define SPI_GETWORKAREA 0x0030u

extern "C" {
BOOL WINAPI SystemParametersInfoA(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni);
}
