// The bundled sample document: a few slide pages of composites holding shapes of several
// kinds and fills, with simple drawn objects and annotations beside them, built through
// the viewer's own classes.
#pragma once

#include <windows.h>

class CPDDocument;

// Page colours at known spots, for the checks of rendered pages: a point in page units
// and the colour the page shows there.
struct PDSampleSpot {
    int page;
    int x;
    int y;
    COLORREF color;
};

inline constexpr int kPDSamplePageCount = 3;
// The page with the most objects.
inline constexpr int kPDSampleBusiestPage = 1;

// Fills an empty document with the sample's pages; false when an object cannot be added.
bool PDBuildSampleDocument(CPDDocument& doc);
// Builds the sample in a document of its own and saves it; the file's time stamps are
// fixed, so that the same program always writes the same bytes.
bool PDWriteSampleFile(const char* path);
// The known spots, ended by an entry of page -1.
const PDSampleSpot* PDSampleSpots();
