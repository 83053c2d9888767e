// The shaped and picture transitions: growing shapes, the wheel's sectors, the spinning
// picture and the fade, played on a page whose screen is a memory surface.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <string>
#include <vector>

#include "png_readback.h"
#include "slide_transition.h"
#include "surface_dc.h"
#include "transition_fixture.h"
#include "../../graphics/tests/test_artefacts.h"

namespace {

constexpr int kWidth = 120;
constexpr int kHeight = 90;
constexpr BYTE kFast = 3;

// Old and new differ at every pixel (blue channel) and vary over the area, so a shifted or
// stretched copy shows.
DWORD OldPixel(int x, int y) { return DWORD(40 + x) << 16 | DWORD(20 + y) << 8 | 10; }
DWORD NewPixel(int x, int y) { return DWORD((x * 2) & 0xFF) << 16 | DWORD((y * 2 + 7) & 0xFF) << 8 | 230; }

struct Family {
    const char* name;
    PDTransitionFamily draw;
    WORD code;
};

const Family kFamilies[] = {
    {"circle", DrawCircleTransition, 0x0F05},   {"diamond", DrawDiamondTransition, 0x0F06},
    {"plus", DrawPlusTransition, 0x0F0B},       {"wedge", DrawWedgeTransition, 0x0F10},
    {"wheel1", DrawWheel1Transition, 0x0F11},   {"wheel2", DrawWheel2Transition, 0x0F12},
    {"wheel3", DrawWheel3Transition, 0x0F13},   {"wheel4", DrawWheel4Transition, 0x0F14},
    {"wheel8", DrawWheel8Transition, 0x0F15},   {"newsflash", DrawNewsflashTransition, 0x0F0A},
    {"fade", DrawFadeTransition, 0x0701},       {"fade smoothly", DrawFadeTransition, 0x0F09},
};

// The shared transition page at 120 x 90 with these pictures; the screen is also captured
// at clock readings or after shows, for frames drawn straight onto it.
class ShapedTransitions : public TransitionFixture {
protected:
    void SetUp() override { Restart(); }
    // A fresh page, screen state and clock for the next case of a table.
    void Restart() { Prepare(kWidth, kHeight, OldPixel, NewPixel); }

    bool Play(const Family& family, BYTE speed = kFast, RECT area = {0, 0, kWidth, kHeight}) {
        return PlayFamilyIn(family.draw, family.code, speed, area);
    }
};

DWORD ScreenAt(const std::vector<DWORD>& pixels, int x, int y) { return pixels[size_t(y) * kWidth + size_t(x)]; }

// The pixel at the given distance from the area's centre, degrees clockwise from 12 o'clock.
POINT OnClock(double degrees, double radius) {
    const double r = degrees * 3.14159265358979 / 180.0;
    return {LONG(kWidth / 2 + std::lround(radius * std::sin(r))), LONG(kHeight / 2 - std::lround(radius * std::cos(r)))};
}

// The fast fade's fixed-point level after a clock jump to 273 ms: 600 ms over 11 steps gives
// p = 5.005, level 0.5005.
int64_t FadeShareAt273() {
    const float level = 273.0f / (FadeSpeedFactor(kFast) * 1000.0f / 11.0f) * 0.1f;
    return int64_t(level * 32768.0f);
}

// Old x (1 - level) + new x level of each colour, in the fixed point of the share o.
DWORD Blended(DWORD oldPixel, DWORD newPixel, int64_t o) {
    DWORD out = 0;
    for (int shift : {0, 8, 16}) {
        const int64_t a = (oldPixel >> shift) & 0xFF, b = (newPixel >> shift) & 0xFF;
        out |= DWORD(((b * o) >> 15) + ((a * (32768 - o)) >> 15)) << shift;
    }
    return out;
}

}  // namespace

TEST_F(ShapedTransitions, EveryFamilyEndsWithTheNewPictureAndOneFinish) {
    const std::vector<DWORD> newPicture = Picture(NewPixel);
    for (const Family& family : kFamilies) {
        for (BYTE speed : {BYTE(1), BYTE(2), kFast}) {
            SCOPED_TRACE(std::string(family.name) + " speed " + std::to_string(speed));
            Restart();
            EXPECT_TRUE(Play(family, speed));
            EXPECT_EQ(Finishes(), 1);
            EXPECT_EQ(m_page->GetDrawBitmap(), nullptr);
            EXPECT_TRUE(BitmapPixels(m_page->GetBackgroundBitmap()) == newPicture);
            EXPECT_TRUE(m_screen->Pixels() == newPicture);
        }
    }
}

