// The slide sorter view of the thumbnail pane.
#pragma once

#include "frame_base.h"
#include "view_base.h"

class CDvWbSortView : public CDvViewBase {
public:
    CDvWbSortView() { m_viewKind = kDvSortViewKind; }
    // The page view the sorter serves.
    void SetSourceView(CDvViewBase* view) { m_sourceView = view; }
    CDvViewBase* GetSourceView() const { return m_sourceView; }
    // The sorter's frame lets it go without a repaint; the source view is forgotten.
    void Detach() {
        if (auto* frame = dynamic_cast<CDvFrameBase*>(m_parentFrame); frame && frame->GetAttachedView() == this) {
            frame->DetachView(false);
        }
        m_sourceView = nullptr;
    }

private:
    CDvViewBase* m_sourceView = nullptr;
};
