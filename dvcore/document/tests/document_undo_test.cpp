// Undo and redo of annotations and page turns, and the page-store changes that record them.
#include <gtest/gtest.h>

#include <memory>

#include "document.h"
#include "document_fixture.h"
#include "document_step_sender.h"
#include "page_header.h"

namespace {

// A document whose user is a participant of a meeting: its marks carry that owner.
class ParticipantDocument : public EventDocument {
public:
    using EventDocument::EventDocument;
    // A fixed owner that is not 0 and has four different bytes, so an owner cut short or stored in
    // the wrong byte order would not compare equal. Objects in a store are looked up by key
    // together with this owner.
    DWORD GetLocalUser() override { return 0x01020304; }
};

// A document of two pages whose stores are empty, shown at page 0.
class UndoTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 2; ++i) {
            m_doc.NewPage();
            m_doc.SaveWorkingPage();
        }
        ASSERT_EQ(m_doc.GetPageCount(), 2);
        m_doc.OnEvent(kPDEventDocumentReset, m_doc.GetDocumentId());
        // Creating the pages and resetting the document may leave events and a changed mark
        // behind; both are cleared so that the tests count from zero.
        m_doc.m_events.clear();
        m_doc.m_changed = 0;
    }

    CPDPageObjectStore* Store(int page) { return m_doc.FindPageObjectStore(page); }

    // A local stroke added as the drawing tools add it.
    DWORD Draw(int seed) {
        CPDObject* stroke = MakeStroke(4, seed);
        // The owner goes on before the object is added, since the tests find it again by key and
        // owner.
        stroke->SetOwnerId(m_doc.GetLocalUser());
        return m_doc.AddObjectToCurrentPage(stroke);
    }

    TestApp m_app;
    ParticipantDocument m_doc{&m_app};
};

TEST_F(UndoTest, ElevenAdditionsKeepTenStepsAndUndoRemovesThemNewestFirst) {
    std::vector<DWORD> keys;
    for (int i = 0; i < 11; ++i) {
        keys.push_back(Draw(i));
        ASSERT_NE(keys.back(), 0u);
    }
    // Eleven additions against a limit of ten: the step of keys[0] is dropped, while its stroke
    // stays on the page.
    EXPECT_EQ(m_doc.GetUndoCount(), kPDUndoLimit);
    EXPECT_EQ(m_doc.Count(kPDEventObjectAdded), 11);
    // A mark, not a counter: it is 1 after eleven additions.
    EXPECT_EQ(m_doc.m_changed, 1);
    // Newest first: the first undo takes away keys[10], the tenth keys[1].
    for (int i = 10; i >= 1; --i) {
        ASSERT_TRUE(m_doc.Undo());
        EXPECT_EQ(Store(0)->FindObject(keys[static_cast<size_t>(i)], m_doc.GetLocalUser()), nullptr) << i;
        EXPECT_NE(Store(0)->FindObject(keys[0], m_doc.GetLocalUser()), nullptr) << i;
    }
    // The first addition fell off the bottom of the stack.
    EXPECT_FALSE(m_doc.Undo());
    EXPECT_NE(Store(0)->FindObject(keys[0], m_doc.GetLocalUser()), nullptr);
    // Ten undone steps became ten redo steps; the refused eleventh undo added none.
    EXPECT_EQ(m_doc.GetRedoCount(), 10u);
}

TEST_F(UndoTest, RedoPutsBackTheSameAnnotationByteForByte) {
    Draw(1);
    Draw(2);
    FileBytes before = StoreAnnotationBytes(Store(0));
    ASSERT_TRUE(m_doc.Undo());
    ASSERT_TRUE(m_doc.Undo());
    EXPECT_TRUE(StoreAnnotationBytes(Store(0)).empty());
    ASSERT_TRUE(m_doc.Redo());
    ASSERT_TRUE(m_doc.Redo());
    // Comparing bytes rather than counts also catches a stroke that came back changed or in a
    // different order.
    EXPECT_EQ(StoreAnnotationBytes(Store(0)), before);
    EXPECT_FALSE(m_doc.CanRedo());
    EXPECT_TRUE(m_doc.CanUndo());
    // Undo through the document's event, as the application's command sends it.
    EXPECT_TRUE(m_doc.OnEvent(kPDEventUndo, 0));
    EXPECT_TRUE(m_doc.CanRedo());
    EXPECT_TRUE(m_doc.OnEvent(kPDEventRedo, 0));
    EXPECT_EQ(StoreAnnotationBytes(Store(0)), before);
}

