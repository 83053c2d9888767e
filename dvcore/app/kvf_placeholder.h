// The panel shown in a rich-media object's place when its component cannot show it: a
// picture, the object's line, a red remark with the reason, and a button that explains it.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "image_button.h"

inline constexpr int kPDPlaceholderUnsupported = 1;
inline constexpr int kPDPlaceholderTooLarge = 2;
// The band at the panel's bottom and its colour.
inline constexpr int kPDPlaceholderBand = 55;
inline constexpr COLORREF kPDPlaceholderBandColour = RGB(233, 230, 230);
inline constexpr int kPDPlaceholderButtonId = 100;

class CPDKVFPlaceholder {
public:
    CPDKVFPlaceholder(const char* typeName, int reason, const char* text, int value);
    ~CPDKVFPlaceholder();
    CPDKVFPlaceholder(const CPDKVFPlaceholder&) = delete;
    CPDKVFPlaceholder& operator=(const CPDKVFPlaceholder&) = delete;

    bool Create(HWND parent, const RECT& rect);
    void DestroyWnd();
    // Paints the panel into any DC (printing, the sorter, the window).
    void Draw(HDC dc, const RECT& rect);
    void SetParentWnd(HWND parent);
    void Move(const RECT& rect);
    // The reason's explanation as the button shows it.
    std::string GetExplanation() const;
    void ShowExplanation();

    HWND GetWindow() const { return m_window; }
    const std::string& GetFirstLine() const { return m_firstLine; }
    int GetReason() const { return m_reason; }
    int GetValue() const { return m_value; }
    int GetReasonWidth() const { return m_reasonWidth; }
    // The placeholders alive, which share the fonts and bitmaps.
    static int GetLiveCount();

    // The info button as an image button; null before the window exists.
    CPDImageButton* GetInfoButton() const { return m_imageButton.get(); }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The info button becomes an image button of bitmaps 11510 and 11511 with its tooltip.
    void MakeImageButton();
    int Gap() const { return (53 - m_firstHeight - m_reasonHeight) / 2; }

    HWND m_parent = nullptr;
    RECT m_rect{};
    std::string m_typeName;
    std::string m_firstLine;
    std::string m_remark;
    std::string m_reasonText;
    int m_reason;
    int m_value;
    int m_firstHeight = 16;
    int m_reasonHeight = 16;
    int m_reasonWidth = 0;
    HWND m_window = nullptr;
    HWND m_button = nullptr;
    std::unique_ptr<CPDImageButton> m_imageButton;
};
