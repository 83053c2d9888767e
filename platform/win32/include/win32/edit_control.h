// The edit control's layout messages, and the DrawText flag that draws text as an edit
// control lays it out. Kept apart from <windows.h>: only what lays text out by an edit
// control includes it.
#pragma once

#include <windows.h>

#define EM_GETRECT 0x00B2u
#define EM_LINEINDEX 0x00BBu
#define EM_LINELENGTH 0x00C1u
#define EM_GETLINE 0x00C4u
#define EM_LINEFROMCHAR 0x00C9u
#define EM_SETMARGINS 0x00D3u
#define EM_GETMARGINS 0x00D4u
#define EM_POSFROMCHAR 0x00D6u
#define EM_CHARFROMPOS 0x00D7u
#define EC_LEFTMARGIN 0x0001
#define EC_RIGHTMARGIN 0x0002
#define EC_USEFONTINFO 0xFFFF

#define DT_EDITCONTROL 0x00002000
