// The animation point file on arbitrary bytes, walked in the order an import walks it: slides,
// the main sequence, interactive sequences, effects, behaviours, colours and points.
#include <cstddef>
#include <cstdint>

#include "../../model/memory.h"
#include "pres_point_file.h"

namespace {

void pointFuzzEffects(AnimationPointFile& file) {
    for (int e = 1; e <= 3; ++e) {
        if (!file.SeekEffectSection(e)) continue;
        for (int b = 1; b <= 3; ++b) {
            if (!file.SeekBehaviorSection(b)) continue;
            if (file.SeekColorSection()) {
                for (int i = 0; i < 3; ++i) (void)file.ReadPointColor();
            }
            for (int p = 1; p <= 3; ++p) {
                if (!file.SeekPointSection(p)) continue;
                ImportedAnimPoint point{};
                (void)file.ReadPointValue(&point);
                FreeImportedAnimValue(&point.value);
                PDFree(point.formula);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AnimationPointFile file;
    file.LoadBytes(data, size);
    for (int slide = 1; slide <= 4; ++slide) {
        if (!file.SeekSlideSection(slide)) continue;
        if (file.SeekMainSequenceSection()) pointFuzzEffects(file);
        for (int s = 1; s <= 2; ++s)
            if (file.SeekInteractiveSequenceSection(s)) pointFuzzEffects(file);
    }
    // The skips and the line walk on their own, from the start again.
    file.LoadBytes(data, size);
    (void)file.SkipToEndPoint();
    (void)file.SkipToEndBehavior();
    (void)file.SkipToEndEffect();
    (void)file.SkipToEndInteractiveSequence();
    (void)file.SkipToEndSlide();
    while (file.Cursor() < file.Size()) (void)file.NextPointToken();
    return 0;
}
