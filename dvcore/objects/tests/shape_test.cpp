// Shapes: the stored kinds in both record forms, hostile counts, table-shape keys, bounds,
// after-effects and the animated state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

#include "../../graphics/auto_shape_adjustments.h"
#include "../../document/tests/document_fixture.h"
#include "record_round_trip.h"
#include "shape_objects.h"

namespace {

// Size is packed as one DWORD with the width in the low word: 0x0190 is 400 and 0x00C8 is 200. The
// flags are replaced as a whole, so a test may call this again on the same shape to switch
// effects. The effect key is set even when the flags name no effect, which lets a test see whether
// the writer drops it.
void SetBase(CPDShape& shape, BYTE flags) {
    shape.SetFlags(flags);
    shape.SetSize(0x00C80190);  // 400 x 200
    // Rotation counts tenths of a degree, so 450 is 45 degrees.
    shape.SetRotation(450);
    shape.SetFillKey(0x40001);
    shape.SetLineKey(0x40002);
    shape.SetEffectKey(0x40003);
    shape.SetTextKey(0xFFFFFFFF);
}

// The base bytes as stored for SetBase with the given flags and effect key.
Bytes BaseBytes(BYTE kind, BYTE flags, DWORD effect) {
    // Multi-byte values are little-endian: 0x90 0x01 is width 400, 0xC8 0x00 is height 200 and
    // 0xC2 0x01 is rotation 450. With the four keys below the base is 8 + 4 * 4 = 24 bytes long,
    // the span that the tests cut out behind the header.
    Bytes out = {kind, flags, 0x90, 0x01, 0xC8, 0x00, 0xC2, 0x01};
    AppendDWord(out, 0x40001);
    AppendDWord(out, 0x40002);
    AppendDWord(out, effect);
    AppendDWord(out, 0xFFFFFFFF);
    return out;
}

// One stored shape kind with the bytes expected behind its base. Each call of make returns a new
// heap object that the caller must own.
struct KindCase {
    const char* name;
    std::function<CPDShape*()> make;
    Bytes kindBytes;       // stored behind the base, latest form
    // Left empty, this means the early form stores the same bytes as kindBytes.
    Bytes earlyKindBytes;  // early form, when it differs
    // A reference is enough here, because the objects that typeid refers to live until the program
    // ends.
    const std::type_info& type;
};

std::vector<KindCase> KindCases() {
    std::vector<KindCase> cases;
    cases.push_back({"plain", [] {
                         auto* s = new CPDPlainAutoShape();
                         BYTE type = 61;
                         s->SetShapeType(&type);
                         return s;
                     },
                     {61}, {}, typeid(CPDPlainAutoShape)});
    cases.push_back({"auto without adjustments", [] {
                         auto* s = new CPDAutoShape();
                         // The packed word holds the type in its low byte and the adjustment count
                         // in its high byte, so 5 means type 5 with no adjustments, stored as 5,
                         // 0.
                         WORD packed = 5;
                         s->SetShapeTypeAndCount(&packed);
                         return s;
                     },
                     {5, 0}, {}, typeid(CPDAutoShape)});
    cases.push_back({"auto with adjustments", [] {
                         auto* s = new CPDAutoShape();
                         // 0x0205 is type 5 with a count of 2, which has to agree with the two
                         // values set next. Each is stored in four bytes: 5400 is 0x1518, giving
                         // 0x18 0x15 0 0, and -7 becomes 0xF9 0xFF 0xFF 0xFF.
                         WORD packed = 0x0205;
                         s->SetShapeTypeAndCount(&packed);
                         s->SetAdjustments({5400, -7});
                         return s;
                     },
                     {5, 2, 0x18, 0x15, 0, 0, 0xF9, 0xFF, 0xFF, 0xFF}, {}, typeid(CPDAutoShape)});
    cases.push_back({"line", [] {
                         auto* s = new CPDLineShape();
                         // The in-memory record has an extra byte between the type and the 16-bit
                         // count. The stored form leaves it out, so {201, 0, 2, 0} is written as
                         // 201, 2, 0. Points follow as 16-bit pairs, where -3 is 0xFD 0xFF.
                         BYTE record[4] = {201, 0, 2, 0};
                         s->SetLineRecord(record);
                         s->SetPoints({{1, 2}, {-3, 400}});
                         return s;
                     },
                     {201, 2, 0, 1, 0, 2, 0, 0xFD, 0xFF, 0x90, 0x01}, {}, typeid(CPDLineShape)});
    cases.push_back({"freeform", [] {
                         auto* s = new CPDFreeformShape();
                         BYTE record[4] = {203, 0, 2, 0};
                         s->SetLineRecord(record);
                         // One segment byte goes with each vertex. All vertices are stored first
                         // and the segment bytes after them, so 1, 2 follow the coordinate 40.
                         s->SetGeometry({{10, 20}, {30, 40}}, {1, 2});
                         // Only the latest form carries this part: a four-byte count of 1, the
                         // point 5, 6 and its one-byte value. The early bytes stop after the
                         // segments, which is why this case needs its own earlyKindBytes.
                         s->SetSecondGeometry({{{5, 6}, 1}});
                         return s;
                     },
                     {203, 2, 0, 10, 0, 20, 0, 30, 0, 40, 0, 1, 2, 1, 0, 0, 0, 5, 0, 6, 0, 1},
                     {203, 2, 0, 10, 0, 20, 0, 30, 0, 40, 0, 1, 2}, typeid(CPDFreeformShape)});
    cases.push_back({"picture", [] {
                         auto* s = new CPDPictureShape();
                         BYTE record[kPDPictureRecordSize];
                         for (int i = 0; i < kPDPictureRecordSize; ++i) {
                             // Every byte gets a different value, 1 to 22, so a byte that is
                             // dropped or swapped shows up in the comparison.
                             record[i] = static_cast<BYTE>(i + 1);
                         }
                         s->SetPictureRecord(record);
                         return s;
                     },
                     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}, {},
                     typeid(CPDPictureShape)});
    cases.push_back({"media with value", [] {
                         auto* s = new CPDMediaShape();
                         // Of the eight bytes only the first and the last four are stored, so the
                         // expected bytes are 2 followed by 0x78 0x56 0x34 0x12.
                         BYTE record[8] = {2, 0, 0, 0, 0x78, 0x56, 0x34, 0x12};
                         s->SetRecord(record);
                         return s;
                     },
                     {2, 0x78, 0x56, 0x34, 0x12}, {}, typeid(CPDMediaShape)});
    cases.push_back({"media kind 3", [] {
                         auto* s = new CPDMediaShape();
                         // Kind 3 stores no value. The four ones are there to show that they do
                         // not reach the record.
                         BYTE record[8] = {3, 0, 0, 0, 1, 1, 1, 1};
                         s->SetRecord(record);
                         return s;
                     },
                     {3}, {}, typeid(CPDMediaShape)});
    cases.push_back({"table without tables", [] { return new CPDTableShape(); }, {0, 0}, {}, typeid(CPDTableShape)});
    return cases;
}

}  // namespace