TEST_F(UndoTest, UndoOfAnAdditionRemovedMeanwhileRecordsNothing) {
    DWORD key = Draw(3);
    // Removed directly in the store, behind the document's back, so the removal leaves no undo
    // step of its own.
    ASSERT_TRUE(Store(0)->RemoveObject(key, m_doc.GetLocalUser()));
    // The step is used up and reported as done although its stroke is already gone. With nothing
    // removed there is nothing to put back, so no redo step appears.
    EXPECT_TRUE(m_doc.Undo());
    EXPECT_FALSE(m_doc.CanRedo());
    EXPECT_FALSE(m_doc.CanUndo());
}

TEST_F(UndoTest, ANewChangeDropsTheRedoStepsAndClearingAStoreDropsBoth) {
    Draw(1);
    Draw(2);
    m_doc.Undo();
    ASSERT_TRUE(m_doc.CanRedo());
    // After one undo a redo step is waiting; a fresh change makes it obsolete.
    Draw(3);
    EXPECT_FALSE(m_doc.CanRedo());
    m_doc.ClearPageStore(0);
    EXPECT_FALSE(m_doc.CanUndo());
    EXPECT_EQ(Store(0)->GetTableCount(), 0);
    EXPECT_EQ(m_doc.Count(kPDEventStoreCleared), 1);
    // Page -1 has no store, so nothing is cleared and no event is sent: the count stays at 1.
    m_doc.ClearPageStore(-1);
    EXPECT_EQ(m_doc.Count(kPDEventStoreCleared), 1);
}

TEST_F(UndoTest, APointerIsNotUndoneLeavesTheDocumentUnchangedAndReplacesTheOldOne) {
    auto pointer = [&] {
        // A new object for each call, because the store keeps the one it is given.
        auto* object = new CPDAnnoPointer();
        object->SetOwnerId(m_doc.GetLocalUser());
        return object;
    };
    ASSERT_NE(m_doc.AddObjectToCurrentPage(pointer()), 0u);
    DWORD second = m_doc.AddObjectToCurrentPage(pointer());
    ASSERT_NE(second, 0u);
    ASSERT_EQ(Store(0)->GetLooseCount(), 1);
    // The one pointer left carries the second key, so the first was replaced and not the second
    // refused.
    EXPECT_EQ(Store(0)->GetLooseObject(0)->GetKey(), second);
    EXPECT_FALSE(m_doc.CanUndo());
    EXPECT_EQ(m_doc.m_changed, 0);
    EXPECT_TRUE(m_doc.RemoveLocalPointer());
    EXPECT_EQ(Store(0)->GetLooseCount(), 0);
    // A second removal finds no pointer and reports that.
    EXPECT_FALSE(m_doc.RemoveLocalPointer());
}

// The stored record of one annotation, as the undo entries keep it.
FileBytes RecordOf(CPDObject* object) {
    CPDMemArchive ar;
    // A missing object gives an empty record instead of a crash, so it never compares equal to a
    // real one.
    if (object) {
        object->Write(ar, kPDModeLatest);
    }
    return FileBytes(ar.GetData(), ar.GetData() + ar.GetLength());
}

TEST_F(UndoTest, ClearingTheLocalAnnotationsKeepsOthersAndUndoBringsThemBack) {
    DWORD first = Draw(1);
    DWORD second = Draw(2);
    DWORD local = m_doc.GetLocalUser();
    FileBytes firstBytes = RecordOf(Store(0)->FindObject(first, local));
    FileBytes secondBytes = RecordOf(Store(0)->FindObject(second, local));
    // Without this check two missing strokes would give two empty records, and the comparisons at
    // the end would pass for nothing.
    ASSERT_FALSE(firstBytes.empty());
    CPDObject* foreign = MakeStroke(4, 9);
    foreign->SetOwnerId(m_doc.GetLocalUser() + 1);
    // Key and owner are set by hand and the stroke goes straight into the store, so no undo step
    // belongs to it.
    foreign->SetKey(0x123);
    ASSERT_NE(Store(0)->AddObject(foreign), 0u);
    // Drops the steps of the two drawings, so the two steps counted below come from the clearing
    // alone.
    m_doc.ClearUndo();
    // Takes out the local user's objects one by one, with a removal event and an undo step for
    // each, and sends no event for the store as a whole.
    m_doc.ClearPageStoreQuiet(0);
    EXPECT_EQ(Store(0)->FindObject(first, local), nullptr);
    EXPECT_EQ(Store(0)->FindObject(second, local), nullptr);
    EXPECT_EQ(m_doc.Count(kPDEventObjectRemoved), 2);
    EXPECT_EQ(m_doc.Count(kPDEventStoreCleared), 0);
    EXPECT_NE(Store(0)->FindObject(0x123, m_doc.GetLocalUser() + 1), nullptr);
    EXPECT_EQ(m_doc.GetUndoCount(), 2u);
    ASSERT_TRUE(m_doc.Undo());
    ASSERT_TRUE(m_doc.Undo());
    EXPECT_EQ(RecordOf(Store(0)->FindObject(first, local)), firstBytes);
    EXPECT_EQ(RecordOf(Store(0)->FindObject(second, local)), secondBytes);
    EXPECT_NE(Store(0)->FindObject(0x123, local + 1), nullptr);
}

