// The animation records: the engine's sequence, effect and node classes, and the behaviour
// records, carried whole until their own readers take over.
#pragma once

#include "anim_effect.h"
#include "anim_effect_sequence.h"
#include "anim_node.h"
#include "anim_sequence.h"
#include "object_types.h"
#include "stored_object.h"

class CPDAnimMotion : public CPDStoredObjectOf<kPDTypeAnimMotion> {};
class CPDAnimColor : public CPDStoredObjectOf<kPDTypeAnimColor> {};
class CPDAnimScale : public CPDStoredObjectOf<kPDTypeAnimScale> {};
class CPDAnimRotation : public CPDStoredObjectOf<kPDTypeAnimRotation> {};
class CPDAnimProperty : public CPDStoredObjectOf<kPDTypeAnimProperty> {};
class CPDAnimCommand : public CPDStoredObjectOf<kPDTypeAnimCommand> {};
class CPDAnimFilter : public CPDStoredObjectOf<kPDTypeAnimFilter> {};
class CPDAnimSet : public CPDStoredObjectOf<kPDTypeAnimSet> {};

// Names the makers of these classes to the factory and the effect player to the objects'
// build entry; calling again changes nothing.
void PDRegisterAnimClasses();
