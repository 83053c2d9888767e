// The component registry's lookup by extension (see kvf_lookup_standin.cpp).
#pragma once

// The component type playing files of that extension (one leading dot skipped), with its
// support and the group's size factor; type receives up to 256 bytes.
bool KVFFindComponentByExtension(const char* extension, char* type, int* supported, int* ratio);
