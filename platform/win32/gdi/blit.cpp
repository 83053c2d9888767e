// BitBlt, StretchBlt, PatBlt, MaskBlt, AlphaBlend, TransparentBlt and the DIB-to-device calls.
#include "blit.h"

#include "dib_format.h"
#include "metafile_recorder.h"
#include "rop_span.h"

#include <algorithm>
#include <optional>
#include <cstring>

namespace pd::gdi {
namespace {

// Pixels of a rectangle; a resized part keeps its place (x0, y0) in the whole.
struct Image {
    int x0 = 0, y0 = 0;
    int width = 0, height = 0;
    PixelVector<uint32_t> px;
    uint32_t* Row(int y) { return px.data() + size_t(y - y0) * width; }
};

constexpr int64_t kMaxSourcePixels = 1 << 24;

struct DeviceArea {
    RECT dst;  // ordered
    RECT src;  // ordered
    bool mirror_x = false, mirror_y = false;
};

// A negative extent runs from the start pixel backwards, the start pixel included.
RECT Ordered(POINT a, POINT b) {
    RECT r{a.x, a.y, b.x, b.y};
    if (b.x < a.x)
        r = RECT{b.x + 1, r.top, a.x + 1, r.bottom};
    if (b.y < a.y)
        r = RECT{r.left, b.y + 1, r.right, a.y + 1};
    return r;
}

bool MapArea(const Dc& dst, const Dc* src, const BlitArea& a, DeviceArea& out) {
    POINT d0 = dst.ToDevice(a.x, a.y), d1 = dst.ToDevice(AddClamped(a.x, a.width), AddClamped(a.y, a.height));
    out.dst = Ordered(d0, d1);
    if (!src) {
        out.src = out.dst;
        return true;
    }
    POINT s0 = src->ToDevice(a.src_x, a.src_y),
          s1 = src->ToDevice(AddClamped(a.src_x, a.src_width), AddClamped(a.src_y, a.src_height));
    out.src = Ordered(s0, s1);
    out.mirror_x = (d1.x < d0.x) != (s1.x < s0.x);
    out.mirror_y = (d1.y < d0.y) != (s1.y < s0.y);
    constexpr long kMaxSide = 1 << 15;
    auto w = [](const RECT& r) { return long(r.right) - r.left; };
    auto h = [](const RECT& r) { return long(r.bottom) - r.top; };
    return w(out.src) <= kMaxSide && h(out.src) <= kMaxSide && w(out.dst) <= kMaxSide && h(out.dst) <= kMaxSide;
}

// The source rectangle in the destination's colour sense: monochrome sources take the
// destination's text (0) and background (1) colours; colour sources going to a monochrome
// destination become white where they match the source's background colour.
Image FetchSource(Dc& src, const RECT& r, const Dc& dst, bool dst_mono) {
    Image img;
    img.width = r.right - r.left;
    img.height = r.bottom - r.top;
    img.px.resize(size_t(img.width) * img.height);
    const Bitmap* mono = src.type == DcType::Memory && src.s.bitmap && src.s.bitmap->bpp == 1 ? src.s.bitmap.get() : nullptr;
    if (mono && !dst_mono) {
        uint32_t fg = PixelFromColor(dst.s.text_color), bg = PixelFromColor(dst.s.bk_color);
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                int sx = r.left + x, sy = r.top + y;
                if (sx >= 0 && sy >= 0 && sx < mono->width && sy < mono->height)
                    img.Row(y)[x] = RawPixel(*mono, sx, sy) ? bg : fg;
            }
        return img;
    }
    Canvas canvas(src);
    RECT b = canvas.Valid() ? canvas.Bounds() : RECT{0, 0, 0, 0};
    // Pixels outside the source read as black; inside, every one is copied.
    if (mono || r.left < b.left || r.top < b.top || r.right > b.right || r.bottom > b.bottom)
        std::fill(img.px.begin(), img.px.end(), 0u);
    if (!canvas.Valid())
        return img;
    int x0 = std::max(r.left, b.left), x1 = std::min(r.right, b.right);
    for (int y = std::max(r.top, b.top); y < std::min(r.bottom, b.bottom); ++y)
        if (x1 > x0)
            std::memcpy(img.Row(y - r.top) + (x0 - r.left), canvas.Row(y) + x0, size_t(x1 - x0) * 4);
    if (dst_mono && !mono) {
        uint32_t key = PixelFromColor(src.s.bk_color);
        for (uint32_t& p : img.px)
            p = (p & 0xFFFFFF) == key ? 0xFFFFFF : 0;
    }
    return img;
}

// Nearest-pixel or area-combining scaling with mirroring, one segment of an output row at a
// time, reading the source a row at a time: no copy of either image is made.
class Resampler {
public:
    Resampler(int src_width, int src_height, int width, int height, bool mirror_x, bool mirror_y, int mode)
        : src_width_(src_width), src_height_(src_height), height_(height), mirror_y_(mirror_y), mode_(mode),
          xa_(size_t(width)), xb_(size_t(width)) {
        const bool shrinking = src_width > width || src_height > height;
        area_ = shrinking && mode != COLORONCOLOR;
        for (int x = 0; x < width; ++x) {
            if (area_)
                Span(x, width, src_width, mirror_x, xa_[size_t(x)], xb_[size_t(x)]);
            else
                xa_[size_t(x)] = Nearest(x, width, src_width, mirror_x);
            widest_ = std::max(widest_, area_ ? xb_[size_t(x)] - xa_[size_t(x)] : 1);
        }
        // Unmirrored boxes of one width that follow each other.
        step_ = area_ && !mirror_x && width > 0 ? xb_[0] - xa_[0] : 0;
        for (int x = 0; x < width && step_; ++x)
            if (xa_[size_t(x)] != xa_[0] + x * step_ || xb_[size_t(x)] != xa_[size_t(x)] + step_)
                step_ = 0;
    }

