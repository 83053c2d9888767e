// The viewer's resource module "mbres.dll": loaded beside the viewer, asked first for
// every string, bitmap and cursor, with the viewer module itself as the fallback.
#pragma once

#include <windows.h>

inline constexpr char kPDResourceDllName[] = "mbres.dll";

namespace PDResource {

// Loads the resource module from the folder of the given module (or that folder's
// parent) after freeing one loaded before; the given module when it cannot be loaded.
HINSTANCE LoadResourceDll(HINSTANCE module, bool parentFolder);
void FreeResourceDll();
// The loaded resource module; null when none is loaded.
HINSTANCE GetResourceDll();

// From the resource module, else from the viewer module (PDGetModuleInstance).
int LoadString(UINT id, char* buffer, int size);
HBITMAP LoadBitmap(UINT id);
HCURSOR LoadCursor(UINT id);

// The path of the resource module for a module's path: its folder (or that folder's
// parent) with a separator, then "\mbres.dll"; false when it does not fit in size bytes.
bool MakeResourceDllPath(const char* modulePath, bool parentFolder, char* out, size_t size);

}  // namespace PDResource
