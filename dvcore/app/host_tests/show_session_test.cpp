// A slide show between viewer processes, as meeting clients run it over a Redis server of
// the test's own: the presenter's host starts the show, the attendee's viewer follows it on a
// show window of its own, and ends it when the presenter does.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host_process.h"
#include "redis_test_server.h"
#include "../document/document.h"
#include "../document/page.h"

extern char** environ;

namespace {

using ShowRun = pd_host_tests::HostProcess;

// The wall time a line ends with ("... at wall <ms> ..."); -1 without one.
long long ShowWallOf(const std::string& line) {
    const size_t at = line.find(" at wall ");
    return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + std::strlen(" at wall "));
}

// The hexadecimal value after "<key> " in the line; 0 without one.
unsigned long ShowHexAfter(const std::string& line, const std::string& key) {
    const size_t at = line.find(key + " ");
    return at == std::string::npos ? 0 : std::strtoul(line.c_str() + at + key.size() + 1, nullptr, 16);
}

long ShowNumberAfter(const std::string& line, const std::string& key) {
    const size_t at = line.find(" " + key + " ");
    return at == std::string::npos ? -1 : std::strtol(line.c_str() + at + key.size() + 2, nullptr, 10);
}

TEST(ShowSession, TheAttendeesViewerFollowsThePresentersShowFromStartToEnd) {
    RedisTestServer server;
    ASSERT_TRUE(server.Running()) << "redis-server could not be started";
    const std::string address = server.Address();
    char folder[] = "/tmp/pd_show_doc_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/slides.kvf";
    {
        CPDDocument document(nullptr);
        document.SetFileTag("PPT");
        for (int page = 0; page < 2; ++page) {
            CPDPage* made = document.NewPage();
            ASSERT_NE(made, nullptr);
            made->SetSize(14400, 10800);
            document.SaveWorkingPage();
        }
        ASSERT_TRUE(document.SaveFile(file.c_str(), 0));
    }

    // The presenter starts the show once the attendee holds the document, and ends it once
    // the attendee shows it: the test says so by making these files.
    const std::string start = std::string(folder) + "/start";
    const std::string end = std::string(folder) + "/end";
    auto touch = [](const std::string& path) { std::fclose(std::fopen(path.c_str(), "w")); };
    ShowRun meeting("dvcore_share_host", {"meeting", "8", "40"}, address);
    ASSERT_TRUE(meeting.Started());
    std::string line;
    ASSERT_TRUE(meeting.ReadLine(line));
    ASSERT_EQ(line, "meeting registered\n");
    ShowRun presenter("dvcore_show_host", {"viewer", "LOG", "8", "1", "35", file, start, end}, address);
    ShowRun attendee("dvcore_show_host", {"viewer", "LOG", "8", "0", "35"}, address);
    ASSERT_TRUE(presenter.Started() && attendee.Started());
    while (attendee.ReadLine(line) && line.rfind("holds ", 0) != 0) {
    }
    ASSERT_EQ(line.rfind("holds ", 0), 0u) << attendee.Output();
    touch(start);
    while (attendee.ReadLine(line) && line.rfind("show on", 0) != 0) {
    }
    ASSERT_EQ(line.rfind("show on", 0), 0u) << attendee.Output() << "presenter:\n" << presenter.Output();
    touch(end);
    EXPECT_EQ(presenter.Finish(), 0) << presenter.Output();
    EXPECT_EQ(attendee.Finish(), 0) << attendee.Output();

    const std::vector<std::string> shared = presenter.Lines("shared ");
    ASSERT_EQ(shared.size(), 1u) << presenter.Output();
    const unsigned long id = ShowHexAfter(shared[0], "shared");
    ASSERT_NE(id, 0u);
    ASSERT_EQ(attendee.Lines("holds ").size(), 1u) << attendee.Output();
    EXPECT_EQ(ShowHexAfter(attendee.Lines("holds ")[0], "holds"), id);
    const std::vector<std::string> started = presenter.Lines("show started");
    const std::vector<std::string> ended = presenter.Lines("show ended");
    ASSERT_EQ(started.size(), 1u) << presenter.Output();
    ASSERT_EQ(ended.size(), 1u) << presenter.Output();
    const int screen = GetSystemMetrics(SM_CXSCREEN);
    // Both viewers show it once, on a screen-wide window of their own, in presentation mode 2,
    // and no longer once the presenter ended it.
    for (ShowRun* viewer : {&presenter, &attendee}) {
        const std::vector<std::string> on = viewer->Lines("show on");
        const std::vector<std::string> off = viewer->Lines("show off");
        ASSERT_EQ(on.size(), 1u) << viewer->Output();
        ASSERT_EQ(off.size(), 1u) << viewer->Output();
        EXPECT_EQ(ShowHexAfter(on[0], "document"), id) << on[0];
        EXPECT_EQ(ShowNumberAfter(on[0], "page"), 0) << on[0];
        EXPECT_EQ(ShowNumberAfter(on[0], "width"), screen) << on[0];
        EXPECT_EQ(ShowNumberAfter(on[0], "presentation"), 2) << on[0];
    }
    // The presenter's own show is its command and the window it made, one event: in its
    // output the window comes after the start and goes after the end.
    const int presenterStarted = presenter.LineIndex("show started");
    const int presenterOn = presenter.LineIndex("show on");
    const int presenterEnded = presenter.LineIndex("show ended");
    const int presenterOff = presenter.LineIndex("show off");
    EXPECT_LT(presenterStarted, presenterOn) << presenter.Output();
    EXPECT_LT(presenterOn, presenterEnded) << presenter.Output();
    EXPECT_LT(presenterEnded, presenterOff) << presenter.Output();
    // The attendee follows: its show comes after the presenter started it and before the
    // presenter ended it, and goes after the presenter ended it (one clock for both processes,
    // read in milliseconds: the same millisecond is no order).
    const std::string attendeeOn = attendee.Lines("show on")[0];
    const std::string attendeeOff = attendee.Lines("show off")[0];
    EXPECT_GE(ShowWallOf(attendeeOn), ShowWallOf(started[0])) << attendee.Output() << presenter.Output();
    EXPECT_LE(ShowWallOf(attendeeOn), ShowWallOf(ended[0])) << attendee.Output() << presenter.Output();
    EXPECT_GE(ShowWallOf(attendeeOff), ShowWallOf(ended[0])) << attendee.Output() << presenter.Output();
    EXPECT_LT(attendee.LineIndex("holds "), attendee.LineIndex("show on")) << attendee.Output();
    std::filesystem::remove_all(folder);
}

}  // namespace