    // out[0, i1 - i0) = pixels [i0, i1) of output row y; row_of(sy) is source row sy.
    template <class RowOf>
    void Row(RowOf row_of, int y, int i0, int i1, uint32_t* out) {
        if (i1 <= i0 || !src_width_ || !src_height_) {
            std::fill(out, out + std::max(0, i1 - i0), 0u);
            return;
        }
        if (!area_) {
            const uint32_t* src = row_of(Nearest(y, height_, src_height_, mirror_y_));
            for (int i = i0; i < i1; ++i)
                out[i - i0] = src[xa_[size_t(i)]];
            return;
        }
        int ya, yb;
        Span(y, height_, src_height_, mirror_y_, ya, yb);
        if (mode_ == HALFTONE && (yb - ya) * widest_ <= kMaxPackedPixels)
            PackedMeans(row_of, ya, yb, i0, i1, out);
        else
            Combine(row_of, ya, yb, i0, i1, out);
    }

private:
    // Up to this many pixels' channels add up in 16 bits each.
    static constexpr int kMaxPackedPixels = 256;

    static void Span(int i, int n, int src, bool mirror, int& a, int& b) {
        int k = mirror ? n - 1 - i : i;
        a = static_cast<int>(int64_t(k) * src / n);
        b = std::max(a + 1, static_cast<int>((int64_t(k + 1) * src + n - 1) / n));
        b = std::min(b, src);
    }
    static int Nearest(int i, int n, int src, bool mirror) {
        int k = mirror ? n - 1 - i : i;
        return static_cast<int>((int64_t(k) * 2 + 1) * src / (2 * int64_t(n)));
    }

    // The rounded mean of each channel over the covered pixels. Columns are summed first, two
    // channels to a word (red and blue, alpha and green), then the columns of each output pixel.
    template <class RowOf>
    void PackedMeans(RowOf row_of, int ya, int yb, int i0, int i1, uint32_t* out) {
        const int lo = std::min(xa_[size_t(i0)], xa_[size_t(i1 - 1)]);
        const int hi = std::max(xb_[size_t(i0)], xb_[size_t(i1 - 1)]);
        if (rb_.empty()) {
            rb_.resize(size_t(src_width_));
            ag_.resize(size_t(src_width_));
            const size_t width = xa_.size();
            sum_rb_.resize(width);
            sum_ag_.resize(width);
            half_.resize(width);
            reciprocal_of_.resize(width);
            counted_rows_ = 0;
            for (int n = 1; n <= kMaxPackedPixels; ++n)
                reciprocal_[n] = 1.0f / float(n);
        }
        uint32_t* rb = rb_.data();
        uint32_t* ag = ag_.data();
        const uint32_t* first = row_of(ya);
        for (int c = lo; c < hi; ++c) {
            rb[c] = first[c] & 0x00FF00FFu;
            ag[c] = (first[c] >> 8) & 0x00FF00FFu;
        }
        for (int sy = ya + 1; sy < yb; ++sy) {
            const uint32_t* r = row_of(sy);
            for (int c = lo; c < hi; ++c) {
                rb[c] += r[c] & 0x00FF00FFu;
                ag[c] += (r[c] >> 8) & 0x00FF00FFu;
            }
        }
        const int rows = yb - ya;
        const int count = i1 - i0;
        if (step_) {
            // Boxes of one width side by side: one count for the whole row, one pass.
            const uint32_t* rb0 = rb + xa_[size_t(i0)];
            const uint32_t* ag0 = ag + xa_[size_t(i0)];
            switch (step_) {
            case 1: return SteppedMeans<1>(rb0, ag0, rows, count, out);
            case 2: return SteppedMeans<2>(rb0, ag0, rows, count, out);
            case 3: return SteppedMeans<3>(rb0, ag0, rows, count, out);
            case 4: return SteppedMeans<4>(rb0, ag0, rows, count, out);
            default: break;
            }
        }
        // Each output pixel's count, its half and reciprocal, for every column at once: they
        // change only with the number of rows, which is the same for most rows.
        if (rows != counted_rows_) {
            counted_rows_ = rows;
            for (size_t i = 0; i < xa_.size(); ++i) {
                const int n = rows * (xb_[i] - xa_[i]);
                half_[i] = uint32_t(n / 2);
                reciprocal_of_[i] = reciprocal_[n];
            }
        }
        // The sums of each output pixel's columns.
        for (int k = 0; k < count; ++k) {
            const int a = xa_[size_t(i0 + k)], b = xb_[size_t(i0 + k)];
            uint32_t srb = rb[a], sag = ag[a];
            for (int c = a + 1; c < b; ++c) {
                srb += rb[c];
                sag += ag[c];
            }
            sum_rb_[size_t(k)] = srb;
            sum_ag_[size_t(k)] = sag;
        }
        // The rounded means, in a loop the compiler vectorises.
        const uint32_t* srb = sum_rb_.data();
        const uint32_t* sag = sum_ag_.data();
        const uint32_t* half = half_.data() + i0;
        const float* inv = reciprocal_of_.data() + i0;
        for (int k = 0; k < count; ++k)
            out[k] = Means(srb[k], sag[k], half[k], inv[k]);
    }

