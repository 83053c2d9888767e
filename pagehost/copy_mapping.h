#pragma once
// Gives one device context the coordinate mapping of another.
#include <windows.h>

// The target takes the source's mapping mode, viewport extent and window extent.
void CopyMapping(HDC source, HDC target);
