// Blobs and embedded files: their records in both archive kinds, the temporary copy a read
// makes and deletes, and hostile sizes and extensions.
#include "embedded_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive.h"
#include "blob_objects.h"
#include "record_test_support.h"

namespace {

// A latest-form record with a four-byte length field and a one-byte key.
Bytes EmbWideRecord(BYTE type, BYTE key, const Bytes& body) {
    // The header is eight bytes: 8 (its own length), the flag byte, the type, the four-byte length
    // and the key. Tests that need a length field to lie build records here, since an object would
    // write matching lengths.
    Bytes out;
    Append(out, {8, 0x03, type});
    // The length counts header and body together, so a body of 13 bytes gives 21.
    AppendDWord(out, static_cast<DWORD>(8 + body.size()));
    Append(out, {key});
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Byte 0 of a record holds the header's length, so the body starts at that offset whatever the
// form. On an empty record, which WriteToFile returns when a write fails, at() throws instead of
// reading past the end.
Bytes EmbBody(const Bytes& record) {
    return Bytes(record.begin() + record.at(0), record.end());
}

// The fields before the data; a file made from a path has its reserved fields clear.
Bytes EmbFields(BYTE flags, DWORD size, const char ext[4], BYTE reserved = 0, DWORD reservedValue = 0) {
    // The layout is 1 + 4 + 1 + 4 + 4 = 14 bytes: flags at 0, size at 1, reserved fields at 5 and
    // 6, extension at 10. The tests below slice bodies at these offsets.
    Bytes out;
    Append(out, {flags});
    AppendDWord(out, size);
    Append(out, {reserved});
    AppendDWord(out, reservedValue);
    // Exactly four bytes are taken, zeros included. A literal such as "/.." therefore supplies its
    // own terminator as the fourth byte, and "jpeg" loses its terminator.
    for (int i = 0; i < 4; ++i) {
        Append(out, {static_cast<unsigned char>(ext[i])});
    }
    return out;
}

// A file that cannot be opened reads as empty, so a comparison with non-empty content also fails
// when the file is gone.
Bytes EmbFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An existing file is truncated. The stream closes on return, so the bytes are there for whoever
// opens the path next.
void EmbWriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Global because the observer is a plain function with nowhere to keep state. A test that uses the
// list clears it before installing the observer.
std::vector<std::string> g_embReads;

void EmbNoteRead(const char* path, PDFileOp op, int) {
    if (op == PDFileOp::Read) {
        g_embReads.push_back(path);
    }
}

// A folder of its own as the temporary folder, and one for source files.
class EmbeddedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char base[] = "/tmp/embfileXXXXXX";
        ASSERT_NE(mkdtemp(base), nullptr);
        m_root = base;
        m_temp = m_root + "/temp";
        m_sources = m_root + "/src";
        std::filesystem::create_directory(m_temp);
        std::filesystem::create_directory(m_sources);
        // The old value is copied into a string because setenv may invalidate the pointer from
        // getenv. The flag keeps an unset variable apart from one set to an empty string.
        const char* old = getenv("TMPDIR");
        m_hadTmpdir = old != nullptr;
        m_oldTmpdir = old ? old : "";
        setenv("TMPDIR", m_temp.c_str(), 1);
    }
    void TearDown() override {
        // Done here and not just in the test, so that a test left early by a failed ASSERT does
        // not leave its observer installed for the next one.
        PDSetFileObserver(nullptr);
        if (m_hadTmpdir) {
            setenv("TMPDIR", m_oldTmpdir.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        // Objects local to a test body are gone by now and have dealt with their own files; this
        // removes the folders and whatever is left in them.
        std::filesystem::remove_all(m_root);
    }

    // The name may contain a folder, but that folder has to exist already, since opening a stream
    // for writing creates no directories.
    std::string Source(const std::string& name, const Bytes& bytes) {
        std::string path = m_sources + "/" + name;
        EmbWriteFile(path, bytes);
        return path;
    }

    // Counts the direct entries of the temporary folder. Every test gets a new folder, so the
    // count starts at 0.
    size_t TempFiles() const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(m_temp),
                                                 std::filesystem::directory_iterator()));
    }

    // The object's record written into a file archive, as a saved document holds it.
    Bytes WriteToFile(CPDObject& object) {
        // Each call replaces the same file, so one test can save several times and get just the
        // latest record back.
        std::string path = m_root + "/record.kvf";
        CPDFileArchive file;
        EXPECT_TRUE(file.Open(path.c_str(), kPDOpenCreateAlways, kPDAccessRead | kPDAccessWrite));
        bool written = object.Write(file, kPDModeLatest);
        // Closed before the file is read back through a separate stream; reading earlier could
        // miss bytes not yet written out.
        file.Close();
        return written ? EmbFileBytes(path) : Bytes{};
    }

    TestDocument m_doc;
    std::string m_root;
    std::string m_temp;
    std::string m_sources;
    std::string m_oldTmpdir;
    bool m_hadTmpdir = false;
};

