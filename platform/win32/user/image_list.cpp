// Image lists over the drawing layer: the images' pixels are kept here, read from bitmaps
// when added and set pixel by pixel when drawn, so clipping and mapping of the target hold.
#include <windows.h>
#include <win32/image_list.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

// Keeps lists of equally sized images as plain pixel arrays and paints them one pixel at a time.
// ImageList_Create enters a new list in a table of live handles, and the other calls check that
// table before touching the list. Both ways of adding go through ImageListAppend, which reads a
// bitmap, cuts it into cells and decides per pixel what is transparent; ImageList_Draw later acts
// on that stored choice. The table's mutex covers only the set of handles, so callers must not
// change or destroy a list while another call uses it.
struct PDImageList {
    int cx = 0;
    int cy = 0;
    bool masked = false;
    COLORREF background = CLR_NONE;
    int count = 0;
    // count images side by side, row by row: 0x00RRGGBB, and 1 where transparent.
    std::vector<uint32_t> colour;
    // Same length and indexing as colour: pixel (x, y) of image i is at i * cx * cy + y * cx + x.
    std::vector<uint8_t> clear;
};

namespace {

// Keeps a bad image size or a huge bitmap from taking memory without bound.
constexpr int kImageListMaxSide = 4096;
// Bounds both a single bitmap and a whole list; at 32 by 32 a list holds at most 16384 images.
constexpr int64_t kImageListMaxPixels = int64_t{1} << 24;

struct ImageListTable {
    std::mutex lock;
    std::set<HIMAGELIST> live;
};

// Never deleted, so lists can still be checked and destroyed while statics are torn down.
ImageListTable& ImageLists() {
    static auto* table = new ImageListTable;
    return *table;
}

// Compares the pointer without following it, so a destroyed or made-up handle can be tested.
bool ImageListIsLive(HIMAGELIST list) {
    ImageListTable& t = ImageLists();
    std::lock_guard guard(t.lock);
    return list && t.live.count(list) != 0;
}

// The bitmap's pixels as 0x00RRGGBB, top row first.
bool ImageListReadBitmap(HBITMAP bitmap, int& width, int& height, std::vector<uint32_t>& out) {
    BITMAP info{};
    if (!bitmap || GetObjectA(bitmap, sizeof info, &info) == 0 || info.bmWidth <= 0 || info.bmHeight == 0) {
        return false;
    }
    width = info.bmWidth;
    height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    // The width limit is 64 times the side limit because a bitmap may be a strip of many images.
    // At the full 262144 pixels wide, the pixel limit leaves 64 rows.
    if (width > kImageListMaxSide * 64 || height > kImageListMaxSide ||
        int64_t{width} * height > kImageListMaxPixels) {
        return false;
    }
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header.bmiHeader.biWidth = width;
    // A negative height asks GetDIBits for the top row first. At 32 bits a pixel the rows have no
    // padding, so out can be indexed as y * width + x.
    header.bmiHeader.biHeight = -height;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    out.assign(size_t(width) * size_t(height), 0);
    HDC dc = CreateCompatibleDC(nullptr);
    const int lines = GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), out.data(), &header, DIB_RGB_COLORS);
    DeleteDC(dc);
    if (lines != height) {
        return false;
    }
    for (uint32_t& p : out) {
        // The top byte carries no colour; left in, it would break the exact comparison with the
        // mask colour.
        p &= 0x00FFFFFFU;
    }
    return true;
}

