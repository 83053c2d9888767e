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

#include "redis_test_server.h"
#include "../document/document.h"
#include "../document/page.h"

extern char** environ;

namespace {

std::string ShowBinFolder() {
    if (const char* bin = std::getenv("PD_TEST_BIN")) {
        return bin;
    }
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

// One host program run with its own registry folder, its output read line by line.
class ShowRun {
public:
    ShowRun(const std::string& program, const std::vector<std::string>& args, const std::string& server) {
        char folder[] = "/tmp/pd_show_host_XXXXXX";
        if (!mkdtemp(folder)) {
            return;
        }
        m_folder = folder;
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            if (entry.rfind("PD_REGISTRY_DIR=", 0) != 0 && entry.rfind("PD_ARM_SERVER=", 0) != 0) {
                env.push_back(entry);
            }
        }
        env.push_back("PD_REGISTRY_DIR=" + m_folder);
        env.push_back("PD_ARM_SERVER=" + server);
        std::vector<std::string> argv{ShowBinFolder() + "/" + program};
        for (const std::string& arg : args) {
            argv.push_back(arg == "LOG" ? m_folder + "/viewer.log" : arg);
        }
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argsC;
        for (std::string& arg : argv) {
            argsC.push_back(arg.data());
        }
        argsC.push_back(nullptr);
        std::vector<char*> envC;
        for (std::string& entry : env) {
            envC.push_back(entry.data());
        }
        envC.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0].c_str(), &actions, nullptr, argsC.data(), envC.data()) != 0) {
            m_pid = 0;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_out = fdopen(out[0], "r");
    }
    ~ShowRun() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            Wait();
        }
        if (m_out) {
            fclose(m_out);
        }
        if (!m_folder.empty()) {
            std::filesystem::remove_all(m_folder);
        }
    }
    ShowRun(const ShowRun&) = delete;
    ShowRun& operator=(const ShowRun&) = delete;

    bool Started() const { return m_pid > 0 && m_out; }
    bool ReadLine(std::string& line) {
        char buffer[512];
        if (!m_out || !std::fgets(buffer, sizeof buffer, m_out)) {
            return false;
        }
        line = buffer;
        m_output += line;
        return true;
    }
    // Where the first line that starts with the prefix stands among the output's lines; -1
    // when there is none.
    int LineIndex(const std::string& prefix) const {
        int index = 0;
        size_t at = 0;
        while (at < m_output.size()) {
            if (m_output.compare(at, prefix.size(), prefix) == 0) {
                return index;
            }
            const size_t end = m_output.find('\n', at);
            if (end == std::string::npos) {
                break;
            }
            at = end + 1;
            ++index;
        }
        return -1;
    }
    int Finish() {
        for (std::string line; ReadLine(line);) {
        }
        return Wait();
    }
    const std::string& Output() const { return m_output; }
    // Every line that starts with the prefix, in order.
    std::vector<std::string> Lines(const std::string& prefix) const {
        std::vector<std::string> lines;
        size_t at = 0;
        while (at < m_output.size()) {
            const size_t end = m_output.find('\n', at);
            const std::string line = m_output.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (line.rfind(prefix, 0) == 0) {
                lines.push_back(line);
            }
            if (end == std::string::npos) {
                break;
            }
            at = end + 1;
        }
        return lines;
    }

private:
    int Wait() {
        int status = 0;
        if (m_pid <= 0 || waitpid(m_pid, &status, 0) != m_pid) {
            return -2;
        }
        m_pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t m_pid = 0;
    FILE* m_out = nullptr;
    std::string m_folder;
    std::string m_output;
};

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
    // presenter ended it, and goes after the presenter ended it (one clock for both processes).
    const std::string attendeeOn = attendee.Lines("show on")[0];
    const std::string attendeeOff = attendee.Lines("show off")[0];
    EXPECT_GE(ShowWallOf(attendeeOn), ShowWallOf(started[0])) << attendee.Output() << presenter.Output();
    EXPECT_LT(ShowWallOf(attendeeOn), ShowWallOf(ended[0])) << attendee.Output() << presenter.Output();
    EXPECT_GE(ShowWallOf(attendeeOff), ShowWallOf(ended[0])) << attendee.Output() << presenter.Output();
    EXPECT_LT(attendee.LineIndex("holds "), attendee.LineIndex("show on")) << attendee.Output();
    std::filesystem::remove_all(folder);
}

}  // namespace
