// What a build step or a slide transition asks of the page's frame: the after-effects of
// the builds before it applied, the buffers set up for the view and given back, the
// composites drawn over each frame, and the page drawn anew on the view's window.
#include "../anim/slide_transition.h"
#include "view_services.h"
#include "../objects/composite_object.h"
#include "../objects/gdi_helpers.h"
#include "document.h"
#include "page.h"

void CPDPage::HighlightObject(CDvViewBase* view, CPDCompositeObject* composite) {
    if (composite) {
        composite->SetHighlighted();
        RedrawForView(view, true);
    }
}

void CPDPage::UnhighlightObject(CDvViewBase* view, CPDCompositeObject* composite) {
    if (composite) {
        composite->ClearHighlighted();
        RedrawForView(view, true);
    }
}

int CPDPage::PrepareBuildFrame(CPDCompositeObject* composite, CDvViewBase* view) {
    if (!ApplyPreviousAfterEffects(composite, false)) {
        return 0;
    }
    RedrawForView(view, true);
    if (!m_targetDC) {
        AcquireViewDC(view);
    }
    // The frame starts from the page as the after-effects left it.
    if (m_drawBitmap && m_backgroundBitmap) {
        GdiBlitBitmapSelected(&m_renderDC, m_drawBitmap, &m_backgroundDC, m_backgroundBitmap, nullptr, 0);
    }
    return 0;
}

void CPDPage::CollectOverlay(CDvViewBase* view, CPDCompositeObject* building) {
    if (!building || !m_document) {
        return;
    }
    m_bufferView = view;
    CreateRenderDCs(view);
    m_overlayList.clear();
    const WORD key = building->GetPlacement()->sortKey;
    bool above = false;
    for (CPDCompositeObject* c : m_objectList) {
        if (!c->IsBuildVisible()) {
            continue;
        }
        above = above || c->GetPlacement()->sortKey > key;
        if (above && (BuildCoversObject(c, building) || OverlapsAny(m_overlayList, c))) {
            m_overlayList.push_back(c);
        }
    }
    if (!m_targetDC) {
        AcquireViewDC(view);
    }
    if (!m_backgroundBitmap) {
        CreateBackgroundBitmap(view);
        DrawBackground(&m_targetDC);
    }
    SelectDrawBitmap();
}

void CPDPage::BeginBuffers(CDvViewBase* view) {
    if (!m_document) {
        return;
    }
    m_bufferView = view;
    CreateRenderDCs(view);
    SelectDrawBitmap();
}

void CPDPage::EndBuffers(CDvViewBase* view) {
    if (!m_document) {
        return;
    }
    CDvViewBase* shownOn = view ? view : m_bufferView;
    const bool shown = m_targetDC != nullptr;
    DeselectDrawBitmap();
    DeleteRenderDCs();
    ReleaseViewDC(shownOn);
    // A view the frames could not reach shows the step when it next paints.
    if (!shown && shownOn) {
        shownOn->Invalidate();
    }
    // The overlay belonged to the step just drawn.
    m_overlayList.clear();
    m_bufferView = nullptr;
}

void CPDPage::RedrawForView(CDvViewBase* view, bool viewObjects) {
    if (!m_document || InSingleStepDrawing()) {
        return;
    }
    CreateBackgroundBitmap(view);
    AcquireViewDC(view);
    if (!m_targetDC) {
        // A view without a window paints itself when it is next shown.
        if (view) {
            view->Invalidate();
        }
        return;
    }
    DrawBackground(&m_targetDC);
    if (viewObjects) {
        IPDDocumentApp* app = m_document->GetApp();
        app->PrepareViewDC(view, &m_targetDC);
        app->DrawViewPageObjects(view, &m_targetDC);
    }
    ReleaseViewDC(view);
}

bool CPDPage::PlayTransition(HBITMAP* bitmap, HDC* newImage, HBITMAP newBitmap, CDvViewBase* view) {
    if (!bitmap || !*bitmap) {
        return true;
    }
    m_inTransition = 1;
    HBITMAP given = *bitmap;
    SetBackgroundBitmap(given);
    BeginBuffers(view);
    AcquireViewDC(view);
    DrawBackground(&m_targetDC);
    const bool played = m_renderDC && DrawSlideTransitionEntry(&m_renderDC, newImage, newBitmap, this, view) != 0;
    // Settled whether or not it played: a transition that failed may still have made the
    // new picture the background, and then the caller's bitmap is gone.
    EndBuffers(view);
    if (m_backgroundBitmap == given) {
        m_backgroundBitmap = nullptr;
    } else {
        *bitmap = nullptr;
    }
    m_inTransition = 0;
    return played;
}
