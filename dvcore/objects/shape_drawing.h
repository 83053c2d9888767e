// How each shape kind draws itself: at its composite's placement or with its animated
// placement, by handing its geometry and property objects to the drawing facade.
#pragma once

#include <windows.h>

#include "drawing_facade.h"

class IPDObjectPage;
class CPDShape;
class CPDTableShape;
class CPDTextBody;
class CPDPictureShape;

// The picture shape's and the text body's entries (shape_body_entries.cpp).
int DrawPictureShape(HDC* dc, CPDPictureShape* shape, DWORD position, DWORD size, CPDFillFormat* fill,
                     CPDLineFormat* line, CPDShadowFormat* shadow, IPDRecordDocument* doc, float mode, DWORD rotation,
                     DWORD centre, BYTE flipH, BYTE flipV);
int DrawShapeTextBody(CPDTextBody* body, HDC* dc, IPDObjectPage* page);

// The facade entries the shapes call; tests put recorders in their place.
struct PDShapeFacade {
    decltype(&DrawAutoShapeEntry) autoShape = DrawAutoShapeEntry;
    decltype(&DrawFreeform) freeform = DrawFreeform;
    decltype(&DrawPolyline) polyline = DrawPolyline;
    decltype(&DrawMediaShape) media = DrawMediaShape;
    int (*picture)(HDC* dc, CPDPictureShape* shape, DWORD position, DWORD size, CPDFillFormat* fill,
                   CPDLineFormat* line, CPDShadowFormat* shadow, IPDRecordDocument* doc, float mode, DWORD rotation,
                   DWORD centre, BYTE flipH, BYTE flipV) = DrawPictureShape;
    int (*textBody)(CPDTextBody* body, HDC* dc, IPDObjectPage* page) = DrawShapeTextBody;
};
PDShapeFacade& PDShapeFacadeEntries();

// Draws the shape at the packed position; the facade's result, or 0 when nothing is drawn.
int PDShapeDrawAt(CPDShape& shape, HDC* dc, DWORD position, IPDObjectPage* page);
// Draws with the saved placement and original properties (original) or the current ones.
int PDShapeDrawAnimated(CPDShape& shape, HDC* dc, int unused, bool original, IPDObjectPage* page, IPDObjectPage* propertiesPage);
// The table shape turned by rotation (tenths of a degree) through a key-colour bitmap.
int PDTableShapeDrawRotated(CPDTableShape& shape, HDC* dc, int rotation, IPDObjectPage* page, IPDObjectPage* propertiesPage);
