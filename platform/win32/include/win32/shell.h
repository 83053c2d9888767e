// Shell folders: the user's documents and desktop folders.
#pragma once

#include "types.h"

#define CSIDL_DESKTOP 0x0000
#define CSIDL_PERSONAL 0x0005
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define SHGFP_TYPE_CURRENT 0

// The folder of the CSIDL, whether or not it exists. CSIDL_PERSONAL: PD_DOCUMENTS_DIR when
// set, else the XDG documents folder, else $HOME/Documents. CSIDL_DESKTOP and
// CSIDL_DESKTOPDIRECTORY: the XDG desktop folder, else $HOME/Desktop. S_OK, or E_FAIL for
// other CSIDLs and when no folder is known.
HRESULT WINAPI SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);