// Checks the writer against hand-built bytes first, and only then reads the record back. A reader
// and writer that made the same mistake would pass a plain round trip, but not the comparison with
// the expected bytes.
TEST(ShapeKinds, EveryKindRoundTripsByteExactInBothForms) {
    for (const KindCase& c : KindCases()) {
        for (BYTE mode : {kPDModeEarly, kPDModeLatest}) {
            SCOPED_TRACE(std::string(c.name) + (mode == kPDModeEarly ? " early" : " latest"));
            // Declared before the shapes that point to it, so it is destroyed after them.
            TestDocument doc;
            std::unique_ptr<CPDShape> shape(c.make());
            shape->SetDocument(&doc);
            // The shadow flag is needed for the effect key 0x40003 to be stored; without an effect
            // flag the expected key would be 0xFFFFFFFF.
            SetBase(*shape, kPDShapeShadowEffect);
            Bytes bytes = WriteRecord(*shape, mode);
            Bytes expected = BaseBytes(shape->GetKind(), kPDShapeShadowEffect, 0x40003);
            const Bytes& kind = mode == kPDModeEarly && !c.earlyKindBytes.empty() ? c.earlyKindBytes : c.kindBytes;
            expected.insert(expected.end(), kind.begin(), kind.end());
            // The early header of these records is 7 bytes long and the latest one 8. The header
            // is left out of the comparison and only the body is matched.
            int header = mode == kPDModeEarly ? 7 : 8;
            // The iterator arithmetic below is valid only when the record is at least as long as
            // its header.
            ASSERT_GE(bytes.size(), static_cast<size_t>(header));
            EXPECT_EQ(Bytes(bytes.begin() + header, bytes.end()), expected);

            std::unique_ptr<CPDObject> back = ReadRecord(bytes, &doc, mode);
            ASSERT_NE(back, nullptr);
            // typeid gives the dynamic class only for a reference or dereferenced pointer to a
            // polymorphic object, not for the pointer itself.
            const CPDObject& made = *back;
            EXPECT_EQ(typeid(made), c.type);
            // Writing the copy again shows any value the reader lost, even one that no getter is
            // asked for here.
            EXPECT_EQ(WriteRecord(*back, mode), bytes);
        }
    }
}

TEST(ShapeKinds, EffectKeyIsStoredOnlyWithAnEffectFlag) {
    TestDocument doc;
    CPDPlainAutoShape shape;
    shape.SetDocument(&doc);
    SetBase(shape, 0);
    Bytes bytes = WriteRecord(shape, kPDModeLatest);
    // SetBase did set effect key 0x40003, but with flags 0 the record holds 0xFFFFFFFF in its
    // place. Bytes 8 to 31 are the 24 base bytes behind the latest header.
    EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 32), BaseBytes(1, 0, 0xFFFFFFFF));
    SetBase(shape, kPDShapeThreeDEffect);
    bytes = WriteRecord(shape, kPDModeLatest);
    EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 32), BaseBytes(1, kPDShapeThreeDEffect, 0x40003));
}

