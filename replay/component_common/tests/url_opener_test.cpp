/*
 * Checks what reaches the program that opens addresses, and which addresses are refused before one
 * is started. The fixture installs a shell script as the opener; the script logs its arguments,
 * and Log waits for that file because the opener runs in its own process. The opener setting is
 * shared by the whole program, so the tests put the default back.
 */
#include "url_opener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <sys/stat.h>

namespace {

// An opener that writes its argument count and arguments, one a line, to a file.
class RecordingOpener : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/rvp_opener_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        log_ = dir_ + "/log";
        const std::string script = dir_ + "/opener";
        // The script writes a side file and renames it, so Log does not read a half-written log.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > " << log_ << ".tmp\nmv " << log_
                              << ".tmp " << log_ << "\n";
        chmod(script.c_str(), 0755);
        RVPSetUrlOpener(script);
    }
    void TearDown() override {
        RVPSetUrlOpener("xdg-open");
        std::remove(log_.c_str());
        std::remove((dir_ + "/opener").c_str());
        std::remove((dir_ + "/pwned").c_str());
        // rmdir removes only an empty directory, so the files go first.
        rmdir(dir_.c_str());
    }
    std::string Log() {
        // 200 waits of 10 ms allow about two seconds; after that an empty text fails the caller's
        // comparison.
        for (int i = 0; i < 200; ++i) {
            std::ifstream in(log_);
            if (in) {
                std::stringstream s;
                s << in.rdbuf();
                return s.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }
    std::string dir_;
    std::string log_;
};

TEST_F(RecordingOpener, AddressIsOneArgumentWithoutShell) {
    const std::string hostile = "http://example.com/a b;touch " + dir_ + "/pwned $(id) `id` 'q\"";
    ASSERT_TRUE(RVPOpenAddress(hostile));
    EXPECT_EQ(Log(), "1\n" + hostile + "\n");
    struct stat st{};
    EXPECT_NE(stat((dir_ + "/pwned").c_str(), &st), 0);
}

TEST_F(RecordingOpener, WwwGetsAScheme) {
    ASSERT_TRUE(RVPOpenAddress("www.example.com/x"));
    EXPECT_EQ(Log(), "1\nhttp://www.example.com/x\n");
}

TEST(RVPOpenAddress, RefusesWhatIsNotAWebAddress) {
    RVPSetUrlOpener("/nonexistent/opener");
    for (const char* address : {"", "-n", "--help", "file:///etc/passwd", "javascript:alert(1)", "http://",
                                "http://a\nb", "www."})
        EXPECT_FALSE(RVPIsOpenableAddress(address)) << address;
    for (const char* address : {"http://a", "HTTPS://a/b?c=d", "ftp://h/f", "mailto:x@y", "www.a.b"})
        EXPECT_TRUE(RVPIsOpenableAddress(address)) << address;
    EXPECT_FALSE(RVPOpenAddress("http://a"));  // the opener cannot be started
    RVPSetUrlOpener("xdg-open");
}

}  // namespace
