// Stand-in for the component registry's lookup by extension until the registry lands beside
// it: the registry's own definition takes the place of this weak one at link time, so this
// file goes when both are in. Built outside the unity batches, where the two would meet.
#include "kvf_lookup_standin.h"

__attribute__((weak)) bool KVFFindComponentByExtension(const char*, char*, int*, int*) { return false; }