// Uses one plain shape and one table to show which flags depend on the class. The hidden flag
// takes effect on the shape read back, while the clip flag is stored for both but obeyed only by
// the table.
TEST(ShapeKinds, StartsHiddenClipOnlyForTablesAndSavedSize) {
    TestDocument doc;
    CPDPlainAutoShape shape;
    shape.SetDocument(&doc);
    BYTE type = 61;
    shape.SetShapeType(&type);
    SetBase(shape, kPDShapeStartsHidden | kPDShapeClip);
    auto back = ReadAs<CPDPlainAutoShape>(WriteRecord(shape, kPDModeLatest), &doc, kPDModeLatest);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->IsVisible());
    // The stored flag only sets the state the shape starts with; it can be shown afterwards.
    back->SetVisible(true);
    EXPECT_TRUE(back->IsVisible());
    // The clip flag was set before writing, yet a plain shape reports that it needs no clipping.
    EXPECT_FALSE(back->NeedsClip());
    EXPECT_EQ(back->GetSize()->x, 400);
    CPDTableShape table;
    table.SetFlags(kPDShapeClip);
    EXPECT_TRUE(table.NeedsClip());
    table.SetNeedsClip(false);
    EXPECT_FALSE(table.NeedsClip());
}

TEST(ShapeKinds, CountsBeyondTheRecordFailTheRead) {
    // Each count asks for more than the bytes behind it can supply. The first wants 3 adjustments,
    // 12 bytes, and has 4. The second claims 65535 points and holds one, the third 16384 vertices,
    // and the last 0x0FFFFFFF entries with five bytes left.
    struct Case {
        const char* name;
        Bytes kindBytes;
    } cases[] = {
        {"auto adjustments", {5, 3, 1, 0, 0, 0}},
        {"line points", {201, 0xFF, 0xFF, 1, 0, 2, 0}},
        {"freeform vertices", {202, 0x00, 0x40, 1, 0, 2, 0, 1}},
        {"freeform second geometry", {202, 1, 0, 1, 0, 2, 0, 1, 0xFF, 0xFF, 0xFF, 0x0F, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDocument doc;
        // Kind 1 serves for all of these records. The class is picked by the type byte behind the
        // base: 5 gives an auto shape, 201 a line, 202 and 203 a freeform.
        Bytes body = BaseBytes(1, 0, 0xFFFFFFFF);
        body.insert(body.end(), c.kindBytes.begin(), c.kindBytes.end());
        // The 0x03 selects a four-byte length, held in bytes 3 to 6, and a one-byte key, here 1.
        Bytes record = {8, 0x03, kPDTypeShape, 0, 0, 0, 0, 1};
        record.insert(record.end(), body.begin(), body.end());
        // The length can only be filled in once the body is attached. The records are shorter than
        // 256 bytes, so its low byte is enough and the other three stay 0.
        record[3] = static_cast<BYTE>(record.size());
        BytesArchive ar(record);
        // ReadObject creates the object from the start of the record and leaves the rest to Read.
        // The object must therefore exist, and the failure has to come from Read.
        std::unique_ptr<CPDObject> object(ReadObject(ar, &doc, kPDModeLatest));
        ASSERT_NE(object, nullptr);
        EXPECT_FALSE(object->Read(ar, kPDModeLatest));
    }
}

TEST(ShapeKinds, FreeformFromAnOlderWriterHasNoSecondGeometry) {
    TestDocument doc;
    Bytes body = BaseBytes(1, 0, 0xFFFFFFFF);
    // Type 203 with one vertex at (7, 8) and segment byte 4. The record ends where the count of
    // the second geometry would stand, and this has to read as zero entries instead of failing.
    Append(body, {203, 1, 0, 7, 0, 8, 0, 4});
    Bytes record = {8, 0x03, kPDTypeShape, 0, 0, 0, 0, 1};
    record.insert(record.end(), body.begin(), body.end());
    record[3] = static_cast<BYTE>(record.size());
    auto back = ReadAs<CPDFreeformShape>(record, &doc, kPDModeLatest);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetSecondCount(), 0u);
    ASSERT_EQ(back->GetVertices().size(), 1u);
    EXPECT_EQ(back->GetVertices()[0].y, 8);
    EXPECT_EQ(back->GetSegments(), Bytes({4}));
}

TEST(ShapeKinds, AdjustmentsBeyondTheStoredCountUseTheTypeDefaults) {
    CPDAutoShape shape;
    // Type 5 with a stored count of 1: index 0 comes from the list and index 1 is already past it.
    // No document is needed for this lookup.
    WORD packed = 0x0100 | 5;
    shape.SetShapeTypeAndCount(&packed);
    shape.SetAdjustments({1234});
    EXPECT_EQ(shape.GetAdjustment(0), 1234.0f);
    EXPECT_EQ(shape.GetAdjustment(1), AutoShapeDefaultAdjustment(5, 1));
}

// Three strokes of 24 + 12000 = 12024 each are added. Two of them, 24048 together, share the first
// table; the third would bring it to 36072 and lands in a second one.
TEST(TableShape, ObjectsPastTheSplitSizeGoToASecondTable) {
    TestDocument doc;
    CPDTableShape shape;
    shape.SetDocument(&doc);
    std::vector<DWORD> keys;
    // Each stroke reports 24 + its point count as its size.
    for (int i = 0; i < 3; ++i) {
        auto* stroke = new CPDAnnoFreehand();
        stroke->SetDocument(&doc);
        PDStrokeRecord record;
        // Only the count is set and no points are supplied, since the reported size is worked out
        // from the count.
        record.count = 12000;
        stroke->SetRecord(record);
        keys.push_back(shape.AddObject(stroke));
    }
    ASSERT_EQ(shape.GetTableCount(), 2);
    // A key holds the table index from bit 18 upwards and the object's number in the 18 bits
    // below, so the shift gives the table alone.
    EXPECT_EQ(keys[0] >> 18, 0u);
    EXPECT_EQ(keys[1] >> 18, 0u);
    EXPECT_EQ(keys[2] >> 18, 1u);
    for (DWORD key : keys) {
        // Stops the test before the next line would use a null object.
        ASSERT_NE(shape.FindObject(key), nullptr);
        EXPECT_EQ(shape.FindObject(key)->GetKey(), key);
    }
    // Table 5 does not exist here, and the lookup has to answer null for a key with such an index.
    EXPECT_EQ(shape.FindObject((5u << 18) | 1), nullptr);
}

TEST(TableShape, KeysStayNonZeroWhenTheNumberWraps) {
    // The key numbers run on across shapes; one more than their range passes the wrap.
    TestDocument doc;
    // The number part of a key has 18 bits, so 262144 adds run through its whole range and two
    // more go beyond it. In table 0 the upper bits are zero, and a number of 0 would make the
    // whole key 0.
    constexpr int kAdds = (1 << 18) + 2;
    // Spreading the adds over many shapes keeps each one small, and its objects go away with it at
    // the end of each pass. The outer counter keeps running, so the last shape gets only what
    // remains.
    constexpr int kPerShape = 64;
    for (int done = 0; done < kAdds;) {
        CPDTableShape shape;
        shape.SetDocument(&doc);
        for (int i = 0; i < kPerShape && done < kAdds; ++i, ++done) {
            auto* inner = new CPDPlainAutoShape();
            inner->SetDocument(&doc);
            DWORD key = shape.AddObject(inner);
            // A zero key reads as "not added" while the shape keeps the object.
            ASSERT_NE(key, 0u) << "after " << done << " adds";
            // Compares the pointer itself, so a repeated number that led to another object in the
            // same shape would be noticed.
            ASSERT_EQ(shape.FindObject(key), inner);
        }
    }
}

TEST(TableShape, TablesRoundTripInBothForms) {
    for (BYTE mode : {kPDModeEarly, kPDModeLatest}) {
        // The document's version is chosen to match the mode, so the table and the objects inside
        // it are handled in the same form.
        TestDocument doc(mode == kPDModeEarly ? 13 : kPDLatestFormatVersion);
        CPDTableShape shape;
        shape.SetDocument(&doc);
        SetBase(shape, 0);
        auto* inner = new CPDPlainAutoShape();
        inner->SetDocument(&doc);
        BYTE type = 8;
        inner->SetShapeType(&type);
        shape.AddObject(inner);
        Bytes bytes = WriteRecord(shape, mode);
        auto back = ReadAs<CPDTableShape>(bytes, &doc, mode);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->GetTableCount(), 1);
        ASSERT_EQ(back->GetTable(0)->GetObjectCount(), 1);
        // The cast gives null if the entry was read back as any other class, which the next check
        // reports.
        auto* read = dynamic_cast<CPDPlainAutoShape*>(back->GetTable(0)->GetEntry(0)->object);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetShapeType(), 8);
        EXPECT_EQ(WriteRecord(*back, mode), bytes);
    }
}

