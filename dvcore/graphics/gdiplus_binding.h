// The GDI+ flat functions the viewer uses, bound by name at run time: each wrapper
// looks its entry point up on first use and, when the library or the function is
// missing, returns GenericError (null, or nothing) so that the caller takes its GDI
// path. The wrappers have C++ names, so the library never binds to them.
#pragma once

#include "win32/gdiplus.h"

// name, parameters, arguments: every wrapper that returns a status.
#define PD_GDIPLUS_STATUS_FUNCTIONS(X)                                                                              \
    X(GdiplusStartup, (ULONG_PTR * token, const GdiplusStartupInput* input, GdiplusStartupOutput* output),            \
      (token, input, output))                                                                                        \
    X(GdipCreatePath, (GpFillMode brushMode, GpPath * *path), (brushMode, path))                                     \
    X(GdipDeletePath, (GpPath * path), (path))                                                                       \
    X(GdipAddPathLine2, (GpPath * path, const GpPointF* points, INT count), (path, points, count))                   \
    X(GdipAddPathEllipse, (GpPath * path, REAL x, REAL y, REAL width, REAL height), (path, x, y, width, height))     \
    X(GdipAddPathPolygon, (GpPath * path, const GpPointF* points, INT count), (path, points, count))                 \
    X(GdipAddPathLine2I, (GpPath * path, const GpPoint* points, INT count), (path, points, count))                   \
    X(GdipAddPathRectangleI, (GpPath * path, INT x, INT y, INT width, INT height), (path, x, y, width, height))      \
    X(GdipAddPathEllipseI, (GpPath * path, INT x, INT y, INT width, INT height), (path, x, y, width, height))        \
    X(GdipCloneBrush, (GpBrush * brush, GpBrush * *clone), (brush, clone))                                          \
    X(GdipDeleteBrush, (GpBrush * brush), (brush))                                                                   \
    X(GdipCreateHatchBrush, (GpHatchStyle style, ARGB foreground, ARGB background, GpHatch * *brush),                \
      (style, foreground, background, brush))                                                                       \
    X(GdipCreateTextureIAI,                                                                                          \
      (GpImage * image, const GpImageAttributes* attributes, INT x, INT y, INT width, INT height,                    \
       GpTexture** texture),                                                                                         \
      (image, attributes, x, y, width, height, texture))                                                            \
    X(GdipTranslateTextureTransform, (GpTexture * brush, REAL dx, REAL dy, GpMatrixOrder order),                     \
      (brush, dx, dy, order))                                                                                        \
    X(GdipScaleTextureTransform, (GpTexture * brush, REAL sx, REAL sy, GpMatrixOrder order), (brush, sx, sy, order)) \
    X(GdipRotateTextureTransform, (GpTexture * brush, REAL angle, GpMatrixOrder order), (brush, angle, order))       \
    X(GdipSetTextureWrapMode, (GpTexture * brush, GpWrapMode mode), (brush, mode))                                   \
    X(GdipCreateLineBrushFromRectWithAngle,                                                                          \
      (const GpRectF* rect, ARGB colour1, ARGB colour2, REAL angle, BOOL isAngleScalable, GpWrapMode wrapMode,       \
       GpLineGradient** brush),                                                                                      \
      (rect, colour1, colour2, angle, isAngleScalable, wrapMode, brush))                                            \
    X(GdipSetLinePresetBlend, (GpLineGradient * brush, const ARGB* blend, const REAL* positions, INT count),         \
      (brush, blend, positions, count))                                                                              \
    X(GdipCreatePathGradientFromPath, (const GpPath* path, GpPathGradient** brush), (path, brush))                   \
    X(GdipSetPathGradientCenterPoint, (GpPathGradient * brush, const GpPointF* point), (brush, point))               \
    X(GdipSetPathGradientCenterPointI, (GpPathGradient * brush, const GpPoint* point), (brush, point))               \
    X(GdipSetPathGradientPresetBlend, (GpPathGradient * brush, const ARGB* blend, const REAL* positions, INT count), \
      (brush, blend, positions, count))                                                                              \
    X(GdipSetPathGradientFocusScales, (GpPathGradient * brush, REAL xScale, REAL yScale), (brush, xScale, yScale))   \
    X(GdipCreatePen1, (ARGB colour, REAL width, GpUnit unit, GpPen * *pen), (colour, width, unit, pen))              \
    X(GdipDeletePen, (GpPen * pen), (pen))                                                                           \
    X(GdipSetPenStartCap, (GpPen * pen, GpLineCap cap), (pen, cap))                                                  \
    X(GdipSetPenEndCap, (GpPen * pen, GpLineCap cap), (pen, cap))                                                    \
    X(GdipGetPenStartCap, (GpPen * pen, GpLineCap * cap), (pen, cap))                                               \
    X(GdipGetPenEndCap, (GpPen * pen, GpLineCap * cap), (pen, cap))                                                 \
    X(GdipSetPenDashCap197819, (GpPen * pen, GpDashCap cap), (pen, cap))                                             \
    X(GdipSetPenCustomStartCap, (GpPen * pen, GpCustomLineCap * cap), (pen, cap))                                    \
    X(GdipSetPenCustomEndCap, (GpPen * pen, GpCustomLineCap * cap), (pen, cap))                                      \
    X(GdipSetPenBrushFill, (GpPen * pen, GpBrush * brush), (pen, brush))                                             \
    X(GdipSetPenDashStyle, (GpPen * pen, GpDashStyle style), (pen, style))                                           \
    X(GdipSetPenDashArray, (GpPen * pen, const REAL* dashes, INT count), (pen, dashes, count))                       \
    X(GdipSetPenCompoundArray, (GpPen * pen, const REAL* compounds, INT count), (pen, compounds, count))             \
    X(GdipCreateCustomLineCap,                                                                                       \
      (GpPath * fillPath, GpPath * strokePath, GpLineCap baseCap, REAL baseInset, GpCustomLineCap * *cap),           \
      (fillPath, strokePath, baseCap, baseInset, cap))                                                              \
    X(GdipDeleteCustomLineCap, (GpCustomLineCap * cap), (cap))                                                       \
    X(GdipSetCustomLineCapStrokeCaps, (GpCustomLineCap * cap, GpLineCap startCap, GpLineCap endCap),                 \
      (cap, startCap, endCap))                                                                                       \
    X(GdipSetCustomLineCapBaseInset, (GpCustomLineCap * cap, REAL inset), (cap, inset))                              \
    X(GdipCreateAdjustableArrowCap, (REAL height, REAL width, BOOL isFilled, GpAdjustableArrowCap * *cap),           \
      (height, width, isFilled, cap))                                                                                \
    X(GdipCloneImage, (GpImage * image, GpImage * *clone), (image, clone))                                           \
    X(GdipDisposeImage, (GpImage * image), (image))                                                                  \
    X(GdipGetImageGraphicsContext, (GpImage * image, GpGraphics * *graphics), (image, graphics))                     \
    X(GdipGetImageBounds, (GpImage * image, GpRectF * bounds, GpUnit * unit), (image, bounds, unit))                 \
    X(GdipGetImageWidth, (GpImage * image, UINT * width), (image, width))                                            \
    X(GdipGetImageHeight, (GpImage * image, UINT * height), (image, height))                                         \
    X(GdipGetImagePixelFormat, (GpImage * image, PixelFormat * format), (image, format))                             \
    X(GdipImageGetFrameDimensionsCount, (GpImage * image, UINT * count), (image, count))                              \
    X(GdipImageGetFrameDimensionsList, (GpImage * image, GUID * dimensions, UINT count), (image, dimensions, count))  \
    X(GdipImageGetFrameCount, (GpImage * image, const GUID* dimension, UINT* count), (image, dimension, count))       \
    X(GdipImageSelectActiveFrame, (GpImage * image, const GUID* dimension, UINT frame), (image, dimension, frame))    \
    X(GdipImageRotateFlip, (GpImage * image, RotateFlipType type), (image, type))                                    \
    X(GdipGetPropertyItemSize, (GpImage * image, PROPID id, UINT * size), (image, id, size))                         \
    X(GdipGetPropertyItem, (GpImage * image, PROPID id, UINT size, PropertyItem * item), (image, id, size, item))    \
    X(GdipCreateBitmapFromStream, (IStream * stream, GpBitmap * *bitmap), (stream, bitmap))                          \
    X(GdipCreateBitmapFromScan0, (INT width, INT height, INT stride, PixelFormat format, BYTE * scan0,               \
                                  GpBitmap * *bitmap),                                                               \
      (width, height, stride, format, scan0, bitmap))                                                               \
    X(GdipBitmapLockBits, (GpBitmap * bitmap, const GpRect* rect, UINT flags, PixelFormat format, BitmapData* data), \
      (bitmap, rect, flags, format, data))                                                                          \
    X(GdipBitmapUnlockBits, (GpBitmap * bitmap, BitmapData * data), (bitmap, data))                                  \
    X(GdipBitmapGetPixel, (GpBitmap * bitmap, INT x, INT y, ARGB * colour), (bitmap, x, y, colour))                  \
    X(GdipBitmapSetPixel, (GpBitmap * bitmap, INT x, INT y, ARGB colour), (bitmap, x, y, colour))                    \
    X(GdipCreateImageAttributes, (GpImageAttributes * *attributes), (attributes))                                    \
    X(GdipDisposeImageAttributes, (GpImageAttributes * attributes), (attributes))                                    \
    X(GdipSetImageAttributesColorMatrix,                                                                             \
      (GpImageAttributes * attributes, ColorAdjustType type, BOOL enable, const ColorMatrix* matrix,                 \
       const ColorMatrix* greyMatrix, ColorMatrixFlags flags),                                                       \
      (attributes, type, enable, matrix, greyMatrix, flags))                                                        \
    X(GdipSetImageAttributesColorKeys,                                                                               \
      (GpImageAttributes * attributes, ColorAdjustType type, BOOL enable, ARGB low, ARGB high),                      \
      (attributes, type, enable, low, high))                                                                         \
    X(GdipCreateFromHDC, (HDC hdc, GpGraphics * *graphics), (hdc, graphics))                                         \
    X(GdipDeleteGraphics, (GpGraphics * graphics), (graphics))                                                       \
    X(GdipSetSmoothingMode, (GpGraphics * graphics, SmoothingMode mode), (graphics, mode))                           \
    X(GdipSetInterpolationMode, (GpGraphics * graphics, InterpolationMode mode), (graphics, mode))                   \
    X(GdipTranslateWorldTransform, (GpGraphics * graphics, REAL dx, REAL dy, GpMatrixOrder order),                   \
      (graphics, dx, dy, order))                                                                                     \
    X(GdipDrawLinesI, (GpGraphics * graphics, GpPen * pen, const GpPoint* points, INT count),                        \
      (graphics, pen, points, count))                                                                                \
    X(GdipDrawPolygonI, (GpGraphics * graphics, GpPen * pen, const GpPoint* points, INT count),                      \
      (graphics, pen, points, count))                                                                                \
    X(GdipFillRectangleI, (GpGraphics * graphics, GpBrush * brush, INT x, INT y, INT width, INT height),             \
      (graphics, brush, x, y, width, height))                                                                        \
    X(GdipFillPolygonI, (GpGraphics * graphics, GpBrush * brush, const GpPoint* points, INT count, GpFillMode mode), \
      (graphics, brush, points, count, mode))                                                                        \
    X(GdipDrawImageRectRectI,                                                                                        \
      (GpGraphics * graphics, GpImage * image, INT x, INT y, INT width, INT height, INT srcX, INT srcY,              \
       INT srcWidth, INT srcHeight, GpUnit srcUnit, const GpImageAttributes* attributes, DrawImageAbort callback,   \
       void* callbackData),                                                                                          \
      (graphics, image, x, y, width, height, srcX, srcY, srcWidth, srcHeight, srcUnit, attributes, callback,         \
       callbackData))                                                                                                \
    X(GdipDrawImagePointsRectI,                                                                                      \
      (GpGraphics * graphics, GpImage * image, const GpPoint* points, INT count, INT srcX, INT srcY, INT srcWidth,  \
       INT srcHeight, GpUnit srcUnit, const GpImageAttributes* attributes, DrawImageAbort callback,                  \
       void* callbackData),                                                                                          \
      (graphics, image, points, count, srcX, srcY, srcWidth, srcHeight, srcUnit, attributes, callback,              \
       callbackData))

