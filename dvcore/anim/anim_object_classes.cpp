// The makers of the animation records' classes, and the effect player behind the objects'
// build entry.
#include <new>

#include "anim_objects.h"
#include "build_effect.h"
#include "object_factory.h"

namespace {

// Connects the animation record classes to the object factory, so that a stored type number leads
// to a default-built object of the matching class. One template supplies the maker for each class,
// and the registering function pairs those makers with their types. The same function installs the
// player that draws build effects for composite objects.
template <typename T>
CPDObject* MakeFor(CPDDocBase*, WORD, BYTE, BYTE) {
    // Null when memory is out; the four arguments play no part in the result.
    return new (std::nothrow) T();
}

int PlayBuildEffect(CPDCompositeObject* composite, int code, HDC* dc, IPDObjectPage* page, CDvViewBase* view) {
    return DrawBuildEffect(composite, code, dc, page, view) ? 1 : 0;
}

}  // namespace

void PDRegisterAnimClasses() {
    PDSetBuildEffectPlayer(PlayBuildEffect);
    PDRegisterObjectMaker(kPDTypeAnimSequence, MakeFor<CPDAnimSequence>);
    PDRegisterObjectMaker(kPDTypeAnimEffectSequence, MakeFor<CPDAnimEffectSequence>);
    PDRegisterObjectMaker(kPDTypeAnimEffect, MakeFor<CPDAnimEffect>);
    PDRegisterObjectMaker(kPDTypeAnimBehaviorNode, MakeFor<CPDAnimBehaviorNode>);
    PDRegisterObjectMaker(kPDTypeAnimMotion, MakeFor<CPDAnimMotion>);
    PDRegisterObjectMaker(kPDTypeAnimColor, MakeFor<CPDAnimColor>);
    PDRegisterObjectMaker(kPDTypeAnimScale, MakeFor<CPDAnimScale>);
    PDRegisterObjectMaker(kPDTypeAnimRotation, MakeFor<CPDAnimRotation>);
    PDRegisterObjectMaker(kPDTypeAnimProperty, MakeFor<CPDAnimProperty>);
    PDRegisterObjectMaker(kPDTypeAnimCommand, MakeFor<CPDAnimCommand>);
    PDRegisterObjectMaker(kPDTypeAnimFilter, MakeFor<CPDAnimFilter>);
    PDRegisterObjectMaker(kPDTypeAnimSet, MakeFor<CPDAnimSet>);
}
