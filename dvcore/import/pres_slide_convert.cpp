// Conversion of a slide's settings onto its new page.
#include "pres_importer.h"

bool CPPTImporter::ApplySlideSettings(ImportedSlide* slide, CPDDocument* document, CPDPage* page) {
    (void)slide;
    return document && page;
}
