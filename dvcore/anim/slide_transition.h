// Slide transitions: the player that picks a family by effect code, the progress loop the
// families share, and the families themselves.
#pragma once

#include <windows.h>

#include "../objects/anim_clock.h"
#include "anim_rounding.h"

class CDvViewBase;
class IPDObjectPage;

// The effect codes that "Random" picks from, each with a family of its own.
inline constexpr int kRandomTransitionCodeCount = 53;
extern const WORD RandomTransitionCodes[kRandomTransitionCodeCount];

// Plays the page's transition from the picture in the buffer to the new picture; false,
// drawing nothing, without a buffer, new picture or page. Otherwise whether the family
// drew: a family that cannot run has not finished, and the player then shows the whole new
// picture and makes it the page's background itself.
bool DrawSlideTransition(HDC* buffer, HDC* newImage, HBITMAP newBitmap, IPDObjectPage* page, CDvViewBase* view);

// The drawing facade's entry: 1 when the transition was drawn, else 0.
int DrawSlideTransitionEntry(HDC* buffer, HDC* newImage, HBITMAP newBitmap, IPDObjectPage* page, CDvViewBase* view);

// Every family: the area is in device units. True once it has finished the page (exactly
// once); false when it cannot run, having finished nothing.
using PDTransitionFamily = bool (*)(HDC* buffer, HDC* newImage, HBITMAP newBitmap, WORD code, BYTE speed,
                                    const RECT& area, IPDObjectPage* page, CDvViewBase* view);

bool DrawCutTransition(HDC*, HDC*, HBITMAP, WORD, BYTE, const RECT&, IPDObjectPage*, CDvViewBase*);
bool DrawCutThroughBlackTransition(HDC*, HDC*, HBITMAP, WORD, BYTE, const RECT&, IPDObjectPage*, CDvViewBase*);
bool DrawPlainTransition(HDC*, HDC*, HBITMAP, WORD, BYTE, const RECT&, IPDObjectPage*, CDvViewBase*);
bool DrawDissolveTransition(HDC*, HDC*, HBITMAP, WORD, BYTE, const RECT&, IPDObjectPage*, CDvViewBase*);
bool DrawRandomBarsTransition(HDC*, HDC*, HBITMAP, WORD, BYTE, const RECT&, IPDObjectPage*, CDvViewBase*);

// Bands and slides.
bool DrawBlindsTransition(HDC*, HDC*, HBITMAP, WORD, BYTE, const RECT&, IPDObjectPage*, CDvViewBase*);
bool DrawBoxTransition(HDC*, HDC*, HBITMAP, WORD, BYTE, const RECT&, IPDObjectPage*, CDvViewBase*);
bool DrawCheckerboardTransition(HDC*, HDC*, HBITMAP, WORD, BYTE, const RECT&, IPDObjectPage*, CDvViewBase*);
bool DrawCoverTransition(HDC*, HDC*, HBITMAP, WORD, BYTE, const RECT&, IPDObjectPage*, CDvViewBase*);
bool DrawUncoverTransition(HDC*, HDC*, HBITMAP, WORD, BYTE, const RECT&, IPDObjectPage*, CDvViewBase*);
bool DrawSplitTransition(HDC*, HDC*, HBITMAP, WORD, BYTE, const RECT&, IPDObjectPage*, CDvViewBase*);
bool DrawStripsTransition(HDC*, HDC*, HBITMAP, WORD, BYTE, const RECT&, IPDObjectPage*, CDvViewBase*);
bool DrawWipeTransition(HDC*, HDC*, HBITMAP, WORD, BYTE, const RECT&, IPDObjectPage*, CDvViewBase*);
bool DrawCombTransition(HDC*, HDC*, HBITMAP, WORD, BYTE, const RECT&, IPDObjectPage*, CDvViewBase*);

