// The animation sequence and its effect objects. Their records are carried whole until the
// animation engine's readers take over.
#pragma once

#include "object_types.h"
#include "stored_object.h"

class CPDAnimSequence : public CPDStoredObjectOf<kPDTypeAnimSequence> {};
class CPDAnimEffectSequence : public CPDStoredObjectOf<kPDTypeAnimEffectSequence> {};
class CPDAnimEffect : public CPDStoredObjectOf<kPDTypeAnimEffect> {};
class CPDAnimBehaviorNode : public CPDStoredObjectOf<kPDTypeAnimBehaviorNode> {};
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
