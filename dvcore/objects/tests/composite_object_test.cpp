// The composite object: its stored forms with many, missing and hostile children, its
// text, and drawing the shapes it holds.
#include "composite_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "../../model/memory.h"
#include "drawing_surface.h"
#include "object_table.h"
#include "record_round_trip.h"
#include "simple_objects.h"
#include "text_body.h"
#include "text_frame.h"

namespace {

// The shapes are added to the page, while each test holds its composite itself. A composite can
// therefore be destroyed before its shapes or after them, and both orders are tested.
class CompositeOnPage : public ::testing::Test, public ShapePage {
protected:
    // A composite with count plain autoshapes at (10 i, 20 i), keys recorded in order.
    std::unique_ptr<CPDCompositeObject> MakeComposite(int count) {
        auto composite = std::make_unique<CPDCompositeObject>();
        composite->SetDocument(&m_doc);
        CPDCompositePlacement placement;
        placement.flags = 0x03;
        placement.x = 100;
        placement.y = 200;
        placement.width = 300;
        placement.height = 400;
        placement.angle = 450;
        placement.sortKey = 7;
        placement.actionKey = 0x11;
        placement.placeholderKey = 0x22;
        placement.placementKind = 3;
        composite->SetPlacement(placement);
        for (int i = 0; i < count; ++i) {
            CPDPlainAutoShape* shape = AddAutoShape(1, 0x00100010, kPDShapeNoKey, kPDShapeNoKey);
            // The largest count used is 300, so the positions reach 2990 and 5980 and fit in a
            // SHORT.
            CPDCompositeChild entry{SHORT(10 * i), SHORT(20 * i), shape, shape->GetKey()};
            EXPECT_TRUE(composite->AddChild(&entry));
            m_keys.push_back(shape->GetKey());
        }
        // The stored count is a single byte, so it stops at 255; children beyond that are counted
        // in a separate field later in the record.
        composite->SetStoredChildCount(BYTE(count > 255 ? 255 : count));
        return composite;
    }

    // Filled in child order, so the expected bytes can be built and children compared after the
    // composite that was written is gone.
    std::vector<DWORD> m_keys;
};

// An object-table kind of the page's own objects.
constexpr DWORD kTestCompositeTableKind = 2;

// Eight bytes for each entry: two words for the position and a double word for the key.
Bytes ChildEntry(SHORT x, SHORT y, DWORD key) {
    Bytes out;
    AppendWord(out, WORD(x));
    AppendWord(out, WORD(y));
    AppendDWord(out, key);
    return out;
}

// The common body: flags, count, placement, keys, optional display rectangle, then entries.
Bytes CommonBody(BYTE flags, BYTE count) {
    // 26 bytes without rectangle or entries: two single bytes, six words and three keys. The
    // values are those MakeComposite sets, so the same helper serves both the writing and the
    // reading tests.
    Bytes out = {flags, count};
    for (WORD v : {100, 200, 300, 400, 450, 7}) {
        AppendWord(out, v);
    }
    // The action key that MakeComposite sets. The two keys after it are ones it leaves unset, and
    // these are stored as 0xFFFFFFFF.
    AppendDWord(out, 0x11);
    AppendDWord(out, 0xFFFFFFFF);
    AppendDWord(out, 0xFFFFFFFF);
    return out;
}

}  // namespace

