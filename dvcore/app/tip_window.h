// A tooltip-like window that follows the cursor: shown a second after its timer starts,
// beside the cursor and within the screen, and never over a modal dialog.
#pragma once

#include <windows.h>

class CDvTipWindow {
public:
    CDvTipWindow() = default;
    ~CDvTipWindow();
    CDvTipWindow(const CDvTipWindow&) = delete;
    CDvTipWindow& operator=(const CDvTipWindow&) = delete;

    // Creates the hidden popup window the tip is shown in; false when it cannot.
    bool Create(HWND owner);
    // 1; 0 when memory runs out. Null clears the text.
    int SetText(const char* text);
    const char* GetText() const { return m_text; }

    void StartTimer();
    void Hide();
    // One timer step at the given tick (the timer passes the current one).
    void Step(DWORD now);

    // The text's size in the default GUI font on a screen device context; 0 without text.
    int GetTextWidth() const;
    int GetTextHeight() const;
    void OnPaint();

    HWND m_hWnd = nullptr;
    WNDPROC m_previousProc = DefWindowProcA;
    DWORD m_startTick = 0;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    SIZE MeasureText() const;

    char* m_text = nullptr;
};

inline constexpr UINT_PTR kDvTipTimerId = 9898;
