// The viewer module opened inside a host window of its own, as a meeting client creates it;
// app stays null when the instance could not be made.
#pragma once

#include <windows.h>

#include <memory>

#include "../dvcore/app/dv_app.h"
#include "../dvcore/app/pd_mod.h"

struct BenchViewerHost {
    explicit BenchViewerHost(const char* windowClass) {
        WNDCLASSA cls{};
        cls.lpfnWndProc = DefWindowProcA;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.lpszClassName = windowClass;
        RegisterClassA(&cls);
        host = CreateWindowExA(0, windowClass, "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1024, 768, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
        mod = std::make_unique<CPDMod>();
        if (host && mod->NewInstance(host) == 1) {
            app = PDGetDvApp();
        }
    }
    ~BenchViewerHost() {
        mod.reset();
        if (host) {
            DestroyWindow(host);
        }
    }
    BenchViewerHost(const BenchViewerHost&) = delete;
    BenchViewerHost& operator=(const BenchViewerHost&) = delete;

    HWND host = nullptr;
    std::unique_ptr<CPDMod> mod;
    CDvApp* app = nullptr;
};
