// Other programs: CreateProcessA over posix_spawn, with a waitable object per program
// that a reaper thread signals when the program ends.
#include "path.h"
#include "posix_error.h"
#include "waitable.h"

#include <win32/process.h>

#include <dirent.h>
#include <limits.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <thread>

extern char** environ;

namespace win32 {
namespace {

// Exit codes of programs that a signal ended, as Windows reports an exception.
constexpr DWORD kSignalExitBase = 0xC0000000u;

// What the program's handles share; guarded by WaitLock().
struct ProcessState {
    explicit ProcessState(pid_t id) : pid(id) {}
    const pid_t pid;
    bool finished = false;
    DWORD exitCode = 0;
};

// The process handle and the thread handle are two objects over one state, so that a
// wait for both of them is a wait for two objects.
class ProcessObject final : public Waitable {
public:
    explicit ProcessObject(std::shared_ptr<ProcessState> state)
        : Waitable(HandleKind::Process), m_state(std::move(state)) {}

    bool IsReady(DWORD) override { return m_state->finished; }
    bool Acquire(DWORD) override { return false; }

    // With WaitLock() held.
    DWORD ExitCode() const { return m_state->finished ? m_state->exitCode : STILL_ACTIVE; }

private:
    std::shared_ptr<ProcessState> m_state;
};

// Waits for the program on a thread of its own, so that it never stays a zombie and its
// handles become signalled whether anyone waits or not.
void ReapProcess(std::shared_ptr<ProcessState> state) {
    int status = 0;
    pid_t done = -1;
    do {
        done = waitpid(state->pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    DWORD code = 1;
    if (done == state->pid) {
        if (WIFEXITED(status)) {
            code = static_cast<DWORD>(WEXITSTATUS(status));
        } else if (WIFSIGNALED(status)) {
            code = kSignalExitBase + static_cast<DWORD>(WTERMSIG(status));
        }
    }
    {
        std::lock_guard lock(WaitLock());
        state->exitCode = code;
        state->finished = true;
    }
    NotifyWaiters();
}

bool IsExecutableFile(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The executable of that file name in the folder ("" or ending in '/'), the name compared
// without case when no exact match exists.
std::optional<std::string> FindProgramIn(const std::string& folder, const std::string& file) {
    if (IsExecutableFile(folder + file)) {
        return folder + file;
    }
    DIR* directory = opendir(folder.empty() ? "." : folder.c_str());
    if (!directory) {
        return std::nullopt;
    }
    std::optional<std::string> found;
    while (dirent* entry = readdir(directory)) {
        if (strcasecmp(entry->d_name, file.c_str()) == 0 && IsExecutableFile(folder + entry->d_name)) {
            found = folder + entry->d_name;
            break;
        }
    }
    closedir(directory);
    return found;
}

std::string OwnProgramFolder() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        return {};
    }
    std::string path(buffer, static_cast<size_t>(length));
    return path.substr(0, path.rfind('/') + 1);
}

// The absolute path of the executable a Windows program name stands for.
std::optional<std::string> ResolveProgram(const std::string& name) {
    std::string path;
    if (!ToPosixPath(name.c_str(), path)) {
        return std::nullopt;
    }
    const size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    if (file.size() > 4 && strcasecmp(file.c_str() + file.size() - 4, ".exe") == 0) {
        file.resize(file.size() - 4);
    }
    if (file.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> found;
    if (slash != std::string::npos) {
        found = FindProgramIn(folder, file);
    } else {
        found = FindProgramIn("", file);
        if (!found) {
            const std::string own = OwnProgramFolder();
            if (!own.empty()) {
                found = FindProgramIn(own, file);
            }
        }
    }
    std::string absolute;
    if (!found || !AbsolutePath(*found, absolute)) {
        return std::nullopt;
    }
    return absolute;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const char* commandLine) {
    std::vector<std::string> arguments;
    if (!commandLine) {
        return arguments;
    }
    const char* p = commandLine;
    // The program: quotes group, backslashes are plain.
    std::string program;
    bool quoted = false;
    for (; *p && (quoted || (*p != ' ' && *p != '\t')); ++p) {
        if (*p == '"') {
            quoted = !quoted;
        } else {
            program += *p;
        }
    }
    arguments.push_back(program);
    for (;;) {
        while (*p == ' ' || *p == '\t') {
            ++p;
        }
        if (!*p) {
            break;
        }
        std::string argument;
        quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '\\') {
                size_t backslashes = 0;
                while (*p == '\\') {
                    ++backslashes;
                    ++p;
                }
                if (*p == '"') {
                    argument.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        argument += '"';
                        ++p;
                    }
                } else {
                    argument.append(backslashes, '\\');
                }
            } else if (*p == '"') {
                if (quoted && p[1] == '"') {
                    argument += '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
            } else {
                argument += *p++;
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

}  // namespace win32

extern "C" BOOL WINAPI CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                                      LPSECURITY_ATTRIBUTES, BOOL, DWORD dwCreationFlags, LPVOID lpEnvironment,
                                      LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                                      LPPROCESS_INFORMATION lpProcessInformation) {
    if (!lpStartupInfo || !lpProcessInformation || lpEnvironment || (dwCreationFlags & ~CREATE_NO_WINDOW) != 0 ||
        (!lpApplicationName && (!lpCommandLine || !*lpCommandLine))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::string> arguments = win32::SplitCommandLine(lpCommandLine);
    if (arguments.empty()) {
        arguments.emplace_back(lpApplicationName);
    }
    const std::optional<std::string> program =
        win32::ResolveProgram(lpApplicationName ? std::string(lpApplicationName) : arguments.front());
    if (!program) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::string folder;
    if (lpCurrentDirectory) {
        struct stat status;
        if (!win32::ToPosixPath(lpCurrentDirectory, folder)) {
            return FALSE;
        }
        if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    // Handles are not inherited: a descriptor of this process left open in the program (a
    // pipe's end, a listening socket) would outlive its closing here.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, program->c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        SetLastError(win32::ErrorFromErrno(failed));
        return FALSE;
    }
    auto state = std::make_shared<win32::ProcessState>(pid);
    try {
        std::thread(win32::ReapProcess, state).detach();
    } catch (const std::system_error&) {
        // No thread to wait on its behalf: the program is waited for here, so that its
        // handles still end signalled and it leaves no zombie.
        win32::ReapProcess(state);
    }
    HANDLE processHandle = win32::InsertHandle(std::make_shared<win32::ProcessObject>(state));
    HANDLE threadHandle = processHandle ? win32::InsertHandle(std::make_shared<win32::ProcessObject>(state)) : nullptr;
    if (!threadHandle) {
        // The program runs on; only its handles could not be made.
        if (processHandle) {
            CloseHandle(processHandle);
        }
        return FALSE;
    }
    lpProcessInformation->hProcess = processHandle;
    lpProcessInformation->hThread = threadHandle;
    lpProcessInformation->dwProcessId = static_cast<DWORD>(pid);
    lpProcessInformation->dwThreadId = static_cast<DWORD>(pid);
    return TRUE;
}

extern "C" BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
    auto process = win32::LookupHandleOf<win32::ProcessObject>(hProcess, win32::HandleKind::Process);
    if (!process || !lpExitCode) {
        if (process) {
            SetLastError(ERROR_INVALID_PARAMETER);
        }
        return FALSE;
    }
    std::lock_guard lock(win32::WaitLock());
    *lpExitCode = process->ExitCode();
    return TRUE;
}
