// The viewer's default way of starting an outside program: started by its Windows name with
// the command line as given, not waited for.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "program_start.h"

namespace {

TEST(ProgramStartTest, ProgramIsStartedWithItsCommandLine) {
    const char* bin = std::getenv("PD_TEST_BIN");
    ASSERT_NE(bin, nullptr);
    const std::string folder = ::testing::TempDir() + "program_start_" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    // The program runs in the folder it is given.
    const std::string program = std::string(bin) + "\\probe\\procprobe.exe";
    const bool started =
        DvStartProgram(program.c_str(), "procprobe.exe /a 42 \"C:\\my file.mba\" 0", SW_HIDE, folder.c_str());
    const bool missing = DvStartProgram((std::string(bin) + "\\MissingTool.exe").c_str(), "MissingTool.exe /a",
                                        SW_SHOWNORMAL, folder.c_str());
    EXPECT_TRUE(started);
    EXPECT_FALSE(missing);
    std::string written;
    for (int i = 0; i < 1000 && written.find("\n0\n") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(folder + "/probe_args.txt", std::ios::binary);
        written.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(written.find("\n/a\n42\nC:\\my file.mba\n0\n"), std::string::npos) << written;
    std::filesystem::remove_all(folder);
}

}  // namespace
