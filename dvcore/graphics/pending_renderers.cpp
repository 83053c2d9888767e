// Stand-ins for the shape renderers not built yet.
#include "pending_renderers.h"

int DrawBentArrowShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawUTurnArrowShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawCurvedRightArrowShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawCurvedLeftArrowShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawCurvedUpArrowShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawCurvedDownArrowShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawStripedRightArrowShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawCircularArrowShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawLineCalloutShape(HDC, const POINT*, int, int, PD_RENDER_TAIL) { return 0; }
int DrawLineCalloutShapeEx(HDC, const POINT*, int, int, PD_RENDER_TAIL_EX) { return 0; }
int DrawAccentCalloutShape(HDC, const POINT*, int, int, PD_RENDER_TAIL) { return 0; }
int DrawAccentCalloutShapeEx(HDC, const POINT*, int, int, PD_RENDER_TAIL_EX) { return 0; }
int DrawExtraCalloutShape(HDC, const POINT*, int, int, PD_RENDER_TAIL) { return 0; }
int DrawExtraCalloutShapeEx(HDC, const POINT*, int, int, PD_RENDER_TAIL_EX) { return 0; }
int DrawExtraCallout2Shape(HDC, const POINT*, int, int, LONG, LONG, PD_RENDER_TAIL) { return 0; }
int DrawExtraCallout2ShapeEx(HDC, const POINT*, int, int, LONG, LONG, PD_RENDER_TAIL_EX) { return 0; }
