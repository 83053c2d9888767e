// The base of the viewer's views: the view's document, its kind, the documents attached to
// it, the frame that shows it with the frame's scroll bars, and the count of received
// messages being applied (while above zero, local events are not sent out).
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

#include "../model/doc_base.h"
#include "../model/pd_base.h"

class CPDDocBase;
class CPDValueSet;

// View kinds; documents find their views by them.
inline constexpr int kDvPageViewKind = 1;
inline constexpr int kDvFullScreenViewKind = 2;
inline constexpr int kDvSortViewKind = 3;
inline constexpr int kDvRemoteViewKind = 4;
inline constexpr int kDvNotesViewKind = 5;

// The slide sorter's selection follows the page a document shows (parameter: the page).
inline constexpr int kDvEventSorterPage = 50010;

// Fit modes of a document, as its views read them (-1: none chosen yet).
inline constexpr int kDvFitNone = 0;
inline constexpr int kDvFitPage = 1;
inline constexpr int kDvFitWidth = 2;

// Scroll bars: 0 horizontal, 1 vertical.
inline constexpr int kDvHorizontalBar = 0;
inline constexpr int kDvVerticalBar = 1;
// The window property through which a window a view has taken over finds the view.
inline constexpr char kDvViewProp[] = "DvAttachedView";

// The scroll bars a frame lends the view it shows; the frames implement them.
class CDvFrameScrollBars {
public:
    virtual ~CDvFrameScrollBars() = default;
    virtual BOOL GetScrollRange(int bar, int* min, int* max) = 0;
    virtual int GetScrollPos(int bar) = 0;
    virtual int GetScrollPage(int bar) = 0;
    virtual int SetScrollRange(int bar, int min, int max, bool redraw) = 0;
    virtual int SetScrollPos(int bar, int pos, bool redraw) = 0;
    virtual int SetScrollPage(int bar, int page, bool redraw) = 0;
    virtual BOOL GetScrollInfo(int bar, SCROLLINFO* info) = 0;
    virtual int ShowScrollBar(int bar, bool show) = 0;
    virtual bool IsScrollBarShown(int bar) = 0;
    virtual void EnableScrollBar(int bar, bool enable) = 0;
    virtual bool IsScrollBarEnabled(int bar) = 0;
};

class CDvViewBase : public CPDBase {
public:
    ~CDvViewBase() override = default;

    // Document events; the base takes none.
    virtual int OnDocumentEvent(int /*code*/, int /*param*/) { return 0; }
    // A step target another participant sent for a page of the view's document (code: the
    // object message's action, arg: its last value); the base has no page to apply it to.
    virtual void OnRemoteObject(int /*page*/, int /*code*/, CPDValueSet* /*target*/, int /*arg*/) {}

    // The view's own commands, then the attached documents but the first, then the frame's
    // own handler.
    bool RouteEvent(int code, int param) override {
        if (OnEvent(code, param)) {
            return true;
        }
        // A copy: a handler may detach a document.
        const std::vector<CPDBase*> handlers = m_handlers;
        for (size_t i = 1; i < handlers.size(); ++i) {
            if (handlers[i]->OnEvent(code, param)) {
                return true;
            }
        }
        return m_parentFrame ? m_parentFrame->OnEvent(code, param) : false;
    }
    bool OnEvent(int /*code*/, int /*param*/) override { return false; }

    // The documents attached to the view, in order of attachment; not owned.
    void AddHandler(CPDBase* document) {
        if (document && std::find(m_handlers.begin(), m_handlers.end(), document) == m_handlers.end()) {
            m_handlers.push_back(document);
        }
    }
    bool RemoveHandler(CPDBase* document) {
        auto found = std::find(m_handlers.begin(), m_handlers.end(), document);
        if (found == m_handlers.end()) {
            return false;
        }
        m_handlers.erase(found);
        if (m_document && static_cast<CPDBase*>(m_document) == document) {
            m_document = nullptr;
        }
        return true;
    }
    const std::vector<CPDBase*>& GetHandlers() const { return m_handlers; }

    // Asks for a repaint of the view's window.
    void Invalidate() {
        ++m_repaints;
        if (m_hWnd && IsWindow(m_hWnd)) {
            InvalidateRect(m_hWnd, nullptr, FALSE);
        }
    }

