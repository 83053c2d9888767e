// The document views the application attaches to its active document. Their drawing and
// input come with their windows.
#pragma once

#include "page_view.h"
#include "view_base.h"

template <int Kind>
class CDvKindView : public CDvViewBase {
public:
    CDvKindView() { m_viewKind = Kind; }
};

class CDvWbSortView : public CDvKindView<kDvSortViewKind> {};
class CDvWbNotesView : public CDvKindView<kDvNotesViewKind> {};

// The slide show's view: the page view's drawing and input in the full-screen frame.
class CDvWbFullScrnView : public CDvWbView {
public:
    CDvWbFullScrnView() { m_viewKind = kDvFullScreenViewKind; }
};