TEST_F(UndoTest, RemovedArrowAndStrokeComeBackInTheirClassesByteForByte) {
    auto* arrow = new CPDAnnoArrowLine();
    // The fields get different values, one of them negative, so mixed-up or unsigned coordinates
    // would change the record.
    PDAnnoShapeRecord shape;
    shape.mode = 2;
    shape.x1 = -40;
    shape.y1 = 300;
    shape.x2 = 900;
    shape.y2 = 1200;
    shape.penWidth = 30;
    shape.color[2] = 0xC0;
    arrow->SetRecord(shape);
    arrow->SetOwnerId(m_doc.GetLocalUser());
    DWORD arrowKey = m_doc.AddObjectToCurrentPage(arrow);
    DWORD strokeKey = Draw(5);
    ASSERT_NE(arrowKey, 0u);
    DWORD local = m_doc.GetLocalUser();
    FileBytes arrowBytes = RecordOf(Store(0)->FindObject(arrowKey, local));
    FileBytes strokeBytes = RecordOf(Store(0)->FindObject(strokeKey, local));
    // Leaves the clearing's two steps as the only ones, so two undos bring back exactly the arrow
    // and the stroke.
    m_doc.ClearUndo();
    m_doc.ClearPageStoreQuiet(0);
    ASSERT_EQ(Store(0)->FindObject(arrowKey, local), nullptr);
    ASSERT_TRUE(m_doc.Undo());
    ASSERT_TRUE(m_doc.Undo());
    // The cast checks the class: an arrow rebuilt as another kind of annotation would give null
    // here.
    auto* arrowBack = dynamic_cast<CPDAnnoArrowLine*>(Store(0)->FindObject(arrowKey, local));
    auto* strokeBack = dynamic_cast<CPDAnnoFreehand*>(Store(0)->FindObject(strokeKey, local));
    ASSERT_NE(arrowBack, nullptr);
    ASSERT_NE(strokeBack, nullptr);
    EXPECT_EQ(arrowBack->GetRecord().x1, -40);
    // The owner is stored in the record too: it comes back with it.
    EXPECT_EQ(arrowBack->GetOwnerId(), 0x01020304u);
    EXPECT_EQ(RecordOf(arrowBack), arrowBytes);
    EXPECT_EQ(RecordOf(strokeBack), strokeBytes);
    // Redo removes them again; a second undo brings the same bytes back once more.
    ASSERT_TRUE(m_doc.Redo());
    ASSERT_TRUE(m_doc.Redo());
    EXPECT_EQ(Store(0)->FindObject(arrowKey, local), nullptr);
    EXPECT_EQ(Store(0)->FindObject(strokeKey, local), nullptr);
    ASSERT_TRUE(m_doc.Undo());
    ASSERT_TRUE(m_doc.Undo());
    EXPECT_EQ(RecordOf(Store(0)->FindObject(arrowKey, local)), arrowBytes);
    EXPECT_EQ(RecordOf(Store(0)->FindObject(strokeKey, local)), strokeBytes);
}

