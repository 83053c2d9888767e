// The kit's module: one engine per process behind its factory entry.
#include "standin_engine.h"

extern "C" __attribute__((visibility("default"))) GIPSVoiceEngine* GetGipsVoiceEngine() {
    [[clang::no_destroy]] static CGipsStandInEngine engine;
    return &engine;
}