// Shapes and pictures.
bool DrawCircleTransition(HDC*, HDC*, HBITMAP, WORD, BYTE, const RECT&, IPDObjectPage*, CDvViewBase*);
bool DrawDiamondTransition(HDC*, HDC*, HBITMAP, WORD, BYTE, const RECT&, IPDObjectPage*, CDvViewBase*);
bool DrawPlusTransition(HDC*, HDC*, HBITMAP, WORD, BYTE, const RECT&, IPDObjectPage*, CDvViewBase*);
bool DrawWedgeTransition(HDC*, HDC*, HBITMAP, WORD, BYTE, const RECT&, IPDObjectPage*, CDvViewBase*);
bool DrawWheelTransition(HDC*, HDC*, HBITMAP, WORD, BYTE, const RECT&, IPDObjectPage*, CDvViewBase*, int steps,
                         int spokes);
bool DrawWheel1Transition(HDC*, HDC*, HBITMAP, WORD, BYTE, const RECT&, IPDObjectPage*, CDvViewBase*);
bool DrawWheel2Transition(HDC*, HDC*, HBITMAP, WORD, BYTE, const RECT&, IPDObjectPage*, CDvViewBase*);
bool DrawWheel3Transition(HDC*, HDC*, HBITMAP, WORD, BYTE, const RECT&, IPDObjectPage*, CDvViewBase*);
bool DrawWheel4Transition(HDC*, HDC*, HBITMAP, WORD, BYTE, const RECT&, IPDObjectPage*, CDvViewBase*);
bool DrawWheel8Transition(HDC*, HDC*, HBITMAP, WORD, BYTE, const RECT&, IPDObjectPage*, CDvViewBase*);
bool DrawNewsflashTransition(HDC*, HDC*, HBITMAP, WORD, BYTE, const RECT&, IPDObjectPage*, CDvViewBase*);
bool DrawFadeTransition(HDC*, HDC*, HBITMAP, WORD, BYTE, const RECT&, IPDObjectPage*, CDvViewBase*);

// The whole duration's factor of a speed byte: 1 slow, 2 medium, anything else fast.
inline float TransitionSpeedFactor(BYTE speed) { return speed == 1 ? 0.9f : speed == 2 ? 0.7f : 0.5f; }
inline float FadeSpeedFactor(BYTE speed) { return speed == 1 ? 1.2f : speed == 2 ? 0.9f : 0.6f; }

// The step length of a family that spreads its steps over the speed's duration.
inline float TransitionStepMs(BYTE speed, float steps) { return TransitionSpeedFactor(speed) * 1000.0f / steps; }

// Frame helpers the families share. Positions round and truncate through anim_rounding.h,
// saturated, so that a clock jumping far ahead cannot overflow a frame's sizes.
// Copies the whole new picture into the buffer, W x H at the area's corner.
void CopyNewPicture(HDC* buffer, HDC* newImage, const RECT& area);
// Copies a rectangle of the buffer to the screen.
void ShowTransitionRect(IPDObjectPage* page, int x, int y, int width, int height);
// Hands the buffer to the page as its background; with show, the area goes to the screen first.
void FinishTransition(IPDObjectPage* page, const RECT& area, bool show);

// The progress loop every timed family shares: the progress p advances by the time since
// the last accepted reading in steps of stepMs (a late reading adds more than one step; a
// clock going back adds nothing); draw(p, q) is called whenever p passed the drawn progress
// q, which then becomes p. The loop ends once done(q) holds.
template <typename Draw, typename Done>
void RunTransitionProgress(float stepMs, Draw draw, Done done) {
    float p = 0.0f;
    float q = 0.0f;
    DWORD t0 = PDEffectClock();
    while (!done(q)) {
        const DWORD t = PDEffectClock();
        const float elapsed = static_cast<float>(static_cast<int>(t - t0));
        if (elapsed >= stepMs) {
            p += stepMs > 0.0f ? elapsed / stepMs : 1.0f;
            t0 = t;
        }
        if (p > q) {
            draw(p, q);
            q = p;
        }
    }
}