TEST_F(UndoTest, UndoOfATurnTurnsBackAndRedoTurnsAgain) {
    m_app.m_activeDocument = &m_doc;
    ASSERT_NE(m_doc.GetDisplayPage(), nullptr);
    ASSERT_TRUE(m_doc.RotatePage(0, 90));
    // The step names the rotation to return to, which is 90, the one in force before the turn to
    // 180.
    m_doc.PushRotationUndo(0, 90);
    ASSERT_TRUE(m_doc.RotatePage(0, 180));
    // Reads the header afresh on every call, so it shows what is stored and not what the shown
    // page holds in memory; -1 stands for no header. The caller owns the header, hence the
    // unique_ptr.
    auto stored = [&] {
        std::unique_ptr<CPDPageHeader> header(m_doc.ReadPageHeader(0));
        return header ? header->GetRotation() : -1;
    };
    EXPECT_EQ(stored(), 180);
    EXPECT_EQ(m_doc.GetCurrentPage()->GetHeader()->GetRotation(), 180);
    ASSERT_TRUE(m_doc.Undo());
    EXPECT_EQ(stored(), 90);
    // The shown page's own header has to follow the stored one, or the two would disagree until
    // the next load.
    EXPECT_EQ(m_doc.GetCurrentPage()->GetHeader()->GetRotation(), 90);
    ASSERT_TRUE(m_doc.Redo());
    EXPECT_EQ(stored(), 180);
    // Pages count from 0, so a document of two pages has no page 2.
    EXPECT_FALSE(m_doc.RotatePage(2, 90));
    // The app outlives the document in this fixture, so its pointer is taken back before the
    // document goes.
    m_app.m_activeDocument = nullptr;
}

}  // namespace

namespace {

// The session's sender as the sharing view answers it: page updates only.
class UpdateLog : public IPDStepSender {
public:
    void QueuePageCommand(const DWORD*) override {}
    void SendPageTurn(DWORD documentId, int page, int rotation, int previous) override {
        m_updates.push_back({static_cast<int>(documentId), page, rotation, previous});
    }
    // One row for each turn sent: document id, page, new rotation, previous rotation.
    std::vector<std::vector<int>> m_updates;
};

}  // namespace

// The presenter's undo and redo of a turn reach the peers as the turn did; an attendee's
// stay local. Every step marks the view snapshot with its reason.
TEST_F(UndoTest, ThePresentersUndoOfATurnIsSentAndEveryStepMarksTheSnapshot) {
    m_app.m_activeDocument = &m_doc;
    ASSERT_NE(m_doc.GetDisplayPage(), nullptr);
    UpdateLog sender;
    m_doc.SetStepSender(&sender);
    const bool wasPresenter = m_doc.IsPresenter();
    m_doc.SetPresenter(true);
    ASSERT_TRUE(m_doc.RotatePage(0, 90));
    // The page was turned from 0 to 90, so the step leads back to 0.
    m_doc.PushRotationUndo(0, 0);
    // Set to 0 first, so that the 4 read afterwards can come from the undo alone.
    m_app.SetSnapshotReason(0);
    ASSERT_TRUE(m_doc.Undo());
    EXPECT_EQ(m_app.GetSnapshotReason(), 4);
    ASSERT_TRUE(m_doc.Redo());
    const int id = m_doc.GetDocumentId();
    // Undo goes from 90 to 0 and sends {id, 0, 0, 90}; redo goes from 0 to 90 and sends {id, 0,
    // 90, 0}. There is no third row, so RotatePage itself sent nothing.
    EXPECT_EQ(sender.m_updates, (std::vector<std::vector<int>>{{id, 0, 0, 90}, {id, 0, 90, 0}}));

    m_doc.SetPresenter(false);
    ASSERT_TRUE(m_doc.Undo());
    // Still the two rows from before: an attendee's undo sends nothing, yet the stored rotation
    // below did go back to 0.
    EXPECT_EQ(sender.m_updates.size(), 2u);
    std::unique_ptr<CPDPageHeader> header(m_doc.ReadPageHeader(0));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetRotation(), 0);

    // An annotation's step marks the snapshot too; an empty stack does nothing.
    Draw(3);
    m_app.SetSnapshotReason(0);
    ASSERT_TRUE(m_doc.Undo());
    EXPECT_EQ(m_app.GetSnapshotReason(), 4);
    m_doc.ClearUndo();
    m_app.SetSnapshotReason(0);
    EXPECT_FALSE(m_doc.Undo());
    // A refused undo leaves the reason as it was.
    EXPECT_EQ(m_app.GetSnapshotReason(), 0);
    m_doc.SetPresenter(wasPresenter);
    // The sender is a local of this test while the document belongs to the fixture and lives
    // longer, so it must not keep the pointer.
    m_doc.SetStepSender(nullptr);
    m_app.m_activeDocument = nullptr;
}
