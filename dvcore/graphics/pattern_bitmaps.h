// The 8 x 8 two-colour bitmaps of the fill pattern types and of the coverage levels,
// packed as CreateDIBPatternBrushPt takes them.
#pragma once

#include <windows.h>

inline constexpr int kPackedPatternBytes = 80;
inline constexpr int kCoverageLevels = 64;

// A malloc block of kPackedPatternBytes, or null for a type outside 1 to 48.
BYTE* CreatePatternDib(int patternType, COLORREF foreground, COLORREF background);
// Colour 0 black, colour 1 white, level black pixels out of 64; null above 64.
BYTE* CreateCoverageDib(int level);
