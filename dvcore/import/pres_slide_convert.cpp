// Conversion of a slide's settings onto its new page.
#include "pres_importer.h"

bool CPPTImporter::ApplySlideSettings(ImportedSlide* slide, CPDDocument* document, CPDPage* page) {
    (void)slide;
    return document && page;
}

// The shape converter draws nothing yet: the entry's records are all that is made of a shape.
LONG CPPTImporter::ConvertImportedShape(ImportedShapeEntry* entry, CPDDocument* document, BYTE* firstFillDone,
                                        int* firstFillKey, bool onBackground, int origin, BYTE pictureFlag) {
    (void)entry;
    (void)document;
    (void)firstFillDone;
    (void)firstFillKey;
    (void)onBackground;
    (void)origin;
    (void)pictureFlag;
    return 0;
}
