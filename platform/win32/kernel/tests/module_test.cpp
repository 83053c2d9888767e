#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <limits.h>
#include <unistd.h>

#include "second_process.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PD_MODULE_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PD_MODULE_TEST_ASAN 1
#endif

namespace {

std::string ExecutablePath() {
    char path[PATH_MAX] = {};
    EXPECT_GT(readlink("/proc/self/exe", path, sizeof path - 1), 0);
    return path;
}

// The folder of the test program, where the build puts every module.
std::string BinFolder() {
    std::string path = ExecutablePath();
    return path.substr(0, path.rfind('/') + 1);
}

std::string FileNameOf(HMODULE module) {
    char path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(module, path, sizeof path);
    EXPECT_GT(length, 0u);
    return std::string(path, length);
}

int LocalFunction() {
    return 1;
}

constexpr int kThreadBlockUsed = 0;
constexpr int kNoModule = 2;
constexpr int kBlockNotPlaced = 3;

// In a second process: loads the twin module and has this thread use its thread-local value,
// so that the loader allocates the thread's block of the module's data. In the sanitizer build
// small allocations are first made until the next one lands 16 bytes past a page start, where
// that block then lies (a small block's chunk there is the allocator's next). The process then
// exits, through the leak check, with the module still loaded.
int UseAModulesThreadLocalBlock(const char*) {
    HMODULE twin = LoadLibraryA((BinFolder() + "probe/probe_twin.so").c_str());
    if (!twin) {
        return kNoModule;
    }
    auto value = reinterpret_cast<int* (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(twin, "ProbeTwinThreadValue")));
    if (!value) {
        return kNoModule;
    }
#ifdef PD_MODULE_TEST_ASAN
    // A chain of blocks of the thread-local block's size class, each holding the one before.
    void* chain = nullptr;
    for (int i = 0; i < 1000; ++i) {
        void** block = static_cast<void**>(std::malloc(16));
        *block = chain;
        chain = block;
        if ((reinterpret_cast<uintptr_t>(block) + 32) % 4096 == 16) {
            break;
        }
    }
    int* mine = value();
    while (chain) {
        void* before = *static_cast<void**>(chain);
        std::free(chain);
        chain = before;
    }
    if (reinterpret_cast<uintptr_t>(mine) % 4096 != 16) {
        return kBlockNotPlaced;
    }
#else
    int* mine = value();
#endif
    return *mine == 1 && *value() == 2 ? kThreadBlockUsed : kNoModule;
}

const second_process::Role kModuleRoles[] = {
    {"use a module's thread-local block", UseAModulesThreadLocalBlock},
};
[[maybe_unused]] const bool g_moduleInSecondProcess = second_process::RunIfAsked(kModuleRoles);

TEST(Modules, WindowsNamesMapToTheSharedLibraryBesideTheLoader) {
    std::string backslashed = BinFolder() + "mbpack.dll";
    for (char& c : backslashed) {
        c = c == '/' ? '\\' : c;
    }
    const std::string names[] = {"MBPACK.DLL", "mbpack.dll", "MBPACK", "Mbpack.Dll", BinFolder() + "MBPACK.DLL",
                                 backslashed};
    HMODULE first = nullptr;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        HMODULE module = LoadLibraryA(name.c_str());
        ASSERT_NE(module, nullptr) << "error " << GetLastError();
        EXPECT_EQ(FileNameOf(module), BinFolder() + "MBPACK.so");
        if (first) {
            EXPECT_EQ(module, first);
        }
        first = module;
    }
    EXPECT_EQ(GetModuleHandleA("mbpack.DLL"), first);
    for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_TRUE(FreeLibrary(first));
    }
}

TEST(Modules, MissingModuleGivesNull) {
    const std::string names[] = {"NOSUCHMODULE.DLL", BinFolder() + "nosuchmodule.dll", "/no/such/folder/MBPACK.DLL"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(LoadLibraryA(name.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    }
    EXPECT_EQ(GetModuleHandleA("NOSUCHMODULE.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(LoadLibraryA(""), nullptr);
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
}

TEST(Modules, MissingEntryPointGivesNull) {
    HMODULE module = LoadLibraryA("MBPACK.DLL");
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetProcAddress(module, "Compress"), nullptr);
    // "deflate" is in a library the module uses, not among its own entry points.
    for (const char* name : {"NoSuchEntry", "deflate", reinterpret_cast<const char*>(uintptr_t{5})}) {
        EXPECT_EQ(GetProcAddress(module, name), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    }
    EXPECT_TRUE(FreeLibrary(module));
}

// A module whose attach fails is not loaded; one already loaded is not attached again.
TEST(Modules, AModuleThatRefusesItsAttachIsNotLoaded) {
    const std::string path = BinFolder() + "probe/attach_probe.so";
    setenv("PD_ATTACH_PROBE_REFUSE", "1", 1);
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(path.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    EXPECT_EQ(GetModuleHandleA("attach_probe.dll"), nullptr);
    unsetenv("PD_ATTACH_PROBE_REFUSE");
    HMODULE module = LoadLibraryA(path.c_str());
    ASSERT_NE(module, nullptr);
    auto attaches = reinterpret_cast<int (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(module, "AttachProbeAttaches")));
    ASSERT_NE(attaches, nullptr);
    EXPECT_EQ(attaches(), 1);
    setenv("PD_ATTACH_PROBE_REFUSE", "1", 1);
    EXPECT_EQ(LoadLibraryA(path.c_str()), module);
    EXPECT_EQ(attaches(), 1);
    unsetenv("PD_ATTACH_PROBE_REFUSE");
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleA("attach_probe.dll"), nullptr);
}

TEST(Modules, UnknownHandlesAreRefused) {
    HMODULE bogus = reinterpret_cast<HMODULE>(uintptr_t{0x1234});
    EXPECT_EQ(GetProcAddress(bogus, "Compress"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FreeLibrary(bogus));
    char path[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameA(bogus, path, sizeof path), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(Modules, ExecutableIsTheNullModule) {
    EXPECT_EQ(FileNameOf(nullptr), ExecutablePath());
    HMODULE self = GetModuleHandleA(nullptr);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(FileNameOf(self), ExecutablePath());
    HMODULE holder = nullptr;
    ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCSTR>(&LocalFunction), &holder));
    EXPECT_EQ(holder, self);
}

TEST(Modules, FileNameThatDoesNotFitIsCutAndTerminated) {
    const std::string path = ExecutablePath();
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, sizeof buffer), static_cast<DWORD>(sizeof buffer));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(buffer), path.substr(0, sizeof buffer - 1));
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, 0), 0u);
}

