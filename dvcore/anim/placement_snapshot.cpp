// The placement snapshot the motion builds move an object from, and the build transform that
// moves and scales the object, its shapes or the text part being built.
#include <algorithm>
#include <cmath>

#include "../model/memory.h"
#include "../objects/composite_object.h"
#include "../objects/shape.h"
#include "../objects/text_body.h"
#include "anim_rounding.h"
#include "build_effect.h"

namespace {

// A snapshot keeps the object's box and, in two parallel arrays, the position and size of each
// child packed into a DWORD. Moves and transforms start from these saved numbers and write the
// results into the children, their shapes and their text, so a frame does not inherit the rounding
// of the last. The transform has three forms, chosen by the build state: the object as a whole,
// each shape by itself, or the text alone. Saving must come first and restoring last, because
// restoring frees the arrays.
constexpr int kUpdateMargin = 300;

SHORT Low(DWORD packed) { return static_cast<SHORT>(LOWORD(packed)); }
SHORT High(DWORD packed) { return static_cast<SHORT>(HIWORD(packed)); }

// The casts through SHORT and WORD keep the sign bits of a negative low half out of the high half:
// Pack(-1, 2) is 0x0002FFFF, and Low gives -1 back.
DWORD Pack(int low, int high) { return DWORD(WORD(SHORT(low))) | (DWORD(WORD(SHORT(high))) << 16); }

// Null both for an index without a child and for a child that is not a shape, so callers need one
// test.
CPDShape* ShapeAt(CPDCompositeObject* composite, WORD index) {
    CPDCompositeChild* child = composite->GetChildAt(index);
    return child ? dynamic_cast<CPDShape*>(child->object) : nullptr;
}

CPDTextBody* BodyOf(CPDShape* shape) { return shape && shape->HasText() ? shape->GetTextBody() : nullptr; }

void SetEntryPosition(CPDCompositeObject* composite, WORD index, int x, int y) {
    if (CPDCompositeChild* child = composite->GetChildAt(index)) {
        child->x = SHORT(x);
        child->y = SHORT(y);
    }
}

// Puts entry i at its snapshot position moved by (dx, dy); its shape, or null.
CPDShape* MoveEntry(CPDCompositeObject* composite, const PlacementSnapshot* snapshot, WORD i, int dx, int dy) {
    SetEntryPosition(composite, i, Low(snapshot->positions[i]) + dx, High(snapshot->positions[i]) + dy);
    return ShapeAt(composite, i);
}

// Clearing the pointers and the count makes Entries return 0 for a snapshot already released, so
// later loops do not touch freed memory.
void FreeArrays(PlacementSnapshot* snapshot) {
    PDFree(snapshot->positions);
    PDFree(snapshot->sizes);
    snapshot->positions = nullptr;
    snapshot->sizes = nullptr;
    snapshot->entryCount = 0;
}

// The children that both the snapshot and the composite still hold.
WORD Entries(CPDCompositeObject* composite, const PlacementSnapshot* snapshot) {
    if (!snapshot->positions || !snapshot->sizes) {
        return 0;
    }
    // Children may come or go while a build runs: with 5 saved and 3 present, the first 3 are
    // handled.
    return std::min(snapshot->entryCount, composite->GetChildCount());
}

POINT AnchorPoint(int anchor, int left, int top, int w, int h) {
    switch (anchor) {
        case kBuildAnchorTop:
            return {left + w / 2, top};
        case kBuildAnchorRight:
            return {left + w, top + h / 2};
        case kBuildAnchorBottom:
            return {left + w / 2, top + h};
        case kBuildAnchorLeft:
            return {left, top + h / 2};
        // Values other than the four sides fall back to the centre.
        default:
            return {left + w / 2, top + h / 2};
    }
}

void TransformBuildComposite(CPDCompositeObject* composite, const PlacementSnapshot* snapshot, SHORT dx, SHORT dy,
                             float sx, float sy, int anchor) {
    // This is the live box, not the saved one. The transform leaves it unchanged, so the two agree
    // unless PlaceFromSnapshot has moved the object in between.
    const CPDCompositePlacement* placement = composite->GetPlacement();
    const POINT a = AnchorPoint(anchor, placement->x + dx, placement->y + dy, placement->width, placement->height);
    const WORD count = Entries(composite, snapshot);
    for (WORD i = 0; i < count; ++i) {
        const DWORD position = snapshot->positions[i];
        const DWORD size = snapshot->sizes[i];
        const int cx = Low(position) + dx + Low(size) / 2;
        const int cy = High(position) + dy + High(size) / 2;
        // All children scale about one shared point, which keeps their arrangement: with the
        // anchor at 100 and factor 0.5, a centre at 140 moves to 120.
        const SHORT ncx = NearestShort(a.x + (cx - a.x) * double(sx));
        const SHORT ncy = NearestShort(a.y + (cy - a.y) * double(sy));
        const SHORT nw = NearestShort(Low(size) * double(sx));
        const SHORT nh = NearestShort(High(size) * double(sy));
        SetEntryPosition(composite, i, TruncShort(ncx - nw * 0.5), TruncShort(ncy - nh * 0.5));
        CPDShape* shape = ShapeAt(composite, i);
        // A child that is not a shape has been moved, but has no size or text to set here.
        if (!shape) {
            continue;
        }
        shape->SetRotationCenter(Pack(ncx, ncy));
        shape->SetSize(Pack(nw, nh));
        // The flag stays up between frames; RestorePlacementSnapshot takes it down.
        shape->SetRotationCenterPending(true);
        if (CPDTextBody* body = BodyOf(shape)) {
            // The text items get the same shift, factors and anchor as the shapes, so text and
            // outline stay together.
            body->OffsetAndScaleItems(dx, dy, sx, sy, POINTS{SHORT(a.x), SHORT(a.y)});
        }
    }
}

// Each shape scales about an anchor on its own box, so shapes shrink in place and do not draw
// together as they do in the whole-object form.
void TransformBuildShapes(CPDCompositeObject* composite, const PlacementSnapshot* snapshot, SHORT dx, SHORT dy,
                          float sx, float sy, int anchor) {
    const WORD count = Entries(composite, snapshot);
    for (WORD i = 0; i < count; ++i) {
        const int px = Low(snapshot->positions[i]) + dx;
        const int py = High(snapshot->positions[i]) + dy;
        const int w = Low(snapshot->sizes[i]);
        const int h = High(snapshot->sizes[i]);
        // Never narrower or lower than one unit, even at factor 0.
        const int nw = std::max<int>(1, TruncShort(w * double(sx)));
        const int nh = std::max<int>(1, TruncShort(h * double(sy)));
        const int cx = px + w / 2;
        const int cy = py + h / 2;
        POINT at = {cx - nw / 2, cy - nh / 2};
        switch (anchor) {
            case kBuildAnchorTop:
                at = {cx - nw / 2, py};
                break;
            case kBuildAnchorRight:
                // Keeps the right edge still: at 10 with width 100 cut to 40 the shape starts at
                // 70 and still ends at 110.
                at = {px + w - nw, cy - nh / 2};
                break;
            case kBuildAnchorBottom:
                at = {cx - nw / 2, py + h - nh};
                break;
            case kBuildAnchorLeft:
                at = {px, cy - nh / 2};
                break;
            default:
                break;
        }
        SetEntryPosition(composite, i, at.x, at.y);
        if (CPDShape* shape = ShapeAt(composite, i)) {
            shape->SetSize(Pack(nw, nh));
            // The centre is that of the full-size box, whichever side is the anchor.
            shape->SetRotationCenter(Pack(cx, cy));
            shape->SetRotationCenterPending(true);
        }
    }
}

// The shape's box is only moved and keeps its saved size; the factors and the anchor go to the
// text body alone.
void TransformBuildText(CPDCompositeObject* composite, const PlacementSnapshot* snapshot, SHORT dx, SHORT dy, float sx,
                        float sy, int anchor) {
    const WORD count = Entries(composite, snapshot);
    for (WORD i = 0; i < count; ++i) {
        const DWORD size = snapshot->sizes[i];
        const int x = Low(snapshot->positions[i]) + dx;
        const int y = High(snapshot->positions[i]) + dy;
        CPDShape* shape = MoveEntry(composite, snapshot, i, dx, dy);
        if (!shape) {
            continue;
        }
        shape->SetSize(size);
        shape->SetRotationCenter(Pack(x + Low(size) / 2, y + High(size) / 2));
        shape->SetRotationCenterPending(true);
        if (CPDTextBody* body = BodyOf(shape)) {
            body->ApplyEffectState(1, anchor, dx, dy, sx, sy);
        }
    }
}

}  // namespace

