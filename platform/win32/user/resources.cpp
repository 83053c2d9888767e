// Resource calls: strings, bitmaps, cursors, icons and raw resource data of modules.
#include "cursor_object.h"
#include "module_resources.h"
#include "text_convert.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace pd::user {
namespace {

// One record per resource found, kept for the life of the process like a module's own.
struct ResourceInfo {
    HMODULE module;
    // A view, not a copy: the bytes must stay in place as long as the record is used.
    std::span<const uint8_t> data;
};

// Guards the table behind infos().
std::mutex g_infoMutex;

std::map<std::tuple<HMODULE, uint16_t, uint16_t>, std::unique_ptr<ResourceInfo>>& infos() {
    // Allocated once and not deleted, so HRSRC values pointing into it stay valid even while
    // static objects are being destroyed at exit.
    static auto* table = new std::map<std::tuple<HMODULE, uint16_t, uint16_t>, std::unique_ptr<ResourceInfo>>;
    return *table;
}

bool numericId(LPCSTR name, uint16_t& id) {
    // A numbered name is a pointer whose value fits in 16 bits. Null fails as well, so id 0 cannot
    // be asked for.
    if (!name || !IS_INTRESOURCE(name)) {
        // The project's resources are numbered; names are not looked up.
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return false;
    }
    id = static_cast<uint16_t>(reinterpret_cast<ULONG_PTR>(name));
    return true;
}

HBITMAP bitmapFromDib(std::span<const uint8_t> dib) {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    if (!readPackedDib(dib, width, height, pixels)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the first row in memory the top one.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits) {
        auto* out = static_cast<uint32_t*>(bits);
        // Rows of 32-bit pixels need no padding, so one running index covers the whole bitmap.
        for (size_t i = 0; i < pixels.size(); ++i) {
            // BI_RGB has no use for the top byte, so any alpha is cleared.
            out[i] = pixels[i] & 0x00FFFFFFu;
        }
    }
    return bitmap;
}

}  // namespace
}  // namespace pd::user

using namespace pd::user;

extern "C" {

int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
    if (!lpBuffer || cchBufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Ends the buffer before the lookup, so a missing string leaves an empty one.
    lpBuffer[0] = '\0';
    auto found = findModuleResource(hInstance, pd::resources::kString, static_cast<uint16_t>(uID));
    // The cast above keeps only the low 16 bits, so 0x10065 would find string 0x65; the range test
    // rejects such a hit.
    if (!found || uID > 0xFFFF) {
        return 0;
    }
    // The length comes from the resource, so no terminator is expected in its data.
    const std::string text(reinterpret_cast<const char*>(found->data()), found->size());
    return copyText(text, lpBuffer, cchBufferMax);
}

int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
    if (!lpBuffer || cchBufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    lpBuffer[0] = 0;
    auto found = findModuleResource(hInstance, pd::resources::kString, static_cast<uint16_t>(uID));
    if (!found || uID > 0xFFFF) {
        return 0;
    }
    const std::u16string text = wideText(std::string(reinterpret_cast<const char*>(found->data()), found->size()));
    // The text is converted first, so the limit counts UTF-16 units and not source bytes. One
    // place is kept for the terminator: a buffer of 5 takes 4 units, and 4 is returned.
    const size_t n = std::min(text.size(), static_cast<size_t>(cchBufferMax - 1));
    std::memcpy(lpBuffer, text.data(), n * sizeof(WCHAR));
    lpBuffer[n] = 0;
    return static_cast<int>(n);
}

HBITMAP WINAPI LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName) {
    uint16_t id = 0;
    if (!numericId(lpBitmapName, id)) {
        return nullptr;
    }
    auto found = findModuleResource(hInstance, pd::resources::kBitmap, id);
    return found ? bitmapFromDib(*found) : nullptr;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
    uint16_t id = 0;
    if (!numericId(lpCursorName, id)) {
        return nullptr;
    }
    // Without a module the id names a system cursor, and the handle returned is the shared one.
    if (!hInstance) {
        HCURSOR shared = systemCursor(id);
        if (!shared) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        }
        return shared;
    }
    auto found = findModuleResource(hInstance, pd::resources::kCursor, id);
    // A cursor resource starts with its hot spot, x then y, 16 bits each. The empty span just
    // gives the reader something to stand on when nothing was found.
    pd::resources::ByteReader r(found ? *found : std::span<const uint8_t>{});
    uint16_t x = 0;
    uint16_t y = 0;
    if (!found || !r.u16(x) || !r.u16(y)) {
        return nullptr;
    }
    // Skips the 4 hot spot bytes, which the two successful reads have accounted for.
    return createCursor(POINT{x, y}, found->subspan(4));
}

HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) {
    uint16_t id = 0;
    if (!numericId(lpIconName, id)) {
        return nullptr;
    }
    if (!hInstance) {
        return systemCursor(id);
    }
    auto found = findModuleResource(hInstance, pd::resources::kIcon, id);
    // Icons are cursor objects too, but their data has no hot spot in front, so the image starts
    // at the first byte.
    return found ? createCursor(POINT{0, 0}, *found) : nullptr;
}

HANDLE WINAPI LoadImageA(HINSTANCE hInst, LPCSTR name, UINT type, int, int, UINT fuLoad) {
    // Checked before the type, as name would then be a path and not a resource id.
    if (fuLoad & LR_LOADFROMFILE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    switch (type) {
    case IMAGE_BITMAP: return LoadBitmapA(hInst, name);
    case IMAGE_ICON: return LoadIconA(hInst, name);
    case IMAGE_CURSOR: return LoadCursorA(hInst, name);
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

BOOL WINAPI DestroyCursor(HCURSOR hCursor) {
    return destroyCursor(hCursor) ? TRUE : FALSE;
}

BOOL WINAPI DestroyIcon(HICON hIcon) {
    // Icons and cursors are the same kind of object, so both are destroyed the same way.
    return destroyCursor(hIcon) ? TRUE : FALSE;
}

BOOL WINAPI DrawIconEx(HDC hdc, int x, int y, HICON hIcon, int cx, int cy, UINT, HBRUSH, UINT) {
    const pd::user::CursorObject* icon = pd::user::cursorObject(hIcon);
    if (!hdc || !icon || icon->width <= 0 || icon->height <= 0) {
        return FALSE;
    }
    // A size of zero or less means the icon's own, which was checked above, so the divisions below
    // never divide by zero.
    const int w = cx > 0 ? cx : icon->width;
    const int h = cy > 0 ? cy : icon->height;
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            // Picks the nearest source pixel by integer scaling. A 32 pixel icon drawn 16 wide
            // takes source column 5 * 32 / 16 = 10 for column 5.
            const size_t at = static_cast<size_t>(row * icon->height / h) * static_cast<size_t>(icon->width) +
                              static_cast<size_t>(col * icon->width / w);
            // Positions past the end of the pixel data count as transparent.
            const uint32_t p = at < icon->pixels.size() ? icon->pixels[at] : 0;
            // Alpha works as a switch: zero leaves the target alone, anything else draws the plain
            // colour. Pixels hold red above blue while COLORREF has red lowest, so 0xFFFF8000 is
            // taken apart into RGB(255, 128, 0).
            if (p >> 24) {
                SetPixelV(hdc, x + col, y + row, RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
            }
        }
    }
    return TRUE;
}

BOOL WINAPI DrawIcon(HDC hdc, int x, int y, HICON hIcon) { return DrawIconEx(hdc, x, y, hIcon, 0, 0, 0, nullptr, DI_NORMAL); }

HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
    uint16_t id = 0;
    uint16_t type = 0;
    if (!numericId(lpName, id) || !numericId(lpType, type)) {
        return nullptr;
    }
    // Resolved before the key is built, so null and the program's own handle share one record.
    if (!hModule) {
        hModule = GetModuleHandleA(nullptr);
    }
    auto found = findModuleResource(hModule, type, id);
    if (!found) {
        return nullptr;
    }
    // Held while the slot is found and filled, since other threads may insert into the same map.
    std::lock_guard lock(g_infoMutex);
    // Asking again for the same resource gives the same HRSRC, because the record is allocated
    // once and its address does not change as the map grows.
    auto& slot = infos()[{hModule, type, id}];
    if (!slot) {
        slot = std::make_unique<ResourceInfo>();
    }
    *slot = ResourceInfo{hModule, *found};
    return reinterpret_cast<HRSRC>(slot.get());
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC hResInfo) {
    if (!hResInfo) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const auto* info = reinterpret_cast<const ResourceInfo*>(hResInfo);
    // The handle is the address of the bytes, which is why LockResource can return it as it is.
    return const_cast<uint8_t*>(info->data.data());
}

LPVOID WINAPI LockResource(HGLOBAL hResData) {
    return hResData;
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC hResInfo) {
    if (!hResInfo) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<DWORD>(reinterpret_cast<const ResourceInfo*>(hResInfo)->data.size());
}

BOOL WINAPI FreeResource(HGLOBAL) {
    // FALSE is this call's success value; the data is not the caller's to release.
    return FALSE;
}

}  // extern "C"
