// The viewer's one GDI+ library: loaded and started on first use, shut down once.
#pragma once

#include "win32/gdiplus.h"

// The library's module handle, or null while it cannot be found (every call made
// then searches again); started with GdiplusStartup after the first load.
HMODULE LoadGdiPlus();
// Shuts GDI+ down, frees the library and forgets every entry point.
void UnloadGdiPlus();
// What makes the library available when a search finds none (the application fetches it
// on demand); true when searching again may find it. Null for none.
using PDGdiPlusFetcher = bool (*)();
void SetGdiPlusFetcher(PDGdiPlusFetcher fetcher);
