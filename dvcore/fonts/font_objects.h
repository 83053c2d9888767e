// The embedded-font reference and usage objects. Their records are carried whole until the
// font layer's readers take over.
#pragma once

#include "object_types.h"
#include "stored_object.h"

class CPDFontRef : public CPDStoredObjectOf<kPDTypeFontRef> {};
class CPDFontUsage : public CPDStoredObjectOf<kPDTypeFontUsage> {};
