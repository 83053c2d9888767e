// Picture hot paths: filtered rescaling of a full-HD frame and rotation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "image24.h"
#include "image_rotate.h"
#include "image_scale.h"
#include "image_tone.h"

namespace {

// A picture with gradients and some texture, so no pass takes a shortcut.
Image24* TestPicture(uint32_t width, uint32_t height) {
    Image24* image = CreateImageLike(nullptr, width, height);
    for (uint32_t y = 0; y < height; ++y) {
        BYTE* row = image->bits + static_cast<size_t>(y) * image->stride;
        for (uint32_t x = 0; x < width; ++x) {
            row[3 * x] = static_cast<BYTE>(x * 255 / width);
            row[3 * x + 1] = static_cast<BYTE>(y * 255 / height);
            row[3 * x + 2] = static_cast<BYTE>((x * 7 + y * 13) & 0xFF);
        }
    }
    return image;
}

void BM_RescaleFullHdTo800x600(benchmark::State& state) {
    Image24* source = TestPicture(1920, 1080);
    const int mode = static_cast<int>(state.range(0));
    for (auto _ : state) {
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
    const size_t n = static_cast<size_t>(from->size);
    const BYTE* a = from->bits;
    const BYTE* b = to->bits;
    BYTE* o = out->bits;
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
