// The text object, text body and text frame. Their records are carried whole until their
// own readers take over.
#pragma once

#include "object_types.h"
#include "stored_object.h"

class CPDTextObject : public CPDStoredObjectOf<kPDTypeText> {};
class CPDTextBody : public CPDStoredObjectOf<kPDTypeTextBody> {};
class CPDTextFrame : public CPDStoredObjectOf<kPDTypeTextFrame> {};