// COLORREF keeps red in the low byte, so 0x00FF8000 becomes 0x000080FF.
COLORREF ImageListRgbToColorref(uint32_t rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

uint32_t ImageListColorrefToRgb(COLORREF c) {
    return (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c);
}

// Returns the index of the first image added, or -1. The list is changed only after all checks
// have passed, so a refused bitmap leaves it as it was.
int ImageListAppend(HIMAGELIST list, HBITMAP image, HBITMAP mask, bool by_colour, COLORREF mask_colour) {
    if (!ImageListIsLive(list)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    // A bitmap taller than the list's images is accepted and its extra rows are ignored.
    if (!ImageListReadBitmap(image, width, height, pixels) || height < list->cy || width < list->cx) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    std::vector<uint32_t> mask_pixels;
    // On a list made without ILC_MASK the mask isn't even read.
    if (mask && list->masked) {
        int mw = 0;
        int mh = 0;
        if (!ImageListReadBitmap(mask, mw, mh, mask_pixels) || mw < width || mh < list->cy) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return -1;
        }
        width = std::min(width, mw);
        // Rows of the mask as wide as the image.
        std::vector<uint32_t> cut(size_t(width) * size_t(list->cy));
        for (int y = 0; y < list->cy; ++y) {
            // Gives the mask the image's row length so that one index serves both. With a 40 wide
            // mask and a 32 wide image, row 1 moves from 40 to 32.
            std::copy_n(mask_pixels.data() + size_t(y) * size_t(mw), width, cut.data() + size_t(y) * size_t(width));
        }
        mask_pixels.swap(cut);
    }
    // Only whole images count: a bitmap 50 wide gives three images of 16, and the last 2 columns
    // are dropped.
    const int added = width / list->cx;
    if (int64_t{list->count + added} * list->cx * list->cy > kImageListMaxPixels) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return -1;
    }
    const uint32_t key = ImageListColorrefToRgb(mask_colour);
    const int first = list->count;
    for (int i = 0; i < added; ++i) {
        for (int y = 0; y < list->cy; ++y) {
            for (int x = 0; x < list->cx; ++x) {
                // Turns a place in image i into a place in the strip: for width 48 and cx 16,
                // pixel (3, 1) of image 2 is 48 + 35 = 83.
                const size_t at = size_t(y) * size_t(width) + size_t(i * list->cx + x);
                const uint32_t p = pixels[at];
                bool transparent = false;
                if (list->masked) {
                    // Any nonblack mask pixel means transparent. A masked list given no mask gets
                    // opaque images.
                    transparent = by_colour ? p == key : (!mask_pixels.empty() && mask_pixels[at] != 0);
                }
                list->colour.push_back(p);
                list->clear.push_back(transparent ? 1 : 0);
            }
        }
    }
    list->count += added;
    return added > 0 ? first : -1;
}

}  // namespace

HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int, int) {
    if (cx <= 0 || cy <= 0 || cx > kImageListMaxSide || cy > kImageListMaxSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto list = std::make_unique<PDImageList>();
    list->cx = cx;
    list->cy = cy;
    list->masked = (flags & ILC_MASK) != 0;
    ImageListTable& t = ImageLists();
    std::lock_guard guard(t.lock);
    t.live.insert(list.get());
    // Ownership passes to the caller only after the insert, so a throwing insert still frees the
    // list.
    return list.release();
}

BOOL WINAPI ImageList_Destroy(HIMAGELIST list) {
    ImageListTable& t = ImageLists();
    {
        std::lock_guard guard(t.lock);
        // Erasing under the lock lets just one of two calls with the same handle reach the delete.
        if (!list || t.live.erase(list) == 0) {
            return FALSE;
        }
    }
    delete list;
    return TRUE;
}

int WINAPI ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
    return ImageListAppend(list, image, mask, false, 0);
}

int WINAPI ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask_colour) {
    return ImageListAppend(list, image, nullptr, true, mask_colour);
}

BOOL WINAPI ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
    if (!ImageListIsLive(list) || index < 0 || index >= list->count || !dc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Transparent pixels are painted only if the list has a background and the style doesn't ask
    // for transparency; otherwise the target shows through.
    const bool fill_under = (style & ILD_TRANSPARENT) == 0 && list->background != CLR_NONE;
    const size_t base = size_t(index) * size_t(list->cx) * size_t(list->cy);
    for (int row = 0; row < list->cy; ++row) {
        for (int col = 0; col < list->cx; ++col) {
            const size_t at = base + size_t(row) * size_t(list->cx) + size_t(col);
            if (!list->clear[at]) {
                SetPixel(dc, x + col, y + row, ImageListRgbToColorref(list->colour[at]));
            } else if (fill_under) {
                SetPixel(dc, x + col, y + row, list->background);
            }
        }
    }
    return TRUE;
}

int WINAPI ImageList_GetImageCount(HIMAGELIST list) {
    return ImageListIsLive(list) ? list->count : 0;
}

BOOL WINAPI ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
    if (!ImageListIsLive(list) || !cx || !cy) {
        return FALSE;
    }
    *cx = list->cx;
    *cy = list->cy;
    return TRUE;
}

// Affects later draws only, as stored pixels don't depend on it. CLR_NONE comes back both for a
// dead handle and for a list with no background set.
COLORREF WINAPI ImageList_SetBkColor(HIMAGELIST list, COLORREF colour) {
    if (!ImageListIsLive(list)) {
        return CLR_NONE;
    }
    const COLORREF old = list->background;
    list->background = colour;
    return old;
}