    // floor((v + n / 2) / n) as floor((v + n / 2 + 0.5) * (1 / n)) in single precision: exact
    // here, as the sums stay below 2^16 and n is at most 256.
    static uint32_t Mean(uint32_t v, uint32_t half, float inv) {
        return uint32_t(int32_t((float(int32_t(v + half)) + 0.5f) * inv));
    }
    static uint32_t Means(uint32_t rb, uint32_t ag, uint32_t half, float inv) {
        return Mean(ag >> 16, half, inv) << 24 | Mean(rb >> 16, half, inv) << 16 | Mean(ag & 0xFFFF, half, inv) << 8 |
               Mean(rb & 0xFFFF, half, inv);
    }

    template <int W>
    void SteppedMeans(const uint32_t* rb, const uint32_t* ag, int rows, int count, uint32_t* out) {
        const uint32_t half = uint32_t(rows * W / 2);
        const float inv = reciprocal_[rows * W];
        for (int k = 0; k < count; ++k) {
            uint32_t srb = 0, sag = 0;
            for (int j = 0; j < W; ++j) {
                srb += rb[k * W + j];
                sag += ag[k * W + j];
            }
            out[k] = Means(srb, sag, half, inv);
        }
    }

    // Any area and mode: each output pixel's pixels visited one by one.
    template <class RowOf>
    void Combine(RowOf row_of, int ya, int yb, int i0, int i1, uint32_t* out) {
        for (int i = i0; i < i1; ++i) {
            uint64_t r = 0, g = 0, b = 0, a = 0, n = 0;
            uint32_t acc = mode_ == BLACKONWHITE ? 0xFFFFFFFFu : 0;
            for (int sy = ya; sy < yb; ++sy) {
                const uint32_t* row = row_of(sy);
                for (int sx = xa_[size_t(i)]; sx < xb_[size_t(i)]; ++sx) {
                    uint32_t p = row[sx];
                    if (mode_ == BLACKONWHITE)
                        acc &= p;
                    else if (mode_ == WHITEONBLACK)
                        acc |= p;
                    a += p >> 24;
                    r += (p >> 16) & 0xFF;
                    g += (p >> 8) & 0xFF;
                    b += p & 0xFF;
                    ++n;
                }
            }
            if (mode_ == HALFTONE && n)
                out[i - i0] = uint32_t((a + n / 2) / n) << 24 | uint32_t((r + n / 2) / n) << 16 |
                              uint32_t((g + n / 2) / n) << 8 | uint32_t((b + n / 2) / n);
            else
                out[i - i0] = acc;
        }
    }

    int src_width_, src_height_, height_;
    bool mirror_y_;
    int mode_;
    bool area_ = false;
    int widest_ = 1;  // the most source columns one output pixel covers
    int step_ = 0;    // the width of every box, when they follow each other unmirrored
    std::vector<int> xa_, xb_;
    std::vector<uint32_t> rb_, ag_;            // column sums, two channels to a word
    std::vector<uint32_t> sum_rb_, sum_ag_, half_;  // per output pixel of a row segment
    std::vector<float> reciprocal_of_;
    int counted_rows_ = 0;  // the rows half_ and reciprocal_of_ were made for
    float reciprocal_[kMaxPackedPixels + 1] = {};
};

// Resizes a whole fetched image; only the part [part) of the width x height result is made
// (the rest would be clipped away).
Image Resize(const Image& in, int width, int height, bool mirror_x, bool mirror_y, int mode, const RECT& part) {
    Image out;
    out.x0 = part.left;
    out.y0 = part.top;
    out.width = part.right - part.left;
    out.height = part.bottom - part.top;
    if (in.width == width && in.height == height && !mirror_x && !mirror_y && part.left == 0 && part.top == 0 &&
        out.width == width && out.height == height) {
        out.px = in.px;
        return out;
    }
    out.px.resize(size_t(out.width) * out.height);  // every row is written below
    Resampler resampler(in.width, in.height, width, height, mirror_x, mirror_y, mode);
    auto row_of = [&in](int sy) { return in.px.data() + size_t(sy) * in.width; };
    for (int y = 0; y < out.height; ++y)
        resampler.Row(row_of, part.top + y, part.left, part.right, out.Row(y + out.y0));
    return out;
}

// True when the source rectangle lies inside its canvas and its pixels share no memory with the
// destination's: then a scaled blit can read the source in place while it writes.
bool ReadableInPlace(Canvas& src, const RECT& r, Canvas& dst) {
    if (!src.Valid() || r.right <= r.left || r.bottom <= r.top)
        return false;
    RECT b = src.Bounds();
    if (r.left < b.left || r.top < b.top || r.right > b.right || r.bottom > b.bottom)
        return false;
    auto extent = [](Canvas& c, const RECT& rc, uintptr_t& lo, uintptr_t& hi) {
        uintptr_t first = reinterpret_cast<uintptr_t>(c.Row(rc.top) + rc.left);
        uintptr_t last = reinterpret_cast<uintptr_t>(c.Row(rc.bottom - 1) + rc.left);
        lo = std::min(first, last);
        hi = std::max(first, last) + size_t(rc.right - rc.left) * 4;
    };
    RECT db = dst.Bounds();
    if (db.right <= db.left || db.bottom <= db.top)
        return true;
    uintptr_t slo, shi, dlo, dhi;
    extent(src, r, slo, shi);
    extent(dst, db, dlo, dhi);
    return shi <= dlo || dhi <= slo;
}

// The part of a device rectangle that the clip leaves, relative to the rectangle; false if none.
bool VisiblePart(const RECT& r, const RegionData& clip, RECT& part) {
    RECT box = clip.Box();
    RECT v{std::max(r.left, box.left), std::max(r.top, box.top), std::min(r.right, box.right), std::min(r.bottom, box.bottom)};
    if (v.right <= v.left || v.bottom <= v.top)
        return false;
    part = RECT{v.left - r.left, v.top - r.top, v.right - r.left, v.bottom - r.top};
    return true;
}

}  // namespace

