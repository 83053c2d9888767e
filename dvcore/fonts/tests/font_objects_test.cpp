// The font usage and font reference objects: stored bodies in both record forms and by
// format version, hostile lengths, comparisons, and the page lookup of used characters.
#include "font_objects.h"

#include <gtest/gtest.h>

#include <memory>

#include "../../document/tests/document_fixture.h"
#include "../../model/tests/test_document.h"
#include "object_factory.h"

namespace {

// Lays out a usage body field by field: a DWORD weight, the character set byte, the name's length
// byte (which counts the NUL, so "Arial" gives 6), the name, then a WORD count followed by that
// many WORD codes. The covered codes repeat the count-and-codes layout, and withCovered decides
// whether even their count is written.
Bytes UsageBody(const std::string& name, std::initializer_list<int> codes, std::initializer_list<int> covered,
                bool withCovered, int flag) {
    Bytes body;
    AppendDWord(body, 700);
    Append(body, {0xA1, static_cast<int>(name.size()) + 1});
    body.insert(body.end(), name.begin(), name.end());
    body.push_back(0);
    AppendWord(body, static_cast<WORD>(codes.size()));
    for (int c : codes) AppendWord(body, static_cast<WORD>(c));
    if (withCovered) {
        AppendWord(body, static_cast<WORD>(covered.size()));
        for (int c : covered) AppendWord(body, static_cast<WORD>(c));
    }
    // A flag of -1 leaves the byte out altogether, which is not the same as writing a 0; the early
    // forms end without it.
    if (flag >= 0) body.push_back(static_cast<BYTE>(flag));
    return body;
}

// The length is taken from the caller and not from package.size(), so that a body can claim more
// bytes than follow it.
Bytes RefBody(DWORD length, DWORD key, const Bytes& package) {
    Bytes body;
    AppendDWord(body, length);
    AppendDWord(body, key);
    body.insert(body.end(), package.begin(), package.end());
    return body;
}

// Reading takes two steps on one archive: ReadObject makes the object, then Read continues from
// where that stopped to fill it. ok is false when either step fails, and the object may then be
// null or partly read, so callers check ok before using it.
std::unique_ptr<CPDObject> ReadRecord(const Bytes& record, CPDDocBase& doc, bool* ok) {
    BytesArchive ar(record);
    std::unique_ptr<CPDObject> object(ReadObject(ar, &doc, kPDModeByDocument));
    *ok = object && object->Read(ar, kPDModeByDocument);
    return object;
}

// Writes in the same mode as ReadRecord reads, so the bytes can be compared with a record built by
// hand. The layout follows the version of the document the object is attached to.
Bytes WriteRecord(CPDObject& object) {
    CPDMemArchive out;
    EXPECT_TRUE(object.Write(out, kPDModeByDocument));
    return ArchiveBytes(out);
}

}  // namespace

