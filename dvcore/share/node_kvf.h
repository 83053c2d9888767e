// The rich-media component object on a page (types 94 and 95). Its record is carried whole
// until the sharing layer's node takes over.
#pragma once

#include "object_types.h"
#include "stored_object.h"

class CPDNodeKVF : public CPDStoredObject {
public:
    explicit CPDNodeKVF(WORD type = kPDTypeComponent) : CPDStoredObject(type) {}
};

// Names the maker of the component objects to the factory; calling again changes nothing.
void PDRegisterShareClasses();
