// Pictures of a page for the auto-shape tests: one render of the page's composites, and the
// comparisons the shape tests make between two renders (one mirrored, turned or stretched
// into the other's place) with a neighbourhood that absorbs the one-pixel rounding a figure
// computed at another place or size may take.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "../../objects/tests/drawing_surface.h"

namespace page_shapes {

// The pixels of a part of the page whose top left corner is (left, top); white beyond it.
struct Picture {
    int width = 0, height = 0;
    std::vector<DWORD> pixels;
    int left = 0, top = 0;

    DWORD At(int x, int y) const {
        x -= left;
        y -= top;
        return x < 0 || y < 0 || x >= width || y >= height ? kWhite : pixels.data()[size_t(y) * width + x];
    }
    int Count(DWORD colour, const RECT& area) const {
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                n += At(x, y) == colour;
        return n;
    }
    int CountNot(DWORD colour, const RECT& area) const {
        return (area.right - area.left) * (area.bottom - area.top) - Count(colour, area);
    }
};

// The picture another one should be within the area (and white beyond it), read through a
// map from each pixel to where it comes from in the source. It holds the area alone: a whole
// page of pixels costs more than the comparison.
inline Picture Mapped(const Picture& source, const RECT& area, const std::function<POINT(int, int)>& from) {
    const int left = std::max<int>(area.left, source.left), top = std::max<int>(area.top, source.top);
    const int right = std::min<int>(area.right, source.left + source.width);
    const int bottom = std::min<int>(area.bottom, source.top + source.height);
    Picture out;
    out.left = left;
    out.top = top;
    out.width = std::max(right - left, 0);
    out.height = std::max(bottom - top, 0);
    out.pixels.assign(size_t(out.width) * out.height, kWhite);
    DWORD* row = out.pixels.data();
    for (int y = top; y < bottom; ++y, row += out.width)
        for (int x = left; x < right; ++x) {
            const POINT p = from(x, y);
            row[x - left] = source.At(p.x, p.y);
        }
    return out;
}

// Pixels of the area whose colour has no pixel of the same colour within `radius` of its
// place in the other picture, counted both ways.
inline int Unmatched(const Picture& a, const Picture& b, const RECT& area, int radius = 2) {
    auto oneWay = [&](const Picture& p, const Picture& q) {
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) {
                const DWORD c = p.At(x, y);
                if (q.At(x, y) == c)
                    continue;
                bool found = false;
                for (int dy = -radius; dy <= radius && !found; ++dy)
                    for (int dx = -radius; dx <= radius && !found; ++dx)
                        found = q.At(x + dx, y + dy) == c;
                n += !found;
            }
        return n;
    };
    return oneWay(a, b) + oneWay(b, a);
}

inline RECT Grown(const RECT& r, int by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// The representative colour's channels at a face's shading level: lit (3, 5) and shaded
// (-3, -5), each channel truncated.
inline DWORD Shaded(DWORD rgb, int level) {
    auto ch = [&](int v) {
        switch (level) {
        case 3: return int(v * 0.8 + 51);
        case 5: return int(v * 0.6 + 102);
        case -3: return int(v * 0.8);
        case -5: return int(v * 0.6);
        default: return v;
        }
    };
    return DWORD(ch(int(rgb >> 16 & 0xFF)) << 16 | ch(int(rgb >> 8 & 0xFF)) << 8 | ch(int(rgb & 0xFF)));
}

// The colour with its lightness scaled by `factor` in hue, saturation and lightness, the
// lightness kept within 0 and 1.
inline DWORD LightnessScaled(DWORD rgb, double factor) {
    const double r = (rgb >> 16 & 0xFF) / 255.0, g = (rgb >> 8 & 0xFF) / 255.0, b = (rgb & 0xFF) / 255.0;
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    double l = (hi + lo) / 2, s = 0, h = 0;
    if (hi != lo) {
        const double d = hi - lo;
        s = l > 0.5 ? d / (2 - hi - lo) : d / (hi + lo);
        h = hi == r ? (g - b) / d + (g < b ? 6 : 0) : hi == g ? (b - r) / d + 2 : (r - g) / d + 4;
        h /= 6;
    }
    l = std::clamp(l * factor, 0.0, 1.0);
    auto hue = [](double p, double q, double t) {
        t = t < 0 ? t + 1 : t > 1 ? t - 1 : t;
        if (t < 1.0 / 6) return p + (q - p) * 6 * t;
        if (t < 0.5) return q;
        if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    double R = l, G = l, B = l;
    if (s != 0) {
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
        R = hue(p, q, h + 1.0 / 3);
        G = hue(p, q, h);
        B = hue(p, q, h - 1.0 / 3);
    }
    auto to = [](double v) { return DWORD(std::lround(v * 255)); };
    return to(R) << 16 | to(G) << 8 | to(B);
}

inline bool Near(DWORD a, DWORD b, int tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance)
            return false;
    return true;
}

}  // namespace page_shapes