bool SavePlacementSnapshot(CPDCompositeObject* composite, PlacementSnapshot* snapshot) {
    if (!composite || !snapshot) {
        return false;
    }
    *snapshot = PlacementSnapshot{};
    const CPDCompositePlacement* placement = composite->GetPlacement();
    // The stored count is kept apart from entryCount, so restoring can put back the same value
    // even where it differs from the real number of children.
    snapshot->childCount = placement->storedChildCount;
    snapshot->x = placement->x;
    snapshot->y = placement->y;
    snapshot->w = placement->width;
    snapshot->h = placement->height;
    // The count byte may disagree with the list (more than 255 children, or a damaged
    // record): the arrays cover the children that exist.
    const WORD count = composite->GetChildCount();
    // At least one element is asked for, so an object without children still gets two arrays; null
    // pointers mean that there is no snapshot.
    const unsigned bytes = std::max<unsigned>(1, count) * sizeof(DWORD);
    snapshot->positions = static_cast<DWORD*>(PDAlloc(bytes));
    snapshot->sizes = static_cast<DWORD*>(PDAlloc(bytes));
    // If one array is missing the other is released too, and the caller gets false with nothing to
    // free.
    if (!snapshot->positions || !snapshot->sizes) {
        FreeArrays(snapshot);
        return false;
    }
    snapshot->entryCount = count;
    for (WORD i = 0; i < count; ++i) {
        const CPDCompositeChild* child = composite->GetChildAt(i);
        snapshot->positions[i] = Pack(child->x, child->y);
        CPDShape* shape = dynamic_cast<CPDShape*>(child->object);
        // Children that are not shapes get size 0, which keeps both arrays in step with the child
        // list.
        snapshot->sizes[i] = shape ? Pack(shape->GetSize()->x, shape->GetSize()->y) : 0;
        if (CPDTextBody* body = BodyOf(shape)) {
            // The text body keeps its item placement itself; RestoreItemPlacement is the
            // counterpart when the snapshot is put back.
            body->SaveItemPlacement();
        }
    }
    return true;
}

