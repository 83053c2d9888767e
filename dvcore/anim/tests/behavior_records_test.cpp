// Stored records of the behaviours (types 132-139) and key points: layout, both forms
// written, read and written again byte for byte, data sizes, and hostile counts refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "../../model/tests/fake_record_document.h"
#include "../../model/tests/test_document.h"
#include "anim_objects.h"
#include "archive.h"
#include "object_factory.h"

namespace {

using RecordBytes = std::vector<BYTE>;

// Copies the archive's bytes out, so the result outlives the archive. The downcast is unchecked:
// the archive passed in must be a CPDMemArchive, because GetData and GetLength are called on it as
// one.
RecordBytes RecordOf(CPDArchive& ar) {
    auto& mem = static_cast<CPDMemArchive&>(ar);
    return RecordBytes(mem.GetData(), mem.GetData() + mem.GetLength());
}

// Attaches the document before writing, since with kPDModeByDocument the form follows the
// document's version. A failed Write is recorded with EXPECT_TRUE because gtest's ASSERT macros
// return without a value and can't be used in a function that returns one; the bytes written so
// far still go back to the caller.
RecordBytes WriteRecord(CPDObject& object, IPDRecordDocument& doc, BYTE mode) {
    object.SetDocument(&doc);
    CPDMemArchive ar;
    EXPECT_TRUE(object.Write(ar, mode));
    return RecordOf(ar);
}

// Reads bytes into a fresh object; false when the read fails or leaves bytes over.
bool ReadRecord(CPDObject& object, IPDRecordDocument& doc, const RecordBytes& bytes, BYTE mode) {
    object.SetDocument(&doc);
    CPDMemArchive ar;
    // An empty vector may have a null data pointer, so nothing is written for it and Read meets an
    // empty archive.
    if (!bytes.empty()) {
        ar.Write(bytes.data(), static_cast<int>(bytes.size()));
    }
    // Writing leaves the position at the end, so without this rewind Read would find no bytes.
    ar.Seek(kPDSeekBegin, 0);
    // Checking the position as well catches a reader that succeeds but stops short of the record's
    // end.
    return object.Read(ar, mode) && ar.GetPosition() == static_cast<int>(bytes.size());
}

// Packs each point into one DWORD, x in the low word and y in the high word. The cast to WORD
// comes first to stop sign extension: {-1, 7} becomes 0x0007FFFF, while widening the negative x
// directly would set the upper 16 bits and lose the 7. The malloc'd block isn't freed here;
// callers hand it straight to SetPath.
DWORD* MotionPoints(std::initializer_list<std::pair<SHORT, SHORT>> list) {
    auto* out = static_cast<DWORD*>(std::malloc(list.size() * sizeof(DWORD)));
    size_t i = 0;
    for (auto [x, y] : list) {
        out[i++] = static_cast<DWORD>(static_cast<WORD>(x)) | (static_cast<DWORD>(static_cast<WORD>(y)) << 16);
    }
    return out;
}

// One command byte for each point, in the same order as the points, in a malloc'd block that goes
// to SetPath with them.
BYTE* MotionCommands(std::initializer_list<BYTE> list) {
    auto* out = static_cast<BYTE*>(std::malloc(list.size()));
    std::copy(list.begin(), list.end(), out);
    return out;
}

// A motion whose values use negative numbers and several distinct bytes, so a wrong width, sign or
// byte order shows in the record. pathCount has to agree with the path: 3 points are 12 bytes of
// coordinates and 3 bytes of commands.
std::unique_ptr<CPDAnimMotion> SampleMotion() {
    auto m = std::make_unique<CPDAnimMotion>();
    PDAnimMotionValues v;
    v.byX = -2;
    v.byY = 0x01020304;
    v.fromX = 5;
    v.toY = -70000;
    v.pathCount = 3;
    m->SetValues(v);
    m->SetPath(MotionPoints({{100, -200}, {300, 400}, {-1, 7}}), 12, MotionCommands({2, 0, 255}), 3);
    return m;
}

// A property with four kinds of value between its ends and its points, so values of different
// stored widths follow each other in one record. The announced pointCount of 2 matches the two
// points added below; the two numbers are kept separately.
std::unique_ptr<CPDAnimProperty> SampleProperty() {
    auto p = std::make_unique<CPDAnimProperty>();
    PDAnimPropertyValues v;
    v.attribute = 1;
    v.from = AnimValue::Float(0.25f);
    v.to = AnimValue::StringKey(false, 0x80000123);
    v.smooth = 1;
    v.pointCount = 2;
    p->SetValues(v);
    // Each point is built with its property as owner, and nothing here deletes it after AddPoint.
    auto* a = new CPDAnimPoint(p.get());
    a->SetValues({0, AnimValue::Color(1, 2, 3), 0x1234});
    auto* b = new CPDAnimPoint(p.get());
    b->SetValues({100, AnimValue::Int(-5), 0});
    p->AddPoint(a);
    p->AddPoint(b);
    return p;
}

// One row for each kind of object. The two members are factories rather than objects because the
// loops need a fresh sample and a fresh empty object of the same class for every document version.
struct RecordCase {
    const char* name;
    std::function<std::unique_ptr<CPDObject>()> sample;
    std::function<std::unique_ptr<CPDObject>()> blank;
    // What GetDataSize must return in both forms. It is not the length of the written record: the
    // sample motion reports 53, while its latest form takes 8 + 24 + 25 = 57 bytes.
    int dataSize;
};

std::vector<RecordCase> RecordCases() {
    return {
        {"motion", [] { return std::unique_ptr<CPDObject>(SampleMotion()); },
         [] { return std::unique_ptr<CPDObject>(new CPDAnimMotion()); }, 53},
        {"colour",
         [] {
             auto c = std::make_unique<CPDAnimColor>();
             // All nine channel bytes differ, so a channel read into the wrong place changes the
             // second write.
             c->SetValues({0x0831, 33, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
             return std::unique_ptr<CPDObject>(std::move(c));
         },
         [] { return std::unique_ptr<CPDObject>(new CPDAnimColor()); }, 26},
        {"scale",
         [] {
             auto s = std::make_unique<CPDAnimScale>();
             s->SetValues({15000, 10000, -1, 2, 20000, 5000});
             return std::unique_ptr<CPDObject>(std::move(s));
         },
         [] { return std::unique_ptr<CPDObject>(new CPDAnimScale()); }, 36},
        {"rotation",
         [] {
             auto r = std::make_unique<CPDAnimRotation>();
             r->SetValues({900, -100, 3600});
             return std::unique_ptr<CPDObject>(std::move(r));
         },
         [] { return std::unique_ptr<CPDObject>(new CPDAnimRotation()); }, 18},
        {"property", [] { return std::unique_ptr<CPDObject>(SampleProperty()); },
         [] { return std::unique_ptr<CPDObject>(new CPDAnimProperty()); }, 5 + 5 + 17 + 22 + 23},
        {"command",
         [] {
             auto c = std::make_unique<CPDAnimCommand>();
             // Four different bytes, which makes a swapped or shortened key visible in the record.
             c->SetValues(127, 0xAABBCCDD);
             return std::unique_ptr<CPDObject>(std::move(c));
         },
         [] { return std::unique_ptr<CPDObject>(new CPDAnimCommand()); }, 17},
        {"filter",
         [] {
             auto f = std::make_unique<CPDAnimFilter>();
             f->SetValues({17, 22, 1});
             return std::unique_ptr<CPDObject>(std::move(f));
         },
         [] { return std::unique_ptr<CPDObject>(new CPDAnimFilter()); }, 17},
        {"set",
         [] {
             auto s = std::make_unique<CPDAnimSet>();
             s->SetValues(20001, AnimValue::Short(0xBEEF));
             return std::unique_ptr<CPDObject>(std::move(s));
         },
         [] { return std::unique_ptr<CPDObject>(new CPDAnimSet()); }, 17},
        {"key point",
         [] {
             // A key point can be built without an owning property, and it is written and read on
             // its own here.
             auto p = std::make_unique<CPDAnimPoint>(nullptr);
             p->SetValues({75, AnimValue::Float(-2.5f), 0x80001234});
             return std::unique_ptr<CPDObject>(std::move(p));
         },
         [] { return std::unique_ptr<CPDObject>(new CPDAnimPoint(nullptr)); }, 23},
    };
}

// Writes a sample, reads it into an empty object and writes that again; any field the reader drops
// or misplaces makes the second record differ from the first. Comparing two writes can't pin down
// the layout itself, which is why the motion layout is also checked against literal bytes.
TEST(AnimBehaviorRecords, BothFormsWriteReadAndWriteAgainByteForByte) {
    for (const RecordCase& c : RecordCases()) {
        // Version 13 selects the early form and the latest version the other. The cast gives both
        // list elements the same type, which the braced list needs.
        for (BYTE version : {kPDLatestFormatVersion, BYTE(13)}) {
            SCOPED_TRACE(std::string(c.name) + (version < 14 ? " early" : " latest"));
            // Declared before the objects that are given its address, so it is destroyed after
            // them.
            FakeRecordDocument doc(version);
            auto sample = c.sample();
            EXPECT_EQ(sample->GetDataSize(), c.dataSize);
            RecordBytes first = WriteRecord(*sample, doc, kPDModeByDocument);
            ASSERT_FALSE(first.empty());
            auto back = c.blank();
            ASSERT_TRUE(ReadRecord(*back, doc, first, kPDModeByDocument));
            EXPECT_EQ(back->GetDataSize(), c.dataSize);
            RecordBytes second = WriteRecord(*back, doc, kPDModeByDocument);
            EXPECT_EQ(second, first);
        }
    }
}

// Compares the latest form of a motion with literal bytes in three slices: an 8-byte header, 24
// bytes of offsets, and a nested path record of 25 bytes.
TEST(AnimBehaviorRecords, MotionLayoutCarriesAPathRecordWithAFourByteLength) {
    FakeRecordDocument doc;
    auto motion = SampleMotion();
    motion->SetKey(9);
    RecordBytes bytes = WriteRecord(*motion, doc, kPDModeLatest);
    // Header: length 8, flags (4-byte length, 1-byte key), type, record length, key.
    const RecordBytes header = {8, 0x03, 132, 8 + 24 + 8 + 17, 0, 0, 0, 9};
    // Guards the slices below: the first two parts end at byte 32, and iterators past the end of a
    // shorter record would be undefined.
    ASSERT_GE(bytes.size(), header.size() + 24);
    EXPECT_EQ(RecordBytes(bytes.begin(), bytes.begin() + 8), header);
    // Six 4-byte numbers, low byte first: byX -2 is FE FF FF FF, byY 0x01020304 is 4 3 2 1, fromX
    // is 5, two are left at zero, and toY -70000 is 0xFFFEEE90. The path count isn't among them;
    // it is stored in the path record.
    const RecordBytes values = {0xFE, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1, 5, 0, 0, 0, 0, 0, 0, 0,
                                0,    0,    0,    0,    0x90, 0xEE, 0xFE, 0xFF};
    EXPECT_EQ(RecordBytes(bytes.begin() + 8, bytes.begin() + 32), values);
    // The path is a record of its own with type 0 and key 0. Its length 25 is 8 for the header, 2
    // for the count, 3 * 4 for the points and 3 for the commands. All the points come before all
    // the commands; -200 is 0xFF38, stored as 38 FF.
    const RecordBytes path = {8, 0x03, 0, 25, 0, 0, 0, 0, 3, 0, 100, 0, 0x38, 0xFF, 0x2C, 1, 0x90, 1, 0xFF, 0xFF, 7, 0,
                              2, 0, 255};
    EXPECT_EQ(RecordBytes(bytes.begin() + 32, bytes.end()), path);
}

// kPDNoKey is the one formula key here that doesn't survive a round trip: it is written as four FF
// bytes, reads back as 0, and is then written as four zero bytes. The formula key is the last
// field, so the checks look at the end of the record.
TEST(AnimBehaviorRecords, AKeyPointReadWithNoFormulaKeyWritesZero) {
    FakeRecordDocument doc;
    CPDAnimProperty owner;
    CPDAnimPoint point(&owner);
    point.SetValues({50, AnimValue::Color(9, 8, 7), kPDNoKey});
    EXPECT_EQ(point.GetDataSize(), 22);
    RecordBytes first = WriteRecord(point, doc, kPDModeLatest);
    EXPECT_EQ(RecordBytes(first.end() - 4, first.end()), RecordBytes({0xFF, 0xFF, 0xFF, 0xFF}));
    CPDAnimPoint back(&owner);
    ASSERT_TRUE(ReadRecord(back, doc, first, kPDModeLatest));
    EXPECT_EQ(back.GetValues().formulaKey, 0u);
    EXPECT_EQ(back.GetValues().time, 50);
    RecordBytes second = WriteRecord(back, doc, kPDModeLatest);
    EXPECT_EQ(RecordBytes(second.end() - 4, second.end()), RecordBytes({0, 0, 0, 0}));
    // The formula keys now differ, so the object read back no longer equals the one it was written
    // from.
    EXPECT_FALSE(back.IsEqual(&point));
}

// Hand-built records whose counts disagree with their lengths. A count has to fit inside its own
// record, and after a refusal the object still reports no path or points.
TEST(AnimBehaviorRecords, CountsLargerThanTheirRecordsAreRefused) {
    FakeRecordDocument doc;
    // A motion body whose path claims 1000 points in a record of two.
    RecordBytes motion = {8, 0x03, 132, 8 + 24 + 8 + 12, 0, 0, 0, 1};
    // Fills the 24 bytes of offsets with zeros, so that the path record starts at byte 32 where
    // the reader expects it.
    motion.resize(8 + 24, 0);
    // E8 03 is 1000. At five bytes a point that needs 5000 bytes, and 10 follow the count.
    const RecordBytes path = {8, 0x03, 0, 20, 0, 0, 0, 0, 0xE8, 0x03, 1, 0, 2, 0, 3, 0, 4, 0, 0, 0};
    motion.insert(motion.end(), path.begin(), path.end());
    CPDAnimMotion m;
    EXPECT_FALSE(ReadRecord(m, doc, motion, kPDModeLatest));
    EXPECT_EQ(m.GetValues().pathCount, 0);

    // A path record claiming three points in the bytes of two, with more bytes after it in
    // the archive: refused before anything is taken from them.
    RecordBytes shortPath = {8, 0x03, 132, 8 + 24 + 8 + 12, 0, 0, 0, 1};
    shortPath.resize(8 + 24, 0);
    // Three points need 15 bytes after the count; this record of 20 has 10 left after its header
    // and count.
    const RecordBytes twoPoints = {8, 0x03, 0, 20, 0, 0, 0, 0, 3, 0, 1, 0, 2, 0, 3, 0, 4, 0, 2, 0};
    shortPath.insert(shortPath.end(), twoPoints.begin(), twoPoints.end());
    // Forty more bytes cover the missing five, so comparing the count with what is left in the
    // archive would let it through; only the record's own length exposes it.
    shortPath.resize(shortPath.size() + 40, 0x11);
    CPDAnimMotion cut;
    // Read is called directly because ReadRecord also returns false for leftover bytes, and would
    // hide a read that wrongly succeeded.
    cut.SetDocument(&doc);
    CPDMemArchive ar;
    ar.Write(shortPath.data(), static_cast<int>(shortPath.size()));
    ar.Seek(kPDSeekBegin, 0);
    EXPECT_FALSE(cut.Read(ar, kPDModeLatest));
    EXPECT_EQ(cut.GetValues().pathCount, 0);

    // A property announcing 60000 key points in a record of a few bytes.
    RecordBytes property = {5, 0x00, 136, 5 + 2 + 1 + 1 + 1 + 2 + 7, 1, 1, 0, 0, 0, 0, 0x60, 0xEA, 0, 0, 0, 0, 0, 0, 0};
    // 60 EA is 0xEA60, or 60000, and just seven bytes of the record follow it.
    CPDAnimProperty p;
    EXPECT_FALSE(ReadRecord(p, doc, property, kPDModeLatest));
    EXPECT_EQ(p.GetPointCount(), 0);

    // Two points announced, one inside the record and one after it in the archive: the
    // count does not fit the record, so no point is taken from outside it.
    const RecordBytes point = {5, 0x00, 0, 13, 0, 50, 0, 1, 1, 0, 0, 0, 0};
    // The record's length is 5 + 7 + 13 = 25, which leaves room for one 13-byte point although the
    // count says 2. The second copy of the point lies after byte 25.
    RecordBytes spilling = {5, 0x00, 136, 5 + 7 + 13, 1, 1, 0, 0, 0, 0, 2, 0};
    spilling.insert(spilling.end(), point.begin(), point.end());
    spilling.insert(spilling.end(), point.begin(), point.end());
    CPDAnimProperty q;
    q.SetDocument(&doc);
    CPDMemArchive spill;
    spill.Write(spilling.data(), static_cast<int>(spilling.size()));
    spill.Seek(kPDSeekBegin, 0);
    EXPECT_FALSE(q.Read(spill, kPDModeLatest));
    EXPECT_EQ(q.GetPointCount(), 0);

    // A record that ends after the fields keeps its count and reads no points.
    RecordBytes bare = {5, 0x00, 136, 5 + 7, 1, 1, 0, 0, 0, 0, 3, 0};
    // This is the object whose read was refused above, so a refusal doesn't prevent a later read
    // into it.
    ASSERT_TRUE(ReadRecord(p, doc, bare, kPDModeLatest));
    EXPECT_EQ(p.GetPointCount(), 0);
    EXPECT_EQ(p.GetValues().pointCount, 3);
    // Written with the 4-byte length of its kind, the body unchanged.
    RecordBytes again = WriteRecord(p, doc, kPDModeLatest);
    // The one-byte length field grows to four bytes, which adds 3. The bodies therefore start at
    // byte 8 in the new record and at byte 5 in the old one.
    ASSERT_EQ(again.size(), bare.size() + 3);
    EXPECT_EQ(again[1], 0x03);
    EXPECT_EQ(RecordBytes(again.begin() + 8, again.end()), RecordBytes(bare.begin() + 5, bare.end()));

    // A colour record shorter than its body.
    RecordBytes colour = {5, 0x00, 133, 5 + 4, 1, 1, 2, 3, 4};
    CPDAnimColor c;
    EXPECT_FALSE(ReadRecord(c, doc, colour, kPDModeLatest));
}

// The classes have to be registered before the factory is asked for them. Each type is then made
// in two ways, by number and from a stored record, and both must give the same class as the blank
// object.
TEST(AnimBehaviorRecords, TheFactoryMakesTheRealClasses) {
    PDRegisterAnimClasses();
    FakeRecordDocument doc;
    for (const RecordCase& c : RecordCases()) {
        SCOPED_TRACE(c.name);
        auto sample = c.sample();
        // Objects of type 0 are passed over, since that number doesn't single out a class for the
        // factory; key point records carry it.
        if (sample->GetType() == 0) {
            continue;
        }
        RecordBytes bytes = WriteRecord(*sample, doc, kPDModeLatest);
        CPDMemArchive ar;
        ar.Write(bytes.data(), static_cast<int>(bytes.size()));
        ar.Seek(kPDSeekBegin, 0);
        auto blank = c.blank();
        // typeid on a reference to a polymorphic object gives its real class, so the comparison
        // isn't just CPDObject with itself.
        const CPDObject& b = *blank;
        std::unique_ptr<CPDObject> made(CreateObjectByType(nullptr, sample->GetType(), 0, 0));
        ASSERT_NE(made, nullptr);
        const CPDObject& m = *made;
        EXPECT_EQ(typeid(m), typeid(b));
        // Made as a document makes its page objects, then read: the record comes back whole.
        TestDocument document;
        // Loading takes two steps: ReadObject picks the class from the record and makes the
        // object, then the object's own Read loads the fields. The position check after it shows
        // that the two together consume exactly one record.
        std::unique_ptr<CPDObject> read(ReadObject(ar, &document, kPDModeLatest));
        ASSERT_NE(read, nullptr);
        const CPDObject& r = *read;
        EXPECT_EQ(typeid(r), typeid(b));
        ASSERT_TRUE(read->Read(ar, kPDModeLatest));
        EXPECT_EQ(ar.GetPosition(), static_cast<int>(bytes.size()));
        EXPECT_EQ(WriteRecord(*read, document, kPDModeLatest), bytes);
    }
}

// Equality covers the values and the class, and a clone is equal to its source.
TEST(AnimBehaviorRecords, EqualityComparesTheStoredFields) {
    CPDAnimScale a;
    CPDAnimScale b;
    a.SetValues({1, 2, 3, 4, 5, 6});
    b.SetValues({1, 2, 3, 4, 5, 6});
    EXPECT_TRUE(a.IsEqual(&b));
    // Just the last of the six values differs, so a comparison that stopped early would fail here.
    b.SetValues({1, 2, 3, 4, 5, 7});
    EXPECT_FALSE(a.IsEqual(&b));
    CPDAnimRotation r;
    EXPECT_FALSE(r.IsEqual(&a));
    auto clone = std::unique_ptr<CPDAnimScale>(a.Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->IsEqual(&a));
    auto property = SampleProperty();
    // The clone must bring its key points along, in order: the first is recognised by its formula
    // key and the second by its value.
    auto copy = std::unique_ptr<CPDAnimProperty>(property->Clone());
    ASSERT_EQ(copy->GetPointCount(), 2);
    EXPECT_EQ(copy->GetPoint(0)->GetValues().formulaKey, 0x1234u);
    EXPECT_EQ(copy->GetPoint(1)->GetValues().value.Int(), -5);
}

}  // namespace

namespace {

// A motion record whose path record announces two points (ten bytes after the count) but
// holds `short` bytes fewer, with another record's bytes after it in the archive.
RecordBytes MotionWithShortPath(int shortBy) {
    // Header 8, count 2 and two points of five bytes make 20, less the bytes held back. The outer
    // length below shrinks with it (52, 51 or 50), so both lengths stay true and only the count is
    // too large.
    const int pathLength = 8 + 2 + 2 * 5 - shortBy;
    RecordBytes record = {8, 0x03, 132, static_cast<BYTE>(8 + 24 + pathLength), 0, 0, 0, 1};
    record.resize(8 + 24, 0);
    RecordBytes path = {8, 0x03, 0, static_cast<BYTE>(pathLength), 0, 0, 0, 0, 2, 0};
    // Two points of four bytes, then their two command bytes. Cutting from the end therefore
    // removes commands first: one byte short loses the second command, two bytes short loses both.
    const RecordBytes points = {1, 0, 2, 0, 3, 0, 4, 0, 0, 1};
    path.insert(path.end(), points.begin(), points.end() - shortBy);
    record.insert(record.end(), path.begin(), path.end());
    return record;
}

}  // namespace

// The path's point count is checked against its own record, not against the archive: one or
// two bytes short is refused even when the bytes that follow (the next record) would make up
// for them; the exact record reads and leaves the archive where the next record starts.
TEST(AnimBehaviorRecords, APathCountOneOrTwoBytesBeyondItsRecordIsRefused) {
    FakeRecordDocument doc;
    // A believable following record of 12 bytes, more than enough to supply the one or two missing
    // bytes if the reader ran on into it.
    const RecordBytes next = {8, 0x03, 133, 12, 0, 0, 0, 2, 0x55, 0x66, 0x77, 0x01};
    for (int shortBy : {0, 1, 2}) {
        SCOPED_TRACE(shortBy);
        RecordBytes bytes = MotionWithShortPath(shortBy);
        // Taken before the next record is appended, so it marks where this one must end.
        const int ends = static_cast<int>(bytes.size());
        bytes.insert(bytes.end(), next.begin(), next.end());
        CPDAnimMotion motion;
        motion.SetDocument(&doc);
        CPDMemArchive ar;
        ar.Write(bytes.data(), static_cast<int>(bytes.size()));
        ar.Seek(kPDSeekBegin, 0);
        // Called directly, since the following record always leaves bytes over and ReadRecord
        // would report false even for the exact case.
        const bool read = motion.Read(ar, kPDModeLatest);
        EXPECT_EQ(read, shortBy == 0);
        if (shortBy == 0) {
            EXPECT_EQ(ar.GetPosition(), ends);
            ASSERT_EQ(motion.GetValues().pathCount, 2);
        } else {
            EXPECT_EQ(motion.GetValues().pathCount, 0);
        }
    }
}
