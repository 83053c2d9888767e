// Reads hostile bytes as a font's 'cmap' table through the same steps as a selected font's,
// then looks characters up in what was loaded and in the raw bytes taken as a subtable.
#include <cstdint>
#include <cstring>
#include <vector>

#include "../../model/memory.h"
#include "pres_cmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    CmapSource source;
    source.bytes = data;
    source.size = static_cast<DWORD>(size);
    DWORD mapSize = 0;
    BYTE* map = LoadCmap(source, &mapSize);
    // Characters from the input's head, and the edges of the range.
    std::vector<WCHAR> chars = {0, 0x20, 0x41, 0x0628, 0xF041, 0xFFFE, 0xFFFF};
    for (size_t i = 0; i + 1 < size && i < 128; i += 2) {
        chars.push_back(static_cast<WCHAR>(data[i] | data[i + 1] << 8));
    }
    if (map) {
        int index = 0;
        for (WCHAR c : chars) {
            LookupGlyphIndex(nullptr, map, mapSize, c);
            FindCmapSegment(map, mapSize, c, &index);
        }
        PDFree(map);
    }
    // The bytes themselves as a subtable already in host order.
    std::vector<BYTE> raw(data, data + size);
    for (WCHAR c : chars) {
        LookupGlyphIndex(nullptr, raw.data(), static_cast<DWORD>(raw.size()), c);
    }
    if (SwapCmapArrays(raw.data(), static_cast<DWORD>(raw.size()))) {
        for (WCHAR c : chars) {
            LookupGlyphIndex(nullptr, raw.data(), static_cast<DWORD>(raw.size()), c);
        }
    }
    return 0;
}
