/*
 * Pins down the edge cases of the string, file and URL helpers, mainly where they differ from the
 * C functions they resemble: null arguments, limits of 0 or -1, and text that does not fit. The
 * URL half covers splitting an address into parts, recognizing hosts, and making a short title out
 * of a URL or path. The helpers keep no state between these calls.
 */
#include "string_helpers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

namespace {

TEST(StringHelpers, BoundedCopies) {
    char dst[16];
    // Filled with x so that the empty string below proves a terminator was written for size 0.
    std::memset(dst, 'x', sizeof dst);
    EXPECT_EQ(pd_lstrcpyn(dst, "hello", 0), dst);
    EXPECT_STREQ(dst, "");
    EXPECT_STREQ(pd_lstrcpyn(dst, "hello", -1), "hello");
    // The limit counts the terminator, so 3 leaves room for two characters. A limit of -1 means no
    // limit.
    EXPECT_STREQ(pd_lstrcpyn(dst, "hello", 3), "he");
    EXPECT_STREQ(pd_lstrcpyn(dst, "hello", 100), "hello");
    EXPECT_EQ(pd_lstrcpyn(nullptr, "a", 3), nullptr);
    EXPECT_EQ(pd_lstrcpyn(dst, nullptr, 3), nullptr);

    std::strcpy(dst, "abc");
    EXPECT_STREQ(pd_lstrcatn(dst, 6, "defgh"), "abcde");
    EXPECT_EQ(pd_lstrcatn(dst, 0, "x"), nullptr);

    EXPECT_EQ(pd_snprintf(dst, 8, "%d", 42), 2);
    EXPECT_STREQ(dst, "42");
    // Text that is cut gives -1, not the full length as standard snprintf does, but is still
    // terminated.
    EXPECT_EQ(pd_snprintf(dst, 4, "%s", "abcdef"), -1);
    EXPECT_STREQ(dst, "abc");
    EXPECT_EQ(pd_snprintf(dst, 0, "%s", "a"), 0);
    EXPECT_EQ(pd_lstrlen(nullptr), 0);
}

TEST(StringHelpers, Comparing) {
    EXPECT_FALSE(pd_strnequal("abc", "abd", -1));
    // With -1 the end of the first string ends the comparison, so a prefix counts as equal.
    EXPECT_TRUE(pd_strnequal("ab", "abc", -1));
    EXPECT_TRUE(pd_strnequal(nullptr, nullptr, 3));
    EXPECT_FALSE(pd_strnequal("a", nullptr, 3));
    EXPECT_TRUE(pd_strnequal("abc", "abd", 2));
}

TEST(StringHelpers, Searching) {
    const char* s = "one.two.one";
    EXPECT_EQ(pd_strstr(s, "two", 11), s + 4);
    EXPECT_EQ(pd_strstr(s, "two", -1), nullptr);
    EXPECT_EQ(pd_strstr(s, "", 11), nullptr);
    EXPECT_EQ(pd_strrstr(s, "one", nullptr), s + 8);
    // The third argument is where a match must end. The one at 8 would end at 11, past s + 10, so
    // the one at 0 is found. A bound beyond the terminator finds nothing.
    EXPECT_EQ(pd_strrstr(s, "one", s + 10), s);
    EXPECT_EQ(pd_strrstr(s, "one", s + 12), nullptr);
    EXPECT_EQ(pd_strrstr_n(s, "one", 1), s);
    EXPECT_EQ(pd_strrstr_n(s, "one", -1), s + 8);
    EXPECT_EQ(pd_strrstr_n(s, "one", 50), nullptr);

    const WORD text[] = {'a', '\t', 'b', '\t', 'c'};
    int count = 5;
    EXPECT_EQ(pd_wmemchr(text, '\t', 1), nullptr);
    EXPECT_EQ(pd_wmemchr_rest(text, '\t', &count), text + 1);
    // What remains includes the tab just found, so a loop has to step past it before searching
    // again.
    EXPECT_EQ(count, 4);
}

TEST(StringHelpers, Files) {
    char path[] = "/tmp/pd_size_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "12345", 5), 5);
    close(fd);
    EXPECT_TRUE(PDFileExists(path));
    EXPECT_EQ(PDGetFileSize(path), 5u);
    unlink(path);
    EXPECT_FALSE(PDFileExists(path));
    // A missing file reports 0, the same as an empty one; PDFileExists tells them apart.
    EXPECT_EQ(PDGetFileSize(path), 0u);
    EXPECT_FALSE(PDFileExists(nullptr));
}

TEST(StringHelpers, ChangingInPlace) {
    char s[] = "A\\B\\C";
    pd_strreplacechar(s, '\\', '/');
    pd_strlwr(s);
    EXPECT_STREQ(s, "a/b/c");
}

TEST(Url, Splits) {
    char scheme[kPDUrlPartSize], host[kPDUrlPartSize], path[kPDUrlPartSize], query[kPDUrlPartSize];
    PDSplitUrl("srv/a/b.htm?x=1", scheme, host, path, query);
    EXPECT_STREQ(scheme, "");
    EXPECT_STREQ(host, "srv");
    EXPECT_STREQ(path, "a/b.htm");
    EXPECT_STREQ(query, "x=1");

    // The colon after the drive letter must not be taken for a host and port, so all of
    // c:/docs/a.kvf lands in the path.
    PDSplitUrl("file://c:/docs/a.kvf", scheme, host, path, query);
    EXPECT_STREQ(scheme, "file");
    EXPECT_STREQ(host, "");
    EXPECT_STREQ(path, "c:/docs/a.kvf");

    char port[kPDUrlPartSize];
    EXPECT_TRUE(PDSplitHostPort("h:80", host, port));
    EXPECT_STREQ(host, "h");
    EXPECT_STREQ(port, "80");
    EXPECT_FALSE(PDSplitHostPort("", host, port));

    char folder[kPDUrlPartSize], file[kPDUrlPartSize];
    EXPECT_TRUE(PDSplitPathFile("a/b/c.htm", folder, file));
    EXPECT_STREQ(folder, "a/b");
    EXPECT_STREQ(file, "c.htm");
    EXPECT_TRUE(PDSplitPathFile("a/b/", folder, file));
    EXPECT_STREQ(folder, "a/b");
    EXPECT_STREQ(file, "");
}

// Needs exactly four numeric parts, each at most 255. The eleven-digit part is too large for 32
// bits and must not wrap into something accepted.
TEST(Url, DottedIPv4) {
    const std::pair<const char*, bool> cases[] = {
        {"10.0.0.1", true},   {"10.0.0.256", false}, {"10.0.0", false}, {"1.2.3.4.5", false},
        {"1.a.3.4", false},   {"255.255.255.255", true}, {"99999999999.1.1.1", false}, {"", false},
    };
    for (auto [host, ok] : cases) {
        EXPECT_EQ(PDIsDottedIPv4(host), ok) << host;
    }
}

// The result points at the dot of the suffix, inside the caller's string. A .com in the middle
// does not count.
TEST(Url, DomainSuffix) {
    const char* host = "example.com";
    EXPECT_EQ(PDFindDomainSuffix(host), host + 7);
    EXPECT_EQ(PDFindDomainSuffix("a.com.de"), nullptr);
    const char* tv = "show.tv";
    EXPECT_EQ(PDFindDomainSuffix(tv), tv + 4);
}

struct TitleCase {
    const char* url;
    const char* title;
};

TEST(Url, TitlesFromUrlsAndNetworkPaths) {
    const TitleCase cases[] = {
        {"\\\\server\\share\\Report.final.ppt", "report.final"},
        {"http://www.host.com/docs/Deck.kvf", "www.host.com/docs/deck"},
        {"file://c:/docs/Plan.kvf", "plan"},
        {"C:\\docs\\Notes.kvf", "notes"},
        {"www.Example.com", "example"},
        {"10.1.2.3/share/folder", "folder"},
        {"host/", "host"},
        {"http:/x", "http"},
        {"ab://c", ""},
        {"ab", "ab"},
    };
    for (const TitleCase& c : cases) {
        char out[kPDUrlPartSize] = "";
        EXPECT_STREQ(PDMakeTitleFromUrl(c.url, out), c.title) << c.url;
    }
}

TEST(Url, ShortWebTextDoesNotReadPastItsEnd) {
    // A buffer exactly as long as the text: the sanitizer catches any read past it.
    for (const char* text : {"ftp://", "ftp://a", "x://", "h://.", "ab://c"}) {
        std::string exact(text);
        char* heap = new char[exact.size() + 1];
        std::memcpy(heap, exact.c_str(), exact.size() + 1);
        // Preset, so strlen has a terminator to find even if nothing is written.
        char out[kPDUrlPartSize] = "keep";
        PDMakeTitleFromUrl(heap, out);
        EXPECT_LT(std::strlen(out), sizeof out) << text;
        delete[] heap;
    }
}

TEST(StringHelpers, TruncateWithEllipsis) {
    char s[] = "abcdefghij";
    PDTruncateWithEllipsis(s, 8);
    EXPECT_STREQ(s, "abcde...");
    // Limit 6 leaves three bytes before the dots. The third would be the first half of a two-byte
    // character, so it is dropped and the result is 5 bytes long.
    char two[] = "ab\xC4\xE3\xBA\xC3xyzw";
    PDTruncateWithEllipsis(two, 6);
    EXPECT_STREQ(two, "ab...");
    char fits[] = "abc";
    PDTruncateWithEllipsis(fits, 3);
    EXPECT_STREQ(fits, "abc");
}

}  // namespace
