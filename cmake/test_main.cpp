// Test programs run one case per process, many at once: each process gets a folder of its
// own for TempDir() and as the temporary folder of the code under test (TMPDIR), so two cases
// writing the same file name never meet, and the folder goes when the process ends.
// Every case skipped is written, with its reason, to the file PD_SKIP_LOG names: the test
// command lists them at its end and fails on one it does not expect.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class SkipRecorder : public ::testing::EmptyTestEventListener {
public:
    SkipRecorder(std::string program, std::string log) : m_program(std::move(program)), m_log(std::move(log)) {}

    void OnTestEnd(const ::testing::TestInfo& info) override {
        const ::testing::TestResult* result = info.result();
        if (!result || !result->Skipped()) {
            return;
        }
        std::string reason;
        for (int i = 0; i < result->total_part_count(); ++i) {
            const ::testing::TestPartResult& part = result->GetTestPartResult(i);
            if (part.skipped() && part.message()) {
                reason = part.message();
            }
        }
        for (char& c : reason) {
            if (c == '\n' || c == '\t') c = ' ';
        }
        // One line, one write: cases of many processes append to the same file.
        const std::string line =
            m_program + "\t" + info.test_suite_name() + "." + info.name() + "\t" + reason + "\n";
        const int fd = ::open(m_log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            (void)!::write(fd, line.data(), line.size());
            ::close(fd);
        }
    }

private:
    std::string m_program;
    std::string m_log;
};

}  // namespace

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
    if (const char* log = std::getenv("PD_SKIP_LOG"); log && *log && argc > 0) {
        ::testing::UnitTest::GetInstance()->listeners().Append(
            new SkipRecorder(std::filesystem::path(argv[0]).filename().string(), log));
    }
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
