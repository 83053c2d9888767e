// Raster-operation tables: mix modes, ternary codes by index, and what a code reads.
#pragma once

#include <windows.h>

// With `to_ternary` set, the ternary code paired with a mix mode (PATCOPY when there is
// none); otherwise the mix mode paired with a ternary code (R2_COPYPEN when there is none).
DWORD ConvertRopCode(DWORD code, BOOL to_ternary);
// The operation index of a ternary code (bits above it kept).
DWORD RopIndex(DWORD rop);
// The standard ternary code of an index (its low byte).
DWORD RopFromIndex(DWORD index);
// The stored forms of mix modes and codes.
BYTE MixModeByte(int mix_mode);
BYTE RopLowByte(DWORD value);
// Whether the operation of an index reads the pattern, or the source.
bool RopUsesPattern(DWORD index);
bool RopUsesSource(DWORD index);
