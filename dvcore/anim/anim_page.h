// What the animation engine needs of the page that owns it: its object table, its place in
// the document, the timer on the active view, the view's drawing and the announcement of
// steps to the other participants. The page implements it; tests put a fake in its place.
#pragma once

#include <windows.h>

#include <vector>

class CPDObject;
class CPDValueSet;

// Kinds of the steps that a page sequence announces.
inline constexpr int kAnimStepNext = 129;
inline constexpr int kAnimStepPrevious = 130;
inline constexpr int kAnimStepTrigger = 131;
inline constexpr int kAnimStepNextPage = 132;
inline constexpr int kAnimStepApplied = 133;
inline constexpr int kAnimStepEffectChanged = 134;
inline constexpr int kAnimStepPlayToEnd = 136;

class IPDAnimPage {
public:
    // Adds an animation object to the page's table (kind 256); its key, 0 when not added
    // (the caller then still owns it).
    virtual int AddAnimationObject(CPDObject* object) = 0;
    virtual CPDObject* GetObjectByKey(int key) = 0;
    virtual int GetPageNumber() = 0;
    virtual int GetPageCount() = 0;
    // The page's extent in page units; dirty rectangles are clipped to it.
    virtual void GetPageSize(LONG* width, LONG* height) = 0;
    // The index of the first object of the page's object list that the page base bitmap
    // does not hold; the sequence draws the objects from there on.
    virtual int GetFirstAnimatableIndex() { return 1; }
    // The quick-start document draws past its page: its frames are neither clipped to the page
    // nor rebuilt from it.
    virtual bool IsQuickStartDocument() { return false; }
    virtual bool HasActiveView() { return false; }
    // Sent on to the other participants when this viewer presents; the page copies what it
    // keeps of the state.
    virtual void NotifyAnimationStep(int kind, CPDValueSet* state, int value) = 0;
    // The page's state changed: the document keeps a copy per page.
    virtual void ReportAnimatedObject(CPDValueSet* state) = 0;
    // The sequence played through in automatic play: seconds the application waits at least.
    virtual void ReportElapsed(int seconds) = 0;
    // The document forgets its stored state of the page, so that it starts afresh.
    virtual void ClearPageStep(int page) = 0;
    // A timer on the document's active view; false without a view.
    virtual bool SetAnimationTimer(UINT id, UINT elapse) = 0;
    virtual void KillAnimationTimer(UINT id) = 0;

    // Drawing. A memory DC with the active view's page mapping, null without a view.
    virtual HDC CreatePageDC() = 0;
    virtual HDC GetViewDC() = 0;
    virtual void ReleaseViewDC(HDC dc) = 0;
    // The view's page-level overlay objects drawn over a frame.
    virtual void DrawOverlay(HDC* dc) = 0;
    // The rectangles (page units) of the frame shown on the window. A view that shows its
    // page turned, or draws over its page after it, does it its own way. A snapshot of the
    // window (a picture of its client area, the same mapping) is given the same pieces.
    virtual void CopyFrameToWindow(HDC frame, HDC window, const std::vector<RECT>& rects) {
        for (const RECT& r : rects) {
            BitBlt(window, r.left, r.top, r.right - r.left, r.bottom - r.top, frame, r.left, r.top, SRCCOPY);
        }
    }
    // A fresh background rendered for the view and shown on its window.
    virtual void RefreshBackground() = 0;
    // Whether the application takes view snapshots of animation frames now.
    virtual bool WantsSnapshots() = 0;
    // Hands a frame to the application as the view snapshot when one is due.
    virtual void SendSnapshot(HBITMAP frame) = 0;

protected:
    ~IPDAnimPage() = default;
};
