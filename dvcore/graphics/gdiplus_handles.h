// Scoped owners of GDI+ objects: each deletes its object through the bound library
// when it goes out of scope, so that every early return releases what it took.
#pragma once

#include <memory>

#include "gdiplus_binding.h"

namespace gdiplus {

struct PathDeleter {
    void operator()(GpPath* path) const { GdipDeletePath(path); }
};
struct BrushDeleter {
    void operator()(GpBrush* brush) const { GdipDeleteBrush(brush); }
};
struct ImageDeleter {
    void operator()(GpImage* image) const { GdipDisposeImage(image); }
};
struct GraphicsDeleter {
    void operator()(GpGraphics* graphics) const { GdipDeleteGraphics(graphics); }
};
struct AttributesDeleter {
    void operator()(GpImageAttributes* attributes) const { GdipDisposeImageAttributes(attributes); }
};

using Path = std::unique_ptr<GpPath, PathDeleter>;
template <typename T>
using Brush = std::unique_ptr<T, BrushDeleter>;
using Bitmap = std::unique_ptr<GpBitmap, ImageDeleter>;
using Graphics = std::unique_ptr<GpGraphics, GraphicsDeleter>;
using Attributes = std::unique_ptr<GpImageAttributes, AttributesDeleter>;

// A graphics on the DC, or an empty owner when the library cannot make one.
inline Graphics GraphicsOnDc(HDC dc) {
    GpGraphics* made = nullptr;
    if (GdipCreateFromHDC(dc, &made) != Gdiplus::Ok)
        return nullptr;
    return Graphics(made);
}

// The longest side the library can draw on (its surfaces are cairo's).
inline constexpr int kMaxBitmapSide = 32767;

// A blank 32-bit ARGB bitmap, or an empty owner.
inline Bitmap ArgbBitmap(int width, int height) {
    GpBitmap* made = nullptr;
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide ||
        GdipCreateBitmapFromScan0(width, height, 0, Gdiplus::PixelFormat32bppARGB, nullptr, &made) != Gdiplus::Ok)
        return nullptr;
    return Bitmap(made);
}

inline Graphics GraphicsOnImage(GpImage* image) {
    GpGraphics* made = nullptr;
    if (!image || GdipGetImageGraphicsContext(image, &made) != Gdiplus::Ok)
        return nullptr;
    return Graphics(made);
}

}  // namespace gdiplus