namespace {

// Fixture for shapes whose fill, line and shadow come from a page. The Add helpers put a format
// object on the page and return its key, and MakeShape takes these keys and resolves them, so a
// test has to create its formats first.
class ShapeOnPage : public ::testing::Test {
protected:
    DWORD Add(CPDObject* object) { return static_cast<DWORD>(m_page.AddObject(object, kTestPageKind, false)); }

    DWORD AddLine(WORD width, BYTE kind = 1) {
        auto* line = new CPDLineFormat();
        BYTE record[kPDLineRecordSize] = {kind, 1, 1, 0, 0, 0, 10, 20, 30};
        // The width is written after the initializer and replaces the zeros there. The colour
        // stays 10, 20, 30, which later tests compare against.
        PDSetU16(record, kPDLineWidth, width);
        line->SetRecord(record);
        return Add(line);
    }

    DWORD AddFill(std::initializer_list<int> bytes) {
        auto* fill = new CPDFillFormat();
        // Bytes not given by the caller stay zero. The list must fit into kPDFillRecordSize bytes.
        BYTE record[kPDFillRecordSize] = {};
        int i = 0;
        for (int b : bytes) {
            record[i++] = static_cast<BYTE>(b);
        }
        fill->SetRecord(record);
        return Add(fill);
    }

    DWORD AddShadow(BYTE type, SHORT ox, SHORT oy) {
        auto* shadow = new CPDShadowFormat();
        BYTE record[kPDShadowRecordSize] = {type};
        // The cast keeps the bit pattern of a negative offset: -30 is stored as 0xFFE2.
        PDSetU16(record, kPDShadowOffsetX, static_cast<WORD>(ox));
        PDSetU16(record, kPDShadowOffsetY, static_cast<WORD>(oy));
        shadow->SetRecord(record);
        return Add(shadow);
    }

