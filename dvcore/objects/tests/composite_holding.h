// A composite made to hold one object, as a stored composite with one child is read.
#pragma once

#include <windows.h>

#include "../composite_object.h"

// The composite holds only the object, its placement the box given; that placement is kept as
// the original one the animations start from.
inline void HoldAlone(CPDCompositeObject& composite, CPDObject* object, SHORT x, SHORT y, SHORT width, SHORT height) {
    CPDCompositePlacement p;
    p.x = x;
    p.y = y;
    p.width = width;
    p.height = height;
    p.storedChildCount = 1;
    composite.SetPlacement(p);
    CPDCompositeChild entry;
    entry.object = object;
    composite.AddChild(&entry);
    composite.SaveOriginalPlacement();
}
