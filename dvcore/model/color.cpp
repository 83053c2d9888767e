// Colours as records store them.
#include "color.h"

#include <cstring>

namespace {
// Maps three-byte colours to positions in one fixed table and back; a position is the index that
// callers hold, so the order of the rows must not change.
constexpr BYTE kStandardColors[kPDStandardColorCount][3] = {
    {0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}, {0x80, 0x80, 0x80}, {0xC0, 0xC0, 0xC0},
    {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0x00, 0x00, 0xFF}, {0xFF, 0xFF, 0x00},
    {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00},
    {0x00, 0x00, 0x80}, {0x80, 0x80, 0x00}, {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80},
};
}  // namespace

int PDFindStandardColor(const BYTE rgb[3]) {
    for (int i = 0; i < kPDStandardColorCount; ++i) {
        if (std::memcmp(kStandardColors[i], rgb, 3) == 0) {
            return i;
        }
    }
    return kPDNoStandardColor;
}

void PDGetStandardColor(int index, BYTE out[3]) {
    // The mask keeps any index inside the table: 16 wraps to 0, and kPDNoStandardColor (127) gives
    // row 15, so test for that value before calling.
    std::memcpy(out, kStandardColors[index & 0x0F], 3);
}

void SetColor24(BYTE out[3], DWORD color) {
    out[0] = static_cast<BYTE>(color);
    out[1] = static_cast<BYTE>(color >> 8);
    out[2] = static_cast<BYTE>(color >> 16);
}