TEST_F(CompositeOnPage, ThreeHundredChildrenRoundTripInOrder) {
    // 300 is more than the one-byte count can hold, so the record has to split its entries.
    std::unique_ptr<CPDCompositeObject> composite = MakeComposite(300);
    const Bytes bytes = WriteRecord(*composite, kPDModeLatest);

    // 255 entries in the common body, the other 45 after the placement kind.
    Bytes expected = CommonBody(0x43, 255);
    for (int i = 0; i < 255; ++i) {
        const Bytes e = ChildEntry(SHORT(10 * i), SHORT(20 * i), m_keys[size_t(i)]);
        expected.insert(expected.end(), e.begin(), e.end());
    }
    // The fields after the common body: placeholder key, placement kind, then a four-byte count of
    // the further children, 300 - 255 = 45.
    AppendDWord(expected, 0x22);
    AppendWord(expected, 3);
    AppendDWord(expected, 45);
    for (int i = 255; i < 300; ++i) {
        const Bytes e = ChildEntry(SHORT(10 * i), SHORT(20 * i), m_keys[size_t(i)]);
        expected.insert(expected.end(), e.begin(), e.end());
    }
    EXPECT_EQ(LatestBody(bytes), expected);

    // Destroyed before the record is read back, because a shape belongs to one composite at a
    // time. While this one held the shapes, the new one could not bind them.
    composite.reset();
    std::unique_ptr<CPDCompositeObject> back = ReadAs<CPDCompositeObject>(bytes, &m_doc, kPDModeLatest);
    ASSERT_TRUE(back);
    // The page that holds the composite binds its entries once its tables are read.
    back->BindChildren(m_page);
    // An assertion and not an expectation, since the loop dereferences each child without testing
    // the pointer.
    ASSERT_EQ(back->GetChildCount(), 300);
    for (WORD i = 0; i < 300; ++i) {
        const CPDCompositeChild* child = back->GetChildAt(i);
        ASSERT_TRUE(child->object);
        EXPECT_EQ(child->object->GetKey(), m_keys[i]);
        EXPECT_EQ(child->x, SHORT(10 * i));
        auto* shape = static_cast<CPDShape*>(child->object);
        EXPECT_EQ(shape->GetParentComposite(), back.get());
        // The shape keeps a position of its own, which has to agree with the entry that holds it.
        EXPECT_EQ(shape->GetPosition()->y, SHORT(20 * i));
    }
    // Index 300 is one past the last child; the answer is null and not a read beyond the list.
    EXPECT_EQ(back->GetChildAt(300), nullptr);
    EXPECT_EQ(back->GetPlacement()->placementKind, 3u);
    // Writing the bound composite again gives the same bytes, so neither reading nor binding has
    // changed anything that is stored.
    EXPECT_EQ(WriteRecord(*back, kPDModeLatest), bytes);
}

// The page's show and the animation's visibility live only at run time: a new object is
// shown and visible, not playing a build, and neither changes what is written.
TEST_F(CompositeOnPage, RuntimeVisibilityIsShownByDefaultAndNeverWritten) {
    std::unique_ptr<CPDCompositeObject> composite = MakeComposite(3);
    EXPECT_TRUE(composite->IsShownOnPage());
    EXPECT_TRUE(composite->IsVisibleUnderAnimation());
    // IsShown tells whether a build step is playing, so it starts false while the other two start
    // true.
    EXPECT_FALSE(composite->IsShown());
    // Both forms are written before any flag changes. Each flag is then turned from its default,
    // so a flag that reached the record would show up as a difference.
    const Bytes latest = WriteRecord(*composite, kPDModeLatest);
    const Bytes early = WriteRecord(*composite, kPDModeEarly);
    composite->SetVisibleUnderAnimation(false);
    composite->ShowOnPage(false);
    composite->SetShown(true);
    EXPECT_FALSE(composite->IsShownOnPage());
    EXPECT_FALSE(composite->IsVisibleUnderAnimation());
    EXPECT_EQ(WriteRecord(*composite, kPDModeLatest), latest);
    EXPECT_EQ(WriteRecord(*composite, kPDModeEarly), early);
    std::unique_ptr<CPDCompositeObject> back = ReadAs<CPDCompositeObject>(latest, &m_doc, kPDModeLatest);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->IsShownOnPage());
    EXPECT_TRUE(back->IsVisibleUnderAnimation());
    EXPECT_FALSE(back->IsShown());
}

