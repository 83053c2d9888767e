/*
 * Draws the notes of the document's display page into a window and scrolls them vertically by
 * pixels. A paint asks the page for its line count and feeds it back through SetLineCount, which
 * sets the scroll bar from line height times lines. The scroll offset reaches the drawing through
 * the window origin in SetDrawMapping, so scrolling means storing a new offset and invalidating.
 * Document events likewise just invalidate, and the page is asked again at the next paint.
 */
#include "notes_view.h"

#include <algorithm>
#include <cstring>

#include "../document/document.h"
#include "../document/page.h"
#include "../model/log.h"
#include "frames.h"
#include "view_window_proc.h"

namespace {
// The notes are drawn 5 pixels in from the client's corner.
constexpr int kNotesInset = 5;
}  // namespace

CDvWbNotesView::CDvWbNotesView() {
    PDDebugInfo("Begin CDvWbNotesView::CDvWbNotesView()");
    m_viewKind = kDvNotesViewKind;
    PDDebugInfo("End CDvWbNotesView::CDvWbNotesView()");
}

CDvWbNotesView::~CDvWbNotesView() {
    PDDebugInfo("Begin CDvWbNotesView::~CDvWbNotesView()");
    // The frame may hold another view by now; it is detached only while this view is still the
    // attached one.
    if (auto* frame = dynamic_cast<CDvFrameBase*>(m_parentFrame); frame && frame->GetAttachedView() == this) {
        frame->DetachView(false);
    }
    PDDebugInfo("End CDvWbNotesView::~CDvWbNotesView()");
}

WNDPROC CDvWbNotesView::GetViewWindowProc() { return &DvViewWindowProc<CDvWbNotesView>; }

void CDvWbNotesView::SetSourceView(CDvViewBase* view) {
    m_sourceView = view;
    if (auto* main = view ? dynamic_cast<CDvMainFrame*>(view->m_parentFrame) : nullptr) {
        CDvNotesFrame& notes = main->GetNotesFrame();
        notes.AttachView(this, true);
        if (m_hWnd) {
            SetFocus(m_hWnd);
        }
    }
    UpdateScrollBars();
    if (m_hWnd) {
        InvalidateRect(m_hWnd, nullptr, TRUE);
    }
}

void CDvWbNotesView::Repaint() {
    if (m_hWnd) {
        InvalidateRect(m_hWnd, nullptr, TRUE);
    }
}

void CDvWbNotesView::SetScrollY(int offset) {
    if (offset != m_scrollY) {
        m_scrollY = offset;
        Repaint();
    }
}

// DrawNotes calls this from inside a paint, so an unchanged count must return without touching the
// scroll bar.
void CDvWbNotesView::SetLineCount(int lines) {
    if (lines != m_lineCount) {
        m_lineCount = lines;
        UpdateScrollBars();
    }
}

void CDvWbNotesView::OnAttach(CPDBase*) { ShowScrollBar(kDvVerticalBar, true); }

void CDvWbNotesView::SetDrawMapping(HDC dc) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    // The extents are not set here: a DC coming from MM_TEXT keeps one unit per pixel. With an
    // offset of 36 the origin is (-5, 31), so the text at logical (0, 36) lands on pixel (5, 5).
    SetWindowOrgEx(dc, -kNotesInset, m_scrollY - kNotesInset, nullptr);
}

void CDvWbNotesView::ResetDrawMapping(HDC dc) {
    SetMapMode(dc, MM_TEXT);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
}

void CDvWbNotesView::UpdateScrollBars() {
    RECT client{};
    if (m_hWnd) {
        GetClientRect(m_hWnd, &client);
    }
    const int height = client.bottom - client.top;
    // The product is formed in 64 bits and capped below, as a large line count times 18 would
    // overflow an int. The initial 2 lines give 36 pixels.
    const long long total = static_cast<long long>(m_lineHeight) * m_lineCount;
    if (height < total) {
        SetScrollRange(kDvVerticalBar, 0, static_cast<int>(std::min<long long>(total, 0x7FFFFFFF)), false);
        SetScrollPage(kDvVerticalBar, height, false);
        SetScrollPos(kDvVerticalBar, m_scrollY, true);
    } else {
        // When all lines fit, the offset goes back to 0; otherwise a window that grew would keep
        // its text scrolled out of sight with no range left to bring it back.
        m_scrollY = 0;
        SetScrollPos(kDvVerticalBar, 0, false);
        SetScrollRange(kDvVerticalBar, 0, 0, true);
    }
}

