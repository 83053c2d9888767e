// A host that loads the viewer and ends: by name and unloaded again, by name and left to
// the exit, and linked (loaded before main). Each ends cleanly, leaves nothing in its current
// folder, and the unload's trace goes to the log its registry named when the library loaded:
// the setting is read once, and a log named later is not written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host_process.h"

namespace {

using pd_host_tests::HostProcess;

std::vector<std::string> LogLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(HostExit, AHostThatLoadsTheViewerEndsCleanlyAndLeavesNothingBehind) {
    struct Case {
        const char* program;
        const char* mode;
        // The viewer's application object was made: its traces are in the log.
        bool made;
    };
    const Case cases[] = {
        {"dvcore_exit_host", "close", false},
        {"dvcore_exit_host", "keep", false},
        {"dvcore_exit_host_linked", "linked", false},
        {"dvcore_exit_host_linked", "module", true},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.program) + " " + c.mode;
        char made[] = "/tmp/pd_host_exit_XXXXXX";
        ASSERT_NE(mkdtemp(made), nullptr);
        const std::string current = made;
        int status = -2;
        std::vector<std::string> log;
        // The "module" host names this second log after the library loaded.
        const std::string later = current + ".later.log";
        {
            HostProcess host(c.program, {c.mode, later, "LOG"}, "", current);
            ASSERT_TRUE(host.Started()) << name;
            status = host.Finish();
            log = LogLines(host.LogPath());
        }
        const bool laterLogWritten = std::filesystem::exists(later);
        std::filesystem::remove(later);
        EXPECT_EQ(status, 0) << name;
        // Nothing appears in the host's current folder: no file named by a freed path.
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(current)) {
            left.push_back(entry.path().filename().string());
        }
        EXPECT_TRUE(left.empty()) << name << ": " << (left.empty() ? "" : left.front());
        std::filesystem::remove_all(current);
        // The library read its log setting when it loaded and kept it to its unload: the
        // compression engine is loaded first and freed last, both in the named log.
        ASSERT_FALSE(log.empty()) << name;
        EXPECT_TRUE(EndsWith(log.front(), "--> PDResource::LoadResourceDll(): calling FreeResourceDll()")) << name;
        EXPECT_TRUE(EndsWith(log.back(), "--> Free compression engine")) << name;
        int loaded = 0;
        for (const std::string& line : log) {
            loaded += EndsWith(line, "--> Loaded compression engine (MBPACK)") ? 1 : 0;
        }
        EXPECT_EQ(loaded, 1) << name;
        int applications = 0;
        for (const std::string& line : log) {
            applications += EndsWith(line.substr(0, line.find(", this=")), "--> Begin CDvApp::CDvApp()") ? 1 : 0;
        }
        EXPECT_EQ(applications, c.made ? 1 : 0) << name;
        EXPECT_FALSE(laterLogWritten) << name;
    }
}

}  // namespace
