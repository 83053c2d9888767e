// A filled rectangle as slides carry one: a composite holding one rectangle shape and its
// solid fill, all added to a page.
#pragma once

#include <windows.h>

#include "../document/document.h"
#include "../document/page.h"
#include "../objects/composite_object.h"
#include "../objects/fill_format.h"
#include "../objects/shape_objects.h"

// Builds a filled square in three steps whose order matters: each object's key from AddObject is
// needed by the next. The fill goes in first because the shape stores its key, then the shape
// because the child entry stores its key and pointer, and last the composite. The placement and
// the child repeat the shape's x and y, so all three must be changed together.
inline CPDCompositeObject* HostAddBoxComposite(CPDDocument& doc, CPDPage& page, SHORT x, SHORT y, SHORT size,
                                               COLORREF colour, DWORD placementKind = 0) {
    constexpr int kShapeKind = 2;
    constexpr int kCompositeKind = 4;
    auto* fill = new CPDFillFormat();
    // Byte 0 holds the fill kind and bytes 4 to 6 the colour; RGB(255, 128, 0) gives 255, 128, 0
    // there.
    BYTE record[kPDFillRecordSize] = {kPDFillSolid, 0, 0, 0, GetRValue(colour), GetGValue(colour), GetBValue(colour),
                                      0};
    fill->SetRecord(record);
    fill->SetDocument(&doc);
    const DWORD fillKey = static_cast<DWORD>(page.AddObject(fill, kShapeKind, false));
    auto* shape = new CPDPlainAutoShape();
    BYTE type = 1;
    shape->SetShapeType(&type);
    shape->SetDocument(&doc);
    // MAKELONG puts x in the low word and y in the high: 10 and 20 give 0x0014000A.
    shape->SetPosition(static_cast<DWORD>(MAKELONG(x, y)));
    shape->SetSize(static_cast<DWORD>(MAKELONG(size, size)));
    shape->SetFillKey(fillKey);
    const DWORD shapeKey = static_cast<DWORD>(page.AddObject(shape, kShapeKind, false));
    auto* composite = new CPDCompositeObject();
    CPDCompositePlacement placement;
    placement.x = x;
    placement.y = y;
    placement.width = size;
    placement.height = size;
    placement.storedChildCount = 1;
    placement.placementKind = placementKind;
    composite->SetPlacement(placement);
    CPDCompositeChild child{x, y, shape, shapeKey};
    composite->AddChild(&child);
    composite->SetDocument(&doc);
    page.AddObject(composite, kCompositeKind, false);
    return composite;
}
