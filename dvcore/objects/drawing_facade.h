// The drawing facade: flat entries through which shapes draw autoshapes, freeforms,
// polylines, pictures and media, and the prologue they share: the page mapping, the
// conversion to device units, the attribute records and a device context in plain pixels.
#pragma once

#include <windows.h>

#include <memory>

#include "draw_attributes.h"

class CPDFillFormat;
class CPDLineFormat;
class CPDPictureShape;
class CPDMediaShape;
class CPDShadowFormat;
class CPDThreeDFormat;
class IPDRecordDocument;

// Puts the page mapping of the document's active view on a device context; installed by
// the application. Without it the context is drawn in the mapping it has.
using PDPrepareViewDCFn = void (*)(HDC dc, IPDRecordDocument* doc);
void PDSetPrepareViewDC(PDPrepareViewDCFn prepare);

// The fill description as the shape renderers pass it on to the fill engine.
struct PDFillView {
    ShapeFillAttributes head;
    const PDFillAttr* full;
};
struct PDShadowView {
    ShapeShadowAttributes head;
    const PDShadowAttr* full;
};

// The fill pass of the shape renderers: the fill engine paints the figure with the full
// fill description. Installed once, on the first drawing.
int PDFillFigure(HDC dc, POINT* points, int count, int left, int top, int width, int height,
                 const ShapeFillAttributes* fill, float rotation, const POINT* centre, int flipH, int flipV);
void PDInstallShapePainters();
// A slot of the full fill description behind the renderers' view of it.
uint32_t PDFillViewSlot(const ShapeFillAttributes* fill, int slot);

// One facade drawing call: prepares the context on construction and puts everything back
// when it ends.
class PDDrawScope {
public:
    PDDrawScope(HDC dc, IPDRecordDocument* doc, CPDLineFormat* line);
    ~PDDrawScope();
    PDDrawScope(const PDDrawScope&) = delete;
    PDDrawScope& operator=(const PDDrawScope&) = delete;

    // Builds the fill (device hatch spacing first), line, shadow and 3-D records.
    void BuildRecords(CPDFillFormat* fill, CPDShadowFormat* shadow, CPDThreeDFormat* threeD);
    // Switches to plain device units (MM_TEXT, zero origins) when the mapping is another.
    void EnterDeviceUnits();

    HDC Dc() const { return m_dc; }
    bool VariantEx() const { return m_variantEx; }
    BYTE Level() const { return m_level; }
    bool Saved() const { return m_saved != 0; }

    const ShapeFillAttributes* Fill() const { return &m_fillView.head; }
    ShapeLineAttributes* Line() { return &m_line; }
    ShapeLineAttributesEx* LineEx() { return &m_lineEx; }
    const ShapeShadowAttributes* Shadow() const { return &m_shadowView.head; }
    const ShapeThreeDAttributes* ThreeD() const { return &m_threeD; }
    PDFillAttr& FillRecord() { return *m_fill; }

private:
    HDC m_dc;
    IPDRecordDocument* m_doc;
    CPDLineFormat* m_lineObject;
    bool m_variantEx;
    BYTE m_level;
    int m_saved = 0;
    std::unique_ptr<PDFillAttr> m_fill;
    PDLineAttr m_line;
    PDLineAttrEx m_lineEx;
    PDShadowAttr m_shadow;
    PDThreeDAttr m_threeD;
    PDFillView m_fillView{};
    PDShadowView m_shadowView{};
};

// The device frame of a packed position and size; a width or height of 0 becomes 1.
struct PDDeviceFrame {
    POINT position;
    SIZE size;
    POINT centre;
};
PDDeviceFrame PDFrameToDevice(HDC dc, DWORD position, DWORD size, DWORD centre);

int DrawAutoShapeEntry(HDC* dc, BYTE type, BYTE adjustCount, const LONG* adjust, DWORD rotation, DWORD centre,
                       DWORD position, DWORD size, BYTE flipH, BYTE flipV, CPDFillFormat* fill, CPDLineFormat* line,
                       CPDShadowFormat* shadow, CPDThreeDFormat* threeD, IPDRecordDocument* doc,
                       const DWORD* savedSize);
int DrawFreeform(HDC* dc, DWORD count, const POINTS* points, const BYTE* types, DWORD rotation, DWORD centre,
                 DWORD position, DWORD size, BYTE flipH, BYTE flipV, CPDFillFormat* fill, CPDLineFormat* line,
                 CPDShadowFormat* shadow, CPDThreeDFormat* threeD, IPDRecordDocument* doc,
                 PDPlacementTransform* transform, bool closed);
int DrawPolyline(HDC* dc, DWORD count, const POINTS* points, DWORD rotation, DWORD centre, DWORD position,
                 DWORD size, BYTE flipH, BYTE flipV, CPDLineFormat* line, CPDShadowFormat* shadow,
                 CPDThreeDFormat* threeD, IPDRecordDocument* doc, PDPlacementTransform* transform);
int DrawMediaShape(HDC* dc, CPDMediaShape* shape, DWORD position, DWORD size, CPDFillFormat* fill,
                   CPDLineFormat* line, CPDShadowFormat* shadow, IPDRecordDocument* doc);
int BuildFillAttrEntry(HDC* dc, CPDFillFormat* fill, PDFillAttr* out);
SIZE SizeToDeviceEntry(HDC* dc, DWORD size);
// The run's width in logical units; each character's width, the context's character extra
// spacing included, goes to widths when given. 0 for a missing context, text or count. On
// Windows 9x a character that has no bytes in the character set's code page is 0 wide and no
// character extra is counted.
int MeasureTextExtent(HDC dc, const WCHAR* text, int count, BYTE charset, INT* widths);
int MeasureTextEntry(HDC dc, const WCHAR* text, int count, BYTE charset, INT* widths);