// Each body is one its version writes back unchanged: the flag appears only at version 14 and
// covered codes only at version 6. A body with duplicate codes would not fit here, since reading
// collapses them and the record would come back shorter.
TEST(FontObjects, StoredRecordsRoundTripByteForByte) {
    struct Case {
        const char* name;
        BYTE version;
        BYTE type;
        Bytes body;
    } cases[] = {
        {"usage latest with flag", 14, 38, UsageBody("Arial", {65, 66, 67}, {}, false, 1)},
        {"usage latest with flag 0", 14, 38, UsageBody("Arial", {65}, {}, false, 0)},
        {"usage early", 13, 38, UsageBody("Times", {1, 2}, {}, false, -1)},
        {"usage early with covered", 6, 38, UsageBody("Times", {1, 2}, {3, 4}, true, -1)},
        {"reference latest", 14, 37, RefBody(4, 0x80040001, {'P', 'F', 'R', '0'})},
        {"reference empty", 14, 37, RefBody(0, 0x80040002, {})},
        {"reference early", 9, 37, RefBody(3, 7, {1, 2, 3})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDocument doc(c.version);
        // The document's version and the record's outer form have to agree, so both come from
        // c.version.
        Bytes record = c.version >= kPDLatestFormatVersion ? LatestRecord(c.type, 9, c.body) : EarlyRecord(c.type, 9, c.body);
        bool ok = false;
        auto object = ReadRecord(record, doc, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(object->GetType(), c.type);
        EXPECT_EQ(WriteRecord(*object), record);
    }
}

TEST(FontObjects, UsageFieldsAndVersionRules) {
    TestDocument early(6);
    bool ok = false;
    auto object = ReadRecord(EarlyRecord(38, 5, UsageBody("Arial", {65, 66, 65}, {70, 71}, true, -1)), early, &ok);
    ASSERT_TRUE(ok);
    auto* usage = dynamic_cast<CPDFontUsage*>(object.get());
    ASSERT_NE(usage, nullptr);
    EXPECT_EQ(usage->GetFaceName(), "Arial");
    EXPECT_EQ(usage->GetFontRecord().weight, 700);
    EXPECT_EQ(usage->GetFontRecord().charSet, 0xA1);
    // Duplicates in the stream collapse.
    ASSERT_EQ(usage->GetCodes().GetSize(), 2);
    EXPECT_EQ(usage->GetCodes()[1], 66);
    ASSERT_EQ(usage->GetCoveredCodes().GetSize(), 2);
    EXPECT_EQ(usage->GetCoveredCodes()[1], 71);

    // Version 7 and later drop the covered codes.
    TestDocument later(7);
    // The covered codes are still in memory here; attaching the object to a version 7 document
    // changes what the next write puts out.
    usage->SetDocument(&later);
    Bytes written = WriteRecord(*usage);
    TestDocument later2(7);
    auto reread = ReadRecord(written, later2, &ok);
    ASSERT_TRUE(ok);
    auto* second = dynamic_cast<CPDFontUsage*>(reread.get());
    EXPECT_EQ(second->GetCoveredCodes().GetSize(), 0);
    EXPECT_EQ(second->GetCodes().GetSize(), 2);
    // The body read had 26 bytes. Dropping the duplicate 65 saves 2 and dropping the covered codes
    // with their count saves 6, which leaves 18.
    EXPECT_EQ(written.size() + 0, EarlyRecord(38, 5, UsageBody("Arial", {65, 66}, {}, false, -1)).size());

    // A latest record without the flag byte reads with the flag 0.
    TestDocument latest(14);
    auto noFlag = ReadRecord(LatestRecord(38, 5, UsageBody("A", {1}, {}, false, -1)), latest, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(dynamic_cast<CPDFontUsage*>(noFlag.get())->GetFontRecord().glyphIndex, 0);
    // Written back it gets the flag byte: the latest form always ends with it, and its length
    // counts it.
    Bytes withFlag = UsageBody("A", {1}, {}, false, -1);
    withFlag.push_back(0);
    noFlag->SetDocument(&latest);
    EXPECT_EQ(WriteRecord(*noFlag), LatestRecord(38, 5, withFlag));
    TestDocument again(14);
    auto withByte = ReadRecord(WriteRecord(*noFlag), again, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(dynamic_cast<CPDFontUsage*>(withByte.get())->GetCodes().GetSize(), 1);
}

TEST(FontObjects, HostileLengthsFailWithoutOverRead) {
    struct Case {
        const char* name;
        BYTE type;
        Bytes body;
    };
    // The length byte promises 40 characters where two follow.
    Bytes nameTooLong = {0, 0, 0, 0, 0, 40, 'A', 'B'};
    // The name "A" with its NUL is sound, but the count of 0xFFFF codes is followed by only two
    // bytes.
    Bytes codesTooMany = {0, 0, 0, 0, 0, 2, 'A', 0, 0xFF, 0xFF, 1, 0};
    Bytes packageTooLong = RefBody(0x7FFFFFF0, 1, {1, 2, 3});
    // As a signed 32-bit number this length is -1, so a check made only against an upper bound
    // would let it through.
    Bytes packageHuge = RefBody(0xFFFFFFFF, 1, {});
    Case cases[] = {
        {"name past record", 38, nameTooLong},
        {"codes past record", 38, codesTooMany},
        {"package past record", 37, packageTooLong},
        {"package length 2^32-1", 37, packageHuge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDocument doc(14);
        // Starts as true so that the expectation below holds only if ReadRecord has reported the
        // failure.
        bool ok = true;
        ReadRecord(LatestRecord(c.type, 1, c.body), doc, &ok);
        EXPECT_FALSE(ok);
    }

    // A name without its NUL, and an empty name, read and compare safely.
    TestDocument doc(14);
    // Length 3 covers just the letters; the three zeros after them are the empty code count and
    // the flag, not a terminator. Writing must keep the length at 3 and add no NUL for the
    // comparison below to hold.
    Bytes unterminated = {0, 0, 0, 0, 0, 3, 'A', 'B', 'C', 0, 0, 0};
    bool ok = false;
    auto object = ReadRecord(LatestRecord(38, 1, unterminated), doc, &ok);
    ASSERT_TRUE(ok);
    auto* usage = dynamic_cast<CPDFontUsage*>(object.get());
    EXPECT_EQ(usage->GetFaceName(), "ABC");
    EXPECT_EQ(WriteRecord(*usage), LatestRecord(38, 1, unterminated));
    Bytes empty = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    auto none = ReadRecord(LatestRecord(38, 1, empty), doc, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(dynamic_cast<CPDFontUsage*>(none.get())->GetFaceName(), "");
}

TEST(FontObjects, UsageSettersAndComparisons) {
    PDFontRecord record;
    // Only a gets non-zero reserved values. They must be cleared when the record is set, or the
    // two usages would differ below.
    record.reserved[0] = 5;
    record.reserved[2] = 9;
    record.weight = 400;
    record.charSet = 2;
    CPDFontUsage a;
    CPDFontUsage b;
    a.SetFontRecord(record);
    record.reserved[0] = 0;
    record.reserved[2] = 0;
    b.SetFontRecord(record);
    a.SetFaceName("Arial");
    b.SetFaceName("Arial");
    EXPECT_EQ(a.GetFontRecord().reserved[0], 0u);
    EXPECT_TRUE(a.IsEqual(&b));
    EXPECT_TRUE(a.IsSameFont(b));

    CPDWordArray codes;
    for (WORD c : {10, 20, 30}) codes.Add(c);
    a.SetCodes(codes);
    CPDWordArray more;
    // 20 is already present and 40 comes twice, so the merge gives 10, 20, 30, 40: new codes go to
    // the end, once each.
    for (WORD c : {20, 40, 40}) more.Add(c);
    a.AddCodes(more);
    ASSERT_EQ(a.GetCodes().GetSize(), 4);
    EXPECT_EQ(a.GetCodes()[3], 40);
    EXPECT_FALSE(a.IsEqual(&b));
    EXPECT_EQ(a.GetDataSize(), 6 + 4 * 4 + 32);

    b.SetCodes(a.GetCodes());
    CPDFontUsage subset;
    subset.SetFontRecord(record);
    subset.SetFaceName("Arial");
    subset.SetCodes(codes);
    // The direction is easy to misread: the call is true when the argument holds all the codes of
    // the object it is called on. {10, 20, 30} lies within b's {10, 20, 30, 40}, while the reverse
    // call fails on 40.
    EXPECT_TRUE(subset.CoversCodes(b));
    EXPECT_FALSE(b.CoversCodes(subset));
    // The face name has to match including its case, even though the codes still fit.
    subset.SetFaceName("arial");
    EXPECT_FALSE(subset.CoversCodes(b));

    // Names are cut to what the length byte can carry.
    std::string longName(300, 'x');
    a.SetFaceName(longName.c_str());
    // The length counts the NUL and has to fit in one byte: 254 characters and the NUL make 255.
    EXPECT_EQ(a.GetFaceNameLength(), 255);
    EXPECT_EQ(a.GetFaceName().size(), 254u);
}

TEST(FontObjects, ReferenceSettersAndEquality) {
    CPDFontRef a;
    CPDFontRef b;
    a.SetRecord(3, 77);
    b.SetRecord(3, 77);
    const BYTE bytes[] = {1, 2, 3};
    ASSERT_TRUE(a.SetData(bytes, 3));
    // The records match, but only a holds data yet, so equality takes in the data as well as the
    // record.
    EXPECT_FALSE(a.IsEqual(&b));
    ASSERT_TRUE(b.SetData(bytes, 3));
    EXPECT_TRUE(a.IsEqual(&b));
    EXPECT_EQ(a.GetDataSize(), 23);
    a.SetData(nullptr, 0);
    EXPECT_EQ(a.GetSize(), 0);
    EXPECT_EQ(a.GetData(), nullptr);
}

// m_doc is built with the address of m_app, so m_app has to stay declared first: it is then
// constructed before the document and destroyed after it.
class FontRefPage : public ::testing::Test {
protected:
    TestApp m_app;
    CPDDocument m_doc{&m_app};
};

// The reference holds only a key; the codes belong to the usage stored on the page under that key.
// UsesAnyCharacter therefore needs the page to find the usage before it can compare codes.
TEST_F(FontRefPage, AnyCodeOfTheUsageCountsTheFirstIncluded) {
    CPDPage page(&m_doc);
    CPDPageHeader* header = new CPDPageHeader();
    page.SetHeader(header, true);
    auto* usage = new CPDFontUsage();
    CPDWordArray codes;
    for (WORD c : {65, 66, 67}) codes.Add(c);
    usage->SetCodes(codes);
    int key = page.AddObject(usage, kTestPageKind, false);
    ASSERT_NE(key, 0);
    CPDFontRef ref;
    ref.SetRecord(0, static_cast<DWORD>(key));

    // Against the usage's 65, 66, 67, the drawn 65 matches at index 0, which must not be taken for
    // "not found". In {90, 67} the match comes after a miss, so the search may not stop at the
    // first drawn code.
    struct Case {
        std::initializer_list<WORD> drawn;
        bool uses;
    } cases[] = {{{65}, true}, {{90, 67}, true}, {{90, 91}, false}, {{}, false}};
    for (const Case& c : cases) {
        CPDWordArray drawn;
        for (WORD w : c.drawn) drawn.Add(w);
        EXPECT_EQ(ref.UsesAnyCharacter(drawn, &page), c.uses);
    }
    // The high part of the key names a table, and adding the object has to leave that table listed
    // in the page's header.
    EXPECT_TRUE(header->HasTableRef(static_cast<WORD>(KeyHighPart(static_cast<DWORD>(key)))));

    // No object was added under this key. The lookup has to answer false, although 65 is among the
    // codes of the usage that the page does hold.
    CPDFontRef missing;
    missing.SetRecord(0, 0x12345);
    CPDWordArray drawn;
    drawn.Add(65);
    EXPECT_FALSE(missing.UsesAnyCharacter(drawn, &page));
}
