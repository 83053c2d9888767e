// The autoshape dispatch table.
#include "auto_shape_dispatcher.h"
#include "drawing_constants.h"

#include <cstdlib>
#include <memory>
#include <utility>

#include "../graphics/action_button_renderers.h"
#include "../graphics/arrow_renderers.h"
#include "../graphics/auto_shape_adjustments.h"
#include "../graphics/auto_shape_geometry.h"
#include "../graphics/auto_shape_outline.h"
#include "../graphics/bracket_shapes.h"
#include "../graphics/callout_renderers.h"
#include "../graphics/figure_shape_renderers.h"
#include "../graphics/flowchart_shapes.h"
#include "../graphics/flowchart_storage_shapes.h"
#include "../graphics/geometry_rounding.h"
#include "../graphics/render_tail.h"
#include "../graphics/ribbon_renderers.h"
#include "../graphics/round_basic_shapes.h"
#include "../graphics/scroll_wave_renderers.h"
#include "../graphics/shaded_face_shapes.h"
#include "drawing_facade.h"
#include "fill_engine.h"

namespace {

// Compared with the fill record's Kind(); a fill of another kind keeps its style whatever the
// type.
constexpr int32_t kGradientKind = 3;
constexpr int32_t kShadedKind = 9;
// A style written to slots[2] of the fill record. It shares the number 9 with kShadedKind, which
// is a kind, so the two must not be merged.
constexpr uint32_t kShapeFollowingStyle = 9;
// Compared with the first adjustment as a fraction: type 28 at 0.005 is drawn as a plain
// rectangle, at 0.2 with its corners cut.
constexpr float kPlaqueThreshold = 0.01f;

// The outline and callout geometry hands over raw blocks that are released with free, so the
// default delete of unique_ptr would not match. A null block is skipped by unique_ptr itself.
struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};
using PointBlock = std::unique_ptr<POINT, FreeBlock>;
using CountBlock = std::unique_ptr<int, FreeBlock>;

// Everything a renderer gets after its figure arguments.
struct Tail {
    // The macros below expand these fields in the parameter order of the renderers. Eight
    // neighbours are plain ints, so exchanging two of them in a macro still compiles and draws a
    // wrong figure.
    float rotation;
    int centreX, centreY, x, y, width, height, flipH, flipV;
    const ShapeFillAttributes* fill;
    ShapeLineAttributes* line;
    ShapeLineAttributesEx* lineEx;
    const ShapeShadowAttributes* shadow;
    const ShapeThreeDAttributes* threeD;
};

// Needs a local named t at the point of use, and reads it there: a flip changed just before the
// call reaches the renderer.
#define TAIL t.rotation, t.centreX, t.centreY, t.x, t.y, t.width, t.height, t.flipH, t.flipV, t.fill, t.line, t.shadow, t.threeD
// Passes lineEx where TAIL passes line. Render picks this form when d.ex is set.
#define TAIL_EX t.rotation, t.centreX, t.centreY, t.x, t.y, t.width, t.height, t.flipH, t.flipV, t.fill, t.lineEx, t.shadow, t.threeD
// For type 226, whose renderers take no fill argument.
#define TAIL_EX_NO_FILL t.rotation, t.centreX, t.centreY, t.x, t.y, t.width, t.height, t.flipH, t.flipV, t.lineEx, t.shadow, t.threeD
#define TAIL_NO_FILL t.rotation, t.centreX, t.centreY, t.x, t.y, t.width, t.height, t.flipH, t.flipV, t.line, t.shadow, t.threeD

// Both ends are included, so InRange(type, 2, 4) accepts 2, 3 and 4.
bool InRange(int type, int first, int last) { return type >= first && type <= last; }

