// Colours as records store them: three bytes, red first, and the 16 standard colours
// that a colour pair stores as 4-bit indexes.
#pragma once

#include <windows.h>

inline constexpr int kPDStandardColorCount = 16;
inline constexpr int kPDNoStandardColor = 127;

// Index of the first standard colour equal in all three bytes, or kPDNoStandardColor.
int PDFindStandardColor(const BYTE rgb[3]);
// Copies standard colour index & 0x0F into out.
void PDGetStandardColor(int index, BYTE out[3]);

// Stores the low 24 bits of a colour as three bytes (R, G, B for a COLORREF).
void SetColor24(BYTE out[3], DWORD color);
