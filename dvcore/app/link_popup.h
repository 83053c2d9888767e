// The page view's link popup window: one line of underlined link text over a copy of the
// page image under it; a click calls the host.
#pragma once

#include <windows.h>

#include <string>

#include "../objects/link_popup.h"

inline constexpr COLORREF kDvLinkRestColour = 0xe10040;
inline constexpr size_t kDvLinkTextMax = 255;

class CDvLinkPopupWindow final : public CDvLinkPopup {
public:
    CDvLinkPopupWindow();
    ~CDvLinkPopupWindow() override;
    CDvLinkPopupWindow(const CDvLinkPopupWindow&) = delete;
    CDvLinkPopupWindow& operator=(const CDvLinkPopupWindow&) = delete;

    // A hidden child of parent; only once.
    bool Create(HWND parent);
    void Destroy();
    void SetFont(const LOGFONTA& font) override { m_font = font; }
    void SetRestColor(COLORREF colour) { m_restColour = colour; }
    void SetHoverColor(COLORREF colour) { m_hoverColour = colour; }
    void SetHighlightColor(COLORREF colour) override { SetHoverColor(colour); }
    // At most 255 characters; null leaves the text empty.
    void SetText(const char* text) override;
    const std::string& GetText() const { return m_text; }
    int GetTextWidth() override;
    void MoveTo(int x, int y) override;
    void Resize(int width, int height) override;
    void Show(int command);
    // Taken only while the popup holds none; the caller keeps a bitmap not taken.
    bool SetBackground(HBITMAP bitmap);
    bool HasBackground() const { return m_background != nullptr; }
    // The colour the text is drawn in now.
    COLORREF GetTextColour() const { return m_pointerAway ? m_restColour : m_hoverColour; }
    bool IsEnabled() const { return m_inUse != 0; }
    bool HasAnchor() const { return m_showRequested[0] != 0; }

    HWND m_hWnd = nullptr;
    HWND m_parent = nullptr;
    int m_x = 100;
    int m_y = 100;
    int m_width = 200;
    int m_height = 200;
    int m_shown = 0;
    bool m_useBackground = true;

private:
    static LRESULT CALLBACK PopupProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();

    HBITMAP m_background = nullptr;
    LOGFONTA m_font{};
    COLORREF m_restColour = kDvLinkRestColour;
    COLORREF m_hoverColour = 0;
    std::string m_text;
    bool m_pointerAway = true;
    HCURSOR m_cursor = nullptr;
};