// The outline types drawn from a polygon and whether they use the saved size.
bool SavedSizeOutline(int type) {
    // The answer is used twice in Render: it sends the type to the polygon renderers and decides
    // whether the outline gets the saved size. It also makes up a large part of FollowsShape, so
    // adding a type here changes its gradients too.
    return InRange(type, 2, 4) || InRange(type, 6, 8) || InRange(type, 10, 12) || type == 22 || type == 63 ||
           type == 64 || InRange(type, 70, 72) || type == 74 || type == 75 || type == 79 || type == 81 ||
           type == 82 || InRange(type, 89, 96) || type == 105;
}
// These types take the same polygon path, but their outline is asked for with a null saved size.
bool PlainOutline(int type) { return InRange(type, 33, 40) || type == 43 || type == 44 || InRange(type, 50, 59); }

// Types whose gradient of style 6 or 7 follows the shape under a plain line.
bool FollowsShape(int type) {
    // Membership is narrower than the drawing branches: 62 is drawn with 5 and 69 but is not
    // listed, 51 is the one plain outline that is, and the rectangles 1 and 61 keep their gradient
    // style.
    return type == 28 || SavedSizeOutline(type) || type == 51 || type == 5 || type == 69 || type == 9 ||
           type == 73 || type == 17 || type == 21 || type == 77 || type == 78 || type == 80 || type == 83 ||
           type == 84;
}

using AdjustRenderer = int (*)(HDC, int, const float*, PD_RENDER_TAIL);
using PlainRenderer = int (*)(HDC, PD_RENDER_TAIL);
using BevelRenderer = int (*)(HDC, int, PD_RENDER_TAIL, const SIZE*);

// Null means that the type belongs elsewhere, and Render goes on to the next table. The renderers
// here take the adjustments themselves, with no separate geometry step in Render.
AdjustRenderer AdjustmentRenderer(int type) {
    switch (type) {
    case 20: return DrawBlockArcShape;
    case 23: return DrawSunShape;
    case 41: return DrawBentArrowShape;
    case 42: return DrawUTurnArrowShape;
    case 45: return DrawCurvedRightArrowShape;
    case 46: return DrawCurvedLeftArrowShape;
    case 47: return DrawCurvedUpArrowShape;
    case 48: return DrawCurvedDownArrowShape;
    case 49: return DrawStripedRightArrowShape;
    case 60: return DrawCircularArrowShape;
    case 97: return DrawUpRibbonShape;
    case 98: return DrawDownRibbonShape;
    case 99: return DrawCurvedUpRibbonShape;
    case 100: return DrawCurvedDownRibbonShape;
    case 103: return DrawWaveShape;
    case 104: return DrawDoubleWaveShape;
    default: return nullptr;
    }
}

// For types drawn from the tail alone; stored adjustments are not passed on.
PlainRenderer NoArgumentRenderer(int type) {
    switch (type) {
    case 21: return DrawHeartShape;
    case 65: return DrawPredefinedProcessShape;
    case 66: return DrawInternalStorageShape;
    case 67: return DrawDocumentShape;
    case 68: return DrawMultidocumentShape;
    case 76: return DrawPunchedTapeShape;
    case 77: return DrawSummingJunctionShape;
    case 78: return DrawOrShape;
    case 80: return DrawSortShape;
    case 83: return DrawStoredDataShape;
    case 84: return DrawDelayShape;
    case 85: return DrawSequentialAccessStorageShape;
    case 86: return DrawMagneticDiskShape;
    case 87: return DrawDirectAccessStorageShape;
    case 88: return DrawDisplayShape;
    default: return nullptr;
    }
}

// The position in the table is the type less 125, so 130 gives entry 5, DrawActionButtonForward.
// The twelve entries must stay in type order and match the range 125 to 136.
BevelRenderer ActionButton(int type) {
    static const BevelRenderer buttons[] = {
        DrawActionButtonCustom,   DrawActionButtonHome,     DrawActionButtonHelp,      DrawActionButtonInformation,
        DrawActionButtonBack,     DrawActionButtonForward,  DrawActionButtonBeginning, DrawActionButtonEnd,
        DrawActionButtonReturn,   DrawActionButtonDocument, DrawActionButtonSound,     DrawActionButtonMovie};
    return InRange(type, 125, 136) ? buttons[type - 125] : nullptr;
}

