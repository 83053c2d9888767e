// The base of the viewer's views: the view's document, its kind, and the count of
// received messages being applied (while above zero, local events are not sent out).
#pragma once

#include <windows.h>

#include "../model/doc_base.h"
#include "../model/pd_base.h"

class CPDDocBase;

// View kinds; documents find their views by them.
inline constexpr int kDvPageViewKind = 1;
inline constexpr int kDvFullScreenViewKind = 2;
inline constexpr int kDvSortViewKind = 3;
inline constexpr int kDvRemoteViewKind = 4;
inline constexpr int kDvNotesViewKind = 5;

class CDvViewBase : public CPDBase {
public:
    // Document events; the base takes none.
    virtual int OnDocumentEvent(int /*code*/, int /*param*/) { return 0; }

    // Asks for a repaint of the view's window.
    void Invalidate() {
        ++m_repaints;
        if (m_hWnd && IsWindow(m_hWnd)) {
            InvalidateRect(m_hWnd, nullptr, FALSE);
        }
    }

    // The drawing mapping of the view on a DC, and back to plain pixels; the base draws
    // nothing and sets none.
    virtual void SetDrawMapping(HDC /*dc*/) {}
    virtual void ResetDrawMapping(HDC /*dc*/) {}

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

    CPDDocBase* m_document = nullptr;
    HWND m_hWnd = nullptr;
    int m_docOffsetX = 0;
    int m_docOffsetY = 0;
    int m_viewKind = 0;
    int m_applying = 0;
    // Repaint requests so far.
    int m_repaints = 0;
};

inline void CDvViewBase::SetDocument(CPDDocBase* document) {
    if (document && document->State().m_visible) {
        m_document = document;
    }
}
