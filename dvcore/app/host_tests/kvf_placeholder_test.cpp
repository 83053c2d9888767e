// The placeholder panel drawn from the viewer's resources: its band, its red remark and
// the corner picture that only a wide enough panel shows.
#include <gtest/gtest.h>

#include <surface_dc.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <win32/registry.h>
#include <win32/system_parameters.h>

#include "../model/resource_module.h"
#include "headless_driver.h"
#include "kvf_placeholder.h"
#include "kvf_site.h"

namespace {

// The placeholder's corner picture.
constexpr UINT kPhCornerBitmap = 15508;

class Placeholder : public ::testing::Test {
protected:
    void SetUp() override {
        // The pictures and texts come from the viewer's resource module, which the library's
        // load brought beside it.
        HBITMAP corner = PDResource::LoadBitmap(kPhCornerBitmap);
        ASSERT_NE(corner, nullptr);
        DeleteObject(corner);
    }
};

struct PlaceholderSurface {
    PlaceholderSurface(int width, int height) : width(width), height(height) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateBitmap(width, height, 1, 32, nullptr);
        old = SelectObject(dc, bitmap);
        PatBlt(dc, 0, 0, width, height, BLACKNESS);
    }
    ~PlaceholderSurface() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y) & 0xFFFFFF; }
    // Grey pixels where bitmap 15508 (16 x 16) goes: 10 from the right, 7 from the bottom.
    int CornerGrey() const {
        int n = 0;
        for (int y = height - 23; y < height - 7; ++y) {
            for (int x = width - 26; x < width - 10; ++x) {
                n += At(x, y) == RGB(0x80, 0x80, 0x80);
            }
        }
        return n;
    }
    int Count(COLORREF colour, int top, int bottom) const {
        int n = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < width; ++x) {
                n += At(x, y) == colour;
            }
        }
        return n;
    }
    int width, height;
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

TEST_F(Placeholder, BandRemarkAndCornerPictureAsTheWidthAllows) {
    CPDKVFPlaceholder placeholder("OrvaneVdo", kPDPlaceholderTooLarge, "clip.mpg", 10);
    const int reasonWidth = placeholder.GetReasonWidth();
    ASSERT_GT(reasonWidth, 0);
    const int wide = reasonWidth + 200;
    PlaceholderSurface surface(wide, 160);
    placeholder.Draw(surface.dc, RECT{0, 0, wide, 160});
    PdSaveDcPng(surface.dc, (::testing::TempDir() + "/dvcore_app_placeholder.png").c_str());
    // The band's colour fills the lowest 55 rows between the frame lines and the texts.
    EXPECT_EQ(surface.At(wide / 2, 160 - 3), kPDPlaceholderBandColour);
    EXPECT_EQ(surface.At(wide - 40, 160 - 50), kPDPlaceholderBandColour);
    EXPECT_NE(surface.At(wide / 2, 160 - 56), kPDPlaceholderBandColour);
    EXPECT_EQ(surface.At(wide / 2, 20), GetSysColor(COLOR_WINDOW) & 0xFFFFFF);
    // The remark in red, in the band only.
    EXPECT_GT(surface.Count(RGB(255, 0, 0), 160 - 55, 160), 20);
    EXPECT_EQ(surface.Count(RGB(255, 0, 0), 0, 160 - 55), 0);
    // Bitmap 15508 (16 x 16 grey) 10 from the right and 7 from the bottom.
    EXPECT_EQ(surface.CornerGrey(), 256);

    const int narrow = reasonWidth + 126;
    PlaceholderSurface small(narrow, 160);
    placeholder.Draw(small.dc, RECT{0, 0, narrow, 160});
    EXPECT_LT(small.CornerGrey(), 64);
    const int enough = reasonWidth + 128;
    PlaceholderSurface fits(enough, 160);
    placeholder.Draw(fits.dc, RECT{0, 0, enough, 160});
    EXPECT_EQ(fits.CornerGrey(), 256);
}

