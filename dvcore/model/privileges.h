// What the meeting lets the presenter and the attendees do: two module-wide masks, and the
// mode value that documents keep beside them.
#pragma once

#include <windows.h>

#include "pd_base.h"

// Privilege bits the application tests.
// Opening files, adding, pasting and closing pages and documents.
inline constexpr DWORD kPDPrivilegeOpen = 0x1;
inline constexpr DWORD kPDPrivilegeSave = 0x2;
inline constexpr DWORD kPDPrivilegePrint = 0x4;
inline constexpr DWORD kPDPrivilegeCopyPage = 0x10;
inline constexpr DWORD kPDPrivilegeAnnotate = 0x100;
inline constexpr DWORD kPDPrivilegeNextDocument = 0x200;
inline constexpr DWORD kPDPrivilegePageList = 0x2000;
inline constexpr DWORD kPDPrivilegeUndo = 0x10000;
// Attendee bits that grant and revoke importing files into the meeting.
inline constexpr DWORD kPDPrivilegeGrantImport = 0x40000;
inline constexpr DWORD kPDPrivilegeRevokeImport = 0x80000;
inline constexpr DWORD kPDPrivilegeAll = 0xFFFFFFFF;

// True when every given bit is set in the presenter mask (presenter non-zero) or the
// attendee mask; no bits is always true.
bool PDHasPrivilege(int presenter, DWORD bits);
// Sets (set non-zero) or clears the bits in the chosen mask.
void PDSetPrivilege(int presenter, DWORD bits, int set);
DWORD PDGetPrivilegeMask(int presenter);
int PDGetPrivilegeMode();
void PDSetPrivilegeMode(int mode);

// Every document holds one: a new document gives the presenter every privilege again,
// whatever the host narrowed before; the attendee mask stays.
class CPDPrivileges : public CPDBase {
public:
    CPDPrivileges() { PDSetPrivilege(1, kPDPrivilegeAll, 1); }
};
