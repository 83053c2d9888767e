/*
 * Checks which windows are painted, in what order, and which pixels change. Tests with logged
 * windows count paint messages; the others give windows a plain background or a painting procedure
 * and read pixels back from the window surface or from a saved PNG. The usual course is to create
 * windows, pump once to finish their first paint, then invalidate, move or scroll something and
 * pump again. Without that first pump, the whole window would still be invalid and a later check
 * could not tell what the change repainted. Pixels next to each expected edge are read as well,
 * since right and bottom edges are exclusive.
 */
#include "headless_driver.h"
#include "png_readback.h"
#include "message_log.h"

#include <gtest/gtest.h>
#include <win32/resource_counts.h>



#include <cstdio>
#include <filesystem>

using pd::user::testing::createLogWindow;
using pd::user::testing::MessageLog;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// Leaves everything to the default handling: its WM_PAINT brings on an erase with the class brush,
// so the background colour is all that such a window shows.
LRESULT CALLBACK solidProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A class that erases with a system colour (index + 1 in place of a brush). A test that
// changes its class's background names itself as `owner`: a class is shared by every window
// of it, so the change would otherwise reach the windows of the tests that follow.
const char* solidClass(int sysColor, const std::string& owner = "") {
    // Owns the class names for the rest of the process. Map nodes don't move when others are
    // added, so a pointer handed out earlier stays valid. Finding a name here also means its class
    // was registered before, and registering it twice would fail.
    static std::map<std::pair<int, std::string>, std::string> names;
    auto it = names.find({sysColor, owner});
    if (it != names.end()) {
        return it->second.c_str();
    }
    std::string name = "Solid" + std::to_string(sysColor) + owner;
    WNDCLASSA wc{};
    wc.lpfnWndProc = solidProc;
    // The added 1 keeps colour index 0 from turning into a null brush, which would mean no
    // background at all.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(sysColor + 1));
    wc.lpszClassName = name.c_str();
    RegisterClassA(&wc);
    // Returns the text of the map's own copy, because the local name ends with this call.
    return names.emplace(std::make_pair(sysColor, owner), name).first->second.c_str();
}

// Holds the top-level windows of a test and destroys them when it ends, even if an assertion
// stopped it early. Child windows needn't be kept, since they are destroyed with their parent.
class Painting : public ::testing::Test {
protected:
    void SetUp() override { MessageLog::instance().clear(); }
    void TearDown() override {
        for (HWND w : windows_) {
            DestroyWindow(w);
        }
        // Pumping after the windows are gone empties the queue for the next test; clearing the log
        // last also drops what the destruction recorded and the test's hook.
        pd::user::pumpMessages();
        MessageLog::instance().clear();
    }
    HWND keep(HWND w) {
        windows_.push_back(w);
        return w;
    }
    std::vector<HWND> windows_;
};

TEST_F(Painting, ShownWindowGetsOnePaintForItsWholeClientArea) {
    keep(createLogWindow(WS_OVERLAPPED | WS_VISIBLE, 0, 0, 60, 40));
    RECT paintRect{};
    MessageLog::instance().setHook([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT& r) {
        if (m == WM_PAINT) {
            PAINTSTRUCT ps;
            // BeginPaint can send WM_ERASEBKGND back through the same procedure while the hook
            // runs. A hook that answers WM_PAINT must call BeginPaint or validate the area some
            // other way, or the window stays invalid and is asked to paint again and again.
            BeginPaint(h, &ps);
            paintRect = ps.rcPaint;
            EndPaint(h, &ps);
            r = 0;
            return true;
        }
        return false;
    });
    pd::user::pumpMessages();
    EXPECT_EQ(MessageLog::instance().messages(WM_PAINT).size(), 1u);
    EXPECT_EQ(MessageLog::instance().messages(WM_ERASEBKGND).size(), 1u);
    // The expected rectangle is as large as the window itself, so the test counts on a client area
    // of the full 60 by 40.
    EXPECT_EQ(paintRect.right, 60);
    EXPECT_EQ(paintRect.bottom, 40);
    pd::user::pumpMessages();
    EXPECT_EQ(MessageLog::instance().messages(WM_PAINT).size(), 1u);  // validated by BeginPaint
}