// The first term runs through all 256 byte values, as 7 is odd, and the second shifts each
// following block of 256 by one: byte 0 is 0, byte 256 is 1793 & 0xFF = 1. Neighbouring blocks
// differ, so swapped or repeated chunks show up in a comparison.
Bytes EmbPattern(size_t size) {
    Bytes out(size);
    for (size_t i = 0; i < size; ++i) {
        out[i] = static_cast<BYTE>((i * 7 + i / 256) & 0xFF);
    }
    return out;
}

}  // namespace

TEST(BlobObject, RecordsRoundTripWithTheirTypeKindValueAndBytes) {
    struct Case {
        WORD type;
        BYTE kind;
        DWORD value;
        Bytes data;
    } cases[] = {
        {kPDTypeBlob, 7, 0x11223344, {1, 2, 3, 0xFE}},
        {kPDTypeBlobAlt, 0x81, 0xCAFEBABE, {9}},
        {kPDTypeBlobAlt, 3, 5, {}},
    };
    // Both record forms go through the same checks; the body is the same in each and the header
    // before it is not.
    for (BYTE version : {kPDLatestFormatVersion, BYTE{13}}) {
        TestDocument doc(version);
        for (const Case& c : cases) {
            std::unique_ptr<CPDObject> object(CreateObjectByType(&doc, c.type, 0, 0));
            auto* blob = dynamic_cast<CPDBlobObject*>(object.get());
            ASSERT_NE(blob, nullptr);
            blob->SetContent(c.kind, c.value, c.data.data(), static_cast<DWORD>(c.data.size()));
            Bytes record = WriteRecord(*blob);
            // The expected body is built by hand: kind, value, length and data, 9 bytes plus the
            // data. The first case gives 13.
            Bytes body;
            Append(body, {c.kind});
            AppendDWord(body, c.value);
            AppendDWord(body, static_cast<DWORD>(c.data.size()));
            body.insert(body.end(), c.data.begin(), c.data.end());
            ASSERT_GE(record.size(), body.size());
            // Compared from the end of the record, so the check does not depend on how long the
            // header of either form is.
            EXPECT_EQ(Bytes(record.end() - static_cast<long>(body.size()), record.end()), body) << c.type;
            // A four-byte record length in both forms.
            EXPECT_EQ(record[1] & 0x03, 0x03) << c.type;

            std::unique_ptr<CPDObject> back = ReadRecord(record, &doc);
            auto* read = As<CPDBlobObject>(back);
            ASSERT_NE(read, nullptr) << c.type;
            EXPECT_EQ(read->GetType(), c.type);
            EXPECT_EQ(read->GetKind(), c.kind);
            EXPECT_EQ(read->GetValue(), c.value);
            EXPECT_EQ(read->GetStoredLength(), c.data.size());
            EXPECT_EQ(read->GetData(), c.data);
            EXPECT_EQ(read->GetDataSize(), 24 + static_cast<int>(c.data.size()));
            // Writing the object just read must give the same bytes again, header included, which
            // also catches a field that is read but has no getter checked above.
            EXPECT_EQ(WriteRecord(*read), record);
        }
    }
}

TEST(BlobObject, LengthsBeyondTheRecordAreRefused) {
    TestDocument doc;
    struct Case {
        DWORD length;
        size_t held;
        bool ok;
    } cases[] = {{0xFFFFFFFF, 4, false}, {5, 4, false}, {4, 4, true}, {0x80000000, 0, false}};
    // The lengths sit around the limits: one byte more than held, exactly as many, and values that
    // break careless arithmetic. Added to the 9 bytes before the data, 0xFFFFFFFF wraps to 8 in 32
    // bits, and 0x80000000 is negative as a signed number.
    for (const Case& c : cases) {
        Bytes body = {2};
        AppendDWord(body, 0x10);
        AppendDWord(body, c.length);
        body.insert(body.end(), c.held, 0x33);
        std::unique_ptr<CPDObject> back = ReadRecord(EmbWideRecord(kPDTypeBlob, 1, body), &doc);
        EXPECT_EQ(back != nullptr, c.ok) << c.length;
        if (back) {
            EXPECT_EQ(As<CPDBlobObject>(back)->GetData(), Bytes(c.held, 0x33));
        }
    }
}

