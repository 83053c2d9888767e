// One frame of the fade, newsflash and wheel transitions on a page 1,728 x 1,296 pixels,
// played through the real families with a clock that jumps, next to plain loops doing the
// same pixel work (a blend of two 24-bit buffers, a blit of the area, pixman scaling and
// turning the picture into the area as a newsflash frame does).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

#include "../dvcore/anim/slide_transition.h"
#include "../dvcore/app/dv_app.h"
#include "../dvcore/document/document.h"
#include "../dvcore/document/page.h"
#include "dib_surface.h"

namespace {

constexpr int kWidth = 1728, kHeight = 1296;
constexpr BYTE kFast = 3;
constexpr DWORD kPastTheEnd = 1000000;

// A page-sized surface filled with a gradient.
struct Surface : DibSurface {
    explicit Surface(int seed) : DibSurface(kWidth, kHeight) {
        for (int y = 0; pixels && y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                pixels[size_t(y) * kWidth + size_t(x)] = uint32_t((x + seed) & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 |
                                                         uint32_t(seed * 37 & 0xFF);
            }
        }
    }
};

std::deque<DWORD>& Script() {
    static std::deque<DWORD> script;
    return script;
}

// When each reading was taken: a frame is drawn between two readings.
std::vector<std::chrono::steady_clock::time_point>& ReadingTimes() {
    static std::vector<std::chrono::steady_clock::time_point> times;
    return times;
}

// Scripted readings first, then one millisecond a reading.
DWORD ScriptedClock() {
    static DWORD now = 0;
    ReadingTimes().push_back(std::chrono::steady_clock::now());
    if (!Script().empty()) {
        now = Script().front();
        Script().pop_front();
    } else {
        ++now;
    }
    return now;
}

// A page whose buffer holds the old picture and whose screen is a surface; the new picture
// lies in a surface of its own.
struct TransitionPage {
    TransitionPage() : screen(1), oldPicture(2), newPicture(3) {
        page = doc.NewPage();
        page->SetSize(kWidth, kHeight);
        page->CreateRenderDCs(&screen.dc);
        page->SetTargetDC(screen.dc);
        PDSetEffectClock(&ScriptedClock);
    }
    ~TransitionPage() {
        PDSetEffectClock(nullptr);
        page->DeleteRenderDCs();
    }
    // The state before a transition: the old picture in the buffer.
    void Prepare() {
        HBITMAP background = CreateCompatibleBitmap(screen.dc, kWidth, kHeight);
        HDC dc = CreateCompatibleDC(screen.dc);
        HGDIOBJ previous = SelectObject(dc, background);
        BitBlt(dc, 0, 0, kWidth, kHeight, oldPicture.dc, 0, 0, SRCCOPY);
        SelectObject(dc, previous);
        DeleteDC(dc);
        page->SetBackgroundBitmap(background);
        page->SelectDrawBitmap();
    }
    bool Play(PDTransitionFamily family, WORD code, const std::vector<DWORD>& readings) {
        Script().assign(readings.begin(), readings.end());
        ReadingTimes().clear();
        const RECT area = {0, 0, kWidth, kHeight};
        return family(page->GetRenderDC(), &newPicture.dc, newPicture.bitmap, code, kFast, area, page, nullptr);
    }

    CDvApp app;
    CPDDocument doc{&app};
    CPDPage* page = nullptr;
    Surface screen;
    Surface oldPicture;
    Surface newPicture;
};

// Runs the family once per iteration with the given clock readings; the page is set up
// again outside the timing.
void RunTransition(benchmark::State& state, PDTransitionFamily family, WORD code, std::vector<DWORD> readings) {
    TransitionPage t;
    for (auto _ : state) {
        state.PauseTiming();
        t.Prepare();
        state.ResumeTiming();
        if (!t.Play(family, code, readings)) {
            state.SkipWithError("the transition did not run");
            break;
        }
        GdiFlush();
    }
    state.SetItemsProcessed(state.iterations());
}

// Each family twice: with only its final frame (the clock jumps past the end at once), and
// with one frame late in the transition before it; the difference is one frame. Fast
// speed: fade 600 ms over 11 steps, the wheel 500 ms over 50, newsflash 500 ms over 36.
// The fade's frame (level 0.75) blends the two pictures and draws the blend on the screen;
// the wheel's builds the eight sectors' region, clips and shows the whole area; the
// newsflash's (step 34.5) stretches, turns, clips and draws a picture nearly the area's size.
BENCHMARK_CAPTURE(RunTransition, fade_final_frame_only, DrawFadeTransition, 0x0701, {0, kPastTheEnd})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunTransition, fade_frame_plus_final, DrawFadeTransition, 0x0701, {0, 410, kPastTheEnd})
    ->Unit(benchmark::kMillisecond);
