// Shape property records (types 82 to 87, 90, 91): stored forms in both record forms,
// clones and comparisons.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "effect_formats.h"
#include "fill_format.h"
#include "freeform_path.h"
#include "line_format.h"
#include "record_round_trip.h"
#include "text_body.h"

namespace {

// A half-open span of record bytes: {4, 4} covers offsets 4 to 7, and offset 8 is already outside
// it.
struct Range {
    int offset;
    int length;
};

// One row of the fill table. The selector lands in a different byte for each kind that uses one,
// and the rows for the other kinds leave it at 0.
struct FillCase {
    const char* name;
    BYTE kind;
    BYTE selector;  // byte 4 (colour type), byte 5 (style) or byte 23 (form) by kind
    // Byte 0 is missing from these spans because the test expects the kind byte back for every
    // row.
    std::vector<Range> stored;
};

// A record with every byte set, so the bytes a kind does not store show as lost.
void PatternRecord(BYTE* record, int size, BYTE kind) {
    // The values rise with the offset, so a field that comes back at the wrong offset shows up as
    // well as one that is lost.
    for (int i = 0; i < size; ++i) {
        record[i] = static_cast<BYTE>(0x40 + i);
    }
    // This must follow the loop, which has just put 0x40 into byte 0.
    record[0] = kind;
}

// The spans may touch or leave gaps, since each one is tried on its own. An empty list gives false
// for any offset, which is how the rows without fields expect zeros.
bool InRanges(int offset, const std::vector<Range>& ranges) {
    for (const Range& r : ranges) {
        if (offset >= r.offset && offset < r.offset + r.length) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Each row goes from a patterned record to the latest form and back, and then from that result to
// the early form and back. The second leg starts from the reread fill, so it compares only fields
// that the latest form has kept.
TEST(FillFormat, EveryKindStoresExactlyItsFields) {
    // For kind 3 the selector decides how much follows the first three bytes. With 2 the spans are
    // 4 to 6 and 7 to 12, nine bytes in all, while with 9 only bytes 4 to 6 remain.
    const FillCase cases[] = {
        {"none", 0, 0, {}},
        {"solid", 1, 0, {{4, 4}}},
        {"pattern", 2, 0, {{4, 7}}},
        {"gradient one colour", 3, 1, {{4, 3}, {7, 4}}},
        {"gradient two colours", 3, 2, {{4, 3}, {7, 6}}},
        {"gradient preset", 3, 3, {{4, 3}, {7, 1}}},
        {"gradient other", 3, 9, {{4, 3}}},
        {"texture", 4, 0, {{4, 4}}},
        {"kind 5", 5, 0, {}},
        {"picture", 6, 0, {{4, 4}}},
        {"hatch", 7, 0, {{4, 20}}},
        {"kind 8", 8, 0, {}},
        {"shaded", 9, 0, {{4, 13}, {20, 16}}},
        {"transparent picture", 10, 0, {{4, 9}}},
        {"transparent pattern", 11, 0, {{4, 9}}},
        {"adjusted picture", 12, 0, {{4, 1}, {8, 4}, {12, 9}, {24, 16}, {40, 1}, {44, 4}, {48, 1}}},
        {"stops linear", 13, 17, {{4, 5}, {12, 16}, {28, 4}, {32, 1}}},
        {"stops circular", 13, 19, {{4, 5}, {12, 16}, {28, 16}, {44, 1}}},
        {"image form 1", 14, 1, {{4, 2}, {8, 4}, {12, 16}}},
        {"image form 2", 14, 2, {{4, 2}, {8, 4}, {12, 18}}},
        {"kind 99", 99, 0, {}},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestDocument doc;
        CPDFillFormat fill;
        fill.SetDocument(&doc);
        BYTE record[kPDFillRecordSize];
        PatternRecord(record, kPDFillRecordSize, c.kind);
        // The pattern would leave 0x44 in byte 4 and 0x45 in byte 5, so the selector is written
        // over it to reach the wanted branch. For kind 9 that puts 0 into byte 4, and the 0 is
        // expected back because the byte lies in a stored span.
        if (c.kind == 3 || c.kind == 9) {
            record[4] = c.selector;
        } else if (c.kind == 13) {
            record[5] = c.selector;
        } else if (c.kind == 14) {
            record[23] = c.selector;
            // The pattern leaves 0x5E here, and a nonzero byte 30 brings in the image extension.
            // Clearing it keeps bytes 30 to 37 out of the record, as the spans for kind 14 expect.
            record[30] = 0;
        }
        fill.SetRecord(record);
        Bytes latest = WriteRecord(fill, kPDModeLatest);
        auto back = ReadAs<CPDFillFormat>(latest, &doc, kPDModeLatest);
        // A failed assertion leaves the whole test, so the rows after this one would not run.
        ASSERT_NE(back, nullptr);
        for (int i = 0; i < kPDFillRecordSize; ++i) {
            // The two count bytes and the four reference bytes describe the stop list and not the
            // pattern. Fills read separately get different list references, so the source bytes
            // cannot be expected back here.
            if (i == kPDFillStopCount || i == kPDFillStopCount + 1 || (i >= kPDFillStopRef && i < kPDFillStopRef + 4)) {
                continue;
            }
            // The condition groups as (i == 0 || InRanges(...)) before the question mark. For the
            // solid fill, offset 5 expects 0x45 and offset 8 expects 0.
            BYTE expected = i == 0 || InRanges(i, c.stored) ? record[i] : 0;
            EXPECT_EQ(back->GetRecord()[i], expected) << "offset " << i;
        }
        // Writing the reread fill must give the same bytes, which shows that reader and writer
        // agree on the layout and not just on the values checked above.
        EXPECT_EQ(WriteRecord(*back, kPDModeLatest), latest);
        std::unique_ptr<CPDFillFormat> clone(back->Clone());
        EXPECT_TRUE(clone->IsEqual(back.get()));

        // The early form: kinds 13 and 14 keep only their kind byte.
        Bytes early = WriteRecord(*back, kPDModeEarly);
        // The early bytes are read with the early mode, because the two forms have different
        // headers.
        auto earlyBack = ReadAs<CPDFillFormat>(early, &doc, kPDModeEarly);
        ASSERT_NE(earlyBack, nullptr);
        EXPECT_EQ(WriteRecord(*earlyBack, kPDModeEarly), early);
        if (c.kind == 13 || c.kind == 14) {
            // The length 5 is four header bytes plus the kind byte, so nothing of the stops or the
            // image is left.
            EXPECT_EQ(early, Bytes({kPDTypeFillFormat, 0, 5, 0, c.kind}));
        } else {
            // For the other kinds the early form loses nothing that the latest form kept, so the
            // two reread fills must be equal.
            EXPECT_TRUE(earlyBack->IsEqual(back.get()));
        }
    }
}

TEST(FillFormat, TwoColourGradientStoresNineBytesInBothForms) {
    TestDocument doc;
    CPDFillFormat fill;
    fill.SetDocument(&doc);
    // Byte 0 is the kind and bytes 1 to 3 are not stored. The nine stored bytes are offsets 4 to
    // 12, starting with selector 2 for two colours.
    BYTE record[kPDFillRecordSize] = {3, 0, 0, 0, 2, 7, 1, 10, 20, 30, 40, 50, 60};
    fill.SetRecord(record);
    Bytes early = WriteRecord(fill, kPDModeEarly);
    // The length 14 is made of four header bytes, the kind byte and the nine field bytes.
    EXPECT_EQ(early, Bytes({kPDTypeFillFormat, 0, 14, 0, 3, 2, 7, 1, 10, 20, 30, 40, 50, 60}));
    Bytes latest = WriteRecord(fill, kPDModeLatest);
    // Header with a four-byte length, the kind, then a nested record of type 0.
    Bytes expected = {8, 0x03, kPDTypeFillFormat, 24, 0, 0, 0, 0, 3, 5, 0, 0, 14, 0, 2, 7, 1, 10, 20, 30, 40, 50, 60};
    // The length counts the whole record, so it is taken from the list: 8 header bytes, 1 kind
    // byte, 5 bytes of nested header and 9 field bytes make 23. The nested length 14 counts its
    // own 5 header bytes in the same way.
    expected[3] = static_cast<BYTE>(expected.size());
    EXPECT_EQ(latest, expected);
}

TEST(FillFormat, StopListIsStoredExchangedAndOwnedByEachCopy) {
    TestDocument doc;
    CPDFillFormat fill;
    fill.SetDocument(&doc);
    BYTE record[kPDFillRecordSize] = {13, 0, 0, 0, 1, 17};
    fill.SetRecord(record);
    const BYTE stops[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Each stop takes five bytes, so the ten bytes make two stops.
    fill.SetStops(stops, 2);
    Bytes latest = WriteRecord(fill, kPDModeLatest);
    // A two-byte count comes first, then the stops with their second and third bytes exchanged: 1,
    // 2, 3, 4, 5 is stored as 1, 3, 2, 4, 5.
    const Bytes storedStops = {2, 0, 1, 3, 2, 4, 5, 6, 8, 7, 9, 10};
    // The next line steps back from the end by the length of the list, which is valid only if the
    // record is at least that long.
    ASSERT_GE(latest.size(), storedStops.size());
    EXPECT_EQ(Bytes(latest.end() - static_cast<long>(storedStops.size()), latest.end()), storedStops);

    auto first = ReadAs<CPDFillFormat>(latest, &doc, kPDModeLatest);
    auto second = ReadAs<CPDFillFormat>(latest, &doc, kPDModeLatest);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Reading undoes the exchange, so the stops in memory have the order in which they were set.
    EXPECT_EQ(first->GetStops(), Bytes(stops, stops + 10));
    // The comparison includes the list reference: fills read apart differ.
    EXPECT_FALSE(first->IsEqual(second.get()));
    std::unique_ptr<CPDFillFormat> clone(first->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->IsEqual(first.get()));
    // The source goes first on purpose: a clone that shared its list would be left with stops that
    // no longer exist.
    first.reset();
    // The clone's list is its own and outlives its source.
    EXPECT_EQ(clone->GetStops(), Bytes(stops, stops + 10));
    EXPECT_EQ(WriteRecord(*clone, kPDModeLatest), latest);
}

TEST(FillFormat, HostileStopCountFailsTheRead) {
    TestDocument doc;
    CPDFillFormat fill;
    fill.SetDocument(&doc);
    BYTE record[kPDFillRecordSize] = {13, 0, 0, 0, 1, 17};
    fill.SetRecord(record);
    const BYTE stops[] = {1, 2, 3, 4, 5};
    fill.SetStops(stops, 1);
    // With one stop the record ends in the two-byte count and five stop bytes. The count therefore
    // starts seven bytes before the end.
    Bytes latest = WriteRecord(fill, kPDModeLatest);
    // The stop count says 0xFFFF stops; one is there.
    latest[latest.size() - 7] = 0xFF;
    latest[latest.size() - 6] = 0xFF;
    // The read must fail as a whole and return no object, not a fill with a shortened list.
    EXPECT_EQ(ReadRecord(latest, &doc, kPDModeLatest), nullptr);
}

// Byte 30 decides whether the extension is stored. The same record is written with 4 and then with
// 0 in that byte, and the two lengths are compared.
TEST(FillFormat, ImageExtensionOnlyWhenStored) {
    TestDocument doc;
    CPDFillFormat fill;
    fill.SetDocument(&doc);
    BYTE record[kPDFillRecordSize] = {14};
    record[30] = 4;
    for (int i = 32; i < 38; ++i) {
        record[i] = static_cast<BYTE>(i);
    }
    fill.SetRecord(record);
    Bytes with = WriteRecord(fill, kPDModeLatest);
    auto back = ReadAs<CPDFillFormat>(with, &doc, kPDModeLatest);
    ASSERT_NE(back, nullptr);
    // Eight bytes are compared, 30 to 37. Byte 31 was never set, so it is zero on the source side.
    EXPECT_EQ(std::memcmp(back->GetRecord() + 30, record + 30, 8), 0);
    record[30] = 0;
    fill.SetRecord(record);
    Bytes without = WriteRecord(fill, kPDModeLatest);
    // The seven extra bytes match byte 30 and the six bytes 32 to 37.
    EXPECT_EQ(without.size() + 7, with.size());
    back = ReadAs<CPDFillFormat>(without, &doc, kPDModeLatest);
    ASSERT_NE(back, nullptr);
    // A record without the extension must read as 0 here, or the next write would add an extension
    // that was not there.
    EXPECT_EQ(back->GetRecord()[30], 0);
    EXPECT_EQ(WriteRecord(*back, kPDModeLatest), without);
}

namespace {

// Builds a line from the leading bytes of its record and leaves the rest zero. The list may hold
// at most kPDLineRecordSize values, since the loop does not check. The caller owns the returned
// line.
CPDLineFormat* MakeLine(CPDDocBase* doc, std::initializer_list<int> record) {
    auto* line = new CPDLineFormat();
    line->SetDocument(doc);
    BYTE bytes[kPDLineRecordSize] = {};
    int i = 0;
    for (int v : record) {
        bytes[i++] = static_cast<BYTE>(v);
    }
    line->SetRecord(bytes);
    return line;
}

}  // namespace

// The source has 0 in byte 3, yet 15 directly follows the first three bytes in the output, so byte
// 3 is not stored. The six body bytes give 11 with the five-byte latest header and 10 with the
// four-byte early one.
TEST(LineFormat, DefaultLineStoresItsFieldsAndNothingElse) {
    TestDocument doc;
    std::unique_ptr<CPDLineFormat> line(MakeLine(&doc, {0, 1, 1, 0, 15, 0}));
    EXPECT_EQ(WriteRecord(*line, kPDModeLatest), Bytes({5, 0, kPDTypeLineFormat, 11, 0, 0, 1, 1, 15, 0, 0}));
    EXPECT_EQ(WriteRecord(*line, kPDModeEarly), Bytes({kPDTypeLineFormat, 0, 10, 0, 0, 1, 1, 15, 0, 0}));
}

TEST(LineFormat, ItemsRoundTripInBothFormsWithArrowheadsExchanged) {
    // Only the first six of the eight bytes are stored, so the comparison below stops at six.
    const BYTE arrows[8] = {2, 3, 4, 5, 6, 7};
    BYTE second[kPDLineSecondItemSize] = {};
    for (int i = 0; i < kPDLineSecondItemSize; ++i) {
        // The second and third items start from different values, so reading one into the place of
        // the other would show.
        second[i] = static_cast<BYTE>(0x20 + i);
    }
    BYTE third[kPDLineThirdItemSize] = {};
    for (int i = 0; i < kPDLineThirdItemSize; ++i) {
        third[i] = static_cast<BYTE>(0x60 + i);
    }
    for (BYTE mode : {kPDModeEarly, kPDModeLatest}) {
        SCOPED_TRACE(int(mode));
        TestDocument doc;
        // Solid line with arrowheads.
        std::unique_ptr<CPDLineFormat> arrowed(MakeLine(&doc, {1, 1, 1, 0, 40, 0, 9, 8, 7, 50, 0, 0, 0, 1}));
        arrowed->SetArrowRecord(arrows);
        Bytes bytes = WriteRecord(*arrowed, mode);
        // The stored arrowheads swap bytes 0 and 1 and bytes 3 and 4, while bytes 2 and 5 stay. So
        // 2, 3, 4, 5, 6, 7 becomes 3, 2, 4, 6, 5, 7.
        const Bytes exchanged = {3, 2, 4, 6, 5, 7};
        EXPECT_EQ(Bytes(bytes.end() - 6, bytes.end()), exchanged);
        auto back = ReadAs<CPDLineFormat>(bytes, &doc, mode);
        ASSERT_NE(back, nullptr);
        ASSERT_NE(back->GetArrowheads(), nullptr);
        EXPECT_EQ(std::memcmp(back->GetArrowheads(), arrows, 6), 0);
        EXPECT_TRUE(back->IsEqual(arrowed.get()));
        EXPECT_EQ(WriteRecord(*back, mode), bytes);

        // Pattern line of style 6 stores the second item, dash style 9 the third.
        std::unique_ptr<CPDLineFormat> patterned(
            MakeLine(&doc, {2, 9, 6, 0, 20, 0, 3, 1, 2, 3, 4, 5, 6, 1}));
        // Arrowheads are set here too, although the record starts with 2. They must not reach the
        // stored form, so the reread line is expected to have none.
        patterned->SetArrowRecord(arrows);
        patterned->SetSecondItem(second);
        patterned->SetThirdItem(third);
        bytes = WriteRecord(*patterned, mode);
        back = ReadAs<CPDLineFormat>(bytes, &doc, mode);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetArrowheads(), nullptr);
        ASSERT_NE(back->GetSecondItem(), nullptr);
        ASSERT_NE(back->GetThirdItem(), nullptr);
        // These are the offsets of the second item that survive storing. Offsets 1 to 3, 10 and 11
        // are left out of the comparison.
        for (int off : {0, 4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16}) {
            EXPECT_EQ(back->GetSecondItem()[off], second[off]) << off;
        }
        // The first four bytes of the third item are not compared; the twenty after them must come
        // back.
        EXPECT_EQ(std::memcmp(back->GetThirdItem() + 4, third + 4, 20), 0);
        EXPECT_EQ(std::memcmp(back->GetRecord(), patterned->GetRecord(), kPDLineComparedBytes), 0);
        EXPECT_EQ(WriteRecord(*back, mode), bytes);
        std::unique_ptr<CPDLineFormat> clone(back->Clone());
        // The clone writes the same bytes as its source, so it must have taken over both items and
        // not only the line record.
        EXPECT_EQ(WriteRecord(*clone, mode), bytes);
    }
}

TEST(LineFormat, RecordEndingAfterItsFlagsReadsWithoutItems) {
    TestDocument doc;
    // The length 15 covers five header bytes and ten body bytes, and the record stops at the final
    // flag. That flag is 1, as in the arrowed line above, but no item data follows it.
    Bytes latest = {5, 0, kPDTypeLineFormat, 15, 0, 1, 1, 1, 10, 0, 1, 2, 3, 0, 1};
    auto back = ReadAs<CPDLineFormat>(latest, &doc, kPDModeLatest);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetArrowheads(), nullptr);
    // The width is a little-endian word, stored here as 10, 0 after the first three body bytes.
    EXPECT_EQ(back->GetWidth(), 10);
}

TEST(EffectFormats, ShadowWithoutExtendedPartHasATwoByteLengthAndTenBodyBytes) {
    TestDocument doc;
    CPDShadowFormat shadow;
    shadow.SetDocument(&doc);
    // Bytes from 12 on are zero, so there is no extended part to store. The length 16 is a
    // six-byte header plus the ten bytes given here.
    BYTE record[kPDShadowRecordSize] = {2, 50, 1, 10, 20, 30, 0x34, 0x12, 0xFE, 0xFF};
    shadow.SetRecord(record);
    Bytes latest = WriteRecord(shadow, kPDModeLatest);
    EXPECT_EQ(latest, Bytes({6, 0x01, kPDTypeShadowFormat, 16, 0, 0, 2, 50, 1, 10, 20, 30, 0x34, 0x12, 0xFE, 0xFF}));
    // Nonzero bytes from offset 12 on bring the extended part into the latest form.
    for (int i = 12; i < kPDShadowRecordSize; ++i) {
        record[i] = static_cast<BYTE>(i);
    }
    record[35] = 0;
    shadow.SetRecord(record);
    for (BYTE mode : {kPDModeEarly, kPDModeLatest}) {
        Bytes bytes = WriteRecord(shadow, mode);
        auto back = ReadAs<CPDShadowFormat>(bytes, &doc, mode);
        ASSERT_NE(back, nullptr);
        if (mode == kPDModeLatest) {
            EXPECT_TRUE(back->IsEqual(&shadow));
        } else {
            // The early form carries just the first ten bytes. Byte 14 held 14 in the source and
            // must come back as 0.
            EXPECT_EQ(std::memcmp(back->GetRecord(), record, 10), 0);
            EXPECT_EQ(back->GetRecord()[14], 0);
        }
        EXPECT_EQ(WriteRecord(*back, mode), bytes);
    }
}

TEST(EffectFormats, ThreeDActionsAndBuildsRoundTripInBothForms) {
    TestDocument doc;
    CPDThreeDFormat threeD;
    threeD.SetDocument(&doc);
    // Bytes 1 to 3 and 21 to 23 are not stored.
    BYTE record[kPDThreeDRecordSize] = {};
    // The size 21 stops the pattern before bytes 21 to 23, and the memset after it clears bytes 1
    // to 3. A pattern value left in an unstored byte would come back as zero and break the
    // equality check.
    PatternRecord(record, 21, 1);
    std::memset(record + 1, 0, 3);
    threeD.SetRecord(record);

    CPDActionSettings actions;
    actions.SetDocument(&doc);
    actions.AttachDocument(&doc);
    PDActionRecord halves[2];
    // The first half is the click action: its last value, 0xABCD, is the sound reference looked up
    // on Click() below.
    halves[0] = {4, 0x11223344, 2, 7, 9, 1, 0xABCD};
    halves[1] = {6, 5, 0, 3, 8, 0, 0};
    actions.SetHalves(halves);

    CPDBuildSettings build;
    build.SetDocument(&doc);
    build.AttachDocument(&doc);
    PDBuildRecord buildRecord;
    buildRecord.order = 3;
    buildRecord.advanceMode = 1;
    buildRecord.delay = 2500;
    buildRecord.entryEffect = 0x0102;
    buildRecord.soundFlag = 1;
    buildRecord.soundRef = 77;
    buildRecord.afterEffect = 3;
    buildRecord.dimColor[1] = 200;
    const BYTE text[4] = {1, 2, 3, 1};
    std::memcpy(buildRecord.textBuild, text, 4);
    build.SetRecord(buildRecord);

    // The list holds plain pointers to the local objects above and owns none of them.
    CPDObject* objects[] = {&threeD, &actions, &build};
    for (CPDObject* object : objects) {
        for (BYTE mode : {kPDModeEarly, kPDModeLatest}) {
            SCOPED_TRACE(std::to_string(object->GetType()) + "/" + std::to_string(mode));
            Bytes bytes = WriteRecord(*object, mode);
            std::unique_ptr<CPDObject> back = ReadRecord(bytes, &doc, mode);
            ASSERT_NE(back, nullptr);
            EXPECT_TRUE(back->IsEqual(object));
            EXPECT_EQ(WriteRecord(*back, mode), bytes);
        }
    }
    // The sound round-trips though comparisons leave it out.
    auto actionsBack = ReadAs<CPDActionSettings>(WriteRecord(actions, kPDModeLatest), &doc, kPDModeLatest);
    ASSERT_NE(actionsBack, nullptr);
    EXPECT_EQ(actionsBack->Click().Record().soundRef, 0xABCDu);
    // The sound goes from 0xABCD to 1 and the settings still compare equal. The changed target
    // page below then shows that the comparison does look at other fields.
    actionsBack->Click().Record().soundRef = 1;
    EXPECT_TRUE(actionsBack->IsEqual(&actions));
    actionsBack->MouseOver().Record().targetPage = 4;
    EXPECT_FALSE(actionsBack->IsEqual(&actions));
}

TEST(EffectFormats, BuildWithoutTextPartStoresNone) {
    TestDocument doc;
    CPDBuildSettings build;
    build.SetDocument(&doc);
    build.AttachDocument(&doc);
    // No build record is set before this write, so the text part is absent from the start.
    Bytes bytes = WriteRecord(build, kPDModeLatest);
    auto back = ReadAs<CPDBuildSettings>(bytes, &doc, kPDModeLatest);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->HasTextPart());
    EXPECT_EQ(WriteRecord(*back, kPDModeLatest), bytes);
    // An early record always carries the four text bytes.
    auto early = ReadAs<CPDBuildSettings>(WriteRecord(build, kPDModeEarly), &doc, kPDModeEarly);
    ASSERT_NE(early, nullptr);
    // A trip through the early form therefore turns a missing text part into one that is present.
    EXPECT_TRUE(early->HasTextPart());
}

TEST(TextBody, LengthWidthFollowsTheItemCount) {
    struct Case {
        int count;
        BYTE lengthFlags;
    } cases[] = {{0, 0}, {31, 0}, {32, 1}, {4999, 1}, {5000, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        TestDocument doc;
        CPDTextBody body;
        body.SetDocument(&doc);
        BYTE record[kPDTextBodyRecordSize] = {1, 0, 2, 0, 3, 0, 4, 0, 5, 6, 7, 8};
        // The count in the record and the number of keys are set separately and have to agree. The
        // next test shows what is stored when they do not.
        PDSetU16(record, kPDTextBodyCount, static_cast<WORD>(c.count));
        body.SetRecord(record);
        std::vector<DWORD> keys;
        for (int i = 0; i < c.count; ++i) {
            // Keys from 0x10000 up do not fit into 16 bits, so a key cut down to a word would not
            // match.
            keys.push_back(0x10000u + static_cast<DWORD>(i));
        }
        body.SetItemKeys(keys);
        for (BYTE mode : {kPDModeEarly, kPDModeLatest}) {
            Bytes bytes = WriteRecord(body, mode);
            EXPECT_EQ(bytes[1] & kPDHeaderLengthWidthMask, c.lengthFlags);
            auto back = ReadAs<CPDTextBody>(bytes, &doc, mode);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->GetItemKeys(), keys);
            EXPECT_EQ(std::memcmp(back->GetRecord(), record, 14), 0);
            EXPECT_EQ(WriteRecord(*back, mode), bytes);
        }
    }
}

TEST(TextBody, CountWithoutKeysStoresNoKeysAndACountThatAgrees) {
    TestDocument doc;
    CPDTextBody body;
    body.SetDocument(&doc);
    BYTE record[kPDTextBodyRecordSize] = {};
    // The record claims three items, but no keys are ever set. The writer stores the number of
    // keys it has, so the count reads back as 0.
    PDSetU16(record, kPDTextBodyCount, 3);
    body.SetRecord(record);
    Bytes bytes = WriteRecord(body, kPDModeLatest);
    auto back = ReadAs<CPDTextBody>(bytes, &doc, kPDModeLatest);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetItemCount(), 0);
    EXPECT_TRUE(back->GetItemKeys().empty());
    // A stored count the record cannot hold fails the read.
    bytes[bytes.size() - 2] = 9;
    Append(bytes, {1, 2, 3, 4});
    // The length is corrected for the four added bytes, so the header is consistent and the count
    // of 9 is what makes the read fail.
    bytes[3] = static_cast<BYTE>(bytes.size());
    EXPECT_EQ(ReadRecord(bytes, &doc, kPDModeLatest), nullptr);
}

