// A DC's whole mapping read at once, to check that a transition or build gave it back.
#pragma once

#include <windows.h>

// Copies a DC's mapping mode, origins and extents by value, so a state taken before drawing can be
// compared with one taken afterwards.
struct DcMappingState {
    int mode = 0;
    POINT windowOrg{};
    POINT viewportOrg{};
    SIZE windowExt{};
    SIZE viewportExt{};

    static DcMappingState Of(HDC dc) {
        DcMappingState m;
        m.mode = GetMapMode(dc);
        GetWindowOrgEx(dc, &m.windowOrg);
        GetViewportOrgEx(dc, &m.viewportOrg);
        GetWindowExtEx(dc, &m.windowExt);
        GetViewportExtEx(dc, &m.viewportExt);
        return m;
    }
    // Compares the stored numbers, not the resulting scale: extents of 400 to 200 and 200 to 100
    // map alike but count as different.
    bool operator==(const DcMappingState& o) const {
        return mode == o.mode && windowOrg.x == o.windowOrg.x && windowOrg.y == o.windowOrg.y &&
               viewportOrg.x == o.viewportOrg.x && viewportOrg.y == o.viewportOrg.y &&
               windowExt.cx == o.windowExt.cx && windowExt.cy == o.windowExt.cy &&
               viewportExt.cx == o.viewportExt.cx && viewportExt.cy == o.viewportExt.cy;
    }
};