// With a second frame (level 0.86): the difference is one frame as the later ones run.
BENCHMARK_CAPTURE(RunTransition, fade_two_frames_plus_final, DrawFadeTransition, 0x0701,
                  {0, 410, 470, kPastTheEnd})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunTransition, wheel_final_frame_only, DrawWheel8Transition, 0x0F15, {0, kPastTheEnd})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunTransition, wheel_frame_plus_final, DrawWheel8Transition, 0x0F15, {0, 300, kPastTheEnd})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunTransition, newsflash_final_frame_only, DrawNewsflashTransition, 0x0F0A, {0, kPastTheEnd})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunTransition, newsflash_frame_plus_final, DrawNewsflashTransition, 0x0F0A,
                  {0, 479, kPastTheEnd})
    ->Unit(benchmark::kMillisecond);

// One frame alone, timed from the clock reading that starts it to the next one: the first
// frame is drawn after the second reading (the first is the transition's start).
void RunOneFrame(benchmark::State& state, PDTransitionFamily family, WORD code, std::vector<DWORD> readings,
                 size_t frame) {
    TransitionPage t;
    for (auto _ : state) {
        t.Prepare();
        if (!t.Play(family, code, readings) || ReadingTimes().size() < frame + 2) {
            state.SkipWithError("the transition did not run");
            break;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(ReadingTimes()[frame + 1] - ReadingTimes()[frame]).count());
    }
    state.SetItemsProcessed(state.iterations());
}

// The fade's first blended frame (level 0.75) and the second (level 0.86); newsflash at step
// 34.5. The fade copies both pictures before its first frame is due.
BENCHMARK_CAPTURE(RunOneFrame, fade_first_blended_frame, DrawFadeTransition, 0x0701, {0, 410, 470, kPastTheEnd}, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunOneFrame, fade_later_blended_frame, DrawFadeTransition, 0x0701, {0, 410, 470, kPastTheEnd}, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunOneFrame, newsflash_frame, DrawNewsflashTransition, 0x0F0A, {0, 479, kPastTheEnd}, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Baseline of the fade: a plain loop blending two 24-bit buffers, then a blit of the area.
void BM_PlainBlendAndBlit(benchmark::State& state) {
    const size_t stride = (size_t(kWidth) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> oldBits(stride * kHeight), newBits(stride * kHeight), out(stride * kHeight);
    for (size_t i = 0; i < oldBits.size(); ++i) {
        oldBits[i] = uint8_t(i * 7);
        newBits[i] = uint8_t(i * 13 + 5);
    }
    Surface screen(1);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, kHeight, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const unsigned level = 128;
    for (auto _ : state) {
        for (size_t i = 0; i < out.size(); ++i) {
            out[i] = uint8_t((newBits[i] * level + oldBits[i] * (256 - level)) >> 8);
        }
        benchmark::DoNotOptimize(out.data());
        SetDIBitsToDevice(screen.dc, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, out.data(), &info, DIB_RGB_COLORS);
        GdiFlush();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainBlendAndBlit)->Unit(benchmark::kMillisecond);

// Baseline of the wheel and newsflash: one plain blit of the area.
void BM_PlainBlitOfTheArea(benchmark::State& state) {
    Surface screen(1);
    Surface picture(3);
    for (auto _ : state) {
        BitBlt(screen.dc, 0, 0, kWidth, kHeight, picture.dc, 0, 0, SRCCOPY);
        GdiFlush();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainBlitOfTheArea)->Unit(benchmark::kMillisecond);

// Baseline of a newsflash frame (step 34.5 of 35): pixman scaling the new picture to 34.5/35
// of the area, turned by 345 degrees about the area's centre, into the screen.
void BM_PixmanScaleAndTurn(benchmark::State& state) {
    Surface screen(1);
    Surface picture(3);
    pixman_image_t* from =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, picture.pixels, kWidth * 4);
    pixman_image_t* to = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, screen.pixels, kWidth * 4);
    const double p = 34.5, scale = p / 35, angle = p * 10 * 3.14159265358979323846 / 180;
    // Screen to picture: about the centre, turned back and scaled up.
    pixman_f_transform_t t;
    pixman_f_transform_init_translate(&t, -kWidth / 2.0, -kHeight / 2.0);
    pixman_f_transform_rotate(&t, nullptr, std::cos(-angle), std::sin(-angle));
    pixman_f_transform_scale(&t, nullptr, 1 / scale, 1 / scale);
    pixman_f_transform_translate(&t, nullptr, kWidth / 2.0, kHeight / 2.0);
    pixman_transform_t fixed;
    pixman_transform_from_pixman_f_transform(&fixed, &t);
    pixman_image_set_transform(from, &fixed);
    pixman_image_set_filter(from, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(screen.pixels[0]);
    }
    state.SetItemsProcessed(state.iterations());
    pixman_image_unref(to);
    pixman_image_unref(from);
}
BENCHMARK(BM_PixmanScaleAndTurn)->Unit(benchmark::kMillisecond);

}  // namespace