TEST_F(EmbeddedFileTest, ExtensionIsStoredInFourBytes) {
    struct Case {
        const char* name;
        char ext[4];
    } cases[] = {
        {"x.jpeg", {'j', 'p', 'e', 'g'}},
        {"song.mp3", {'m', 'p', '3', 0}},
        {"long.abcdef", {'a', 'b', 'c', 'd'}},
        {"plain", {0, 0, 0, 0}},
        {"dir.d", {'d', 0, 0, 0}},
    };
    // Longer extensions are cut to four characters and shorter ones filled with zeros: "abcdef" is
    // stored as "abcd", "mp3" as "mp3" and a zero.
    for (const Case& c : cases) {
        CPDEmbeddedFile file(Source(c.name, {1, 2, 3}).c_str());
        EXPECT_EQ(std::memcmp(file.GetExtension(), c.ext, 4), 0) << c.name;
        // A fifth byte ends the text, so a full four-character extension still reads as a C
        // string.
        EXPECT_EQ(file.GetExtension()[4], 0);
        file.SetDocument(&m_doc);
        Bytes body = EmbBody(WriteRecord(file));
        ASSERT_GE(body.size(), 14u);
        // Bytes 10 to 13 of the body are the extension, after flags, size and the two reserved
        // fields.
        EXPECT_EQ(Bytes(body.begin() + 10, body.begin() + 14), Bytes(c.ext, c.ext + 4)) << c.name;
    }
    // A dot in a folder name is no extension.
    std::filesystem::create_directory(m_sources + "/a.b");
    CPDEmbeddedFile inFolder(Source("a.b/name", {1}).c_str());
    EXPECT_EQ(std::string(inFolder.GetExtension()), "");
}

TEST_F(EmbeddedFileTest, MissingSourceLeavesTheObjectEmpty) {
    CPDEmbeddedFile file((m_sources + "/absent.jpeg").c_str());
    EXPECT_TRUE(file.GetPath().empty());
    EXPECT_EQ(file.GetStoredSize(), 0u);
    file.SetDocument(&m_doc);
    Bytes body = EmbBody(WriteToFile(file));
    // The whole body is 14 zero bytes. Even the extension is empty, although the requested name
    // ended in ".jpeg".
    EXPECT_EQ(body, EmbFields(0, 0, "\0\0\0\0"));
}

TEST_F(EmbeddedFileTest, TemporaryNameCarriesKeyAndPlainExtensionOnly) {
    struct Case {
        DWORD key;
        const char* ext;
        const char* prefix;
        const char* suffix;
    } cases[] = {
        {0x1234, "jpeg", "l34", ".jpeg"},
        {0xAB, "mp3", "lab", ".mp3"},
        {0x7, "/..", "l07", ".TMP"},
        {0x7, "a\\b", "l07", ".TMP"},
        {0x7, "", "l07", ".TMP"},
    };
    // The prefix is an l and the low byte of the key as two lower-case hex digits: 0x1234 gives
    // "l34", 0x7 gives "l07". An extension with a slash or backslash, or an empty one, yields a
    // name ending in ".TMP".
    for (const Case& c : cases) {
        CPDEmbeddedFile file;
        file.SetKey(c.key);
        file.SetExtension(c.ext);
        ASSERT_TRUE(file.MakeTempPath());
        std::filesystem::path path(file.GetPath());
        // With "/.." as the extension, a name built from it unchecked would lead out of the
        // temporary folder.
        EXPECT_EQ(path.parent_path(), std::filesystem::path(m_temp)) << file.GetPath();
        std::string name = path.filename().string();
        // Searching backwards from position 0 can match at 0 alone, so this is a test for the
        // start of the name.
        EXPECT_EQ(name.rfind(c.prefix, 0), 0u) << name;
        ASSERT_GE(name.size(), std::strlen(c.suffix));
        EXPECT_EQ(name.substr(name.size() - std::strlen(c.suffix)), c.suffix) << name;
        EXPECT_TRUE(file.IsTemporary());
        // MakeTempPath chooses a name and creates nothing; the file appears when data is written
        // to it.
        EXPECT_FALSE(file.FileExists());
    }
}

