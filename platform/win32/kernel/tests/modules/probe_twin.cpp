// A module that lies only beside the probe module.
extern "C" __attribute__((visibility("default"))) int ProbeTwinAnswer() {
    return 42;
}

namespace {
// A thread-local value of the module's own: each thread that uses it gets a block of the
// module's thread-local data, allocated when the thread first asks.
thread_local int g_perThread = 0;
}  // namespace

// The calling thread's value, counted up at each call; its address is where the thread's
// block of this module lies.
extern "C" __attribute__((visibility("default"))) int* ProbeTwinThreadValue() {
    ++g_perThread;
    return &g_perThread;
}
