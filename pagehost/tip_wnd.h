#pragma once
// The small light-yellow tip that the control bar shows near the cursor; it hides itself
// two seconds after it was last shown.
#include <windows.h>

#include <string>

class CKVFTipWnd {
public:
    CKVFTipWnd() = default;
    ~CKVFTipWnd();
    CKVFTipWnd(const CKVFTipWnd&) = delete;
    CKVFTipWnd& operator=(const CKVFTipWnd&) = delete;

    // A top-most tool popup, owned by the given window; empty and out of sight until shown.
    bool Create(HWND owner);
    // At unload: the class goes with the module's window procedure.
    static void UnregisterWindowClass();
    // A copy of the text (none for null); 1, or 0 when it cannot be copied.
    int SetText(const char* text);
    void Show();
    void Hide();
    HWND GetHwnd() const { return m_hwnd; }
    bool IsShown() const { return m_shown; }

    // The text's size in the default GUI font on the screen; 0 without text.
    SIZE MeasureText() const;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void OnPaint();

    HWND m_hwnd = nullptr;
    std::string m_text;
    bool m_hasText = false;
    bool m_shown = false;
};
