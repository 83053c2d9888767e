// The document views the application attaches to its active document. Their drawing and
// input come with their windows.
#pragma once

#include "full_screen_view.h"
#include "notes_view.h"
#include "page_view.h"
#include "sort_view.h"
#include "../document/view_base.h"

template <int Kind>
class CDvKindView : public CDvViewBase {
public:
    CDvKindView() { m_viewKind = Kind; }
};

