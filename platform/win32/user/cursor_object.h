// Cursors and icons: an image with a hot spot, by handle.
#pragma once

#include <windows.h>

#include <span>
#include <vector>

namespace pd::user {

struct CursorObject {
    POINT hotSpot{0, 0};
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, top-down; alpha 0 is transparent
    int systemId = 0;  // the IDC_ or IDI_ number of a system cursor or icon, else 0
};

// The shared cursor or icon of a system id (IDC_ARROW ...), or null for an unknown id.
HCURSOR systemCursor(int id);

// A new cursor from a packed 32-bit DIB; null when the bytes are malformed.
HCURSOR createCursor(POINT hotSpot, std::span<const uint8_t> packedDib);

// The object of a handle, or null; system cursors stay, others go with destroyCursor.
const CursorObject* cursorObject(HCURSOR cursor);
bool destroyCursor(HCURSOR cursor);

// Reads a packed 32-bit DIB (bounds-checked) into top-down 0xAARRGGBB pixels.
bool readPackedDib(std::span<const uint8_t> bytes, int& width, int& height, std::vector<uint32_t>& pixels);

}  // namespace pd::user
