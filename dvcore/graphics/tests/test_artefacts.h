// Where tests keep the pictures they write for a person to look at: the artefacts folder
// beside the test programs when the build runs them, the test output folder by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

inline std::string TestArtefactPath(const std::string& name) {
    if (const char* bin = std::getenv("PD_TEST_BIN")) {
        const std::filesystem::path folder = std::filesystem::path(bin) / "artefacts";
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        return (folder / name).string();
    }
    return ::testing::TempDir() + "/" + name;
}
