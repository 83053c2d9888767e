/*
 * Holds the masks as module state that starts at zero, so a test for any bit fails until
 * PDSetPrivilege has set it.
 */
#include "privileges.h"

namespace {
DWORD g_presenterMask = 0;
DWORD g_attendeeMask = 0;
int g_privilegeMode = 0;

DWORD& Mask(int presenter) { return presenter ? g_presenterMask : g_attendeeMask; }
}  // namespace

// With a mask of 0x5, asking for 0x6 fails: only 0x4 matches.
bool PDHasPrivilege(int presenter, DWORD bits) { return (Mask(presenter) & bits) == bits; }

void PDSetPrivilege(int presenter, DWORD bits, int set) {
    if (set) {
        Mask(presenter) |= bits;
    } else {
        Mask(presenter) &= ~bits;
    }
}

DWORD PDGetPrivilegeMask(int presenter) { return Mask(presenter); }
int PDGetPrivilegeMode() { return g_privilegeMode; }
void PDSetPrivilegeMode(int mode) { g_privilegeMode = mode; }
