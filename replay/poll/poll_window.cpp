/*
 * Shows poll items in the list and exports them as a transcript. CRVPCCMgr takes queued messages
 * and events, has them made into items, and gives those to CMessageWindow::AddItem, which prepares
 * their text and adds a time line below a question. When the client width changes,
 * RelayoutIfResized measures the statistics and LayoutAnswers rewrites the answers' texts with
 * matching padding. Copied text has a padding of its own, independent of the window's width, and
 * BuildTranscript writes out the items' current texts.
 */
#include "poll_window.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "text_convert.h"

namespace {

std::string PollExpandTabs(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c != '\t') {
            out += c;
            continue;
        }
        // A tab is at least one space and runs to the next multiple of 4, counted from the start
        // of the text: after two characters it takes two spaces, after four it takes four.
        out += ' ';
        while (out.size() % 4 != 0)
            out += ' ';
    }
    return out;
}

void PollSetText(CRVPItem& item, const std::string& text) {
    item.m_text.SetText(ORVString(text.c_str(), static_cast<DWORD>(text.size())));
}

bool PollIsAnswer(const CPollItem* item) {
    return item && !item->m_event && (item->m_kind == CPollItem::kAnswer || item->m_kind == CPollItem::kNoAnswer);
}

}  // namespace

int CMessageWindow::AddItem(CRVPItem* item) {
    // Unless the client area is 5 wide, this makes the next RelayoutIfResized run in full, so the
    // new item gets laid out.
    m_measuredWidth = 5;
    auto* poll = dynamic_cast<CPollItem*>(item);
    if (!poll)
        return IMsgFrame::AddItem(item);
    PollSetText(*poll, PollExpandTabs(poll->Text()));
    // Keeps the line as it is before layout; LayoutGroup builds the shown text from it afresh each
    // time, so padding does not pile up.
    if (poll->m_kind == CPollItem::kAnswer || poll->m_kind == CPollItem::kNoAnswer)
        poll->m_answerLine = poll->Text();
    if (poll->m_kind == CPollItem::kHeader) {
        poll->m_event = 1;
        // A header without a known time takes the stamp of the item before it, or 0 at the top of
        // the list.
        if (poll->m_timeStamp == static_cast<DWORD>(-1))
            poll->m_timeStamp = m_items.empty() ? 0 : m_items.back()->m_timeStamp;
    }
    IMsgFrame::AddItem(poll);
    if (poll->m_kind == CPollItem::kQuestion) {
        // The time text goes into a row of its own, directly below the question and with the same
        // stamp.
        auto* line = new (std::nothrow) CPollItem;
        if (line) {
            line->m_kind = CPollItem::kTimeLine;
            line->m_event = 0;
            line->m_timeStamp = poll->m_timeStamp;
            PollSetText(*line, poll->m_second);
            IMsgFrame::AddItem(line);
        }
    }
    return 1;
}

void CMessageWindow::LayoutAnswers(int clientWidth, int spaceWidth, const std::function<int(const CPollItem&)>& measure) {
    if (spaceWidth <= 0)
        spaceWidth = 4;
    // The list's size stands for no open group; otherwise this is where the current run of answers
    // begins.
    size_t first = m_items.size();
    for (size_t i = 0; i < m_items.size(); ++i) {
        auto* item = dynamic_cast<CPollItem*>(m_items[i].get());
        if (PollIsAnswer(item)) {
            item->m_indent = kIndent;
            if (first == m_items.size())
                first = i;
            continue;
        }
        if (first != m_items.size())
            LayoutGroup(first, i, clientWidth, spaceWidth, measure);
        first = m_items.size();
        if (item && item->m_kind == CPollItem::kCorrect)
            item->m_indent = kIndent;
    }
    if (first != m_items.size())
        LayoutGroup(first, m_items.size(), clientWidth, spaceWidth, measure);
}

