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

    // Thumbnail width from the percent, height from the pages' largest height/width ratio;
    // a changed height discards the cached files before the next thumbnail is drawn.
    void ComputeThumbSize();
    // Draws page index's thumbnail cell with its thumbnail at (x, y): from the page's cached
    // file when there is a sound one, else rendered and written to the file. False without
    // document or page.
    bool DrawThumbnail(HDC dc, int index, int x, int y);
    int GetThumbWidth() const { return m_thumbWidth; }
    int GetThumbHeight() const { return m_thumbHeight; }
    void SetThumbPercent(int percent) { m_percent = percent; }
    // Thumbnails drawn so far by rendering the page, and from their files.
    int GetRenderedThumbs() const { return m_rendered; }
    int GetCachedThumbs() const { return m_cached; }

private:
    void RenderThumbnail(HDC dc, void* page, int index);
    CDvViewBase* m_sourceView = nullptr;
    int m_thumbWidth = 0;
    int m_thumbHeight = 0;
    int m_percent = 50;
    bool m_filesChecked = false;
    int m_rendered = 0;
    int m_cached = 0;
};