TEST_F(Placeholder, PlaceholdersShareResourcesAndExplainTheirReason) {
    auto first = std::make_unique<CPDKVFPlaceholder>("OrvaneFlh", kPDPlaceholderUnsupported, "x", 0);
    auto second = std::make_unique<CPDKVFPlaceholder>("OrvaneVdo", kPDPlaceholderTooLarge, "y", 10);
    EXPECT_EQ(CPDKVFPlaceholder::GetLiveCount(), 2);
    first.reset();
    EXPECT_EQ(CPDKVFPlaceholder::GetLiveCount(), 1);
    PlaceholderSurface surface(400, 120);
    second->Draw(surface.dc, RECT{0, 0, 400, 120});
    EXPECT_GT(surface.Count(RGB(255, 0, 0), 0, 120), 20);  // the bold font is still there
    EXPECT_NE(second->GetExplanation().find("10"), std::string::npos);
    CPDKVFPlaceholder unsupported("Other", kPDPlaceholderUnsupported, "z", 0);
    EXPECT_FALSE(unsupported.GetExplanation().empty());
    second.reset();
    EXPECT_EQ(CPDKVFPlaceholder::GetLiveCount(), 1);
}

// The button's image as it paints itself.
COLORREF PlaceholderButtonPixel(HWND button, int x, int y) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(22, 19, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, 22, 19, BLACKNESS);
    SendMessageA(button, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), 0);
    const COLORREF pixel = GetPixel(dc, x, y) & 0xFFFFFF;
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixel;
}

// A placeholder of a clip too large, made in a window of its own with its info button; its
// window and the parent go at the end.
struct PlaceholderInWindow {
    PlaceholderInWindow()
        : parent(CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 200, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr)),
          placeholder("OrvaneVdo", kPDPlaceholderTooLarge, "clip.mpg", 10),
          created(parent && placeholder.Create(parent, RECT{0, 0, 300, 160})),
          info(created ? placeholder.GetInfoButton() : nullptr) {}
    ~PlaceholderInWindow() {
        placeholder.DestroyWnd();
        if (parent) {
            DestroyWindow(parent);
        }
    }
    HWND parent;
    CPDKVFPlaceholder placeholder;
    bool created;
    CPDImageButton* info;
};

// The info button shows its image, another while it has the focus, and explains the reason
// when clicked.
TEST_F(Placeholder, TheInfoButtonShowsItsImagesAndExplainsWhenClicked) {
    PlaceholderInWindow made;
    ASSERT_NE(made.parent, nullptr);
    ASSERT_TRUE(made.created);
    CPDKVFPlaceholder& placeholder = made.placeholder;
    CPDImageButton* info = made.info;
    ASSERT_NE(info, nullptr);
    HWND button = info->GetWindow();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(GetWindowLongA(button, GWL_STYLE) & 0xF, BS_OWNERDRAW);
    RECT client{};
    GetClientRect(button, &client);
    EXPECT_EQ(client.right, 22);
    EXPECT_EQ(client.bottom, 19);
    EXPECT_EQ(PlaceholderButtonPixel(button, 10, 9), RGB(0xD4, 0xD0, 0xC8));
    SetFocus(button);
    EXPECT_EQ(PlaceholderButtonPixel(button, 10, 9), RGB(0x0A, 0x24, 0x6A));
    SetFocus(made.parent);
    EXPECT_EQ(PlaceholderButtonPixel(button, 10, 9), RGB(0xD4, 0xD0, 0xC8));
    // A click: the placeholder explains the reason.
    pd::user::takeMessageBoxRecords();
    SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, (5 << 16) | 5);
    EXPECT_TRUE(info->IsPressed());
    SendMessageA(button, WM_LBUTTONUP, 0, (5 << 16) | 5);
    EXPECT_FALSE(info->IsPressed());
    const auto boxes = pd::user::takeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("10"), std::string::npos);
    placeholder.DestroyWnd();
    EXPECT_EQ(placeholder.GetInfoButton(), nullptr);
}

