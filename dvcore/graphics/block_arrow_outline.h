// Block arrows, pentagon and chevron, and arrow callouts as closed polygons.
#pragma once

#include "outline_signature.h"

// Declares the outline builders of the arrow shapes, which share the argument list of
// PD_SHAPE_OUTLINE and differ in the corners they build.
PD_SHAPE_OUTLINE(RightArrowOutline);
PD_SHAPE_OUTLINE(LeftArrowOutline);
PD_SHAPE_OUTLINE(UpArrowOutline);
PD_SHAPE_OUTLINE(DownArrowOutline);
PD_SHAPE_OUTLINE(LeftRightArrowOutline);
PD_SHAPE_OUTLINE(UpDownArrowOutline);
PD_SHAPE_OUTLINE(QuadArrowOutline);
// Under flipV this one uses a corner list of its own instead of mirroring the upward one.
PD_SHAPE_OUTLINE(LeftRightUpArrowOutline);
PD_SHAPE_OUTLINE(LeftUpArrowOutline);
PD_SHAPE_OUTLINE(BentUpArrowOutline);
PD_SHAPE_OUTLINE(NotchedRightArrowOutline);
PD_SHAPE_OUTLINE(PentagonOutline);
PD_SHAPE_OUTLINE(ChevronOutline);
PD_SHAPE_OUTLINE(RightArrowCalloutOutline);
PD_SHAPE_OUTLINE(LeftArrowCalloutOutline);
PD_SHAPE_OUTLINE(UpArrowCalloutOutline);
PD_SHAPE_OUTLINE(DownArrowCalloutOutline);
PD_SHAPE_OUTLINE(LeftRightArrowCalloutOutline);
PD_SHAPE_OUTLINE(UpDownArrowCalloutOutline);
PD_SHAPE_OUTLINE(QuadArrowCalloutOutline);
