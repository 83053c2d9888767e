// Outside libraries' work run from the thread's message loop.
#include <windows.h>

#include "message_sources.h"
#include "win32/user_loop_source.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace pd::user {

namespace {

struct LoopSources {
    std::vector<std::pair<PDLoopSourceProc, void*>> entries;
    bool running = false;  // a source that runs a nested loop does not re-enter itself
};

thread_local LoopSources t_loopSources;

}  // namespace

void runLoopSources() {
    auto& sources = t_loopSources;
    if (sources.running || sources.entries.empty()) {
        return;
    }
    sources.running = true;
    // A copy: a source may add or remove sources while it runs.
    const auto entries = sources.entries;
    for (const auto& [proc, context] : entries) {
        proc(context);
    }
    sources.running = false;
}

bool hasLoopSources() {
    return !t_loopSources.entries.empty();
}

}  // namespace pd::user

extern "C" {

BOOL WINAPI PDAddLoopSource(PDLoopSourceProc proc, void* context) {
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto& entries = pd::user::t_loopSources.entries;
    const std::pair entry{proc, context};
    if (std::find(entries.begin(), entries.end(), entry) == entries.end()) {
        entries.push_back(entry);
    }
    return TRUE;
}

BOOL WINAPI PDRemoveLoopSource(PDLoopSourceProc proc, void* context) {
    auto& entries = pd::user::t_loopSources.entries;
    const auto it = std::find(entries.begin(), entries.end(), std::pair{proc, context});
    if (it == entries.end()) {
        return FALSE;
    }
    entries.erase(it);
    return TRUE;
}

}  // extern "C"
