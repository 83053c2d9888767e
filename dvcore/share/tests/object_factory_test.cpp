// The page-object factory: a class for every type code, shapes by kind and subtype, and
// unknown records carried whole.
#include "object_factory.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "../anim/anim_objects.h"
#include "../objects/annotation_objects.h"
#include "../objects/shape_objects.h"
#include "../objects/simple_objects.h"
#include "../share/node_kvf.h"
#include "object_types.h"
#include "page_data_store.h"
#include "stored_object.h"
#include "../../model/tests/test_document.h"

namespace {

// A type code that no class serves, given a kept-body class for these tests: the class that
// keeps bodies whole is tested apart from the classes that come to read their own.
constexpr WORD kTestKeptType = 96;
// The comma expression is there to run the registration during static initialization, so that type
// 96 is known before a test asks the factory for it. The bool only gives the call something to
// initialize.
[[maybe_unused]] const bool kTestKeptRegistered = (PDRegisterObjectMaker(kTestKeptType,
                                                        [](CPDDocBase*, WORD, BYTE, BYTE) -> CPDObject* {
                                                            return new CPDStoredObjectOf<kTestKeptType>();
                                                        }),
                                  true);

// A shape record: header, the 24 bytes of the common part (kind first), then the subtype.
Bytes ShapeRecord(BYTE kind, BYTE subtype) {
    // The common part is zero except for the kind, so the subtype lands at offset 24 and three
    // filler bytes follow it: 28 body bytes in all.
    Bytes body(kPDShapeBaseBytes, 0);
    body[0] = kind;
    body.push_back(subtype);
    Append(body, {1, 2, 3});
    return LatestRecord(static_cast<BYTE>(kPDTypeShape), 1, body);
}

// Only has the object chosen and created; its fields stay unread, because Read is not called. The
// archive ends with this function, so a test that also wants the fields must keep an archive of
// its own.
std::unique_ptr<CPDObject> ReadFrom(const Bytes& bytes, CPDDocBase* doc, BYTE mode = kPDModeLatest) {
    BytesArchive ar(bytes);
    std::unique_ptr<CPDObject> object(ReadObject(ar, doc, mode));
    // Choosing the class must leave the archive at the record's first byte, since the object's own
    // Read starts again from the header.
    EXPECT_EQ(ar.GetPosition(), 0);
    return object;
}

}  // namespace

TEST(ObjectFactory, EveryKnownCodeMakesAnObjectOfThatCode) {
    TestDocument doc;
    const WORD codes[] = {0,  1,  2,  3,  4,  5,  6,  7,  32, 33, 34, 35, 36, 37, 38, 48, 64,  65,  66,  67,
                          68, 69, 70, 71, 80, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 94,  95,  98,  128,
                          129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 191};
    for (WORD code : codes) {
        std::unique_ptr<CPDObject> object(CreateObjectByType(&doc, code, 0, 0));
        // ASSERT ends the test at the first null, because the next lines dereference the object.
        ASSERT_NE(object, nullptr) << code;
        EXPECT_EQ(object->GetType(), code);
        EXPECT_EQ(object->GetDocument(), &doc);
    }
}

TEST(ObjectFactory, CodesWithoutAnObject) {
    TestDocument doc;
    EXPECT_EQ(CreateObjectByType(&doc, kPDTypeNone, 0, 0), nullptr);
    // Having a document is not enough for a component: with the current page at -1 the result is
    // null. The alternate component code is tried with no document at all.
    doc.m_currentPage = -1;
    EXPECT_EQ(CreateObjectByType(&doc, kPDTypeComponent, 0, 0), nullptr);
    EXPECT_EQ(CreateObjectByType(nullptr, kPDTypeComponentAlt, 0, 0), nullptr);
    // For codes the factory does not make, the result is a placeholder and not null, also above
    // one byte as with 300. Made this way it reports kPDTypeUnknown; once it has read a record it
    // reports that record's code, as the test with type 17 shows.
    for (WORD code : {17, 72, 99, 200, 253, 300}) {
        std::unique_ptr<CPDObject> object(CreateObjectByType(&doc, code, 0, 0));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetType(), kPDTypeUnknown) << code;
    }
}

TEST(ObjectFactory, WithoutADocumentTheObjectIsUnbound) {
    std::unique_ptr<CPDObject> object(CreateObjectByType(nullptr, kPDTypeText, 0, 0));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetDocument(), nullptr);
}

