// Shell folders: the user's documents folder.
#pragma once

#include "types.h"

#define CSIDL_PERSONAL 0x0005
#define SHGFP_TYPE_CURRENT 0

// The folder of the CSIDL (only CSIDL_PERSONAL): PD_DOCUMENTS_DIR when set, else the
// XDG documents folder, else $HOME/Documents. S_OK, or E_FAIL when none is known.
HRESULT WINAPI SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);