TEST_F(EmbeddedFileTest, TemporaryNameNeverTakesAnExistingFile) {
    // Files of someone else at every name the next few hundred milliseconds would give.
    DWORD tick = GetTickCount();
    std::vector<std::string> taken;
    // The names carry the low 16 bits of the millisecond tick, and the mask follows its wrap:
    // after FFFF comes 0. The loop covers 400 ticks from now, so the first name MakeTempPath tries
    // should be taken.
    for (DWORD i = 0; i < 400; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "/l07%X.TMP.txt", static_cast<unsigned>((tick + i) & 0xFFFF));
        taken.push_back(m_temp + name);
        EmbWriteFile(taken.back(), {9, 8, 7});
    }
    CPDEmbeddedFile file;
    file.SetKey(7);
    file.SetExtension("txt");
    ASSERT_TRUE(file.MakeTempPath());
    EXPECT_EQ(std::find(taken.begin(), taken.end(), file.GetPath()), taken.end()) << file.GetPath();
    EXPECT_FALSE(file.FileExists());
    // The occupied files must also keep their bytes, which rules out a probe that opens a
    // candidate for writing and truncates it.
    for (const std::string& path : taken) {
        ASSERT_EQ(EmbFileBytes(path), Bytes({9, 8, 7})) << path;
    }
}

TEST_F(EmbeddedFileTest, FileArchiveCarriesTheBytesIntoATemporaryCopy) {
    // 150000 bytes exceed what a 16-bit length can hold.
    Bytes content = EmbPattern(150000);
    std::string source = Source("x.jpeg", content);
    std::string tempPath;
    {
        CPDEmbeddedFile file(source.c_str());
        file.SetDocument(&m_doc);
        file.SetKey(0x42);
        Bytes record = WriteToFile(file);
        Bytes body = EmbBody(record);
        Bytes expected = EmbFields(0, static_cast<DWORD>(content.size()), "jpeg");
        expected.insert(expected.end(), content.begin(), content.end());
        // The body is the 14 bytes of fields followed by the content, 150014 bytes, with no trace
        // of the source path.
        EXPECT_EQ(body, expected);
        EXPECT_FALSE(file.HasPathData());

        std::unique_ptr<CPDObject> back = ReadRecord(record, &m_doc);
        auto* read = As<CPDEmbeddedFile>(back);
        ASSERT_NE(read, nullptr);
        EXPECT_FALSE(read->HasPathData());
        EXPECT_TRUE(read->IsTemporary());
        EXPECT_EQ(read->GetStoredSize(), content.size());
        // Copied out because the path is needed after the object is destroyed, to see that its
        // temporary file went with it.
        tempPath = read->GetPath();
        EXPECT_NE(tempPath, source);
        EXPECT_EQ(std::filesystem::path(tempPath).parent_path(), std::filesystem::path(m_temp));
        EXPECT_EQ(EmbFileBytes(tempPath), content);
        // Saved again, the copy's bytes are embedded.
        EXPECT_EQ(EmbBody(WriteToFile(*read)), expected);
        back.reset();
        EXPECT_FALSE(std::filesystem::exists(tempPath));
    }
    // Both objects are gone here. Deletion applies to the temporary copy, so the user's own file
    // has to survive.
    EXPECT_EQ(EmbFileBytes(source), content);
}

TEST_F(EmbeddedFileTest, MemoryArchiveCarriesThePathAndAReceivedPathIsNeverASource) {
    Bytes content = EmbPattern(300);
    std::string source = Source("clip.mp3", content);
    CPDEmbeddedFile file(source.c_str());
    file.SetDocument(&m_doc);
    Bytes record = WriteRecord(file);
    // In a path record the size field counts the characters of the path, without a terminator, and
    // the path takes the place of the data.
    Bytes expected = EmbFields(kPDEmbeddedPathData, static_cast<DWORD>(source.size()), "mp3\0");
    expected.insert(expected.end(), source.begin(), source.end());
    EXPECT_EQ(EmbBody(record), expected);
    // Writing to a memory archive changes the object itself: it now reports path data, whereas
    // after a write to a file archive it does not.
    EXPECT_TRUE(file.HasPathData());

    std::unique_ptr<CPDObject> back = ReadRecord(record, &m_doc);
    auto* received = As<CPDEmbeddedFile>(back);
    ASSERT_NE(received, nullptr);
    EXPECT_TRUE(received->HasPathData());
    EXPECT_EQ(received->GetPath(), source);
    EXPECT_FALSE(received->IsTemporary());
    EXPECT_TRUE(file.IsEqual(received));
    EXPECT_EQ(TempFiles(), 0u);

    // Saved into a file, the named file stays unread and nothing is embedded.
    g_embReads.clear();
    PDSetFileObserver(EmbNoteRead);
    Bytes saved = WriteToFile(*received);
    PDSetFileObserver(nullptr);
    // Other reads may be noted, but none of the received path. Otherwise a record could name any
    // file on the machine and have its content embedded in the next save.
    for (const std::string& path : g_embReads) {
        EXPECT_NE(path, source);
    }
    Bytes savedBody = EmbBody(saved);
    // Only the 14 bytes of fields remain: the path flag is cleared and the size is 0, so a later
    // reader expects neither path nor data.
    ASSERT_EQ(savedBody.size(), 14u);
    EXPECT_EQ(savedBody[0] & kPDEmbeddedPathData, 0);
    EXPECT_EQ(Bytes(savedBody.begin() + 1, savedBody.begin() + 5), Bytes(4, 0));
    // Sent on, the path travels again; destroying it leaves the named file alone.
    EXPECT_EQ(EmbBody(WriteRecord(*received)), expected);
    back.reset();
    EXPECT_EQ(EmbFileBytes(source), content);
}

