// The kit's own bounds-checked look into a font package for what FreeType's PFR driver
// does not expose: the face name, the recorded weight and the metrics items.
#pragma once

#include <cstdint>

#include "fontkit.h"

// False when the bytes are not a standard-variant package whose records lie inside them.
bool FKProbePackage(const uint8_t* bytes, long length, FKFontInfo* info);
