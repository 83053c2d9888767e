// The placeholder panel drawn from the viewer's resources: its band, its red remark and
// the corner picture that only a wide enough panel shows.
#include <gtest/gtest.h>

#include <surface_dc.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include <win32/registry.h>

#include "../model/resource_module.h"
#include "kvf_placeholder.h"
#include "kvf_site.h"

namespace {

class Placeholder : public ::testing::Test {
protected:
    void SetUp() override {
        m_resources = PDResource::LoadResourceDll(GetModuleHandleA(nullptr), false);
        ASSERT_NE(m_resources, GetModuleHandleA(nullptr));
    }
    void TearDown() override { PDResource::FreeResourceDll(); }
    HINSTANCE m_resources = nullptr;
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
