// A module that lies only beside the probe module.
extern "C" __attribute__((visibility("default"))) int ProbeTwinAnswer() {
    return 42;
}
