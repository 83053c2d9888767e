// A page's annotation layer: keys, tables chained on write, loose pointers, and chains that
// point back or outside the data.
#include "page_object_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "../../app/dv_app.h"
#include "../objects/annotation_objects.h"
#include "../objects/object_classes.h"
#include "encoded_record.h"
#include "object_table.h"
#include "page_object.h"
#include "../../model/tests/test_document.h"

namespace {

// An owner other than the document's local user. The next ids, up to 3 higher, serve as further
// foreign users.
constexpr DWORD kOtherUser = 21;
// Five strokes of this length, once saved and read back, bring a table past kPDAnnoTableDataLimit.
constexpr int kStrokePoints = 1000;
// Byte offset, within a table written in the latest form, of the 4-byte position of the next
// table. That position counts from the start of the archive. The slot ends at byte 23, where the
// table's header ends too.
constexpr int kNextSlot = 19;

// The record's count must agree with the number of points set. Points run (0, 0), (1, -1), (2, -2)
// and so on, so a lost, swapped or unsigned coordinate changes the written bytes. The caller owns
// the stroke until a store accepts it.
CPDAnnoFreehand* Stroke(CPDDocBase* doc, DWORD owner, int points) {
    auto* stroke = new CPDAnnoFreehand();
    stroke->SetDocument(doc);
    stroke->SetOwnerId(owner);
    PDStrokeRecord record;
    record.penWidth = 20;
    record.count = static_cast<DWORD>(points);
    stroke->SetRecord(record);
    std::vector<POINT> line(static_cast<size_t>(points));
    for (int i = 0; i < points; ++i) {
        line[static_cast<size_t>(i)] = POINT{i, -i};
    }
    stroke->SetPoints(line);
    return stroke;
}

CPDAnnoPointer* Pointer(CPDDocBase* doc, DWORD owner, DWORD key, const std::u16string& name) {
    auto* pointer = new CPDAnnoPointer();
    pointer->SetDocument(doc);
    pointer->SetOwnerId(owner);
    pointer->SetKey(key);
    pointer->SetName(name);
    PDPointerRecord record;
    // Derived from the key so that a round trip can be checked by number: key 3 gives x 30.
    record.x = static_cast<SHORT>(key * 10);
    pointer->SetRecord(record);
    return pointer;
}

// Tables come first and loose objects after them; ReadStore depends on this order. EXPECT is used
// because ASSERT cannot stand in a function that returns a value.
Bytes WriteStore(CPDPageObjectStore& store) {
    CPDMemArchive out;
    EXPECT_TRUE(store.Write(out, kPDModeLatest));
    EXPECT_TRUE(store.WriteLooseObjects(out, kPDModeLatest));
    return ArchiveBytes(out);
}

void ReadStore(CPDPageObjectStore& store, const Bytes& bytes) {
    BytesArchive ar(bytes);
    ASSERT_TRUE(store.Read(ar, kPDModeLatest));
    ASSERT_TRUE(store.ReadLooseObjects(ar, kPDModeLatest));
    // Ending exactly at the last byte shows that neither part read too little or ran into the
    // other.
    EXPECT_EQ(ar.GetPosition(), static_cast<int>(bytes.size()));
}

// A codec that changes every byte, so that a record read without decoding cannot pass.
bool StoreTestCodec(const void* data, int size, void** out, int* outSize) {
    // The buffer comes from malloc because StoreTestRelease hands it to free; the two must stay a
    // pair.
    auto* buffer = static_cast<BYTE*>(std::malloc(static_cast<size_t>(size)));
    if (!buffer) {
        return false;
    }
    for (int i = 0; i < size; ++i) {
        buffer[i] = static_cast<BYTE>(~static_cast<const BYTE*>(data)[i]);
    }
    *out = buffer;
    *outSize = size;
    return true;
}
void StoreTestRelease(void* buffer) { std::free(buffer); }
// One function serves for both encoding and decoding, since inverting twice restores the byte:
// 0x05 becomes 0xFA and then 0x05 again.
const PDRecordCodec kStoreTestCodec{StoreTestCodec, StoreTestCodec, StoreTestRelease};

class EncodedStoreScope {
public:
    // The previous codec is fetched before the test codec replaces it. The destructor puts it back
    // even when a failed ASSERT leaves the test early, so later tests do not run with this codec.
    EncodedStoreScope() : m_old(PDGetRecordCodec()) {
        PDRegisterObjectClasses();
        PDSetRecordCodec(&kStoreTestCodec);
    }
    ~EncodedStoreScope() { PDSetRecordCodec(m_old); }

private:
    const PDRecordCodec* m_old;
};

// Keys, owners and plain records of every annotation, table by table, then the loose ones;
// the records in the form given (the latest form holds each table annotation's owner, the
// early form none).
Bytes StoreContents(CPDPageObjectStore& store, BYTE mode = kPDModeLatest) {
    CPDMemArchive ar;
    for (WORD t = 0; t < store.GetTableCount(); ++t) {
        CPDObjectTable* table = store.GetTable(t);
        // A marker before each table makes the result depend on how annotations are divided: the
        // same strokes spread differently over the tables compare as unequal.
        ar.WriteDWord(0xEEEEEEEE);
        for (int i = 0; i < table->GetObjectCount(); ++i) {
            ar.WriteDWord(table->GetEntry(i)->key);
            table->GetEntry(i)->object->Write(ar, mode);
        }
    }
    for (int i = 0; i < store.GetLooseCount(); ++i) {
        // The owner is written separately, so that loose objects are told apart by user whatever
        // the form given holds.
        ar.WriteDWord(store.GetLooseObject(i)->GetOwnerId());
        store.GetLooseObject(i)->Write(ar, mode);
    }
    return ArchiveBytes(ar);
}

// Five long strokes, read back from a save so that their table is full, then two more
// strokes in a second table and two pointers of other users.
void FillTwoTables(TestDocument& doc, CPDPageObjectStore& store) {
    CPDPageObjectStore drawn(&doc, 1);
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(drawn.AddObject(Stroke(&doc, doc.m_localUser, kStrokePoints)), 0u);
    }
    // Saving and reading back is what fills the table: the five strokes fit one table while being
    // drawn, but the size recorded by the save leaves no room for more.
    ReadStore(store, WriteStore(drawn));
    // This stroke starts the second table and the short one joins it, which gives the counts of 5
    // and 2 that the tests expect.
    store.AddObject(Stroke(&doc, doc.m_localUser, kStrokePoints));
    store.AddObject(Stroke(&doc, doc.m_localUser, 10));
    ASSERT_EQ(store.GetTableCount(), 2);
    store.AddLooseObject(Pointer(&doc, kOtherUser, 4, u"Ann"));
    store.AddLooseObject(Pointer(&doc, kOtherUser + 1, 5, u"Bo"));
}

}  // namespace