std::shared_ptr<Dc> TemporaryDc(std::shared_ptr<Bitmap> bitmap) {
    auto dc = std::make_shared<Dc>();
    dc->type = DcType::Memory;
    dc->s.bitmap = std::move(bitmap);
    return dc;
}

namespace {

// Solid fills of at least this many bytes bypass the caches. Measured with a busy page
// drawn over the fill: a 1,728-pixel page (16 MB) keeps much of its white in the cache for
// the drawing that follows and is faster with ordinary stores; a 3,456-pixel one (62 MB)
// does not, and streaming its fill saves about a tenth of the page's time.
constexpr int64_t kStreamingFillBytes = int64_t{32} << 20;
// Runs shorter than this are a shape's, whose next row is asked for ahead.
constexpr int kPrefetchedRunPixels = 1024;

// An unscaled copy of a true-colour DIB goes from the caller's rows straight into the
// target; false, doing nothing, for anything else (scaled, mirrored, a monochrome target).
// `area` is in device units, the same size as the DIB's part from (src_x, src_y) counted
// from the top; what of the part lies outside the DIB reads as black, as it does in any
// copy from outside its source.
bool CopyTrueColorDibRows(Dc& dst, const DibLayout& l, const uint8_t* bits, const RECT& area, int src_x, int src_y) {
    const int64_t width = int64_t{area.right} - area.left, height = int64_t{area.bottom} - area.top;
    if (!PlainTrueColor(l) || width <= 0 || height <= 0)
        return false;
    // The copy writes every pixel of its area.
    Canvas canvas(dst, &area);
    if (!canvas.Valid() || canvas.Mono())
        return false;
    // Rows that share memory with the target go the long way, through a copy.
    const RECT b = canvas.Bounds();
    const RECT shown{std::max(area.left, b.left), std::max(area.top, b.top), std::min(area.right, b.right),
                     std::min(area.bottom, b.bottom)};
    if (shown.right <= shown.left || shown.bottom <= shown.top)
        return true;
    // The target's rows may run either way in memory: the lowest row's start to the highest
    // row's end.
    const auto row0 = reinterpret_cast<uintptr_t>(canvas.Row(shown.top));
    const auto row1 = reinterpret_cast<uintptr_t>(canvas.Row(shown.bottom - 1));
    const uintptr_t lo = std::min(row0, row1) + size_t(shown.left) * 4;
    const uintptr_t hi = std::max(row0, row1) + size_t(shown.right) * 4;
    const auto from = reinterpret_cast<uintptr_t>(bits);
    const uintptr_t to = from + size_t(l.stride) * size_t(l.height);
    if (from < hi && lo < to)
        return false;
    // Device column x shows the DIB's column x + shift; columns [inside_left, inside_right)
    // lie within it.
    const int64_t shift = int64_t{src_x} - area.left;
    const int64_t inside_left = -shift, inside_right = int64_t{l.width} - shift;
    ForEachSpan(canvas.Clip(), area, [&](int y, int x0, int x1) {
        uint32_t* out = canvas.Row(y);
        const int64_t sy = int64_t{src_y} + (y - area.top);
        if (sy < 0 || sy >= l.height) {
            std::fill(out + x0, out + x1, 0u);
            return;
        }
        const int a = int(std::clamp<int64_t>(inside_left, x0, x1));
        const int c = int(std::clamp<int64_t>(inside_right, a, x1));
        std::fill(out + x0, out + a, 0u);
        std::fill(out + c, out + x1, 0u);
        if (c > a) {
            const int64_t row = l.bottom_up ? l.height - 1 - sy : sy;
            const uint8_t* src = bits + size_t(row) * l.stride + size_t(a + shift) * size_t(l.bpp / 8);
            TrueColorRowTo32(src, l.bpp, c - a, out + a);
        }
    });
    canvas.MarkDirty();
    return true;
}

// The same for a copy given in the DC's logical units, which must map one for one.
bool CopyTrueColorDib(Dc& dst, const DibLayout& l, const uint8_t* bits, const BlitArea& a) {
    const POINT d0 = dst.ToDevice(a.x, a.y);
    const POINT d1 = dst.ToDevice(AddClamped(a.x, a.width), AddClamped(a.y, a.height));
    if (int64_t{d1.x} - d0.x != a.src_width || int64_t{d1.y} - d0.y != a.src_height)
        return false;
    return CopyTrueColorDibRows(dst, l, bits, RECT{d0.x, d0.y, d1.x, d1.y}, a.src_x, a.src_y);
}

// The bitmap a memory DC draws into through canvas, and a device rectangle in its pixels.
Bitmap* BitmapUnder(Dc& dc, const Canvas& canvas, const RECT& device, RECT& pixels) {
    if (dc.type != DcType::Memory || !dc.s.bitmap)
        return nullptr;
    const RECT b = canvas.Bounds();
    pixels = RECT{device.left - b.left, device.top - b.top, device.right - b.left, device.bottom - b.top};
    return dc.s.bitmap.get();
}

}  // namespace

