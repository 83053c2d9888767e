// Window surfaces.
#include "surface.h"

#include <algorithm>
#include <new>

namespace pd::user {

namespace {
constexpr uint32_t kWhite = 0xFFFFFFu;
}

Surface::Surface()
    : pixels_(static_cast<uint32_t*>(std::calloc(static_cast<size_t>(kStride) * kMaxHeight, sizeof(uint32_t)))) {
    if (!pixels_) {
        throw std::bad_alloc();
    }
}

void Surface::resize(int width, int height) {
    width = std::clamp(width, 0, kMaxWidth);
    height = std::clamp(height, 0, kMaxHeight);
    for (int y = 0; y < height; ++y) {
        // Rows that were already shown keep their pixels, so filling starts at the old width;
        // added rows are filled from 0. Growing 10x5 to 20x8 fills columns 10 to 19 in rows 0 to
        // 4.
        const int from = y < height_ ? std::min(width_, width) : 0;
        std::fill(&at(from, y), &at(0, y) + width, kWhite);
    }
    width_ = width;
    height_ = height;
}

}  // namespace pd::user