// Holds borrowed pointers only: the fractions, the saved size and the format records belong to
// DrawAutoShape's locals, which must live until Render returns.
struct Dispatch {
    int type;
    bool ex;
    BYTE level;
    RECT frame;
    // Counts the stored values only. The array behind adjust is usually longer, since defaults
    // fill the slots from this index on.
    int adjustCount;
    const float* adjust;
    // Null when the caller gave no saved size; the geometry then works from the frame alone.
    const SIZE* saved;
    Tail t;
};

// Draws the shape; false when its geometry gives no figure.
bool Render(HDC dc, Dispatch& d) {
    const int type = d.type;
    // A reference, because some branches change the flips and the tail macros must pass the
    // changed values.
    Tail& t = d.t;
    const RECT& r = d.frame;
    const int n = d.adjustCount;
    const float* a = d.adjust;
    // Taken before those changes, so the geometry sees the shape's real mirroring even where the
    // renderer is told something else.
    const BYTE fh = BYTE(t.flipH);
    const BYTE fv = BYTE(t.flipV);

    // Must come before the next test, which takes whatever is left of type 28. The count is
    // checked first, so a shape without a stored adjustment is a rectangle whatever default lies
    // in a[0].
    if (type == 1 || type == 61 || (type == 28 && (n == 0 || a[0] <= kPlaqueThreshold))) {
        if (d.ex)
            DrawRectangleShapeEx(dc, r.left, r.top, r.right, r.bottom, TAIL_EX);
        else
            DrawRectangleShape(dc, r.left, r.top, r.right, r.bottom, TAIL);
        return true;
    }
    if (type == 28) {
        // The corner size comes from the geometry shared with the bracket pairs, types 26 and 27.
        // With the extended line nothing is drawn, and the result is still true.
        LONG cw = 0, ch = 0;
        if (!d.ex && BracketPairGeometry(r, n, a, fh, fv, &cw, &ch, d.saved))
            DrawPlaqueShape(dc, cw, ch, TAIL);
        return true;
    }
    if (SavedSizeOutline(type) || PlainOutline(type)) {
        // One of the three branches that can return false; where other geometry fails, the shape
        // is skipped and the result is true. PointBlock frees the points on both ways out.
        int count = 0;
        PointBlock points(AutoShapeOutline(BYTE(type), r, n, a, fh, fv, &count, SavedSizeOutline(type) ? d.saved : nullptr));
        if (!points || count <= 0)
            return false;
        if (!d.ex)
            DrawPolygonShape(dc, count, points.get(), TAIL);
        else
            DrawPolygonShapeEx(dc, count, points.get(), TAIL_EX);
        return true;
    }
    if (type == 5 || type == 69 || type == 62) {
        LONG cw = 0, ch = 0;
        if (RoundedRectGeometry(type, r, n, a, fh, fv, &cw, &ch, d.saved)) {
            if (d.ex)
                DrawRoundedRectangleShapeEx(dc, r.left, r.top, r.right, r.bottom, cw, ch, TAIL_EX);
            else
                DrawRoundedRectangleShape(dc, r.left, r.top, r.right, r.bottom, cw, ch, TAIL);
        }
        return true;
    }
    if (type == 9 || type == 73) {
        // An ellipse is its own mirror image, so the renderer is told of no flip.
        t.flipH = t.flipV = 0;
        if (d.ex)
            DrawOvalShapeEx(dc, r.left, r.top, r.right, r.bottom, TAIL_EX);
        else
            DrawOvalShape(dc, r.left, r.top, r.right, r.bottom, TAIL);
        return true;
    }
    if (type == 25 || type == 224 || type == 225) {
        RECT box{};
        POINT first{}, second{};
        if (!ArcGeometry(r, n, a, fh, fv, &box, &first, &second))
            return true;
// Expanded at the calls below, after the possible swap, so types 224 and 225 receive the exchanged
// points.
#define ARC_FIGURE box.left, box.top, box.right, box.bottom, first.x, first.y, second.x, second.y
        // The arc turns the other way when exactly one axis is mirrored.
        const int direction = t.flipH != t.flipV ? 0 : 1;
        // The extra kinds always run clockwise from their first point, and with one flip the
        // geometry gives the end's point first: in that order they would draw the rest of the
        // ellipse, outside the shape's box. They take the start's point first.
        if (type != 25 && direction == 0)
            std::swap(first, second);
        if (type == 25)
            d.ex ? DrawArcShapeEx(dc, ARC_FIGURE, TAIL_EX) : DrawArcShape(dc, ARC_FIGURE, TAIL, direction);
        else if (type == 224)
            d.ex ? DrawExtraArcShapeEx(dc, ARC_FIGURE, TAIL_EX) : DrawExtraArcShape(dc, ARC_FIGURE, TAIL);
        else
            d.ex ? DrawExtraArc2ShapeEx(dc, ARC_FIGURE, TAIL_EX) : DrawExtraArc2Shape(dc, ARC_FIGURE, TAIL);
#undef ARC_FIGURE
        return true;
    }
    if (type == 226) {
        int count = 0;
        PointBlock points(ExtraShape226Geometry(r, n, a, fh, fv, t.rotation, &count));
        if (!points || count <= 0)
            return false;
        // The geometry measures from the box's corner: put the figure on the shape.
        for (int i = 0; i < count; ++i) {
            // The sum is made in 64 bits because a LONG could overflow: 2147483600 + 100 is past
            // the largest LONG, 2147483647, and has to be clamped rather than wrapped.
            POINT& p = points.get()[i];
            p = {geometry::ClampToLong(int64_t{p.x} + r.left), geometry::ClampToLong(int64_t{p.y} + r.top)};
        }
        if (d.ex)
            DrawExtraShape226Ex(dc, count, points.get(), TAIL_EX_NO_FILL);
        else
            DrawExtraShape226(dc, count, points.get(), TAIL_NO_FILL);
        return true;
    }
    if (InRange(type, 109, 124) || type == 227 || type == 228) {
        // Filled for type 228 only, whose renderers take these two extra values.
        LONG g1 = 0, g2 = 0;
        if (type == 228)
            ExtraShape228Geometry(type, r, n, a, fh, fv, &g1, &g2);
        CountBlock counts;
        int* rawCounts = nullptr;
        int polylines = 0;
        PointBlock points(LineCalloutGeometry(type, r, n, a, fh, fv, &rawCounts, &polylines));
        // The counts come back through a raw pointer and are owned from here on, so the returns
        // below free them too.
        counts.reset(rawCounts);
        // The leader and, for the accent types, the bar: no points at all means no figure.
        int total = 0;
        // Counts of 3 and 2 give a total of 5. A null count block or no polylines leaves 0, which
        // is reported as no figure before a renderer can touch the pointers.
        for (int i = 0; rawCounts && i < polylines; ++i)
            total += rawCounts[i];
        if (!points || total <= 0)
            return false;
        const BYTE lines = BYTE(polylines);
        // Types 109 to 112 and 121 to 124 go to the line callout renderers instead; 227 and 228
        // have been told apart before this is looked at.
        const bool borderless = InRange(type, 113, 120);
        if (type == 228)
            d.ex ? DrawExtraCallout2ShapeEx(dc, points.get(), rawCounts, lines, g1, g2, TAIL_EX)
                 : DrawExtraCallout2Shape(dc, points.get(), rawCounts, lines, g1, g2, TAIL);
        else if (type == 227)
            d.ex ? DrawExtraCalloutShapeEx(dc, points.get(), rawCounts, lines, TAIL_EX)
                 : DrawExtraCalloutShape(dc, points.get(), rawCounts, lines, TAIL);
        else if (borderless)
            d.ex ? DrawBorderlessCalloutShapeEx(dc, points.get(), rawCounts, lines, TAIL_EX)
                 : DrawBorderlessCalloutShape(dc, points.get(), rawCounts, lines, TAIL);
        else
            d.ex ? DrawLineCalloutShapeEx(dc, points.get(), rawCounts, lines, TAIL_EX)
                 : DrawLineCalloutShape(dc, points.get(), rawCounts, lines, TAIL);
        return true;
    }
    // The remaining types have no variant-6 renderer: nothing is drawn for such a line.
    if (d.ex)
        return true;
    // The renderer's own result is dropped here and in the next table: reaching a renderer counts
    // as success.
    if (AdjustRenderer render = AdjustmentRenderer(type)) {
        render(dc, n, a, TAIL);
        return true;
    }
    if (PlainRenderer render = NoArgumentRenderer(type)) {
        render(dc, TAIL);
        return true;
    }
    // Type 15 is in no button table, so render is null for it and DrawBevelShape is used with the
    // same inset and arguments.
    if (BevelRenderer render = ActionButton(type); render || type == 15) {
        // With a reference size the inset is measured there; the renderers scale it to the shape.
        const RECT measured = d.saved ? RECT{0, 0, d.saved->cx, d.saved->cy} : r;
        LONG inset = 0;
        if (BevelGeometry(type, measured, n, a, fh, fv, &inset))
            (render ? render : DrawBevelShape)(dc, inset, TAIL, d.saved);
        return true;
    }
    switch (type) {
    case 13: {
        // The geometry serves as a test only: its results are not passed on, and the renderer gets
        // the adjustments.
        RECT top{};
        LONG rest = 0;
        if (CanGeometry(r, n, a, fh, fv, &top, &rest))
            DrawCanShape(dc, n, a, TAIL);
        return true;
    }
    case 14: {
        RECT face{};
        LONG dx = 0, dy = 0;
        if (CubeGeometry(r, n, a, fh, fv, &face, &dx, &dy, d.saved))
            DrawCubeShape(dc, face.left, face.top, face.right, face.bottom, dx, dy, TAIL);
        return true;
    }
    // The level of the draw scope chooses between two renderers with the same arguments; levels
    // below kNewerPathsLevel get the early one. Type 31 and 32 braces are chosen the same way.
    case 16:
        (d.level >= kNewerPathsLevel ? DrawFoldedCornerShape : DrawFoldedCornerShapeEarly)(dc, n, a, TAIL);
        return true;
    case 17: {
        RECT face{}, left{}, right{}, mouth{};
        POINT c1{}, c2{};
        if (SmileyFaceGeometry(r, n, a, fh, fv, &face, &left, &right, &mouth, &c1, &c2))
            DrawSmileyFaceShape(dc, face, left, right, mouth, c1, c2, TAIL);
        return true;
    }
    case 18: {
        RECT outer{}, inner{};
        if (DonutGeometry(r, n, a, fh, fv, &outer, &inner))
            DrawDonutShape(dc, outer, inner, TAIL);
        return true;
    }
    case 19: {
        RECT outer{}, inner{};
        float bar = 0;
        // The renderer gets the measured bar and also the raw first adjustment, or 0 when none is
        // stored, even though a[0] then holds a default.
        if (NoSymbolGeometry(r, n, a, fh, fv, &outer, &inner, &bar))
            DrawNoSymbolShape(dc, outer, inner, bar, TAIL, n > 0 ? a[0] : 0.0f);
        return true;
    }
    case 24: {
        LONG offset = 0;
        if (MoonGeometry(r, n, a, fh, fv, &offset))
            DrawMoonShape(dc, offset, TAIL);
        return true;
    }
    case 26:
    case 27: {
        LONG cw = 0, ch = 0;
        if (BracketPairGeometry(r, n, a, fh, fv, &cw, &ch, d.saved))
            (type == 26 ? DrawDoubleBracketShape : DrawDoubleBraceShape)(dc, cw, ch, TAIL);
        return true;
    }
    case 29:
    case 30: {
        LONG cw = 0, ch = 0;
        // One renderer serves both sides: type 30 is type 29 mirrored. The flip is toggled after
        // the geometry has used the original one, so an already mirrored type 30 reaches the
        // renderer with flipH 0.
        if (BracketGeometry(type, r, n, a, fh, fv, &cw, &ch)) {
            if (type == 30)
                t.flipH = !t.flipH;
            DrawBracketShape(dc, cw, ch, TAIL);
        }
        return true;
    }
    case 31:
    case 32: {
        LONG w = 0, ch = 0, mid = 0;
        // As with the brackets, type 32 is drawn as a mirrored type 31; mid is passed on beside
        // the width and corner size.
        if (BraceGeometry(type, r, n, a, fh, fv, &w, &ch, &mid)) {
            if (type == 32)
                t.flipH = !t.flipH;
            (d.level >= kNewerPathsLevel ? DrawBraceShape : DrawBraceShapeEarly)(dc, w, ch, mid, TAIL);
        }
        return true;
    }
    case 101:
    case 102:
        (type == 101 ? DrawVerticalScrollShape : DrawHorizontalScrollShape)(dc, n, a, TAIL, d.saved);
        return true;
    default:
        // 0, 106-108, 137-223 and above 228 draw nothing.
        return true;
    }
}

}  // namespace

