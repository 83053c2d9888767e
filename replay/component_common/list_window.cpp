/*
 * Shows replayed messages as a scrolling list with text selection that ends at the current play
 * time. UpdateWnd finds the last item due and stores its index in m_lastShown, where painting and
 * selection stop. A hidden edit control, loaded with one item at a time by LoadEdit, supplies line
 * breaks and character positions for measuring, drawing and hit-testing. Item heights are cached;
 * when much text waits, m_busy is set and a timer measures a few items a tick while scrolling and
 * mouse selection pause. OnPaint redraws its bitmap only if m_repaint is set, so set it before
 * invalidating.
 */
#include "list_window.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "player_mgr.h"

namespace {

constexpr char kClassPrefix[] = "CMessagesWindow";
constexpr UINT_PTR kMeasureTimer = 1;
constexpr UINT_PTR kDragTimer = 2;
constexpr int kBand = 5;         // the usable band's inset on each side
constexpr int kRightMargin = 7;  // the edit's right margin
// Added to the height of an item that is followed by an event, so the gap belongs to the item
// above it.
constexpr int kHeaderGap = 12;
constexpr int kEditExtraHeight = 196608;
constexpr int kNoTabClip = 2048;  // a run's right edge when no later tab stop bounds it
constexpr int kLineFits = 13;    // pixels a line needs at the client bottom
constexpr int kContextMenu = 2100;
constexpr char kUiLibrary[] = "mborvui6.dll";
constexpr WORD kUiMenuDrawItem = 1248;
constexpr WORD kUiMenuMeasureItem = 1356;
using UiMenuItemFn = LRESULT(WINAPI*)(UINT message, WPARAM wParam, LPARAM lParam, BOOL* handled);

LRESULT CALLBACK ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // CreateWindowExA hands over the object here. m_window has to be set now, since WM_CREATE is
    // handled before CreateWindowExA returns. Messages that come even earlier find no object and
    // get the default handling.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        auto* self = static_cast<IMsgFrame*>(create->lpCreateParams);
        self->m_window = window;
    }
    auto* self = reinterpret_cast<IMsgFrame*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcA(window, message, wParam, lParam);
    return self->HandleMessage(message, wParam, lParam);
}

// The plug-ins share one process and its window classes, and each may be unloaded while another
// runs: each copy of this code registers a class of its own, with its own procedure, and takes
// it away when it is unloaded.
struct ListClass {
    char name[64] = {};
    bool registered = false;
    ListClass() {
        // The address of ListProc differs between copies loaded in one process, which makes the
        // class name unique to each.
        std::snprintf(name, sizeof name, "%s:%p", kClassPrefix,
                      reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(&ListProc)));
    }
    ~ListClass() {
        if (registered)
            UnregisterClassA(name, nullptr);
    }
};
ListClass g_listClass;

// Mouse coordinates are signed 16-bit values: while the mouse is captured, a point left of or
// above the window is negative. A word of 0xFFFB means -5, not 65531.
int SignedLow(LPARAM v) {
    return static_cast<short>(v & 0xFFFF);
}
int SignedHigh(LPARAM v) {
    return static_cast<short>((v >> 16) & 0xFFFF);
}

}  // namespace

std::string CRVPListItem::Text() const {
    const BYTE* data = m_text.GetData();
    if (!data)
        return {};
    // Up to the terminator, or every byte of a raw buffer.
    const char* p = reinterpret_cast<const char*>(data);
    return std::string(p, strnlen(p, m_text.GetLength()));
}

// The order matters, as the event font is made from the text font.
IMsgFrame::IMsgFrame() {
    CreateTextFont();
    CreateEventFont();
}

// The window is destroyed while the object is still whole, because WM_DESTROY is handled by its
// methods. The fonts follow once the edit that uses them is gone.
IMsgFrame::~IMsgFrame() {
    if (IsWindow(m_window))
        DestroyWindow(m_window);
    ClearFont();
}

// Takes ownership of the item. A plain CRVPItem is copied into a CRVPListItem and deleted, so that
// m_items receives list items only; the static_casts in Item and elsewhere depend on this.
int IMsgFrame::AddItem(CRVPItem* item) {
    if (!item)
        return 0;
    if (dynamic_cast<CRVPListItem*>(item))
        return IRVPUICtrl::AddItem(item);
    std::unique_ptr<CRVPItem> plain(item);
    auto* listItem = new CRVPListItem;
    listItem->m_timeStamp = plain->m_timeStamp;
    listItem->m_event = plain->m_event;
    listItem->m_text.SetText(plain->m_text.ToString());
    return IRVPUICtrl::AddItem(listItem);
}

// Gives null for an index out of range. Callers lean on that for m_anchor, m_end and the item
// after the last.
CRVPListItem* IMsgFrame::Item(int index) const {
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return nullptr;
    return static_cast<CRVPListItem*>(m_items[static_cast<size_t>(index)].get());
}

void IMsgFrame::CreateTextFont() {
    if (m_textFont)
        DeleteObject(m_textFont);
    LOGFONTA lf{};
    lf.lfHeight = -11;
    std::strcpy(lf.lfFaceName, "Tahoma");
    switch (GetSystemDefaultLangID()) {
    case 1028: lf.lfCharSet = 136; break;
    case 1041: lf.lfCharSet = 128; break;
    case 1042:
    case 2066: {
        // GetObjectA overwrites the whole structure, Tahoma included, so the height has to be set
        // again after it.
        GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
        lf.lfHeight = -11;
        break;
    }
    case 2052:
    case 3076:
    case 4100: lf.lfCharSet = 134; break;
    default: lf.lfCharSet = 0; break;
    }
    m_textFont = CreateFontIndirectA(&lf);
}

void IMsgFrame::CreateEventFont() {
    if (!m_textFont)
        CreateTextFont();
    LOGFONTA lf{};
    // Starting from the finished text font gives the event font the same face, height and
    // character set; only the weight becomes bold.
    GetObjectA(m_textFont, sizeof lf, &lf);
    lf.lfWeight = 700;
    if (m_eventFont)
        DeleteObject(m_eventFont);
    m_eventFont = CreateFontIndirectA(&lf);
}

