// Object tables: stored headers, records of every form written back unchanged (also from
// the page-data store's spill file), indexes, key lists and hostile counts.
#include "object_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "../objects/annotation_objects.h"
#include "file_header.h"
#include "object_factory.h"
#include "object_types.h"
#include "page_header.h"
#include "page_data_store.h"
#include "stored_object.h"
#include "../../model/tests/test_document.h"

namespace {

// A type code that no class serves, given a kept-body class for these tests: the class that
// keeps bodies whole is tested apart from the classes that come to read their own.
constexpr WORD kTestKeptType = 96;
// Registration is the side effect of initialising this constant, so it happens before a test here
// reads a record of the type. The comma operator drops the call's result and leaves true as the
// value, which nothing uses.
[[maybe_unused]] const bool kTestKeptRegistered = (PDRegisterObjectMaker(kTestKeptType,
                                                        [](CPDDocBase*, WORD, BYTE, BYTE) -> CPDObject* {
                                                            return new CPDStoredObjectOf<kTestKeptType>();
                                                        }),
                                  true);
// Types whose bodies are kept whole, as a newer format's records would be; the other one
// is a blob (kind, value, length 0).
constexpr BYTE kKeptType = kTestKeptType;
constexpr BYTE kOtherKeptType = kPDTypeBlobAlt;

// Builds the latest header: a length byte, then count at offset 1, data size at 5, kind at 9, a
// word at 13, id at 15, the word 3 at 17 and next at 19, which makes 23 bytes. Trailing bytes are
// included in the length byte, so two of them make it 25.
Bytes TableHeader(DWORD count, DWORD dataSize, DWORD kind, WORD id, int next, const Bytes& trailing = {}) {
    Bytes out;
    Append(out, {23 + static_cast<int>(trailing.size())});
    AppendDWord(out, count);
    AppendDWord(out, dataSize);
    AppendDWord(out, kind);
    // A new table writes zero in this word, so a non-zero value shows in the round trip that the
    // field is kept and not written afresh.
    AppendWord(out, 0x1234);
    AppendWord(out, id);
    AppendWord(out, 3);
    AppendDWord(out, static_cast<DWORD>(next));
    out.insert(out.end(), trailing.begin(), trailing.end());
    return out;
}

// The early header is a fixed 16 bytes with no length byte in front, and its kind is one byte
// where the latest form has four. With no stored length, it has no place for trailing bytes.
Bytes EarlyTableHeader(DWORD count, DWORD dataSize, BYTE kind, WORD id) {
    Bytes out;
    AppendDWord(out, count);
    AppendDWord(out, dataSize);
    Append(out, {kind, 0x12});
    AppendWord(out, id);
    AppendDWord(out, 0xFFFFFFFF);
    return out;
}

// Six fixed bytes, the point count at offset 6, then eight bytes a point: three points give 6 + 4
// + 24 = 34 bytes. A test below overwrites offset 6 to falsify the count, so the layout must stay
// in step with it.
Bytes StrokeFields(DWORD points) {
    Bytes out;
    Append(out, {1, 30, 0, 0x10, 0x20, 0x30});
    AppendDWord(out, points);
    for (DWORD i = 0; i < points; ++i) {
        AppendDWord(out, i * 3);
        // The second coordinate has its high bits set, so as a signed number it runs -256, -255
        // and so on; a reader that dropped the upper bytes would not write it back unchanged.
        AppendDWord(out, 0xFFFFFF00 + i);
    }
    return out;
}

// A record with the four-byte length its writer chooses (strokes, shapes, fills).
Bytes WideRecord(bool early, BYTE type, const Bytes& body, BYTE key) {
    // The latest form starts with its own header size, 8: that byte, 0x03, the type, four length
    // bytes and a one-byte key. The early form has no such byte, so its header is 7 bytes long.
    Bytes out;
    if (early) {
        Append(out, {type, 0x03});
    } else {
        Append(out, {8, 0x03, type});
    }
    // The length field starts at offset 2 in the early form and 3 in the latest, so its place is
    // noted here and zeros hold it until the body is in.
    size_t lengthAt = out.size();
    AppendDWord(out, 0);
    Append(out, {key});
    out.insert(out.end(), body.begin(), body.end());
    // The length covers the whole record, header included: a latest record with a one-byte body
    // stores 9, not 1.
    DWORD length = static_cast<DWORD>(out.size());
    std::memcpy(out.data() + lengthAt, &length, 4);
    return out;
}

Bytes StrokeRecord(bool early, const Bytes& body, BYTE key) {
    return WideRecord(early, kPDTypeAnnoFreehand, body, key);
}

// Joins records behind a header. With an empty header it gives the bare run of records, whose size
// the callers need before they can build the real header.
Bytes Table(const Bytes& header, std::initializer_list<Bytes> records) {
    Bytes out = header;
    for (const Bytes& r : records) {
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

// An autoshape without properties or adjustments; the latest form carries a byte of a
// newer format.
Bytes ShapeBody(bool early) {
    // Bytes 8 to 23 keep the 0xFF fill, while the kind goes in byte 0 and zeros in 1 to 7. The two
    // bytes appended next are shape type 5 and an adjustment count of 0, so the body is 26 bytes,
    // or 27 in the latest form.
    Bytes body(24, 0xFF);
    body[0] = kPDShapeKindAuto;
    std::fill(body.begin() + 1, body.begin() + 8, 0);
    Append(body, {5, 0});
    if (!early) {
        Append(body, {0xBB});
    }
    return body;
}

Bytes LatestTable() {
    Bytes latestStroke = StrokeFields(3);
    AppendDWord(latestStroke, 0x99);  // origin
    Append(latestStroke, {0xE1, 0xE2, 0xE3});  // bytes of a newer format after the known body
    Bytes records = Table({}, {LatestRecord(17, 1, {1, 2, 3, 4, 5}, {0xC1, 0xC2}), LatestRecord(kKeptType, 2, {6, 7}),
                               WideRecord(false, kPDTypeShape, ShapeBody(false), 3), StrokeRecord(false, latestStroke, 4),
                               WideRecord(false, kPDTypeFillFormat, {0}, 5), LatestRecord(kPDTypeAnimSequence, 6, {1, 0xFF, 0xFF, 0xFF, 0xFF, 0})});
    // The two trailing bytes raise the header's length byte to 25, so a reader that assumed 23
    // would take 0xD1 for the start of the first record.
    Bytes header = TableHeader(6, static_cast<DWORD>(records.size()), 0, 2, -1, {0xD1, 0xD2});
    return Table(header, {records});
}

// The early counterpart, with four records and no bytes of a newer format. The blob's body is kind
// 7, a four-byte value, the length 2 and then the two bytes which that length announces.
Bytes EarlyTable() {
    Bytes records = Table({}, {EarlyRecord(kKeptType, 1, {6, 7, 8}), StrokeRecord(true, StrokeFields(2), 2),
                               WideRecord(true, kPDTypeShape, ShapeBody(true), 3), WideRecord(true, kPDTypeBlob, {7, 1, 2, 3, 4, 2, 0, 0, 0, 0xAA, 0xBB}, 4)});
    return Table(EarlyTableHeader(4, static_cast<DWORD>(records.size()), 0, 2), {records});
}

// Takes one record off the archive in two steps: ReadObject yields the object, and the object's
// own Read takes the body. Both must run before the archive stands at the next record, because
// callers read several in a row from one archive.
CPDObject* ReadNextObject(CPDDocBase* doc, CPDArchive& ar) {
    CPDObject* object = ReadObject(ar, doc, kPDModeLatest);
    EXPECT_TRUE(object->Read(ar, kPDModeLatest));
    return object;
}

Bytes WriteTable(CPDObjectTable& table, BYTE mode) {
    CPDMemArchive out;
    EXPECT_TRUE(table.Write(out, mode));
    return ArchiveBytes(out);
}

}  // namespace

TEST(ObjectTable, NewTableHeaderInBothForms) {
    TestDocument latest;
    CPDObjectTable table;
    table.SetDocument(&latest);
    // Zero count, data size, kind and word, then id 0xFFFF, the word 3 and next -1: the values a
    // table has before anything is set on it.
    Bytes expected = {23, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 3, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(WriteTable(table, kPDModeLatest), expected);
    // Version 13 lies below the latest format, so writing by document picks the early header,
    // although the table itself is as new as the one above.
    TestDocument early(13);
    CPDObjectTable old;
    old.SetDocument(&early);
    EXPECT_EQ(WriteTable(old, kPDModeByDocument).size(), static_cast<size_t>(kPDTableHeaderSizeEarly));
}

TEST(ObjectTable, RecordsOfEveryFormRoundTripByteIdentical) {
    struct Case {
        const char* name;
        BYTE version;
        Bytes bytes;
        bool spill;
    } cases[] = {
        {"latest", kPDLatestFormatVersion, LatestTable(), false},
        {"latest after a spill", kPDLatestFormatVersion, LatestTable(), true},
        {"early", 13, EarlyTable(), false},
        {"early after a spill", 13, EarlyTable(), true},
    };
    for (const Case& c : cases) {
        TestDocument doc(c.version);
        BytesArchive ar(c.bytes);
        CPDObjectTable table;
        table.SetDocument(&doc);
        ASSERT_TRUE(table.Read(ar, nullptr, kPDModeByDocument)) << c.name;
        // The position check catches trailing bytes left unread, which a comparison of the written
        // bytes alone might not explain.
        EXPECT_EQ(ar.GetPosition(), static_cast<int>(c.bytes.size())) << c.name;
        if (c.spill) {
            // Enough kept bytes to fill a window, then every window goes to the spill file.
            CPDPageStore* store = doc.GetPageStore();
            BytesArchive filler(Bytes(kPDPageStoreWindowSize + 1000, 0x5A));
            store->AddRecord(filler, kPDPageStoreWindowSize + 1000);
            ASSERT_TRUE(store->Reset());
        }
        // After a spill the kept bodies have to come back from the file during this write, so
        // equal bytes test the store's read path as well as the table's.
        EXPECT_EQ(WriteTable(table, kPDModeByDocument), c.bytes) << c.name;
        EXPECT_EQ(table.GetObjectCount(), static_cast<int>(c.version < kPDLatestFormatVersion ? 4 : 6));
    }
}

TEST(ObjectTable, ObjectsThatFailToWriteLeaveAnEmptyStoredTable) {
    TestDocument doc;
    CPDObjectTable table;
    table.SetDocument(&doc);
    for (int i = 0; i < 3; ++i) {
        table.AddObject(new CPDAnnoRect());  // unbound: its write fails
    }
    // Non-zero values are set first, so that the zeros expected in the bytes must come from the
    // write itself and not from a table that started empty.
    table.SetStoredCount(3);
    table.SetRecordedDataSize(84);
    Bytes bytes = WriteTable(table, kPDModeLatest);
    ASSERT_EQ(bytes.size(), 23u);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[5], 0);
    // The written header says zero records and zero bytes, yet the table's own stored count and
    // size stay as they were: writing does not update them.
    EXPECT_EQ(table.GetStoredCount(), 3u);
    EXPECT_EQ(table.GetRecordedDataSize(), 84u);
}

TEST(ObjectTable, KeyIndexPointsAtEachRecordFromTheTableStart) {
    TestDocument doc;
    CPDObjectTable table;
    table.SetDocument(&doc);
    table.SetKind(kPDTableKeyIndex);
    BytesArchive source(Table({}, {LatestRecord(kKeptType, 11, {1}), LatestRecord(kKeptType, 12, {2, 3})}));
    for (int i = 0; i < 2; ++i) {
        CPDObject* object = ReadNextObject(&doc, source);
        table.AddObject(object);
    }
    Bytes bytes = WriteTable(table, kPDModeLatest);
    // Header, index, then records. Each of the two index entries is a four-byte key and a
    // four-byte offset, 16 bytes in all; the records have five header bytes and bodies of one and
    // two bytes, hence 6 and 7.
    ASSERT_EQ(bytes.size(), 23u + 16 + 6 + 7);
    DWORD key = 0;
    DWORD offset = 0;
    std::memcpy(&key, bytes.data() + 23 + 8, 4);
    std::memcpy(&offset, bytes.data() + 23 + 12, 4);
    EXPECT_EQ(key, 12u);
    // The offset counts from the first byte of the table header, not from the end of the index: 23
    // + 16 + 6 = 45. The record's key is its fifth byte, which the next check reads at 49.
    EXPECT_EQ(offset, 23u + 16 + 6);
    EXPECT_EQ(bytes[offset + 4], 12);

    BytesArchive ar(bytes);
    CPDObjectTable read;
    read.SetDocument(&doc);
    ASSERT_TRUE(read.Read(ar, nullptr, kPDModeLatest));
    ASSERT_EQ(read.GetObjectCount(), 2);
    bool found = false;
    // The table was written with a new table's id, 0xFFFF, and reading brings that id back, so a
    // real one is set before the lookup.
    read.SetTableId(0);
    EXPECT_NE(read.FindByKey(12, &found), nullptr);
    EXPECT_TRUE(found);
}

TEST(ObjectTable, LoadedResourceTableWithItsIndex) {
    TestDocument doc;
    CPDObjectTable table;
    table.SetDocument(&doc);
    table.SetKind(kPDTableLoadedResources);
    BytesArchive source(Table({}, {LatestRecord(kKeptType, 21, {1}), LatestRecord(kOtherKeptType, 22, {2, 3, 0, 0, 0, 0, 0, 0, 0})}));
    table.AddObject(ReadNextObject(&doc, source));
    table.AddObject(ReadNextObject(&doc, source));
    table.AddObject(new CPDAnnoRect());  // unbound: -1 in the index
    CPDMemArchive out;
    ASSERT_TRUE(table.WriteIndexedTable(out, kPDModeLatest));
    Bytes bytes = ArchiveBytes(out);
    // One byte that does not belong to the table; the final position check expects the reader to
    // stop just before it.
    Append(bytes, {0xEE});

    BytesArchive ar(bytes);
    CPDObjectTable read;
    read.SetDocument(&doc);
    ASSERT_TRUE(read.ReadIndexedTable(ar, kPDModeLatest));
    ASSERT_EQ(read.GetObjectCount(), 3);
    EXPECT_EQ(read.GetEntry(1)->key, 22u);
    ASSERT_NE(read.GetEntry(1)->object, nullptr);
    EXPECT_EQ(read.GetEntry(1)->object->GetType(), kOtherKeptType);
    // An object that could not be written keeps its place in the index with offset -1 and comes
    // back as an entry without an object, so the count is still three.
    EXPECT_EQ(read.GetEntry(2)->offset, -1);
    EXPECT_EQ(read.GetEntry(2)->object, nullptr);
    EXPECT_EQ(ar.GetPosition(), static_cast<int>(bytes.size()) - 1);
}

TEST(ObjectTable, KeyListForm) {
    CPDObjectTable table;
    table.SetTableId(9);
    PDObjectTableEntry entry;
    for (DWORD key : {5u, 6u}) {
        entry.key = key;
        table.AddEntry(entry);
    }
    CPDMemArchive out;
    table.WriteKeyList(out);
    Bytes bytes = ArchiveBytes(out);
    // Two words, one of them the table id, then four bytes a key. No offsets are stored, which is
    // why entries read from a key list have offset -1.
    EXPECT_EQ(bytes.size(), 2u + 2 + 8);
    BytesArchive ar(bytes);
    CPDObjectTable read;
    ASSERT_TRUE(read.ReadKeyList(ar));
    EXPECT_EQ(read.GetTableId(), 9);
    ASSERT_EQ(read.GetObjectCount(), 2);
    EXPECT_EQ(read.GetEntry(1)->offset, -1);
    // The list ends after its two leading words, so the keys it promises are missing and the read
    // must fail.
    Bytes huge = {0xFF, 0xFF, 9, 0};
    BytesArchive hugeAr(huge);
    CPDObjectTable fromHuge;
    EXPECT_FALSE(fromHuge.ReadKeyList(hugeAr));
}

TEST(ObjectTable, HugeCountsStopAtTheBytesThatAreThere) {
    TestDocument doc;
    Bytes records = Table({}, {LatestRecord(kKeptType, 1, {1}), LatestRecord(kKeptType, 2, {2})});
    struct Case {
        DWORD kind;
        bool read;
        // With kind 0 the records are read one after another until the bytes run out, and the two
        // that are there are kept. A key index precedes its records, so a count it cannot satisfy
        // fails the table before any object is made.
        int objects;
    } cases[] = {{0, true, 2}, {kPDTableKeyIndex, false, 0}};
    for (const Case& c : cases) {
        Bytes bytes = Table(TableHeader(0xFFFFFFFF, 0xFFFFFFFF, c.kind, 0, -1), {records});
        BytesArchive ar(bytes);
        CPDObjectTable table;
        table.SetDocument(&doc);
        EXPECT_EQ(table.Read(ar, nullptr, kPDModeLatest), c.read);
        EXPECT_EQ(table.GetObjectCount(), c.objects);
    }
    // This count is the largest positive signed 32-bit value, so it cannot be turned away merely
    // for being negative, as 0xFFFFFFFF could be.
    Bytes loaded = Table(TableHeader(0x7FFFFFFF, 0, kPDTableLoadedResources, 0, -1), {records});
    BytesArchive ar(loaded);
    CPDObjectTable table;
    table.SetDocument(&doc);
    EXPECT_FALSE(table.ReadIndexedTable(ar, kPDModeLatest));
}

TEST(ObjectTable, RecordThatFailsToReadIsSkippedByItsLength) {
    TestDocument doc;
    Bytes badStroke = StrokeFields(1);
    // This is the low byte of the point count: 80 points would need 640 bytes where 8 follow. The
    // record's own length stays correct, and that is what lets the table find the next record.
    badStroke[6] = 0x50;  // claims 0x50 points in a record that holds one
    Bytes bytes = Table(TableHeader(3, 0, 0, 0, -1),
                        {LatestRecord(kKeptType, 1, {1}), StrokeRecord(false, badStroke, 2), LatestRecord(kKeptType, 3, {3})});
    BytesArchive ar(bytes);
    CPDObjectTable table;
    table.SetDocument(&doc);
    ASSERT_TRUE(table.Read(ar, nullptr, kPDModeLatest));
    // The failed record leaves no empty entry behind, so key 3 moves up to index 1.
    ASSERT_EQ(table.GetObjectCount(), 2);
    EXPECT_EQ(table.GetEntry(1)->key, 3u);
}

TEST(ObjectTable, FileHeaderPageHeaderAndTableRoundTripAfterASpill) {
    TestDocument doc;
    // Each part carries bytes of a newer format.
    CPDFileHeader fileHeader;
    fileHeader.SetString1(u"deck", 4);
    CPDMemArchive first;
    fileHeader.Write(first, &doc, kPDModeLatest);
    Bytes fileBytes = ArchiveBytes(first);
    Append(fileBytes, {0xF1, 0xF2, 0xF3});
    // The file header keeps its length in byte 5 and the page header in byte 0. Both are patched
    // after the extra bytes are appended; otherwise the reader would take those bytes for the
    // start of the next part.
    fileBytes[5] = static_cast<BYTE>(fileBytes.size());
    // The page data begins after the kept bytes.
    DWORD dataOffset = static_cast<DWORD>(fileBytes.size());
    std::memcpy(fileBytes.data() + 37, &dataOffset, 4);

    CPDPageHeader pageHeader;
    pageHeader.SetTitle(u"one");
    CPDMemArchive second;
    pageHeader.Write(second, &doc, kPDModeLatest);
    Bytes pageBytes = ArchiveBytes(second);
    Append(pageBytes, {0xE1, 0xE2});
    pageBytes[0] = static_cast<BYTE>(pageBytes.size());

    Bytes stream = fileBytes;
    stream.insert(stream.end(), pageBytes.begin(), pageBytes.end());
    Bytes table = LatestTable();
    stream.insert(stream.end(), table.begin(), table.end());

    BytesArchive ar(stream);
    CPDFileHeader readFile;
    CPDPageHeader readPage;
    CPDObjectTable readTable;
    readTable.SetDocument(&doc);
    // The three parts share one archive and have to be read in stream order, each starting where
    // the one before it stopped.
    ASSERT_TRUE(readFile.Read(ar, &doc));
    ASSERT_TRUE(readPage.Read(ar, &doc, kPDModeLatest));
    ASSERT_TRUE(readTable.Read(ar, nullptr, kPDModeLatest));
    EXPECT_EQ(ar.GetPosition(), static_cast<int>(stream.size()));

    CPDPageStore* store = doc.GetPageStore();
    BytesArchive filler(Bytes(kPDPageStoreWindowSize, 0x5A));
    store->AddRecord(filler, kPDPageStoreWindowSize);
    ASSERT_TRUE(store->Reset());

    CPDMemArchive out;
    readFile.Write(out, &doc, kPDModeLatest);
    readPage.Write(out, &doc, kPDModeLatest);
    readTable.Write(out, kPDModeLatest);
    Bytes written = ArchiveBytes(out);
    // Only the time of writing differs.
    ASSERT_EQ(written.size(), stream.size());
    // The seven bytes at offset 18 are copied from the source so that the comparison can cover the
    // whole stream; the size check before it keeps the copy within matching layouts.
    std::memcpy(written.data() + 18, stream.data() + 18, 7);
    EXPECT_EQ(written, stream);
}
