// Shape drawing shared by the drawing calls, paths and metafile playback.
#pragma once

#include "paint.h"

namespace pd::gdi {

// Fills (when asked and the brush is not null) and strokes a figure in device units, or adds
// it to the DC's path while a path is open.
// Curved shapes fill with their vertices on pixel centres (`fill_offset` 0.5) so that they
// stay symmetric.
void DrawFigure(Dc& dc, const PathData& figure, bool fill, bool stroke, double fill_offset = 0);
// Strokes with the DC's pen.
void StrokeFigure(Dc& dc, Canvas& canvas, const PathData& figure);
// Maps a logical region to device units.
RegionData RegionToDevice(const Dc& dc, const RegionData& logical);
// A logical point in device units (no rounding).
inline PathPoint DevicePoint(const Dc& dc, double x, double y, BYTE type) {
    dc.LpToDp(x, y);
    return PathPoint{x, y, type};
}
// A figure in logical units mapped point by point to device units.
PathData ToDeviceFigure(const Dc& dc, const PathData& logical);
// The outline of a stroke along flattened figures (WidenPath): a closed figure per side.
bool WidenFigures(const PathData& flat, double width, DWORD style, double miter_limit, PathData& out);
// The device box of two logical corners, ordered.
RECT DeviceBox(const Dc& dc, int l, int t, int r, int b);

}  // namespace pd::gdi
