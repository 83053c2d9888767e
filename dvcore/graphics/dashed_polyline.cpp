// Dashed and dotted polylines.
#include "dashed_polyline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "geometry_rounding.h"

using geometry::ClampToLong;

namespace {

// One segment S->E; its length is held in single precision as the drawing always has.
struct DashSegment {
    POINT s, e;
    // Held in 64 bits because the difference of two LONG coordinates may not fit in 32.
    int64_t dx, dy;
    float v;
    int64_t whole;  // trunc(v)

    DashSegment(const POINT& from, const POINT& to)
        : s(from),
          e(to),
          dx(static_cast<int64_t>(to.x) - from.x),
          dy(static_cast<int64_t>(to.y) - from.y),
          v(std::sqrt(
              static_cast<float>(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy))),
          whole(static_cast<int64_t>(v)) {}

    // The point w units along from s, truncated towards zero: from (0,0) to (30,40), length 50, w
    // = 25 gives (15,20). A segment without length returns s and so avoids dividing by zero.
    POINT At(int64_t w) const {
        if (v == 0.0f) return s;
        return {ClampToLong(s.x + static_cast<int64_t>(
                                      static_cast<float>(static_cast<double>(dx) * w) / v)),
                ClampToLong(s.y + static_cast<int64_t>(
                                      static_cast<float>(static_cast<double>(dy) * w) / v))};
    }
};

// Carries a dash pattern along a polyline so that it does not restart at corners. Even elements
// are dashes and odd ones gaps. Call Start, then Segment for each piece in path order, then
// Finish; f_, e_ and pending_ hold the element left running in between.
class DashWalk {
public:
    DashWalk(const int* pattern, int count, bool dots, DashSink& sink)
        : pattern_(pattern), count_(count), dots_(dots), sink_(sink) {
        for (int i = 0; i < count; ++i) sum_ += pattern[i];
    }

    int64_t sum() const { return sum_; }

    void Start(const POINT& p0) {
        if (dots_) sink_.Dot(p0.x, p0.y, pattern_[0]);
    }

    void Segment(const DashSegment& seg) {
        int64_t w = 0;
        if (f_ != 0 || e_ != 0) {
            const int64_t rest = pattern_[f_] - e_;
            // The running element does not end inside this segment, so its corner is recorded and
            // the dash can bend round it. With pattern 10, 5 and 4 units used, a segment of 3
            // brings e_ to 7.
            if (rest >= seg.whole) {
                pending_.push_back(seg.e);
                e_ += seg.whole;
                return;
            }
            w = rest;
            const POINT p = seg.At(w);
            pending_.push_back(p);
            Transition(f_, p, true);
            f_ = (f_ + 1) % count_;
            // Steps through the rest of the pattern until it is back at its start or an element no
            // longer fits.
            while (f_ != 0 && pattern_[f_] <= static_cast<int64_t>(seg.v - static_cast<float>(w))) {
                w += pattern_[f_];
                Transition(f_, seg.At(w), false);
                f_ = (f_ + 1) % count_;
            }
        }
        // Whole patterns only from a pattern's start; an element the first step left running
        // (one that did not fit) keeps running: restarting there would turn a gap into a dash.
        if (f_ == 0) {
            const float u = seg.v - static_cast<float>(w);
            // With pattern 10, 5 and 50 units left, three repeats cover 45 and leave 5 for the
            // code below.
            const int64_t repeats = static_cast<int64_t>(u / static_cast<float>(sum_));
            for (int64_t r = 0; r < repeats; ++r) {
                const POINT start = seg.At(w);
                sink_.MoveTo(start.x, start.y);
                for (int l = 0; l < count_; ++l) {
                    w += pattern_[l];
                    Transition(l, seg.At(w), false);
                }
            }
        }
        // Elements that still fit after the last whole pattern, or after the carried element when
        // the pattern is part way through.
        while (pattern_[f_] <= seg.whole - w) {
            w += pattern_[f_];
            Transition(f_, seg.At(w), false);
            f_ = (f_ + 1) % count_;
        }
        // The unfinished element begins at w and runs to the corner. In the example above, e_
        // becomes 5, so the next segment owes that dash 5 more units.
        pending_.assign({seg.At(w), seg.e});
        e_ = static_cast<int64_t>(seg.v - static_cast<float>(w));
    }

