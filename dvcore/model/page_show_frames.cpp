// What a build step asks of the page's frame: the after-effects of the builds before it
// applied, the page drawn anew for the view, and the hovered composite's highlight.
#include "../app/view_base.h"
#include "../objects/composite_object.h"
#include "page.h"

bool CPDPage::OnHover(CPDCompositeObject* composite, int, int) {
    m_hovered = composite;
    return false;
}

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
    if (ApplyPreviousAfterEffects(composite, false)) {
        RedrawForView(view, true);
    }
    return 0;
}

// Without buffers of its own the step draws straight into the render context; nothing
// is drawn over it and nothing is given back.
void CPDPage::CollectOverlay(CDvViewBase*, CPDCompositeObject*) {}

void CPDPage::EndBuffers(CDvViewBase*) {}

void CPDPage::RedrawForView(CDvViewBase* view, bool) {
    if (view) {
        view->Invalidate();
    }
}
