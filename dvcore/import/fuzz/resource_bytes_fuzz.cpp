// Hands hostile bytes to the builders that take blocks from a metafile's records: packed
// DIBs (pattern brushes and bitmaps), region data and bitmap cropping. The first byte picks
// the builder, the next eight give crop parameters, the rest is the block.
#include <cstdint>
#include <cstring>
#include <vector>

#include "../../document/fuzz/fuzz_document.h"
#include "object_builders.h"
#include "shape_kinds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9 || size > (1u << 20)) {
        return 0;
    }
    const uint8_t pick = data[0];
    int8_t crop[8];
    std::memcpy(crop, data + 1, sizeof(crop));
    // Aligned copy: the builders read headers in place.
    const DWORD bytes = static_cast<DWORD>(size - 9);
    std::vector<uint64_t> storage(bytes / 8 + 1);
    auto* block = reinterpret_cast<BYTE*>(storage.data());
    std::memcpy(block, data + 9, bytes);

    CPDDocument doc(nullptr);
    CPDPage* page = doc.NewPage();
    doc.SetWorkingPage(page);
    CPDTableShape target;
    target.SetDocument(&doc);
    const LOGBRUSH hatch{BS_HATCHED, 0x123456, HS_CROSS};
    PDDrawAttributes a;
    a.brushKind = kPDBrushKindLog;
    a.brush = &hatch;

    switch (pick % 4) {
    case 0:
        AddPatternBrushResource(block, bytes, &doc);
        break;
    case 1:
        BuildFillRgnObject(reinterpret_cast<const RGNDATA*>(block), bytes, a, &doc, &target);
        BuildInvertRgnObject(reinterpret_cast<const RGNDATA*>(block), bytes, a, &doc, &target);
        break;
    case 2:
        if (bytes >= sizeof(BITMAPINFOHEADER)) {
            // Header without a colour table behind it unless the block holds one.
            auto* header = reinterpret_cast<BITMAPINFOHEADER*>(block);
            DWORD table = header->biBitCount <= 8 ? 1024 : 12;
            if (bytes >= sizeof(BITMAPINFOHEADER) + table) {
                AddDibResource(header, block + sizeof(BITMAPINFOHEADER) + table,
                               bytes - static_cast<DWORD>(sizeof(BITMAPINFOHEADER)) - table, &doc);
            }
        }
        break;
    default:
        if (bytes >= sizeof(BITMAPINFOHEADER)) {
            auto* header = reinterpret_cast<BITMAPINFOHEADER*>(block);
            CropDib(header, block + sizeof(BITMAPINFOHEADER), bytes - static_cast<DWORD>(sizeof(BITMAPINFOHEADER)),
                    crop[0] * 256 + crop[1], crop[2] * 256 + crop[3], crop[4] * 256 + crop[5], crop[6] * 256 + crop[7]);
        }
        break;
    }
    return 0;
}
