// The slide show's view: the page view's drawing and input in the full-screen frame, with
// its own timers, page number, navigation and handling of a page picked in the sorter.
#pragma once

#include "page_view.h"

class CDvWbSortView;

class CDvWbFullScrnView : public CDvWbView {
public:
    CDvWbFullScrnView();
    ~CDvWbFullScrnView() override;
    CDvWbFullScrnView(const CDvWbFullScrnView&) = delete;
    CDvWbFullScrnView& operator=(const CDvWbFullScrnView&) = delete;

    // Both bars hidden; timers 1 and 3 only (the page advance is not driven from here).
    void OnAttach(CPDBase* frame) override;
    bool OnEvent(int code, int param) override;
    // The page view's messages, except that the show's window takes every key, leaves its
    // size, background and the importer's release alone, and only stops the tool when it goes.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) override;
    // A page picked in the sorter (event 10016) is taken here; the rest as the page view.
    int OnDocumentEvent(int code, int param) override;
    // The show stands for the document's current page (not the display page); -1 without
    // document.
    int GetPageNumber() const override;
    // A page picked in the sorter for view: only when it is this view, the sorter is
    // detached and the page shown with recording. True when it was this view's.
    bool OnShowPageRequest(int page, CDvViewBase* view, CDvWbSortView* sorter);
};
