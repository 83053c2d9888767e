// Slide transitions under test: a page of W x H units drawn one pixel a unit with the buffers
// of a show (the old picture in the page's buffer and as its background, the new picture in a
// memory DC, a memory DC standing for the screen and showing the old picture), every frame
// operation of the page recorded, an effect clock that gives any scripted readings first and
// then advances by a set step at every reading (so that every busy loop ends and a run
// repeats), the screen captured at chosen moments, and a seeded generator.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../../objects/tests/drawing_surface.h"
#include "anim_clock.h"
#include "../../document/page.h"
#include "page_header.h"
#include "slide_transition.h"

// Paints a picture given pixel by pixel (0xRRGGBB) over a surface.
inline void PaintPicture(DrawingSurface& surface, DWORD (*color)(int, int)) {
    const int width = surface.Width();
    const int height = surface.Height();
    std::vector<DWORD> pixels;
    pixels.reserve(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels.push_back(color(x, y));
        }
    }
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    StretchDIBits(surface.Handle(), 0, 0, width, height, 0, 0, width, height, pixels.data(), &info, DIB_RGB_COLORS,
                  SRCCOPY);
}

class TransitionFixture : public ::testing::Test {
public:
    struct Frame {
        int operation;
        RECT rect;
        int flags;
        DWORD time;  // the effect clock when the page was asked
    };

    // The two pictures differ at every pixel and no pixel repeats within 256 lines, so a
    // misplaced copy shows.
    static DWORD OldColor(int x, int y) { return DWORD((x & 0xFF) << 16 | (y & 0xFF) << 8 | 0x20 | (x >> 8 & 3) << 2 | (y >> 8 & 3)); }
    static DWORD NewColor(int x, int y) { return DWORD((y & 0xFF) << 16 | (255 - (x & 0xFF)) << 8 | 0xC0 | (x >> 8 & 3) << 2 | (y >> 8 & 3)); }

protected:
    void SetUp() override { Prepare(400, 300); }

    void TearDown() override {
        PDSetPageFrameObserver(nullptr);
        PDSetEffectClock(nullptr);
        PDSetEffectRandom(nullptr);
        Current() = nullptr;
        Release();
    }

    using PixelRule = DWORD (*)(int, int);

    // A fresh page, pictures and screen of the size; the clock, its script, the captures and
    // the generator restart.
    void Prepare(int width, int height, PixelRule oldPicture = OldColor, PixelRule newPicture = NewColor) {
        Release();
        m_width = width;
        m_height = height;
        m_page = std::make_unique<CPDPage>(&m_doc);
        m_page->SetSize(width, height);
        m_screen = std::make_unique<DrawingSurface>(width, height);
        PaintPicture(*m_screen, oldPicture);
        m_new = std::make_unique<DrawingSurface>(width, height);
        PaintPicture(*m_new, newPicture);
        ASSERT_TRUE(m_page->CreateRenderDCs(m_screen->Dc()));
        m_page->SetBackgroundBitmap(ScreenCopy());
        m_page->SelectDrawBitmap();
        ASSERT_NE(m_page->GetDrawBitmap(), nullptr);
        m_page->SetTargetDC(m_screen->Handle());
        m_frames.clear();
        m_captures.clear();
        m_script.clear();
        m_readings = 0;
        m_captureReadings.clear();
        m_captureShows = 0;
        m_shots.clear();
        Clock() = 1000;
        ClockStep() = 1;
        Seed() = 12345;
        Current() = this;
        PDSetEffectClock(&ReadClock);
        PDSetEffectRandom(&NextRandom);
        PDSetPageFrameObserver(&Record);
    }

    // Plays the code through the player as the page's transition.
    bool Play(WORD code, BYTE speed = 3) {
        PDTransitionInfo info;
        info.effect = code;
        info.speed = speed;
        m_page->SetTransition(info);
        return DrawSlideTransition(m_page->GetRenderDC(), m_new->Dc(), NewBitmap(), m_page.get(), nullptr);
    }

    // Calls a family itself, over the whole page unless an area is given.
    bool PlayFamily(PDTransitionFamily family, WORD code, BYTE speed = 3) {
        return PlayFamilyIn(family, code, speed, Area());
    }
    bool PlayFamilyIn(PDTransitionFamily family, WORD code, BYTE speed, const RECT& area) {
        return family(m_page->GetRenderDC(), m_new->Dc(), NewBitmap(), code, speed, area, m_page.get(), nullptr);
    }

    HBITMAP NewBitmap() const { return static_cast<HBITMAP>(GetCurrentObject(m_new->Handle(), OBJ_BITMAP)); }
    RECT Area() const { return {0, 0, m_width, m_height}; }

