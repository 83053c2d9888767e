// The tip window: where it goes near the screen's edges, how long it stays, how it looks.
#include "tip_wnd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "headless_driver.h"
#include "png_readback.h"

namespace {

using namespace std::chrono_literals;

// Tests a tip window on the headless driver: its place for a given cursor position, the time it
// stays, its behaviour without text and its colours. Each test creates its own tip, sets the text,
// moves the cursor where the place matters and calls Show. Timing and painting depend on messages,
// so those tests run the message loop before they look at the result.
TEST(TipWindow, StaysOnTheScreenNearItsEdges) {
    CKVFTipWnd tip;
    ASSERT_TRUE(tip.Create(nullptr));
    tip.SetText("Address of the page");
    // The expected rectangles are built from the measured text, so they hold for whichever font is
    // in use.
    const SIZE text = tip.MeasureText();
    ASSERT_GT(text.cx, 0);
    ASSERT_GT(text.cy, 0);
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        const char* name;
        POINT cursor;
        RECT expected;
    };
    // The tip is 8 wider and 4 higher than the text. Normally it starts 16 below the cursor, so
    // 100 gives 116. Near the bottom it ends 6 above the cursor: height - 10 - 6 = height - 16.
    // Near the right edge it is moved left until it ends at the screen's width.
    const Case cases[] = {
        {"below the cursor", {100, 100}, {100, 116, 100 + text.cx + 8, 116 + text.cy + 4}},
        {"above the bottom edge",
         {100, height - 10},
         {100, height - text.cy - 20, 100 + text.cx + 8, height - 16}},
        {"left of the right edge", {width - 5, 100}, {width - text.cx - 8, 116, width, 116 + text.cy + 4}},
    };
    for (const Case& c : cases) {
        SetCursorPos(c.cursor.x, c.cursor.y);
        tip.Show();
        RECT placed{};
        GetWindowRect(tip.GetHwnd(), &placed);
        EXPECT_TRUE(EqualRect(&placed, &c.expected)) << c.name << ": " << placed.left << "," << placed.top << ","
                                                     << placed.right << "," << placed.bottom;
        EXPECT_TRUE(IsWindowVisible(tip.GetHwnd())) << c.name;
    }
}

TEST(TipWindow, HidesTwoSecondsAfterTheLastShow) {
    // Measured from the last show, so that a loaded machine's late wake-ups cannot fail it:
    // the tip may hide late, never early.
    CKVFTipWnd tip;
    ASSERT_TRUE(tip.Create(nullptr));
    tip.SetText("Tip");
    SetCursorPos(50, 50);
    tip.Show();
    // One second of the first showing passes. If the second Show did not restart the time, the tip
    // would hide about a second after it and miss the 2000 ms minimum.
    pd::user::runMessageLoop(1000ms);
    // Taken before Show, so the measured time can't come out shorter than the real one.
    const auto lastShow = std::chrono::steady_clock::now();
    tip.Show();  // restarts the time
    ASSERT_TRUE(IsWindowVisible(tip.GetHwnd()));
    // The 6000 ms limit ends the wait if the tip never hides.
    EXPECT_TRUE(pd::user::runMessageLoopUntil([&] { return !IsWindowVisible(tip.GetHwnd()); }, 6000ms));
    const auto shownFor = std::chrono::steady_clock::now() - lastShow;
    EXPECT_FALSE(IsWindowVisible(tip.GetHwnd()));
    EXPECT_GE(shownFor, 2000ms);
    EXPECT_LT(shownFor, 5000ms);
    EXPECT_FALSE(tip.IsShown());
}

TEST(TipWindow, ShowsNothingWithoutText) {
    CKVFTipWnd tip;
    ASSERT_TRUE(tip.Create(nullptr));
    // Makes the window empty first, so the check below shows that Show did not give it a size.
    SetWindowPos(tip.GetHwnd(), nullptr, 0, 0, 0, 0, SWP_NOZORDER);
    tip.SetText(nullptr);
    tip.Show();
    EXPECT_FALSE(tip.IsShown());
    RECT placed{};
    GetWindowRect(tip.GetHwnd(), &placed);
    EXPECT_TRUE(IsRectEmpty(&placed));
    EXPECT_EQ(tip.MeasureText().cx, 0);
}

TEST(TipWindow, PaintsLightYellowInABlackFrame) {
    CKVFTipWnd tip;
    ASSERT_TRUE(tip.Create(nullptr));
    tip.SetText("W");
    SetCursorPos(200, 200);
    tip.Show();
    // The paint message has to be handled before pixels are read.
    pd::user::pumpMessages();
    RECT client{};
    GetClientRect(tip.GetHwnd(), &client);
    EXPECT_EQ(pd::user::windowPixel(tip.GetHwnd(), 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(pd::user::windowPixel(tip.GetHwnd(), client.right - 1, client.bottom - 1), RGB(0, 0, 0));
    EXPECT_EQ(pd::user::windowPixel(tip.GetHwnd(), 1, 1), RGB(255, 255, 224));
    EXPECT_EQ(pd::user::windowPixel(tip.GetHwnd(), client.right - 2, client.bottom - 2), RGB(255, 255, 224));

    // The same through a saved PNG read back by libpng: a one-pixel black frame round the fill.
    const std::string png = (std::filesystem::temp_directory_path() /
                             ("pagehost-tip-" + std::to_string(getpid()) + ".png")).string();
    ASSERT_TRUE(pd::user::saveWindowPng(tip.GetHwnd(), png.c_str()));
    int width = 0;
    int height = 0;
    std::vector<png_byte> rgb;
    ASSERT_TRUE(pd::user::readPngRgb(png, width, height, rgb));
    // Removed as soon as it is read, before the size checks can end the test.
    std::remove(png.c_str());
    ASSERT_EQ(width, client.right);
    ASSERT_EQ(height, client.bottom);
    // At least 4 each way, so the frame and the four inner corner pixels are all different pixels.
    ASSERT_GE(width, 4);
    ASSERT_GE(height, 4);
    const auto tipPngPixel = [&](int x, int y) {
        // Three bytes per pixel, row after row without padding. In an image 10 wide, pixel (1, 1)
        // starts at (10 + 1) * 3 = 33.
        const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        return RGB(rgb[at], rgb[at + 1], rgb[at + 2]);
    };
    // The whole border is walked, since the corner pixels checked above would not show a gap in a
    // side.
    for (int x = 0; x < width; ++x) {
        ASSERT_EQ(tipPngPixel(x, 0), RGB(0, 0, 0)) << x;
        ASSERT_EQ(tipPngPixel(x, height - 1), RGB(0, 0, 0)) << x;
    }
    for (int y = 0; y < height; ++y) {
        ASSERT_EQ(tipPngPixel(0, y), RGB(0, 0, 0)) << y;
        ASSERT_EQ(tipPngPixel(width - 1, y), RGB(0, 0, 0)) << y;
    }
    EXPECT_EQ(tipPngPixel(1, 1), RGB(255, 255, 224));
    EXPECT_EQ(tipPngPixel(width - 2, 1), RGB(255, 255, 224));
    EXPECT_EQ(tipPngPixel(1, height - 2), RGB(255, 255, 224));
    EXPECT_EQ(tipPngPixel(width - 2, height - 2), RGB(255, 255, 224));
}

}  // namespace
