// The entry through which a build step is drawn frame by frame by the effect engine.
#pragma once

#include <windows.h>

class CDvViewBase;
class CPDCompositeObject;
class CPDPage;

// Draws one sub-step of the composite's build with the effect code into the context. Until
// the effect engine draws frames, the step shows its final picture at once.
int DrawBuildEffectEntry(CPDCompositeObject* composite, int code, HDC* dc, CPDPage* page, CDvViewBase* view);

// Puts another drawer in the entry's place; null brings the final picture back.
using PDBuildEffectDrawer = int (*)(CPDCompositeObject* composite, int code, HDC* dc, CPDPage* page,
                                    CDvViewBase* view);
void PDSetBuildEffectDrawer(PDBuildEffectDrawer drawer);