TEST_F(CompositeOnPage, EarlyFormKeepsTheCommonBodyOnly) {
    std::unique_ptr<CPDCompositeObject> composite = MakeComposite(3);
    const Bytes bytes = WriteRecord(*composite, kPDModeEarly);
    // Frees the shapes for the composite read next, which could not bind them otherwise.
    composite.reset();
    std::unique_ptr<CPDCompositeObject> back = ReadAs<CPDCompositeObject>(bytes, &m_doc, kPDModeEarly);
    ASSERT_TRUE(back);
    back->BindChildren(m_page);
    ASSERT_EQ(back->GetChildCount(), 3);
    EXPECT_EQ(back->GetChildAt(2)->object->GetKey(), m_keys[2]);
    // MakeComposite set 0x22 and kind 3. The early form stores neither, so reading leaves both at
    // zero, while the angle is part of the common body and survives.
    EXPECT_EQ(back->GetPlacement()->placeholderKey, 0u);
    EXPECT_EQ(back->GetPlacement()->placementKind, 0u);
    EXPECT_EQ(back->GetPlacement()->angle, 450);
    EXPECT_EQ(WriteRecord(*back, kPDModeEarly), bytes);
}

TEST_F(CompositeOnPage, StoredRecordsComeBackByteForByte) {
    const DWORD present = AddAutoShape(1, 0x00100010, kPDShapeNoKey, kPDShapeNoKey)->GetKey();
    // Flag 0x80 announces the display rectangle, four words that stand between the common body and
    // the first entry.
    Bytes withRect = CommonBody(0x80, 2);
    for (WORD v : {1, 2, 3, 4}) {
        AppendWord(withRect, v);
    }
    const Bytes a = ChildEntry(5, 6, present);
    // No object has this key. The entry must still be kept, or saving a document with a missing
    // child would lose the reference.
    const Bytes missing = ChildEntry(7, 8, 0x3FFF0);
    withRect.insert(withRect.end(), a.begin(), a.end());
    withRect.insert(withRect.end(), missing.begin(), missing.end());

    // The fields after the common body are optional from the end, so a record may stop after any
    // of them. The composite has to remember how far its record went and write no more than that.
    struct Case {
        const char* name;
        Bytes body;
    } cases[] = {
        {"common body alone", CommonBody(0, 0)},
        {"placeholder key only", [] {
             Bytes b = CommonBody(0, 0);
             AppendDWord(b, 9);
             return b;
         }()},
        {"key and kind", [] {
             Bytes b = CommonBody(0, 0);
             AppendDWord(b, 9);
             AppendWord(b, 2);
             return b;
         }()},
        {"display rectangle and a key that names nothing", withRect},
        {"a byte too few for the kind", [] {
             Bytes b = CommonBody(0, 0);
             AppendDWord(b, 9);
             // One byte can't hold the two-byte kind. It is kept as it stands and written back,
             // not dropped or filled up to a word.
             b.push_back(0x5A);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes record = LatestRecord(kPDTypeComposite, 3, c.body);
        std::unique_ptr<CPDCompositeObject> read = ReadAs<CPDCompositeObject>(record, &m_doc, kPDModeLatest);
        ASSERT_TRUE(read);
        // BindChildren is never called here, so the entries are written from their stored keys
        // alone.
        EXPECT_EQ(LatestBody(WriteRecord(*read, kPDModeLatest)), c.body);
    }
}

TEST_F(CompositeOnPage, PlacementKindOutsideItsRangeIsWrittenAsZero) {
    // 3 and 5 are kept and 7 becomes 0, so a kind out of range is replaced and not cut down to the
    // nearest allowed one. The record itself still reads without failing.
    for (auto [stored, written] : {std::pair{7, 0}, {3, 3}, {5, 5}}) {
        Bytes body = CommonBody(0, 0);
        AppendDWord(body, 9);
        AppendWord(body, WORD(stored));
        std::unique_ptr<CPDCompositeObject> read =
            ReadAs<CPDCompositeObject>(LatestRecord(kPDTypeComposite, 3, body), &m_doc, kPDModeLatest);
        ASSERT_TRUE(read);
        const Bytes out = LatestBody(WriteRecord(*read, kPDModeLatest));
        // With no further children the kind is the last field, so it occupies the final two bytes
        // of the body.
        EXPECT_EQ(PDGetU16(out.data(), int(out.size()) - 2), written) << stored;
    }
}

TEST_F(CompositeOnPage, HostileCountsFailWithoutReadingPastTheRecord) {
    struct Case {
        const char* name;
        Bytes body;
    } cases[] = {
        {"stored count beyond the record", CommonBody(0, 200)},
        {"further children beyond the record", [] {
             Bytes b = CommonBody(0, 0);
             AppendDWord(b, 9);
             AppendWord(b, 0);
             // At eight bytes an entry this count asks for about 34 billion bytes. It has to be
             // compared with what is left in the record before memory is reserved or entries are
             // read.
             AppendDWord(b, 0xFFFFFFFF);
             return b;
         }()},
        {"further children one short", [] {
             Bytes b = CommonBody(0, 0);
             AppendDWord(b, 9);
             AppendWord(b, 0);
             // Two children are announced but only one entry of eight bytes follows, so the first
             // is complete and the failure comes at the second.
             AppendDWord(b, 2);
             const Bytes e = ChildEntry(1, 2, 3);
             b.insert(b.end(), e.begin(), e.end());
             return b;
         }()},
        {"common body cut short", Bytes{0, 0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BytesArchive ar(LatestRecord(kPDTypeComposite, 3, c.body));
        // ReadObject makes the object from the record's start and leaves the body to Read.
        // Creation therefore succeeds in each case and only the second call fails.
        std::unique_ptr<CPDObject> object(ReadObject(ar, &m_doc, kPDModeLatest));
        ASSERT_TRUE(object);
        EXPECT_FALSE(object->Read(ar, kPDModeLatest));
        // A failed read leaves no children behind, even in the case where one whole entry was
        // present.
        EXPECT_EQ(static_cast<CPDCompositeObject*>(object.get())->GetChildCount(), 0);
    }
}

// A shape belongs to one composite. Stored bytes that name it in two keep it in the first;
// the second entry stays unbound with its key, so that neither composite holds the shape
// after it is gone.
TEST_F(CompositeOnPage, AShapeStoredInTwoCompositesStaysWithTheFirst) {
    CPDPlainAutoShape* shape = AddAutoShape(1, 0x00100010, kPDShapeNoKey, kPDShapeNoKey);
    const DWORD key = shape->GetKey();
    Bytes first = CommonBody(0, 1);
    Bytes second = CommonBody(0, 1);
    // The same key as in the first entry, but another position, so the two records can be told
    // apart when they are written back.
    const Bytes a = ChildEntry(5, 6, key);
    const Bytes b = ChildEntry(7, 8, key);
    first.insert(first.end(), a.begin(), a.end());
    second.insert(second.end(), b.begin(), b.end());
    Bytes records = LatestRecord(kPDTypeComposite, 3, first);
    const Bytes secondRecord = LatestRecord(kPDTypeComposite, 4, second);
    records.insert(records.end(), secondRecord.begin(), secondRecord.end());
    // The page's object table: header (size, count, data size, kind, value, id, page, next),
    // then both composites.
    Bytes table = {23};
    // The leading 23 is the header's own size: 1 for that byte, 12 for size fields and kind, 6 for
    // the three words and 4 for the last field.
    AppendDWord(table, 2);
    // The size covers both records together, so it can only be written once they have been joined.
    AppendDWord(table, DWORD(records.size()));
    AppendDWord(table, kTestCompositeTableKind);
    AppendWord(table, 0);
    AppendWord(table, 1);
    AppendWord(table, m_page->GetPageNumber());
    AppendDWord(table, 0xFFFFFFFF);
    table.insert(table.end(), records.begin(), records.end());

    auto composites = std::make_unique<CPDObjectTable>();
    composites->SetDocument(&m_doc);
    BytesArchive ar(table);
    // Reading the table makes the composites but binds nothing; their entries hold keys until
    // BindChildren is called.
    ASSERT_TRUE(composites->Read(ar, m_page, kPDModeLatest));
    ASSERT_EQ(composites->GetObjectCount(), 2);
    auto* owner = dynamic_cast<CPDCompositeObject*>(composites->GetEntry(0)->object);
    auto* other = dynamic_cast<CPDCompositeObject*>(composites->GetEntry(1)->object);
    ASSERT_TRUE(owner && other);
    // The page binds its composites in the order its tables hold them.
    owner->BindChildren(m_page);
    // The order decides the owner. The first composite has already taken the shape, so this call
    // finds it held and leaves its entry unbound; with the calls swapped the other composite would
    // win.
    other->BindChildren(m_page);
    ASSERT_EQ(owner->GetChildCount(), 1);
    ASSERT_EQ(other->GetChildCount(), 1);
    EXPECT_EQ(owner->GetChildAt(0)->object, shape);
    EXPECT_EQ(shape->GetParentComposite(), owner);
    EXPECT_EQ(other->GetChildAt(0)->object, nullptr);
    EXPECT_EQ(other->GetChildAt(0)->key, key);
    // The unbound entry is written from its key, so saving loses nothing although the composite
    // doesn't hold the shape.
    EXPECT_EQ(LatestBody(WriteRecord(*other, kPDModeLatest)), second);

    // The shape dies before the composites: it leaves the one that holds it, and the other
    // never pointed at it.
    m_page->DeleteAllTables();
    // A dying shape takes its entry only out of the composite it is bound to. The other keeps its
    // entry, key included.
    EXPECT_EQ(owner->GetChildCount(), 0);
    ASSERT_EQ(other->GetChildCount(), 1);
    EXPECT_EQ(other->GetChildAt(0)->object, nullptr);
    // Destroyed here on purpose, with the shape already gone, so the composites' destructor runs
    // when there is no child left to detach.
    composites.reset();
}

TEST_F(CompositeOnPage, ChildrenLeaveTheirCompositeEitherWay) {
    std::unique_ptr<CPDCompositeObject> composite = MakeComposite(2);
    // These pointers stay valid after the composite is destroyed, since the page holds the shapes.
    auto* first = static_cast<CPDShape*>(composite->GetChildAt(0)->object);
    auto* second = static_cast<CPDShape*>(composite->GetChildAt(1)->object);
    // The move is packed with x in the low word and y in the high one, each signed: 0xFFFE is -2.
    // The second shape goes from (10, 20) to (13, 18).
    composite->MoveChildrenBy(0xFFFE0003);  // (3, -2)
    EXPECT_EQ(second->GetPosition()->x, 13);
    EXPECT_EQ(second->GetPosition()->y, 18);
    // With two children the valid indexes are 0 and 1. An index past the end and a null entry are
    // refused, not treated as errors that stop the program.
    EXPECT_FALSE(composite->RemoveChildAt(2));
    EXPECT_FALSE(composite->AddChild(nullptr));
    composite.reset();
    // The destructor clears each child's link to its parent. A link left in place would have the
    // shape reach into freed memory when it is deleted later.
    EXPECT_EQ(first->GetParentComposite(), nullptr);
    EXPECT_EQ(second->GetParentComposite(), nullptr);
}

// A shape deleted while a composite holds it takes every entry naming it out of the
// composite; the other children keep their entries and their order.
TEST_F(CompositeOnPage, ADeletedShapeLeavesItsComposite) {
    std::unique_ptr<CPDCompositeObject> composite = MakeComposite(1);
    // Not added to the page, because the test deletes it by hand and the page would otherwise hold
    // a dead object.
    auto* leaving = new CPDPlainAutoShape();
    CPDPlainAutoShape* staying = AddAutoShape(1, 0x00100010, kPDShapeNoKey, kPDShapeNoKey);
    // The leaving shape is named twice, on both sides of the staying one. Removing only the first
    // match, or skipping an entry after a removal, would leave a dangling pointer.
    const CPDCompositeChild entries[] = {{1, 2, leaving, 0x91}, {3, 4, staying, staying->GetKey()},
                                         {5, 6, leaving, 0x92}};
    for (const CPDCompositeChild& entry : entries) {
        ASSERT_TRUE(composite->AddChild(&entry));
    }
    ASSERT_EQ(composite->GetChildCount(), 4);
    // Remembered before the deletion to show that the child in front of the removed entries
    // doesn't move.
    auto* first = composite->GetChildAt(0)->object;
    delete leaving;
    // Two of the four entries named the deleted shape, so two remain and the staying one moves
    // from index 2 to 1.
    ASSERT_EQ(composite->GetChildCount(), 2);
    EXPECT_EQ(composite->GetChildAt(0)->object, first);
    EXPECT_EQ(composite->GetChildAt(1)->object, staying);
    EXPECT_EQ(composite->GetChildAt(1)->x, 3);
    EXPECT_EQ(composite->GetChildAt(1)->key, staying->GetKey());
    EXPECT_EQ(staying->GetParentComposite(), composite.get());
}

TEST_F(CompositeOnPage, TextJoinsChildrenWithTheChosenSeparator) {
    std::unique_ptr<CPDCompositeObject> composite = MakeComposite(3);
    EXPECT_EQ(composite->GetText(false, &m_doc), nullptr);  // no shape has text yet
    // The first and last shapes get a one-paragraph body; the middle one has none.
    for (WORD i : {WORD(0), WORD(2)}) {
        auto* shape = dynamic_cast<CPDShape*>(composite->GetChildAt(i)->object);
        ASSERT_NE(shape, nullptr);
        const std::u16string text = i == 0 ? u"T0" : u"T20";
        auto* frame = new CPDTextFrame();
        CPDTextFrameInfo info;
        // The frame counts characters, while the size passed to SetItems is in bytes: "T20" is 3
        // here and 6 there. No terminating zero is stored.
        info.textLength = DWORD(text.size());
        frame->SetFrameInfo(info);
        // Allocated with PDAlloc and handed to the frame; the test doesn't free it afterwards.
        auto* chars = static_cast<WCHAR*>(PDAlloc(DWORD(text.size() * 2)));
        std::memcpy(chars, text.data(), text.size() * 2);
        frame->SetItems(nullptr, 0, chars, DWORD(text.size() * 2));
        auto* body = new CPDTextBody();
        BYTE record[kPDTextBodyRecordSize] = {};
        // The count must agree with the single key in the list set below.
        PDSetU16(record, kPDTextBodyCount, 1);
        body->SetRecord(record);
        // The frame is added first, because the body refers to it by the key that Add returns. The
        // body is then linked to its shape in the same way.
        body->SetItemKeys({Add(frame)});
        shape->SetTextKey(Add(body));
    }
    // Without crlf the separator is the literal text #xd#xa, not control characters. One separator
    // appears and not two, so the middle shape without text adds no empty part.
    for (auto [crlf, expected] : {std::pair{false, "T0#xd#xaT20"}, {true, "T0\r\nT20"}}) {
        char* text = composite->GetText(crlf, &m_doc);
        ASSERT_TRUE(text);
        EXPECT_STREQ(text, expected);
        // The caller owns the returned string and releases it with PDFree.
        PDFree(text);
    }
    // A composite without children gives null, as does one whose shapes have no text, so a caller
    // has to test the pointer.
    CPDCompositeObject empty;
    EXPECT_EQ(empty.GetText(true, &m_doc), nullptr);
}

TEST_F(CompositeOnPage, DrawsItsRectangleWithFillAndOutline) {
    DrawingSurface surface(160, 160);
    // A pixel is 15 twips here: the entry at 300 lands on pixel 20, and 1500 twips make 100
    // pixels.
    surface.MapTwips();
    const DWORD fill = AddSolidFill(0, 0, 255);
    // 15 twips make the outline one pixel wide.
    const DWORD line = AddLine(15);
    CPDCompositeObject composite;
    composite.SetDocument(&m_doc);
    CPDPlainAutoShape* shape = AddAutoShape(1, 0x05DC05DC, fill, line);  // 1500 x 1500 twips
    CPDCompositeChild entry{300, 300, shape, shape->GetKey()};
    ASSERT_TRUE(composite.AddChild(&entry));
    // Taken before drawing, so the later comparison shows that each saved state of the context was
    // restored.
    const int depth = surface.SaveDepth();
    composite.Draw(surface.Dc(), 0);
    // The frame is (20, 20) to (120, 120) in pixels.
    EXPECT_EQ(surface.At(70, 70), kBlue);
    // A point on the left edge and, on the next line, one on the bottom edge. The two white points
    // after them lie outside the frame.
    EXPECT_EQ(surface.At(20, 70), kBlack);
    EXPECT_EQ(surface.At(70, 120), kBlack);
    EXPECT_EQ(surface.At(10, 70), kWhite);
    EXPECT_EQ(surface.At(130, 130), kWhite);
    EXPECT_EQ(surface.SaveDepth(), depth);
    EXPECT_EQ(GetMapMode(surface.Handle()), MM_ANISOTROPIC);
}

TEST_F(CompositeOnPage, PresentationClipsAnUnturnedTableToItsEntry) {
    m_doc.SetDocKind(kPDDocPresentation);
    // Angles are in tenths of a degree: 3600 is a full turn and counts as unturned, while 900 is a
    // quarter turn. An upright clip would cut a turned table wrongly, so none is set then.
    for (auto [rotation, clipped] : {std::pair{0, true}, {3600, true}, {900, false}}) {
        SCOPED_TRACE(rotation);
        auto* table = new CPDTableShape();
        // Width is in the low word, 0x28 or 40, and height in the high one, 0x14 or 20.
        table->SetSize(0x00140028);  // 40 x 20
        table->SetRotation(SHORT(rotation));
        table->SetNeedsClip(true);
        Add(table);
        // A block larger than the shape.
        auto* block = new CPDPatBltObject();
        PDPatBltRecord record;
        record.width = 100;
        record.height = 100;
        // 0xF0 is the raster operation that copies the brush, so what was on the surface before
        // has no influence on the result.
        record.rop = 0xF0;
        // The key has red in its lowest byte, as a COLORREF does, while the surface reports red as
        // 0xFF0000.
        record.brushKey = 0xFE0000FFu;  // red
        block->SetRecord(record);
        block->SetDocument(&m_doc);
        ASSERT_NE(table->AddObject(block), 0u);
        CPDCompositeObject composite;
        composite.SetDocument(&m_doc);
        CPDCompositeChild entry{10, 10, table, table->GetKey()};
        composite.AddChild(&entry);
        DrawingSurface surface(120, 120);
        composite.Draw(surface.Dc(), 0);
        // The entry at (10, 10) with 40 by 20 reaches to (50, 30). This is its far corner, so the
        // clip has to include the right and bottom edge.
        EXPECT_EQ(surface.At(50, 30), 0xFF0000u);
        // Inside the 100 by 100 block but outside the table, so it stays white only when the clip
        // is in force.
        EXPECT_EQ(surface.At(60, 60), clipped ? kWhite : 0xFF0000u);
        // The clip must not outlast the draw, or it would cut off whatever is drawn on the same
        // context next.
        EXPECT_EQ(surface.SaveDepth(), 0);
    }
}
