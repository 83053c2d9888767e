// Values the shape and text drawing files share.
#pragma once

#include <windows.h>

// Documents of this creator level and later store the newer figure paths.
inline constexpr BYTE kNewerPathsLevel = 100;
// Radians in a tenth of a degree, the unit of stored angles.
inline constexpr double kTenthDegree = 0.0017453292519943296;
// The text run flag of vertical writing.
inline constexpr BYTE kVerticalTextFlag = 0x08;
