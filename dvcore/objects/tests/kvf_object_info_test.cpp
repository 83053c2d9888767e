// Rich-media descriptions: values, stores and the stored forms, read back and hostile.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../model/archive.h"
#include "kvf_object_info.h"

namespace {

std::vector<BYTE> KvfBytesOf(CPDMemArchive& archive) {
    return std::vector<BYTE>(archive.GetData(), archive.GetData() + archive.GetLength());
}

// Binary mode keeps the bytes as they are. A file that can't be opened gives an empty string,
// which then fails the comparison with the expected content.
std::string KvfReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Little-endian record bytes built by hand.
struct KvfRecord {
    std::vector<BYTE> bytes;
    // Appends the lowest byte first, whatever the machine's own byte order: 55 becomes 37 00 00 00
    // in hex. Returning the record lets calls be chained in stored order.
    KvfRecord& U32(DWORD v) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<BYTE>(v >> (8 * i)));
        }
        return *this;
    }
    KvfRecord& Raw(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    // The count is in bytes and no terminator follows: "src" takes 4 + 3 bytes.
    KvfRecord& Str(const std::string& s) { return U32(static_cast<DWORD>(s.size())).Raw(s); }
    // Here the count includes the two-byte terminator: u"clip.mpg" has 8 characters, so it stores
    // (8 + 1) * 2 = 18, and an empty string still stores 2.
    KvfRecord& Wide(const std::u16string& s) {
        U32(static_cast<DWORD>((s.size() + 1) * 2));
        for (char16_t c : s) {
            bytes.push_back(static_cast<BYTE>(c));
            bytes.push_back(static_cast<BYTE>(c >> 8));
        }
        bytes.push_back(0);
        bytes.push_back(0);
        return *this;
    }
};

// The vector comes in by value, so the archive works on a copy that is gone once this returns.
// What info keeps has to be its own, since the tests read it afterwards.
bool KvfReadForm(CPDKVFObjectInfo& info, std::vector<BYTE> bytes, int form, int version = 10) {
    CPDMemArchive archive(bytes.data(), static_cast<int>(bytes.size()), false);
    return info.ReadProperties(&archive, form, version);
}

std::string KvfText(const CPDKVFPropertyStore& store, int id) {
    KVFValue v{};
    if (store.Get(id, &v) != 0 || v.type != kKVFText) {
        PDFreeKVFValue(&v);
        return "<none>";
    }
    std::string text = v.value.text ? v.value.text : "";
    PDFreeKVFValue(&v);
    return text;
}

