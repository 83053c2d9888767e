// The base of the viewer's views: the view's document, its kind, and the count of
// received messages being applied (while above zero, local events are not sent out).
#pragma once

#include <windows.h>

#include "../model/pd_base.h"

class CPDDocBase;

class CDvViewBase : public CPDBase {
public:
    // Document events; the base takes none.
    virtual int OnDocumentEvent(int /*code*/, int /*param*/) { return 0; }

    CPDDocBase* m_document = nullptr;
    int m_viewKind = 0;
    int m_applying = 0;
};
