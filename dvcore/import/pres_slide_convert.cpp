// Conversion of a slide's settings onto its new page.
#include "pres_importer.h"

// Text conversion is not in yet: a shape's text makes no body.
LONG CPPTImporter::ConvertTextFrame(ImportedTextFrame* frame, ImportedShape* shape, CPDDocument* document) {
    (void)frame;
    (void)shape;
    (void)document;
    return -1;
}
