// The application's dialog switch: set whenever the viewer opens a dialog, so that ending the
// popups that are up is left to times when the viewer has opened one.
#pragma once

#include <windows.h>

// The application names its member here while it lives; nothing is set without one.
void PDSetDialogSwitch(BYTE* member);
void PDNoteDialogOpened();
