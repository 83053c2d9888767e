// The sorter's window: the grid of thumbnails painted one per paint cycle, the selection
// moved by mouse and keys, scrolling, the tip and the sorter's commands.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "../document/document.h"
#include "../model/log.h"
#include "../model/object_table.h"
#include "../model/page_object.h"
#include "../model/page_object_store.h"
#include "frames.h"
#include "sort_view.h"
#include "thumbnail_file.h"
#include "view_window_proc.h"

namespace {
constexpr int kSortTopInset = 10;
constexpr int kSortGridCellMargin = 8;
constexpr int kSortCellBelow = 30;
// The selection frame when the sorter has the focus, without it, and erased.
constexpr COLORREF kSortSelectedColor = 0xff0000;
constexpr COLORREF kSortUnfocusedColor = 0x808080;
constexpr COLORREF kSortEraseColor = 0xffffff;
constexpr DWORD kSortTipDelay = 1000;
// Presenters may turn the page view's page from the sorter.
constexpr DWORD kSortAnnotatePrivilege = 256;
constexpr int kSortPointerType = 72;

// The record behind a page request's parameter while the request is routed.
CDvShowPageRecord* g_sortShowRecord = nullptr;

// Asks for the key's state now, not when the message was posted: the high bit is set while it is
// down, so repeats still queued after a release don't move the selection.
bool SortKeyHeld(int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }
}  // namespace

// The record lives on RequestShowPage's stack, so the pointer holds only while that notification
// runs and mustn't be kept. At other times, or for another parameter, the answer is null.
const CDvShowPageRecord* CDvGetShowPageRecord(int param) {
    return g_sortShowRecord && param == kDvShowPageParam ? g_sortShowRecord : nullptr;
}

CDvWbSortView::CDvWbSortView() {
    PDDebugInfo("Begin CDvWbSortView::CDvWbSortView()");
    m_viewKind = kDvSortViewKind;
    PDDebugInfo("End CDvWbSortView::CDvWbSortView()");
}

CDvWbSortView::~CDvWbSortView() {
    PDDebugInfo("Begin CDvWbSortView::~CDvWbSortView()");
    if (m_tip.m_hWnd && IsWindow(m_tip.m_hWnd)) {
        DestroyWindow(m_tip.m_hWnd);
    }
    m_tip.m_hWnd = nullptr;
    if (auto* frame = dynamic_cast<CDvFrameBase*>(m_parentFrame); frame && frame->GetAttachedView() == this) {
        frame->DetachView(false);
    }
    PDDebugInfo("End CDvWbSortView::~CDvWbSortView()");
}

WNDPROC CDvWbSortView::GetViewWindowProc() { return &DvViewWindowProc<CDvWbSortView>; }

// A null view, or one outside a main frame, is only remembered: no attaching, focus or tip, though
// size, grid and scroll position are still worked out again.
void CDvWbSortView::SetSourceView(CDvViewBase* view) {
    m_sourceView = view;
    auto* main = view ? dynamic_cast<CDvMainFrame*>(view->m_parentFrame) : nullptr;
    if (main) {
        main->GetThumbnailFrame().AttachView(this, true);
        if (m_hWnd) {
            SetFocus(m_hWnd);
        }
        if (!m_tip.m_hWnd) {
            m_tip.Create(m_hWnd);
        }
    }
    ComputeThumbSize();
    Layout();
    ScrollToSelection();
    if (m_hWnd) {
        InvalidateRect(m_hWnd, nullptr, TRUE);
    }
}

void CDvWbSortView::OnAttach(CPDBase*) {
    ShowScrollBar(kDvHorizontalBar, m_wantHorizontalBar);
    ShowScrollBar(kDvVerticalBar, true);
}

int CDvWbSortView::PageCount() const {
    auto* document = dynamic_cast<CPDDocument*>(m_document);
    return document ? document->GetPageEntryCount() : 0;
}

