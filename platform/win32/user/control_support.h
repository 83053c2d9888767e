// What the basic controls share: their classes, their state record, notifying the parent
// and painting text.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace pd::user {

// Registers the system's window classes (dialog, button, static, edit, list box, combo
// box, scroll bar, progress bar, trackbar, tooltip) once.
void registerSystemClasses();

// What the common controls start with.
inline constexpr UINT kDefaultItemHeight = 16;
inline constexpr int kDefaultMax = 100;

inline DWORD styleOf(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
}

// The control's state object, kept in its first extra bytes from WM_NCCREATE to WM_NCDESTROY.
template <typename State>
State* controlState(HWND hwnd) {
    return reinterpret_cast<State*>(GetWindowLongPtrA(hwnd, 0));
}

// Makes the state on WM_NCCREATE and frees it on WM_NCDESTROY; other messages find it there.
template <typename State>
State* trackState(HWND hwnd, UINT message) {
    if (message == WM_NCCREATE) {
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(new State()));
    }
    State* state = controlState<State>(hwnd);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(hwnd, 0, 0);
        delete state;
        return nullptr;
    }
    return state;
}

// The default procedure's answer, after which the whole control is repainted (text, enabling).
LRESULT defaultAndRepaint(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Sends WM_COMMAND with the control's id and the code to its parent.
void notifyParent(HWND control, WORD code);

// The brush the parent gives for the control (WM_CTLCOLOR...), or the system colour's.
HBRUSH controlBrush(HWND control, HDC hdc, UINT colorMessage, int sysColor);

// Draws text in the DC's current colours on a transparent background.
void drawControlText(HDC hdc, const std::string& text, RECT rect, UINT format, COLORREF color);

std::string windowTextOf(HWND hwnd);

// The children of a window in the order they were made (the reverse of their z-order).
std::vector<HWND> childrenInCreationOrder(HWND parent);

// Sends WM_DRAWITEM for an owner-drawn control or item to the control's parent.
void ownerDraw(HWND control, UINT type, UINT item, UINT state, HDC hdc, const RECT& rect, ULONG_PTR data);

}  // namespace pd::user
