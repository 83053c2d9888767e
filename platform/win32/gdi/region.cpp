// Region objects and the region calls.
#include "region.h"

#include "coverage.h"
#include "stroke_spans.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace pd::gdi {

// Creates, combines and reads back regions behind the HRGN calls. Shapes travel one route: corners
// or points become a PathData, ShapeFillCoverage turns it into pixels, RegionFromCoverage turns
// those into boxes, and MakeRegionHandle registers the result. Plain rectangles skip the path and
// go straight to a RegionData. Calls taking a handle look up the shared Region and read its data
// or change it in place, so the handle stays the same; a failed lookup ends in FALSE, ERROR or 0.
RegionData::RegionData(int left, int top, int right, int bottom) {
    // Region coordinates are kept where widths and heights still fit an int.
    constexpr int kLimit = 1 << 28;
    left = std::clamp(left, -kLimit, kLimit);
    top = std::clamp(top, -kLimit, kLimit);
    right = std::clamp(right, -kLimit, kLimit);
    bottom = std::clamp(bottom, -kLimit, kLimit);
    // The edges must be in order before the subtraction below, since a negative width cast to
    // unsigned would become a huge one.
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    pixman_region32_init_rect(&r_, left, top, static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top));
}

// The region has to be initialised before the copy, because pixman looks at the destination's
// existing storage when it copies.
RegionData::RegionData(const RegionData& other) {
    pixman_region32_init(&r_);
    pixman_region32_copy(&r_, const_cast<pixman_region32_t*>(other.get()));
}

RegionData& RegionData::operator=(const RegionData& other) {
    if (this != &other)
        pixman_region32_copy(&r_, const_cast<pixman_region32_t*>(other.get()));
    return *this;
}

int RegionData::Complexity() const {
    int n = 0;
    pixman_region32_rectangles(const_cast<pixman_region32_t*>(&r_), &n);
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// A region that became empty can keep a zero-area extent away from the origin, so every empty
// region reports zeros instead.
RECT RegionData::Box() const {
    if (Empty())
        return RECT{0, 0, 0, 0};
    const pixman_box32_t* b = pixman_region32_extents(const_cast<pixman_region32_t*>(&r_));
    return RECT{b->x1, b->y1, b->x2, b->y2};
}

// Each row is cut into runs of inside pixels, and each run becomes a box one pixel high with
// exclusive right and bottom edges. A row 0, 200, 255, 0 placed at (10, 5) gives the box 11, 5,
// 13, 6. Pixman then merges matching rows.
RegionData RegionFromMask(const uint8_t* mask, int stride, int x0, int y0, int width, int height) {
    std::vector<pixman_box32_t> boxes;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = mask + size_t(y) * stride;
        int x = 0;
        while (x < width) {
            while (x < width && row[x] < 128)
                ++x;
            int start = x;
            while (x < width && row[x] >= 128)
                ++x;
            if (x > start)
                boxes.push_back({x0 + start, y0 + y, x0 + x, y0 + y + 1});
        }
    }
    RegionData r;
    pixman_region32_init_rects(r.get(), boxes.data(), static_cast<int>(boxes.size()));
    return r;
}