    // The unfinished dash; a closed outline runs it on along the first segment.
    void Finish(const DashSegment* first) {
        if (f_ % 2 != 0 || dots_ || pending_.size() < 2) return;
        // Joins the last dash to the opening one round the start corner, going no further than the
        // end of the first segment.
        if (first) pending_.push_back(first->At(std::min<int64_t>(pattern_[0], first->whole)));
        sink_.Polyline(pending_.data(), static_cast<int>(pending_.size()));
    }

private:
    // Element k ends at p: a gap ending starts a dash, a dash ending draws it.
    void Transition(int k, const POINT& p, bool wasInProgress) {
        if (k % 2 != 0) {
            sink_.MoveTo(p.x, p.y);
            if (dots_) sink_.Dot(p.x, p.y, pattern_[0]);
        } else if (dots_) {
            sink_.MoveTo(p.x, p.y);
        } else if (wasInProgress) {
            // A carried dash may have corners, so its collected points are drawn; a dash within
            // one segment needs just a line from where the pen was left at its start.
            sink_.Polyline(pending_.data(), static_cast<int>(pending_.size()));
        } else {
            sink_.LineTo(p.x, p.y);
        }
    }

    const int* pattern_;
    int count_;
    bool dots_;
    DashSink& sink_;
    int64_t sum_ = 0;
    int f_ = 0;
    int64_t e_ = 0;
    std::vector<POINT> pending_;
};

// Positive lengths make the sum a nonzero divisor and move the walk forward at each element, so
// its loops end.
bool UsablePattern(const int* pattern, int count) {
    if (count < 2) return false;
    return std::all_of(pattern, pattern + count, [](int l) { return l > 0; });
}

}  // namespace

int WalkDashedPolyline(const POINT* points, int count, const int* pattern, int patternCount,
                       BYTE dots, BYTE closed, DashSink& sink) {
    if (!points || !pattern || count < 1) return 0;
    sink.MoveTo(points[0].x, points[0].y);
    if (!UsablePattern(pattern, patternCount)) {
        // An unusable pattern gives a solid line and still counts as success.
        sink.Polyline(points, count);
        sink.MoveTo(points[count - 1].x, points[count - 1].y);
        return 1;
    }
    try {
        DashWalk walk(pattern, patternCount, dots != 0, sink);
        std::vector<DashSegment> segments;
        segments.reserve(count > 1 ? count - 1 : 0);
        long long dashes = 0;
        for (int j = 0; j + 1 < count; ++j) {
            segments.emplace_back(points[j], points[j + 1]);
            // An upper limit on pattern starts, taken before any dash is drawn: lengths 50 and 10
            // with pattern 10, 5 count 4 + 1 = 5. Above kMaxDashes the sink has received only the
            // opening MoveTo.
            dashes += segments.back().whole / walk.sum() + 1;
        }
        if (dashes > kMaxDashes) return 0;
        walk.Start(points[0]);
        for (const DashSegment& seg : segments) walk.Segment(seg);
        // The closed flag affects only the last dash; the closing edge is walked only if the
        // points repeat the first one at the end.
        walk.Finish(closed && !segments.empty() ? &segments.front() : nullptr);
    } catch (const std::bad_alloc&) {
        // pending_ can grow during the walk, so part of the line may already be drawn when 0 is
        // returned.
        return 0;
    }
    return 1;
}

RECT DotBox(LONG x, LONG y, LONG size) {
    // Halving rounds down, but the radius is at least 1: size 5 gives a box 4 wide, size 1 a box 2
    // wide. The 64-bit radius keeps the sums from overflowing before they are clamped.
    const int64_t r = std::max<int64_t>(size / 2, 1);
    return {ClampToLong(x - r), ClampToLong(y - r), ClampToLong(x + r), ClampToLong(y + r)};
}
