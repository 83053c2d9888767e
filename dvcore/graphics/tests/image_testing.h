// Test helpers: 24-bit pictures built from rows given top row first.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <cstring>
#include <vector>

#include "image24.h"

using Bgr = std::array<BYTE, 3>;

// DestroyImage24 takes the address of a pointer. It gets that of the by-value parameter, so the
// unique_ptr's own pointer is not touched through it.
struct ImageDeleter {
    void operator()(Image24* image) const { DestroyImage24(&image); }
};
using ImagePtr = std::unique_ptr<Image24, ImageDeleter>;

// rows[0] is the picture's top row (the last row in memory).
inline ImagePtr MakeImage(const std::vector<std::vector<Bgr>>& rows) {
    const auto height = static_cast<uint32_t>(rows.size());
    // Needs at least one row. The first one sets the width, and the others must be no shorter, as
    // they are indexed without a check.
    const auto width = static_cast<uint32_t>(rows.front().size());
    ImagePtr image(CreateImageLike(nullptr, width, height));
    // Gives the row padding a known value, which the copies below do not reach.
    std::memset(image->bits, 0, static_cast<size_t>(image->size));
    for (uint32_t k = 0; k < height; ++k) {
        for (uint32_t x = 0; x < width; ++x) {
            // Memory runs bottom row first: with two rows, rows[0] goes to memory row 1.
            std::memcpy(image->bits + (height - 1 - k) * image->stride + 3 * x, rows[k][x].data(), 3);
        }
    }
    return image;
}

inline ImagePtr SolidImage(uint32_t width, uint32_t height, Bgr colour) {
    return MakeImage(std::vector<std::vector<Bgr>>(height, std::vector<Bgr>(width, colour)));
}

// Pixel x of the picture's row k from the top.
inline Bgr PixelAt(const Image24* image, uint32_t x, uint32_t k) {
    // k must be below the height, or the unsigned subtraction wraps.
    const BYTE* p = image->bits + (image->height - 1 - k) * image->stride + 3 * x;
    return {p[0], p[1], p[2]};
}

// A binary PPM (P6, maxval 255) as a 24-bit picture; null when unreadable.
inline ImagePtr ReadPpm(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return nullptr;
    unsigned width = 0, height = 0, maxval = 0;
    ImagePtr image;
    // fgetc consumes the single whitespace byte between the header and the pixels. The side limit
    // of 4096 keeps the buffer within 48 MiB.
    if (std::fscanf(file, "P6 %u %u %u", &width, &height, &maxval) == 3 && maxval == 255 && std::fgetc(file) != EOF &&
        width > 0 && height > 0 && width <= 4096 && height <= 4096) {
        image.reset(CreateImageLike(nullptr, width, height));
        std::vector<BYTE> rgb(size_t{width} * height * 3);
        if (std::fread(rgb.data(), 1, rgb.size(), file) == rgb.size()) {
            std::memset(image->bits, 0, static_cast<size_t>(image->size));
            for (unsigned k = 0; k < height; ++k)
                for (unsigned x = 0; x < width; ++x) {
                    const BYTE* in = &rgb[(size_t{k} * width + x) * 3];
                    BYTE* out = image->bits + (height - 1 - k) * image->stride + 3 * x;
                    // PPM stores red first, the picture blue first.
                    out[0] = in[2];
                    out[1] = in[1];
                    out[2] = in[0];
                }
        } else {
            // Drops the unfilled picture so that a truncated file also reads as null.
            image.reset();
        }
    }
    std::fclose(file);
    return image;
}
