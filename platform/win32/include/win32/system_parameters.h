// System settings programs read and change (SystemParametersInfoA).
#pragma once

#include <windows.h>

// SystemParametersInfoA: the keyboard's auto-repeat settings (delay 0..3 in steps of 250 ms
// after the first 250 ms; speed 0..31, about 2.5 to 30 repeats a second).
#define SPI_GETKEYBOARDSPEED 0x000Au
#define SPI_SETKEYBOARDSPEED 0x000Bu
#define SPI_GETKEYBOARDDELAY 0x0016u
#define SPI_SETKEYBOARDDELAY 0x0017u

extern "C" {
BOOL WINAPI SystemParametersInfoA(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni);
}
