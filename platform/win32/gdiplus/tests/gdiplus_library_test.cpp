#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "win32/gdiplus.h"

namespace {

class GdiPlusLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = getenv("PD_GDIPLUS_DIR")) m_old = old;
    }
    void TearDown() override {
        if (m_old.empty()) unsetenv("PD_GDIPLUS_DIR");
        else setenv("PD_GDIPLUS_DIR", m_old.c_str(), 1);
    }
    std::string m_old;
};

TEST_F(GdiPlusLibrary, ReportsTheSizeNeededWhenTheBufferIsShort) {
    setenv("PD_GDIPLUS_DIR", "/opt/gdiplus/", 1);
    char buffer[64];
    EXPECT_EQ(GetGdiPlusSystemDirectory(buffer, sizeof buffer), 13u);
    EXPECT_STREQ(buffer, "/opt/gdiplus/");
    char tiny[4] = "xyz";
    EXPECT_EQ(GetGdiPlusSystemDirectory(tiny, sizeof tiny), 14u);  // with the terminating zero
    EXPECT_STREQ(tiny, "xyz");
    EXPECT_EQ(GetGdiPlusSystemDirectory(nullptr, 0), 14u);
}

TEST_F(GdiPlusLibrary, DefaultsToAFolderOfTheSystemsLibraries) {
    unsetenv("PD_GDIPLUS_DIR");
    char buffer[260];
    const UINT length = GetGdiPlusSystemDirectory(buffer, sizeof buffer);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, sizeof buffer);
    EXPECT_EQ(buffer[0], '/');
    EXPECT_EQ(buffer[length - 1], '/');
}

TEST_F(GdiPlusLibrary, LookupsWithoutAModuleFindNothing) {
    EXPECT_EQ(GetGdiPlusProcAddress(nullptr, nullptr), nullptr);
    EXPECT_EQ(GetGdiPlusProcAddress(reinterpret_cast<HMODULE>(0x1234), "GdipCreateFromHDC"), nullptr);
}

}  // namespace
