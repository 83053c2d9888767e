#include "url_opener.h"

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace {

std::string& Opener() {
    static std::string program = "xdg-open";
    return program;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::char_traits<char>::length(prefix);
    return text.size() > n && strncasecmp(text.c_str(), prefix, n) == 0;
}

}  // namespace

bool RVPIsOpenableAddress(const std::string& address) {
    for (unsigned char c : address)
        if (c < 0x20 || c == 0x7F)
            return false;
    // The chat takes any word that starts "ftp:/" for a link, "ftp://" included.
    for (const char* scheme : {"http://", "https://", "ftp:/", "mailto:", "www."})
        if (StartsWithNoCase(address, scheme))
            return true;
    return false;
}

void RVPSetUrlOpener(const std::string& program) {
    Opener() = program;
}

bool RVPOpenAddress(const std::string& address) {
    if (!RVPIsOpenableAddress(address))
        return false;
    std::string target = StartsWithNoCase(address, "www.") ? "http://" + address : address;
    std::string program = Opener();
    char* argv[] = {program.data(), target.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    // The opener may outlive the click; reap it without holding up the user interface.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}
