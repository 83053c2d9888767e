// The composite object, the shape family by kind and subtype, the shape property objects,
// the blobs and the freeform path.
#pragma once

#include <windows.h>

#include "anim_target.h"
#include "blob_objects.h"
#include "composite_object.h"
#include "effect_formats.h"
#include "fill_format.h"
#include "freeform_path.h"
#include "line_format.h"
#include "object_types.h"
#include "shape.h"
#include "shape_kinds.h"
#include "stored_object.h"
#include "text_body.h"

