// Stand-ins for the shape renderers not built yet.
#include "pending_renderers.h"

int DrawUpRibbonShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawDownRibbonShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawCurvedUpRibbonShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawCurvedDownRibbonShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawWaveShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawDoubleWaveShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawVerticalScrollShape(HDC, int, const float*, PD_RENDER_TAIL, const RECT*) { return 0; }
int DrawHorizontalScrollShape(HDC, int, const float*, PD_RENDER_TAIL, const RECT*) { return 0; }
int DrawActionButtonCustom(HDC, int, PD_RENDER_TAIL, const SIZE*) { return 0; }
int DrawActionButtonHome(HDC, int, PD_RENDER_TAIL, const SIZE*) { return 0; }
int DrawActionButtonHelp(HDC, int, PD_RENDER_TAIL, const SIZE*) { return 0; }
int DrawActionButtonInformation(HDC, int, PD_RENDER_TAIL, const SIZE*) { return 0; }
int DrawActionButtonBack(HDC, int, PD_RENDER_TAIL, const SIZE*) { return 0; }
int DrawActionButtonForward(HDC, int, PD_RENDER_TAIL, const SIZE*) { return 0; }
int DrawActionButtonBeginning(HDC, int, PD_RENDER_TAIL, const SIZE*) { return 0; }
int DrawActionButtonEnd(HDC, int, PD_RENDER_TAIL, const SIZE*) { return 0; }
int DrawActionButtonReturn(HDC, int, PD_RENDER_TAIL, const SIZE*) { return 0; }
int DrawActionButtonDocument(HDC, int, PD_RENDER_TAIL, const SIZE*) { return 0; }
int DrawActionButtonSound(HDC, int, PD_RENDER_TAIL, const SIZE*) { return 0; }
int DrawActionButtonMovie(HDC, int, PD_RENDER_TAIL, const SIZE*) { return 0; }
