// Mapping copy between device contexts.
#include "copy_mapping.h"

// Copies the mapping mode first, since fixed modes ignore the extent calls after it; origins are
// left alone.
void CopyMapping(HDC source, HDC target) {
    SetMapMode(target, GetMapMode(source));
    SIZE extent{};
    GetViewportExtEx(source, &extent);
    SetViewportExtEx(target, extent.cx, extent.cy, nullptr);
    GetWindowExtEx(source, &extent);
    SetWindowExtEx(target, extent.cx, extent.cy, nullptr);
}
