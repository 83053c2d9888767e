#include "win32_wrappers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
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
            unsetenv(m_name.c_str());
        }
    }

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

TEST(Win32Wrappers, SystemCharsetByLanguage) {
    const std::pair<const char*, int> cases[] = {{"1028", 136}, {"3076", 136}, {"4100", 136}, {"5124", 136},
                                                 {"1041", 128}, {"1042", 129}, {"2066", 129}, {"2052", 134},
                                                 {"1033", 0},   {"1031", 0}};
    for (auto [lang, charset] : cases) {
        ScopedEnv env("PD_SYSTEM_LANGID", lang);
        EXPECT_EQ(PDGetSystemCharset(), charset) << lang;
    }
}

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
    EXPECT_EQ(std::string(path), exe.substr(0, exe.rfind('/') + 1) + "MBPACK.DLL");
}

}  // namespace
