// The entry through which a composite's build step is drawn frame by frame. The effect
// player of the animation library takes it at start-up; tests may put another drawer first.
#pragma once

#include <windows.h>

class CDvViewBase;
class CPDCompositeObject;
class IPDObjectPage;

// Draws one sub-step of the composite's build with the effect code into the context: 1
// when drawn, 0 when not (nothing draws before a player is named).
int DrawBuildEffectEntry(CPDCompositeObject* composite, int code, HDC* dc, IPDObjectPage* page, CDvViewBase* view);

using PDBuildEffectDrawer = int (*)(CPDCompositeObject* composite, int code, HDC* dc, IPDObjectPage* page,
                                    CDvViewBase* view);
// The effect player, named once at start-up.
void PDSetBuildEffectPlayer(PDBuildEffectDrawer player);
// Puts another drawer in the entry's place; null brings the effect player back.
void PDSetBuildEffectDrawer(PDBuildEffectDrawer drawer);
