// Closed polygon outlines of auto-shapes from their rectangle, adjustment values and flips:
// the dispatch by type, and the basic polygons, flowchart polygons and rectangular callout.
// Lists are malloc blocks owned by the caller; the polygon is closed implicitly.
#pragma once

#include <windows.h>

#include "outline_signature.h"

// Adjustment values beyond adjustCount are the type's defaults. Null for a type without an
// outline here (point count untouched), a shape whose geometry is undefined (point count 0),
// or when memory is out (point count written). refSize may be null.
POINT* AutoShapeOutline(BYTE type, RECT rect, int adjustCount, const float* adjust, BYTE flipH,
                        BYTE flipV, int* pointCount, const SIZE* refSize);

PD_SHAPE_OUTLINE(ParallelogramOutline);
PD_SHAPE_OUTLINE(TrapezoidOutline);
PD_SHAPE_OUTLINE(DiamondOutline);
PD_SHAPE_OUTLINE_REF(OctagonOutline);
PD_SHAPE_OUTLINE(IsoscelesTriangleOutline);
PD_SHAPE_OUTLINE(RightTriangleOutline);
PD_SHAPE_OUTLINE(HexagonOutline);
PD_SHAPE_OUTLINE_REF(PlusSignOutline);
PD_SHAPE_OUTLINE(RegularPentagonOutline);
PD_SHAPE_OUTLINE(FlowchartDecisionOutline);
PD_SHAPE_OUTLINE(FlowchartDataOutline);
PD_SHAPE_OUTLINE(FlowchartPreparationOutline);
PD_SHAPE_OUTLINE(FlowchartManualInputOutline);
PD_SHAPE_OUTLINE(FlowchartManualOperationOutline);
PD_SHAPE_OUTLINE(FlowchartOffpageConnectorOutline);
PD_SHAPE_OUTLINE(FlowchartCardOutline);
PD_SHAPE_OUTLINE(FlowchartCollateOutline);
PD_SHAPE_OUTLINE(FlowchartExtractOutline);
PD_SHAPE_OUTLINE(FlowchartMergeOutline);
PD_SHAPE_OUTLINE(RectangularCalloutOutline);
