#include <algorithm>

#include "chat_mgr.h"
#include "url_opener.h"

const CChatLink* CMessageWindow::LinkAt(int x, int y) {
    const int index = GetItemAtY(y);
    auto* item = dynamic_cast<MessageItem*>(Item(index));
    if (!item || item->m_links.empty() || index > m_lastShown)
        return nullptr;
    const int height = std::max(1, LineHeight(GetItemFont(*item)));
    const int row = (y - GetItemTop(index)) / height;
    const std::vector<Line> lines = Layout(*item);
    if (row < 0 || row >= static_cast<int>(lines.size()))
        return nullptr;
    const Line& line = lines[static_cast<size_t>(row)];
    for (int i = 0; i < line.length; ++i) {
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
    if (!message || message->m_links.empty() || item.m_selState != 0)
        return;
    const std::string text = item.Text();
    const RECT rc = Client();
    const int height = LineHeight(GetItemFont(item));
    const std::vector<Line> lines = Layout(item);
    constexpr COLORREF kLinkColor = RGB(0, 0, 255);
    HGDIOBJ oldFont = SelectObject(dc, GetItemFont(item));
    HPEN pen = CreatePen(PS_SOLID, 1, kLinkColor);
    HGDIOBJ oldPen = SelectObject(dc, pen);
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
            const int from = std::clamp(static_cast<int>(link.first) - line.start, 0, line.length);
            const int to = std::clamp(static_cast<int>(link.last) + 1 - line.start, 0, line.length);
            if (from >= to || line.start + to > static_cast<int>(text.size()))
                continue;
            TextOutA(dc, line.x[static_cast<size_t>(from)], y, text.c_str() + line.start + from, to - from);
            MoveToEx(dc, line.x[static_cast<size_t>(from)], y + height - 1, nullptr);
            LineTo(dc, line.x[static_cast<size_t>(to)], y + height - 1);
        }
    }
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    SelectObject(dc, oldFont);
}

void CMessageWindow::OnLButtonDown(int x, int y) {
    m_downX = x;
    m_downY = y;
    IMsgFrame::OnLButtonDown(x, y);
}

void CMessageWindow::OnMouseMove(WPARAM buttons, int x, int y) {
    IMsgFrame::OnMouseMove(buttons, x, y);
    if (buttons == MK_LBUTTON && (x != m_downX || y != m_downY))
        m_downX = m_downY = -1;  // a drag selects; it opens nothing
    if (buttons == 0 && LinkAt(x, y)) {
        if (!m_hand)
            m_hand = LoadCursorA(nullptr, IDC_HAND);
        SetCursor(m_hand);
    }
}

void CMessageWindow::OnLButtonUp() {
    IMsgFrame::OnLButtonUp();
    if (m_downX < 0)
        return;
    const CChatLink* link = LinkAt(m_downX, m_downY);
    m_downX = m_downY = -1;
    if (link && RVPOpenAddress(link->address.Std()))
        m_lastOpened = link->address.Std();
}

IRVPUICtrl* RVPCreateListWindow() {
    return new CMessageWindow;
}

IRVPCCMgr* RVPCreateCCMgr(IRVPUICtrl* ui) {
    return new CRVPCCMgr(ui);
}