    // A shape at (1000, 2000) of 400 x 200 whose properties are resolved on the page.
    std::unique_ptr<CPDPlainAutoShape> MakeShape(DWORD fill, DWORD line, DWORD shadow, SHORT rotation = 0) {
        auto shape = std::make_unique<CPDPlainAutoShape>();
        shape->SetDocument(&m_doc);
        // Packed like the size, with x in the low word: 0x03E8 is 1000 and 0x07D0 is 2000.
        shape->SetPosition(0x07D003E8);
        shape->SetSize(0x00C80190);
        shape->SetRotation(rotation);
        shape->SetFillKey(fill);
        shape->SetLineKey(line);
        shape->SetEffectKey(shadow);
        // The effect key counts only together with an effect flag, so the flag follows from
        // whether a shadow was given.
        shape->SetFlags(shadow != kPDShapeNoKey ? kPDShapeShadowEffect : 0);
        // These three calls are made for their side effect. They look up the keys on the page, and
        // the tests later call the getters without a page and rely on the result.
        shape->GetFill(&m_page);
        shape->GetLine(&m_page);
        shape->GetShadow(&m_page);
        return shape;
    }

    // The order matters: the document is built from the app and the page from the document, and
    // they are destroyed in reverse.
    TestApp m_app;
    CPDDocument m_doc{&m_app};
    CPDPage m_page{&m_doc};
};

}  // namespace

