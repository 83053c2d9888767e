// Plays hostile bytes as an enhanced metafile into a page: every record's size, counts,
// offsets and object indexes come from the input.
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "../../document/fuzz/fuzz_document.h"
#include "emf_player.h"
#include "shape_kinds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    // The target plays what it is given: no GDI+ of the machine re-records it.
    static const bool noGdiPlus = setenv("PD_GDIPLUS_DIR", "/nonexistent-gdiplus/", 1) == 0;
    (void)noGdiPlus;
    // Aligned copy: records are read in place.
    std::vector<uint64_t> storage(size / 8 + 1);
    std::memcpy(storage.data(), data, size);

    CPDDocument doc(nullptr);
    CPDPage* page = doc.NewPage();
    doc.SetWorkingPage(page);
    CPDTableShape target;
    target.SetDocument(&doc);
    // The last byte picks fitting into a target rectangle, as the shape converter asks.
    const bool fit = size > 0 && (data[size - 1] & 1);
    CPDEmfPlayer player(reinterpret_cast<const BYTE*>(storage.data()), static_cast<DWORD>(size), &doc, &target,
                        RECT{10, 10, 300, 200});
    player.SetPageSizing(!fit);
    player.PlayEx(fit);
    return 0;
}
