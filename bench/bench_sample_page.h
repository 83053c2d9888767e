// The sample document built in the viewer and its busiest page shown in the page view.
#pragma once

#include "../dvcore/app/dv_app.h"
#include "../dvcore/app/views.h"
#include "../dvcore/document/document.h"
#include "../samples/sample_document.h"

// The document, or null when it could not be built or its page loaded; the view showing it
// goes to `shownIn` when that is given.
inline CPDDocument* BenchShowBusiestSamplePage(CDvApp& app, CDvWbView** shownIn) {
    CPDDocument* doc = app.CreateNamedDocument("", true, "sample", nullptr, true, 0, true);
    if (!doc || !PDBuildSampleDocument(*doc) || !doc->LoadPage(kPDSampleBusiestPage, false)) {
        return nullptr;
    }
    app.m_activeDocument = doc;
    doc->SetCurrentPage(kPDSampleBusiestPage);
    auto* view = dynamic_cast<CDvWbView*>(app.GetPageView());
    view->m_document = doc;
    if (shownIn) {
        *shownIn = view;
    }
    return doc;
}
