// What the page objects and their build effects reach of the page they lie on and of their
// document; the page and the document are made above the objects and implement these.
#pragma once

#include <windows.h>

#include "../fonts/font_site.h"
#include "doc_base.h"

class CDvViewBase;
class IDvPageViewText;
class CPDCompositeObject;
class CPDFontRenderer;
class CPDObject;
struct PDTransitionInfo;

// The page as the objects see it: its objects by key, the slide show's page moves, and the
// frames a build step or a transition draws through its buffers.
class IPDObjectPage : public IPDFontPage {
public:
    // Flags of RenderRect and PaintRect.
    static constexpr int kRenderRestore = 1;
    static constexpr int kRenderSnapshot = 2;
    static constexpr int kRenderCommit = 4;
    static constexpr int kRenderNoBlit = 8;
    static constexpr int kRenderNoOverlay = 16;

    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;

    // Navigation; page -1 is the last page.
    virtual void GoToNextPage() = 0;
    virtual void GoToPreviousPage() = 0;
    virtual void GoToPage(int page) = 0;
    virtual void EndShow() = 0;
    virtual WORD GetLastViewedPage() const = 0;

    virtual int PrepareBuildFrame(CPDCompositeObject* composite, CDvViewBase* view) = 0;
    // Where shown frames go (the view's DC during a show).
    virtual HDC* GetTargetDC() = 0;
    // Frame operations of the effect drawers; flags: kRender*.
    virtual int RenderRect(CPDCompositeObject* composite, const RECT& rect, HDC* target, int flags) = 0;
    virtual int RenderRectXYWH(CPDCompositeObject* composite, int x, int y, int width, int height, HDC* target,
                               int flags) = 0;
    virtual int RenderRectPtSize(CPDCompositeObject* composite, POINTS position, POINTS size, HDC* target,
                                 int flags) = 0;
    virtual int PaintRect(const RECT& rect, HDC* target, int flags) = 0;
    virtual int PaintRectXYWH(int x, int y, int width, int height, HDC* target, int flags) = 0;
    virtual void BlitRect(const RECT& rect, int flags) = 0;
    virtual int DrawObjectsPtSize(HDC* dc, POINTS position, POINTS size) = 0;
    // The transition settings of the page header; null without a header.
    virtual PDTransitionInfo* GetTransition() = 0;

protected:
    ~IPDObjectPage() = default;
};

// A text object whose text can be replaced from outside.
struct CPDTextFieldRef {
    BYTE m_fieldId = 0;
    DWORD m_value = 0;
    DWORD m_key = 0;
    WORD m_pageNumber = 0;
};

// The document as the objects see it. A class below the document rather than a side
// interface, so that a document converts to it ahead of its record-document base.
class CPDObjectDocument : public CPDDocBase {
public:
    // The page the document shows and the page it loads or builds for its own use; null
    // when it has none.
    virtual IPDObjectPage* GetCurrentObjectPage() const = 0;
    virtual IPDObjectPage* GetWorkingObjectPage() const = 0;
    virtual bool IsPresentation() const = 0;
    // The text fields: by id, and all of them in turn.
    virtual const CPDTextFieldRef* FindUserEntry(BYTE id) const = 0;
    virtual WORD GetStoredPageCount() const = 0;
    virtual const CPDTextFieldRef* GetStoredPageAt(int index) const = 0;
    // The renderer of the fonts the document embeds, told what it needs of the document:
    // the document's text, on screen or on paper, draws and measures with it. Null when the
    // document has none.
    virtual CPDFontRenderer* GetTextRenderer() { return nullptr; }
    // The text side of the document's page view, where its meeting-link popup lives; null
    // while the document has no page view.
    virtual IDvPageViewText* GetPageViewText() const { return nullptr; }
};
