// The viewer's frames: the main frame inside the host window with its thumbnail pane on the
// left, its notes pane at the bottom and the bordered page view in the rest, and the
// full-screen frame of the slide show. Each routes events to the view it shows.
#pragma once

#include <windows.h>

#include <vector>

#include "frame_base.h"

class CDvViewBase;
class CDvApp;

// Timer of the main frame's load-progress reports.
inline constexpr UINT_PTR kDvLoadProgressTimer = 123;
inline constexpr int kDvSplitterThickness = 4;
inline constexpr int kDvThumbnailPaneWidth = 190;
inline constexpr int kDvNotesMinHeight = 44;
inline constexpr int kDvNotesMinAbove = 150;
// Border colours of the page view: keyboard focus, pointer over it.
inline constexpr COLORREF kDvBorderFocusColour = 0xCC6600;
inline constexpr COLORREF kDvBorderHoverColour = 0xD99204;

// The one-pixel rectangle around the page view.
class CDvFrameBorder {
public:
    bool Create(HWND parent);
    void Destroy();
    void SetFocusHighlight(bool on);
    // The hover state from the cursor position (the 200 ms timer's work).
    void UpdateHover(CDvApp* app, HWND pageView);
    bool HasFocusHighlight() const { return m_focus; }
    bool IsHovered() const { return m_hover; }
    // Whiteboard and quick-start document show no highlight.
    void SetSuppressed(bool suppressed) { m_suppressed = suppressed; }

    HWND m_hWnd = nullptr;
    HWND m_frameWindow = nullptr;
    COLORREF m_background = 0;

private:
    static LRESULT CALLBACK BorderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();
    bool m_focus = false;
    bool m_hover = false;
    bool m_suppressed = false;
};

class CDvThumbnailFrame : public CDvFrameBase {
public:
    CDvThumbnailFrame();
    ~CDvThumbnailFrame() override;
    bool Create(HWND parent) override;
    void RecalcLayout() override;

    // Set by the owner; the frame deletes the grip bitmap when it goes.
    HBITMAP m_grip = nullptr;
    int m_widthAdjustment = 0;

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) override;

private:
    void Paint();
    // The grip bitmap on the parent, just right of the frame.
    void PaintGrip();
};

class CDvNotesFrame : public CDvFrameBase {
public:
    CDvNotesFrame();
    ~CDvNotesFrame() override;
    bool Create(HWND parent) override;
    void RecalcLayout() override;
    int GetNotesHeight() const { return m_notesHeight; }
    bool IsDragging() const { return m_dragging; }

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) override;

private:
    void Paint();
    void DrawBand(int y);
    void EndDrag(bool apply);
    int m_notesHeight = kDvNotesMinHeight;
    bool m_dragging = false;
    int m_startY = 0;
    int m_currentY = 0;
    HCURSOR m_cursor = nullptr;
};

// One queued load-progress report: pages from next up to (not including) count.
struct CDvLoadProgress {
    int documentId = 0;
    int next = 0;
    int count = 0;
};

class CDvMainFrame : public CDvFrame {
public:
    CDvMainFrame();
    ~CDvMainFrame() override;
    // A child window of parent covering its client area; false when it cannot be made.
    bool Create(HWND parent) override;
    void Destroy();
    void FillParent();
    // Shows the view in the page area.
    void SetView(CDvViewBase* view) { AttachView(view, true); }
    void RecalcLayout() override;
    void SetThumbnailPane(bool on) { m_thumbnailPane = on; }
    bool IsThumbnailPaneOn() const override { return m_thumbnailPane; }
    void PostLoadProgress(int first, int count, int documentId) override;
    const std::vector<CDvLoadProgress>& GetLoadQueue() const { return m_loadQueue; }
    bool IsLoadTimerRunning() const { return m_loadTimer != 0; }
    HWND GetBarWindow() const override { return m_border.m_hWnd ? m_border.m_hWnd : m_container; }

    bool RouteEvent(int code, int param) override;
    bool OnEvent(int code, int param) override;

    CDvFrameBorder& GetBorder() { return m_border; }
    CDvThumbnailFrame& GetThumbnailFrame() { return m_thumbnails; }
    CDvNotesFrame& GetNotesFrame() { return m_notes; }

protected:
    explicit CDvMainFrame(bool fullScreen);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) override;
    CDvApp* App() const;
    // The notes pane at the bottom of area when the view-mode flags ask for it; area loses
    // its height.
    void PlaceNotes(RECT* area);
    // The border's client area less the room of its shown scroll bars.
    void BorderInside(RECT* inner) const;
    void OnLoadProgressTimer();

    bool m_fullScreen = false;
    CDvFrameBorder m_border;
    CDvThumbnailFrame m_thumbnails;
    CDvNotesFrame m_notes;
    bool m_thumbnailPane = false;
    int m_lastThumbnailWidth = 0;
    int m_lastThumbnailHeight = 0;
    std::vector<CDvLoadProgress> m_loadQueue;
    UINT_PTR m_loadTimer = 0;
};

class CDvFullScreenFrame : public CDvMainFrame {
public:
    CDvFullScreenFrame();
    ~CDvFullScreenFrame() override;
    // A popup window covering the screen, made only when none exists.
    bool Create(HWND owner) override;
    void RecalcLayout() override;
    bool RouteEvent(int code, int param) override;
    bool OnEvent(int code, int param) override;

    // Leaving the slide show (internal event 10110): the document named by the parameter, or
    // the active one, goes back to the main frame.
    void LeaveShow(int param);

    bool m_active = false;
    int m_savedViewMode = 0;
    // The document the show was given (its id; 0 none).
    DWORD m_document = 0;
    // The presentation mode before the show, and whether the document's view state was kept
    // in the application's record: both come back when the window goes.
    int m_savedPresentationMode = 0;
    bool m_savedView = false;

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) override;
};
