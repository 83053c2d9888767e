// The embedded file. Its records are carried whole until its own reader takes over.
#pragma once

#include "object_types.h"
#include "stored_object.h"

class CPDEmbeddedFile : public CPDStoredObjectOf<kPDTypeEmbeddedFile> {};
