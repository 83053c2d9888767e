// The kit's module: one engine per process behind its factory entry.
#include "standin_engine.h"

#include "win32/never_destroyed.h"

extern "C" __attribute__((visibility("default"))) GIPSVoiceEngine* GetGipsVoiceEngine() {
    static win32::NeverDestroyed<CGipsStandInEngine> engine;
    return &engine.Get();
}