TEST(PageObjectStore, EncodedTablesAndPointersKeepEveryAnnotation) {
    EncodedStoreScope codec;
    // Both forms run through the same steps on a fresh document and store, so nothing carries over
    // from one to the other except the codec.
    for (BYTE mode : {kPDModeLatest, kPDModeEarly}) {
        SCOPED_TRACE(int(mode));
        TestDocument doc;
        CPDPageObjectStore store(&doc, 1);
        FillTwoTables(doc, store);
        CPDMemArchive out;
        ASSERT_TRUE(store.WriteTables(out, mode));
        ASSERT_TRUE(store.WriteLooseObjectsEncoded(out, mode));
        Bytes bytes = ArchiveBytes(out);
        // The first record after the table header is an encoded one.
        EXPECT_EQ(mode == kPDModeEarly ? bytes[16] : bytes[23 + 2], kPDTypeEncodedAnno);
        BytesArchive in(bytes);
        CPDPageObjectStore copy(&doc, 1);
        ASSERT_TRUE(copy.ReadTables(in, mode));
        ASSERT_TRUE(copy.ReadLooseObjectsEncoded(in, mode));
        // The tables and the encoded loose objects together must use up the whole archive.
        EXPECT_EQ(in.GetPosition(), static_cast<int>(bytes.size()));
        ASSERT_EQ(copy.GetTableCount(), 2);
        EXPECT_EQ(copy.GetTable(0)->GetObjectCount(), 5);
        EXPECT_EQ(copy.GetTable(1)->GetObjectCount(), 2);
        ASSERT_EQ(copy.GetLooseCount(), 2);
        EXPECT_EQ(StoreContents(copy, mode), StoreContents(store, mode));
        // Each table annotation comes back with its owner where the form holds it.
        for (WORD t = 0; t < copy.GetTableCount(); ++t) {
            for (int i = 0; i < copy.GetTable(t)->GetObjectCount(); ++i) {
                // The early form holds no owner, so a table annotation read from it has owner 0.
                EXPECT_EQ(copy.GetTable(t)->GetEntry(i)->object->GetOwnerId(),
                          mode == kPDModeLatest ? doc.m_localUser : 0u);
            }
        }
        // Read without the codec, the records make nothing.
        PDSetRecordCodec(nullptr);
        // Records that cannot be decoded are left out without failing the read: ReadTables still
        // returns true, and the first table exists with no objects.
        BytesArchive again(bytes);
        CPDPageObjectStore undecoded(&doc, 1);
        ASSERT_TRUE(undecoded.ReadTables(again, mode));
        EXPECT_EQ(undecoded.GetTable(0)->GetObjectCount(), 0);
        // Needed for the next round of the loop, which writes encoded records again.
        PDSetRecordCodec(&kStoreTestCodec);
    }
}