void CMessageWindow::LayoutGroup(size_t first, size_t end, int clientWidth, int spaceWidth,
                                 const std::function<int(const CPollItem&)>& measure) {
    auto at = [&](size_t i) { return static_cast<CPollItem*>(m_items[i].get()); };
    if (at(first)->m_paddingPending) {
        size_t longest = 0;
        for (size_t i = first; i < end; ++i)
            longest = std::max(longest, at(i)->m_answerLine.size());
        for (size_t i = first; i < end; ++i) {
            // Lines up the statistics in copied text: with a longest line of 12, a line of 5 gets
            // 17 spaces and the longest gets 10.
            at(i)->m_copyPadding = static_cast<int>(longest - at(i)->m_answerLine.size()) + 10;
            at(i)->m_paddingPending = false;
        }
    }
    int widest = 0;
    for (size_t i = first; i < end; ++i) {
        CPollItem& item = *at(i);
        item.m_statsWidth = measure(item);
        widest = std::max(widest, item.m_statsWidth);
        // One row too wide for the window ends the measuring; the rows after it do not count
        // towards the widest.
        if (item.m_indent + item.m_statsWidth + 20 >= clientWidth)
            break;
    }
    int c = clientWidth - widest;
    // The statistics' indent in pixels: width 400 with statistics 120 wide leaves 280, less 47 is
    // 233, which is 58 spaces of 4. Less than 67 left gives the minimum of 20, which is also 67 -
    // 47, so there is no jump.
    c = c >= 67 ? std::min(c - 47, 250) : 20;
    const int n = c / spaceWidth;
    for (size_t i = first; i < end; ++i) {
        CPollItem& item = *at(i);
        const std::string old = item.Text();
        const std::string line = item.m_answerLine;
        const std::string text = line + "\r\n" + std::string(static_cast<size_t>(n), ' ') + item.m_second;
        // A selection keeps its characters: the padding's change moves the statistics.
        const int a = static_cast<int>(line.size()) + 2;
        const int oldPadding = static_cast<int>(old.size()) - static_cast<int>(item.m_second.size()) - a;
        // The old padding is negative for a row not laid out before, whose text is still the bare
        // answer line; the comparisons then confirm that the old text has the expected parts.
        const bool composed = oldPadding >= 0 && old.compare(0, line.size(), line) == 0 &&
                              old.size() >= item.m_second.size() &&
                              old.compare(old.size() - item.m_second.size(), std::string::npos, item.m_second) == 0;
        // Maps an old position to the new text. With a = 10, old padding 20 and new padding 12,
        // position 35 is five into the statistics and becomes 27, while 25, inside the padding, is
        // held at 22.
        const auto map = [&](int p) {
            if (!composed)
                return std::min(p, static_cast<int>(line.size()));
            if (p <= a)
                return p;
            if (p <= a + oldPadding)
                return a + std::min(p - a, n);
            return p + (n - oldPadding);
        };
        if (item.m_selState == 1) {
            item.m_selStart = 0;
            item.m_selEnd = static_cast<int>(text.size());
        } else if (item.m_selState == 2) {
            item.m_selStart = map(item.m_selStart);
            item.m_selEnd = map(item.m_selEnd);
        }
        PollSetText(item, text);
        item.m_needsMeasure = 1;
    }
}

std::string CMessageWindow::GetItemText(const CRVPListItem& item) const {
    const auto* poll = dynamic_cast<const CPollItem*>(&item);
    if (PollIsAnswer(poll))
        return poll->m_answerLine + std::string(static_cast<size_t>(std::max(0, poll->m_copyPadding)), ' ') +
               poll->m_second;
    if (!poll || item.m_event || poll->m_kind == CPollItem::kHeader || poll->m_kind == CPollItem::kQuestion ||
        poll->m_kind == CPollItem::kTimeLine || poll->m_kind == CPollItem::kCorrect)
        return item.Text();
    return {};
}

