// Surface DCs and PNG snapshots.
#include "surface_dc.h"

#include "stock_objects.h"

#include <algorithm>
#include <cstdio>
#include <vector>
#include <png.h>

using namespace pd::gdi;

// Binds device contexts to pixel memory held by the caller and writes pixels out as PNG files.
// Creation stores the surface fields in the DC and hands origin and visible region to the geometry
// setter, which can be called again later. A reset replaces the drawing state but leaves surface,
// origin and visible region alone. The save functions differ in how they fetch a row, and one
// template encodes the rows.
HDC PdCreateSurfaceDC(uint32_t* pixels, int width, int height, int stride, int origin_x, int origin_y,
                      HRGN visible) {
    // Stride counts bytes at four per pixel, so a width of 20 needs at least 80; larger values
    // leave padding after each row.
    if (!pixels || width <= 0 || height <= 0 || stride < width * 4)
        return nullptr;
    HDC hdc = NewDeviceContext(DcType::Surface);
    auto dc = GetDc(hdc);
    dc->surface = pixels;
    dc->surface_width = width;
    dc->surface_height = height;
    dc->surface_stride = stride;
    PdSetSurfaceDCGeometry(hdc, origin_x, origin_y, visible);
    return hdc;
}

bool PdSetSurfaceDCGeometry(HDC hdc, int origin_x, int origin_y, HRGN visible) {
    auto dc = GetDc(hdc);
    if (!dc || dc->type != DcType::Surface)
        return false;
    dc->origin = POINT{origin_x, origin_y};
    // A handle that finds no region lifts the limit just as null does, and the call still
    // succeeds.
    auto r = Lookup<Region>(visible);
    if (r)
        dc->visible = r->data;
    else
        dc->visible.reset();
    return true;
}

bool PdResetSurfaceDC(HDC hdc) {
    auto dc = GetDc(hdc);
    if (!dc || dc->type != DcType::Surface)
        return false;
    dc->s = DcState{};
    dc->saved.clear();
    dc->path = PathData{};
    dc->path_open = dc->path_closed = false;
    SelectStockDefaults(*dc);
    return true;
}

void PdDeleteSurfaceDC(HDC hdc) { DeleteDC(hdc); }

namespace {

// Row source: fills `out` with row y as 0x00RRGGBB.
template <class RowSource>
bool WritePng(int width, int height, const char* path, RowSource row_of) {
    if (!path || width <= 0 || height <= 0)
        return false;
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Both buffers are built before setjmp, so a longjmp out of libpng skips neither their
    // construction nor their destructors.
    std::vector<uint32_t> source(static_cast<size_t>(width));
    std::vector<png_byte> row(size_t(width) * 3);
    // Volatile: set after setjmp and read after a possible longjmp.
    volatile bool ok = false;
    // setjmp first returns 0 and the body runs; a libpng error jumps back here with a nonzero
    // value, skipping the body with ok still false and going on to the cleanup.
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            row_of(y, source.data());
            for (int x = 0; x < width; ++x) {
                // The casts keep the low eight bits: 0x00FF8040 gives FF, 80, 40, and the fourth
                // byte is dropped.
                row[size_t(x) * 3] = static_cast<png_byte>(source[size_t(x)] >> 16);
                row[size_t(x) * 3 + 1] = static_cast<png_byte>(source[size_t(x)] >> 8);
                row[size_t(x) * 3 + 2] = static_cast<png_byte>(source[size_t(x)]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // Closing comes first so that the file is closed after a failure too, and a failed final flush
    // also makes the result false.
    return std::fclose(file) == 0 && ok;
}

}  // namespace

bool PdSaveSurfacePng(const uint32_t* pixels, int width, int height, int stride, const char* path) {
    if (!pixels || stride < width * 4)
        return false;
    return WritePng(width, height, path, [&](int y, uint32_t* out) {
        const uint32_t* src = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) + size_t(y) * stride);
        std::copy_n(src, width, out);
    });
}

bool PdSaveBitmapPng(HBITMAP bitmap, const char* path) {
    auto b = Lookup<Bitmap>(bitmap);
    if (!b)
        return false;
    return WritePng(b->width, b->height, path, [&](int y, uint32_t* out) { ReadRow(*b, y, 0, b->width, out); });
}

bool PdSaveDcPng(HDC hdc, const char* path) {
    auto dc = GetDc(hdc);
    if (!dc)
        return false;
    if (dc->type == DcType::Surface)
        return PdSaveSurfacePng(dc->surface, dc->surface_width, dc->surface_height, dc->surface_stride, path);
    // The shared pointer keeps the bitmap alive while its rows are written.
    std::shared_ptr<Bitmap> b = dc->type == DcType::Memory ? dc->s.bitmap : dc->own_surface;
    if (!b)
        return false;
    return WritePng(b->width, b->height, path, [&](int y, uint32_t* out) { ReadRow(*b, y, 0, b->width, out); });
}
