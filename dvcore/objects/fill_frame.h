// What the line-drawn fills share: the frame normalised and widened for a turned
// figure, the bounds that keep their work finite, and a solid pen held for one outline.
#pragma once

#include <windows.h>

#include <cmath>
#include <cstdint>

#include "plane_transform.h"

namespace fillframe {

// A frame's sides and coordinates beyond these draw nothing: every outline or line
// count of the fills grows with the frame, and frames come from stored records.
inline constexpr int64_t kMaxExtent = int64_t{1} << 16;
inline constexpr int64_t kMaxCoordinate = int64_t{1} << 24;

inline bool WithinLimits(int x, int y, int width, int height) {
    auto fits = [](int64_t v, int64_t limit) { return v >= -limit && v <= limit; };
    return fits(x, kMaxCoordinate) && fits(y, kMaxCoordinate) && fits(width, kMaxExtent) &&
           fits(height, kMaxExtent);
}

struct Frame {
    int x;
    int y;
    int width;
    int height;
    bool flipH = false;
    bool flipV = false;
};

// A negative side moves the origin by it and is made positive; the flags record it.
inline Frame Normalised(int x, int y, int width, int height) {
    Frame f{x, y, width, height};
    if (f.width < 0) {
        f.x += f.width;
        f.width = -f.width;
        f.flipH = true;
    }
    if (f.height < 0) {
        f.y += f.height;
        f.height = -f.height;
        f.flipV = true;
    }
    return f;
}

// The normalised frame, widened to the bounds of its corners turned about the centre
// when the angle's size exceeds the threshold.
inline Frame Widened(int x, int y, int width, int height, float angle, int centreX, int centreY, float threshold) {
    Frame f = Normalised(x, y, width, height);
    if (std::fabs(angle) > threshold) {
        POINT origin{f.x, f.y};
        SIZE size{f.width, f.height};
        const POINT centre{centreX, centreY};
        RotateRectBounds(&origin, &size, angle, &centre);
        f.x = origin.x;
        f.y = origin.y;
        f.width = size.cx;
        f.height = size.cy;
    }
    return f;
}

// A solid pen selected into the context for as long as the object lives.
class ScopedPen {
public:
    ScopedPen(HDC dc, int width, COLORREF colour) : dc_(dc), pen_(CreatePen(PS_SOLID, width, colour)) {
        if (pen_)
            old_ = SelectObject(dc_, pen_);
    }
    ~ScopedPen() {
        if (!pen_)
            return;
        SelectObject(dc_, old_);
        DeleteObject(pen_);
    }
    ScopedPen(const ScopedPen&) = delete;
    ScopedPen& operator=(const ScopedPen&) = delete;
    bool Ready() const { return pen_ != nullptr; }

private:
    HDC dc_;
    HPEN pen_;
    HGDIOBJ old_ = nullptr;
};

// The stock hollow brush selected while outlines are drawn with Ellipse or Polygon.
class ScopedHollowBrush {
public:
    explicit ScopedHollowBrush(HDC dc) : dc_(dc), old_(SelectObject(dc, GetStockObject(NULL_BRUSH))) {}
    ~ScopedHollowBrush() {
        if (old_)
            SelectObject(dc_, old_);
    }
    ScopedHollowBrush(const ScopedHollowBrush&) = delete;
    ScopedHollowBrush& operator=(const ScopedHollowBrush&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

}  // namespace fillframe
