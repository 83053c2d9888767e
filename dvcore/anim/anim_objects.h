// The animation sequence and its effect objects. Their records are carried whole until the
// animation engine's readers take over.
#pragma once

#include "object_types.h"
#include "stored_object.h"

// The behaviours, types 132-139.
#include "anim_basic_behaviors.h"
#include "anim_filter.h"
#include "anim_motion.h"
#include "anim_property.h"
#include "anim_set_command.h"

class CPDAnimSequence : public CPDStoredObjectOf<kPDTypeAnimSequence> {};
class CPDAnimEffectSequence : public CPDStoredObjectOf<kPDTypeAnimEffectSequence> {};
class CPDAnimEffect : public CPDStoredObjectOf<kPDTypeAnimEffect> {};
class CPDAnimBehaviorNode : public CPDStoredObjectOf<kPDTypeAnimBehaviorNode> {};

// Names the makers of these classes to the factory and the effect player to the objects'
// build entry; calling again changes nothing.
void PDRegisterAnimClasses();