TEST(PageObjectStore, EncodedChainPointingBackEndsTheRead) {
    EncodedStoreScope codec;
    TestDocument doc;
    CPDPageObjectStore store(&doc, 1);
    FillTwoTables(doc, store);
    CPDMemArchive out;
    ASSERT_TRUE(store.WriteTables(out, kPDModeLatest));
    Bytes chained = ArchiveBytes(out);
    DWORD next = 0;
    // The first table starts at byte 0, so its slot is at kNextSlot itself. The value found there
    // is where the second table starts. The slot is not aligned, hence memcpy.
    std::memcpy(&next, chained.data() + kNextSlot, 4);
    ASSERT_GT(next, 0u);
    DWORD last = 0;
    std::memcpy(&last, chained.data() + next + kNextSlot, 4);
    // All bits set marks the last table of the chain.
    EXPECT_EQ(last, 0xFFFFFFFFu);
    // Each case overwrites one slot. Position 0 is the first table, so a 0 in the second table's
    // slot points back to it and a 0 in the first's points at itself. The read keeps the tables
    // met so far, which is 2 or 1, and still succeeds.
    struct Case {
        const char* name;
        DWORD at;
        DWORD next;
        size_t tables;
    } cases[] = {
        {"as written", next + kNextSlot, last, 2},
        {"second back to the first", next + kNextSlot, 0, 2},
        {"first at itself", kNextSlot, 0, 1},
        {"first outside", kNextSlot, 0x7FFFFFF0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = chained;
        std::memcpy(bytes.data() + c.at, &c.next, 4);
        BytesArchive ar(bytes);
        CPDPageObjectStore read(&doc, 1);
        ASSERT_TRUE(read.ReadTables(ar, kPDModeLatest));
        EXPECT_EQ(read.GetTableCount(), c.tables);
    }
}

TEST(PageObjectStore, TwoTablesAndThreePointersRoundTripWhole) {
    TestDocument doc;
    CPDPageObjectStore drawn(&doc, 1);
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(drawn.AddObject(Stroke(&doc, doc.m_localUser, kStrokePoints)), 0u);
    }
    // Once saved, the table records more than an annotation table takes, so the next strokes
    // need a second table.
    CPDPageObjectStore reopened(&doc, 1);
    ReadStore(reopened, WriteStore(drawn));
    ASSERT_EQ(reopened.GetTableCount(), 1);
    EXPECT_GT(reopened.GetTable(0)->GetRecordedDataSize(), kPDAnnoTableDataLimit);
    // The recorded size is already over the limit, so this stroke opens table 1, and the table
    // bits of its key say so.
    DWORD later = reopened.AddObject(Stroke(&doc, doc.m_localUser, kStrokePoints));
    reopened.AddObject(Stroke(&doc, doc.m_localUser, 10));
    ASSERT_EQ(reopened.GetTableCount(), 2);
    EXPECT_EQ(later >> kPDKeyTableShift, 1u);
    // These pointers belong to foreign users and bring their own keys. The store keeps them, so
    // each add returns the key that was given.
    for (DWORD key : {1u, 2u, 3u}) {
        std::u16string name = u"user " + std::u16string(1, static_cast<char16_t>(u'0' + key));
        ASSERT_EQ(reopened.AddLooseObject(Pointer(&doc, kOtherUser + key, key, name)), key);
    }
    Bytes bytes = WriteStore(reopened);

    CPDPageObjectStore copy(&doc, 1);
    ReadStore(copy, bytes);
    ASSERT_EQ(copy.GetTableCount(), 2);
    EXPECT_EQ(copy.GetTable(0)->GetObjectCount(), 5);
    EXPECT_EQ(copy.GetTable(1)->GetObjectCount(), 2);
    ASSERT_EQ(copy.GetLooseCount(), 3);
    // A loose object is found by key and owner together; user 3's pointer has key 3 and owner
    // kOtherUser + 3.
    auto* third = static_cast<CPDAnnoPointer*>(copy.FindLooseObject(3, kOtherUser + 3));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->GetName(), u"user 3");
    EXPECT_EQ(third->GetRecord().x, 30);
    // Table records carry no owner; the key comes back.
    EXPECT_EQ(copy.GetTable(1)->GetEntry(0)->key, later);
    // Writing the copy again must give identical bytes, which covers the fields not checked one by
    // one above.
    EXPECT_EQ(WriteStore(copy), bytes);
}

