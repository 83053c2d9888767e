// The application of the process as the documents see it.
#include "app_site.h"

namespace {

IPDDocumentApp* g_documentApp = nullptr;

}  // namespace

IPDDocumentApp* PDGetDocumentApp() { return g_documentApp; }
void PDSetDocumentApp(IPDDocumentApp* app) { g_documentApp = app; }
