/*
 * Lays links over the framework's list window: it finds the link under a point, repaints links in
 * their own look, switches the cursor and opens a clicked address. Drawing and hit-testing both
 * use the item's Layout, so a link responds where it is painted. The mouse handlers share the
 * pressed link and the last position, because the button-up call brings no coordinates. The
 * functions at the end give the framework this window and its manager.
 */
#include <algorithm>

#include "chat_mgr.h"
#include "player_mgr.h"
#include "url_opener.h"

namespace {
constexpr WORD kLinkCursor = 2100;
}  // namespace

CMessageWindow::~CMessageWindow() {
    if (m_ownsLinkCursor)
        DestroyCursor(m_linkCursor);
}

HCURSOR CMessageWindow::LinkCursor() {
    if (m_linkCursor)
        return m_linkCursor;
    if (HMODULE resources = RVPResourceModule())
        m_linkCursor = LoadCursorA(resources, MAKEINTRESOURCEA(kLinkCursor));
    // Set before the fallback below, so the flag stays false for the system's hand and the
    // destructor leaves that one alone.
    m_ownsLinkCursor = m_linkCursor != nullptr;
    if (!m_linkCursor)
        m_linkCursor = LoadCursorA(nullptr, IDC_HAND);
    return m_linkCursor;
}

// Narrows the point to an item, a row, a character and then a link range. The result points into
// the item's m_links, so it is valid only while that item and its vector stay unchanged.
const CChatLink* CMessageWindow::LinkAt(int x, int y) {
    const int index = GetItemAtY(y);
    auto* item = dynamic_cast<MessageItem*>(Item(index));
    if (!item || item->m_links.empty() || index > m_lastShown)
        return nullptr;
    // At least 1, as the next line divides by it. With the item's top at 40 and a height of 14, y
    // = 70 gives row 2, the third line.
    const int height = std::max(1, LineHeight(GetItemFont(*item)));
    const int row = (y - GetItemTop(index)) / height;
    const std::vector<Line> lines = Layout(*item);
    if (row < 0 || row >= static_cast<int>(lines.size()))
        return nullptr;
    const Line& line = lines[static_cast<size_t>(row)];
    for (int i = 0; i < line.length; ++i) {
        // Each character covers its left edge up to, but not including, the next one's, so line.x
        // needs length + 1 entries.
        if (x < line.x[static_cast<size_t>(i)] || x >= line.x[static_cast<size_t>(i) + 1])
            continue;
        const DWORD c = static_cast<DWORD>(line.start + i);
        for (const CChatLink& link : item->m_links)
            if (c >= link.first && c <= link.last)
                return &link;
        return nullptr;
    }
    return nullptr;
}