TEST_F(ShapeOnPage, BoundsGrowByRotationLineAndShadow) {
    // A line of width 10 adds 10 on the left and top but 15 on the right and bottom. Shadow type
    // 11 reaches 2400 to the left and up, type 12 as far to the right and down, with its offset
    // added: 1400 + 2400 + 50 = 3850 and 2200 + 2400 - 30 = 4570. A plain offset moves only the
    // sides it points to.
    struct Case {
        const char* name;
        DWORD line;
        DWORD shadow;
        RECT expected;
    } cases[] = {
        {"plain", kPDShapeNoKey, kPDShapeNoKey, {1000, 2000, 1400, 2200}},
        {"line width 10", AddLine(10), kPDShapeNoKey, {990, 1990, 1415, 2215}},
        {"shadow type 11", kPDShapeNoKey, AddShadow(11, 0, 0), {-1400, -400, 1400, 2200}},
        {"shadow type 12 moved", kPDShapeNoKey, AddShadow(12, 50, -30), {1000, 1970, 3850, 4570}},
        {"offset shadow", kPDShapeNoKey, AddShadow(1, 30, 40), {1000, 2000, 1430, 2240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CPDPlainAutoShape> shape = MakeShape(kPDShapeNoKey, c.line, c.shadow);
        const RECT* bounds = shape->GetShapeBounds();
        EXPECT_EQ(bounds->left, c.expected.left);
        EXPECT_EQ(bounds->top, c.expected.top);
        EXPECT_EQ(bounds->right, c.expected.right);
        EXPECT_EQ(bounds->bottom, c.expected.bottom);
        const RECT* full = shape->GetFullBounds();
        // Without a text body the full bounds equal the shape bounds.
        EXPECT_EQ(std::memcmp(full, bounds, sizeof(RECT)), 0);
    }
}

TEST_F(ShapeOnPage, RotatedBoundsHoldTheRotatedCorners) {
    for (SHORT rotation : {300, 450, 900, 1350, 2000, 3150}) {
        SCOPED_TRACE(rotation);
        std::unique_ptr<CPDPlainAutoShape> shape = MakeShape(kPDShapeNoKey, kPDShapeNoKey, kPDShapeNoKey, rotation);
        const RECT* b = shape->GetShapeBounds();
        double angle = rotation * M_PI / 1800;
        // The shape turns about its centre: 1000 + 400 / 2 and 2000 + 200 / 2.
        const double cx = 1200, cy = 2100;
        for (auto [x, y] : {std::pair{1000, 2000}, {1400, 2000}, {1400, 2200}, {1000, 2200}}) {
            double rx = cx + (x - cx) * std::cos(angle) - (y - cy) * std::sin(angle);
            double ry = cy + (y - cy) * std::cos(angle) + (x - cx) * std::sin(angle);
            // The bounds are whole numbers while the corners are not, so each side may be off by
            // one unit.
            EXPECT_LE(b->left, rx + 1);
            EXPECT_GE(b->right, rx - 1);
            EXPECT_LE(b->top, ry + 1);
            EXPECT_GE(b->bottom, ry - 1);
        }
        // And nothing more than one unit beyond them.
        double halfW = 200 * std::fabs(std::cos(angle)) + 100 * std::fabs(std::sin(angle));
        // At 900, a quarter turn, halfW is 200 * 0 + 100 * 1 = 100, so the width may be at most
        // 202.
        EXPECT_LE(b->right - b->left, 2 * halfW + 2);
    }
}

TEST_F(ShapeOnPage, ProjectedShadowGrowsTheBounds) {
    auto* shadow = new CPDShadowFormat();
    BYTE record[kPDShadowRecordSize] = {1};
    record[kPDShadowExtended] = 1;
    // The projected form uses distance, scale and direction from the later part of the record. The
    // checks below ask only for growth, not for exact sides.
    record[kPDShadowForm] = kPDShadowFormProjected;
    record[16] = 5;
    PDSetU16(record, 18, 300);  // distance
    PDSetU16(record, 22, 150);  // x scale 1.5
    PDSetU16(record, 24, 100);
    PDSetU16(record, 28, 450);  // direction
    shadow->SetRecord(record);
    std::unique_ptr<CPDPlainAutoShape> shape = MakeShape(kPDShapeNoKey, kPDShapeNoKey, Add(shadow));
    const RECT* b = shape->GetShapeBounds();
    EXPECT_LE(b->left, 1000);
    EXPECT_LE(b->top, 2000);
    EXPECT_GT(b->right, 1400);
    EXPECT_GT(b->bottom, 2200);
}

TEST_F(ShapeOnPage, FullBoundsWaitForTheTextBody) {
    std::unique_ptr<CPDPlainAutoShape> shape = MakeShape(kPDShapeNoKey, kPDShapeNoKey, kPDShapeNoKey);
    shape->SetTextKey(0x12345);
    const RECT* full = shape->GetFullBounds();
    // The OR is zero only if all four sides are zero, so a single check covers the whole
    // rectangle.
    EXPECT_EQ(full->left | full->top | full->right | full->bottom, 0);
    // The shape's own bounds do not depend on the text and are available at once.
    EXPECT_EQ(shape->GetShapeBounds()->right, 1400);
}

TEST_F(ShapeOnPage, ColorOverrideTurnsAGradientSolidAndClearingBringsItBack) {
    CPDCompositeObject parent;
    std::unique_ptr<CPDPlainAutoShape> shape = MakeShape(AddFill({3, 0, 0, 0, 2, 7, 1, 10, 20, 30, 40, 50, 60}), AddLine(5),
                                                         kPDShapeNoKey);
    CPDFillFormat* original = shape->GetOriginalFill();
    // Without a parent the override is set but cannot be cleared.
    shape->SetColorOverride(RGB(1, 2, 3));
    ASSERT_TRUE(shape->HasColorOverride());
    CPDFillFormat* copy = shape->GetFill();
    ASSERT_NE(copy, original);
    EXPECT_EQ(copy->GetKind(), kPDFillSolid);
    EXPECT_EQ(copy->GetRecord()[4], 1);
    EXPECT_EQ(copy->GetRecord()[5], 2);
    EXPECT_EQ(copy->GetRecord()[6], 3);
    // Byte 7 held 10 in the gradient record. It has to be cleared when the copy turns solid, or
    // the old value would be read with a new meaning.
    EXPECT_EQ(copy->GetRecord()[7], 0);
    EXPECT_EQ(original->GetKind(), kPDFillGradient);
    EXPECT_EQ(shape->GetLine()->GetRecord()[kPDLineColor], 1);
    shape->ClearColorOverride();
    EXPECT_TRUE(shape->HasColorOverride());

    shape->SetParentComposite(&parent);
    // A running text build on the parent also blocks clearing, so the override has to survive the
    // next call.
    parent.ShapeState().textBuildRunning = true;
    shape->ClearColorOverride();
    EXPECT_TRUE(shape->HasColorOverride());
    parent.ShapeState().textBuildRunning = false;
    shape->ClearColorOverride();
    EXPECT_FALSE(shape->HasColorOverride());
    // The same pointer comes back, not an equal copy.
    EXPECT_EQ(shape->GetFill(), original);
    EXPECT_EQ(shape->GetLine(), shape->GetOriginalLine());
    shape->SetParentComposite(nullptr);
}

TEST_F(ShapeOnPage, ShapeWrittenMidAnimationStoresItsOriginalPlacement) {
    CPDCompositeObject parent;
    // The composite's originals come from its placement when first asked for.
    CPDCompositePlacement* placement = parent.GetPlacement();
    placement->x = 900;
    placement->y = 1900;
    placement->width = 800;
    placement->height = 600;
    std::unique_ptr<CPDPlainAutoShape> shape = MakeShape(kPDShapeNoKey, AddLine(10), kPDShapeNoKey, 100);
    shape->SetParentComposite(&parent);
    // Taken before any animation step, as the reference for the record written at the end.
    Bytes before = WriteRecord(*shape, kPDModeLatest);

    shape->ScaleBy(1.0f, 1.0f, nullptr);
    EXPECT_EQ(shape->GetPosition()->x, 1000);
    EXPECT_EQ(shape->GetPosition()->y, 2000);
    shape->RotateBy(3600, nullptr);
    EXPECT_EQ(shape->GetPosition()->x, 1000);
    // The rotation is kept as 100 + 3600 = 3700 and not reduced to one turn, while the position
    // returns to where it was.
    EXPECT_EQ(shape->GetRotation(), 3700);

    shape->MoveBy(100, -50, nullptr);
    EXPECT_EQ(shape->GetPosition()->x, 1100);
    EXPECT_EQ(shape->GetPosition()->y, 1950);
    shape->ScaleBy(2.0f, 0.5f, nullptr);
    EXPECT_EQ(shape->GetSize()->x, 800);
    EXPECT_EQ(shape->GetSize()->y, 100);
    shape->RotateBy(900, nullptr);
    // Steps start from the original rotation and do not add up: 100 + 900 = 1000, not 3700 + 900.
    EXPECT_EQ(shape->GetRotation(), 1000);
    // The shape is now moved, resized and turned, yet the writer uses the originals, so saving in
    // the middle of an animation changes nothing in the record.
    EXPECT_EQ(WriteRecord(*shape, kPDModeLatest), before);
    // The forms differ only by the header, 7 bytes against 8.
    EXPECT_EQ(WriteRecord(*shape, kPDModeEarly).size(), before.size() - 1);
    shape->SetParentComposite(nullptr);
}

TEST_F(ShapeOnPage, PropertyColorsMarkerAndTransparency) {
    std::unique_ptr<CPDPlainAutoShape> shape =
        MakeShape(AddFill({1, 0, 0, 0, 9, 9, 9, 0}), AddLine(10), AddShadow(2, 10, 10));
    PDRgb one{200, 100, 50};
    int index = 0;
    // Mask 3 selects the fill and the line. A single colour serves both, and the index stays 0
    // instead of moving on.
    shape->SetPropertyColors(&one, 1, &index, 3);
    EXPECT_EQ(shape->GetFill()->GetRecord()[4], 200);
    EXPECT_EQ(shape->GetLine()->GetRecord()[kPDLineColor], 200);
    EXPECT_EQ(index, 0);

    int count = 0;
    // The array comes from new[] and belongs to the caller. Mask 7 adds the shadow as the third
    // entry, whose colour bytes were left at 0.
    std::unique_ptr<PDRgb[]> colors(shape->GetPropertyColors(&count, 0x7));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(colors[0].green, 100);
    EXPECT_EQ(colors[2].red, 0);

    // This colour is a marker meaning "use the original". The fill therefore drops its copy, the
    // line takes the second colour, and with two colours the index moves on to 2.
    PDRgb marker{41, 247, 57};
    PDRgb two[2] = {marker, {7, 8, 9}};
    index = 0;
    shape->SetPropertyColors(two, 2, &index, 3);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(shape->GetFill(), shape->GetOriginalFill());
    EXPECT_EQ(shape->GetLine()->GetRecord()[kPDLineColor + 2], 9);

    shape->SetTransparency(40, 1);
    EXPECT_EQ(shape->GetTransparency(1), 40);
    // The new value went to a copy; the original still holds 0, which is what shows again once the
    // copy is discarded.
    EXPECT_EQ(shape->GetOriginalFill()->GetRecord()[kPDFillSolidTransparency], 0);
    shape->DiscardFillCopy();
    EXPECT_EQ(shape->GetTransparency(1), 0);

    BYTE source[kPDShadowRecordSize] = {7, 33, 0, 1, 2, 3, 0x10, 0, 0x20, 0};
    shape->SetShadowValues(source, 0x1F);
    BYTE out[kPDShadowRecordSize];
    shape->GetShadowRecord(out);
    // Only the ten bytes given in source are compared.
    EXPECT_EQ(std::memcmp(out, source, 10), 0);
    shape->DiscardShadowCopy();
    shape->GetShadowRecord(out);
    EXPECT_EQ(out[0], 2);
}

TEST_F(ShapeOnPage, ScaleLineNeverGivesAZeroWidth) {
    std::unique_ptr<CPDPlainAutoShape> shape = MakeShape(kPDShapeNoKey, AddLine(10), kPDShapeNoKey);
    shape->ScaleLine(2.0f, 2.0f);
    // Both factors are 2 and the width goes from 10 to 20, not 40, so they are not multiplied
    // together.
    EXPECT_EQ(shape->GetLine()->GetWidth(), 20);
    EXPECT_EQ(shape->GetOriginalLine()->GetWidth(), 10);
    shape->ScaleLine(0.0f, 0.0f);
    // A result of zero is replaced by width 15. The tiny factors below, one of them negative, end
    // at the same value.
    EXPECT_EQ(shape->GetLine()->GetWidth(), 15);
    shape->ScaleLine(0.01f, -0.01f);
    EXPECT_EQ(shape->GetLine()->GetWidth(), 15);
}

TEST_F(ShapeOnPage, ShowingAMissingLineMakesAnInvisibleOneThatIsNotStored) {
    std::unique_ptr<CPDPlainAutoShape> shape = MakeShape(kPDShapeNoKey, kPDShapeNoKey, kPDShapeNoKey);
    Bytes before = WriteRecord(*shape, kPDModeLatest);
    EXPECT_FALSE(shape->HasProperty(kPDPropertyLine));
    shape->ShowProperty(kPDPropertyLine);
    CPDLineFormat* line = shape->GetLine();
    ASSERT_NE(line, nullptr);
    // The created line exists only in the shape and has no object on the page, so its key is a
    // special value. The last check shows that this value is not written.
    EXPECT_EQ(shape->GetLineKey(), kPDShapeOwnKey);
    EXPECT_EQ(line->GetWidth(), 15);
    // Full transparency keeps the new line from appearing before an effect gives it a visible
    // value.
    EXPECT_EQ(line->GetRecord()[kPDLineTransparency], 100);
    EXPECT_TRUE(shape->HasProperty(kPDPropertyLine));
    shape->HideProperty(kPDPropertyLine);
    EXPECT_FALSE(shape->HasProperty(kPDPropertyLine));
    shape->ShowProperty(kPDPropertyLine);
    EXPECT_TRUE(shape->HasProperty(kPDPropertyLine));
    EXPECT_EQ(WriteRecord(*shape, kPDModeLatest), before);
}

TEST_F(ShapeOnPage, GreyedFillAndLineComeBack) {
    std::unique_ptr<CPDPlainAutoShape> shape = MakeShape(AddFill({1, 0, 0, 0, 255, 0, 0}), AddLine(10), kPDShapeNoKey);
    // Passing false greys the shape and true restores it. Equal red, green and blue bytes are
    // enough to show that the pure red became a grey.
    shape->ShowGrayed(false);
    const BYTE* grey = shape->GetFill()->GetRecord();
    EXPECT_EQ(grey[4], grey[5]);
    EXPECT_EQ(grey[5], grey[6]);
    shape->ShowGrayed(true);
    EXPECT_EQ(shape->GetFill(), shape->GetOriginalFill());
    EXPECT_EQ(shape->GetLine(), shape->GetOriginalLine());
}

// A newer document's freeform is bounded by its second geometry and 20 units more on every
// side, also when it has no second geometry.
TEST(FreeformShape, SecondGeometryWidensTheRotatedRectOfNewerDocuments) {
    class LevelDocument : public TestDocument {
    public:
        explicit LevelDocument(BYTE level) : m_level(level) {}
        // The level decides which rule GetRect follows; here 99 takes the old one and 100 the new
        // one.
        BYTE GetLevel() override { return m_level; }
        BYTE m_level;
    };
    struct Case {
        BYTE level;
        bool second;
        LONG left;
        LONG right;
    } cases[] = {{99, true, -90, 190}, {100, true, -110, 520}, {99, false, -90, 190}, {100, false, -110, 210}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.level));
        SCOPED_TRACE(c.second);
        LevelDocument doc(c.level);
        CPDFreeformShape shape;
        shape.SetDocument(&doc);
        // 100 x 100 at position 0. The rectangle has 90 units around it, -90 to 190, and 20 more
        // from level 100 on, -110 to 210. The extra point at x 500 pushes the right side to 500 +
        // 20 = 520, while its y of 50 lies inside and leaves top and bottom alone.
        shape.SetSize(0x00640064);
        if (c.second) {
            shape.SetSecondGeometry({{{500, 50}, 1}});
        }
        RECT r;
        shape.GetRect(&r, 0);
        EXPECT_EQ(r.left, c.left);
        EXPECT_EQ(r.right, c.right);
        EXPECT_EQ(r.top, c.level < 100 ? -90 : -110);
        EXPECT_EQ(r.bottom, c.level < 100 ? 190 : 210);
    }
}

