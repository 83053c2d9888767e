// The page as its animation sequence sees it: the object table, the page's place in the
// document, the active view's timer and DCs, and the announcement of steps, which the
// sharing layer carries to the other participants through a sender it names.
#pragma once

#include <windows.h>

#include "../anim/anim_page.h"

class CPDDocument;
class CPDPage;
class CPDValueSet;

// Sends a presenter's animation step of a page; null sends nothing.
using PDAnimationStepSender = void (*)(CPDDocument* doc, int page, int kind, CPDValueSet* state, int value);
void PDSetAnimationStepSender(PDAnimationStepSender sender);

class CPDPageAnimHost : public IPDAnimPage {
public:
    explicit CPDPageAnimHost(CPDPage* page) : m_page(page) {}
    virtual ~CPDPageAnimHost() = default;

    int AddAnimationObject(CPDObject* object) override;
    CPDObject* GetObjectByKey(int key) override;
    int GetPageNumber() override;
    int GetPageCount() override;
    void GetPageSize(LONG* width, LONG* height) override;
    int GetFirstAnimatableIndex() override;
    bool IsQuickStartDocument() override;
    bool HasActiveView() override;
    void NotifyAnimationStep(int kind, CPDValueSet* state, int value) override;
    void ReportAnimatedObject(CPDValueSet* state) override;
    void ReportElapsed(int seconds) override;
    void ClearPageStep(int page) override;
    // The active view's (page_show.cpp).
    bool SetAnimationTimer(UINT id, UINT elapse) override;
    void KillAnimationTimer(UINT id) override;
    HDC CreatePageDC() override;
    HDC GetViewDC() override;
    void ReleaseViewDC(HDC dc) override;
    void DrawOverlay(HDC* dc) override;
    void CopyFrameToWindow(HDC frame, HDC window, const std::vector<RECT>& rects) override;
    void RefreshBackground() override;
    bool WantsSnapshots() override;
    void SendSnapshot(HBITMAP frame) override;

private:
    CPDPage* m_page;
    HWND m_timerWindow = nullptr;
};
