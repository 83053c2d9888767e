// How a target's 1-bit mask is laid over the target's device rectangle: as held when the
// sizes nearly agree, else stretched to it; turned with the target's angle.
#pragma once

#include <windows.h>

#include "anim_target.h"

struct PDTargetMaskBlit {
    PDTargetMaskBlit() = default;
    ~PDTargetMaskBlit();
    PDTargetMaskBlit(const PDTargetMaskBlit&) = delete;
    PDTargetMaskBlit& operator=(const PDTargetMaskBlit&) = delete;

    // The held mask's bits or one of the blocks below.
    const BYTE* bits = nullptr;
    int width = 0;
    int height = 0;
    RECT destination = {};
    // Made here and freed with the record; never the held mask's bits.
    BYTE* stretched = nullptr;
    BYTE* rotated = nullptr;
};

// False when there are no mask bits or a stretch or turn failed. angle in tenths of a degree.
bool PDPrepareTargetMask(const PDAnimMask& mask, const RECT& device, SHORT angle, PDTargetMaskBlit* out);
