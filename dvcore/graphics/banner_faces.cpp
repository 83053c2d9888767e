// Drawing the faces of ribbons and scrolls.
#include "banner_faces.h"

#include <algorithm>

#include "arc_flattening.h"
#include "plane_transform.h"
#include "point_list.h"
#include "shape_shadows.h"

namespace banner_faces {

namespace {
constexpr double kCoarseStep = 0.06;
}  // namespace

double Banner::ArcStep() const { return shape_parts::ThreeDOn(threeD) ? kCoarseStep : 0.0; }

// Takes the face by value because the points are mirrored in place. Level 0 gives the plain fill
// and other levels a shaded one; the line is drawn after the fill so that it stays on top.
void Banner::Draw(Face face, int level, bool rightCopy) const {
    if (face.empty())
        return;
    const POINT centre = Centre();
    MirrorPointsAbout(face.data(), int(face.size()), &centre, BYTE(at.flipH != 0), BYTE(at.flipV != 0));
    for (int copy = 0; copy < (rightCopy ? 2 : 1); ++copy) {
        // Reflects the points that have already been flipped, so with flipH set the second copy
        // lands on the left. With centre.x at 100, an x of 30 becomes 170.
        if (copy == 1)
            for (POINT& p : face)
                p.x = 2 * centre.x - p.x;
        if (level == 0)
            shape_parts::FillFigure(dc, face.data(), int(face.size()), at, fill);
        else
            shape_parts::FillShaded(dc, face.data(), int(face.size()), at, fill, level);
        shape_parts::StrokeOpen(dc, face.data(), int(face.size()), at, line);
    }
}

// Applies the same mirroring as Draw, so pass the outline unflipped; otherwise the shadow would
// not match its faces.
void Banner::Shadow(Face outline) const {
    if (!shape_parts::PlainShadowOn(shadow) || outline.empty())
        return;
    const POINT centre = Centre();
    MirrorPointsAbout(outline.data(), int(outline.size()), &centre, BYTE(at.flipH != 0), BYTE(at.flipV != 0));
    DrawPolygonShadow(dc, outline.data(), int(outline.size()), at.left, at.top, at.width, at.height, fill, line,
                      shadow, at.rotation, &centre);
}

void Banner::Stroke(Face points) const {
    const POINT centre = Centre();
    MirrorPointsAbout(points.data(), int(points.size()), &centre, BYTE(at.flipH != 0), BYTE(at.flipV != 0));
    shape_parts::StrokeOpen(dc, points.data(), int(points.size()), at, line);
}

// The points are copied out of the buffer. A failed flattening gives an empty face, which Draw and
// Shadow skip and AppendRun rejects.
Face ArcByAngles(LONG left, LONG top, LONG right, LONG bottom, double from, double to, double step) {
    int n = 0;
    geometry::PointBuffer arc(FlattenArcByAngles(left, top, right, bottom, from, to, 1, &n, step));
    if (!arc || n <= 0)
        return {};
    return Face(arc.get(), arc.get() + n);
}

// Both ends are included and the run may go backwards: from 3 to 1 appends points 3, 2 and 1. On a
// bad index nothing is appended.
bool AppendRun(Face& face, const Face& list, long from, long to, LONG dx, LONG dy) {
    const long size = long(list.size());
    if (from < 0 || to < 0 || from >= size || to >= size)
        return false;
    const long step = to >= from ? 1 : -1;
    for (long i = from;; i += step) {
        face.push_back({list[size_t(i)].x + dx, list[size_t(i)].y + dy});
        if (i == to)
            break;
    }
    return true;
}

// Takes a count instead of an end index, so a count of 0 is valid. Comparing with the remaining
// length avoids overflow in from + count: with 10 points, from 8 and count 3 fails because 3
// exceeds 2.
bool AppendForward(Face& face, const Face& list, long from, long count, LONG dx, LONG dy) {
    if (count < 0 || from < 0 || from > long(list.size()) || count > long(list.size()) - from)
        return false;
    for (long i = from; i < from + count; ++i)
        face.push_back({list[size_t(i)].x + dx, list[size_t(i)].y + dy});
    return true;
}

// Completes a symmetric outline by walking back over the points from index `from` on. With cx at
// 50, x values 10, 20 are followed by 80, 90; a last point on the axis appears twice.
void AppendMirroredReverse(Face& face, size_t from, LONG cx) {
    const size_t end = face.size();
    for (size_t i = end; i > from; --i)
        face.push_back({2 * cx - face[i - 1].x, face[i - 1].y});
}

// Works on its own copy, so one list can be placed at several offsets.
Face Moved(Face points, LONG dx, LONG dy) {
    for (POINT& p : points) {
        p.x += dx;
        p.y += dy;
    }
    return points;
}

Face Reversed(Face points) {
    std::reverse(points.begin(), points.end());
    return points;
}

}  // namespace banner_faces