TEST_F(Painting, InvalidRectsAddUpAndValidationRemovesThem) {
    HWND w = keep(createLogWindow(WS_OVERLAPPED | WS_VISIBLE, 0, 0, 100, 100));
    // A new visible window is invalid as a whole. Painting it first leaves an empty update region
    // for the two rectangles to build on.
    pd::user::pumpMessages();
    RECT a{10, 10, 20, 20};
    RECT b{50, 40, 60, 70};
    InvalidateRect(w, &a, FALSE);
    InvalidateRect(w, &b, FALSE);
    RECT u;
    ASSERT_TRUE(GetUpdateRect(w, &u, FALSE));
    // The result is the box around both parts, (10,10) to (60,70), although the space between them
    // is still valid.
    EXPECT_EQ(u.left, 10);
    EXPECT_EQ(u.top, 10);
    EXPECT_EQ(u.right, 60);
    EXPECT_EQ(u.bottom, 70);
    // Taking b away leaves just a, so the right edge falls back from 60 to 20. The null rectangle
    // then validates the whole client area.
    ValidateRect(w, &b);
    GetUpdateRect(w, &u, FALSE);
    EXPECT_EQ(u.right, 20);
    ValidateRect(w, nullptr);
    EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));
    RECT outside{200, 200, 300, 300};
    InvalidateRect(w, &outside, TRUE);  // clipped to the client area: nothing
    EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));
}

TEST_F(Painting, ParentsPaintBeforeChildrenAndClipChildrenKeepsThemOut) {
    HWND top = keep(createLogWindow(WS_OVERLAPPED | WS_VISIBLE, 0, 0, 100, 100));
    HWND child = createLogWindow(WS_CHILD | WS_VISIBLE, 10, 10, 30, 30, top, 1);
    pd::user::pumpMessages();
    MessageLog::instance().clear();
    // This area covers the child, which takes up x and y 10 to 39. Without WS_CLIPCHILDREN,
    // invalidating the parent there invalidates the child too, and both paint.
    RECT over{0, 0, 50, 50};
    InvalidateRect(top, &over, TRUE);
    pd::user::pumpMessages();
    EXPECT_EQ(MessageLog::instance().sequence({WM_PAINT}),
              (std::vector<std::pair<HWND, UINT>>{{top, WM_PAINT}, {child, WM_PAINT}}));

    // With the style set, the child's area is left out of the parent's update region, so the same
    // call makes the parent paint alone. The log is cleared so that the earlier pair doesn't
    // count.
    SetWindowLongA(top, GWL_STYLE, GetWindowLongA(top, GWL_STYLE) | WS_CLIPCHILDREN);
    MessageLog::instance().clear();
    InvalidateRect(top, &over, TRUE);
    pd::user::pumpMessages();
    EXPECT_EQ(MessageLog::instance().sequence({WM_PAINT}), (std::vector<std::pair<HWND, UINT>>{{top, WM_PAINT}}));
}

