// Starting programs: the command line as the program sees it, the current folder, the
// program found by its Windows name, exit codes, and waiting on and closing the handles.
#include <windows.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "file_test_support.h"

namespace {

using win32_test::ReadText;
using win32_test::ScopedHandle;
using win32_test::TempFolder;

// Cuts the last part off the path of the running test and adds "probe": "/b/tests" becomes
// "/b/probe". The link's length is used because readlink adds no terminator. If it fails, the path
// is empty, rfind gives npos, npos + 1 wraps to 0, and the result is just the relative folder
// "probe".
std::string ProcessTestProbeFolder() {
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string self(path, length > 0 ? static_cast<size_t>(length) : 0);
    return self.substr(0, self.rfind('/') + 1) + "probe";
}

std::string ProcessTestWindowsPath(std::string path) {
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

// When the start fails, exitCode stays 0 and output stays empty, so a test must check started
// before it trusts either.
struct ProcessTestRun {
    BOOL started = FALSE;
    DWORD exitCode = 0;
    std::string output;
};

// Starts the command line in the given folder, waits for the program's end and collects what it
// left there. The probe writes "probe_args.txt" into its own current folder, so the same folder
// serves for the start and for the reading.
ProcessTestRun ProcessTestStart(const std::string& commandLine, const std::string& folder) {
    ProcessTestRun run;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION info{};
    // CreateProcessA takes a command line it may write to, so it gets a terminated copy instead of
    // the caller's const string.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    run.started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                 folder.c_str(), &startup, &info);
    if (!run.started) {
        return run;
    }
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 30000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &run.exitCode));
    EXPECT_TRUE(CloseHandle(info.hThread));
    EXPECT_TRUE(CloseHandle(info.hProcess));
    // Read only after the wait, because the probe closes its file just before it exits. A file
    // that isn't there counts as empty output.
    run.output = ReadText(folder + "/probe_args.txt").value_or("");
    return run;
}

TEST(ProcessTest, CommandLineIsSplitByTheWindowsRules) {
    struct Case {
        const char* line;
        std::vector<std::string> arguments;
    };
    // Backslashes are special only before a quote: three of them and a quote give one backslash
    // and a literal quote, while two and a quote give one backslash and end the quoted part. A
    // doubled quote inside quotes gives one quote. Leading blanks make the program name empty,
    // since it ends at the first blank, and an unclosed quote runs to the end of the line.
    const Case cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"  prog\t a  ", {"", "prog", "a"}},
        {"\"C:\\Program Files\\x.exe\" \"two words\" three", {"C:\\Program Files\\x.exe", "two words", "three"}},
        {"p\\\\q.exe a\\b", {"p\\\\q.exe", "a\\b"}},
        {"p \"a\\\\\" b", {"p", "a\\", "b"}},
        {"p a\\\\\\\"b", {"p", "a\\\"b"}},
        {"p \"say \"\"hi\"\"\"", {"p", "say \"hi\""}},
        {"p a\"b c\"d", {"p", "ab cd"}},
        {"p \"\"", {"p", ""}},
        {"p \"open", {"p", "open"}},
        {"\"p q\"r s", {"p qr", "s"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win32::SplitCommandLine(c.line), c.arguments) << c.line;
    }
}

TEST(ProcessTest, ProgramRunsInTheGivenFolderWithItsArgumentsAndExitCode) {
    TempFolder folder;
    // Backslashes, an extension and a different case from the "ProcProbe" used by the other tests:
    // the start works only if the Windows name is mapped to the file on disk.
    const std::string program = ProcessTestWindowsPath(ProcessTestProbeFolder()) + "\\procprobe.EXE";
    const ProcessTestRun run =
        ProcessTestStart("\"" + program + "\" \"C:\\a b\\c\" \"http://x/y\" plain 7", folder.Path());
    ASSERT_TRUE(run.started) << GetLastError();
    EXPECT_EQ(run.exitCode, 7u);
    // The probe reports its current folder with symbolic links resolved, so the temporary folder's
    // path must be resolved too before the two are compared.
    char real[4096] = {};
    ASSERT_NE(realpath(folder.Path().c_str(), real), nullptr);
    EXPECT_EQ(run.output, std::string(real) + "\nC:\\a b\\c\nhttp://x/y\nplain\n7\n");
}