TEST_F(ShapeOnPage, HidingByEffectFollowsTheParent) {
    CPDCompositeObject parent;
    std::unique_ptr<CPDPlainAutoShape> shape = MakeShape(kPDShapeNoKey, kPDShapeNoKey, kPDShapeNoKey);
    shape->SetParentComposite(&parent);
    parent.ShapeState().wholeTextBuild = true;
    // During a whole-text build the call reports true but leaves the shape unhidden. Otherwise the
    // first call hides it and returns false, and a repeated call returns true because it is
    // already hidden.
    EXPECT_TRUE(shape->HideByEffect());
    EXPECT_FALSE(shape->IsHiddenByEffect());
    parent.ShapeState().wholeTextBuild = false;
    EXPECT_FALSE(shape->HideByEffect());
    EXPECT_TRUE(shape->IsHiddenByEffect());
    EXPECT_TRUE(shape->HideByEffect());
    // The parent's linkedAfterEffect is still unset, so the shape stays hidden; only the value 3
    // set below lets it show again.
    shape->ShowByEffect();
    EXPECT_TRUE(shape->IsHiddenByEffect());
    parent.ShapeState().linkedAfterEffect = 3;
    shape->ShowByEffect();
    EXPECT_FALSE(shape->IsHiddenByEffect());
    shape->SetParentComposite(nullptr);
}

