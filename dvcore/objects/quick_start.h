// The quick-start placeholder. Its records are carried whole until its own reader takes over.
#pragma once

#include "object_types.h"
#include "stored_object.h"

class CPDQsPlaceholder : public CPDStoredObjectOf<kPDTypeQsPlaceholder> {};
