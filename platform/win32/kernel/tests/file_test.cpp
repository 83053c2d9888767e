/*
 * Runs the Win32 file functions against real files in temporary folders and checks results, last
 * errors and what is left on disk. Much of it is driven by tables: a row sets up files or a first
 * handle, performs one call and states the expected outcome. Open, ReadAll and Write shorten the
 * calls under test, while ReadText, WriteText and Exists look at the files by name from outside
 * the handle. Handles are closed before the disk is checked wherever an open handle could affect
 * the answer. The current folder is shared by the whole process, so the test that changes it also
 * restores it.
 */
#include "file_test_support.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

using win32_test::Exists;
using win32_test::ReadText;
using win32_test::ScopedHandle;
using win32_test::TempFolder;
using win32_test::WriteText;

constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
// Lets a later open do anything, so a refusal has to come from another side of the check.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Passes no security attributes and no template. The caller owns the returned handle: tests either
// wrap it in a ScopedHandle or expect INVALID_HANDLE_VALUE.
HANDLE Open(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    return CreateFileA(path.c_str(), access, share, nullptr, disposition, attributes, nullptr);
}

// Makes a single read of up to size bytes and cuts the text to what arrived, so a read near the
// end gives a shorter string. The file position moves on by the same count.
std::string ReadAll(HANDLE file, DWORD size) {
    std::string text(size, '\0');
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(file, text.data(), size, &read, nullptr));
    text.resize(read);
    return text;
}