bool RestorePlacementSnapshot(CPDCompositeObject* composite, PlacementSnapshot* snapshot) {
    if (!snapshot) {
        return false;
    }
    if (!composite) {
        // The arrays belong to the snapshot and are freed even when there is no object to restore.
        FreeArrays(snapshot);
        return false;
    }
    // Works on a copy of the current placement, so fields that the snapshot does not hold keep
    // their present values.
    CPDCompositePlacement placement = *composite->GetPlacement();
    placement.storedChildCount = snapshot->childCount;
    placement.x = snapshot->x;
    placement.y = snapshot->y;
    placement.width = snapshot->w;
    placement.height = snapshot->h;
    composite->SetPlacement(placement);
    const WORD count = Entries(composite, snapshot);
    for (WORD i = 0; i < count; ++i) {
        // With no offset, the child returns to exactly its saved position.
        CPDShape* shape = MoveEntry(composite, snapshot, i, 0, 0);
        if (!shape) {
            continue;
        }
        shape->SetSize(snapshot->sizes[i]);
        if (CPDTextBody* body = BodyOf(shape)) {
            body->RestoreItemPlacement();
        }
        shape->SetRotationCenterPending(false);
    }
    FreeArrays(snapshot);
    return true;
}

void PlaceFromSnapshot(CPDCompositeObject* composite, const PlacementSnapshot* snapshot, POINTS position) {
    if (!composite || !snapshot) {
        return;
    }
    // The shift is measured from the saved corner: saved at 100 and placed at 130, it is 30, and a
    // child saved at 120 goes to 150 wherever the last frame had left it.
    const int dx = position.x - snapshot->x;
    const int dy = position.y - snapshot->y;
    CPDCompositePlacement placement = *composite->GetPlacement();
    placement.x = position.x;
    placement.y = position.y;
    const WORD count = Entries(composite, snapshot);
    for (WORD i = 0; i < count; ++i) {
        const int x = Low(snapshot->positions[i]) + dx;
        const int y = High(snapshot->positions[i]) + dy;
        CPDShape* shape = MoveEntry(composite, snapshot, i, dx, dy);
        if (!shape) {
            continue;
        }
        const DWORD size = snapshot->sizes[i];
        shape->SetRotationCenter(Pack(NearestShort(x + Low(size) * 0.5), NearestShort(y + High(size) * 0.5)));
        if (CPDTextBody* body = BodyOf(shape)) {
            // Factors of 1 make this a plain move of the text by the same shift as the shapes.
            body->OffsetAndScaleItems(dx, dy, 1.0f, 1.0f, POINTS{snapshot->x, snapshot->y});
        }
    }
    composite->SetPlacement(placement);
}

void InflateUpdateRect(RECT* rect) {
    if (rect) {
        // Adds the margin on each side: a span of 100 to 200 becomes -200 to 500.
        InflateRect(rect, kUpdateMargin, kUpdateMargin);
    }
}

void ApplyBuildTransform(CPDCompositeObject* composite, const PlacementSnapshot* snapshot, SHORT dx, SHORT dy,
                         float sx, float sy, int anchor) {
    if (!composite || !snapshot) {
        return;
    }
    // The first state that holds decides, so the order of these tests matters. When none of them
    // holds, the object stays as it is.
    if (composite->IsBuildDone()) {
        TransformBuildComposite(composite, snapshot, dx, dy, sx, sy, anchor);
    } else if (composite->IsOwnTextStep()) {
        TransformBuildShapes(composite, snapshot, dx, dy, sx, sy, anchor);
    } else if (composite->HasPendingTextBuild()) {
        TransformBuildText(composite, snapshot, dx, dy, sx, sy, anchor);
    }
}
