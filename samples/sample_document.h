// The bundled sample document: a few slide pages of composites holding shapes of several
// kinds and fills, with simple drawn objects and annotations beside them, built through
// the viewer's own classes.
#pragma once

#include <windows.h>

class CPDDocument;

// Page colours at known spots, for the checks of rendered pages: a point in page units
// and the colour the page shows there, each channel within the tolerance (pictures
// stored as JPEG are not exact).
struct PDSampleSpot {
    int page;
    int x;
    int y;
    COLORREF color;
    int tolerance = 0;
};

inline constexpr int kPDSamplePageCount = 5;
// The page of picture shapes and picture fills, and the page of text.
inline constexpr int kPDSamplePicturePage = 3;
inline constexpr int kPDSampleTextPage = 4;
// The two colours of the tile that the textured rectangle of the picture page repeats.
inline constexpr COLORREF kPDSampleTileDark = RGB(120, 50, 160);
inline constexpr COLORREF kPDSampleTileLight = RGB(230, 220, 245);
// Where the textured rectangle stands, in page units.
inline constexpr RECT kPDSampleTextured = {1440, 5040, 5760, 9360};
// The page with the most objects.
inline constexpr int kPDSampleBusiestPage = 1;
// The page of drawn records: a solid bar at the top and a bar hatched in two colours at
// the bottom, in page units.
inline constexpr int kPDSampleRecordsPage = 2;
inline constexpr RECT kPDSampleHatchedBar = {720, 13680, 11520, 15120};
inline constexpr COLORREF kPDSampleHatchInk = RGB(30, 80, 200);
inline constexpr COLORREF kPDSampleHatchPaper = RGB(240, 200, 30);
// The colour of the stroke annotation on the page built with the seed.
constexpr COLORREF PDSampleAnnotationColor(int seed) { return RGB(200, 0, seed * 60); }

// Fills an empty document with the sample's pages; false when an object cannot be added.
bool PDBuildSampleDocument(CPDDocument& doc);
// Shapes in a layer of the busy page.
inline constexpr int kPDBusyPageShapes = 60;
// Fills an empty document with one page: the busy page's shapes, without its annotation,
// `layers` times over (for measuring how the cost grows with the number of shapes).
bool PDBuildBusyDocument(CPDDocument& doc, int layers);
// Builds the sample in a document of its own and saves it; the file's time stamps are
// fixed, so that the same program always writes the same bytes.
bool PDWriteSampleFile(const char* path);
// The known spots, ended by an entry of page -1.
const PDSampleSpot* PDSampleSpots();
