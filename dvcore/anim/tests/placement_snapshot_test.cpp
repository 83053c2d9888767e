// The placement snapshot and the build transform: what is kept and put back, a count byte
// that disagrees with the children, moves from the snapshot, scaling about each anchor kind
// for a whole object, for a text build's own shape step and for its text steps.
#include <gtest/gtest.h>

#include <vector>

#include "build_fixture.h"

namespace {

using PlacementSnapshots = BuildFixture;

// Gives null when the child is not a shape, and the callers use the result at once, so it suits
// only composites whose children are shapes. The index must lie below the number of children,
// since the entry is read unchecked.
CPDShape* ShapeOf(CPDCompositeObject* composite, WORD index) {
    return dynamic_cast<CPDShape*>(composite->GetChildAt(index)->object);
}

// Reads the position held in the composite's child entry. Size and rotation centre live on the
// shape itself, so the tests check them through ShapeOf.
POINTS EntryOf(CPDCompositeObject* composite, WORD index) {
    return {composite->GetChildAt(index)->x, composite->GetChildAt(index)->y};
}

// A composite with a text build by paragraphs that builds its shape first.
const BYTE kByParagraph[4] = {1, 0, 0, 1};

}  // namespace

// Disturbs the composite with both a move and a transform before restoring, so that the placement,
// the child entries, the sizes and the pending rotation centre all have something to put back.
TEST_F(PlacementSnapshots, RestoreBringsBackPlacementChildrenAndSizesAndFreesTheArrays) {
    CPDCompositeObject* composite =
        AddComposite({100, 100, 300, 200}, {{100, 100, 300, 200}, {150, 120, 200, 160}, {250, 180, 300, 200}});
    const PlacementState before = TakePlacementState(composite);
    PlacementSnapshot snapshot;
    ASSERT_TRUE(SavePlacementSnapshot(composite, &snapshot));
    EXPECT_EQ(snapshot.childCount, 3);
    EXPECT_EQ(snapshot.entryCount, 3);
    EXPECT_EQ(snapshot.x, 100);
    EXPECT_EQ(snapshot.w, 200);
    // Positions and sizes are packed two to a DWORD, x or width in the low word and y or height in
    // the high word. Child 1 starts at (150, 120); child 2 spans 250 to 300 and 180 to 200, which
    // packs as 50 and 20.
    EXPECT_EQ(snapshot.positions[1], DWORD(150 | (120 << 16)));
    EXPECT_EQ(snapshot.sizes[2], DWORD(50 | (20 << 16)));

    PlaceFromSnapshot(composite, &snapshot, POINTS{-40, 130});
    ApplyBuildTransform(composite, &snapshot, 5, -7, 0.25f, 3.0f, kBuildAnchorRight);
    // Without this check the comparison after the restore would pass even if the move and the
    // transform had done nothing.
    ASSERT_NE(TakePlacementState(composite), before);
    EXPECT_TRUE(ShapeOf(composite, 0)->IsRotationCenterPending());

    EXPECT_TRUE(RestorePlacementSnapshot(composite, &snapshot));
    EXPECT_EQ(TakePlacementState(composite), before);
    // The pointers are null after a restore, so the snapshot no longer refers to arrays that were
    // freed. A further round needs a new save.
    EXPECT_EQ(snapshot.positions, nullptr);
    EXPECT_EQ(snapshot.sizes, nullptr);
    for (WORD i = 0; i < 3; ++i) {
        EXPECT_FALSE(ShapeOf(composite, i)->IsRotationCenterPending()) << i;
    }
}

// The count byte is tried below and above the true number of children, and at 0 and 255. The entry
// count must follow the children, while the byte has to come through a save, a move and a restore
// as it was.
TEST_F(PlacementSnapshots, TheArraysCoverTheChildrenThatExistWhateverTheCountByteSays) {
    struct Case {
        BYTE countByte;
        size_t children;
    } cases[] = {{1, 3}, {5, 2}, {0, 2}, {255, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.countByte));
        std::vector<RECT> children;
        for (size_t i = 0; i < c.children; ++i) {
            // Children are 50 wide and start 60 apart, so the third one runs from 220 to 270. The
            // even spacing lets the check after the move be written as 130 + 60 * i.
            const LONG x = LONG(100 + 60 * i);
            children.push_back({x, 100, x + 50, 140});
        }
        CPDCompositeObject* composite = AddComposite({100, 100, 400, 140}, children);
        composite->SetStoredChildCount(c.countByte);
        const PlacementState before = TakePlacementState(composite);
        PlacementSnapshot snapshot;
        ASSERT_TRUE(SavePlacementSnapshot(composite, &snapshot));
        EXPECT_EQ(snapshot.entryCount, c.children);

        // The composite stood at (100, 100), so this is a shift of +30, -10 for each child. A
        // child skipped because of a low count byte would keep its old x and fail.
        PlaceFromSnapshot(composite, &snapshot, POINTS{130, 90});
        for (WORD i = 0; i < c.children; ++i) {
            EXPECT_EQ(EntryOf(composite, i).x, 130 + 60 * i) << i;
            EXPECT_EQ(EntryOf(composite, i).y, 90) << i;
        }
        EXPECT_TRUE(RestorePlacementSnapshot(composite, &snapshot));
        EXPECT_EQ(TakePlacementState(composite), before);
        EXPECT_EQ(composite->GetStoredChildCount(), c.countByte);
    }
}