// Only the area changes: on a small part of the page (smaller than newsflash has steps)
// the rest of the screen and buffer keep the old picture.
TEST_F(ShapedTransitions, ASmallAreaChangesOnlyItself) {
    const RECT area = {0, 0, 20, 15};
    for (const Family& family : kFamilies) {
        SCOPED_TRACE(family.name);
        Restart();
        EXPECT_TRUE(Play(family, kFast, area));
        EXPECT_EQ(Finishes(), 1);
        const std::vector<DWORD> background = BitmapPixels(m_page->GetBackgroundBitmap());
        const std::vector<DWORD> screen = m_screen->Pixels();
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool inside = x < area.right && y < area.bottom;
                const DWORD want = inside ? NewPixel(x, y) : OldPixel(x, y);
                ASSERT_EQ(background[size_t(y) * kWidth + size_t(x)], want) << x << "," << y;
                ASSERT_EQ(ScreenAt(screen, x, y), want) << x << "," << y;
            }
        }
    }
}

// The first frame's progress is set by a scripted clock jump (fast: 500 ms over 18 steps).
TEST_F(ShapedTransitions, CircleHasItsFullSemiAxesFromStep17) {
    // Semi-axes 84 x 63 pass through the corners of 120 x 90 about the centre (60, 45).
    const RECT full = {60 - 84, 45 - 63, 60 + 84, 45 + 63};
    struct Case {
        DWORD reading;
        bool isFull;
    } cases[] = {{473, true}, {458, false}, {520, true}};  // p = 17.03, 16.49, 18.72
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reading);
        Restart();
        m_script = {0, c.reading};
        ASSERT_TRUE(Play(kFamilies[0]));
        const std::vector<RECT> shows = Shows();
        ASSERT_FALSE(shows.empty());
        const RECT first = shows.front();
        EXPECT_EQ(EqualRect(&first, &full) != 0, c.isFull)
            << first.left << "," << first.top << "," << first.right << "," << first.bottom;
        EXPECT_LE(first.right - first.left, full.right - full.left);
    }
}

TEST_F(ShapedTransitions, WedgeIsTheWholeCircleFromStep25) {
    const POINT below = {kWidth / 2, kHeight - 5};  // 6 o'clock, the wedge's last gap
    const POINT above = {kWidth / 2, 5};
    struct Case {
        DWORD reading;
        bool whole;
    } cases[] = {{485, true}, {470, false}};  // p = 25.22, 24.44 (500 ms over 26 steps)
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reading);
        Restart();
        m_script = {0, c.reading};
        CaptureAfterShows(1);
        ASSERT_TRUE(Play(kFamilies[3]));
        ASSERT_EQ(m_shots.size(), 1u);
        const std::vector<DWORD>& frame = m_shots[0];
        EXPECT_EQ(ScreenAt(frame, above.x, above.y), NewPixel(above.x, above.y));
        if (c.whole) {
            EXPECT_TRUE(frame == Picture(NewPixel));
        } else {
            EXPECT_EQ(ScreenAt(frame, below.x, below.y), OldPixel(below.x, below.y));
            EXPECT_EQ(ScreenAt(frame, below.x + 2, below.y - 8), OldPixel(below.x + 2, below.y - 8));
        }
    }
}

// Fast: 500 ms over 50 steps, so every 10 readings add exactly one step; after 20 steps each
// sector has swept trunc(20 x 45 / 49) = 18 degrees.
TEST_F(ShapedTransitions, WheelWithEightSpokesSweepsEachSectorClockwiseFromItsSpoke) {
    CaptureAfterShows(20);
    ASSERT_TRUE(Play(kFamilies[8]));
    ASSERT_EQ(m_shots.size(), 1u);
    const std::vector<DWORD>& frame = m_shots[0];
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE("spoke at " + std::to_string(45 * k) + " degrees");
        for (double radius : {20.0, 35.0}) {
            const POINT swept = OnClock(45 * k + 9, radius);
            const POINT ahead = OnClock(45 * k + 30, radius);
            const POINT behind = OnClock(45 * k - 4, radius);
            EXPECT_EQ(ScreenAt(frame, swept.x, swept.y), NewPixel(swept.x, swept.y));
            EXPECT_EQ(ScreenAt(frame, ahead.x, ahead.y), OldPixel(ahead.x, ahead.y));
            EXPECT_EQ(ScreenAt(frame, behind.x, behind.y), OldPixel(behind.x, behind.y));
        }
    }
}