TEST(PageObjectStore, KeysForLocalAnnotationsOnly) {
    TestDocument doc;
    CPDPageObjectStore store(&doc, 0);
    DWORD key = store.AddObject(Stroke(&doc, doc.m_localUser, 2));
    // The high part is the table's index, 0 for the first table. The low part starts at 1, so a
    // valid key differs from 0, which AddObject returns for a refusal.
    EXPECT_EQ(KeyHighPart(key), 0);
    EXPECT_GE(KeyLowPart(key), 1);
    EXPECT_NE(store.FindObject(key, doc.m_localUser), nullptr);
    // The key alone is not enough: the same key asked for under another owner finds nothing.
    EXPECT_EQ(store.FindObject(key, kOtherUser), nullptr);

    // A refused annotation stays with the caller, so a unique_ptr holds it. Accepted ones are
    // passed as plain new objects because the store takes them over.
    std::unique_ptr<CPDAnnoFreehand> foreign(Stroke(&doc, kOtherUser, 2));
    EXPECT_EQ(store.AddObject(foreign.get()), 0u);

    EXPECT_TRUE(store.RemoveObject(key, doc.m_localUser));
    EXPECT_TRUE(store.IsEmpty());
    // Removing the last annotation takes its table away as well, so there is no current table
    // left.
    EXPECT_EQ(store.GetCurrentTable(), nullptr);
}

