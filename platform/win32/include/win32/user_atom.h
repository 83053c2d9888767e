// The global atom table: short texts shared by number, with a count of references.
#pragma once

#include "types.h"

extern "C" {
// The atom of the text (case ignored), its count raised; 0 for an empty or too long text.
ATOM WINAPI GlobalAddAtomA(LPCSTR lpString);
// Copies the atom's text (cut to fit, terminated); its length, 0 for an unknown atom.
UINT WINAPI GlobalGetAtomNameA(ATOM nAtom, LPSTR lpBuffer, int nSize);
// Lowers the count, removing the atom at 0; 0 on success, else the atom.
ATOM WINAPI GlobalDeleteAtom(ATOM nAtom);
}
