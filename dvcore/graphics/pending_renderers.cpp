// Stand-ins for the shape renderers not built yet.
#include "pending_renderers.h"

int DrawRectangleShapeEx(HDC, int, int, int, int, PD_RENDER_TAIL_EX) { return 0; }
int DrawPlaqueShape(HDC, LONG, LONG, PD_RENDER_TAIL) { return 0; }
int DrawPolygonShapeEx(HDC, int, const POINT*, PD_RENDER_TAIL_EX) { return 0; }
int DrawPolygonShapeEx2(HDC, int, const POINT*, PD_RENDER_TAIL_EX) { return 0; }
int DrawAlternateProcessShape(HDC, RECT, LONG, LONG, PD_RENDER_TAIL) { return 0; }
int DrawRoundedRectangleShape(HDC, RECT, LONG, LONG, PD_RENDER_TAIL_EX) { return 0; }
int DrawOvalShape(HDC, int, int, int, int, PD_RENDER_TAIL) { return 0; }
int DrawOvalShapeEx(HDC, int, int, int, int, PD_RENDER_TAIL_EX) { return 0; }
int DrawCanShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawCubeShape(HDC, RECT, LONG, LONG, PD_RENDER_TAIL) { return 0; }
int DrawBevelShape(HDC, LONG, PD_RENDER_TAIL, const RECT*) { return 0; }
int DrawFoldedCornerShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawFoldedCornerShapeEx(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawSmileyFaceShape(HDC, RECT, RECT, RECT, RECT, POINT, POINT, PD_RENDER_TAIL) { return 0; }
int DrawDonutShape(HDC, RECT, RECT, PD_RENDER_TAIL) { return 0; }
int DrawNoSymbolShape(HDC, RECT, RECT, float, PD_RENDER_TAIL, float) { return 0; }
int DrawBlockArcShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawHeartShape(HDC, PD_RENDER_TAIL) { return 0; }
int DrawSunShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawMoonShape(HDC, LONG, PD_RENDER_TAIL) { return 0; }
int DrawArcShape(HDC, RECT, POINT, POINT, PD_RENDER_TAIL, int) { return 0; }
int DrawArcShapeEx(HDC, RECT, POINT, POINT, PD_RENDER_TAIL_EX) { return 0; }
int DrawDoubleBracketShape(HDC, LONG, LONG, PD_RENDER_TAIL) { return 0; }
int DrawDoubleBraceShape(HDC, LONG, LONG, PD_RENDER_TAIL) { return 0; }
int DrawBracketShape(HDC, LONG, LONG, PD_RENDER_TAIL) { return 0; }
int DrawBraceShape(HDC, LONG, LONG, LONG, PD_RENDER_TAIL) { return 0; }
int DrawBraceShapeEx(HDC, LONG, LONG, LONG, PD_RENDER_TAIL) { return 0; }
int DrawBentArrowShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawUTurnArrowShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawCurvedRightArrowShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawCurvedLeftArrowShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawCurvedUpArrowShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawCurvedDownArrowShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawStripedRightArrowShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawCircularArrowShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawPredefinedProcessShape(HDC, PD_RENDER_TAIL) { return 0; }
int DrawInternalStorageShape(HDC, PD_RENDER_TAIL) { return 0; }
int DrawDocumentShape(HDC, PD_RENDER_TAIL) { return 0; }
int DrawMultidocumentShape(HDC, PD_RENDER_TAIL) { return 0; }
int DrawPunchedTapeShape(HDC, PD_RENDER_TAIL) { return 0; }
int DrawSummingJunctionShape(HDC, PD_RENDER_TAIL) { return 0; }
int DrawOrShape(HDC, PD_RENDER_TAIL) { return 0; }
int DrawSortShape(HDC, PD_RENDER_TAIL) { return 0; }
int DrawStoredDataShape(HDC, PD_RENDER_TAIL) { return 0; }
int DrawDelayShape(HDC, PD_RENDER_TAIL) { return 0; }
int DrawSequentialAccessStorageShape(HDC, PD_RENDER_TAIL) { return 0; }
int DrawMagneticDiskShape(HDC, PD_RENDER_TAIL) { return 0; }
int DrawDirectAccessStorageShape(HDC, PD_RENDER_TAIL) { return 0; }
int DrawDisplayShape(HDC, PD_RENDER_TAIL) { return 0; }
int DrawUpRibbonShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawDownRibbonShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawCurvedUpRibbonShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawCurvedDownRibbonShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawWaveShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawDoubleWaveShape(HDC, int, const float*, PD_RENDER_TAIL) { return 0; }
int DrawVerticalScrollShape(HDC, int, const float*, PD_RENDER_TAIL, const RECT*) { return 0; }
int DrawHorizontalScrollShape(HDC, int, const float*, PD_RENDER_TAIL, const RECT*) { return 0; }
int DrawLineCalloutShape(HDC, const POINT*, int, int, PD_RENDER_TAIL) { return 0; }
int DrawLineCalloutShapeEx(HDC, const POINT*, int, int, PD_RENDER_TAIL_EX) { return 0; }
int DrawAccentCalloutShape(HDC, const POINT*, int, int, PD_RENDER_TAIL) { return 0; }
int DrawAccentCalloutShapeEx(HDC, const POINT*, int, int, PD_RENDER_TAIL_EX) { return 0; }
int DrawExtraCalloutShape(HDC, const POINT*, int, int, PD_RENDER_TAIL) { return 0; }
int DrawExtraCalloutShapeEx(HDC, const POINT*, int, int, PD_RENDER_TAIL_EX) { return 0; }
int DrawExtraCallout2Shape(HDC, const POINT*, int, int, LONG, LONG, PD_RENDER_TAIL) { return 0; }
int DrawExtraCallout2ShapeEx(HDC, const POINT*, int, int, LONG, LONG, PD_RENDER_TAIL_EX) { return 0; }
int DrawActionButtonCustom(HDC, LONG, PD_RENDER_TAIL, const RECT*) { return 0; }
int DrawActionButtonHome(HDC, LONG, PD_RENDER_TAIL, const RECT*) { return 0; }
int DrawActionButtonHelp(HDC, LONG, PD_RENDER_TAIL, const RECT*) { return 0; }
int DrawActionButtonInformation(HDC, LONG, PD_RENDER_TAIL, const RECT*) { return 0; }
int DrawActionButtonBack(HDC, LONG, PD_RENDER_TAIL, const RECT*) { return 0; }
int DrawActionButtonForward(HDC, LONG, PD_RENDER_TAIL, const RECT*) { return 0; }
int DrawActionButtonBeginning(HDC, LONG, PD_RENDER_TAIL, const RECT*) { return 0; }
int DrawActionButtonEnd(HDC, LONG, PD_RENDER_TAIL, const RECT*) { return 0; }
int DrawActionButtonReturn(HDC, LONG, PD_RENDER_TAIL, const RECT*) { return 0; }
int DrawActionButtonDocument(HDC, LONG, PD_RENDER_TAIL, const RECT*) { return 0; }
int DrawActionButtonSound(HDC, LONG, PD_RENDER_TAIL, const RECT*) { return 0; }
int DrawActionButtonMovie(HDC, LONG, PD_RENDER_TAIL, const RECT*) { return 0; }
int DrawExtraArcShape(HDC, RECT, POINT, POINT, PD_RENDER_TAIL) { return 0; }
int DrawExtraArcShapeEx(HDC, RECT, POINT, POINT, PD_RENDER_TAIL_EX) { return 0; }
int DrawExtraArc2Shape(HDC, RECT, POINT, POINT, PD_RENDER_TAIL) { return 0; }
int DrawExtraArc2ShapeEx(HDC, RECT, POINT, POINT, PD_RENDER_TAIL_EX) { return 0; }
int DrawExtraShape226Ex(HDC, int, const POINT*, PD_RENDER_TAIL_EX_NO_FILL) { return 0; }
int DrawFreeformPolygon(HDC, int, const POINT*, const int32_t*, PD_RENDER_TAIL) { return 0; }
int DrawFreeformPolygonEx(HDC, int, const POINT*, const int32_t*, PD_RENDER_TAIL_EX) { return 0; }
int DrawFreeformCurve(HDC, int, const POINT*, const int32_t*, PD_RENDER_TAIL) { return 0; }
int DrawFreeformCurveEx(HDC, int, const POINT*, const int32_t*, PD_RENDER_TAIL_EX) { return 0; }
int DrawLineShapeEx(HDC, int, const POINT*, PD_RENDER_TAIL_EX_NO_FILL) { return 0; }