// The probe module lies in a folder of its own with its twin; the test program's folder
// has neither.
class ProbeModule : public testing::Test {
protected:
    using LoadProc = HMODULE (*)(const char*);
    using FreeProc = BOOL (*)(HMODULE);

    void SetUp() override {
        m_probe = LoadLibraryA((BinFolder() + "probe/KERNEL_PROBE.DLL").c_str());
        ASSERT_NE(m_probe, nullptr) << "error " << GetLastError();
        m_load = reinterpret_cast<LoadProc>(reinterpret_cast<void (*)()>(GetProcAddress(m_probe, "ProbeLoadLibrary")));
        m_free = reinterpret_cast<FreeProc>(reinterpret_cast<void (*)()>(GetProcAddress(m_probe, "ProbeFreeLibrary")));
        ASSERT_NE(m_load, nullptr);
        ASSERT_NE(m_free, nullptr);
    }
    void TearDown() override {
        if (m_probe) {
            EXPECT_TRUE(FreeLibrary(m_probe));
        }
    }

    HMODULE m_probe = nullptr;
    LoadProc m_load = nullptr;
    FreeProc m_free = nullptr;
};

TEST_F(ProbeModule, LoadsFromTheFolderOfTheModuleThatAsks) {
    EXPECT_EQ(LoadLibraryA("PROBE_TWIN.DLL"), nullptr);
    HMODULE twin = m_load("PROBE_TWIN.DLL");
    ASSERT_NE(twin, nullptr);
    // Loaded by the probe, found by name from here.
    HMODULE found = GetModuleHandleA("probe_twin.dll");
    EXPECT_EQ(found, twin);
    EXPECT_EQ(FileNameOf(found), BinFolder() + "probe/probe_twin.so");
    auto answer = reinterpret_cast<int (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(found, "ProbeTwinAnswer")));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_TRUE(m_free(twin));
}

TEST_F(ProbeModule, LoadsFromTheFolderOfTheModuleThatCallsThroughTheAddress) {
    for (const char* entry :
         {"ProbeLoadLibraryThroughPointer", "ProbeLoadLibraryThroughPointerLast", "ProbeLoadLibraryByName"}) {
        SCOPED_TRACE(entry);
        auto load = reinterpret_cast<LoadProc>(reinterpret_cast<void (*)()>(GetProcAddress(m_probe, entry)));
        ASSERT_NE(load, nullptr);
        HMODULE twin = load("PROBE_TWIN.DLL");
        ASSERT_NE(twin, nullptr) << "error " << GetLastError();
        EXPECT_EQ(FileNameOf(twin), BinFolder() + "probe/probe_twin.so");
        EXPECT_TRUE(m_free(twin));
    }
}

TEST_F(ProbeModule, FallsBackToTheExecutablesFolder) {
    HMODULE packer = m_load("MBPACK.DLL");
    ASSERT_NE(packer, nullptr);
    EXPECT_EQ(packer, GetModuleHandleA("MBPACK.DLL"));
    EXPECT_TRUE(m_free(packer));
}

TEST_F(ProbeModule, FindsItselfFromAnAddressInside) {
    HMODULE holder = nullptr;
    ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                   reinterpret_cast<LPCSTR>(m_load), &holder));
    EXPECT_EQ(holder, m_probe);
    EXPECT_EQ(FileNameOf(holder), BinFolder() + "probe/kernel_probe.so");
    EXPECT_TRUE(FreeLibrary(holder));
    EXPECT_FALSE(GetModuleHandleExA(0x80, nullptr, &holder));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The check for leaks at a program's exit scans the thread-local blocks of the modules it
// loaded, wherever the allocator put them, and the program exits cleanly.
TEST(Modules, AModulesThreadLocalBlockLeavesTheExitLeakCheckWhole) {
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string before = options ? options : "";
    // The check runs in the second process even when this run leaves leaks unchecked.
    setenv("ASAN_OPTIONS", (before + (before.empty() ? "" : ":") + "detect_leaks=1").c_str(), 1);
    const int result = second_process::Run("use a module's thread-local block", "twin");
    if (options) {
        setenv("ASAN_OPTIONS", before.c_str(), 1);
    } else {
        unsetenv("ASAN_OPTIONS");
    }
    EXPECT_EQ(result, kThreadBlockUsed);
}

}  // namespace
