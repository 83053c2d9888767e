// Small pieces the multi-process tests' host programs share: clocks, texts, the meeting's
// window.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstring>
#include <string>

namespace host_program {

// Milliseconds of the wall clock, which processes share.
inline long long WallMs() {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count());
}

inline int Elapsed(std::chrono::steady_clock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

inline std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }
inline unsigned short* Text(std::u16string& text) { return reinterpret_cast<unsigned short*>(text.data()); }

// The meeting's own window, which the viewer is made inside.
inline HWND MakeParent(const char* className, int width, int height) {
    WNDCLASSA cls{};
    if (!GetClassInfoA(GetModuleHandleA(nullptr), className, &cls)) {
        cls.lpfnWndProc = DefWindowProcA;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.lpszClassName = className;
        RegisterClassA(&cls);
    }
    return CreateWindowExA(0, className, "meeting", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

}  // namespace host_program
