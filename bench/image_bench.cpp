// Picture hot paths: filtered rescaling of a full-HD frame and rotation, each beside pixman
// (the pixel library underneath the drawing layer) doing the same on the same 24-bit rows.
#include <benchmark/benchmark.h>

#include <pixman.h>

#include <cmath>
#include <cstdint>

#include "image24.h"
#include "image_rotate.h"
#include "image_scale.h"
#include "image_tone.h"

namespace {

// A picture with gradients and some texture, so no pass takes a shortcut.
Image24* TestPicture(uint32_t width, uint32_t height) {
    // The caller owns the returned picture and must hand it to DestroyImage24.
    Image24* image = CreateImageLike(nullptr, width, height);
    for (uint32_t y = 0; y < height; ++y) {
        // Rows are found by stride, not by 3 * width, because each row may end in padding bytes.
        BYTE* row = image->bits + static_cast<size_t>(y) * image->stride;
        for (uint32_t x = 0; x < width; ++x) {
            // The gradient stays inside a byte: at width 1920 the last pixel gives 1919 * 255 /
            // 1920 = 254.
            row[3 * x] = static_cast<BYTE>(x * 255 / width);
            row[3 * x + 1] = static_cast<BYTE>(y * 255 / height);
            // This channel steps by 7 per pixel and 13 per row and wraps at 256, so neighbours
            // differ: x = 10, y = 20 gives 330 & 0xFF = 74.
            row[3 * x + 2] = static_cast<BYTE>((x * 7 + y * 13) & 0xFF);
        }
    }
    return image;
}

void BM_RescaleFullHdTo800x600(benchmark::State& state) {
    Image24* source = TestPicture(1920, 1080);
    const int mode = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Each pass gets a new picture and destroys it, so the time includes both, while the
        // pixman baseline writes into one target made beforehand.
        Image24* scaled = RescaleImage24(source, 800, 600, mode);
        benchmark::DoNotOptimize(scaled);
        DestroyImage24(&scaled);
    }
    DestroyImage24(&source);
}
BENCHMARK(BM_RescaleFullHdTo800x600)->ArgName("mode")->Arg(kScaleBox)->Arg(kScaleTriangle)->Arg(kScaleMitchell)
    ->Unit(benchmark::kMillisecond);

void BM_Rotate1024x768(benchmark::State& state) {
    Image24* source = TestPicture(1024, 768);
    // The benchmark argument is in whole degrees, the rotation takes radians: 30 becomes about
    // 0.5236.
    const float angle = static_cast<float>(state.range(0)) * 3.14159265f / 180.0f;
    for (auto _ : state) {
        Image24* turned = nullptr;
        RotateImage24(source, &turned, angle, RGB(255, 255, 255));
        benchmark::DoNotOptimize(turned);
        DestroyImage24(&turned);
    }
    DestroyImage24(&source);
}
BENCHMARK(BM_Rotate1024x768)->ArgName("degrees")->Arg(30)->Arg(90)->Unit(benchmark::kMillisecond);

// pixman over the record's own rows (24-bit, rows padded to 4 bytes, as pixman wants).
pixman_image_t* PixmanOver(Image24* image) {
    // pixman works directly on the picture's own memory and does not take ownership of it, so the
    // Image24 must outlive the returned image. The stride is passed in bytes.
    return pixman_image_create_bits(PIXMAN_r8g8b8, static_cast<int>(image->width), static_cast<int>(image->height),
                                    reinterpret_cast<uint32_t*>(image->bits), image->stride);
}

// Baseline: pixman's bilinear filter (the triangle mode's kin) to the same size.
void BM_PixmanRescaleFullHdTo800x600(benchmark::State& state) {
    Image24* source = TestPicture(1920, 1080);
    Image24* target = CreateImageLike(nullptr, 800, 600);
    pixman_image_t* from = PixmanOver(source);
    pixman_image_t* to = PixmanOver(target);
    pixman_transform_t scale;
    // A pixman transform maps target positions back to source positions, so the factors are source
    // over target: 1920 / 800 = 2.4 and 1080 / 600 = 1.8. Target column 100 therefore reads near
    // source column 240. Inverting them would enlarge the picture instead.
    pixman_transform_init_scale(&scale, pixman_double_to_fixed(1920.0 / 800), pixman_double_to_fixed(1080.0 / 600));
    pixman_image_set_transform(from, &scale);
    pixman_image_set_filter(from, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        // The SRC operator overwrites the target without reading it, so every pass does the same
        // work although the target is reused.
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, 800, 600);
        benchmark::ClobberMemory();
    }
    // Both wrappers go before the pictures whose rows they point into.
    pixman_image_unref(to);
    pixman_image_unref(from);
    DestroyImage24(&target);
    DestroyImage24(&source);
}
BENCHMARK(BM_PixmanRescaleFullHdTo800x600)->Unit(benchmark::kMillisecond);