// A whole frame checked pixel by pixel: the clock jumps to 200 ms of the fast 500, and each
// pixel far enough from the centre and from an edge of the shape shows the picture its
// angle (clockwise from 12 o'clock) calls for.
TEST_F(ShapedTransitions, WedgeAndWheelFramesRevealTheirAngles) {
    struct Case {
        const Family& family;
        int steps;
        int spokes;  // 0: the wedge
    } cases[] = {{kFamilies[3], 26, 0}, {kFamilies[4], 19, 1}, {kFamilies[5], 26, 2},
                 {kFamilies[6], 32, 3}, {kFamilies[7], 38, 4}, {kFamilies[8], 50, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family.name);
        Restart();
        m_script = {0, 200};
        CaptureAfterShows(1);
        ASSERT_TRUE(Play(c.family));
        ASSERT_EQ(m_shots.size(), 1u);
        const double p = 200.0 / (500.0 / c.steps);
        const double sector = c.spokes ? 360.0 / c.spokes : 360.0;
        // The wedge opens a degrees both ways from 12 o'clock; a wheel sweeps each sector.
        const double open = c.spokes ? std::trunc(p * sector / (c.steps - 1)) : std::trunc(p * 7.2);
        int checked = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const double dx = x + 0.5 - kWidth / 2, dy = y + 0.5 - kHeight / 2;
                const double distance = std::hypot(dx, dy);
                if (distance < 12) {
                    continue;
                }
                double angle = std::atan2(dx, -dy) * 180.0 / 3.14159265358979;
                angle += angle < 0 ? 360.0 : 0.0;
                const double margin = 1.0 + 1.5 / distance * 180.0 / 3.14159265358979;
                // Degrees past the nearest edge inside the shape (positive) or outside it.
                double inside;
                if (c.spokes) {
                    const double into = std::fmod(angle, sector);
                    inside = std::min(into, open - into);
                    inside = into < open ? inside : -std::min(into - open, sector - into);
                } else {
                    const double fromNoon = std::min(angle, 360.0 - angle);
                    inside = open - fromNoon;
                }
                if (std::abs(inside) < margin) {
                    continue;
                }
                ++checked;
                const DWORD want = inside > 0 ? NewPixel(x, y) : OldPixel(x, y);
                ASSERT_EQ(ScreenAt(m_shots[0], x, y), want) << x << "," << y << " at " << angle << " degrees";
            }
        }
        EXPECT_GT(checked, kWidth * kHeight / 2);
    }
}

TEST_F(ShapedTransitions, NewsflashDrawsTheWholePictureUprightFromStep36) {
    m_script = {0, 501};  // p = 36.07 (500 ms over 36 steps)
    CaptureAtReading(3);  // the first frame is drawn after the second reading
    ASSERT_TRUE(Play(kFamilies[9]));
    ASSERT_EQ(m_shots.size(), 1u);
    EXPECT_TRUE(m_shots[0] == Picture(NewPixel));
}

TEST_F(ShapedTransitions, NewsflashGrowsAndTurnsAboutTheCentre) {
    m_script = {0, 250};  // p = 18: half size, half a turn
    CaptureAtReading(3);
    ASSERT_TRUE(Play(kFamilies[9]));
    ASSERT_EQ(m_shots.size(), 1u);
    const std::vector<DWORD>& frame = m_shots[0];
    // The corners stay old; around the centre the new picture stands upside down.
    EXPECT_EQ(ScreenAt(frame, 2, 2), OldPixel(2, 2));
    EXPECT_EQ(ScreenAt(frame, kWidth - 3, kHeight - 3), OldPixel(kWidth - 3, kHeight - 3));
    for (int dy = -12; dy <= 12; dy += 4) {
        for (int dx = -20; dx <= 20; dx += 8) {
            const DWORD shown = ScreenAt(frame, kWidth / 2 + dx, kHeight / 2 + dy);
            EXPECT_EQ(shown & 0xFF, 230u) << dx << "," << dy;  // the new picture's blue
            // Half a turn: right of the centre shows the picture's left half, whose red is
            // below the middle column's, and the other way round.
            const DWORD red = (shown >> 16) & 0xFF;
            if (dx != 0) {
                EXPECT_EQ(red < DWORD(kWidth), dx > 0) << dx << "," << dy << " red " << red;
            }
        }
    }
}

