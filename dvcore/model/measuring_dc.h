// The shared measuring device context: a memory DC over a 2 x 2 bitmap, reference-counted.
#pragma once

#include <windows.h>

// Creates the DC on the first acquisition; every acquisition adds one to the count.
HDC PDAcquireMemoryDC();
// Takes one from the count; the last release restores the DC's bitmap and deletes both.
void PDReleaseMemoryDC();
// The DC while anyone holds it, else null.
HDC PDGetMemoryDC();
