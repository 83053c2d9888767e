// The slide sorter view of the thumbnail pane.
#pragma once

#include <string>

#include "frame_base.h"
#include "tip_window.h"

struct CDvThumbnailImage;
#include "../document/view_base.h"

// A page picked in the sorter for a view to show; the request goes to every view of the
// document with this parameter, which names the record while it is routed.
inline constexpr int kDvEventShowPageRequest = 10016;
inline constexpr int kDvShowPageParam = 1;
struct CDvShowPageRecord {
    int page = 0;
    CDvViewBase* view = nullptr;
};
const CDvShowPageRecord* CDvGetShowPageRecord(int param);

class CDvWbSortView : public CDvViewBase {
public:
    CDvWbSortView();
    ~CDvWbSortView() override;
    CDvWbSortView(const CDvWbSortView&) = delete;
    CDvWbSortView& operator=(const CDvWbSortView&) = delete;

    // The page view the sorter serves; with a main frame, its thumbnail pane takes the sorter
    // and the focus, and the grid is laid out around the selection.
    void SetSourceView(CDvViewBase* view);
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
    // Columns, gap and margin for the client width; whether a horizontal bar is wanted.
    void Layout();
    void UpdateScrollBars();
    void SetScrollX(int offset);
    void SetScrollY(int offset);
    void ScrollToSelection();
    // The page whose thumbnail holds the cursor (edges excluded); -1 for none.
    int HitTest();
    void RefreshPage(int index);
    // Draws page index's thumbnail cell with its thumbnail at (x, y): from the page's cached
    // file when there is a sound one, else rendered and written to the file. False without
    // document or page.
    bool DrawThumbnail(HDC dc, int index, int x, int y);
    void DrawSelectionFrame(HDC dc, int page, COLORREF color);
    // Draws the paint index's thumbnail straight from the page, past the file cache.
    void DrawThumbnailDirect(HDC dc);
    void SetDrawMapping(HDC dc) override;
    void ResetDrawMapping(HDC dc) override;
    // Marks the first visible thumbnail from index on for the next paint cycle.
    void PaintFrom(int index);
    void RepaintThumbnail(int index);

    int GetThumbWidth() const { return m_thumbWidth; }
    int GetThumbHeight() const { return m_thumbHeight; }
    void SetThumbPercent(int percent) { m_percent = percent; }
    int GetColumns() const { return m_columns; }
    int GetMargin() const { return m_margin; }
    int GetGap() const { return m_gap; }
    bool WantsHorizontalBar() const { return m_wantHorizontalBar; }
    int GetSelectedPage() const { return m_selected; }
    // The tip's text for a page: its number, padded to the digits of the page count (at least
    // two), then the page's title when the document shows titles.
    std::string PageLabel(int page) const;
    void SetSelectedPage(int page) { m_selected = page; }
    int GetScrollX() const { return m_scrollX; }
    int GetScrollY() const { return m_scrollY; }
    bool IsPainting() const { return m_painting; }
    int GetPaintIndex() const { return m_paintIndex; }
    // Device position of a page's thumbnail.
    POINT GetThumbOrigin(int index) const;
    // Thumbnails drawn so far by rendering the page, and from their files.
    int GetRenderedThumbs() const { return m_rendered; }
    int GetCachedThumbs() const { return m_cached; }

    void OnAttach(CPDBase* frame) override;
    // Thumbnail size, grid and scroll bars for the client area, then the whole grid again.
    void Relayout() override;
    int OnDocumentEvent(int code, int param) override;
    bool OnEvent(int code, int param) override;
    WNDPROC GetViewWindowProc() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);

private:
    void RenderThumbnail(HDC dc, void* page, int index);
    void DrawThumbnailAnnotations(HDC dc, int index, CDvThumbnailImage* image);
    // Shows a cell image of a page turned by degrees at (x, y), upright and w x h.
    void DrawTurnedThumbnail(HDC dc, const CDvThumbnailImage& image, int degrees, int x, int y);
    int PageCount() const;
    int Rows() const;
    int Pitch() const { return m_thumbHeight + m_rowSpacing; }
    SIZE ClientSize() const;
    bool IsThumbVisible(int index) const;
    RECT CellRect(int index) const;
    bool DrawCell(HDC dc, int index);
    void MoveSelection(int page);
    void OnPaint();
    void DrawThumbnailsInRect(const RECT& area);
    void OnKeyDown(int key);
    void OnVScroll(int code);
    void OnHScroll(int code, int position);
    void OnLButtonDown();
    void OnTimer();
    void RequestShowPage(int page);
    void ApplyScrollY(int offset);

    CDvViewBase* m_sourceView = nullptr;
    int m_thumbWidth = 0;
    int m_thumbHeight = 0;
    int m_gap = 0;
    int m_rowSpacing = 32;
    int m_scrollY = 0;
    int m_scrollX = 0;
    int m_margin = 0;
    int m_percent = 50;
    int m_columns = 0;
    int m_selected = 0;
    bool m_wantHorizontalBar = false;
    int m_paintIndex = 0;
    RECT m_lastPainted = {};
    bool m_painting = false;
    bool m_paintDeferred = false;
    CDvTipWindow m_tip;
    DWORD m_hoverStart = 0;
    int m_hovered = -1;
    bool m_filesChecked = false;
    int m_rendered = 0;
    int m_cached = 0;
};
