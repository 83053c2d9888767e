// Host programs run as child processes by the multi-process tests: each with a registry
// folder of its own and the engine's server named in its environment.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace pd_host_tests {

inline std::string BinFolder() {
    if (const char* bin = std::getenv("PD_TEST_BIN")) {
        return bin;
    }
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

// Names the log file in the registry of that folder, as an installation does before the
// meeting client starts: the viewer reads the setting once, when it loads.
inline bool NameViewerLog(const std::string& registryFolder, const std::string& log) {
    const char* current = std::getenv("PD_REGISTRY_DIR");
    const std::string previous = current ? current : "";
    setenv("PD_REGISTRY_DIR", registryFolder.c_str(), 1);
    HKEY key = nullptr;
    bool named = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Orvane\\PD", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                 &key, nullptr) == ERROR_SUCCESS;
    if (named) {
        named = RegSetValueExA(key, "Log File", 0, REG_SZ, reinterpret_cast<const BYTE*>(log.c_str()),
                               static_cast<DWORD>(log.size() + 1)) == ERROR_SUCCESS;
        RegCloseKey(key);
    }
    if (current) {
        setenv("PD_REGISTRY_DIR", previous.c_str(), 1);
    } else {
        unsetenv("PD_REGISTRY_DIR");
    }
    return named;
}

// One run of a host program with its own registry folder, its output read line by line. An
// argument "LOG" stands for the run's log file, which its registry names before it starts;
// a working folder, when given, is the program's current folder.
class HostProcess {
public:
    HostProcess(const std::string& program, const std::vector<std::string>& args, const std::string& server,
                const std::string& workingFolder = {}) {
        char folder[] = "/tmp/pd_host_run_XXXXXX";
        if (!mkdtemp(folder)) {
            return;
        }
        m_folder = folder;
        for (const std::string& arg : args) {
            if (arg == "LOG" && !NameViewerLog(m_folder, LogPath())) {
                return;
            }
        }
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            if (entry.rfind("PD_REGISTRY_DIR=", 0) != 0 && entry.rfind("PD_ARM_SERVER=", 0) != 0) {
                env.push_back(entry);
            }
        }
        env.push_back("PD_REGISTRY_DIR=" + m_folder);
        if (!server.empty()) {
            env.push_back("PD_ARM_SERVER=" + server);
        }
        std::vector<std::string> argv{BinFolder() + "/" + program};
        for (const std::string& arg : args) {
            argv.push_back(arg == "LOG" ? LogPath() : arg == "UNTIL" ? UntilPath() : arg);
        }
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (!workingFolder.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
        }
        std::vector<char*> args_c;
        for (std::string& arg : argv) args_c.push_back(arg.data());
        args_c.push_back(nullptr);
        std::vector<char*> env_c;
        for (std::string& entry : env) env_c.push_back(entry.data());
        env_c.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0].c_str(), &actions, nullptr, args_c.data(), env_c.data()) != 0) {
            m_pid = 0;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_out = fdopen(out[0], "r");
    }
    ~HostProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            Wait();
        }
        if (m_out) {
            fclose(m_out);
        }
        // PD_KEEP_SHARE_LOGS=<folder/>: the run's registry folder, viewer log and output
        // are kept there, for a run that failed now and then.
        if (const char* keep = std::getenv("PD_KEEP_SHARE_LOGS"); keep && !m_folder.empty()) {
            const std::string kept = keep + std::filesystem::path(m_folder).filename().string();
            std::error_code ignored;
            std::filesystem::copy(m_folder, kept, std::filesystem::copy_options::recursive, ignored);
            std::ofstream(kept + "/output.txt") << m_output;
        }
        if (!m_folder.empty()) {
            std::filesystem::remove_all(m_folder);
        }
    }

    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    bool Started() const { return m_pid > 0 && m_out; }
    const std::string& Folder() const { return m_folder; }
    std::string LogPath() const { return m_folder + "/viewer.log"; }
    // A program given "--until UNTIL" runs until asked to end: AskToEnd makes that file.
    std::string UntilPath() const { return m_folder + "/end"; }
    void AskToEnd() const { std::ofstream(UntilPath()).close(); }
    // Reads up to the first line that starts with the prefix; false when the output ends first.
    bool ReadUpTo(const std::string& prefix) {
        std::string line;
        while (ReadLine(line)) {
            if (line.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }
    // The next line of output; false at its end.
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
    // Reads the rest and waits for the end: the exit status, or -1 for a signal.
    int Finish() {
        for (std::string line; ReadLine(line);) {
        }
        return Wait();
    }
    const std::string& Output() const { return m_output; }
    // The number after "<prefix> " on its first line; -1 when there is none.
    int Value(const std::string& prefix) const {
        size_t at = m_output.find(prefix + " ");
        return at == std::string::npos ? -1 : std::atoi(m_output.c_str() + at + prefix.size() + 1);
    }
    // The line that starts with prefix, without its end; "" when none.
    std::string Line(const std::string& prefix) const {
        size_t at = m_output.rfind(prefix);
        if (at == std::string::npos || (at > 0 && m_output[at - 1] != '\n')) {
            return {};
        }
        return m_output.substr(at, m_output.find('\n', at) - at);
    }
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
    int Count(const std::string& text) const {
        int n = 0;
        for (size_t at = m_output.find(text); at != std::string::npos; at = m_output.find(text, at + 1)) {
            ++n;
        }
        return n;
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

}  // namespace pd_host_tests
