// Painting a rectangle in device pixels: converts it from a mapped context's logical
// units and switches the context to plain pixels until the scope ends.
#pragma once

#include <windows.h>

class DevicePixelScope {
public:
    DevicePixelScope(HDC dc, int& x, int& y, int& width, int& height) : dc_(dc) {
        if (GetMapMode(dc) == MM_TEXT)
            return;
        POINT corners[2] = {{x, y}, {x + width, y + height}};
        LPtoDP(dc, corners, 2);
        x = corners[0].x;
        y = corners[0].y;
        width = corners[1].x - corners[0].x;
        height = corners[1].y - corners[0].y;
        SaveDC(dc);
        SetMapMode(dc, MM_TEXT);
        SetViewportOrgEx(dc, 0, 0, nullptr);
        SetWindowOrgEx(dc, 0, 0, nullptr);
        saved_ = true;
    }
    ~DevicePixelScope() {
        if (saved_)
            RestoreDC(dc_, -1);
    }
    DevicePixelScope(const DevicePixelScope&) = delete;
    DevicePixelScope& operator=(const DevicePixelScope&) = delete;

private:
    HDC dc_;
    bool saved_ = false;
};
