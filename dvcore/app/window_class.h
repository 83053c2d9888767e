// The viewer's private window classes: redrawn on resizing, double clicks, arrow cursor.
#pragma once

#include <windows.h>

// Registers the class once under name with the system colour background; false when it
// cannot be registered.
inline bool PDRegisterViewerClass(const char* name, int background) {
    WNDCLASSA cls{};
    if (GetClassInfoA(GetModuleHandleA(nullptr), name, &cls)) {
        return true;
    }
    cls.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    cls.lpfnWndProc = DefWindowProcA;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    cls.hbrBackground = GetSysColorBrush(background);
    cls.lpszClassName = name;
    return RegisterClassA(&cls) != 0;
}
