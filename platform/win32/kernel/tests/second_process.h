// Runs a role of the test program in a second process: the program starts itself
// again with the role and an object name in its environment, and a static
// initialiser of the test file that defines the role runs it before any test and
// exits with its result.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace second_process {

constexpr char kRoleVariable[] = "PD_SECOND_PROCESS_ROLE";
constexpr char kNameVariable[] = "PD_SECOND_PROCESS_NAME";

struct Role {
    const char* name;
    int (*run)(const char* objectName);
};

// In a second process started for one of these roles: runs it and exits with its
// result. Otherwise returns false.
template <size_t N>
bool RunIfAsked(const Role (&roles)[N]) {
    const char* asked = std::getenv(kRoleVariable);
    const char* objectName = std::getenv(kNameVariable);
    if (!asked || !objectName) {
        return false;
    }
    for (const Role& role : roles) {
        if (std::strcmp(role.name, asked) == 0) {
            std::exit(role.run(objectName));
        }
    }
    return false;
}

// Runs the role in a second process and waits for it; its exit status, or -1 when it
// could not start or did not exit normally.
inline int Run(const char* role, const std::string& objectName) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        environment.emplace_back(*entry);
    }
    environment.push_back(std::string(kRoleVariable) + "=" + role);
    environment.push_back(std::string(kNameVariable) + "=" + objectName);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    char program[] = "/proc/self/exe";
    char* argv[] = {program, nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, program, nullptr, nullptr, argv, envp.data()) != 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// A name no other test run uses.
inline std::string UniqueName(const char* what) {
    static int counter = 0;
    return std::string("pd-test ") + what + " " + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

}  // namespace second_process