// A filter naming the parent finds its child's paint (the child belongs to it), without
// taking the window table's lock a second time.
TEST_F(Painting, PeekingForAParentFindsItsChildsPaint) {
    HWND top = keep(createLogWindow(WS_OVERLAPPED | WS_VISIBLE, 0, 0, 100, 100));
    HWND child = createLogWindow(WS_CHILD | WS_VISIBLE, 10, 10, 30, 30, top, 1);
    HWND other = keep(createLogWindow(WS_OVERLAPPED | WS_VISIBLE, 120, 0, 50, 50));
    // Finishes the first paints of all three windows, so that the paint messages below come from
    // the two windows invalidated next and top has none of its own.
    pd::user::pumpMessages();
    InvalidateRect(child, nullptr, TRUE);
    InvalidateRect(other, nullptr, TRUE);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, top, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    EXPECT_EQ(msg.hwnd, child);
    // The other top-level window's paint does not pass the filter.
    ValidateRect(child, nullptr);
    EXPECT_FALSE(PeekMessageA(&msg, top, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

TEST_F(Painting, HiddenWindowsAreNotPaintedUntilShown) {
    HWND w = keep(createLogWindow(WS_OVERLAPPED, 0, 0, 20, 20));
    // A hidden window gets no WM_PAINT, whatever is invalidated. The count of 1 at the end
    // therefore belongs to ShowWindow and UpdateWindow.
    InvalidateRect(w, nullptr, TRUE);
    pd::user::pumpMessages();
    EXPECT_TRUE(MessageLog::instance().messages(WM_PAINT).empty());
    ShowWindow(w, SW_SHOW);
    UpdateWindow(w);  // paints at once, without the loop
    EXPECT_EQ(MessageLog::instance().messages(WM_PAINT).size(), 1u);
}

TEST_F(Painting, OnlyTheInvalidPartIsRepainted) {
    // Uses a class of its own because the test changes the class background.
    HWND w = keep(CreateWindowExA(0, solidClass(COLOR_WINDOW, "Repaint"), "", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30,
                                  nullptr, nullptr, nullptr, nullptr));
    pd::user::pumpMessages();
    EXPECT_EQ(pd::user::windowPixel(w, 5, 5), kWhite);
    // A new class brush doesn't touch pixels already drawn; it is used by the next erase. The new
    // colour thus marks exactly what is repainted.
    SetClassLongPtrA(w, GCLP_HBRBACKGROUND, COLOR_HIGHLIGHT + 1);
    RECT part{10, 5, 20, 15};
    InvalidateRect(w, &part, TRUE);
    pd::user::pumpMessages();
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    // The part spans x 10 to 19 and y 5 to 14. Its first and last pixels have the new colour,
    // while x 9, x 20 and y 15 just outside stay white.
    EXPECT_EQ(pd::user::windowPixel(w, 10, 5), highlight);
    EXPECT_EQ(pd::user::windowPixel(w, 19, 14), highlight);
    EXPECT_EQ(pd::user::windowPixel(w, 9, 5), kWhite);
    EXPECT_EQ(pd::user::windowPixel(w, 20, 14), kWhite);
    EXPECT_EQ(pd::user::windowPixel(w, 10, 15), kWhite);
    // The window is 40 wide, so x 40 lies outside it and the answer is the invalid colour value
    // instead of a pixel.
    EXPECT_EQ(pd::user::windowPixel(w, 40, 0), static_cast<COLORREF>(0xFFFFFFFF));
}

TEST_F(Painting, ChildPaintsIntoItsParentsSurfaceAtItsPlace) {
    HWND top = keep(CreateWindowExA(0, solidClass(COLOR_WINDOW), "", WS_POPUP | WS_VISIBLE, 100, 100, 50, 50,
                                    nullptr, nullptr, nullptr, nullptr));
    HWND child = CreateWindowExA(0, solidClass(COLOR_BTNTEXT), "", WS_CHILD | WS_VISIBLE, 10, 20, 5, 5, top,
                                 nullptr, nullptr, nullptr);
    pd::user::pumpMessages();
    // The child covers x 10 to 14 and y 20 to 24 of its parent. Positions count from the window's
    // own corner, so the parent's place at (100,100) on the screen plays no part, and (0,0) of the
    // child is (10,20) of the parent.
    EXPECT_EQ(pd::user::windowPixel(top, 10, 20), RGB(0, 0, 0));
    EXPECT_EQ(pd::user::windowPixel(top, 14, 24), RGB(0, 0, 0));
    EXPECT_EQ(pd::user::windowPixel(top, 15, 24), kWhite);
    EXPECT_EQ(pd::user::windowPixel(child, 0, 0), RGB(0, 0, 0));
    // Moving the child repaints where it was and where it is.
    MoveWindow(child, 30, 20, 5, 5, TRUE);
    pd::user::pumpMessages();
    // The old place turns white because the parent erases what the child uncovered.
    EXPECT_EQ(pd::user::windowPixel(top, 10, 20), kWhite);
    EXPECT_EQ(pd::user::windowPixel(top, 30, 20), RGB(0, 0, 0));
}

// A child behind a sibling that clips its siblings paints only around the one in front
// of it, by its own paint, through a DC of its own and for a child of its own; one that
// does not clip them paints over it.
TEST_F(Painting, ClipSiblingsKeepsAChildOffTheSiblingInFrontOfIt) {
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF black = RGB(0, 0, 0);
    // Runs the same steps with and without WS_CLIPSIBLINGS on the window behind. The windows of
    // the first pass live on until TearDown, but each pass reads the surface of its own top
    // window.
    for (const bool clips : {true, false}) {
        SCOPED_TRACE(clips);
        HWND top = keep(CreateWindowExA(0, solidClass(COLOR_WINDOW), "", WS_POPUP | WS_VISIBLE, 0, 0, 60, 40,
                                        nullptr, nullptr, nullptr, nullptr));
        const DWORD style = WS_CHILD | WS_VISIBLE | (clips ? WS_CLIPSIBLINGS : 0);
        // Made first, so in front of its younger sibling: it covers x 20 to 39 of the one behind.
        CreateWindowExA(0, solidClass(COLOR_BTNTEXT), "", WS_CHILD | WS_VISIBLE, 20, 0, 30, 40, top, nullptr,
                        nullptr, nullptr);
        HWND back = CreateWindowExA(0, solidClass(COLOR_HIGHLIGHT), "", style, 0, 0, 40, 40, top, nullptr, nullptr,
                                    nullptr);
        // Lies at x 20 to 39 and y 0 to 19 of back, wholly beneath the front sibling. It doesn't
        // ask for clipping itself, so what holds it back in the first pass is the style of its
        // parent.
        HWND inner = CreateWindowExA(0, solidClass(COLOR_HIGHLIGHT), "", WS_CHILD | WS_VISIBLE, 20, 0, 20, 20, back,
                                     nullptr, nullptr, nullptr);
        pd::user::pumpMessages();
        // Checked for the clipping case alone: without clipping, the first picture depends on
        // which of the two siblings painted last.
        if (clips) {
            ASSERT_EQ(pd::user::windowPixel(top, 25, 30), black);
        }
        // The colour expected where the front sibling overlaps: its own black if it is spared,
        // otherwise the colour of the window painting over it.
        const COLORREF covered = clips ? black : highlight;
        // Its own paint: the erase of its whole client.
        InvalidateRect(back, nullptr, TRUE);
        pd::user::pumpMessages();
        // Of the two points, (5,30) is covered by back alone and shows that it did paint, while
        // (25,30) lies under the front sibling but outside inner.
        EXPECT_EQ(pd::user::windowPixel(top, 5, 30), highlight);
        EXPECT_EQ(pd::user::windowPixel(top, 25, 30), covered);
        // A DC of its own, filled whole.
        HDC dc = GetDC(back);
        const RECT all{0, 0, 40, 40};
        // White differs from both class colours, so this fill can't be mistaken for the earlier
        // erase.
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        ReleaseDC(back, dc);
        EXPECT_EQ(pd::user::windowPixel(top, 5, 30), kWhite);
        EXPECT_EQ(pd::user::windowPixel(top, 25, 30), clips ? black : kWhite);
        // Its child's paint, under the sibling in front.
        InvalidateRect(inner, nullptr, TRUE);
        pd::user::pumpMessages();
        // The point (25,5) lies in all three children. In the pass without clipping it was white
        // after the fill, so the highlight colour proves that inner painted again.
        EXPECT_EQ(pd::user::windowPixel(top, 25, 5), covered);
    }
}

TEST_F(Painting, ScrollingMovesPixelsAndInvalidatesTheUncoveredStrip) {
    HWND w = keep(CreateWindowExA(0, solidClass(COLOR_WINDOW, "Scroll"), "", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20,
                                  nullptr, nullptr, nullptr, nullptr));
    pd::user::pumpMessages();
    SetClassLongPtrA(w, GCLP_HBRBACKGROUND, COLOR_BTNTEXT + 1);
    // Blackens rows 0 and 1 by erasing them with a black class brush. The brush is set back to
    // white right after, so that the strip uncovered by the scroll is later erased in white.
    RECT mark{0, 0, 20, 2};
    InvalidateRect(w, &mark, TRUE);
    pd::user::pumpMessages();
    SetClassLongPtrA(w, GCLP_HBRBACKGROUND, COLOR_WINDOW + 1);
    RECT update{};
    // Moving the content down by 5 uncovers rows 0 to 4. They form one rectangle, hence
    // SIMPLEREGION, and become invalid without being painted yet.
    EXPECT_EQ(ScrollWindowEx(w, 0, 5, nullptr, nullptr, nullptr, &update, SW_INVALIDATE | SW_ERASE), SIMPLEREGION);
    EXPECT_EQ(update.top, 0);
    EXPECT_EQ(update.bottom, 5);
    EXPECT_EQ(pd::user::windowPixel(w, 3, 5), RGB(0, 0, 0));  // the black rows moved down
    EXPECT_EQ(pd::user::windowPixel(w, 3, 6), RGB(0, 0, 0));
    // Row 7 shows what was row 2, the first white row below the mark.
    EXPECT_EQ(pd::user::windowPixel(w, 3, 7), kWhite);
    pd::user::pumpMessages();
    EXPECT_EQ(pd::user::windowPixel(w, 3, 0), kWhite);  // the uncovered strip repainted
}

TEST_F(Painting, WindowTreeIsSavedAsPng) {
    HWND top = keep(CreateWindowExA(0, solidClass(COLOR_WINDOW), "", WS_POPUP | WS_VISIBLE, 0, 0, 16, 12, nullptr,
                                    nullptr, nullptr, nullptr));
    CreateWindowExA(0, solidClass(COLOR_HIGHLIGHT), "", WS_CHILD | WS_VISIBLE, 4, 2, 6, 6, top, nullptr, nullptr,
                    nullptr);
    pd::user::pumpMessages();
    const auto path = (std::filesystem::temp_directory_path() / "user_tree_snapshot.png").string();
    ASSERT_TRUE(pd::user::saveWindowPng(top, path.c_str()));
    int width = 0;
    int height = 0;
    std::vector<png_byte> rgb;
    ASSERT_TRUE(pd::user::readPngRgb(path, width, height, rgb));
    // The pixels are already in rgb, so the file can go before the checks, and a failed check
    // doesn't leave it behind.
    std::filesystem::remove(path);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 12);
    auto at = [&](int x, int y) {
        // Pixels are stored row by row, three bytes each and without padding between rows. In this
        // image 16 wide, (4,2) starts at byte (2 * 16 + 4) * 3 = 108.
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return RGB(rgb[i], rgb[i + 1], rgb[i + 2]);
    };
    EXPECT_EQ(at(0, 0), kWhite);
    EXPECT_EQ(at(4, 2), GetSysColor(COLOR_HIGHLIGHT));
    // The child covers x 4 to 9 and y 2 to 7, so (9,7) is its last pixel and (10,7) belongs to the
    // parent.
    EXPECT_EQ(at(9, 7), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(at(10, 7), kWhite);
    // A handle that names no window makes the save fail.
    EXPECT_FALSE(pd::user::saveWindowPng(reinterpret_cast<HWND>(0x4), path.c_str()));
}

}  // namespace

namespace {

// Each window paints its whole client area in the colour kept in its first extra bytes,
// and a blue ellipse in top-level windows.
LRESULT CALLBACK colourProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongA(hwnd, 0)));
        // Fills the full client area each time; the DC from BeginPaint is clipped to the invalid
        // part, so the rest keeps its pixels. FillRect doesn't hold on to the brush, which can be
        // deleted at once.
        FillRect(hdc, &client, brush);
        DeleteObject(brush);
        if (!(GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD)) {
            HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
            HGDIOBJ old = SelectObject(hdc, blue);
            // Without a pen the ellipse gets no outline, so just the blue fill is drawn.
            SelectObject(hdc, GetStockObject(NULL_PEN));
            Ellipse(hdc, 40, 40, 60, 60);
            // The old brush goes back into the DC first, because a GDI object must not be deleted
            // while it is selected.
            SelectObject(hdc, old);
            DeleteObject(blue);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND colourWindow(DWORD style, int x, int y, int w, int h, HWND parent, COLORREF colour) {
    static bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = colourProc;
        // Room for the one LONG that holds the colour at offset 0; without it, storing the colour
        // would fail.
        wc.cbWndExtra = sizeof(LONG);
        wc.lpszClassName = "ColourWindow";
        return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    HWND hwnd = CreateWindowExA(0, "ColourWindow", "", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    // The extra bytes start as zero, which is black, and can't be set before the window exists.
    // Invalidating afterwards makes sure the window is painted with the colour just stored.
    SetWindowLongA(hwnd, 0, static_cast<LONG>(colour));
    InvalidateRect(hwnd, nullptr, TRUE);
    return hwnd;
}

TEST(PaintingThroughDc, ProceduresPaintOnlyWhatIsInvalid) {
    HWND top = colourWindow(WS_POPUP | WS_VISIBLE, 0, 0, 100, 80, nullptr, RGB(255, 0, 0));
    HWND child = colourWindow(WS_CHILD | WS_VISIBLE, 5, 5, 20, 10, top, RGB(0, 255, 0));
    pd::user::pumpMessages();
    EXPECT_EQ(pd::user::windowPixel(top, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(pd::user::windowPixel(top, 50, 50), RGB(0, 0, 255));
    EXPECT_EQ(pd::user::windowPixel(top, 5, 5), RGB(0, 255, 0));
    EXPECT_EQ(pd::user::windowPixel(child, 19, 9), RGB(0, 255, 0));
    EXPECT_EQ(pd::user::windowPixel(top, 25, 5), RGB(255, 0, 0));

    // Storing a colour doesn't repaint anything. The next paint fills the whole client area with
    // yellow, but only x 60 to 99 and y 0 to 29 were invalid, so x 59 and y 30 stay red.
    SetWindowLongA(top, 0, static_cast<LONG>(RGB(255, 255, 0)));
    RECT part{60, 0, 100, 30};
    InvalidateRect(top, &part, FALSE);
    pd::user::pumpMessages();
    EXPECT_EQ(pd::user::windowPixel(top, 60, 0), RGB(255, 255, 0));
    EXPECT_EQ(pd::user::windowPixel(top, 99, 29), RGB(255, 255, 0));
    EXPECT_EQ(pd::user::windowPixel(top, 59, 0), RGB(255, 0, 0));
    EXPECT_EQ(pd::user::windowPixel(top, 60, 30), RGB(255, 0, 0));
    EXPECT_EQ(pd::user::windowPixel(top, 50, 50), RGB(0, 0, 255));

    // A child paints only inside itself, even when its procedure fills more.
    SetWindowLongA(child, 0, static_cast<LONG>(RGB(0, 0, 0)));
    InvalidateRect(child, nullptr, FALSE);
    pd::user::pumpMessages();
    // The child covers x 5 to 24 and y 5 to 14; (24,14) is its last pixel and (25,14) belongs to
    // the parent.
    EXPECT_EQ(pd::user::windowPixel(top, 24, 14), RGB(0, 0, 0));
    EXPECT_EQ(pd::user::windowPixel(top, 25, 14), RGB(255, 0, 0));

    // The tree as its procedures painted it, saved and read back.
    const auto path = (std::filesystem::temp_directory_path() / "user_painted_tree.png").string();
    ASSERT_TRUE(pd::user::saveWindowPng(top, path.c_str()));
    int width = 0;
    int height = 0;
    std::vector<png_byte> rgb;
    ASSERT_TRUE(pd::user::readPngRgb(path, width, height, rgb));
    std::filesystem::remove(path);
    ASSERT_EQ(width, 100);
    ASSERT_EQ(height, 80);
    auto at = [&](int x, int y) {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return RGB(rgb[i], rgb[i + 1], rgb[i + 2]);
    };
    EXPECT_EQ(at(50, 50), RGB(0, 0, 255));  // the ellipse
    EXPECT_EQ(at(24, 14), RGB(0, 0, 0));    // the child
    // This point lies in the repainted yellow part, the next one in the red that was left alone,
    // so the file shows both stages.
    EXPECT_EQ(at(70, 10), RGB(255, 255, 0));
    EXPECT_EQ(at(2, 70), RGB(255, 0, 0));

    // GetDC draws at once, clipped to the window.
    HDC hdc = GetDC(child);
    ASSERT_NE(hdc, nullptr);
    EXPECT_EQ(WindowFromDC(hdc), child);
    // The rectangle reaches beyond the child on every side. Clipping keeps the fill to the child's
    // own area, so (5,5) turns white while (4,5) beside it stays red.
    RECT all{-50, -50, 200, 200};
    FillRect(hdc, &all, GetSysColorBrush(COLOR_WINDOW));
    EXPECT_EQ(ReleaseDC(child, hdc), 1);
    EXPECT_EQ(pd::user::windowPixel(top, 5, 5), RGB(255, 255, 255));
    EXPECT_EQ(pd::user::windowPixel(top, 4, 5), RGB(255, 0, 0));
    // There is no fixture to clean up after this test; destroying top takes the child with it.
    DestroyWindow(top);
}

}  // namespace

// System colour brushes belong to the system: one per colour, never deleted, not counted
// among the program's GDI objects.
TEST(SystemBrushes, AreKeptForTheProcessAndNotCounted) {
    // Counted before the first request, so that a brush created and counted by it would show up as
    // a difference.
    const DWORD before = GetGuiResources(nullptr, GR_GDIOBJECTS);
    HBRUSH window = GetSysColorBrush(COLOR_WINDOW);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetSysColorBrush(COLOR_WINDOW), window);
    EXPECT_EQ(GetGuiResources(nullptr, GR_GDIOBJECTS), before);
    // Deleting reports success but has no effect: GetObjectA can still read the brush afterwards,
    // with its colour unchanged.
    EXPECT_TRUE(DeleteObject(window));
    LOGBRUSH brush{};
    ASSERT_EQ(GetObjectA(window, sizeof brush, &brush), static_cast<int>(sizeof brush));
    EXPECT_EQ(brush.lbColor, GetSysColor(COLOR_WINDOW));
}
