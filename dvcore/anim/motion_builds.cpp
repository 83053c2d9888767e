// Build effects that move or scale the object into place frame by frame: crawl, fly, peek,
// spiral, stretch, swivel and zoom. Each keeps the placement it found and puts it back.
#include <algorithm>
#include <cmath>

#include "../objects/object_site.h"
#include "../objects/composite_object.h"
#include "anim_directions.h"
#include "anim_rounding.h"
#include "build_effect.h"

namespace {

// Each build function sets up a MotionFrames, whose Begin takes the snapshot and checks the code,
// then runs a loop of frames and ends with End, which puts the object back. A frame is worked out
// from the snapshot and the frame number, not from the frame before, so rounding does not build
// up. Within a frame the object is placed or transformed first, then drawn into the buffer, shown
// on the page and waited for. Most loops count the steps still to go down to 0, where the offset
// is gone and the factor is 1.
constexpr int kFrameFlags = IPDObjectPage::kRenderRestore;
constexpr int kLastFrameFlags = IPDObjectPage::kRenderSnapshot | IPDObjectPage::kRenderCommit;
constexpr int kEnlargement = 300;

constexpr BuildFrameForms kCrawlFrames = {100, 50};
constexpr BuildFrameForms kFlyFrames = {14, 7};
constexpr BuildFrameForms kPeekFrames = {14, 7};
constexpr BuildFrameForms kScaleFrames = {12, 6};
// Spiral: steps of the turn (frames are one more); swivel: frames of one fold (five folds).
constexpr BuildFrameForms kSpiralSteps = {26, 13};
constexpr BuildFrameForms kSwivelFold = {15, 7};
// Waits after each frame, in milliseconds; the short forms of spiral and swivel divide a
// budget by the sub-step count.
constexpr DWORD kCrawlWait = 14;
constexpr DWORD kFlyWait = 11;
constexpr DWORD kFrameWait = 21;
constexpr DWORD kSwivelWait = 22;
constexpr int kSpiralShortBudget = 40;
constexpr int kSwivelShortBudget = 42;
// Zoom Center starts with its shorter side this long.
constexpr int kZoomCentreSide = 20;

// The families sit side by side: fly 0x0D01 to 0x0D08, peek to 0x0D0C, crawl to 0x0D10, zoom to
// 0x0D16, stretch to 0x0D1B, then swivel and spiral. Begin's range checks and the tables indexed
// by code minus the family's first code rest on this order.
constexpr int kFly = 0x0D01;
constexpr int kFlyBottomRight = 0x0D08;
constexpr int kPeekLeft = 0x0D09;
constexpr int kPeekDown = 0x0D0A;
constexpr int kPeekRight = 0x0D0B;
constexpr int kPeekUp = 0x0D0C;
constexpr int kCrawlLeft = 0x0D0D;
constexpr int kCrawlDown = 0x0D10;
constexpr int kZoomIn = 0x0D11;
constexpr int kZoomInSlightly = 0x0D12;
constexpr int kZoomOut = 0x0D13;
constexpr int kZoomOutSlightly = 0x0D14;
constexpr int kZoomCenter = 0x0D15;
constexpr int kZoomBottom = 0x0D16;
constexpr int kStretchCentre = 0x0D17;
constexpr int kStretchUp = 0x0D19;
constexpr int kStretchDown = 0x0D1B;
constexpr int kSwivel = 0x0D1C;
constexpr int kSpiral = 0x0D1D;

RECT RectAt(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }

// Takes the outermost sides as they are. Unlike the Windows UnionRect, it does not skip an empty
// rectangle, so the position of one still widens the result.
RECT Union(const RECT& a, const RECT& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// The display rectangle grown by 300 units each way about its centre.
RECT Enlarged(POINTS position, POINTS size) {
    // At x 100 with width 50 the grown width is 350 and x becomes 100 + 25 - 175 = -50, so the
    // rectangle runs from -50 to 300, 150 more on either side.
    const int w = size.x + kEnlargement;
    const int h = size.y + kEnlargement;
    const int x = position.x + size.x / 2 - w / 2;
    const int y = position.y + size.y / 2 - h / 2;
    return RectAt(x, y, w, h);
}

// Spiral and swivel: the count by form, and the wait, which the short form takes from a
// budget shared among the sub-steps.
struct Pacing {
    int count;
    DWORD wait;
};

Pacing PacingOf(CPDCompositeObject* composite, BuildFrameForms forms, DWORD longWait, int shortBudget) {
    // Counts of 0 and 1 take the long form, which also keeps 0 out of the division. With two
    // sub-steps the spiral waits 40 / 2 + 1 = 21 ms a frame, with four 11 ms.
    const int sc = composite->GetBuildStepCount();
    if (sc < 2) {
        return {forms.longForm, longWait};
    }
    return {forms.shortForm, DWORD(shortBudget / sc + 1)};
}

// One motion build's frames: the snapshot taken on entry and put back on every way out.
class MotionFrames {
public:
    // The pointers are kept unchecked and nothing is saved yet; Begin turns null ones away.
    MotionFrames(CPDCompositeObject* composite, IPDObjectPage* page, HDC* buffer)
        : m_composite(composite), m_page(page), m_buffer(buffer) {}
    // A copy would hold the same snapshot arrays and free them a second time.
    MotionFrames(const MotionFrames&) = delete;
    MotionFrames& operator=(const MotionFrames&) = delete;
    // Covers the returns that do not go through End. After End the flag is down and nothing
    // happens here.
    ~MotionFrames() {
        if (m_saved) {
            RestorePlacementSnapshot(m_composite, &m_snapshot);
        }
    }

    // Takes the snapshot; false when it cannot, or (the placement put back) when the code is
    // not one of first..last.
    bool Begin(int code, int first, int last) {
        if (!m_composite || !m_page || !m_buffer || !*m_buffer) {
            return false;
        }
        // The snapshot comes before the code check, so a code outside the range has to be undone
        // through End before Begin reports false.
        m_saved = SavePlacementSnapshot(m_composite, &m_snapshot);
        if (m_saved && (code < first || code > last)) {
            End();
            return false;
        }
        return m_saved;
    }
    // Puts the placement back; true when it was taken.
    bool End() {
        if (!m_saved) {
            return false;
        }
        // The flag drops before the restore, so the destructor cannot restore and free the same
        // snapshot again.
        m_saved = false;
        return RestorePlacementSnapshot(m_composite, &m_snapshot);
    }

    // The arrays in it are valid between Begin and End; End frees them.
    const PlacementSnapshot& Snapshot() const { return m_snapshot; }
    CPDCompositeObject* Composite() const { return m_composite; }
    IPDObjectPage* Page() const { return m_page; }

    // The target is a position on the page, not a step, so repeated calls do not add up. It is cut
    // to 16 bits: 40000 would become -25536, which is why callers round with NearestShort first.
    void Place(int x, int y) { PlaceFromSnapshot(m_composite, &m_snapshot, POINTS{SHORT(x), SHORT(y)}); }
    // The offset and factors are measured from the snapshot, so each call replaces the effect of
    // the one before.
    void Transform(int dx, int dy, double sx, double sy, int anchor) {
        ApplyBuildTransform(m_composite, &m_snapshot, SHORT(dx), SHORT(dy), float(sx), float(sy), anchor);
    }
    // Draws the object as placed, shows the rectangle and waits.
    void Show(const RECT& rect, bool last, DWORD waitMs) {
        m_composite->Draw(m_buffer, 0);
        m_page->RenderRect(m_composite, rect, nullptr, last ? kLastFrameFlags : kFrameFlags);
        PDEffectWait(waitMs);
    }

private:
    CPDCompositeObject* m_composite;
    IPDObjectPage* m_page;
    HDC* m_buffer;
    PlacementSnapshot m_snapshot;
    // True from a successful snapshot until it is put back; End and the destructor both go by it.
    bool m_saved = false;
};

// An object without width or height cannot be scaled from its size: it is shown at its place.
bool ShowFinalFrame(MotionFrames& frames, const RECT& rect) {
    frames.Transform(0, 0, 1.0, 1.0, kBuildAnchorCentre);
    frames.Show(rect, true, 0);
    return frames.End();
}

// Crawl and fly: the display rectangle moves in a straight line from outside the page.
bool MoveIn(MotionFrames& frames, NamedSides from, int n, DWORD waitMs, POINTS position, POINTS size,
            const RECT& pageRect) {
    const int x = position.x;
    const int y = position.y;
    const int w = size.x;
    const int h = size.y;
    // On a moving axis the start lies just outside the page: a full width left of 0, or at the
    // page's right edge. An axis without a side starts at its final place and stays there.
    const int x0 = from.x == AxisSide::kLow ? -w : from.x == AxisSide::kHigh ? pageRect.right : x;
    const int y0 = from.y == AxisSide::kLow ? -h : from.y == AxisSide::kHigh ? pageRect.bottom : y;
    // With x 300, width 100 and 7 frames from the left, x0 is -100 and the step 400 / 7, about
    // 57.14. The first frame, k = 6, is already one step in at about -43, and k = 0 lands exactly
    // on 300.
    const double ex = from.x == AxisSide::kNone ? 0.0 : double(x - x0) / n;
    const double ey = from.y == AxisSide::kNone ? 0.0 : double(y - y0) / n;
    const PlacementSnapshot& s = frames.Snapshot();
    RECT previous = RectAt(x0, y0, w, h);
    for (int k = n - 1; k >= 0; --k) {
        const int nx = NearestShort(x - k * ex);
        const int ny = NearestShort(y - k * ey);
        const RECT next = RectAt(nx, ny, w, h);
        // The old rectangle has to be part of the update, or the object would leave a trail where
        // it stood in the frame before.
        RECT update = Union(previous, next);
        InflateUpdateRect(&update);
        // The placement that puts the display rectangle there, on the moving axes only.
        const int px = from.x == AxisSide::kNone ? s.x : nx + (s.x - x);
        // The placement and the display rectangle may start at different points, so their
        // distance, s.y - y, is carried along.
        const int py = from.y == AxisSide::kNone ? s.y : ny + (s.y - y);
        frames.Place(px, py);
        frames.Show(update, k == 0, waitMs);
        previous = next;
    }
    return frames.End();
}

}  // namespace

bool BuildCrawlEffect(CPDCompositeObject* composite, IPDObjectPage* page, CDvViewBase*, int code, HDC* buffer,
                      POINTS position, POINTS size, const RECT& pageRect) {
    MotionFrames frames(composite, page, buffer);
    if (!frames.Begin(code, kCrawlLeft, kCrawlDown)) {
        return false;
    }
    const int n = BuildFrameCount(composite, kCrawlFrames);
    // Begin has limited the code, so the index runs from 0 to 3: crawl uses the first four entries
    // of the table that fly indexes from 0 to 7.
    return MoveIn(frames, kDirectionSides[code - kCrawlLeft], n, kCrawlWait, position, size, pageRect);
}

bool BuildFlyEffect(CPDCompositeObject* composite, IPDObjectPage* page, CDvViewBase*, int code, HDC* buffer,
                    POINTS position, POINTS size, const RECT& pageRect) {
    MotionFrames frames(composite, page, buffer);
    if (!frames.Begin(code, kFly, kFlyBottomRight)) {
        return false;
    }
    const DWORD wait = code == kFlyBottomRight ? kFrameWait : kFlyWait;
    const int n = BuildFrameCount(composite, kFlyFrames);
    return MoveIn(frames, kDirectionSides[code - kFly], n, wait, position, size, pageRect);
}

bool BuildPeekEffect(CPDCompositeObject* composite, IPDObjectPage* page, CDvViewBase*, int code, HDC* buffer,
                     POINTS position, POINTS size) {
    MotionFrames frames(composite, page, buffer);
    if (!frames.Begin(code, kPeekLeft, kPeekUp)) {
        return false;
    }
    const int n = BuildFrameCount(composite, kPeekFrames);
    const int x = position.x;
    const int y = position.y;
    const int w = size.x;
    const int h = size.y;
    const PlacementSnapshot& s = frames.Snapshot();
    // Twice the size of the display rectangle: the rectangle itself and the neighbouring area the
    // object slides in from.
    RECT clean = {};
    switch (code) {
        case kPeekLeft:
            clean = {x - w, y, x + w, y + h};
            break;
        case kPeekDown:
            clean = {x, y, x + w, y + 2 * h};
            break;
        case kPeekRight:
            clean = {x, y, x + 2 * w, y + h};
            break;
        default:
            clean = {x, y - h, x + w, y + h};
            break;
    }
    for (int k = n - 1; k >= 0; --k) {
        // For a width of 140 and 14 frames the distance still to go is 130, 120 and so on down to
        // 0.
        const double mx = double(k) * w / n;
        const double my = double(k) * h / n;
        switch (code) {
            case kPeekLeft:
                frames.Place(NearestShort(s.x - mx), s.y);
                break;
            case kPeekDown:
                frames.Place(s.x, NearestShort(s.y + my));
                break;
            case kPeekRight:
                frames.Place(NearestShort(s.x + mx), s.y);
                break;
            default:
                frames.Place(s.x, NearestShort(s.y - my));
                break;
        }
        composite->Draw(buffer, 0);
        // The rectangle shown is the final one in each frame. The object slides behind it like a
        // window, and that is what makes it peek in.
        page->RenderRectPtSize(composite, position, size, nullptr, k == 0 ? kLastFrameFlags : kFrameFlags);
        // In the last frame the object stands at its own place and has no slid-out part to wipe.
        if (k != 0) {
            // The object drawn outside the shown part is wiped from the buffer.
            page->BlitRect(clean, IPDObjectPage::kRenderRestore);
        }
        PDEffectWait(kFrameWait);
    }
    return frames.End();
}

bool BuildSpiralEffect(CPDCompositeObject* composite, IPDObjectPage* page, CDvViewBase*, int code, HDC* buffer,
                       POINTS position, POINTS size) {
    MotionFrames frames(composite, page, buffer);
    if (!frames.Begin(code, kSpiral, kSpiral)) {
        return false;
    }
    const Pacing pacing = PacingOf(composite, kSpiralSteps, kFrameWait, kSpiralShortBudget);
    const int g = pacing.count;
    const int x = position.x;
    const int y = position.y;
    const int w = size.x;
    const int h = size.y;
    // The constant is 1 / (2 * pi), so at a full turn the radius equals x + w / 2. With x 200 and
    // width 100 that is 250, and the first frame puts the left edge at 200 - 250 = -50, centred on
    // the page's left edge.
    const double f = (x + w / 2) * 0.15915494309189535;
    const float a = 6.2831855f / float(g);
    RECT previous = RectAt(-w, y, w, h);
    // Both ends are included, so 26 steps give 27 frames.
    for (int s = 0; s <= g; ++s) {
        // The angle runs from a full turn down to about 0. The radius shrinks with it, so the
        // float error left at the end disappears when the position is rounded to x and y.
        const double t = 6.283185307179586 - s * double(a);
        const double r = t * f;
        const int nx = NearestShort(x - std::cos(t) * r);
        const int ny = NearestShort(y + std::sin(t) * r);
        // Grows from 1 / (g + 1), never 0, to exactly 1 in the last frame.
        const double z = double(s + 1) / (g + 1);
        frames.Transform(nx - x, ny - y, z, z, kBuildAnchorCentre);
        // Uses the full size although the object is still drawn smaller, so the update covers it
        // at any factor.
        const RECT next = RectAt(nx, ny, w, h);
        RECT update = Union(previous, next);
        InflateUpdateRect(&update);
        frames.Show(update, s == g, pacing.wait);
        previous = next;
    }
    return frames.End();
}

bool BuildStretchEffect(CPDCompositeObject* composite, IPDObjectPage* page, CDvViewBase*, int code, HDC* buffer,
                        POINTS position, POINTS size) {
    MotionFrames frames(composite, page, buffer);
    // 0x9000-0x9003 reach this family too; nothing is drawn for them.
    if (!frames.Begin(code, kStretchCentre, kStretchDown)) {
        return false;
    }
    static constexpr int kAnchors[] = {kBuildAnchorCentre, kBuildAnchorLeft, kBuildAnchorTop, kBuildAnchorRight,
                                       kBuildAnchorBottom};
    const bool vertical = code == kStretchUp || code == kStretchDown;
    // The table follows the code order: 0x0D19 is entry 2, the top anchor, and 0x0D1B is entry 4,
    // the bottom one. The anchored side stays put while the object grows away from it.
    const int anchor = kAnchors[code - kStretchCentre];
    const int n = BuildFrameCount(composite, kScaleFrames);
    const RECT update = Enlarged(position, size);
    for (int k = n - 1; k >= 0; --k) {
        // With 12 frames the factor runs from 1/12 to 1, so the object is never drawn at factor 0.
        const double factor = 1.0 - double(k) / n;
        frames.Transform(0, 0, vertical ? 1.0 : factor, vertical ? factor : 1.0, anchor);
        frames.Show(update, k == 0, kFrameWait);
    }
    return frames.End();
}

bool BuildSwivelEffect(CPDCompositeObject* composite, IPDObjectPage* page, CDvViewBase*, int code, HDC* buffer,
                       POINTS position, POINTS size) {
    MotionFrames frames(composite, page, buffer);
    if (!frames.Begin(code, kSwivel, kSwivel)) {
        return false;
    }
    const Pacing pacing = PacingOf(composite, kSwivelFold, kSwivelWait, kSwivelShortBudget);
    const int e = pacing.count;
    const RECT update = Enlarged(position, size);
    const int frameCount = 5 * e;
    for (int i = 0; i < frameCount; ++i) {
        // Widen, narrow, widen, narrow, widen: the last frame is at full width.
        const int fold = (i / e) % 2 == 0 ? 2 * (e - i % e) - 2 : 2 * (i % e);
        // With 7 frames a fold, i = 0 gives fold 12 and a factor of 1 - 12 / 14 = 1/7, and i = 6
        // gives fold 0 and full width. The next fold starts at full width with i = 7 and is back
        // at 1/7 with i = 13.
        const double sx = 1.0 - double(fold) / (2 * e);
        frames.Transform(0, 0, sx, 1.0, kBuildAnchorCentre);
        frames.Show(update, i == frameCount - 1, pacing.wait);
    }
    return frames.End();
}

bool BuildZoomEffect(CPDCompositeObject* composite, IPDObjectPage* page, CDvViewBase*, int code, HDC* buffer,
                     POINTS position, POINTS size, const RECT& pageRect) {
    MotionFrames frames(composite, page, buffer);
    if (!frames.Begin(code, kZoomIn, kZoomBottom)) {
        return false;
    }
    const int n = BuildFrameCount(composite, kScaleFrames);
    const int x = position.x;
    const int y = position.y;
    const int w = size.x;
    const int h = size.y;
    // The right and bottom edges stand in for width and height, which supposes a page rectangle
    // that starts at 0, 0.
    const int pw = pageRect.right;
    const int ph = pageRect.bottom;
    const PlacementSnapshot& s = frames.Snapshot();
    // The two zoom-in forms never pass full size, so the area around the object is enough. The
    // others travel or start larger than the object and need the whole page.
    const RECT update = code == kZoomIn || code == kZoomInSlightly ? Enlarged(position, size) : pageRect;

    // Zoom Center's small start keeps the proportions.
    double vx = 0, vy = 0, mx = 0, my = 0;
    if (code == kZoomCenter) {
        // All four lengths are divisors further down: the saved ones for the proportions, the
        // display ones for the factors.
        if (s.w == 0 || s.h == 0 || w == 0 || h == 0) {
            return ShowFinalFrame(frames, update);
        }
        int g = kZoomCentreSide;
        int hh = kZoomCentreSide;
        // The shorter side gets 20 and the other follows: a saved size of 100 by 200 starts at 20
        // by 40, one of 300 by 100 at 60 by 20.
        if (s.w < s.h) {
            hh = NearestShort(double(s.h) * kZoomCentreSide / s.w);
        } else {
            g = NearestShort(double(s.w) * kZoomCentreSide / s.h);
        }
        // The width lost for each step back: from 200 to 20 in 12 steps is 15, so the first frame,
        // k = 11, is 200 - 165 = 35 wide.
        vx = double(w - g) / n;
        vy = double(h - hh) / n;
        const int pcx = pw / 2;
        const int pcy = ph / 2;
        // Going back n steps by a takes x to the page's middle, by b to g units left of it. With x
        // 500, middle 400 and g 20 that is 400 or 380.
        const double a = double(x - pcx) / n;
        const double b = double(g + x - pcx) / n;
        // The side is told by half the right and bottom coordinates, not by the centre.
        const int halfRight = (s.x + s.w) / 2;
        const int halfBottom = (s.y + s.h) / 2;
        if (pcy < halfBottom) {
            mx = halfRight < pcx ? a : b;
            my = double(y - pcy) / n;
        } else {
            mx = pcx < halfRight ? a : b;
            my = double(hh + y - pcy) / n;
        }
    } else if (code == kZoomBottom) {
        // Going back n steps takes x to the page's middle and y to its bottom edge, where this
        // zoom comes from.
        mx = double(x - pw / 2) / n;
        my = double(y - ph) / n;
    }

    // At k = 0 each case gives a factor of 1 and no offset, so the last frame shows the object as
    // it was saved. A new case must keep to this.
    for (int k = n - 1; k >= 0; --k) {
        double sx = 1.0;
        double sy = 1.0;
        int dx = 0;
        int dy = 0;
        switch (code) {
            case kZoomIn:
                sx = sy = 1.0 - double(k) / n;
                break;
            case kZoomInSlightly:
                // Dividing by three times the count starts it near full size: with 12 frames the
                // first factor is 1 - 11 / 36, about 0.69.
                sx = sy = 1.0 - double(k) / (3.0 * n);
                break;
            case kZoomOut:
                // Shrinks from nearly four times the size. Halfway, at k = 6 of 12, a width of 100
                // has factor 2.5 and an offset of -75.
                sx = sy = 1.0 + 3.0 * k / n;
                dx = -NearestShort(k * double((3 * w) / 2) / n);
                dy = -NearestShort(k * double((3 * h) / 2) / n);
                break;
            case kZoomOutSlightly:
                // Starts below double size; at k = 6 of 12 a width of 100 has factor 1.5 and an
                // offset of -25.
                sx = sy = 1.0 + double(k) / n;
                dx = -NearestShort(k * double(w / 2) / n);
                dy = -NearestShort(k * double(h / 2) / n);
                break;
            case kZoomCenter: {
                sx = 1.0 - k * vx / w;
                sy = 1.0 - k * vy / h;
                // The gap between the placement and the display rectangle, s.x - x, shrinks by the
                // same factor as the object. The result is a position, so s.x is taken off below
                // to give the offset that Transform expects.
                const int px = NearestShort(x + (s.x - x) * sx) - NearestShort(k * mx);
                const int py = NearestShort(y + (s.y - y) * sy) - NearestShort(k * my);
                dx = px - s.x;
                dy = py - s.y;
                break;
            }
            default:
                // Reached for Zoom Bottom alone, as Begin has limited the codes. With 12 frames
                // the first factor is 1 + 99 / 12 = 9.25.
                sx = sy = 1.0 + 9.0 * k / n;
                dx = -NearestShort(k * mx);
                dy = -NearestShort(k * my);
                break;
        }
        frames.Transform(dx, dy, sx, sy, kBuildAnchorCentre);
        frames.Show(update, k == 0, kFrameWait);
    }
    return frames.End();
}