// A plain unscaled copy between two bitmaps of which one is kept in 24 bits (a transition's
// copies of a page): each row converted once, from the source's bits straight into the
// target's, instead of through 32-bit copies of one or both whole pictures. False, with
// nothing done, for any other blit.
bool CopyRowsBetweenBitmaps(Dc& dst, const Dc* src, const DeviceArea& d, DWORD rop, const Bitmap* mask) {
    if (mask || static_cast<uint8_t>(rop >> 16) != 0xCC || !src || src == &dst || d.mirror_x || d.mirror_y ||
        dst.type != DcType::Memory || src->type != DcType::Memory)
        return false;
    Bitmap* const to = dst.s.bitmap.get();
    const Bitmap* const from = src->s.bitmap.get();
    if (!to || !from || to == from || !(to->bpp == 24 || from->bpp == 24) || (to->bpp != 24 && to->bpp != 32) ||
        (from->bpp != 24 && from->bpp != 32))
        return false;
    if (d.src.right - d.src.left != d.dst.right - d.dst.left || d.src.bottom - d.src.top != d.dst.bottom - d.dst.top ||
        d.src.left < 0 || d.src.top < 0 || d.src.right > from->width || d.src.bottom > from->height)
        return false;
    const RegionData clip = DrawingClip(dst, RECT{0, 0, to->width, to->height});
    ForEachSpan(clip, d.dst, [&](int y, int x0, int x1) {
        const int sy = y - d.dst.top + d.src.top, sx = x0 - d.dst.left + d.src.left, n = x1 - x0;
        if (to->bpp == 32)  // from 24 bits: no fourth bytes come across
            ReadRow(*from, sy, sx, n, reinterpret_cast<uint32_t*>(to->Row(y)) + x0);
        else if (from->bpp == 32)
            WriteRow(*to, y, x0, n, reinterpret_cast<const uint32_t*>(from->Row(sy)) + sx);
        else
            std::memmove(to->Row(y) + size_t(x0) * 3, from->Row(sy) + size_t(sx) * 3, size_t(n) * 3);
    });
    return true;
}