// True only when the whole text was taken, so a short write counts as a failure.
bool Write(HANDLE file, const std::string& text) {
    DWORD written = 0;
    return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

// --- CreateFileA dispositions ---

struct DispositionCase {
    const char* name;
    DWORD disposition;
    // When set, the file holds "hello" before the open.
    bool fileExists;
    bool opens;
    // Expected after successful opens too: CREATE_ALWAYS and OPEN_ALWAYS succeed on an existing
    // file and still report ERROR_ALREADY_EXISTS.
    DWORD lastError;
    bool existsAfter;
    // Checked twice, through the handle as a size and by name as text. It has no meaning when
    // existsAfter is false.
    std::string contentAfter;
};

TEST(CreateFileDisposition, EveryDispositionOnExistingAndMissingFiles) {
    const DispositionCase cases[] = {
        {"CREATE_NEW on missing", CREATE_NEW, false, true, ERROR_SUCCESS, true, ""},
        {"CREATE_NEW on existing", CREATE_NEW, true, false, ERROR_FILE_EXISTS, true, "hello"},
        {"CREATE_ALWAYS on missing", CREATE_ALWAYS, false, true, ERROR_SUCCESS, true, ""},
        {"CREATE_ALWAYS on existing", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, true, ""},
        {"OPEN_EXISTING on missing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, false, ""},
        {"OPEN_EXISTING on existing", OPEN_EXISTING, true, true, ERROR_SUCCESS, true, "hello"},
        {"OPEN_ALWAYS on missing", OPEN_ALWAYS, false, true, ERROR_SUCCESS, true, ""},
        {"OPEN_ALWAYS on existing", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, true, "hello"},
        {"TRUNCATE_EXISTING on missing", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, false, ""},
        {"TRUNCATE_EXISTING on existing", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, true, ""},
    };
    for (const DispositionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own folder, so a file made by one row cannot turn another's "missing"
        // into "existing".
        TempFolder folder;
        std::string path = folder / "file.bin";
        if (c.fileExists) {
            WriteText(path, "hello");
        }
        // No row expects this value, so a successful open has to set ERROR_SUCCESS itself instead
        // of leaving the old error.
        SetLastError(0xDEAD);
        ScopedHandle file(Open(path, kReadWrite, FILE_SHARE_READ, c.disposition));
        EXPECT_EQ(file.Valid(), c.opens);
        EXPECT_EQ(GetLastError(), c.lastError);
        if (file.Valid()) {
            // Starts nonzero to prove that GetFileSize writes the high part even for a small file.
            DWORD high = 7;
            EXPECT_EQ(GetFileSize(file.Get(), &high), c.contentAfter.size());
            EXPECT_EQ(high, 0u);
        }
        file.Reset();
        EXPECT_EQ(Exists(path), c.existsAfter);
        if (c.existsAfter) {
            EXPECT_EQ(ReadText(path), c.contentAfter);
        }
    }
}

// Emptying the file belongs to the disposition and does not need write access from the caller.
// TRUNCATE_EXISTING differs: the next test expects it to be refused without GENERIC_WRITE.
TEST(CreateFileDisposition, CreateAlwaysWithReadAccessOnlyStillEmptiesTheFile) {
    TempFolder folder;
    std::string path = folder / "file.bin";
    WriteText(path, "hello");
    ScopedHandle file(Open(path, GENERIC_READ, FILE_SHARE_READ, CREATE_ALWAYS));
    ASSERT_TRUE(file.Valid());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(GetFileSize(file.Get(), nullptr), 0u);
}

struct BadOpenCase {
    const char* name;
    std::string path;
    DWORD access;
    DWORD disposition;
    DWORD lastError;
};

// A missing folder, a drive letter and an empty name all answer ERROR_PATH_NOT_FOUND, unlike a
// missing file in an existing folder, which gives ERROR_FILE_NOT_FOUND.
TEST(CreateFileDisposition, RefusedOpensSayWhy) {
    TempFolder folder;
    std::string existing = folder / "existing.bin";
    WriteText(existing, "data");
    const BadOpenCase cases[] = {
        {"missing folder", folder / "nowhere/file.bin", kReadWrite, OPEN_ALWAYS, ERROR_PATH_NOT_FOUND},
        {"missing folder, open", folder / "nowhere/file.bin", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"drive letter", "C:\\file.bin", kReadWrite, OPEN_ALWAYS, ERROR_PATH_NOT_FOUND},
        {"empty name", "", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"truncate without write access", existing, GENERIC_READ, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER},
        {"unknown disposition", existing, GENERIC_READ, 9, ERROR_INVALID_PARAMETER},
        {"folder without backup semantics", folder.Path(), GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
    };
    for (const BadOpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(Open(c.path, c.access, FILE_SHARE_READ, c.disposition), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.lastError);
    }
    // The refused truncation and the unknown disposition have to fail before the file is touched.
    EXPECT_EQ(ReadText(existing), "data");
    EXPECT_EQ(CreateFileA(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
}

TEST(CreateFileDisposition, BackslashesSeparateFolders) {
    TempFolder folder;
    ASSERT_TRUE(CreateDirectoryA((folder / "sub").c_str(), nullptr));
    // The file is created through backslashes and read back through slashes, which shows that both
    // spellings reach the same file and that no name containing a backslash was made.
    std::string windowsStyle = folder.Path() + "\\sub\\file.txt";
    ScopedHandle file(Open(windowsStyle, GENERIC_WRITE, 0, CREATE_NEW));
    ASSERT_TRUE(file.Valid());
    EXPECT_TRUE(Write(file.Get(), "x"));
    file.Reset();
    EXPECT_EQ(ReadText(folder / "sub/file.txt"), "x");
}

// --- read, write, seek, truncate ---

class OpenFile : public ::testing::Test {
protected:
    // Each test starts with an empty file open for reading and writing. If the open fails, the
    // fatal assertion keeps the test body from running on a bad handle.
    void SetUp() override {
        m_path = m_folder / "data.bin";
        m_file.Reset(Open(m_path, kReadWrite, FILE_SHARE_READ, CREATE_ALWAYS));
        ASSERT_TRUE(m_file.Valid());
    }
    HANDLE File() const { return m_file.Get(); }

    TempFolder m_folder;
    std::string m_path;
    // Declared after the folder so that it is destroyed first: the file is closed before its
    // folder goes away.
    ScopedHandle m_file;
};

// The position is carried from step to step: 4 plus 3 read is 7, back 2 is 5, plus 2 read is 7,
// and one before the end is 9. Changing one step shifts the numbers after it.
TEST_F(OpenFile, ReadsWritesAndSeeksFromEveryOrigin) {
    ASSERT_TRUE(Write(File(), "0123456789"));
    EXPECT_EQ(SetFilePointer(File(), 4, nullptr, FILE_BEGIN), 4u);
    EXPECT_EQ(ReadAll(File(), 3), "456");
    EXPECT_EQ(SetFilePointer(File(), -2, nullptr, FILE_CURRENT), 5u);
    EXPECT_EQ(ReadAll(File(), 2), "56");
    EXPECT_EQ(SetFilePointer(File(), -1, nullptr, FILE_END), 9u);
    // Asks for 100 bytes with one left: a short read is a success, not an error.
    EXPECT_EQ(ReadAll(File(), 100), "9");
    // At the end a read succeeds with nothing.
    EXPECT_EQ(ReadAll(File(), 10), "");
    // The empty read has not moved the position past the end.
    EXPECT_EQ(SetFilePointer(File(), 0, nullptr, FILE_CURRENT), 10u);
}

TEST_F(OpenFile, RefusedSeeksLeaveThePositionAlone) {
    ASSERT_TRUE(Write(File(), "0123456789"));
    SetFilePointer(File(), 3, nullptr, FILE_BEGIN);
    // From 3 a move by -4 would land at -1.
    EXPECT_EQ(SetFilePointer(File(), -4, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    // 7 is none of the three origins.
    EXPECT_EQ(SetFilePointer(File(), 0, nullptr, 7), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // A move of 0 from the current position changes nothing and answers where the file stands.
    EXPECT_EQ(SetFilePointer(File(), 0, nullptr, FILE_CURRENT), 3u);
}

TEST_F(OpenFile, WritingPastTheEndFillsTheGapWithZeros) {
    ASSERT_TRUE(Write(File(), "ab"));
    EXPECT_EQ(SetFilePointer(File(), 5, nullptr, FILE_BEGIN), 5u);
    EXPECT_EQ(GetFileSize(File(), nullptr), 2u);  // a seek alone does not grow the file
    ASSERT_TRUE(Write(File(), "z"));
    EXPECT_EQ(GetFileSize(File(), nullptr), 6u);
    // The length is given because the text contains zeros: bytes 2 to 4 are the gap between "ab"
    // and the 'z' at 5.
    EXPECT_EQ(ReadText(m_path), std::string("ab\0\0\0z", 6));
}

TEST_F(OpenFile, SetEndOfFileCutsAndGrowsAtThePosition) {
    ASSERT_TRUE(Write(File(), "0123456789"));
    // The position decides the new size: at 4 the ten bytes are cut to four, and at 8, past the
    // new end, the file grows to eight.
    SetFilePointer(File(), 4, nullptr, FILE_BEGIN);
    EXPECT_TRUE(SetEndOfFile(File()));
    EXPECT_EQ(GetFileSize(File(), nullptr), 4u);
    EXPECT_EQ(ReadText(m_path), "0123");
    SetFilePointer(File(), 8, nullptr, FILE_BEGIN);
    EXPECT_TRUE(SetEndOfFile(File()));
    EXPECT_EQ(GetFileSize(File(), nullptr), 8u);
    EXPECT_TRUE(FlushFileBuffers(File()));
}

TEST_F(OpenFile, HighPartReachesPastFourGigabytes) {
    // The high part counts units of 4 GiB, so 1 with a low part of 0x10 is position 0x100000010.
    // The call also writes the resulting high part back through the pointer.
    LONG high = 1;
    EXPECT_EQ(SetFilePointer(File(), 0x10, &high, FILE_BEGIN), 0x10u);
    EXPECT_EQ(high, 1);
    // Without a high part the position cannot be told.
    EXPECT_EQ(SetFilePointer(File(), 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    // The position needs more than 32 bits, so the call refuses instead of returning only the low
    // half.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(SetEndOfFile(File()));  // sparse
    DWORD sizeHigh = 0;
    EXPECT_EQ(GetFileSize(File(), &sizeHigh), 0x10u);
    EXPECT_EQ(sizeHigh, 1u);
    // High -1 and low -0x10 together form the 64-bit distance -16. From 0x100000010 that leads to
    // 0x100000000, so the low part is 0 and the high part comes back as 1.
    high = -1;
    EXPECT_EQ(SetFilePointer(File(), -0x10, &high, FILE_CURRENT), 0u);
    EXPECT_EQ(high, 1);
    EXPECT_TRUE(SetEndOfFile(File()));
}

// Both handles share everything, so the refusals can only come from the access each handle was
// opened with. Changing the size counts as writing.
TEST(FileAccess, HandleDoesOnlyWhatItsAccessAllows) {
    TempFolder folder;
    std::string path = folder / "file.bin";
    WriteText(path, "data");
    char buffer[4];
    DWORD count = 0;

    ScopedHandle reader(Open(path, GENERIC_READ, kShareAll, OPEN_EXISTING));
    EXPECT_FALSE(WriteFile(reader.Get(), "x", 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(SetEndOfFile(reader.Get()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    ScopedHandle writer(Open(path, GENERIC_WRITE, kShareAll, OPEN_EXISTING));
    EXPECT_FALSE(ReadFile(writer.Get(), buffer, sizeof(buffer), &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // None of the refused calls has changed the file.
    EXPECT_EQ(ReadText(path), "data");
}

TEST(FileAccess, ClosedAndForeignHandlesAreRefused) {
    TempFolder folder;
    HANDLE file = Open(folder / "f", kReadWrite, 0, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(file));
    // The second close has to notice that the value no longer names an open handle.
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    DWORD count = 0;
    char byte;
    // Covers a closed handle, the failure value and null. No handle is opened after the close, so
    // the old value cannot have come to name another file.
    for (HANDLE bad : {file, INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr)}) {
        EXPECT_FALSE(ReadFile(bad, &byte, 1, &count, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(WriteFile(bad, &byte, 1, &count, nullptr));
        EXPECT_EQ(SetFilePointer(bad, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
        EXPECT_EQ(GetFileSize(bad, nullptr), INVALID_FILE_SIZE);
    }
}

TEST(FileAccess, ReadOnlyAttributeKeepsTheFileFromChange) {
    TempFolder folder;
    std::string path = folder / "locked.txt";
    // The attribute takes effect for later opens: this handle was granted write access when it
    // created the file, and it keeps it.
    ScopedHandle creator(Open(path, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(creator.Valid());
    EXPECT_TRUE(Write(creator.Get(), "kept"));  // the creating handle may still write
    // The creator shares nothing, so it has to be closed first. Otherwise the refusals below could
    // come from sharing instead of the attribute.
    creator.Reset();

    EXPECT_EQ(GetFileAttributesA(path.c_str()), FILE_ATTRIBUTE_READONLY);
    // Each way of opening an existing file for writing is refused, including the two that would
    // empty it.
    for (DWORD disposition : {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS, TRUNCATE_EXISTING}) {
        EXPECT_EQ(Open(path, GENERIC_WRITE, 0, disposition), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Reading is still allowed.
    ScopedHandle reader(Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    EXPECT_TRUE(reader.Valid());
    EXPECT_EQ(ReadText(path), "kept");
}

// --- share modes ---

struct ShareCase {
    const char* name;
    DWORD firstAccess;
    // What the first handle lets later opens do.
    DWORD firstShare;
    DWORD secondAccess;
    // The second open also has to accept the access the first handle already holds, so this can
    // cause a refusal even if firstShare allows everything.
    DWORD secondShare;
    bool secondOpens;
};

// An open passes only if each side's share mode covers the other side's access. In "writer that
// will not share with a reader" the first handle shares everything, but the second offers only
// FILE_SHARE_WRITE while the first is reading, so it fails. Access 0 and FILE_READ_ATTRIBUTES stay
// outside the check and pass beside a handle that shares nothing.
TEST(ShareMode, SecondOpenHonoursBothShareModes) {
    const ShareCase cases[] = {
        {"reader beside a read-sharing writer", kReadWrite, FILE_SHARE_READ, GENERIC_READ, kShareAll, true},
        {"writer beside a read-sharing writer", kReadWrite, FILE_SHARE_READ, GENERIC_WRITE, kShareAll, false},
        {"reader beside an unshared writer", GENERIC_WRITE, 0, GENERIC_READ, kShareAll, false},
        {"two read-sharing readers", GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
        {"writer beside a read-sharing reader", GENERIC_READ, FILE_SHARE_READ, kReadWrite, FILE_SHARE_READ, false},
        {"writer that will not share with a reader", GENERIC_READ, kShareAll, GENERIC_WRITE, FILE_SHARE_WRITE, false},
        {"writer beside a write-sharing reader", GENERIC_READ, kShareAll, GENERIC_WRITE, FILE_SHARE_READ, true},
        {"attribute-only open beside an unshared writer", GENERIC_WRITE, 0, 0, 0, true},
        {"attribute reader beside an unshared writer", GENERIC_WRITE, 0, FILE_READ_ATTRIBUTES, 0, true},
        // Specific rights share as the generic ones do.
        {"data writer beside a read-sharing reader", GENERIC_READ, FILE_SHARE_READ, FILE_WRITE_DATA, kShareAll, false},
        {"appender beside a read-sharing reader", GENERIC_READ, FILE_SHARE_READ, FILE_APPEND_DATA, kShareAll, false},
        {"generic-write rights beside a read-sharing reader", GENERIC_READ, FILE_SHARE_READ, FILE_GENERIC_WRITE,
         kShareAll, false},
        {"data reader beside an unshared writer", GENERIC_WRITE, 0, FILE_READ_DATA, kShareAll, false},
        {"data writer that will not share with a reader", FILE_GENERIC_READ, kShareAll, FILE_WRITE_DATA,
         FILE_SHARE_WRITE, false},
        {"data writer beside a write-sharing reader", FILE_READ_DATA, kShareAll, FILE_WRITE_DATA, kShareAll, true},
        // Deletion against FILE_SHARE_DELETE, both ways.
        {"deleter beside a reader that shares no deletion", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, DELETE,
         kShareAll, false},
        {"deleter beside a reader that shares deletion", GENERIC_READ, kShareAll, DELETE, kShareAll, true},
        {"reader that will not share with a deleter", DELETE, kShareAll, GENERIC_READ,
         FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {"reader beside a deleter", DELETE, kShareAll, GENERIC_READ, kShareAll, true},
        {"deleter beside a deleter that shares nothing", DELETE, 0, DELETE, kShareAll, false},
    };
    for (const ShareCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        std::string path = folder / "shared.bin";
        // OPEN_ALWAYS creates the file in the fresh folder whatever access the row asks for,
        // DELETE included.
        ScopedHandle first(Open(path, c.firstAccess, c.firstShare, OPEN_ALWAYS));
        ASSERT_TRUE(first.Valid());
        SetLastError(0);
        ScopedHandle second(Open(path, c.secondAccess, c.secondShare, OPEN_EXISTING));
        EXPECT_EQ(second.Valid(), c.secondOpens);
        if (!c.secondOpens) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
            // Repeating the same open after closing the first handle shows that this handle alone
            // was the reason for the refusal.
            first.Reset();
            second.Reset(Open(path, c.secondAccess, c.secondShare, OPEN_EXISTING));
            EXPECT_TRUE(second.Valid()) << "open once the first handle is closed";
        }
    }
}

// The share check has to come before the emptying. In the other order the refused call would
// already have destroyed the first handle's data.
TEST(ShareMode, RefusedCreateAlwaysLeavesTheContent) {
    TempFolder folder;
    std::string path = folder / "shared.bin";
    ScopedHandle first(Open(path, kReadWrite, FILE_SHARE_READ, CREATE_NEW));
    ASSERT_TRUE(Write(first.Get(), "content"));
    EXPECT_EQ(Open(path, GENERIC_WRITE, kShareAll, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(ReadText(path), "content");
}

TEST(ShareMode, OpenFileIsDeletedOrMovedOnlyWithDeleteSharing) {
    TempFolder folder;
    std::string path = folder / "open.bin";
    std::string moved = folder / "moved.bin";
    // Shares reading but not deletion, and both deleting and moving the file need the latter.
    ScopedHandle file(Open(path, GENERIC_READ, FILE_SHARE_READ, CREATE_NEW));
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFileA(path.c_str(), moved.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // The new handle is opened before Reset lets go of the old one, so the two exist side by side
    // for a moment. That works because both only read and both share reading.
    file.Reset(Open(path, GENERIC_READ, kShareAll, OPEN_EXISTING));
    EXPECT_TRUE(MoveFileA(path.c_str(), moved.c_str()));
    // The handle is still open and now belongs to the moved file, so deletion works under the new
    // name too.
    EXPECT_TRUE(DeleteFileA(moved.c_str()));
}

// --- by name: delete, move, copy, attributes, folders ---

TEST(FileByName, DeleteRemovesOnlyFiles) {
    TempFolder folder;
    std::string path = folder / "gone.txt";
    WriteText(path, "x");
    EXPECT_TRUE(DeleteFileA(path.c_str()));
    EXPECT_FALSE(Exists(path));
    // Here the file is missing but its folder exists. Two lines down the folder itself is missing,
    // which gives a different error.
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFileA((folder / "no/such.txt").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // Folders are left to RemoveDirectoryA.
    EXPECT_FALSE(DeleteFileA(folder.Path().c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

struct MoveCase {
    const char* name;
    bool targetExists;
    DWORD flags;
    bool moves;
    DWORD lastError;
};

// Only MOVEFILE_REPLACE_EXISTING allows an existing target to be overwritten;
// MOVEFILE_COPY_ALLOWED does not imply it. An unknown flag is refused before anything moves.
TEST(FileByName, MoveReplacesOnlyWhenAsked) {
    const MoveCase cases[] = {
        {"to a free name", false, 0, true, ERROR_SUCCESS},
        {"onto a file", true, 0, false, ERROR_ALREADY_EXISTS},
        {"onto a file, copy allowed", true, MOVEFILE_COPY_ALLOWED, false, ERROR_ALREADY_EXISTS},
        {"onto a file, replacing", true, MOVEFILE_REPLACE_EXISTING, true, ERROR_SUCCESS},
        {"to a free name, replacing", false, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, true, ERROR_SUCCESS},
        {"unknown flag", false, 0x100, false, ERROR_INVALID_PARAMETER},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        std::string from = folder / "from.txt";
        std::string to = folder / "to.txt";
        WriteText(from, "source");
        if (c.targetExists) {
            WriteText(to, "target");
        }
        // Successful rows expect ERROR_SUCCESS, so the last error has to start out clear.
        SetLastError(0);
        EXPECT_EQ(MoveFileExA(from.c_str(), to.c_str(), c.flags) != FALSE, c.moves);
        EXPECT_EQ(GetLastError(), c.lastError);
        // The source is gone exactly when the move took place, so a refused move may not lose it.
        EXPECT_EQ(Exists(from), !c.moves);
        // ReadText yields no value for a missing file, which tells "no target" apart from an empty
        // one.
        EXPECT_EQ(ReadText(to), c.moves ? std::optional<std::string>("source")
                                        : (c.targetExists ? std::optional<std::string>("target") : std::nullopt));
    }
}

TEST(FileByName, MoveHandlesFoldersAndMissingSources) {
    TempFolder folder;
    std::string sub = folder / "sub";
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    WriteText(sub + "/inner.txt", "in");
    // A folder moves together with its contents.
    EXPECT_TRUE(MoveFileA(sub.c_str(), (folder / "renamed").c_str()));
    EXPECT_EQ(ReadText(folder / "renamed/inner.txt"), "in");

    WriteText(folder / "file.txt", "f");
    // The replace flag covers files only: a file cannot take the place of a folder, and the folder
    // keeps its contents.
    EXPECT_FALSE(MoveFileExA((folder / "file.txt").c_str(), (folder / "renamed").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ReadText(folder / "renamed/inner.txt"), "in");

    EXPECT_FALSE(MoveFileA((folder / "missing.txt").c_str(), (folder / "x.txt").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(FileByName, CopyKeepsTheSourceAndHonoursFailIfExists) {
    TempFolder folder;
    std::string from = folder / "from.txt";
    std::string to = folder / "to.txt";
    WriteText(from, std::string(200000, 'q'));  // more than one copy chunk

    // TRUE means fail if the target exists. It does not exist yet, so the copy goes through.
    EXPECT_TRUE(CopyFileA(from.c_str(), to.c_str(), TRUE));
    EXPECT_EQ(ReadText(to), ReadText(from));

    // Short old content shows whether the target is kept by the refused copy and then fully
    // replaced by the allowed one.
    WriteText(to, "old");
    EXPECT_FALSE(CopyFileA(from.c_str(), to.c_str(), TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(ReadText(to), "old");

    EXPECT_TRUE(CopyFileA(from.c_str(), to.c_str(), FALSE));
    EXPECT_EQ(ReadText(to), ReadText(from));

    EXPECT_FALSE(CopyFileA((folder / "missing").c_str(), to.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Opening the target for overwriting would empty the source, since they are one file. The call has
// to notice this before it writes.
TEST(FileByName, CopyOntoItselfIsRefusedWithoutLosingData) {
    TempFolder folder;
    std::string path = folder / "self.txt";
    WriteText(path, "precious");
    EXPECT_FALSE(CopyFileA(path.c_str(), path.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(ReadText(path), "precious");
}

TEST(FileByName, FoldersAreMadeAndRemoved) {
    TempFolder folder;
    std::string sub = folder / "sub";
    EXPECT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    // The attribute is compared as a whole value, so no other bit may be set beside it.
    EXPECT_EQ(GetFileAttributesA(sub.c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(CreateDirectoryA(sub.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Only the last level is created: "a" does not exist, so "a/b" fails.
    EXPECT_FALSE(CreateDirectoryA((folder / "a/b").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    WriteText(sub + "/f.txt", "x");
    EXPECT_EQ(GetFileAttributesA((sub + "/f.txt").c_str()), FILE_ATTRIBUTE_NORMAL);
    // A folder has to be empty to be removed, so the file is deleted before the second try.
    EXPECT_FALSE(RemoveDirectoryA(sub.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    // Naming a file here gives ERROR_DIRECTORY, not a missing-path error.
    EXPECT_FALSE(RemoveDirectoryA((sub + "/f.txt").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_TRUE(DeleteFileA((sub + "/f.txt").c_str()));
    EXPECT_TRUE(RemoveDirectoryA(sub.c_str()));
    EXPECT_EQ(GetFileAttributesA(sub.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// --- FindFirstFileA / FindNextFileA ---

std::vector<std::string> FindAll(const std::string& pattern, DWORD& lastError) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    // Keeps the reason for a failed search. After a successful one it is replaced by the error
    // that ended the listing.
    lastError = GetLastError();
    if (find == INVALID_HANDLE_VALUE) {
        return names;
    }
    // FindFirstFileA has already filled in the first entry, so it is stored before the next one is
    // asked for.
    do {
        names.push_back(data.cFileName);
    } while (FindNextFileA(find, &data));
    // Read before FindClose, which might change the last error.
    lastError = GetLastError();
    EXPECT_TRUE(FindClose(find));
    return names;
}

struct FindCase {
    const char* pattern;
    // The order counts, because the whole list is compared.
    std::vector<std::string> names;
    // ERROR_NO_MORE_FILES after at least one match, ERROR_FILE_NOT_FOUND when nothing matches, and
    // ERROR_PATH_NOT_FOUND when the folder is missing.
    DWORD lastError;
};

// Names are expected sorted without regard to case, so "Beta.TXT" follows "alpha.txt" and "README"
// follows "gamma.dat". A '?' stands for one character here: "a?.txt" takes "a1.txt" but not
// "alpha.txt". "*.*" also lists names without a dot, such as "README" and "sub", and both full
// patterns include "." and "..".
TEST(FindFile, WildcardsMatchNamesWithoutRegardToCase) {
    TempFolder folder;
    for (const char* name : {"alpha.txt", "Beta.TXT", "gamma.dat", "a1.txt", "ab.txt", "README"}) {
        WriteText(folder / name, name);
    }
    ASSERT_TRUE(CreateDirectoryA((folder / "sub").c_str(), nullptr));
    const FindCase cases[] = {
        {"*.txt", {"a1.txt", "ab.txt", "alpha.txt", "Beta.TXT"}, ERROR_NO_MORE_FILES},
        {"a?.txt", {"a1.txt", "ab.txt"}, ERROR_NO_MORE_FILES},
        {"*A*", {"a1.txt", "ab.txt", "alpha.txt", "Beta.TXT", "gamma.dat", "README"}, ERROR_NO_MORE_FILES},
        {"*", {".", "..", "a1.txt", "ab.txt", "alpha.txt", "Beta.TXT", "gamma.dat", "README", "sub"}, ERROR_NO_MORE_FILES},
        {"*.*", {".", "..", "a1.txt", "ab.txt", "alpha.txt", "Beta.TXT", "gamma.dat", "README", "sub"}, ERROR_NO_MORE_FILES},
        {"gamma.dat", {"gamma.dat"}, ERROR_NO_MORE_FILES},
        {"s?b", {"sub"}, ERROR_NO_MORE_FILES},
        {"*.zip", {}, ERROR_FILE_NOT_FOUND},
        {"nothing.txt", {}, ERROR_FILE_NOT_FOUND},
        {"missing\\*.txt", {}, ERROR_PATH_NOT_FOUND},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.pattern);
        DWORD lastError = 0;
        std::vector<std::string> names = FindAll(folder.Path() + "\\" + c.pattern, lastError);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(lastError, c.lastError);
    }
}

TEST(FindFile, EntriesCarrySizeAndKind) {
    TempFolder folder;
    WriteText(folder / "five.bin", "12345");
    ASSERT_TRUE(CreateDirectoryA((folder / "dir").c_str(), nullptr));
    WIN32_FIND_DATAA data;
    // The pattern matches "dir" and "five.bin" but not "." or "..", so the first entry is the
    // folder.
    HANDLE find = FindFirstFileA((folder / "*i*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "dir");
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    ASSERT_TRUE(FindNextFileA(find, &data));
    EXPECT_STREQ(data.cFileName, "five.bin");
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    // A FILETIME counts 100-nanosecond steps from 1601, so a present-day time has a nonzero high
    // half.
    EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
    EXPECT_FALSE(FindNextFileA(find, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));

    // A find handle is closed by FindClose only, and FindClose takes nothing else.
    EXPECT_FALSE(CloseHandle(find));
    ScopedHandle file(Open(folder / "five.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    EXPECT_FALSE(FindClose(file.Get()));
    EXPECT_TRUE(FindClose(find));
    // The handle is already closed, so a second close is refused.
    EXPECT_FALSE(FindClose(find));
}

// --- paths ---

TEST(Paths, FullPathNameResolvesAgainstTheCurrentFolder) {
    char cwd[4096];
    // The system's own answer serves as the reference for the expected paths.
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    char current[4096];
    EXPECT_EQ(GetCurrentDirectoryA(sizeof(current), current), std::strlen(cwd));
    EXPECT_STREQ(current, cwd);

    char full[4096];
    char* filePart = nullptr;
    // Works on the text of the path: ".." cancels "b", "." is dropped and backslashes become
    // slashes, which leaves "a/c.txt" below the current folder.
    DWORD length = GetFullPathNameA("a\\b\\..\\.\\c.txt", sizeof(full), full, &filePart);
    std::string expected = std::string(cwd) + "/a/c.txt";
    EXPECT_EQ(length, expected.size());
    EXPECT_EQ(full, expected);
    ASSERT_NE(filePart, nullptr);
    EXPECT_STREQ(filePart, "c.txt");

    // The doubled slash collapses and "y/.." cancels out. The slash at the end is kept, so the
    // path names no file and the file part is null.
    EXPECT_EQ(GetFullPathNameA("/x//y/../z/", sizeof(full), full, &filePart), 5u);
    EXPECT_STREQ(full, "/x/z/");
    EXPECT_EQ(filePart, nullptr);

    // Too small a buffer: the size needed, terminator included.
    char small[4] = "abc";
    // Five characters and the terminator make 6, which do not fit in 4 bytes.
    EXPECT_EQ(GetFullPathNameA("/x/yz", sizeof(small), small, nullptr), 6u);
    EXPECT_STREQ(small, "abc");
    // Size 0 with a null buffer only asks for the size needed.
    EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), std::strlen(cwd) + 1);
}

TEST(Paths, ShortFormOfAnExistingPathIsThePathItself) {
    TempFolder folder;
    const std::string path = (folder / "a rather long file name.kvf");
    // The file has to exist: for a missing one the call answers 0, as checked at the end.
    ScopedHandle file(Open(path.c_str(), GENERIC_WRITE, 0, CREATE_NEW));
    ASSERT_TRUE(file.Valid());
    char shortPath[MAX_PATH] = {};
    EXPECT_EQ(GetShortPathNameA(path.c_str(), shortPath, MAX_PATH), path.size());
    EXPECT_EQ(shortPath, path);
    // Too small a buffer: the size needed, terminator included, and the buffer untouched.
    char small[4] = "abc";
    EXPECT_EQ(GetShortPathNameA(path.c_str(), small, sizeof(small)), path.size() + 1);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(GetShortPathNameA((folder / "missing.kvf").c_str(), shortPath, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Paths, CurrentFolderCanBeChanged) {
    TempFolder folder;
    char saved[4096];
    // The current folder belongs to the whole process, so it is remembered here and restored
    // before the test ends.
    ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
    ASSERT_TRUE(SetCurrentDirectoryA(folder.Path().c_str()));
    ScopedHandle file(Open("relative.txt", GENERIC_WRITE, 0, CREATE_NEW));
    EXPECT_TRUE(file.Valid());
    // Here even a missing folder is reported as ERROR_FILE_NOT_FOUND.
    EXPECT_FALSE(SetCurrentDirectoryA("no-such-folder"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    ASSERT_TRUE(SetCurrentDirectoryA(saved));
    // Checked by full path after going back, which proves that the relative name landed in the
    // folder that was current at the time.
    EXPECT_TRUE(Exists(folder / "relative.txt"));
}

}  // namespace
