// CHoverTip: the small yellow tip shown beside the cursor over the panel's icons and the
// wizard's device lists. CFollowParentWindow: keeps the control's window over its parent.
#pragma once

#include <windows.h>

#include <string>

class CHoverTip {
public:
    CHoverTip() = default;
    ~CHoverTip() { Destroy(); }
    CHoverTip(const CHoverTip&) = delete;
    CHoverTip& operator=(const CHoverTip&) = delete;

    // A hidden topmost popup owned by the window.
    BOOL Create(HWND owner);
    void Destroy();
    void SetText(const char* text);
    const std::string& GetText() const { return m_text; }
    // Opens 16 pixels below the cursor, above it near the screen's bottom, inside the right edge.
    void ShowAtCursor();
    void Hide();
    BOOL IsShown() const { return m_shown; }
    HWND Window() const { return m_window; }
    void OnPaint();

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    SIZE TextSize() const;

    HWND m_window = nullptr;
    std::string m_text;
    BOOL m_shown = FALSE;
};

class CFollowParentWindow {
public:
    static constexpr UINT_PTR kTimerId = 100;
    static constexpr UINT kPeriod = 100;

    void Start(HWND self, HWND parent);
    void Stop();
    // Moves the window over the parent's client area when that changed size.
    void OnTimer();

private:
    RECT m_rect{};
    HWND m_self = nullptr;
    HWND m_parent = nullptr;
    UINT_PTR m_timer = 0;
};