// Turns a list entry into a prototype, so GdipDeletePen with (GpPen * pen) becomes GpStatus
// GdipDeletePen (GpPen * pen); and the third part, the argument names, goes unused here. The inner
// parentheses of an entry keep its commas within one macro argument. The name is also the text
// looked up in the library, so it has to be the exact export, digits included as in
// GdipSetPenDashCap197819. A misspelt one would still compile and show itself only at run time, as
// GenericError.
#define PD_GDIPLUS_DECLARE(name, params, args) GpStatus name params;
// A function that returns a status is added with one list entry; its prototype, slot, name and
// body all follow from it, and the order of entries is free because slots and names are expanded
// from the same list. The parameter types need care: the address found is cast to whatever
// signature the entry gives, so the compiler cannot notice a wrong type or a missing parameter.
// GdiplusStartup is itself in the list and, as GDI+ requires, has to succeed before the drawing
// functions are used; the token it yields is what GdiplusShutdown takes.
PD_GDIPLUS_STATUS_FUNCTIONS(PD_GDIPLUS_DECLARE)
#undef PD_GDIPLUS_DECLARE

void GdiplusShutdown(ULONG_PTR token);
// Stands outside the list because it returns a pointer, not a status. A function like this needs
// four matching edits by hand: the prototype, an enumerator in Slot, a string at the same position
// in kSlotNames, and a body that handles a null entry point. Null here means either that the
// library or function was not found or that the allocation failed, so callers have one case to
// check. The block comes from GDI+ and must go back through GdipFree, not free or delete.
void* GdipAlloc(size_t size);
// Takes blocks that GDI+ allocated, such as those from GdipAlloc; memory from malloc or new
// belongs to another allocator. Nothing is returned, so a caller gets no sign when the entry point
// cannot be resolved and the call does nothing.
void GdipFree(void* block);

// The GDI+ library, searched beside the system's own libraries, the viewer module
// (module is its instance handle) and the office suite's installs; null when absent.
HMODULE LoadGdiPlusLibrary(HMODULE module);
HMODULE FindOfficeGdiPlus();
// Forgets every entry point, so the next call of each wrapper looks it up again.
void ResetGdiPlusBindings();