// Every pixel of the area is old x (1 - level) + new x level in fixed point, and nothing
// outside it changes; on the wide page the area spans several of the bands a frame is
// drawn in, the last one short.
TEST_F(ShapedTransitions, FadeFrameBlendsTheTwoPicturesOverTheWholeArea) {
    struct Case {
        int width, height;
        RECT area;
    } cases[] = {{kWidth, kHeight, {0, 0, kWidth, kHeight}}, {1000, 240, {13, 7, 989, 235}}, {1000, 240, {0, 0, 1000, 240}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " wide, area from " + std::to_string(c.area.left));
        Prepare(c.width, c.height, OldColor, NewColor);
        m_script = {0, 273};
        CaptureAtReading(3);
        ASSERT_TRUE(PlayFamilyIn(DrawFadeTransition, 0x0701, kFast, c.area));
        ASSERT_EQ(m_shots.size(), 1u);
        const int64_t o = FadeShareAt273();
        const std::vector<DWORD>& frame = m_shots[0];
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const POINT at = {x, y};
                const DWORD want = PtInRect(&c.area, at) ? Blended(OldColor(x, y), NewColor(x, y), o) : OldColor(x, y);
                ASSERT_EQ(frame[size_t(y) * size_t(c.width) + size_t(x)] & 0xFFFFFF, want) << x << "," << y;
            }
        }
    }
}

// On a screen that clips, moves, scales, flips or turns its coordinates, a fade frame lands
// where a blit of the whole blend would, as the final frame does; the area is tall enough for
// several bands, whose seams would show under a scale that is not whole.
TEST_F(ShapedTransitions, FadeFrameOnAMappedScreenIsABlitOfTheBlend) {
    enum Mapping { kClip, kOrigin, kScale2, kScale2To3, kFlipY, kWorldScale, kWorldTurn };
    const std::pair<Mapping, const char*> cases[] = {
        {kClip, "clip"},          {kOrigin, "window origin"},  {kScale2, "viewport x2"},   {kScale2To3, "window 3 to 2"},
        {kFlipY, "y flipped"},    {kWorldScale, "world x0.7"}, {kWorldTurn, "world turned"}};
    constexpr int kPageWidth = 1000, kPageHeight = 240;
    const RECT area = {13, 7, 989, 235};
    const int w = area.right - area.left, h = area.bottom - area.top;
    const int64_t o = FadeShareAt273();
    for (const auto& [mapping, name] : cases) {
        SCOPED_TRACE(name);
        Prepare(kPageWidth, kPageHeight, OldColor, NewColor);
        DrawingSurface expected(kPageWidth, kPageHeight);
        PaintPicture(expected, OldColor);
        for (HDC dc : {m_screen->Handle(), expected.Handle()}) {
            switch (mapping) {
            case kClip: {
                HRGN region = CreateEllipticRgn(0, 0, 60, 50);
                SelectClipRgn(dc, region);
                DeleteObject(region);
                break;
            }
            case kOrigin:
                SetWindowOrgEx(dc, 4, 3, nullptr);
                break;
            case kScale2:
                SetMapMode(dc, MM_ANISOTROPIC);
                SetWindowExtEx(dc, 1, 1, nullptr);
                SetViewportExtEx(dc, 2, 2, nullptr);
                break;
            case kScale2To3:
                SetMapMode(dc, MM_ANISOTROPIC);
                SetWindowExtEx(dc, 3, 3, nullptr);
                SetViewportExtEx(dc, 2, 2, nullptr);
                break;
            case kFlipY:
                SetMapMode(dc, MM_ANISOTROPIC);
                SetWindowExtEx(dc, 1, 1, nullptr);
                SetViewportExtEx(dc, 1, -1, nullptr);
                SetViewportOrgEx(dc, 0, kPageHeight, nullptr);
                break;
            case kWorldScale:
            case kWorldTurn: {
                SetGraphicsMode(dc, GM_ADVANCED);
                const XFORM scale = {0.7f, 0, 0, 0.7f, 0, 0}, turn = {0.866f, 0.5f, -0.5f, 0.866f, 40, -300};
                SetWorldTransform(dc, mapping == kWorldScale ? &scale : &turn);
                break;
            }
            }
        }
        m_script = {0, 273};
        CaptureAtReading(3);
        ASSERT_TRUE(PlayFamilyIn(DrawFadeTransition, 0x0701, kFast, area));
        ASSERT_EQ(m_shots.size(), 1u);
        // The blend of the pictures' pixels under the area, blitted from a DIB section.
        HDC memory = CreateCompatibleDC(expected.Handle());
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(dib, nullptr);
        const size_t stride = size_t(w * 3 + 3) & ~size_t(3);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const DWORD v = Blended(OldColor(area.left + x, area.top + y), NewColor(area.left + x, area.top + y), o);
                BYTE* p = static_cast<BYTE*>(bits) + size_t(h - 1 - y) * stride + size_t(x) * 3;
                p[0] = BYTE(v), p[1] = BYTE(v >> 8), p[2] = BYTE(v >> 16);
            }
        }
        const HGDIOBJ previous = SelectObject(memory, dib);
        BitBlt(expected.Handle(), area.left, area.top, w, h, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
        DeleteObject(dib);
        DeleteDC(memory);
        EXPECT_EQ(Differences(m_shots[0], expected.Pixels()), 0u);
    }
}