TEST(ProcessTest, ProgramWithoutAFolderIsLookedForInTheCurrentFolder) {
    TempFolder folder;
    char old[4096] = {};
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    // The caller's current folder is where the program is looked for; the folder passed to the
    // start is only where it then runs.
    ASSERT_EQ(chdir(ProcessTestProbeFolder().c_str()), 0);
    const ProcessTestRun run = ProcessTestStart("ProcProbe.exe 3", folder.Path());
    // The current folder belongs to the whole test process, so it is put back before the check of
    // the start, which could leave the test early and strand later tests in the probe's folder.
    ASSERT_EQ(chdir(old), 0);
    ASSERT_TRUE(run.started) << GetLastError();
    EXPECT_EQ(run.exitCode, 3u);
}

TEST(ProcessTest, MissingProgramOrBadArgumentsFailClearly) {
    TempFolder folder;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    char missing[] = "no_such_program_here.exe 1";
    EXPECT_FALSE(CreateProcessA(nullptr, missing, nullptr, nullptr, FALSE, 0, nullptr, folder.Path().c_str(),
                                &startup, &info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // This program is one the other tests do start, so the errors below come from the folder and
    // from the flag, not from a missing file.
    const std::string program = ProcessTestProbeFolder() + "/ProcProbe";
    std::vector<char> line(program.begin(), program.end());
    line.push_back('\0');
    EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                (folder.Path() + "/none").c_str(), &startup, &info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                                &startup, &info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeProcess(nullptr, &code));
}

TEST(ProcessTest, RunningProgramIsStillActiveUntilItEnds) {
    TempFolder folder;
    // With "wait" the probe stays alive until "release" appears in its folder or 30 s have passed;
    // the 5 is then its exit code.
    const std::string line = ProcessTestProbeFolder() + "/ProcProbe wait 5";
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessA(nullptr, text.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.Path().c_str(),
                               &startup, &info));
    ScopedHandle process(info.hProcess);
    ScopedHandle thread(info.hThread);
    EXPECT_NE(info.dwProcessId, 0u);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(info.hThread, 50), WAIT_TIMEOUT);
    win32_test::WriteText(folder / "release", "");
    // Either handle is signalled by the end, and stays so.
    HANDLE both[] = {info.hThread, info.hProcess};
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, 5u);
}

TEST(ProcessTest, ProgramHoldsNoneOfTheCallersDescriptors) {
    TempFolder folder;
    // A pipe made without close-on-exec: only the program's start may close it for the child.
    int ends[2] = {-1, -1};
    ASSERT_EQ(pipe(ends), 0);
    const std::string line = ProcessTestProbeFolder() + "/ProcProbe wait 0";
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessA(nullptr, text.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                        folder.Path().c_str(), &startup, &info);
    // This process must drop its own write end first, or the pipe would stay open whatever the
    // child holds. It is closed before the check of the start, so that it goes on a failure too.
    close(ends[1]);
    ASSERT_TRUE(started);
    ScopedHandle process(info.hProcess);
    ScopedHandle thread(info.hThread);
    // With the write end closed here and not held by the waiting program, the read end ends.
    pollfd reader{ends[0], POLLIN, 0};
    // A closed write end makes poll report the hang-up though only POLLIN was asked for. Were the
    // child holding a copy, poll would give 0 after 2 s.
    const int ready = poll(&reader, 1, 2000);
    char byte = 0;
    // Reading only when poll says ready keeps the test from blocking. A result of 0 is the end of
    // the pipe, and -1 stands for no end seen.
    const ssize_t read = ready == 1 ? ::read(ends[0], &byte, 1) : -1;
    close(ends[0]);
    win32_test::WriteText(folder / "release", "");
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(read, 0);
}

}  // namespace
