// The user-wide change counter of the shared kernel objects.
#include "cross_process_wake.h"

#include "shared_file.h"

#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <memory>

namespace win32 {
namespace {

constexpr char kCounterKind[] = "wake";
constexpr char kCounterName[] = "changes";

bool PrepareCounter(int fd) {
    return ftruncate(fd, 0) == 0 && ftruncate(fd, sizeof(uint32_t)) == 0;
}

// The counter's word: in the user's shared file, or, when that cannot be had, one
// private to the process (objects are then not shared either way).
uint32_t* CounterWord() {
    struct Counter {
        SharedFile* file = nullptr;  // kept open for the process's life: its lock says the file is in use
        uint32_t* word = nullptr;
    };
    static const Counter counter = [] {
        static uint32_t privateWord = 0;
        bool existed = false;
        std::unique_ptr<SharedFile> file = SharedFile::Open(kCounterKind, kCounterName, true, PrepareCounter, existed);
        void* mapped = file ? mmap(nullptr, sizeof(uint32_t), PROT_READ | PROT_WRITE, MAP_SHARED, file->Fd(), 0)
                            : MAP_FAILED;
        if (mapped == MAP_FAILED) {
            return Counter{nullptr, &privateWord};
        }
        return Counter{file.release(), static_cast<uint32_t*>(mapped)};
    }();
    return counter.word;
}

long Futex(uint32_t* word, int operation, uint32_t value, const timespec* timeout) {
    return syscall(SYS_futex, word, operation, value, timeout, nullptr, 0);
}

}  // namespace

uint32_t CrossProcessChangeCount() {
    return std::atomic_ref<uint32_t>(*CounterWord()).load();
}

void WakeCrossProcessWaiters() {
    uint32_t* word = CounterWord();
    std::atomic_ref<uint32_t>(*word).fetch_add(1);
    Futex(word, FUTEX_WAKE, INT_MAX, nullptr);
}

void SleepUntilCrossProcessChange(uint32_t seen, std::chrono::nanoseconds longest) {
    if (longest <= std::chrono::nanoseconds::zero()) {
        return;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(longest);
    const timespec timeout{static_cast<time_t>(seconds.count()), static_cast<long>((longest - seconds).count())};
    // Returns at once when the counter has moved; an interruption or a spurious wake
    // sends the caller back to look at its objects, which it does anyway.
    Futex(CounterWord(), FUTEX_WAIT, seen, &timeout);
}

}  // namespace win32
