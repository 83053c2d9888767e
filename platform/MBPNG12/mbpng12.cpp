// MBPNG12: PNG pictures for the viewer. IsPngTransparent tells whether a picture has
// see-through pixels; Png12Draw draws one into a frame of a DC, turned and flipped. The
// drawing calls are the host's own GDI, found in the process at run time, so that the
// picture lands in the host's DCs.
#include <windows.h>

#include <png.h>

#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <vector>

#define MBPNG_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The pictures' colour modes: 1 automatic (unchanged), 2 greyscale.
constexpr int kColorGrey = 2;
constexpr int kMaxSide = 1 << 14;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> rgba;  // straight alpha, 0xAARRGGBB
};

bool Decode(const void* data, DWORD size, Picture& out) {
    if (!data || size < 8 || png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8))
        return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
        return false;
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_BGRA;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgba.resize(size_t(out.width) * out.height);
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

template <class F>
F Host(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

// 1 when some pixel is not fully opaque (or the data are no PNG), else 0.
MBPNG_EXPORT int IsPngTransparent(const void* data, DWORD size) {
    Picture p;
    if (!Decode(data, size, p))
        return 1;
    for (uint32_t px : p.rgba)
        if ((px >> 24) != 0xFF)
            return 1;
    return 0;
}

// Draws the picture scaled into the frame, turned by `angle` degrees about the frame's
// centre and flipped as asked. 0 on success.
MBPNG_EXPORT int Png12Draw(HDC dc, int left, int top, int right, int bottom, double angle, const void* data, DWORD size,
                           int color_mode, BOOL flip_horizontal, BOOL flip_vertical) {
    auto create_dc = Host<HDC (*)(HDC)>("CreateCompatibleDC");
    auto create_dib = Host<HBITMAP (*)(HDC, const BITMAPINFO*, UINT, void**, HANDLE, DWORD)>("CreateDIBSection");
    auto select = Host<HGDIOBJ (*)(HDC, HGDIOBJ)>("SelectObject");
    auto blend = Host<BOOL (*)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION)>("AlphaBlend");
    auto delete_dc = Host<BOOL (*)(HDC)>("DeleteDC");
    auto delete_object = Host<BOOL (*)(HGDIOBJ)>("DeleteObject");
    if (!create_dc || !create_dib || !select || !blend || !delete_dc || !delete_object)
        return 1;
    Picture p;
    if (!dc || !Decode(data, size, p))
        return 1;
    const double fw = std::fabs(double(right) - left), fh = std::fabs(double(bottom) - top);
    if (fw < 1 || fh < 1 || fw > kMaxSide || fh > kMaxSide || !std::isfinite(angle))
        return 1;
    const double a = angle * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
    // The turned frame's bounding box, in device pixels around the frame's centre.
    const double bw = std::fabs(fw * c) + std::fabs(fh * s), bh = std::fabs(fw * s) + std::fabs(fh * c);
    const int ow = static_cast<int>(std::ceil(bw)), oh = static_cast<int>(std::ceil(bh));
    const double cx = (double(left) + right) / 2, cy = (double(top) + bottom) / 2;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = ow;
    info.bmiHeader.biHeight = -oh;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = create_dib(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits)
        return 1;
    auto* out = static_cast<uint32_t*>(bits);
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) {
            // Back from the output pixel to the unturned frame, then to the picture.
            double dx = x + 0.5 - bw / 2, dy = y + 0.5 - bh / 2;
            double fx = dx * c + dy * s + fw / 2, fy = -dx * s + dy * c + fh / 2;
            uint32_t px = 0;
            if (fx >= 0 && fy >= 0 && fx < fw && fy < fh) {
                int sx = static_cast<int>(fx * p.width / fw), sy = static_cast<int>(fy * p.height / fh);
                if (flip_horizontal)
                    sx = p.width - 1 - sx;
                if (flip_vertical)
                    sy = p.height - 1 - sy;
                px = p.rgba[size_t(sy) * p.width + sx];
            }
            uint32_t alpha = px >> 24, r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
            if (color_mode == kColorGrey)
                r = g = b = (r * 77 + g * 151 + b * 28) >> 8;
            // Premultiplied, as the blend expects.
            out[size_t(y) * ow + x] = (alpha << 24) | ((r * alpha / 255) << 16) | ((g * alpha / 255) << 8) | (b * alpha / 255);
        }
    HDC memory = create_dc(dc);
    HGDIOBJ old = select(memory, bitmap);
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    BOOL ok = blend(dc, static_cast<int>(std::lround(cx - bw / 2)), static_cast<int>(std::lround(cy - bh / 2)), ow, oh,
                    memory, 0, 0, ow, oh, bf);
    select(memory, old);
    delete_dc(memory);
    delete_object(bitmap);
    return ok ? 0 : 1;
}
