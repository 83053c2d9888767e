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

// A region handle of the drawing layer for a region, and back.
HRGN toRegionHandle(const Region& region);
bool fromRegionHandle(HRGN hrgn, Region& out);

}  // namespace pd::user
