// The keyboard-focus library of the meeting client, which keeps the keyboard with the
// viewer's popups and dialogs while they are active.
#pragma once

#include <windows.h>

// Hands the library's keyboard focus to the window (null releases it); nothing when the
// library is not there.
void DvSetKeyboardFocus(HWND window);
// Starts (true) or ends the library's focus control for the viewer's window; nothing when
// the library is not there.
void DvInstallFocusControl(bool install);