// Rounds up, so a last row partly filled counts: 10 pages in 4 columns are (10 + 3) / 4 = 3 rows.
// The column count is 0 until the first Layout, hence the lower bound of 1.
int CDvWbSortView::Rows() const {
    const int columns = std::max(1, m_columns);
    return (PageCount() + columns - 1) / columns;
}

SIZE CDvWbSortView::ClientSize() const {
    RECT client{};
    if (m_hWnd) {
        GetClientRect(m_hWnd, &client);
    }
    return SIZE{client.right - client.left, client.bottom - client.top};
}

// The present values go in with the struct and the results come back in it. Needs the width from
// ComputeThumbSize; margin and gap get the same value.
void CDvWbSortView::Layout() {
    CDvSortLayout layout;
    layout.columns = m_columns;
    layout.gap = m_gap;
    layout.horizontalBar = m_wantHorizontalBar;
    PDLayoutSorter(ClientSize().cx, m_thumbWidth, PageCount(), &layout);
    m_columns = layout.columns;
    m_gap = m_margin = layout.gap;
    m_wantHorizontalBar = layout.horizontalBar;
}

// The order matters: the grid needs the thumbnail width, and the bars need the grid's columns and
// the thumbnail height.
void CDvWbSortView::Relayout() {
    if (!m_hWnd) {
        return;
    }
    ComputeThumbSize();
    Layout();
    UpdateScrollBars();
    m_lastPainted = RECT{};
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

// A direction in which everything fits goes back to offset 0 with an empty range. Otherwise the
// range is the whole content and the page the client size: three rows of pitch 182 are 546, and a
// client height of 400 leaves 146 to scroll.
void CDvWbSortView::UpdateScrollBars() {
    const SIZE client = ClientSize();
    const int total = Pitch() * Rows();
    if (client.cy < total) {
        SetScrollRange(kDvVerticalBar, 0, total, false);
        SetScrollPage(kDvVerticalBar, client.cy, false);
        SetScrollPos(kDvVerticalBar, m_scrollY, true);
    } else {
        m_scrollY = 0;
        SetScrollRange(kDvVerticalBar, 0, 0, true);
    }
    const int wide = m_margin + (m_margin + m_thumbWidth) * m_columns;
    if (client.cx < wide) {
        SetScrollRange(kDvHorizontalBar, 0, wide, false);
        SetScrollPage(kDvHorizontalBar, client.cx, false);
        SetScrollPos(kDvHorizontalBar, m_scrollX, true);
    } else {
        m_scrollX = 0;
        SetScrollRange(kDvHorizontalBar, 0, 0, true);
    }
}

// The callers that scroll only on a change check it; bringing the selection into sight
// repaints the grid even where it stays, as after the document beneath it changed.
void CDvWbSortView::SetScrollY(int offset) {
    m_scrollY = offset;
    // The emptied rectangle no longer matches the client size, so a paint cycle under way starts
    // over at the first visible thumbnail rather than going on at the old offset.
    m_lastPainted = RECT{};
    if (m_hWnd) {
        InvalidateRect(m_hWnd, nullptr, TRUE);
    }
}

void CDvWbSortView::SetScrollX(int offset) {
    m_scrollX = offset;
    m_lastPainted = RECT{};
    if (m_hWnd) {
        InvalidateRect(m_hWnd, nullptr, TRUE);
    }
}

void CDvWbSortView::ApplyScrollY(int offset) {
    SetScrollPos(kDvVerticalBar, offset, true);
    SetScrollY(offset);
}

// With margin and gap 10, thumbnails of 100 x 150, row spacing 32 and three columns, index 4 is in
// column 1 of row 1: x = 10 + 110 = 120 and y = 182 + 10 = 192, less the scroll offsets.
POINT CDvWbSortView::GetThumbOrigin(int index) const {
    const int columns = std::max(1, m_columns);
    return POINT{m_margin + (m_thumbWidth + m_gap) * (index % columns) - m_scrollX,
                 Pitch() * (index / columns) - m_scrollY + kSortTopInset};
}

// Looks at the vertical position only, so a column scrolled out to the side still counts as
// visible and gets painted.
bool CDvWbSortView::IsThumbVisible(int index) const {
    const POINT origin = GetThumbOrigin(index);
    return origin.y <= ClientSize().cy && origin.y + m_thumbHeight >= 0;
}

RECT CDvWbSortView::CellRect(int index) const {
    const POINT origin = GetThumbOrigin(index);
    return RECT{origin.x - kSortGridCellMargin, origin.y - kSortGridCellMargin, origin.x + m_thumbWidth + kSortGridCellMargin,
                origin.y + m_thumbHeight + kSortCellBelow};
}

int CDvWbSortView::HitTest() {
    if (!m_hWnd || !m_document) {
        return -1;
    }
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(m_hWnd, &cursor);
    for (int i = 0; i < PageCount(); ++i) {
        const POINT origin = GetThumbOrigin(i);
        if (cursor.x > origin.x && cursor.x < origin.x + m_thumbWidth && cursor.y > origin.y &&
            cursor.y < origin.y + m_thumbHeight) {
            return i;
        }
    }
    return -1;
}

// y leaves out the top inset of 10, so the inner frame at y + 6 is 4 pixels outside the thumbnail,
// like its other sides; the second is 2 further out. A null dc or a page out of sight draws
// nothing, which lets MoveSelection call it without a window.
void CDvWbSortView::DrawSelectionFrame(HDC dc, int page, COLORREF color) {
    if (!dc || page < 0) {
        return;
    }
    const int columns = std::max(1, m_columns);
    const int x = GetThumbOrigin(page).x;
    const int y = Pitch() * (page / columns) - m_scrollY;
    if (y + m_thumbHeight + kSortTopInset <= 0 || y + kSortTopInset >= ClientSize().cy) {
        return;
    }
    HBRUSH brush = CreateSolidBrush(color);
    RECT frame = {x - 4, y + 6, x + m_thumbWidth + 4, y + m_thumbHeight + 14};
    FrameRect(dc, &frame, brush);
    InflateRect(&frame, 2, 2);
    FrameRect(dc, &frame, brush);
    DeleteObject(brush);
}

bool CDvWbSortView::DrawCell(HDC dc, int index) {
    const POINT origin = GetThumbOrigin(index);
    if (!DrawThumbnail(dc, index, origin.x, origin.y)) {
        return false;
    }
    // Comes after the thumbnail, whose cell image reaches 8 pixels out and would cover the frame.
    if (index == m_selected) {
        DrawSelectionFrame(dc, index, GetFocus() == m_hWnd ? kSortSelectedColor : kSortUnfocusedColor);
    }
    return true;
}

// Only marks the cell and invalidates it; the drawing follows in OnPaint, which calls back here
// for the next one. If nothing from index on is visible, the state stays as it is.
void CDvWbSortView::PaintFrom(int index) {
    for (int i = std::max(0, index); i < PageCount(); ++i) {
        if (IsThumbVisible(i)) {
            m_paintIndex = i;
            m_painting = true;
            const RECT cell = CellRect(i);
            if (m_hWnd) {
                InvalidateRect(m_hWnd, &cell, FALSE);
            }
            return;
        }
    }
}

void CDvWbSortView::RepaintThumbnail(int index) {
    if (!m_hWnd || index < 0 || index >= PageCount()) {
        return;
    }
    m_painting = false;
    HDC dc = GetDC(m_hWnd);
    DrawCell(dc, index);
    ReleaseDC(m_hWnd, dc);
}

void CDvWbSortView::DrawThumbnailsInRect(const RECT& area) {
    HDC dc = GetDC(m_hWnd);
    for (int i = 0; i < PageCount(); ++i) {
        const RECT cell = CellRect(i);
        if (cell.top > area.bottom) {
            m_lastPainted = RECT{};
            m_paintIndex = 0;
            m_painting = false;
            break;
        }
        if (cell.left < area.right && cell.right > area.left && cell.bottom >= area.top) {
            DrawCell(dc, i);
        }
    }
    ReleaseDC(m_hWnd, dc);
}

// Runs in two modes. With no cycle running, the area is cleared; an update of the whole client
// area starts a cycle, a smaller one has its cells drawn at once. Within a cycle each WM_PAINT
// draws the one cell at m_paintIndex and invalidates the next. As WM_PAINT gives way to other
// messages, keys and clicks get through between thumbnails that are slow to render.
void CDvWbSortView::OnPaint() {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(m_hWnd, &paint);
    ComputeThumbSize();
    Layout();
    RECT client{};
    GetClientRect(m_hWnd, &client);
    if (!m_painting) {
        const RECT area = paint.rcPaint;
        const bool whole = area.left <= client.left && area.top <= client.top && area.right >= client.right &&
                           area.bottom >= client.bottom;
        HBRUSH window = GetSysColorBrush(COLOR_WINDOW);
        FillRect(dc, &client, window);
        EndPaint(m_hWnd, &paint);
        if (whole) {
            UpdateScrollBars();
            m_lastPainted = client;
            PaintFrom(0);
        } else {
            DrawThumbnailsInRect(area);
        }
        return;
    }
    // Compares sizes, not positions. A client area that changed within the cycle, or a scroll that
    // emptied m_lastPainted, sends the cycle back to the first visible page.
    const bool sameSize = client.right - client.left == m_lastPainted.right - m_lastPainted.left &&
                          client.bottom - client.top == m_lastPainted.bottom - m_lastPainted.top;
    if (!sameSize) {
        EndPaint(m_hWnd, &paint);
        m_lastPainted = client;
        PaintFrom(0);
        return;
    }
    if (!DrawCell(dc, m_paintIndex)) {
        EndPaint(m_hWnd, &paint);
        // m_painting stays set and m_paintIndex stays put, so OnTimer can try the same cell again.
        m_paintDeferred = true;
        return;
    }
    EndPaint(m_hWnd, &paint);
    m_paintDeferred = false;
    ++m_paintIndex;
    m_painting = false;
    // Stops at the first cell out of sight: those after it lie in the same row or lower.
    if (m_paintIndex < PageCount() && IsThumbVisible(m_paintIndex)) {
        PaintFrom(m_paintIndex);
    }
}

void CDvWbSortView::MoveSelection(int page) {
    if (page == m_selected) {
        return;
    }
    HDC dc = m_hWnd ? GetDC(m_hWnd) : nullptr;
    DrawSelectionFrame(dc, m_selected, kSortEraseColor);
    m_selected = page;
    DrawSelectionFrame(dc, m_selected, kSortSelectedColor);
    if (dc) {
        ReleaseDC(m_hWnd, dc);
    }
}

// 120 pages need three digits, so index 4 reads 005; 7 pages still pad to two, giving 05. The
// index is held below the largest int so that adding 1 can't overflow, and anything negative
// counts as number 0.
std::string CDvWbSortView::PageLabel(int page) const {
    const int pages = PageCount();
    int digits = 1;
    for (int n = pages; n >= 10; n /= 10) {
        ++digits;
    }
    char number[32];
    std::snprintf(number, sizeof number, "%0*d", std::clamp(digits, 2, 10), std::clamp(page, -1, 0x7FFFFFFE) + 1);
    std::string label = number;
    auto* document = dynamic_cast<CPDDocument*>(m_document);
    if (const char* title = document && document->HasTitles() ? document->FindPageTitle(page) : nullptr) {
        label += ": ";
        label += title;
    }
    return label;
}

// Without the privilege the selection has still moved but no view is told. The record is a local
// published through g_sortShowRecord for the length of NotifyViews; putting the previous pointer
// back keeps an outer request intact if one is made from within another.
void CDvWbSortView::RequestShowPage(int page) {
    auto* document = dynamic_cast<CPDDocument*>(m_document);
    if (!document || !document->HasPrivilege(document->IsPresenter(), kSortAnnotatePrivilege)) {
        return;
    }
    CDvShowPageRecord record{page, m_sourceView};
    CDvShowPageRecord* previous = g_sortShowRecord;
    g_sortShowRecord = &record;
    document->NotifyViews(nullptr, kDvEventShowPageRequest, kDvShowPageParam);
    g_sortShowRecord = previous;
}

void CDvWbSortView::OnLButtonDown() {
    const int hit = HitTest();
    if (hit >= 0) {
        MoveSelection(hit);
        RequestShowPage(hit);
    }
    m_hovered = -1;
    if (m_hWnd) {
        SetFocus(m_hWnd);
    }
}

// Painting first lets OnPaint bring size and grid up to date before rows and columns are read from
// them. The request at the end goes out for any key, whether the selection moved or not.
void CDvWbSortView::OnKeyDown(int key) {
    SendMessageA(m_hWnd, WM_PAINT, 0, 0);
    const int pages = PageCount();
    if (key >= VK_PRIOR && key <= VK_DOWN && SortKeyHeld(key) && pages > 0) {
        const int columns = std::max(1, m_columns);
        const int rows = Rows();
        const int pitch = Pitch();
        const int height = ClientSize().cy;
        const int visible = pitch > 0 ? height / pitch : 0;
        const int row = m_selected / columns;
        const int column = m_selected % columns;
        const int bottom = std::max(0, pitch * rows - height);
        // How many whole screens of rows lie before the given row.
        auto screensBefore = [&](int target) {
            int count = 0;
            // With two rows visible and six in all, a target of 5 has the multiples 2 and 4 below
            // it, so two screens come before it.
            for (int k = 1; k <= rows - 1; ++k) {
                count += k * visible < target;
            }
            return count;
        };
        int target = m_selected;
        int scroll = m_scrollY;
        switch (key) {
        case VK_LEFT:
            if (column != 0 && m_selected != 0 && columns != 1) {
                target = m_selected - 1;
                if (target % columns == 0) {
                    SetScrollX(0);
                    SetScrollPos(kDvHorizontalBar, 0, true);
                }
            }
            break;
        case VK_RIGHT:
            if (column != columns - 1 && m_selected != pages - 1 && columns != 1) {
                target = m_selected + 1;
                const int right = (m_thumbWidth + m_gap) * columns + m_margin - ClientSize().cx;
                if (target % columns == columns - 1 && right > 0) {
                    SetScrollX(right);
                    SetScrollPos(kDvHorizontalBar, right, true);
                }
            }
            break;
        case VK_UP:
            if (row >= 1 && row <= rows) {
                target = m_selected - columns;
                // From row 3 of six with two visible, one screen lies before it: the offset is 2 *
                // pitch, which puts row 2, the new selection, at the top. Near the end the offset
                // is kept.
                const int screens = screensBefore(row);
                if (screens == 0) {
                    scroll = 0;
                } else if (visible < row && row < rows - visible + 1) {
                    scroll = screens * visible * pitch;
                }
            }
            break;
        case VK_DOWN: {
            // Either the next row isn't the last and so is full, or it is and must have a page in
            // this column. Of 10 pages in 4 columns, index 5 may go down to 9, but 6 can't, as 8 +
            // 2 is not less than 10.
            const bool below = (row + 1 < rows - 1 && m_selected != pages - 1) ||
                               (row + 1 == rows - 1 && (rows - 1) * columns + column < pages);
            if (below) {
                target = m_selected + columns;
                // The new row counted from 1, as screensBefore compares it with whole screens:
                // moving to row index 2 gives 3, and with two rows visible one screen goes before
                // it.
                const int next = row + 2;
                const int screens = screensBefore(next);
                if (next < rows - visible + 1) {
                    scroll = screens * visible * pitch;
                } else if (next > visible) {
                    scroll = bottom;
                }
            }
            break;
        }
        case VK_PRIOR:
            target = row > visible ? m_selected - visible * columns : column;
            scroll = std::max(0, (row - visible) * pitch);
            break;
        case VK_NEXT:
            // Near the end the key goes to the last page instead: with 10 rows and 3 visible, row
            // 4 still moves by a screen, row 5 doesn't.
            if (row + 1 < rows - visible - 1) {
                target = m_selected + visible * columns;
                scroll = (row + visible) * pitch;
            } else {
                target = pages - 1;
                scroll = bottom;
            }
            break;
        case VK_HOME:
            target = 0;
            scroll = 0;
            break;
        case VK_END:
            target = pages - 1;
            scroll = bottom;
            break;
        default:
            break;
        }
        MoveSelection(std::clamp(target, 0, pages - 1));
        if (scroll != m_scrollY) {
            ApplyScrollY(scroll);
        }
    }
    RequestShowPage(m_selected);
}

void CDvWbSortView::OnVScroll(int code) {
    const int pitch = Pitch();
    const int height = ClientSize().cy;
    // A page is a whole number of rows, so the row cut off at the bottom is next seen in full: a
    // height of 400 at a pitch of 182 moves by 364.
    const int page = pitch > 0 ? pitch * (height / pitch) : 0;
    int min = 0;
    int max = 0;
    GetScrollRange(kDvVerticalBar, &min, &max);
    int pos = m_scrollY;
    switch (code) {
    case SB_LINEUP: pos -= pitch; break;
    case SB_LINEDOWN: pos += pitch; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = max; break;
    // Dragging is followed live. The position comes from GetScrollInfo, since the message itself
    // carries only 16 bits of it.
    default: {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_ALL;
        if (GetScrollInfo(kDvVerticalBar, &info)) {
            pos = info.nTrackPos;
        }
        break;
    }
    }
    pos = std::clamp(pos, 0, std::max(0, max - GetScrollPage(kDvVerticalBar)));
    if (pos != m_scrollY) {
        ApplyScrollY(pos);
    }
}

void CDvWbSortView::OnHScroll(int code, int position) {
    const int line = m_margin + m_thumbWidth;
    const int page = ClientSize().cx;
    int min = 0;
    int max = 0;
    GetScrollRange(kDvHorizontalBar, &min, &max);
    int pos = m_scrollX;
    switch (code) {
    case SB_LINELEFT: pos -= line; break;
    case SB_LINERIGHT: pos += line; break;
    case SB_PAGELEFT: pos -= page; break;
    case SB_PAGERIGHT: pos += page; break;
    case SB_THUMBPOSITION: pos = position; break;
    case SB_LEFT: pos = 0; break;
    case SB_RIGHT: pos = max; break;
    // Dragging moves the grid only on release, with SB_THUMBPOSITION; the tracking code ends here.
    default: return;
    }
    pos = std::clamp(pos, 0, std::max(0, max - GetScrollPage(kDvHorizontalBar)));
    if (pos != m_scrollX) {
        SetScrollPos(kDvHorizontalBar, pos, true);
        SetScrollX(pos);
    }
}

// Does two jobs at each tick: the tip for the thumbnail under the cursor, and the retry of a cell
// that couldn't be drawn. m_hoverStart is 0 once a hover has been dealt with, so the tip is
// decided once per hover.
void CDvWbSortView::OnTimer() {
    const int hovered = HitTest();
    const DWORD now = GetTickCount();
    if (hovered != m_hovered) {
        if (hovered < 0) {
            m_tip.Hide();
        } else {
            // From one thumbnail to another the tip follows at the next tick.
            m_hoverStart = m_hovered >= 0 ? now - kSortTipDelay : now;
        }
        m_hovered = hovered;
    }
    if (m_hovered >= 0 && m_hoverStart != 0 && now - m_hoverStart >= kSortTipDelay) {
        m_hoverStart = 0;
        // Only the selected page of a focused sorter shows its label; over others the tip is
        // hidden.
        if (m_hovered == m_selected && GetFocus() == m_hWnd) {
            m_tip.SetText(PageLabel(m_selected).c_str());
            m_tip.StartTimer();
        } else {
            m_tip.Hide();
        }
    }
    if (m_paintDeferred) {
        PaintFrom(m_paintIndex);
    }
}

// Three cases, shown for a pitch of 182, a height of 400 and five rows. Row 1 is in sight from the
// top, so the offset is 0. Row 2 has enough rows from it on to fill the window and goes to the
// top, at 364. Row 4 hasn't, so the grid ends at the bottom, at 910 - 400 = 510.
void CDvWbSortView::ScrollToSelection() {
    ComputeThumbSize();
    Layout();
    const int columns = std::max(1, m_columns);
    const int row = m_selected / columns;
    const int pitch = Pitch();
    const int height = ClientSize().cy;
    const int rows = Rows();
    int offset = 0;
    if (height >= pitch * (row + 1)) {
        offset = 0;
    } else if ((rows - row) * pitch >= height) {
        offset = pitch * row;
    } else {
        // A selection past the pages of a shorter document would scroll above the first row.
        offset = std::max(0, pitch * rows - height);
    }
    SetScrollPos(kDvVerticalBar, offset, true);
    SetScrollY(offset);
    // Comes last, because it sets the bar's range for the new grid and puts the offset back to 0
    // if everything fits.
    UpdateScrollBars();
}

void CDvWbSortView::RefreshPage(int index) {
    if (index < 0 || index >= PageCount()) {
        return;
    }
    // A page announced by the presenter whose data has not arrived yet: its thumbnail waits
    // for the data (the arrival refreshes it again).
    auto* document = dynamic_cast<CPDDocument*>(m_document);
    const CPDPageEntry* entry = document ? document->GetPageEntry(index) : nullptr;
    if (entry && !entry->m_received && entry->m_blockId != 0 && entry->m_blockId != -1) {
        return;
    }
    // The first page counts as a fresh start: selection and scrolling go back to it.
    if (index == 0) {
        m_scrollX = m_scrollY = 0;
        m_selected = 0;
        ComputeThumbSize();
        Layout();
    }
    if (IsThumbVisible(index)) {
        if (m_hWnd) {
            InvalidateRect(m_hWnd, nullptr, TRUE);
        }
    } else {
        UpdateScrollBars();
        m_painting = false;
    }
}

LRESULT CDvWbSortView::OnMessage(UINT message, WPARAM wParam, LPARAM, bool* handled) {
    *handled = true;
    switch (message) {
    case WM_PAINT:
        if (!m_document) {
            return 1;
        }
        if (PageCount() == 0) {
            break;
        }
        OnPaint();
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown();
        return 0;
    case WM_RBUTTONDOWN:
        return 0;
    case WM_KEYDOWN:
        if (!m_document) {
            break;
        }
        OnKeyDown(static_cast<int>(wParam));
        return 0;
    case WM_VSCROLL:
        OnVScroll(LOWORD(wParam));
        return 0;
    case WM_HSCROLL:
        OnHScroll(LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)));
        return 0;
    case WM_TIMER:
        OnTimer();
        return 0;
    case WM_KILLFOCUS:
        if (auto* document = dynamic_cast<CPDDocument*>(m_document); document && document->GetPageEntry(0)) {
            HDC dc = GetDC(m_hWnd);
            DrawSelectionFrame(dc, m_selected, kSortUnfocusedColor);
            ReleaseDC(m_hWnd, dc);
        }
        return 0;
    case WM_SIZE:
        ComputeThumbSize();
        Layout();
        UpdateScrollBars();
        return 0;
    // The window handles are cleared so that later calls skip the dead window, and handled is
    // cleared so the message isn't taken as dealt with here.
    case WM_DESTROY:
        if (m_tip.m_hWnd && IsWindow(m_tip.m_hWnd)) {
            DestroyWindow(m_tip.m_hWnd);
        }
        m_tip.m_hWnd = nullptr;
        m_sourceView = nullptr;
        m_hWnd = nullptr;
        *handled = false;
        return 0;
    case WM_SETCURSOR:
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        return 1;
    case WM_CANCELMODE:
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) >= 10100 && LOWORD(wParam) <= 20000) {
            RouteEvent(LOWORD(wParam), 0);
            return 0;
        }
        break;
    default:
        break;
    }
    *handled = false;
    return 0;
}

