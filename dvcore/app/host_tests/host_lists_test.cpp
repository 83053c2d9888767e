/*
 * Feeds hand-made byte buffers and strings to the parsing helpers and checks both what they accept
 * and how they refuse. U32 and List build the images for the path list tests, while the other
 * tests pass literals with an explicit size. Where an output is filled beforehand, the old content
 * shows whether the helper really replaced or cleared it. The tests share no state.
 */
#include "host_lists.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// The cap covers the terminating zero too: the capture path cases accept 259 characters and refuse
// 260.
constexpr size_t kLimit = 260;

// Low byte first, whatever the host's own order: 0x40000000 becomes 00 00 00 40.
std::vector<unsigned char> U32(uint32_t v) {
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 24)};
}

// The count and the lengths are written as given and never checked against the entries, so a case
// can claim more than its buffer holds.
std::vector<unsigned char> List(uint32_t count, const std::vector<std::pair<uint32_t, std::string>>& entries) {
    std::vector<unsigned char> bytes = U32(count);
    for (const auto& [length, text] : entries) {
        auto field = U32(length);
        bytes.insert(bytes.end(), field.begin(), field.end());
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    return bytes;
}

TEST(PathList, ReadsEveryEntryWithinTheBuffer) {
    // The explicit size keeps the zero and the four bytes after it. The entry takes up all ten
    // bytes, yet its path ends at the zero.
    std::string withZero("c.kvf\0junk", 10);
    auto bytes = List(3, {{5, "a.kvf"}, {0, ""}, {10, withZero}});
    std::vector<std::string> paths;
    ASSERT_TRUE(PDParsePathList(bytes.data(), bytes.size(), paths));
    EXPECT_EQ(paths, (std::vector<std::string>{"a.kvf", "", "c.kvf"}));
}

TEST(PathList, RefusesListsThatDoNotFit) {
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    // Multiplied by four in 32 bits, the count 0x40000000 would wrap to zero, so it probes a size
    // check as well as the reading loop.
    const Case cases[] = {
        {"no count", {1, 0}},
        {"zero count", List(0, {})},
        {"count beyond the buffer", List(0x40000000, {{1, "x"}})},
        {"second entry missing", List(2, {{1, "x"}})},
        {"length beyond the buffer", List(1, {{0xFFFFFFF0u, "abc"}})},
        {"length one past the end", List(1, {{4, "abc"}})},
        {"cut length field", [] {
             // Nine whole bytes, then a single byte of the second entry's four-byte length.
             auto b = List(2, {{1, "x"}});
             b.push_back(7);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        // The old entry must be gone after a refusal.
        std::vector<std::string> paths{"stale"};
        EXPECT_FALSE(PDParsePathList(c.bytes.data(), c.bytes.size(), paths)) << c.name;
        EXPECT_TRUE(paths.empty()) << c.name;
    }
    std::vector<std::string> paths;
    EXPECT_FALSE(PDParsePathList(nullptr, 16, paths));
}

TEST(EnrollText, JoinsWithMarkersAndStaysWithinItsSize) {
    char out[kDvEnrollTextSize + 8];
    std::memset(out, 'Z', sizeof(out));
    PDJoinEnrollText("12", nullptr, "abc", out);
    // A marker precedes each part, and a null part still gets its marker, which keeps the third
    // part in third place.
    EXPECT_STREQ(out, "\001" "12" "\001" "\001" "abc");

    std::string longText(300, 'x');
    std::memset(out, 'Z', sizeof(out));
    PDJoinEnrollText(longText.c_str(), longText.c_str(), longText.c_str(), out);
    EXPECT_EQ(std::strlen(out), kDvEnrollTextSize - 1);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 'x');
    // Nothing past the text's own bytes was written.
    EXPECT_EQ(out[kDvEnrollTextSize], 'Z');
}

TEST(TextOfLength, ComparesOnlyWithinTheGivenLength) {
    std::string text;
    // Unterminated: the bytes after the given length are never a part of it.
    const unsigned char unterminated[4] = {'a', '.', 'w', 'm'};
    EXPECT_TRUE(PDTextOfLength(unterminated, 4, kLimit, text));
    EXPECT_EQ(text, "a.wm");
    const unsigned char shorter[] = "a.swf";
    // The text ends after five characters, so a claimed length of nine is refused.
    EXPECT_FALSE(PDTextOfLength(shorter, 9, kLimit, text));
    // Length zero means the text runs to its terminator; the limit still applies, and a longer
    // text is refused, not cut.
    EXPECT_TRUE(PDTextOfLength(shorter, 0, kLimit, text));
    EXPECT_EQ(text, "a.swf");
    EXPECT_FALSE(PDTextOfLength(shorter, 0, 3, text));
    EXPECT_FALSE(PDTextOfLength(nullptr, 0, kLimit, text));
}

TEST(CapturePath, ReadsUpToTheFirstZeroWithinTheSize) {
    struct Case {
        std::string bytes;
        size_t size;
        bool ok;
        // Null expects the first size bytes unchanged.
        const char* path;
    };
    // The size may count the terminator, as 16 does for 15 characters, or stop before it. An empty
    // result is a failure and clears the old path.
    const Case cases[] = {
        {"C:\\spool\\p1.emf", 16, true, "C:\\spool\\p1.emf"},
        {std::string("p.emf\0rest", 10), 10, true, "p.emf"},
        {"p.emfXYZ", 5, true, "p.emf"},
        {std::string("\0p", 2), 2, false, ""},
        {"x", 0, false, ""},
        {std::string(kLimit, 'a'), kLimit, false, ""},
        {std::string(kLimit - 1, 'a'), kLimit - 1, true, nullptr},
    };
    for (const Case& c : cases) {
        std::string path = "old";
        EXPECT_EQ(PDCapturePath(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.size, kLimit, path), c.ok)
            << c.bytes.substr(0, 20);
        EXPECT_EQ(path, c.path ? std::string(c.path) : c.bytes.substr(0, c.size));
    }
    std::string path;
    EXPECT_FALSE(PDCapturePath(nullptr, 5, kLimit, path));
}

TEST(InsideFolder, AcceptsPlainNamesBelowTheFolderOnly) {
    struct Case {
        const char* path;
        const char* folder;
        bool inside;
    };
    // The folder may lack its closing separator, and both slashes match each other. The match must
    // end at a separator, which keeps /tmpx out of /tmp, and empty, dot or dot-dot parts are
    // refused even where the path would stay inside.
    const Case cases[] = {
        {"/tmp/a.emf", "/tmp/", true},
        {"/tmp/a.emf", "/tmp", true},
        {"C:\\Temp\\PPT1\\a.emf", "C:\\Temp\\", true},
        {"C:\\Temp/a.emf", "C:/Temp", true},
        {"/tmp", "/tmp/", false},
        {"/tmp/", "/tmp/", false},
        {"/tmpx/a.emf", "/tmp", false},
        {"/tmp/../etc/passwd", "/tmp/", false},
        {"/tmp/./a.emf", "/tmp/", false},
        {"/tmp//a.emf", "/tmp/", false},
        {"/tmp/a/..", "/tmp/", false},
        {"/var/a.emf", "/tmp/", false},
        {"/tmp/a.emf", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PDIsInsideFolder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
    }
}

}  // namespace
