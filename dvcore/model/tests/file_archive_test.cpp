#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archive.h"

namespace {

class FileArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/pd_file_archive_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        m_path = m_folder + "/a.bin";
    }
    void TearDown() override {
        std::remove(m_path.c_str());
        rmdir(m_folder.c_str());
    }
    void MakeFile(const std::vector<BYTE>& bytes) {
        FILE* f = std::fopen(m_path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    long FileSize() {
        FILE* f = std::fopen(m_path.c_str(), "rb");
        if (!f) {
            return -1;
        }
        std::fseek(f, 0, SEEK_END);
        long n = std::ftell(f);
        std::fclose(f);
        return n;
    }

    std::string m_folder;
    std::string m_path;
};

struct DispositionCase {
    const char* name;
    int disposition;
    int mode;
    bool exists;
    bool opens;
    long sizeAfterOpen;  // -1: no file
    bool canWrite;
};

TEST_F(FileArchiveTest, EachDisposition) {
    const DispositionCase cases[] = {
        {"create new, missing", kPDOpenCreateNew, 3, false, true, 0, true},
        {"create new, present", kPDOpenCreateNew, 3, true, false, 4, false},
        {"create always truncates", kPDOpenCreateAlways, 3, true, true, 0, true},
        {"open existing keeps", kPDOpenExisting, 3, true, true, 4, true},
        {"open existing, missing", kPDOpenExisting, 3, false, false, -1, false},
        {"open always creates", kPDOpenAlways, 3, false, true, 0, true},
        {"open always keeps", kPDOpenAlways, 3, true, true, 4, true},
        {"truncate existing", kPDOpenTruncate, 3, true, true, 0, true},
        {"truncate, missing", kPDOpenTruncate, 3, false, false, -1, false},
        {"read only with mode 3", kPDOpenExistingReadOnly, 3, true, true, 4, false},
        {"read mode", kPDOpenExisting, kPDAccessRead, true, true, 4, false},
    };
    for (const DispositionCase& c : cases) {
        std::remove(m_path.c_str());
        if (c.exists) {
            MakeFile({1, 2, 3, 4});
        }
        CPDFileArchive ar;
        EXPECT_EQ(ar.GetKind(), kPDArchiveFile);
        EXPECT_EQ(ar.Open(m_path.c_str(), c.disposition, c.mode), c.opens) << c.name;
        EXPECT_EQ(FileSize(), c.sizeAfterOpen) << c.name;
        if (c.opens) {
            EXPECT_EQ(ar.GetLength(), c.sizeAfterOpen) << c.name;
            ar.Seek(kPDSeekEnd, 0);
            EXPECT_EQ(ar.Write("xy", 2), c.canWrite ? 2 : 0) << c.name;
        }
    }
}

TEST_F(FileArchiveTest, TypedRoundTripSeekAndTruncate) {
    CPDFileArchive ar;
    ASSERT_TRUE(ar.Open(m_path.c_str(), kPDOpenCreateAlways, 3));
    EXPECT_FALSE(ar.Open(m_path.c_str(), kPDOpenCreateAlways, 3));  // the first file stays open
    ar.WriteByte(7).WriteWord(0x1234).WriteDWord(0xCAFEBABE);
    EXPECT_EQ(ar.GetPosition(), 7);
    EXPECT_EQ(ar.GetLength(), 7);
    EXPECT_EQ(ar.Seek(kPDSeekCurrent, -4), 3);
    EXPECT_EQ(ar.GetLength(), 7);
    EXPECT_EQ(ar.GetPosition(), 3);
    EXPECT_EQ(ar.Seek(9, 1), 0);
    EXPECT_EQ(ar.GetPosition(), 3);

    ar.Seek(kPDSeekBegin, 0);
    BYTE b = 0;
    WORD w = 0;
    DWORD d = 0;
    ar.ReadByte(b).ReadWord(w).ReadDWord(d);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(d, 0xCAFEBABEu);
    DWORD untouched = 5;
    ar.ReadDWord(untouched);
    EXPECT_EQ(untouched, 5u);

    ar.Seek(kPDSeekBegin, 3);
    ar.SetEndOfFile();
    EXPECT_EQ(ar.GetLength(), 3);
    ar.Close();
    EXPECT_FALSE(ar.IsOpen());
    EXPECT_EQ(ar.Write("x", 1), 0);
    EXPECT_EQ(FileSize(), 3);
    EXPECT_TRUE(ar.Open(m_path.c_str(), kPDOpenExisting, kPDAccessRead));
}

}  // namespace