// Follows one file through three steps: Set copies it to a temporary file, the full form stores
// its extension, length and bytes, and the short form stores the path of that copy.
TEST(KvfObjectInfo, FileRoundTripsIntoANewTemporaryFileAndTheShortFormKeepsThePath) {
    const std::string source = ::testing::TempDir() + "/kvf_source.bin";
    std::string content(3000, '\0');
    for (size_t i = 0; i < content.size(); ++i) {
        // The values run from 0 to 250 and start again, so the content has zero bytes, which would
        // cut it short if it were handled as a C string, and a repeat length that doesn't line up
        // with power-of-two blocks.
        content[i] = static_cast<char>(i % 251);
    }
    std::ofstream(source, std::ios::binary) << content;
    CPDKVFObjectInfo info;
    std::strcpy(info.m_typeName, "OrvaneVdo");
    info.m_objectNumber = 3;
    info.m_rect = RECT{10, 20, 300, 400};
    // The file store reports success as 0, while Set in the property store returns 1 for an entry
    // it adds.
    ASSERT_EQ(info.m_files.Set(7, source.c_str()), 0u);
    char* stored = nullptr;
    // Get allocates the path, and the caller releases it with std::free.
    ASSERT_EQ(info.m_files.Get(7, &stored), 0u);
    const std::string first = stored;
    std::free(stored);
    // The store points at its own copy, not at the source, and the copy keeps the source's
    // extension.
    EXPECT_NE(first, source);
    EXPECT_EQ(first.substr(first.size() - 4), ".bin");

    CPDMemArchive archive;
    ASSERT_TRUE(info.WriteProperties(&archive));
    const std::vector<BYTE> bytes = KvfBytesOf(archive);
    // ... ".bin", the length 3000 in its place, the bytes.
    const std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find(".bin");
    ASSERT_NE(at, std::string::npos);
    DWORD length = 0;
    // The length begins 4 bytes after the dot, past ".bin", and may not be aligned, hence memcpy.
    // The content begins another 4 bytes on, at + 8.
    std::memcpy(&length, bytes.data() + at + 4, 4);
    EXPECT_EQ(length, 3000u);
    EXPECT_EQ(text.substr(at + 8, 3000), content);

    CPDKVFObjectInfo back;
    ASSERT_TRUE(KvfReadForm(back, bytes, kKVFFormCurrent));
    EXPECT_STREQ(back.m_typeName, "OrvaneVdo");
    EXPECT_EQ(back.m_objectNumber, 3);
    EXPECT_EQ(back.m_rect.right, 300);
    ASSERT_EQ(back.m_files.Get(7, &stored), 0u);
    const std::string copy = stored;
    std::free(stored);
    // Reading creates another temporary file, so the two descriptions don't share one.
    EXPECT_NE(copy, first);
    EXPECT_EQ(KvfReadFile(copy), content);

    // The short form names the file only.
    std::vector<BYTE> block(8192);
    CPDKVFMemoryStream memory(block.data(), static_cast<DWORD>(block.size()));
    ASSERT_TRUE(info.Write(memory));
    const std::string shortForm(block.begin(), block.begin() + memory.GetPosition());
    EXPECT_NE(shortForm.find(first), std::string::npos);
    EXPECT_EQ(shortForm.find(content.substr(0, 64)), std::string::npos);
    EXPECT_LT(memory.GetPosition(), 200u);
    // This stream ends exactly where writing stopped, so a read that wanted more than was written
    // would hit the end instead of the zeros left in the block.
    CPDKVFMemoryStream again(block.data(), memory.GetPosition());
    CPDKVFObjectInfo shortBack;
    ASSERT_TRUE(shortBack.Read(again));
    ASSERT_EQ(shortBack.m_files.Get(7, &stored), 0u);
    EXPECT_EQ(std::string(stored), first);
    std::free(stored);
    EXPECT_EQ(shortBack.m_rect.left, -1);  // no place in the short form
    std::remove(source.c_str());
}

TEST(KvfObjectInfo, TypeNameOf256FailsAndLeavesAnEmptyDescription) {
    for (size_t length : {255u, 256u}) {
        SCOPED_TRACE(length);
        KvfRecord r;
        // The stored order is marker 1, type name, five numbers, one byte, source, source number,
        // second text, property count, file count, two more numbers and 0xFFFFFFFF.
        r.U32(1).Str(std::string(length, 'T')).U32(4);
        r.U32(1).U32(2).U32(3).U32(4).Raw(std::string(1, '\1')).Str("src").U32(9).Str("second");
        r.U32(0).U32(0).U32(0).U32(0).U32(0xFFFFFFFF);
        CPDKVFObjectInfo info;
        // A property set before the read shows that a refused record also clears what the
        // description held earlier.
        KVFValue flag = PDMakeKVFInteger(1, 1);
        info.m_properties.Set(1, &flag);
        const bool ok = KvfReadForm(info, r.bytes, kKVFFormCurrent);
        EXPECT_EQ(ok, length == 255u);
        if (!ok) {
            EXPECT_STREQ(info.m_typeName, "");
            EXPECT_EQ(info.m_objectNumber, 0);
            EXPECT_EQ(info.m_source, nullptr);
            EXPECT_EQ(info.m_properties.GetCount(), 0u);
            EXPECT_EQ(info.m_rect.top, -1);
        } else {
            EXPECT_STREQ(info.m_source, "src");
            EXPECT_STREQ(info.m_secondText, "second");
            EXPECT_EQ(info.m_sourceNumber, 9);
        }
    }
}