void CMessageWindow::DrawItem(HDC dc, CRVPListItem& item, int top) {
    IMsgFrame::DrawItem(dc, item, top);
    auto* message = dynamic_cast<MessageItem*>(&item);
    // A wholly selected item draws its links as the rest of the selection; a partly selected
    // one keeps the link look outside the selected characters.
    if (!message || message->m_links.empty() || item.m_selState == 1)
        return;
    const bool partly = item.m_selState == 2;
    const int selLo = partly ? std::min(item.m_selStart, item.m_selEnd) : 0;
    const int selHi = partly ? std::max(item.m_selStart, item.m_selEnd) : 0;
    const std::string text = item.Text();
    const RECT rc = Client();
    const int height = LineHeight(GetItemFont(item));
    const std::vector<Line> lines = Layout(item);
    constexpr COLORREF kLinkColor = RGB(0, 0, 255);
    HGDIOBJ oldFont = SelectObject(dc, GetItemFont(item));
    HPEN pen = CreatePen(PS_SOLID, 1, kLinkColor);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // The opaque white background covers the characters the base class has just drawn, so the blue
    // text replaces them.
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, kLinkColor);
    for (size_t row = 0; row < lines.size(); ++row) {
        const Line& line = lines[row];
        const int y = top + static_cast<int>(row) * height;
        if (y > rc.bottom)
            break;
        if (y + height < rc.top)
            continue;
        for (const CChatLink& link : message->m_links) {
            // A wrapped link is cut to each row it touches. For link 4 to 30 and a row starting at
            // 20 with 15 characters, from is 0 and to is 11.
            const int from = std::clamp(static_cast<int>(link.first) - line.start, 0, line.length);
            const int to = std::clamp(static_cast<int>(link.last) + 1 - line.start, 0, line.length);
            if (from >= to || line.start + to > static_cast<int>(text.size()))
                continue;
            // The link's characters of this line before and after the selected ones.
            const int cutFrom = std::clamp(selLo - line.start, from, to);
            const int cutTo = std::clamp(selHi - line.start, from, to);
            // With from 4, to 12 and characters 6 to 8 selected (selHi is 9), the parts are 4 to 6
            // and 9 to 12. Without a selection both cuts equal from, and the second part is the
            // whole link.
            const std::pair<int, int> parts[] = {{from, cutFrom}, {cutTo, to}};
            for (const auto& [a, b] : parts) {
                if (a >= b)
                    continue;
                TextOutA(dc, line.x[static_cast<size_t>(a)], y, text.c_str() + line.start + a, b - a);
                MoveToEx(dc, line.x[static_cast<size_t>(a)], y + height - 1, nullptr);
                LineTo(dc, line.x[static_cast<size_t>(b)], y + height - 1);
            }
        }
    }
    // The pen has to leave the device context before it is deleted. The font is only put back, not
    // deleted.
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    SelectObject(dc, oldFont);
}

void CMessageWindow::OnLButtonDown(int x, int y) {
    // The position is stored here too, so a click without any mouse move still has one to test at
    // button-up.
    m_pressedLink = LinkAt(x, y);
    m_lastX = x;
    m_lastY = y;
    IMsgFrame::OnLButtonDown(x, y);
}

void CMessageWindow::OnMouseMove(WPARAM buttons, int x, int y) {
    IMsgFrame::OnMouseMove(buttons, x, y);
    m_lastX = x;
    m_lastY = y;
    // Over a link the link cursor shows, unless a drag is selecting over it.
    const CChatLink* link = LinkAt(x, y);
    if (!link)
        return;
    const CRVPListItem* item = Item(GetItemAtY(y));
    bool outsideSelection = !item || item->m_selState == 0;
    if (item && item->m_selState == 2) {
        const int lo = std::min(item->m_selStart, item->m_selEnd);
        const int hi = std::max(item->m_selStart, item->m_selEnd);
        // The selection's end is exclusive and link.last is inclusive, hence < on one side and >=
        // on the other: link 4 to 11 is outside both 12 to 20 and 0 to 4.
        outsideSelection = static_cast<int>(link->last) < lo || static_cast<int>(link->first) >= hi;
    }
    if (!m_mouseDown || outsideSelection)
        SetCursor(LinkCursor());
}

// A click that starts and ends on the same link opens it, however the mouse moved between.
void CMessageWindow::OnLButtonUp() {
    IMsgFrame::OnLButtonUp();
    const CChatLink* pressed = m_pressedLink;
    // Forgotten before the address opens, so one press opens at most one link. The comparison
    // below is by pointer, so two links with the same address still count as different.
    m_pressedLink = nullptr;
    const CChatLink* link = pressed ? LinkAt(m_lastX, m_lastY) : nullptr;
    if (link && link == pressed && RVPOpenAddress(link->address.Std()))
        m_lastOpened = link->address.Std();
}

int RVPContainerTemplate() {
    return 2100;
}

bool RVPNeedsResourceModule() {
    return true;
}

// The caller receives a newly allocated window; nothing here keeps or deletes it.
IRVPUICtrl* RVPCreateListWindow() {
    return new CMessageWindow;
}

IRVPCCMgr* RVPCreateCCMgr(IRVPUICtrl* ui) {
    return new CRVPCCMgr(ui);
}