TEST_F(ShapedTransitions, AFamilyThatCannotRunReportsItWithoutFinishing) {
    const RECT huge = {0, 0, 20000, 20000};  // no 24-bit picture of this size can be made
    struct Case {
        const char* name;
        const Family& family;
        bool noScreen;
        RECT area;
        bool newInBuffer;
    } cases[] = {
        {"circle without a screen to clip", kFamilies[0], true, {0, 0, kWidth, kHeight}, true},
        {"diamond without a screen to clip", kFamilies[1], true, {0, 0, kWidth, kHeight}, true},
        {"wedge without a screen to clip", kFamilies[3], true, {0, 0, kWidth, kHeight}, true},
        {"wheel without a screen to clip", kFamilies[8], true, {0, 0, kWidth, kHeight}, true},
        {"newsflash picture too large", kFamilies[9], false, huge, false},
        {"fade copies too large", kFamilies[10], false, huge, true},
        {"circle on an empty area", kFamilies[0], false, {10, 10, 10, 50}, false},
        {"plus on an empty area", kFamilies[2], false, {10, 10, 50, 10}, false},
        {"wheel on an inverted area", kFamilies[4], false, {50, 50, 10, 10}, false},
        {"newsflash on an empty area", kFamilies[9], false, {0, 0, 0, 0}, false},
        {"fade on an empty area", kFamilies[11], false, {0, 0, 0, 0}, false},
        {"wedge on an area past any screen", kFamilies[3], false, {-2000000000, 0, 2000000000, 90}, false},
        {"circle on an area past any screen", kFamilies[0], false, {0, 0, kWidth, 0x7FFFFFFF}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        if (c.noScreen) {
            m_page->SetTargetDC(nullptr);
        }
        EXPECT_FALSE(Play(c.family, kFast, c.area));
        EXPECT_EQ(Finishes(), 0);
        EXPECT_NE(m_page->GetDrawBitmap(), nullptr);
        EXPECT_TRUE(m_screen->Pixels() == Picture(OldPixel));
        // The fade's fallback leaves the new picture in the buffer for the player to show.
        EXPECT_TRUE(BitmapPixels(m_page->GetDrawBitmap()) == Picture(c.newInBuffer ? NewPixel : OldPixel));
    }
}

TEST_F(ShapedTransitions, AWheelNeedsSpokesAndSteps) {
    const RECT area = {0, 0, kWidth, kHeight};
    for (auto [steps, spokes] : {std::pair{19, 0}, {19, -3}, {19, 361}, {1, 4}, {0, 4}}) {
        SCOPED_TRACE(std::to_string(steps) + " steps, " + std::to_string(spokes) + " spokes");
        EXPECT_FALSE(DrawWheelTransition(m_page->GetRenderDC(), m_new->Dc(), NewBitmap(), 0x0F11, kFast, area, m_page.get(),
                                         nullptr, steps, spokes));
    }
    EXPECT_EQ(Finishes(), 0);
    EXPECT_TRUE(m_frames.empty());
}

// One strip of frames per family (a quarter, half, three quarters through and the end),
// kept beside the test programs and read back through an independent PNG decoder.
TEST_F(ShapedTransitions, StripOfFramesIsWrittenAsPng) {
    const Family strip[] = {kFamilies[0], kFamilies[1], kFamilies[2], kFamilies[3],
                            kFamilies[6], kFamilies[9], kFamilies[10]};
    constexpr int kColumns = 4;
    DrawingSurface sheet(kWidth * kColumns, kHeight * int(std::size(strip)));
    for (size_t row = 0; row < std::size(strip); ++row) {
        SCOPED_TRACE(strip[row].name);
        Restart();
        const int duration = strip[row].draw == DrawFadeTransition ? 600 : 500;
        for (int column = 1; column < kColumns; ++column) {
            CaptureAtReading(duration * column / kColumns);
        }
        ASSERT_TRUE(Play(strip[row]));
        m_shots.push_back(m_screen->Pixels());
        ASSERT_EQ(m_shots.size(), size_t(kColumns));
        for (int column = 0; column < kColumns; ++column) {
            const std::vector<DWORD>& frame = m_shots[size_t(column)];
            int changed = 0;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const DWORD p = ScreenAt(frame, x, y);
                    changed += p != OldPixel(x, y);
                    SetPixel(sheet.Handle(), column * kWidth + x, int(row) * kHeight + y,
                             RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
                }
            }
            // Every frame in the strip is a picture in between, the last one the new picture.
            if (column == 0) {
                EXPECT_GT(changed, 0);
                EXPECT_FALSE(frame == Picture(NewPixel));
            } else if (column + 1 == kColumns) {
                EXPECT_TRUE(frame == Picture(NewPixel));
            }
        }
    }
    const std::string path = TestArtefactPath("shaped_transitions_strip.png");
    ASSERT_TRUE(PdSaveDcPng(sheet.Handle(), path.c_str())) << path;
    int width = 0;
    int height = 0;
    std::vector<png_byte> rgb;
    ASSERT_TRUE(pd::user::readPngRgb(path, width, height, rgb));
    ASSERT_EQ(width, sheet.Width());
    ASSERT_EQ(height, sheet.Height());
    std::vector<DWORD> read(rgb.size() / 3);
    for (size_t i = 0; i < read.size(); ++i) {
        read[i] = DWORD(rgb[3 * i]) << 16 | DWORD(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    }
    EXPECT_TRUE(read == sheet.Pixels());
}

namespace {

// Pictures for areas wider than a colour channel: blue alone tells old from new.
DWORD OldWidePixel(int x, int y) { return DWORD(x & 0xFF) << 16 | DWORD(y & 0xFF) << 8 | 10; }
DWORD NewWidePixel(int x, int y) { return DWORD((x * 3) & 0xFF) << 16 | DWORD((y * 5) & 0xFF) << 8 | 230; }

}  // namespace

// Late steps on a large area, where one degree of the wedge is several pixels at the rim:
// the half-angle is trunc(p x 7.2) degrees each way from 12 o'clock, so the pixels just
// inside that angle show the new picture and those just past it still show the old one.
TEST_F(ShapedTransitions, WedgeLateStepsOpenTruncatedHalfAngles) {
    constexpr int kSide = 800;
    struct Case {
        DWORD reading;  // fast: 500 ms over 26 steps
        int half;       // trunc(p x 7.2)
    } cases[] = {{440, 164}, {470, 175}, {300, 112}};  // p = 22.88, 24.44, 15.6
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reading);
        Prepare(kSide, kSide, OldWidePixel, NewWidePixel);
        m_script = {0, c.reading};
        CaptureAfterShows(1);
        ASSERT_TRUE(PlayFamilyIn(DrawWedgeTransition, 0x0F10, kFast, {0, 0, kSide, kSide}));
        ASSERT_EQ(m_shots.size(), 1u);
        const std::vector<DWORD>& frame = m_shots[0];
        EXPECT_EQ(c.half, static_cast<int>(c.reading / (500.0f / 26.0f) * 7.2f));
        const auto at = [&](double degrees, double radius) {
            const double r = degrees * 3.14159265358979 / 180.0;
            const int x = kSide / 2 + static_cast<int>(std::lround(radius * std::sin(r)));
            const int y = kSide / 2 - static_cast<int>(std::lround(radius * std::cos(r)));
            return std::make_pair(frame[size_t(y) * kSide + size_t(x)], std::make_pair(x, y));
        };
        // At a radius of 380 a third of a degree is over two pixels.
        for (double side : {1.0, -1.0}) {
            for (double radius : {250.0, 380.0}) {
                const auto in = at(side * (c.half - 0.35), radius);
                const auto out = at(side * (c.half + 0.35), radius);
                EXPECT_EQ(in.first, NewWidePixel(in.second.first, in.second.second)) << side << " " << radius;
                EXPECT_EQ(out.first, OldWidePixel(out.second.first, out.second.second)) << side << " " << radius;
            }
        }
        // The gap about 6 o'clock is still closed to the new picture.
        const auto bottom = at(180.0, 380.0);
        EXPECT_EQ(bottom.first, OldWidePixel(bottom.second.first, bottom.second.second));
    }
}