void IMsgFrame::ClearFont() {
    if (m_textFont)
        DeleteObject(m_textFont);
    if (m_eventFont)
        DeleteObject(m_eventFont);
    // Cleared so that a later CreateTextFont or a second ClearFont does not delete the same
    // handles again.
    m_textFont = m_eventFont = nullptr;
}

int IMsgFrame::InitializeUI(HWND parent) {
    // Registered with the first window; if that fails, the flag stays false and the next call
    // tries again. With CS_DBLCLKS the second press of a double click arrives as a message of its
    // own, which HandleMessage leaves to the default, so it starts no new selection.
    if (!g_listClass.registered) {
        WNDCLASSA wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
        wc.lpfnWndProc = ListProc;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = g_listClass.name;
        g_listClass.registered = RegisterClassA(&wc) != 0;
    }
    // The size is provisional until the parent sizes the window. The last argument is what
    // ListProc picks up in WM_NCCREATE.
    HWND window = CreateWindowExA(0, g_listClass.name, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL, 10, 10, 90, 90,
                                  parent, nullptr, nullptr, this);
    if (window)
        ShowScrollBar(window, SB_VERT, FALSE);
    return window ? 1 : 0;
}

RECT IMsgFrame::Client() const {
    RECT rc{};
    if (IsWindow(m_window))
        GetClientRect(m_window, &rc);
    return rc;
}

// The height comes from the font and not from the letters, so any short text would do.
int IMsgFrame::LineHeight(HFONT font) {
    HDC dc = GetDC(m_window);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32A(dc, "ABC", 3, &size);
    SelectObject(dc, old);
    ReleaseDC(m_window, dc);
    return size.cy;
}