bool StretchBltImpl(Dc& dst, const BlitArea& area, Dc* src, DWORD rop, const Bitmap* mask, int mask_x, int mask_y) {
    const Rop3 fore(static_cast<uint8_t>(rop >> 16));
    const Rop3 back(static_cast<uint8_t>(mask ? rop >> 24 : rop >> 16));
    const bool needs_source = fore.uses_source || back.uses_source;
    if (needs_source && !src)
        return false;
    DeviceArea d;
    if (!MapArea(dst, needs_source ? src : nullptr, area, d))
        return false;
    const int width = d.dst.right - d.dst.left, height = d.dst.bottom - d.dst.top;
    if (width <= 0 || height <= 0)
        return true;
    if (CopyRowsBetweenBitmaps(dst, src, d, rop, mask))
        return true;
    Image source;
    // A plain copy writes every pixel of its area.
    const bool replaces = !mask && static_cast<uint8_t>(rop >> 16) == 0xCC;
    Canvas canvas(dst, replaces ? &d.dst : nullptr);
    if (!canvas.Valid())
        return false;
    RECT part;
    if (!VisiblePart(d.dst, canvas.Clip(), part))
        return true;
    // Unscaled blits from another DC of the same depth read the source in place; the rest
    // work from a copy (which also makes overlapping blits within one DC safe).
    std::optional<Canvas> direct;
    if (needs_source && src != &dst && d.src.right - d.src.left == width && d.src.bottom - d.src.top == height &&
        !d.mirror_x && !d.mirror_y && !canvas.Mono() &&
        !(src->type == DcType::Memory && src->s.bitmap && src->s.bitmap->bpp == 1)) {
        direct.emplace(*src);
        RECT b = direct->Valid() ? direct->Bounds() : RECT{0, 0, 0, 0};
        if (d.src.left < b.left || d.src.top < b.top || d.src.right > b.right || d.src.bottom > b.bottom)
            direct.reset();
    }
    // Scaled blits from elsewhere read the source in place, one output row segment at a time.
    std::optional<Canvas> stream;
    std::optional<Resampler> resampler;
    std::vector<uint32_t> scaled_span;
    if (needs_source && !direct) {
        if (int64_t(d.src.right - d.src.left) * (d.src.bottom - d.src.top) > kMaxSourcePixels)
            return false;
        if (src != &dst && !canvas.Mono() && !(src->type == DcType::Memory && src->s.bitmap && src->s.bitmap->bpp == 1)) {
            stream.emplace(*src);
            if (!ReadableInPlace(*stream, d.src, canvas))
                stream.reset();
        }
        if (stream) {
            resampler.emplace(d.src.right - d.src.left, d.src.bottom - d.src.top, width, height, d.mirror_x,
                              d.mirror_y, dst.s.stretch_mode);
            scaled_span.resize(size_t(width));
        } else {
            Image whole = FetchSource(*src, d.src, dst, canvas.Mono());
            if (whole.width == width && whole.height == height && !d.mirror_x && !d.mirror_y)
                source = std::move(whole);
            else
                source = Resize(whole, width, height, d.mirror_x, d.mirror_y, dst.s.stretch_mode, part);
        }
    }
    const Paint pattern = (fore.uses_pattern || back.uses_pattern) ? BrushPaint(dst, dst.s.brush.get()) : SolidPaint(0);
    if (mask) {
        // GDI refuses a mask smaller than the area it must cover.
        if (mask_x < 0 || mask_y < 0 || mask_x + width > mask->width || mask_y + height > mask->height)
            return false;
    }
    const uint8_t fore_index = static_cast<uint8_t>(rop >> 16);
    const bool plain_copy = !mask && fore_index == 0xCC;
    const bool solid_fill = !mask && (fore_index == 0xF0 || fore_index == 0x00 || fore_index == 0xFF) && pattern.solid;
    const uint32_t fill = fore_index == 0x00 ? 0 : fore_index == 0xFF ? 0xFFFFFF : pattern.color;
    // A fill of more than the caches hold (a large page's white) goes around them.
    const bool streaming_fill = solid_fill && int64_t{width} * height * 4 >= kStreamingFillBytes;
    const bool tiled = !pattern.solid && (fore.uses_pattern || back.uses_pattern);
    const uint8_t back_index = static_cast<uint8_t>(mask ? rop >> 24 : rop >> 16);
    // A pattern copy lays the pattern's rows straight into the target when no pattern pixel
    // has a fourth byte to clear: one pass instead of a row laid out and then copied.
    const bool pattern_in_place =
        tiled && !mask && fore_index == 0xF0 && !AnyFourthByte(pattern.pixels.data(), ptrdiff_t(pattern.pixels.size()));
    std::vector<uint32_t> pattern_span(tiled && !pattern_in_place ? size_t(width) : 0);
    std::vector<uint32_t> fore_span(mask ? size_t(width) : 0);
    std::vector<uint8_t> mask_span(mask ? size_t(width) : 0);
    const RECT bounds = canvas.Bounds();
    RECT drawn;
    // Every other code clears the fourth byte; a plain copy carries the source's, noted row
    // by row where it holds any. A device bitmap's bits are reached only through these
    // calls, so when its bounds are empty its copies need no test; a DIB section's bits may
    // have been written in place.
    const Bitmap* const from = src && src->type == DcType::Memory ? src->s.bitmap.get() : nullptr;
    const bool carries_none = from && !from->dib && from->fourth_bytes.right <= from->fourth_bytes.left;
    Bitmap* const copied_into = plain_copy && !carries_none ? BitmapUnder(dst, canvas, d.dst, drawn) : nullptr;
    if (Bitmap* b = plain_copy ? nullptr : BitmapUnder(dst, canvas, d.dst, drawn)) {
        if (solid_fill && b->fourth_bytes.right > b->fourth_bytes.left) {
            // A colour fill over all that may hold fourth bytes leaves none.
            RegionData filled(d.dst.left, d.dst.top, d.dst.right, d.dst.bottom);
            filled.Intersect(canvas.Clip());
            const RECT box = filled.Box();
            const LONG dx = drawn.left - d.dst.left, dy = drawn.top - d.dst.top;
            const RECT& f = b->fourth_bytes;
            if (filled.Complexity() == SIMPLEREGION && box.left + dx <= f.left && box.top + dy <= f.top &&
                box.right + dx >= f.right && box.bottom + dy >= f.bottom)
                b->fourth_bytes = RECT{0, 0, 0, 0};
        }
    }
    ForEachSpan(canvas.Clip(), d.dst, [&](int y, int x0, int x1) {
        uint32_t* row = canvas.Row(y);
        const int n = x1 - x0;
        // The source pixels under [x0, x1).
        const uint32_t* sx = nullptr;
        if (direct) {
            sx = direct->Row(y - d.dst.top + d.src.top) + (d.src.left + x0 - d.dst.left);
        } else if (stream) {
            const int i0 = x0 - d.dst.left;
            auto row_of = [&](int sy) { return stream->Row(d.src.top + sy) + d.src.left; };
            resampler->Row(row_of, y - d.dst.top, i0, i0 + n, scaled_span.data());
            sx = scaled_span.data();
        } else if (needs_source) {
            sx = source.Row(y - d.dst.top) + (x0 - d.dst.left - source.x0);
        }
        if (plain_copy) {
            if (!copied_into) {
                std::memcpy(row + x0, sx, size_t(n) * 4);
            } else if (CopyPixelsTestingFourthBytes(row + x0, sx, n)) {
                const LONG dx = drawn.left - d.dst.left, dy = drawn.top - d.dst.top;
                NoteFourthBytes(*copied_into, RECT{x0 + dx, y + dy, x1 + dx, y + 1 + dy});
            }
            return;
        }
        if (streaming_fill) {
            FillPixelsStreaming(row + x0, x1 - x0, fill);
            return;
        }
        // A shape's fill asks for its next row while it paints this one (a whole page row
        // is left to the processor's own prefetching).
        if ((solid_fill || pattern_in_place) && n < kPrefetchedRunPixels && y + 1 < bounds.bottom)
            PrefetchPixels(canvas.Row(y + 1) + x0, n);
        if (solid_fill) {
            FillPixels(row + x0, x1 - x0, fill);
            return;
        }
        if (pattern_in_place) {
            ExpandPatternRow(pattern, y, x0, n, row + x0);
            return;
        }
        // The pattern row is laid out flat once per span; then loops over flat arrays.
        const uint32_t* p = nullptr;
        if (tiled) {
            ExpandPatternRow(pattern, y, x0, n, pattern_span.data());
            p = pattern_span.data();
        }
        if (!mask) {
            Rop3Span(fore_index, row + x0, sx, p, pattern.color, n);
            return;
        }
        // Both operations over the span, then the mask picks: set bits take the foreground.
        std::memcpy(fore_span.data(), row + x0, size_t(n) * 4);
        Rop3Span(fore_index, fore_span.data(), sx, p, pattern.color, n);
        Rop3Span(back_index, row + x0, sx, p, pattern.color, n);
        const uint8_t* bits = mask->Row(mask_y + y - d.dst.top);
        const int mx = mask_x + x0 - d.dst.left;
        for (int i = 0; i < n; ++i)
            mask_span[size_t(i)] = (bits[(mx + i) >> 3] >> (7 - ((mx + i) & 7))) & 1;
        SelectSpan(row + x0, fore_span.data(), mask_span.data(), n);
    });
    if (streaming_fill)
        FinishStreamingFills();
    canvas.MarkDirty();
    return true;
}

}  // namespace pd::gdi

using namespace pd::gdi;