std::string CMessageWindow::GetItemRangeText(const CRVPListItem& item) const {
    const auto* poll = dynamic_cast<const CPollItem*>(&item);
    const std::string text = item.Text();
    const int len = static_cast<int>(text.size());
    const int s = std::clamp(std::min(item.m_selStart, item.m_selEnd), 0, len);
    const int e = std::clamp(std::max(item.m_selStart, item.m_selEnd), 0, len);
    if (!PollIsAnswer(poll))
        return text.substr(static_cast<size_t>(s), static_cast<size_t>(e - s));
    if (s == 0 && e == len)
        return GetItemText(item);
    // The displayed text is the answer line up to a, a break and spaces up to p, then the
    // statistics. With a = 8, p = 22 and a copy padding of 15, a selection from 5 to 25 gives
    // three characters, 15 spaces and three characters.
    const int a = static_cast<int>(poll->m_answerLine.size());
    const int p = len - static_cast<int>(poll->m_second.size());
    if (p < a)  // not laid out yet: the text is the answer line
        return text.substr(static_cast<size_t>(s), static_cast<size_t>(e - s));
    std::string out;
    if (s < a)
        out += text.substr(static_cast<size_t>(s), static_cast<size_t>(std::min(e, a) - s));
    if (e > a && s < p) {
        int spaces = poll->m_copyPadding;
        if (e < p)
            spaces = std::min(spaces, e - std::max(s, a));
        out += std::string(static_cast<size_t>(std::max(0, spaces)), ' ');
    }
    if (e > p)
        out += text.substr(static_cast<size_t>(std::max(s, p)), static_cast<size_t>(e - std::max(s, p)));
    return out;
}

std::string CMessageWindow::GetItemSelectedText(CRVPListItem& item) {
    if (item.m_selState == 1)
        return GetItemText(item);
    if (item.m_selState == 2)
        return GetItemRangeText(item);
    return {};
}

HFONT CMessageWindow::GetItemFont(const CRVPItem& item) const {
    const auto* poll = dynamic_cast<const CPollItem*>(&item);
    return item.m_event || (poll && poll->m_kind == CPollItem::kHeader) ? m_eventFont : m_textFont;
}

// Questions and their time lines take the event colour although GetItemFont gives them the text
// font.
COLORREF CMessageWindow::GetItemColor(const CRVPItem& item) const {
    const auto* poll = dynamic_cast<const CPollItem*>(&item);
    const bool eventLike = item.m_event || (poll && (poll->m_kind == CPollItem::kHeader ||
                                                     poll->m_kind == CPollItem::kQuestion ||
                                                     poll->m_kind == CPollItem::kTimeLine));
    return eventLike ? kEventColor : kTextColor;
}

void CMessageWindow::RelayoutIfResized() {
    if (!IsWindow(m_window))
        return;
    RECT rc{};
    GetClientRect(m_window, &rc);
    const int width = rc.right - rc.left;
    if (width == m_measuredWidth)
        return;
    m_measuredWidth = width;
    HDC dc = GetDC(m_window);
    HGDIOBJ old = SelectObject(dc, m_textFont);
    SIZE space{};
    GetTextExtentPoint32A(dc, " ", 1, &space);
    LayoutAnswers(width, space.cx > 0 ? space.cx : 4, [&](const CPollItem& item) {
        SelectObject(dc, GetItemFont(item));
        // DT_CALCRECT only measures; the wide box leaves room so that ordinary statistics do not
        // wrap.
        RECT box{0, 0, 10000, 10000};
        DrawTextA(dc, item.m_second.c_str(), static_cast<int>(item.m_second.size()), &box,
                  DT_WORDBREAK | DT_NOCLIP | DT_NOPREFIX | DT_CALCRECT);
        return static_cast<int>(box.right - box.left);
    });
    // The old font must be back in the context before it is released.
    SelectObject(dc, old);
    ReleaseDC(m_window, dc);
}

int CMessageWindow::UpdateWnd(int flag) {
    if (!m_items.empty())
        RelayoutIfResized();
    return IMsgFrame::UpdateWnd(flag);
}

void CMessageWindow::ClearAll() {
    m_measuredWidth = 0;
    IMsgFrame::ClearAll();
}

void CMessageWindow::OnSize() {
    RelayoutIfResized();
    IMsgFrame::OnSize();
}