TEST(KvfObjectInfo, PropertyStoreWritesUsedEntriesInArrayOrder) {
    CPDKVFPropertyStore store;
    // The first argument is the type and the second the value. Type 7 is written as four bytes and
    // type 4 as two.
    KVFValue five = PDMakeKVFInteger(7, 55), nine = PDMakeKVFText("nine"), two = PDMakeKVFInteger(4, 2);
    EXPECT_EQ(store.Set(5, &five), 1u);
    EXPECT_EQ(store.Set(9, &nine), 1u);
    EXPECT_EQ(store.Set(2, &two), 1u);
    EXPECT_EQ(store.Remove(9), 0u);
    EXPECT_EQ(store.Remove(9), kKVFNoEntry);
    std::vector<BYTE> block(256);
    CPDKVFMemoryStream s(block.data(), static_cast<DWORD>(block.size()));
    ASSERT_TRUE(store.Write(s));
    // A count of two, then id, type and value of each entry. Entry 5 comes before entry 2 because
    // nothing sorts by id, and the removed 9 between them leaves no gap.
    const KvfRecord expected = KvfRecord{}.U32(2).U32(5).U32(7).U32(55).U32(2).U32(4);
    std::vector<BYTE> want = expected.bytes;
    want.push_back(2);
    want.push_back(0);
    EXPECT_EQ(std::vector<BYTE>(block.begin(), block.begin() + s.GetPosition()), want);
    // A fifth entry grows the array by 4; the freed slot is taken first.
    KVFValue blob = PDMakeKVFBlob(reinterpret_cast<const BYTE*>("abc"), 3);
    EXPECT_EQ(store.Set(11, &blob), 1u);
    EXPECT_EQ(store.GetCapacity(), 4u);
    KVFValue got{};
    ASSERT_EQ(store.Get(11, &got), 0u);
    ASSERT_EQ(got.value.blob.length, 3u);
    EXPECT_EQ(std::memcmp(got.value.blob.data, "abc", 3), 0);
    EXPECT_NE(got.value.blob.data, blob.value.blob.data);  // a deep copy
    // The store and Get both work with copies, so the test's own values and the one it got each
    // need releasing.
    for (KVFValue* v : {&five, &nine, &two, &blob, &got}) {
        PDFreeKVFValue(v);
    }
}

TEST(KvfObjectInfo, ValueListsReadBackInReverseAndWriteAsRead) {
    KvfRecord stored;
    stored.U32(2).U32(1).U32(kKVFText).Str("A").U32(2).U32(kKVFText).Str("B");
    CPDKVFValueList list;
    CPDKVFMemoryStream in(stored.bytes.data(), static_cast<DWORD>(stored.bytes.size()));
    ASSERT_TRUE(list.Read(in));
    int id = 0;
    KVFValue v{};
    // GetAt takes a position, not an id. The stored order was 1, 2 and position 0 now gives 2.
    ASSERT_EQ(list.GetAt(0, &id, &v), 0u);
    EXPECT_EQ(id, 2);
    EXPECT_STREQ(v.value.text, "B");
    PDFreeKVFValue(&v);
    // Two entries fill positions 0 and 1, so position 2 is the first one past the end.
    EXPECT_EQ(list.GetAt(2, &id, nullptr), kKVFNoEntry);
    KVFValue c = PDMakeKVFText("C");
    EXPECT_EQ(list.Set(3, &c), 0u);  // no entry 3: nothing added
    EXPECT_EQ(list.GetCount(), 2u);
    PDFreeKVFValue(&c);
    std::vector<BYTE> out(64);
    CPDKVFMemoryStream written(out.data(), static_cast<DWORD>(out.size()));
    ASSERT_TRUE(list.Write(written));
    KvfRecord reversed;
    // Writing follows the list's order, so one read and write turns the stored order round, and a
    // second pass would restore it.
    reversed.U32(2).U32(2).U32(kKVFText).Str("B").U32(1).U32(kKVFText).Str("A");
    EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + written.GetPosition()), reversed.bytes);
}

