// Value record helpers.
#include "kvf_values.h"

#include <cstdlib>
#include <cstring>

// Duplicates C strings into malloc blocks and releases a record's payload with the matching free,
// so text or blob memory in a record passed here must come from malloc.
bool PDStrDup(char** out, const char* text) {
    if (!out) {
        return false;
    }
    *out = nullptr;
    if (!text) {
        return false;
    }
    const size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (!copy) {
        return false;
    }
    std::memcpy(copy, text, size);
    *out = copy;
    return true;
}

void PDFreeKVFValue(KVFValue* value) {
    if (!value) {
        return;
    }
    if (value->type == kKVFText) {
        std::free(value->value.text);
    } else if (value->type == kKVFBlob) {
        std::free(value->value.blob.data);
    }
    // Zeroing the pointers makes a second call harmless, since free ignores null.
    std::memset(value, 0, sizeof *value);
}