namespace {

bool Resolve(HDC dst, HDC src, std::shared_ptr<Dc>& d, std::shared_ptr<Dc>& s) {
    d = GetDc(dst);
    s = src ? GetDc(src) : nullptr;
    if (!d || (src && !s)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

// Visits the destination pixels of a stretched source with its pixels: f(dst pixel&, src pixel).
template <class F>
BOOL Blend(HDC dst, const BlitArea& area, HDC src, F f) {
    std::shared_ptr<Dc> d, s;
    if (!Resolve(dst, src, d, s) || !s)
        return FALSE;
    if (area.width < 0 || area.height < 0 || area.src_width < 0 || area.src_height < 0)
        return FALSE;
    DeviceArea m;
    if (!MapArea(*d, s.get(), area, m))
        return FALSE;
    const int width = m.dst.right - m.dst.left, height = m.dst.bottom - m.dst.top;
    if (width <= 0 || height <= 0)
        return TRUE;
    Canvas probe(*s);
    RECT sb = probe.Valid() ? probe.Bounds() : RECT{0, 0, 0, 0};
    if (m.src.left < sb.left || m.src.top < sb.top || m.src.right > sb.right || m.src.bottom > sb.bottom) {
        SetLastError(ERROR_INVALID_PARAMETER);  // the source rectangle must lie inside the source
        return FALSE;
    }
    Canvas canvas(*d);
    RECT part;
    if (!canvas.Valid())
        return FALSE;
    if (!VisiblePart(m.dst, canvas.Clip(), part))
        return TRUE;
    RECT drawn;
    if (Bitmap* b = BitmapUnder(*d, canvas, m.dst, drawn))
        NoteFourthBytes(*b, drawn);
    Image img = Resize(FetchSource(*s, m.src, *d, false), width, height, false, false,
                       d->s.stretch_mode == HALFTONE ? HALFTONE : COLORONCOLOR, part);
    ForEachSpan(canvas.Clip(), m.dst, [&](int y, int x0, int x1) {
        uint32_t* row = canvas.Row(y);
        const uint32_t* sr = img.Row(y - m.dst.top) - (m.dst.left + img.x0);
        for (int x = x0; x < x1; ++x)
            f(row[x], sr[x]);
    });
    canvas.MarkDirty();
    return TRUE;
}

inline uint32_t Div255(uint32_t v) { return (v + 1 + (v >> 8)) >> 8; }

// A plain copy under a turned world transform: the destination is a parallelogram.
bool TurnedCopy(Dc& dst, const BlitArea& a, Dc& src) {
    const POINT pts[3] = {{a.x, a.y}, {AddClamped(a.x, a.width), a.y}, {a.x, AddClamped(a.y, a.height)}};
    return PlgBltImpl(dst, pts, src, a.src_x, a.src_y, a.src_width, a.src_height, nullptr, 0, 0);
}

}  // namespace

extern "C" {

BOOL WINAPI StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                       int src_height, DWORD rop) {
    std::shared_ptr<Dc> d, s;
    if (!Resolve(dst, src, d, s))
        return FALSE;
    if (RecordBlit(dst, EMR_STRETCHBLT, x, y, width, height, src, src_x, src_y, src_width, src_height, rop))
        return TRUE;
    if (d->Turned() && s && rop == SRCCOPY)
        return TurnedCopy(*d, BlitArea{x, y, width, height, src_x, src_y, src_width, src_height}, *s) ? TRUE : FALSE;
    return StretchBltImpl(*d, BlitArea{x, y, width, height, src_x, src_y, src_width, src_height}, s.get(), rop, nullptr,
                          0, 0);
}

BOOL WINAPI BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, DWORD rop) {
    return StretchBlt(dst, x, y, width, height, src, src_x, src_y, width, height, rop);
}

BOOL WINAPI PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
    if (Rop3(static_cast<uint8_t>(rop >> 16)).uses_source)
        return FALSE;
    return StretchBlt(hdc, x, y, width, height, nullptr, 0, 0, 0, 0, rop);
}

BOOL WINAPI MaskBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, HBITMAP mask,
                    int mask_x, int mask_y, DWORD rop) {
    std::shared_ptr<Dc> d, s;
    if (!Resolve(dst, src, d, s))
        return FALSE;
    std::shared_ptr<Bitmap> m;
    if (mask) {
        m = Lookup<Bitmap>(mask);
        if (!m || m->bpp != 1) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    if (d->recorder)
        return RecordMaskBlt(dst, x, y, width, height, src, src_x, src_y, m.get(), mask_x, mask_y, rop);
    return StretchBltImpl(*d, BlitArea{x, y, width, height, src_x, src_y, width, height}, s.get(), rop, m.get(),
                          mask_x, mask_y);
}

BOOL WINAPI AlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                       int src_height, BLENDFUNCTION blend) {
    if (blend.BlendOp != AC_SRC_OVER) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD packed;
    std::memcpy(&packed, &blend, 4);
    if (RecordBlit(dst, EMR_ALPHABLEND, x, y, width, height, src, src_x, src_y, src_width, src_height, packed))
        return TRUE;
    const uint32_t sca = blend.SourceConstantAlpha;
    const bool per_pixel = blend.AlphaFormat & AC_SRC_ALPHA;
    return Blend(dst, BlitArea{x, y, width, height, src_x, src_y, src_width, src_height}, src,
                 [&](uint32_t& d, uint32_t s) {
                     // Premultiplied source over destination, as GDI blends.
                     uint32_t sa = per_pixel ? Div255((s >> 24) * sca) : sca;
                     uint32_t out = 0;
                     for (int shift = 0; shift <= 16; shift += 8) {
                         uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
                         uint32_t v = Div255(sc * sca) + Div255(dc * (255 - sa));
                         out |= std::min<uint32_t>(v, 255) << shift;
                     }
                     uint32_t da = d >> 24;
                     out |= std::min<uint32_t>(sa + Div255(da * (255 - sa)), 255) << 24;
                     d = out;
                 });
}

