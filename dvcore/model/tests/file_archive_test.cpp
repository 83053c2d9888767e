/*
 * Checks the buffered and the plain file archive against real files in a temporary folder that is
 * made and removed around each test. The buffered tests compare the finished file with an
 * in-memory model and watch, through the file layer's observer, how large the writes to disk are.
 * The plain tests run through the ways to open a file, then typed values, seeking, truncation and
 * closing. File sizes and contents are read back with stdio, apart from the archive under test, so
 * they show what reached the file and not what the archive believes.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "archive.h"

namespace {

class FileArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/pd_file_archive_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        m_path = m_folder + "/a.bin";
    }
    // The file goes first, because rmdir removes only an empty folder. Removing a file that a test
    // never made just fails, and the result is ignored.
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
    // Gives -1 for a missing file, the same mark that DispositionCase uses for it.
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

    std::vector<BYTE> FileBytes() {
        // A missing file gives an empty vector instead of a huge size cast from -1.
        std::vector<BYTE> bytes(static_cast<size_t>(FileSize() < 0 ? 0 : FileSize()));
        FILE* f = std::fopen(m_path.c_str(), "rb");
        if (f) {
            size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
            bytes.resize(got);
            std::fclose(f);
        }
        return bytes;
    }

    std::string m_folder;
    std::string m_path;
};

// The sizes of the writes to one path, through the file layer's observer.
struct WriteLog {
    static inline std::string watched;
    static inline std::vector<int> writes;
    static void Observe(const char* path, PDFileOp op, int bytes) {
        // The observer hears of other operations and other files too; only writes to the watched
        // path count.
        if (op == PDFileOp::Write && watched == path) {
            writes.push_back(bytes);
        }
    }
    explicit WriteLog(const std::string& path) {
        watched = path;
        writes.clear();
        PDSetFileObserver(&Observe);
    }
    ~WriteLog() { PDSetFileObserver(nullptr); }
};

// Writes through the buffer against a plain model of the file: appends, patches of earlier
// slots (near the end only, or anywhere, those already on disk too), a seek past the end, and
// reads back before the end.
TEST_F(FileArchiveTest, BufferedWritesLandWhereWrittenAndGoOutInLargePieces) {
    for (bool anywhere : {false, true}) {
        SCOPED_TRACE(anywhere);
        // Fixed seeds make each run repeat the same sequence, so a failure can be reproduced.
        std::mt19937 rng(anywhere ? 7 : 8);
        std::vector<BYTE> model;
        WriteLog log(m_path);
        CPDBufferedFileArchive out(nullptr, 128 * 1024, 32 * 1024);
        ASSERT_TRUE(out.Open(m_path.c_str(), kPDOpenCreateAlways, kPDAccessRead | kPDAccessWrite));
        // Writes random bytes at one offset to both the archive and the model. A fatal assertion
        // in here ends only the lambda, not the test, so the loop goes on after a failure.
        auto put = [&](int at, int size) {
            std::vector<BYTE> piece(static_cast<size_t>(size));
            for (BYTE& b : piece) {
                b = static_cast<BYTE>(rng());
            }
            ASSERT_EQ(out.Seek(kPDSeekBegin, at), at);
            ASSERT_EQ(out.Write(piece.data(), size), size);
            // Growing the model fills it with zeros, which is what a gap left by a seek past the
            // end must read as.
            if (model.size() < static_cast<size_t>(at + size)) {
                model.resize(static_cast<size_t>(at + size));
            }
            std::copy(piece.begin(), piece.end(), model.begin() + at);
        };
        for (int i = 0; i < 60; ++i) {
            // Sixty appends of 1 to 12000 bytes come to some 360,000 bytes on average, well past
            // the 128 KB and 32 KB given to the archive, so data has to go out before Finish.
            put(static_cast<int>(model.size()), 1 + static_cast<int>(rng() % 12000));
            int length = static_cast<int>(model.size());
            int reach = anywhere ? length : std::min(length, 16 * 1024);
            // In the near case the patch starts at most 16383 / 2 = 8191 bytes before the last
            // byte; otherwise it can reach back over half the file. Starting at the last byte, its
            // four bytes run three past the end and lengthen the file.
            put(length - 1 - static_cast<int>(rng() % static_cast<unsigned>(reach)) / 2, 4);
            if (i == 30) {
                put(length + 5000, 10);  // the gap reads as zeros
            }
            if (anywhere && i % 10 == 9) {
                int at = static_cast<int>(rng() % model.size());
                std::vector<BYTE> back(300);
                ASSERT_EQ(out.Seek(kPDSeekBegin, at), at);
                int n = out.Read(back.data(), 300);
                // A read near the end comes back short: with 120 bytes left it returns 120, not
                // 300.
                ASSERT_EQ(n, std::min(300, static_cast<int>(model.size()) - at));
                ASSERT_TRUE(std::equal(back.begin(), back.begin() + n, model.begin() + at));
            }
        }
        // Asked before Finish, so the length must also count bytes that are still in the buffer.
        EXPECT_EQ(out.Seek(kPDSeekEnd, 0), static_cast<int>(model.size()));
        ASSERT_TRUE(out.Finish());
        out.Close();
        EXPECT_EQ(FileBytes(), model);
        // Without several writes the loop below would have little or nothing to check.
        ASSERT_GT(log.writes.size(), 3u);
        if (!anywhere) {
            // The last write is left out, since it carries whatever remains and may be small. The
            // other mode is not checked, because it also patches and reads far back in the file.
            for (size_t i = 0; i + 1 < log.writes.size(); ++i) {
                EXPECT_GE(log.writes[i], kPDFlushPiece) << "write " << i;
            }
        }
        std::remove(m_path.c_str());
    }
}

// The archive holds a pointer to the flag, so the flag is declared first and outlives it. The
// first 16 bytes were accepted but still buffered when the flag was set, and they must not reach
// the disk later through Finish or Close.
TEST_F(FileArchiveTest, BufferedWritesAfterAStopFailTheFile) {
    std::atomic<bool> stop{false};
    CPDBufferedFileArchive out(&stop);
    ASSERT_TRUE(out.Open(m_path.c_str(), kPDOpenCreateAlways, kPDAccessRead | kPDAccessWrite));
    BYTE bytes[16] = {1, 2, 3};
    EXPECT_EQ(out.Write(bytes, 16), 16);
    stop = true;
    EXPECT_EQ(out.Write(bytes, 16), 0);
    EXPECT_TRUE(out.Failed());
    EXPECT_FALSE(out.Finish());
    out.Close();
    EXPECT_EQ(FileSize(), 0);  // nothing went out
}

struct DispositionCase {
    const char* name;
    int disposition;
    int mode;
    // When set, the file holds four bytes before the open, so a size of 4 afterwards means kept
    // and 0 means truncated.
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
        // The case before may have left its file behind, which would spoil the cases that start
        // without one.
        std::remove(m_path.c_str());
        if (c.exists) {
            MakeFile({1, 2, 3, 4});
        }
        CPDFileArchive ar;
        EXPECT_EQ(ar.GetKind(), kPDArchiveFile);
        EXPECT_EQ(ar.Open(m_path.c_str(), c.disposition, c.mode), c.opens) << c.name;
        // Measured while the archive is still open and before the write, so truncation has to
        // happen at the open itself. A refused open must leave the old four bytes alone.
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
    // One, two and four bytes written without padding make 7.
    EXPECT_EQ(ar.GetPosition(), 7);
    EXPECT_EQ(ar.GetLength(), 7);
    EXPECT_EQ(ar.Seek(kPDSeekCurrent, -4), 3);
    EXPECT_EQ(ar.GetLength(), 7);
    EXPECT_EQ(ar.GetPosition(), 3);
    // 9 is not a seek origin. The answer 0 could also be a real position, so the next line checks
    // that the position has not moved.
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
    // The seven bytes are used up here, and a failed typed read must leave the caller's variable
    // as it was.
    ar.ReadDWord(untouched);
    EXPECT_EQ(untouched, 5u);

    ar.Seek(kPDSeekBegin, 3);
    // Cuts the file at the current position, so the seek to 3 decides the new length.
    ar.SetEndOfFile();
    EXPECT_EQ(ar.GetLength(), 3);
    ar.Close();
    EXPECT_FALSE(ar.IsOpen());
    EXPECT_EQ(ar.Write("x", 1), 0);
    EXPECT_EQ(FileSize(), 3);
    // A closed archive object can be opened again.
    EXPECT_TRUE(ar.Open(m_path.c_str(), kPDOpenExisting, kPDAccessRead));
}

}  // namespace
