// The stand-in GDI+ library built beside the test program, made the one the viewer loads for
// a scope (the setting before is put back after), and the record of the calls it got.
#pragma once

#include <windows.h>

#include <win32/gdiplus.h>

#include <cstdlib>
#include <optional>
#include <string>

class FakeGdiPlusLibrary {
public:
    FakeGdiPlusLibrary() {
        char self[MAX_PATH] = {};
        const std::string exe(self, GetModuleFileNameA(nullptr, self, MAX_PATH));
        const std::string folder = exe.substr(0, exe.rfind('/') + 1) + "fake_gdiplus/";
        m_path = folder + kGdiPlusSystemLibrary;
        if (const char* previous = std::getenv(kVariable)) {
            m_kept = previous;
        }
        setenv(kVariable, folder.c_str(), 1);
    }
    ~FakeGdiPlusLibrary() { m_kept ? setenv(kVariable, m_kept->c_str(), 1) : unsetenv(kVariable); }
    FakeGdiPlusLibrary(const FakeGdiPlusLibrary&) = delete;
    FakeGdiPlusLibrary& operator=(const FakeGdiPlusLibrary&) = delete;

    // The library's file, as its module is named once loaded.
    const std::string& Path() const { return m_path; }
    // The loaded library's record of its calls, null when it has none.
    using CallsFn = const char* (*)();
    static CallsFn Calls(HMODULE loaded) {
        if (!loaded) {
            return nullptr;
        }
        return reinterpret_cast<CallsFn>(reinterpret_cast<void (*)()>(GetProcAddress(loaded, "FakeGdiPlusCalls")));
    }

private:
    static constexpr char kVariable[] = "PD_GDIPLUS_DIR";
    std::string m_path;
    std::optional<std::string> m_kept;
};
