/*
 * Checks the Windows version, system language and debug output that the environment settings
 * select. Each test changes a variable through ScopedEnv and calls the API again in the same
 * process, so a new setting has to take effect without a restart. Settings that cannot be read
 * must give the same result as unset ones.
 */
#include "file_test_support.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using win32_test::ScopedEnv;

// A null setting means the variable is unset; the other fields are what the calls must then
// report.
struct VersionCase {
    const char* setting;
    DWORD platform;
    DWORD major;
    DWORD minor;
    DWORD build;
    const char* servicePack;
    WORD servicePackMajor;
    DWORD getVersion;
};

TEST(WindowsVersion, ReportsTheConfiguredVersion) {
    // getVersion holds the major number in the low byte, the minor in the next and the build in
    // the high word, with the top bit set off the NT platform. Build 2600 is 0x0A28, so 5.1 gives
    // 0x0A280105; build 2222 is 0x08AE, so 4.10 on 9x gives 0x88AE0A04. The last two settings are
    // malformed and fall back to the default whole, not in part.
    const VersionCase cases[] = {
        {nullptr, VER_PLATFORM_WIN32_NT, 5, 1, 2600, "Service Pack 3", 3, 0x0A280105},
        {"5.1.2600 Service Pack 3", VER_PLATFORM_WIN32_NT, 5, 1, 2600, "Service Pack 3", 3, 0x0A280105},
        {"5.0.2195", VER_PLATFORM_WIN32_NT, 5, 0, 2195, "", 0, 0x08930005},
        {"nt:4.0.1381 Service Pack 6", VER_PLATFORM_WIN32_NT, 4, 0, 1381, "Service Pack 6", 6, 0x05650004},
        {"6.1.7601 Service Pack 1", VER_PLATFORM_WIN32_NT, 6, 1, 7601, "Service Pack 1", 1, 0x1DB10106},
        {"9x:4.10.2222 A", VER_PLATFORM_WIN32_WINDOWS, 4, 10, 2222, "A", 0, 0x88AE0A04},
        {"9x:4.0.950", VER_PLATFORM_WIN32_WINDOWS, 4, 0, 950, "", 0, 0x83B60004},
        {"32s:3.10", VER_PLATFORM_WIN32s, 3, 10, 0, "", 0, 0x80000A03},
        {"not a version", VER_PLATFORM_WIN32_NT, 5, 1, 2600, "Service Pack 3", 3, 0x0A280105},
        {"5.1x", VER_PLATFORM_WIN32_NT, 5, 1, 2600, "Service Pack 3", 3, 0x0A280105},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        ScopedEnv setting("PD_WINDOWS_VERSION", c.setting);

        OSVERSIONINFOEXA ex;
        // The filler exposes fields that the call leaves unwritten. The size is set afterwards, or
        // the fill would overwrite it.
        std::memset(&ex, 0xCC, sizeof(ex));
        ex.dwOSVersionInfoSize = sizeof(ex);
        ASSERT_TRUE(GetVersionExA(&ex));
        EXPECT_EQ(ex.dwPlatformId, c.platform);
        EXPECT_EQ(ex.dwMajorVersion, c.major);
        EXPECT_EQ(ex.dwMinorVersion, c.minor);
        EXPECT_EQ(ex.dwBuildNumber, c.build);
        EXPECT_STREQ(ex.szCSDVersion, c.servicePack);
        EXPECT_EQ(ex.wServicePackMajor, c.servicePackMajor);
        EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);

        // The shorter structure, without the service pack numbers, must be accepted too.
        OSVERSIONINFOA plain{};
        plain.dwOSVersionInfoSize = sizeof(plain);
        ASSERT_TRUE(GetVersionExA(&plain));
        EXPECT_EQ(plain.dwMajorVersion, c.major);
        EXPECT_EQ(plain.dwPlatformId, c.platform);

        EXPECT_EQ(GetVersion(), c.getVersion);
    }
}

TEST(WindowsVersion, RefusesAStructureOfUnknownSize) {
    OSVERSIONINFOEXA ex{};
    // The accepted sizes are 148 and 156 bytes; these lie just outside or between them.
    for (DWORD size : {0u, 147u, 152u, 157u}) {
        ex.dwOSVersionInfoSize = size;
        SetLastError(0);
        EXPECT_FALSE(GetVersionExA(&ex));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        EXPECT_EQ(ex.dwMajorVersion, 0u);
    }
    EXPECT_FALSE(GetVersionExA(nullptr));
}

TEST(SystemLanguage, ComesFromTheSetting) {
    ScopedEnv setting("PD_SYSTEM_LANGID", nullptr);
    EXPECT_EQ(GetSystemDefaultLangID(), 1033);
    setting.Set("1041");
    EXPECT_EQ(GetSystemDefaultLangID(), 1041);
    // 70000 does not fit the 16-bit language id, and "12ab" has trailing letters. Both give the
    // default 1033, not a cut-off number.
    setting.Set("70000");
    EXPECT_EQ(GetSystemDefaultLangID(), 1033);
    setting.Set("12ab");
    EXPECT_EQ(GetSystemDefaultLangID(), 1033);
}

TEST(DebugOutput, StaysQuietUnlessAskedFor) {
    ScopedEnv setting("PD_DEBUG_OUTPUT", nullptr);
    testing::internal::CaptureStderr();
    OutputDebugStringA("hidden\n");
    OutputDebugStringW(u"hidden too\n");
    setting.Set("0");
    OutputDebugStringA("still hidden\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    setting.Set("1");
    testing::internal::CaptureStderr();
    OutputDebugStringA("line one\n");
    // A null string adds nothing to the output expected below.
    OutputDebugStringA(nullptr);
    // UTF-16 reaches the terminal as UTF-8; a lone surrogate as U+FFFD.
    const WCHAR wide[] = {u'\u05E9', u' ', 0xD83D, 0xDE00, u' ', 0xDC00, u'\n', 0};
    OutputDebugStringW(wide);
    // U+05E9 becomes two bytes, the pair D83D DE00 joins into one four-byte character, and the
    // lone DC00 becomes EF BF BD.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "line one\n\xD7\xA9 \xF0\x9F\x98\x80 \xEF\xBF\xBD\n");
}

}  // namespace