void CRVPCCMgr::ParseMesage() {
    const size_t count = m_events.size();
    // The entries leave the queue before they are read, so a later call does not parse them again.
    std::vector<std::unique_ptr<CRVPEventEntry>> events(std::make_move_iterator(m_events.begin()),
                                                        std::make_move_iterator(m_events.begin() + static_cast<std::ptrdiff_t>(count)));
    m_events.erase(m_events.begin(), m_events.begin() + static_cast<std::ptrdiff_t>(count));
    if (!m_ui)
        return;
    const PollTexts texts;
    for (const auto& entry : events) {
        if (entry->kind == CRVPEventEntry::kData && entry->holder) {
            PollParseMessage(*m_ui, m_state, entry->holder->GetData(), entry->holder->GetLength(),
                             entry->holder->m_timeStamp, m_startTime, texts);
        } else if (entry->kind == CRVPEventEntry::kEvent && entry->item) {
            auto* item = new (std::nothrow) CPollItem;
            if (!item)
                continue;
            item->m_kind = CPollItem::kEvent;
            item->m_event = entry->item->m_event;
            item->m_timeStamp = entry->item->m_timeStamp;
            item->m_text.SetText(entry->item->m_text.ToString());
            m_ui->AddItem(item);
        }
    }
}

void CRVPCCMgr::ClearAll() {
    // Without this the next run would go on numbering from the last question.
    m_state = PollReaderState();
    IRVPCCMgr::ClearAll();
}

namespace {

std::string PollUtf8(const std::string& ansi) {
    // Three bytes for each ANSI byte plus spare; the resize then cuts the buffer at its
    // terminator.
    std::string out(3 * ansi.size() + 3, '\0');
    RVPAnsiToUtf8(ansi.c_str(), out.data(), static_cast<DWORD>(out.size()));
    out.resize(std::strlen(out.c_str()));
    return out;
}

}  // namespace

std::string CRVPCCMgr::BuildTranscript() const {
    std::string out = PollUtf8("<module name=\"polling\">\n");
    // Already escaped, because these tags are added after the item's text has been through the
    // escaping.
    const std::string bold = "&lt;font color=\"#3333FF\"&gt;&lt;b&gt;";
    const std::string boldEnd = "&lt;/b&gt;&lt;/font&gt;";
    static const std::vector<std::unique_ptr<CRVPItem>> kNone;
    for (const auto& base : m_ui ? m_ui->m_items : kNone) {
        const auto* item = dynamic_cast<const CPollItem*>(base.get());
        // Whole seconds from the scope's start: a stamp of 65500 with a start of 5000 gives 60.
        const DWORD seconds = (base->m_timeStamp - m_scopeStart) / 1000;
        ORVString text = base->m_text.ToString();
        RVPEscapeMarkup(text);
        RVPEscapeLineBreaks(text);
        out += PollUtf8("<message ");
        out += PollUtf8("timestamp=\"" + std::to_string(seconds) + "\">");
        // Headers that came through CMessageWindow::AddItem are marked as events, so they take
        // this branch.
        if (base->m_event) {
            out += PollUtf8(bold + text.Std() + boldEnd + "&lt;br&gt;");
        } else {
            if (item && (item->m_kind == CPollItem::kQuestion || item->m_kind == CPollItem::kTimeLine))
                out += PollUtf8("&lt;font color=\"#000080\"&gt;" + text.Std() + "&lt;/font&gt;");
            else if (item && item->m_kind == CPollItem::kHeader)
                out += PollUtf8(bold + text.Std() + boldEnd);
            else
                out += PollUtf8(text.Std());
            out += PollUtf8("&lt;br&gt;");
        }
        out += PollUtf8("</message>\n");
    }
    out += PollUtf8("</module>\n");
    return out;
}

int CRVPCCMgr::HandleEditCmd(DWORD command, DWORD, DWORD, DWORD) {
    if (command != 15 || !m_host)
        return 0;
    if (!m_ui) {
        // Without a control there are no items to export yet, so the request is only noted.
        m_exportPending = 1;
        return 0;
    }
    const std::string text = BuildTranscript();
    // A host that answers 0 leaves m_exportPending as it was; the command still counts as handled.
    if (m_host->OnExport(13, static_cast<DWORD>(text.size()), reinterpret_cast<const BYTE*>(text.data())))
        m_exportPending = 0;
    return 1;
}

int RVPContainerTemplate() {
    return 1700;
}

bool RVPNeedsResourceModule() {
    return true;
}

IRVPUICtrl* RVPCreateListWindow() {
    // Null when memory runs out, so the caller must check.
    return new (std::nothrow) CMessageWindow;
}

IRVPCCMgr* RVPCreateCCMgr(IRVPUICtrl* ui) {
    return new (std::nothrow) CRVPCCMgr(ui);
}
