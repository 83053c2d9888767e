// Build effects that draw the object where it stands and show it part by part.
#include "build_effect.h"

#define PD_UNBUILT_BUILD(name)                                                                    \
    bool name(CPDCompositeObject*, CPDPage*, CDvViewBase*, int, HDC*, POINTS, POINTS) { return false; }

PD_UNBUILT_BUILD(BuildAppearEffect)
PD_UNBUILT_BUILD(BuildBlindsEffect)
PD_UNBUILT_BUILD(BuildBoxEffect)
PD_UNBUILT_BUILD(BuildCheckerboardEffect)
PD_UNBUILT_BUILD(BuildCoverEffect)
PD_UNBUILT_BUILD(BuildDissolveEffect)
PD_UNBUILT_BUILD(BuildFadeEffect)
PD_UNBUILT_BUILD(BuildFlashOnceEffect)
PD_UNBUILT_BUILD(BuildRandomBarsEffect)
PD_UNBUILT_BUILD(BuildSplitEffect)
PD_UNBUILT_BUILD(BuildStripsEffect)
PD_UNBUILT_BUILD(BuildUncoverEffect)
PD_UNBUILT_BUILD(BuildWipeEffect)
