// Build effects: the entry through which a build step is drawn frame by frame, the player
// that picks a family by effect code, the placement snapshot and build transform the motion
// families share, and the families themselves.
#pragma once

#include <windows.h>

#include "../objects/anim_clock.h"
#include "../objects/build_entry.h"

class CDvViewBase;
class CPDCompositeObject;
class IPDObjectPage;

// Draws the sub-step by the family of the code (codes without one draw nothing, true). A
// family that fails leaves the object drawn where it stands and shown, and false is returned.
bool DrawBuildEffect(CPDCompositeObject* composite, int code, HDC* buffer, IPDObjectPage* page, CDvViewBase* view);

// A build family's count of frames (or steps): the long form for a plain build, the short
// form for each sub-step of a text build (two sub-steps or more).
struct BuildFrameForms {
    int longForm;
    int shortForm;
};
bool IsShortBuildForm(CPDCompositeObject* composite);
int BuildFrameCount(CPDCompositeObject* composite, BuildFrameForms forms);

// The composite's placement as a motion family found it: its position and size, and each
// child's packed position and size. The arrays are PDAlloc blocks.
struct PlacementSnapshot {
    BYTE childCount = 0;
    // Entries of the arrays: the children that exist, whatever the count byte says.
    WORD entryCount = 0;
    SHORT x = 0;
    SHORT y = 0;
    SHORT w = 0;
    SHORT h = 0;
    DWORD* positions = nullptr;
    DWORD* sizes = nullptr;
};

// Anchor kinds of the build transform.
inline constexpr int kBuildAnchorTop = 2;
inline constexpr int kBuildAnchorRight = 4;
inline constexpr int kBuildAnchorBottom = 6;
inline constexpr int kBuildAnchorLeft = 8;
inline constexpr int kBuildAnchorCentre = 9;

bool SavePlacementSnapshot(CPDCompositeObject* composite, PlacementSnapshot* snapshot);
bool RestorePlacementSnapshot(CPDCompositeObject* composite, PlacementSnapshot* snapshot);
void PlaceFromSnapshot(CPDCompositeObject* composite, const PlacementSnapshot* snapshot, POINTS position);
void InflateUpdateRect(RECT* rect);
void ApplyBuildTransform(CPDCompositeObject* composite, const PlacementSnapshot* snapshot, SHORT dx, SHORT dy,
                         float sx, float sy, int anchor);

// Every family: position and size of the display rectangle in page units; false when it
// cannot run.
using PDBuildFamily = bool (*)(CPDCompositeObject* composite, IPDObjectPage* page, CDvViewBase* view, int code,
                               HDC* buffer, POINTS position, POINTS size);
// Zoom, fly and crawl also take the page's rectangle.
using PDBuildFamilyInPage = bool (*)(CPDCompositeObject* composite, IPDObjectPage* page, CDvViewBase* view, int code,
                                     HDC* buffer, POINTS position, POINTS size, const RECT& pageRect);

// Reveal families: the object is drawn where it stands and shown part by part.
bool BuildAppearEffect(CPDCompositeObject*, IPDObjectPage*, CDvViewBase*, int, HDC*, POINTS, POINTS);
bool BuildBlindsEffect(CPDCompositeObject*, IPDObjectPage*, CDvViewBase*, int, HDC*, POINTS, POINTS);
bool BuildBoxEffect(CPDCompositeObject*, IPDObjectPage*, CDvViewBase*, int, HDC*, POINTS, POINTS);
bool BuildCheckerboardEffect(CPDCompositeObject*, IPDObjectPage*, CDvViewBase*, int, HDC*, POINTS, POINTS);
bool BuildCoverEffect(CPDCompositeObject*, IPDObjectPage*, CDvViewBase*, int, HDC*, POINTS, POINTS);
bool BuildDissolveEffect(CPDCompositeObject*, IPDObjectPage*, CDvViewBase*, int, HDC*, POINTS, POINTS);
bool BuildFadeEffect(CPDCompositeObject*, IPDObjectPage*, CDvViewBase*, int, HDC*, POINTS, POINTS);
bool BuildFlashOnceEffect(CPDCompositeObject*, IPDObjectPage*, CDvViewBase*, int, HDC*, POINTS, POINTS);
bool BuildRandomBarsEffect(CPDCompositeObject*, IPDObjectPage*, CDvViewBase*, int, HDC*, POINTS, POINTS);
bool BuildSplitEffect(CPDCompositeObject*, IPDObjectPage*, CDvViewBase*, int, HDC*, POINTS, POINTS);
bool BuildStripsEffect(CPDCompositeObject*, IPDObjectPage*, CDvViewBase*, int, HDC*, POINTS, POINTS);
bool BuildUncoverEffect(CPDCompositeObject*, IPDObjectPage*, CDvViewBase*, int, HDC*, POINTS, POINTS);
bool BuildWipeEffect(CPDCompositeObject*, IPDObjectPage*, CDvViewBase*, int, HDC*, POINTS, POINTS);

// Motion families: the object moves or scales into place, its placement restored at the end.
bool BuildFlyEffect(CPDCompositeObject*, IPDObjectPage*, CDvViewBase*, int, HDC*, POINTS, POINTS, const RECT&);
bool BuildCrawlEffect(CPDCompositeObject*, IPDObjectPage*, CDvViewBase*, int, HDC*, POINTS, POINTS, const RECT&);
bool BuildZoomEffect(CPDCompositeObject*, IPDObjectPage*, CDvViewBase*, int, HDC*, POINTS, POINTS, const RECT&);
bool BuildPeekEffect(CPDCompositeObject*, IPDObjectPage*, CDvViewBase*, int, HDC*, POINTS, POINTS);
bool BuildStretchEffect(CPDCompositeObject*, IPDObjectPage*, CDvViewBase*, int, HDC*, POINTS, POINTS);
bool BuildSwivelEffect(CPDCompositeObject*, IPDObjectPage*, CDvViewBase*, int, HDC*, POINTS, POINTS);
bool BuildSpiralEffect(CPDCompositeObject*, IPDObjectPage*, CDvViewBase*, int, HDC*, POINTS, POINTS);