BOOL WINAPI GdiAlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                          int src_height, BLENDFUNCTION blend) {
    return AlphaBlend(dst, x, y, width, height, src, src_x, src_y, src_width, src_height, blend);
}

BOOL WINAPI TransparentBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                           int src_height, UINT transparent) {
    if (RecordBlit(dst, EMR_TRANSPARENTBLT, x, y, width, height, src, src_x, src_y, src_width, src_height, transparent))
        return TRUE;
    const uint32_t key = PixelFromColor(transparent);
    return Blend(dst, BlitArea{x, y, width, height, src_x, src_y, src_width, src_height}, src,
                 [&](uint32_t& d, uint32_t s) {
                     if ((s & 0xFFFFFF) != key)
                         d = s & 0xFFFFFF;
                 });
}

BOOL WINAPI GdiTransparentBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y,
                              int src_width, int src_height, UINT transparent) {
    return TransparentBlt(dst, x, y, width, height, src, src_x, src_y, src_width, src_height, transparent);
}

int WINAPI StretchDIBits(HDC hdc, int x, int y, int width, int height, int src_x, int src_y, int src_width,
                         int src_height, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    auto d = GetDc(hdc);
    DibLayout l;
    if (!d || !bits || !ReadDibLayout(info, usage, d.get(), l)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (RecordDibBlit(hdc, x, y, width, height, src_x, src_y, src_width, src_height, bits, info, usage, rop))
        return l.height;
    // DIB source coordinates count from the bottom for bottom-up DIBs.
    int top = l.bottom_up ? SubClamped(l.height, AddClamped(src_y, src_height)) : src_y;
    if (d->Turned() && rop == SRCCOPY) {
        auto b = BitmapFromDib(l, bits, 0, l.height);
        return b && TurnedCopy(*d, BlitArea{x, y, width, height, src_x, top, src_width, src_height}, *TemporaryDc(b))
                   ? l.height
                   : 0;
    }
    if (rop == SRCCOPY && CopyTrueColorDib(*d, l, static_cast<const uint8_t*>(bits),
                                           BlitArea{x, y, width, height, src_x, top, src_width, src_height}))
        return l.height;
    auto b = BitmapFromDib(l, bits, 0, l.height);
    if (!b)
        return 0;
    auto s = TemporaryDc(b);
    if (!StretchBltImpl(*d, BlitArea{x, y, width, height, src_x, top, src_width, src_height}, s.get(), rop, nullptr, 0, 0))
        return 0;
    return l.height;
}

int WINAPI SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int src_x, int src_y, UINT start,
                             UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
    auto d = GetDc(hdc);
    DibLayout l;
    if (!d || !bits || !ReadDibLayout(info, usage, d.get(), l) || width > (1u << 15) || height > (1u << 15)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (start >= static_cast<UINT>(l.height))
        return 0;
    lines = std::min<UINT>(lines, static_cast<UINT>(l.height) - start);
    if (d->recorder) {
        if (start != 0 || lines != static_cast<UINT>(l.height))
            return 0;  // banded transfers are not kept in metafiles
        RecordDibBlit(hdc, x, y, static_cast<int>(width), static_cast<int>(height), src_x, src_y, static_cast<int>(width),
                      static_cast<int>(height), bits, info, usage, SRCCOPY);
        return static_cast<int>(lines);
    }
    // The caller's buffer holds `lines` rows beginning with row `start` (from the bottom);
    // when that is every row, it is the whole DIB. A band sets only the rows of the copy it
    // holds and leaves the others as they are; its first row lies `band_top` rows below the
    // DIB's top.
    const bool whole = start == 0 && lines == static_cast<UINT>(l.height);
    const int band_top = l.bottom_up ? l.height - static_cast<int>(start + lines) : static_cast<int>(start);
    // In 64 bits: a stored record's source row may lie anywhere.
    const int64_t top = l.bottom_up ? int64_t{l.height} - (int64_t{src_y} + height) : int64_t{src_y};
    int64_t first = top, last = top + height;
    if (!whole) {
        first = std::max<int64_t>(first, band_top);
        last = std::min<int64_t>(last, band_top + static_cast<int>(lines));
        if (first >= last)
            return static_cast<int>(lines);
    }
    DibLayout band = l;
    band.height = static_cast<int>(lines);
    // No scaling: the extent is in device units on both sides.
    const POINT origin = d->ToDevice(x, y);
    const int area_top = AddClamped(origin.y, ClampToInt(first - top));
    const int rows = ClampToInt(last - first);
    const int band_row = ClampToInt(first - band_top);
    if (CopyTrueColorDibRows(*d, band, static_cast<const uint8_t*>(bits),
                             RECT{origin.x, area_top, AddClamped(origin.x, static_cast<int>(width)),
                                  AddClamped(area_top, rows)},
                             src_x, band_row))
        return static_cast<int>(lines);
    auto b = BitmapFromDib(band, bits, 0, band.height);
    if (!b)
        return 0;
    auto s = TemporaryDc(b);
    auto saved = d->s;
    d->s.map_mode = MM_TEXT;
    d->s.window_org = d->s.viewport_org = POINT{0, 0};
    d->s.window_ext = d->s.viewport_ext = SIZE{1, 1};
    // The origin is mapped already, world and playback transforms included.
    d->s.world = XFORM{1, 0, 0, 1, 0, 0};
    d->s.post_sx = d->s.post_sy = 1;
    d->s.post_dx = d->s.post_dy = 0;
    bool ok = StretchBltImpl(*d, BlitArea{origin.x, area_top, static_cast<int>(width), rows, src_x, band_row,
                                          static_cast<int>(width), rows},
                             s.get(), SRCCOPY, nullptr, 0, 0);
    d->s = saved;
    return ok ? static_cast<int>(lines) : 0;
}

}  // extern "C"
