// The system's GDI+ library for the bridge's drawing tests: loaded by name as the viewer
// loads it and started through the bridge.
#pragma once

#include <string>

#include "win32/gdiplus.h"

// The started library; null where the system's folder holds none or it does not start.
inline HMODULE LoadStartedGdiPlus() {
    char folder[260];
    const UINT length = GetGdiPlusSystemDirectory(folder, sizeof folder);
    if (length == 0 || length >= sizeof folder)
        return nullptr;
    HMODULE module = LoadLibraryA((std::string(folder) + kGdiPlusSystemLibrary).c_str());
    if (!module)
        return nullptr;
    using StartupFn = GpStatus(WINAPI*)(ULONG_PTR*, const GdiplusStartupInput*, GdiplusStartupOutput*);
    const auto startup =
        reinterpret_cast<StartupFn>(reinterpret_cast<void (*)()>(GetGdiPlusProcAddress(module, "GdiplusStartup")));
    ULONG_PTR token = 0;
    const GdiplusStartupInput input{1, nullptr, FALSE, FALSE};
    if (!startup || startup(&token, &input, nullptr) != Gdiplus::Ok)
        return nullptr;
    return module;
}
