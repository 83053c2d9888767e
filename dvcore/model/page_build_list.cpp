// The page's object and build lists as the slide show walks them, the hovered composite, the
// time stamp, and the frame operations a build step calls.
#include "../anim/anim_clock.h"
#include "../app/view_base.h"
#include "../objects/composite_object.h"
#include "page.h"

CPDCompositeObject* CPDPage::GetBuildAt(int index) const {
    if (index < 0 || index >= m_buildList.GetSize()) {
        return nullptr;
    }
    return static_cast<CPDCompositeObject*>(m_buildList.GetAt(index));
}

int CPDPage::FindInBuildList(CPDCompositeObject* composite) const {
    for (int i = 0; composite && i < m_buildList.GetSize(); ++i) {
        if (m_buildList.GetAt(i) == composite) {
            return i;
        }
    }
    return -1;
}

CPDCompositeObject* CPDPage::GetFirstBuild() const { return GetBuildAt(0); }

CPDCompositeObject* CPDPage::GetNextBuild(CPDCompositeObject* composite) const {
    for (int i = m_buildList.GetSize() - 1; i >= 0; --i) {
        if (m_buildList.GetAt(i) == composite) {
            return GetBuildAt(i + 1);
        }
    }
    return nullptr;
}

void CPDPage::ResetAllBuilds() {
    for (int i = 0; i < m_objectList.GetSize(); ++i) {
        static_cast<CPDCompositeObject*>(m_objectList.GetAt(i))->ResetBuild(nullptr);
    }
    m_currentBuild = GetFirstBuild();
    StampTime();
}

void CPDPage::FinishAllBuilds() {
    for (int i = 0; i < m_objectList.GetSize(); ++i) {
        static_cast<CPDCompositeObject*>(m_objectList.GetAt(i))->MarkBuildFinished();
    }
    m_currentBuild = nullptr;
}

CPDCompositeObject* CPDPage::FindObjectAt(int x, int y) {
    for (int i = m_objectList.GetSize() - 1; i >= 0; --i) {
        auto* composite = static_cast<CPDCompositeObject*>(m_objectList.GetAt(i));
        if (!composite->IsBuildVisible()) {
            continue;
        }
        SHORT r[4];
        composite->GetPlacementRect(r);
        if (r[0] <= x && x <= r[2] && r[1] <= y && y <= r[3]) {
            return composite;
        }
    }
    return nullptr;
}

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

DWORD CPDPage::StampTime() {
    m_timeStamp = PDGetAnimTicks();
    return m_timeStamp;
}

int CPDPage::PrepareBuildFrame(CPDCompositeObject* composite, CDvViewBase* view) {
    if (ApplyPreviousAfterEffects(composite, false)) {
        RedrawForView(view, true);
    }
    return 0;
}

void CPDPage::CollectOverlay(CDvViewBase*, CPDCompositeObject*) {}

void CPDPage::EndBuffers(CDvViewBase*) {}

void CPDPage::RedrawForView(CDvViewBase* view, bool) {
    if (view) {
        view->Invalidate();
    }
}
