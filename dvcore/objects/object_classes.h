// The page-object classes of this folder as the factory makes them for their type codes.
#pragma once

#include <windows.h>

class CPDObject;

// Names the makers of this folder's classes to the factory; calling again changes nothing.
void PDRegisterObjectClasses();
// A new, empty shape of the class for its kind and autoshape subtype; not bound to a
// document.
CPDObject* CreateShapeByKind(BYTE kind, BYTE subtype);
