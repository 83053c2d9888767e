// A module's resources looked up by the calls programs make: string tables (narrow and
// wide, into short buffers), cursors and icons with their hot spots, bitmaps and raw data.
#include "module_resources.h"

#include <resource_format.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// The program's resources live here; each input replaces them. The directory is read
// over the whole buffer, the part past the input being zeros.
constexpr size_t kCapacity = 8192;
unsigned char g_resources[kCapacity];

const bool g_registered = [] {
    pd::user::registerBuiltInResources(g_resources, g_resources, kCapacity);
    return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kCapacity)
        return 0;
    std::memcpy(g_resources, data, size);
    std::memset(g_resources + size, 0, kCapacity - size);
    HINSTANCE self = GetModuleHandleA(nullptr);
    // Ids worth looking up: those the directory names, and one more.
    const uint16_t count = size >= 8 ? static_cast<uint16_t>(data[6] | data[7] << 8) : 0;
    for (size_t i = 0; i <= count && i < 8; ++i) {
        const size_t at = pd::resources::kHeaderSize + i * pd::resources::kEntrySize + 2;
        const uint16_t id = at + 1 < size ? static_cast<uint16_t>(data[at] | data[at + 1] << 8) : 1;
        for (int length : {1, 3, 260}) {
            char text[260];
            LoadStringA(self, id, text, length);
            WCHAR wide[260];
            LoadStringW(self, id, wide, length);
        }
        if (HCURSOR cursor = LoadCursorA(self, MAKEINTRESOURCEA(id)))
            DestroyCursor(cursor);
        if (HICON icon = LoadIconA(self, MAKEINTRESOURCEA(id)))
            DestroyIcon(icon);
        if (HBITMAP bitmap = LoadBitmapA(self, MAKEINTRESOURCEA(id)))
            DeleteObject(bitmap);
        if (HRSRC found = FindResourceA(self, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(pd::resources::kRawData))) {
            const DWORD length = SizeofResource(self, found);
            const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(self, found)));
            volatile unsigned sum = 0;
            for (DWORD b = 0; bytes && b < length; ++b)
                sum = sum + bytes[b];
        }
    }
    return 0;
}