TEST(PageObjectStore, LoosePointersByOwnerAndKey) {
    TestDocument doc;
    CPDPageObjectStore store(&doc, 0);
    // The two refusals mirror each other. A foreign pointer must bring the key its user gave it,
    // while a local one must come without a key, because the store assigns it.
    std::unique_ptr<CPDAnnoPointer> unkeyedForeign(Pointer(&doc, kOtherUser, 0, u"x"));
    std::unique_ptr<CPDAnnoPointer> keyedLocal(Pointer(&doc, doc.m_localUser, 9, u"x"));
    EXPECT_EQ(store.AddLooseObject(unkeyedForeign.get()), 0u);
    EXPECT_EQ(store.AddLooseObject(keyedLocal.get()), 0u);
    DWORD key = store.AddLooseObject(Pointer(&doc, doc.m_localUser, 0, u"me"));
    EXPECT_NE(key, 0u);
    // The store holds nothing but a loose pointer here, and the query with 0 as its second
    // argument counts it.
    EXPECT_TRUE(store.HasObjectsOf(0, 0, doc.m_localUser));
    EXPECT_TRUE(store.RemoveLooseObject(key, doc.m_localUser));
    EXPECT_EQ(store.GetLooseCount(), 0);
}

// The annotation query: with the flag any table counts; without it the owner's own
// annotations, while the application's switch is set (from its construction on). No
// application, or its switch cleared: none.
TEST(PageObjectStore, WithoutTheFlagTheOwnersOwnAnnotationsCountWhileTheApplicationsSwitchIsSet) {
    TestDocument doc;
    CPDPageObjectStore store(&doc, 0);
    ASSERT_NE(store.AddObject(Stroke(&doc, doc.m_localUser, 2)), 0u);
    // The second argument stays 2 throughout, so the flag, the owner and the application's state
    // are what changes the answers.
    const auto query = [&](BYTE flag, DWORD owner) { return store.HasObjectsOf(flag, 2, owner); };
    EXPECT_FALSE(query(0, doc.m_localUser)) << "no application";
    EXPECT_TRUE(query(1, kOtherUser));
    {
        // The block bounds the application's life: constructing it turns the owner's query on, and
        // its end turns the query off again.
        CDvApp app;
        EXPECT_TRUE(query(0, doc.m_localUser));
        EXPECT_FALSE(query(0, kOtherUser));
        // With the flag the owner does not matter: a user without annotations here still gets
        // true.
        EXPECT_TRUE(query(1, kOtherUser));
        // Clearing the switch affects the query without the flag; the one with it goes on
        // answering true.
        app.m_reservedSwitch = 0;
        EXPECT_FALSE(query(0, doc.m_localUser));
        EXPECT_TRUE(query(1, doc.m_localUser));
    }
    EXPECT_FALSE(query(0, doc.m_localUser)) << "the application is gone";
    CPDPageObjectStore empty(&doc, 1);
    // An application with its switch set is present again, so the two false answers can come only
    // from the store being empty.
    CDvApp app;
    EXPECT_FALSE(empty.HasObjectsOf(0, 2, doc.m_localUser));
    EXPECT_FALSE(empty.HasObjectsOf(1, 2, doc.m_localUser));
}

TEST(PageObjectStore, ChainsThatPointBackOrOutsideEndTheRead) {
    TestDocument doc;
    CPDPageObjectStore drawn(&doc, 0);
    drawn.AddObject(Stroke(&doc, doc.m_localUser, 2));
    // Two short strokes would share one table, so a second table is added by hand and filled
    // directly. It needs its kind set to be an annotation table like the first.
    drawn.AddTable(new CPDObjectTable());
    drawn.GetTable(1)->SetKind(kPDTableAnnotations);
    drawn.GetTable(1)->AddObject(Stroke(&doc, doc.m_localUser, 3));
    CPDMemArchive out;
    ASSERT_TRUE(drawn.Write(out, kPDModeLatest));
    Bytes chained = ArchiveBytes(out);
    DWORD next = 0;
    std::memcpy(&next, chained.data() + kNextSlot, 4);
    ASSERT_GT(next, 0u);

    // Position 4 lies inside the first table's own bytes. 0x7FFFFFF0 is positive but far beyond
    // the data, and 0x80000000 is negative as a signed number, so a check against the upper end
    // alone would let it through.
    struct Case {
        const char* name;
        DWORD next;
        int tables;
    } cases[] = {
        {"forward", next, 2},
        {"at itself", 0, 1},
        {"back into itself", 4, 1},
        {"outside", 0x7FFFFFF0, 1},
        {"negative", 0x80000000, 1},
    };
    for (const Case& c : cases) {
        Bytes bytes = chained;
        std::memcpy(bytes.data() + kNextSlot, &c.next, 4);
        BytesArchive ar(bytes);
        CPDPageObjectStore read(&doc, 0);
        // A bad position ends the chain without failing the read, and the first table is kept.
        ASSERT_TRUE(read.Read(ar, kPDModeLatest)) << c.name;
        EXPECT_EQ(read.GetTableCount(), c.tables) << c.name;
    }
}

