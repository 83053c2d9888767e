// The page-record fuzz seeds hold a record of every simple type in both forms; reading them
// must reach each type's own reader, and the hostile seed's bad counts must be refused.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "blob_objects.h"
#include "embedded_file.h"
#include "object_table.h"
#include "record_test_support.h"
#include "simple_objects.h"
#include "stored_object.h"
#include "text_object.h"

namespace {

Bytes Seed(const char* name) {
    std::string tests = PD_TEST_DATA_DIR;
    tests = tests.substr(0, tests.rfind('/'));
    std::ifstream in(tests + "/../../document/fuzz/object_table_seeds/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(SeedTables, EverySimpleTypeIsReadByItsOwnClass) {
    struct Case {
        const char* seed;
        BYTE version;
        int count;
    } cases[] = {{"simple_latest.bin", kPDLatestFormatVersion, 14}, {"simple_early.bin", 13, 13}};
    for (const Case& c : cases) {
        Bytes bytes = Seed(c.seed);
        ASSERT_FALSE(bytes.empty()) << c.seed;
        TestDocument doc(c.version);
        BytesArchive ar(bytes);
        CPDObjectTable table;
        table.SetDocument(&doc);
        ASSERT_TRUE(table.Read(ar, nullptr, kPDModeByDocument)) << c.seed;
        ASSERT_EQ(table.GetObjectCount(), c.count) << c.seed;
        for (int i = 0; i < c.count; ++i) {
            CPDObject* object = table.GetEntry(i)->object;
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(dynamic_cast<CPDStoredObject*>(object), nullptr) << c.seed << " type " << object->GetType();
        }
        // Written back in the widths each type chooses, then stable.
        CPDMemArchive out;
        ASSERT_TRUE(table.Write(out, kPDModeByDocument));
        Bytes first = ArchiveBytes(out);
        BytesArchive again(first);
        CPDObjectTable reread;
        reread.SetDocument(&doc);
        ASSERT_TRUE(reread.Read(again, nullptr, kPDModeByDocument));
        ASSERT_EQ(reread.GetObjectCount(), c.count);
        CPDMemArchive second;
        ASSERT_TRUE(reread.Write(second, kPDModeByDocument));
        EXPECT_EQ(ArchiveBytes(second), first) << c.seed;
    }
    TestDocument doc;
    BytesArchive ar(Seed("simple_hostile.bin"));
    CPDObjectTable table;
    table.SetDocument(&doc);
    table.Read(ar, nullptr, kPDModeByDocument);
    // Only the huge pattern fill is a sound record; it is there to be drawn.
    ASSERT_EQ(table.GetObjectCount(), 1);
    EXPECT_EQ(table.GetEntry(0)->object->GetType(), kPDTypePatBlt);
}

TEST(SeedTables, BlobsAndEmbeddedFilesReachTheirReaders) {
    TestDocument doc;
    BytesArchive ar(Seed("blob_file_latest.bin"));
    CPDObjectTable table;
    table.SetDocument(&doc);
    ASSERT_TRUE(table.Read(ar, nullptr, kPDModeByDocument));
    ASSERT_EQ(table.GetObjectCount(), 4);
    auto* blob = dynamic_cast<CPDBlobObject*>(table.GetEntry(0)->object);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->GetData(), Bytes({1, 2, 3}));
    EXPECT_NE(dynamic_cast<CPDBlobObjectAlt*>(table.GetEntry(1)->object), nullptr);
    auto* copy = dynamic_cast<CPDEmbeddedFile*>(table.GetEntry(2)->object);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsTemporary());
    std::ifstream in(copy->GetPath(), std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10}));
    auto* sent = dynamic_cast<CPDEmbeddedFile*>(table.GetEntry(3)->object);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->GetPath(), "/tmp/sent.mp3");
    EXPECT_TRUE(sent->HasPathData());

    // Lengths past their records are refused; an extension that is no plain name stays out
    // of the temporary file's name.
    BytesArchive hostile(Seed("blob_file_hostile.bin"));
    CPDObjectTable bad;
    bad.SetDocument(&doc);
    bad.Read(hostile, nullptr, kPDModeByDocument);
    ASSERT_EQ(bad.GetObjectCount(), 1);
    auto* named = dynamic_cast<CPDEmbeddedFile*>(bad.GetEntry(0)->object);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->GetPath().find("/.."), std::string::npos) << named->GetPath();
}