bool IMsgFrame::LoadEdit(const CRVPListItem& item) {
    if (!IsWindow(m_edit))
        return false;
    // An item's text, indent or font can change after it was loaded (the poll lays its
    // answers out again): those count as another item.
    const std::string text = item.Text();
    HFONT font = GetItemFont(item);
    if (&item == m_editItem && font == m_editFont && item.m_indent == m_editIndent && text == m_editText)
        return true;
    SendMessageA(m_edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    // The edit's margins stand in for the item's indent, so the edit wraps within the same band
    // the item is drawn in: an indent of 20 gives a left margin of 25 and a right one of 7.
    SendMessageA(m_edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(item.m_indent + kBand, kRightMargin));
    SetWindowTextA(m_edit, text.c_str());
    m_editItem = &item;
    m_editText = text;
    m_editFont = font;
    m_editIndent = item.m_indent;
    return true;
}

// Needed whenever the items or the edit go away. Otherwise LoadEdit could take a fresh edit, which
// holds other text, for one already loaded.
void IMsgFrame::ForgetEditItem() {
    m_editItem = nullptr;
    m_editText.clear();
}

// As wide as the list and far taller, so that its line breaks depend on the width alone.
void IMsgFrame::SizeEdit() {
    if (!IsWindow(m_edit))
        return;
    RECT rc{};
    GetWindowRect(m_window, &rc);
    SetWindowPos(m_edit, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top + kEditExtraHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Returns one Line per wrapped row: its first character, length, y from the item's top and the x
// of each character. x has one entry more than the row has characters, the row's right end, so
// DrawLineSpan may ask for x at the end offset. Without an edit the result is empty.
std::vector<IMsgFrame::Line> IMsgFrame::Layout(const CRVPListItem& item) {
    std::vector<Line> lines;
    if (!LoadEdit(item))
        return lines;
    const auto pos = [&](int index) { return SendMessageA(m_edit, EM_POSFROMCHAR, static_cast<WPARAM>(index), 0); };
    // The edit packs both coordinates into one value as signed 16-bit halves; the cast to short
    // keeps negative ones negative.
    const auto xOf = [](LRESULT p) { return static_cast<int>(static_cast<short>(LOWORD(static_cast<DWORD>(p)))); };
    const auto yOf = [](LRESULT p) { return static_cast<int>(static_cast<short>(HIWORD(static_cast<DWORD>(p)))); };
    const int count = static_cast<int>(SendMessageA(m_edit, EM_GETLINECOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        const LRESULT start = SendMessageA(m_edit, EM_LINEINDEX, static_cast<WPARAM>(row), 0);
        if (start < 0)
            break;
        Line line{static_cast<int>(start), 0, yOf(pos(static_cast<int>(start))), {}};
        // EM_LINELENGTH wants the index of a character in the line, not the row number.
        line.length = static_cast<int>(SendMessageA(m_edit, EM_LINELENGTH, static_cast<WPARAM>(start), 0));
        for (int i = 0; i < line.length; ++i)
            line.x.push_back(xOf(pos(line.start + i)));
        // The line's end: where the edit puts the break or the text's end; a wrapped line ends
        // after its last character.
        const int end = line.start + line.length;
        // After a wrapped row the next character sits one row down, so its y differs and its x is
        // of no use. The width of the last character is then added to its own x: a letter at 90
        // that is 6 wide ends at 96. A tab adds nothing.
        const LRESULT after = pos(end);
        if (after != -1 && yOf(after) == line.y) {
            line.x.push_back(xOf(after));
        } else if (line.length > 0) {
            const char last = m_editText[static_cast<size_t>(end - 1)];
            SIZE size{};
            if (last != '\t') {
                HDC dc = GetDC(m_window);
                HGDIOBJ old = SelectObject(dc, m_editFont);
                GetTextExtentPoint32A(dc, &last, 1, &size);
                SelectObject(dc, old);
                ReleaseDC(m_window, dc);
            }
            line.x.push_back(line.x.back() + size.cx);
        } else {
            // An empty row still gets its single end entry.
            line.x.push_back(xOf(pos(line.start)));
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Callers pass no device context, as the edit does the measuring. In a client 300 wide an item
// with indent 20 runs from 25 to 295; three lines of 13 pixels before an event give 39 + 12 = 51.
// An item without text has no height of its own, only the gap if one is due.
void IMsgFrame::MeasureItem(HDC, CRVPListItem& item, bool nextIsEvent) {
    const RECT rc = Client();
    const int bandLeft = kBand, bandRight = rc.right - kBand;
    // Keeps the left edge below the right one when the indent is wider than the window.
    item.m_left = std::min(bandLeft + item.m_indent, bandRight - 1);
    item.m_right = bandRight;
    item.m_top = 0;
    item.m_height = 0;
    if (!item.Text().empty() && LoadEdit(item))
        item.m_height = static_cast<int>(SendMessageA(m_edit, EM_GETLINECOUNT, 0, 0)) * LineHeight(GetItemFont(item));
    if (nextIsEvent)
        item.m_height += kHeaderGap;
    item.m_needsMeasure = 0;
}

void IMsgFrame::MeasureIfNeeded(int index) {
    CRVPListItem* item = Item(index);
    if (!item || !item->m_needsMeasure)
        return;
    CRVPListItem* next = Item(index + 1);
    // The last item has no successor and so gets no gap.
    MeasureItem(nullptr, *item, next && next->m_event);
}

// Index of the last item due at playTime, found by looking for the first later one; the items must
// be in time order. With stamps 100, 200 and 300, time 250 gives 1 and time 50 gives -1, which
// means nothing is shown. A time of -1 also shows nothing.
int IMsgFrame::GetPlayPosition(int playTime) const {
    if (playTime == -1)
        return -1;
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->m_timeStamp > static_cast<DWORD>(playTime))
            return static_cast<int>(i) - 1;
    return static_cast<int>(m_items.size()) - 1;
}

int IMsgFrame::TotalHeight() {
    // The index may be left over from a longer list; without the limit Item would return null in
    // the loop.
    m_lastShown = std::min(m_lastShown, static_cast<int>(m_items.size()) - 1);
    int total = 0;
    for (int i = 0; i <= m_lastShown; ++i) {
        MeasureIfNeeded(i);
        total += Item(i)->m_height;
    }
    return total;
}

// An item's m_selState is 0 for unselected, 1 for the whole item and 2 for the characters between
// m_selStart and m_selEnd. A click without a drag leaves state 2 with both ends equal, which does
// not count as a selection.
bool IMsgFrame::HasSelection() const {
    if (m_lastShown < 0 || m_anchor < 0 || m_end < 0)
        return false;
    if (m_anchor == m_end) {
        const CRVPListItem* item = Item(m_anchor);
        return item && !(item->m_selState == 2 && item->m_selStart == item->m_selEnd);
    }
    return true;
}

// Says whether the view should stay at the newest item. A held mouse button or a selection stops
// it, and so does scrolling by the user until the view is back near the bottom. This is more than
// a query: reaching the bottom clears m_userScrolled.
bool IMsgFrame::Follow() {
    if (m_mouseDown || HasSelection())
        return false;
    if (!m_userScrolled)
        return true;
    if (m_scrollPos >= m_scrollMax - m_scrollPage) {
        m_userScrolled = false;
        return true;
    }
    return false;
}

void IMsgFrame::UpdateScrollBar(bool follow, bool remeasure) {
    // Deferred measuring keeps its pace: its ticks give the total they measured.
    if (remeasure) {
        for (auto& item : m_items)
            static_cast<CRVPListItem*>(item.get())->m_needsMeasure = 1;
        m_totalHeight = TotalHeight();
    }
    const RECT rc = Client();
    const int clientHeight = rc.bottom - rc.top;
    if (clientHeight < m_totalHeight) {
        if (m_measuringDone) {
            KillTimer(m_window, kMeasureTimer);
            InvalidateRect(m_window, nullptr, FALSE);
            m_busy = m_measuringDone = 0;
        }
        m_scrollMin = 0;
        // Positions count in steps of kScrollUnit pixels. With a step of 10, 1000 pixels of items
        // in a client 300 high give a maximum of 102, a page of 30 and a bottom position of 73,
        // the furthest a scroll bar with that range and page can go.
        m_scrollMax = m_totalHeight / kScrollUnit + 2;
        m_scrollPage = clientHeight / kScrollUnit;
        m_trackPos = 0;
        const int bottom = m_scrollMax - m_scrollPage + 1;
        // Without following, the position stays where it is unless the content has shrunk and the
        // old position lies past the new bottom.
        m_scrollPos = follow ? bottom : std::min(m_scrollPos, bottom);
        m_scrollShown = true;
        if (IsWindow(m_window)) {
            ShowScrollBar(m_window, SB_VERT, TRUE);
            // The hidden edit gets a scroll bar together with the list, so its text area narrows
            // by the same amount and its lines break where the list's do.
            if (IsWindow(m_edit))
                ShowScrollBar(m_edit, SB_VERT, TRUE);
            SCROLLINFO si{sizeof si, SIF_ALL, m_scrollMin, m_scrollMax, static_cast<UINT>(m_scrollPage), m_scrollPos, 0};
            SetScrollInfo(m_window, SB_VERT, &si, TRUE);
        }
    } else {
        if (m_state == kUIStopped && GetCapture() == m_window)
            ReleaseCapture();
        // While this is false, OnVScroll and OnDragTimer ignore their calls.
        m_scrollShown = false;
        m_scrollPos = 0;
        if (IsWindow(m_window))
            ShowScrollBar(m_window, SB_VERT, FALSE);
        if (IsWindow(m_edit))
            ShowScrollBar(m_edit, SB_VERT, FALSE);
    }
}

int IMsgFrame::UpdateWnd(int flag) {
    if (flag == 0)
        return 1;
    m_repaint = true;
    // Measures at most one waiting item per call, and none while skipping.
    if (m_state != kUISkipped)
        for (int i = 0; i < static_cast<int>(m_items.size()); ++i)
            if (Item(i)->m_needsMeasure) {
                MeasureIfNeeded(i);
                break;
            }
    const int shown = GetPlayPosition(m_playTime);
    const int delta = shown - m_lastShown;
    DWORD pending = 0;
    // Adds up the text still to be measured between the old and the new position, whichever way
    // the play time moved.
    for (int i = std::max(0, std::min(shown, m_lastShown)); i <= std::max(shown, m_lastShown); ++i)
        if (CRVPListItem* item = Item(i); item && item->m_needsMeasure)
            pending += item->m_text.GetLength();
    if (delta > 0 && m_notifyWindow)
        SendMessageA(m_notifyWindow, WM_MESSAGE_ALRAM, 0, 0);
    if (delta <= 0) {
        m_anchor = std::min(m_anchor, m_lastShown);
        m_end = std::min(m_end, m_lastShown);
        ClearSelectionArea(m_lastShown + 1, -1);
    }
    // Set before the early return below, because the measuring timer works up to this index.
    m_lastShown = shown;
    // After a jump over much text the measuring is left to the timer and the scroll bar stays as
    // it is for now. A further call at the same position does not start the timer again.
    if (m_state == kUISkipped && pending > kBusyBytes) {
        if (delta != 0) {
            m_busy = 1;
            SetTimer(m_window, kMeasureTimer, 200, nullptr);
        }
        return 1;
    }
    // Asked before the scroll bar is updated. New items raise the maximum, and a view resting at
    // the old bottom would then look as if the user had scrolled up.
    const bool follow = Follow();
    UpdateScrollBar(follow);
    if (follow && delta != 0 && !m_autoScrolled)
        InvalidateRect(m_window, nullptr, FALSE);
    return 1;
}

// Each tick adds the heights from the first item again and measures up to five new ones on the
// way. With 12 waiting, three ticks measure 5, 5 and 2, and the third reaches m_lastShown and ends
// busy mode. Until then the total is partial, so the scroll range grows from tick to tick.
void IMsgFrame::OnMeasureTimer() {
    const bool follow = Follow();
    m_repaint = true;
    int measured = 0;
    int total = 0;
    for (int i = 0; i <= m_lastShown && i < static_cast<int>(m_items.size()); ++i) {
        CRVPListItem* item = Item(i);
        if (item->m_needsMeasure) {
            if (measured == 5)
                break;
            MeasureIfNeeded(i);
            ++measured;
        }
        total += item->m_height;
        if (i == m_lastShown)
            m_measuringDone = 1;
    }
    m_totalHeight = total;
    UpdateScrollBar(follow, false);
    // Measuring is over also when the content fits the window: leave busy mode then too.
    if (m_measuringDone) {
        KillTimer(m_window, kMeasureTimer);
        InvalidateRect(m_window, nullptr, FALSE);
        m_busy = m_measuringDone = 0;
    }
}

// Clears the items from the first index up to, but not including, the second; a negative second
// index means to the end of the list. So 0 and -1 clear everything.
void IMsgFrame::ClearSelectionArea(int from, int to) {
    const int last = to < 0 ? static_cast<int>(m_items.size()) : to;
    for (int i = std::max(0, from); i < last; ++i)
        if (CRVPListItem* item = Item(i)) {
            item->m_selState = 0;
            item->m_selStart = item->m_selEnd = -1;
        }
}

void IMsgFrame::ClearAll() {
    m_lastShown = -1;
    m_totalHeight = 0;
    m_anchor = m_end = -1;
    m_itemDelta = m_charDelta = 0;
    if (m_dragTimer && IsWindow(m_window))
        KillTimer(m_window, kDragTimer);
    m_dragTimer = false;
    m_mouseDown = false;
    // Without a window both handles could be null and compare equal, hence the second test.
    if (GetCapture() == m_window && m_window)
        ReleaseCapture();
    // Deferred measuring has nothing left to measure: it would keep the list busy for good.
    if (m_busy && IsWindow(m_window))
        KillTimer(m_window, kMeasureTimer);
    m_busy = m_measuringDone = 0;
    // Done before the base class clears the list, so that m_editItem does not point to an item
    // that is gone.
    ForgetEditItem();
    IRVPUICtrl::ClearAll();
    // The empty list: no scroll bar, and no picture of the items gone.
    m_userScrolled = false;
    UpdateScrollBar(false);
    m_repaint = true;
    if (IsWindow(m_window))
        InvalidateRect(m_window, nullptr, FALSE);
}

// The y in client coordinates, negative for an item scrolled out at the top. At scroll position 3
// with a step of 10, items 40 and 26 high put the item at index 2 at -30 + 66 = 36.
int IMsgFrame::GetItemTop(int index) {
    int y = -m_scrollPos * kScrollUnit;
    for (int i = 0; i < index && i < static_cast<int>(m_items.size()); ++i) {
        MeasureIfNeeded(i);
        y += Item(i)->m_height;
    }
    return y;
}

// Searches the whole list, including items not yet due, so callers compare the result with
// m_lastShown. A y that hits nothing gives the number of items, one past the last index. An item
// of height 0 is never hit.
int IMsgFrame::GetItemAtY(int y) {
    int top = -m_scrollPos * kScrollUnit;
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
        MeasureIfNeeded(i);
        const int bottom = top + Item(i)->m_height;
        if (y >= top && y < bottom)
            return i;
        top = bottom;
    }
    return static_cast<int>(m_items.size());
}

// Takes y from the item's top, not from the window's. An x outside the client moves to the item's
// edge, so a drag past the side picks the start or end of the line.
int IMsgFrame::GetCharFromPos(int index, int x, int y) {
    CRVPListItem* item = Item(index);
    if (!item || item->Text().empty() || !LoadEdit(*item))
        return 0;
    const RECT rc = Client();
    if (x < rc.left)
        x = item->m_left;
    else if (x > rc.right)
        x = item->m_right;
    const LRESULT at = SendMessageA(m_edit, EM_CHARFROMPOS, 0, MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
    // The low word is the character's index; the high word holds the line number, which is not
    // needed here.
    return static_cast<int>(LOWORD(static_cast<DWORD>(at)));
}

// Stretches the selection from the anchor to the point. Dragging down from character 3 of item 2
// to character 10 of item 4 gives item 2 from 3 to its end, item 3 in full and item 4 from 0 to
// 10. Dragging up stores the ranges backwards, with the start behind the end, so readers must take
// the smaller and larger of the two.
void IMsgFrame::UpdateSelectionArea(int x, int y) {
    CRVPListItem* anchor = Item(m_anchor);
    // Items passed earlier lose their mark first, so the selection shrinks when the drag turns
    // back.
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i)
        if (i != m_anchor)
            Item(i)->m_selState = 0;
    y = std::max(y, 0);
    const int at = GetItemAtY(y);
    m_itemDelta = at - GetItemAtY(m_prevY);
    m_end = std::min(at, m_lastShown);
    CRVPListItem* end = Item(m_end);
    if (!end || !anchor)
        return;
    const int c = GetCharFromPos(m_end, x, y - GetItemTop(m_end));
    m_charDelta = c - end->m_selEnd;
    end->m_selEnd = c;
    if (m_end < m_anchor) {
        end->m_selState = anchor->m_selState;
        // This length can exceed that of Text(), which stops at a terminator. GetItemSelectedText
        // and DrawItem therefore limit the offsets to the text they have.
        end->m_selStart = static_cast<int>(end->m_text.GetLength());
        for (int i = m_anchor; i > m_end; --i) {
            CRVPListItem* item = Item(i);
            item->m_selEnd = 0;
            item->m_selState = anchor->m_selState;
            if (i != m_anchor)
                item->m_selStart = static_cast<int>(item->m_text.GetLength());
        }
    }
    for (int i = m_anchor; i <= m_end; ++i) {
        CRVPListItem* item = Item(i);
        item->m_selState = anchor->m_selState;
        if (i < m_end)
            item->m_selEnd = static_cast<int>(item->m_text.GetLength());
        if (i > m_anchor)
            item->m_selStart = 0;
    }
}

std::string IMsgFrame::GetItemSelectedText(CRVPListItem& item) {
    const std::string text = item.Text();
    if (item.m_selState == 1)
        return text;
    if (item.m_selState != 2)
        return {};
    const int n = static_cast<int>(text.size());
    // Puts the ends in order and inside the text: offsets 8 and 3 in a text of 6 characters give 3
    // to 6.
    const int lo = std::clamp(std::min(item.m_selStart, item.m_selEnd), 0, n);
    const int hi = std::clamp(std::max(item.m_selStart, item.m_selEnd), 0, n);
    return text.substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo));
}

std::string IMsgFrame::GetSelectedText() {
    std::string out;
    if (m_anchor < 0 || m_end < 0)
        return out;
    for (int i = std::min(m_anchor, m_end); i <= std::max(m_anchor, m_end); ++i) {
        CRVPListItem* item = Item(i);
        if (!item)
            break;
        // Each item ends with a line break, and an event gets an empty line before it, like the
        // gap on the screen.
        out += GetItemSelectedText(*item) + "\r\n";
        if (CRVPListItem* next = Item(i + 1); next && next->m_event)
            out += "\r\n";
    }
    return out;
}

void IMsgFrame::OnSelectAll() {
    m_repaint = true;
    if (m_lastShown < 0)
        return;
    m_anchor = 0;
    m_end = m_lastShown;
    // Only items already shown are marked; those that become due later stay unselected. The
    // selection also stops the view from following until a click clears it.
    for (int i = 0; i <= m_lastShown; ++i)
        Item(i)->m_selState = 1;
    InvalidateRect(m_window, nullptr, FALSE);
}

void IMsgFrame::OnCopy() {
    CopyTextToClipBorad(GetSelectedText());
}

// CF_TEXT data must end with a zero, hence the extra byte, and must be in a movable block. Once
// SetClipboardData succeeds the block belongs to the system; on the failure paths it is still ours
// and is freed here.
void IMsgFrame::CopyTextToClipBorad(const std::string& text) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, text.size() + 1);
    if (!block)
        return;
    if (void* p = GlobalLock(block)) {
        std::memcpy(p, text.c_str(), text.size() + 1);
        GlobalUnlock(block);
    }
    if (!OpenClipboard(m_window)) {
        GlobalFree(block);
        return;
    }
    EmptyClipboard();
    if (!SetClipboardData(CF_TEXT, block))
        GlobalFree(block);
    CloseClipboard();
}

void IMsgFrame::OnLButtonDown(int x, int y) {
    if (HasSelection())
        m_repaint = true;
    // While heights are missing, a point can't be matched to an item.
    if (m_busy)
        return;
    SetFocus(m_window);
    SetCapture(m_window);
    // Set even if the press hits no item, so the view holds still until the button comes up.
    m_mouseDown = true;
    ClearSelectionArea(0, -1);
    m_autoScrolled = false;
    InvalidateRect(m_window, nullptr, FALSE);
    m_anchor = m_end = -1;
    m_anchor = GetItemAtY(y);
    m_prevY = y;
    if (m_anchor < 0 || m_anchor > m_lastShown) {
        m_anchor = -1;
        return;
    }
    const RECT rc = Client();
    x = std::clamp(x, static_cast<int>(rc.left) + kBand, static_cast<int>(rc.right) - kBand);
    CRVPListItem* item = Item(m_anchor);
    item->m_selState = 2;
    // Start and end are equal at first, so a plain click selects nothing until the mouse moves.
    item->m_selStart = GetCharFromPos(m_anchor, x, y - GetItemTop(m_anchor));
    item->m_selEnd = item->m_selStart;
}

void IMsgFrame::OnMouseMove(WPARAM buttons, int x, int y) {
    const int at = GetItemAtY(y);
    SetCursor(at <= m_lastShown ? m_ibeam : m_arrow);
    CRVPListItem* anchor = Item(m_anchor);
    // The comparison is exact: the selection grows only while the left button is down alone,
    // without Ctrl, Shift or another button.
    if (!anchor || anchor->m_selState == 0 || buttons != MK_LBUTTON)
        return;
    const RECT rc = Client();
    if (y >= rc.top && y < rc.bottom) {
        if (HasSelection())
            m_repaint = true;
        UpdateSelectionArea(x, y);
        if (m_anchor <= m_lastShown && m_end <= m_lastShown) {
            m_curY = y;
            m_repaint = true;
            InvalidateRect(m_window, nullptr, FALSE);
            m_prevY = m_curY;
        }
    } else if (!m_dragTimer) {
        m_dragTimer = SetTimer(m_window, kDragTimer, 150, nullptr) != 0;
    }
}

// Asks for the cursor's position itself, since a mouse held still outside the window sends no
// moves. It goes on scrolling and selecting until the button is up, the cursor returns or the end
// of the range is reached.
void IMsgFrame::OnDragTimer() {
    const RECT rc = Client();
    if (!m_scrollShown)
        return;
    POINT pt{};
    GetCursorPos(&pt);
    ScreenToClient(m_window, &pt);
    const auto stop = [&] {
        KillTimer(m_window, kDragTimer);
        m_dragTimer = false;
    };
    if (!m_mouseDown || (pt.y >= rc.top && pt.y < rc.bottom)) {
        stop();
        m_repaint = true;
        InvalidateRect(m_window, nullptr, FALSE);
        m_autoScrolled = false;
        return;
    }
    m_repaint = true;
    const bool above = pt.y < rc.top;
    // Above the window the selection runs to the start of the top visible line, below it to the
    // end of the bottom one.
    if (above)
        UpdateSelectionArea(0, 0);
    else
        UpdateSelectionArea(rc.right, rc.bottom);
    if (m_anchor > m_lastShown || m_end > m_lastShown)
        return;
    const int limit = above ? m_scrollMin : m_scrollMax - m_scrollPage;
    if (m_scrollPos == limit) {
        stop();
        InvalidateRect(m_window, nullptr, FALSE);
        return;
    }
    // Goes through the window's own scroll message, so the limits in OnVScroll apply: three lines
    // per tick of 150 ms.
    for (int i = 0; i < 3; ++i)
        SendMessageA(m_window, WM_VSCROLL, above ? SB_LINEUP : SB_LINEDOWN, 0);
    SendMessageA(m_window, WM_VSCROLL, SB_ENDSCROLL, 0);
    m_autoScrolled = true;
}

void IMsgFrame::OnLButtonUp() {
    if (!m_mouseDown)
        return;
    ReleaseCapture();
    if (m_dragTimer)
        KillTimer(m_window, kDragTimer);
    m_dragTimer = false;
    m_mouseDown = false;
}

// The thumb's position while it is dragged comes with the message, as the scroll bar tracks it.
void IMsgFrame::OnVScroll(int code, int thumb) {
    m_repaint = true;
    if (m_busy || !m_scrollShown)
        return;
    m_userScrolled = true;
    m_scrollEnded = false;
    const int bottom = m_scrollMax - m_scrollPage + 1;
    int pos = m_scrollPos;
    switch (code) {
    case SB_LINEUP: pos = std::max(0, pos - 1); break;
    case SB_LINEDOWN: pos = std::min(bottom, pos + 1); break;
    case SB_PAGEUP: pos = std::max(0, pos - m_scrollPage); break;
    case SB_PAGEDOWN: pos = std::min(bottom, pos + m_scrollPage); break;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    case SB_THUMBTRACK: pos = std::clamp(thumb, m_scrollMin, std::max(m_scrollMin, bottom)); break;
    case SB_TOP: pos = m_scrollMin; break;
    case SB_BOTTOM: pos = bottom; break;
    case SB_ENDSCROLL: m_scrollEnded = true; break;
    default: break;
    }
    if (pos != m_scrollPos) {
        m_scrollPos = pos;
        // With SIF_POS only the position is read, and the zeros in the other fields change
        // nothing.
        SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
        SetScrollInfo(m_window, SB_VERT, &si, TRUE);
        InvalidateRect(m_window, nullptr, FALSE);
    }
}

// Letters arrive as virtual key codes, which equal the capitals, so Ctrl+A works with or without
// Caps Lock. Scroll keys are turned into scroll messages and thus share the limits of OnVScroll.
// Keys do nothing while a mouse selection is in progress.
void IMsgFrame::OnKeyDown(int key) {
    if (m_mouseDown)
        return;
    m_repaint = true;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    int code = -1;
    switch (key) {
    case 'A':
        if (control)
            OnSelectAll();
        return;
    case 'C':
        if (control)
            OnCopy();
        return;
    case VK_PRIOR: code = SB_PAGEUP; break;
    case VK_NEXT: code = SB_PAGEDOWN; break;
    case VK_END: code = SB_BOTTOM; break;
    case VK_HOME: code = SB_TOP; break;
    case VK_UP: code = SB_LINEUP; break;
    case VK_DOWN: code = SB_LINEDOWN; break;
    default: return;
    }
    SendMessageA(m_window, WM_VSCROLL, static_cast<WPARAM>(code), 0);
    SendMessageA(m_window, WM_VSCROLL, SB_ENDSCROLL, 0);
}

// A new width moves the line breaks, so every cached height is out of date. If the shown items
// hold more than kBusyBytes of text, the timer measures them and invalidates the window when it is
// done.
void IMsgFrame::OnSize() {
    m_repaint = true;
    SizeEdit();
    DWORD pending = 0;
    for (auto& item : m_items)
        static_cast<CRVPListItem*>(item.get())->m_needsMeasure = 1;
    for (int i = 0; i <= m_lastShown && i < static_cast<int>(m_items.size()); ++i)
        pending += Item(i)->m_text.GetLength();
    if (pending > kBusyBytes) {
        m_busy = 1;
        SetTimer(m_window, kMeasureTimer, 200, nullptr);
        return;
    }
    UpdateScrollBar(Follow());
    InvalidateRect(m_window, nullptr, FALSE);
}

// Characters from..to of a line where the edit puts them. Without tabs one run; with tabs
// each run is clipped where the character after its tab starts, and each tab's span is
// covered with blanks so that the background (a selection's too) runs under it.
void IMsgFrame::DrawLineSpan(HDC dc, const std::string& text, const Line& line, int y, int height, int from, int to) {
    constexpr UINT kFlags = DT_WORDBREAK | DT_SINGLELINE | DT_NOPREFIX | DT_EDITCONTROL;
    const char* base = text.c_str() + line.start;
    const auto xAt = [&](int i) { return line.x[static_cast<size_t>(i)]; };
    if (std::find(base + from, base + to, '\t') == base + to) {
        RECT box{xAt(from), y, xAt(to), y + height};
        DrawTextA(dc, base + from, to - from, &box, kFlags | DT_NOCLIP);
        return;
    }
    static const std::string kBlanks(50, ' ');
    for (int at = from; at < to;) {
        int tab = at;
        while (tab < to && base[tab] != '\t')
            ++tab;
        const int after = std::min(tab + 1, line.length);
        int clip = tab < to && after < line.length ? xAt(after) : kNoTabClip;
        // A clip edge at or left of the run's start would leave nothing to draw in.
        if (clip <= xAt(at))
            clip = kNoTabClip;
        RECT run{xAt(at), y, clip, y + height};
        DrawTextA(dc, base + at, std::min(tab + 1, to) - at, &run, kFlags | DT_EXPANDTABS);
        if (tab < to) {
            RECT blank{xAt(tab), y, xAt(tab + 1), y + height};
            if (blank.right > blank.left)
                DrawTextA(dc, kBlanks.c_str(), static_cast<int>(kBlanks.size()), &blank, kFlags | DT_EXPANDTABS);
        }
        at = tab + 1;
    }
}

void IMsgFrame::DrawItem(HDC dc, CRVPListItem& item, int top) {
    const RECT rc = Client();
    // A selected item is not drawn while busy: its selection waits for the measuring.
    if (top + item.m_height < rc.top || item.Text().empty() || (m_busy && item.m_selState != 0))
        return;
    const std::vector<Line> lines = Layout(item);
    if (lines.empty())
        return;
    // Layout has just loaded this item, so m_editText is its text. Loading another item before the
    // loop ends would change the text under the line offsets.
    const std::string& text = m_editText;
    const int height = std::max(1, LineHeight(GetItemFont(item)));
    HGDIOBJ old = SelectObject(dc, GetItemFont(item));
    // The selection's background shows only because the text is drawn opaque.
    SetBkMode(dc, OPAQUE);
    const bool whole = item.m_selState == 1;
    const int lo = item.m_selState == 2 ? std::min(item.m_selStart, item.m_selEnd) : 0;
    const int hi = item.m_selState == 2 ? std::max(item.m_selStart, item.m_selEnd) : 0;
    // Lines far above the view are skipped, from three lines before the first visible one.
    const int above = (rc.top - top) / height;
    const size_t first = above >= 4 ? static_cast<size_t>(above - 3) : 0;
    for (size_t row = first; row < lines.size(); ++row) {
        const Line& line = lines[row];
        const int y = top + line.y;
        if (y > rc.bottom)
            break;
        // A line that does not fit at the bottom is left out rather than cut: in a client 300 high
        // a line at y 287 is drawn, one at 288 is not.
        if (y + kLineFits > rc.bottom)
            continue;
        SetTextColor(dc, whole ? kSelText : GetItemColor(item));
        SetBkColor(dc, whole ? kSelBack : RGB(255, 255, 255));
        DrawLineSpan(dc, text, line, y, height, 0, line.length);
        if (whole || item.m_selState != 2)
            continue;
        // The selected characters of this line, over the selection background.
        const int from = std::clamp(lo - line.start, 0, line.length);
        const int to = std::clamp(hi - line.start, 0, line.length);
        if (from >= to)
            continue;
        SetTextColor(dc, kSelText);
        SetBkColor(dc, kSelBack);
        DrawLineSpan(dc, text, line, y, height, from, to);
    }
    SelectObject(dc, old);
}

void IMsgFrame::DrawAll(HDC dc) {
    const RECT rc = Client();
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    FillRect(dc, &rc, white);
    int y = -m_scrollPos * kScrollUnit;
    for (int i = 0; i <= m_lastShown && i < static_cast<int>(m_items.size()); ++i) {
        // While busy the measuring timer measures, a few items a tick.
        if (!m_busy)
            MeasureIfNeeded(i);
        CRVPListItem& item = *Item(i);
        // Items above the view only move y on, and their text is not laid out.
        if (y + item.m_height < rc.top) {
            y += item.m_height;
            continue;
        }
        if (y > rc.bottom)
            break;
        DrawItem(dc, item, y);
        y += item.m_height;
    }
}

void IMsgFrame::OnPaint() {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(m_window, &ps);
    const RECT rc = Client();
    // The picture is kept in a bitmap. If the window is merely uncovered, the bitmap is copied
    // again without any layout.
    if (m_repaint || !m_memDC) {
        if (m_memDC) {
            // GDI does not delete a bitmap that is still selected into a device context, so the
            // old one goes back in first. WM_DESTROY keeps the same order.
            SelectObject(m_memDC, m_oldBitmap);
            DeleteObject(m_memBitmap);
            DeleteDC(m_memDC);
        }
        m_memDC = CreateCompatibleDC(dc);
        m_memBitmap = m_memDC ? CreateCompatibleBitmap(dc, rc.right, rc.bottom) : nullptr;
        if (!m_memBitmap) {
            if (m_memDC)
                DeleteDC(m_memDC);
            m_memDC = nullptr;
            // Without a bitmap the items are drawn straight to the window, and the next paint
            // tries for a bitmap again.
            DrawAll(dc);
        } else {
            m_oldBitmap = SelectObject(m_memDC, m_memBitmap);
            DrawAll(m_memDC);
        }
    }
    if (m_memDC)
        BitBlt(dc, 0, 0, rc.right, rc.bottom, m_memDC, 0, 0, SRCCOPY);
    m_repaint = false;
    EndPaint(m_window, &ps);
}

void IMsgFrame::OnContextMenu(int x, int y) {
    // Loaded at the first use and kept until WM_DESTROY. The popup is part of this menu and is not
    // destroyed separately.
    if (!m_menu && RVPResourceModule())
        m_menu = LoadMenuA(RVPResourceModule(), MAKEINTRESOURCEA(kContextMenu));
    HMENU popup = m_menu ? GetSubMenu(m_menu, 0) : nullptr;
    if (!popup)
        return;
    EnableMenuItem(popup, kRVPCmdSelectAll, MF_BYCOMMAND | (m_lastShown >= 0 ? MF_ENABLED : MF_GRAYED | MF_DISABLED));
    EnableMenuItem(popup, kRVPCmdCopy, MF_BYCOMMAND | (HasSelection() ? MF_ENABLED : MF_GRAYED | MF_DISABLED));
    // The chosen command comes back as WM_COMMAND.
    TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, 0, m_window, nullptr);
}

