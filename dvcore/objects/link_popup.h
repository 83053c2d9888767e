// The page view's link popup, one line of link text shown over the page, and what the text
// of a page asks of the page view. Only what the page's text uses is declared here.
#pragma once

#include <windows.h>

class CDvLinkPopup {
public:
    virtual ~CDvLinkPopup() = default;

    // 8-bit text; at most 256 bytes are kept.
    virtual void SetText(const char* text) = 0;
    virtual void SetFont(const LOGFONTA& font) = 0;
    // The colour of the link text while the pointer is over it.
    virtual void SetHighlightColor(COLORREF color) = 0;
    // The width of the text in the popup's font; 0 without text.
    virtual int GetTextWidth() = 0;
    // Device units; nothing happens when unchanged.
    virtual void Resize(int width, int height) = 0;
    virtual void MoveTo(int x, int y) = 0;

    // Set by the text that fills the popup.
    BYTE m_inUse = 0;
    BYTE m_showRequested[2] = {};
    LONG m_originX = 0;
    LONG m_originY = 0;
};

// The page view (CDvWbView) as the page's text sees it.
class IDvPageViewText {
public:
    virtual ~IDvPageViewText() = default;

    // The view's device context prepared for drawing, and taking it back, in that order.
    virtual HDC GetDrawingDC() = 0;
    virtual void ReleaseDrawingDC(HDC dc) = 0;
    // Made on first use; never null once the view exists.
    virtual CDvLinkPopup* GetLinkPopup() = 0;
    // The application's meeting-link text, or null.
    virtual const char* GetMeetingLinkText() = 0;
};
