// The four-byte frames that stand for silence and for comfort noise in the voice stream,
// the recording ring and the GSM codec alike.
#pragma once

#include <windows.h>

inline constexpr DWORD kSilenceMarker = 0xCF892777u;
inline constexpr DWORD kNoiseMarker = 0xD0892777u;
inline constexpr DWORD kSilenceMarkerLength = 4;