// Resting the pointer on the info button shows its tip with the explanation's short text.
TEST_F(Placeholder, TheInfoButtonsTipShowsWhenThePointerRestsOnIt) {
    PlaceholderInWindow made;
    ASSERT_NE(made.parent, nullptr);
    ASSERT_TRUE(made.created);
    CPDImageButton* info = made.info;
    ASSERT_NE(info, nullptr);
    HWND tip = info->GetTooltip();
    ASSERT_NE(tip, nullptr);
    EXPECT_FALSE(IsWindowVisible(tip));
    SendMessageA(info->GetWindow(), WM_MOUSEMOVE, 0, (5 << 16) | 5);
    pd::user::runMessageLoopUntil([&] { return IsWindowVisible(tip) != FALSE; }, std::chrono::seconds(10));
    ASSERT_TRUE(IsWindowVisible(tip));
    char expected[128] = {};
    PDResource::LoadString(13523, expected, sizeof expected);
    ASSERT_NE(expected[0], '\0');
    char shown[128] = {};
    GetWindowTextA(tip, shown, sizeof shown);
    EXPECT_STREQ(shown, expected);
    // A press takes the tip away.
    SendMessageA(info->GetWindow(), WM_LBUTTONDOWN, MK_LBUTTON, (5 << 16) | 5);
    EXPECT_FALSE(IsWindowVisible(tip));
    SendMessageA(info->GetWindow(), WM_LBUTTONUP, 0, (5 << 16) | 5);
    pd::user::takeMessageBoxRecords();
}

int g_imageButtonClicks = 0;
LRESULT CALLBACK ImageButtonParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == 7) {
        ++g_imageButtonClicks;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A window that counts the clicks of its button 7 (a plain button, 30 x 30 at 10, 10); it
// goes, and the button with it, at the end.
struct ImageButtonParent {
    ImageButtonParent() {
        WNDCLASSA cls{};
        cls.lpfnWndProc = ImageButtonParentProc;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.lpszClassName = "PDImageButtonParent";
        RegisterClassA(&cls);
        parent = CreateWindowExA(0, "PDImageButtonParent", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        button = CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE, 10, 10, 30, 30, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(7)), GetModuleHandleA(nullptr), nullptr);
        g_imageButtonClicks = 0;
    }
    ~ImageButtonParent() {
        if (IsWindow(parent)) {
            DestroyWindow(parent);
        }
    }
    HWND parent = nullptr;
    HWND button = nullptr;
};

// A flat button: hot under the pointer, clicked by itself on release inside, and repeating
// its click while held.
TEST_F(Placeholder, AFlatRepeatingImageButtonClicksWhileHeld) {
    ImageButtonParent window;
    const HWND button = window.button;
    ASSERT_NE(button, nullptr);
    CPDImageButton flat;
    ASSERT_TRUE(flat.Subclass(button, kPDImageButtonHover | kPDImageButtonRepeat, nullptr, -1, -1, -1, -1));
    SendMessageA(button, WM_MOUSEMOVE, 0, (5 << 16) | 5);
    EXPECT_TRUE(flat.IsHot());
    SendMessageA(button, WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(flat.IsHot());
    SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, (5 << 16) | 5);
    EXPECT_EQ(GetCapture(), button);
    EXPECT_TRUE(flat.IsPressed());
    // The delay, then the repeats: a click each while pressed.
    SendMessageA(button, WM_TIMER, kPDImageButtonDelayTimer, 0);
    SendMessageA(button, WM_TIMER, kPDImageButtonRepeatTimer, 0);
    EXPECT_EQ(g_imageButtonClicks, 2);
    // Dragged outside it is no longer pressed and repeats nothing; back inside, released: a click.
    SendMessageA(button, WM_MOUSEMOVE, MK_LBUTTON, (100 << 16) | 100);
    EXPECT_FALSE(flat.IsPressed());
    SendMessageA(button, WM_TIMER, kPDImageButtonRepeatTimer, 0);
    EXPECT_EQ(g_imageButtonClicks, 2);
    SendMessageA(button, WM_MOUSEMOVE, MK_LBUTTON, (5 << 16) | 5);
    SendMessageA(button, WM_LBUTTONUP, 0, (5 << 16) | 5);
    EXPECT_EQ(g_imageButtonClicks, 3);
    EXPECT_NE(GetCapture(), button);
    EXPECT_FALSE(flat.IsPressed());
    DestroyWindow(window.parent);
    EXPECT_EQ(flat.GetWindow(), nullptr);
}

