#include <algorithm>

#include "qa_list.h"
#include "res_text.h"

namespace {

HFONT QaFont(int height, int weight) {
    return CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Microsoft Sans Serif");
}

constexpr int kQaMargin = 5;

}  // namespace

CQaListBox::CQaListBox() {
    const RVPTexts texts;
    m_am = texts.Get(3205, 100, "AM");
    m_pm = texts.Get(3206, 100, "PM");
    m_qLabel = texts.Get(3213, 100, "Q: ");
    m_aLabel = texts.Get(3214, 100, "A: ");
    CreateFonts();
}

CQaListBox::~CQaListBox() {
    m_entries.clear();
    if (IsWindow(m_window))
        DestroyWindow(m_window);
    DeleteFonts();
}

void CQaListBox::CreateFonts() {
    DeleteFonts();
    m_bold = QaFont(-11, 700);
    m_small = QaFont(-9, 500);
    m_normal = QaFont(-11, 400);
    m_eventFont = QaFont(-11, 700);
}

void CQaListBox::DeleteFonts() {
    for (HFONT* font : {&m_bold, &m_small, &m_normal, &m_eventFont}) {
        if (*font)
            DeleteObject(*font);
        *font = nullptr;
    }
}

int CQaListBox::InitializeUI(HWND dialog) {
    if (m_window)
        return 1;
    m_notifyWindow = dialog;
    HWND control = GetDlgItem(dialog, kControlId);
    if (!control) {
        RECT rc{};
        GetClientRect(dialog, &rc);
        control = CreateWindowExA(0, "LISTBOX", "",
                                  WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY |
                                      LBS_MULTIPLESEL | LBS_OWNERDRAWVARIABLE | LBS_NOINTEGRALHEIGHT,
                                  0, 0, rc.right - rc.left, rc.bottom - rc.top, dialog,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kControlId)), nullptr, nullptr);
    }
    m_window = control;
    if (m_window) {
        SetFocus(m_window);
        SendMessageA(m_window, WM_SETREDRAW, TRUE, 0);
    }
    return 1;
}

std::string CQaListBox::Label(const QaListEntry& entry) const {
    return QaTimeLabel(entry.absTime, entry.kind == 'Q', m_am, m_pm);
}

int CQaListBox::MeasureEntry(HDC dc, size_t index, int width) {
    if (index >= m_entries.size())
        return 0;
    QaListEntry& e = *m_entries[index];
    if (e.name.empty())
        return e.height = 0;
    const int avail = width - 2 * kQaMargin;
    HGDIOBJ old = SelectObject(dc, m_bold);
    SIZE name{};
    GetTextExtentPoint32A(dc, e.name.c_str(), static_cast<int>(e.name.size()), &name);
    int height = 0;
    if (e.kind == 'E') {
        SelectObject(dc, m_eventFont);
        SIZE text{};
        GetTextExtentPoint32A(dc, e.text.c_str(), static_cast<int>(e.text.size()), &text);
        height = text.cy + 10;
    } else {
        const std::string& labelText = e.kind == 'Q' ? m_qLabel : m_aLabel;
        SIZE label{};
        GetTextExtentPoint32A(dc, labelText.c_str(), static_cast<int>(labelText.size()), &label);
        const int labelTop = e.kind == 'Q' ? kQaMargin + name.cy + 1 : kQaMargin;
        const std::string body = e.kind == 'Q' ? e.text : "(" + e.name + "-" + Label(e) + ") " + e.text;
        SelectObject(dc, m_normal);
        const std::vector<QaLine> lines = QaWrapText(dc, body, std::max(1, avail - label.cx - 1));
        int block = 0;
        for (const QaLine& line : lines)
            block += line.height;
        if (!lines.empty())
            block = std::min(block, 244 - lines.back().height);
        height = std::max(labelTop + label.cy, labelTop + block) + kQaMargin;
    }
    SelectObject(dc, old);
    return e.height = std::min(height, 255);
}