// Works in a fixed order: normalise the box, turn adjustments into fractions, convert to device
// units, build the format records, then hand all of it to Render. False means no device context,
// no memory for the fractions, or no figure from Render.
bool DrawAutoShape(HDC* dcp, BYTE type, BYTE adjustCount, const LONG* adjust, DWORD rotation, DWORD centre,
                   DWORD position, DWORD size, BYTE flipH, BYTE flipV, CPDFillFormat* fill, CPDLineFormat* line,
                   CPDShadowFormat* shadow, CPDThreeDFormat* threeD, IPDRecordDocument* doc, const DWORD* savedSize) {
    // Position and size are packed as two signed 16-bit halves, x or width in the low one; the
    // SHORT cast turns 0xFFF6 back into -10.
    SHORT width = SHORT(LOWORD(size));
    SHORT height = SHORT(HIWORD(size));
    // Tested before the device context, so an empty shape succeeds even without one.
    if (width == 0 || height == 0) {
        return true;
    }
    if (!dcp || !*dcp) {
        return false;
    }
    SHORT x = SHORT(LOWORD(position));
    SHORT y = SHORT(HIWORD(position));
    // A negative extent is turned into a positive one over the same area with the mirroring
    // toggled: x 100 and width -40 become x 60 and width 40. The centre needs no change.
    if (width < 0) {
        x = SHORT(x + width);
        width = SHORT(-width);
        flipH = !flipH;
    }
    if (height < 0) {
        y = SHORT(y + height);
        height = SHORT(-height);
        flipV = !flipV;
    }
    HDC dc = *dcp;
    // Must stay alive until Render has returned, because the tail holds the pointers it gives out.
    PDDrawScope scope(dc, doc, line);

    // Stored values as fractions; the type's defaults behind them, so that no renderer
    // reads beyond what the shape stores.
    const int stored = adjust ? adjustCount : 0;
    // At least kMaxShapeAdjustments slots, so reading a[0] is valid even when nothing is stored,
    // and more when the shape stores more.
    const int slots = stored > kMaxShapeAdjustments ? stored : kMaxShapeAdjustments;
    // The nothrow form gives null on failure, which the test below turns into a false result
    // instead of an exception.
    std::unique_ptr<float[]> fractions(new (std::nothrow) float[size_t(slots)]);
    if (!fractions) {
        return false;
    }
    for (int i = 0; i < slots; ++i) {
        fractions[size_t(i)] = i < stored ? ScaleBy1e7(adjust[i]) : AutoShapeDefaultAdjustment(type, i);
    }

    // The WORD casts keep the sign of a negative x out of the upper half: x -5 and y 20 pack to
    // 0x0014FFFB, while a direct widening of -5 would set all the upper bits.
    const DWORD packedPosition = DWORD(WORD(x)) | (DWORD(WORD(y)) << 16);
    const DWORD packedSize = DWORD(WORD(width)) | (DWORD(WORD(height)) << 16);
    PDDeviceFrame frame = PDFrameToDevice(dc, packedPosition, packedSize, centre);
    SIZE saved{};
    if (savedSize) {
        // A small saved size can become 0 in device units; a side of 0 is raised to 1 so that it
        // can serve as a reference for scaling.
        saved = SizeToDeviceEntry(&dc, *savedSize);
        saved.cx = saved.cx ? saved.cx : 1;
        saved.cy = saved.cy ? saved.cy : 1;
    }

    // The frame and the saved size are converted above, before EnterDeviceUnits switches the scope
    // to device units. The records are built before the tail collects their pointers.
    scope.BuildRecords(fill, shadow, threeD);
    scope.EnterDeviceUnits();

    Dispatch d{};
    d.type = type;
    d.ex = scope.VariantEx();
    d.level = scope.Level();
    // Right and bottom are position plus size: x 10 and width 50 give a right edge of 60.
    d.frame = {frame.position.x, frame.position.y, frame.position.x + frame.size.cx, frame.position.y + frame.size.cy};
    d.adjustCount = stored;
    d.adjust = fractions.get();
    d.saved = savedSize ? &saved : nullptr;
    // Only the low 16 bits of the rotation count, as signed tenths of a degree, so 900 is a
    // quarter turn. The flips are reduced to 0 or 1 because Render compares them with each other,
    // and two different nonzero bytes would look like a single flip.
    d.t = {TenthsToRadians(SHORT(LOWORD(rotation))), frame.centre.x, frame.centre.y, frame.position.x,
           frame.position.y, frame.size.cx, frame.size.cy, flipH ? 1 : 0, flipV ? 1 : 0, scope.Fill(), scope.Line(),
           scope.LineEx(), scope.Shadow(), scope.ThreeD()};

    // A gradient of style 6 or 7 follows the shape (style 9) under a plain line.
    PDFillAttr& fillRecord = scope.FillRecord();
    // Under a plain line, an oval (type 9) with a gradient of style 6 is drawn with style 9, while
    // a rectangle (type 1) keeps 6. The change is made in the scope's record, not through the fill
    // argument.
    const uint32_t style = fillRecord.slots[2];
    const bool follow = !d.ex && FollowsShape(type) &&
                        (fillRecord.Kind() == kGradientKind || fillRecord.Kind() == kShadedKind) &&
                        (style == 6 || style == 7);
    if (follow) {
        fillRecord.slots[2] = kShapeFollowingStyle;
    }
    return Render(dc, d);
}

// The same call with an int result; a shape of zero width or height gives 1, as it counts as
// drawn.
int DrawAutoShapeEntry(HDC* dc, BYTE type, BYTE adjustCount, const LONG* adjust, DWORD rotation, DWORD centre,
                       DWORD position, DWORD size, BYTE flipH, BYTE flipV, CPDFillFormat* fill, CPDLineFormat* line,
                       CPDShadowFormat* shadow, CPDThreeDFormat* threeD, IPDRecordDocument* doc,
                       const DWORD* savedSize) {
    return DrawAutoShape(dc, type, adjustCount, adjust, rotation, centre, position, size, flipH, flipV, fill, line,
                         shadow, threeD, doc, savedSize)
               ? 1
               : 0;
}