LRESULT IMsgFrame::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND window = m_window;
    switch (message) {
    case WM_CREATE:
        // Wraps and measures one item at a time; never shown.
        m_edit = CreateWindowExA(0, "EDIT", "Calculate", WS_CHILD | ES_MULTILINE | ES_WANTRETURN, 0, 0, 0, 0, window,
                                 nullptr, nullptr, nullptr);
        // The new edit holds its window title as text, so whatever was remembered of an earlier
        // edit no longer applies.
        ForgetEditItem();
        SizeEdit();
        ShowScrollBar(window, SB_VERT, FALSE);
        m_arrow = LoadCursorA(nullptr, IDC_ARROW);
        m_ibeam = LoadCursorA(nullptr, IDC_IBEAM);
        if (!m_uiLibrary)
            m_uiLibrary = LoadLibraryA(kUiLibrary);
        return 0;
    case WM_DRAWITEM:
    case WM_MEASUREITEM: {
        // The skinned context menu's items are the library's to draw and measure.
        const WORD ordinal = message == WM_DRAWITEM ? kUiMenuDrawItem : kUiMenuMeasureItem;
        auto entry = m_uiLibrary ? reinterpret_cast<UiMenuItemFn>(reinterpret_cast<void (*)()>(
                                       GetProcAddress(m_uiLibrary, MAKEINTRESOURCEA(ordinal))))
                                 : nullptr;
        // Without the library or its entry point the default procedure answers.
        if (!entry)
            return DefWindowProcA(window, message, wParam, lParam);
        BOOL handled = TRUE;
        return entry(message, wParam, lParam, &handled);
    }
    case WM_DESTROY:
        if (m_memDC) {
            SelectObject(m_memDC, m_oldBitmap);
            DeleteObject(m_memBitmap);
            DeleteDC(m_memDC);
            m_memDC = nullptr;
        }
        if (m_menu)
            DestroyMenu(m_menu);
        m_menu = nullptr;
        if (IsWindow(m_edit))
            DestroyWindow(m_edit);
        m_edit = nullptr;
        ForgetEditItem();
        if (m_uiLibrary)
            FreeLibrary(m_uiLibrary);
        m_uiLibrary = nullptr;
        // Messages that follow WM_DESTROY then find no object in ListProc and go to the default
        // procedure, even if the object is deleted in the meantime.
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        m_window = nullptr;
        return 0;
    case WM_SIZE: OnSize(); return 0;
    case WM_CONTEXTMENU: OnContextMenu(SignedLow(lParam), SignedHigh(lParam)); return 0;
    // The message is not passed on, so the default procedure does not turn it into a
    // WM_CONTEXTMENU and open the menu twice. Its point is in client coordinates, while the menu
    // wants screen coordinates.
    case WM_RBUTTONUP: {
        // The menu opens where the right button comes up.
        POINT at{SignedLow(lParam), SignedHigh(lParam)};
        ClientToScreen(window, &at);
        OnContextMenu(at.x, at.y);
        return 0;
    }
    case WM_PAINT: OnPaint(); return 0;
    // Reports the background as erased: DrawAll fills it anyway, and erasing first would make the
    // list flicker.
    case WM_ERASEBKGND: return 1;
    case WM_VSCROLL: OnVScroll(LOWORD(wParam), HIWORD(wParam)); return 0;
    case WM_MOUSEWHEEL:
        // The wheel's signed distance is in the upper half of the low 32 bits, so the sign of the
        // whole number gives the direction. Each message scrolls one line, however far the wheel
        // turned.
        SendMessageA(window, WM_VSCROLL, static_cast<int>(wParam) <= 0 ? SB_LINEDOWN : SB_LINEUP, 0);
        SendMessageA(window, WM_VSCROLL, SB_ENDSCROLL, 0);
        return 0;
    case WM_KEYDOWN: OnKeyDown(static_cast<int>(wParam)); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(SignedLow(lParam), SignedHigh(lParam)); return 0;
    case WM_MOUSEMOVE: OnMouseMove(wParam, SignedLow(lParam), SignedHigh(lParam)); return 0;
    case WM_LBUTTONUP: OnLButtonUp(); return 0;
    case WM_TIMER:
        if (wParam == kMeasureTimer)
            OnMeasureTimer();
        else if (wParam == kDragTimer)
            OnDragTimer();
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == kRVPCmdCopy)
            OnCopy();
        else if (LOWORD(wParam) == kRVPCmdSelectAll)
            OnSelectAll();
        return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}