TEST(ObjectFactory, ShapesByKindAndSubtype) {
    TestDocument doc;
    struct Case {
        BYTE kind;
        BYTE subtype;
        // A type_info cannot be copied, so the case holds a reference; the objects that typeid
        // yields live until the program ends.
        const std::type_info& type;
    } cases[] = {
        {0, 9, typeid(CPDTableShape)},        {1, 5, typeid(CPDAutoShape)},          {1, 91, typeid(CPDAutoShape)},
        {1, 61, typeid(CPDPlainAutoShape)},   {1, 90, typeid(CPDPlainAutoShape)},    {1, 1, typeid(CPDPlainAutoShape)},
        {1, 201, typeid(CPDLineShape)},       {1, 203, typeid(CPDFreeformShape)},    {1, 150, typeid(CPDUnknownObject)},
        {1, 0, typeid(CPDUnknownObject)},     {1, 224, typeid(CPDAutoShape)},        {1, 229, typeid(CPDUnknownObject)},
        {13, 0, typeid(CPDPictureShape)},     {16, 0, typeid(CPDMediaShape)},        {7, 0, typeid(CPDUnknownObject)},
    };
    // For kind 1 the subtype picks the class: 5 gives an auto shape, 1 a plain one, 201 a line and
    // 203 a freeform, while 0, 150 and 229 fall back to the unknown object.
    for (const Case& c : cases) {
        std::unique_ptr<CPDObject> object = ReadFrom(ShapeRecord(c.kind, c.subtype), &doc);
        ASSERT_NE(object, nullptr);
        // The typeid of this reference is the exact dynamic type, so a derived class does not pass
        // for its base, as it would with dynamic_cast.
        const CPDObject& made = *object;
        EXPECT_EQ(typeid(made), c.type) << int(c.kind) << "/" << int(c.subtype);
    }
}

TEST(ObjectFactory, ShapeRecordCutBeforeItsSubtype) {
    TestDocument doc;
    // Three body bytes hold the kind but stop well before offset 24, where the subtype belongs.
    // The kind alone does not settle the class here, so the result is the unknown object.
    Bytes cut = LatestRecord(static_cast<BYTE>(kPDTypeShape), 1, {kPDShapeKindAuto, 0, 0});
    std::unique_ptr<CPDObject> object = ReadFrom(cut, &doc);
    ASSERT_NE(object, nullptr);
    const CPDObject& made = *object;
    EXPECT_EQ(typeid(made), typeid(CPDUnknownObject));
}

TEST(ObjectFactory, PeekReadsBothFormsAndWideTypes) {
    TestDocument doc;
    BytesArchive early(EarlyRecord(69, 1, {0}));
    EXPECT_EQ(PeekRecordType(early, &doc, kPDModeEarly), 69);
    // The type takes bytes 2 and 3, low byte first: 0x2C + 0x01 * 256 = 300, which one byte could
    // not hold.
    Bytes wide = {7, 0x10, 0x2C, 0x01, 7, 0};
    BytesArchive latest(wide);
    EXPECT_EQ(PeekRecordType(latest, &doc, kPDModeLatest), 300);
    EXPECT_EQ(latest.GetPosition(), 0);
}

TEST(ObjectFactory, UnknownRecordIsWrittenBackByteForByte) {
    TestDocument doc;
    Bytes record = LatestRecord(17, 0x42, {9, 8, 7, 6, 5}, {0xA1, 0xA2});
    BytesArchive ar(record);
    std::unique_ptr<CPDObject> object(ReadObject(ar, &doc, kPDModeLatest));
    ASSERT_NE(object, nullptr);
    // ReadObject has only peeked, so this Read sees the record from its header on. The comparison
    // below covers the header, the body and the two bytes given apart from the body.
    ASSERT_TRUE(object->Read(ar, kPDModeLatest));
    EXPECT_EQ(object->GetType(), 17);
    CPDMemArchive out;
    ASSERT_TRUE(object->Write(out, kPDModeLatest));
    EXPECT_EQ(ArchiveBytes(out), record);
    // The unknown placeholder has no early form.
    EXPECT_FALSE(object->Write(out, kPDModeEarly));
}

TEST(ObjectFactory, KeptBodyClassesCarryBothForms) {
    // Under kPDModeByDocument the document's format decides: 13 lies below the latest version and
    // goes with the early record. The list needs entries of one type, hence the cast.
    for (BYTE version : {BYTE(13), kPDLatestFormatVersion}) {
        TestDocument doc(version);
        Bytes record = version < kPDLatestFormatVersion ? EarlyRecord(kTestKeptType, 3, {1, 2, 3, 4})
                                                          : LatestRecord(kTestKeptType, 3, {1, 2, 3, 4});
        BytesArchive ar(record);
        std::unique_ptr<CPDObject> object(ReadObject(ar, &doc, kPDModeByDocument));
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(object->Read(ar, kPDModeByDocument));
        EXPECT_EQ(object->GetKey(), 3u);
        CPDMemArchive out;
        ASSERT_TRUE(object->Write(out, kPDModeByDocument));
        EXPECT_EQ(ArchiveBytes(out), record) << int(version);
    }
}

