// Test programs run one case per process, many at once: each process gets a folder of its
// own for TempDir() and as the temporary folder of the code under test (TMPDIR), so two cases
// writing the same file name never meet, and the folder goes when the process ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    const char* base = std::getenv("TMPDIR");
    const bool hadBase = base != nullptr;
    const std::string previous = hadBase ? base : "";
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/pdtest.XXXXXX";
    const char* folder = mkdtemp(pattern.data());
    if (folder) {
        setenv("TEST_TMPDIR", folder, 1);
        setenv("TMPDIR", folder, 1);
    }
    ::testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (folder) {
        // What runs at exit finds the temporary folder it started with.
        if (hadBase) {
            setenv("TMPDIR", previous.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    return result;
}
