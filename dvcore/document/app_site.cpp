// The application of the process as the documents see it.
#include "app_site.h"

#include "../objects/drawing_facade.h"
#include "document.h"

namespace {

IPDDocumentApp* g_documentApp = nullptr;

// A drawing handed a DC without the page mapping takes the mapping of its document's active view.
void PrepareDrawingDC(HDC dc, IPDRecordDocument* doc) {
    auto* document = dynamic_cast<CPDDocument*>(doc);
    if (g_documentApp && document) {
        g_documentApp->PrepareViewDC(document->GetActiveView(), &dc);
    }
}

}  // namespace

IPDDocumentApp* PDGetDocumentApp() { return g_documentApp; }
void PDSetDocumentApp(IPDDocumentApp* app) {
    g_documentApp = app;
    PDSetPrepareViewDC(app ? &PrepareDrawingDC : nullptr);
}