// Child 1 sits 50 right of and 20 below the composite's saved corner. After the second move it
// must keep that distance from (90, 115), which gives (140, 135), with its size of 51 x 41
// unchanged.
TEST_F(PlacementSnapshots, PlaceFromSnapshotMovesEveryChildAndCentresItsRotation) {
    CPDCompositeObject* composite = AddComposite({100, 100, 300, 200}, {{100, 100, 300, 200}, {150, 120, 201, 161}});
    PlacementSnapshot snapshot;
    ASSERT_TRUE(SavePlacementSnapshot(composite, &snapshot));
    // Moves are taken from the snapshot each time, never from the last frame.
    PlaceFromSnapshot(composite, &snapshot, POINTS{-500, 20});
    PlaceFromSnapshot(composite, &snapshot, POINTS{90, 115});
    EXPECT_EQ(composite->GetPlacement()->x, 90);
    EXPECT_EQ(composite->GetPlacement()->y, 115);
    EXPECT_EQ(composite->GetPlacement()->width, 200);
    EXPECT_EQ(EntryOf(composite, 1).x, 140);
    EXPECT_EQ(EntryOf(composite, 1).y, 135);
    // Half of 51 x 41 rounded half away from zero.
    EXPECT_EQ(ShapeOf(composite, 1)->GetRotationCenter()->x, 140 + 26);
    EXPECT_EQ(ShapeOf(composite, 1)->GetRotationCenter()->y, 135 + 21);
    EXPECT_EQ(ShapeOf(composite, 1)->GetSize()->x, 51);
    RestorePlacementSnapshot(composite, &snapshot);
}

// At half scale the 200 x 100 object becomes 100 x 50. The anchor decides where the freed space
// goes: about the centre, x is 100 + (200 - 100) / 2 = 150 and y is 100 + (100 - 50) / 2 = 125,
// while the right anchor puts x at 300 - 100 = 200. The rotation centre follows the scaled box,
// here (150 + 50, 125 + 25). The last case adds its offset of 10, -20 to both points.
TEST_F(PlacementSnapshots, AWholeObjectScalesAboutEachAnchorKind) {
    struct Case {
        int anchor;
        SHORT dx, dy;
        POINTS entry;
        POINTS centre;
    } cases[] = {
        {kBuildAnchorCentre, 0, 0, {150, 125}, {200, 150}},
        {kBuildAnchorTop, 0, 0, {150, 100}, {200, 125}},
        {kBuildAnchorRight, 0, 0, {200, 125}, {250, 150}},
        {kBuildAnchorBottom, 0, 0, {150, 150}, {200, 175}},
        {kBuildAnchorLeft, 0, 0, {100, 125}, {150, 150}},
        {kBuildAnchorCentre, 10, -20, {160, 105}, {210, 130}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anchor);
        CPDCompositeObject* composite = AddComposite({100, 100, 300, 200}, {{100, 100, 300, 200}});
        PlacementSnapshot snapshot;
        ASSERT_TRUE(SavePlacementSnapshot(composite, &snapshot));
        ApplyBuildTransform(composite, &snapshot, c.dx, c.dy, 0.5f, 0.5f, c.anchor);
        EXPECT_EQ(EntryOf(composite, 0).x, c.entry.x);
        EXPECT_EQ(EntryOf(composite, 0).y, c.entry.y);
        EXPECT_EQ(ShapeOf(composite, 0)->GetSize()->x, 100);
        EXPECT_EQ(ShapeOf(composite, 0)->GetSize()->y, 50);
        EXPECT_EQ(ShapeOf(composite, 0)->GetRotationCenter()->x, c.centre.x);
        EXPECT_EQ(ShapeOf(composite, 0)->GetRotationCenter()->y, c.centre.y);
        EXPECT_TRUE(ShapeOf(composite, 0)->IsRotationCenterPending());
        // The placement itself does not move.
        EXPECT_EQ(composite->GetPlacement()->x, 100);
        RestorePlacementSnapshot(composite, &snapshot);
    }
}

