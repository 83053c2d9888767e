// Records whose headers carry trailing bytes of a newer format: what is kept writes back,
// and a second read and write gives the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <typeinfo>

#include "../../model/tests/fake_record_document.h"
#include "object_types.h"
#include "record_round_trip.h"

namespace {

class KeptBytesDocument : public TestDocument {
public:
    IPDExtraStore* GetExtraStore() override { return &m_store; }

private:
    FakeExtraStore m_store;
};

struct KeptCase {
    const char* name;
    Bytes record;
    Bytes kept;  // bytes that must come back in the written record
};

Bytes Filled(int count, BYTE first) {
    Bytes out;
    for (int i = 0; i < count; ++i) {
        out.push_back(static_cast<BYTE>(first + i));
    }
    return out;
}

// The header claims 250 bytes, the archive ends after 40 trailing ones.
KeptCase ShortNullHeader() {
    Bytes trailing = Filled(40, 0x20);
    Bytes record = {0xFA, 0x00, 0x00, 45, 0x2D};
    record.insert(record.end(), trailing.begin(), trailing.end());
    return {"NullHeaderClaimingMoreThanTheArchiveHolds", record, trailing};
}

// A full 255-byte header with a one-byte key: the key the null object writes elsewhere
// would take four bytes and no longer fit.
KeptCase FullNullHeader() {
    Bytes trailing = Filled(249, 0x01);
    Bytes record = {0xFF, 0x01, 0x00, 0xFF, 0x00, 0x00};
    record.insert(record.end(), trailing.begin(), trailing.end());
    return {"NullHeaderOfTheLongestLength", record, trailing};
}

// A header of exactly 255 bytes with one-byte length and key: a spare length byte would
// push it to 256.
KeptCase NullHeaderAtTheLimit() {
    Bytes trailing = Filled(250, 0x02);
    Bytes record = {0xFF, 0x00, 0x00, 0xFF, 0x07};
    record.insert(record.end(), trailing.begin(), trailing.end());
    return {"NullHeaderOfExactlyTheLongestLength", record, trailing};
}

bool Holds(const Bytes& bytes, const Bytes& part) {
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

}  // namespace

TEST(KeptHeaderBytes, WriteBackAndRoundTripStably) {
    for (const KeptCase& k : {ShortNullHeader(), FullNullHeader(), NullHeaderAtTheLimit()}) {
        SCOPED_TRACE(k.name);
        KeptBytesDocument doc;
        BytesArchive in(k.record);
        std::unique_ptr<CPDObject> first(ReadObject(in, &doc, kPDModeLatest));
        ASSERT_TRUE(first && first->Read(in, kPDModeLatest));
        Bytes written = WriteRecord(*first, kPDModeLatest);
        EXPECT_TRUE(Holds(written, k.kept));

        BytesArchive again(written);
        std::unique_ptr<CPDObject> second(ReadObject(again, &doc, kPDModeLatest));
        ASSERT_TRUE(second && second->Read(again, kPDModeLatest));
        EXPECT_EQ(again.GetPosition(), static_cast<int>(written.size()));
        EXPECT_EQ(WriteRecord(*second, kPDModeLatest), written);
    }
}

// An autoshape record that ends before its subtype byte: the record after it must not choose
// the class, or a table of shapes reads differently once what follows it changes.
TEST(ShapeRecordClass, SubtypeIsNeverTakenFromTheNextRecord) {
    Bytes body(kPDShapeBaseBytes, 0x00);
    body[0] = kPDShapeKindAuto;
    Bytes alone = LatestRecord(static_cast<BYTE>(kPDTypeShape), 1, body);
    KeptBytesDocument doc;
    for (int next : {0, 201, 202}) {
        SCOPED_TRACE(next);
        Bytes bytes = alone;
        Append(bytes, {next, 0x00, 0x00, 0x00, 0x00});
        BytesArchive ar(bytes);
        std::unique_ptr<CPDObject> withNext(ReadObject(ar, &doc, kPDModeLatest));
        BytesArchive lone(alone);
        std::unique_ptr<CPDObject> byItself(ReadObject(lone, &doc, kPDModeLatest));
        ASSERT_TRUE(withNext && byItself);
        CPDObject& a = *withNext;
        CPDObject& b = *byItself;
        EXPECT_EQ(typeid(a), typeid(b));
    }
}
