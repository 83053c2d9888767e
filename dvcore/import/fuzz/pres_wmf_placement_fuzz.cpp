// Reads and rewrites the window of hostile bytes taken as an exported Windows metafile, for
// program versions before and after the placement changed and boxes with and without size.
#include <cstdint>
#include <vector>

// The records name the automation objects they were read from.
#include "win32/com.h"
#include "pres_records.h"
#include "pres_wmf_placement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    static const float kBoxes[][4] = {{0, 0, 100, 50}, {12.5f, 7, 0, 0}, {-3, 400, 720, 540}};
    for (int version : {9, 10}) {
        for (const auto& box : kBoxes) {
            std::vector<BYTE> bytes(data, data + size);
            ImportedMetafile m{};
            m.bits = bytes.data();
            m.size = static_cast<LONG>(bytes.size());
            m.format = 1;
            ImportedShape shape{};
            shape.left = box[0];
            shape.top = box[1];
            shape.width = box[2];
            shape.height = box[3];
            bool missing = false;
            ReadWmfPlacement(&m, &shape, version, &missing);
            RebaseWmfOrigin(&m, &shape, version);
            ReadWmfPlacement(&m, &shape, version, &missing);
        }
    }
    return 0;
}