TEST(KvfObjectInfo, OlderFormsMapTheirKindsAndRefuseOthers) {
    // Both older forms are fed this same layout. A content kind of 1 is followed by a wide
    // address, the 0 used below by a counted blob.
    auto older = [](DWORD kind, DWORD contentKind) {
        KvfRecord r;
        r.U32(kind).U32(1).U32(2).U32(3).U32(4).U32(0x5).U32(77).U32(0).U32(0).U32(3).Raw("xyz").U32(contentKind);
        if (contentKind == 1) {
            r.Wide(u"http://clip");
        } else {
            r.U32(4).Raw("BLOB");
        }
        r.Wide(u"").Wide(u"clip.mpg").Wide(u"My clip");
        return r.bytes;
    };
    CPDKVFObjectInfo info;
    // The numbered form keeps the 77 as the source number; the plain older form below gets the
    // same field and gives -1.
    ASSERT_TRUE(KvfReadForm(info, older(3, 1), kKVFFormOlderNumbered));
    EXPECT_STREQ(info.m_typeName, "OrvaneVdo");
    EXPECT_EQ(info.m_sourceNumber, 77);
    EXPECT_EQ(info.m_rect.bottom, 4);
    EXPECT_EQ(KvfText(info.m_properties, 6), "http://clip");
    EXPECT_EQ(KvfText(info.m_properties, 5), "clip.mpg");
    EXPECT_EQ(KvfText(info.m_properties, 4), "My clip");
    EXPECT_EQ(KvfText(info.m_properties, 7), "<none>");  // an empty wide string adds nothing
    EXPECT_STREQ(info.m_secondText, "My clip");
    KVFValue flag{};
    ASSERT_EQ(info.m_properties.Get(3, &flag), 0u);
    EXPECT_EQ(flag.value.byteValue, 1);
    ASSERT_TRUE(KvfReadForm(info, older(6, 0), kKVFFormOlder));
    EXPECT_STREQ(info.m_typeName, "OrvaneWeb");
    EXPECT_EQ(info.m_sourceNumber, -1);
    // Kind 5 is refused, and the type name from the successful read before it has to be gone as
    // well.
    EXPECT_FALSE(KvfReadForm(info, older(5, 1), kKVFFormOlder));
    EXPECT_STREQ(info.m_typeName, "");
    // The record itself was accepted above, so the unknown form number alone causes the refusal.
    EXPECT_FALSE(KvfReadForm(info, older(3, 1), 0x1234));

    auto oldest = [](DWORD kind) {
        KvfRecord r;
        // Texts have fixed widths here, padded with zeros: 5 + 251 = 256 bytes for the title and 8
        // + 252 = 260 for the path.
        r.U32(kind).Raw(std::string("Title") + std::string(251, '\0'));
        r.Raw(std::string("c:\\a.wav") + std::string(252, '\0'));
        r.Raw(std::string(1, '\1')).Raw(std::string(1, '\0')).U32(1).U32(2).U32(3).U32(4).U32(0);
        // The explicit length of 6 keeps the zero inside the literal. The text is taken up to that
        // zero, so property 6 becomes "abc".
        r.U32(6).Raw(std::string("abc\0zz", 6));
        return r.bytes;
    };
    // Kind numbers depend on the form: 3 gives another type name here than in the older form.
    ASSERT_TRUE(KvfReadForm(info, oldest(3), kKVFFormOldest, 9));
    EXPECT_STREQ(info.m_typeName, "OrvaneFlh");
    EXPECT_EQ(KvfText(info.m_properties, 4), "Title");
    EXPECT_EQ(KvfText(info.m_properties, 5), "c:\\a.wav");
    EXPECT_EQ(KvfText(info.m_properties, 6), "abc");
    EXPECT_FALSE(KvfReadForm(info, oldest(1), kKVFFormOldest, 9));
}