void CDvWbNotesView::DrawNotes(HDC* dc) {
    auto* document = dynamic_cast<CPDDocument*>(m_document);
    CPDPage* page = document ? document->GetDisplayPage() : nullptr;
    if (!page || !dc || !*dc) {
        return;
    }
    RECT client{};
    if (m_hWnd) {
        GetClientRect(m_hWnd, &client);
    }
    page->SetDrawRange(dc, client.left, client.top, client.right, client.bottom);
    const int lines = page->GetNotesLineCount();
    // A negative count leaves the stored count and the bar as they were and falls through to the
    // placeholder text. Zero is stored first and then shows the same text.
    if (lines >= 0) {
        SetLineCount(lines);
        if (lines > 0) {
            page->DrawTextBodies(dc);
            return;
        }
    }
    const COLORREF old = SetTextColor(*dc, kDvNoNotesColor);
    const int mode = SetBkMode(*dc, TRANSPARENT);
    TextOutA(*dc, client.left, client.top, kDvNoNotesText, static_cast<int>(std::strlen(kDvNoNotesText)));
    SetBkMode(*dc, mode);
    SetTextColor(*dc, old);
}

void CDvWbNotesView::OnPaint() {
    PAINTSTRUCT paint{};
    HDC target = BeginPaint(m_hWnd, &paint);
    RECT client{};
    GetClientRect(m_hWnd, &client);
    HDC memory = CreateCompatibleDC(target);
    // A client area of zero size still gets a 1 by 1 bitmap, because GDI answers a zero width or
    // height with a monochrome one.
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(target, std::max<LONG>(1, client.right), std::max<LONG>(1, client.bottom)) : nullptr;
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        FillRect(memory, &client, GetSysColorBrush(COLOR_WINDOW));
        SetDrawMapping(memory);
        DrawNotes(&memory);
        // BitBlt reads its source position in the memory DC's logical units, so the scroll origin
        // must be gone before the copy or the picture would be shifted.
        ResetDrawMapping(memory);
        BitBlt(target, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    if (memory) {
        DeleteDC(memory);
    }
    EndPaint(m_hWnd, &paint);
}

void CDvWbNotesView::OnVScroll(WPARAM wParam) {
    RECT client{};
    GetClientRect(m_hWnd, &client);
    const int height = client.bottom - client.top;
    int min = 0;
    int max = 0;
    GetScrollRange(kDvVerticalBar, &min, &max);
    const int before = GetScrollPos(kDvVerticalBar);
    int pos = before;
    const int code = LOWORD(wParam);
    // Dragging the thumb sends SB_THUMBTRACK, which ends in the default case: the text moves when
    // the thumb is released.
    switch (code) {
    case SB_LINEUP: pos -= m_lineHeight; break;
    case SB_LINEDOWN: pos += m_lineHeight; break;
    case SB_PAGEUP: pos -= height; break;
    case SB_PAGEDOWN: pos += height; break;
    case SB_THUMBPOSITION: pos = HIWORD(wParam); break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = max; break;
    default: return;
    }
    if (pos < 0) {
        pos = 0;
    }
    // Keeps the last page full. With max 900 and height 300, a pos of 700 becomes 601. SB_BOTTOM
    // relies on this too, since it starts from pos = max.
    if (max < height + pos && height < max) {
        pos = max - height + 1;
    }
    if (pos != before) {
        SetScrollPos(kDvVerticalBar, pos, true);
        SetScrollY(pos);
        InvalidateRect(m_hWnd, nullptr, TRUE);
    }
}

LRESULT CDvWbNotesView::OnMessage(UINT message, WPARAM wParam, LPARAM, bool* handled) {
    *handled = true;
    // Cases that return here count as handled; those that break fall to the end, where the flag is
    // cleared and the message is left to the caller, as a paint without a document is.
    switch (message) {
    case WM_PAINT:
        if (!m_document) {
            break;
        }
        OnPaint();
        return 0;
    case WM_VSCROLL:
        OnVScroll(wParam);
        return 0;
    case WM_SIZE: {
        HDC dc = GetDC(m_hWnd);
        SetDrawMapping(dc);
        ReleaseDC(m_hWnd, dc);
        UpdateScrollBars();
        break;
    }
    case WM_DESTROY:
        m_sourceView = nullptr;
        // With the handle cleared, later repaints and bar updates on this object skip their window
        // calls.
        m_hWnd = nullptr;
        break;
    case WM_SETCURSOR:
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        return 1;
    case WM_CANCELMODE:
    case WM_RBUTTONDOWN:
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

int CDvWbNotesView::OnDocumentEvent(int code, int param) {
    switch (code) {
    case 10001:
    case 10002:
    case 10005:
    case 10006:
    case 10013:
        Repaint();
        return 1;
    case 10014:
        // The record is {document id, page index}; only the first page's change shows here.
        if (param == 0) {
            Repaint();
        }
        return 1;
    default:
        return 0;
    }
}

bool CDvWbNotesView::OnEvent(int code, int) {
    if (!m_document) {
        return false;
    }
    if (code >= 10105 && code <= 10108) {
        UpdateScrollBars();
        return true;
    }
    // This event repaints but is still reported as not taken, unlike the range above.
    if (code == 10138) {
        Repaint();
    }
    return false;
}
