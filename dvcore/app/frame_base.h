// The frames that hold the viewer's views: a window with a container child that the shown
// view takes over, the scroll bars the frame lends that view, and the event routing every
// viewer object carries.
#pragma once

#include <windows.h>

#include <memory>

#include "../model/pd_base.h"
#include "../document/view_base.h"

class CDvFrameBase : public CPDBase {
public:
    CDvFrameBase();
    // The frames detach their views as their windows go; every virtual is defined here so
    // that code knowing only this header links without the frames.
    ~CDvFrameBase() override = default;
    CDvFrameBase(const CDvFrameBase&) = delete;
    CDvFrameBase& operator=(const CDvFrameBase&) = delete;

    bool HasWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }

    // The base makes no window and answers true; the frames make theirs.
    virtual bool Create(HWND /*parent*/) { return true; }
    virtual void RecalcLayout() {}

    // Shows the view in the frame: the view takes the container window over and reaches
    // the frame's scroll bars. Another attached view is detached first.
    void AttachView(CDvViewBase* view, bool repaint);
    void DetachView(bool repaint);
    CDvViewBase* GetAttachedView() const { return m_view; }
    CDvFrameScrollBars* GetScrollBars() { return m_bars.get(); }
    HWND GetContainer() const { return m_container; }
    // The window whose system bars a page-kind view scrolls with.
    virtual HWND GetBarWindow() const { return m_container; }

    HWND m_hWnd = nullptr;
    // Pixels the shown bars take; 0 while hidden.
    int m_horizontalBarSize = 0;
    int m_verticalBarSize = 0;

protected:
    // A window of the frame class with this object behind its messages.
    bool MakeWindow(const char* className, DWORD style, int x, int y, int width, int height, HWND parent);
    // The container child of the frame window.
    void MakeContainer();
    void DestroyFrameWindow();
    // The frame's messages; handled false lets the default processing run.
    virtual LRESULT OnMessage(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/, bool* handled) {
        *handled = false;
        return 0;
    }

    HWND m_container = nullptr;
    CDvViewBase* m_view = nullptr;

private:
    static LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ContainerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    std::unique_ptr<CDvFrameScrollBars> m_bars;
};

// What the application needs of its two top frames: the owner that takes the events the
// frame leaves.
class CDvFrame : public CDvFrameBase {
public:
    // Offers an event the frame did not consume to the application's own handler.
    bool PassToOwner(int code, int param) { return m_owner && m_owner->OnEvent(code, param); }
    // Queues a document's load-progress reports (the main frame's); others ignore them.
    virtual void PostLoadProgress(int /*first*/, int /*count*/, int /*documentId*/) {}
    // Whether the frame shows the page list beside the page (the main frame's pane).
    virtual bool IsThumbnailPaneOn() const { return false; }

    // The application object.
    CPDBase* m_owner = nullptr;
    // The code of the last event routed to the frame, 0 before any.
    int m_lastEvent = 0;
};