// Unlike a whole object, the shape here keeps its rotation centre at (200, 150) while its entry
// and size change. A scale of 0 gives a side of 1, so the left anchor with 0 by 1 leaves a sliver
// of 1 x 100 at the box's left edge.
TEST_F(PlacementSnapshots, ATextBuildsOwnShapeStepScalesInsideItsBoxAndNeverBelowOneUnit) {
    struct Case {
        int anchor;
        float sx, sy;
        POINTS entry;
        POINTS size;
    } cases[] = {
        {kBuildAnchorCentre, 0.0f, 0.0f, {200, 150}, {1, 1}},
        {kBuildAnchorTop, 0.5f, 0.5f, {150, 100}, {100, 50}},
        {kBuildAnchorRight, 0.5f, 0.5f, {200, 125}, {100, 50}},
        {kBuildAnchorBottom, 0.5f, 0.5f, {150, 150}, {100, 50}},
        {kBuildAnchorLeft, 0.0f, 1.0f, {100, 100}, {1, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anchor);
        CPDCompositeObject* composite =
            AddComposite({100, 100, 300, 200}, {{100, 100, 300, 200}}, 0x0D11, kByParagraph);
        GiveText(composite);
        composite->SetBuildStep(1);
        composite->SetSubStep(1);
        // Confirms that the two step setters above really put the composite in its own shape step;
        // in a text step the same transform would leave the size alone.
        ASSERT_TRUE(composite->IsOwnTextStep());
        PlacementSnapshot snapshot;
        ASSERT_TRUE(SavePlacementSnapshot(composite, &snapshot));
        ApplyBuildTransform(composite, &snapshot, 0, 0, c.sx, c.sy, c.anchor);
        EXPECT_EQ(EntryOf(composite, 0).x, c.entry.x);
        EXPECT_EQ(EntryOf(composite, 0).y, c.entry.y);
        EXPECT_EQ(ShapeOf(composite, 0)->GetSize()->x, c.size.x);
        EXPECT_EQ(ShapeOf(composite, 0)->GetSize()->y, c.size.y);
        // The rotation centre stays at the box's centre.
        EXPECT_EQ(ShapeOf(composite, 0)->GetRotationCenter()->x, 200);
        EXPECT_EQ(ShapeOf(composite, 0)->GetRotationCenter()->y, 150);
        RestorePlacementSnapshot(composite, &snapshot);
        EXPECT_EQ(ShapeOf(composite, 0)->GetSize()->x, 200);
    }
}

// No step is set here, so the build is at a text step. The scale of 0.1 must not reach the shape:
// it stays 200 x 100, shifts by 30, -10 to (130, 90), and its rotation centre goes along to (130 +
// 100, 90 + 50).
TEST_F(PlacementSnapshots, ATextStepMovesTheShapeWholeAndLeavesScalingToTheText) {
    CPDCompositeObject* composite = AddComposite({100, 100, 300, 200}, {{100, 100, 300, 200}}, 0x0D11, kByParagraph);
    GiveText(composite);
    ASSERT_FALSE(composite->IsBuildDone());
    ASSERT_FALSE(composite->IsOwnTextStep());
    PlacementSnapshot snapshot;
    ASSERT_TRUE(SavePlacementSnapshot(composite, &snapshot));
    ApplyBuildTransform(composite, &snapshot, 30, -10, 0.1f, 0.1f, kBuildAnchorCentre);
    EXPECT_EQ(EntryOf(composite, 0).x, 130);
    EXPECT_EQ(EntryOf(composite, 0).y, 90);
    EXPECT_EQ(ShapeOf(composite, 0)->GetSize()->x, 200);
    EXPECT_EQ(ShapeOf(composite, 0)->GetSize()->y, 100);
    EXPECT_EQ(ShapeOf(composite, 0)->GetRotationCenter()->x, 230);
    EXPECT_EQ(ShapeOf(composite, 0)->GetRotationCenter()->y, 140);
    RestorePlacementSnapshot(composite, &snapshot);
}

// The refused saves leave the snapshot empty, which is what the later call to PlaceFromSnapshot
// relies on.
TEST_F(PlacementSnapshots, NullArgumentsAreRefusedOrIgnored) {
    CPDCompositeObject* composite = AddComposite({100, 100, 300, 200}, {{100, 100, 300, 200}});
    const PlacementState before = TakePlacementState(composite);
    PlacementSnapshot snapshot;
    EXPECT_FALSE(SavePlacementSnapshot(nullptr, &snapshot));
    EXPECT_FALSE(SavePlacementSnapshot(composite, nullptr));
    EXPECT_FALSE(RestorePlacementSnapshot(composite, nullptr));
    ApplyBuildTransform(nullptr, &snapshot, 1, 1, 2.0f, 2.0f, kBuildAnchorCentre);
    ApplyBuildTransform(composite, nullptr, 1, 1, 2.0f, 2.0f, kBuildAnchorCentre);
    PlaceFromSnapshot(composite, nullptr, POINTS{0, 0});
    // An empty snapshot moves the placement alone.
    PlaceFromSnapshot(composite, &snapshot, POINTS{7, 8});
    EXPECT_EQ(EntryOf(composite, 0).x, 100);
    EXPECT_EQ(composite->GetPlacement()->x, 7);
    // The empty snapshot holds nothing to restore from, so x and y are put back by hand. The
    // comparison that follows then shows that none of the calls changed anything else.
    CPDCompositePlacement p = *composite->GetPlacement();
    p.x = before.x;
    p.y = before.y;
    composite->SetPlacement(p);
    EXPECT_EQ(TakePlacementState(composite), before);
}