TEST(FreeformPath, EmptyPathStoresSixBytes) {
    TestDocument doc;
    CPDFreeformPath path;
    path.SetDocument(&doc);
    // The length 13 is seven header bytes, four of them the length itself, plus the six zero body
    // bytes.
    EXPECT_EQ(WriteRecord(path, kPDModeEarly), Bytes({kPDTypeFreeformPath, 3, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(LatestBody(WriteRecord(path, kPDModeLatest)), Bytes(6, 0));
}

TEST(FreeformPath, PointsAndSegmentsRoundTripInBothForms) {
    // Each point is two little-endian words, giving (1, 2), (0xFFFF, 4) and (5, 6). Each segment
    // is a type and a count, giving (3, 2) and (4, 1).
    const BYTE points[] = {1, 0, 2, 0, 0xFF, 0xFF, 4, 0, 5, 0, 6, 0};
    const BYTE segments[] = {3, 0, 2, 0, 4, 0, 1, 0};
    for (BYTE mode : {kPDModeEarly, kPDModeLatest}) {
        SCOPED_TRACE(int(mode));
        TestDocument doc;
        CPDFreeformPath path;
        path.SetDocument(&doc);
        path.SetGeometry(points, 3, segments, 2);
        Bytes bytes = WriteRecord(path, mode);
        auto back = ReadAs<CPDFreeformPath>(bytes, &doc, mode);
        ASSERT_NE(back, nullptr);
        // The sizes are asserted first because the loop and the checks below index into both
        // lists.
        ASSERT_EQ(back->GetPoints().size(), 3u);
        ASSERT_EQ(back->GetSegments().size(), 2u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_TRUE(back->GetPoints()[i]->IsEqual(path.GetPoints()[i].get()));
        }
        // The coordinate is read as unsigned, so 0xFFFF stays 65535 and does not turn into -1.
        EXPECT_EQ(back->GetPoints()[1]->x, 0xFFFF);
        EXPECT_EQ(back->GetSegments()[1]->type, 4);
        EXPECT_EQ(back->GetSegments()[1]->count, 1);
        EXPECT_EQ(WriteRecord(*back, mode), bytes);
    }
}

TEST(FreeformPath, LatestRecordEndingAfterItsCountsKeepsTheCountsWithEmptyLists) {
    TestDocument doc;
    // Eight header bytes and three words make up the length of 14. The words 5, 7 and 9 are the
    // point count, the segment count and the third value, and no point data follows.
    Bytes latest = {8, 0x03, kPDTypeFreeformPath, 14, 0, 0, 0, 0, 5, 0, 7, 0, 9, 0};
    auto back = ReadAs<CPDFreeformPath>(latest, &doc, kPDModeLatest);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetPointCount(), 5);
    EXPECT_EQ(back->GetSegmentCount(), 7);
    EXPECT_EQ(back->GetThirdValue(), 9);
    EXPECT_TRUE(back->GetPoints().empty());
    EXPECT_TRUE(back->GetSegments().empty());
    EXPECT_EQ(back->GetDataSize(), 18);
    // The latest form writes the stored counts back although both lists are empty, so such a
    // record survives unchanged.
    EXPECT_EQ(WriteRecord(*back, kPDModeLatest), latest);
    // The early form stores the lists it has, so its counts agree with them.
    auto early = ReadAs<CPDFreeformPath>(WriteRecord(*back, kPDModeEarly), &doc, kPDModeEarly);
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->GetPointCount(), 0);
    // An early record whose counts it cannot hold fails.
    Bytes hostile = {kPDTypeFreeformPath, 0, 10, 0, 0xFF, 0xFF, 0, 0, 0, 0};
    // The early record claims 65535 points but has only six body bytes in all, so no object may
    // come out of it.
    EXPECT_EQ(ReadRecord(hostile, &doc, kPDModeEarly), nullptr);
}