    // The view's own page objects over the page (a DC with the view's page mapping): the
    // annotation layer of the page it shows. The base keeps none.
    virtual void DrawPageObjects(HDC /*dc*/) {}
    // Rectangles (page units) of an animation frame (a DC with the view's page mapping) shown
    // on the window DC (the same mapping), as the view shows its page.
    virtual void ShowAnimationFrame(HDC frame, HDC window, const std::vector<RECT>& rects) {
        for (const RECT& r : rects) {
            BitBlt(window, r.left, r.top, r.right - r.left, r.bottom - r.top, frame, r.left, r.top, SRCCOPY);
        }
    }

    // The drawing mapping of the view on a DC, and back to plain pixels; the base draws
    // nothing and sets none.
    virtual void SetDrawMapping(HDC /*dc*/) {}
    virtual void ResetDrawMapping(HDC /*dc*/) {}
    // Called by the frame right after it attached the view and right before it detaches it.
    virtual void OnAttach(CPDBase* /*frame*/) {}
    virtual void OnDetach(CPDBase* /*frame*/) {}
    // The window procedure the view takes its frame's window over with; null for a view that
    // handles no window messages.
    virtual WNDPROC GetViewWindowProc() { return nullptr; }
    // The view as it shows, client-sized, for the host's view snapshot; null from a view
    // that paints no page. The caller owns the bitmap.
    virtual HBITMAP RenderViewBitmap() { return nullptr; }
    // The local participant's node in the session (the sharing view knows it); 0 elsewhere.
    virtual DWORD GetSelfNodeData() const { return 0; }
    // Lays the view out again for its client area and repaints it, after a page of its
    // document changed shape; the base lays nothing out.
    virtual void Relayout() {}

    // Only a visible document is taken; otherwise the view keeps the one it shows.
    void SetDocument(CPDDocBase* document);
    CPDDocBase* GetDocument() const { return m_document; }

    // How far the document is scrolled in the view (page view and full-screen view).
    int GetDocOffsetX() const { return m_docOffsetX; }
    int GetDocOffsetY() const { return m_docOffsetY; }
    void SetDocOffsets(int x, int y) {
        m_docOffsetX = x;
        m_docOffsetY = y;
    }

    // The frame's scroll bars; without a frame every query answers 0 and nothing changes.
    BOOL GetScrollRange(int bar, int* min, int* max) { return m_scrollBars ? m_scrollBars->GetScrollRange(bar, min, max) : 0; }
    int GetScrollPos(int bar) { return m_scrollBars ? m_scrollBars->GetScrollPos(bar) : 0; }
    int GetScrollPage(int bar) { return m_scrollBars ? m_scrollBars->GetScrollPage(bar) : 0; }
    int SetScrollRange(int bar, int min, int max, bool redraw) {
        return m_scrollBars ? m_scrollBars->SetScrollRange(bar, min, max, redraw) : 0;
    }
    int SetScrollPos(int bar, int pos, bool redraw) { return m_scrollBars ? m_scrollBars->SetScrollPos(bar, pos, redraw) : 0; }
    int SetScrollPage(int bar, int page, bool redraw) {
        return m_scrollBars ? m_scrollBars->SetScrollPage(bar, page, redraw) : 0;
    }
    BOOL GetScrollInfo(int bar, SCROLLINFO* info) { return m_scrollBars ? m_scrollBars->GetScrollInfo(bar, info) : 0; }
    void ShowScrollBar(int bar, bool show) {
        if (m_scrollBars) {
            m_scrollBars->ShowScrollBar(bar, show);
        }
    }
    bool IsScrollBarShown(int bar) { return m_scrollBars && m_scrollBars->IsScrollBarShown(bar); }
    void EnableScrollBar(int bar, bool enable) {
        if (m_scrollBars) {
            m_scrollBars->EnableScrollBar(bar, enable);
        }
    }
    bool IsScrollBarEnabled(int bar) { return m_scrollBars && m_scrollBars->IsScrollBarEnabled(bar); }

    CPDDocBase* m_document = nullptr;
    HWND m_hWnd = nullptr;
    // The window procedure of the frame's window while the view has taken it over.
    WNDPROC m_previousProc = nullptr;
    // The frame that shows the view (its event part) and the frame's scroll bars.
    CPDBase* m_parentFrame = nullptr;
    CDvFrameScrollBars* m_scrollBars = nullptr;
    int m_docOffsetX = 0;
    int m_docOffsetY = 0;
    int m_viewKind = 0;
    // The event suspension count.
    int m_applying = 0;
    // Repaint requests so far.
    int m_repaints = 0;

private:
    std::vector<CPDBase*> m_handlers;
};

inline void CDvViewBase::SetDocument(CPDDocBase* document) {
    if (document && document->State().m_visible) {
        m_document = document;
    }
}
