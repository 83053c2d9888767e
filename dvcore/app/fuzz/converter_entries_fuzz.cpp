// The converter's per-user entry list: read entries write back to the bytes they came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "importer_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<CPDTextFieldRef> entries;
    if (!PDParseConverterEntries(data, size, &entries)) {
        return 0;
    }
    const std::vector<BYTE> written = PDBuildConverterEntries(entries);
    // The first four bytes are not kept, nor the two spare bytes of each entry.
    if (written.size() > size) {
        std::abort();
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t at = kPDConverterEntryListHead + i * kPDConverterEntryBytes;
        if (std::memcmp(written.data() + at, data + at, 11) != 0) {
            std::abort();
        }
    }
    return 0;
}
