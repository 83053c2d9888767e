// The flat attribute records that the drawing facade hands to the shape renderers, built
// from a shape's property objects in device units, and the small unit conversions they share.
#pragma once

#include <windows.h>

#include <cstdint>

#include "../graphics/kind6_stroking.h"
#include "../graphics/outline_stroking.h"
#include "../graphics/shape_renderer_frame.h"

class CPDFillFormat;
class CPDLineFormat;
class CPDShadowFormat;
class CPDThreeDFormat;
class IPDRecordDocument;
struct PDFillAttr;

inline constexpr int32_t kPDAttrNone = -2;
inline constexpr BYTE kPDLineVariantEx = 6;

// Fourteen slots; the renderers read them as the outline record.
struct PDLineAttr : ShapeLineAttributes {
    PDLineAttr() : ShapeLineAttributes{} {}
};
// Twenty slots, for lines of variant 6.
struct PDLineAttrEx : ShapeLineAttributesEx {
    PDLineAttrEx() : ShapeLineAttributesEx{} {}
};

// Twenty-one slots.
struct PDShadowAttr {
    int32_t type = kPDAttrNone;
    float offsetX = 0;
    float offsetY = 0;
    COLORREF colour = 0;
    float transparency = 0;
    int32_t byte2 = 0;
    uint32_t packed12 = 0;  // u16 at 12, byte 14 in the third byte, byte 15 in the fourth
    int32_t byte16 = 0;
    int32_t length17 = 0;
    int32_t length18 = 0;
    float angle20 = 0;
    float scale22 = 0;
    float scale24 = 0;
    float angle26 = 0;
    float angle28 = 0;
    int32_t byte30 = 0;
    COLORREF colour31 = 0;
    float percent34 = 0;
    uint32_t value36 = 0;
    uint32_t value40 = 0;
    uint32_t value44 = 0;
};

// Eleven slots; the first (the preset) tells the renderers that a 3-D effect is on.
struct PDThreeDAttr : ShapeThreeDAttributes {
    PDThreeDAttr() : ShapeThreeDAttributes{} {}
    float depth = 0;
    float rotationX = 0;
    float rotationY = 0;
    int32_t bytes12[4] = {};
    COLORREF colour = 0;
    int32_t byte16 = 0;
    int32_t byte20 = 0;
};

// The placement transform of freeforms and polylines drawn away from their saved placement.
struct PDPlacementTransform {
    POINTS offset = {};
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    POINTS centre = {};
    float angle = 0.0f;  // tenths of a degree until the facade turns it into radians
};

// Unit conversions; a 16-bit point holds x in the low 16 bits and y in the high 16 bits.
bool LPtoDPPoints(HDC dc, POINT* points, int count);
bool LPtoDPPair(HDC dc, POINT* pair);
bool LPtoDPSize(HDC dc, LONG* width, LONG* height);
bool ShortPointsToDevice(HDC dc, const POINTS* points, int count, POINT* out);
SIZE ShortSizeToDevice(HDC dc, POINTS size);
LONG ShortLengthToDevice(HDC dc, SHORT length);
inline float TenthsToRadians(int tenths) { return tenths == 0 ? 0.0f : float(tenths) * 0.00174533f; }
inline float ScaleBy1e7(LONG value) { return float(value) * 0.0000001f; }
void TransformPoints(POINT* points, int count, const PDPlacementTransform& transform);

// The level of the document that selects the newer drawing paths (100 and above).
BYTE PDDocumentLevel(IPDRecordDocument* doc);
// The writable 56-byte record of a fill object.
BYTE* PDFillRecordOf(CPDFillFormat* fill);

// Record builders: each fills the caller's record and returns it.
PDFillAttr* BuildFillAttr(PDFillAttr* out, CPDFillFormat* fill, IPDRecordDocument* doc);
PDLineAttr* BuildLineAttr(PDLineAttr* out, HDC dc, const CPDLineFormat* line, IPDRecordDocument* doc);
PDLineAttrEx* BuildLineAttrEx(PDLineAttrEx* out, HDC dc, const CPDLineFormat* line, IPDRecordDocument* doc);
PDShadowAttr* BuildShadowAttr(PDShadowAttr* out, HDC dc, const CPDShadowFormat* shadow);
PDThreeDAttr* BuildThreeDAttr(PDThreeDAttr* out, HDC dc, const CPDThreeDFormat* threeD, IPDRecordDocument* doc);
void ZeroMediaRecord(BYTE out[16], int value, IPDRecordDocument* doc);
// Whether the line object asks for the variant-6 records.
bool PDIsLineVariantEx(const CPDLineFormat* line);
