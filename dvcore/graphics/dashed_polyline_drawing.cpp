// Dashed polylines on a device context.
#include "dashed_polyline_drawing.h"

#include "dashed_polyline.h"

namespace {

// Carries the dash walk onto a device context: DrawDashedPolyline wraps the caller's HDC pointer
// in this sink, and WalkDashedPolyline draws by calling back through it into the Gdi wrappers. The
// sink keeps the pointer, not a copy of the handle, so the HDC variable must outlive the walk.
class DeviceDashSink : public DashSink {
public:
    explicit DeviceDashSink(HDC* hdc) : hdc_(hdc) {}
    void MoveTo(LONG x, LONG y) override { GdiMoveTo(x, y, hdc_); }
    void LineTo(LONG x, LONG y) override { GdiLineTo(x, y, hdc_); }
    void Polyline(const POINT* points, int count) override { GdiPolyline(points, count, hdc_); }
    void Dot(LONG x, LONG y, LONG size) override { GdiDot(x, y, size, hdc_); }

private:
    HDC* hdc_;
};

}  // namespace

void GdiMoveTo(LONG x, LONG y, HDC* hdc) {
    if (hdc) MoveToEx(*hdc, x, y, nullptr);
}

void GdiLineTo(LONG x, LONG y, HDC* hdc) {
    if (hdc) LineTo(*hdc, x, y);
}

void GdiPolyline(const POINT* points, int count, HDC* hdc) {
    if (hdc && points) Polyline(*hdc, points, count);
}

void GdiDot(LONG x, LONG y, LONG size, HDC* hdc) {
    if (!hdc) return;
    // DotBox keeps the radius at 1 or more, so even a size of 0 gives a box; Ellipse then outlines
    // it with the current pen and fills it with the current brush.
    const RECT box = DotBox(x, y, size);
    Ellipse(*hdc, box.left, box.top, box.right, box.bottom);
}

int DrawDashedPolyline(const POINT* points, int count, const int* pattern, int patternCount,
                       BYTE dots, BYTE closed, HDC* hdc) {
    if (!hdc) return 0;
    DeviceDashSink sink(hdc);
    return WalkDashedPolyline(points, count, pattern, patternCount, dots, closed, sink);
}

int DashPolyline(const POINT* points, int count, const int* pattern, int patternCount, BYTE dots,
                 BYTE closed, HDC* hdc) {
    return DrawDashedPolyline(points, count, pattern, patternCount, dots, closed, hdc);
}
