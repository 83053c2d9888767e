// PlgBlt: a source rectangle onto a parallelogram, with an optional mask.
#include "blit.h"
#include "metafile_recorder.h"

#include <algorithm>
#include <cmath>

namespace pd::gdi {

// Fills a parallelogram by walking its destination pixels and mapping each one back to the nearest
// source pixel, so the result has no holes at any scale or slant. PlgBlt resolves the handles,
// checks the mask and the sizes, and then either hands the call to the recorder or has PlgBltImpl
// draw it. PlgBltImpl checks the sizes again but not the mask's format or extent, so any caller
// must have done that. A null mask lets every pixel through.
bool PlgBltImpl(Dc& d, const POINT* pts, Dc& s, int x, int y, int width, int height, const Bitmap* m, int mask_x,
                int mask_y) {
    if (width == 0 || height == 0 || std::abs(width) > (1 << 15) || std::abs(height) > (1 << 15))
        return false;
    // Corners in device units: the origin and the images of the source's x and y edges.
    double p[3][2];
    for (int i = 0; i < 3; ++i) {
        p[i][0] = pts[i].x;
        p[i][1] = pts[i].y;
        d.LpToDp(p[i][0], p[i][1]);
        // Corners from outside may lie anywhere; device coordinates stay within 2^27.
        for (double& v : p[i])
            v = std::isfinite(v) ? std::clamp(v, -double(1 << 27), double(1 << 27)) : 0;
    }
    const double ex = p[1][0] - p[0][0], ey = p[1][1] - p[0][1];  // along the source's width
    const double fx = p[2][0] - p[0][0], fy = p[2][1] - p[0][1];  // along its height
    // Signed area of the parallelogram. Near zero the corners lie on one line and the mapping
    // cannot be inverted; a negative value is just a mirrored shape.
    const double det = ex * fy - ey * fx;
    if (std::fabs(det) < 1e-9)
        return false;
    POINT s0 = s.ToDevice(x, y), s1 = s.ToDevice(AddClamped(x, width), AddClamped(y, height));
    Canvas source(s);
    Canvas canvas(d);
    if (!source.Valid() || !canvas.Valid())
        return false;
    const RECT sb = source.Bounds();
    // The fourth corner is not passed in; it is the second one moved by the height edge, p[1] + f.
    const double bx0 = std::min({p[0][0], p[1][0], p[2][0], p[1][0] + fx}),
                 bx1 = std::max({p[0][0], p[1][0], p[2][0], p[1][0] + fx});
    const double by0 = std::min({p[0][1], p[1][1], p[2][1], p[1][1] + fy}),
                 by1 = std::max({p[0][1], p[1][1], p[2][1], p[1][1] + fy});
    const RECT box{static_cast<LONG>(std::floor(bx0)), static_cast<LONG>(std::floor(by0)),
                   static_cast<LONG>(std::ceil(bx1)), static_cast<LONG>(std::ceil(by1))};
    const int sw = s1.x - s0.x, sh = s1.y - s0.y;
    ForEachSpan(canvas.Clip(), box, [&](int py, int x0, int x1) {
        uint32_t* row = canvas.Row(py);
        for (int px = x0; px < x1; ++px) {
            // Pixel centre back into the unit square of the source.
            const double qx = px + 0.5 - p[0][0], qy = py + 0.5 - p[0][1];
            // Solves q = u * e + v * f by Cramer's rule. With e = (4, 0), f = (0, 2) and q = (2.5,
            // 0.5), det is 8, u is 5 / 8 = 0.625 and v is 2 / 8 = 0.25.
            const double u = (qx * fy - qy * fx) / det, v = (ex * qy - ey * qx) / det;
            if (u < 0 || v < 0 || u >= 1 || v >= 1)
                continue;
            // As u stays below 1, ix stays below the source width: 0.625 of 10 columns is column
            // 6.
            const int ix = static_cast<int>(std::floor(u * std::abs(sw))), iy = static_cast<int>(std::floor(v * std::abs(sh)));
            if (m && !RawPixel(*m, mask_x + ix, mask_y + iy))
                continue;
            // With a negative extent s0 is the exclusive end, so reading starts one before it and
            // runs backwards: from 10 with sw = -4 come columns 9, 8, 7, 6.
            const int sx = sw < 0 ? s0.x - 1 - ix : s0.x + ix, sy = sh < 0 ? s0.y - 1 - iy : s0.y + iy;
            if (sx < sb.left || sy < sb.top || sx >= sb.right || sy >= sb.bottom)
                continue;
            row[px] = source.Row(sy)[sx] & 0xFFFFFF;
        }
    });
    canvas.MarkDirty();
    return true;
}

}  // namespace pd::gdi

using namespace pd::gdi;

extern "C" {

BOOL WINAPI PlgBlt(HDC dst, const POINT* pts, HDC src, int x, int y, int width, int height, HBITMAP mask, int mask_x,
                   int mask_y) {
    auto d = GetDc(dst);
    auto s = GetDc(src);
    if (!d || !s || !pts) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Keeps the mask alive for the whole call, since the functions below receive only a raw
    // pointer.
    std::shared_ptr<Bitmap> m;
    if (mask) {
        m = Lookup<Bitmap>(mask);
        // A mask must cover the whole source rectangle.
        if (!m || m->bpp != 1 || mask_x < 0 || mask_y < 0 || int64_t(mask_x) + std::abs(width) > m->width ||
            int64_t(mask_y) + std::abs(height) > m->height) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    // Checked before recording, so that a size PlgBltImpl would refuse is not recorded either.
    if (width == 0 || height == 0 || std::abs(width) > (1 << 15) || std::abs(height) > (1 << 15))
        return FALSE;
    if (RecordPlgBlt(dst, pts, src, x, y, width, height, m.get(), mask_x, mask_y))
        return TRUE;
    return PlgBltImpl(*d, pts, *s, x, y, width, height, m.get(), mask_x, mask_y) ? TRUE : FALSE;
}

}  // extern "C"
