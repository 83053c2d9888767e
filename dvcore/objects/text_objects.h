// The text object, text body and text frame. The body and frame records are carried whole
// until their own readers take over.
#pragma once

#include "object_types.h"
#include "stored_object.h"
#include "text_body.h"
#include "text_object.h"

class CPDTextFrame : public CPDStoredObjectOf<kPDTypeTextFrame> {};
