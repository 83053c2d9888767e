/*
 * Checks how GetTempPathA finds the temporary folder and how GetTempFileNameA forms names, creates
 * files and reports failures. A nonzero unique number only builds a name, while zero makes the
 * call pick a free number and create an empty file. The clash test relies on both modes: it fills
 * the next numbers by name, then asks for a fresh one. Tests that touch the disk work inside a
 * TempFolder of their own, and the others pass folder names that are never opened.
 */
#include "file_test_support.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>

namespace {

using win32_test::Exists;
using win32_test::ReadText;
using win32_test::ScopedEnv;
using win32_test::TempFolder;
using win32_test::WriteText;

// The returned length leaves out the terminator. A slash is added when TMPDIR lacks one and not
// doubled when it is there, and an unset TMPDIR gives "/tmp/", 5 characters.
TEST(TempPath, FollowsTmpdirWithATrailingSeparator) {
    TempFolder folder;
    ScopedEnv tmpdir("TMPDIR", folder.Path().c_str());
    char buffer[MAX_PATH];
    std::string expected = folder.Path() + "/";
    EXPECT_EQ(GetTempPathA(sizeof(buffer), buffer), expected.size());
    EXPECT_EQ(buffer, expected);

    tmpdir.Set((folder.Path() + "/").c_str());
    EXPECT_EQ(GetTempPathA(sizeof(buffer), buffer), expected.size());
    EXPECT_EQ(buffer, expected);

    tmpdir.Set(nullptr);
    EXPECT_EQ(GetTempPathA(sizeof(buffer), buffer), 5u);
    EXPECT_STREQ(buffer, "/tmp/");
}

// "/tmp/" needs 6 bytes with its terminator. A size of 5 returns 6 and leaves the buffer alone; a
// size of 6 succeeds and returns 5, the length without the terminator.
TEST(TempPath, TooSmallABufferAsksForTheSizeNeeded) {
    ScopedEnv tmpdir("TMPDIR", "/tmp");
    char buffer[8] = "keep";
    EXPECT_EQ(GetTempPathA(5, buffer), 6u);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(GetTempPathA(6, buffer), 5u);
    EXPECT_STREQ(buffer, "/tmp/");
}

struct NameCase {
    const char* folder;
    const char* prefix;
    UINT unique;
    const char* name;
};

TEST(TempFileName, GivenUniqueNumberFormsTheNameOnly) {
    // The prefix is cut to three characters and the number is written in upper-case hex without
    // padding: "~p07" with 0x1A2B gives "~p0" + "1A2B". A separator is added unless the folder
    // ends in a slash or backslash. 0x10000 is nonzero as a whole, so it still only forms a name,
    // though its low 16 bits print as "0".
    const NameCase cases[] = {
        {"dir", "~p07", 0x1A2B, "dir/~p01A2B.TMP"},
        {"dir/", "f07", 0x12345, "dir/f072345.TMP"},  // only the low 16 bits count
        {"dir\\", "ab", 1, "dir\\ab1.TMP"},
        {"dir", "", 0xABC, "dir/ABC.TMP"},
        {"dir", nullptr, 0xFFFF, "dir/FFFF.TMP"},
        {"dir", "~s12", 0x10000, "dir/~s10.TMP"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        char name[MAX_PATH] = {};
        // The number comes back unmasked: 0x12345 is returned whole although the name holds only
        // 2345.
        EXPECT_EQ(GetTempFileNameA(c.folder, c.prefix, c.unique, name), c.unique);
        EXPECT_STREQ(name, c.name);
        EXPECT_FALSE(Exists(name));
    }
}

TEST(TempFileName, GivenUniqueNumberDoesNotTouchAnExistingFile) {
    TempFolder folder;
    std::string existing = folder / "f07BEEF.TMP";
    WriteText(existing, "mine");
    char name[MAX_PATH];
    EXPECT_EQ(GetTempFileNameA(folder.Path().c_str(), "f07", 0xBEEF, name), 0xBEEFu);
    EXPECT_EQ(name, existing);
    EXPECT_EQ(ReadText(existing), "mine");
}

// The hexadecimal part of a made name, or -1 when the name is not "<folder>/<pre><hex>.TMP".
long UniquePart(const std::string& name, const std::string& folderAndPrefix) {
    // The 5 stands for at least one digit plus the four characters of ".TMP".
    if (name.rfind(folderAndPrefix, 0) != 0 || name.size() < folderAndPrefix.size() + 5 ||
        name.compare(name.size() - 4, 4, ".TMP") != 0) {
        return -1;
    }
    std::string hex = name.substr(folderAndPrefix.size(), name.size() - folderAndPrefix.size() - 4);
    // One to four upper-case digits are accepted, so the conversion below cannot throw. "1A2B"
    // gives 6699.
    if (hex.empty() || hex.size() > 4 || hex.find_first_not_of("0123456789ABCDEF") != std::string::npos) {
        return -1;
    }
    return std::stol(hex, nullptr, 16);
}

TEST(TempFileName, UniqueZeroCreatesAFreshEmptyFile) {
    TempFolder folder;
    std::set<std::string> names;
    // Each file stays on disk, so a repeated number would leave fewer than 20 names in the set.
    for (int i = 0; i < 20; ++i) {
        char name[MAX_PATH];
        UINT unique = GetTempFileNameA(folder.Path().c_str(), "~pd12", 0, name);
        ASSERT_NE(unique, 0u);
        EXPECT_EQ(UniquePart(name, folder.Path() + "/~pd"), static_cast<long>(unique)) << name;
        EXPECT_EQ(ReadText(name), "");
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 20u);
}

TEST(TempFileName, UniqueZeroStepsOverNamesAlreadyTaken) {
    TempFolder folder;
    char name[MAX_PATH];
    // "clash" is cut to "cla", so this name shares its number line with the calls below.
    UINT first = GetTempFileNameA(folder.Path().c_str(), "clash", 0, name);
    ASSERT_NE(first, 0u);
    // Take the next names in line, so the following call runs into them.
    std::set<UINT> taken;
    for (UINT step = 1; step <= 32; ++step) {
        // Counts on from first within 1 to 0xFFFF and wraps past 0, which would ask for a new file
        // instead of a name. From 0xFFFE, step 1 gives 0xFFFF and step 2 gives 1.
        UINT unique = (first - 1 + step) % 0xFFFF + 1;
        char takenName[MAX_PATH];
        ASSERT_EQ(GetTempFileNameA(folder.Path().c_str(), "cla", unique, takenName), unique);
        WriteText(takenName, "taken");
        taken.insert(unique);
    }
    UINT unique = GetTempFileNameA(folder.Path().c_str(), "cla", 0, name);
    ASSERT_NE(unique, 0u);
    EXPECT_EQ(taken.count(unique), 0u);
    // The search must move on by one at a time: with first at 100, numbers 101 to 132 are taken
    // and 133 is expected.
    EXPECT_EQ(unique, (first - 1 + 33) % 0xFFFF + 1);
    EXPECT_EQ(ReadText(name), "");
    for (UINT t : taken) {
        char takenName[MAX_PATH];
        GetTempFileNameA(folder.Path().c_str(), "cla", t, takenName);
        EXPECT_EQ(ReadText(takenName), "taken");
    }
}

TEST(TempFileName, FailuresReturnZero) {
    TempFolder folder;
    char name[MAX_PATH];
    // Number 0 has to create a file, so the folder must exist here.
    EXPECT_EQ(GetTempFileNameA((folder / "missing").c_str(), "x", 0, name), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    // 252 characters plus the 12 of "/abc1234.TMP" make 264, more than MAX_PATH allows.
    std::string deep(MAX_PATH - 8, 'd');
    EXPECT_EQ(GetTempFileNameA(deep.c_str(), "abc", 0x1234, name), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));

    // The name and its terminator must fit MAX_PATH: 259 characters do, 260 do not.
    const size_t nameTail = std::string("/abc1234.TMP").size();
    for (size_t length : {size_t{MAX_PATH} - 1, size_t{MAX_PATH}}) {
        SCOPED_TRACE(length);
        std::string folderName(length - nameTail, 'd');
        // Clears the overflow error left by the call above, so the check below sees only this
        // call's result.
        SetLastError(0);
        UINT got = GetTempFileNameA(folderName.c_str(), "abc", 0x1234, name);
        if (length < MAX_PATH) {
            EXPECT_EQ(got, 0x1234u);
            EXPECT_EQ(std::string(name), folderName + "/abc1234.TMP");
        } else {
            EXPECT_EQ(got, 0u);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
        }
    }

    EXPECT_EQ(GetTempFileNameA(nullptr, "abc", 1, name), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
