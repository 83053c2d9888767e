// Cursor and icon objects.
#include "cursor_object.h"

#include <resource_format.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace pd::user {

namespace {

constexpr uint32_t kDibHeaderSize = 40;
// Caps an image at 4096 x 4096 pixels, 64 MiB once unpacked.
constexpr int kMaxDibSide = 4096;
constexpr int kSystemCursorSize = 32;

std::mutex g_cursorMutex;

// The table is never deleted, so handles still resolve while other statics are being destroyed at
// exit. Callers hold g_cursorMutex.
std::map<HCURSOR, std::unique_ptr<CursorObject>>& cursors() {
    static auto* table = new std::map<HCURSOR, std::unique_ptr<CursorObject>>;
    return *table;
}

// The handle is the object's own address, taken before the move empties the pointer. Needs
// g_cursorMutex held.
HCURSOR adopt(std::unique_ptr<CursorObject> object) {
    auto handle = reinterpret_cast<HCURSOR>(object.get());
    cursors().emplace(handle, std::move(object));
    return handle;
}

}  // namespace

bool readPackedDib(std::span<const uint8_t> bytes, int& width, int& height, std::vector<uint32_t>& pixels) {
    resources::ByteReader r(bytes);
    uint32_t size = 0;
    uint32_t w = 0;
    uint32_t h = 0;
    uint16_t planes = 0;
    uint16_t bits = 0;
    uint32_t compression = 0;
    if (!r.u32(size) || size != kDibHeaderSize || !r.u32(w) || !r.u32(h) || !r.u16(planes) || !r.u16(bits) ||
        !r.u32(compression)) {
        return false;
    }
    const auto sw = static_cast<int32_t>(w);
    const auto sh = static_cast<int32_t>(h);
    // Read as signed, a top-down DIB has a negative height and is refused here.
    if (bits != 32 || compression != 0 || sw <= 0 || sh <= 0 || sw > kMaxDibSide || sh > kMaxDibSide) {
        return false;
    }
    const size_t count = static_cast<size_t>(sw) * static_cast<size_t>(sh);
    // Dividing the bytes present avoids an overflowing product. A 2 x 2 image needs 40 + 16 bytes;
    // with 55, 15 / 4 gives 3, less than 4, and it fails. Extra bytes at the end are accepted.
    if (bytes.size() < kDibHeaderSize || (bytes.size() - kDibHeaderSize) / 4 < count) {
        return false;
    }
    // The outputs are first touched here, so a refused DIB leaves them unchanged.
    width = sw;
    height = sh;
    pixels.assign(count, 0);
    const uint8_t* data = bytes.data() + kDibHeaderSize;
    for (int y = 0; y < sh; ++y) {
        for (int x = 0; x < sw; ++x) {
            // Stored rows run bottom-up: with height 3, output row 0 comes from stored row 2.
            const uint8_t* p = data + (static_cast<size_t>(sh - 1 - y) * sw + x) * 4;
            pixels[static_cast<size_t>(y) * sw + x] = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                                      (static_cast<uint32_t>(p[2]) << 16) |
                                                      (static_cast<uint32_t>(p[3]) << 24);
        }
    }
    return true;
}

HCURSOR systemCursor(int id) {
    static constexpr int kKnown[] = {32512, 32513, 32514, 32515, 32516, 32640, 32641, 32642, 32643,
                                     32644, 32645, 32646, 32648, 32649, 32650, 32651};
    if (std::find(std::begin(kKnown), std::end(kKnown), id) == std::end(kKnown)) {
        return nullptr;
    }
    std::lock_guard lock(g_cursorMutex);
    static std::map<int, HCURSOR> shared;
    auto it = shared.find(id);
    if (it != shared.end()) {
        return it->second;
    }
    auto object = std::make_unique<CursorObject>();
    object->systemId = id;
    object->width = kSystemCursorSize;
    object->height = kSystemCursorSize;
    object->pixels.assign(static_cast<size_t>(kSystemCursorSize) * kSystemCursorSize, 0);
    HCURSOR handle = adopt(std::move(object));
    // The cached handle stays valid because destroyCursor keeps objects whose systemId isn't 0.
    shared.emplace(id, handle);
    return handle;
}

HCURSOR createCursor(POINT hotSpot, std::span<const uint8_t> packedDib) {
    auto object = std::make_unique<CursorObject>();
    // Unpacking happens before the lock is taken, so a large image doesn't hold up other threads.
    if (!readPackedDib(packedDib, object->width, object->height, object->pixels)) {
        return nullptr;
    }
    object->hotSpot = hotSpot;
    std::lock_guard lock(g_cursorMutex);
    return adopt(std::move(object));
}

const CursorObject* cursorObject(HCURSOR cursor) {
    std::lock_guard lock(g_cursorMutex);
    auto it = cursors().find(cursor);
    // The pointer outlives the lock but not the cursor: it must not be used after destroyCursor
    // has erased the object.
    return it == cursors().end() ? nullptr : it->second.get();
}

bool destroyCursor(HCURSOR cursor) {
    std::lock_guard lock(g_cursorMutex);
    auto it = cursors().find(cursor);
    if (it == cursors().end()) {
        return false;
    }
    // System cursors are shared by all who asked for the id, so destroying one reports success and
    // keeps it.
    if (it->second->systemId == 0) {
        cursors().erase(it);
    }
    return true;
}

}  // namespace pd::user