void CQaListBox::DrawEntry(HDC dc, size_t index, const RECT& rc, bool selected) {
    if (index >= m_entries.size())
        return;
    const QaListEntry& e = *m_entries[index];
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    HBRUSH back = CreateSolidBrush(selected ? highlight : RGB(255, 255, 255));
    FillRect(dc, &rc, back);
    DeleteObject(back);
    const COLORREF textColor = selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : RGB(0, 0, 0);
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(dc, m_bold);
    const int left = rc.left + kQaMargin;
    const int right = rc.right - kQaMargin;
    const auto out = [&](int x, int y, const std::string& s, size_t from, size_t to) {
        TextOutA(dc, x, y, s.c_str() + from, static_cast<int>(to - from));
    };
    if (e.kind == 'E') {
        SelectObject(dc, m_eventFont);
        SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : kLeadColor);
        RECT line = rc;
        DrawTextA(dc, e.text.c_str(), static_cast<int>(e.text.size()), &line,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
        SelectObject(dc, old);
        return;
    }
    int top = rc.top + kQaMargin;
    SIZE label{};
    const std::string& labelText = e.kind == 'Q' ? m_qLabel : m_aLabel;
    if (e.kind == 'Q') {
        const std::string name = e.name + "-";
        SIZE nameSize{};
        GetTextExtentPoint32A(dc, name.c_str(), static_cast<int>(name.size()), &nameSize);
        SetTextColor(dc, kNameColor);
        RECT nameRect{left, top, right, top + nameSize.cy};
        DrawTextA(dc, name.c_str(), static_cast<int>(name.size()), &nameRect,
                  DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
        SelectObject(dc, m_small);
        const std::string time = Label(e);
        SIZE timeSize{};
        GetTextExtentPoint32A(dc, time.c_str(), static_cast<int>(time.size()), &timeSize);
        SetTextColor(dc, RGB(0, 0, 0));
        out(left + nameSize.cx + 2, top + nameSize.cy - timeSize.cy, time, 0, time.size());
        top += nameSize.cy + 1;
        SelectObject(dc, m_bold);
        SetTextColor(dc, kQuestionLabelColor);
    } else {
        SetTextColor(dc, kNameColor);
    }
    GetTextExtentPoint32A(dc, labelText.c_str(), static_cast<int>(labelText.size()), &label);
    out(left, top, labelText, 0, labelText.size());
    const std::string lead = e.kind == 'A' ? "(" + e.name + "-" + Label(e) + ") " : "";
    const std::string body = lead + e.text;
    SelectObject(dc, m_normal);
    const int x0 = left + label.cx + 1;
    const std::vector<QaLine> lines = QaWrapText(dc, body, std::max(1, right - x0));
    int y = top;
    for (size_t row = 0; row < lines.size(); ++row) {
        const QaLine& line = lines[row];
        if (y + line.height > rc.bottom)
            break;
        size_t from = static_cast<size_t>(line.start);
        const size_t to = static_cast<size_t>(line.end);
        int x = x0;
        if (row == 0 && !lead.empty()) {
            const size_t leadEnd = std::min(to, lead.size());
            SetTextColor(dc, selected ? textColor : kLeadColor);
            out(x, y, body, from, leadEnd);
            SIZE size{};
            GetTextExtentPoint32A(dc, body.c_str() + from, static_cast<int>(leadEnd - from), &size);
            x += size.cx;
            from = leadEnd;
        }
        SetTextColor(dc, textColor);
        if (from < to)
            out(x, y, body, from, to);
        y += line.height;
    }
    SelectObject(dc, old);
}

std::string CQaListBox::SelectedText() const {
    std::string out;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (!m_window || SendMessageA(m_window, LB_GETSEL, i, 0) <= 0)
            continue;
        if (!out.empty())
            out += ' ';
        out += m_entries[i]->text;
    }
    return out;
}

LRESULT CQaListBox::OnOwnerMessage(UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_MEASUREITEM) {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (!mis || mis->CtlID != kControlId)
            return 0;
        RECT rc{};
        GetClientRect(m_window, &rc);
        HDC dc = GetDC(m_window);
        mis->itemHeight = static_cast<UINT>(std::max(1, MeasureEntry(dc, mis->itemID, rc.right - rc.left)));
        ReleaseDC(m_window, dc);
        return 1;
    }
    if (message == WM_DRAWITEM) {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        if (!dis || dis->CtlID != kControlId)
            return 0;
        DrawEntry(dis->hDC, dis->itemID, dis->rcItem, (dis->itemState & ODS_SELECTED) != 0);
        return 1;
    }
    return 0;
}

void CQaListBox::OnInserted(size_t index, bool followEnd) {
    if (!IsWindow(m_window))
        return;
    SendMessageA(m_window, LB_INSERTSTRING, index, reinterpret_cast<LPARAM>("."));
    RECT rc{};
    GetClientRect(m_window, &rc);
    HDC dc = GetDC(m_window);
    const int height = MeasureEntry(dc, index, rc.right - rc.left);
    ReleaseDC(m_window, dc);
    SendMessageA(m_window, LB_SETITEMHEIGHT, index, std::max(1, height));
    if (followEnd)
        SendMessageA(m_window, LB_SETTOPINDEX, m_entries.size() - 1, 0);
}

void CQaListBox::OnRemoved(size_t index) {
    if (IsWindow(m_window))
        SendMessageA(m_window, LB_DELETESTRING, index, 0);
}

void CQaListBox::OnCleared(bool emptyControl) {
    if (emptyControl && IsWindow(m_window))
        SendMessageA(m_window, LB_RESETCONTENT, 0, 0);
}

void CQaListBox::OnRefilled(size_t) {
    if (IsWindow(m_window))
        InvalidateRect(m_window, nullptr, TRUE);
}

void CQaListBox::SetRedraw(bool on) {
    if (IsWindow(m_window)) {
        SendMessageA(m_window, WM_SETREDRAW, on ? TRUE : FALSE, 0);
        if (on)
            InvalidateRect(m_window, nullptr, TRUE);
    }
}
