// The document views the application attaches to its active document. Their drawing and
// input come with their windows.
#pragma once

#include "view_base.h"

class CDvWbView : public CDvViewBase {};
class CDvWbSortView : public CDvViewBase {};
class CDvWbNotesView : public CDvViewBase {};
class CDvWbFullScrnView : public CDvViewBase {};