// Spans of one row must be adjacent in the list, as rows are found by equal y. Spans 0..4 on rows
// 3 and 4, then 1..4 on row 5, give two boxes: 0, 3, 4, 5 and 1, 5, 4, 6.
RegionData RegionFromCoverage(const Coverage& c) {
    if (c.Empty())
        return RegionData{};
    if (!c.by_spans)
        return RegionFromMask(c.mask.data(), c.width, c.x0, c.y0, c.width, c.height);
    // Rows that repeat the row above them (a box's, a band's) join its boxes, so that pixman
    // sorts and merges a band's worth of boxes, not a row's; the region is the same.
    std::vector<pixman_box32_t> boxes;
    boxes.reserve(c.spans.size());
    const std::vector<CoverageSpan>& spans = c.spans;
    size_t last_row = 0, last_boxes = 0, last_count = 0;  // the row above: its spans, and its boxes
    bool have_last = false;
    for (size_t i = 0; i < spans.size();) {
        const int y = spans[i].y;
        size_t n = 1;
        while (i + n < spans.size() && spans[i + n].y == y)
            ++n;
        // The have_last test keeps boxes from being read while still empty, and the y2 test stops
        // a band from growing across a gap between rows.
        bool same = have_last && n == last_count && boxes[last_boxes].y2 == y;
        for (size_t k = 0; same && k < n; ++k)
            same = spans[i + k].x0 == spans[last_row + k].x0 && spans[i + k].x1 == spans[last_row + k].x1;
        if (same) {
            for (size_t k = 0; k < n; ++k)
                boxes[last_boxes + k].y2 = y + 1;
        } else {
            last_boxes = boxes.size();
            for (size_t k = 0; k < n; ++k)
                boxes.push_back({spans[i + k].x0, y, spans[i + k].x1, y + 1});
        }
        // The compared row moves on even after a match, while last_boxes stays at the band's first
        // box so that further rows keep extending it.
        last_row = i;
        last_count = n;
        have_last = true;
        i += n;
    }
    RegionData r;
    pixman_region32_init_rects(r.get(), boxes.data(), static_cast<int>(boxes.size()));
    return r;
}

// RegionData declares copy operations and no move, so the std::move calls here copy the
// rectangles; the registered Region owns its own storage.
HRGN MakeRegionHandle(RegionData data) {
    auto r = std::make_shared<Region>();
    r->data = std::move(data);
    return reinterpret_cast<HRGN>(RegisterObject(std::move(r)));
}

// The work goes into a temporary, so out may be the same object as a or b, and an unknown mode
// leaves out unchanged.
bool CombineRegionData(RegionData& out, const RegionData& a, const RegionData& b, int mode) {
    RegionData result;
    auto* ra = const_cast<pixman_region32_t*>(a.get());
    auto* rb = const_cast<pixman_region32_t*>(b.get());
    switch (mode) {
    case RGN_AND: pixman_region32_intersect(result.get(), ra, rb); break;
    case RGN_OR: pixman_region32_union(result.get(), ra, rb); break;
    case RGN_DIFF: pixman_region32_subtract(result.get(), ra, rb); break;
    case RGN_COPY: pixman_region32_copy(result.get(), ra); break;
    // Exclusive-or is what lies in just one operand: 0..10 with 5..15 leaves 0..5 and 10..15.
    case RGN_XOR: {
        RegionData ab, ba;
        pixman_region32_subtract(ab.get(), ra, rb);
        pixman_region32_subtract(ba.get(), rb, ra);
        pixman_region32_union(result.get(), ab.get(), ba.get());
        break;
    }
    default: return false;
    }
    out = result;
    return true;
}

namespace {

// A quarter of the int range at each end, so that the width and height of this rectangle still fit
// an int.
constexpr RECT kUnlimited{INT_MIN / 4, INT_MIN / 4, INT_MAX / 4, INT_MAX / 4};

std::shared_ptr<Region> Get(HRGN h) { return Lookup<Region>(h); }

RegionData FromPath(const PathData& path, int mode) {
    return RegionFromCoverage(ShapeFillCoverage(path, mode, kUnlimited));
}

// Centre and radii are halved as doubles, so odd sizes keep their half pixel: edges 0 and 5 give
// centre 2.5 and radius 2.5.
PathData EllipsePath(int l, int t, int r, int b) {
    PathData p;
    p.Arc((l + r) / 2.0, (t + b) / 2.0, (r - l) / 2.0, (b - t) / 2.0, 0, 2 * 3.14159265358979323846, false);
    p.Close();
    return p;
}

}  // namespace

}  // namespace pd::gdi

using namespace pd::gdi;

