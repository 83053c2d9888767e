// Placing a page on a printer's paper, and telling the viewer's own capture printer apart.
#pragma once

#include <windows.h>

#include <cstddef>

// Maps a page of the given size in page units onto the printer's paper: scaled to fit
// between equal margins on each axis, centred, and clipped to the page. False, leaving the
// context as it was, for a page without width or height: that page prints blank.
bool PDMapPageToPrinter(HDC dc, int pageWidth, int pageHeight);

// Whether a printer name names the viewer's capture printer (whose print-outs would come
// back as pages): either name, in any case, with anything after it. At most `limit` bytes
// of the name are examined.
bool PDIsCapturePrinter(const char* name, size_t limit = 64);