TEST(KvfObjectInfo, HostileCountsAndExtensionsAreRefusedOrCleaned) {
    // The first four records are well formed up to one count that the remaining bytes can't
    // satisfy. 0xFFFFFFF0 is -16 as a signed number, and 0x40000000 entries of 4 bytes come to
    // 2^32, which is 0 in 32 bits, so the sizes have to be checked without wrapping.
    const std::vector<std::vector<BYTE>> records = {
        KvfRecord{}.U32(1).U32(0xFFFFFFF0).bytes,                                  // name past the end
        KvfRecord{}.U32(1).Str("T").U32(0).U32(0).U32(0).U32(0).U32(0).Raw(std::string(1, '\0')).U32(0).U32(0).U32(0)
            .U32(0x40000000).bytes,                                                // property count past the end
        KvfRecord{}.U32(1).Str("T").U32(0).U32(0).U32(0).U32(0).U32(0).Raw(std::string(1, '\0')).U32(0).U32(0).U32(0)
            .U32(1).U32(1).U32(kKVFBlob).U32(0xFFFFFF).bytes,                      // blob past the end
        KvfRecord{}.U32(1).Str("T").U32(0).U32(0).U32(0).U32(0).U32(0).Raw(std::string(1, '\0')).U32(0).U32(0).U32(0)
            .U32(0).U32(1).U32(5).Str(".bin").U32(0x7FFFFFFF).bytes,               // file past the end
        KvfRecord{}.U32(2).bytes,                                                  // another marker
    };
    for (const auto& bytes : records) {
        CPDKVFObjectInfo info;
        EXPECT_FALSE(KvfReadForm(info, bytes, kKVFFormCurrent));
        // The file record gives an id and extension before its length proves too large, and no
        // entry may remain from them.
        EXPECT_EQ(info.m_files.GetCount(), 0u);
    }
    // A stored extension is used only as a dot and up to 15 letters or digits.
    const struct {
        const char* stored;
        // The ending expected of the temporary file's name. ".abcdefghijklmnop" has 16 letters,
        // one over the limit, so none of it is expected rather than the first 15.
        const char* suffix;
    } extensions[] = {{".Mp3", ".Mp3"}, {"/../../etc/x", ""}, {".a/b", ""}, {".abcdefghijklmnop", ""}, {"", ""}};
    for (const auto& e : extensions) {
        SCOPED_TRACE(e.stored);
        KvfRecord r;
        r.U32(1).Str("T").U32(0).U32(0).U32(0).U32(0).U32(0).Raw(std::string(1, '\0')).U32(0).U32(0).U32(0);
        // No properties and one file: id 5, the extension, a length of 2 and the bytes "hi".
        r.U32(0).U32(1).U32(5).Str(e.stored).U32(2).Raw("hi").U32(0).U32(0).U32(0xFFFFFFFF);
        CPDKVFObjectInfo info;
        ASSERT_TRUE(KvfReadForm(info, r.bytes, kKVFFormCurrent));
        char* path = nullptr;
        ASSERT_EQ(info.m_files.Get(5, &path), 0u);
        const std::string name = path;
        std::free(path);
        const std::string tail = name.substr(name.find_last_of('/') + 1);
        EXPECT_EQ(tail.compare(0, 3, "kvf"), 0);
        EXPECT_EQ(tail.find('/'), std::string::npos);
        EXPECT_EQ(tail.substr(tail.size() - std::strlen(e.suffix)), e.suffix);
        // Dropping an extension doesn't refuse the file: its content still arrives whole.
        EXPECT_EQ(KvfReadFile(name), "hi");
    }
}

}  // namespace