int CDvWbSortView::OnDocumentEvent(int code, int param) {
    // Events that come while m_applying is set, or while the sorter isn't showing, are dropped.
    if (m_applying != 0 || !m_hWnd || !IsWindowVisible(m_hWnd)) {
        return 0;
    }
    auto* document = dynamic_cast<CPDDocument*>(m_document);
    switch (code) {
    case 10008:
    case 10009:
        RepaintThumbnail(param);
        return 1;
    case kPDEventObjectAdded: {
        // A pointer annotation comes and goes; the thumbnail keeps what stays.
        if (const PDObjectEventRecord* record = document ? document->GetObjectEvent() : nullptr) {
            if (record->object && record->object->GetType() == kSortPointerType) {
                return 1;
            }
        } else if (document) {
            if (CPDPageObjectStore* store = document->FindPageObjectStore(param)) {
                if (CPDObjectTable* table = store->GetCurrentTable(); table && table->GetObjectCount() > 0) {
                    const CPDObject* object = table->GetEntry(table->GetObjectCount() - 1)->object;
                    if (object && object->GetType() == kSortPointerType) {
                        return 1;
                    }
                }
            }
        }
        RepaintThumbnail(param);
        return 1;
    }
    case 10012:
        // A pointer annotation going leaves the thumbnails as they are.
        if (const PDObjectEventRecord* record = document ? document->GetObjectEvent() : nullptr;
            record && record->object && record->object->GetType() == kSortPointerType) {
            return 1;
        }
        // The visible thumbnails from this page on are painted again; an index out of range starts
        // at the first page.
        PaintFrom(param >= 0 && param < PageCount() ? param : 0);
        return 1;
    default:
        return 0;
    }
}