    // The page's background after the transition: the buffer it composed.
    std::vector<DWORD> BackgroundPixels() const { return BitmapPixels(m_page->GetBackgroundBitmap()); }
    // A bitmap of the page's size as 0xRRGGBB pixels, top row first; empty when unreadable.
    std::vector<DWORD> BitmapPixels(HBITMAP bitmap) const {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), m_width, -m_height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        std::vector<DWORD> pixels(static_cast<size_t>(m_width) * m_height);
        HDC dc = CreateCompatibleDC(nullptr);
        const int lines = GetDIBits(dc, bitmap, 0, static_cast<UINT>(m_height),
                                    pixels.data(), &info, DIB_RGB_COLORS);
        DeleteDC(dc);
        if (lines != m_height) {
            return {};
        }
        for (DWORD& p : pixels) {
            p &= 0xFFFFFF;
        }
        return pixels;
    }
    std::vector<DWORD> Picture(DWORD (*color)(int, int)) const {
        std::vector<DWORD> pixels;
        pixels.reserve(static_cast<size_t>(m_width) * m_height);
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                pixels.push_back(color(x, y));
            }
        }
        return pixels;
    }
    // Pixels where the two pictures differ; 0 when equal.
    static size_t Differences(const std::vector<DWORD>& a, const std::vector<DWORD>& b) {
        if (a.size() != b.size()) {
            return a.size() + b.size();
        }
        size_t n = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            n += a[i] != b[i];
        }
        return n;
    }

    // Finishes (flags 6 or 14) and the shows of the run (paints with flags 0).
    int Finishes() const {
        int n = 0;
        for (const Frame& f : m_frames) {
            n += f.operation == kPDFramePaint && (f.flags == 6 || f.flags == 14);
        }
        return n;
    }
    std::vector<RECT> Shows() const {
        std::vector<RECT> out;
        for (const Frame& f : m_frames) {
            if (f.operation == kPDFramePaint && f.flags == 0) {
                out.push_back(f.rect);
            }
        }
        return out;
    }

    // The screen just before the frame operations with these indices; run again with the
    // same clock and seed to pick frames of a known run.
    void CaptureBefore(std::set<size_t> frames) { m_captureAt = std::move(frames); }
    // The screen into m_shots at the given clock reading (counted from 1), or at the first
    // reading once that many shows were made: for frames drawn past the page's operations.
    void CaptureAtReading(int reading) { m_captureReadings.push_back(reading); }
    void CaptureAfterShows(int shows) { m_captureShows = shows; }

    static DWORD& Clock() {
        static DWORD clock = 0;
        return clock;
    }
    static DWORD& ClockStep() {
        static DWORD step = 1;
        return step;
    }
    static uint32_t& Seed() {
        static uint32_t seed = 0;
        return seed;
    }

    TestApp m_app;
    CPDDocument m_doc{&m_app};
    std::unique_ptr<CPDPage> m_page;
    std::unique_ptr<DrawingSurface> m_screen;
    std::unique_ptr<DrawingSurface> m_new;
    int m_width = 0;
    int m_height = 0;
    std::vector<Frame> m_frames;
    std::set<size_t> m_captureAt;
    std::map<size_t, std::vector<DWORD>> m_captures;  // by frame index
    std::deque<DWORD> m_script;                       // clock readings given first, as they are
    std::vector<std::vector<DWORD>> m_shots;          // by reading or show count, in order

private:
    static TransitionFixture*& Current() {
        static TransitionFixture* current = nullptr;
        return current;
    }
    static DWORD ReadClock() {
        TransitionFixture* self = Current();
        if (!self) {
            return Clock() += ClockStep();
        }
        if (!self->m_script.empty()) {
            Clock() = self->m_script.front();
            self->m_script.pop_front();
        } else {
            Clock() += ClockStep();
        }
        ++self->m_readings;
        const bool atReading = !self->m_captureReadings.empty() && self->m_readings == self->m_captureReadings.front();
        if (atReading) {
            self->m_captureReadings.pop_front();
        }
        const bool atShows = self->m_captureShows > 0 && static_cast<int>(self->Shows().size()) == self->m_captureShows;
        if (atReading || atShows) {
            self->m_shots.push_back(self->m_screen->Pixels());
            self->m_captureShows = 0;
        }
        return Clock();
    }
    static int NextRandom() {
        Seed() = Seed() * 1103515245u + 12345u;
        return static_cast<int>(Seed() >> 16 & 0x7FFF);
    }
    static void Record(CPDPage*, int operation, const RECT& rect, int flags) {
        TransitionFixture* self = Current();
        if (!self) {
            return;
        }
        if (self->m_captureAt.count(self->m_frames.size())) {
            self->m_captures[self->m_frames.size()] = self->m_screen->Pixels();
        }
        self->m_frames.push_back({operation, rect, flags, Clock()});
    }

    // A bitmap holding what the screen shows.
    HBITMAP ScreenCopy() {
        HBITMAP bitmap = CreateCompatibleBitmap(m_screen->Handle(), m_width, m_height);
        HDC dc = CreateCompatibleDC(m_screen->Handle());
        HGDIOBJ old = SelectObject(dc, bitmap);
        BitBlt(dc, 0, 0, m_width, m_height, m_screen->Handle(), 0, 0, SRCCOPY);
        SelectObject(dc, old);
        DeleteDC(dc);
        return bitmap;
    }

    int m_readings = 0;
    std::deque<int> m_captureReadings;
    int m_captureShows = 0;

    void Release() {
        if (m_page) {
            m_page->DeleteRenderDCs();
            m_page->SetTargetDC(nullptr);
        }
        m_page.reset();
        m_screen.reset();
        m_new.reset();
    }
};
