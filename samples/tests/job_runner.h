// Runs a job's program as a user runs it on files of their own: argument bytes as they stand
// (names need not be UTF-8), its output and messages kept apart, and, for an output folder the
// user may not write, without root's power to write into any folder.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

struct JobRun {
    int status = -1;  // the exit status; -1 when the program did not end by itself
    std::string out;  // standard output
    std::string err;  // standard error
};

// The user a job runs as when root cannot give up its power over permissions: nobody.
inline constexpr uid_t kJobOtherUser = 65534;

// Takes from this process, and from every program it runs, root's power to pass over file
// permissions: root then writes only where a folder's owner bits let it, and still reaches the
// build tree wherever the checkout lies (nobody could not reach a private one). False when the
// process may not give the power up.
inline bool JobDropPermissionOverride() {
    const int powers[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};
    for (const int power : powers) {
        if (prctl(PR_CAPBSET_DROP, power, 0, 0, 0) != 0) {
            return false;
        }
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[2] = {};
    if (syscall(SYS_capget, &header, sets) != 0) {
        return false;
    }
    for (const int power : powers) {
        const unsigned bit = 1u << (power % 32);
        __user_cap_data_struct& set = sets[power / 32];
        set.effective &= ~bit;
        set.permitted &= ~bit;
        set.inheritable &= ~bit;
    }
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    return syscall(SYS_capset, &header, sets) == 0;
}

// The bytes of a file; empty for none (or a folder).
inline std::string JobReadFile(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool JobWriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out.flush());
}

// Runs argv[0] with the arguments and the settings ("NAME=value") added to the environment;
// when `otherUser` and this process is root, as root without its power over permissions, or as
// nobody where that power cannot be given up.
inline JobRun RunJob(const std::vector<std::string>& argv, const std::vector<std::string>& settings = {},
                     bool otherUser = false) {
    JobRun run;
    char outName[] = "/tmp/job_out_XXXXXX";
    char errName[] = "/tmp/job_err_XXXXXX";
    const int out = mkstemp(outName);
    const int err = mkstemp(errName);
    if (out < 0 || err < 0) {
        return run;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out, 1);
        dup2(err, 2);
        const int none = open("/dev/null", O_RDONLY);
        dup2(none, 0);
        for (const std::string& setting : settings) {
            putenv(const_cast<char*>(setting.c_str()));
        }
        // The temporary files of a user who may not be root go where every user may write.
        if (otherUser) {
            setenv("TMPDIR", "/tmp", 1);
        }
        if (otherUser && getuid() == 0 && !JobDropPermissionOverride() &&
            (setgroups(0, nullptr) != 0 || setgid(kJobOtherUser) != 0 || setuid(kJobOtherUser) != 0)) {
            _exit(126);
        }
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    close(out);
    close(err);
    run.out = JobReadFile(outName);
    run.err = JobReadFile(errName);
    unlink(outName);
    unlink(errName);
    return run;
}

// The names in a folder, its sub-folders' entries as "sub/name"; empty for no folder.
inline std::set<std::string> JobListFolder(const std::string& folder, const std::string& prefix = "") {
    std::set<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return names;
    }
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        names.insert(prefix + name);
        struct stat st {};
        if (lstat((folder + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            for (const std::string& inner : JobListFolder(folder + "/" + name, prefix + name + "/")) {
                names.insert(inner);
            }
        }
    }
    closedir(dir);
    return names;
}

// A folder of the test's own that another user may enter and read (mkdtemp makes it private),
// removed with everything in it at the end.
class JobFolder {
public:
    JobFolder() {
        char name[] = "/tmp/job_XXXXXX";
        if (mkdtemp(name)) {
            m_path = name;
            chmod(m_path.c_str(), 0755);
        }
    }
    ~JobFolder() {
        if (!m_path.empty()) {
            // Read-only folders are made writable again so that they can go.
            std::system(("chmod -R u+w '" + m_path + "' 2>/dev/null; rm -rf '" + m_path + "'").c_str());
        }
    }
    JobFolder(const JobFolder&) = delete;
    JobFolder& operator=(const JobFolder&) = delete;

    const std::string& path() const { return m_path; }
    // A sub-folder of the given mode (made for another user to write when 0777).
    std::string Make(const std::string& name, mode_t mode = 0755) const {
        const std::string path = m_path + "/" + name;
        mkdir(path.c_str(), 0755);
        chmod(path.c_str(), mode);
        return path;
    }

private:
    std::string m_path;
};
