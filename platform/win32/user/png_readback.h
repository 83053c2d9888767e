// Tests read window snapshots back through libpng, a decoder independent of the one that
// wrote them.
#pragma once

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace pd::user {

// Reads a PNG as 8-bit RGB triplets, row by row from the top (alpha dropped, palettes and
// grey expanded). False when the file is missing or not a PNG.
inline bool readPngRgb(const std::string& path, int& width, int& height, std::vector<png_byte>& rgb) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_strip_alpha(png);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_strip_16(png);
    png_read_update_info(png, info);
    width = static_cast<int>(png_get_image_width(png, info));
    height = static_cast<int>(png_get_image_height(png, info));
    rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    for (int y = 0; y < height; ++y) {
        png_read_row(png, rgb.data() + static_cast<size_t>(y) * width * 3, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

}  // namespace pd::user