extern "C" {

HRGN WINAPI CreateRectRgn(int left, int top, int right, int bottom) {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    // A rectangle without area still yields a valid handle, to an empty region.
    if (left == right || top == bottom)
        return MakeRegionHandle(RegionData{});
    return MakeRegionHandle(RegionData(left, top, right, bottom));
}

HRGN WINAPI CreateRectRgnIndirect(const RECT* rect) {
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN WINAPI CreateEllipticRgn(int left, int top, int right, int bottom) {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    return MakeRegionHandle(FromPath(EllipsePath(left, top, right, bottom), ALTERNATE));
}

HRGN WINAPI CreateEllipticRgnIndirect(const RECT* rect) {
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN WINAPI CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    // The corner ellipse's size is taken without sign and capped at the box, so opposite corners
    // can't overlap. A 100 by 20 box with a 30 by 40 ellipse gets radii 15 and 10.
    double rx = std::min(std::abs(width), right - left) / 2.0, ry = std::min(std::abs(height), bottom - top) / 2.0;
    if (rx <= 0 || ry <= 0)
        return CreateRectRgn(left, top, right, bottom);
    constexpr double kHalfPi = 1.57079632679489661923;
    PathData p;
    // With y growing downwards, the quarter arcs run from the top edge round the right, bottom and
    // left sides. Each starts where the next straight side ends, so their order matters.
    p.Arc(right - rx, top + ry, rx, ry, -kHalfPi, kHalfPi, false);
    p.Arc(right - rx, bottom - ry, rx, ry, 0, kHalfPi, true);
    p.Arc(left + rx, bottom - ry, rx, ry, kHalfPi, kHalfPi, true);
    p.Arc(left + rx, top + ry, rx, ry, 2 * kHalfPi, kHalfPi, true);
    p.Close();
    return MakeRegionHandle(FromPath(p, ALTERNATE));
}

// All polygons go into one path and are filled together, so mode decides what overlaps do: under
// ALTERNATE a square nested in another cuts a hole. One count below two fails the whole call.
HRGN WINAPI CreatePolyPolygonRgn(const POINT* pts, const INT* counts, int polys, int mode) {
    if (!pts || !counts || polys <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    PathData p;
    // This index runs on across polygons, because their points are packed one after another in
    // pts.
    size_t k = 0;
    for (int i = 0; i < polys; ++i) {
        if (counts[i] < 2) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        for (int j = 0; j < counts[i]; ++j, ++k) {
            if (j == 0)
                p.MoveTo(pts[k].x, pts[k].y);
            else
                p.LineTo(pts[k].x, pts[k].y);
        }
        p.Close();
    }
    return MakeRegionHandle(FromPath(p, mode));
}

HRGN WINAPI CreatePolygonRgn(const POINT* pts, int count, int mode) {
    return CreatePolyPolygonRgn(pts, &count, 1, mode);
}

HRGN WINAPI ExtCreateRegion(const XFORM* xform, DWORD size, const RGNDATA* data) {
    // The order of tests matters: size is checked before the header is read, and dwSize against
    // size before the unsigned subtraction. Dividing avoids overflow in the count: 64 bytes with a
    // 32-byte header allow two rectangles.
    if (!data || size < sizeof(RGNDATAHEADER) || data->rdh.dwSize < sizeof(RGNDATAHEADER) || data->rdh.dwSize > size ||
        data->rdh.iType != RDH_RECTANGLES || data->rdh.nCount > (size - data->rdh.dwSize) / sizeof(RECT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<RECT> rects(data->rdh.nCount);
    // Rectangles start after dwSize bytes, which may exceed the header struct's own size.
    if (!rects.empty())
        std::memcpy(rects.data(), reinterpret_cast<const char*>(data) + data->rdh.dwSize, rects.size() * sizeof(RECT));
    RegionData r;
    for (RECT rc : rects) {
        if (xform) {
            // Only scaling and translation keep rectangles rectangles; that is all callers pass.
            double l = rc.left * xform->eM11 + xform->eDx, t = rc.top * xform->eM22 + xform->eDy;
            double rr = rc.right * xform->eM11 + xform->eDx, b = rc.bottom * xform->eM22 + xform->eDy;
            rc = RECT{static_cast<LONG>(std::lround(l)), static_cast<LONG>(std::lround(t)),
                      static_cast<LONG>(std::lround(rr)), static_cast<LONG>(std::lround(b))};
        }
        // A negative scale reverses edges, so they are ordered after the transform: 10..20 scaled
        // by -1 becomes -20..-10.
        if (rc.left > rc.right)
            std::swap(rc.left, rc.right);
        if (rc.top > rc.bottom)
            std::swap(rc.top, rc.bottom);
        // Rounding can collapse a small rectangle, such as 0..1 scaled by 0.25; it adds nothing.
        if (rc.left == rc.right || rc.top == rc.bottom)
            continue;
        RegionData one(rc.left, rc.top, rc.right, rc.bottom);
        // Adding them one by one lets the input overlap or come in any order.
        pixman_region32_union(r.get(), r.get(), one.get());
    }
    return MakeRegionHandle(std::move(r));
}

BOOL WINAPI SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
    auto r = Get(region);
    if (!r)
        return FALSE;
    // Reversed edges are left to the constructor, which swaps them.
    r->data = (left == right || top == bottom) ? RegionData{} : RegionData(left, top, right, bottom);
    return TRUE;
}

int WINAPI CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
    auto d = Get(dst);
    auto a = Get(src1);
    // RGN_COPY ignores src2, so a stands in for it and the null test below passes whatever handle
    // was given.
    auto b = mode == RGN_COPY ? a : Get(src2);
    if (!d || !a || !b)
        return ERROR;
    if (!CombineRegionData(d->data, a->data, b->data, mode))
        return ERROR;
    return d->data.Complexity();
}

int WINAPI OffsetRgn(HRGN region, int dx, int dy) {
    auto r = Get(region);
    if (!r)
        return ERROR;
    r->data.Translate(dx, dy);
    return r->data.Complexity();
}

// Right and bottom edges are outside: a region 0, 0, 10, 10 holds (9, 9) but not (10, 10).
BOOL WINAPI PtInRegion(HRGN region, int x, int y) {
    auto r = Get(region);
    return r && pixman_region32_contains_point(r->data.get(), x, y, nullptr);
}

BOOL WINAPI RectInRegion(HRGN region, const RECT* rect) {
    auto r = Get(region);
    if (!r || !rect)
        return FALSE;
    pixman_box32_t box{std::min(rect->left, rect->right), std::min(rect->top, rect->bottom),
                       std::max(rect->left, rect->right), std::max(rect->top, rect->bottom)};
    // Partial overlap counts as well as full containment.
    return pixman_region32_contains_rectangle(r->data.get(), &box) != PIXMAN_REGION_OUT;
}

BOOL WINAPI EqualRgn(HRGN a, HRGN b) {
    auto ra = Get(a), rb = Get(b);
    return ra && rb && pixman_region32_equal(ra->data.get(), rb->data.get());
}

int WINAPI GetRgnBox(HRGN region, LPRECT rect) {
    auto r = Get(region);
    if (!r || !rect)
        return ERROR;
    *rect = r->data.Box();
    return r->data.Complexity();
}

// A null buffer asks for the size: two rectangles need 32 + 32 = 64 bytes. A short buffer is left
// untouched. The layout written is one that ExtCreateRegion accepts.
DWORD WINAPI GetRegionData(HRGN region, DWORD size, LPRGNDATA data) {
    auto r = Get(region);
    if (!r)
        return 0;
    int n = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(r->data.get(), &n);
    DWORD needed = static_cast<DWORD>(sizeof(RGNDATAHEADER) + size_t(n) * sizeof(RECT));
    if (!data)
        return needed;
    if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    RGNDATAHEADER h{};
    h.dwSize = sizeof(RGNDATAHEADER);
    h.iType = RDH_RECTANGLES;
    h.nCount = static_cast<DWORD>(n);
    h.nRgnSize = static_cast<DWORD>(size_t(n) * sizeof(RECT));
    h.rcBound = r->data.Box();
    std::memcpy(data, &h, sizeof h);
    char* out = reinterpret_cast<char*>(data) + sizeof h;
    for (int i = 0; i < n; ++i) {
        RECT rc{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2};
        std::memcpy(out + size_t(i) * sizeof(RECT), &rc, sizeof rc);
    }
    return needed;
}

}  // extern "C"
