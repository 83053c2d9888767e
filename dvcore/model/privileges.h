// What the meeting lets the presenter and the attendees do: two module-wide masks, and the
// mode value that documents keep beside them.
#pragma once

#include <windows.h>

// Privilege bits the application tests.
inline constexpr DWORD kPDPrivilegeOpen = 0x1;
inline constexpr DWORD kPDPrivilegeSave = 0x2;
inline constexpr DWORD kPDPrivilegePrint = 0x4;
inline constexpr DWORD kPDPrivilegeCopyPage = 0x10;
inline constexpr DWORD kPDPrivilegeUndo = 0x10000;

// True when every given bit is set in the presenter mask (presenter non-zero) or the
// attendee mask; no bits is always true.
bool PDHasPrivilege(int presenter, DWORD bits);
// Sets (set non-zero) or clears the bits in the chosen mask.
void PDSetPrivilege(int presenter, DWORD bits, int set);
DWORD PDGetPrivilegeMask(int presenter);
int PDGetPrivilegeMode();
void PDSetPrivilegeMode(int mode);
