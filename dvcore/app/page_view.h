// The page view: the current page of the active document, scaled by the document's zoom,
// scrolled by the view offsets and turned by the page's rotation, painted off screen and
// copied to the window in one step.
#pragma once

#include <windows.h>

#include "view_base.h"

class CPDDocument;
class CPDPage;

// Window extent of the view's mapping: these logical units span zoom x 100 mm.
inline constexpr int kDvPageWindowExtent = 5669;
// Grey of the area a view shows no page in, and of the area logical units cannot reach.
inline constexpr COLORREF kDvNoPageGrey = 0x808080;

class CDvWbView : public CDvViewBase {
public:
    CDvWbView();
    ~CDvWbView() override;

    void SetDrawMapping(HDC dc) override;
    void ResetDrawMapping(HDC dc) override;

    // The document's display page number; 0 without document.
    int GetPageNumber() const;
    CPDPage* GetDisplayPage() const;
    // Paints the view into dc (the window's or a memory DC of the client size); false when
    // nothing of a page was painted.
    bool PaintView(HDC dc);
    // WM_PAINT of the view's window: a fault while painting is caught and traced, and the
    // paint always ends.
    void OnPaint();

private:
    CPDDocument* Document() const;
    void DrawPage(HDC* dc, CPDPage* page, bool framed);
    void DrawAnnotations(HDC dc);
};
