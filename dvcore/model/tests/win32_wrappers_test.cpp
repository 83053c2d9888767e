/*
 * Exercises the thin system-call wrappers from end to end through the headless window system, with
 * no real desktop behind them. The language and the Windows version are simulated through
 * environment variables, which a scoped holder sets and puts back, so one test's settings do not
 * reach the next. Mouse tests inject a move and then pump the message queue, because the window
 * procedure counts a leave when the message is delivered. Resource tests load the separate
 * resource module first, take strings, bitmaps and cursors from it, and free it last.
 */
#include "win32_wrappers.h"

#include "headless_driver.h"
#include "resource_module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // The old value is copied into a string before the variable is overwritten, because the
    // pointer from getenv may no longer be valid after setenv. m_had tells a variable that was
    // absent from one that was set to an empty text.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
            m_had = true;
        }
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (m_had) {
            setenv(m_name.c_str(), m_old.c_str(), 1);
        } else {
            // A variable that was absent is removed again; leaving it empty would still count as
            // set.
            unsetenv(m_name.c_str());
        }
    }

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

// The rows cover each case of the switch in PDGetSystemCharset; the last two languages are not
// listed there and must fall through to 0.
TEST(Win32Wrappers, SystemCharsetByLanguage) {
    const std::pair<const char*, int> cases[] = {{"1028", 136}, {"3076", 136}, {"4100", 136}, {"5124", 136},
                                                 {"1041", 128}, {"1042", 129}, {"2066", 129}, {"2052", 134},
                                                 {"1033", 0},   {"1031", 0}};
    for (auto [lang, charset] : cases) {
        ScopedEnv env("PD_SYSTEM_LANGID", lang);
        EXPECT_EQ(PDGetSystemCharset(), charset) << lang;
    }
}

// The inner block ends the first setting before the second one begins, so both answers come from
// the same process and the second shows that the version is asked for anew.
TEST(Win32Wrappers, PlatformTest) {
    {
        ScopedEnv env("PD_WINDOWS_VERSION", "nt:5.1.2600");
        EXPECT_TRUE(PDIsWinNT());
        OSVERSIONINFOEXA info;
        EXPECT_EQ(PDGetVersionInfo(&info)->dwMajorVersion, 5u);
    }
    ScopedEnv env("PD_WINDOWS_VERSION", "9x:4.10.2222 A");
    EXPECT_FALSE(PDIsWinNT());
}

TEST(Win32Wrappers, ModuleDllPathIsBesideTheModule) {
    char module[MAX_PATH];
    PDOS::GetModuleFileName(module, nullptr);
    std::string exe(module);
    ASSERT_FALSE(exe.empty());
    char path[MAX_PATH];
    PDMakeModuleDllPath(path, nullptr, "MBPACK");
    // The expected folder keeps its slash. With no slash in the path, rfind gives npos, adding 1
    // wraps it to 0, and the bare file name is expected.
    EXPECT_EQ(std::string(path), exe.substr(0, exe.rfind('/') + 1) + "MBPACK.DLL");
}

struct MappingCase {
    const char* name;
    int mode;
    SIZE windowExtent;
    SIZE viewportExtent;
    POINT viewportOrigin;
    POINT logical;
    POINT device;
};

// A memory DC in the case's mapping mode.
class MappedDc {
public:
    // The mode is set before the extents, since GDI ignores extents in MM_TEXT and the metric
    // modes. The viewport origin applies in every mode.
    explicit MappedDc(const MappingCase& c) : m_dc(CreateCompatibleDC(nullptr)) {
        SetMapMode(m_dc, c.mode);
        if (c.mode == MM_ANISOTROPIC) {
            SetWindowExtEx(m_dc, c.windowExtent.cx, c.windowExtent.cy, nullptr);
            SetViewportExtEx(m_dc, c.viewportExtent.cx, c.viewportExtent.cy, nullptr);
        }
        SetViewportOrgEx(m_dc, c.viewportOrigin.x, c.viewportOrigin.y, nullptr);
    }
    ~MappedDc() { DeleteDC(m_dc); }
    HDC get() const { return m_dc; }

private:
    HDC m_dc;
};

// Device is logical times viewport extent over window extent, plus the viewport origin. In the
// scaled row x is 500 * 100 / 1000 + 10 = 60 and y is 300 * -100 / 1000 + 200 = 170; the negative
// extent turns the y axis upwards.
TEST(Win32Wrappers, PointsRoundTripThroughMappingModes) {
    const MappingCase cases[] = {
        {"text", MM_TEXT, {}, {}, {5, 7}, {10, 20}, {15, 27}},
        {"scaled", MM_ANISOTROPIC, {1000, 1000}, {100, -100}, {10, 200}, {500, 300}, {60, 170}},
        {"stretched", MM_ANISOTROPIC, {200, 50}, {400, 200}, {0, 0}, {-30, 12}, {-60, 48}},
    };
    for (const MappingCase& c : cases) {
        MappedDc dc(c);
        // The second point is the logical origin. It must land on the viewport origin and come
        // back to 0, which shows that the whole array is converted and not just its first point.
        POINT points[2] = {c.logical, {0, 0}};
        ASSERT_TRUE(PDLogicalToDevice(dc.get(), points, 2)) << c.name;
        EXPECT_EQ(points[0].x, c.device.x) << c.name;
        EXPECT_EQ(points[0].y, c.device.y) << c.name;
        EXPECT_EQ(points[1].x, c.viewportOrigin.x) << c.name;
        ASSERT_TRUE(PDDeviceToLogical(dc.get(), points, 2)) << c.name;
        EXPECT_EQ(points[0].x, c.logical.x) << c.name;
        EXPECT_EQ(points[0].y, c.logical.y) << c.name;
        EXPECT_EQ(points[1].y, 0) << c.name;
    }
    // Metric units grow upwards: a point below the origin has a negative logical y.
    MappedDc metric({"metric", MM_LOMETRIC, {}, {}, {0, 0}, {}, {}});
    POINT below = {100, 100};
    ASSERT_TRUE(PDDeviceToLogical(metric.get(), &below, 1));
    EXPECT_GT(below.x, 100);
    EXPECT_LT(below.y, -100);
    // The way back may be off by one, since both conversions round to whole units.
    ASSERT_TRUE(PDLogicalToDevice(metric.get(), &below, 1));
    EXPECT_NEAR(below.x, 100, 1);
    EXPECT_NEAR(below.y, 100, 1);
    POINT none = {1, 1};
    EXPECT_FALSE(PDDeviceToLogical(nullptr, &none, 1));
    EXPECT_FALSE(PDLogicalToDevice(nullptr, &none, 1));
}

