// Device contexts over a window's part of its top-level surface.
#pragma once

#include "region.h"

#include <windows.h>

namespace pd::user {

// A DC drawing into the window's root surface, with the origin at the window's client
// origin and clipped to the given region (root coordinates).
HDC openWindowDc(HWND hwnd, const Region& clipInRoot);

// Releases a DC from openWindowDc; false when it is not one.
bool closeWindowDc(HDC hdc);

// The window a DC from openWindowDc draws on, or null.
HWND windowOfDc(HDC hdc);

// The clip region (root coordinates) of a DC from openWindowDc; false when it is not one.
bool windowDcClip(HDC hdc, Region& clipInRoot);

// Fills a region of the window's root surface (root coordinates) with a colour.
void fillRootRegion(HWND hwnd, const Region& regionInRoot, COLORREF color);

}  // namespace pd::user
