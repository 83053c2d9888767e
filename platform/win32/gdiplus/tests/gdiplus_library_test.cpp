/*
 * Checks how the GDI+ bridge finds its library folder and looks up functions in the loaded
 * library. The folder tests set or clear PD_GDIPLUS_DIR, which the fixture puts back after each
 * test. The last test joins that folder with the library name, loads it and compares the bridge's
 * lookups with plain GetProcAddress, skipping where no library loads.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "win32/gdiplus.h"

namespace {

class GdiPlusLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string because later setenv calls can invalidate the pointer getenv
        // returned.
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
    // Four bytes cannot hold the 13 characters plus zero, so the call returns 14 and must leave
    // "xyz" untouched.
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
    // A result of 260 or more would mean nothing was written, and buffer[length - 1] would be out
    // of bounds.
    ASSERT_LT(length, sizeof buffer);
    EXPECT_EQ(buffer[0], '/');
    EXPECT_EQ(buffer[length - 1], '/');
}

TEST_F(GdiPlusLibrary, LookupsWithoutAModuleFindNothing) {
    EXPECT_EQ(GetGdiPlusProcAddress(nullptr, nullptr), nullptr);
    EXPECT_EQ(GetGdiPlusProcAddress(reinterpret_cast<HMODULE>(0x1234), "GdipCreateFromHDC"), nullptr);
}

TEST_F(GdiPlusLibrary, DebiansLibraryRefusesToRecordMetafiles) {
    unsetenv("PD_GDIPLUS_DIR");
    char folder[260];
    const UINT length = GetGdiPlusSystemDirectory(folder, sizeof folder);
    ASSERT_GT(length, 0u);
    HMODULE module = LoadLibraryA((std::string(folder) + kGdiPlusSystemLibrary).c_str());
    if (!module) {
        GTEST_SKIP() << "no GDI+ library in the system's folder";
    }
    using RecordFn = GpStatus(WINAPI*)(const WCHAR*, HDC, int, const GpRectF*, int, const WCHAR*, GpImage**);
    auto record = reinterpret_cast<RecordFn>(
        reinterpret_cast<void (*)()>(GetGdiPlusProcAddress(module, "GdipRecordMetafileFileName")));
    ASSERT_NE(record, nullptr);
    // Differing addresses show that the bridge substitutes its own function for this name.
    EXPECT_NE(reinterpret_cast<void*>(record), reinterpret_cast<void*>(GetProcAddress(module, "GdipRecordMetafileFileName")));
    // Starts non-null so that the null check below proves the call cleared it.
    GpImage* metafile = reinterpret_cast<GpImage*>(0x1);
    const GpRectF frame{0, 0, 100, 100};
    EXPECT_EQ(record(u"/nonexistent/out.emf", nullptr, 3, &frame, 2, nullptr, &metafile), Gdiplus::NotImplemented);
    EXPECT_EQ(metafile, nullptr);
    // Other names are the library's own.
    EXPECT_EQ(reinterpret_cast<void*>(GetGdiPlusProcAddress(module, "GdipDrawImageI")),
              reinterpret_cast<void*>(GetProcAddress(module, "GdipDrawImageI")));
    FreeLibrary(module);
}

}  // namespace