TEST(ObjectFactory, StrokeAndPointerAnnotationsRoundTripInBothForms) {
    Bytes stroke;
    Append(stroke, {1, 20, 0, 0xFF, 0, 0});
    // The stroke body is 6 leading bytes, a point count of 2 and two coordinate pairs of four-byte
    // values: 6 + 4 + 16 = 26 bytes.
    AppendDWord(stroke, 2);
    // 0xFFFFFFF0 is -16 as a signed 32-bit value, so a reader that loses the sign is caught by the
    // check of the second point.
    for (DWORD v : {10u, 20u, 0xFFFFFFF0u, 40u}) {
        AppendDWord(stroke, v);
    }
    Bytes pointer;
    Append(pointer, {0, 0, 0xFF, 5, 0, 6, 0, 0});
    Bytes name = {'A', 0, 'n', 0};
    pointer.insert(pointer.end(), name.begin(), name.end());
    Bytes latestStroke = stroke;
    // The owner id closes the body in the latest form only, so the early case uses the stroke
    // without it.
    AppendDWord(latestStroke, 0x55);

    struct Case {
        Bytes record;
        BYTE mode;
    } cases[] = {
        {EarlyRecord(69, 1, stroke), kPDModeEarly},
        {EarlyRecord(72, 2, pointer), kPDModeEarly},
    };
    for (const Case& c : cases) {
        TestDocument doc;
        BytesArchive ar(c.record);
        // Pointers are made by their readers, not by the factory.
        std::unique_ptr<CPDObject> object(c.record[0] == kPDTypeAnnoPointer ? new CPDAnnoPointer()
                                                                             : ReadObject(ar, &doc, c.mode));
        // A pointer annotation made with new was given no document, so the object is bound here
        // before Read.
        object->SetDocument(&doc);
        ASSERT_TRUE(object->Read(ar, c.mode)) << object->GetType();
        CPDMemArchive out;
        object->Write(out, c.mode);
        // Early writers choose their own length width; the fields come back unchanged.
        Bytes written = ArchiveBytes(out);
        // A wider length field makes the written header longer, so the tail is counted back from
        // the end: the last size - 4 bytes must equal the record from byte 4 on.
        EXPECT_EQ(Bytes(written.end() - static_cast<long>(c.record.size() - 4), written.end()),
                  Bytes(c.record.begin() + 4, c.record.end()));
    }

    TestDocument doc;
    CPDAnnoFreehand freehand;
    freehand.SetDocument(&doc);
    // Header: length 8, a four-byte record length (as the stroke writer chooses it), key 1.
    Bytes latest = {8, 0x03, static_cast<BYTE>(kPDTypeAnnoFreehand), 0, 0, 0, 0, 1};
    latest.insert(latest.end(), latestStroke.begin(), latestStroke.end());
    // The record length covers the 8 header bytes and the 30 of the body, 38 in all, so it is
    // filled in after the body is appended. It fits the low byte, and the other three stay 0.
    latest[3] = static_cast<BYTE>(latest.size());
    BytesArchive ar(latest);
    ASSERT_TRUE(freehand.Read(ar, kPDModeLatest));
    EXPECT_EQ(freehand.GetPoints().size(), 2u);
    EXPECT_EQ(freehand.GetPoints()[1].x, -16);
    EXPECT_EQ(freehand.GetOwnerId(), 0x55u);
    // The size is 26 although the body has 30 bytes: the four of the owner id are not counted.
    EXPECT_EQ(freehand.GetDataSize(), 26);
    CPDMemArchive out;
    freehand.Write(out, kPDModeLatest);
    EXPECT_EQ(ArchiveBytes(out), latest);
}

TEST(ObjectFactory, StrokeWithMorePointsThanBytesFails) {
    TestDocument doc;
    Bytes stroke;
    Append(stroke, {1, 20, 0, 0xFF, 0, 0});
    // At 8 bytes a point this count needs 0x100000000 bytes, which wraps to 0 in 32 bits. A size
    // check done by 32-bit multiplication would let it through, although only 4 bytes follow.
    AppendDWord(stroke, 0x20000000);
    AppendDWord(stroke, 1);
    BytesArchive ar(EarlyRecord(69, 1, stroke));
    CPDAnnoFreehand freehand;
    freehand.SetDocument(&doc);
    EXPECT_FALSE(freehand.Read(ar, kPDModeEarly));
    EXPECT_TRUE(freehand.GetPoints().empty());
}