TEST(PageObjectStore, LooseCountBeyondTheBytesReadsWhatIsThere) {
    TestDocument doc;
    CPDPageObjectStore store(&doc, 0);
    store.AddLooseObject(Pointer(&doc, kOtherUser, 5, u"a"));
    CPDMemArchive out;
    store.WriteLooseObjects(out, kPDModeLatest);
    Bytes bytes = ArchiveBytes(out);
    // The archive holds loose objects alone, so its first four bytes are their count, which now
    // reads as 0xFFFFFFFF. Reading has to stop at the end of the data and keep the one pointer
    // that is there.
    std::memset(bytes.data(), 0xFF, 4);
    BytesArchive ar(bytes);
    CPDPageObjectStore read(&doc, 0);
    EXPECT_TRUE(read.ReadLooseObjects(ar, kPDModeLatest));
    EXPECT_EQ(read.GetLooseCount(), 1);
}

TEST(PageObjectStore, EmptyingAnEarlierTableKeepsTheLaterTablesKeysValid) {
    TestDocument doc;
    CPDPageObjectStore store(&doc, 0);
    DWORD small = store.AddObject(Stroke(&doc, doc.m_localUser, 2));
    // Bigger than an annotation table takes: it starts a table of its own.
    DWORD big = store.AddObject(Stroke(&doc, doc.m_localUser, kPDAnnoTableDataLimit + 1));
    // Each point takes more than one byte, so a stroke with one point more than the limit is over
    // it by itself. The key's table bits must be 1.
    ASSERT_EQ(big >> kPDKeyTableShift, 1u);
    // This empties table 0, which has to stay in place: the big stroke's key names table 1, and
    // closing the gap would move that stroke to index 0, where its key no longer finds it.
    ASSERT_TRUE(store.RemoveObject(small, doc.m_localUser));
    ASSERT_NE(store.FindObject(big, doc.m_localUser), nullptr);
    // New annotations go after the last table; the big one still comes out by its key.
    DWORD later = store.AddObject(Stroke(&doc, doc.m_localUser, 3));
    // The new annotation can be found while the empty table still stands before it.
    EXPECT_NE(store.FindObject(later, doc.m_localUser), nullptr);
    ASSERT_TRUE(store.RemoveObject(big, doc.m_localUser));
    ASSERT_TRUE(store.RemoveObject(later, doc.m_localUser));
    // Tables left empty at the end go, and with them the empty one before them.
    EXPECT_TRUE(store.IsEmpty());
    EXPECT_EQ(store.GetCurrentTable(), nullptr);

    DWORD first = store.AddObject(Stroke(&doc, doc.m_localUser, 2));
    // Sets up two filled tables again, so that RemoveLocalObjects is tested on more than one.
    DWORD second = store.AddObject(Stroke(&doc, doc.m_localUser, kPDAnnoTableDataLimit + 1));
    ASSERT_EQ(second >> kPDKeyTableShift, 1u);
    store.RemoveLocalObjects();
    EXPECT_TRUE(store.IsEmpty());
    // The key given out before the removal must find nothing afterwards.
    EXPECT_EQ(store.FindObject(first, doc.m_localUser), nullptr);
}
