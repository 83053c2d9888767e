// Shared steps of the window areas: invalidation after changes, showing and hiding.
#pragma once

#include <windows.h>

namespace pd::user {

// Adds a client rectangle (null: all of it) to the window's update region, and to its
// children's unless the window clips its children; wakes the owning thread.
void invalidateWindow(HWND hwnd, const RECT* rect, bool erase, bool withChildren);

// Invalidates what a window covered in its parent (after it moved, hid or went away).
void invalidateParentArea(HWND parent, const RECT& rectInParent);

// Sets the window's position, size, z-order and visibility with the messages Windows sends.
BOOL setWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);

// Makes the window active (top-level) or focused, with the (de)activation messages.
void activateWindow(HWND hwnd);

// Drops focus, activation, capture and mouse tracking that point at a window going away.
void forgetWindowInput(HWND hwnd);

}  // namespace pd::user