TEST_F(ShapeOnPage, EffectValuesSkewTheRectAndMasksCoverIt) {
    std::unique_ptr<CPDPlainAutoShape> shape = MakeShape(kPDShapeNoKey, kPDShapeNoKey, kPDShapeNoKey);
    shape->SetEffectFactor(1.5f);
    EXPECT_TRUE(shape->TestEffectFlag(kPDEffectFactorSet));
    // A factor of 1 changes nothing, so setting it takes the flag away again.
    shape->SetEffectFactor(1.0f);
    EXPECT_FALSE(shape->TestEffectFlag(kPDEffectFactorSet));
    shape->SetEffectOffset(450, 0);
    EXPECT_TRUE(shape->TestEffectFlag(kPDEffectOffsetSet));
    RECT r;
    // With 0 as the second argument the offset is ignored: 1000 - 90 = 910 and 1400 + 90 = 1490.
    shape->GetRect(&r, 0);
    EXPECT_EQ(r.left, 910);
    EXPECT_EQ(r.right, 1490);
    shape->GetRect(&r, 1);
    // The offset 450 is an angle of 45 degrees. The rectangle is 380 high, so each side moves out
    // by 190 * tan(45) = 190: 910 - 190 = 720 and 1490 + 190 = 1680. The top does not move.
    EXPECT_EQ(r.left, 720);
    EXPECT_EQ(r.right, 1680);
    EXPECT_EQ(r.top, 1910);
    // A full turn skews nothing, so the left side is back at 910.
    shape->SetEffectOffset(3600, 0);
    shape->GetRect(&r, 1);
    EXPECT_EQ(r.left, 910);

    shape->CreateMask(nullptr, 1);
    PDShapeMask mask = shape->GetMask();
    // The mask covers the unskewed rectangle: 1490 - 910 = 580 wide and 200 + 2 * 90 = 380 high.
    EXPECT_EQ(mask.width, 580);
    EXPECT_EQ(mask.height, 380);
    EXPECT_EQ(mask.flags & 1, 1);
    ASSERT_NE(mask.bits, nullptr);
    shape->SetMask(mask);
    shape->FreeMask();
    // The local mask still holds the old pointer and must not be used after FreeMask.
    EXPECT_EQ(shape->GetMask().bits, nullptr);
}
