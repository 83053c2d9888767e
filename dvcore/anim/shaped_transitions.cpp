// Transitions that reveal the new picture through a growing shape, spin it in, or blend
// the two pictures.
#include "slide_transition.h"

#define PD_UNBUILT_TRANSITION(name)                                                      \
    bool name(HDC*, HDC*, HBITMAP, WORD, BYTE, const RECT&, CPDPage*, CDvViewBase*) { \
        return false;                                                                \
    }

PD_UNBUILT_TRANSITION(DrawCircleTransition)
PD_UNBUILT_TRANSITION(DrawDiamondTransition)
PD_UNBUILT_TRANSITION(DrawPlusTransition)
PD_UNBUILT_TRANSITION(DrawWedgeTransition)
PD_UNBUILT_TRANSITION(DrawWheel1Transition)
PD_UNBUILT_TRANSITION(DrawWheel2Transition)
PD_UNBUILT_TRANSITION(DrawWheel3Transition)
PD_UNBUILT_TRANSITION(DrawWheel4Transition)
PD_UNBUILT_TRANSITION(DrawWheel8Transition)
PD_UNBUILT_TRANSITION(DrawNewsflashTransition)
PD_UNBUILT_TRANSITION(DrawFadeTransition)

bool DrawWheelTransition(HDC*, HDC*, HBITMAP, WORD, BYTE, const RECT&, CPDPage*, CDvViewBase*, int, int) {
    return false;
}