// A plain window procedure has no object to keep its count in, so the count is global and the test
// sets it to zero before use.
int g_mouseLeaves = 0;

LRESULT CALLBACK countLeavesProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MOUSELEAVE) {
        ++g_mouseLeaves;
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST(Win32Wrappers, TrackedWindowHearsTheMouseLeave) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = countLeavesProc;
    wc.lpszClassName = "MouseLeaveCounter";
    RegisterClassA(&wc);
    // The popup covers 100 to 150 on both axes, so 120,120 and 125,125 lie inside it and 300,300
    // lies outside.
    HWND window = CreateWindowExA(0, "MouseLeaveCounter", "", WS_POPUP | WS_VISIBLE, 100, 100, 50, 50, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    g_mouseLeaves = 0;
    pd::user::injectMouse(WM_MOUSEMOVE, POINT{120, 120});
    pd::user::pumpMessages();
    // Leaving without tracking says nothing.
    pd::user::injectMouse(WM_MOUSEMOVE, POINT{300, 300});
    pd::user::pumpMessages();
    EXPECT_EQ(g_mouseLeaves, 0);
    // The pointer goes back inside before tracking is asked for; with the pointer elsewhere, the
    // system would report the leave at once.
    pd::user::injectMouse(WM_MOUSEMOVE, POINT{120, 120});
    pd::user::pumpMessages();
    ASSERT_TRUE(PDTrackMouseLeave(window));
    pd::user::injectMouse(WM_MOUSEMOVE, POINT{125, 125});
    pd::user::pumpMessages();
    EXPECT_EQ(g_mouseLeaves, 0);
    pd::user::injectMouse(WM_MOUSEMOVE, POINT{300, 300});
    pd::user::pumpMessages();
    EXPECT_EQ(g_mouseLeaves, 1);
    DestroyWindow(window);
    pd::user::pumpMessages();
    // The handle no longer names a window, so the request must be refused.
    EXPECT_FALSE(PDTrackMouseLeave(window));
}

struct StringCase {
    UINT id;
    const char* text;
};

// Id 59999 stands for a missing resource: the string call must give 0 and overwrite the old text
// with an empty one, and the bitmap and cursor calls must give null.
TEST(Win32Wrappers, ResourcesLoadFromTheResourceModule) {
    HINSTANCE viewer = GetModuleHandleA(nullptr);
    HINSTANCE module = PDResource::LoadResourceDll(viewer, false);
    // Were the viewer's own module handed back, the lookups below would not show that the separate
    // module was loaded.
    ASSERT_NE(module, viewer);
    const StringCase strings[] = {{11705, "Document Viewer"}, {11770, "Page %d of %d"}, {59999, ""}};
    for (const StringCase& c : strings) {
        char text[64] = "untouched";
        EXPECT_EQ(PDLoadStringA(module, c.id, text, sizeof text), static_cast<int>(std::strlen(c.text))) << c.id;
        EXPECT_STREQ(text, c.text) << c.id;
    }
    // A short buffer takes what fits, ended.
    char shortText[5];
    // Five bytes hold four characters and the terminator; the result counts the characters without
    // the terminator.
    EXPECT_EQ(PDLoadStringA(module, 11705, shortText, sizeof shortText), 4);
    EXPECT_STREQ(shortText, "Docu");

    const std::pair<UINT, LONG> bitmaps[] = {{11300, 48}, {11253, 176}, {26201, 100}};
    for (auto [id, width] : bitmaps) {
        HBITMAP bitmap = PDLoadBitmapA(module, MAKEINTRESOURCEA(id));
        ASSERT_NE(bitmap, nullptr) << id;
        BITMAP info = {};
        ASSERT_NE(GetObjectA(bitmap, sizeof info, &info), 0) << id;
        EXPECT_EQ(info.bmWidth, width) << id;
        DeleteObject(bitmap);
    }
    EXPECT_EQ(PDLoadBitmapA(module, MAKEINTRESOURCEA(59999)), nullptr);

    for (UINT id : {15511u, 11219u}) {
        HCURSOR cursor = PDLoadCursorA(module, MAKEINTRESOURCEA(id));
        EXPECT_NE(cursor, nullptr) << id;
        DestroyCursor(cursor);
    }
    EXPECT_EQ(PDLoadCursorA(module, MAKEINTRESOURCEA(59999)), nullptr);
    PDResource::FreeResourceDll();
}

}  // namespace