// The auto-repeat waits and repeats as the keyboard's settings say.
TEST_F(Placeholder, AnImageButtonRepeatsAtTheKeyboardsPace) {
    struct Case {
        UINT delay;
        UINT speed;
        UINT firstWait;
        UINT period;
    } const cases[] = {{1, 31, 500, 29}, {3, 0, 1000, 400}, {0, 15, 250, 57}};
    for (const Case& c : cases) {
        ASSERT_TRUE(SystemParametersInfoA(SPI_SETKEYBOARDDELAY, c.delay, nullptr, 0));
        ASSERT_TRUE(SystemParametersInfoA(SPI_SETKEYBOARDSPEED, c.speed, nullptr, 0));
        EXPECT_EQ(CPDImageButton::RepeatDelay(), c.firstWait);
        EXPECT_EQ(CPDImageButton::RepeatPeriod(), c.period);
    }
    // A held button clicks no sooner than the keyboard's delay: nothing within 600 ms of a
    // one-second delay, then the clicks follow at the keyboard's speed.
    ASSERT_TRUE(SystemParametersInfoA(SPI_SETKEYBOARDDELAY, 3, nullptr, 0));
    ASSERT_TRUE(SystemParametersInfoA(SPI_SETKEYBOARDSPEED, 31, nullptr, 0));
    ImageButtonParent window;
    const HWND button = window.button;
    CPDImageButton held;
    ASSERT_TRUE(held.Subclass(button, kPDImageButtonHover | kPDImageButtonRepeat, nullptr, -1, -1, -1, -1));
    const auto pressed = std::chrono::steady_clock::now();
    SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, (5 << 16) | 5);
    pd::user::runMessageLoopUntil([] { return g_imageButtonClicks > 0; }, std::chrono::milliseconds(600));
    if (std::chrono::steady_clock::now() - pressed < std::chrono::milliseconds(1000)) {
        EXPECT_EQ(g_imageButtonClicks, 0);
    }
    pd::user::runMessageLoopUntil([] { return g_imageButtonClicks >= 5; }, std::chrono::seconds(10));
    EXPECT_GE(g_imageButtonClicks, 5);
    SendMessageA(button, WM_LBUTTONUP, 0, (5 << 16) | 5);
    SystemParametersInfoA(SPI_SETKEYBOARDDELAY, 1, nullptr, 0);
    SystemParametersInfoA(SPI_SETKEYBOARDSPEED, 31, nullptr, 0);
    DestroyWindow(window.parent);
}

// An unsupported component is explained by its registered display name, "3D" without one.
TEST_F(Placeholder, UnsupportedComponentIsNamedByItsDisplayName) {
    setenv("PD_REGISTRY_DIR", (::testing::TempDir() + "placeholder_registry_" + std::to_string(getpid())).c_str(), 1);
    KVFSetSiteName("PDPlaceholderTest");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Orvane\\KVF\\Components\\PDPlaceholderTest\\OrvaneVdo", 0,
                              nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char name[] = "Video Object";
    RegSetValueExA(key, "DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name), sizeof name);
    RegCloseKey(key);
    const std::string named = CPDKVFPlaceholder("OrvaneVdo", kPDPlaceholderUnsupported, "v", 0).GetExplanation();
    const std::string unnamed = CPDKVFPlaceholder("OrvaneAud", kPDPlaceholderUnsupported, "a", 0).GetExplanation();
    KVFSetSiteName(nullptr);
    unsetenv("PD_REGISTRY_DIR");
    EXPECT_NE(named.find("Video Object"), std::string::npos) << named;
    EXPECT_EQ(named.find("3D"), std::string::npos) << named;
    EXPECT_NE(unnamed.find("3D"), std::string::npos) << unnamed;
}

}  // namespace
