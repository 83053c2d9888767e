// The text object, text body and text frame. Their records are carried whole until their
// own readers take over.
#pragma once

#include "object_types.h"
#include "stored_object.h"
#include "text_body.h"

class CPDTextObject : public CPDStoredObjectOf<kPDTypeText> {};

class CPDTextFrame : public CPDStoredObjectOf<kPDTypeTextFrame> {};