// Baseline: pixman turning the picture about its centre with nearest-pixel sampling into an
// area of the size the rotation makes.
void BM_PixmanRotate1024x768(benchmark::State& state) {
    Image24* source = TestPicture(1024, 768);
    const double angle = static_cast<double>(state.range(0)) * 3.14159265358979 / 180.0;
    Image24* sized = nullptr;
    // This untimed rotation only supplies a picture of the right size; pixman then overwrites its
    // pixels in the loop.
    RotateImage24(source, &sized, static_cast<float>(angle), RGB(255, 255, 255));
    const int width = static_cast<int>(sized->width), height = static_cast<int>(sized->height);
    pixman_image_t* from = PixmanOver(source);
    pixman_image_t* to = PixmanOver(sized);
    pixman_f_transform_t f;
    // The three steps build a map from target to source and their order matters: move the target's
    // centre to the origin, turn, then move the origin to the source's centre. The target point
    // (width / 2, height / 2) thus lands on (512, 384).
    pixman_f_transform_init_translate(&f, -width / 2.0, -height / 2.0);
    pixman_f_transform_rotate(&f, nullptr, std::cos(angle), std::sin(angle));
    pixman_f_transform_translate(&f, nullptr, 1024 / 2.0, 768 / 2.0);
    pixman_transform_t t;
    // pixman samples with a 16.16 fixed-point matrix, so the steps are combined in doubles and
    // rounded once here.
    pixman_transform_from_pixman_f_transform(&t, &f);
    pixman_image_set_transform(from, &t);
    pixman_image_set_filter(from, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state) {
        // Target pixels that map outside the source read as transparent, as no repeat mode is set,
        // and SRC stores them as black.
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, width, height);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(to);
    pixman_image_unref(from);
    DestroyImage24(&sized);
    DestroyImage24(&source);
}
BENCHMARK(BM_PixmanRotate1024x768)->ArgName("degrees")->Arg(30)->Arg(90)->Unit(benchmark::kMillisecond);

// A fade frame's blend of two page-sized pictures at level 0.75, beside a plain loop blending
// the same bytes.
constexpr uint32_t kPageWidth = 1728, kPageHeight = 1296;

void BM_BlendTwoPages(benchmark::State& state) {
    Image24* from = TestPicture(kPageWidth, kPageHeight);
    Image24* to = TestPicture(kPageWidth, kPageHeight);
    Image24* out = CreateImageLike(nullptr, kPageWidth, kPageHeight);
    for (auto _ : state) {
        BlendImagesInto24(from, to, out, 0.75f);
        benchmark::DoNotOptimize(out->bits);
    }
    DestroyImage24(&out);
    DestroyImage24(&to);
    DestroyImage24(&from);
}
BENCHMARK(BM_BlendTwoPages)->Unit(benchmark::kMicrosecond);

void BM_PlainBlendTwoPages(benchmark::State& state) {
    Image24* from = TestPicture(kPageWidth, kPageHeight);
    Image24* to = TestPicture(kPageWidth, kPageHeight);
    Image24* out = CreateImageLike(nullptr, kPageWidth, kPageHeight);
    // One byte count drives all three buffers, which holds because the pictures have the same
    // dimensions.
    const size_t n = static_cast<size_t>(from->size);
    const BYTE* a = from->bits;
    const BYTE* b = to->bits;
    BYTE* o = out->bits;
    // Level 0.75 in 256ths, the weight of the second picture; the first gets the other 64. Bytes a
    // = 100 and b = 200 give (200 * 192 + 100 * 64) >> 8 = 175. The weights add up to 256, so the
    // result cannot exceed 255.
    const unsigned level = 192;
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i) {
            o[i] = static_cast<BYTE>((b[i] * level + a[i] * (256 - level)) >> 8);
        }
        benchmark::DoNotOptimize(out->bits);
    }
    DestroyImage24(&out);
    DestroyImage24(&to);
    DestroyImage24(&from);
}
BENCHMARK(BM_PlainBlendTwoPages)->Unit(benchmark::kMicrosecond);

}  // namespace
