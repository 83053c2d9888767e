// Lightning bolt, explosions and stars as closed polygons.
#pragma once

#include "outline_signature.h"

PD_SHAPE_OUTLINE(LightningBoltOutline);
PD_SHAPE_OUTLINE(Explosion1Outline);
PD_SHAPE_OUTLINE(Explosion2Outline);
PD_SHAPE_OUTLINE_REF(Star4Outline);
PD_SHAPE_OUTLINE(Star5Outline);
PD_SHAPE_OUTLINE(Star8Outline);
PD_SHAPE_OUTLINE(Star16Outline);
PD_SHAPE_OUTLINE(Star24Outline);
PD_SHAPE_OUTLINE(Star32Outline);
