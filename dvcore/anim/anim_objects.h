// The animation records: the engine's sequence, effect and node classes, and the behaviours.
#pragma once

#include "anim_effect.h"
#include "anim_effect_sequence.h"
#include "anim_node.h"
#include "anim_sequence.h"
#include "object_types.h"
#include "stored_object.h"

// The behaviours, types 132-139.
#include "anim_basic_behaviors.h"
#include "anim_filter.h"
#include "anim_motion.h"
#include "anim_property.h"
#include "anim_set_command.h"

// Names the makers of these classes to the factory and the effect player to the objects'
// build entry; calling again changes nothing.
void PDRegisterAnimClasses();
