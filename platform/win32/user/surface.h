// The pixels of a top-level window.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace pd::user {

// 32-bit pixels 0x00RRGGBB, rows top-down at a fixed stride, so that a resize never moves
// the buffer under a DC that draws into it. Pages are taken from the system lazily.
class Surface {
public:
    static constexpr int kMaxWidth = 2048;
    static constexpr int kMaxHeight = 1536;
    static constexpr int kStride = kMaxWidth;  // in pixels

    Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    uint32_t* pixels() { return pixels_.get(); }
    const uint32_t* pixels() const { return pixels_.get(); }
    uint32_t& at(int x, int y) { return pixels_.get()[static_cast<size_t>(y) * kStride + static_cast<size_t>(x)]; }
    uint32_t at(int x, int y) const { return pixels_.get()[static_cast<size_t>(y) * kStride + static_cast<size_t>(x)]; }

    // Sizes beyond the maximum are cut to it; new pixels are white.
    void resize(int width, int height);

private:
    struct FreeDeleter {
        void operator()(uint32_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint32_t, FreeDeleter> pixels_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace pd::user