bool CDvWbSortView::OnEvent(int code, int param) {
    auto* document = dynamic_cast<CPDDocument*>(m_document);
    if (!document) {
        return false;
    }
    const int pages = PageCount();
    const bool visible = m_hWnd && IsWindowVisible(m_hWnd);
    // The document works out the target from the sorter's selection, not from the page a view is
    // showing. A target outside the pages is swallowed without a move.
    if (code >= 10105 && code <= 10108) {
        if (m_selected == 0 || m_selected == pages - 1) {
            return true;
        }
        if (m_hWnd) {
            SendMessageA(m_hWnd, WM_PAINT, 0, 0);
        }
        const int target = document->ResolveNavigation(m_selected, code, param);
        if (target < 0 || target >= pages) {
            return true;
        }
        if (visible) {
            HDC dc = GetDC(m_hWnd);
            DrawSelectionFrame(dc, m_selected, kSortEraseColor);
            m_selected = target;
            DrawSelectionFrame(dc, m_selected, GetFocus() == m_hWnd ? kSortSelectedColor : kSortUnfocusedColor);
            ReleaseDC(m_hWnd, dc);
        } else {
            m_selected = target;
        }
        const int columns = std::max(1, m_columns);
        const int pitch = Pitch();
        const int height = ClientSize().cy;
        const int perScreen = pitch > 0 ? std::max(1, height / pitch) : 1;
        const int row = target / columns;
        // Scrolls by whole screens: with two rows on each, row 5 gives 5 / 2 * 2 = 4 rows. At a
        // pitch of 182 that is 728, held to 1092 - 400 = 692 for six rows in a height of 400.
        int offset = row < perScreen ? 0 : (row / perScreen) * perScreen * pitch;
        offset = std::min(offset, std::max(0, pitch * Rows() - height));
        if (offset != m_scrollY) {
            ApplyScrollY(offset);
        }
        return true;
    }
    switch (code) {
    case 10303:
        Detach();
        m_lastPainted = RECT{};
        return false;
    case kDvEventSorterPage:
        if (visible && param != m_selected && param >= 0 && param < pages) {
            HDC dc = GetDC(m_hWnd);
            DrawSelectionFrame(dc, m_selected, kSortEraseColor);
            m_selected = param;
            DrawSelectionFrame(dc, m_selected, GetFocus() == m_hWnd ? kSortSelectedColor : kSortUnfocusedColor);
            ReleaseDC(m_hWnd, dc);
            ScrollToSelection();
        }
        return true;
    case 50011:
        ScrollToSelection();
        return true;
    default:
        return false;
    }
}
