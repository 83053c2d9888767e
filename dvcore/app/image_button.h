// An owner-drawn push button showing images of an image list: normal, pushed, focus-or-hover
// and disabled, with an optional tooltip, flat hover look, 3-D edges and auto-repeat.
#pragma once

#include <windows.h>
#include <win32/image_list.h>

#include <string>

inline constexpr DWORD kPDImageButtonHover = 0x1;
inline constexpr DWORD kPDImageButtonEdge = 0x2;
inline constexpr DWORD kPDImageButtonDoubleEdge = 0x4;
inline constexpr DWORD kPDImageButtonAutoSize = 0x8;
inline constexpr DWORD kPDImageButtonSharedList = 0x10;
inline constexpr DWORD kPDImageButtonRepeat = 0x20;
// The auto-repeat timers: the first after the keyboard delay, then every repeat period.
inline constexpr UINT_PTR kPDImageButtonDelayTimer = 1000;
inline constexpr UINT_PTR kPDImageButtonRepeatTimer = 1001;

class CPDImageButton {
public:
    CPDImageButton() = default;
    ~CPDImageButton();
    CPDImageButton(const CPDImageButton&) = delete;
    CPDImageButton& operator=(const CPDImageButton&) = delete;

    // Takes the button window over (owner-drawn from now on); -1 for an image means "the
    // normal one". False when the window is not there.
    bool Subclass(HWND button, DWORD style, HIMAGELIST images, int normal, int pushed, int focus, int disabled);
    // Replaces the tooltip's text (null switches the tooltip off).
    void SetTooltipText(const char* text);
    // The previous list; with auto-size the button takes the new images' size.
    HIMAGELIST SetImageList(HIMAGELIST images);

    HWND GetWindow() const { return m_window; }
    // The tooltip window; null where none could be made.
    HWND GetTooltip() const { return m_tooltip; }
    // The auto-repeat's first wait and its period, in milliseconds, from the keyboard's
    // settings (250 each when they cannot be read).
    static UINT RepeatDelay();
    static UINT RepeatPeriod();
    bool IsHot() const { return (m_state & kHot) != 0; }
    bool IsPressed() const { return (m_state & kPressed) != 0; }
    // The image index drawn in the current state.
    int CurrentImage() const;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void SetState(BYTE bit, bool on);
    void Paint(HDC dc);
    void FitToImages();
    void Click();
    bool ThreeD() const { return (m_style & (kPDImageButtonEdge | kPDImageButtonDoubleEdge)) != 0; }

    static constexpr BYTE kHot = 1;
    static constexpr BYTE kFocused = 2;
    static constexpr BYTE kPressed = 4;

    HWND m_window = nullptr;
    WNDPROC m_previous = nullptr;
    DWORD m_style = 0;
    HIMAGELIST m_images = nullptr;
    int m_normal = -1;
    int m_pushed = -1;
    int m_focus = -1;
    int m_disabled = -1;
    HWND m_tooltip = nullptr;
    std::string m_tooltipText;
    BYTE m_state = 0;
};
