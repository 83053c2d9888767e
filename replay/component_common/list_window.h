// IMsgFrame: the scrolling list in which a replay plug-in shows the items whose time stamp
// the play time has reached, with wrapped lines, mouse selection over several items,
// copying as plain text and keyboard scrolling. Lines, their wrapping and character
// positions come from a hidden multi-line edit control loaded with one item at a time.
#pragma once

#include <windows.h>
#include <win32/edit_control.h>

#include <string>
#include <vector>

#include "ui_ctrl.h"

class CRVPListItem : public CRVPItem {
public:
    int m_selStart = -1;
    int m_selEnd = -1;
    int m_left = 0;
    int m_top = 0;
    int m_right = 0;
    int m_height = 0;
    int m_selState = 0;  // 0 none, 1 whole item, 2 a character range
    int m_indent = 0;
    int m_needsMeasure = 1;

    std::string Text() const;
};

constexpr UINT WM_MESSAGE_ALRAM = WM_USER + 258;
constexpr UINT kRVPCmdCopy = 2101;
constexpr UINT kRVPCmdSelectAll = 2102;

class IMsgFrame : public IRVPUICtrl {
public:
    static constexpr int kScrollUnit = 12;
    static constexpr DWORD kBusyBytes = 10240;
    static constexpr COLORREF kEventColor = RGB(33, 69, 107);
    static constexpr COLORREF kTextColor = RGB(0, 0, 0);
    static constexpr COLORREF kSelBack = RGB(10, 36, 106);
    static constexpr COLORREF kSelText = RGB(255, 255, 255);

    IMsgFrame();
    ~IMsgFrame() override;

    int InitializeUI(HWND parent) override;
    int UpdateWnd(int flag) override;
    // Keeps list items as they are; any other item is taken over as a list item.
    int AddItem(CRVPItem* item) override;
    void ClearAll() override;
    int IsBusy() const { return m_busy; }

    // -1 while stopped; else the index of the last item whose stamp the time has reached.
    int GetPlayPosition(int playTime) const;
    std::string GetSelectedText();
    virtual std::string GetItemSelectedText(CRVPListItem& item);
    void OnSelectAll();
    void OnCopy();
    int LastShown() const { return m_lastShown; }
    int ScrollPos() const { return m_scrollPos; }
    bool ScrollBarShown() const { return m_scrollShown; }
    CRVPListItem* Item(int index) const;

    // The window procedure's handlers, public for the message map.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

protected:
    struct Line {
        int start;   // character index of the line's first character
        int length;  // characters drawn (without the line break)
        int y;       // the line's top, item-relative
        std::vector<int> x;  // x of each character and of the line's end
    };

    // Loads the item into the hidden edit (its font, margins and text) unless it holds it.
    bool LoadEdit(const CRVPListItem& item);
    // Lines of an item's text as the hidden edit wraps them.
    std::vector<Line> Layout(const CRVPListItem& item);
    void SizeEdit();
    void ForgetEditItem();
    void MeasureItem(HDC dc, CRVPListItem& item, bool nextIsEvent);
    void MeasureIfNeeded(int index);
    int TotalHeight();
    bool Follow();
    void UpdateScrollBar(bool follow, bool remeasure = true);
    int GetItemTop(int index);
    int GetItemAtY(int y);
    int GetCharFromPos(int index, int x, int y);
    void UpdateSelectionArea(int x, int y);
    void ClearSelectionArea(int from, int to);
    bool HasSelection() const;
    void DrawAll(HDC dc);
    virtual void DrawItem(HDC dc, CRVPListItem& item, int top);
    void DrawLineSpan(HDC dc, const std::string& text, const Line& line, int y, int height, int from, int to);
    virtual HFONT GetItemFont(const CRVPItem& item) const { return item.m_event ? m_eventFont : m_textFont; }
    virtual COLORREF GetItemColor(const CRVPItem& item) const { return item.m_event ? kEventColor : kTextColor; }
    void CreateTextFont();
    void CreateEventFont();
    void ClearFont();
    virtual void OnSize();
    void OnPaint();
    void OnVScroll(int code, int thumb = 0);
    void OnKeyDown(int key);
    virtual void OnLButtonDown(int x, int y);
    virtual void OnMouseMove(WPARAM buttons, int x, int y);
    virtual void OnLButtonUp();
    void OnContextMenu(int x, int y);
    void OnMeasureTimer();
    void OnDragTimer();
    void CopyTextToClipBorad(const std::string& text);
    int LineHeight(HFONT font);
    RECT Client() const;

    HFONT m_textFont = nullptr;
    HFONT m_eventFont = nullptr;
    int m_lastShown = -1;
    int m_totalHeight = 0;
    int m_anchor = -1;
    int m_end = -1;
    bool m_mouseDown = false;
    int m_prevY = 0;
    int m_curY = 0;
    bool m_autoScrolled = false;
    HDC m_memDC = nullptr;
    HBITMAP m_memBitmap = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
    bool m_repaint = false;
    int m_itemDelta = 0;
    int m_charDelta = 0;
    bool m_userScrolled = false;
    bool m_scrollEnded = true;
    int m_scrollMin = 0;
    int m_scrollMax = 0;
    int m_scrollPage = 0;
    int m_scrollPos = 0;
    int m_trackPos = 0;
    bool m_scrollShown = false;
    int m_busy = 0;
    int m_measuringDone = 0;
    bool m_dragTimer = false;
    HMENU m_menu = nullptr;
    // The user-interface library that draws and measures the skinned context menu's items.
    HMODULE m_uiLibrary = nullptr;
    HCURSOR m_arrow = nullptr;
    HCURSOR m_ibeam = nullptr;
    // The hidden edit that wraps and measures one item's text, and what it holds.
    HWND m_edit = nullptr;
    const CRVPListItem* m_editItem = nullptr;
    std::string m_editText;
    HFONT m_editFont = nullptr;
    int m_editIndent = 0;
};