TEST_F(EmbeddedFileTest, HostileRecordsFailWithoutFiles) {
    struct Case {
        const char* name;
        BYTE flags;
        DWORD size;
        size_t held;
        bool ok;
    } cases[] = {
        {"path of 0xFFFFFFFF", kPDEmbeddedPathData, 0xFFFFFFFF, 8, false},
        {"path one past the record", kPDEmbeddedPathData, 9, 8, false},
        {"data of 0xFFFFFFFF", 0, 0xFFFFFFFF, 8, false},
        {"data one past the record", 0, 9, 8, false},
        {"data of 0x7FFFFFFF", 0, 0x7FFFFFFF, 0, false},
        {"data exactly held", 0, 8, 8, true},
    };
    for (const Case& c : cases) {
        // Odd reserved values and the extension "/.." are used on purpose: the one accepted case
        // then shows that they survive a round trip, and that the extension does not steer the
        // temporary file elsewhere.
        Bytes body = EmbFields(c.flags, c.size, "/..", 0x5A, 0x01020304);
        body.insert(body.end(), c.held, 'a');
        {
            std::unique_ptr<CPDObject> back = ReadRecord(EmbWideRecord(kPDTypeEmbeddedFile, 3, body), &m_doc);
            EXPECT_EQ(back != nullptr, c.ok) << c.name;
            // Counted while the object is alive: an accepted record has one temporary copy, and a
            // refused one must not leave a partly written file behind.
            EXPECT_EQ(TempFiles(), c.ok ? 1u : 0u) << c.name;
            if (back) {
                EXPECT_EQ(EmbFileBytes(As<CPDEmbeddedFile>(back)->GetPath()), Bytes(c.held, 'a'));
                // Flags, reserved fields and extension come back unchanged.
                EXPECT_EQ(EmbBody(WriteToFile(*back)), body);
            }
        }
        // The inner block has ended, so the object is destroyed and its copy deleted.
        EXPECT_EQ(TempFiles(), 0u) << c.name;
        EXPECT_TRUE(std::filesystem::is_empty(m_root + "/src"));
    }
}

TEST_F(EmbeddedFileTest, EarlyFormCannotHoldTheType) {
    TestDocument early(13);
    CPDEmbeddedFile file(Source("a.txt", {1}).c_str());
    file.SetDocument(&early);
    CPDMemArchive out;
    // In this mode the document's version decides the form, and version 13 has no way to hold the
    // type, so the write reports failure.
    EXPECT_FALSE(file.Write(out, kPDModeByDocument));
    Bytes record = {kPDTypeEmbeddedFile, 0x00, 5, 1, 0};
    // Reading is refused as well, so such a record cannot enter an early document from outside.
    EXPECT_EQ(ReadRecord(record, &early), nullptr);
}

TEST_F(EmbeddedFileTest, EqualWhenTheOtherPathBeginsWithThisOne) {
    std::string a = Source("a.txt", {1});
    std::string ab = Source("a.txt2", {2});
    CPDEmbeddedFile first(a.c_str());
    CPDEmbeddedFile second(ab.c_str());
    CPDEmbeddedFile empty;
    CPDBlobObject blob;
    // The comparison covers the length of this object's path, so it is not symmetric: "a.txt"
    // matches the start of "a.txt2", but not the reverse. An empty path equals nothing, not even
    // itself, and an object of another type is unequal.
    EXPECT_TRUE(first.IsEqual(&second));
    EXPECT_FALSE(second.IsEqual(&first));
    EXPECT_FALSE(empty.IsEqual(&empty));
    EXPECT_FALSE(first.IsEqual(&empty));
    EXPECT_FALSE(first.IsEqual(&blob));
}
